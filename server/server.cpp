#include "server/server.h"

#include "core/wire/wire.h"
#include "server/store.h"

#include "server/database.h"
#include "server/paged_body.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QUrl>
#include <algorithm>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>

namespace asio = boost::asio;
using boost::beast::http::verb;

namespace {

Q_LOGGING_CATEGORY(lcRequests, "testadmin.server.requests", QtInfoMsg)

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
    std::optional<HttpReply> missingFields() const
    {
        if (missing_.isEmpty())
            return std::nullopt;
        return error(400, QStringLiteral("missing form field: %1").arg(missing_.join(u", ")));
    }

private:
    wire::FormFields fields_;
    QStringList missing_;
};

TestServer::TestServer(asio::io_context &io, Database &database, asio::ssl::context &tls,
                       Settings settings)
    : io_(io), database_(database), tls_(tls), settings_(settings), acceptor_(io), retryAccept_(io),
      stopTimer_(io)
{}

TestServer::~TestServer() = default;

bool TestServer::start(const asio::ip::address &address, unsigned short port)
{
    boost::system::error_code error;
    const asio::ip::tcp::endpoint endpoint(address, port);
    acceptor_.open(endpoint.protocol(), error);
    if (!error)
        acceptor_.set_option(asio::socket_base::reuse_address(true), error);
    if (!error)
        acceptor_.bind(endpoint, error);
    // A burst of more connections than are accepted at once waits in the queue instead of
    // having its SYN sent again a second later.
    if (!error)
        acceptor_.listen(1024, error);
    if (error) {
        error_ = QString::fromStdString(error.message());
        return false;
    }
    port_ = acceptor_.local_endpoint().port();
    accept();
    return true;
}

void TestServer::accept()
{
    acceptor_.async_accept([this](boost::system::error_code error, asio::ip::tcp::socket socket) {
        if (error == asio::error::operation_aborted || stopping_)
            return;
        if (error) {
            // Out of file descriptors: accept again a moment later, once idle connections have
            // been dropped.
            retryAccept_.expires_after(std::chrono::milliseconds(100));
            retryAccept_.async_wait([this](boost::system::error_code e) {
                if (!e && !stopping_)
                    accept();
            });
            return;
        }
        // A reply goes out in more than one piece (TLS records): with Nagle's algorithm the
        // last one would wait for the client's delayed acknowledgement, some 40 ms.
        boost::system::error_code ignored;
        socket.set_option(asio::ip::tcp::no_delay(true), ignored);
        auto connection = std::make_shared<Connection>(std::move(socket), *this);
        int &count = perAddress_[connection->peer()];
        ++count;
        connections_.insert(connection.get());
        if (count > settings_.perAddress) {
            if (refusedLogged_.insert(connection->peer()).second)
                log(*connection, "holds " + std::to_string(settings_.perAddress) +
                                     " connections; more are closed at once");
            connection->abort();
        } else if (openConnections() > settings_.connections && !makeRoom()) {
            log(*connection, "closed at once: every connection is busy");
            connection->abort();
        } else {
            connection->start();
        }
        accept();
    });
}

// Connections closed already may wait a moment for their handlers before they are released:
// they hold no descriptor.
int TestServer::openConnections() const
{
    if (int(connections_.size()) <= settings_.connections)
        return int(connections_.size());
    return int(std::count_if(connections_.begin(), connections_.end(),
                             [](const Connection *connection) { return connection->open(); }));
}

bool TestServer::makeRoom()
{
    Connection *longest = nullptr;
    for (Connection *connection : connections_)
        if (connection->waitingForClient() &&
            (!longest || connection->waitingSince() < longest->waitingSince()))
            longest = connection;
    if (!longest)
        return false;
    if (!budgetLogged_) {
        budgetLogged_ = true;
        qCInfo(lcRequests,
               "%d connections open, as many as the server holds: the one that has waited "
               "longest for its client is closed for each new one",
               settings_.connections);
    }
    longest->abort();
    return true;
}

void TestServer::released(Connection *connection)
{
    connections_.erase(connection);
    const auto count = perAddress_.find(connection->peer());
    if (count != perAddress_.end()) {
        if (--count->second < settings_.perAddress)
            refusedLogged_.erase(connection->peer());
        if (count->second == 0)
            perAddress_.erase(count);
    }
    if (int(connections_.size()) < settings_.connections * 9 / 10)
        budgetLogged_ = false;
    if (stopping_ && connections_.empty())
        stopTimer_.cancel();
}

void TestServer::stop()
{
    if (stopping_)
        return;
    stopping_ = true;
    boost::system::error_code ignored;
    acceptor_.close(ignored);
    retryAccept_.cancel();
    const std::set<Connection *> connections = connections_;
    for (Connection *connection : connections)
        connection->stop();
    if (connections_.empty())
        return;
    stopTimer_.expires_after(settings_.stopGrace);
    stopTimer_.async_wait([this](boost::system::error_code error) {
        if (error)
            return;
        qCInfo(lcRequests, "%d connections still busy after %lld ms: closed",
               int(connections_.size()), qlonglong(settings_.stopGrace.count()));
        const std::set<Connection *> busy = connections_;
        for (Connection *connection : busy)
            connection->abort();
    });
}

// printf-style: a QDebug stream here, run with no file descriptor left, trips the undefined
// behaviour sanitizer, whose check of the stream's type needs a pipe.
void TestServer::log(const Connection &connection, const std::string &text)
{
    qCInfo(lcRequests, "%s %s", connection.peer().to_string().c_str(), text.c_str());
}

void TestServer::reply(const std::shared_ptr<Connection> &connection, const HttpRequest &request,
                       const QUrl &url, HttpReply reply)
{
    // The path percent-encoded: a logged line never holds a control character from a request.
    qCInfo(lcRequests).noquote() << QString::fromStdString(connection->peer().to_string())
                                 << QString::fromStdString(request.methodName)
                                 << url.path(QUrl::FullyEncoded) << reply.status;
    connection->answer(std::move(reply));
}

void TestServer::handle(const std::shared_ptr<Connection> &connection, HttpRequest request)
{
    struct Endpoint
    {
        QLatin1StringView path;
        verb method;
        Handler handler;
        bool writes;
    };
    static const Endpoint endpoints[] = {
        {QLatin1StringView("/getGrades.php"), verb::get, &TestServer::getGrades, false},
        {QLatin1StringView("/get_top_data.php"), verb::get, &TestServer::getTopData, false},
        {QLatin1StringView("/getFullTestData.php"), verb::post, &TestServer::getFullTestData,
         false},
        {QLatin1StringView("/postQuestion.php"), verb::post, &TestServer::postQuestion, true},
        {QLatin1StringView("/removeQuestion.php"), verb::post, &TestServer::removeQuestion, true},
        {QLatin1StringView("/postTest.php"), verb::post, &TestServer::postTest, true},
    };

    const QUrl url = QUrl::fromEncoded(QByteArray::fromStdString(request.target));
    const QString path = url.path();
    const Endpoint *endpoint = nullptr;
    for (const Endpoint &candidate : endpoints)
        if (candidate.path == path)
            endpoint = &candidate;
    if (!endpoint)
        return reply(connection, request, url,
                     error(404, QStringLiteral("no such endpoint: %1").arg(path)));

    if (request.method != endpoint->method) {
        const QString allowed =
            QString::fromLatin1(boost::beast::http::to_string(endpoint->method).data(),
                                qsizetype(boost::beast::http::to_string(endpoint->method).size()));
        HttpReply refused = error(405, QStringLiteral("use %1 for %2").arg(allowed, path));
        refused.allow = allowed.toStdString();
        return reply(connection, request, url, std::move(refused));
    }

    Form form;
    if (endpoint->method == verb::post) {
        std::optional<wire::FormFields> fields =
            wire::decodeForm(QByteArray::fromStdString(request.body));
        if (!fields)
            return reply(connection, request, url,
                         error(400, QStringLiteral(
                                        "malformed form body: bad percent-encoding or not UTF-8")));
        form = Form(std::move(*fields));
    }

    // The io_context runs until the answer is back, even when every connection has gone.
    auto work = std::make_shared<asio::executor_work_guard<asio::io_context::executor_type>>(
        io_.get_executor());
    auto job = [this, work, connection, request = std::move(request), url,
                handler = endpoint->handler, form](Store &store) mutable {
        HttpReply answer = (this->*handler)(store, form);
        asio::post(io_, [this, work, connection, request = std::move(request), url,
                         answer = std::move(answer)]() mutable {
            reply(connection, request, url, std::move(answer));
        });
    };
    if (endpoint->writes)
        database_.write(std::move(job));
    else
        database_.read(std::move(job));
}

HttpReply TestServer::ok(const QJsonDocument &json)
{
    return {200, json.toJson(QJsonDocument::Compact).toStdString(), {}, {}};
}

HttpReply TestServer::error(int status, const QString &message)
{
    return {status,
            QJsonDocument(QJsonObject{{QStringLiteral("error"), message}})
                .toJson(QJsonDocument::Compact)
                .toStdString(),
            {},
            {}};
}

// A write that found the database locked by another connection for all of its time is refused
// with 503: nothing was written, and the same request may be sent again.
HttpReply TestServer::databaseFailure(Store &store)
{
    if (store.busy()) {
        qWarning().noquote() << "database busy:" << store.errorString();
        HttpReply reply = error(503, QStringLiteral("the database is busy; try again later"));
        reply.retryAfter = "5";
        return reply;
    }
    if (store.corrupt()) {
        qCritical().noquote() << "database damaged:" << store.errorString();
        return error(500, QStringLiteral("the database is damaged"));
    }
    qCritical().noquote() << "database error:" << store.errorString();
    return error(500, QStringLiteral("database error"));
}

namespace {

// Records as JSON objects joined with commas.
template <typename Record> QByteArray joined(const QList<Record> &records)
{
    QByteArray json;
    for (const Record &record : records) {
        if (!json.isEmpty())
            json += ',';
        json += QJsonDocument(record.toJson()).toJson(QJsonDocument::Compact);
    }
    return json;
}

// Records a page holds: a grade or a test is some hundred bytes of JSON, a question may be
// many kilobytes.
constexpr int recordsPerPage = 128;
constexpr int questionsPerPage = 16;

} // namespace

// Each page is read in a statement of its own, after the last record of the page before: a
// record added while a list is sent may be in it or not, but no record is sent twice.
template <typename Read> HttpReply TestServer::list(Store &store, int pageSize, Read read)
{
    qint64 after = 0;
    const auto first = read(store, after, pageSize);
    if (!first)
        return databaseFailure(store);
    HttpReply reply{200, '[' + joined(*first).toStdString(), {}, {}};
    if (first->size() < pageSize) {
        reply.body += ']';
        return reply;
    }
    reply.more = std::make_shared<PagedBody>(
        io_, database_,
        [read, pageSize](Store &store, qint64 &after) -> std::optional<QByteArray> {
            const auto page = read(store, after, pageSize);
            if (!page) {
                qCritical().noquote() << (store.corrupt() ? "database damaged:" : "database error:")
                                      << store.errorString();
                return std::nullopt;
            }
            return joined(*page);
        },
        after);
    return reply;
}

HttpReply TestServer::getGrades(Store &store, Form &)
{
    return list(store, recordsPerPage,
                [](Store &store, qint64 &after, int count) { return store.grades(after, count); });
}

HttpReply TestServer::getTopData(Store &store, Form &)
{
    return list(store, recordsPerPage,
                [](Store &store, qint64 &after, int count) { return store.tests(after, count); });
}

// An unknown tableName has no questions: the reply is [].
HttpReply TestServer::getFullTestData(Store &store, Form &form)
{
    const QString tableName = form.take(QLatin1StringView("tableName"));
    if (auto missing = form.missingFields())
        return *missing;
    return list(store, questionsPerPage, [tableName](Store &store, qint64 &after, int count) {
        return store.questions(tableName, after, count);
    });
}

// The question is stored even when no test has its tableName: the client adds questions to the
// test it has selected, and a test's record and its questions are independent rows here.
HttpReply TestServer::postQuestion(Store &store, Form &form)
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
    if (!store.addQuestion(q))
        return databaseFailure(store);
    return ok(QJsonDocument(QJsonObject{{QStringLiteral("ok"), true}}));
}

HttpReply TestServer::removeQuestion(Store &store, Form &form)
{
    const QString question = form.take(QLatin1StringView("question"));
    const QString tableName = form.take(QLatin1StringView("tableName"));
    if (auto missing = form.missingFields())
        return *missing;
    const auto removed = store.removeQuestion(tableName, question);
    if (!removed)
        return databaseFailure(store);
    return ok(QJsonDocument(QJsonObject{{QStringLiteral("removed"), *removed}}));
}

HttpReply TestServer::postTest(Store &store, Form &form)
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
    switch (store.addTest(t)) {
    case Store::AddResult::Added:
        return ok(QJsonDocument(QJsonObject{{QStringLiteral("ok"), true}}));
    case Store::AddResult::Exists:
        return error(409, QStringLiteral("a test with this tableName exists already"));
    case Store::AddResult::Failed:
        break;
    }
    return databaseFailure(store);
}
