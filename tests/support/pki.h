// Certificates made with the openssl command when a test starts, in a temporary folder:
// a test CA, a certificate it signs for localhost, one it signs for another host name, one
// that has expired, and a certificate signed by a CA the client does not know.
#pragma once

#include <QByteArray>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QString>
#include <QTemporaryDir>

class TestPki
{
public:
    struct Identity
    {
        QSslCertificate certificate;
        QSslKey key;
        QString certificatePath;
        QString keyPath;
    };

    TestPki();
    bool ok() const { return ok_; }
    QString error() const { return error_; }

    QByteArray caPem() const { return caPem_; }
    QString caPath() const;
    // The CA that signed unknownCa(), which the client does not know.
    QString unknownCaPath() const;
    // TLS settings that trust the test CA alone and verify the peer.
    QSslConfiguration trustingCa() const;
    const Identity &localhost() const { return localhost_; }
    const Identity &otherHost() const { return otherHost_; }
    const Identity &expired() const { return expired_; }
    const Identity &unknownCa() const { return unknownCa_; }

    // The process-wide instance: generating keys takes a moment, so tests share one.
    static const TestPki &instance();

private:
    bool run(const QStringList &arguments);
    bool makeCa(const QString &name);
    bool makeLeaf(const QString &name, const QString &ca, const QString &commonName,
                  const QString &altNames, Identity &out, bool expired = false);

    QTemporaryDir dir_;
    bool ok_ = false;
    QString error_;
    QByteArray caPem_;
    Identity localhost_, otherHost_, expired_, unknownCa_;
};
