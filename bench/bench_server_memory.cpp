// The reference server's memory, read from /proc of its process, in three settings, each with a
// server of its own on a database of `records` grades (default 300,000):
// - idle TLS connections: the resident memory each handshaken connection that waits for its
//   request adds;
// - one grades reply read whole: the most memory the server held while it sent the reply, and
//   what it kept afterwards, less what it held before;
// - clients that ask for the grades and never read: the most memory the server held in the
//   seconds after, less what it held before.
// Prints one JSON object for scripts/bench.
#include "pki.h"
#include "server_process.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSslSocket>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace {

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "bench_server_memory: %s\n", what);
    std::exit(1);
}

// A field of /proc/PID/status in KiB (VmRSS, VmHWM).
qint64 statusKiB(qint64 pid, const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// A database of `records` grades, each about 120 bytes of JSON in the reply.
void makeDatabase(const QString &path, int records)
{
    {
        ServerProcess server; // makes the tables
        if (!server.start(path))
            fail("the server did not start");
    }
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("b"));
        db.setDatabaseName(path);
        if (!db.open() || !db.transaction())
            fail("cannot open the database");
        QSqlQuery insert(db);
        insert.prepare(QStringLiteral(
            "INSERT INTO grades (user, class, test_name, grade) VALUES (?, ?, ?, ?)"));
        for (int i = 0; i < records; ++i) {
            insert.bindValue(0,
                             QStringLiteral("Ученик Номер %1 Фамилия").arg(i, 6, 10, QChar(u'0')));
            insert.bindValue(1, QStringLiteral("%1%2").arg(5 + i % 7).arg(QChar(u'А' + i % 4)));
            insert.bindValue(2, QStringLiteral("Контрольная работа %1").arg(i % 40));
            insert.bindValue(3, QString::number(2 + i % 4));
            if (!insert.exec())
                fail("cannot write the grades");
        }
        if (!db.commit())
            fail("cannot commit the grades");
    }
    QSqlDatabase::removeDatabase(QStringLiteral("b"));
}

std::unique_ptr<QSslSocket> connectTls(quint16 port)
{
    auto socket = std::make_unique<QSslSocket>();
    socket->setSslConfiguration(TestPki::instance().trustingCa());
    // Nothing is read beyond this unless the program reads it.
    socket->setReadBufferSize(4096);
    socket->connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    if (!socket->waitForEncrypted(10000))
        fail("no TLS connection");
    return socket;
}

const QByteArray gradesRequest = "GET /getGrades.php HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

void sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const int records = argc > 1 ? QByteArray(argv[1]).toInt() : 300000;
    constexpr int idleCount = 400;
    constexpr int stalledCount = 40;

    if (!TestPki::instance().ok())
        fail(qPrintable(TestPki::instance().error()));
    QTemporaryDir dir;
    const QString database = dir.filePath(QStringLiteral("bench.db"));
    makeDatabase(database, records);

    // Idle TLS connections.
    double idleKiB = 0;
    {
        ServerProcess server;
        if (!server.start(database, {QStringLiteral("--max-per-address"), QStringLiteral("5000")}))
            fail("the server did not start");
        const qint64 pid = server.process().processId();
        // One exchange first: what the first request loads once is not counted.
        {
            auto socket = connectTls(server.port());
            socket->write("GET /get_top_data.php HTTP/1.1\r\nHost: x\r\n\r\n");
            socket->waitForReadyRead(5000);
        }
        sleepMs(200);
        const qint64 before = statusKiB(pid, "VmRSS");
        std::vector<std::unique_ptr<QSslSocket>> idle;
        for (int i = 0; i < idleCount; ++i)
            idle.push_back(connectTls(server.port()));
        sleepMs(300);
        idleKiB = double(statusKiB(pid, "VmRSS") - before) / idleCount;
    }

    // One grades reply, read whole.
    qint64 replyBytes = 0, peakKiB = 0, keptKiB = 0;
    double replyMs = 0;
    {
        ServerProcess server;
        if (!server.start(database))
            fail("the server did not start");
        const qint64 pid = server.process().processId();
        const qint64 beforeRss = statusKiB(pid, "VmRSS");
        const qint64 beforePeak = statusKiB(pid, "VmHWM");
        auto socket = connectTls(server.port());
        socket->setReadBufferSize(0);
        QElapsedTimer clock;
        clock.start();
        socket->write("GET /getGrades.php HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        while (socket->state() == QAbstractSocket::ConnectedState && clock.elapsed() < 120000) {
            socket->waitForReadyRead(1000);
            replyBytes += socket->readAll().size();
        }
        replyBytes += socket->readAll().size();
        replyMs = clock.nsecsElapsed() / 1e6;
        peakKiB = statusKiB(pid, "VmHWM") - beforePeak;
        sleepMs(500);
        keptKiB = statusKiB(pid, "VmRSS") - beforeRss;
    }

    // Clients that ask and never read.
    qint64 stalledPeakKiB = 0;
    {
        ServerProcess server;
        if (!server.start(database))
            fail("the server did not start");
        const qint64 pid = server.process().processId();
        const qint64 before = statusKiB(pid, "VmHWM");
        std::vector<std::unique_ptr<QSslSocket>> stalled;
        for (int i = 0; i < stalledCount; ++i) {
            stalled.push_back(connectTls(server.port()));
            stalled.back()->write(gradesRequest);
            stalled.back()->waitForBytesWritten(5000);
        }
        // No event loop runs: nothing more is read from these sockets.
        sleepMs(8000);
        stalledPeakKiB = statusKiB(pid, "VmHWM") - before;
    }

    std::printf("{\"records\": %d, \"idle_connections\": %d, \"idle_kib_each\": %.1f, "
                "\"reply_bytes\": %lld, \"reply_ms\": %.0f, \"reply_peak_kib\": %lld, "
                "\"reply_kept_kib\": %lld, \"reply_peak_ratio\": %.3f, \"stalled_clients\": %d, "
                "\"stalled_peak_kib\": %lld}\n",
                records, idleCount, idleKiB, qlonglong(replyBytes), replyMs, qlonglong(peakKiB),
                qlonglong(keptKiB), replyBytes ? peakKiB * 1024.0 / double(replyBytes) : 0.0,
                stalledCount, qlonglong(stalledPeakKiB));
    return 0;
}
