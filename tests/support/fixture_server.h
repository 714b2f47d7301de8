// A scripted HTTPS server on a free loopback port, for tests of the client. It records every
// request with the connection it came on and answers with whatever the test's handler says,
// including broken answers. Connections are kept open after a reply, so a client that reuses
// them would be seen doing so.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>
#include <functional>

class QSslSocket;

struct FixtureRequest
{
    QByteArray method;
    QByteArray path;                      // as written on the request line
    QByteArray version;                   // HTTP/1.1
    QMap<QByteArray, QByteArray> headers; // names lower-cased
    QByteArray body;
    int connection = 0; // 1 for the first connection accepted, 2 for the next, ...
};

struct FixtureResponse
{
    enum class Fault {
        None,
        ResetBeforeHeaders, // close the connection without answering
        ResetInBody,        // send the headers and half the body, then close
        ShortBody,          // announce more bytes than are sent, then close
        Drip,               // send the body one byte every `dripMs`
        Silent,             // never answer
    };
    int status = 200;
    QByteArray contentType = "application/json; charset=utf-8"; // empty: no header
    QByteArray body = "[]";
    QList<std::pair<QByteArray, QByteArray>> extraHeaders;
    Fault fault = Fault::None;
    int dripMs = 100;
    // > 0: the answer (or the fault) waits this long after the request, as a slow script would.
    int delayMs = 0;
    // > 0: the body goes out in pieces of this size, each once the one before has left, as a
    // server on a network sends it; 0: written at once. A large body written at once would
    // stall the test's event loop, which the client shares, while it is encrypted.
    int pieceBytes = 0;
    // How the body's length is told: by Content-Length, the body's own unless `announced` says
    // otherwise (>= 0), or by chunked transfer coding, with no length ahead.
    bool chunked = false;
    qint64 announced = -1;

    static FixtureResponse json(const QByteArray &body, int status = 200)
    {
        FixtureResponse r;
        r.body = body;
        r.status = status;
        return r;
    }
};

Q_DECLARE_METATYPE(FixtureResponse)

class FixtureServer : public QTcpServer
{
    Q_OBJECT
public:
    using Handler = std::function<FixtureResponse(const FixtureRequest &)>;

    FixtureServer(const QSslCertificate &certificate, const QSslKey &key,
                  QObject *parent = nullptr);

    // Listens on 127.0.0.1 at a free port; returns "localhost:<port>".
    QString start();
    void setHandler(Handler handler) { handler_ = std::move(handler); }
    const Handler &handler() const { return handler_; }
    // Waits this long after accepting a connection before taking part in its TLS handshake.
    void setHandshakeDelay(int ms) { handshakeDelayMs_ = ms; }

    const QList<FixtureRequest> &requests() const { return requests_; }
    void clearRequests() { requests_.clear(); }
    int connectionsAccepted() const { return connections_; }
    int connectionsClosed() const { return closed_; }
    int handshakeFailures() const { return handshakeFailures_; }

    // Waits (running the event loop) until `count` requests have arrived in all.
    bool waitForRequests(int count, int timeoutMs = 5000);

signals:
    void requestReceived(const FixtureRequest &request);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void readFrom(QSslSocket *socket, int connection);
    void answer(QSslSocket *socket, const FixtureResponse &response);
    static void sendInPieces(QSslSocket *socket, const QByteArray &body, qsizetype pieceBytes);

    QSslCertificate certificate_;
    QSslKey key_;
    Handler handler_;
    QList<FixtureRequest> requests_;
    int handshakeDelayMs_ = 0;
    int connections_ = 0;
    int closed_ = 0;
    int handshakeFailures_ = 0;
};
