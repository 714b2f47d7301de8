#include "core/bloc.h"

#include "build_config.h"

#include <QCoreApplication>
#include <QMetaEnum>
#include <QPointer>
#include <QSslCertificate>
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
    ServerConfig config;
    config.base = QUrl(QStringLiteral("https://") + host);
    config.tls = QSslConfiguration::defaultConfiguration();
    // The system CAs are listed explicitly: adding to a copy of the default configuration
    // would replace them instead of extending them.
    QList<QSslCertificate> cas = QSslConfiguration::systemCaCertificates();
    if (!extraCaPem.isEmpty())
        cas += QSslCertificate::fromData(extraCaPem, QSsl::Pem);
    config.tls.setCaCertificates(cas);
    config.tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    return config;
}

ServerConfig ServerConfig::fromBuild()
{
    return make(QString::fromUtf8(build_config::serverHost),
                QByteArray(build_config::serverCaPem).trimmed());
}

AppLogic::AppLogic(ServerConfig config, QObject *parent)
    : QObject(parent), config_(std::move(config))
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

void AppLogic::send(const char *path, const std::optional<wire::FormFields> &form,
                    QObject *receiver, ReplyHandler handler)
{
    QUrl url = config_.base;
    url.setPath(QLatin1Char('/') + QLatin1StringView(path));
    sendHttps(url, config_.tls, form ? std::optional(wire::encodeForm(*form)) : std::nullopt,
              receiver ? receiver : this, std::move(handler));
}

void AppLogic::getArray(const char *path, QObject *receiver, ArrayDone done)
{
    send(path, std::nullopt, receiver, [done = std::move(done)](const HttpReply &reply) {
        if (!reply.arrived)
            return done(std::nullopt);
        const std::optional<QByteArray> text = wire::replyText(reply.contentType, reply.body);
        done(text ? parseRecordArray(*text) : std::nullopt);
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
         receiver, [this, done = std::move(done), isRefresh](const HttpReply &reply) {
             std::optional<QJsonValue> data;
             QString failure;
             if (!reply.arrived) {
                 failure = reply.error;
             } else if (auto text = wire::replyText(reply.contentType, reply.body)) {
                 data = parseJsonValue(*text);
                 if (!data)
                     failure = QStringLiteral("the reply is not JSON");
             } else {
                 failure = QStringLiteral("the reply is not valid in its charset");
             }
             if (data) {
                 if (!setQuestionList(*data) && isRefresh)
                     failure = QStringLiteral("the reply is not a list of questions");
             }
             if (isRefresh && !failure.isEmpty())
                 reportFailure(Operation::Refresh, failure, [this] { refresh(); });
             if (done)
                 done(data.has_value());
         });
}

bool AppLogic::setQuestionList(const QJsonValue &data)
{
    questionList_.clear();
    if (!data.isArray() || !appendQuestions(data.toArray(), questionList_))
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
    send(path, fields, this, [this, operation, retry = std::move(retry)](const HttpReply &reply) {
        if (!reply.arrived)
            return reportFailure(operation, reply.error, retry);
        if (reply.status >= 400)
            reportFailure(operation, QStringLiteral("HTTP status %1").arg(reply.status), retry);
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
