#include "fixture_server.h"

#include <QEventLoop>
#include <QPointer>
#include <QSslSocket>
#include <QTimer>
#include <memory>

FixtureServer::FixtureServer(const QSslCertificate &certificate, const QSslKey &key,
                             QObject *parent)
    : QTcpServer(parent), certificate_(certificate), key_(key),
      handler_([](const FixtureRequest &) { return FixtureResponse{}; })
{}

QString FixtureServer::start()
{
    if (!listen(QHostAddress::LocalHost, 0))
        return {};
    return QStringLiteral("localhost:%1").arg(serverPort());
}

bool FixtureServer::waitForRequests(int count, int timeoutMs)
{
    // Asleep in an event loop until enough requests are in: the server under test gets the CPU.
    QEventLoop loop;
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    connect(this, &FixtureServer::requestReceived, &loop, [&] {
        if (requests_.size() >= count)
            loop.quit();
    });
    if (requests_.size() < count)
        loop.exec();
    return requests_.size() >= count;
}

void FixtureServer::incomingConnection(qintptr descriptor)
{
    auto *socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    const int connection = ++connections_;
    socket->setLocalCertificate(certificate_);
    socket->setPrivateKey(key_);
    socket->setPeerVerifyMode(QSslSocket::VerifyNone);
    connect(socket, &QSslSocket::readyRead, this,
            [this, socket, connection] { readFrom(socket, connection); });
    connect(socket, &QSslSocket::disconnected, this, [this, socket] {
        ++closed_;
        socket->deleteLater();
    });
    connect(socket, &QSslSocket::errorOccurred, this, [this, socket] {
        if (!socket->isEncrypted())
            ++handshakeFailures_;
    });
    if (handshakeDelayMs_ > 0)
        QTimer::singleShot(handshakeDelayMs_, socket, &QSslSocket::startServerEncryption);
    else
        socket->startServerEncryption();
}

void FixtureServer::readFrom(QSslSocket *socket, int connection)
{
    if (!socket->isEncrypted())
        return; // the handshake's bytes, left to it
    QByteArray buffer = socket->property("pending").toByteArray() + socket->readAll();
    for (;;) {
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            break;
        FixtureRequest request;
        request.connection = connection;
        const QList<QByteArray> lines = buffer.first(headerEnd).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        request.method = requestLine.value(0);
        request.path = requestLine.value(1);
        request.version = requestLine.value(2);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.insert(lines[i].first(colon).trimmed().toLower(),
                                       lines[i].sliced(colon + 1).trimmed());
        }
        const qsizetype length = request.headers.value("content-length", "0").toLongLong();
        if (buffer.size() < headerEnd + 4 + length)
            break;
        request.body = buffer.mid(headerEnd + 4, length);
        buffer.remove(0, headerEnd + 4 + length);
        requests_.append(request);
        emit requestReceived(request);
        answer(socket, handler_(request));
    }
    socket->setProperty("pending", buffer);
}

void FixtureServer::answer(QSslSocket *socket, const FixtureResponse &response)
{
    if (response.delayMs > 0) {
        FixtureResponse now = response;
        now.delayMs = 0;
        QTimer::singleShot(response.delayMs, socket, [this, socket, now] { answer(socket, now); });
        return;
    }
    using Fault = FixtureResponse::Fault;
    if (response.fault == Fault::Silent)
        return;
    if (response.fault == Fault::ResetBeforeHeaders) {
        socket->abort();
        return;
    }
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " Fixture\r\n";
    if (!response.contentType.isEmpty())
        head += "Content-Type: " + response.contentType + "\r\n";
    for (const auto &[name, value] : response.extraHeaders)
        head += name + ": " + value + "\r\n";
    qint64 announced = response.announced >= 0 ? response.announced : response.body.size();
    if (response.fault == Fault::ShortBody)
        announced += 100;
    QByteArray body = response.body;
    if (response.chunked) {
        head += "Transfer-Encoding: chunked\r\n\r\n";
        body = QByteArray::number(body.size(), 16) + "\r\n" + body + "\r\n0\r\n\r\n";
    } else {
        head += "Content-Length: " + QByteArray::number(announced) + "\r\n\r\n";
    }
    socket->write(head);
    switch (response.fault) {
    case Fault::ResetInBody:
        socket->write(body.first(body.size() / 2));
        socket->flush();
        QTimer::singleShot(50, socket, [socket] { socket->abort(); });
        break;
    case Fault::ShortBody:
        socket->write(body);
        socket->flush();
        QTimer::singleShot(50, socket, [socket] { socket->disconnectFromHost(); });
        break;
    case Fault::Drip: {
        auto *timer = new QTimer(socket);
        auto sent = std::make_shared<qsizetype>(0);
        connect(timer, &QTimer::timeout, socket, [socket, timer, sent, body] {
            if (*sent >= body.size()) {
                timer->stop();
                return;
            }
            socket->write(body.mid((*sent)++, 1));
        });
        timer->start(response.dripMs);
        break;
    }
    default:
        if (response.pieceBytes > 0)
            sendInPieces(socket, body, response.pieceBytes);
        else
            socket->write(body);
        break;
    }
}

void FixtureServer::sendInPieces(QSslSocket *socket, const QByteArray &body, qsizetype pieceBytes)
{
    auto sent = std::make_shared<qsizetype>(0);
    const auto next = [socket, body, pieceBytes, sent] {
        // One piece waiting at most, in the socket or in its encrypted buffer.
        while (*sent < body.size() &&
               socket->bytesToWrite() + socket->encryptedBytesToWrite() < pieceBytes) {
            const qsizetype size = qMin(pieceBytes, body.size() - *sent);
            socket->write(body.constData() + *sent, size);
            *sent += size;
        }
    };
    connect(socket, &QSslSocket::encryptedBytesWritten, socket, next);
    next();
}
