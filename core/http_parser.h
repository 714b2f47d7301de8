// An incremental reader of one HTTP/1.1 response, fed with the bytes as they arrive. Pure: no
// I/O, so that tests and fuzzers drive it directly.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <utility>

namespace wire {

class ResponseParser
{
public:
    enum class State { Incomplete, Complete, Error };

    // The most a status line and its headers may take; more is a broken server.
    static constexpr qsizetype maxHeadBytes = 256 * 1024;

    // Consumes `bytes`; bytes after the end of the response are ignored.
    State feed(QByteArrayView bytes);
    // The peer closed the connection: ends a body delimited by the close, fails anything else
    // that is not complete.
    State finish();

    State state() const { return state_; }
    int status() const { return status_; }
    // The value of the first header of that name (case-insensitive), empty when absent.
    QByteArray header(QByteArrayView name) const;
    const QByteArray &body() const { return body_; }
    QByteArray takeBody() { return std::move(body_); }

private:
    enum class Stage { Head, FixedBody, ChunkSize, ChunkData, ChunkDataEnd, Trailers, UntilClose };

    State fail()
    {
        state_ = State::Error;
        return state_;
    }
    State complete();
    // Chooses how the body is framed once the head has been read.
    State startBody();
    bool parseHead(QByteArrayView head);
    qsizetype findHeadEnd(qsizetype &separator);
    // Takes one line ending in LF from pending_ (the CR before it dropped); false when there
    // is no complete line yet.
    bool takeLine(QByteArray &line);
    // Whether the unfinished head or line in pending_ is over maxHeadBytes whatever comes next.
    // Its last byte may be the CR of the line end, which does not count: so the same bytes are
    // refused whether they come at once or piece by piece.
    bool tooLongToEnd() const { return pending_.size() > maxHeadBytes + 1; }

    State state_ = State::Incomplete;
    Stage stage_ = Stage::Head;
    int status_ = 0;
    QList<std::pair<QByteArray, QByteArray>> headers_;
    QByteArray pending_;    // bytes received but not read yet
    qsizetype scanned_ = 0; // how far pending_ was searched for the end of the head
    QByteArray body_;
    qint64 remaining_ = 0; // bytes left of a fixed-length body or of the current chunk
};

} // namespace wire
