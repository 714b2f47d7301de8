#include "core/bloc.h"

#include "build_config.h"
#include "core/questions.h"
#include "core/reply_reader.h"

#include <QCoreApplication>
#include <QLocale>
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

QString Failure::message() const
{
    QString text;
    switch (kind) {
    case Kind::NoConnection:
        text = QStringLiteral("Нет связи с сервером");
        break;
    case Kind::ServerError:
        text = QStringLiteral("Сервер ответил ошибкой (%1)").arg(status);
        break;
    case Kind::Unreadable:
        text = QStringLiteral("Ответ сервера не читается");
        break;
    case Kind::NoTest:
        text = QStringLiteral("Тест не выбран");
        break;
    }
    const QString why = causeText();
    return why.isEmpty() ? text : text + QLatin1Char('\n') + why;
}

namespace {

// A time limit as the teacher reads it: «90 с», «10 мин», «1,5 с».
QString duration(std::chrono::milliseconds limit)
{
    const qint64 ms = limit.count();
    if (ms >= 60000 && ms % 60000 == 0)
        return QStringLiteral("%1 мин").arg(ms / 60000);
    if (ms % 1000 == 0)
        return QStringLiteral("%1 с").arg(ms / 1000);
    return QStringLiteral("%1 с").arg(
        QLocale(QLocale::Russian).toString(double(ms) / 1000, 'g', 3));
}

} // namespace

QString Failure::causeText() const
{
    switch (cause) {
    case Cause::Unknown:
        break;
    case Cause::TimedOut:
        return QStringLiteral("Сервер не ответил за ") + duration(timeLimit);
    case Cause::Certificate:
        return QStringLiteral("Сертификат сервера не прошёл проверку");
    case Cause::Proxy:
        return QStringLiteral("Прокси-сервер не пропустил соединение");
    case Cause::RequestTooLarge:
        return QStringLiteral("Сервер не принял запрос: слишком большой");
    }
    return {};
}

namespace {

// Why an operation on the selected test was not sent.
Failure noTestSelected()
{
    return {Failure::Kind::NoTest, 0, QStringLiteral("no test is selected")};
}

// Why an exchange brought nothing, when it brought no reply.
Failure noReply(const HttpReply &http)
{
    using F = HttpReply::Failure;
    Failure failure{Failure::Kind::NoConnection, 0, http.error};
    switch (http.failure) {
    case F::TooLarge:
    case F::BadEncoding:
        failure.kind = Failure::Kind::Unreadable;
        break;
    case F::TimedOut:
        failure.cause = Failure::Cause::TimedOut;
        failure.timeLimit = http.timeLimit;
        break;
    case F::Certificate:
        failure.cause = Failure::Cause::Certificate;
        break;
    case F::Proxy:
        failure.cause = Failure::Cause::Proxy;
        break;
    case F::None:
    case F::Connection:
        break;
    }
    return failure;
}

// An HTTP error status, with what else is known of it.
Failure serverError(int status, const QString &reason)
{
    Failure failure{Failure::Kind::ServerError, status, reason};
    if (status == 413) // nginx's client_max_body_size, PHP's post_max_size
        failure.cause = Failure::Cause::RequestTooLarge;
    return failure;
}

// Why a reply that did arrive is not what was asked for: an error status when it has one, so
// that a script's error page is not taken for a network fault.
Failure unreadable(const HttpReply &http, const QString &reason)
{
    if (http.status >= 400)
        return serverError(http.status,
                           QStringLiteral("HTTP status %1, %2").arg(http.status).arg(reason));
    return {Failure::Kind::Unreadable, 0, reason};
}

// The reply's Content-Type, for a reason in the log.
QString contentTypeOf(const HttpReply &http)
{
    return http.contentType.isEmpty()
               ? QStringLiteral("no Content-Type")
               : QStringLiteral("Content-Type: ") + QString::fromLatin1(http.contentType);
}

// Why a reply read as JSON could not be used, or nullopt when it holds a JSON value of the kind
// wanted (an array, or with `anyValue` any value).
std::optional<Failure> jsonFailure(const Fetched &reply, bool anyValue = false)
{
    if (!reply.http.arrived)
        return noReply(reply.http);
    switch (reply.json.status) {
    case JsonReply::Status::Array:
        return std::nullopt;
    case JsonReply::Status::OtherValue:
        if (anyValue)
            return std::nullopt;
        return unreadable(reply.http, QStringLiteral("the reply is not a list"));
    case JsonReply::Status::NotInCharset:
        return unreadable(reply.http, QStringLiteral("the reply is not valid in its charset (%1)")
                                          .arg(contentTypeOf(reply.http)));
    case JsonReply::Status::NotJson:
        break;
    }
    return unreadable(reply.http,
                      QStringLiteral("the reply is not JSON (%1)").arg(contentTypeOf(reply.http)));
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
            fetched.allWhole = appendQuestions(fetched.json.records, fetched.questions);
        fetched.json.records = {};
        return fetched;
    };
    send("getFullTestData.php", wire::FormFields{{QStringLiteral("tableName"), tableName}},
         receiver, read,
         [this, tableName, done = std::move(done), isRefresh](const Fetched &reply) {
             // Only the test selected last may complete: an earlier selection, or a refresh of
             // a test no longer selected, neither changes the list nor opens a screen.
             if (currentTest_ && currentTest_->tableName != tableName)
                 return;
             std::optional<Failure> failure = jsonFailure(reply, true);
             const bool decoded = !failure;
             if (decoded) {
                 questionList_ = reply.questions;
                 if (reply.json.status != JsonReply::Status::Array)
                     failure = unreadable(reply.http, QStringLiteral("the reply is not a list"));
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
             if (done)
                 done(decoded ? std::nullopt : failure);
         });
}

bool AppLogic::setQuestionList(const QJsonValue &data)
{
    questionList_.clear();
    if (data.isArray())
        appendQuestions(data.toArray(), questionList_);
    return publishQuestionList(data.isArray());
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
    appendQuestions(*records, rebuilt);
    questionList_ = std::move(rebuilt);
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

void AppLogic::refresh()
{
    if (currentTest_)
        fetchQuestions(currentTest_->tableName, this, nullptr, true);
}

void AppLogic::post(const Post &request, QObject *receiver, std::function<void()> replied)
{
    // The reply's body is not read.
    const auto read = [](HttpReply reply) {
        reply.body = ReplyBody();
        return reply;
    };
    // Sent on behalf of this object, whatever `receiver` is: the send goes on if it goes.
    send(request.path, request.fields, this, read,
         [this, request, receiver = QPointer<QObject>(receiver),
          replied = std::move(replied)](const HttpReply &reply) {
             const Retry retry = [this, request] { postAgain(request); };
             if (!reply.arrived) {
                 reportFailure(request.operation, noReply(reply), retry);
             } else {
                 // Any other reply counts as done; an error status is told, with a retry, and
                 // so is a redirect, which is never followed: the script did not run.
                 if (reply.status >= 400)
                     reportFailure(request.operation,
                                   serverError(reply.status,
                                               QStringLiteral("HTTP status %1").arg(reply.status)),
                                   retry);
                 else if (reply.status >= 300)
                     reportFailure(request.operation,
                                   {Failure::Kind::Unreadable, 0,
                                    QStringLiteral("redirected (HTTP status %1), not followed")
                                        .arg(reply.status)},
                                   retry);
                 else if (request.taken)
                     request.taken();
                 if (request.operation != Operation::PostTest)
                     refresh();
             }
             if (replied && receiver)
                 replied();
         });
}

namespace {

// The value of form field `name`.
QString field(const wire::FormFields &fields, QLatin1StringView name)
{
    for (const auto &[fieldName, value] : fields)
        if (fieldName == name)
            return value;
    return {};
}

// Whether `records` (a question list or the list of tests) holds what `request` would store:
// a question with every one of the values sent, a test with the identifier sent. A removal is
// done when the question is gone.
bool holds(const RecordArray &records, AppLogic::Operation operation,
           const wire::FormFields &fields)
{
    using L = QLatin1StringView;
    static const L questionMembers[] = {L("question"),      L("type"),       L("answers"),
                                        L("correctAnswer"), L("comparable"), L("comparableTo"),
                                        L("score")};
    for (qsizetype i = 0; i < records.size(); ++i) {
        const auto matches = [&](L member) {
            return records.text(i, member) == field(fields, member);
        };
        switch (operation) {
        case AppLogic::Operation::PostTest:
            if (matches(L("tableName")))
                return true;
            break;
        case AppLogic::Operation::PostQuestion:
            if (std::all_of(std::begin(questionMembers), std::end(questionMembers), matches))
                return true;
            break;
        case AppLogic::Operation::RemoveQuestion:
            if (matches(L("question")))
                return false;
            break;
        case AppLogic::Operation::Refresh:
            break;
        }
    }
    return operation == AppLogic::Operation::RemoveQuestion;
}

} // namespace

void AppLogic::postAgain(const Post &request)
{
    // The exchange has no request identifier: what the server holds now tells whether the lost
    // reply's request was carried out.
    const bool aTest = request.operation == Operation::PostTest;
    const std::optional<wire::FormFields> list =
        aTest ? std::nullopt
              : std::optional(
                    wire::FormFields{{QStringLiteral("tableName"),
                                      field(request.fields, QLatin1StringView("tableName"))}});
    send(aTest ? "get_top_data.php" : "getFullTestData.php", list, this, readJson,
         [this, request, aTest](const Fetched &reply) {
             if (const std::optional<Failure> failure = jsonFailure(reply))
                 return reportFailure(request.operation, *failure,
                                      [this, request] { postAgain(request); });
             if (!holds(reply.json.records, request.operation, request.fields))
                 return aTest ? post(request, this, [this] { emit testsChanged(); })
                              : post(request);
             switch (request.operation) {
             case Operation::PostTest:
                 emit told(QStringLiteral("Тест уже сохранён"));
                 emit testsChanged();
                 return;
             case Operation::PostQuestion:
                 emit told(QStringLiteral("Вопрос уже сохранён"));
                 break;
             case Operation::RemoveQuestion:
                 emit told(QStringLiteral("Вопрос уже удалён"));
                 break;
             case Operation::Refresh:
                 break;
             }
             refresh();
         });
}

void AppLogic::removeQuestion(const QString &question,
                              std::function<void(const QString &tableName)> removed)
{
    if (!currentTest_)
        return reportFailure(Operation::RemoveQuestion, noTestSelected(),
                             [this, question, removed] { removeQuestion(question, removed); });
    const QString tableName = currentTest_->tableName;
    post({Operation::RemoveQuestion,
          "removeQuestion.php",
          {{QStringLiteral("question"), question}, {QStringLiteral("tableName"), tableName}},
          removed ? [removed, tableName] { removed(tableName); } : std::function<void()>()});
}

void AppLogic::postQuestion(const QString &answers, const QString &comparable,
                            const QString &comparableTo, const QString &correctAnswer,
                            const QString &question, const QString &score, const QString &type)
{
    if (!currentTest_)
        return reportFailure(Operation::PostQuestion, noTestSelected(), [=, this] {
            postQuestion(answers, comparable, comparableTo, correctAnswer, question, score, type);
        });
    postQuestionTo(currentTest_->tableName, answers, comparable, comparableTo, correctAnswer,
                   question, score, type);
}

void AppLogic::postQuestionTo(const QString &tableName, const QString &answers,
                              const QString &comparable, const QString &comparableTo,
                              const QString &correctAnswer, const QString &question,
                              const QString &score, const QString &type)
{
    post({Operation::PostQuestion,
          "postQuestion.php",
          {{QStringLiteral("question"), question},
           {QStringLiteral("type"), type},
           {QStringLiteral("answers"), answers},
           {QStringLiteral("correctAnswer"), correctAnswer},
           {QStringLiteral("comparable"), comparable},
           {QStringLiteral("comparableTo"), comparableTo},
           {QStringLiteral("score"), score},
           {QStringLiteral("tableName"), tableName}}});
}

void AppLogic::postTest(const QString &author, const QString &klass, const QString &score2,
                        const QString &score3, const QString &score4, const QString &score5,
                        const QString &tableName, const QString &testName, QObject *receiver,
                        std::function<void()> replied)
{
    post({Operation::PostTest,
          "postTest.php",
          {{QStringLiteral("testName"), testName},
           {QStringLiteral("tableName"), tableName},
           {QStringLiteral("author"), author},
           {QStringLiteral("score2"), score2},
           {QStringLiteral("score3"), score3},
           {QStringLiteral("score4"), score4},
           {QStringLiteral("score5"), score5},
           {QStringLiteral("class"), klass}}},
         receiver, std::move(replied));
}

void AppLogic::reportFailure(Operation operation, const Failure &failure, Retry retry)
{
    logFailure(operationName(operation), failure);
    emit sendFailed(operation, failure, retry);
}
