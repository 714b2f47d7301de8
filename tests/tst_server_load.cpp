// testadmin-server under load and under hostile requests, on loopback only and with every loop
// bounded: concurrent writes each stored once, answered writes surviving SIGKILL, requests that
// try to make the server buffer or wait, and a crowd of idle connections. The ordinary errors
// (malformed percent-encoding, a missing body, a body over the limit, a field given twice) and
// values stored verbatim are in tst_server.
#include "core/https.h"
#include "core/wire.h"
#include "pki.h"
#include "server_forms.h"
#include "server_process.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <sys/resource.h>

namespace {

constexpr int clients = 8;
constexpr int totalWrites = 2000;

// The client's own HTTPS exchanges, trusting the test CA besides the system's.
HttpsClient &clientTransport()
{
    static HttpsClient client(TlsTrust{TestPki::instance().caPem(), {}});
    return client;
}

QUrl endpoint(quint16 port, const QString &path)
{
    return QUrl(QStringLiteral("https://127.0.0.1:%1/%2").arg(port).arg(path));
}

// Sends one request the way the client does and waits for its outcome.
HttpReply exchange(quint16 port, const QString &path, const std::optional<wire::FormFields> &form)
{
    QObject context;
    std::optional<HttpReply> result;
    clientTransport().send(endpoint(port, path),
                           form ? std::optional(wire::encodeForm(*form)) : std::nullopt, &context,
                           [&result](HttpReply reply) { result = std::move(reply); });
    QElapsedTimer clock;
    clock.start();
    while (!result && clock.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (!result) {
        result.emplace();
        result->error = QStringLiteral("no reply within 20 s");
    }
    return *result;
}

// The questions of test "load" as the server lists them; empty when the request failed.
QStringList storedQuestions(quint16 port)
{
    const HttpReply reply = exchange(port, QStringLiteral("getFullTestData.php"),
                                     wire::FormFields{{"tableName", "load"}});
    QStringList texts;
    for (const QJsonValue &question :
         QJsonDocument::fromJson(reply.body.bytes().toByteArray()).array())
        texts.append(question[QLatin1String("question")].toString());
    return texts;
}

// `clients` writers, each sending its next question as soon as the reply to the previous one is
// in, each request on a connection of its own and never sent again: together at most `total`.
// A writer stops at its first request that fails.
class Writers
{
public:
    Writers(quint16 port, int total) : port_(port), total_(total) {}

    // Runs until every writer has stopped; `onAnswered` runs after each answered write.
    void run(const std::function<void()> &onAnswered = {})
    {
        onAnswered_ = onAnswered;
        for (int client = 0; client < clients; ++client)
            sendNext(client);
        QElapsedTimer clock;
        clock.start();
        while (running_ > 0 && clock.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    static QString text(int client, int index)
    {
        return QStringLiteral("c%1-%2").arg(client).arg(index, 4, 10, QLatin1Char('0'));
    }

    int sent = 0;
    QStringList answered; // the questions whose write was answered 200
    QList<int> statuses;  // of every reply that arrived
    int failed = 0;       // requests with no reply
    bool stopped = false;

private:
    void sendNext(int client)
    {
        if (stopped || sent >= total_)
            return;
        const QString question = text(client, sent++);
        ++running_;
        clientTransport().send(endpoint(port_, QStringLiteral("postQuestion.php")),
                               wire::encodeForm(questionFields("load", question)), &context_,
                               [this, client, question](HttpReply reply) {
                                   --running_;
                                   if (!reply.arrived) {
                                       ++failed;
                                       return;
                                   }
                                   statuses.append(reply.status);
                                   if (reply.status == 200)
                                       answered.append(question);
                                   if (onAnswered_)
                                       onAnswered_();
                                   sendNext(client);
                               });
    }

    quint16 port_;
    int total_;
    QObject context_;
    int running_ = 0;
    std::function<void()> onAnswered_;
};

// A TLS connection that writes raw request bytes and collects what comes back.
class RawConnection
{
public:
    bool open(quint16 port)
    {
        socket_.setSslConfiguration(TestPki::instance().trustingCa());
        socket_.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
        return socket_.waitForEncrypted(10000);
    }
    void send(const QByteArray &bytes)
    {
        socket_.write(bytes);
        socket_.flush();
    }
    // Reads until `bytes` have come in or `timeoutMs` have passed; everything read so far.
    QByteArray readUntil(QByteArrayView bytes, int timeoutMs)
    {
        QElapsedTimer clock;
        clock.start();
        while (!received_.contains(bytes) && clock.elapsed() < timeoutMs &&
               socket_.state() == QAbstractSocket::ConnectedState) {
            socket_.waitForReadyRead(20);
            received_ += socket_.readAll();
        }
        received_ += socket_.readAll();
        return received_;
    }
    bool waitClosed(int timeoutMs)
    {
        QElapsedTimer clock;
        clock.start();
        while (socket_.state() != QAbstractSocket::UnconnectedState && clock.elapsed() < timeoutMs)
            QTest::qWait(20);
        return socket_.state() == QAbstractSocket::UnconnectedState;
    }
    QSslSocket &socket() { return socket_; }

private:
    QSslSocket socket_;
    QByteArray received_;
};

QByteArray postHead(qint64 length, const QByteArray &extra = {})
{
    return "POST /postQuestion.php HTTP/1.1\r\nHost: 127.0.0.1\r\n"
           "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
           QByteArray::number(length) + "\r\n" + extra + "\r\n";
}

} // namespace

class TestServerLoad : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    void concurrentWritesAreStoredOnce();
    void answeredWritesSurviveKillUnderLoad();

    void bodyOverTheLimitIsRefusedBeforeItIsSent_data();
    void bodyOverTheLimitIsRefusedBeforeItIsSent();
    void continueIsAnsweredAtOnce();
    void endlessBodyCostsLittleMemory();
    void missingBodyHoldsOnlyItsConnection();
    void idleCrowdDoesNotHoldOthers();
    void runningOutOfFilesIsNotForever();
    void likeWildcardsMatchOnlyThemselves();

private:
    QString database(const QString &name) const { return dir_.filePath(name + ".db"); }

    QTemporaryDir dir_;
};

void TestServerLoad::initTestCase()
{
    QVERIFY2(TestPki::instance().ok(), qPrintable(TestPki::instance().error()));
    QVERIFY(dir_.isValid());
    // The idle crowd needs a file per connection, here and in the server, which inherits this.
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < 4096) {
        files.rlim_cur = qMin<rlim_t>(files.rlim_max, 4096);
        setrlimit(RLIMIT_NOFILE, &files);
    }
}

void TestServerLoad::concurrentWritesAreStoredOnce()
{
    ServerProcess server;
    QVERIFY2(server.start(database("load")), server.errors().constData());
    Writers writers(server.port(), totalWrites);
    QElapsedTimer clock;
    clock.start();
    writers.run();
    const qint64 elapsed = clock.elapsed();
    qInfo("%d writes by %d clients in %lld ms: %.0f requests/s", writers.sent, clients, elapsed,
          writers.sent * 1000.0 / qMax<qint64>(elapsed, 1));

    QCOMPARE(writers.sent, totalWrites);
    QCOMPARE(writers.failed, 0);
    QCOMPARE(writers.statuses, QList<int>(totalWrites, 200));
    const QStringList stored = storedQuestions(server.port());
    QCOMPARE(stored.size(), totalWrites);
    const QSet<QString> distinct(stored.begin(), stored.end());
    QCOMPARE(distinct.size(), totalWrites);
    QCOMPARE(distinct, QSet<QString>(writers.answered.begin(), writers.answered.end()));
    // Each client's questions are stored in the order it sent them.
    QList<int> last(clients, -1);
    for (const QString &question : stored) {
        const int client = question.mid(1, question.indexOf('-') - 1).toInt();
        const int index = question.mid(question.indexOf('-') + 1).toInt();
        QVERIFY2(index > last[client], qPrintable(question));
        last[client] = index;
    }
}

void TestServerLoad::answeredWritesSurviveKillUnderLoad()
{
    const QString db = database("killed");
    ServerProcess server;
    QVERIFY2(server.start(db), server.errors().constData());
    Writers writers(server.port(), totalWrites);
    writers.run([&] {
        if (writers.answered.size() == totalWrites / 4 && !writers.stopped) {
            server.stop(true); // SIGKILL with requests on their way
            writers.stopped = true;
        }
    });
    QVERIFY(writers.stopped);
    const QStringList answered = writers.answered;

    QVERIFY2(server.start(db), server.errors().constData());
    const QStringList stored = storedQuestions(server.port());
    qInfo("killed after %lld answered writes of %d sent; %lld stored after the restart",
          qint64(answered.size()), writers.sent, qint64(stored.size()));
    const QSet<QString> distinct(stored.begin(), stored.end());
    QCOMPARE(distinct.size(), stored.size());
    for (const QString &question : answered)
        QVERIFY2(distinct.contains(question), qPrintable(question + " was answered but is lost"));
    QVERIFY(stored.size() <= writers.sent);
}

void TestServerLoad::bodyOverTheLimitIsRefusedBeforeItIsSent_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QByteArray>("body"); // sent with the head, before any answer
    QTest::newRow("waits for 100 Continue")
        << postHead(10'000'000, "Expect: 100-continue\r\n") << QByteArray();
    QTest::newRow("sends the body at once") << postHead(10'000'000) << QByteArray(512 * 1024, 'x');
    QTest::newRow("limit + 1") << postHead(64 * 1024 + 1, "Expect: 100-continue\r\n")
                               << QByteArray();
}

// Qt would read the whole body into memory first; the server answers 413 on the head alone.
void TestServerLoad::bodyOverTheLimitIsRefusedBeforeItIsSent()
{
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, body);
    ServerProcess server;
    QVERIFY2(server.start(database("limit")), server.errors().constData());
    RawConnection connection;
    QVERIFY(connection.open(server.port()));
    QElapsedTimer clock;
    clock.start();
    connection.send(head + body);
    const QByteArray answer = connection.readUntil("}", 5000);
    QVERIFY2(answer.startsWith("HTTP/1.1 413 "), answer.constData());
    QVERIFY2(answer.contains("\r\nConnection: close\r\n"), answer.constData());
    QVERIFY2(answer.endsWith("{\"error\":\"request body over 65536 bytes\"}"), answer.constData());
    QVERIFY2(clock.elapsed() < 900, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(connection.waitClosed(5000));
    QCOMPARE(storedQuestions(server.port()), QStringList());
}

// Qt does not answer "Expect: 100-continue", so curl would wait a second before each larger
// body; the server tells such a client to go on at once.
void TestServerLoad::continueIsAnsweredAtOnce()
{
    ServerProcess server;
    QVERIFY2(server.start(database("continue")), server.errors().constData());
    const QByteArray body = wire::encodeForm(questionFields("load", QString(10000, u'ж')));
    RawConnection connection;
    QVERIFY(connection.open(server.port()));
    QElapsedTimer clock;
    clock.start();
    connection.send(postHead(body.size(), "Expect: 100-continue\r\n"));
    QByteArray answer = connection.readUntil("\r\n\r\n", 900);
    QCOMPARE(answer, QByteArray("HTTP/1.1 100 Continue\r\n\r\n"));
    connection.send(body);
    answer = connection.readUntil("}", 5000);
    QVERIFY2(answer.contains("HTTP/1.1 200 OK\r\n"), answer.constData());
    QVERIFY2(clock.elapsed() < 900, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(storedQuestions(server.port()), QStringList{QString(10000, u'ж')});
}

// A chunked body has no length to refuse it by: the connection is cut once it has sent more
// than a request may hold, and the server's memory does not follow what was sent.
void TestServerLoad::endlessBodyCostsLittleMemory()
{
    ServerProcess server;
    // What AddressSanitizer frees it holds back for a while, which would count as the server's.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString asan = environment.value(QStringLiteral("ASAN_OPTIONS"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       asan + (asan.isEmpty() ? "" : ":") + "quarantine_size_mb=0");
    server.process().setProcessEnvironment(environment);
    QVERIFY2(server.start(database("endless")), server.errors().constData());
    const qint64 before = server.peakMemoryKiB();
    RawConnection connection;
    QVERIFY(connection.open(server.port()));
    connection.send("POST /postQuestion.php HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                    "Content-Type: application/x-www-form-urlencoded\r\n"
                    "Transfer-Encoding: chunked\r\n\r\n");
    const QByteArray chunk = "100000\r\n" + QByteArray(0x100000, 'x') + "\r\n"; // 1 MiB
    int sent = 0;
    for (; sent < 64 && connection.socket().state() == QAbstractSocket::ConnectedState; ++sent) {
        connection.socket().write(chunk);
        connection.socket().waitForBytesWritten(2000);
    }
    const QByteArray answer = connection.readUntil("}", 5000);
    QVERIFY2(answer.startsWith("HTTP/1.1 413 "), answer.left(200).constData());
    QVERIFY(connection.waitClosed(5000));
    const qint64 grown = server.peakMemoryKiB() - before;
    qInfo("%d MiB sent in a chunked body; the server's peak memory grew by %lld KiB", sent, grown);
    QVERIFY2(before > 0 && grown < 16 * 1024, qPrintable(QString::number(grown)));
}

// A request whose body never comes holds its own connection until the idle timeout, and
// nothing else.
void TestServerLoad::missingBodyHoldsOnlyItsConnection()
{
    ServerProcess server;
    QVERIFY2(server.start(database("missing"), {"--idle-timeout", "1"}),
             server.errors().constData());
    RawConnection stalled;
    QVERIFY(stalled.open(server.port()));
    stalled.send(postHead(100) + "question=");
    QElapsedTimer clock;
    clock.start();
    const HttpReply reply = exchange(server.port(), QStringLiteral("postQuestion.php"),
                                     questionFields("load", "other"));
    QCOMPARE(reply.status, 200);
    QVERIFY2(clock.elapsed() < 900, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(stalled.waitClosed(5000));
    QVERIFY2(!stalled.readUntil("HTTP", 0).contains("HTTP"), "the half request was answered");
    QCOMPARE(storedQuestions(server.port()), QStringList{"other"});
}

// A thousand connections that never start their TLS handshake: the server goes on accepting
// and answering everyone else, and drops them when their handshake times out.
void TestServerLoad::idleCrowdDoesNotHoldOthers()
{
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur < 1200)
        QSKIP("this process may not open 1,200 files");
    ServerProcess server;
    QVERIFY2(server.start(database("crowd")), server.errors().constData());
    const qint64 before = server.peakMemoryKiB();
    std::vector<std::unique_ptr<QTcpSocket>> crowd;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 1000; ++i) {
        crowd.push_back(std::make_unique<QTcpSocket>());
        crowd.back()->connectToHost(QHostAddress::LocalHost, server.port());
        QVERIFY2(crowd.back()->waitForConnected(5000), qPrintable(QString::number(i)));
    }
    const qint64 opened = clock.elapsed();
    QTest::qWait(200);
    qInfo("1000 idle connections opened in %lld ms; the server's peak memory grew by %lld KiB",
          opened, server.peakMemoryKiB() - before);
    // A connection beyond the listen queue waits a second for its SYN to be sent again.
    QVERIFY2(opened < 3000, qPrintable(QString::number(opened)));
    for (int round = 0; round < 3; ++round) {
        clock.restart();
        const HttpReply reply = exchange(server.port(), QStringLiteral("getGrades.php"), {});
        QCOMPARE(reply.status, 200);
        qInfo("answered beside 1000 idle connections in %lld ms", clock.elapsed());
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    }
}

// Out of file descriptors, the server cannot accept a connection; once the idle ones are gone
// it accepts again instead of staying deaf.
void TestServerLoad::runningOutOfFilesIsNotForever()
{
    ServerProcess server;
    QVERIFY2(server.start(database("files"), {}, 64), server.errors().constData());
    std::vector<std::unique_ptr<QTcpSocket>> crowd;
    for (int i = 0; i < 80; ++i) {
        crowd.push_back(std::make_unique<QTcpSocket>());
        crowd.back()->connectToHost(QHostAddress::LocalHost, server.port());
        crowd.back()->waitForConnected(1000);
    }
    QTest::qWait(500);
    crowd.clear();
    const HttpReply reply = exchange(server.port(), QStringLiteral("getGrades.php"), {});
    QVERIFY2(reply.status == 200, qPrintable(reply.error));
}

// removeQuestion and getFullTestData compare values exactly: SQL's LIKE wildcards and quotes
// match only themselves.
void TestServerLoad::likeWildcardsMatchOnlyThemselves()
{
    ServerProcess server;
    QVERIFY2(server.start(database("wildcards")), server.errors().constData());
    const QStringList texts = {"%", "_", "a%", "ab", "'", "\\", "%%"};
    for (const QString &text : texts)
        QCOMPARE(exchange(server.port(), "postQuestion.php", questionFields("load", text)).status,
                 200);
    for (const char *text : {"%", "_", "'"}) {
        const HttpReply reply =
            exchange(server.port(), "removeQuestion.php",
                     wire::FormFields{{"question", text}, {"tableName", "load"}});
        QCOMPARE(reply.body.bytes().toByteArray(), QByteArray("{\"removed\":1}"));
    }
    QCOMPARE(storedQuestions(server.port()), (QStringList{"a%", "ab", "\\", "%%"}));
    wire::FormFields wildcardTest{{"tableName", "%"}};
    QCOMPARE(
        exchange(server.port(), "getFullTestData.php", wildcardTest).body.bytes().toByteArray(),
        QByteArray("[]"));
}

QTEST_GUILESS_MAIN(TestServerLoad)
#include "tst_server_load.moc"
