// An HTTP proxy on a free loopback port that only tunnels, as a school's proxy lets HTTPS
// through: it answers "CONNECT host:port" with 200, then passes the bytes both ways unread. It
// records what it was asked to connect to.
#pragma once

#include <QByteArrayList>
#include <QTcpServer>

class QTcpSocket;

class ConnectProxy : public QTcpServer
{
public:
    explicit ConnectProxy(QObject *parent = nullptr);

    // Listens on 127.0.0.1 at a free port; returns its URL, "http://127.0.0.1:<port>".
    QByteArray start();
    // The host:port of every CONNECT, in order.
    const QByteArrayList &targets() const { return targets_; }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void readRequest(QTcpSocket *client);

    QByteArrayList targets_;
};
