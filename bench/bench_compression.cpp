// What compression saves on the wire: the 100,000-record grades reply fetched by the client's
// HTTPS client as it is, and gzipped as nginx's `gzip on` sends it (its default level, 1). The
// bytes received (libcurl's count of the body as it came) and the time from the request until
// the decoded reply is in hand, median of alternating rounds. The fixture server of the tests
// runs on a thread of its own. Prints one JSON object for scripts/bench.
#include "compress.h"
#include "core/net/https.h"
#include "event_wait.h"
#include "fixture_server.h"
#include "median.h"
#include "pki.h"
#include "replies.h"
#include "server_thread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

namespace {

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "bench_compression: %s\n", what);
    std::exit(1);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const int rounds = argc > 1 ? QByteArray(argv[1]).toInt() : 5;
    const TestPki &pki = TestPki::instance();
    if (!pki.ok())
        fail(qPrintable(pki.error()));
    const QByteArray plain = replies::grades(100000).take();
    const QByteArray gzip = gzipped(plain, 1, 1);
    std::atomic<bool> compressed = false;

    ServerThread server([&](const FixtureRequest &request) {
        const bool asked = request.headers.value("accept-encoding").contains("gzip");
        FixtureResponse r = FixtureResponse::json(compressed && asked ? gzip : plain);
        if (compressed && asked)
            r.extraHeaders = {{"Content-Encoding", "gzip"}};
        r.pieceBytes = 256 * 1024;
        return r;
    });
    const QString &host = server.host();
    if (host.isEmpty())
        fail("the server did not start");

    HttpsClient client(TlsTrust{pki.caPem(), {}});
    const QUrl url(QStringLiteral("https://%1/getGrades.php").arg(host));
    const auto fetch = [&](bool gzipOn, double &ms) {
        compressed = gzipOn;
        std::optional<HttpReply> got;
        QElapsedTimer clock;
        clock.start();
        client.send(url, std::nullopt, &application, [&](HttpReply reply) { got = reply; });
        waitFor([&got] { return got.has_value(); });
        ms = double(clock.nsecsElapsed()) / 1e6;
        if (!got || !got->arrived || got->body.size() != plain.size())
            fail("the reply did not arrive whole");
        return got->bytesReceived;
    };

    double ms = 0;
    fetch(false, ms);
    fetch(true, ms);
    std::vector<double> plainBytes, gzipBytes, plainMs, gzipMs;
    for (int i = 0; i < rounds; ++i) {
        for (const bool gzipOn : {i % 2 == 0, i % 2 != 0}) {
            const qint64 bytes = fetch(gzipOn, ms);
            (gzipOn ? gzipBytes : plainBytes).push_back(double(bytes));
            (gzipOn ? gzipMs : plainMs).push_back(ms);
        }
    }

    std::printf("{\"rounds\": %d, \"records\": 100000, \"decoded_bytes\": %lld, "
                "\"plain_bytes\": %.0f, \"gzip_bytes\": %.0f, \"plain_ms\": %.2f, "
                "\"gzip_ms\": %.2f}\n",
                rounds, qint64(plain.size()), median(plainBytes), median(gzipBytes),
                median(plainMs), median(gzipMs));
    return 0;
}
