// A TLS connection to the reference server that writes raw request bytes, in whatever pieces
// the test chooses, and reads back what comes; and the replies cut out of what came.
#pragma once

#include "pki.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QSslSocket>
#include <QTest>
#include <utility>

// One reply as it came on the wire.
struct RawReply
{
    int status = 0;
    QByteArray head; // the status line and the header lines, with the empty line that ends them
    QByteArray body; // chunks joined
};

// The replies `bytes` holds whole, in the order they came; `rest` is set to the bytes after
// the last whole one. A reply's body is framed by its Content-Length or as chunked.
inline QList<RawReply> splitReplies(QByteArray bytes, QByteArray *rest = nullptr)
{
    QList<RawReply> replies;
    for (;;) {
        const qsizetype headEnd = bytes.indexOf("\r\n\r\n");
        if (headEnd < 0 || !bytes.startsWith("HTTP/1.1 "))
            break;
        RawReply reply;
        reply.head = bytes.left(headEnd + 4);
        reply.status = reply.head.mid(9, 3).toInt();
        const QByteArray lower = reply.head.toLower();
        qsizetype at = headEnd + 4;
        const qsizetype length = lower.indexOf("\r\ncontent-length: ");
        if (length >= 0) {
            const qsizetype from = length + 18;
            const qsizetype size = lower.mid(from, lower.indexOf("\r\n", from) - from).toLongLong();
            if (bytes.size() < at + size)
                break;
            reply.body = bytes.mid(at, size);
            at += size;
        } else if (lower.contains("\r\ntransfer-encoding: chunked\r\n")) {
            bool whole = false;
            for (;;) {
                const qsizetype lineEnd = bytes.indexOf("\r\n", at);
                if (lineEnd < 0)
                    break;
                bool ok = false;
                const qsizetype size = bytes.mid(at, lineEnd - at).toLongLong(&ok, 16);
                if (!ok || bytes.size() < lineEnd + 2 + size + 2)
                    break;
                if (size == 0) { // no trailers: the last chunk's line, then the empty line
                    at = lineEnd + 4;
                    whole = true;
                    break;
                }
                reply.body += bytes.mid(lineEnd + 2, size);
                at = lineEnd + 2 + size + 2;
            }
            if (!whole)
                break;
        }
        replies.append(reply);
        bytes.remove(0, at);
    }
    if (rest)
        *rest = bytes;
    return replies;
}

// A TLS connection that writes raw request bytes and collects what comes back; it comes from
// `from`, one of the loopback addresses.
class RawConnection
{
public:
    bool open(quint16 port, const QHostAddress &from = QHostAddress::LocalHost)
    {
        socket_.bind(from);
        socket_.setSslConfiguration(TestPki::instance().trustingCa());
        socket_.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
        return socket_.waitForEncrypted(10000);
    }
    // Writes `bytes` at once: one TLS record for every 16 KiB.
    void send(const QByteArray &bytes)
    {
        socket_.write(bytes);
        socket_.flush();
    }
    // Writes `bytes` as records of `size` bytes each, each flushed before the next is written.
    void sendInPieces(const QByteArray &bytes, qsizetype size)
    {
        for (qsizetype at = 0; at < bytes.size(); at += size)
            send(bytes.mid(at, size));
    }
    // Reads until `bytes` have come in or `timeoutMs` have passed; everything read so far.
    QByteArray readUntil(QByteArrayView bytes, int timeoutMs)
    {
        QElapsedTimer clock;
        clock.start();
        while (!received_.contains(bytes) && clock.elapsed() < timeoutMs &&
               socket_.state() == QAbstractSocket::ConnectedState) {
            socket_.waitForReadyRead(20);
            received_ += socket_.readAll();
        }
        received_ += socket_.readAll();
        return received_;
    }
    // Reads until `count` whole replies have come in, the connection is closed or `timeoutMs`
    // have passed; the whole replies read, which are then forgotten.
    QList<RawReply> readReplies(int count, int timeoutMs)
    {
        QElapsedTimer clock;
        clock.start();
        while (splitReplies(received_).size() < count && clock.elapsed() < timeoutMs &&
               socket_.state() == QAbstractSocket::ConnectedState) {
            socket_.waitForReadyRead(20);
            received_ += socket_.readAll();
        }
        received_ += socket_.readAll();
        return splitReplies(received_, &received_);
    }
    // What came in so far, which is then forgotten.
    QByteArray take() { return std::exchange(received_, {}); }
    bool waitClosed(int timeoutMs)
    {
        QElapsedTimer clock;
        clock.start();
        while (socket_.state() != QAbstractSocket::UnconnectedState && clock.elapsed() < timeoutMs)
            QTest::qWait(20);
        return socket_.state() == QAbstractSocket::UnconnectedState;
    }
    QSslSocket &socket() { return socket_; }

private:
    QSslSocket socket_;
    QByteArray received_;
};
