#include "server/server.h"

#include "core/wire.h"
#include "server/store.h"

#include <QHttpServerRequest>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QMetaEnum>
#include <QSslServer>
#include <QSslSocket>
#include <QTimer>

namespace {

Q_LOGGING_CATEGORY(lcRequests, "testadmin.server.requests", QtInfoMsg)

using Method = QHttpServerRequest::Method;

const QByteArray jsonContentType = QByteArrayLiteral("application/json; charset=utf-8");

// The method as it is written in a request: the enum's key in capitals (Get: "GET").
QByteArray methodName(Method method)
{
    if (method == Method::Unknown || method == Method::AnyKnown)
        return "?";
    const char *key = QMetaEnum::fromType<Method>().valueToKey(int(method));
    return key ? QByteArray(key).toUpper() : QByteArray("?");
}

} // namespace

// The fields of a form body, taken by name. A field given more than once counts with its first
// value; fields that an endpoint does not take are ignored.
class TestServer::Form
{
public:
    Form() = default;
    explicit Form(wire::FormFields fields) : fields_(std::move(fields)) {}

    QString take(QLatin1StringView name)
    {
        for (const auto &[fieldName, value] : fields_)
            if (fieldName == name)
                return value;
        missing_.append(name);
        return {};
    }

    // A 400 reply naming every field that was taken but not sent, if there was one.
    std::optional<Reply> missingFields() const
    {
        if (missing_.isEmpty())
            return std::nullopt;
        return error(Status::BadRequest,
                     QStringLiteral("missing form field: %1").arg(missing_.join(u", ")));
    }

private:
    wire::FormFields fields_;
    QStringList missing_;
};

// Qt 6.4 reads a whole request, body included, into memory before handleRequest() runs, and
// never answers "Expect: 100-continue". The guard reads each request's head as it arrives, ahead
// of Qt: its handler is connected to the socket before Qt's. A body announced over the limit is
// refused before it is sent, a client that waits for 100 Continue is told to go on, and a
// connection that sends more than a request may hold is cut off.
class TestServer::RequestGuard : public QObject
{
    Q_OBJECT
public:
    static constexpr qsizetype maxHead = 16 * 1024; // what is read of a head for its headers
    static constexpr int lingerMs = 2000;

    explicit RequestGuard(QSslSocket *socket) : QObject(socket), socket_(socket)
    {
        // Room for a whole request, which Qt keeps until it is complete, and no more: a client
        // that sends faster than it is read is held back by TCP, not by this process' memory.
        socket->setReadBufferSize(2 * maxRequestSize);
        connect(socket, &QIODevice::readyRead, this, &RequestGuard::inspect);
    }

    // Qt has read the request and it is being answered: what follows starts the next one.
    void answered()
    {
        received_ = 0;
        head_.clear();
        headRead_ = false;
    }

private:
    void inspect()
    {
        const qint64 available = socket_->bytesAvailable();
        received_ += available;
        if (!headRead_) {
            head_ += socket_->peek(qMin<qint64>(available, maxHead - head_.size()));
            const qsizetype end = head_.indexOf("\r\n\r\n");
            if (end >= 0 || head_.size() >= maxHead) {
                headRead_ = true;
                // A head longer than maxHead is left to Qt, which refuses one over its own limit.
                if (end >= 0 && !readHeaders(QByteArrayView(head_).first(end)))
                    return refuse();
                head_.clear();
            }
        }
        if (received_ > maxRequestSize)
            refuse();
    }

    // Reads Content-Length and Expect; false when the body announced is over the limit.
    bool readHeaders(QByteArrayView head)
    {
        bool continueAsked = false;
        for (QByteArrayView line : head.toByteArray().split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArrayView name = line.first(colon).trimmed();
            const QByteArrayView value = line.sliced(colon + 1).trimmed();
            if (name.compare("content-length", Qt::CaseInsensitive) == 0) {
                // One that is not a number is Qt's to refuse.
                bool ok = false;
                const qint64 length = value.toLongLong(&ok);
                if (ok && length > maxBodySize)
                    return false;
            } else if (name.compare("expect", Qt::CaseInsensitive) == 0 &&
                       value.compare("100-continue", Qt::CaseInsensitive) == 0) {
                continueAsked = true;
            }
        }
        if (continueAsked)
            socket_->write("HTTP/1.1 100 Continue\r\n\r\n");
        return true;
    }

    // Answers 413 in Qt's place and stops Qt reading this connection. It stays open a moment,
    // its input read and dropped, so that the client can read the answer before it closes: a
    // connection closed with input unread is reset, and the reset may discard the answer.
    void refuse()
    {
        QObject::disconnect(socket_, &QIODevice::readyRead, nullptr, nullptr);
        if (socket_->isTransactionStarted())
            socket_->rollbackTransaction();
        QSslSocket *socket = socket_;
        const auto drop = [socket] { socket->skip(socket->bytesAvailable()); };
        drop();
        connect(socket, &QIODevice::readyRead, this, drop);
        const QByteArray body = tooLarge().body;
        socket->write("HTTP/1.1 413 Payload Too Large\r\nContent-Type: " + jsonContentType +
                      "\r\nContent-Length: " + QByteArray::number(body.size()) +
                      "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + body);
        QTimer::singleShot(lingerMs, socket, [socket] { socket->disconnectFromHost(); });
        qCInfo(lcRequests).noquote()
            << socket->peerAddress().toString() << "request refused before its body was read: 413";
    }

    QSslSocket *socket_;
    qint64 received_ = 0; // bytes of the request not answered yet
    QByteArray head_;     // its head, until the blank line that ends it
    bool headRead_ = false;
};

TestServer::TestServer(Store &store, QObject *parent) : QAbstractHttpServer(parent), store_(store)
{}

bool TestServer::start(const QHostAddress &address, quint16 port, const QSslConfiguration &tls)
{
    auto *listener = new QSslServer(this);
    listener->setSslConfiguration(tls);
    // Qt counts the connections still in their handshake as pending, and stops accepting at 30
    // by default: 30 clients that connect and send nothing would keep everyone else out.
    listener->setMaxPendingConnections(maxHandshakes);
    // Qt asks for a queue of 50: a burst of more connections than are accepted at once had
    // the rest wait for the client's SYN to be sent again, a second later.
    listener->setListenBacklogSize(1024);
    // Out of file descriptors, Qt stops accepting for good; accept again a moment later, once
    // idle connections have been dropped.
    connect(listener, &QTcpServer::acceptError, listener, [listener](QAbstractSocket::SocketError) {
        QTimer::singleShot(100, listener, [listener] { listener->resumeAccepting(); });
    });
    connect(listener, &QSslServer::startedEncryptionHandshake, this, &TestServer::watchConnection);
    connect(listener, &QSslServer::alertReceived, this,
            [](QSslSocket *socket, QSsl::AlertLevel, QSsl::AlertType, const QString &text) {
                qCInfo(lcRequests).noquote()
                    << socket->peerAddress().toString() << "TLS alert:" << text;
            });
    if (!listener->listen(address, port)) {
        error_ = listener->errorString();
        delete listener;
        return false;
    }
    bind(listener);
    return true;
}

quint16 TestServer::port() const
{
    const QList<QTcpServer *> listeners = servers();
    return listeners.isEmpty() ? 0 : listeners.first()->serverPort();
}

// Closes the connection after idleTimeout_ without traffic either way. The handshake itself
// has QSslServer's own timeout.
void TestServer::watchConnection(QSslSocket *socket)
{
    auto *timer = new QTimer(socket);
    timer->setSingleShot(true);
    timer->setInterval(idleTimeout_);
    connect(timer, &QTimer::timeout, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    const auto restart = [timer] { timer->start(); };
    connect(socket, &QIODevice::readyRead, timer, restart);
    connect(socket, &QIODevice::bytesWritten, timer, restart);
    timer->start();
    new RequestGuard(socket);
}

bool TestServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    if (auto *guard = socket->findChild<RequestGuard *>(QString(), Qt::FindDirectChildrenOnly))
        guard->answered();
    const Reply reply = route(request);
    // The path percent-encoded: a logged line never holds a control character from a request.
    qCInfo(lcRequests).noquote() << request.remoteAddress().toString()
                                 << methodName(request.method())
                                 << request.url().path(QUrl::FullyEncoded) << int(reply.status);
    send(request, socket, reply);
    return true;
}

void TestServer::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    // handleRequest() answers every request; this is here for completeness.
    send(request, socket, error(Status::NotFound, QStringLiteral("no such endpoint")));
}

void TestServer::send(const QHttpServerRequest &request, QTcpSocket *socket, const Reply &reply)
{
    QHttpServerResponder responder = makeResponder(request, socket);
    responder.writeStatusLine(reply.status);
    responder.writeHeader(QByteArrayLiteral("Content-Type"), jsonContentType);
    responder.writeHeader(QByteArrayLiteral("Content-Length"),
                          QByteArray::number(reply.body.size()));
    responder.writeHeader(QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("no-store"));
    if (!reply.allow.isEmpty())
        responder.writeHeader(QByteArrayLiteral("Allow"), reply.allow);
    // A reply to HEAD has the headers of the full reply and no body.
    responder.writeBody(request.method() == Method::Head ? QByteArray() : reply.body);
}

TestServer::Reply TestServer::ok(const QJsonDocument &json)
{
    return {Status::Ok, json.toJson(QJsonDocument::Compact), {}};
}

TestServer::Reply TestServer::error(Status status, const QString &message)
{
    return {status,
            QJsonDocument(QJsonObject{{QStringLiteral("error"), message}})
                .toJson(QJsonDocument::Compact),
            {}};
}

TestServer::Reply TestServer::tooLarge()
{
    return error(Status::PayloadTooLarge,
                 QStringLiteral("request body over %1 bytes").arg(maxBodySize));
}

TestServer::Reply TestServer::databaseFailure()
{
    qCritical().noquote() << "database error:" << store_.errorString();
    return error(Status::InternalServerError, QStringLiteral("database error"));
}

TestServer::Reply TestServer::route(const QHttpServerRequest &request)
{
    struct Endpoint
    {
        QLatin1StringView path;
        Method method;
        Reply (TestServer::*handler)(Form &);
    };
    static const Endpoint endpoints[] = {
        {QLatin1StringView("/getGrades.php"), Method::Get, &TestServer::getGrades},
        {QLatin1StringView("/get_top_data.php"), Method::Get, &TestServer::getTopData},
        {QLatin1StringView("/getFullTestData.php"), Method::Post, &TestServer::getFullTestData},
        {QLatin1StringView("/postQuestion.php"), Method::Post, &TestServer::postQuestion},
        {QLatin1StringView("/removeQuestion.php"), Method::Post, &TestServer::removeQuestion},
        {QLatin1StringView("/postTest.php"), Method::Post, &TestServer::postTest},
    };

    const QString path = request.url().path();
    const Endpoint *endpoint = nullptr;
    for (const Endpoint &candidate : endpoints)
        if (candidate.path == path)
            endpoint = &candidate;
    if (!endpoint)
        return error(Status::NotFound, QStringLiteral("no such endpoint: %1").arg(path));

    if (request.method() != endpoint->method) {
        const QByteArray allowed = methodName(endpoint->method);
        Reply reply = error(Status::MethodNotAllowed,
                            QStringLiteral("use %1 for %2").arg(QLatin1String(allowed), path));
        reply.allow = allowed;
        return reply;
    }

    // Qt has read the whole body by now; this bounds what is parsed and stored.
    const QByteArray body = request.body();
    if (body.size() > maxBodySize)
        return tooLarge();

    Form form;
    if (endpoint->method == Method::Post) {
        std::optional<wire::FormFields> fields = wire::decodeForm(body);
        if (!fields)
            return error(Status::BadRequest,
                         QStringLiteral("malformed form body: bad percent-encoding or not UTF-8"));
        form = Form(std::move(*fields));
    }
    return (this->*endpoint->handler)(form);
}

TestServer::Reply TestServer::getGrades(Form &)
{
    const auto grades = store_.grades();
    if (!grades)
        return databaseFailure();
    QJsonArray array;
    for (const GradeRecord &g : *grades)
        array.append(QJsonObject{{QStringLiteral("user"), g.user},
                                 {QStringLiteral("class"), g.className},
                                 {QStringLiteral("testName"), g.testName},
                                 {QStringLiteral("grade"), g.grade}});
    return ok(QJsonDocument(array));
}

TestServer::Reply TestServer::getTopData(Form &)
{
    const auto tests = store_.tests();
    if (!tests)
        return databaseFailure();
    QJsonArray array;
    for (const TestRecord &t : *tests)
        array.append(QJsonObject{{QStringLiteral("tableName"), t.tableName},
                                 {QStringLiteral("testName"), t.testName},
                                 {QStringLiteral("author"), t.author},
                                 {QStringLiteral("class"), t.className},
                                 {QStringLiteral("score_for_2"), t.scoreFor2},
                                 {QStringLiteral("score_for_3"), t.scoreFor3},
                                 {QStringLiteral("score_for_4"), t.scoreFor4},
                                 {QStringLiteral("score_for_5"), t.scoreFor5}});
    return ok(QJsonDocument(array));
}

// An unknown tableName has no questions: the reply is [].
TestServer::Reply TestServer::getFullTestData(Form &form)
{
    const QString tableName = form.take(QLatin1StringView("tableName"));
    if (auto missing = form.missingFields())
        return *missing;
    const auto questions = store_.questions(tableName);
    if (!questions)
        return databaseFailure();
    QJsonArray array;
    for (const QuestionRecord &q : *questions)
        array.append(QJsonObject{{QStringLiteral("question"), q.question},
                                 {QStringLiteral("type"), q.type},
                                 {QStringLiteral("score"), q.score},
                                 {QStringLiteral("answers"), q.answers},
                                 {QStringLiteral("correctAnswer"), q.correctAnswer},
                                 {QStringLiteral("comparable"), q.comparable},
                                 {QStringLiteral("comparableTo"), q.comparableTo}});
    return ok(QJsonDocument(array));
}

// The question is stored even when no test has its tableName: the client adds questions to the
// test it has selected, and a test's record and its questions are independent rows here.
TestServer::Reply TestServer::postQuestion(Form &form)
{
    QuestionRecord q;
    q.question = form.take(QLatin1StringView("question"));
    q.type = form.take(QLatin1StringView("type"));
    q.answers = form.take(QLatin1StringView("answers"));
    q.correctAnswer = form.take(QLatin1StringView("correctAnswer"));
    q.comparable = form.take(QLatin1StringView("comparable"));
    q.comparableTo = form.take(QLatin1StringView("comparableTo"));
    q.score = form.take(QLatin1StringView("score"));
    q.tableName = form.take(QLatin1StringView("tableName"));
    if (auto missing = form.missingFields())
        return *missing;
    if (!store_.addQuestion(q))
        return databaseFailure();
    return ok(QJsonDocument(QJsonObject{{QStringLiteral("ok"), true}}));
}

TestServer::Reply TestServer::removeQuestion(Form &form)
{
    const QString question = form.take(QLatin1StringView("question"));
    const QString tableName = form.take(QLatin1StringView("tableName"));
    if (auto missing = form.missingFields())
        return *missing;
    const auto removed = store_.removeQuestions(tableName, question);
    if (!removed)
        return databaseFailure();
    return ok(QJsonDocument(QJsonObject{{QStringLiteral("removed"), *removed}}));
}

TestServer::Reply TestServer::postTest(Form &form)
{
    TestRecord t;
    t.testName = form.take(QLatin1StringView("testName"));
    t.tableName = form.take(QLatin1StringView("tableName"));
    t.author = form.take(QLatin1StringView("author"));
    t.scoreFor2 = form.take(QLatin1StringView("score2"));
    t.scoreFor3 = form.take(QLatin1StringView("score3"));
    t.scoreFor4 = form.take(QLatin1StringView("score4"));
    t.scoreFor5 = form.take(QLatin1StringView("score5"));
    t.className = form.take(QLatin1StringView("class"));
    if (auto missing = form.missingFields())
        return *missing;
    switch (store_.addTest(t)) {
    case Store::AddResult::Added:
        return ok(QJsonDocument(QJsonObject{{QStringLiteral("ok"), true}}));
    case Store::AddResult::Exists:
        return error(Status::Conflict, QStringLiteral("a test with this tableName exists already"));
    case Store::AddResult::Failed:
        break;
    }
    return databaseFailure();
}

#include "server.moc"
