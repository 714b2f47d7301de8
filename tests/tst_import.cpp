// QuestionImport against a fixture server that keeps a bank of tests: the questions sent one at a
// time in order, a failed send or a lost reply and the resume after it, a stop, questions the
// test held before and identical questions inside one import, the copy of a test, and the list
// fetched once at the end; and a job run aside (the import goes through its lists so) that
// throws, which ends as a failure.
#include "client_fixture.h"
#include "core/net/to_window_thread.h"
#include "core/question_import.h"
#include "core/reply/reply_reader.h"
#include "core/sent_values.h"
#include "core/wire/wire.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <stdexcept>

using Fault = FixtureResponse::Fault;

namespace {

const char *const questionFields[] = {"question",   "type",         "answers", "correctAnswer",
                                      "comparable", "comparableTo", "score"};

QuestionDraft draft(const QString &text)
{
    return {text, "ch", u"да, нет"_qs, u"да"_qs, "", "", "2"};
}

QJsonObject recordOf(const QuestionDraft &question)
{
    QJsonObject record;
    for (const auto &[name, value] : question.named())
        record[name] = value;
    return record;
}

// The tests a fixture server holds, and what it does to the sends it is told to break: by the
// number of the send (1 for the first postQuestion, or postTest), "500" answers with an error
// without storing, "drop" closes the connection without storing, "lose" stores and then closes
// the connection without a reply.
struct Bank
{
    QHash<QString, QJsonArray> lists; // by tableName
    QJsonArray tests;
    QHash<int, QString> questionFaults;
    QHash<int, QString> testFaults;
    QHash<int, QString> listFaults; // by the number of the list fetched: "500" or "drop"
    int questionPosts = 0;
    int testPosts = 0;
    int listings = 0;
    QString requests; // one letter a request: Q postQuestion, T postTest, S the tests, L a list

    QStringList texts(const QString &tableName) const
    {
        QStringList texts;
        for (const QJsonValue &record : lists.value(tableName))
            texts << record[u"question"].toString();
        return texts;
    }

    FixtureResponse answer(const FixtureRequest &request)
    {
        const auto fields = wire::decodeForm(request.body).value_or(wire::FormFields{});
        const auto value = [&](const char *name) {
            for (const auto &[key, v] : fields)
                if (key == QLatin1StringView(name))
                    return v;
            return QString();
        };
        if (request.path == "/getFullTestData.php") {
            requests += 'L';
            FixtureResponse r =
                FixtureResponse::json(QJsonDocument(lists.value(value("tableName"))).toJson());
            const QString fault = listFaults.value(++listings);
            if (fault == "500")
                r = FixtureResponse::json("error", 500);
            if (fault == "drop")
                r.fault = Fault::ResetBeforeHeaders;
            return r;
        }
        if (request.path == "/get_top_data.php") {
            requests += 'S';
            return FixtureResponse::json(QJsonDocument(tests).toJson());
        }
        const bool question = request.path == "/postQuestion.php";
        requests += question ? 'Q' : 'T';
        const QString fault =
            question ? questionFaults.value(++questionPosts) : testFaults.value(++testPosts);
        if (fault == "500")
            return FixtureResponse::json("error", 500);
        if (fault != "drop") {
            if (question) {
                QJsonObject record;
                for (const char *name : questionFields)
                    record[name] = value(name);
                lists[value("tableName")].append(record);
            } else {
                tests.append(QJsonObject{{"tableName", value("tableName")},
                                         {"testName", value("testName")}});
                lists.insert(value("tableName"), {});
            }
        }
        FixtureResponse r = FixtureResponse::json("{}");
        if (fault == "drop" || fault == "lose")
            r.fault = Fault::ResetBeforeHeaders;
        return r;
    }
};

// "3:500 4:lose" into {3: "500", 4: "lose"}; with `prefix`, the items that start with it ("L2:500"
// with "L"), and the others without.
QHash<int, QString> faults(const QString &spec, const QString &prefix = {})
{
    QHash<int, QString> out;
    for (const QString &item : spec.split(u' ', Qt::SkipEmptyParts)) {
        if (item.at(0).isDigit() == prefix.isEmpty() && item.startsWith(prefix))
            out.insert(item.mid(prefix.size()).section(u':', 0, 0).toInt(), item.section(u':', 1));
    }
    return out;
}

} // namespace

class TestImport : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void copiesOfEachCountsAsCopiesOf();
    void importStoresEachQuestionOnce_data();
    void importStoresEachQuestionOnce();
    void skipLeavesOutTheFailedQuestion_data();
    void skipLeavesOutTheFailedQuestion();
    void copyPostsTheTestThenItsQuestions_data();
    void copyPostsTheTestThenItsQuestions();
    void deletedOnItsWay_data();
    void deletedOnItsWay();
    void workAsideThatThrowsFails_data();
    void workAsideThatThrowsFails();

private:
    // Starts `import` and resumes it after each stop or failure until it finishes, up to five
    // times; what each run ended with, as "finished 5", "stopped 3 of 5" or "failed 2 of 5".
    // After an end that fetches the list, the resume waits until that fetch has reached the
    // server, so that the order of the requests is known.
    QStringList runToTheEnd(QuestionImport &import, bool refreshes);

    ClientFixture f;
    Bank bank;
};

void TestImport::init()
{
    bank = {};
    QVERIFY(f.start());
    f.server->setHandler([this](const FixtureRequest &request) { return bank.answer(request); });
}

void TestImport::cleanup()
{
    f.stop();
}

QStringList TestImport::runToTheEnd(QuestionImport &import, bool refreshes)
{
    QStringList ends;
    bool ended = false;
    connect(&import, &QuestionImport::finished, this, [&](qsizetype total) {
        ends << QStringLiteral("finished %1").arg(total);
        ended = true;
    });
    connect(&import, &QuestionImport::stopped, this, [&](qsizetype stored, qsizetype total) {
        ends << QStringLiteral("stopped %1 of %2").arg(stored).arg(total);
        ended = true;
    });
    connect(&import, &QuestionImport::failed, this,
            [&](qsizetype stored, qsizetype total, const Failure &) {
                ends << QStringLiteral("failed %1 of %2").arg(stored).arg(total);
                ended = true;
            });
    import.start();
    for (int run = 0; run < 5; ++run) {
        if (!QTest::qWaitFor([&] { return ended; }, 10000)) {
            ends << "no end";
            break;
        }
        ended = false;
        if (import.running())
            ends << "running after its end";
        if (refreshes && !QTest::qWaitFor([&] { return bank.requests.endsWith('L'); }, 5000))
            ends << "no refresh";
        if (ends.last().startsWith("finished"))
            break;
        import.resume();
    }
    disconnect(&import, nullptr, this, nullptr);
    return ends;
}

void TestImport::copiesOfEachCountsAsCopiesOf()
{
    const QuestionDraft a = draft("a"), b = draft("b");
    QuestionDraft zero = draft("z"); // a member that is missing reads as "0"
    zero.comparable = "0";
    QJsonObject noComparable = recordOf(zero);
    noComparable.remove("comparable");
    QJsonObject notText = recordOf(b);
    notText["score"] = true;
    const QJsonArray array{recordOf(a), recordOf(b), notText, recordOf(a), noComparable, 5};
    const std::optional<RecordArray> records = parseRecordArray(QJsonDocument(array).toJson());
    QVERIFY(records);
    const QList<QuestionDraft> drafts{a, b, zero, draft("c"), a};
    const QList<int> each = sent_values::copiesOfEach(*records, drafts);
    QCOMPARE(each, (QList<int>{2, 1, 1, 0, 2}));
    for (qsizetype i = 0; i < drafts.size(); ++i)
        QCOMPARE(each[i], sent_values::copiesOf(*records, drafts[i]));
}

void TestImport::importStoresEachQuestionOnce_data()
{
    QTest::addColumn<QStringList>("existing"); // the test's questions before the import
    QTest::addColumn<QStringList>("questions");
    // By the number of the postQuestion: its fault (see Bank), or what happens as it arrives:
    // "stop" stops the import, "select" selects another test. "L" and the number of a list
    // fetched: its fault.
    QTest::addColumn<QString>("events");
    QTest::addColumn<QStringList>("ends");
    QTest::addColumn<QString>("requests");

    const QStringList five{"q1", "q2", "q3", "q4", "q5"};
    QTest::newRow("clean") << QStringList() << five << "" << QStringList{"finished 5"} << "LQQQQQL";
    QTest::newRow("error status on the 3rd")
        << QStringList() << five << "3:500" << QStringList{"failed 2 of 5", "finished 5"}
        << "LQQQL"
           "LQQQL";
    QTest::newRow("connection dropped on the 1st")
        << QStringList() << five << "1:drop" << QStringList{"failed 0 of 5", "finished 5"}
        << "LQL"
           "LQQQQQL";
    QTest::newRow("reply of the 3rd lost")
        << QStringList() << five << "3:lose" << QStringList{"failed 2 of 5", "finished 5"}
        << "LQQQL"
           "LQQL";
    QTest::newRow("reply of the last lost")
        << QStringList() << five << "5:lose" << QStringList{"failed 4 of 5", "finished 5"}
        << "LQQQQQL"
           "L";
    // The 2nd fails; the resume's 2nd send (the 4th post, q3) loses its reply.
    QTest::newRow("2nd fails, a lost reply after the resume")
        << QStringList() << five << "2:500 4:lose"
        << QStringList{"failed 1 of 5", "failed 2 of 5", "finished 5"}
        << "LQQL"
           "LQQL"
           "LQQL";
    QTest::newRow("stop as the 3rd is on its way")
        << QStringList() << five << "3:stop" << QStringList{"stopped 3 of 5", "finished 5"}
        << "LQQQL"
           "LQQL";
    QTest::newRow("stop as the 3rd is on its way, its reply lost")
        << QStringList() << five << "3:stop 3:lose" << QStringList{"failed 2 of 5", "finished 5"}
        << "LQQQL"
           "LQQL";
    QTest::newRow("the first look fails")
        << QStringList() << five << "L1:500" << QStringList{"failed 0 of 5", "finished 5"}
        << "L"
           "LQQQQQL";
    QTest::newRow("the resume's look fails")
        << QStringList() << five << "2:500 L3:drop"
        << QStringList{"failed 1 of 5", "failed 1 of 5", "finished 5"}
        << "LQQL"
           "L"
           "LQQQQL";
    // Each copy inside the import is sent once: the 3rd is the second "a".
    QTest::newRow("identical questions, a lost reply")
        << QStringList() << QStringList{"a", "b", "a", "a"} << "3:lose"
        << QStringList{"failed 2 of 4", "finished 4"}
        << "LQQQL"
           "LQL";
    // The copy the test held is no copy of the import's.
    QTest::newRow("held before, the first fails")
        << QStringList{"a"} << QStringList{"a", "b"} << "1:500"
        << QStringList{"failed 0 of 2", "finished 2"}
        << "LQL"
           "LQQL";
    QTest::newRow("held before, lost replies")
        << QStringList{"a", "c"} << QStringList{"a", "b", "a", "c"} << "1:lose 4:lose"
        << QStringList{"failed 0 of 4", "failed 3 of 4", "finished 4"}
        << "LQL"
           "LQQQL"
           "L";
    QTest::newRow("another test selected")
        << QStringList() << five << "2:select 3:lose" << QStringList{"failed 2 of 5", "finished 5"}
        << "LQQQ"
           "LQQ";
    QTest::newRow("nothing to send")
        << QStringList() << QStringList() << "" << QStringList{"finished 0"} << "";
}

void TestImport::importStoresEachQuestionOnce()
{
    QFETCH(QStringList, existing);
    QFETCH(QStringList, questions);
    QFETCH(QString, events);
    QFETCH(QStringList, ends);
    QFETCH(QString, requests);
    for (const QString &text : existing)
        bank.lists["t"].append(recordOf(draft(text)));
    bank.lists["other"] = {};
    bank.questionFaults = faults(events);
    bank.listFaults = faults(events, "L");
    AppLogic &logic = *f.logic;
    logic.setCurrentTestData("t");
    QList<QuestionDraft> drafts;
    for (const QString &text : questions)
        drafts << draft(text);
    QSignalSpy failed(&logic, &AppLogic::sendFailed);
    QSignalSpy published(&logic.questionListStream(), &QuestionFeed::published);
    QuestionImport import(logic, "t", drafts);
    connect(f.server.get(), &FixtureServer::requestReceived, this,
            [&](const FixtureRequest &request) {
                if (request.path != "/postQuestion.php")
                    return;
                const int post = bank.questionPosts + 1; // the bank has not counted it yet
                if (events.contains(QStringLiteral("%1:stop").arg(post)))
                    import.stop();
                if (events.contains(QStringLiteral("%1:select").arg(post)))
                    logic.setCurrentTestData("other");
            });
    QList<qsizetype> progress;
    connect(&import, &QuestionImport::progressed, this, [&](qsizetype stored, qsizetype total) {
        progress << stored;
        QCOMPARE(total, questions.size());
    });
    const bool refreshes = !events.contains("select") && !questions.isEmpty();
    QCOMPARE(runToTheEnd(import, refreshes), ends);
    // Each question once, in order, after what the test held; to it alone.
    QCOMPARE(bank.texts("t"), existing + questions);
    QCOMPARE(bank.texts("other"), QStringList());
    QCOMPARE(bank.requests, requests);
    QCOMPARE(import.stored(), questions.size());
    QVERIFY(std::is_sorted(progress.begin(), progress.end()));
    QCOMPARE(progress.value(progress.size() - 1, 0), questions.size());
    // The feed has the whole list from the fetch at the end, when the test is still selected.
    if (refreshes) {
        const auto shown = [&] {
            QStringList texts;
            if (!published.isEmpty())
                for (const Question &q : published.last()[0].value<QList<Question>>())
                    texts << q.question;
            return texts;
        };
        QTRY_COMPARE(shown(), existing + questions);
    }
    // The import tells its failures itself: no send's notice.
    QCOMPARE(failed.size(), 0);
}

void TestImport::skipLeavesOutTheFailedQuestion_data()
{
    QTest::addColumn<QStringList>("questions");
    QTest::addColumn<QString>("events"); // the faults (see Bank), the first of which ends a run
    QTest::addColumn<bool>("canSkip");   // after that run
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QString>("requests");

    const QStringList five{"q1", "q2", "q3", "q4", "q5"};
    QTest::newRow("the 3rd refused")
        << five << "3:500" << true << QStringList{"q1", "q2", "q4", "q5"}
        << "LQQQL"
           "LQQL";
    QTest::newRow("the last refused")
        << five << "5:500" << true << QStringList{"q1", "q2", "q3", "q4"} << "LQQQQQL";
    // Stored after all: it stays, and the rest go once each.
    QTest::newRow("the 3rd's reply lost") << five << "3:lose" << true << five
                                          << "LQQQL"
                                             "LQQL";
    QTest::newRow("identical questions, the first's reply lost")
        << QStringList{"a", "b", "a"} << "1:lose" << true << QStringList{"a", "b", "a"}
        << "LQL"
           "LQQL";
    // Not a question's send: nothing to leave out, and the import carries on whole.
    QTest::newRow("the first look fails") << five << "L1:500" << false << five
                                          << "L"
                                             "LQQQQQL";
}

// «Пропустить»: the question whose send failed is left out, the others go once each.
void TestImport::skipLeavesOutTheFailedQuestion()
{
    QFETCH(QStringList, questions);
    QFETCH(QString, events);
    QFETCH(bool, canSkip);
    QFETCH(QStringList, stored);
    QFETCH(QString, requests);
    bank.lists["t"] = {};
    bank.questionFaults = faults(events);
    bank.listFaults = faults(events, "L");
    f.logic->setCurrentTestData("t");
    QList<QuestionDraft> drafts;
    for (const QString &text : questions)
        drafts << draft(text);
    QuestionImport import(*f.logic, "t", drafts);
    QSignalSpy failed(&import, &QuestionImport::failed);
    QSignalSpy finished(&import, &QuestionImport::finished);
    import.start();
    QVERIFY(failed.wait(10000));
    QCOMPARE(import.canSkip(), canSkip);
    import.skip();
    if (!canSkip) {
        QVERIFY(!import.running());
        QCOMPARE(import.leftOut(), 0);
        import.resume();
    }
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
    const qsizetype leftOut = canSkip ? 1 : 0;
    QCOMPARE(finished.last()[0].value<qsizetype>(), questions.size() - leftOut);
    QCOMPARE(import.leftOut(), leftOut);
    QCOMPARE(import.total(), questions.size() - leftOut);
    QCOMPARE(failed.size(), 1);
    QVERIFY(!import.canSkip());
    QCOMPARE(bank.texts("t"), stored);
    QTRY_COMPARE(bank.requests, requests); // the list's fetch at the end comes after it
}

void TestImport::copyPostsTheTestThenItsQuestions_data()
{
    // By the number of the postTest, and of the postQuestion: its fault (see Bank).
    QTest::addColumn<QString>("testFaults");
    QTest::addColumn<QString>("questionFaults");
    QTest::addColumn<QStringList>("ends");
    QTest::addColumn<QString>("requests");

    QTest::newRow("clean") << ""
                           << "" << QStringList{"finished 3"} << "TLLQQQ";
    QTest::newRow("the test's post fails") << "1:500"
                                           << "" << QStringList{"failed 0 of 0", "finished 3"}
                                           << "T"
                                              "STLLQQQ";
    QTest::newRow("the test's reply lost") << "1:lose"
                                           << "" << QStringList{"failed 0 of 0", "finished 3"}
                                           << "T"
                                              "SLLQQQ";
    QTest::newRow("a question's reply lost")
        << ""
        << "2:lose" << QStringList{"failed 1 of 3", "finished 3"}
        << "TLLQQ"
           "LQ";
    QTest::newRow("a question fails") << ""
                                      << "1:drop" << QStringList{"failed 0 of 3", "finished 3"}
                                      << "TLLQ"
                                         "LQQQ";
}

void TestImport::copyPostsTheTestThenItsQuestions()
{
    QFETCH(QString, testFaults);
    QFETCH(QString, questionFaults);
    QFETCH(QStringList, ends);
    QFETCH(QString, requests);
    QJsonObject broken = recordOf(draft("broken"));
    broken["answers"] = QJsonArray{"a", "b"};
    bank.lists["src"] = {recordOf(draft("x")), recordOf(draft("y")), broken, recordOf(draft("z"))};
    bank.tests = {QJsonObject{{"tableName", "src"}}};
    bank.testFaults = faults(testFaults);
    bank.questionFaults = faults(questionFaults);
    f.logic->setCurrentTestData("src");
    const TestDraft test{u"Копия"_qs, "new", "a", "2", "3", "4", "5", u"5Б"_qs};
    QuestionImport copy(*f.logic, "src", test);
    QCOMPARE(copy.tableName(), QString("new"));
    QList<std::pair<qsizetype, qsizetype>> progress;
    connect(&copy, &QuestionImport::progressed, this, [&](qsizetype stored, qsizetype total) {
        progress.append({stored, total});
    });
    QCOMPARE(runToTheEnd(copy, false), ends);
    QCOMPARE(bank.requests, requests);
    // The test once, with the values given; then the questions that could be read, in order.
    QCOMPARE(bank.tests.size(), 2);
    QCOMPARE(bank.tests[1][u"testName"].toString(), test.testName);
    QCOMPARE(bank.texts("new"), (QStringList{"x", "y", "z"}));
    QCOMPARE(bank.texts("src"), (QStringList{"x", "y", "broken", "z"}));
    QCOMPARE(copy.skipped(), 1);
    QCOMPARE(progress.first(), (std::pair<qsizetype, qsizetype>(0, 3)));
    QCOMPARE(progress.last(), (std::pair<qsizetype, qsizetype>(3, 3)));
    for (const FixtureRequest &request : f.server->requests())
        if (request.path == "/postTest.php")
            QCOMPARE(request.body, wire::encodeForm(test.fields()));
}

void TestImport::deletedOnItsWay_data()
{
    QTest::addColumn<QByteArray>("path"); // deleted as this request arrives
    QTest::addColumn<int>("before");      // after this many posts
    QTest::addColumn<QStringList>("stored");
    QTest::newRow("a send") << QByteArray("/postQuestion.php") << 1 << QStringList{"a", "b"};
    QTest::newRow("the look") << QByteArray("/getFullTestData.php") << 0 << QStringList();
}

void TestImport::deletedOnItsWay()
{
    QFETCH(QByteArray, path);
    QFETCH(int, before);
    QFETCH(QStringList, stored);
    bank.lists["t"] = {};
    f.logic->setCurrentTestData("t");
    QPointer<QuestionImport> import =
        new QuestionImport(*f.logic, "t", {draft("a"), draft("b"), draft("c")}, f.logic.get());
    connect(f.server.get(), &FixtureServer::requestReceived, this,
            [&](const FixtureRequest &request) {
                if (request.path == path && bank.questionPosts == before)
                    delete import;
            });
    import->start();
    QTRY_VERIFY(!import);
    // What is on its way goes on, nothing follows it, and AppLogic sends on.
    QVERIFY(!QTest::qWaitFor([&] { return bank.questionPosts > before + 1; }, 300));
    QCOMPARE(bank.texts("t"), stored);
    f.logic->postQuestion(draft("d"));
    QTRY_COMPARE(bank.texts("t"), stored + QStringList{"d"});
}

void TestImport::workAsideThatThrowsFails_data()
{
    QTest::addColumn<int>("throws"); // 0: nothing, 1: std::bad_alloc, 2: std::runtime_error
    QTest::addColumn<QString>("ends");
    QTest::newRow("returns") << 0 << u"handled 7"_qs;
    QTest::newRow("out of memory") << 1 << u"failed"_qs;
    QTest::newRow("another exception") << 2 << u"failed"_qs;
}

// Work run aside that throws ends in the caller's failure, once, on the window's thread, and
// never in silence; work that returns ends in its handler.
void TestImport::workAsideThatThrowsFails()
{
    QFETCH(int, throws);
    QFETCH(QString, ends);
    QStringList ended;
    QThread *const window = QThread::currentThread();
    bool onWindowThread = true;
    runAside(
        this,
        [throws] {
            if (throws == 1)
                throw std::bad_alloc();
            if (throws == 2)
                throw std::runtime_error("broken");
            return 7;
        },
        [&](int result) {
            onWindowThread = onWindowThread && QThread::currentThread() == window;
            ended << u"handled %1"_qs.arg(result);
        },
        [&] {
            onWindowThread = onWindowThread && QThread::currentThread() == window;
            ended << u"failed"_qs;
        });
    QTRY_COMPARE(ended, QStringList{ends});
    QTest::qWait(50);
    QCOMPARE(ended, QStringList{ends}); // once
    QVERIFY(onWindowThread);
}

QTEST_MAIN(TestImport)
#include "tst_import.moc"
