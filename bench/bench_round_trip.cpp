// One getGrade round trip to the reference server on loopback, a new TLS connection each time,
// against curl doing the same request. The server runs on a free port with certificates made
// for the run by scripts/dev-certs. Prints one JSON object for scripts/bench.
#include "core/bloc.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "bench_round_trip: %s\n", what);
    std::exit(1);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const int runs = argc > 1 ? QByteArray(argv[1]).toInt() : 30;

    QTemporaryDir dir;
    QProcess certs;
    certs.start(QStringLiteral(TESTADMIN_DEV_CERTS), {dir.path()});
    if (!dir.isValid() || !certs.waitForFinished(60000) || certs.exitCode() != 0)
        fail("cannot make the certificates");
    QFile caFile(dir.filePath(QStringLiteral("ca.pem")));
    if (!caFile.open(QIODevice::ReadOnly))
        fail("no CA certificate");
    const QByteArray caPem = caFile.readAll();

    QProcess server;
    server.start(QStringLiteral(TESTADMIN_SERVER_BINARY),
                 {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--listen"),
                  QStringLiteral("127.0.0.1"), QStringLiteral("--db"),
                  dir.filePath(QStringLiteral("bench.db")), QStringLiteral("--cert"),
                  dir.filePath(QStringLiteral("server.pem")), QStringLiteral("--key"),
                  dir.filePath(QStringLiteral("server.key")), QStringLiteral("--seed")});
    while (!server.canReadLine())
        if (!server.waitForReadyRead(10000))
            fail("the server did not start");
    const QRegularExpressionMatch listening =
        QRegularExpression(QStringLiteral("https://127\\.0\\.0\\.1:(\\d+)"))
            .match(QString::fromUtf8(server.readLine()));
    if (!listening.hasMatch())
        fail("the server did not say where it listens");
    const QString host = QStringLiteral("localhost:") + listening.captured(1);

    // The client: AppLogic as the program has it, trusting the system CAs and this CA.
    AppLogic logic(ServerConfig::make(host, caPem));
    QList<double> client;
    int records = -1;
    for (int i = 0; i < runs + 3; ++i) {
        QEventLoop loop;
        QElapsedTimer clock;
        clock.start();
        logic.getGrade(&loop, [&](std::optional<RecordArray> grades) {
            records = grades ? int(grades->size()) : -1;
            loop.quit();
        });
        loop.exec();
        if (records < 0)
            fail("getGrade failed");
        if (i >= 3) // the first ones load the TLS library and the CAs
            client << clock.nsecsElapsed() / 1e6;
    }

    // curl, a new process and a new connection each time, trusting the same CAs; its own
    // timer covers the request from name lookup to the last byte.
    QList<double> curl;
    for (int i = 0; i < runs; ++i) {
        QProcess process;
        process.start(QStringLiteral("curl"),
                      {QStringLiteral("-sS"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                       QStringLiteral("--cacert"), caFile.fileName(), QStringLiteral("--capath"),
                       QStringLiteral("/etc/ssl/certs"), QStringLiteral("-w"),
                       QStringLiteral("%{time_total}"),
                       QStringLiteral("https://%1/getGrades.php").arg(host)});
        if (!process.waitForFinished(10000) || process.exitCode() != 0)
            fail("curl failed");
        curl << process.readAllStandardOutput().toDouble() * 1000;
    }
    server.terminate();
    server.waitForFinished(5000);

    std::printf("{\"runs\": %d, \"records\": %d, \"client_ms\": %.3f, \"curl_ms\": %.3f}\n", runs,
                records, median(client), median(curl));
    return 0;
}
