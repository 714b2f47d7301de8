// AppLogic: the one object that talks to the test server. It remembers the selected test, owns
// that test's question list and publishes the list on a feed that the questions screen follows.
#pragma once

#include "core/data.h"
#include "core/failure.h"
#include "core/net/https.h"
#include "core/reply/records.h"
#include "core/wire/wire.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// Where the server is, which certificates are trusted for it, and the limits of an exchange.
struct ServerConfig
{
    QUrl base;      // https://host[:port]
    TlsTrust trust; // the system's CAs and, when given, one trusted besides them
    ExchangeLimits limits;

    // The build-time settings: the configured host and the embedded CA if any.
    static ServerConfig fromBuild();
    // https://host, trusting the system CAs plus `extraCaPem` (PEM, may be empty).
    static ServerConfig make(const QString &host, const QByteArray &extraCaPem);
};

// The broadcast feed of question lists. A publication reaches the receivers connected at that
// moment; nothing is kept for later ones.
class QuestionFeed : public QObject
{
    Q_OBJECT
signals:
    void published(const QList<Question> &questions);
    // The selected test's list could not be fetched or rebuilt; `message` says why.
    void failed(const QString &message);
};

class AppLogic : public QObject
{
    Q_OBJECT
public:
    // Operations that nobody awaits; their failures are reported by sendFailed.
    enum class Operation { PostQuestion, RemoveQuestion, PostTest, Refresh };
    Q_ENUM(Operation)

    using Retry = std::function<void()>;

    // What a send that failed was: the test it concerns, the values sent, and what is known of
    // its outcome. Its notice names the test, and the send's form opens again with its values.
    struct Sent
    {
        Operation operation = Operation::PostQuestion;
        QString tableName; // the test the send concerns; for postTest, the test sent
        QString testName;  // that test's name as the teacher knows it
        wire::FormFields fields;
        // No reply came in time: the server may have carried it out all the same.
        bool timedOut = false;
        // The server took it but did not carry it out: what it did instead, said in place of
        // the failure's message.
        QString notDone;
    };

    // A deletion the server carried out, as the test's list shows it afterwards.
    struct Removal
    {
        QString tableName;
        QString testName;
        // The questions that went, in the list's order: every copy that had the text deleted.
        // Empty when the list before or after the deletion is not known.
        QList<Question> gone;
        // For each of `gone`, how many questions identical to it the test still held.
        QList<int> copiesLeft;
    };
    using Removed = std::function<void(const Removal &removal)>;
    // The decoded array, or nullopt and why there is none.
    using ArrayDone = std::function<void(std::optional<RecordArray> records, const Failure &why)>;
    // nullopt when the operation succeeded, otherwise why it failed.
    using Done = std::function<void(const std::optional<Failure> &failure)>;
    // A send that nobody awaits has ended; `listed`: the list of tests was read after it (a
    // postTest the server took), and testsListed told it.
    using Replied = std::function<void(bool listed)>;

    explicit AppLogic(ServerConfig config, QObject *parent = nullptr);
    ~AppLogic() override;

    // The instance all screens share, made on first use by the registered factory (by default
    // one built from the build-time settings). It lives until the application ends.
    static void registerFactory(std::function<AppLogic *()> factory);
    static AppLogic &shared();

    // GET getGrades.php / get_top_data.php. `done` runs with the decoded array, or nullopt and
    // the reason when the request fails, the reply is not JSON or not an array. It does not run
    // once `receiver` is destroyed. The reply is read off the window's thread; `done` runs on it.
    void getGrade(QObject *receiver, ArrayDone done);
    void getTopTestData(QObject *receiver, ArrayDone done);

    // `testName`, when given, is the test's name as the teacher knows it: the notices about the
    // test's questions name it (by its tableName otherwise).
    void setCurrentTestData(const QString &tableName, const QString &testName = {});
    // The name of test `tableName` as the teacher knows it, when a selection gave it; otherwise
    // the tableName itself.
    QString testNameOf(const QString &tableName) const;

    // POST getFullTestData.php; on a JSON reply starts setQuestionList with it and completes with
    // success; it fails when the request fails or the reply is not JSON. Only the selected test's
    // list is taken: when another test has been selected meanwhile, the reply is dropped and
    // `done` does not run. A list that cannot be fetched or rebuilt is told on the feed.
    void getFullTestData(const QString &tableName, QObject *receiver, Done done);

    // Rebuilds questionList from a reply read by readJsonReply and publishes it 500 ms later:
    // `records` holds the elements of its array, or nothing when the reply held another JSON
    // value. An element that is not a question record takes its place in the list as one that
    // cannot be read (Question::readable), so that one broken record hides none of the others.
    // Returns false, emptying the list and publishing nothing, when there are no records; the
    // feed then tells the failure, 500 ms later too.
    bool setQuestionList(const std::optional<RecordArray> &records);

    // Sends that are not awaited. Each refreshes the question list after its reply, except
    // postTest, after which the list of tests is read. A failure is reported through sendFailed,
    // with a retry that sends the same values to the same test; a retry first looks, once,
    // whether the server holds them already (a reply lost after they were stored), and then says
    // so instead of storing them twice. A question counts as stored when the test holds more
    // copies of it than it did when it was sent (as far as the list last fetched, and the sends
    // of it still on their way, tell); a test, when a listed test has its id and every value
    // sent that the list's record tells.
    //
    // A send the server took (a reply below 300) is checked against the list read after it: a
    // question or a test that it does not hold is reported as failed, with a retry, as «Вопрос
    // не сохранён: сервер ответил, но вопроса нет в списке теста» or «Тест не сохранён: сервер
    // ответил, но теста нет в списке». A redirect is a failure too, told by its status.
    //
    // After a deletion the server took (a reply below 300, on the first send or a retry), the
    // test's list is read again: when it still holds every copy of the question, the deletion
    // is reported as failed («Вопрос не удалён: сервер его сохранил»), with a retry; otherwise
    // `removed`, when given, runs with what went.
    void removeQuestion(const QString &question, Removed removed = {});
    // Posts back, one after another in their order, the questions a deletion removed, to the
    // test they were deleted from. Each is a postQuestion of its own, with its failure notice.
    void restoreQuestions(const Removal &removal);
    void postQuestion(const QuestionDraft &draft);
    // The same with the draft's values one by one.
    void postQuestion(const QString &answers, const QString &comparable,
                      const QString &comparableTo, const QString &correctAnswer,
                      const QString &question, const QString &score, const QString &type);
    // postQuestion to the test `tableName`, whatever test is selected: the same request, and the
    // same failure notice and retry.
    void postQuestionTo(const QString &tableName, const QuestionDraft &draft);
    // `replied` runs once the send has ended (its reply arrived, and after a reply below 300 the
    // list of tests read), or it has failed, unless `receiver` is gone by then (the send goes on
    // without it).
    void postTest(const TestDraft &draft, QObject *receiver = nullptr, Replied replied = {});
    // The same with the draft's values one by one.
    void postTest(const QString &author, const QString &klass, const QString &score2,
                  const QString &score3, const QString &score4, const QString &score5,
                  const QString &tableName, const QString &testName, QObject *receiver = nullptr,
                  Replied replied = {});

    // The sends and looks of an import of questions (QuestionImport), which awaits each one and
    // tells its failures itself: none refreshes the question list, none is reported through
    // sendFailed. `done` runs once the reply has arrived or the send has failed, with nullopt
    // when the server carried it out (a status below 300) and otherwise the failure postQuestion
    // would report, unless `receiver` is gone by then; the send goes on without it. Until its
    // reply, a question on its way counts among the copies postQuestion's sends expect, as their
    // own do.
    void postQuestionAwaited(const QString &tableName, const QuestionDraft &draft,
                             QObject *receiver, Done done);
    void postTestAwaited(const TestDraft &draft, QObject *receiver, Done done);
    // Test `tableName`'s list as the server has it now, for `done` alone: the question list and
    // the feed stay as they are, whatever test is selected. The list of tests is getTopTestData.
    void lookAtQuestions(const QString &tableName, QObject *receiver, ArrayDone done);
    // Fetches the list once, as the refresh after a send does, when `tableName` is the selected
    // test; nothing otherwise.
    void refreshIfSelected(const QString &tableName);

    // Holds every request made from now on until releaseSends(), which sends them in order. The
    // program's start holds them until the window has its first frame.
    void holdSends();
    void releaseSends();

    // How many sends of questions (posts and deletions) to test `tableName` are on their way,
    // from the request until its reply or failure; and of tests.
    int questionSendsTo(const QString &tableName) const;
    int testSends() const;

    QuestionFeed &questionListStream() { return questionListController_; }
    const std::optional<Test> &currentTest() const { return currentTest_; }
    const QList<Question> &questionList() const { return questionList_; }

signals:
    // A send or the refresh after it failed; `retry` starts the same operation again with the
    // same values.
    void sendFailed(AppLogic::Operation operation, const Failure &failure,
                    const AppLogic::Retry &retry, const AppLogic::Sent &sent);
    // Something the teacher should know that is no failure, such as a retry finding its values
    // stored already.
    void told(const QString &message);
    // The list of tests as read after a postTest or by its retry: the lists of tests show it.
    void testsListed(const RecordArray &tests);
    // A send started or ended: questionSendsTo() or testSends() changed.
    void sendsChanged();
    // A send the screen shows nothing of was carried out (its reply a success): a retry, the
    // questions of an undone deletion posted back. `message` says it to a screen reader.
    void carriedOut(const QString &message);

private:
    // Sends a request and reads its reply with `read` on the network thread; `done` then runs
    // here with what it made, unless `receiver` (this object when null) is gone.
    template <typename Reader, typename Handler>
    void send(const char *path, const std::optional<wire::FormFields> &form, QObject *receiver,
              Reader read, Handler done);
    // `operation` names it in the log when it fails.
    void getArray(const char *operation, const char *path, QObject *receiver, ArrayDone done);
    // A test's list as a fetch read it: its records, and the questions rebuilt from them when
    // every record is one. nullopt when it could not be fetched.
    struct Listing
    {
        std::optional<Failure> failure; // why there is no list
        RecordArray records;
    };
    using Listed = std::function<void(const Listing &listing)>;
    // Fetches test `tableName`'s list. `listed`, when given, runs with what came (its records
    // only with `listedRecords`), whatever test is selected by then; `done` only while that test
    // is still selected, after the list has taken the place of questionList.
    void fetchQuestions(const QString &tableName, QObject *receiver, Done done, bool isRefresh,
                        Listed listed = {}, bool listedRecords = false);
    // Fetches test `tableName`'s list for `listed` alone: questionList and the feed stay as
    // they are.
    void lookAt(const QString &tableName, Listed listed);
    // Fetches the list of tests for `listed` alone.
    void lookAtTests(Listed listed);
    // Posts `form` to `path` on this object's behalf; `done` runs with the reply, whose body is
    // not read.
    void postForm(const char *path, const wire::FormFields &form,
                  std::function<void(const HttpReply &reply)> done);
    // A send that is not awaited.
    struct Post
    {
        Operation operation;
        QString tableName;           // the test it concerns; for postTest, the test sent
        QuestionDraft question = {}; // postQuestion; removeQuestion: its question text alone
        TestDraft test = {};         // postTest
        // postQuestion: how many questions identical to the one sent the test held when it was
        // sent; -1 when that is not known. removeQuestion: how many had its text.
        int copiesBefore = -1;
        // removeQuestion: the questions that had its text when it was sent, in the list's order,
        // when the list was known; and who is told what the deletion removed.
        QList<Question> before = {};
        Removed removed = {};
        // Said by carriedOut once a success reply has come; nothing when empty.
        QString doneText = {};

        // Where it is posted, and its form fields in the order they are sent.
        const char *path() const;
        wire::FormFields fields() const;
    };
    // Sends `request`; when its reply has arrived, the question list is refreshed (after postTest,
    // the list of tests is read and checked) and `replied` runs.
    void post(const Post &request, QObject *receiver = nullptr, Replied replied = {});
    // After a postTest the server took: whether the list of tests holds it, told by testsListed.
    void checkTest(const Post &request, const QPointer<QObject> &receiver, const Replied &replied);
    // Sends `request` for an import: `done` runs with nullopt or why it failed, unless
    // `receiver` is gone; nothing is refreshed or reported.
    void postAwaited(const Post &request, QObject *receiver, Done done);
    // Sends `request` again, unless the server holds its values already.
    void postAgain(const Post &request);
    // After a question's send had its reply: the list is refreshed, and a deletion the server
    // took (`taken`) is checked against it.
    void afterSend(const Post &request, bool taken);
    // What a deletion the server took did, from the test's list after it.
    void checkRemoval(const Post &request, const Listing &after);
    // Whether a question the server took is stored, from the test's list after it.
    void checkStored(const Post &request, const Listing &after);
    void refresh();
    // The sends of a question on their way to a test, by the test and the question's values:
    // from the send until the list fetched after its reply.
    static QString sendingKey(const Post &request);
    void sendingDone(const Post &request);
    // How many questions identical to `draft` test `tableName` holds, as far as the list last
    // fetched and the sends on their way tell; -1 when its list is not known.
    int knownCopies(const QString &tableName, const QuestionDraft &draft) const;
    // Posts removal.gone from `index` on, each once the one before has had its reply.
    void restoreFrom(const Removal &removal, qsizetype index);
    // Publishes the list after the pause when it was rebuilt; tells `otherwise` on the feed when
    // it was not.
    bool publishQuestionList(bool rebuilt, const Failure &otherwise = {Failure::Kind::Unreadable, 0,
                                                                       "not a list of questions"});
    // Tells the feed, after the same pause as a publication, that the list failed.
    void publishFailure(const Failure &failure);
    void reportFailure(Operation operation, const Failure &failure, Retry retry, const Sent &sent);
    // The log's line for a send that failed: the operation and why, never the values sent.
    static void logSendFailure(Operation operation, const Failure &failure);
    // A failure of `request`, retried by postAgain.
    void reportFailure(const Post &request, const Failure &failure, bool timedOut = false,
                       const QString &notDone = {});

    ServerConfig config_;
    std::unique_ptr<HttpsClient> client_; // made for the first request
    bool holding_ = false;
    QList<std::function<void()>> waiting_; // requests held
    std::optional<Test> currentTest_;
    QHash<QString, QString> testNames_; // by tableName, as the selections named them
    QList<Question> questionList_;
    // The test whose whole list questionList is; nullopt when it holds no whole list.
    std::optional<QString> listOf_;
    QHash<QString, int> sending_; // by sendingKey
    // The sends on their way, by path and test: see questionSendsTo().
    QHash<std::pair<QString, QString>, int> underWay_;
    QuestionFeed questionListController_;
};
Q_DECLARE_METATYPE(AppLogic::Sent)
