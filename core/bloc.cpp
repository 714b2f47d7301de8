#include "core/bloc.h"

#include "build_config.h"
#include "core/questions.h"
#include "core/reply/reply_reader.h"
#include "core/sent_values.h"

#include <QCoreApplication>
#include <QMetaEnum>
#include <QPointer>
#include <QTimer>
#include <algorithm>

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

// One line for each operation that failed, naming it and why: libcurl's reason, the reader's or
// the status. The values sent are never logged.
void logFailure(const char *operation, const Failure &failure)
{
    qWarning("testadmin: %s failed: %s", operation, qUtf8Printable(failure.reason));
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
    // was read whole.
    QList<Question> questions;
    bool allWhole = true;
};

// The reply's body read as JSON; the body goes once it is read.
Fetched readJson(HttpReply reply)
{
    const ReplyBody body = std::move(reply.body);
    JsonReply json = reply.arrived ? readJsonReply(reply.contentType, body) : JsonReply{};
    return {std::move(reply), std::move(json), {}, true};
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

namespace {

// The reply's Content-Type, for a reason in the log.
QString contentTypeOf(const HttpReply &http)
{
    return http.contentType.isEmpty()
               ? QStringLiteral("no Content-Type")
               : QStringLiteral("Content-Type: ") + QString::fromLatin1(http.contentType);
}

// Why a reply read as JSON could not be used, or nullopt when it holds an array.
std::optional<Failure> jsonFailure(const Fetched &reply)
{
    if (!reply.http.arrived)
        return Failure::noReply(reply.http);
    switch (reply.json.status) {
    case JsonReply::Status::Array:
        return std::nullopt;
    case JsonReply::Status::OtherValue:
        return Failure::unreadable(reply.http, QStringLiteral("the reply is not a list"));
    case JsonReply::Status::NotInCharset:
        return Failure::unreadable(reply.http,
                                   QStringLiteral("the reply is not valid in its charset (%1)")
                                       .arg(contentTypeOf(reply.http)));
    case JsonReply::Status::NotJson:
        break;
    }
    return Failure::unreadable(
        reply.http, QStringLiteral("the reply is not JSON (%1)").arg(contentTypeOf(reply.http)));
}

} // namespace

void AppLogic::getArray(const char *operation, const char *path, QObject *receiver, ArrayDone done)
{
    send(path, std::nullopt, receiver, readJson,
         [operation, done = std::move(done)](const Fetched &reply) {
             if (const std::optional<Failure> failure = jsonFailure(reply)) {
                 logFailure(operation, *failure);
                 return done(std::nullopt, *failure);
             }
             done(reply.json.records, {});
         });
}

void AppLogic::getGrade(QObject *receiver, ArrayDone done)
{
    getArray("GetGrade", "getGrades.php", receiver, std::move(done));
}

void AppLogic::getTopTestData(QObject *receiver, ArrayDone done)
{
    getArray("GetTopTestData", "get_top_data.php", receiver, std::move(done));
}

void AppLogic::setCurrentTestData(const QString &tableName, const QString &testName)
{
    currentTest_ = Test{tableName};
    if (!testName.isEmpty())
        testNames_.insert(tableName, testName);
}

QString AppLogic::testNameOf(const QString &tableName) const
{
    return testNames_.value(tableName, tableName);
}

void AppLogic::getFullTestData(const QString &tableName, QObject *receiver, Done done)
{
    fetchQuestions(tableName, receiver, std::move(done), false);
}

namespace {

// A question list's reply, read on the network thread: the questions rebuilt from its records,
// which are kept when `keepRecords`.
Fetched readQuestions(HttpReply reply, bool keepRecords)
{
    Fetched fetched = readJson(std::move(reply));
    if (fetched.json.status == JsonReply::Status::Array)
        fetched.allWhole = appendQuestions(fetched.json.records, fetched.questions);
    if (!keepRecords)
        fetched.json.records = {};
    return fetched;
}

} // namespace

void AppLogic::fetchQuestions(const QString &tableName, QObject *receiver, Done done,
                              bool isRefresh, Listed listed, bool listedRecords)
{
    // The question list is rebuilt on the network thread too; here it only takes the place of
    // the old one, as setQuestionList would have rebuilt it.
    const bool keepRecords = listed && listedRecords;
    send(
        "getFullTestData.php", wire::FormFields{{QStringLiteral("tableName"), tableName}}, receiver,
        [keepRecords](HttpReply reply) { return readQuestions(std::move(reply), keepRecords); },
        [this, tableName, done = std::move(done), isRefresh,
         listed = std::move(listed)](const Fetched &reply) {
            // An array, or why not.
            const std::optional<Failure> failure = jsonFailure(reply);
            // Only the test selected last may complete: an earlier selection, or a refresh of
            // a test no longer selected, neither changes the list nor opens a screen.
            if (currentTest_ && currentTest_->tableName != tableName) {
                if (listed)
                    listed({failure, reply.json.records});
                return;
            }
            // A JSON value that is no list is decoded all the same: it empties the list.
            const bool decoded = !failure || (reply.http.arrived &&
                                              reply.json.status == JsonReply::Status::OtherValue);
            if (decoded) {
                questionList_ = reply.questions;
                listOf_ = failure ? std::nullopt : std::optional(tableName);
                publishQuestionList(!failure, failure.value_or(Failure{}));
            } else {
                publishFailure(*failure);
            }
            const char *operation =
                isRefresh ? operationName(Operation::Refresh) : "GetFullTestData";
            if (failure)
                logFailure(operation, *failure);
            else if (!reply.allWhole)
                qWarning("testadmin: %s: a question record cannot be read; it is shown as such",
                         operation);
            if (listed)
                listed({failure, reply.json.records});
            if (done)
                done(decoded ? std::nullopt : failure);
        });
}

void AppLogic::lookAt(const QString &tableName, Listed listed)
{
    send("getFullTestData.php", wire::FormFields{{QStringLiteral("tableName"), tableName}}, this,
         readJson, [listed = std::move(listed)](const Fetched &reply) {
             listed({jsonFailure(reply), reply.json.records});
         });
}

bool AppLogic::setQuestionList(const std::optional<RecordArray> &records)
{
    if (!records) {
        questionList_.clear();
        listOf_.reset();
        return publishQuestionList(false);
    }
    // Built aside and then put in place, in one go as far as the event loop can tell. The old
    // list goes only once the new one is built: freed first, its many small blocks would make
    // the allocator merge them, and split them up again for the new list.
    QList<Question> rebuilt;
    appendQuestions(*records, rebuilt);
    questionList_ = std::move(rebuilt);
    listOf_ = currentTest_ ? std::optional(currentTest_->tableName) : std::nullopt;
    return publishQuestionList(true);
}

bool AppLogic::publishQuestionList(bool rebuilt, const Failure &otherwise)
{
    if (!rebuilt) {
        publishFailure(otherwise);
        return false;
    }
    // Publishes whatever the list holds when the pause ends: a later rebuild during the pause
    // is what this publication delivers.
    QTimer::singleShot(publishDelayMs, this,
                       [this] { emit questionListController_.published(questionList_); });
    return true;
}

void AppLogic::publishFailure(const Failure &failure)
{
    // After the pause a publication would have waited, so that a questions screen opened by the
    // selection is there to hear it.
    QTimer::singleShot(publishDelayMs, this, [this, message = failure.message()] {
        emit questionListController_.failed(message);
    });
}

void AppLogic::lookAtTests(Listed listed)
{
    send("get_top_data.php", std::nullopt, this, readJson,
         [listed = std::move(listed)](const Fetched &reply) {
             listed({jsonFailure(reply), reply.json.records});
         });
}

void AppLogic::postForm(const char *path, const wire::FormFields &form,
                        std::function<void(const HttpReply &reply)> done)
{
    // The reply's body is not read.
    const auto read = [](HttpReply reply) {
        reply.body = ReplyBody();
        return reply;
    };
    // On its way until its reply, by the test it concerns: the screens show it.
    QString tableName;
    for (const auto &[field, value] : form)
        if (field == QLatin1StringView("tableName"))
            tableName = value;
    const std::pair<QString, QString> key{QString::fromLatin1(path), tableName};
    ++underWay_[key];
    emit sendsChanged();
    send(path, form, this, read, [this, key, done = std::move(done)](const HttpReply &reply) {
        if (--underWay_[key] <= 0)
            underWay_.remove(key);
        emit sendsChanged();
        done(reply);
    });
}

int AppLogic::questionSendsTo(const QString &tableName) const
{
    return underWay_.value({QStringLiteral("postQuestion.php"), tableName}) +
           underWay_.value({QStringLiteral("removeQuestion.php"), tableName});
}

int AppLogic::testSends() const
{
    int sends = 0;
    for (auto it = underWay_.cbegin(); it != underWay_.cend(); ++it)
        if (it.key().first == QLatin1StringView("postTest.php"))
            sends += it.value();
    return sends;
}

void AppLogic::logSendFailure(Operation operation, const Failure &failure)
{
    // The values sent are never logged: only which operation failed and why.
    logFailure(operationName(operation), failure);
}

void AppLogic::reportFailure(Operation operation, const Failure &failure, Retry retry,
                             const Sent &sent)
{
    logSendFailure(operation, failure);
    Sent told = sent;
    told.operation = operation;
    emit sendFailed(operation, failure, retry, told);
}
