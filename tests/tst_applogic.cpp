// AppLogic against a local HTTPS fixture server: the requests it makes, how it reads replies,
// the certificates it trusts, its limits and proxies, the question-list feed, and the sends that
// nobody awaits.
#include "client_fixture.h"
#include "compress.h"
#include "connect_proxy.h"
#include "core/net/to_window_thread.h"
#include "core/reply/reply_reader.h"
#include "core/sent_values.h"
#include "core/wire/wire.h"
#include "json_reference.h"
#include "log_capture.h"
#include "stored_record.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <algorithm>

using Fault = FixtureResponse::Fault;

namespace {

const QByteArray twoQuestions = R"([
  {"question":"2+2?","type":"wr","score":"1","answers":"","correctAnswer":"4",
   "comparable":"","comparableTo":""},
  {"question":"Столица?","type":"ch","score":"2","answers":"Москва, Тверь, ","correctAnswer":"Москва",
   "comparable":"","comparableTo":""}])";

struct Outcome
{
    bool called = false;
    std::optional<RecordArray> records;
    Failure failure;

    // A completion that records here what the fetch ended with.
    AppLogic::ArrayDone recorder()
    {
        return [this](std::optional<RecordArray> r, const Failure &why) {
            called = true;
            records = std::move(r);
            failure = why;
        };
    }
};

const QString noConnection = u"Нет связи с сервером"_qs;
const QString unreadable = u"Ответ сервера не читается"_qs;
QString serverError(int status)
{
    return u"Сервер ответил ошибкой (%1)"_qs.arg(status);
}

// Sets environment variables for as long as it lives, and puts back what was there.
class EnvironmentChange
{
public:
    explicit EnvironmentChange(const QList<std::pair<const char *, QByteArray>> &values)
    {
        for (const auto &[name, value] : values) {
            saved_.append({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
        }
    }
    ~EnvironmentChange()
    {
        for (const Saved &saved : saved_) {
            if (saved.wasSet)
                qputenv(saved.name, saved.value);
            else
                qunsetenv(saved.name);
        }
    }
    EnvironmentChange(const EnvironmentChange &) = delete;
    EnvironmentChange &operator=(const EnvironmentChange &) = delete;

private:
    struct Saved
    {
        const char *name;
        QByteArray value;
        bool wasSet;
    };
    QList<Saved> saved_;
};

QJsonObject questionRecord(const QString &text)
{
    return {{"question", text},     {"type", "wr"},     {"score", "1"},      {"answers", ""},
            {"correctAnswer", "x"}, {"comparable", ""}, {"comparableTo", ""}};
}

} // namespace

class TestAppLogic : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void requests_data();
    void requests();
    void eachRequestOnItsOwnConnection();
    void fetchOutcome_data();
    void fetchOutcome();
    void refusedConnection();
    void untrustedServer_data();
    void untrustedServer();
    void trustedSet_data();
    void trustedSet();
    void timeOut_data();
    void timeOut();
    void replyOverLimit_data();
    void replyOverLimit();
    void proxyFromEnvironment_data();
    void proxyFromEnvironment();
    void repliesComeOnTheWindowThreadInTheOrderTheyComplete();
    void longWorkAsideLeavesQtsPoolFree();

    void publishesAfterPause();
    void lateSubscriberGetsNothing();
    void overlappingRebuildsPublishLaterContentTwice();
    void nonArrayEmptiesListAndTellsTheFeed();
    void brokenRecordKeepsItsPlace();
    void getFullTestDataFailure_data();
    void getFullTestDataFailure();

    void refreshAfterSend_data();
    void refreshAfterSend();
    void failedRefreshIsTold();
    void noSelectedTestSendsNothing();
    void retrySendsSameValues();
    void retryFindsWhatWasCarriedOut_data();
    void retryFindsWhatWasCarriedOut();
    void retryCountsCopies_data();
    void retryCountsCopies();
    void sentValuesTellWhatWasCarriedOut_data();
    void sentValuesTellWhatWasCarriedOut();
    void sharedInstanceIsMadeOnce();
    void receiverDestroyedDropsItsExchange();
    void destroyedWithRequestsOnTheirWay();
    void heldRequestsWaitForRelease();

private:
    void getGrade(Outcome &outcome) { f.logic->getGrade(this, outcome.recorder()); }
    // A grades fetch and a send to the server `logic` names: whether each failed, and the log.
    // Waits for the fetch's outcome and the send's failure or, unless `failing`, for both
    // requests to be at the fixture server; then gives the replies time to come back.
    struct Failures
    {
        bool fetchFailed = false;
        bool sendFailed = false;
        QStringList logged;
        QString fetchTold; // what the teacher is told of the fetch's failure
    };
    Failures fetchAndSend(AppLogic &logic, bool failing);
    // Waits up to `ms` for a request to `path` to reach the server; true when none came.
    bool noRequestTo(const QByteArray &path, int ms);

    ClientFixture f;
};

bool TestAppLogic::noRequestTo(const QByteArray &path, int ms)
{
    bool came = false;
    const QMetaObject::Connection watch = connect(
        f.server.get(), &FixtureServer::requestReceived, this,
        [&came, &path](const FixtureRequest &request) { came = came || request.path == path; });
    const bool cameInTime = QTest::qWaitFor([&came] { return came; }, ms);
    disconnect(watch);
    return !cameInTime;
}

void TestAppLogic::init()
{
    QVERIFY(f.start());
}

void TestAppLogic::cleanup()
{
    f.stop();
}

void TestAppLogic::requests_data()
{
    QTest::addColumn<int>("operation");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("getGrade") << 0 << QByteArray("GET") << QByteArray("/getGrades.php")
                              << QByteArray();
    QTest::newRow("getTopTestData")
        << 1 << QByteArray("GET") << QByteArray("/get_top_data.php") << QByteArray();
    QTest::newRow("getFullTestData")
        << 2 << QByteArray("POST") << QByteArray("/getFullTestData.php")
        << QByteArray("tableName=%D0%A2+1%2B1");
    QTest::newRow("postQuestion")
        << 3 << QByteArray("POST") << QByteArray("/postQuestion.php")
        << QByteArray("question=Q%26A%3D%3F&type=ch&answers=a%2C+b&correctAnswer=b&comparable="
                      "&comparableTo=&score=5&tableName=%D0%A2+1%2B1");
    QTest::newRow("removeQuestion") << 4 << QByteArray("POST") << QByteArray("/removeQuestion.php")
                                    << QByteArray("question=Q%26A%3D%3F&tableName=%D0%A2+1%2B1");
    QTest::newRow("postTest") << 5 << QByteArray("POST") << QByteArray("/postTest.php")
                              << QByteArray("testName=t&tableName=id&author=a&score2=2&score3=3"
                                            "&score4=4&score5=&class=5%D0%91");
    // A body of a few megabytes, over the size from which libcurl would ask to be told to go on
    // (Expect: 100-continue).
    QTest::newRow("postQuestion, a long question")
        << 6 << QByteArray("POST") << QByteArray("/postQuestion.php")
        << QByteArray("question=" + QByteArray(3 << 20, 'q') +
                      "&type=wr&answers=&correctAnswer=4&comparable=&comparableTo=&score=1"
                      "&tableName=%D0%A2+1%2B1");
}

void TestAppLogic::requests()
{
    QFETCH(int, operation);
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, body);
    AppLogic &logic = *f.logic;
    logic.setCurrentTestData(u"Т 1+1"_qs);
    switch (operation) {
    case 0:
        logic.getGrade(this, [](auto, auto) {});
        break;
    case 1:
        logic.getTopTestData(this, [](auto, auto) {});
        break;
    case 2:
        logic.getFullTestData(u"Т 1+1"_qs, this, [](auto) {});
        break;
    case 3:
        logic.postQuestion("a, b", "", "", "b", "Q&A=?", "5", "ch");
        break;
    case 4:
        logic.removeQuestion("Q&A=?");
        break;
    case 5:
        logic.postTest("a", u"5Б"_qs, "2", "3", "4", "", "id", "t");
        break;
    case 6:
        logic.postQuestion("", "", "", "4", QString(3 << 20, u'q'), "1", "wr");
        break;
    }
    QVERIFY(f.server->waitForRequests(1, 20000));
    const FixtureRequest &request = f.server->requests().first();
    QCOMPARE(request.method, method);
    QCOMPARE(request.path, path);
    QCOMPARE(request.version, QByteArray("HTTP/1.1"));
    QCOMPARE(request.body, body);
    // These headers and no other: no Accept, no Expect, no cookie, no credentials.
    const QByteArrayList headers = method == "POST"
                                       ? QByteArrayList{"accept-encoding", "content-length",
                                                        "content-type", "host", "user-agent"}
                                       : QByteArrayList{"accept-encoding", "host", "user-agent"};
    QCOMPARE(request.headers.keys(), headers);
    // Compressed replies are welcome, in the codings every web server offers.
    const QByteArrayList codings = request.headers.value("accept-encoding").split(',');
    for (const char *coding : {"gzip", "deflate"})
        QVERIFY2(std::any_of(codings.begin(), codings.end(),
                             [coding](const QByteArray &c) { return c.trimmed() == coding; }),
                 request.headers.value("accept-encoding").constData());
    if (method == "POST") {
        QCOMPARE(request.headers.value("content-type"),
                 QByteArray("application/x-www-form-urlencoded; charset=utf-8"));
        QCOMPARE(request.headers.value("content-length"), QByteArray::number(body.size()));
        QVERIFY(wire::decodeForm(request.body));
    }
    QCOMPARE(request.headers.value("host"), f.host.toUtf8());
    // The program and the build's version, 1.0.<number of commits>.
    const QByteArray userAgent = request.headers.value("user-agent");
    QVERIFY2(QRegularExpression(QStringLiteral("^testadmin/1\\.0\\.[0-9]+$"))
                 .match(QString::fromLatin1(userAgent))
                 .hasMatch(),
             userAgent.constData());
}

void TestAppLogic::eachRequestOnItsOwnConnection()
{
    // The server keeps every connection open and sets a cookie: neither comes back.
    f.server->setHandler([](const FixtureRequest &) {
        FixtureResponse r;
        r.extraHeaders = {{"Set-Cookie", "session=1"}, {"Connection", "keep-alive"}};
        return r;
    });
    for (int i = 1; i <= 3; ++i) {
        Outcome outcome;
        getGrade(outcome);
        QTRY_VERIFY(outcome.called);
        QVERIFY(outcome.records);
    }
    f.logic->setCurrentTestData("t");
    f.logic->removeQuestion("q"); // and the refresh after it: two more requests
    QVERIFY(f.server->waitForRequests(5));
    QCOMPARE(f.server->connectionsAccepted(), 5);
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(f.server->requests()[i].connection, i + 1);
        QVERIFY(!f.server->requests()[i].headers.contains("cookie"));
    }
}

void TestAppLogic::fetchOutcome_data()
{
    QTest::addColumn<FixtureResponse>("response");
    QTest::addColumn<int>("size");          // -1: the operation fails
    QTest::addColumn<QString>("firstUser"); // or, when it fails, what the teacher is told
    auto json = [](const QByteArray &body, const QByteArray &type, int status = 200) {
        FixtureResponse r = FixtureResponse::json(body, status);
        r.contentType = type;
        return r;
    };
    auto fault = [](Fault kind) {
        FixtureResponse r = FixtureResponse::json(R"([{"user":"a"},{"user":"b"}])");
        r.fault = kind;
        return r;
    };
    const QByteArray cyrillic = R"([{"user":"Иванов"}])";
    const QByteArray utf8 = "application/json; charset=utf-8";
    const QByteArray html = "text/html; charset=utf-8";
    QTest::newRow("array") << json(R"([{"user":"a"},{"user":"b"}])", utf8) << 2 << "a";
    QTest::newRow("empty array") << json("[]", utf8) << 0 << "";
    QTest::newRow("array with HTTP 500") << json(R"([{"user":"a"}])", utf8, 500) << 1 << "a";
    QTest::newRow("object") << json(R"({"user":"a"})", utf8) << -1 << unreadable;
    QTest::newRow("html error page")
        << json("<html>Error</html>", "text/html", 500) << -1 << serverError(500);
    QTest::newRow("502 from a stopped PHP-FPM")
        << json("<html><h1>502 Bad Gateway</h1></html>", html, 502) << -1 << serverError(502);
    QTest::newRow("504 after the script's time") << json("", html, 504) << -1 << serverError(504);
    QTest::newRow("a PHP warning before the JSON")
        << json("<br />\n<b>Warning</b>:  Undefined variable $x in <b>/var/www/getGrades.php"
                "</b> on line <b>4</b><br />\n[{\"user\":\"a\"}]",
                "text/html; charset=UTF-8")
        << -1 << unreadable;
    QTest::newRow("empty body") << json("", utf8) << -1 << unreadable;
    QTest::newRow("invalid utf-8") << json("[\"\xFF\"]", utf8) << -1 << unreadable;
    QTest::newRow("high byte under us-ascii")
        << json("[\"caf\xE9\"]", "application/json; charset=us-ascii") << -1 << unreadable;
    QTest::newRow("json without charset") << json(cyrillic, "application/json") << 1 << "Иванов";
    // No charset named: UTF-8 when the body is UTF-8, whatever the media type; else Latin-1.
    QTest::newRow("text without charset, utf-8 body")
        << json(cyrillic, "text/plain") << 1 << u"Иванов"_qs;
    QTest::newRow("text/html without charset, utf-8 body")
        << json(cyrillic, "text/html") << 1 << u"Иванов"_qs;
    QTest::newRow("text/html without charset, latin-1 body")
        << json("[{\"user\":\"caf\xE9\"}]", "text/html") << 1 << "café";
    QTest::newRow("utf-8 body under charset=iso-8859-1")
        << json(cyrillic, "text/html; charset=iso-8859-1") << 1 << QString::fromLatin1(R"(Иванов)");
    QTest::newRow("no content-type") << json(R"([{"user":"caf\u00e9"}])", "") << 1 << "café";
    QTest::newRow("deeply nested")
        << json(QByteArray(10000, '[') + QByteArray(10000, ']'), utf8) << -1 << unreadable;
    FixtureResponse redirect = json("", utf8, 302);
    redirect.extraHeaders = {{"Location", "http://127.0.0.1:1/getGrades.php"}};
    QTest::newRow("redirect to http is not followed") << redirect << -1 << unreadable;
    FixtureResponse moved = json("<html>Moved</html>", html, 301);
    moved.extraHeaders = {{"Location", "https://127.0.0.1:1/getGrades.php"}};
    QTest::newRow("301") << moved << -1 << unreadable;
    // A charset the header names is read as such where the platform knows it.
    QTest::newRow("windows-1251") << json("[{\"user\":\"\xC8\xE2\xE0\xED\xEE\xE2\"}]",
                                          "text/html; charset=windows-1251")
                                  << 1 << "Иванов";
    QTest::newRow("KOI8-R") << json("[{\"user\":\"\xE9\xD7\xC1\xCE\xCF\xD7\"}]",
                                    "application/json; charset=KOI8-R")
                            << 1 << "Иванов";
    QTest::newRow("a byte with no character in the charset named")
        << json("[{\"user\":\"\xAE\"}]", "text/plain; charset=iso-8859-7") << -1 << unreadable;
    QTest::newRow("a charset name the platform does not know: latin-1")
        << json("[{\"user\":\"caf\xE9\"}]", "text/plain; charset=x-no-such-charset") << 1 << "café";
    // Compressed, as a web server sends it when asked.
    const QByteArray twoUsers = R"([{"user":"Иванов"},{"user":"b"}])";
    FixtureResponse gzip = json(gzipped(twoUsers), utf8);
    gzip.extraHeaders = {{"Content-Encoding", "gzip"}};
    FixtureResponse deflate = json(deflated(twoUsers), utf8);
    deflate.extraHeaders = {{"Content-Encoding", "deflate"}};
    FixtureResponse corrupt = json(gzipped(twoUsers).replace(12, 8, "garbage!"), utf8);
    corrupt.extraHeaders = {{"Content-Encoding", "gzip"}};
    QTest::newRow("gzip") << gzip << 2 << "Иванов";
    QTest::newRow("deflate") << deflate << 2 << "Иванов";
    QTest::newRow("gzip that does not decode") << corrupt << -1 << unreadable;
    QTest::newRow("reset before headers") << fault(Fault::ResetBeforeHeaders) << -1 << noConnection;
    QTest::newRow("reset in body") << fault(Fault::ResetInBody) << -1 << noConnection;
    QTest::newRow("body short of its length") << fault(Fault::ShortBody) << -1 << noConnection;
}

void TestAppLogic::fetchOutcome()
{
    QFETCH(FixtureResponse, response);
    QFETCH(int, size);
    QFETCH(QString, firstUser);
    f.server->setHandler([response](const FixtureRequest &) { return response; });
    for (bool grades : {true, false}) {
        Outcome outcome;
        if (grades)
            f.logic->getGrade(this, outcome.recorder());
        else
            f.logic->getTopTestData(this, outcome.recorder());
        QTRY_VERIFY_WITH_TIMEOUT(outcome.called, 10000);
        QCOMPARE(outcome.records.has_value(), size >= 0);
        if (size > 0) {
            QCOMPARE(outcome.records->size(), size);
            QCOMPARE(outcome.records->text(0, QLatin1StringView("user")), firstUser);
        }
        if (size < 0)
            QCOMPARE(outcome.failure.message(), firstUser);
    }
    QCOMPARE(f.server->requests().size(), 2); // nothing followed a redirect
}

void TestAppLogic::refusedConnection()
{
    const quint16 port = f.server->serverPort();
    f.server->close();
    Outcome outcome;
    getGrade(outcome);
    QTRY_VERIFY(outcome.called);
    QVERIFY(!outcome.records);
    QCOMPARE(outcome.failure.message(), noConnection);
    QVERIFY(port > 0);
}

void TestAppLogic::untrustedServer_data()
{
    QTest::addColumn<int>("which");
    QTest::newRow("unknown CA") << 0;
    QTest::newRow("another host name") << 1;
    QTest::newRow("expired") << 2;
}

void TestAppLogic::untrustedServer()
{
    QFETCH(int, which);
    const TestPki &pki = TestPki::instance();
    const TestPki::Identity *identity[] = {&pki.unknownCa(), &pki.otherHost(), &pki.expired()};
    f.stop();
    QVERIFY(f.start(identity[which]));
    Outcome outcome;
    getGrade(outcome);
    QTRY_VERIFY_WITH_TIMEOUT(outcome.called, 10000);
    QVERIFY(!outcome.records);
    QCOMPARE(outcome.failure.message(),
             noConnection + u"\nСертификат сервера не прошёл проверку"_qs);
    f.logic->setCurrentTestData("t");
    QSignalSpy failed(f.logic.get(), &AppLogic::sendFailed);
    f.logic->postTest("a", "b", "c", "d", "e", "f", "g", "h");
    QTRY_COMPARE(failed.size(), 1);
    QCOMPARE(f.server->requests().size(), 0); // not a byte of a request crossed
}

TestAppLogic::Failures TestAppLogic::fetchAndSend(AppLogic &logic, bool failing)
{
    Failures failures;
    LogCapture log;
    QSignalSpy failed(&logic, &AppLogic::sendFailed);
    Outcome outcome;
    const qsizetype before = f.server->requests().size();
    // The send is followed by the list of tests, which holds it.
    const FixtureServer::Handler handler = f.server->handler();
    f.server->setHandler([handler](const FixtureRequest &request) {
        return request.path == "/get_top_data.php"
                   ? FixtureResponse::json(R"([{"tableName":"g","testName":"h","author":"a",
                       "class":"b","score_for_2":"c","score_for_3":"d","score_for_4":"e",
                       "score_for_5":"f"}])")
                   : handler(request);
    });
    logic.getGrade(this, outcome.recorder());
    logic.postTest("a", "b", "c", "d", "e", "f", "g", "h");
    // Bounded well past the limits of the exchange, and past the slowest handshake.
    const bool ended = QTest::qWaitFor(
        [&] {
            return outcome.called &&
                   (!failed.isEmpty() || (!failing && f.server->requests().size() >= before + 3));
        },
        30000);
    if (ended)
        failed.wait(300); // a second failure would come by now
    log.restore();
    failures.fetchFailed = !outcome.records;
    failures.fetchTold = outcome.failure.message();
    failures.sendFailed = failed.size() == 1 && failed[0][0].value<AppLogic::Operation>() ==
                                                    AppLogic::Operation::PostTest;
    failures.logged = log.messages();
    return failures;
}

void TestAppLogic::trustedSet_data()
{
    QTest::addColumn<int>("identity");         // 0 signed by the embedded CA, 1 by the other CA
    QTest::addColumn<bool>("embedded");        // the test CA is embedded
    QTest::addColumn<bool>("otherCaInSystem"); // the system's CAs are a folder with the other CA
    QTest::addColumn<bool>("trusted");
    QTest::newRow("embedded CA, the system's CAs") << 0 << true << false << true;
    QTest::newRow("embedded CA, other system CAs") << 0 << true << true << true;
    QTest::newRow("a system CA, beside an embedded one") << 1 << true << true << true;
    QTest::newRow("a system CA, none embedded") << 1 << false << true << true;
    QTest::newRow("a CA in neither") << 1 << true << false << false;
    QTest::newRow("embedded CA, not embedded") << 0 << false << true << false;
}

// The certificates trusted are the system's CAs and the embedded one, both at once. Here the
// system's are a folder laid out as the system's is, holding the CA that the client otherwise
// does not know.
void TestAppLogic::trustedSet()
{
    QFETCH(int, identity);
    QFETCH(bool, embedded);
    QFETCH(bool, otherCaInSystem);
    QFETCH(bool, trusted);
    const TestPki &pki = TestPki::instance();
    QTemporaryDir systemCas;
    QVERIFY(QFile::copy(pki.unknownCaPath(), systemCas.filePath("other-ca.pem")));
    QCOMPARE(QProcess::execute("openssl", {"rehash", systemCas.path()}), 0);

    f.stop();
    QVERIFY(f.start(identity == 0 ? &pki.localhost() : &pki.unknownCa()));
    ServerConfig config = ServerConfig::make(f.host, embedded ? pki.caPem() : QByteArray());
    if (otherCaInSystem)
        config.trust.systemCaDirectory = QFile::encodeName(systemCas.path());
    AppLogic logic(config);
    const Failures failures = fetchAndSend(logic, !trusted);
    QCOMPARE(failures.fetchFailed, !trusted);
    QCOMPARE(failures.sendFailed, !trusted);
    QCOMPARE(f.server->requests().size(), trusted ? 3 : 0);
}

void TestAppLogic::timeOut_data()
{
    QTest::addColumn<int>("server"); // 0 never finishes the handshake, 1 the fixture server
    QTest::addColumn<int>("handshakeDelayMs");
    QTest::addColumn<FixtureResponse>("response");
    QTest::addColumn<QString>("told"); // the fetch's failure; empty: it does not time out
    FixtureResponse silent;
    silent.fault = Fault::Silent;
    FixtureResponse stalled = FixtureResponse::json(R"([{"user":"a"}])");
    stalled.fault = Fault::Drip;
    stalled.dripMs = 3600 * 1000; // the head and one byte, then nothing
    FixtureResponse dripping = FixtureResponse::json(R"([{"user":"a"}])");
    dripping.fault = Fault::Drip;
    dripping.dripMs = 400; // 14 bytes: 5.6 s, never a second without a byte
    const QString timedOut = noConnection + u"\nСервер не ответил за %1 с"_qs;
    QTest::newRow("handshake never completes") << 0 << 0 << FixtureResponse() << timedOut.arg(3);
    QTest::newRow("silent after the handshake") << 1 << 0 << silent << timedOut.arg(1);
    QTest::newRow("silent in the body") << 1 << 0 << stalled << timedOut.arg(1);
    QTest::newRow("dripping past the whole exchange's time")
        << 1 << 0 << dripping << timedOut.arg(4);
    // Longer than the 1 s without a byte, within the 3 s to connect: not a silence.
    QTest::newRow("slow handshake") << 1 << 1500 << FixtureResponse() << QString();
}

// A server that stops answering, or answers too slowly, fails the request once a limit of the
// exchange runs out, as any failure does: the fetch fails, telling which time ran out, and the
// send is reported and logged with the reason. The limits are shortened here to 3 s to connect,
// 1 s without a byte and 4 s for the whole exchange; they are 15 s, 90 s and 10 minutes.
void TestAppLogic::timeOut()
{
    QFETCH(int, server);
    QFETCH(int, handshakeDelayMs);
    QFETCH(FixtureResponse, response);
    QFETCH(QString, told);
    const bool timesOut = !told.isEmpty();
    f.server->setHandler([response](const FixtureRequest &) { return response; });
    f.server->setHandshakeDelay(handshakeDelayMs);
    // Takes connections and never answers, not even the TLS handshake.
    QTcpServer mute;
    QVERIFY(mute.listen(QHostAddress::LocalHost, 0));
    ServerConfig config = f.config();
    if (server == 0)
        config.base.setPort(mute.serverPort());
    config.limits.connect = std::chrono::milliseconds(3000);
    config.limits.stall = std::chrono::seconds(1);
    config.limits.total = std::chrono::milliseconds(4000);
    AppLogic logic(config);
    const Failures failures = fetchAndSend(logic, timesOut);
    QCOMPARE(failures.fetchFailed, timesOut);
    QCOMPARE(failures.sendFailed, timesOut);
    if (timesOut)
        QCOMPARE(failures.fetchTold, told);
    // One line for each operation that failed.
    for (const char *operation : {"GetGrade failed: time-out: ", "PostTest failed: time-out: "})
        QVERIFY2(failures.logged.filter(operation).size() == (timesOut ? 1 : 0),
                 qPrintable(failures.logged.join('\n')));
    QCOMPARE(failures.logged.size(), timesOut ? 2 : 0);
    // Each request was sent once, if at all.
    // After a send the server took, the list of tests.
    QCOMPARE(f.server->requests().size(), server == 0 ? 0 : (timesOut ? 2 : 3));
}

void TestAppLogic::replyOverLimit_data()
{
    QTest::addColumn<FixtureResponse>("response");
    QTest::addColumn<qint64>("limit"); // 0: the program's own
    QTest::addColumn<bool>("refused");
    QByteArray array = "[";
    while (array.size() < 64 * 1024 - 20)
        array += R"({"user":"a"},)";
    array += R"({"user":"end"}])";
    FixtureResponse announced = FixtureResponse::json("[]");
    announced.announced = qint64(300) << 20; // and two bytes sent, then nothing
    FixtureResponse chunked = FixtureResponse::json(array);
    chunked.chunked = true;
    FixtureResponse exact = FixtureResponse::json(array);
    QTest::newRow("300 MiB announced") << announced << qint64(0) << true;
    QTest::newRow("over the limit, no length announced") << chunked << array.size() - 1 << true;
    QTest::newRow("at the limit, no length announced") << chunked << array.size() << false;
    QTest::newRow("at the limit, its length announced") << exact << array.size() << false;
    // The limit holds for the body as decoded: 8 MiB of zeros, gzipped into a few KiB.
    FixtureResponse bomb = FixtureResponse::json(gzipped(QByteArray(1 << 20, '\0'), 8));
    bomb.extraHeaders = {{"Content-Encoding", "gzip"}};
    FixtureResponse compressed = FixtureResponse::json(gzipped(array));
    compressed.extraHeaders = {{"Content-Encoding", "gzip"}};
    QTest::newRow("gzip bomb") << bomb << qint64(1 << 20) << true;
    QTest::newRow("gzipped, decoded over the limit") << compressed << array.size() - 1 << true;
    QTest::newRow("gzipped, decoded at the limit") << compressed << array.size() << false;
}

// A reply larger than the limit (256 MiB) fails, whether it announces its length, which is
// refused before its body, or not, or is compressed into less.
void TestAppLogic::replyOverLimit()
{
    QFETCH(FixtureResponse, response);
    QFETCH(qint64, limit);
    QFETCH(bool, refused);
    f.server->setHandler([response](const FixtureRequest &) { return response; });
    ServerConfig config = f.config();
    if (limit > 0)
        config.limits.maxReplyBytes = limit;
    AppLogic logic(config);
    const Failures failures = fetchAndSend(logic, refused);
    QCOMPARE(failures.fetchFailed, refused);
    QCOMPARE(failures.sendFailed, refused);
    if (refused) {
        QCOMPARE(failures.logged.filter("GetGrade failed: the reply is larger than").size(), 1);
        QCOMPARE(failures.logged.filter("PostTest failed: the reply is larger than").size(), 1);
    }
}

void TestAppLogic::proxyFromEnvironment_data()
{
    QTest::addColumn<QByteArray>("variable");
    QTest::addColumn<bool>("proxyListens");
    QTest::addColumn<QByteArray>("noProxy");
    QTest::addColumn<bool>("throughProxy");
    QTest::newRow("https_proxy") << QByteArray("https_proxy") << true << QByteArray() << true;
    QTest::newRow("HTTPS_PROXY") << QByteArray("HTTPS_PROXY") << true << QByteArray() << true;
    QTest::newRow("no_proxy names the server")
        << QByteArray("https_proxy") << true << QByteArray("localhost") << false;
    QTest::newRow("the proxy is not there")
        << QByteArray("https_proxy") << false << QByteArray() << true;
}

// A proxy named in the environment is used as libcurl reads it: the request goes through a
// CONNECT tunnel, with the server's certificate checked end to end.
void TestAppLogic::proxyFromEnvironment()
{
    QFETCH(QByteArray, variable);
    QFETCH(bool, proxyListens);
    QFETCH(QByteArray, noProxy);
    QFETCH(bool, throughProxy);
    ConnectProxy proxy;
    QByteArray proxyUrl = proxy.start();
    QVERIFY(!proxyUrl.isEmpty());
    if (!proxyListens)
        proxy.close();
    const bool upper = variable == "HTTPS_PROXY";
    const EnvironmentChange environment({{"https_proxy", upper ? QByteArray() : proxyUrl},
                                         {"HTTPS_PROXY", upper ? proxyUrl : QByteArray()},
                                         {"no_proxy", noProxy},
                                         {"NO_PROXY", QByteArray()},
                                         {"all_proxy", QByteArray()},
                                         {"ALL_PROXY", QByteArray()}});
    const bool reached = !throughProxy || proxyListens;
    AppLogic logic(f.config());
    const Failures failures = fetchAndSend(logic, !reached);
    QCOMPARE(failures.fetchFailed, !reached);
    QCOMPARE(failures.sendFailed, !reached);
    QCOMPARE(f.server->requests().size(), reached ? 3 : 0);
    const QByteArray target = f.host.toUtf8();
    const QByteArrayList tunnels =
        throughProxy && proxyListens ? QByteArrayList{target, target, target} : QByteArrayList{};
    QCOMPARE(proxy.targets(), tunnels);
}

// A reply that is slow to arrive holds up no other: each reaches its receiver on the window's
// thread as soon as it is complete.
void TestAppLogic::repliesComeOnTheWindowThreadInTheOrderTheyComplete()
{
    f.server->setHandler([](const FixtureRequest &request) {
        FixtureResponse r = FixtureResponse::json(R"([{"user":"a"}])");
        if (request.path == "/getGrades.php") {
            r.fault = Fault::Drip; // 14 bytes, one every 50 ms
            r.dripMs = 50;
        }
        return r;
    });
    QStringList order;
    bool onWindowThread = true;
    const auto record = [&](const QString &name) {
        return [&, name](std::optional<RecordArray> records, const Failure &) {
            order << name + (records ? "" : " failed");
            onWindowThread = onWindowThread && QThread::currentThread() == thread();
        };
    };
    f.logic->getGrade(this, record("grades"));
    f.logic->getTopTestData(this, record("tests"));
    QTRY_COMPARE_WITH_TIMEOUT(order.size(), 2, 20000);
    QCOMPARE(order, (QStringList{"tests", "grades"}));
    QVERIFY(onWindowThread);
}

// Qt's painter fills large areas on Qt's global pool and waits for them: long work of the
// client's own, as many pieces of it as that pool has threads, must not hold the window's paint.
void TestAppLogic::longWorkAsideLeavesQtsPoolFree()
{
    QSemaphore release;
    int results = 0;
    const int pieces = QThreadPool::globalInstance()->maxThreadCount();
    for (int i = 0; i < pieces; ++i)
        runAside(
            this,
            [&release] {
                release.acquire();
                return true;
            },
            [&results](bool) { ++results; }, [] {});
    QFuture<void> fill = QtConcurrent::run(QThreadPool::globalInstance(), [] {});
    const bool filled = QTest::qWaitFor([&fill] { return fill.isFinished(); }, 10000);
    for (int i = 0; i < pieces; ++i)
        release.release();
    QTRY_COMPARE(results, pieces); // the work is done with `release` before it goes
    QVERIFY(filled);
}

void TestAppLogic::publishesAfterPause()
{
    f.server->setHandler(
        [](const FixtureRequest &) { return FixtureResponse::json(twoQuestions); });
    QList<QList<Question>> received;
    connect(&f.logic->questionListStream(), &QuestionFeed::published, this,
            [&received](const QList<Question> &list) { received.append(list); });
    bool done = false, ok = false;
    QElapsedTimer clock;
    f.logic->getFullTestData("t", this, [&](const std::optional<Failure> &failure) {
        done = true;
        ok = !failure;
        clock.start();
    });
    QTRY_VERIFY(done);
    QVERIFY(ok);
    // Rebuilt at once, published only after the pause.
    QCOMPARE(f.logic->questionList().size(), 2);
    QVERIFY(received.isEmpty());
    QTRY_COMPARE(received.size(), 1);
    QVERIFY2(clock.elapsed() >= 480, qPrintable(QString::number(clock.elapsed())));
    const Question expected{.type = "ch",
                            .question = u"Столица?"_qs,
                            .score = "2",
                            .answers = {u"Москва"_qs, u"Тверь"_qs, ""},
                            .correctAnswer = {u"Москва"_qs},
                            .comparable = {""},
                            .comparableTo = {""}};
    QCOMPARE(received[0].size(), 2);
    QCOMPARE(received[0][1], expected);
    QCOMPARE(received[0][0].answers, QStringList{""});
}

void TestAppLogic::lateSubscriberGetsNothing()
{
    QSignalSpy early(&f.logic->questionListStream(), &QuestionFeed::published);
    QVERIFY(f.logic->setQuestionList(json_reference::records(QJsonArray{questionRecord("a")})));
    QTRY_COMPARE(early.size(), 1);
    QSignalSpy late(&f.logic->questionListStream(), &QuestionFeed::published);
    QVERIFY(!late.wait(700));
    QCOMPARE(late.size(), 0);
    QCOMPARE(early.size(), 1);
}

void TestAppLogic::overlappingRebuildsPublishLaterContentTwice()
{
    QList<QStringList> received;
    connect(&f.logic->questionListStream(), &QuestionFeed::published, this,
            [&received](const QList<Question> &list) {
                QStringList texts;
                for (const Question &q : list)
                    texts << q.question;
                received.append(texts);
            });
    QVERIFY(f.logic->setQuestionList(json_reference::records(QJsonArray{questionRecord("first")})));
    QTest::qWait(200); // the second rebuild comes within the first one's pause
    QVERIFY(f.logic->setQuestionList(
        json_reference::records(QJsonArray{questionRecord("second"), questionRecord("x")})));
    QTRY_COMPARE(received.size(), 2);
    QCOMPARE(received[0], (QStringList{"second", "x"}));
    QCOMPARE(received[1], (QStringList{"second", "x"}));
}

// A reply that holds JSON but no list of questions: the fetch completes, the list is emptied,
// nothing is published, and after the pause the feed tells why.
void TestAppLogic::nonArrayEmptiesListAndTellsTheFeed()
{
    QVERIFY(f.logic->setQuestionList(json_reference::records(QJsonArray{questionRecord("a")})));
    QSignalSpy published(&f.logic->questionListStream(), &QuestionFeed::published);
    QSignalSpy failed(&f.logic->questionListStream(), &QuestionFeed::failed);
    QVERIFY(published.wait(5000));
    QCOMPARE(published.size(), 1);
    f.server->setHandler(
        [](const FixtureRequest &) { return FixtureResponse::json(R"({"error":"no"})"); });
    std::optional<std::optional<Failure>> result;
    f.logic->getFullTestData("t", this, [&](const std::optional<Failure> &r) { result = r; });
    QTRY_VERIFY(result.has_value());
    QVERIFY(!*result); // a JSON reply: the fetch itself succeeds
    QVERIFY(f.logic->questionList().isEmpty());
    QVERIFY(failed.isEmpty()); // not before the pause
    QTRY_COMPARE(failed.size(), 1);
    QCOMPARE(failed[0][0].toString(), unreadable);
    QCOMPARE(published.size(), 1);
}

// A record that cannot be read takes its place in the list as such, with its question text when
// that is text, and hides none of the others: the list is published, nothing fails.
void TestAppLogic::brokenRecordKeepsItsPlace()
{
    using Readable = Question::Readable;
    QJsonObject nullComparable = questionRecord("b");
    nullComparable["comparable"] = QJsonValue::Null;
    QJsonObject booleanScore = questionRecord("b");
    booleanScore["score"] = true;
    QJsonObject missing = questionRecord("b");
    missing.remove("comparableTo");
    QJsonObject arrayQuestion = questionRecord("b");
    arrayQuestion["question"] = QJsonArray{1};
    const std::pair<QJsonValue, Readable> broken[] = {
        {nullComparable, Readable::QuestionOnly},
        {booleanScore, Readable::QuestionOnly},
        {missing, Readable::QuestionOnly},
        {arrayQuestion, Readable::Nothing},
        {QJsonValue(7), Readable::Nothing},
        {QJsonValue(QJsonValue::Null), Readable::Nothing}};
    QSignalSpy failed(&f.logic->questionListStream(), &QuestionFeed::failed);
    for (const auto &[record, readable] : broken) {
        QSignalSpy published(&f.logic->questionListStream(), &QuestionFeed::published);
        QVERIFY(f.logic->setQuestionList(
            json_reference::records(QJsonArray{questionRecord("a"), record, questionRecord("c")})));
        QTRY_COMPARE(published.size(), 1);
        const auto list = published[0][0].value<QList<Question>>();
        QCOMPARE(list.size(), 3);
        QCOMPARE(list[0].readable, Readable::Whole);
        QCOMPARE(list[0].correctAnswer, QStringList{"x"});
        QCOMPARE(list[2].question, "c");
        QCOMPARE(list[2].readable, Readable::Whole);
        QCOMPARE(list[1].readable, readable);
        QCOMPARE(list[1].question, readable == Readable::QuestionOnly ? "b" : "");
        QVERIFY(list[1].type.isEmpty() && list[1].answers.isEmpty());
    }
    QCOMPARE(failed.size(), 0);

    // The same from a reply, the way the client reads one.
    QSignalSpy published(&f.logic->questionListStream(), &QuestionFeed::published);
    f.server->setHandler([](const FixtureRequest &) {
        return FixtureResponse::json(R"([{"question":"a","type":"wr","score":"1","answers":"",)"
                                     R"("correctAnswer":"x","comparable":null,"comparableTo":""},)"
                                     R"({"question":"c","type":"wr","score":"1","answers":"",)"
                                     R"("correctAnswer":"x","comparable":"","comparableTo":""}])");
    });
    std::optional<std::optional<Failure>> result;
    f.logic->getFullTestData("t", this, [&](const std::optional<Failure> &r) { result = r; });
    QTRY_VERIFY(result.has_value());
    QVERIFY(!*result);
    QCOMPARE(f.logic->questionList().size(), 2);
    QCOMPARE(f.logic->questionList()[0].readable, Readable::QuestionOnly);
    QCOMPARE(f.logic->questionList()[0].question, "a");
    QCOMPARE(f.logic->questionList()[1].readable, Readable::Whole);
    // A failure would be told at the end of the pause, in place of the publication.
    QVERIFY(published.wait(5000));
    QCOMPARE(failed.size(), 0);
}

void TestAppLogic::getFullTestDataFailure_data()
{
    QTest::addColumn<FixtureResponse>("response");
    QTest::addColumn<QString>("message");
    FixtureResponse html = FixtureResponse::json("<html></html>", 500);
    html.contentType = "text/html";
    FixtureResponse reset;
    reset.fault = Fault::ResetBeforeHeaders;
    QTest::newRow("not json, HTTP 500") << html << serverError(500);
    QTest::newRow("not json") << FixtureResponse::json("Fatal error") << unreadable;
    QTest::newRow("reset") << reset << noConnection;
}

void TestAppLogic::getFullTestDataFailure()
{
    QFETCH(FixtureResponse, response);
    QFETCH(QString, message);
    QVERIFY(f.logic->setQuestionList(json_reference::records(QJsonArray{questionRecord("kept")})));
    QSignalSpy failed(&f.logic->questionListStream(), &QuestionFeed::failed);
    f.server->setHandler([response](const FixtureRequest &) { return response; });
    std::optional<std::optional<Failure>> result;
    f.logic->getFullTestData("t", this, [&](const std::optional<Failure> &r) { result = r; });
    QTRY_VERIFY(result.has_value());
    QVERIFY(result->has_value());
    QCOMPARE((*result)->message(), message);
    QCOMPARE(f.logic->questionList().size(), 1); // untouched
    QTRY_COMPARE(failed.size(), 1);
    QCOMPARE(failed[0][0].toString(), message);
}

void TestAppLogic::refreshAfterSend_data()
{
    QTest::addColumn<int>("operation");
    QTest::addColumn<FixtureResponse>("response");
    QTest::addColumn<bool>("refreshed");
    QTest::addColumn<bool>("reported");
    FixtureResponse ok = FixtureResponse::json("{}");
    FixtureResponse error = FixtureResponse::json("<html>oops</html>", 500);
    error.contentType = "text/html";
    FixtureResponse conflict = FixtureResponse::json("{}", 409);
    FixtureResponse reset;
    reset.fault = Fault::ResetBeforeHeaders;
    QTest::newRow("postQuestion") << 0 << ok << true << false;
    QTest::newRow("postQuestion, HTTP 500") << 0 << error << true << true;
    QTest::newRow("postQuestion, reset") << 0 << reset << false << true;
    QTest::newRow("removeQuestion") << 1 << ok << true << false;
    QTest::newRow("removeQuestion, HTTP 409") << 1 << conflict << true << true;
    QTest::newRow("removeQuestion, reset") << 1 << reset << false << true;
    QTest::newRow("postTest") << 2 << ok << false << false;
    QTest::newRow("postTest, HTTP 500") << 2 << error << false << true;
    QTest::newRow("postTest, reset") << 2 << reset << false << true;
}

void TestAppLogic::refreshAfterSend()
{
    QFETCH(int, operation);
    QFETCH(FixtureResponse, response);
    QFETCH(bool, refreshed);
    QFETCH(bool, reported);
    // Another test is selected while the send is on its way: the refresh reads the selection
    // again after the reply.
    AppLogic *logic = f.logic.get();
    f.server->setHandler([response, logic](const FixtureRequest &request) {
        if (request.path == "/getFullTestData.php")
            return FixtureResponse::json(twoQuestions);
        logic->setCurrentTestData("second");
        return response;
    });
    QSignalSpy failed(f.logic.get(), &AppLogic::sendFailed);
    QSignalSpy published(&f.logic->questionListStream(), &QuestionFeed::published);
    f.logic->setCurrentTestData("first");
    switch (operation) {
    case 0:
        f.logic->postQuestion("", "", "", "4", "2+2?", "1", "wr");
        break;
    case 1:
        f.logic->removeQuestion("2+2?");
        break;
    case 2:
        f.logic->postTest("", "", "", "", "", "", "", "");
        break;
    }
    QVERIFY(f.server->waitForRequests(1));
    if (operation < 2) {
        const QByteArray sent = f.server->requests()[0].body;
        QVERIFY2(sent.endsWith("tableName=first"), sent.constData());
    }
    const auto count = [this](const QByteArray &path, const QByteArray &body) {
        return std::count_if(f.server->requests().begin(), f.server->requests().end(),
                             [&](const FixtureRequest &request) {
                                 return request.path == path &&
                                        (body.isNull() || request.body == body);
                             });
    };
    if (refreshed) {
        QTRY_COMPARE(count("/getFullTestData.php", "tableName=second"), 1);
        QTRY_COMPARE(published.size(), 1);
        QCOMPARE(published[0][0].value<QList<Question>>().size(), 2);
    } else {
        QVERIFY(noRequestTo("/getFullTestData.php", 300)); // no refresh
    }
    // A question the server took is checked against its test's list, read for that alone as the
    // test is no longer selected; a test, against the list of tests.
    const qsizetype checks =
        count("/getFullTestData.php", "tableName=first") + count("/get_top_data.php", {});
    QTRY_COMPARE(checks, !reported && operation != 1 ? 1 : 0);
    QCOMPARE(f.server->requests().size() - checks, refreshed ? 2 : 1);
    if (reported)
        QTRY_COMPARE(failed.size(), 1);
    QVERIFY(!failed.wait(300)); // no failure, or no second one
    QCOMPARE(failed.size(), reported ? 1 : 0);
    if (reported) {
        const auto op = failed[0][0].value<AppLogic::Operation>();
        const AppLogic::Operation expected[] = {AppLogic::Operation::PostQuestion,
                                                AppLogic::Operation::RemoveQuestion,
                                                AppLogic::Operation::PostTest};
        QCOMPARE(op, expected[operation]);
    }
}

// The refresh after a send: its failure is the feed's to tell, where the questions screen shows
// it with a way to fetch again; it is no failure of the send.
void TestAppLogic::failedRefreshIsTold()
{
    f.server->setHandler([](const FixtureRequest &request) {
        return request.path == "/getFullTestData.php" ? FixtureResponse::json(R"({"a":1})", 502)
                                                      : FixtureResponse::json("{}");
    });
    QSignalSpy sendFailed(f.logic.get(), &AppLogic::sendFailed);
    QSignalSpy failed(&f.logic->questionListStream(), &QuestionFeed::failed);
    f.logic->setCurrentTestData("t");
    f.logic->removeQuestion("q");
    QTRY_COMPARE(failed.size(), 1);
    QCOMPARE(failed[0][0].toString(), serverError(502));
    QCOMPARE(f.server->requests().size(), 2);
    QCOMPARE(sendFailed.size(), 0);
}

void TestAppLogic::noSelectedTestSendsNothing()
{
    QSignalSpy failed(f.logic.get(), &AppLogic::sendFailed);
    f.logic->postQuestion("a", "b", "c", "d", "e", "f", "wr");
    f.logic->removeQuestion("e");
    QCOMPARE(failed.size(), 2);
    QVERIFY(!f.server->waitForRequests(1, 200));
    QCOMPARE(f.server->requests().size(), 0);
    QCOMPARE(f.server->connectionsAccepted(), 0);
}

void TestAppLogic::retrySendsSameValues()
{
    bool down = true;
    QByteArray testList = "[]";
    f.server->setHandler([&down, &testList](const FixtureRequest &request) {
        if (!down && request.path == "/postTest.php")
            testList = withStored(testList, request);
        FixtureResponse r =
            FixtureResponse::json(request.path == "/get_top_data.php" ? testList : "{}");
        if (down)
            r.fault = Fault::ResetBeforeHeaders;
        return r;
    });
    LogCapture log;
    const QStringList &logged = log.messages();
    QSignalSpy failed(f.logic.get(), &AppLogic::sendFailed);
    f.logic->postTest(u"Автор"_qs, u"5А"_qs, "1", "2", "3", "4", "secret-id", u"Тест"_qs);
    QTRY_COMPARE(failed.size(), 1);
    log.restore();
    // Logged once, naming the operation and never the values sent.
    QCOMPARE(logged.size(), 1);
    QVERIFY(logged[0].contains("PostTest"));
    QVERIFY(!logged[0].contains(u"Автор"_qs) && !logged[0].contains("secret-id"));
    QCOMPARE(failed[0][1].value<Failure>().message(), noConnection);
    down = false;
    failed[0][2].value<AppLogic::Retry>()();
    // It looks first whether the test is there already, then sends the same body again.
    QVERIFY(f.server->waitForRequests(3));
    QCOMPARE(f.server->requests()[1].path, QByteArray("/get_top_data.php"));
    QCOMPARE(f.server->requests()[2].path, QByteArray("/postTest.php"));
    QCOMPARE(f.server->requests()[2].body, f.server->requests()[0].body);
    QVERIFY(!failed.wait(300));
    QCOMPARE(failed.size(), 1);
}

void TestAppLogic::retryFindsWhatWasCarriedOut_data()
{
    QTest::addColumn<int>("operation"); // 0 postQuestion, 1 postTest, 2 removeQuestion
    QTest::addColumn<bool>("carriedOut");
    QTest::addColumn<QString>("told");
    QTest::newRow("question stored, reply lost") << 0 << true << u"Вопрос уже сохранён"_qs;
    QTest::newRow("question lost") << 0 << false << QString();
    QTest::newRow("test stored, reply lost") << 1 << true << u"Тест уже сохранён"_qs;
    QTest::newRow("test lost") << 1 << false << QString();
    QTest::newRow("question removed, reply lost") << 2 << true << u"Вопрос уже удалён"_qs;
    QTest::newRow("removal lost") << 2 << false << QString();
}

// A server that carries out a request and then drops the connection before its reply: the
// retry finds the work done and says so instead of doing it twice. When the request was lost
// instead, the retry sends the same body again.
void TestAppLogic::retryFindsWhatWasCarriedOut()
{
    QFETCH(int, operation);
    QFETCH(bool, carriedOut);
    QFETCH(QString, told);
    QJsonArray questions{questionRecord("kept"), questionRecord("old")};
    QJsonArray tests{QJsonObject{{"tableName", "t"}, {"testName", "T"}}};
    bool firstSend = true;
    f.server->setHandler([&](const FixtureRequest &request) {
        if (request.path == "/getFullTestData.php")
            return FixtureResponse::json(QJsonDocument(questions).toJson());
        if (request.path == "/get_top_data.php")
            return FixtureResponse::json(QJsonDocument(tests).toJson());
        const auto fields = wire::decodeForm(request.body);
        const auto value = [&](const char *name) {
            for (const auto &[key, v] : *fields)
                if (key == QLatin1StringView(name))
                    return v;
            return QString();
        };
        if (!firstSend || carriedOut) {
            if (request.path == "/postQuestion.php") {
                QJsonObject record;
                for (const char *name : {"question", "type", "score", "answers", "correctAnswer",
                                         "comparable", "comparableTo"})
                    record[name] = value(name);
                questions.append(record);
            } else if (request.path == "/postTest.php") {
                tests.append(QJsonObject{{"tableName", value("tableName")}});
            } else {
                questions.removeAt(1);
            }
        }
        FixtureResponse r = FixtureResponse::json("{}");
        if (std::exchange(firstSend, false))
            r.fault = Fault::ResetBeforeHeaders;
        return r;
    });
    const QByteArray sendPath[] = {"/postQuestion.php", "/postTest.php", "/removeQuestion.php"};
    QSignalSpy failed(f.logic.get(), &AppLogic::sendFailed);
    QSignalSpy said(f.logic.get(), &AppLogic::told);
    f.logic->setCurrentTestData("t");
    switch (operation) {
    case 0:
        f.logic->postQuestion("a, b", "", "", "b", u"Новый?"_qs, "2", "ch");
        break;
    case 1:
        f.logic->postTest("a", "5", "1", "2", "3", "4", "new", "N");
        break;
    case 2:
        f.logic->removeQuestion("old");
        break;
    }
    QTRY_COMPARE(failed.size(), 1);
    failed[0][2].value<AppLogic::Retry>()();
    const auto sends = [&] {
        int count = 0;
        for (const FixtureRequest &request : f.server->requests())
            count += request.path == sendPath[operation];
        return count;
    };
    if (carriedOut) {
        QTRY_COMPARE(said.size(), 1);
        QCOMPARE(said[0][0].toString(), told);
        QVERIFY(noRequestTo(sendPath[operation], 300));
        QCOMPARE(sends(), 1);
    } else {
        QTRY_COMPARE(sends(), 2);
        QList<QByteArray> bodies;
        for (const FixtureRequest &request : f.server->requests())
            if (request.path == sendPath[operation])
                bodies << request.body;
        QCOMPARE(bodies[1], bodies[0]);
        QVERIFY(!said.wait(300));
        QCOMPARE(said.size(), 0);
    }
    QCOMPARE(failed.size(), 1);
    // Whatever the retry found, the server holds the work once.
    if (operation == 0)
        QCOMPARE(questions.size(), 3);
    if (operation == 1)
        QCOMPARE(tests.size(), 2);
    if (operation == 2)
        QCOMPARE(questions.size(), 1);
}

void TestAppLogic::retryCountsCopies_data()
{
    QTest::addColumn<bool>("stored");   // the first send was stored, its reply lost
    QTest::addColumn<bool>("timedOut"); // lost to a time-out, else to a reset
    QTest::newRow("reset, not stored") << false << false;
    QTest::newRow("reset, stored") << true << false;
    QTest::newRow("time-out, stored") << true << true;
}

// The test holds a question identical to the one sent. The retry counts the copies against the
// list as it was when the question was sent: one more is the send's, and only then is nothing
// sent again; otherwise the teacher's second copy is sent. A failure by time-out says so, as the
// server may have stored it all the same.
void TestAppLogic::retryCountsCopies()
{
    QFETCH(bool, stored);
    QFETCH(bool, timedOut);
    QJsonArray list{questionRecord("same"), questionRecord("other")};
    bool first = true;
    f.server->setHandler([&](const FixtureRequest &request) {
        if (request.path == "/getFullTestData.php")
            return FixtureResponse::json(QJsonDocument(list).toJson());
        if (!first || stored)
            list.append(questionRecord("same"));
        FixtureResponse r = FixtureResponse::json("{}");
        if (std::exchange(first, false))
            r.fault = timedOut ? Fault::Silent : Fault::ResetBeforeHeaders;
        return r;
    });
    ServerConfig config = f.config();
    config.limits.stall = std::chrono::seconds(1);
    AppLogic logic(config);
    logic.setCurrentTestData("t", u"Дроби"_qs);
    bool listed = false;
    logic.getFullTestData("t", this, [&listed](const std::optional<Failure> &) { listed = true; });
    QTRY_VERIFY(listed);
    QSignalSpy failed(&logic, &AppLogic::sendFailed);
    QSignalSpy said(&logic, &AppLogic::told);
    logic.postQuestion("", "", "", "x", "same", "1", "wr");
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 10000);
    const auto sent = failed[0][3].value<AppLogic::Sent>();
    QCOMPARE(sent.timedOut, timedOut);
    QCOMPARE(sent.testName, u"Дроби"_qs);
    QCOMPARE(sent.tableName, "t");
    failed[0][2].value<AppLogic::Retry>()();
    const auto sends = [&] {
        return std::count_if(f.server->requests().begin(), f.server->requests().end(),
                             [](const FixtureRequest &r) { return r.path == "/postQuestion.php"; });
    };
    if (stored) {
        QTRY_COMPARE(said.size(), 1);
        QCOMPARE(said[0][0].toString(), u"Вопрос уже сохранён"_qs);
    } else {
        QTRY_COMPARE(sends(), 2);
    }
    QVERIFY(noRequestTo("/postQuestion.php", 300));
    QCOMPARE(sends(), stored ? 1 : 2);
    // The copy that was there, and the teacher's: two.
    const auto copies = std::count_if(list.begin(), list.end(), [](const QJsonValue &record) {
        return record.toObject()["question"].toString() == "same";
    });
    QCOMPARE(copies, 2);
    QCOMPARE(failed.size(), 1);
}

// What the retry of a send reads from a list: a question is stored once the test holds more
// copies of it than before, each of its seven values alike; a deletion is done once fewer
// questions have its text; a test is stored once the list of tests has its identifier. Without
// a count from before, any copy is the send's, and a deletion is done once none is left.
void TestAppLogic::sentValuesTellWhatWasCarriedOut_data()
{
    QTest::addColumn<int>("check"); // 0 question stored, 1 question gone, 2 test stored
    QTest::addColumn<QByteArray>("records");
    QTest::addColumn<int>("before");
    QTest::addColumn<bool>("carriedOut");
    const auto list = [](const QList<QJsonObject> &records) {
        QJsonArray array;
        for (const QJsonObject &record : records)
            array.append(record);
        return QJsonDocument(array).toJson(QJsonDocument::Compact);
    };
    const QJsonObject same = questionRecord("same"), other = questionRecord("other");
    QJsonObject otherScore = same, noMember = same, number = same;
    otherScore["score"] = "2";
    noMember.remove("comparableTo");
    number["score"] = 1;
    QTest::newRow("stored: one copy more") << 0 << list({same, other, same}) << 1 << true;
    QTest::newRow("not stored: as many copies") << 0 << list({same, other, same}) << 2 << false;
    QTest::newRow("not known before: a copy") << 0 << list({other, same}) << -1 << true;
    QTest::newRow("not known before: none") << 0 << list({other}) << -1 << false;
    QTest::newRow("one value differs") << 0 << list({otherScore}) << 0 << false;
    QTest::newRow("a member missing") << 0 << list({noMember}) << 0 << false;
    QTest::newRow("a number that reads as the text") << 0 << list({number}) << 0 << true;
    QTest::newRow("gone: one copy fewer") << 1 << list({same, otherScore}) << 3 << true;
    QTest::newRow("not gone: as many") << 1 << list({same, otherScore}) << 2 << false;
    QTest::newRow("not known before: none left") << 1 << list({other}) << -1 << true;
    QTest::newRow("not known before: one left") << 1 << list({same}) << -1 << false;
    QTest::newRow("test stored") << 2 << QByteArray(R"([{"tableName":"x"},{"tableName":"t"}])")
                                 << -1 << true;
    QTest::newRow("test not stored")
        << 2 << QByteArray(R"([{"tableName":"x"},{"testName":"t"}])") << -1 << false;
    // A test is the one sent only with the values sent, as far as its record tells them.
    const QByteArray sentTest = R"({"tableName":"t","testName":"дроби","author":"a","class":"5А",
        "score_for_2":"","score_for_3":"2","score_for_4":"3","score_for_5":"4"})";
    QTest::newRow("test stored with its values") << 2 << "[" + sentTest + "]" << -1 << true;
    QTest::newRow("another test with its id")
        << 2 << QByteArray(R"([{"tableName":"t","testName":"другой","author":"a","class":"5А"}])")
        << -1 << false;
    QTest::newRow("its values, the scores left out")
        << 2 << QByteArray(R"([{"tableName":"t","testName":"дроби","author":"a","class":"5А"}])")
        << -1 << true;
    QTest::newRow("its values, one score other")
        << 2
        << "[" + QByteArray(sentTest).replace(R"("score_for_5":"4")", R"("score_for_5":"5")") + "]"
        << -1 << false;
    // A school's INTEGER columns: "4" stored as 4, "" as 0.
    QTest::newRow("its values, the scores as numbers")
        << 2
        << "[" +
               QByteArray(sentTest)
                   .replace(R"("score_for_5":"4")", R"("score_for_5":4.0)")
                   .replace(R"("score_for_2":"")", R"("score_for_2":0)") +
               "]"
        << -1 << true;
    QTest::newRow("its values, an empty score listed as 1")
        << 2
        << "[" + QByteArray(sentTest).replace(R"("score_for_2":"")", R"("score_for_2":1)") + "]"
        << -1 << false;
    QTest::newRow("its values, the id null")
        << 2
        << "[" + QByteArray(sentTest).replace(R"("tableName":"t")", R"("tableName":null)") + "]"
        << -1 << false;
}

void TestAppLogic::sentValuesTellWhatWasCarriedOut()
{
    QFETCH(int, check);
    QFETCH(QByteArray, records);
    QFETCH(int, before);
    QFETCH(bool, carriedOut);
    const std::optional<RecordArray> list = parseRecordArray(records);
    QVERIFY(list);
    // The values questionRecord("same") holds, as a form would send them.
    const QuestionDraft draft{.question = "same",
                              .type = "wr",
                              .answers = "",
                              .correctAnswer = "x",
                              .comparable = "",
                              .comparableTo = "",
                              .score = "1"};
    // The values of sentTest; a record without members but its id holds it too.
    const TestDraft test{.testName = u"дроби"_qs,
                         .tableName = "t",
                         .author = "a",
                         .score2 = "",
                         .score3 = "2",
                         .score4 = "3",
                         .score5 = "4",
                         .klass = u"5А"_qs};
    switch (check) {
    case 0:
        QCOMPARE(sent_values::isStored(*list, draft, before), carriedOut);
        break;
    case 1:
        QCOMPARE(sent_values::isGone(*list, draft.question, before), carriedOut);
        break;
    case 2:
        QCOMPARE(sent_values::isStored(*list, test), carriedOut);
        break;
    }
}

void TestAppLogic::sharedInstanceIsMadeOnce()
{
    int made = 0;
    AppLogic::registerFactory([&made, this] {
        ++made;
        return new AppLogic(f.config());
    });
    AppLogic &first = AppLogic::shared();
    AppLogic &second = AppLogic::shared();
    QCOMPARE(&first, &second);
    QCOMPARE(made, 1);
    QCOMPARE(first.parent(), QCoreApplication::instance());
}

void TestAppLogic::heldRequestsWaitForRelease()
{
    f.logic->holdSends();
    Outcome grades, dropped;
    getGrade(grades);
    {
        QObject gone;
        f.logic->getGrade(&gone, [&dropped](std::optional<RecordArray>, const Failure &) {
            dropped.called = true;
        });
    }
    f.logic->postTest("a", "b", "c", "d", "e", "f", "g", "h");
    QVERIFY(!f.server->waitForRequests(1, 300));
    QCOMPARE(f.server->requests().size(), 0);

    f.logic->releaseSends();
    QTRY_VERIFY_WITH_TIMEOUT(grades.called, 20000);
    QVERIFY(grades.records);
    // The grades, the test and the list of tests read after it.
    QVERIFY(f.server->waitForRequests(3));
    // The request of a receiver destroyed while it was held is never sent.
    QVERIFY(!f.server->waitForRequests(4, 300));
    QStringList paths;
    for (const FixtureRequest &request : f.server->requests())
        paths << QString::fromLatin1(request.path);
    paths.sort();
    QCOMPARE(paths, (QStringList{"/getGrades.php", "/get_top_data.php", "/postTest.php"}));
    QVERIFY(!dropped.called);
}

void TestAppLogic::receiverDestroyedDropsItsExchange()
{
    FixtureResponse silent;
    silent.fault = Fault::Silent;
    f.server->setHandler([silent](const FixtureRequest &) { return silent; });
    bool called = false;
    {
        QObject receiver;
        f.logic->getGrade(
            &receiver, [&called](std::optional<RecordArray>, const Failure &) { called = true; });
        QVERIFY(f.server->waitForRequests(1));
    }
    // Its connection is closed, and its completion never runs.
    QTRY_COMPARE(f.server->connectionsClosed(), 1);
    QVERIFY(!QTest::qWaitFor([&called] { return called; }, 300));
}

void TestAppLogic::destroyedWithRequestsOnTheirWay()
{
    FixtureResponse silent;
    silent.fault = Fault::Silent;
    f.server->setHandler([silent](const FixtureRequest &) { return silent; });
    bool called = false;
    const auto fetch = [&called](AppLogic &logic, QObject *receiver) {
        logic.getGrade(receiver,
                       [&called](std::optional<RecordArray>, const Failure &) { called = true; });
        logic.setCurrentTestData("t");
        logic.postQuestion("", "", "", "4", "2+2?", "1", "wr");
    };
    // Gone before its requests have left, and gone while the server holds them.
    for (int i = 0; i < 10; ++i) {
        auto logic = std::make_unique<AppLogic>(f.config());
        fetch(*logic, this);
    }
    auto logic = std::make_unique<AppLogic>(f.config());
    fetch(*logic, this);
    QVERIFY(f.server->waitForRequests(2));
    logic.reset();
    QVERIFY(!QTest::qWaitFor([&called] { return called; }, 300));
}

QTEST_GUILESS_MAIN(TestAppLogic)
#include "tst_applogic.moc"
