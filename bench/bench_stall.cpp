// The window's responsiveness while the grades screen gets its reply: the longest time its event
// loop goes without turning, from the screen's start until the grades are on screen, for a
// 20 MB reply and for a reply of 10 records, in alternating rounds. The HTTPS server runs on a
// thread of its own, as a server on the network would, and sends the body in pieces. Prints one
// JSON object for scripts/bench.
#include "core/bloc.h"
#include "event_wait.h"
#include "fixture_server.h"
#include "median.h"
#include "pki.h"
#include "replies.h"
#include "screens/home_page.h"
#include "screens/list/loading_list.h"
#include "server_thread.h"
#include "stall_probe.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>

namespace {

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "bench_stall: %s\n", what);
    std::exit(1);
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int rounds = argc > 1 ? QByteArray(argv[1]).toInt() : 5;

    const TestPki &pki = TestPki::instance();
    if (!pki.ok())
        fail(qPrintable(pki.error()));
    const QByteArray large = replies::grades(130000).take();
    const QByteArray small = replies::grades(10).take();
    std::atomic<bool> sendLarge = false;

    ServerThread server([&](const FixtureRequest &) {
        FixtureResponse r = FixtureResponse::json(sendLarge ? large : small);
        r.pieceBytes = 256 * 1024;
        return r;
    });
    const QString &host = server.host();
    if (host.isEmpty())
        fail("the server did not start");

    AppLogic logic(ServerConfig::make(host, pki.caPem()));
    MyApp app(logic);
    app.push(new QWidget);
    app.show();
    idle(200);

    // One round: the grades screen from its start until it shows the grades and has painted.
    const auto round = [&](bool isLarge, double &shownMs) {
        sendLarge = isLarge;
        app.replaceTop(new QWidget); // the last round's screen goes before the probe starts
        idle(100);
        StallProbe probe;
        QElapsedTimer clock;
        clock.start();
        auto *home = new HomePage(app);
        app.replaceTop(home);
        if (!waitFor([home] { return !home->gradesView()->isLoading(); }))
            fail("the grades did not show");
        shownMs = double(clock.nsecsElapsed()) / 1e6;
        if (home->gradesView()->list()->rowCount() != (isLarge ? 130000 : 10))
            fail("not every grade showed");
        idle(100); // the frame that shows them
        return probe.worstMs();
    };

    double shown = 0;
    round(true, shown); // warms up the TLS library, the CAs and the reader
    round(false, shown);
    std::vector<double> largeStalls, smallStalls, largeShown, smallShown;
    for (int i = 0; i < rounds; ++i) {
        for (const bool isLarge : {i % 2 == 0, i % 2 != 0}) {
            const double stall = round(isLarge, shown);
            (isLarge ? largeStalls : smallStalls).push_back(stall);
            (isLarge ? largeShown : smallShown).push_back(shown);
        }
    }

    std::printf("{\"rounds\": %d, \"large_bytes\": %lld, \"large_stall_ms\": %.2f, "
                "\"small_stall_ms\": %.2f, \"large_shown_ms\": %.1f, \"small_shown_ms\": %.1f}\n",
                rounds, static_cast<long long>(large.size()), median(largeStalls),
                median(smallStalls), median(largeShown), median(smallShown));
    return 0;
}
