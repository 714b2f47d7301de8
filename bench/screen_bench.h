// What the in-process benchmarks of the screens share: the start screen against a server that
// is never asked, and a main that runs the benchmarks in a Qt Widgets application.
#pragma once

#include "core/bloc.h"
#include "kit/my_app.h"
#include "screens/home_page.h"

#include <QApplication>
#include <QEvent>
#include <benchmark/benchmark.h>
#include <cstdio>

// The start screen, shown; nothing is sent, so its own request stays held.
struct StartScreen
{
    StartScreen()
    {
        // Held before the screen is made, as it asks for the grades as it is made.
        logic.holdSends();
        home = new HomePage(app);
        app.push(home);
        app.show();
    }
    AppLogic logic{ServerConfig::make(QStringLiteral("localhost:1"), {})};
    MyApp app{logic};
    HomePage *home = nullptr;
};

// Counts paint events anywhere in the application.
class PaintCounter : public QObject
{
public:
    PaintCounter() { qApp->installEventFilter(this); }
    ~PaintCounter() override { qApp->removeEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// Runs the event loop until a frame has been painted.
inline void waitForFrame(PaintCounter &counter)
{
    const int before = counter.paints;
    for (int i = 0; i < 1000 && counter.paints == before; ++i)
        QCoreApplication::processEvents();
}

inline int runScreenBenchmarks(int argc, char *argv[])
{
    // The offscreen platform warns on every window shown; the figures are what matters here.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        if (type != QtWarningMsg || !message.contains(QLatin1StringView("propagateSizeHints")))
            std::fprintf(stderr, "%s\n", qPrintable(message));
    });
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
