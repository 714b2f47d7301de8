// TLS in front of a plain-HTTP server on loopback, as nginx is in front of PHP at a school: each
// connection's TLS is ended here and its bytes go both ways to the server behind, on a
// connection of their own, until either side closes.
#pragma once

#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>

class TlsFront : public QTcpServer
{
    Q_OBJECT
public:
    TlsFront(const QSslCertificate &certificate, const QSslKey &key, quint16 backendPort,
             QObject *parent = nullptr);

    // Listens on a free loopback port; "localhost:PORT", or empty when it cannot.
    QString start();

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    QSslCertificate certificate_;
    QSslKey key_;
    quint16 backendPort_;
};
