#include "pki.h"

#include <QFile>
#include <QProcess>
#include <QSslSocket>

namespace {

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TestPki::TestPki()
{
    ok_ = dir_.isValid() && makeCa(QStringLiteral("ca")) && makeCa(QStringLiteral("rogue")) &&
          makeLeaf(QStringLiteral("localhost"), QStringLiteral("ca"), QStringLiteral("localhost"),
                   QStringLiteral("DNS:localhost,IP:127.0.0.1"), localhost_) &&
          makeLeaf(QStringLiteral("other"), QStringLiteral("ca"), QStringLiteral("other.invalid"),
                   QStringLiteral("DNS:other.invalid"), otherHost_) &&
          makeLeaf(QStringLiteral("expired"), QStringLiteral("ca"), QStringLiteral("localhost"),
                   QStringLiteral("DNS:localhost,IP:127.0.0.1"), expired_, true) &&
          makeLeaf(QStringLiteral("unknown"), QStringLiteral("rogue"), QStringLiteral("localhost"),
                   QStringLiteral("DNS:localhost,IP:127.0.0.1"), unknownCa_);
    if (ok_)
        caPem_ = readFile(caPath());
}

const TestPki &TestPki::instance()
{
    static TestPki pki;
    return pki;
}

QString TestPki::caPath() const
{
    return dir_.filePath(QStringLiteral("ca.pem"));
}

QString TestPki::unknownCaPath() const
{
    return dir_.filePath(QStringLiteral("rogue.pem"));
}

QSslConfiguration TestPki::trustingCa() const
{
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates(QSslCertificate::fromData(caPem_));
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    return tls;
}

bool TestPki::run(const QStringList &arguments)
{
    QProcess openssl;
    openssl.setWorkingDirectory(dir_.path());
    openssl.start(QStringLiteral("openssl"), arguments);
    if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit ||
        openssl.exitCode() != 0) {
        error_ =
            QStringLiteral("openssl %1: %2")
                .arg(arguments.join(u' '), QString::fromLocal8Bit(openssl.readAllStandardError()));
        return false;
    }
    return true;
}

bool TestPki::makeCa(const QString &name)
{
    return run({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                "-keyout", name + ".key", "-out", name + ".pem", "-days", "2", "-subj",
                "/CN=testadmin test " + name, "-addext", "basicConstraints=critical,CA:TRUE",
                "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
}

bool TestPki::makeLeaf(const QString &name, const QString &ca, const QString &commonName,
                       const QString &altNames, Identity &out, bool expired)
{
    const QString ext = name + ".ext";
    {
        QFile file(dir_.filePath(ext));
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write("basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\nsubjectAltName=" +
                   altNames.toUtf8() + "\n");
    }
    if (!run({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout",
              name + ".key", "-out", name + ".csr", "-subj", "/CN=" + commonName}) ||
        !run({"x509", "-req", "-in", name + ".csr", "-CA", ca + ".pem", "-CAkey", ca + ".key",
              "-CAcreateserial", "-days", expired ? "-1" : "2", "-extfile", ext, "-out",
              name + ".pem"}))
        return false;
    out.certificatePath = dir_.filePath(name + ".pem");
    out.keyPath = dir_.filePath(name + ".key");
    out.certificate = QSslCertificate(readFile(out.certificatePath), QSsl::Pem);
    out.key = QSslKey(readFile(out.keyPath), QSsl::Ec, QSsl::Pem);
    return !out.certificate.isNull() && !out.key.isNull();
}
