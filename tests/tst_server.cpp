// testadmin-server as a separate process, spoken to over HTTPS: the six endpoints, their errors,
// values kept verbatim, seeding, durability, startup failures and idle connections.
#include "core/wire/wire.h"
#include "pki.h"
#include "server_forms.h"
#include "server_process.h"
#include "server_raw_connection.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using wire::FormFields;

namespace {

// VERIFY_JSON_REPLY compares the whole header value with this, so a reply with other spacing,
// letter case or no charset fails the test even when its body is right.
const QByteArray jsonType = "application/json; charset=utf-8";
// Counts bytes of the encoded body, not of the decoded values: a body of 65536 bytes is taken, one
// of 65537 gets 413. Both bodySizeLimit() and the 413 rows of errors() are built from it.
constexpr int bodyLimit = 64 * 1024;

// Comparing compact text rather than QJsonValue makes QCOMPARE print both sides on failure.
// QJsonObject keeps its members sorted by key, so the order in which an expected object lists them
// has no effect. A value that is no array or object gives text that is not JSON, which matches no
// expected document.
QByteArray compact(const QJsonValue &value)
{
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    return "<not an array or object>";
}

// Holds copies of what a network reply delivered, so tests can go on using it after Client::send()
// has let the QNetworkReply go. networkError is filled on a timeout or when no HTTP status came;
// an HTTP error such as 404 leaves it empty, since tests expect those.
struct Reply
{
    int status = 0; // 0: no HTTP reply
    QByteArray contentType;
    QByteArray body;
    QString networkError;

    // The body as JSON; undefined when it is not a JSON array or object.
    QJsonValue json() const
    {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(body, &error);
        // An empty or cut-off body ends here as well. Undefined is kept apart from an empty array
        // or object, so a test can tell "no JSON" from "JSON without content"; damagedPage()
        // relies on that for a reply cut short.
        if (error.error != QJsonParseError::NoError)
            return QJsonValue(QJsonValue::Undefined);
        return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
    }

    // Text for failure messages. The body is cut to 400 bytes, so that a long list of tests does
    // not bury the status and the network error.
    QByteArray describe() const
    {
        return "HTTP " + QByteArray::number(status) + " [" + contentType + "] " + body.left(400) +
               " " + networkError.toUtf8();
    }
};

// Fails the test unless `reply` has status `code`, the JSON content type and a JSON body.
#define VERIFY_JSON_REPLY(reply, code)                                                             \
    do {                                                                                           \
        const Reply &checked_ = (reply);                                                           \
        QVERIFY2(checked_.status == (code), checked_.describe().constData());                      \
        QCOMPARE(checked_.contentType, jsonType);                                                  \
        QVERIFY2(!checked_.json().isUndefined(), checked_.describe().constData());                 \
    } while (false)

// Runs a void helper that checks with QTest macros and returns when it failed.
#define CHECKED(call)                                                                              \
    do {                                                                                           \
        call;                                                                                      \
        if (QTest::currentTestFailed())                                                            \
            return;                                                                                \
    } while (false)

// Makes Qt's asynchronous network access blocking: send() runs a local event loop until the reply
// is there, so a test reads as a plain sequence of requests. Each client keeps one
// QNetworkAccessManager for its whole life, and tests that start a server of their own build a
// client for its port.
class Client
{
public:
    // For client_, which exists before the server has a port. Until setPort() is called base_ is
    // empty and no request can reach a server.
    Client() = default;
    explicit Client(quint16 port) { setPort(port); }

    void setPort(quint16 port) { base_ = QStringLiteral("https://127.0.0.1:%1").arg(port); }

    // The method is sent as given, which lets errors() try PUT, DELETE or a GET with a body.
    // `body` goes out byte for byte, so malformed forms reach the server unchanged. There is no
    // failure return: a request without an answer gives a Reply with status 0 and networkError
    // set.
    Reply send(const QByteArray &method, const QString &path, const QByteArray &body = {})
    {
        QNetworkRequest request(QUrl(base_ + path));
        request.setSslConfiguration(tls_);
        // Hand-written and malformed bodies are labelled as forms too, so a refusal of one is
        // about its bytes and not about a missing type.
        if (!body.isEmpty())
            request.setRawHeader("Content-Type", wire::formContentType);
        QNetworkReply *reply = nam_.sendCustomRequest(request, method, body);
        QEventLoop loop;
        // The reply makes progress while an event loop runs, so connecting here, before exec(), is
        // early enough to catch finished().
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // Passing the loop as context ties the timer to it. When the reply comes first, the loop
        // is destroyed on return and the pending shot is dropped instead of calling a dead object.
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        Reply result;
        // The loop is left either by finished() or by the timer; isFinished() tells which. After
        // the abort nothing is read from the reply, so the status stays 0.
        if (!reply->isFinished()) {
            reply->abort();
            result.networkError = QStringLiteral("no reply within 10 s");
        } else {
            // Without an HTTP response the attribute is an invalid QVariant, which toInt() turns
            // into 0. That is the mark for "no HTTP reply" the tests look at, and the one case
            // besides the timeout where Qt's error text is kept.
            result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            result.contentType = reply->rawHeader("Content-Type");
            result.body = reply->readAll();
            if (result.status == 0)
                result.networkError = reply->errorString();
        }
        // The reply belongs to Qt's network code, which may still have events queued for it, so it
        // is deleted from the event loop later; `result` already has its own copies.
        reply->deleteLater();
        return result;
    }

    Reply get(const QString &path) { return send("GET", path); }
    // For well-formed requests. Tests of the form syntax itself write the body by hand and call
    // send().
    Reply post(const QString &path, const FormFields &fields)
    {
        return send("POST", path, wire::encodeForm(fields));
    }

private:
    QNetworkAccessManager nam_;
    // client_ is a member of the test object, so TestPki::instance() is first reached when that
    // object is built or earlier, before initTestCase() gets to check ok().
    QSslConfiguration tls_ = TestPki::instance().trustingCa();
    QString base_;
};

// A full set of the eight fields /postTest.php requires, as errors() shows by leaving out one at a
// time. The request calls the scores score2 to score5, while the list of tests returns them as
// score_for_2 to score_for_5. Just the identifier and the name vary, as these are what tests look
// up.
FormFields testFields(const QString &tableName, const QString &testName = QStringLiteral("Тест"))
{
    return {{"testName", testName}, {"tableName", tableName}, {"author", "Автор"}, {"score2", "0"},
            {"score3", "3"},        {"score4", "5"},          {"score5", "7"},     {"class", "9А"}};
}

// Drops each pair of that name and keeps the others in order, then encodes: from the eight pairs
// of testFields(), taking out "author" leaves a form of seven. A name that does not occur gives
// the full form.
QByteArray withoutField(const FormFields &fields, const QString &name)
{
    FormFields rest;
    for (const auto &field : fields)
        if (field.first != name)
            rest.append(field);
    return wire::encodeForm(rest);
}

// As a set, so QCOMPARE checks that the members are exactly the expected ones, whatever their
// order: a missing one and an extra one both fail.
QSet<QString> keysOf(const QJsonObject &object)
{
    // The list needs a name: begin() and end() have to come from the same list, and two calls of
    // object.keys() would return two different ones.
    const QStringList keys = object.keys();
    return {keys.begin(), keys.end()};
}

// How the bytes of a request head are written.
enum class Pieces { Whole, ByteByByte, TwoWritesApart };

// A GET of the tests list whose head is `size` bytes long, padded by a cookie as a proxy in
// front of the server may send one; `tail` is header lines after the cookie.
QByteArray headOfSize(qsizetype size, const QByteArray &tail = {})
{
    // The padding is what is left of `size` after the fixed parts. With no tail these are 59 bytes
    // here and 4 in `end`, so a head of 100 bytes gets 37 times "c". `size` must be at least 63
    // plus the length of the tail for the result to have the length asked for.
    const QByteArray start = "GET /get_top_data.php HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: s=";
    // The first CRLF ends the cookie line and the last one is the empty line that ends the head,
    // so each line in `tail` has to bring its own line end.
    const QByteArray end = "\r\n" + tail + "\r\n";
    return start + QByteArray(size - start.size() - end.size(), 'c') + end;
}

// The raw bytes of one POST, for connections where requests are written back to back. The receiver
// finds the end of the request from Content-Length or from the chunks, and with it the start of
// the next one.
QByteArray postRequest(const QByteArray &form, bool chunked)
{
    const QByteArray head = "POST /postQuestion.php HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                            "Content-Type: application/x-www-form-urlencoded\r\n";
    // The form goes out as a single chunk: its size in hexadecimal (a form of 200 bytes is
    // announced as "c8"), the data, then the chunk of size 0 and the empty line that end the body.
    if (chunked)
        return head + "Transfer-Encoding: chunked\r\n\r\n" + QByteArray::number(form.size(), 16) +
               "\r\n" + form + "\r\n0\r\n\r\n";
    return head + "Content-Length: " + QByteArray::number(form.size()) + "\r\n\r\n" + form;
}

// A request whose reply names it: the one after the requests a test counts.
const QByteArray lastRequest = "GET /after-the-rest HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

} // namespace

// Qt Test runs the private slots in the order declared, after initTestCase(). The slots down to
// pipelinedRequestsAreAnsweredInOrder() share server_ and its database, where records pile up;
// each therefore uses identifiers of its own and looks for these instead of expecting an empty
// list. The slots from seedFillsEmptyDatabaseOnce() on use database files of their own. A slot
// ending in _data makes the rows for the slot of the same name.
class TestServerProcess : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    void endpointsStoreAndReturnFields();
    void valuesRoundTripVerbatim_data();
    void valuesRoundTripVerbatim();
    void formFieldRules_data();
    void formFieldRules();
    void questionsInOrderAdded();
    void removeQuestionRemovesFirstExactMatchOfOneTest();
    void postTestKeepsExistingTest();
    void testIdentifiersAreNotTables();
    void errors_data();
    void errors();
    void bodySizeLimit_data();
    void bodySizeLimit();
    void headsInAnyPiecesAreAnswered_data();
    void headsInAnyPiecesAreAnswered();
    void pipelinedRequestsAreAnsweredInOrder_data();
    void pipelinedRequestsAreAnsweredInOrder();

    void seedFillsEmptyDatabaseOnce();
    void seedLeavesNonEmptyDatabase();
    void acknowledgedWritesSurviveKill();
    void startupFailures_data();
    void startupFailures();
    void damagedPage_data();
    void damagedPage();
    void idleConnectionsAreClosed_data();
    void idleConnectionsAreClosed();

private:
    // Results come back through `out` because the QTest macros leave a function with a bare
    // return, which needs a void one. That return ends the helper alone, so callers wrap the call
    // in CHECKED to stop as well.
    void testRecords(Client &client, QJsonArray &out);
    void questionsOf(Client &client, const QString &tableName, QJsonArray &out);
    void questionTexts(const QString &tableName, QStringList &out);
    void expectUnchangedProbe();

    // Members are destroyed in reverse order, so the folder with the databases outlives server_.
    QTemporaryDir dir_;
    QString mainDatabase_;
    ServerProcess server_;
    Client client_;
    // Held open for the whole run, which gives startupFailures() a port that is certainly taken.
    QTcpServer portInUse_;
};

void TestServerProcess::initTestCase()
{
    // Both the server's certificate and the client's trust come from TestPki, so its failure is
    // reported first and by its own message. A failure in initTestCase() makes Qt Test skip the
    // remaining slots.
    QVERIFY2(TestPki::instance().ok(), qPrintable(TestPki::instance().error()));
    QVERIFY(dir_.isValid());
    mainDatabase_ = dir_.filePath(QStringLiteral("main.db"));
    QVERIFY2(server_.start(mainDatabase_), server_.errors().constData());
    // The port is asked for after start() has succeeded; from here on client_ can be used by the
    // tests.
    client_.setPort(server_.port());
    // Port 0 lets the system pick a free one; startupFailures_data() reads the choice back with
    // serverPort().
    QVERIFY(portInUse_.listen(QHostAddress::LocalHost, 0));
}

// Takes the client as an argument because several tests run a server of their own. `out` is
// replaced as a whole when all checks pass and left alone when one fails.
void TestServerProcess::testRecords(Client &client, QJsonArray &out)
{
    const Reply reply = client.get(QStringLiteral("/get_top_data.php"));
    VERIFY_JSON_REPLY(reply, 200);
    QVERIFY(reply.json().isArray());
    out = reply.json().toArray();
}

// An identifier without questions gives an empty list with status 200, not an error. Tests use
// this to show that nothing was stored under a name.
void TestServerProcess::questionsOf(Client &client, const QString &tableName, QJsonArray &out)
{
    const Reply reply =
        client.post(QStringLiteral("/getFullTestData.php"), {{"tableName", tableName}});
    VERIFY_JSON_REPLY(reply, 200);
    QVERIFY(reply.json().isArray());
    out = reply.json().toArray();
}

// Asks through client_, so it serves tests on the shared server alone. The list is cleared first,
// which lets questionsInOrderAdded() pass the same variable twice.
void TestServerProcess::questionTexts(const QString &tableName, QStringList &out)
{
    QJsonArray questions;
    CHECKED(questionsOf(client_, tableName, questions));
    out.clear();
    for (const QJsonValue &question : questions)
        out.append(question[QLatin1String("question")].toString());
}

// Each field gets a value different from the others, so two columns or members swapped anywhere
// between the form and the reply would show.
void TestServerProcess::endpointsStoreAndReturnFields()
{
    // The scores are words here: the server stores them as text and does not require numbers.
    Reply reply = client_.post(QStringLiteral("/postTest.php"), {{"testName", "Name"},
                                                                 {"tableName", "fields"},
                                                                 {"author", "Author"},
                                                                 {"score2", "two"},
                                                                 {"score3", "three"},
                                                                 {"score4", "four"},
                                                                 {"score5", "five"},
                                                                 {"class", "Class"}});
    VERIFY_JSON_REPLY(reply, 200);
    QVERIFY(reply.json().isObject());

    reply = client_.post(QStringLiteral("/postQuestion.php"), {{"question", "Question"},
                                                               {"type", "co"},
                                                               {"answers", "A1, A2"},
                                                               {"correctAnswer", "C1"},
                                                               {"comparable", "L1, L2"},
                                                               {"comparableTo", "R1, R2"},
                                                               {"score", "Score"},
                                                               {"tableName", "fields"}});
    VERIFY_JSON_REPLY(reply, 200);
    QVERIFY(reply.json().isObject());

    QJsonArray tests;
    CHECKED(testRecords(client_, tests));
    // Stays empty when no record matches; the comparison below then fails with "{}" against the
    // expected record.
    QJsonObject test;
    for (const QJsonValue &record : tests)
        if (record[QLatin1String("tableName")] == QLatin1String("fields"))
            test = record.toObject();
    // Compared as a whole, so the record must have these eight members and no other.
    const QJsonObject expectedTest{{"tableName", "fields"}, {"testName", "Name"},
                                   {"author", "Author"},    {"class", "Class"},
                                   {"score_for_2", "two"},  {"score_for_3", "three"},
                                   {"score_for_4", "four"}, {"score_for_5", "five"}};
    QCOMPARE(compact(test), compact(expectedTest));

    QJsonArray questions;
    CHECKED(questionsOf(client_, QStringLiteral("fields"), questions));
    // Seven members for the eight fields posted: tableName chose the list and is not repeated in
    // its entries.
    const QJsonObject expectedQuestion{{"question", "Question"},  {"type", "co"},
                                       {"score", "Score"},        {"answers", "A1, A2"},
                                       {"correctAnswer", "C1"},   {"comparable", "L1, L2"},
                                       {"comparableTo", "R1, R2"}};
    QCOMPARE(compact(questions), compact(QJsonArray{expectedQuestion}));

    // No grades are written by any endpoint; an unknown test has no questions.
    reply = client_.get(QStringLiteral("/getGrades.php"));
    VERIFY_JSON_REPLY(reply, 200);
    QCOMPARE(reply.body, QByteArray("[]"));
    CHECKED(questionsOf(client_, QStringLiteral("no such test"), questions));
    QCOMPARE(questions, QJsonArray());
}

void TestServerProcess::valuesRoundTripVerbatim_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("cyrillic") << QStringLiteral("Тест «Механика», 9 класс — ёж");
    // Goes wrong if either side skips or repeats a step: an unescaped & or = would split the
    // field, an unescaped + would come back as a space, and decoding twice would turn the literal
    // "%20" into a space.
    QTest::newRow("form delimiters") << QStringLiteral("a&b=c+d %20 100%");
    QTest::newRow("quotes and backslash") << QStringLiteral("'single' \"double\" `back` \\n \\");
    QTest::newRow("sql") << QStringLiteral("'; DROP TABLE questions; --");
    // JSON does not allow characters below U+0020 in a string as they are, so the reply has to
    // escape them, and a CRLF inside a value must not be normalized on the way.
    QTest::newRow("control characters") << QStringLiteral("tab\there\nline\r\n\x01\x1f\x7f end");
    // Three characters with U+0000 in the middle. Code that took the value for a zero-terminated
    // string would give back "a".
    QTest::newRow("nul character") << (QStringLiteral("a") + QChar(0) + QStringLiteral("b"));
    // A null QString. It has to come back as the empty string "", not as a JSON null or a member
    // left out.
    QTest::newRow("empty") << QString();
    QTest::newRow("spaces around") << QStringLiteral("  padded  ");
    // The answers field holds lists written with commas; the empty items and the trailing comma
    // show that the server does not split and rejoin them.
    QTest::newRow("list separators") << QStringLiteral("a, b, , c,");
    // Each of these characters is a surrogate pair in a QString and four bytes in UTF-8, so code
    // that handles UTF-16 units one at a time would break them.
    QTest::newRow("outside the BMP") << QStringLiteral("😀 𝄞");
    // Must come back as a string, with its quotes and the backslash escaped, and not as nested
    // JSON or with the escape turned into "A".
    QTest::newRow("json text") << QStringLiteral("{\"tableName\": [1, null]} \\u0041");
}

// Every field of a test and a question is stored and returned as sent, and the question can be
// removed by its text.
void TestServerProcess::valuesRoundTripVerbatim()
{
    QFETCH(QString, value);
    // The tag makes the identifier unique for each row, even where the value is empty ("empty:").
    // The value is part of it so that tableName, too, is stored, returned and looked up with the
    // difficult characters.
    const QString tableName = QString::fromLatin1(QTest::currentDataTag()) + u':' + value;

    Reply reply = client_.post(QStringLiteral("/postTest.php"), {{"testName", value},
                                                                 {"tableName", tableName},
                                                                 {"author", value},
                                                                 {"score2", value},
                                                                 {"score3", value},
                                                                 {"score4", value},
                                                                 {"score5", value},
                                                                 {"class", value}});
    VERIFY_JSON_REPLY(reply, 200);
    reply = client_.post(QStringLiteral("/postQuestion.php"), {{"question", value},
                                                               {"type", value},
                                                               {"answers", value},
                                                               {"correctAnswer", value},
                                                               {"comparable", value},
                                                               {"comparableTo", value},
                                                               {"score", value},
                                                               {"tableName", tableName}});
    VERIFY_JSON_REPLY(reply, 200);

    QJsonArray tests;
    CHECKED(testRecords(client_, tests));
    // Matches are collected into an array so that the comparison also fails when the test was
    // stored twice.
    QJsonArray matching;
    for (const QJsonValue &test : tests)
        if (test[QLatin1String("tableName")] == tableName)
            matching.append(test);
    const QJsonObject expectedTest{{"tableName", tableName}, {"testName", value},
                                   {"author", value},        {"class", value},
                                   {"score_for_2", value},   {"score_for_3", value},
                                   {"score_for_4", value},   {"score_for_5", value}};
    QCOMPARE(compact(matching), compact(QJsonArray{expectedTest}));

    QJsonArray questions;
    CHECKED(questionsOf(client_, tableName, questions));
    const QJsonObject expectedQuestion{
        {"question", value},      {"type", value},       {"score", value},       {"answers", value},
        {"correctAnswer", value}, {"comparable", value}, {"comparableTo", value}};
    QCOMPARE(compact(questions), compact(QJsonArray{expectedQuestion}));

    // Finding the question by its text shows that the value decoded from this request equals the
    // one stored by the earlier one, also for the empty text.
    reply = client_.post(QStringLiteral("/removeQuestion.php"),
                         {{"question", value}, {"tableName", tableName}});
    VERIFY_JSON_REPLY(reply, 200);
    QCOMPARE(compact(reply.json()), QByteArray("{\"removed\":1}"));
    CHECKED(questionsOf(client_, tableName, questions));
    QCOMPARE(questions, QJsonArray());
}

// The bodies are written by hand, since the point of each row is a way of writing a form. Each row
// has an identifier of its own, rules1 to rules5, because a second test with the same one would be
// refused with 409.
void TestServerProcess::formFieldRules_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("tableName");
    QTest::addColumn<QString>("testName");
    QTest::addColumn<QString>("className");

    // The required fields a row is not about, so that a missing one cannot be the reason for a
    // refusal.
    const QByteArray rest = "&author=a&score2=0&score3=3&score4=5&score5=7";
    // Two fields are repeated, each with the wanted value in front: "first" has to win over
    // "second" and rules1 over "other".
    QTest::newRow("first of a repeated field counts")
        << "testName=first&tableName=rules1&testName=second&class=9&tableName=other" + rest
        << "rules1"
        << "first"
        << "9";
    QTest::newRow("unknown fields are ignored")
        << "id=5&testName=t&tableName=rules2&class=9&extra" + rest << "rules2"
        << "t"
        << "9";
    QTest::newRow("any field order") << "class=9" + rest + "&tableName=rules3&testName=t"
                                     << "rules3"
                                     << "t"
                                     << "9";
    // The field counts as present, so the form is complete and not answered with 400 as it would
    // be without "class".
    QTest::newRow("name without = is an empty value")
        << "testName=t&tableName=rules4&class" + rest << "rules4"
        << "t"
        << "";
    // "a+b%2Bc" has to be read as "a b+c": replacing plus signs after decoding the escapes would
    // give "a b c". The bytes d0 b6, with hexadecimal digits in lower case, are the UTF-8 form of
    // "ж".
    QTest::newRow("plus is a space, %2B a plus")
        << "testName=a+b%2Bc&tableName=rules5&class=%d0%b6" + rest << "rules5"
        << "a b+c"
        << "ж";
}

void TestServerProcess::formFieldRules()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, tableName);
    QFETCH(QString, testName);
    QFETCH(QString, className);

    const Reply reply = client_.send("POST", QStringLiteral("/postTest.php"), body);
    VERIFY_JSON_REPLY(reply, 200);
    QJsonArray tests;
    CHECKED(testRecords(client_, tests));
    // The checks in the loop say nothing when no record matches; the count catches that, and a
    // test stored twice as well.
    int found = 0;
    for (const QJsonValue &test : tests) {
        if (test[QLatin1String("tableName")] != tableName)
            continue;
        ++found;
        QCOMPARE(test[QLatin1String("testName")].toString(), testName);
        QCOMPARE(test[QLatin1String("class")].toString(), className);
    }
    QCOMPARE(found, 1);
}

void TestServerProcess::questionsInOrderAdded()
{
    // Not sorted by text in either direction, so a list ordered by text would differ from this
    // one.
    const QStringList texts = {"3", "Б", "1", "А", "2"};
    for (const QString &text : texts) {
        VERIFY_JSON_REPLY(client_.post(QStringLiteral("/postQuestion.php"),
                                       questionFields(QStringLiteral("order"), text)),
                          200);
        // The same texts go to a second test in turn, so the questions of one test do not lie next
        // to each other in the order of adding, and a list that ignored tableName would come out
        // twice as long.
        VERIFY_JSON_REPLY(client_.post(QStringLiteral("/postQuestion.php"),
                                       questionFields(QStringLiteral("order-other"), text)),
                          200);
    }
    QStringList actual;
    CHECKED(questionTexts(QStringLiteral("order"), actual));
    QCOMPARE(actual, texts);

    // A question added after a removal comes last.
    VERIFY_JSON_REPLY(client_.post(QStringLiteral("/removeQuestion.php"),
                                   {{"question", "1"}, {"tableName", "order"}}),
                      200);
    // After the removal "3", "Б", "А", "2" are left. The new text "0" would come first if sorted
    // and third if it took the place set free.
    VERIFY_JSON_REPLY(client_.post(QStringLiteral("/postQuestion.php"),
                                   questionFields(QStringLiteral("order"), QStringLiteral("0"))),
                      200);
    CHECKED(questionTexts(QStringLiteral("order"), actual));
    QCOMPARE(actual, QStringList({"3", "Б", "А", "2", "0"}));
}

// Questions are named by their text, and two of a test may share it: a deletion removes one,
// the first in the list's order, and a question of another test is never touched.
void TestServerProcess::removeQuestionRemovesFirstExactMatchOfOneTest()
{
    // Questions of the same text are told apart by their score, the order they were added.
    const QList<std::pair<const char *, const char *>> added = {
        {"q", "1"}, {"other", "2"}, {"q", "3"}, {"q ", "4"}, {"Q", "5"}, {"", "6"}, {"q", "7"}};
    // The list holds three exact matches for "q" (scores 1, 3 and 7) among near ones: "q " with a
    // space at the end, "Q" and the empty text, none of which may be taken for it.
    for (const auto &[text, score] : added) {
        FormFields fields = questionFields(QStringLiteral("rm-a"), text);
        // Relies on score being the seventh pair that questionFields() returns. If that order
        // changes, the scores in the steps' `left` lists no longer match.
        fields[6].second = score;
        VERIFY_JSON_REPLY(client_.post(QStringLiteral("/postQuestion.php"), fields), 200);
    }
    // The same text in a second test, never named by a step; the end of the test checks that it is
    // still there.
    VERIFY_JSON_REPLY(client_.post(QStringLiteral("/postQuestion.php"),
                                   questionFields(QStringLiteral("rm-b"), QStringLiteral("q"))),
                      200);

    // One removal and the state it has to leave. Steps build on each other, so their order counts
    // and a new step has to continue from the `left` of the one before.
    struct Step
    {
        QString question;
        QString tableName;
        int removed;
        QStringList left; // "text/score" of each question of rm-a afterwards
    };
    // "q" is removed in the order 1, 3, 7, and a fourth try removes nothing. Between them the
    // empty text removes just the question without text, and "other" asked for under rm-missing
    // leaves rm-a as it was.
    const QList<Step> steps = {
        {"q", "rm-a", 1, {"other/2", "q/3", "q /4", "Q/5", "/6", "q/7"}},
        {"q", "rm-a", 1, {"other/2", "q /4", "Q/5", "/6", "q/7"}},
        {"", "rm-a", 1, {"other/2", "q /4", "Q/5", "q/7"}},
        {"other", "rm-missing", 0, {"other/2", "q /4", "Q/5", "q/7"}},
        {"q", "rm-a", 1, {"other/2", "q /4", "Q/5"}},
        {"q", "rm-a", 0, {"other/2", "q /4", "Q/5"}},
    };
    for (const Step &step : steps) {
        const Reply reply =
            client_.post(QStringLiteral("/removeQuestion.php"),
                         {{"question", step.question}, {"tableName", step.tableName}});
        // Removing nothing is no error: the status is 200 and the count in the reply is 0.
        VERIFY_JSON_REPLY(reply, 200);
        QCOMPARE(compact(reply.json()), "{\"removed\":" + QByteArray::number(step.removed) + "}");
        QJsonArray questions;
        CHECKED(questionsOf(client_, QStringLiteral("rm-a"), questions));
        QStringList actual;
        for (const QJsonValue &question : questions)
            actual.append(question[QLatin1String("question")].toString() + u'/' +
                          question[QLatin1String("score")].toString());
        QCOMPARE(actual, step.left);
    }
    QStringList other;
    CHECKED(questionTexts(QStringLiteral("rm-b"), other));
    QCOMPARE(other, QStringList{"q"});
}

void TestServerProcess::postTestKeepsExistingTest()
{
    VERIFY_JSON_REPLY(client_.post(QStringLiteral("/postTest.php"),
                                   testFields(QStringLiteral("dup"), QStringLiteral("first"))),
                      200);
    const Reply conflict =
        client_.post(QStringLiteral("/postTest.php"),
                     testFields(QStringLiteral("dup"), QStringLiteral("second")));
    // The identifier is taken, so the request is refused; the check of the names below shows that
    // the stored test was not overwritten by it either.
    VERIFY_JSON_REPLY(conflict, 409);
    QVERIFY(!conflict.json()[QLatin1String("error")].toString().isEmpty());
    // Identifiers are compared exactly: another case is another test.
    VERIFY_JSON_REPLY(client_.post(QStringLiteral("/postTest.php"),
                                   testFields(QStringLiteral("DUP"), QStringLiteral("third"))),
                      200);

    QJsonArray tests;
    CHECKED(testRecords(client_, tests));
    QStringList names;
    // Ignoring case here gathers "dup" and "DUP" in one list. Expecting "first" and "third" then
    // shows three things at once: the first is unchanged, "second" was not stored, and the other
    // spelling has a record of its own.
    for (const QJsonValue &test : tests)
        if (test[QLatin1String("tableName")].toString().compare(QLatin1String("dup"),
                                                                Qt::CaseInsensitive) == 0)
            names.append(test[QLatin1String("testName")].toString());
    QCOMPARE(names, QStringList({"first", "third"}));
}

// Identifiers that look like SQL or name tables are values in the shared tables.
void TestServerProcess::testIdentifiersAreNotTables()
{
    // The first is the name of a real table, the second would end a quoted name and drop a table
    // if it were pasted into SQL, the third has a space and letters outside ASCII. Both kinds of
    // write have to take all three.
    for (const QString &tableName :
         QStringList{"grades", "x\"; DROP TABLE tests; --", "новый тест"}) {
        VERIFY_JSON_REPLY(client_.post(QStringLiteral("/postTest.php"), testFields(tableName)),
                          200);
        VERIFY_JSON_REPLY(client_.post(QStringLiteral("/postQuestion.php"),
                                       questionFields(tableName, QStringLiteral("?"))),
                          200);
    }
    // The names are read straight from the server's database file while it runs, since no endpoint
    // shows the tables.
    QStringList tables;
    {
        // The block ends the life of the query and the handle before removeDatabase() is called;
        // Qt warns about a connection still in use otherwise.
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("schema check"));
        db.setDatabaseName(mainDatabase_);
        // Has to come before open() to take effect. Reading alone is enough here and cannot change
        // the file under the running server.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY(query.exec(
            QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")));
        while (query.next())
            tables.append(query.value(0).toString());
    }
    QSqlDatabase::removeDatabase(QStringLiteral("schema check"));
    // The query sorts by name, hence this order. sqlite_sequence is made by SQLite itself for
    // tables with AUTOINCREMENT columns; a table per test would show up as a further name.
    QCOMPARE(tables, QStringList({"grades", "questions", "sqlite_sequence", "tests"}));
}

void TestServerProcess::errors_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");

    // Every write below names the test "probe", which must stay without a record or questions.
    const FormFields test = testFields(QStringLiteral("probe"));
    const FormFields question = questionFields(QStringLiteral("probe"), QStringLiteral("q"));
    // Full, valid forms. Where a row sends one of these as it is, the path or the method alone is
    // wrong, so a server that handled the request all the same would store "probe" and be found
    // out.
    const QByteArray validQuestion = wire::encodeForm(question);
    const QByteArray validTest = wire::encodeForm(test);

    QTest::newRow("404 root") << QByteArray("GET") << "/" << QByteArray() << 404;
    QTest::newRow("404 unknown") << QByteArray("GET") << "/getUsers.php" << QByteArray() << 404;
    QTest::newRow("404 case differs")
        << QByteArray("GET") << "/getgrades.php" << QByteArray() << 404;
    // If the paths were matched as regular expressions without escaping, the dot would match the X
    // and this request would succeed.
    QTest::newRow("404 dot is literal")
        << QByteArray("GET") << "/getGradesXphp" << QByteArray() << 404;
    QTest::newRow("404 without suffix") << QByteArray("GET") << "/getGrades" << QByteArray() << 404;
    QTest::newRow("404 trailing segment")
        << QByteArray("GET") << "/getGrades.php/x" << QByteArray() << 404;
    // A valid form sent to a path that merely begins like an endpoint: the match has to cover the
    // whole path.
    QTest::newRow("404 post to unknown")
        << QByteArray("POST") << "/postTest.phpx" << validTest << 404;

    // The rows of this group name existing paths, so the answer is 405 for the method and not 404.
    QTest::newRow("405 POST getGrades")
        << QByteArray("POST") << "/getGrades.php" << validTest << 405;
    QTest::newRow("405 POST get_top_data")
        << QByteArray("POST") << "/get_top_data.php" << QByteArray() << 405;
    QTest::newRow("405 GET getFullTestData")
        << QByteArray("GET") << "/getFullTestData.php" << QByteArray() << 405;
    QTest::newRow("405 GET postQuestion")
        << QByteArray("GET") << "/postQuestion.php" << QByteArray() << 405;
    QTest::newRow("405 PUT removeQuestion")
        << QByteArray("PUT") << "/removeQuestion.php" << validQuestion << 405;
    QTest::newRow("405 DELETE postTest")
        << QByteArray("DELETE") << "/postTest.php" << QByteArray() << 405;

    QTest::newRow("400 getFullTestData empty body")
        << QByteArray("POST") << "/getFullTestData.php" << QByteArray() << 400;
    QTest::newRow("400 getFullTestData other field")
        << QByteArray("POST") << "/getFullTestData.php" << QByteArray("table=probe") << 400;
    // One row for each field, so every one of them is shown to be required, also those that may be
    // empty. Compare the row of formFieldRules() where a field is present without a value.
    for (const auto &[name, value] : question)
        QTest::addRow("400 postQuestion without %s", qPrintable(name))
            << QByteArray("POST") << "/postQuestion.php" << withoutField(question, name) << 400;
    QTest::newRow("400 removeQuestion without question")
        << QByteArray("POST") << "/removeQuestion.php" << QByteArray("tableName=probe") << 400;
    QTest::newRow("400 removeQuestion without tableName")
        << QByteArray("POST") << "/removeQuestion.php" << QByteArray("question=q") << 400;
    for (const auto &[name, value] : test)
        QTest::addRow("400 postTest without %s", qPrintable(name))
            << QByteArray("POST") << "/postTest.php" << withoutField(test, name) << 400;

    // The first two are broken percent escapes; the others decode to bytes that are not valid
    // UTF-8. For example, C3 starts a character of two bytes, but 28 cannot be its second. Such
    // input has to be refused, not replaced by a substitute character, as values are to be kept
    // verbatim.
    const struct
    {
        const char *tag;
        QByteArray bad;
    } malformed[] = {
        {"bad hex digits", "%zz"}, {"cut escape", "%4"},         {"invalid UTF-8", "%C3%28"},
        {"raw byte 0xFF", "\xff"}, {"overlong UTF-8", "%C0%AF"}, {"UTF-8 surrogate", "%ED%A0%80"},
    };
    for (const auto &m : malformed) {
        // The fault sits in an unknown field behind a complete form. Unknown fields are otherwise
        // ignored, so this shows that the whole body is checked before anything is stored.
        QTest::addRow("400 postQuestion %s", m.tag)
            << QByteArray("POST") << "/postQuestion.php" << validQuestion + "&x=" + m.bad << 400;
        // Here the fault comes first, with a valid author field following it: the good one must
        // not make up for the bad one.
        QTest::addRow("400 postTest %s", m.tag) << QByteArray("POST") << "/postTest.php"
                                                << "author=" + m.bad + "&" + validTest << 400;
    }

    // As long as the whole limit by itself, so any form it is appended to is over it: "pad=" with
    // this padding is already 65540 bytes.
    const QByteArray padding(bodyLimit, 'x');
    QTest::newRow("413 postQuestion")
        << QByteArray("POST") << "/postQuestion.php" << validQuestion + "&pad=" + padding << 413;
    QTest::newRow("413 postTest") << QByteArray("POST") << "/postTest.php"
                                  << validTest + "&pad=" + padding << 413;
    // The limit holds for a request that has no use for its body, too.
    QTest::newRow("413 GET with a body") << QByteArray("GET") << "/getGrades.php"
                                         << "pad=" + padding << 413;
}

// Run after each row of errors(), to catch a request that was answered with an error but stored
// nevertheless. Both lists are asked because they are independent: a question can be posted for an
// identifier that has no test record.
void TestServerProcess::expectUnchangedProbe()
{
    QJsonArray questions;
    CHECKED(questionsOf(client_, QStringLiteral("probe"), questions));
    QCOMPARE(questions, QJsonArray());
    QJsonArray tests;
    CHECKED(testRecords(client_, tests));
    for (const QJsonValue &test : tests)
        QVERIFY(test[QLatin1String("tableName")] != QLatin1String("probe"));
}

void TestServerProcess::errors()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(int, status);

    const Reply reply = client_.send(method, path, body);
    VERIFY_JSON_REPLY(reply, status);
    const QJsonValue json = reply.json();
    // The status is not enough: an error has to come as an object whose "error" member is a text
    // that is not empty.
    QVERIFY2(json.isObject() && !json[QLatin1String("error")].toString().isEmpty(),
             reply.describe().constData());
    CHECKED(expectUnchangedProbe());
}

void TestServerProcess::bodySizeLimit_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("status");
    QTest::newRow("64 KiB") << bodyLimit << 200;
    QTest::newRow("64 KiB + 1") << bodyLimit + 1 << 413;
}

void TestServerProcess::bodySizeLimit()
{
    QFETCH(int, size);
    QFETCH(int, status);
    // Holds the size, so the two rows do not share a list and the refused one can be checked to be
    // empty.
    const QString tableName = QStringLiteral("size %1").arg(size);
    const QByteArray rest = "&type=wr&answers=&correctAnswer=&comparable=&comparableTo=&score=1"
                            "&tableName=" +
                            QUrl::toPercentEncoding(tableName);
    // Fills the body up to exactly `size`; 9 is the length of "question=". For 65536 the other
    // fields take 89 bytes, which leaves a question of 65438 characters. The check of body.size()
    // below guards this sum when the fields are changed.
    const QByteArray question(size - rest.size() - 9, 'x');
    const QByteArray body = "question=" + question + rest;
    QCOMPARE(body.size(), size);
    VERIFY_JSON_REPLY(client_.send("POST", QStringLiteral("/postQuestion.php"), body), status);

    QJsonArray questions;
    CHECKED(questionsOf(client_, tableName, questions));
    // At the limit the text must have arrived whole, not merely been accepted; one byte more and
    // nothing may be stored, not even a shortened question.
    if (status == 200) {
        QCOMPARE(questions.size(), 1);
        QCOMPARE(questions[0][QLatin1String("question")].toString().toLatin1(), question);
    } else {
        QCOMPARE(questions, QJsonArray());
    }
}

void TestServerProcess::headsInAnyPiecesAreAnswered_data()
{
    QTest::addColumn<QByteArray>("head");
    // Holds a value of Pieces as an int; the test casts it back.
    QTest::addColumn<int>("pieces");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("says"); // what the body of a refusal says
    const std::pair<const char *, Pieces> ways[] = {
        {"one write", Pieces::Whole},
        {"byte by byte", Pieces::ByteByByte},
        {"two writes 0.2 s apart", Pieces::TwoWritesApart}};
    // Up to the limit, which is the whole head with the empty line that ends it.
    for (const qsizetype size : {100, 1100, 4096, 16 * 1024})
        for (const auto &[way, pieces] : ways)
            QTest::addRow("%lld B, %s", qlonglong(size), way)
                << headOfSize(size) << int(pieces) << 200 << QByteArray();
    // A single byte more than the largest size accepted above, so the two together fix the limit
    // at 16384. The refusal is expected to name it.
    for (const auto &[way, pieces] : ways)
        QTest::addRow("16 KiB + 1 B, %s", way) << headOfSize(16 * 1024 + 1) << int(pieces) << 431
                                               << QByteArray("request head over 16384 bytes");
    // Framing faults that come in a later piece than the first KiB.
    QTest::newRow("folded line after the first KiB, two writes")
        << headOfSize(2048, "X-Note: a\r\n b\r\n") << int(Pieces::TwoWritesApart) << 400
        << QByteArray("a header line is folded");
    // A lenient reader would take the part after the LF for a header line of its own. Byte by
    // byte, the LF arrives without the byte that follows it.
    QTest::newRow("line ended by LF alone after the first KiB, byte by byte")
        << headOfSize(2048, "X-Note: a\nContent-Length: 0\r\n") << int(Pieces::ByteByByte) << 400
        << QByteArray("a line not ended by CRLF");
}

// A request head within the limit is answered once however it is cut into pieces, and the
// connection then reads the next request; one over the limit or framed two ways is refused
// and its connection closed.
void TestServerProcess::headsInAnyPiecesAreAnswered()
{
    QFETCH(QByteArray, head);
    QFETCH(int, pieces);
    QFETCH(int, status);
    QFETCH(QByteArray, says);
    // The expected body, fetched over an ordinary connection first. Nothing writes to the database
    // between this and the raw request, so the two have to be equal byte for byte.
    const Reply tests = client_.get(QStringLiteral("/get_top_data.php"));
    VERIFY_JSON_REPLY(tests, 200);

    RawConnection connection;
    QVERIFY(connection.open(server_.port()));
    switch (Pieces(pieces)) {
    case Pieces::Whole:
        connection.send(head);
        break;
    case Pieces::ByteByByte:
        connection.sendInPieces(head, 1);
        break;
    case Pieces::TwoWritesApart:
        // The first half alone is not a complete head. The wait runs the event loop, so this half
        // is sent off and the server has time to read it before the rest comes.
        connection.send(head.left(head.size() / 2));
        QTest::qWait(200);
        connection.send(head.mid(head.size() / 2));
        break;
    }
    const QList<RawReply> replies = connection.readReplies(1, 12000);
    QCOMPARE(replies.size(), 1);
    QVERIFY2(replies[0].status == status, replies[0].head.constData());
    // A refusal gives its reason, announces the close and then does close: where the next request
    // starts is not certain after a faulty head, so the connection cannot be used further.
    if (status != 200) {
        QVERIFY2(replies[0].body.contains(says), replies[0].body.constData());
        QVERIFY(replies[0].head.contains("\r\nConnection: close\r\n"));
        QVERIFY(connection.waitClosed(5000));
        return;
    }
    QCOMPARE(replies[0].body, tests.body);
    // Nothing of the head is left over to be read as a request.
    connection.send(lastRequest);
    // The 404 names the path it was asked for. Had bytes of the first head been left over, they
    // would stand in front of this request and it could not be answered in this way.
    const QList<RawReply> next = connection.readReplies(1, 10000);
    QCOMPARE(next.size(), 1);
    QCOMPARE(next[0].status, 404);
    QVERIFY2(next[0].body.contains("/after-the-rest"), next[0].body.constData());
    // Bytes left after the two replies would mean that a request had been answered more than once.
    QCOMPARE(connection.take(), QByteArray());
}

// Gets change nothing and are told apart by their bodies. The two kinds of posts all get the same
// reply and are told apart by the questions they store.
enum class Pipelined { Gets, Posts, ChunkedPosts };

void TestServerProcess::pipelinedRequestsAreAnsweredInOrder_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("pieceSize"); // 0: all in one write
    QTest::newRow("50 GETs in one write") << int(Pipelined::Gets) << 50 << 0;
    // The two GETs are 51 and 48 bytes long, 99 together, so the cuts at every 100 bytes move on
    // by one byte from pair to pair and fall at ever different places of a request.
    QTest::newRow("50 GETs in writes of 100 bytes") << int(Pipelined::Gets) << 50 << 100;
    QTest::newRow("20 posts in one write") << int(Pipelined::Posts) << 20 << 0;
    QTest::newRow("20 posts in writes of 100 bytes") << int(Pipelined::Posts) << 20 << 100;
    QTest::newRow("20 chunked posts in one write") << int(Pipelined::ChunkedPosts) << 20 << 0;
}

// Requests sent one after another without waiting for the replies (as HTTP/1.1 allows and
// proxies do) are each answered once, in the order sent; every write is stored once.
void TestServerProcess::pipelinedRequestsAreAnsweredInOrder()
{
    QFETCH(int, kind);
    QFETCH(int, count);
    QFETCH(int, pieceSize);
    // The tag keeps the rows apart in the shared database, so each one compares with just the
    // questions it added.
    const QString tableName = QStringLiteral("pipelined %1").arg(QTest::currentDataTag());
    // Comes before the two lists are fetched: it makes sure that the list of tests is not empty
    // and so differs from the list of grades, which is "[]" on this server.
    VERIFY_JSON_REPLY(client_.post(QStringLiteral("/postTest.php"), testFields(tableName)), 200);
    // The two lists that the GETs alternate between, which differ: the order shows.
    const Reply tests = client_.get(QStringLiteral("/get_top_data.php"));
    const Reply grades = client_.get(QStringLiteral("/getGrades.php"));
    VERIFY_JSON_REPLY(tests, 200);
    VERIFY_JSON_REPLY(grades, 200);
    QVERIFY(tests.body != grades.body);

    QByteArray requests;
    QByteArrayList expected;
    QStringList questions;
    for (int i = 0; i < count; ++i) {
        if (Pipelined(kind) == Pipelined::Gets) {
            // Even requests ask for the tests and odd ones for the grades, so two replies swapped
            // with their neighbours do not match `expected`.
            requests += i % 2 == 0 ? "GET /get_top_data.php HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
                                   : "GET /getGrades.php HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
            expected.append(i % 2 == 0 ? tests.body : grades.body);
        } else {
            // Numbered "q00" to "q19" in the order sent. All these replies are alike, so the order
            // of handling is read from the stored list at the end.
            questions.append(QStringLiteral("q%1").arg(i, 2, 10, QLatin1Char('0')));
            requests += postRequest(wire::encodeForm(questionFields(tableName, questions.last())),
                                    Pipelined(kind) == Pipelined::ChunkedPosts);
            expected.append(R"({"ok":true})");
        }
    }
    // Marks the end: its 404 must be the reply number count + 1. A request answered twice would
    // push it back, and one left out would bring it forward.
    requests += lastRequest;

    RawConnection connection;
    QVERIFY(connection.open(server_.port()));
    if (pieceSize == 0)
        connection.send(requests);
    else
        connection.sendInPieces(requests, pieceSize);
    // One reply more than the requests counted, for the marker: 51 for the 50 GETs.
    const QList<RawReply> replies = connection.readReplies(count + 1, 20000);
    QCOMPARE(replies.size(), count + 1);
    for (int i = 0; i < count; ++i) {
        QVERIFY2(replies[i].status == 200, qPrintable(QString::number(i) + " " + replies[i].head));
        QVERIFY2(replies[i].body == expected[i], qPrintable(QString::number(i)));
    }
    QCOMPARE(replies[count].status, 404);
    QVERIFY2(replies[count].body.contains("/after-the-rest"), replies[count].body.constData());
    QCOMPARE(connection.take(), QByteArray());

    QStringList stored;
    // For the GET rows `questions` was never filled, so this then checks that the test has no
    // questions. For the posts it shows that each one was stored once and in order.
    CHECKED(questionTexts(tableName, stored));
    QCOMPARE(stored, questions);
}

void TestServerProcess::seedFillsEmptyDatabaseOnce()
{
    const QString database = dir_.filePath(QStringLiteral("seeded.db"));
    QByteArray firstTests, firstGrades;
    // Two runs on one file. The server is a local of the loop, so the first is gone before the
    // second starts, again with --seed.
    for (int run = 0; run < 2; ++run) {
        ServerProcess server;
        QVERIFY2(server.start(database, {QStringLiteral("--seed")}), server.errors().constData());
        Client client(server.port());

        const Reply grades = client.get(QStringLiteral("/getGrades.php"));
        VERIFY_JSON_REPLY(grades, 200);
        QJsonArray tests;
        CHECKED(testRecords(client, tests));
        if (run == 1) {
            // The second start with --seed adds nothing.
            QCOMPARE(compact(tests), firstTests);
            QCOMPARE(grades.body, firstGrades);
            break;
        }
        firstTests = compact(tests);
        firstGrades = grades.body;

        QSet<QString> classes;
        // The exact members of a grade; unlike the fields of tests and questions, which are
        // checked just for being strings, each value here also has to be filled.
        const QSet<QString> gradeKeys = {"user", "class", "testName", "grade"};
        for (const QJsonValue &grade : grades.json().toArray()) {
            QCOMPARE(keysOf(grade.toObject()), gradeKeys);
            for (const QJsonValue &member : grade.toObject())
                QVERIFY(member.isString() && !member.toString().isEmpty());
            classes.insert(grade[QLatin1String("class")].toString());
        }
        // Needed besides the loop, which would pass without a single check if no grades had been
        // seeded.
        QVERIFY2(classes.size() >= 2, compact(grades.json()).constData());

        QVERIFY(tests.size() >= 2);
        QSet<QString> types;
        const QSet<QString> questionKeys = {"question",      "type",       "score",       "answers",
                                            "correctAnswer", "comparable", "comparableTo"};
        for (const QJsonValue &test : tests) {
            QCOMPARE(test.toObject().size(), 8);
            for (const QJsonValue &member : test.toObject())
                QVERIFY(member.isString());
            QJsonArray questions;
            // The questions are looked up with the identifier from the test's own record, so this
            // also shows that the seeded tests and questions belong together.
            CHECKED(questionsOf(client, test[QLatin1String("tableName")].toString(), questions));
            QVERIFY(!questions.isEmpty());
            for (const QJsonValue &question : questions) {
                QCOMPARE(keysOf(question.toObject()), questionKeys);
                for (const QJsonValue &member : question.toObject())
                    QVERIFY(member.isString());
                types.insert(question[QLatin1String("type")].toString());
            }
        }
        // Gathered over all seeded tests: together they have to show each of the three question
        // types, and no fourth one.
        QCOMPARE(types, QSet<QString>({"wr", "ch", "co"}));
    }
}

void TestServerProcess::seedLeavesNonEmptyDatabase()
{
    const QString database = dir_.filePath(QStringLiteral("not-empty.db"));
    {
        ServerProcess server;
        QVERIFY2(server.start(database), server.errors().constData());
        Client client(server.port());
        // A question alone, without a test record or grades, already has to count as content. The
        // block then ends this server before the next one opens the file.
        VERIFY_JSON_REPLY(client.post(QStringLiteral("/postQuestion.php"),
                                      questionFields(QStringLiteral("mine"), QStringLiteral("q"))),
                          200);
    }
    ServerProcess server;
    QVERIFY2(server.start(database, {QStringLiteral("--seed")}), server.errors().constData());
    Client client(server.port());
    QJsonArray tests;
    CHECKED(testRecords(client, tests));
    // Empty lists although --seed was given: seeding leaves out a database in use altogether,
    // instead of filling the tables that happen to be empty.
    QCOMPARE(tests, QJsonArray());
    const Reply grades = client.get(QStringLiteral("/getGrades.php"));
    VERIFY_JSON_REPLY(grades, 200);
    QCOMPARE(grades.body, QByteArray("[]"));
}

void TestServerProcess::acknowledgedWritesSurviveKill()
{
    const QString database = dir_.filePath(QStringLiteral("durable.db"));
    {
        ServerProcess server;
        QVERIFY2(server.start(database), server.errors().constData());
        Client client(server.port());
        // Every reply is checked before the kill, so each write was acknowledged; such a write may
        // not depend on a tidy shutdown.
        VERIFY_JSON_REPLY(
            client.post(QStringLiteral("/postTest.php"), testFields(QStringLiteral("kept"))), 200);
        for (const char *text : {"first", "second", "third"})
            VERIFY_JSON_REPLY(client.post(QStringLiteral("/postQuestion.php"),
                                          questionFields(QStringLiteral("kept"), text)),
                              200);
        VERIFY_JSON_REPLY(client.post(QStringLiteral("/removeQuestion.php"),
                                      {{"question", "second"}, {"tableName", "kept"}}),
                          200);
        server.stop(true); // SIGKILL: nothing runs after the last reply
    }
    ServerProcess server;
    QVERIFY2(server.start(database), server.errors().constData());
    Client client(server.port());
    QJsonArray tests;
    CHECKED(testRecords(client, tests));
    QCOMPARE(tests.size(), 1);
    QCOMPARE(tests[0][QLatin1String("tableName")].toString(), QStringLiteral("kept"));
    QJsonArray questions;
    CHECKED(questionsOf(client, QStringLiteral("kept"), questions));
    // A lost write would show as a missing question, and a lost removal as a third one.
    QCOMPARE(questions.size(), 2);
    QCOMPARE(questions[0][QLatin1String("question")].toString(), QStringLiteral("first"));
    QCOMPARE(questions[1][QLatin1String("question")].toString(), QStringLiteral("third"));
}

void TestServerProcess::startupFailures_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");

    const TestPki &pki = TestPki::instance();
    const QString cert = pki.localhost().certificatePath;
    const QString key = pki.localhost().keyPath;
    const QString db = dir_.filePath(QStringLiteral("startup.db"));
    // `more` goes to the end, after "--port 0". The rows that pass a second --port rely on the
    // later one counting.
    const auto args = [&](const QString &c, const QString &k, const QString &d,
                          const QStringList &more = {}) {
        return QStringList{"--port", "0", "--cert", c, "--key", k, "--db", d} + more;
    };

    // One plain text file takes three roles below: as the certificate, as the key and as the
    // database. It exists and can be read, so the refusals are about its content.
    const QString text = dir_.filePath(QStringLiteral("text.txt"));
    {
        QFile file(text);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("This is neither a certificate, nor a key, nor a database.\n");
    }
    const QString foreign = dir_.filePath(QStringLiteral("foreign.db"));
    {
        // A proper SQLite file with a table that is not the server's. It opens without an error,
        // so the server has to look at the tables to refuse it.
        QSqlDatabase sql =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("foreign"));
        sql.setDatabaseName(foreign);
        QVERIFY(sql.open());
        QVERIFY(QSqlQuery(sql).exec(QStringLiteral("CREATE TABLE notes (text TEXT)")));
        sql.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("foreign"));

    QTest::newRow("no certificate")
        << QStringList{"--port", "0", "--key", key, "--db", db} << "--cert and --key are required";
    QTest::newRow("no key") << QStringList{"--port", "0", "--cert", cert, "--db", db}
                            << "--cert and --key are required";
    QTest::newRow("certificate missing")
        << args(dir_.filePath(QStringLiteral("none.pem")), key, db) << "cannot read certificate";
    QTest::newRow("certificate not PEM") << args(text, key, db) << "not a PEM certificate";
    QTest::newRow("key missing") << args(cert, dir_.filePath(QStringLiteral("none.key")), db)
                                 << "cannot read key";
    QTest::newRow("key not PEM") << args(cert, text, db) << "not an unencrypted PEM private key";
    // Both files are valid by themselves; the fault appears when the key is compared with the
    // certificate.
    QTest::newRow("key of another certificate")
        << args(cert, pki.otherHost().keyPath, db) << "does not work with the certificate";
    // SQLite creates a missing file but not a missing folder, so this cannot be opened.
    QTest::newRow("database in a missing folder")
        << args(cert, key, dir_.filePath(QStringLiteral("missing/x.db"))) << "cannot open database";
    QTest::newRow("database file is not SQLite") << args(cert, key, text) << "cannot use database";
    QTest::newRow("database of another program")
        << args(cert, key, foreign) << "not a testadmin database";
    QTest::newRow("port not a number") << args(cert, key, db, {"--port", "https"}) << "--port";
    // One more than 65535, the largest port there is; cut to 16 bits it would become 0 and be
    // accepted as "pick a free one".
    QTest::newRow("port too large") << args(cert, key, db, {"--port", "65536"}) << "--port";
    QTest::newRow("port in use") << args(cert, key, db,
                                         {"--port", QString::number(portInUse_.serverPort())})
                                 << "cannot listen";
    QTest::newRow("listen address not an IP")
        << args(cert, key, db, {"--listen", "anywhere"}) << "--listen";
    QTest::newRow("unknown option") << args(cert, key, db, {"--verbose"}) << "verbose";
}

void TestServerProcess::startupFailures()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);

    QProcess process;
    // Started as a plain process, since here ending is the expected outcome and starting up the
    // failure.
    process.start(QStringLiteral(TESTADMIN_SERVER_BINARY), arguments);
    // Also fails when the server accepts the arguments, as it then goes on running past the 15
    // seconds.
    QVERIFY(process.waitForFinished(15000));
    const QString errors = QString::fromUtf8(process.readAllStandardError());
    // A crash has an exit code that may differ from 0 as well; this tells it from a refusal.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QVERIFY2(process.exitCode() != 0, qPrintable(errors));
    QVERIFY2(errors.contains(message), qPrintable(errors));
    // The reason belongs to standard error; nothing may be printed to standard output when the
    // start fails.
    QCOMPARE(process.readAllStandardOutput(), QByteArray());
}

void TestServerProcess::damagedPage_data()
{
    QTest::addColumn<bool>("whileRunning");
    QTest::addColumn<QByteArray>("marker"); // a question on the page damaged
    QTest::newRow("damaged before the start") << false << QByteArray("marker 050 ");
    // A test's questions are read sixteen at a time.
    QTest::newRow("first page damaged while it runs") << true << QByteArray("marker 005 ");
    // Questions are numbered from 000, so 005 is in the first sixteen and 050 in the fourth, 048
    // to 063. By then the server has already sent the start of its reply.
    QTest::newRow("later page damaged while it runs") << true << QByteArray("marker 050 ");
}

// A page of the questions table made unreadable: found by the check at the start, or, when it
// is damaged later, by the read that meets it. The reply is 500 when that read is of the reply's
// first page, and is cut short when it is of a later one: never the rows read before it as if
// they were the whole list.
void TestServerProcess::damagedPage()
{
    QFETCH(bool, whileRunning);
    QFETCH(QByteArray, marker);
    // Each row damages a file of its own; the spaces of the tag become dashes for the file name.
    const QString database =
        dir_.filePath(QStringLiteral("damaged-%1.db")
                          .arg(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-')));
    {
        // Ends with the block, so the test writes to the file with no server running.
        ServerProcess server; // makes the tables
        QVERIFY2(server.start(database), server.errors().constData());
    }
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("damage"));
        db.setDatabaseName(database);
        QVERIFY(db.open());
        QSqlQuery insert(db);
        QVERIFY(insert.prepare(QStringLiteral(
            "INSERT INTO questions (table_name, question, type, score, answers, correct_answer,"
            " comparable, comparable_to) VALUES (?, ?, 'wr', '1', '', '1', '', '')")));
        for (int i = 0; i < 100; ++i) {
            insert.bindValue(0, QStringLiteral("big"));
            // About 411 bytes a question, so a hundred of them spread over many pages. With pages
            // of 4096 bytes fewer than ten fit on one, which keeps the page of question 050 well
            // away from the first sixteen.
            insert.bindValue(1, QStringLiteral("marker %1 ").arg(i, 3, 10, QChar(u'0')) +
                                    QString(400, u'x'));
            QVERIFY(insert.exec());
        }
        // Has to happen before the file is read as raw bytes below: the rows must be in the file
        // itself by then.
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("damage"));

    QFile file(database);
    QVERIFY(file.open(QIODevice::ReadWrite));
    const QByteArray bytes = file.readAll();
    // SQLite keeps its page size in bytes 16 and 17 of the file, high byte first: 0x10 0x00 is
    // 4096. 65536 does not fit into two bytes and is written as 1. The casts keep bytes above 127
    // from turning negative.
    const int pageSize = (uchar(bytes[16]) << 8 | uchar(bytes[17])) == 1
                             ? 65536
                             : (uchar(bytes[16]) << 8 | uchar(bytes[17]));
    const qsizetype at = bytes.indexOf(marker);
    // The marker must not be on the first page, which holds the header of the file and the schema;
    // damage there would stop the database from being opened at all and test something else.
    QVERIFY(at > pageSize);
    // The header of the leaf page that holds the marker: its page type becomes invalid.
    const auto damage = [&] {
        // The integer division finds the start of the page: with pages of 4096 bytes, a marker at
        // 10000 gives 2 * 4096 = 8192. The flush hands the bytes to the system, so that the
        // server's process can see them.
        return file.seek(at / pageSize * pageSize) && file.write(QByteArray(8, '\xff')) == 8 &&
               file.flush();
    };

    if (!whileRunning) {
        QVERIFY(damage());
        QProcess process;
        // The same arguments as for a normal start, so the damage is the sole reason to fail.
        process.start(QStringLiteral(TESTADMIN_SERVER_BINARY), ServerProcess::arguments(database));
        QVERIFY(process.waitForFinished(15000));
        const QString errors = QString::fromUtf8(process.readAllStandardError());
        QVERIFY2(process.exitCode() != 0, qPrintable(errors));
        QVERIFY2(errors.contains(QLatin1String("the database is damaged")), qPrintable(errors));
        QCOMPARE(process.readAllStandardOutput(), QByteArray());
        return;
    }

    ServerProcess server;
    QVERIFY2(server.start(database), server.errors().constData());
    // Done after start() has succeeded, so the check at the start saw an intact file and the fault
    // is left for a read to find.
    QVERIFY(damage());
    Client client(server.port());
    const Reply reply = client.post(QStringLiteral("/getFullTestData.php"), {{"tableName", "big"}});
    // The first read fails before any of the reply has been sent, so there is still the choice of
    // a proper error status.
    if (marker == "marker 005 ") {
        VERIFY_JSON_REPLY(reply, 500);
        QCOMPARE(reply.json()[QLatin1String("error")].toString(),
                 QStringLiteral("the database is damaged"));
    } else {
        // The reply had begun, so its status can no longer change. Cutting it off leaves the
        // client with a network error or with a body that does not parse, and neither can be taken
        // for a full list.
        QVERIFY2(reply.status == 0 || reply.json().isUndefined(), reply.describe().constData());
    }
    // What the damage does not touch is still served.
    VERIFY_JSON_REPLY(client.get(QStringLiteral("/get_top_data.php")), 200);
    QByteArray log;
    // The message may arrive after the reply, hence the retries. Output is added up in `log`, so a
    // line that comes in two parts is still found.
    QTRY_VERIFY_WITH_TIMEOUT((log += server.errors()).contains("database damaged: "), 5000);
}

void TestServerProcess::idleConnectionsAreClosed_data()
{
    QTest::addColumn<QByteArray>("request");
    // Whether the connection has to stay open for a while first; false where the server closes it
    // at once because of the request.
    QTest::addColumn<bool>("keptUntilIdle");
    QTest::newRow("nothing sent") << QByteArray() << true;
    QTest::newRow("after a reply")
        << QByteArray("GET /getGrades.php HTTP/1.1\r\nHost: x\r\n\r\n") << true;
    // A request that cannot be parsed is answered 400 and its connection closed.
    QTest::newRow("unreadable request") << QByteArray("NOT HTTP\r\n\r\n") << false;
}

void TestServerProcess::idleConnectionsAreClosed()
{
    QFETCH(QByteArray, request);
    QFETCH(bool, keptUntilIdle);
    // A server of its own, as the short timeout would also affect the connections client_ keeps to
    // the shared one.
    ServerProcess server;
    QVERIFY2(server.start(dir_.filePath(QStringLiteral("idle.db")),
                          {QStringLiteral("--idle-timeout"), QStringLiteral("1")}),
             server.errors().constData());

    // A bare TLS socket instead of Client, because the test watches the connection itself and
    // needs one on which nothing is sent.
    QSslSocket socket;
    socket.setSslConfiguration(TestPki::instance().trustingCa());
    socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), server.port());
    QVERIFY2(socket.waitForEncrypted(5000), qPrintable(socket.errorString()));
    socket.write(request);
    if (request.startsWith("GET")) {
        // The reply is awaited and taken out before the clock starts, so that the time measured is
        // that of a connection with nothing going on.
        QTRY_VERIFY_WITH_TIMEOUT(socket.bytesAvailable() > 0, 5000);
        QVERIFY(socket.readAll().startsWith("HTTP/1.1 200 OK\r\n"));
    }
    QElapsedTimer idle;
    idle.start();
    // Retries while running the event loop, which is how the socket learns of the close.
    QTRY_COMPARE_WITH_TIMEOUT(socket.state(), QAbstractSocket::UnconnectedState, 4000);
    // The clock here starts after the handshake or the reply, later than the server may have begun
    // to count, so the lower bound is a loose one.
    if (keptUntilIdle)
        QVERIFY2(idle.elapsed() >= 500, "closed before the connection was idle");
}

// Needs no display: a QCoreApplication is enough for the event loop that the sockets and processes
// use.
QTEST_GUILESS_MAIN(TestServerProcess)
#include "tst_server.moc"
