#include "core/bloc.h"

#include "build_config.h"
#include "core/questions.h"
#include "core/reply/reply_reader.h"
#include "core/sent_values.h"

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

// Why a reply read as JSON could not be used, or nullopt when it holds an array.
std::optional<Failure> jsonFailure(const Fetched &reply)
{
    if (!reply.http.arrived)
        return noReply(reply.http);
    switch (reply.json.status) {
    case JsonReply::Status::Array:
        return std::nullopt;
    case JsonReply::Status::OtherValue:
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
    if (request.operation == Operation::PostQuestion)
        ++sending_[sendingKey(request.fields)];
    // Sent on behalf of this object, whatever `receiver` is: the send goes on if it goes.
    send(request.path, request.fields, this, read,
         [this, request, receiver = QPointer<QObject>(receiver),
          replied = std::move(replied)](const HttpReply &reply) {
             if (!reply.arrived) {
                 sendingDone(request);
                 reportFailure(request, noReply(reply),
                               reply.failure == HttpReply::Failure::TimedOut);
             } else {
                 // Any other reply counts as done; an error status is told, with a retry, and
                 // so is a redirect, which is never followed: the script did not run.
                 if (reply.status >= 400)
                     reportFailure(request,
                                   serverError(reply.status,
                                               QStringLiteral("HTTP status %1").arg(reply.status)));
                 else if (reply.status >= 300)
                     reportFailure(request,
                                   {Failure::Kind::Unreadable, 0,
                                    QStringLiteral("redirected (HTTP status %1), not followed")
                                        .arg(reply.status)});
                 if (request.operation != Operation::PostTest)
                     afterSend(request, reply.status < 300);
             }
             if (replied && receiver)
                 replied();
         });
}

namespace {

using L = QLatin1StringView;

using sent_values::field;
using sent_values::questionFields;

// Whether record `i` is a question with every one of the values in `fields`.
bool sameQuestion(const RecordArray &records, qsizetype i, const wire::FormFields &fields)
{
    return sent_values::matches(records, i, fields, sent_values::questionMembers);
}

// How many of `records` (a question list or the list of tests) are what a send of `operation`
// with `fields` sends: a question with every one of the values sent, a test with the identifier
// sent, a question with the text a removal names.
int copies(const RecordArray &records, AppLogic::Operation operation,
           const wire::FormFields &fields)
{
    static const L tableName[] = {L("tableName")};
    static const L question[] = {L("question")};
    switch (operation) {
    case AppLogic::Operation::PostTest:
        return sent_values::count(records, fields, tableName);
    case AppLogic::Operation::PostQuestion:
        return sent_values::count(records, fields, sent_values::questionMembers);
    case AppLogic::Operation::RemoveQuestion:
        return sent_values::count(records, fields, question);
    case AppLogic::Operation::Refresh:
        break;
    }
    return 0;
}

} // namespace

QString AppLogic::sendingKey(const wire::FormFields &fields)
{
    QStringList values;
    for (const auto &[name, value] : fields)
        values << value;
    return values.join(QChar(0x1F));
}

void AppLogic::sendingDone(const Post &request)
{
    if (request.operation != Operation::PostQuestion)
        return;
    const QString key = sendingKey(request.fields);
    if (--sending_[key] <= 0)
        sending_.remove(key);
}

int AppLogic::knownCopies(const wire::FormFields &fields) const
{
    const QString tableName = field(fields, L("tableName"));
    if (listOf_ != tableName)
        return -1;
    const auto same = [&](const Question &q) { return questionFields(q, tableName) == fields; };
    return int(std::count_if(questionList_.begin(), questionList_.end(), same)) +
           sending_.value(sendingKey(fields));
}

void AppLogic::afterSend(const Post &request, bool taken)
{
    const QString tableName = field(request.fields, L("tableName"));
    // A deletion is checked only when what the test held before it is known.
    const bool check = taken && request.operation == Operation::RemoveQuestion;
    const bool known = request.copiesBefore > 0;
    const Listed listed = [this, request, check](const Listing &listing) {
        sendingDone(request);
        if (check)
            checkRemoval(request, listing);
    };
    if (currentTest_ && currentTest_->tableName == tableName)
        return fetchQuestions(tableName, this, nullptr, true, listed, check);
    refresh();
    if (check && known)
        return lookAt(tableName, listed);
    listed({Failure{Failure::Kind::Unreadable, 0, QStringLiteral("not fetched")}, {}});
}

void AppLogic::checkRemoval(const Post &request, const Listing &after)
{
    const QString tableName = field(request.fields, L("tableName"));
    Removal removal{tableName, testNameOf(tableName), {}, {}};
    if (!after.failure && request.copiesBefore > 0) {
        if (copies(after.records, Operation::RemoveQuestion, request.fields) >=
            request.copiesBefore)
            return reportFailure(request,
                                 {Failure::Kind::Unreadable, 0,
                                  QStringLiteral("the question is still listed after its removal")},
                                 false, QStringLiteral("Вопрос не удалён: сервер его сохранил"));
        // What went: each question that had the text and has no identical one left.
        QList<bool> matched(after.records.size(), false);
        for (const Question &q : request.before) {
            const wire::FormFields values = questionFields(q, tableName);
            bool left = false;
            for (qsizetype i = 0; i < after.records.size() && !left; ++i)
                if (!matched[i] && sameQuestion(after.records, i, values))
                    matched[i] = left = true;
            // A record that could not be read whole cannot be posted back as it was.
            if (left || q.readable != Question::Readable::Whole)
                continue;
            removal.copiesLeft << copies(after.records, Operation::PostQuestion, values) +
                                      int(std::count(removal.gone.begin(), removal.gone.end(), q));
            removal.gone << q;
        }
    }
    if (request.removed)
        request.removed(removal);
}

void AppLogic::postAgain(const Post &request)
{
    // The exchange has no request identifier: what the server holds now, against what it held
    // when the request was sent, tells whether the lost reply's request was carried out.
    if (request.operation == Operation::PostTest) {
        send("get_top_data.php", std::nullopt, this, readJson,
             [this, request](const Fetched &reply) {
                 if (const std::optional<Failure> failure = jsonFailure(reply))
                     return reportFailure(request, *failure);
                 if (copies(reply.json.records, request.operation, request.fields) == 0)
                     return post(request, this, [this] { emit testsChanged(); });
                 emit told(QStringLiteral("Тест уже сохранён"));
                 emit testsChanged();
             });
        return;
    }
    // Looked at just before the send: a send that timed out may land later still, and then
    // nothing can tell it from this one.
    lookAt(field(request.fields, L("tableName")), [this, request](const Listing &listing) {
        if (listing.failure)
            return reportFailure(request, *listing.failure);
        const int now = copies(listing.records, request.operation, request.fields);
        const int before = request.copiesBefore;
        const bool question = request.operation == Operation::PostQuestion;
        // Unknown before: any copy counts as the send's, and a removal is done once none is left.
        const bool carriedOut = question ? now > qMax(0, before) : now < qMax(1, before);
        if (!carriedOut)
            return post(request);
        emit told(question ? QStringLiteral("Вопрос уже сохранён")
                           : QStringLiteral("Вопрос уже удалён"));
        refresh();
    });
}

void AppLogic::removeQuestion(const QString &question, Removed removed)
{
    if (!currentTest_)
        return reportFailure(
            Operation::RemoveQuestion, noTestSelected(),
            [this, question, removed] { removeQuestion(question, removed); }, Sent{});
    const QString tableName = currentTest_->tableName;
    Post request{
        Operation::RemoveQuestion,
        "removeQuestion.php",
        {{QStringLiteral("question"), question}, {QStringLiteral("tableName"), tableName}}};
    if (listOf_ == tableName) {
        for (const Question &q : questionList_)
            if (q.question == question)
                request.before << q;
        request.copiesBefore = int(request.before.size());
    }
    request.removed = std::move(removed);
    post(request);
}

void AppLogic::restoreQuestions(const Removal &removal)
{
    restoreFrom(removal, 0);
}

void AppLogic::restoreFrom(const Removal &removal, qsizetype index)
{
    if (index >= removal.gone.size())
        return;
    Post request{Operation::PostQuestion, "postQuestion.php",
                 questionFields(removal.gone[index], removal.tableName)};
    // The test's list as now known, else as it was right after the deletion.
    request.copiesBefore = knownCopies(request.fields);
    if (request.copiesBefore < 0)
        request.copiesBefore = removal.copiesLeft.value(index, -1);
    // One after another, so that they are stored in their order.
    post(request, this, [this, removal, index] { restoreFrom(removal, index + 1); });
}

void AppLogic::postQuestion(const QString &answers, const QString &comparable,
                            const QString &comparableTo, const QString &correctAnswer,
                            const QString &question, const QString &score, const QString &type)
{
    if (!currentTest_)
        return reportFailure(
            Operation::PostQuestion, noTestSelected(),
            [=, this] {
                postQuestion(answers, comparable, comparableTo, correctAnswer, question, score,
                             type);
            },
            Sent{});
    postQuestionTo(currentTest_->tableName, answers, comparable, comparableTo, correctAnswer,
                   question, score, type);
}

void AppLogic::postQuestionTo(const QString &tableName, const QString &answers,
                              const QString &comparable, const QString &comparableTo,
                              const QString &correctAnswer, const QString &question,
                              const QString &score, const QString &type)
{
    Post request{Operation::PostQuestion,
                 "postQuestion.php",
                 {{QStringLiteral("question"), question},
                  {QStringLiteral("type"), type},
                  {QStringLiteral("answers"), answers},
                  {QStringLiteral("correctAnswer"), correctAnswer},
                  {QStringLiteral("comparable"), comparable},
                  {QStringLiteral("comparableTo"), comparableTo},
                  {QStringLiteral("score"), score},
                  {QStringLiteral("tableName"), tableName}}};
    request.copiesBefore = knownCopies(request.fields);
    post(request);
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

void AppLogic::reportFailure(Operation operation, const Failure &failure, Retry retry,
                             const Sent &sent)
{
    // The values sent are never logged: only which operation failed and why.
    logFailure(operationName(operation), failure);
    Sent told = sent;
    told.operation = operation;
    emit sendFailed(operation, failure, retry, told);
}

void AppLogic::reportFailure(const Post &request, const Failure &failure, bool timedOut,
                             const QString &notDone)
{
    const QString tableName = field(request.fields, L("tableName"));
    // A new test is named by the name sent with it; a question's test as it was selected.
    QString testName = request.operation == Operation::PostTest
                           ? field(request.fields, L("testName"))
                           : testNameOf(tableName);
    if (testName.isEmpty())
        testName = tableName;
    reportFailure(request.operation, failure, [this, request] { postAgain(request); },
                  {request.operation, tableName, testName, request.fields, timedOut, notDone});
}
