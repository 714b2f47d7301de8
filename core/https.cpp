#include "core/https.h"

#include "core/http_parser.h"
#include "core/wire.h"

#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>

namespace {

class HttpsExchange : public QObject
{
public:
    HttpsExchange(QObject *context, Transport::Done done)
        : context_(context), done_(std::move(done))
    {
        // Without a reader there is nothing to finish: drop the connection with it.
        connect(context, &QObject::destroyed, this, [this] {
            context_ = nullptr;
            socket_.abort();
            deleteLater();
        });
        connect(&socket_, &QSslSocket::encrypted, this, [this] { socket_.write(request_); });
        connect(&socket_, &QSslSocket::readyRead, this, &HttpsExchange::read);
        connect(&socket_, &QSslSocket::disconnected, this, [this] { finish({}); });
        connect(&socket_, &QSslSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
            // The peer closing the connection is how a body without a length ends.
            if (socket_.error() == QAbstractSocket::RemoteHostClosedError)
                finish({});
            else
                finish(socket_.errorString());
        });
    }

    void start(const QUrl &url, const QSslConfiguration &tls,
               const std::optional<QByteArray> &formBody)
    {
        QByteArray host = url.host(QUrl::FullyEncoded).toUtf8();
        if (host.contains(':'))
            host = '[' + host + ']';
        if (url.port() >= 0)
            host += ':' + QByteArray::number(url.port());
        request_ = (formBody ? "POST " : "GET ") + url.path(QUrl::FullyEncoded).toUtf8() +
                   " HTTP/1.1\r\nHost: " + host +
                   "\r\nUser-Agent: testadmin/1.0\r\nConnection: close\r\n";
        if (formBody) {
            request_ += QByteArray("Content-Type: ") + wire::formContentType +
                        "\r\nContent-Length: " + QByteArray::number(formBody->size()) + "\r\n\r\n" +
                        *formBody;
        } else {
            request_ += "\r\n";
        }
        socket_.setSslConfiguration(tls);
        socket_.connectToHostEncrypted(url.host(), quint16(url.port(443)));
    }

private:
    void read()
    {
        if (!finished_ &&
            parser_.feed(socket_.readAll()) != wire::ResponseParser::State::Incomplete)
            finish({});
    }

    // Ends the exchange once: the reply is complete, the connection failed, or it closed.
    void finish(const QString &error)
    {
        if (finished_)
            return;
        finished_ = true;
        HttpReply reply;
        if (error.isEmpty()) {
            parser_.feed(socket_.readAll());
            parser_.finish();
        }
        if (error.isEmpty() && parser_.state() == wire::ResponseParser::State::Complete) {
            reply.arrived = true;
            reply.status = parser_.status();
            reply.contentType = parser_.header("Content-Type");
            reply.body = parser_.takeBody();
        } else if (!error.isEmpty()) {
            reply.error = error;
        } else if (parser_.state() == wire::ResponseParser::State::Error) {
            reply.error = QStringLiteral("malformed HTTP reply");
        } else {
            reply.error = QStringLiteral("connection closed before the reply was complete");
        }
        socket_.abort();
        deleteLater();
        if (context_)
            done_(std::move(reply));
    }

    QPointer<QObject> context_;
    Transport::Done done_;
    QSslSocket socket_;
    QByteArray request_;
    wire::ResponseParser parser_;
    bool finished_ = false;
};

class HttpsTransport : public Transport
{
public:
    explicit HttpsTransport(QSslConfiguration tls) : tls_(std::move(tls)) {}

    void send(const QUrl &url, const std::optional<QByteArray> &formBody, QObject *context,
              Done done) const override
    {
        auto *exchange = new HttpsExchange(context, std::move(done));
        exchange->start(url, tls_, formBody);
    }

private:
    QSslConfiguration tls_;
};

// The peer is verified against the system CAs and the extra CA.
QSslConfiguration tlsConfiguration(const QByteArray &extraCaPem)
{
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // Without an extra CA the system CAs are looked up when a handshake needs one. With one,
    // they are listed explicitly: setting or adding CAs turns that lookup off.
    if (!extraCaPem.isEmpty()) {
        // Reading them all takes long (a tenth of a second, more under a sanitizer); it is done
        // once for the run.
        static const QList<QSslCertificate> systemCas = QSslConfiguration::systemCaCertificates();
        QList<QSslCertificate> cas = systemCas;
        cas += QSslCertificate::fromData(extraCaPem, QSsl::Pem);
        tls.setCaCertificates(cas);
    }
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    return tls;
}

} // namespace

extern "C" Q_DECL_EXPORT Transport *testadmin_newTransport(const QByteArray &extraCaPem)
{
    return new HttpsTransport(tlsConfiguration(extraCaPem));
}
