#include "core/bloc.h"

#include "build_config.h"

#include <QCoreApplication>
#include <QMetaEnum>
#include <QPointer>
#include <QThreadPool>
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
    return {QUrl(QStringLiteral("https://") + host), extraCaPem};
}

ServerConfig ServerConfig::fromBuild()
{
    return make(QString::fromUtf8(build_config::serverHost),
                QByteArray(build_config::serverCaPem).trimmed());
}

AppLogic::AppLogic(ServerConfig config, QObject *parent)
    : AppLogic(std::move(config), loadTransport, parent)
{}

AppLogic::AppLogic(ServerConfig config, TransportLoader loader, QObject *parent)
    : QObject(parent), config_(std::move(config)), loader_(std::move(loader))
{}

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
    sendWaiting();
}

void AppLogic::sendWaiting()
{
    if (holding_)
        return;
    if (!transport_ && transportError_.isEmpty()) {
        prepareTransport();
        return;
    }
    for (const std::function<void()> &send : std::exchange(waiting_, {}))
        send();
}

void AppLogic::prepareTransport()
{
    if (preparingTransport_)
        return;
    preparingTransport_ = true;
    // Loading the network module and the TLS library, and with an embedded CA reading every
    // system CA, takes a while: it is done on a worker thread, and the requests wait for it
    // without holding up the window.
    // The result comes back through the application object, which outlives this one: an
    // AppLogic destroyed while the worker runs is then simply not told.
    QThreadPool::globalInstance()->start(
        [self = QPointer<AppLogic>(this), loader = loader_, extraCaPem = config_.extraCaPem] {
            QString error;
            std::shared_ptr<const Transport> transport = loader(extraCaPem, &error);
            QMetaObject::invokeMethod(QCoreApplication::instance(), [self, transport, error] {
                if (!self)
                    return;
                self->transport_ = transport;
                if (!transport) {
                    qWarning("testadmin: nothing can be sent: %s", qUtf8Printable(error));
                    self->transportError_ = error;
                }
                self->sendWaiting();
            });
        });
}

void AppLogic::send(const char *path, const std::optional<wire::FormFields> &form,
                    QObject *receiver, ReplyHandler handler)
{
    if (holding_ || (!transport_ && transportError_.isEmpty())) {
        // A receiver destroyed in the meantime drops its request, as it would drop the reply.
        waiting_.append([this, path, form, receiver, guard = QPointer<QObject>(receiver),
                         handler = std::move(handler)]() mutable {
            if (!receiver || guard)
                send(path, form, receiver, std::move(handler));
        });
        sendWaiting();
        return;
    }
    if (!transport_) {
        // Without the network module the request fails, later, as a failed connection would.
        QTimer::singleShot(0, receiver ? receiver : this,
                           [handler = std::move(handler), error = transportError_] {
                               HttpReply failed;
                               failed.error = error;
                               handler(std::move(failed));
                           });
        return;
    }
    QUrl url = config_.base;
    url.setPath(QLatin1Char('/') + QLatin1StringView(path));
    transport_->send(url, form ? std::optional(wire::encodeForm(*form)) : std::nullopt,
                     receiver ? receiver : this, std::move(handler));
}

namespace {

// The reply's body read as JSON. The body is given up: it is read where it is (its buffer
// only grows by the reader's padding) and freed before the caller goes on with the records.
JsonReply readBody(HttpReply &reply)
{
    QByteArray body = std::move(reply.body);
    reserveJsonPadding(body);
    return readJsonReply(reply.contentType, body);
}

} // namespace

void AppLogic::getArray(const char *path, QObject *receiver, ArrayDone done)
{
    send(path, std::nullopt, receiver, [done = std::move(done)](HttpReply reply) {
        if (!reply.arrived)
            return done(std::nullopt);
        JsonReply json = readBody(reply);
        if (json.status != JsonReply::Status::Array)
            return done(std::nullopt);
        done(std::move(json.records));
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
    send("getFullTestData.php", wire::FormFields{{QStringLiteral("tableName"), tableName}},
         receiver, [this, done = std::move(done), isRefresh](HttpReply reply) {
             QString failure;
             bool decoded = false;
             if (!reply.arrived) {
                 failure = reply.error;
             } else {
                 const JsonReply json = readBody(reply);
                 switch (json.status) {
                 case JsonReply::Status::Array:
                 case JsonReply::Status::OtherValue:
                     decoded = true;
                     if (!setQuestionList(json.status == JsonReply::Status::Array
                                              ? std::optional(json.records)
                                              : std::nullopt) &&
                         isRefresh)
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
    QuestionBuilder builder(*records);
    // The old questions' texts share one large block: it goes only once the new list is built.
    // Freed first, it would make the allocator merge the thousands of small blocks that the
    // old lists just gave back, which the new lists would then have to split up again.
    const QString oldTexts = questionList_.isEmpty() ? QString() : questionList_.first().question;
    questionList_.clear();
    return publishQuestionList(builder.appendTo(questionList_));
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
                              Retry retry, std::function<void()> taken)
{
    send(path, fields, this, [this, operation, retry, taken](HttpReply reply) {
        if (!reply.arrived)
            return reportFailure(operation, reply.error, retry);
        if (reply.status >= 400)
            reportFailure(operation, QStringLiteral("HTTP status %1").arg(reply.status), retry);
        else if (taken)
            taken();
        if (operation != Operation::PostTest)
            refresh();
    });
}

void AppLogic::removeQuestion(const QString &question,
                              std::function<void(const QString &tableName)> removed)
{
    Retry retry = [this, question, removed] { removeQuestion(question, removed); };
    if (!currentTest_)
        return reportFailure(Operation::RemoveQuestion, QStringLiteral("no test is selected"),
                             std::move(retry));
    sendAndRefresh(Operation::RemoveQuestion, "removeQuestion.php",
                   {{QStringLiteral("question"), question},
                    {QStringLiteral("tableName"), currentTest_->tableName}},
                   std::move(retry), [removed, tableName = currentTest_->tableName] {
                       if (removed)
                           removed(tableName);
                   });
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
    sendQuestion(currentTest_->tableName, answers, comparable, comparableTo, correctAnswer,
                 question, score, type, std::move(retry));
}

void AppLogic::postQuestionTo(const QString &tableName, const QString &answers,
                              const QString &comparable, const QString &comparableTo,
                              const QString &correctAnswer, const QString &question,
                              const QString &score, const QString &type)
{
    sendQuestion(tableName, answers, comparable, comparableTo, correctAnswer, question, score, type,
                 [=, this] {
                     postQuestionTo(tableName, answers, comparable, comparableTo, correctAnswer,
                                    question, score, type);
                 });
}

void AppLogic::sendQuestion(const QString &tableName, const QString &answers,
                            const QString &comparable, const QString &comparableTo,
                            const QString &correctAnswer, const QString &question,
                            const QString &score, const QString &type, Retry retry)
{
    sendAndRefresh(Operation::PostQuestion, "postQuestion.php",
                   {{QStringLiteral("question"), question},
                    {QStringLiteral("type"), type},
                    {QStringLiteral("answers"), answers},
                    {QStringLiteral("correctAnswer"), correctAnswer},
                    {QStringLiteral("comparable"), comparable},
                    {QStringLiteral("comparableTo"), comparableTo},
                    {QStringLiteral("score"), score},
                    {QStringLiteral("tableName"), tableName}},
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
