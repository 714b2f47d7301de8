// One getGrade round trip to the reference server on loopback, a new TLS connection each time,
// against curl doing the same request. The server runs as the tests run it: on a free port, with
// the certificates the tests make. Prints one JSON object for scripts/bench.
#include "core/bloc.h"
#include "pki.h"
#include "server_process.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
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

    const TestPki &pki = TestPki::instance();
    if (!pki.ok())
        fail(qPrintable(pki.error()));
    QTemporaryDir dir;
    ServerProcess server;
    if (!dir.isValid() ||
        !server.start(dir.filePath(QStringLiteral("bench.db")), {QStringLiteral("--seed")}))
        fail("the server did not start");
    const QString host = server.host();

    // The client: AppLogic as the program has it, trusting the system CAs and the test CA.
    AppLogic logic(ServerConfig::make(host, pki.caPem()));
    QList<double> client;
    int records = -1;
    for (int i = 0; i < runs + 3; ++i) {
        QEventLoop loop;
        QElapsedTimer clock;
        clock.start();
        logic.getGrade(&loop, [&](std::optional<RecordArray> grades, const Failure &) {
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
                       QStringLiteral("--cacert"), pki.caPath(), QStringLiteral("--capath"),
                       QStringLiteral("/etc/ssl/certs"), QStringLiteral("-w"),
                       QStringLiteral("%{time_total}"),
                       QStringLiteral("https://%1/getGrades.php").arg(host)});
        if (!process.waitForFinished(10000) || process.exitCode() != 0)
            fail("curl failed");
        curl << process.readAllStandardOutput().toDouble() * 1000;
    }
    server.stop();

    std::printf("{\"runs\": %d, \"records\": %d, \"client_ms\": %.3f, \"curl_ms\": %.3f}\n", runs,
                records, median(client), median(curl));
    return 0;
}
