// The HTTPS front of the test server: six endpoints over a Store.
//
// Requests are answered one at a time on the thread that owns the server and the store, each
// before the next is read. Every reply is a JSON document with Content-Type
// "application/json; charset=utf-8"; errors are an object {"error": "<message>"}.
#pragma once

#include <QAbstractHttpServer>
#include <QHostAddress>
#include <QHttpServerResponder>
#include <QSslConfiguration>
#include <QString>
#include <chrono>

class QJsonDocument;
class QSslSocket;
class Store;

class TestServer : public QAbstractHttpServer
{
    Q_OBJECT
public:
    // Request bodies larger than this are refused with 413.
    static constexpr qsizetype maxBodySize = 64 * 1024;
    // The most one request, head and body, may send before it is answered; a connection that
    // sends more is answered 413 and closed, whatever its headers said.
    static constexpr qsizetype maxRequestSize = maxBodySize + 64 * 1024;
    // Connections in their TLS handshake at one time; more wait in the listen queue. Each takes
    // some 8 KiB until it is encrypted or its handshake times out (5 s).
    static constexpr int maxHandshakes = 4096;

    explicit TestServer(Store &store, QObject *parent = nullptr);

    // A connection that sends and receives nothing for this long is closed. Qt does not close
    // idle keep-alive connections itself.
    void setIdleTimeout(std::chrono::milliseconds timeout) { idleTimeout_ = timeout; }

    // Starts listening for TLS connections; port 0 picks a free port.
    bool start(const QHostAddress &address, quint16 port, const QSslConfiguration &tls);
    quint16 port() const;
    QString errorString() const { return error_; }

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    using Status = QHttpServerResponder::StatusCode;
    struct Reply
    {
        Status status = Status::Ok;
        QByteArray body;  // JSON
        QByteArray allow; // the Allow header of a 405 reply
    };
    class Form;
    class RequestGuard;

    // A 200 reply with `json`, an array or an object, as its body.
    static Reply ok(const QJsonDocument &json);
    static Reply error(Status status, const QString &message);
    // The 413 reply to a request whose body is over maxBodySize.
    static Reply tooLarge();

    Reply route(const QHttpServerRequest &request);
    Reply getGrades(Form &form);
    Reply getTopData(Form &form);
    Reply getFullTestData(Form &form);
    Reply postQuestion(Form &form);
    Reply removeQuestion(Form &form);
    Reply postTest(Form &form);
    Reply databaseFailure();

    void send(const QHttpServerRequest &request, QTcpSocket *socket, const Reply &reply);
    void watchConnection(QSslSocket *socket);

    Store &store_;
    std::chrono::milliseconds idleTimeout_ = std::chrono::seconds(60);
    QString error_;
};
