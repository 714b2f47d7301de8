// An import of 1,000 questions into the reference server on loopback with QuestionImport, against
// the curl command line posting the same bodies to postQuestion.php one process after another;
// and the window's longest stall during the import, against its longest stall while a
// 10-record grades reply arrives and is shown (as bench_stall measures it). The import's test is
// the selected one, so its list is fetched at the end: the import's stall is measured until that
// list is taken. Each import and each curl round goes into a test of its own. Prints one JSON
// object for scripts/bench.
#include "core/bloc.h"
#include "core/question_import.h"
#include "event_wait.h"
#include "fixture_server.h"
#include "median.h"
#include "pki.h"
#include "replies.h"
#include "screens/home_page.h"
#include "screens/list/loading_list.h"
#include "server_process.h"
#include "server_thread.h"
#include "stall_probe.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <spawn.h>
#include <sys/wait.h>

extern char **environ;

namespace {

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "bench_import: %s\n", what);
    std::exit(1);
}

// `count` questions of the three types, with Russian texts, as a file's import makes them.
QList<QuestionDraft> questions(int count)
{
    QList<QuestionDraft> drafts;
    for (int i = 0; i < count; ++i) {
        const QString n = QString::number(i);
        switch (i % 3) {
        case 0:
            drafts << QuestionDraft{
                u"сколько будет "_qs + n + u" + 2?"_qs, "wr", "", n + "2", "", "", "1"};
            break;
        case 1:
            drafts << QuestionDraft{u"столица россии? (вопрос "_qs + n + u")"_qs,
                                    "ch",
                                    u"москва, санкт-петербург, казань, тверь"_qs,
                                    u"москва"_qs,
                                    "",
                                    "",
                                    "2"};
            break;
        default:
            drafts << QuestionDraft{u"сопоставьте слова и их перевод, "_qs + n,
                                    "mt",
                                    "",
                                    "",
                                    u"кошка, собака, дом"_qs,
                                    "cat, dog, house",
                                    "3"};
        }
    }
    return drafts;
}

// How many questions test `tableName` holds on the server; -1 when its list cannot be read.
qsizetype listed(AppLogic &logic, const QString &tableName)
{
    QObject receiver;
    qsizetype size = -2;
    logic.lookAtQuestions(tableName, &receiver,
                          [&](std::optional<RecordArray> records, const Failure &) {
                              size = records ? records->size() : -1;
                          });
    waitFor([&] { return size != -2; });
    return size;
}

// Runs `argv` and waits for it; whether it exited with 0.
bool run(const QList<QByteArray> &arguments)
{
    std::vector<char *> argv;
    for (const QByteArray &argument : arguments)
        argv.push_back(const_cast<char *>(argument.constData()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int rounds = argc > 1 ? QByteArray(argv[1]).toInt() : 3;
    const int count = argc > 2 ? QByteArray(argv[2]).toInt() : 1000;

    const TestPki &pki = TestPki::instance();
    if (!pki.ok())
        fail(qPrintable(pki.error()));
    QTemporaryDir dir;
    ServerProcess server;
    if (!dir.isValid() || !server.start(dir.filePath(QStringLiteral("bench.db"))))
        fail("the server did not start");
    AppLogic logic(ServerConfig::make(server.host(), pki.caPem()));

    // The window, and the 10-record grades reply it shows, from a fixture server on a thread of
    // its own as bench_stall has it.
    const QByteArray small = replies::grades(10).take();
    ServerThread fixture([&](const FixtureRequest &) {
        FixtureResponse r = FixtureResponse::json(small);
        r.pieceBytes = 256 * 1024;
        return r;
    });
    if (fixture.host().isEmpty())
        fail("the fixture server did not start");
    AppLogic gradesLogic(ServerConfig::make(fixture.host(), pki.caPem()));
    MyApp app(gradesLogic);
    app.push(new QWidget);
    app.show();
    idle(200);

    const QList<QuestionDraft> drafts = questions(count);

    // One import into `tableName`, the selected test, until its list is taken after it; its
    // time to `finished` and the longest stall.
    const auto importRound = [&](const QString &tableName, double &stallMs) {
        logic.setCurrentTestData(tableName);
        bool published = false;
        const QMetaObject::Connection watch = QObject::connect(
            &logic.questionListStream(), &QuestionFeed::published,
            [&](const QList<Question> &list) { published = list.size() == count; });
        StallProbe probe;
        QElapsedTimer clock;
        clock.start();
        QuestionImport import(logic, tableName, drafts);
        double ms = -1;
        QObject::connect(&import, &QuestionImport::finished,
                         [&] { ms = double(clock.nsecsElapsed()) / 1e6; });
        QObject::connect(&import, &QuestionImport::failed, [] { fail("the import failed"); });
        import.start();
        if (!waitFor([&] { return published; }, 600000))
            fail("the import did not finish");
        stallMs = probe.worstMs();
        QObject::disconnect(watch);
        return ms;
    };

    // The same bodies, posted by curl: one process each, one after another.
    const QByteArray url =
        QStringLiteral("https://%1/postQuestion.php").arg(server.host()).toUtf8();
    const auto curlRound = [&](const QString &tableName) {
        QList<QByteArray> files;
        for (int i = 0; i < count; ++i) {
            QFile body(dir.filePath(QStringLiteral("%1.%2").arg(tableName).arg(i)));
            if (!body.open(QIODevice::WriteOnly) ||
                !body.write(wire::encodeForm(drafts[i].fields(tableName))))
                fail("cannot write a body");
            files << "@" + QFile::encodeName(body.fileName());
        }
        QElapsedTimer clock;
        clock.start();
        for (const QByteArray &file : files)
            if (!run({"/usr/bin/curl", "-s", "-o", "/dev/null", "--cacert",
                      QFile::encodeName(pki.caPath()), "--data-binary", file, "-H",
                      "Content-Type: application/x-www-form-urlencoded; charset=utf-8", url}))
                fail("curl failed");
        return double(clock.nsecsElapsed()) / 1e6;
    };

    // The 10-record reply from the grades screen's start until it is shown and painted.
    const auto smallRound = [&] {
        app.replaceTop(new QWidget);
        idle(100);
        StallProbe probe;
        auto *home = new HomePage(app);
        app.replaceTop(home);
        if (!waitFor([home] { return !home->gradesView()->isLoading(); }))
            fail("the grades did not show");
        idle(100);
        return probe.worstMs();
    };

    // Warms up the TLS library, the CAs and the server's database.
    double stall = 0;
    QuestionImport warm(logic, QStringLiteral("warm"), drafts.mid(0, 20));
    bool warmed = false;
    QObject::connect(&warm, &QuestionImport::finished, [&] { warmed = true; });
    warm.start();
    if (!waitFor([&] { return warmed; }))
        fail("the warm-up import did not finish");
    smallRound();

    // Each round: curl's 1,000 posts, and three imports each followed by a 10-record reply, so
    // that the two stalls are medians of as many rounds; curl goes first every other round.
    std::vector<double> importMs, curlMs, importStalls, smallStalls;
    for (int r = 0; r < rounds; ++r) {
        const QString curlTable = QStringLiteral("curl_%1").arg(r);
        if (r % 2)
            curlMs.push_back(curlRound(curlTable));
        for (int i = 0; i < 3; ++i) {
            const QString importTable = QStringLiteral("import_%1_%2").arg(r).arg(i);
            importMs.push_back(importRound(importTable, stall));
            importStalls.push_back(stall);
            if (listed(logic, importTable) != count)
                fail("a test does not hold each question once");
            smallStalls.push_back(smallRound());
        }
        if (r % 2 == 0)
            curlMs.push_back(curlRound(curlTable));
        if (listed(logic, curlTable) != count)
            fail("curl's test does not hold each question once");
    }
    server.stop();

    std::printf("{\"rounds\": %d, \"questions\": %d, \"import_ms\": %.1f, \"curl_ms\": %.1f, "
                "\"import_stall_ms\": %.2f, \"small_stall_ms\": %.2f}\n",
                rounds, count, median(importMs), median(curlMs), median(importStalls),
                median(smallStalls));
    return 0;
}
