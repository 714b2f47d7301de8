#include "core/bloc.h"

#include "build_config.h"
#include "core/questions.h"
#include "core/reply_reader.h"

#include <QCoreApplication>
#include <QMetaEnum>
#include <QPointer>
#include <QTimer>

namespace {

constexpr int publishDelayMs = 500;

std::function<AppLogic *()> &sharedFactory()
{
    static std::function<AppLogic *()> factory;
    return factory;
}

QPointer<AppLogic> &sharedInstance()
{
    static QPointer<AppLogic> instance;
    return instance;
}

const char *operationName(AppLogic::Operation operation)
{
    return QMetaEnum::fromType<AppLogic::Operation>().valueToKey(static_cast<int>(operation));
}

} // namespace

ServerConfig ServerConfig::make(const QString &host, const QByteArray &extraCaPem)
{
    return {QUrl(QStringLiteral("https://") + host), TlsTrust{extraCaPem, {}}, {}};
}

ServerConfig ServerConfig::fromBuild()
{
    return make(QString::fromUtf8(build_config::serverHost),
                QByteArray(build_config::serverCaPem).trimmed());
}

AppLogic::AppLogic(ServerConfig config, QObject *parent)
    : QObject(parent), config_(std::move(config))
{}

AppLogic::~AppLogic() = default;

void AppLogic::registerFactory(std::function<AppLogic *()> factory)
{
    sharedFactory() = std::move(factory);
}

AppLogic &AppLogic::shared()
{
    QPointer<AppLogic> &instance = sharedInstance();
    if (!instance) {
        auto &factory = sharedFactory();
        instance = factory ? factory() : new AppLogic(ServerConfig::fromBuild());
        // Lives as long as the application object, so it never outlives the event loop.
        if (!instance->parent())
            instance->setParent(QCoreApplication::instance());
    }
    return *instance;
}

void AppLogic::holdSends()
{
    holding_ = true;
}

void AppLogic::releaseSends()
{
    holding_ = false;
    for (const std::function<void()> &send : std::exchange(waiting_, {}))
        send();
}

namespace {

// What a fetch takes from a reply, read on the network thread: the exchange's outcome (its body
// given up to the reading) and the body read as JSON.
struct Fetched
{
    HttpReply http;
    JsonReply json;
    // getFullTestData: the question list rebuilt from the records, and whether every record
    // was a question.
    QList<Question> questions;
    bool allQuestions = false;
};

// The reply's body read as JSON; the body goes once it is read.
Fetched readJson(HttpReply reply)
{
    const ReplyBody body = std::move(reply.body);
    JsonReply json = reply.arrived ? readJsonReply(reply.contentType, body) : JsonReply{};
    return {std::move(reply), std::move(json), {}, false};
}

} // namespace

template <typename Reader, typename Handler>
void AppLogic::send(const char *path, const std::optional<wire::FormFields> &form,
                    QObject *receiver, Reader read, Handler done)
{
    if (holding_) {
        // A receiver destroyed in the meantime drops its request, as it would drop the reply.
        waiting_.append([this, path, form, receiver, guard = QPointer<QObject>(receiver), read,
                         done = std::move(done)]() mutable {
            if (!receiver || guard)
                send(path, form, receiver, std::move(read), std::move(done));
        });
        return;
    }
    if (!client_)
        client_ = std::make_unique<HttpsClient>(config_.trust, config_.limits);
    QUrl url = config_.base;
    url.setPath(QLatin1Char('/') + QLatin1StringView(path));
    client_->exchange(url, form ? std::optional(wire::encodeForm(*form)) : std::nullopt,
                      receiver ? receiver : this,
                      [read = std::move(read),
                       done = std::move(done)](HttpReply reply) mutable -> HttpsClient::Deliver {
                          return [done = std::move(done), result = read(std::move(reply))] {
                              done(result);
                          };
                      });
}

void AppLogic::getArray(const char *path, QObject *receiver, ArrayDone done)
{
    send(path, std::nullopt, receiver, readJson, [done = std::move(done)](const Fetched &reply) {
        if (!reply.http.arrived || reply.json.status != JsonReply::Status::Array)
            return done(std::nullopt);
        done(reply.json.records);
    });
}

void AppLogic::getGrade(QObject *receiver, ArrayDone done)
{
    getArray("getGrades.php", receiver, std::move(done));
}

void AppLogic::getTopTestData(QObject *receiver, ArrayDone done)
{
    getArray("get_top_data.php", receiver, std::move(done));
}

void AppLogic::setCurrentTestData(const QString &tableName)
{
    currentTest_ = Test{tableName};
}

void AppLogic::getFullTestData(const QString &tableName, QObject *receiver, Done done)
{
    fetchQuestions(tableName, receiver, std::move(done), false);
}

void AppLogic::fetchQuestions(const QString &tableName, QObject *receiver, Done done,
                              bool isRefresh)
{
    // The question list is rebuilt on the network thread too; here it only takes the place of
    // the old one, as setQuestionList would have rebuilt it.
    const auto read = [](HttpReply reply) {
        Fetched fetched = readJson(std::move(reply));
        if (fetched.json.status == JsonReply::Status::Array)
            fetched.allQuestions = appendQuestions(fetched.json.records, fetched.questions);
        fetched.json.records = {};
        return fetched;
    };
    send("getFullTestData.php", wire::FormFields{{QStringLiteral("tableName"), tableName}},
         receiver, read, [this, done = std::move(done), isRefresh](const Fetched &reply) {
             QString failure;
             bool decoded = false;
             if (!reply.http.arrived) {
                 failure = reply.http.error;
             } else {
                 switch (reply.json.status) {
                 case JsonReply::Status::Array:
                 case JsonReply::Status::OtherValue:
                     decoded = true;
                     questionList_ = reply.questions;
                     if (!publishQuestionList(reply.allQuestions) && isRefresh)
                         failure = QStringLiteral("the reply is not a list of questions");
                     break;
                 case JsonReply::Status::NotInCharset:
                     failure = QStringLiteral("the reply is not valid in its charset");
                     break;
                 case JsonReply::Status::NotJson:
                     failure = QStringLiteral("the reply is not JSON");
                     break;
                 }
             }
             if (isRefresh && !failure.isEmpty())
                 reportFailure(Operation::Refresh, failure, [this] { refresh(); });
             if (done)
                 done(decoded);
         });
}

bool AppLogic::setQuestionList(const QJsonValue &data)
{
    questionList_.clear();
    return publishQuestionList(data.isArray() && appendQuestions(data.toArray(), questionList_));
}

bool AppLogic::setQuestionList(const std::optional<RecordArray> &records)
{
    if (!records) {
        questionList_.clear();
        return publishQuestionList(false);
    }
    // Built aside and then put in place, in one go as far as the event loop can tell. The old
    // list goes only once the new one is built: freed first, its many small blocks would make
    // the allocator merge them, and split them up again for the new list.
    QList<Question> rebuilt;
    const bool complete = appendQuestions(*records, rebuilt);
    questionList_ = std::move(rebuilt);
    return publishQuestionList(complete);
}

bool AppLogic::publishQuestionList(bool rebuilt)
{
    if (!rebuilt)
        return false;
    // Publishes whatever the list holds when the pause ends: a later rebuild during the pause
    // is what this publication delivers.
    QTimer::singleShot(publishDelayMs, this,
                       [this] { emit questionListController_.published(questionList_); });
    return true;
}

void AppLogic::refresh()
{
    if (!currentTest_)
        return reportFailure(Operation::Refresh, QStringLiteral("no test is selected"),
                             [this] { refresh(); });
    fetchQuestions(currentTest_->tableName, this, nullptr, true);
}

void AppLogic::sendAndRefresh(Operation operation, const char *path, wire::FormFields fields,
                              Retry retry)
{
    // The reply's body is not read.
    const auto read = [](HttpReply reply) {
        reply.body = ReplyBody();
        return reply;
    };
    send(path, fields, this, read,
         [this, operation, retry = std::move(retry)](const HttpReply &reply) {
             if (!reply.arrived)
                 return reportFailure(operation, reply.error, retry);
             if (reply.status >= 400)
                 reportFailure(operation, QStringLiteral("HTTP status %1").arg(reply.status),
                               retry);
             if (operation != Operation::PostTest)
                 refresh();
         });
}

void AppLogic::removeQuestion(const QString &question)
{
    Retry retry = [this, question] { removeQuestion(question); };
    if (!currentTest_)
        return reportFailure(Operation::RemoveQuestion, QStringLiteral("no test is selected"),
                             std::move(retry));
    sendAndRefresh(Operation::RemoveQuestion, "removeQuestion.php",
                   {{QStringLiteral("question"), question},
                    {QStringLiteral("tableName"), currentTest_->tableName}},
                   std::move(retry));
}

void AppLogic::postQuestion(const QString &answers, const QString &comparable,
                            const QString &comparableTo, const QString &correctAnswer,
                            const QString &question, const QString &score, const QString &type)
{
    Retry retry = [=, this] {
        postQuestion(answers, comparable, comparableTo, correctAnswer, question, score, type);
    };
    if (!currentTest_)
        return reportFailure(Operation::PostQuestion, QStringLiteral("no test is selected"),
                             std::move(retry));
    sendAndRefresh(Operation::PostQuestion, "postQuestion.php",
                   {{QStringLiteral("question"), question},
                    {QStringLiteral("type"), type},
                    {QStringLiteral("answers"), answers},
                    {QStringLiteral("correctAnswer"), correctAnswer},
                    {QStringLiteral("comparable"), comparable},
                    {QStringLiteral("comparableTo"), comparableTo},
                    {QStringLiteral("score"), score},
                    {QStringLiteral("tableName"), currentTest_->tableName}},
                   std::move(retry));
}

void AppLogic::postTest(const QString &author, const QString &klass, const QString &score2,
                        const QString &score3, const QString &score4, const QString &score5,
                        const QString &tableName, const QString &testName)
{
    sendAndRefresh(Operation::PostTest, "postTest.php",
                   {{QStringLiteral("testName"), testName},
                    {QStringLiteral("tableName"), tableName},
                    {QStringLiteral("author"), author},
                    {QStringLiteral("score2"), score2},
                    {QStringLiteral("score3"), score3},
                    {QStringLiteral("score4"), score4},
                    {QStringLiteral("score5"), score5},
                    {QStringLiteral("class"), klass}},
                   [=, this] {
                       postTest(author, klass, score2, score3, score4, score5, tableName, testName);
                   });
}

void AppLogic::reportFailure(Operation operation, const QString &reason, Retry retry)
{
    // The values sent are never logged: only which operation failed and why.
    qWarning("testadmin: %s failed: %s", operationName(operation), qUtf8Printable(reason));
    emit sendFailed(operation, retry);
}
