#include "core/http_parser.h"

#include <limits>

namespace wire {
namespace {

bool isDigits(QByteArrayView text)
{
    if (text.isEmpty())
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// A non-negative decimal no larger than 2^53; -1 when it is not one.
qint64 parseLength(QByteArrayView text)
{
    if (!isDigits(text) || text.size() > 15)
        return -1;
    qint64 value = 0;
    for (char c : text)
        value = value * 10 + (c - '0');
    return value;
}

// The hexadecimal size at the start of a chunk-size line; -1 when there is none.
qint64 parseChunkSize(QByteArrayView line)
{
    const qsizetype extension = line.indexOf(';');
    const QByteArrayView digits = (extension < 0 ? line : line.first(extension)).trimmed();
    if (digits.isEmpty() || digits.size() > 12)
        return -1;
    qint64 value = 0;
    for (char c : digits) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return -1;
        value = value * 16 + d;
    }
    return value;
}

// Only the body bytes the server announced are reserved up front, and never more than this.
constexpr qint64 maxReserve = 64 * 1024 * 1024;

} // namespace

QByteArray ResponseParser::header(QByteArrayView name) const
{
    for (const auto &[key, value] : headers_)
        if (QByteArrayView(key).compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

bool ResponseParser::takeLine(QByteArray &line)
{
    const qsizetype end = pending_.indexOf('\n');
    if (end < 0)
        return false;
    line = pending_.first(end > 0 && pending_[end - 1] == '\r' ? end - 1 : end);
    pending_.remove(0, end + 1);
    return true;
}

bool ResponseParser::parseHead(QByteArrayView head)
{
    headers_.clear();
    qsizetype lineStart = 0;
    bool first = true;
    while (lineStart < head.size()) {
        qsizetype end = head.indexOf('\n', lineStart);
        if (end < 0)
            end = head.size();
        QByteArrayView line = head.sliced(lineStart, end - lineStart);
        if (line.endsWith('\r'))
            line.chop(1);
        lineStart = end + 1;
        if (first) {
            // HTTP/1.x SP 3DIGIT [SP reason]
            first = false;
            if (!line.startsWith("HTTP/1.") || line.size() < 12 || line[8] != ' ')
                return false;
            const QByteArrayView code = line.sliced(9, 3);
            if (!isDigits(code) || (line.size() > 12 && line[12] != ' '))
                return false;
            status_ = int(parseLength(code));
            continue;
        }
        if (line.isEmpty())
            continue;
        const qsizetype colon = line.indexOf(':');
        // A header without a name, or a folded continuation line, is not accepted.
        if (colon <= 0 || line[0] == ' ' || line[0] == '\t')
            return false;
        headers_.append({line.first(colon).trimmed().toByteArray(),
                         line.sliced(colon + 1).trimmed().toByteArray()});
    }
    return !first && status_ >= 100;
}

qsizetype ResponseParser::findHeadEnd(qsizetype &separator)
{
    // The head ends at the first empty line: "\n\n" or "\n\r\n".
    for (qsizetype i = qMax<qsizetype>(0, scanned_ - 2); i < pending_.size(); ++i) {
        if (pending_[i] != '\n')
            continue;
        if (i + 1 < pending_.size() && pending_[i + 1] == '\n') {
            separator = 1;
            return i + 1;
        }
        if (i + 2 < pending_.size() && pending_[i + 1] == '\r' && pending_[i + 2] == '\n') {
            separator = 2;
            return i + 1;
        }
    }
    scanned_ = pending_.size();
    return -1;
}

ResponseParser::State ResponseParser::complete()
{
    state_ = State::Complete;
    return state_;
}

ResponseParser::State ResponseParser::startBody()
{
    if (status_ < 200) {
        // An interim response (100 Continue): the real one follows. Nothing here asks for an
        // upgrade, so 101 is an error.
        return status_ == 101 ? fail() : state_;
    }
    if (status_ == 204 || status_ == 304)
        return complete();
    const QByteArray encoding = header("Transfer-Encoding").toLower();
    if (!encoding.isEmpty()) {
        stage_ = encoding.endsWith("chunked") ? Stage::ChunkSize : Stage::UntilClose;
        return state_;
    }
    const QByteArray length = header("Content-Length");
    if (length.isEmpty()) {
        stage_ = Stage::UntilClose;
        return state_;
    }
    for (const auto &[key, value] : headers_)
        if (QByteArrayView(key).compare("Content-Length", Qt::CaseInsensitive) == 0 &&
            value != length)
            return fail(); // conflicting lengths
    remaining_ = parseLength(length);
    if (remaining_ < 0)
        return fail();
    if (remaining_ == 0)
        return complete();
    body_.reserve(qsizetype(qMin(remaining_, maxReserve)));
    stage_ = Stage::FixedBody;
    return state_;
}

ResponseParser::State ResponseParser::feed(QByteArrayView bytes)
{
    while (state_ == State::Incomplete) {
        if (stage_ == Stage::FixedBody || stage_ == Stage::ChunkData ||
            stage_ == Stage::UntilClose) {
            // Body bytes go straight into the body: first those already held, then the new.
            const bool held = !pending_.isEmpty();
            const QByteArrayView source = held ? QByteArrayView(pending_) : bytes;
            if (source.isEmpty())
                break;
            const qsizetype take = stage_ == Stage::UntilClose
                                       ? source.size()
                                       : qsizetype(qMin<qint64>(remaining_, source.size()));
            body_.append(source.first(take));
            if (held)
                pending_.remove(0, take);
            else
                bytes = bytes.sliced(take);
            if (stage_ == Stage::UntilClose)
                continue;
            remaining_ -= take;
            if (remaining_ == 0) {
                if (stage_ == Stage::FixedBody)
                    return complete();
                stage_ = Stage::ChunkDataEnd;
            }
            continue;
        }

        pending_.append(bytes);
        bytes = {};
        if (stage_ == Stage::Head) {
            qsizetype separator = 0;
            const qsizetype end = findHeadEnd(separator);
            if (end < 0)
                return tooLongToEnd() ? fail() : state_;
            if (end > maxHeadBytes || !parseHead(QByteArrayView(pending_).first(end)))
                return fail();
            pending_.remove(0, end + separator);
            scanned_ = 0;
            startBody();
            continue;
        }

        QByteArray line;
        if (!takeLine(line))
            return tooLongToEnd() ? fail() : state_;
        if (line.size() > maxHeadBytes)
            return fail();
        switch (stage_) {
        case Stage::ChunkSize:
            remaining_ = parseChunkSize(line);
            if (remaining_ < 0)
                return fail();
            stage_ = remaining_ == 0 ? Stage::Trailers : Stage::ChunkData;
            break;
        case Stage::ChunkDataEnd:
            if (!line.isEmpty())
                return fail();
            stage_ = Stage::ChunkSize;
            break;
        case Stage::Trailers:
            if (line.isEmpty())
                return complete();
            break;
        default:
            break;
        }
    }
    return state_;
}

ResponseParser::State ResponseParser::finish()
{
    if (state_ == State::Incomplete)
        state_ = stage_ == Stage::UntilClose ? State::Complete : State::Error;
    return state_;
}

} // namespace wire
