// testadmin-server: the HTTPS test server that the testadmin client talks to.
//
// On start it prints one line, "listening on https://ADDRESS:PORT", to stdout; errors go to
// stderr with a non-zero exit status, and so does the request log. SIGTERM or SIGINT stops it in
// order: no new connection is taken, the requests in hand are answered, and it exits with 0.
#include "server/database.h"
#include "server/sample_data.h"
#include "server/server.h"
#include "server/store.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <algorithm>
#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/ssl/context.hpp>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/resource.h>

namespace {

// Every field is set by parseOptions(); the defaults are those of the command line options.
struct Options
{
    boost::asio::ip::address address;
    quint16 port = 0;
    QString database;
    QString certificate;
    QString key;
    int idleTimeoutSeconds = 0;
    int headTimeoutSeconds = 0;
    int busyTimeoutSeconds = 0;
    int perAddress = 0;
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
    parser.addVersionOption();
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
    const QCommandLineOption head = withDefault(
        QStringLiteral("head-timeout"),
        QStringLiteral("Close connections whose TLS handshake, or a request's headers counted "
                       "from their first byte, take longer (default %1)."),
        QStringLiteral("SECONDS"), QStringLiteral("10"));
    const QCommandLineOption busy = withDefault(
        QStringLiteral("busy-timeout"),
        QStringLiteral("Answer 503 to a write that finds the database locked by another "
                       "program for this long (default %1)."),
        QStringLiteral("SECONDS"), QStringLiteral("5"));
    const QCommandLineOption perAddress =
        withDefault(QStringLiteral("max-per-address"),
                    QStringLiteral("Connections one client address may hold open (default %1)."),
                    QStringLiteral("COUNT"), QStringLiteral("64"));
    const QCommandLineOption seed(QStringLiteral("seed"),
                                  QStringLiteral("Fill an empty database with sample tests, "
                                                 "questions and grades."));
    parser.addOptions({port, listen, db, cert, key, idle, head, busy, perAddress, seed});
    parser.process(app);

    if (!parser.positionalArguments().isEmpty())
        die(QStringLiteral("unexpected argument: %1").arg(parser.positionalArguments().first()));

    Options options;
    bool ok = false;
    const uint portNumber = parser.value(port).toUInt(&ok);
    if (!ok || portNumber > 65535)
        die(QStringLiteral("--port: not a port number: %1").arg(parser.value(port)));
    options.port = quint16(portNumber);
    boost::system::error_code invalid;
    options.address = boost::asio::ip::make_address(parser.value(listen).toStdString(), invalid);
    if (invalid)
        die(QStringLiteral("--listen: not an IP address: %1").arg(parser.value(listen)));
    const auto positive = [&parser](const QCommandLineOption &option, const char *what) {
        bool ok = false;
        const int value = parser.value(option).toInt(&ok);
        if (!ok || value < 1)
            die(QStringLiteral("--%1: not a number of %2: %3")
                    .arg(option.names().first(), QLatin1String(what), parser.value(option)));
        return value;
    };
    options.idleTimeoutSeconds = positive(idle, "seconds");
    options.headTimeoutSeconds = positive(head, "seconds");
    options.busyTimeoutSeconds = positive(busy, "seconds");
    options.perAddress = positive(perAddress, "connections");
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

struct SslContextFree
{
    void operator()(SSL_CTX *context) const { SSL_CTX_free(context); }
};
using SslContext = std::unique_ptr<SSL_CTX, SslContextFree>;

// The reason of OpenSSL's last error, its queue emptied.
QString sslError()
{
    const unsigned long code = ERR_peek_last_error();
    ERR_clear_error();
    const char *reason = code ? ERR_reason_error_string(code) : nullptr;
    return reason ? QString::fromUtf8(reason) : QStringLiteral("unknown error");
}

// Never asks for a pass phrase: an encrypted key cannot be read.
int noPassphrase(char *, int, int, void *)
{
    return 0;
}

// The TLS settings of every connection: the certificate with the chain that follows it in its
// file, and its key, checked against each other; TLS 1.2 or later with OpenSSL's defaults.
SslContext loadTls(const Options &options)
{
    const QByteArray certificates = readFile(options.certificate, "certificate");
    const QByteArray keyPem = readFile(options.key, "key");

    SslContext context(SSL_CTX_new(TLS_server_method()));
    if (!context)
        die(QStringLiteral("cannot set up TLS: %1").arg(sslError()));
    SSL_CTX_set_min_proto_version(context.get(), TLS1_2_VERSION);
    SSL_CTX_set_options(context.get(), SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION);
    // An idle connection gives its read and write buffers back; a connection's writes may be
    // partial and resumed.
    SSL_CTX_set_mode(context.get(), SSL_MODE_RELEASE_BUFFERS | SSL_MODE_ENABLE_PARTIAL_WRITE |
                                        SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    // Clients are not asked for certificates.
    SSL_CTX_set_verify(context.get(), SSL_VERIFY_NONE, nullptr);

    BIO *bio = BIO_new_mem_buf(certificates.constData(), int(certificates.size()));
    X509 *leaf = PEM_read_bio_X509(bio, nullptr, noPassphrase, nullptr);
    if (!leaf || SSL_CTX_use_certificate(context.get(), leaf) != 1) {
        BIO_free(bio);
        X509_free(leaf);
        die(QStringLiteral("%1: not a PEM certificate").arg(options.certificate));
    }
    const bool expired = X509_cmp_current_time(X509_get0_notAfter(leaf)) < 0;
    X509_free(leaf);
    while (X509 *issuer = PEM_read_bio_X509(bio, nullptr, noPassphrase, nullptr)) {
        if (SSL_CTX_add0_chain_cert(context.get(), issuer) != 1) {
            X509_free(issuer);
            BIO_free(bio);
            die(QStringLiteral("%1: cannot use the chain: %2")
                    .arg(options.certificate, sslError()));
        }
    }
    BIO_free(bio);
    ERR_clear_error(); // the end of the file reads as an error

    bio = BIO_new_mem_buf(keyPem.constData(), int(keyPem.size()));
    EVP_PKEY *key = PEM_read_bio_PrivateKey(bio, nullptr, noPassphrase, nullptr);
    BIO_free(bio);
    if (!key)
        die(QStringLiteral("%1: not an unencrypted PEM private key (RSA, EC or DSA)")
                .arg(options.key));
    const bool keyTaken = SSL_CTX_use_PrivateKey(context.get(), key) == 1 &&
                          SSL_CTX_check_private_key(context.get()) == 1;
    EVP_PKEY_free(key);
    if (!keyTaken)
        die(QStringLiteral("the key %1 does not work with the certificate %2: %3")
                .arg(options.key, options.certificate, sslError()));
    if (expired)
        std::fprintf(stderr, "testadmin-server: warning: the certificate %s has expired\n",
                     qUtf8Printable(options.certificate));
    return context;
}

// Every connection holds a file descriptor: the soft limit, often 1,024, is raised to the hard
// one, so that a crowd of idle connections does not use up what the others need. Returns the
// limit then in force.
rlim_t raiseFileLimit()
{
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) != 0)
        return 1024;
    if (files.rlim_cur < files.rlim_max) {
        rlimit raised = files;
        raised.rlim_cur = files.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0)
            files = raised;
    }
    return files.rlim_cur;
}

// The connections the server holds at a time: the file limit less the descriptors open already
// (the database's files on every thread, the listening socket, the standard streams) and a
// reserve for what opens later (SQLite's temporary files, a connection accepted before another
// is closed to make room for it).
int connectionBudget(rlim_t fileLimit)
{
    constexpr int reserve = 16;
    std::error_code error;
    int open = 0;
    for (auto it = std::filesystem::directory_iterator("/proc/self/fd", error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error))
        ++open;
    const long long limit = fileLimit == RLIM_INFINITY ? 1 << 20 : (long long)fileLimit;
    return int(std::clamp<long long>(limit - open - reserve, 1, 1 << 20));
}

QString urlHost(const boost::asio::ip::address &address)
{
    const QString text = QString::fromStdString(address.to_string());
    return address.is_v6() ? QStringLiteral("[%1]").arg(text) : text;
}

} // namespace

int main(int argc, char *argv[])
{
    const rlim_t fileLimit = raiseFileLimit();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("testadmin-server"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TESTADMIN_VERSION));
    const Options options = parseOptions(app);
    // Asio's TLS context takes the one loaded over.
    boost::asio::ssl::context tls(loadTls(options).release());

    {
        Store store;
        if (!store.open(options.database))
            die(store.errorString());
        // A damaged page would otherwise be found only by the request that reads it, or be
        // served as it reads.
        if (!store.checkIntegrity())
            die(QStringLiteral("%1: %2").arg(options.database, store.errorString()));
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
    }
    Database database(options.database, std::chrono::seconds(options.busyTimeoutSeconds));
    if (!database.start())
        die(database.errorString());

    // A client that goes away while its reply is sent must not end the server.
    std::signal(SIGPIPE, SIG_IGN);
    boost::asio::io_context io(1);
    TestServer::Settings settings;
    settings.limits.idle = std::chrono::seconds(options.idleTimeoutSeconds);
    settings.limits.head = std::chrono::seconds(options.headTimeoutSeconds);
    settings.limits.maxBody = TestServer::maxBodySize;
    settings.perAddress = options.perAddress;
    TestServer server(io, database, tls, settings);
    if (!server.start(options.address, options.port))
        die(QStringLiteral("cannot listen on %1 port %2: %3")
                .arg(QString::fromStdString(options.address.to_string()))
                .arg(options.port)
                .arg(server.errorString()));
    server.setConnectionBudget(connectionBudget(fileLimit));
    std::fprintf(stderr, "testadmin-server: up to %d connections at a time (file limit %llu)\n",
                 server.connectionBudget(), (unsigned long long)fileLimit);

    boost::asio::signal_set stopSignals(io, SIGTERM, SIGINT);
    stopSignals.async_wait([&](boost::system::error_code error, int signal) {
        if (error)
            return;
        std::fprintf(stderr, "testadmin-server: %s: stopping\n",
                     signal == SIGTERM ? "SIGTERM" : "SIGINT");
        server.stop();
    });

    std::printf("listening on https://%s:%u\n", qUtf8Printable(urlHost(options.address)),
                unsigned(server.port()));
    std::fflush(stdout);
    // Runs until a stop has let every connection go and every answer is out.
    io.run();
    database.stop();
    std::fprintf(stderr, "testadmin-server: stopped\n");
    return 0;
}
