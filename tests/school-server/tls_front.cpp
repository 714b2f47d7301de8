/*
 * Accepts TLS connections on localhost and relays their decrypted bytes to a plain TCP backend on
 * the same machine, encrypting what comes back. Each client gets a backend connection of its own,
 * opened once its handshake is done.
 */
#include "tls_front.h"

#include <QHostAddress>
#include <QSslSocket>

TlsFront::TlsFront(const QSslCertificate &certificate, const QSslKey &key, quint16 backendPort,
                   QObject *parent)
    : QTcpServer(parent), certificate_(certificate), key_(key), backendPort_(backendPort)
{}

QString TlsFront::start()
{
    // Port 0 takes a free port, reported by serverPort(); an empty result means listening failed.
    if (!listen(QHostAddress::LocalHost, 0))
        return {};
    return QStringLiteral("localhost:%1").arg(serverPort());
}

void TlsFront::incomingConnection(qintptr descriptor)
{
    auto *client = new QSslSocket(this);
    if (!client->setSocketDescriptor(descriptor)) {
        delete client;
        return;
    }
    client->setLocalCertificate(certificate_);
    client->setPrivateKey(key_);
    client->setPeerVerifyMode(QSslSocket::VerifyNone);
    // As a child of client, it is freed with it.
    auto *backend = new QTcpSocket(client);

    // The request's bytes as they come, once the backend is connected; the reply's back.
    const auto forward = [client, backend] {
        if (backend->state() == QAbstractSocket::ConnectedState)
            backend->write(client->readAll());
    };
    connect(client, &QSslSocket::readyRead, backend, forward);
    // Sends what was decrypted before the backend connected: forward left it in client's buffer,
    // and readyRead may not come again.
    connect(backend, &QTcpSocket::connected, client, forward);
    connect(backend, &QTcpSocket::readyRead, client,
            [client, backend] { client->write(backend->readAll()); });
    // The backend closed after its reply: the reply goes out whole, then the connection closes.
    connect(backend, &QTcpSocket::disconnected, client, [client, backend] {
        client->write(backend->readAll());
        client->disconnectFromHost();
    });
    connect(backend, &QTcpSocket::errorOccurred, client, [client](QAbstractSocket::SocketError e) {
        // A remote close is the normal end, left to the disconnected handler; aborting here would
        // drop reply bytes still unsent.
        if (e != QAbstractSocket::RemoteHostClosedError)
            client->abort();
    });
    connect(client, &QSslSocket::disconnected, client, [client] { client->deleteLater(); });
    connect(client, &QSslSocket::encrypted, backend,
            [this, backend] { backend->connectToHost(QHostAddress::LocalHost, backendPort_); });
    client->startServerEncryption();
}
