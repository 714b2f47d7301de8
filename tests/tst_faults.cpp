// The client against a broken or hostile server, as the teacher sees it: every fault of the table
// ends with the operation failing cleanly, with its notice, or succeeding; never with a crash, a
// frozen window or a byte sent anywhere but the configured server. How AppLogic itself reads these
// replies is in tst_applogic (fetchOutcome, untrustedServer, refreshAfterSend).
#include "client_fixture.h"
#include "compress.h"
#include "log_capture.h"
#include "screen_helpers.h"
#include "screens/home_page.h"
#include "screens/test_questions.h"
#include "screens/tests_page.h"
#include "screens/widgets.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <memory>

using Fault = FixtureResponse::Fault;

namespace {

const QString noConnection = QStringLiteral("Нет связи с сервером");
const QString unreadable = QStringLiteral("Ответ сервера не читается");
const QString loading = QStringLiteral("Загрузка...");
// The test sent is named by its title.
const QString postTestFailed = QStringLiteral("Не удалось добавить тест «Дроби»");
const QString badCertificate =
    noConnection + QStringLiteral("\nСертификат сервера не прошёл проверку");
const QString proxyRefused =
    noConnection + QStringLiteral("\nПрокси-сервер не пропустил соединение");

const QByteArray twoGrades = R"([{"user":"Иванов","class":"5А","testName":"Дроби","grade":"5"},
                                 {"user":"Петрова","class":"5Б","testName":"Дроби","grade":"4"}])";

// Sanitizer builds run several times slower; a bound on time is scaled for them.
#if defined(__SANITIZE_ADDRESS__)
constexpr int slowdown = 4;
#else
constexpr int slowdown = 1;
#endif

// How long the event loop went without turning: the longest gap between the ticks of a timer
// that asks to run every 10 ms, from the probe's start until now.
class StallProbe
{
public:
    StallProbe()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.elapsed();
            worst_ = qMax(worst_, now - last_);
            last_ = now;
        });
        clock_.start();
        timer_.start(10);
    }
    qint64 worstMs() const { return qMax(worst_, clock_.elapsed() - last_); }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 worst_ = 0;
};

// A school's proxy that lets nothing through: every request, CONNECT included, is answered 403.
class RefusingProxy : public QTcpServer
{
public:
    RefusingProxy()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    if (!socket->peek(4096).contains("\r\n\r\n"))
                        return;
                    socket->readAll();
                    socket->write("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n");
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
};

// The operations named by the client's log lines, one line each: "GetGrade failed: …".
QStringList operationsLogged(const QStringList &messages)
{
    QStringList operations;
    for (const QString &message : messages)
        if (message.startsWith(QLatin1StringView("testadmin: ")))
            operations << message.section(QLatin1Char(' '), 1, 1);
    return operations;
}

} // namespace

class TestFaults : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void faultTable_data();
    void faultTable();
    void drippingReplyKeepsWindowResponsive();
    void largeReplyIsShown();
    void brokenQuestionRecord();

private:
    ClientFixture f;
    std::unique_ptr<MyApp> app_;
    // Plain HTTP on loopback, where a redirect points: no connection may ever reach it.
    QTcpServer elsewhere_;
    RefusingProxy proxy_;
};

void TestFaults::initTestCase()
{
    QVERIFY2(TestPki::instance().ok(), qPrintable(TestPki::instance().error()));
    QVERIFY(elsewhere_.listen(QHostAddress::LocalHost, 0));
    QVERIFY(proxy_.listen(QHostAddress::LocalHost, 0));
    // No proxy but the one a row names.
    for (const char *name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        qunsetenv(name);
}

void TestFaults::cleanup()
{
    qunsetenv("https_proxy");
    app_.reset();
    f.stop();
    f.limits = {};
    QVERIFY2(!elsewhere_.hasPendingConnections(), "a connection went somewhere else");
}

void TestFaults::faultTable_data()
{
    QTest::addColumn<FixtureResponse>("response");
    // 0 trusted, 1 expired, 2 another host name, 3 unknown CA, 4 trusted behind a proxy that
    // refuses the tunnel
    QTest::addColumn<int>("identity");
    QTest::addColumn<int>("grades");        // cards shown by the grades screen; -1: it fails
    QTest::addColumn<QString>("fetchTold"); // said under the loading text when it fails
    QTest::addColumn<QString>("sendTold");  // the send's reason when it fails; empty: it is done

    const auto reply = [](Fault fault, const QByteArray &body = twoGrades, int status = 200,
                          const QByteArray &type = "application/json; charset=utf-8") {
        FixtureResponse r = FixtureResponse::json(body, status);
        r.fault = fault;
        r.contentType = type;
        return r;
    };
    FixtureResponse redirect = reply(Fault::None, "", 302);
    redirect.extraHeaders = {
        {"Location",
         "http://127.0.0.1:" + QByteArray::number(elsewhere_.serverPort()) + "/getGrades.php"}};
    const QString none;
    const QString status500 = u"Сервер ответил ошибкой (500)"_qs;
    const QByteArray html = "text/html; charset=UTF-8";

    QTest::newRow("a sound reply") << reply(Fault::None) << 0 << 2 << none << none;
    QTest::newRow("connection refused")
        << FixtureResponse() << -1 << -1 << noConnection << noConnection;
    QTest::newRow("reset before the headers")
        << reply(Fault::ResetBeforeHeaders) << 0 << -1 << noConnection << noConnection;
    QTest::newRow("reset in the body")
        << reply(Fault::ResetInBody) << 0 << -1 << noConnection << noConnection;
    QTest::newRow("cut short of its Content-Length")
        << reply(Fault::ShortBody) << 0 << -1 << noConnection << noConnection;
    QTest::newRow("invalid UTF-8 under charset=utf-8")
        << reply(Fault::None, "[{\"user\":\"\xC3\x28\"}]") << 0 << -1 << unreadable << none;
    QTest::newRow("HTML error page, status 500")
        << reply(Fault::None, "<html><body><h1>500 Internal Server Error</h1></body></html>", 500,
                 "text/html; charset=iso-8859-1")
        << 0 << -1 << status500 << status500;
    QTest::newRow("PHP warning before the JSON")
        << reply(Fault::None,
                 "<br />\n<b>Warning</b>:  Undefined array key \"x\" in <b>/var/www/getGrades.php"
                 "</b> on line <b>7</b><br />\n" +
                     twoGrades,
                 200, html)
        << 0 << -1 << unreadable << none;
    QTest::newRow("502 from nginx, PHP-FPM stopped")
        << reply(Fault::None, "<html><center><h1>502 Bad Gateway</h1></center></html>", 502, html)
        << 0 << -1 << u"Сервер ответил ошибкой (502)"_qs << u"Сервер ответил ошибкой (502)"_qs;
    QTest::newRow("504 from nginx, the script too slow")
        << reply(Fault::None, "<html><h1>504 Gateway Time-out</h1></html>", 504, html) << 0 << -1
        << u"Сервер ответил ошибкой (504)"_qs << u"Сервер ответил ошибкой (504)"_qs;
    const QString tooLarge413 =
        u"Сервер ответил ошибкой (413)\nСервер не принял запрос: слишком большой"_qs;
    QTest::newRow("413 from nginx, the request over client_max_body_size")
        << reply(Fault::None, "<html><h1>413 Request Entity Too Large</h1></html>", 413, html) << 0
        << -1 << tooLarge413 << tooLarge413;
    FixtureResponse moved = reply(Fault::None, "<html>Moved Permanently</html>", 301, html);
    moved.extraHeaders = {{"Location", "https://localhost/getGrades.php"}};
    // A send redirected is told by its status: a script may redirect once it has stored it.
    QTest::newRow("301 to another address")
        << moved << 0 << -1 << unreadable << u"Сервер ответил ошибкой (301)"_qs;
    QTest::newRow("JSON nested 10,000 deep")
        << reply(Fault::None, QByteArray(10000, '[') + QByteArray(10000, ']')) << 0 << -1
        << unreadable << none;
    QTest::newRow("redirect to plain http")
        << redirect << 0 << -1 << unreadable << u"Сервер ответил ошибкой (302)"_qs;
    FixtureResponse tooLarge = reply(Fault::None, "[]");
    tooLarge.announced = qint64(300) << 20;
    const QString silence = noConnection + u"\nСервер не ответил за 2 с"_qs;
    // A send that timed out may still have been carried out.
    const QString maybeSaved = u"\nВозможно, тест всё же сохранён"_qs;
    QTest::newRow("silent after the handshake (time-out)")
        << reply(Fault::Silent) << 0 << -1 << silence << silence + maybeSaved;
    // A byte every 100 ms never leaves two seconds without one; the whole exchange's limit ends
    // it.
    FixtureResponse drip = reply(Fault::Drip);
    drip.dripMs = 100;
    const QString tooSlow = noConnection + u"\nСервер не ответил за 4 с"_qs;
    QTest::newRow("dripping past the exchange's time")
        << drip << 0 << -1 << tooSlow << tooSlow + maybeSaved;
    QTest::newRow("300 MiB announced") << tooLarge << 0 << -1 << unreadable << unreadable;
    FixtureResponse gzip = reply(Fault::None, gzipped(twoGrades));
    gzip.extraHeaders = {{"Content-Encoding", "gzip"}};
    QTest::newRow("gzip") << gzip << 0 << 2 << none << none;
    // 16 MiB of zeros in about 16 KiB, over the limit (4 MiB here) once decoded.
    FixtureResponse bomb = reply(Fault::None, gzipped(QByteArray(1 << 20, '\0'), 16));
    bomb.extraHeaders = {{"Content-Encoding", "gzip"}};
    QTest::newRow("gzip bomb") << bomb << 0 << -1 << unreadable << unreadable;
    QTest::newRow("expired certificate")
        << reply(Fault::None) << 1 << -1 << badCertificate << badCertificate;
    QTest::newRow("certificate for another host name")
        << reply(Fault::None) << 2 << -1 << badCertificate << badCertificate;
    QTest::newRow("certificate from an unknown CA")
        << reply(Fault::None) << 3 << -1 << badCertificate << badCertificate;
    QTest::newRow("a proxy that refuses the tunnel")
        << reply(Fault::None) << 4 << -1 << proxyRefused << proxyRefused;
}

// The grades screen reads the reply, then a test is sent to the same server: each ends as the
// table says, with one line in the log for each that fails, and the requests go to the
// configured server alone.
void TestFaults::faultTable()
{
    QFETCH(FixtureResponse, response);
    QFETCH(int, identity);
    QFETCH(int, grades);
    QFETCH(QString, fetchTold);
    QFETCH(QString, sendTold);
    const TestPki &pki = TestPki::instance();
    const TestPki::Identity *identities[] = {&pki.localhost(), &pki.expired(), &pki.otherHost(),
                                             &pki.unknownCa()};
    // A silent server fails the exchange after 2 s here, not the program's 90 s, and a slow one
    // after 4 s, not 10 minutes. The replies are small: 4 MiB is their limit, not 256 MiB.
    f.limits.stall = std::chrono::seconds(2);
    f.limits.total = std::chrono::seconds(4);
    f.limits.maxReplyBytes = 4 << 20;
    QVERIFY(f.start(identities[identity == 4 ? 0 : qMax(identity, 0)]));
    // The list of tests read after a send the server took holds the test sent.
    const QByteArray stored = R"([{"tableName":"drobi","testName":"Дроби","author":"Автор",
      "class":"5А","score_for_2":"1","score_for_3":"2","score_for_4":"3","score_for_5":"4"}])";
    f.server->setHandler([response, stored](const FixtureRequest &request) {
        return request.path == "/get_top_data.php" ? FixtureResponse::json(stored) : response;
    });
    if (identity < 0)
        f.server->close(); // nothing listens on the port any more
    if (identity == 4)
        qputenv("https_proxy", "http://127.0.0.1:" + QByteArray::number(proxy_.serverPort()));
    // A refused or untrusted connection carries no request at all.
    const int requestsEach = identity == 0 ? 1 : 0;

    LogCapture log;
    HomePage *home = openHome(app_, *f.logic);
    if (grades < 0) {
        QTRY_COMPARE_WITH_TIMEOUT(home->gradesView()->failureText(), fetchTold, 10000);
        QCOMPARE(home->gradesView()->loadingText(), loading);
        QVERIFY(home->gradesView()->retryButton()->isVisible());
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(!home->gradesView()->isLoading(), 10000);
        QCOMPARE(home->gradesView()->list()->rowCount(), grades);
    }
    if (QTest::currentDataTag() == QByteArrayView("certificate from an unknown CA"))
        screenshot(app_.get(), "grades-failed-certificate");
    QVERIFY(app_->noticeText().isEmpty());
    QCOMPARE(f.server->requests().size(), requestsEach);

    // A window with no screen of its own, so that only the send's notice can show.
    app_ = std::make_unique<MyApp>(*f.logic);
    app_->push(new QWidget);
    QSignalSpy failed(f.logic.get(), &AppLogic::sendFailed);
    f.logic->postTest(u"Автор"_qs, u"5А"_qs, "1", "2", "3", "4", "drobi", u"Дроби"_qs);
    if (!sendTold.isEmpty()) {
        QTRY_COMPARE_WITH_TIMEOUT(app_->noticeText(), postTestFailed + '\n' + sendTold, 10000);
    } else {
        QVERIFY(f.server->waitForRequests(3 * requestsEach));
        QTest::qWait(300); // the list arrives and holds the test
        QVERIFY(app_->noticeText().isEmpty());
    }
    QCOMPARE(failed.size(), sendTold.isEmpty() ? 0 : 1);
    if (QTest::currentDataTag() == QByteArrayView("silent after the handshake (time-out)"))
        screenshot(app_.get(), "send-failed-time-out");
    log.restore();
    QStringList failedOperations;
    if (grades < 0)
        failedOperations << "GetGrade";
    if (!sendTold.isEmpty())
        failedOperations << "PostTest";
    QCOMPARE(operationsLogged(log.messages()), failedOperations);
    // After a send the server took, the list of tests; after any other, nothing.
    const bool taken = sendTold.isEmpty();
    QCOMPARE(f.server->requests().size(), (taken ? 3 : 2) * requestsEach);
    QVERIFY(f.server->requests().size() == 0 ||
            f.server->requests().last().path == (taken ? "/get_top_data.php" : "/postTest.php"));
}

// A server that sends its reply one byte every 100 ms: the grades screen keeps its loading text
// until the last byte, the window goes on answering the teacher, and the grades then show.
void TestFaults::drippingReplyKeepsWindowResponsive()
{
    QVERIFY(f.start());
    const QByteArray body = R"([{"user":"Иванов","grade":"5"}])"; // 36 bytes: 3.6 s
    f.server->setHandler([body](const FixtureRequest &request) {
        if (request.path != "/getGrades.php")
            return FixtureResponse::json("[]");
        FixtureResponse r = FixtureResponse::json(body);
        r.fault = Fault::Drip;
        r.dripMs = 100;
        return r;
    });
    StallProbe probe;
    QElapsedTimer clock;
    clock.start();
    HomePage *home = openHome(app_, *f.logic);

    QTest::qWait(1000);
    QCOMPARE(home->gradesView()->loadingText(), loading);
    // The teacher opens the tests screen and comes back while the grades drip in.
    home->leadingButton()->click();
    QVERIFY(qobject_cast<TestsPage *>(app_->top()));
    QTRY_COMPARE(f.server->requests().size(), 2);
    app_->pop();
    QCOMPARE(app_->top(), home);
    QTest::qWait(1000);
    QCOMPARE(home->gradesView()->loadingText(), loading);

    QTRY_VERIFY_WITH_TIMEOUT(!home->gradesView()->isLoading(), 15000);
    QVERIFY2(clock.elapsed() >= body.size() * 100 - 500,
             qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(home->gradesView()->list()->rowCount(), 1);
    QVERIFY(textsOf(home->gradesView()->list()->cardAt(0)).contains(u"Оценка: 5"_qs));
    QVERIFY(app_->noticeText().isEmpty());
    qInfo("longest event-loop stall while dripping: %lld ms", probe.worstMs());
    QVERIFY2(probe.worstMs() < 100 * slowdown, qPrintable(QString::number(probe.worstMs())));
}

// A sound reply of 20 MB: every record is there. How long the window's event loop stops while it
// arrives, is read and is shown is a figure of scripts/bench, against a reply of 10 records.
void TestFaults::largeReplyIsShown()
{
    QVERIFY(f.start());
    constexpr int records = 250000;
    QByteArray body;
    body.reserve(20 * 1024 * 1024 + 4096);
    body += '[';
    for (int i = 0; i < records; ++i) {
        if (i)
            body += ',';
        body += R"({"user":"Ученик )" + QByteArray::number(i).rightJustified(6, '0') +
                R"(","class":"5А","testName":"Дроби","grade":")" + QByteArray::number(i % 4 + 2) +
                R"("})";
    }
    body += ']';
    QVERIFY2(body.size() >= 20 * 1000 * 1000, qPrintable(QString::number(body.size())));
    f.server->setHandler([&body](const FixtureRequest &) {
        FixtureResponse r = FixtureResponse::json(body);
        r.pieceBytes = 256 * 1024;
        return r;
    });

    StallProbe probe;
    QElapsedTimer clock;
    clock.start();
    HomePage *home = openHome(app_, *f.logic);
    QTRY_VERIFY_WITH_TIMEOUT(!home->gradesView()->isLoading(), 60000 * slowdown);
    const qint64 shownAfter = clock.elapsed();
    CardList *list = home->gradesView()->list();
    QCOMPARE(list->rowCount(), records);
    QVERIFY(textsOf(list->cardAt(0)).contains(u"Ученик 000000"_qs));
    list->scrollTo(list->model()->index(list->rowCount() - 1, 0));
    QTRY_COMPARE(list->indexAt(QPoint(list->width() / 2, list->viewport()->height() - 20)).row(),
                 records - 1);
    QVERIFY(textsOf(list->cardAt(records - 1)).contains(u"Ученик 249999"_qs));
    QVERIFY(app_->noticeText().isEmpty());
    qInfo("20 MB reply: shown after %lld ms, longest event-loop stall %lld ms", shownAfter,
          probe.worstMs());
}

// A question record that cannot be read hides none of the others: it shows as «Запись не
// читается», and one whose question text can be read can be deleted by it.
void TestFaults::brokenQuestionRecord()
{
    QVERIFY(f.start());
    // The broken record goes once it has been deleted.
    auto removed = std::make_shared<bool>(false);
    f.server->setHandler([removed](const FixtureRequest &request) {
        if (request.path == "/removeQuestion.php")
            *removed = true;
        if (request.path != "/getFullTestData.php")
            return FixtureResponse::json("[]");
        const QByteArray broken =
            *removed ? QByteArray()
                     : QByteArray(R"({"question":"Сломанный?","type":"co","score":"2",)"
                                  R"("answers":"","correctAnswer":"","comparable":null,)"
                                  R"("comparableTo":""},)");
        return FixtureResponse::json(
            R"([{"question":"2+2?","type":"wr","score":"1","answers":"","correctAnswer":"4",)"
            R"("comparable":"","comparableTo":""},)" +
            broken +
            R"(7,)"
            R"({"question":"Столица?","type":"ch","score":"1","answers":"Москва, Тверь",)"
            R"("correctAnswer":"Москва","comparable":"","comparableTo":""}])");
    });
    MyApp &app = openApp(app_, *f.logic);
    f.logic->setCurrentTestData("drobi");
    f.logic->getFullTestData("drobi", &app, nullptr);
    app.push(new TestQuestions(app));
    auto *page = topAs<TestQuestions>(app);
    QTRY_VERIFY_WITH_TIMEOUT(!page->questionsView()->isLoading(), 10000);
    CardList *list = page->questionsView()->list();
    QVERIFY(list->isVisible());
    QCOMPARE(list->rowCount(), 4);
    QVERIFY(textsOf(list->cardAt(0)).contains(u"Верный ответ: [4]"_qs));
    QCOMPARE(textsOf(list->cardAt(1)), (QStringList{u"Запись не читается"_qs, u"Сломанный?"_qs}));
    QVERIFY(!list->cardAt(1).deleteButton.isEmpty());
    QCOMPARE(textsOf(list->cardAt(2)), QStringList{u"Запись не читается"_qs});
    QVERIFY(list->cardAt(2).deleteButton.isEmpty());
    QVERIFY(textsOf(list->cardAt(3)).contains(u"Варианты: [Москва, Тверь]"_qs));
    screenshot(app_.get(), "questions-broken-record");

    // Nothing to delete a record by when its question text cannot be read; the other one is
    // deleted by its text.
    list->setFocus();
    list->setCurrentIndex(list->model()->index(2, 0));
    QTest::keyClick(list, Qt::Key_Delete);
    tapDelete(list, 1);
    const auto removals = [this] {
        QList<QByteArray> bodies;
        for (const FixtureRequest &request : f.server->requests())
            if (request.path == "/removeQuestion.php")
                bodies << request.body;
        return bodies;
    };
    QTRY_COMPARE(removals().size(), 1);
    QTest::qWait(300);
    QCOMPARE(removals().size(), 1);
    QCOMPARE(removals()[0],
             QByteArray("question=%D0%A1%D0%BB%D0%BE%D0%BC%D0%B0%D0%BD%D0%BD%D1%8B%D0%B9%3F"
                        "&tableName=drobi"));
    // A record that was never read whole cannot be posted back: its notice offers no undo.
    QTRY_COMPARE(app.noticeTexts(), QStringList{u"Вопрос удалён в тесте «drobi»"_qs});
    for (QWidget *button : app.noticeButtons())
        QVERIFY(!qobject_cast<QAbstractButton *>(button) ||
                qobject_cast<QAbstractButton *>(button)->text() != u"Отменить"_qs);
}

QTEST_MAIN(TestFaults)
#include "tst_faults.moc"
