// testadmin-server under load and under hostile requests, on loopback only and with every loop
// bounded: concurrent writes each stored once, answered writes surviving SIGKILL and SIGTERM,
// requests framed to be read two ways, a database locked by another program, requests that try
// to make the server buffer or wait, and a crowd of idle connections. The ordinary errors
// (malformed percent-encoding, a missing body, a body over the limit, a field given twice) and
// values stored verbatim are in tst_server.
#include "core/net/https.h"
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
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <memory>
#include <sys/resource.h>
#include <utility>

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
    QEventLoop loop; // asleep until the reply is in: the server gets the CPU
    clientTransport().send(endpoint(port, path),
                           form ? std::optional(wire::encodeForm(*form)) : std::nullopt, &context,
                           [&result, &loop](HttpReply reply) {
                               result = std::move(reply);
                               loop.quit();
                           });
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    if (!result)
        loop.exec();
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
        QEventLoop loop; // asleep between replies: the server gets the CPU
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        loop_ = &loop;
        if (running_ > 0)
            loop.exec();
        loop_ = nullptr;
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
                                   if (reply.arrived) {
                                       statuses.append(reply.status);
                                       if (reply.status == 200)
                                           answered.append(question);
                                       if (onAnswered_)
                                           onAnswered_();
                                       sendNext(client);
                                   } else {
                                       ++failed;
                                   }
                                   if (running_ == 0 && loop_)
                                       loop_->quit();
                               });
    }

    quint16 port_;
    int total_;
    QObject context_;
    int running_ = 0;
    QEventLoop *loop_ = nullptr; // of run(), while it waits
    std::function<void()> onAnswered_;
};

// A postQuestion request's head with `headers` and no length.
QByteArray postWith(const QByteArray &headers)
{
    return "POST /postQuestion.php HTTP/1.1\r\nHost: 127.0.0.1\r\n"
           "Content-Type: application/x-www-form-urlencoded\r\n" +
           headers + "\r\n";
}

QByteArray postHead(qint64 length, const QByteArray &extra = {})
{
    return postWith("Content-Length: " + QByteArray::number(length) + "\r\n" + extra);
}

// Rows in the questions table of `database`, read from the file; -1 when it cannot be read.
int questionRows(const QString &database)
{
    int rows = -1;
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("rows"));
        db.setDatabaseName(database);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        QSqlQuery query(db);
        if (db.open() && query.exec(QStringLiteral("SELECT count(*) FROM questions")) &&
            query.next())
            rows = query.value(0).toInt();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("rows"));
    return rows;
}

// The loopback addresses that other clients come from in the tests of connection limits: the
// server counts connections per address.
const QHostAddress crowdAddress(QStringLiteral("127.0.0.2"));

} // namespace

class TestServerLoad : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    void concurrentWritesAreStoredOnce();
    void answeredWritesSurviveKillUnderLoad();
    void terminateAnswersTheWritesInHand();

    void framingIsStrict_data();
    void framingIsStrict();
    void lockedDatabaseHoldsOnlyWrites();
    void waitsHaveDeadlines_data();
    void waitsHaveDeadlines();

    void bodyOverTheLimitIsRefusedBeforeItIsSent_data();
    void bodyOverTheLimitIsRefusedBeforeItIsSent();
    void continueIsAnsweredAtOnce();
    void endlessBodyCostsLittleMemory();
    void missingBodyHoldsOnlyItsConnection();
    void idleCrowdDoesNotHoldOthers();
    void runningOutOfFilesIsNotForever();
    void descriptorBudget_data();
    void descriptorBudget();
    void largeReplyToSlowAndStalledReaders();
    void likeWildcardsMatchOnlyThemselves();

private:
    QString database(const QString &name) const { return dir_.filePath(name + ".db"); }

    QTemporaryDir dir_;
    ServerProcess framingServer_;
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

// SIGTERM with writes on their way: the server stops taking connections, answers the requests
// it has, and exits with 0; every write is either answered and stored or not stored at all.
void TestServerLoad::terminateAnswersTheWritesInHand()
{
    const QString db = database("terminated");
    ServerProcess server;
    QVERIFY2(server.start(db), server.errors().constData());
    Writers writers(server.port(), totalWrites);
    writers.run([&] {
        if (writers.answered.size() == totalWrites / 4 && !writers.stopped) {
            server.process().terminate();
            writers.stopped = true;
        }
    });
    QVERIFY(writers.stopped);
    // The server may have ended while the event loop waited for the last answers: waitForFinished
    // says false for a process that has already finished.
    const bool finished =
        server.process().state() == QProcess::NotRunning || server.process().waitForFinished(20000);
    const QByteArray log = server.errors();
    QVERIFY2(finished, log.right(4000).constData());
    QCOMPARE(server.process().exitStatus(), QProcess::NormalExit);
    QVERIFY2(server.process().exitCode() == 0, log.right(2000).constData());
    QVERIFY2(log.endsWith("testadmin-server: stopped\n"), log.right(2000).constData());

    QVERIFY2(server.start(db), server.errors().constData());
    const QStringList stored = storedQuestions(server.port());
    qInfo("SIGTERM after %d answered writes; %lld answered of %d sent, %lld stored",
          totalWrites / 4, qint64(writers.answered.size()), writers.sent, qint64(stored.size()));
    QCOMPARE(QSet<QString>(stored.begin(), stored.end()),
             QSet<QString>(writers.answered.begin(), writers.answered.end()));
    QCOMPARE(stored.size(), writers.answered.size());
}

void TestServerLoad::framingIsStrict_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("closed"); // the connection is closed after the reply
    QTest::addColumn<int>("stored");  // questions stored by the request

    const QByteArray form = wire::encodeForm(questionFields("framing", "q"));
    const QByteArray chunked = "Transfer-Encoding: chunked\r\n";
    const QByteArray chunkedForm = QByteArray::number(form.size(), 16) + "\r\n" + form + "\r\n";
    // A whole request after the first one's body, were its length read otherwise.
    const QByteArray hidden = postHead(form.size()) + form;
    const QByteArray length = "Content-Length: " + QByteArray::number(form.size()) + "\r\n";

    // Bodies that cannot be read correctly: nothing of them is stored.
    QTest::newRow("chunk size line zz after the data")
        << postWith(chunked) + chunkedForm + "zz\r\n\r\n"
        << 400 << true << 0;
    QTest::newRow("chunk size line -1 after the data")
        << postWith(chunked) + chunkedForm + "-1\r\n\r\n"
        << 400 << true << 0;
    QTest::newRow("chunk data not followed by CRLF")
        << postWith(chunked) + chunkedForm.chopped(2) + "0\r\n\r\n"
        << 400 << true << 0;
    // Read as told, the first chunk ends the tableName "framing" after its "f".
    const qsizetype cut = form.indexOf("tableName=f") + 11;
    QTest::newRow("chunk size smaller than its data")
        << postWith(chunked) + QByteArray::number(cut, 16) + "\r\n" + form + "\r\n0\r\n\r\n"
        << 400 << true << 0;

    // Lengths and codings that two readers could take differently.
    for (const char *value : {"-1", "0x2b", "1 1"})
        QTest::addRow("Content-Length: %s", value)
            << postWith("Content-Length: " + QByteArray(value) + "\r\n") + form + hidden << 400
            << true << 0;
    QTest::newRow("Content-Length with a plus sign")
        << postWith("Content-Length: +" + QByteArray::number(form.size()) + "\r\n") + form << 400
        << true << 0;
    QTest::newRow("two different Content-Lengths")
        << postWith("Content-Length: 5\r\n" + length) + form + hidden << 400 << true << 0;
    const QByteArray lastChunk = "0\r\n\r\n";
    QTest::newRow("Content-Length, then chunked")
        << postWith("Content-Length: " + QByteArray::number(lastChunk.size() + hidden.size()) +
                    "\r\n" + chunked) +
               lastChunk + hidden
        << 400 << true << 0;
    QTest::newRow("chunked, then Content-Length")
        << postWith(chunked + "Content-Length: " +
                    QByteArray::number(lastChunk.size() + hidden.size()) + "\r\n") +
               lastChunk + hidden
        << 400 << true << 0;
    QTest::newRow("chunked, identity")
        << postWith("Transfer-Encoding: chunked, identity\r\n") + chunkedForm + lastChunk << 400
        << true << 0;
    QTest::newRow("unknown coding")
        << postWith("Transfer-Encoding: gzip\r\n") + chunkedForm + lastChunk << 400 << true << 0;
    QTest::newRow("chunked given twice")
        << postWith(chunked + chunked) + chunkedForm + lastChunk << 400 << true << 0;
    QTest::newRow("folded Transfer-Encoding")
        << postWith("Transfer-Encoding:\r\n chunked\r\n") + chunkedForm + lastChunk << 400 << true
        << 0;
    QTest::newRow("folded other header")
        << postWith(length + "X-Note: a\r\n\tb\r\n") + form << 400 << true << 0;
    QTest::newRow("line ended by LF alone")
        << postWith(length + "X-Note: a\nContent-Length: 0\r\n") + form << 400 << true << 0;
    // A head longer than the server reads, sent whole before the answer.
    QTest::newRow("head over 16 KiB")
        << postWith(length + "X-Padding: " + QByteArray(16 * 1024, 'x') + "\r\n") + form << 431
        << true << 0;

    // Well-framed requests: stored, and the connection closed only when the client says so.
    QTest::newRow("Content-Length") << postWith(length) + form << 200 << false << 1;
    QTest::newRow("chunked") << postWith(chunked) + chunkedForm + lastChunk << 200 << false << 1;
    QTest::newRow("Connection: close")
        << postWith(length + "Connection: close\r\n") + form << 200 << true << 1;
    QTest::newRow("HTTP/1.0") << postWith(length).replace("HTTP/1.1", "HTTP/1.0") + form << 200
                              << true << 1;
}

// A request whose framing is not exact is answered 400 and its connection closed; nothing of it
// or of what follows it is handled.
void TestServerLoad::framingIsStrict()
{
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    QFETCH(bool, closed);
    QFETCH(int, stored);
    const QString db = database("framing");
    if (framingServer_.port() == 0)
        QVERIFY2(framingServer_.start(db), framingServer_.errors().constData());
    const int before = questionRows(db);

    RawConnection connection;
    QVERIFY(connection.open(framingServer_.port()));
    connection.send(request);
    const QByteArray answer = connection.readUntil("}", 10000);
    QVERIFY2(answer.startsWith("HTTP/1.1 " + QByteArray::number(status) + " "), answer.constData());
    QCOMPARE(answer.count("HTTP/1."), 1);
    QCOMPARE(answer.contains("\r\nConnection: close\r\n"), closed);
    if (closed) {
        QVERIFY(connection.waitClosed(5000));
    } else {
        connection.take();
        connection.send("GET /getGrades.php HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        QVERIFY(connection.readUntil("]", 10000).startsWith("HTTP/1.1 200 OK\r\n"));
    }
    QCOMPARE(questionRows(db) - before, stored);
}

// Another program holds the database's write lock: reads are answered meanwhile, and a write
// waits for its time-out and is refused with 503, which tells when to try again.
void TestServerLoad::lockedDatabaseHoldsOnlyWrites()
{
    const QString db = database("locked");
    ServerProcess server;
    QVERIFY2(server.start(db, {"--busy-timeout", "3"}), server.errors().constData());
    {
        QSqlDatabase holder =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
        holder.setDatabaseName(db);
        QVERIFY(holder.open());
        QSqlQuery hold(holder);
        QVERIFY(hold.exec(QStringLiteral("BEGIN IMMEDIATE")));
        QVERIFY(hold.exec(QStringLiteral(
            "INSERT INTO grades (user, class, test_name, grade) VALUES ('u', 'c', 't', '5')")));

        const QByteArray form = wire::encodeForm(questionFields("load", "while locked"));
        RawConnection write;
        QVERIFY(write.open(server.port()));
        write.send(postHead(form.size()) + form);
        const HttpReply read = exchange(server.port(), QStringLiteral("getGrades.php"), {});
        QCOMPARE(read.status, 200);
        QCOMPARE(read.body.bytes().toByteArray(), QByteArray("[]"));
        // The read was answered while the write still waits.
        QVERIFY(write.readUntil("HTTP", 0).isEmpty());

        const QByteArray refused = write.readUntil("}", 20000);
        QVERIFY2(refused.startsWith("HTTP/1.1 503 Service Unavailable\r\n"), refused.constData());
        QVERIFY2(refused.contains("\r\nRetry-After: "), refused.constData());
        QVERIFY2(refused.endsWith("\"}"), refused.constData());
        QVERIFY(hold.exec(QStringLiteral("ROLLBACK")));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("holder"));
    QCOMPARE(storedQuestions(server.port()), QStringList());
    QCOMPARE(
        exchange(server.port(), QStringLiteral("postQuestion.php"), questionFields("load", "after"))
            .status,
        200);
    QCOMPARE(storedQuestions(server.port()), QStringList{"after"});
}

enum class Waiting { Silent, HandshakeBegun, HeadByteByByte, OverTheCap };

void TestServerLoad::waitsHaveDeadlines_data()
{
    QTest::addColumn<int>("waitingKind");
    QTest::newRow("connected, nothing sent") << int(Waiting::Silent);
    QTest::newRow("TLS handshake begun, never finished") << int(Waiting::HandshakeBegun);
    QTest::newRow("request head one byte at a time") << int(Waiting::HeadByteByByte);
    // As many silent connections as an address may hold, and one more.
    QTest::newRow("more connections than an address may hold") << int(Waiting::OverTheCap);
}

// Connections from another address that make the server wait: its own client is answered
// beside them, and each is closed at its deadline, whatever it keeps sending.
void TestServerLoad::waitsHaveDeadlines()
{
    QFETCH(int, waitingKind);
    const auto waiting = Waiting(waitingKind);
    constexpr int cap = 8;
    ServerProcess server;
    QVERIFY2(server.start(database("deadlines"),
                          {"--head-timeout", "1", "--max-per-address", QString::number(cap)}),
             server.errors().constData());

    std::vector<std::unique_ptr<QTcpSocket>> plain;
    std::vector<std::unique_ptr<RawConnection>> tls;
    const int count = waiting == Waiting::OverTheCap ? cap : 4;
    for (int i = 0; i < count; ++i) {
        if (waiting != Waiting::HeadByteByByte) {
            plain.push_back(std::make_unique<QTcpSocket>());
            plain.back()->bind(crowdAddress);
            plain.back()->connectToHost(QHostAddress::LocalHost, server.port());
            QVERIFY(plain.back()->waitForConnected(5000));
            if (waiting == Waiting::HandshakeBegun)
                plain.back()->write("\x16\x03\x01\x02\x00\x01"); // a ClientHello cut short
        } else {
            tls.push_back(std::make_unique<RawConnection>());
            QVERIFY(tls.back()->open(server.port(), crowdAddress));
        }
    }
    if (waiting == Waiting::OverTheCap) {
        RawConnection extra;
        QVERIFY(!extra.open(server.port(), crowdAddress));
    }
    // One more byte of the head every 100 ms, for as long as the connection is open: far less
    // than the idle time-out (60 s) apart.
    QTimer drip;
    int dripped = 0; // bytes sent while a connection was open
    const QByteArray head = "GET /getGrades.php HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Padding: ";
    if (waiting == Waiting::HeadByteByByte) {
        QObject::connect(&drip, &QTimer::timeout, [&] {
            const char byte = dripped < head.size() ? head[dripped] : 'x';
            bool sent = false;
            for (const auto &connection : tls) {
                if (connection->socket().state() == QAbstractSocket::ConnectedState) {
                    connection->send(QByteArray(1, byte));
                    sent = true;
                }
            }
            dripped += sent;
        });
        drip.start(100);
    }

    const HttpReply reply = exchange(server.port(), QStringLiteral("getGrades.php"), {});
    QCOMPARE(reply.status, 200);

    const auto allClosed = [&] {
        for (const auto &socket : plain)
            if (socket->state() != QAbstractSocket::UnconnectedState)
                return false;
        for (const auto &connection : tls)
            if (connection->socket().state() != QAbstractSocket::UnconnectedState)
                return false;
        return true;
    };
    QTRY_VERIFY_WITH_TIMEOUT(allClosed(), 15000);
    // Bytes that came after the first did not put the deadline off.
    if (waiting == Waiting::HeadByteByByte)
        QVERIFY2(dripped >= 2, qPrintable(QString::number(dripped)));
    for (const auto &connection : tls)
        QVERIFY(!connection->readUntil("HTTP", 0).contains("HTTP"));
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
    // Most of the body announced was never sent: an answer at all says it was not waited for.
    qInfo("413 after %lld ms", clock.elapsed());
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
    // The body is held back until the server says to go on: without that, no answer would come.
    QByteArray answer = connection.readUntil("\r\n\r\n", 10000);
    QCOMPARE(answer, QByteArray("HTTP/1.1 100 Continue\r\n\r\n"));
    qInfo("100 Continue after %lld ms", clock.elapsed());
    connection.send(body);
    answer = connection.readUntil("}", 5000);
    QVERIFY2(answer.contains("HTTP/1.1 200 OK\r\n"), answer.constData());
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
    QVERIFY2(server.start(database("missing"), {"--idle-timeout", "3"}),
             server.errors().constData());
    RawConnection stalled;
    QVERIFY(stalled.open(server.port()));
    stalled.send(postHead(100) + "question=");
    QVERIFY(stalled.readUntil("HTTP", 200).isEmpty());
    const HttpReply reply = exchange(server.port(), QStringLiteral("postQuestion.php"),
                                     questionFields("load", "other"));
    QCOMPARE(reply.status, 200);
    // Answered while the half request still held its connection, not after it was given up.
    QCOMPARE(stalled.socket().state(), QAbstractSocket::ConnectedState);
    QVERIFY(stalled.waitClosed(10000));
    QVERIFY2(!stalled.readUntil("HTTP", 0).contains("HTTP"), "the half request was answered");
    QCOMPARE(storedQuestions(server.port()), QStringList{"other"});
}

// A thousand connections that never start their TLS handshake, and a few hundred that have
// sent part of a request's head: the server goes on accepting and answering everyone else. What
// each held connection costs is measured here; their deadlines are tested in waitsHaveDeadlines.
void TestServerLoad::idleCrowdDoesNotHoldOthers()
{
    constexpr int silentCount = 1000;
    constexpr int headCount = 200;
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur < silentCount + headCount + 200)
        QSKIP("this process may not open enough files");
    ServerProcess server;
    QVERIFY2(server.start(database("crowd"), {"--max-per-address", "5000"}),
             server.errors().constData());
    qint64 before = server.peakMemoryKiB();
    std::vector<std::unique_ptr<QTcpSocket>> crowd;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < silentCount; ++i) {
        crowd.push_back(std::make_unique<QTcpSocket>());
        crowd.back()->bind(crowdAddress);
        crowd.back()->connectToHost(QHostAddress::LocalHost, server.port());
        QVERIFY2(crowd.back()->waitForConnected(5000), qPrintable(QString::number(i)));
    }
    const qint64 opened = clock.elapsed();
    QTest::qWait(200);
    qint64 grown = server.peakMemoryKiB() - before;
    qInfo("%d idle connections opened in %lld ms; the server's peak memory grew by %lld KiB, "
          "%.1f KiB each",
          silentCount, opened, grown, double(grown) / silentCount);

    before = server.peakMemoryKiB();
    std::vector<std::unique_ptr<RawConnection>> heads;
    for (int i = 0; i < headCount; ++i) {
        heads.push_back(std::make_unique<RawConnection>());
        QVERIFY(heads.back()->open(server.port(), crowdAddress));
        heads.back()->send("GET /getGrades.php HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    }
    QTest::qWait(200);
    grown = server.peakMemoryKiB() - before;
    qInfo("%d TLS connections holding part of a head: the server's peak memory grew by %lld KiB, "
          "%.1f KiB each",
          headCount, grown, double(grown) / headCount);

    for (int round = 0; round < 3; ++round) {
        clock.restart();
        const HttpReply reply = exchange(server.port(), QStringLiteral("getGrades.php"), {});
        QCOMPARE(reply.status, 200);
        qInfo("answered beside them in %lld ms", clock.elapsed());
    }
    // Answered beside them: the crowd was still there, not gone at its deadline.
    for (const auto &connection : heads)
        QCOMPARE(connection->socket().state(), QAbstractSocket::ConnectedState);
}

// Out of file descriptors, the server cannot accept a connection; once the idle ones are gone
// it accepts again instead of staying deaf. They come from another address than the client
// answered after them, whose own connections are not counted against theirs.
void TestServerLoad::runningOutOfFilesIsNotForever()
{
    ServerProcess server;
    QVERIFY2(server.start(database("files"), {}, 64), server.errors().constData());
    std::vector<std::unique_ptr<QTcpSocket>> crowd;
    for (int i = 0; i < 80; ++i) {
        crowd.push_back(std::make_unique<QTcpSocket>());
        crowd.back()->bind(crowdAddress);
        crowd.back()->connectToHost(QHostAddress::LocalHost, server.port());
        crowd.back()->waitForConnected(1000);
    }
    QTest::qWait(500);
    crowd.clear();
    const HttpReply reply = exchange(server.port(), QStringLiteral("getGrades.php"), {});
    QVERIFY2(reply.status == 200, qPrintable(reply.error));
}

void TestServerLoad::descriptorBudget_data()
{
    QTest::addColumn<int>("soft");
    QTest::addColumn<int>("hard");
    QTest::newRow("soft limit at the hard one") << 64 << 64;
    QTest::newRow("soft limit below the hard one") << 64 << 256;
}

// Silent connections from eight addresses, each below its own cap, more together than the
// server has descriptors: the server raises its soft limit to the hard one, holds no more
// connections than fit under it, and closes the longest waiting to take a new one, so that a
// ninth address is answered every time while the crowd stays.
void TestServerLoad::descriptorBudget()
{
    QFETCH(int, soft);
    QFETCH(int, hard);
    ServerProcess server;
    server.process().setChildProcessModifier([soft, hard] {
        const rlimit limit{rlim_t(soft), rlim_t(hard)};
        setrlimit(RLIMIT_NOFILE, &limit);
    });
    const bool started = server.start(database(QStringLiteral("budget-%1").arg(hard)));
    QByteArray log = server.errors();
    QVERIFY2(started, log.constData());

    QFile limits(QStringLiteral("/proc/%1/limits").arg(server.process().processId()));
    QVERIFY(limits.open(QIODevice::ReadOnly));
    QByteArray files;
    for (const QByteArray &line : limits.readAll().split('\n'))
        if (line.startsWith("Max open files"))
            files = line;
    QCOMPARE(files.simplified().split(' ').mid(3, 2),
             (QByteArrayList{QByteArray::number(hard), QByteArray::number(hard)}));
    QTRY_VERIFY2_WITH_TIMEOUT((log += server.errors()).contains("connections at a time"),
                              log.constData(), 5000);
    static const QRegularExpression budgetLine(QStringLiteral("up to (\\d+) connections"));
    const int budget = budgetLine.match(QString::fromUtf8(log)).captured(1).toInt();
    QVERIFY2(budget > 0 && budget < hard - 8, log.constData());

    constexpr int addresses = 8;
    std::vector<std::unique_ptr<QTcpSocket>> crowd;
    const auto addCrowd = [&](int perAddress) {
        for (int i = 0; i < perAddress; ++i) {
            for (int a = 0; a < addresses; ++a) {
                crowd.push_back(std::make_unique<QTcpSocket>());
                crowd.back()->bind(QHostAddress(QStringLiteral("127.0.0.%1").arg(2 + a)));
                crowd.back()->connectToHost(QHostAddress::LocalHost, server.port());
                crowd.back()->waitForConnected(1000);
            }
        }
    };
    addCrowd((hard + addresses * 4) / addresses);
    for (int round = 0; round < 5; ++round) {
        const HttpReply reply = exchange(server.port(), QStringLiteral("getGrades.php"), {});
        QVERIFY2(reply.status == 200,
                 qPrintable(QStringLiteral("round %1: %2").arg(round).arg(reply.error)));
        addCrowd(2);
    }
    QTest::qWait(200);
    const auto open = std::count_if(crowd.begin(), crowd.end(), [](const auto &socket) {
        return socket->state() == QAbstractSocket::ConnectedState;
    });
    // The server held as many as it could, and closed the others.
    QVERIFY2(
        open >= budget - 8 && open <= budget,
        qPrintable(
            QStringLiteral("%1 of %2 open, budget %3").arg(open).arg(crowd.size()).arg(budget)));
    QVERIFY((log += server.errors()).contains("the one that has waited longest"));
}

// A grades reply of 60,000 records, larger than what the sockets' buffers hold: a client that
// reads it slowly gets it whole and in order, one that asks and never reads is cut off at the
// idle time-out, and the server's memory follows neither the reply's size nor theirs.
void TestServerLoad::largeReplyToSlowAndStalledReaders()
{
    constexpr int records = 60000;
    const QString db = database(QStringLiteral("large"));
    {
        ServerProcess server; // makes the tables
        QVERIFY2(server.start(db), server.errors().constData());
    }
    {
        QSqlDatabase sql =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("large"));
        sql.setDatabaseName(db);
        QVERIFY(sql.open() && sql.transaction());
        QSqlQuery insert(sql);
        QVERIFY(insert.prepare(QStringLiteral("INSERT INTO grades (user, class, test_name, grade)"
                                              " VALUES (?, '9А', 'Контрольная работа', '5')")));
        for (int i = 0; i < records; ++i) {
            insert.bindValue(0, QStringLiteral("Ученик %1 ").arg(i) + QString(60, u'ж'));
            QVERIFY(insert.exec());
        }
        QVERIFY(sql.commit());
        sql.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("large"));

    ServerProcess server;
    QVERIFY2(server.start(db, {"--idle-timeout", "2"}), server.errors().constData());
    const qint64 before = server.peakMemoryKiB();
    const QByteArray request = "GET /getGrades.php HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    std::vector<std::unique_ptr<QSslSocket>> stalled;
    for (int i = 0; i < 8; ++i) {
        stalled.push_back(std::make_unique<QSslSocket>());
        QSslSocket &socket = *stalled.back();
        socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 16384);
        socket.setSslConfiguration(TestPki::instance().trustingCa());
        socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), server.port());
        QVERIFY(socket.waitForEncrypted(10000));
        socket.write(request);
        QVERIFY(socket.waitForBytesWritten(5000));
    }

    // Only this socket is read from now on, a little at a time with pauses between.
    QSslSocket slow;
    slow.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 16384);
    slow.setSslConfiguration(TestPki::instance().trustingCa());
    slow.connectToHostEncrypted(QStringLiteral("127.0.0.1"), server.port());
    QVERIFY(slow.waitForEncrypted(10000));
    slow.write(request);
    // Nothing more is taken from the socket than is read here.
    slow.setReadBufferSize(256 * 1024);
    QByteArray received;
    QElapsedTimer clock;
    clock.start();
    while (!received.endsWith("\r\n0\r\n\r\n") && clock.elapsed() < 60000 &&
           slow.state() == QAbstractSocket::ConnectedState) {
        slow.waitForReadyRead(100);
        received += slow.read(256 * 1024);
        QThread::msleep(20);
    }
    received += slow.readAll();
    qInfo("%lld bytes read slowly in %lld ms", qlonglong(received.size()), clock.elapsed());
    const qsizetype headEnd = received.indexOf("\r\n\r\n");
    QVERIFY2(received.startsWith("HTTP/1.1 200 OK\r\n"), received.left(200).constData());
    QVERIFY(received.left(headEnd).contains("\r\nTransfer-Encoding: chunked"));
    QByteArray body;
    for (qsizetype at = headEnd + 4;;) {
        const qsizetype lineEnd = received.indexOf("\r\n", at);
        QVERIFY(lineEnd > at);
        bool ok = false;
        const qsizetype size = received.mid(at, lineEnd - at).toLongLong(&ok, 16);
        QVERIFY(ok);
        if (size == 0)
            break;
        body += received.mid(lineEnd + 2, size);
        at = lineEnd + 2 + size + 2;
    }
    const QJsonArray grades = QJsonDocument::fromJson(body).array();
    QCOMPARE(grades.size(), records);
    for (int i : {0, 1, records / 2, records - 1})
        QVERIFY(grades[i][QLatin1String("user")].toString().startsWith(
            QStringLiteral("Ученик %1 ").arg(i)));
    const qint64 grown = server.peakMemoryKiB() - before;
    qInfo("a %lld-byte reply to one slow and 8 stalled readers: the server's peak memory grew by "
          "%lld KiB",
          qlonglong(body.size()), grown);
#if !defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer holds freed memory in its quarantine, so there the peak grows with all
    // the server ever allocated; the bound is for the server as it is built to run.
    QVERIFY2(grown < 16 * 1024, qPrintable(QString::number(grown)));
#endif

    // The stalled readers are cut off before their replies are whole: they are read from only
    // once their idle time-out has passed.
    QThread::msleep(3000);
    for (const auto &socket : stalled) {
        QByteArray got;
        QElapsedTimer wait;
        wait.start();
        while (socket->state() == QAbstractSocket::ConnectedState && wait.elapsed() < 15000) {
            socket->waitForReadyRead(100);
            got += socket->readAll();
        }
        got += socket->readAll();
        QCOMPARE(socket->state(), QAbstractSocket::UnconnectedState);
        QVERIFY(!got.endsWith("\r\n0\r\n\r\n"));
    }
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
