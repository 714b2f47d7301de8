// The memory the start screen adds by holding and showing a large grades reply: the resident
// memory the process has allocated (anonymous pages) once the cards are on screen and the reply's
// body is gone, less that before the reply came. Pages of the libraries' code that showing the
// list reads in for the first time are shared with every other program and do not grow with the
// records: they are left out. Prints one JSON object for scripts/bench.
#include "core/bloc.h"
#include "core/reply/reply_reader.h"
#include "event_wait.h"
#include "replies.h"
#include "screens/grades/grades_workbench.h"
#include "screens/home_page.h"

#include <QApplication>
#include <QFile>
#include <cstdio>

namespace {

// RssAnon from /proc/self/status, in bytes.
qint64 residentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("RssAnon:"))
            return line.mid(8).trimmed().split(' ').first().toLongLong() * 1024;
    return -1;
}

void settle()
{
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int count = argc > 1 ? QByteArray(argv[1]).toInt() : 100000;

    AppLogic logic(ServerConfig::make(QStringLiteral("localhost:1"), {}));
    logic.holdSends(); // the screen's own request is never sent
    MyApp app(logic);
    auto *home = new HomePage(app);
    app.push(home);
    app.show();
    settle();

    const qint64 before = residentBytes();
    qint64 replyBytes = 0;
    {
        // The reply as it arrives, read as the client reads it; the body goes once it is read.
        ReplyBody body = replies::grades(count);
        replyBytes = body.size();
        JsonReply reply = readJsonReply(replies::contentType, body);
        body = ReplyBody();
        home->showGrades(std::move(reply.records));
    }
    // The index that finds and orders the records is built on a worker thread: it is part of
    // what the screen holds.
    waitFor([home] { return home->workbench()->isReady(); });
    settle();
    const qint64 after = residentBytes();

    std::printf("{\"records\": %d, \"reply_bytes\": %lld, \"added_bytes\": %lld}\n", count,
                static_cast<long long>(replyBytes), static_cast<long long>(after - before));
    return 0;
}
