// The client against the guide's example PHP scripts (docs/school-server/), as a school runs
// them: PHP serving the six scripts over an SQLite database, TLS in front of it (TlsFront, in
// nginx's place), and AppLogic, the client's own exchanges, sending each request to it. Skipped
// where php or its SQLite driver is not installed.
#include "core/bloc.h"
#include "pki.h"
#include "school-server/tls_front.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

// A port no one listens on now: the kernel's choice, let go at once.
quint16 freePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

bool accepts(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(200);
}

const QString testId = QStringLiteral("math_5");

TestDraft fractions()
{
    return {.testName = QStringLiteral("дроби"),
            .tableName = testId,
            .author = QStringLiteral("петров с. а."),
            .score2 = QStringLiteral("0"),
            .score3 = QStringLiteral("3"),
            .score4 = QStringLiteral("5"),
            .score5 = QStringLiteral("7"),
            .klass = QStringLiteral("5Б")};
}

// One question of each type, as the add-question form sends them.
const QList<QuestionDraft> &questions()
{
    // question, type, answers, correctAnswer, comparable, comparableTo, score
    static const QList<QuestionDraft> drafts = {
        {u"Сколько будет 1/2 + 1/4?"_qs, "wr", "", "3/4", "", "", "2"},
        {u"Какая дробь больше?"_qs, "ch", "1/2, 1/3, 1/4", "1/2", "", "", "1"},
        {u"Сопоставьте дроби и числа"_qs, "co", "", "", "1/2, 1/4", "0,5, 0,25", "3"},
    };
    return drafts;
}

} // namespace

class TestSchoolPhp : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();
    void grades();
    void testStoredThenIdTaken();
    void questionsOfEachType();
    void deletionSeenInTheNextList();

private:
    // The array a list read gave, or nullopt and the failure.
    std::optional<RecordArray> read(void (AppLogic::*get)(QObject *, AppLogic::ArrayDone),
                                    Failure *why = nullptr);
    std::optional<Failure> awaited(const std::function<void(AppLogic::Done)> &send);

    QTemporaryDir dir_;
    QProcess php_;
    std::unique_ptr<TlsFront> front_;
    std::unique_ptr<AppLogic> logic_;
    bool failed_ = false;
};

void TestSchoolPhp::initTestCase()
{
    const QString php = QStandardPaths::findExecutable(QStringLiteral("php"));
    if (php.isEmpty())
        QSKIP("php is not installed (scripts/install-deps installs php-cli)");
    QProcess modules;
    modules.start(php, {QStringLiteral("-m")});
    QVERIFY(modules.waitForFinished(30000));
    if (!modules.readAllStandardOutput().split('\n').contains("pdo_sqlite"))
        QSKIP("PHP's SQLite driver is not installed (scripts/install-deps installs php-sqlite3)");
    const TestPki &pki = TestPki::instance();
    QVERIFY2(pki.ok(), qPrintable(pki.error()));
    QVERIFY(dir_.isValid());

    // PHP's own server, plain HTTP on loopback, over a new database.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TESTADMIN_DSN"),
                       "sqlite:" + dir_.filePath(QStringLiteral("school.db")));
    php_.setProcessEnvironment(environment);
    // Its log of requests, shown when a test failed.
    php_.setProcessChannelMode(QProcess::MergedChannels);
    php_.setStandardOutputFile(dir_.filePath(QStringLiteral("php.log")));
    quint16 port = 0;
    for (int attempt = 0; attempt < 5 && port == 0; ++attempt) {
        port = freePort();
        php_.start(php, {QStringLiteral("-S"), QStringLiteral("127.0.0.1:%1").arg(port),
                         QStringLiteral("-t"), QStringLiteral(TESTADMIN_SCHOOL_SCRIPTS)});
        QVERIFY(php_.waitForStarted());
        const QDeadlineTimer deadline(10000);
        while (!accepts(port) && php_.state() == QProcess::Running && !deadline.hasExpired())
            QTest::qWait(50);
        if (php_.state() != QProcess::Running || deadline.hasExpired()) {
            php_.kill();
            php_.waitForFinished();
            port = 0; // taken meanwhile: another one
        }
    }
    QVERIFY2(port != 0, "PHP's built-in server did not start");

    front_ = std::make_unique<TlsFront>(pki.localhost().certificate, pki.localhost().key, port);
    const QString host = front_->start();
    QVERIFY(!host.isEmpty());
    logic_ = std::make_unique<AppLogic>(ServerConfig::make(host, pki.caPem()));
}

void TestSchoolPhp::cleanup()
{
    failed_ = failed_ || QTest::currentTestFailed();
}

void TestSchoolPhp::cleanupTestCase()
{
    logic_.reset();
    front_.reset();
    if (php_.state() != QProcess::NotRunning) {
        php_.terminate();
        if (!php_.waitForFinished(5000)) {
            php_.kill();
            php_.waitForFinished();
        }
    }
    QFile log(dir_.filePath(QStringLiteral("php.log")));
    if (failed_ && log.open(QIODevice::ReadOnly))
        qInfo("PHP's log:\n%s", log.readAll().constData());
}

std::optional<RecordArray>
TestSchoolPhp::read(void (AppLogic::*get)(QObject *, AppLogic::ArrayDone), Failure *why)
{
    bool done = false;
    std::optional<RecordArray> array;
    ((*logic_).*get)(this, [&](std::optional<RecordArray> records, const Failure &failure) {
        done = true;
        array = std::move(records);
        if (why)
            *why = failure;
    });
    if (!QTest::qWaitFor([&done] { return done; }, 30000))
        qWarning("no answer in 30 s");
    return array;
}

std::optional<Failure> TestSchoolPhp::awaited(const std::function<void(AppLogic::Done)> &send)
{
    bool done = false;
    std::optional<Failure> outcome;
    send([&](const std::optional<Failure> &failure) {
        done = true;
        outcome = failure;
    });
    if (!QTest::qWaitFor([&done] { return done; }, 30000))
        return Failure::serverError(0, QStringLiteral("no answer in 30 s"));
    return outcome;
}

// The grades a school's testing system wrote, with Cyrillic, read as sent.
void TestSchoolPhp::grades()
{
    std::optional<RecordArray> grades = read(&AppLogic::getGrade);
    QVERIFY(grades);
    QCOMPARE(grades->size(), 0);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "school");
        db.setDatabaseName(dir_.filePath(QStringLiteral("school.db")));
        QVERIFY(db.open());
        QSqlQuery insert(db);
        QVERIFY(insert.prepare(QStringLiteral(
            "INSERT INTO grades (student, class, test_name, grade) VALUES (?, ?, ?, ?)")));
        for (const char *value : {"Ёлкина Аня", "5А", "дроби", "5"})
            insert.addBindValue(QString::fromUtf8(value));
        QVERIFY(insert.exec());
    }
    QSqlDatabase::removeDatabase(QStringLiteral("school"));
    grades = read(&AppLogic::getGrade);
    QVERIFY(grades);
    QCOMPARE(grades->size(), 1);
    QCOMPARE(grades->text(0, QLatin1StringView("user")), u"Ёлкина Аня"_qs);
    QCOMPARE(grades->text(0, QLatin1StringView("class")), u"5А"_qs);
    QCOMPARE(grades->text(0, QLatin1StringView("testName")), u"дроби"_qs);
    QCOMPARE(grades->text(0, QLatin1StringView("grade")), u"5"_qs);
}

// A new test is in the very next list, with the points the copy form reads; its id sent again
// is refused with 409, and the test stays as it was.
void TestSchoolPhp::testStoredThenIdTaken()
{
    std::optional<Failure> failure =
        awaited([this](AppLogic::Done done) { logic_->postTestAwaited(fractions(), this, done); });
    QVERIFY2(!failure, qPrintable(failure ? failure->message() : QString()));
    std::optional<RecordArray> tests = read(&AppLogic::getTopTestData);
    QVERIFY(tests);
    QCOMPARE(tests->size(), 1);
    for (const auto &[key, value] :
         QList<std::pair<const char *, QString>>{{"tableName", testId},
                                                 {"testName", u"дроби"_qs},
                                                 {"author", u"петров с. а."_qs},
                                                 {"class", u"5Б"_qs},
                                                 {"score_for_2", "0"},
                                                 {"score_for_3", "3"},
                                                 {"score_for_4", "5"},
                                                 {"score_for_5", "7"}})
        QCOMPARE(tests->text(0, QLatin1StringView(key)), value);

    TestDraft other = fractions();
    other.testName = QStringLiteral("другой тест");
    failure = awaited([&](AppLogic::Done done) { logic_->postTestAwaited(other, this, done); });
    QVERIFY(failure);
    QCOMPARE(failure->kind, Failure::Kind::ServerError);
    QCOMPARE(failure->status, 409);
    tests = read(&AppLogic::getTopTestData);
    QVERIFY(tests);
    QCOMPARE(tests->size(), 1);
    QCOMPARE(tests->text(0, QLatin1StringView("testName")), u"дроби"_qs);
}

// Each type stored and read back: the lists split at ", ", the matching's items paired by place.
void TestSchoolPhp::questionsOfEachType()
{
    for (const QuestionDraft &draft : questions()) {
        const std::optional<Failure> failure = awaited(
            [&](AppLogic::Done done) { logic_->postQuestionAwaited(testId, draft, this, done); });
        QVERIFY2(!failure, qPrintable(draft.type + ": " + (failure ? failure->message() : "")));
    }
    logic_->setCurrentTestData(testId);
    const std::optional<Failure> failure =
        awaited([this](AppLogic::Done done) { logic_->getFullTestData(testId, this, done); });
    QVERIFY2(!failure, qPrintable(failure ? failure->message() : QString()));
    const QList<Question> &list = logic_->questionList();
    QCOMPARE(list.size(), 3);
    for (const Question &question : list)
        QCOMPARE(question.readable, Question::Readable::Whole);
    QCOMPARE(list[0].correctAnswer, QStringList{"3/4"});
    QCOMPARE(list[1].answers, (QStringList{"1/2", "1/3", "1/4"}));
    QCOMPARE(list[1].correctAnswer, QStringList{"1/2"});
    QCOMPARE(list[2].comparable, (QStringList{"1/2", "1/4"}));
    QCOMPARE(list[2].comparableTo, (QStringList{"0,5", "0,25"}));
    // Every question sent again as read gives the values it was sent with.
    for (qsizetype i = 0; i < list.size(); ++i)
        QCOMPARE(QuestionDraft::of(list[i]), questions()[i]);
}

// A deletion the scripts carried out: the client's check of the list after it finds the
// question gone, and tells no failure.
void TestSchoolPhp::deletionSeenInTheNextList()
{
    int failures = 0;
    connect(logic_.get(), &AppLogic::sendFailed, this, [&failures] { ++failures; });
    std::optional<AppLogic::Removal> removal;
    logic_->removeQuestion(questions()[1].question,
                           [&removal](const AppLogic::Removal &r) { removal = r; });
    QTRY_VERIFY_WITH_TIMEOUT(removal || failures > 0, 30000);
    QCOMPARE(failures, 0);
    QCOMPARE(removal->gone.size(), 1);
    QCOMPARE(removal->gone[0].question, questions()[1].question);
    QTRY_COMPARE_WITH_TIMEOUT(logic_->questionList().size(), 2, 30000);
    QCOMPARE(logic_->questionList()[1].question, questions()[2].question);
}

QTEST_MAIN(TestSchoolPhp)
#include "tst_school_php.moc"
