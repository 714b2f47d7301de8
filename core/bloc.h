// AppLogic: the one object that talks to the test server. It remembers the selected test, owns
// that test's question list and publishes the list on a feed that the questions screen follows.
#pragma once

#include "core/data.h"
#include "core/https.h"
#include "core/records.h"
#include "core/wire.h"

#include <QJsonValue>
#include <QObject>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

// Where the server is and which certificates are trusted for it.
struct ServerConfig
{
    QUrl base;             // https://host[:port]
    QByteArray extraCaPem; // a CA trusted besides the system's, PEM; may be empty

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
};

class AppLogic : public QObject
{
    Q_OBJECT
public:
    // Operations that nobody awaits; their failures are reported by sendFailed.
    enum class Operation { PostQuestion, RemoveQuestion, PostTest, Refresh };
    Q_ENUM(Operation)

    using Retry = std::function<void()>;
    using ArrayDone = std::function<void(std::optional<RecordArray>)>;
    using Done = std::function<void(bool ok)>;

    // Makes the transport for the first request, on a worker thread: loadTransport by default.
    using TransportLoader =
        std::function<std::unique_ptr<Transport>(const QByteArray &extraCaPem, QString *error)>;

    explicit AppLogic(ServerConfig config, QObject *parent = nullptr);
    AppLogic(ServerConfig config, TransportLoader loader, QObject *parent = nullptr);

    // The instance all screens share, made on first use by the registered factory (by default
    // one built from the build-time settings). It lives until the application ends.
    static void registerFactory(std::function<AppLogic *()> factory);
    static AppLogic &shared();

    // GET getGrades.php / get_top_data.php. `done` runs with the decoded array, or nullopt when
    // the request fails, the reply is not JSON or not an array. It does not run once `receiver`
    // is destroyed.
    void getGrade(QObject *receiver, ArrayDone done);
    void getTopTestData(QObject *receiver, ArrayDone done);

    void setCurrentTestData(const QString &tableName);

    // POST getFullTestData.php; on a JSON reply starts setQuestionList with it and completes with
    // true. false when the request fails or the reply is not JSON.
    void getFullTestData(const QString &tableName, QObject *receiver, Done done);

    // Rebuilds questionList from a decoded reply and publishes it 500 ms later. Returns false,
    // publishing nothing, when `data` is not an array or one of its elements is not a question
    // record (the questions before that element stay in the list).
    bool setQuestionList(const QJsonValue &data);
    // The same for a reply read by readJsonReply: `records` holds the elements of its array, or
    // nothing when the reply held another JSON value.
    bool setQuestionList(const std::optional<RecordArray> &records);

    // Sends that are not awaited. Each refreshes the question list after its reply, except
    // postTest. A failure is reported through sendFailed.
    //
    // `removed`, when given, runs once the server has taken the deletion (a reply that is not an
    // HTTP error), with the test it was deleted from.
    void removeQuestion(const QString &question,
                        std::function<void(const QString &tableName)> removed = {});
    void postQuestion(const QString &answers, const QString &comparable,
                      const QString &comparableTo, const QString &correctAnswer,
                      const QString &question, const QString &score, const QString &type);
    // postQuestion to the test `tableName`, whatever test is selected: the same request.
    void postQuestionTo(const QString &tableName, const QString &answers, const QString &comparable,
                        const QString &comparableTo, const QString &correctAnswer,
                        const QString &question, const QString &score, const QString &type);
    void postTest(const QString &author, const QString &klass, const QString &score2,
                  const QString &score3, const QString &score4, const QString &score5,
                  const QString &tableName, const QString &testName);

    // Holds every request made from now on until releaseSends(), which sends them in order. The
    // program's start holds them until the window has its first frame. (The first request also
    // waits while the network module is loaded on a worker thread.)
    void holdSends();
    void releaseSends();

    QuestionFeed &questionListStream() { return questionListController_; }
    const std::optional<Test> &currentTest() const { return currentTest_; }
    const QList<Question> &questionList() const { return questionList_; }

signals:
    // A send or the refresh after it failed; `retry` starts the same operation again with the
    // same values.
    void sendFailed(AppLogic::Operation operation, const AppLogic::Retry &retry);

private:
    using ReplyHandler = Transport::Done;

    void send(const char *path, const std::optional<wire::FormFields> &form, QObject *receiver,
              ReplyHandler handler);
    void getArray(const char *path, QObject *receiver, ArrayDone done);
    void fetchQuestions(const QString &tableName, QObject *receiver, Done done, bool isRefresh);
    void sendAndRefresh(Operation operation, const char *path, wire::FormFields fields, Retry retry,
                        std::function<void()> taken = {});
    void sendQuestion(const QString &tableName, const QString &answers, const QString &comparable,
                      const QString &comparableTo, const QString &correctAnswer,
                      const QString &question, const QString &score, const QString &type,
                      Retry retry);
    void refresh();
    bool publishQuestionList(bool rebuilt);
    void sendWaiting();
    void prepareTransport();
    void reportFailure(Operation operation, const QString &reason, Retry retry);

    ServerConfig config_;
    TransportLoader loader_;
    std::shared_ptr<const Transport> transport_; // loaded for the first request
    QString transportError_;                     // why it could not be loaded
    bool preparingTransport_ = false;
    bool holding_ = false;
    QList<std::function<void()>> waiting_; // requests held, or waiting for transport_
    std::optional<Test> currentTest_;
    QList<Question> questionList_;
    QuestionFeed questionListController_;
};
