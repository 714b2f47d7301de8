#include "connect_proxy.h"

#include <QTcpSocket>

ConnectProxy::ConnectProxy(QObject *parent) : QTcpServer(parent) {}

QByteArray ConnectProxy::start()
{
    if (!listen(QHostAddress::LocalHost, 0))
        return {};
    return "http://127.0.0.1:" + QByteArray::number(serverPort());
}

void ConnectProxy::incomingConnection(qintptr descriptor)
{
    auto *client = new QTcpSocket(this);
    if (!client->setSocketDescriptor(descriptor)) {
        delete client;
        return;
    }
    connect(client, &QTcpSocket::readyRead, this, [this, client] { readRequest(client); });
    connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
}

void ConnectProxy::readRequest(QTcpSocket *client)
{
    QByteArray head = client->property("head").toByteArray() + client->readAll();
    const qsizetype end = head.indexOf("\r\n\r\n");
    if (end < 0) {
        client->setProperty("head", head);
        return;
    }
    disconnect(client, &QTcpSocket::readyRead, this, nullptr);
    const QByteArrayList requestLine = head.first(head.indexOf("\r\n")).split(' ');
    const QByteArray target = requestLine.value(1);
    const qsizetype colon = target.lastIndexOf(':');
    if (requestLine.value(0) != "CONNECT" || colon < 0) {
        client->write("HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\n\r\n");
        client->disconnectFromHost();
        return;
    }
    targets_.append(target);
    auto *server = new QTcpSocket(client);
    // Whatever came after the head goes on once the tunnel is open.
    const QByteArray early = head.sliced(end + 4);
    connect(server, &QTcpSocket::connected, client, [client, server, early] {
        client->setProperty("tunnel", true);
        client->write("HTTP/1.1 200 Connection established\r\n\r\n");
        server->write(early);
        connect(client, &QTcpSocket::readyRead, server,
                [client, server] { server->write(client->readAll()); });
        connect(server, &QTcpSocket::readyRead, client,
                [client, server] { client->write(server->readAll()); });
        connect(server, &QTcpSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
        connect(client, &QTcpSocket::disconnected, server, &QTcpSocket::disconnectFromHost);
    });
    connect(server, &QTcpSocket::errorOccurred, client, [client] {
        if (!client->property("tunnel").toBool()) {
            client->write("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
            client->disconnectFromHost();
        }
    });
    server->connectToHost(QString::fromLatin1(target.first(colon)),
                          target.sliced(colon + 1).toUShort());
}
