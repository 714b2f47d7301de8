// Requests to the server over HTTPS, on libcurl, driven from a network thread of their own. Each
// request goes on a connection of its own, closed as soon as its reply is in, and is never sent
// again: a connection that fails fails the request.
#pragma once

#include "core/reply/reply_body.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>

// Which certificates a server may present: the system's CAs, and `extraCaPem` besides.
struct TlsTrust
{
    QByteArray extraCaPem; // PEM, one or more certificates; may be empty
    // Where the system's CAs are looked up by name hash (as `openssl rehash` lays them out);
    // empty: libcurl's own choice, which is the system's store. Tests name another.
    QByteArray systemCaDirectory;
};

// How long an exchange may take and how much it may bring back. A request that goes past one
// fails, like any other transport failure.
struct ExchangeLimits
{
    // To connect, the TLS handshake (and a proxy's tunnel) included.
    std::chrono::milliseconds connect{15000};
    // With less than a byte a second received, which a silent server is. Longer than a proxy's
    // or nginx's own wait for a slow script (60 s by default), so that its 504 gets through.
    std::chrono::seconds stall{90};
    // The whole exchange, however steadily a reply trickles in.
    std::chrono::milliseconds total{10 * 60 * 1000};
    // The reply's body as decoded: a compressed reply counts what it expands to.
    qint64 maxReplyBytes = qint64(256) << 20;
};

struct HttpReply
{
    enum class Failure {
        None,        // the whole reply arrived
        Connection,  // no connection, a TLS failure, a reset, a reply cut short or malformed
        TimedOut,    // an ExchangeLimits time ran out: `timeLimit`
        TooLarge,    // the reply is over ExchangeLimits::maxReplyBytes
        Certificate, // the server's certificate did not pass verification
        Proxy,       // the proxy refused the tunnel to the server, or could not be found
        BadEncoding, // the body's content coding (gzip, deflate) could not be decoded
    };
    bool arrived = false; // a complete reply came back; false exactly when `failure` says why not
    Failure failure = Failure::Connection;
    std::chrono::milliseconds timeLimit{0}; // the limit that ran out, when it is TimedOut
    int status = 0;
    QByteArray contentType;   // the Content-Type header's value; empty when there is none
    ReplyBody body;           // decoded from its content coding
    qint64 bytesReceived = 0; // the body's bytes as they came, before decoding
    QString error;            // why the request failed, for the log
};

class HttpsClient : public QObject
{
public:
    // What runs on the calling thread once a reply has been read.
    using Deliver = std::function<void()>;
    // Runs on the network thread when the exchange has ended, with its reply: it reads from the
    // reply what its caller needs (decoding happens here, off the window's thread) and returns
    // what then runs on the calling thread. It and what it returns are destroyed on either
    // thread, so they may hold no object that belongs to one.
    using Finish = std::function<Deliver(HttpReply)>;
    using Done = std::function<void(HttpReply)>;

    explicit HttpsClient(TlsTrust trust, ExchangeLimits limits = {}, QObject *parent = nullptr);
    // Stops the network thread; the exchanges still running are dropped and nothing more is
    // delivered.
    ~HttpsClient() override;

    // Sends GET (no form) or POST (with the form body) to `url`, verifying the server's
    // certificate and host name, and runs `finish` when it ends. What `finish` returns runs on
    // this object's thread, the one to call from (to_window_thread.h), unless `context` is
    // destroyed first, which also drops the exchange. Replies are handed over in the order they
    // complete.
    void exchange(const QUrl &url, const std::optional<QByteArray> &formBody, QObject *context,
                  Finish finish);
    // The same, handing the reply itself to `done`.
    void send(const QUrl &url, const std::optional<QByteArray> &formBody, QObject *context,
              Done done);

private:
    class Worker;

    void deliver(quint64 id, const Deliver &deliver);

    std::unique_ptr<Worker> worker_;
    quint64 lastId_ = 0;
    // The exchanges whose reply is still awaited, by id, with the connection that drops each
    // one when its context goes.
    std::unordered_map<quint64, QMetaObject::Connection> awaited_;
};
