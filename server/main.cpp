// testadmin-server: the HTTPS test server that the testadmin client talks to.
//
// On start it prints one line, "listening on https://ADDRESS:PORT", to stdout; errors go to
// stderr with a non-zero exit status, and so does the request log.
#include "server/sample_data.h"
#include "server/server.h"
#include "server/store.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTimer>
#include <cstdio>
#include <optional>
#include <sys/resource.h>

namespace {

// Every field is set by parseOptions(); the defaults are those of the command line options.
struct Options
{
    QHostAddress address;
    quint16 port = 0;
    QString database;
    QString certificate;
    QString key;
    int idleTimeoutSeconds = 0;
    bool seed = false;
};

[[noreturn]] void die(const QString &message)
{
    std::fprintf(stderr, "testadmin-server: %s\n", qUtf8Printable(message));
    std::exit(1);
}

// An option with a value that defaults to `defaultValue`, which `description` quotes as %1.
QCommandLineOption withDefault(const QString &name, const QString &description,
                               const QString &valueName, const QString &defaultValue)
{
    return QCommandLineOption(name, description.arg(defaultValue), valueName, defaultValue);
}

Options parseOptions(const QCoreApplication &app)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "The HTTPS server of the testadmin client: tests, their questions and grades in an "
        "SQLite database."));
    parser.addHelpOption();
    const QCommandLineOption port = withDefault(
        QStringLiteral("port"), QStringLiteral("TCP port (default %1; 0 picks a free one)."),
        QStringLiteral("PORT"), QStringLiteral("8443"));
    const QCommandLineOption listen = withDefault(
        QStringLiteral("listen"), QStringLiteral("IP address to listen on (default %1)."),
        QStringLiteral("ADDRESS"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption db =
        withDefault(QStringLiteral("db"),
                    QStringLiteral("SQLite database file, created if missing (default %1)."),
                    QStringLiteral("FILE"), QStringLiteral("testadmin.db"));
    const QCommandLineOption cert(QStringLiteral("cert"),
                                  QStringLiteral("PEM certificate of the server, optionally "
                                                 "followed by its chain (required)."),
                                  QStringLiteral("FILE"));
    const QCommandLineOption key(QStringLiteral("key"),
                                 QStringLiteral("PEM private key of the certificate, not "
                                                "encrypted (required)."),
                                 QStringLiteral("FILE"));
    const QCommandLineOption idle =
        withDefault(QStringLiteral("idle-timeout"),
                    QStringLiteral("Close connections idle this long (default %1)."),
                    QStringLiteral("SECONDS"), QStringLiteral("60"));
    const QCommandLineOption seed(QStringLiteral("seed"),
                                  QStringLiteral("Fill an empty database with sample tests, "
                                                 "questions and grades."));
    parser.addOptions({port, listen, db, cert, key, idle, seed});
    parser.process(app);

    if (!parser.positionalArguments().isEmpty())
        die(QStringLiteral("unexpected argument: %1").arg(parser.positionalArguments().first()));

    Options options;
    bool ok = false;
    const uint portNumber = parser.value(port).toUInt(&ok);
    if (!ok || portNumber > 65535)
        die(QStringLiteral("--port: not a port number: %1").arg(parser.value(port)));
    options.port = quint16(portNumber);
    if (!options.address.setAddress(parser.value(listen)))
        die(QStringLiteral("--listen: not an IP address: %1").arg(parser.value(listen)));
    options.idleTimeoutSeconds = parser.value(idle).toInt(&ok);
    if (!ok || options.idleTimeoutSeconds < 1)
        die(QStringLiteral("--idle-timeout: not a number of seconds: %1").arg(parser.value(idle)));
    options.database = parser.value(db);
    if (options.database.isEmpty())
        die(QStringLiteral("--db: no file name given"));
    options.certificate = parser.value(cert);
    options.key = parser.value(key);
    if (options.certificate.isEmpty() || options.key.isEmpty())
        die(QStringLiteral("--cert and --key are required"));
    options.seed = parser.isSet(seed);
    return options;
}

QByteArray readFile(const QString &path, const char *what)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        die(QStringLiteral("cannot read %1 %2: %3")
                .arg(QLatin1String(what), path, file.errorString()));
    return file.readAll();
}

QSslKey loadKey(const QString &path)
{
    const QByteArray pem = readFile(path, "key");
    for (QSsl::KeyAlgorithm algorithm : {QSsl::Rsa, QSsl::Ec, QSsl::Dsa}) {
        QSslKey key(pem, algorithm, QSsl::Pem, QSsl::PrivateKey);
        if (!key.isNull())
            return key;
    }
    die(QStringLiteral("%1: not an unencrypted PEM private key (RSA, EC or DSA)").arg(path));
}

// Whether the key belongs to the certificate: Qt cannot compare them directly, so the
// configuration makes a TLS handshake with itself over loopback. An empty string when it works
// or when the check cannot be made (no loopback).
QString handshakeError(const QSslConfiguration &tls)
{
    QSslServer server;
    server.setSslConfiguration(tls);
    if (!server.listen(QHostAddress::LocalHost, 0))
        return {};
    QSslSocket client;
    client.setPeerVerifyMode(QSslSocket::VerifyNone);
    QEventLoop loop;
    QString serverError, clientError;
    QObject::connect(&server, &QSslServer::errorOccurred, &loop,
                     [&](QSslSocket *socket, QAbstractSocket::SocketError) {
                         serverError = socket->errorString();
                         loop.quit();
                     });
    QObject::connect(&client, &QAbstractSocket::errorOccurred, &loop, [&] {
        clientError = client.errorString();
        loop.quit();
    });
    QObject::connect(&client, &QSslSocket::encrypted, &loop, &QEventLoop::quit);
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    client.connectToHostEncrypted(QStringLiteral("127.0.0.1"), server.serverPort());
    loop.exec();
    if (client.isEncrypted())
        return {};
    return !serverError.isEmpty() ? serverError : clientError;
}

QSslConfiguration loadTls(const Options &options)
{
    const QList<QSslCertificate> chain =
        QSslCertificate::fromData(readFile(options.certificate, "certificate"), QSsl::Pem);
    if (chain.isEmpty() || chain.first().isNull())
        die(QStringLiteral("%1: not a PEM certificate").arg(options.certificate));
    const QSslKey key = loadKey(options.key);

    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificateChain(chain);
    tls.setPrivateKey(key);
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    // Clients are not asked for certificates, so no CA is needed; without this every connection
    // would load the system's CAs into its own TLS context.
    tls.setCaCertificates({});
    tls.setProtocol(QSsl::TlsV1_2OrLater);

    if (const QString error = handshakeError(tls); !error.isEmpty())
        die(QStringLiteral("the key %1 does not work with the certificate %2: %3")
                .arg(options.key, options.certificate, error));
    if (chain.first().expiryDate() < QDateTime::currentDateTimeUtc())
        std::fprintf(stderr, "testadmin-server: warning: the certificate expired on %s\n",
                     qUtf8Printable(chain.first().expiryDate().toString(Qt::ISODate)));
    return tls;
}

// Every connection holds a file descriptor: the soft limit, often 1,024, is raised to the hard
// one, so that a crowd of idle connections does not use up what the others need.
void raiseFileLimit()
{
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
}

QString urlHost(const QHostAddress &address)
{
    return address.protocol() == QAbstractSocket::IPv6Protocol
               ? QStringLiteral("[%1]").arg(address.toString())
               : address.toString();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("testadmin-server"));
    const Options options = parseOptions(app);
    const QSslConfiguration tls = loadTls(options);

    Store store;
    if (!store.open(options.database))
        die(store.errorString());
    if (options.seed) {
        switch (store.seedIfEmpty(sampleData())) {
        case Store::SeedResult::Seeded:
            std::fprintf(stderr, "testadmin-server: sample data written to %s\n",
                         qUtf8Printable(options.database));
            break;
        case Store::SeedResult::NotEmpty:
            std::fprintf(stderr, "testadmin-server: %s is not empty; --seed left it as it is\n",
                         qUtf8Printable(options.database));
            break;
        case Store::SeedResult::Failed:
            die(store.errorString());
        }
    }

    raiseFileLimit();
    TestServer server(store);
    server.setIdleTimeout(std::chrono::seconds(options.idleTimeoutSeconds));
    if (!server.start(options.address, options.port, tls))
        die(QStringLiteral("cannot listen on %1 port %2: %3")
                .arg(options.address.toString())
                .arg(options.port)
                .arg(server.errorString()));

    std::printf("listening on https://%s:%u\n", qUtf8Printable(urlHost(options.address)),
                unsigned(server.port()));
    std::fflush(stdout);
    return app.exec();
}
