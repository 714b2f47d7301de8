// The bytes of a reply body as they arrive, kept with zero bytes after their end: the JSON
// reader loads whole blocks, so it reads up to `padding` bytes past the last one, and with them
// in place it reads the body where it is, without a copy.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>
#include <cstring>

class ReplyBody
{
public:
    static constexpr qsizetype padding = 64;

    ReplyBody() = default;
    explicit ReplyBody(QByteArrayView bytes) { append(bytes); }

    // Adds bytes at the end. The buffer grows by doubling, with what has arrived: nothing is
    // set aside for bytes that are only announced.
    void append(QByteArrayView bytes)
    {
        const qsizetype needed = size_ + bytes.size() + padding;
        if (needed > buffer_.capacity())
            buffer_.reserve(qMax(needed, 2 * buffer_.capacity()));
        buffer_.resize(needed);
        if (!bytes.isEmpty())
            std::memcpy(buffer_.data() + size_, bytes.data(), size_t(bytes.size()));
        size_ += bytes.size();
        std::memset(buffer_.data() + size_, 0, padding);
    }

    // The bytes; `padding` readable zero bytes follow them unless the body is empty.
    QByteArrayView bytes() const { return {buffer_.constData(), size_}; }
    qsizetype size() const { return size_; }
    bool isEmpty() const { return size_ == 0; }

    // The bytes as a QByteArray, without a copy; the body is left empty.
    QByteArray take()
    {
        QByteArray bytes = std::move(buffer_);
        bytes.truncate(size_);
        buffer_ = QByteArray();
        size_ = 0;
        return bytes;
    }

private:
    QByteArray buffer_; // size_ bytes, then `padding` zero bytes
    qsizetype size_ = 0;
};
