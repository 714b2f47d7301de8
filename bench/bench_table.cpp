// Prints the one table of scripts/bench from the results in a folder: client.json (Google
// Benchmark), memory.json, start.N.json (hyperfine, one run of each program per round),
// peak.txt ("bare|text|client KB" lines), stall.json, compression.json, round_trip.json,
// import.json, server_memory.json and bank.json. Each row: the figure, its reference from the
// same run, the ratio, the target.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QThread>
#include <algorithm>
#include <cstdio>

namespace {

QDir folder;

QJsonObject readJson(const QString &name)
{
    QFile file(folder.filePath(name));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "bench_table: cannot read %s\n", qPrintable(file.fileName()));
        return {};
    }
    return QJsonDocument::fromJson(file.readAll()).object();
}

double median(QList<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const qsizetype middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Google Benchmark: the median over the repetitions of each benchmark, in milliseconds of the
// thread's CPU time (time lost to other processes on a shared machine does not count), and the
// counters of its last run.
struct Benchmarks
{
    QMap<QString, QList<double>> times;
    QMap<QString, QJsonObject> last;

    explicit Benchmarks(const QJsonObject &report)
    {
        for (const QJsonValue &entry : report.value(QLatin1StringView("benchmarks")).toArray()) {
            const QJsonObject run = entry.toObject();
            if (run.value(QLatin1StringView("run_type")).toString() !=
                QLatin1StringView("iteration"))
                continue;
            const QString name = run.value(QLatin1StringView("run_name")).toString();
            const QString unit = run.value(QLatin1StringView("time_unit")).toString();
            const double scale = unit == QLatin1StringView("ns")   ? 1e-6
                                 : unit == QLatin1StringView("us") ? 1e-3
                                 : unit == QLatin1StringView("s")  ? 1e3
                                                                   : 1;
            times[name] << run.value(QLatin1StringView("cpu_time")).toDouble() * scale;
            last[name] = run;
            runs[name] << run;
        }
    }
    double ms(const QString &name) const { return median(times.value(name)); }
    double counter(const QString &name, const char *key) const
    {
        return last.value(name).value(QLatin1StringView(key)).toDouble();
    }
    // The median over the repetitions of `name`'s time against `scale` times `reference`'s,
    // each repetition against the reference's of the same number: a round slowed by load
    // elsewhere moves one ratio, not the median.
    double ratioMedian(const QString &name, const QString &reference, double scale) const
    {
        const QList<double> figures = times.value(name);
        const QList<double> references = times.value(reference);
        QList<double> ratios;
        for (qsizetype i = 0; i < qMin(figures.size(), references.size()); ++i)
            ratios << figures[i] / (scale * references[i]);
        return median(ratios);
    }
    // The median of a counter over the repetitions.
    double counterMedian(const QString &name, const char *key) const
    {
        QList<double> values;
        for (const QJsonObject &run : runs.value(name))
            values << run.value(QLatin1StringView(key)).toDouble();
        return median(values);
    }

private:
    QMap<QString, QList<QJsonObject>> runs;
};

struct Row
{
    QString what;
    QString figure;
    QString reference;
    double ratio;
    double target;
    // The ratio is a count of cards over the rows in view, not a quotient.
    bool overRowsInView = false;

    QString ratioText() const
    {
        return overRowsInView ? QStringLiteral("+%1").arg(ratio)
                              : QStringLiteral("%1x").arg(ratio, 0, 'f', 2);
    }
    QString targetText() const
    {
        if (target <= 0)
            return QStringLiteral("none");
        return overRowsInView ? QStringLiteral("<= rows in view + %1").arg(target)
                              : QStringLiteral("<= %1x").arg(target);
    }
    // A row with no target is a figure to read, not to meet.
    QString verdict() const
    {
        if (target <= 0)
            return QStringLiteral("figure");
        return ratio <= target ? QStringLiteral("met") : QStringLiteral("MISSED");
    }
};

QString ms(double value)
{
    return QStringLiteral("%1 ms").arg(value, 0, 'f', value < 10 ? 2 : 1);
}

QString mib(double bytes)
{
    return QStringLiteral("%1 MiB").arg(bytes / (1024 * 1024), 0, 'f', 1);
}

// Reading a question file for an import (bank.json from bench_bank): the GIFT file parsed for the
// preview against reading the same questions from a getFullTestData reply, in the same run, as
// figures (one plain pass is far below a frame); Moodle XML against GIFT.
void addBankRows(QList<Row> &rows)
{
    const Benchmarks bench(readJson(QStringLiteral("bank.json")));
    const QString gift = QStringLiteral("bankGiftParse"), json = QStringLiteral("bankJsonRead");
    rows << Row{QStringLiteral("parsing a %1-question GIFT file for the import's preview")
                    .arg(bench.counter(gift, "questions")),
                ms(bench.ms(gift)),
                QStringLiteral("the same as a JSON reply %1").arg(ms(bench.ms(json))),
                bench.ratioMedian(gift, json, 1), 0};
    const QString preview = QStringLiteral("bankGiftToPreviewFrame"),
                  screen = QStringLiteral("bankJsonToQuestionsFrame");
    rows << Row{
        QStringLiteral("that file to the preview's first frame"), ms(bench.ms(preview)),
        QStringLiteral("the reply to the questions' first frame %1").arg(ms(bench.ms(screen))),
        bench.ratioMedian(preview, screen, 1), 0};
    const QString xml = QStringLiteral("bankMoodleXmlToPreviewFrame");
    rows << Row{
        QStringLiteral("a Moodle XML file of those it carries (%1) to the preview's first frame")
            .arg(bench.counter(QStringLiteral("bankMoodleXmlParse"), "questions")),
        ms(bench.ms(xml)), QStringLiteral("the GIFT file %1").arg(ms(bench.ms(preview))),
        bench.ratioMedian(xml, preview, 1), 2};
}

// The grades workbench (workbench.json from bench_workbench, workbench_memory.json from
// bench_workbench_memory), each figure against reading the 100k-record reply in the same run;
// the figures that have no target go to `notes`.
void addWorkbenchRows(QList<Row> &rows, QStringList &notes)
{
    const Benchmarks bench(readJson(QStringLiteral("workbench.json")));
    const double read = bench.ms(QStringLiteral("workbenchReadReply"));
    const QString reference = QStringLiteral("reading that reply %1").arg(ms(read));
    const auto row = [&](const QString &what, double figure, double target) {
        rows << Row{what, ms(figure), reference, figure / read, target};
    };
    row(QStringLiteral("search keystroke over 100k grade records, to its first frame"),
        bench.ms(QStringLiteral("workbenchSearchKeystroke")), 0.5);
    QString slowest;
    for (auto it = bench.times.cbegin(); it != bench.times.cend(); ++it)
        if (it.key().startsWith(QLatin1StringView("workbenchSort/")) &&
            (slowest.isEmpty() || bench.ms(it.key()) > bench.ms(slowest)))
            slowest = it.key();
    row(QStringLiteral("slowest order of them (%1), to its first frame")
            .arg(bench.last.value(slowest).value(QLatin1StringView("label")).toString()),
        bench.ms(slowest), 1);
    row(QStringLiteral("statistics of them, to the panel's frame"),
        bench.ms(QStringLiteral("workbenchStatistics")), 0.5);
    row(QStringLiteral("CSV export of them"), bench.ms(QStringLiteral("workbenchCsv")), 1);
    const double xlsx = bench.ms(QStringLiteral("workbenchXlsx/iterations:3"));
    const double minimal = bench.ms(QStringLiteral("workbenchXlsxMinimal/iterations:3"));
    rows << Row{QStringLiteral("XLSX export of them"), ms(xlsx),
                QStringLiteral("a minimal libxlsxwriter program writing the same cells %1")
                    .arg(ms(minimal)),
                xlsx / minimal, 1.2};

    const QJsonObject memory = readJson(QStringLiteral("workbench_memory.json"));
    const double added = memory.value(QLatin1StringView("added_bytes")).toDouble();
    const double replyBytes = memory.value(QLatin1StringView("reply_bytes")).toDouble();
    rows << Row{QStringLiteral("memory the index, a search's rows and their statistics add"),
                mib(added), QStringLiteral("reply %1").arg(mib(replyBytes)), added / replyBytes,
                0.5};
    const double xlsxAdded = memory.value(QLatin1StringView("xlsx_added_bytes")).toDouble();
    rows << Row{QStringLiteral("memory the XLSX export of them adds while it runs"), mib(xlsxAdded),
                QStringLiteral("reply %1").arg(mib(replyBytes)), xlsxAdded / replyBytes, 0.5};

    const QString pdfLarge = QStringLiteral("workbenchPdfStall/100000/iterations:1/real_time");
    const QString pdfSmall = QStringLiteral("workbenchPdfStall/10/iterations:1/real_time");
    const double largeStall = bench.counterMedian(pdfLarge, "longest_stall_ms");
    const double smallStall = bench.counterMedian(pdfSmall, "longest_stall_ms");
    rows << Row{QStringLiteral("longest event-loop stall while they are saved as a PDF (%1 in all)")
                    .arg(ms(bench.counterMedian(pdfLarge, "export_ms"))),
                ms(largeStall), QStringLiteral("10 records %1").arg(ms(smallStall)),
                largeStall / smallStall, 1.5};

    const double index = bench.ms(QStringLiteral("workbenchIndex"));
    const double proxy = bench.ms(QStringLiteral("proxySearch/iterations:3"));
    notes << QStringLiteral("The workbench's index of 100k records, built on a worker thread "
                            "once the reply is read: %1 (%2x reading it).")
                 .arg(ms(index))
                 .arg(index / read, 0, 'f', 2);
    notes << QStringLiteral("The same search keystroke through a QSortFilterProxyModel over a "
                            "model of the records: %1 (%2x reading the reply).")
                 .arg(ms(proxy))
                 .arg(proxy / read, 0, 'f', 2);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    folder = QDir(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));

    const Benchmarks client(readJson(QStringLiteral("client.json")));
    QList<Row> rows;

    const double reply100k = client.ms(QStringLiteral("gradesReplyToScreen/100000"));
    const double qt = client.ms(QStringLiteral("gradesQJsonDocument/100000"));
    const double dom = client.ms(QStringLiteral("gradesSimdjsonDom/100000"));
    const double bytes100k =
        client.counter(QStringLiteral("gradesReplyToScreen/100000"), "reply_bytes");
    rows << Row{QStringLiteral("grades reply -> what the screen shows, 100k records (%1)")
                    .arg(mib(bytes100k)),
                ms(reply100k), QStringLiteral("QJsonDocument::fromJson %1").arg(ms(qt)),
                reply100k / qt, 0.5};
    rows << Row{QStringLiteral("the same"), ms(reply100k),
                QStringLiteral("simdjson DOM parse %1").arg(ms(dom)), reply100k / dom, 4};
    // Linear in the records: the median of the repetitions' ratios within 1.2x, a bound above
    // the machine's noise that anything worse than linear still goes past.
    const double reply1k = client.ms(QStringLiteral("gradesReplyToScreen/1000"));
    const double reply10k = client.ms(QStringLiteral("gradesReplyToScreen/10000"));
    rows << Row{QStringLiteral("the same, 10k records"), ms(reply10k),
                QStringLiteral("10 x 1k records (%1)").arg(ms(10 * reply1k)),
                client.ratioMedian(QStringLiteral("gradesReplyToScreen/10000"),
                                   QStringLiteral("gradesReplyToScreen/1000"), 10),
                1.2};
    rows << Row{QStringLiteral("the same, 100k records"), ms(reply100k),
                QStringLiteral("10 x 10k records (%1)").arg(ms(10 * reply10k)),
                client.ratioMedian(QStringLiteral("gradesReplyToScreen/100000"),
                                   QStringLiteral("gradesReplyToScreen/10000"), 10),
                1.2};

    const double rebuild = client.ms(QStringLiteral("questionsRebuild"));
    const double parse = client.ms(QStringLiteral("questionsParse"));
    rows << Row{QStringLiteral("setQuestionList rebuild, 10,000 questions"), ms(rebuild),
                QStringLiteral("reading that reply %1").arg(ms(parse)), rebuild / parse, 0};

    // The first frame against reading the reply it shows (gradesReplyToScreen above), with a
    // plain QListView over as many rows beside it.
    const double frame100k = client.ms(QStringLiteral("gradesScreenFirstFrame/100000"));
    const double plain = client.ms(QStringLiteral("plainListFirstFrame/100000"));
    rows << Row{QStringLiteral("the grades screen's first frame for 100k records"), ms(frame100k),
                QStringLiteral("reading that reply %1").arg(ms(reply100k)), frame100k / reply100k,
                0.5};
    rows << Row{QStringLiteral("the same, a plain QListView + QStyledItemDelegate over 100k rows "
                               "(peer)"),
                ms(plain), QStringLiteral("the grades screen %1").arg(ms(frame100k)),
                plain / frame100k, 0};

    QString scroll;
    for (auto it = client.last.cbegin(); it != client.last.cend(); ++it)
        if (it.key().startsWith(QLatin1StringView("liveCardsAfterScrolling/100000")))
            scroll = it.key();
    const double live = client.counter(scroll, "most_live_cards");
    const double inView = client.counter(scroll, "rows_in_view");
    rows << Row{
        QStringLiteral("cards painted per frame while scrolling 100k records end to end (at most)"),
        QString::number(live),
        QStringLiteral("%1 rows in view").arg(inView),
        live - inView,
        6,
        /* overRowsInView */ true};

    const QJsonObject memory = readJson(QStringLiteral("memory.json"));
    const double added = memory.value(QLatin1StringView("added_bytes")).toDouble();
    const double replyBytes = memory.value(QLatin1StringView("reply_bytes")).toDouble();
    rows << Row{QStringLiteral("memory added holding and showing 100k grade records"), mib(added),
                QStringLiteral("reply %1").arg(mib(replyBytes)), added / replyBytes, 2};

    // hyperfine, one run of each program per round: start.1.json, start.2.json, ...
    QMap<QString, QList<double>> startTimes;
    for (const QString &name : folder.entryList({QStringLiteral("start.*.json")}, QDir::Files)) {
        for (const QJsonValue &result :
             readJson(name).value(QLatin1StringView("results")).toArray()) {
            const QString command =
                result.toObject().value(QLatin1StringView("command")).toString();
            for (const QJsonValue &t :
                 result.toObject().value(QLatin1StringView("times")).toArray())
                startTimes[command.section(QLatin1Char('_'), -1)] << t.toDouble() * 1000;
        }
    }
    QMap<QString, double> start; // bare, text, client
    for (auto it = startTimes.cbegin(); it != startTimes.cend(); ++it)
        start[it.key()] = median(it.value());
    rows << Row{QStringLiteral("process start to first painted frame, offscreen"),
                ms(start.value(QStringLiteral("client"))),
                QStringLiteral("window with one line of text, the client's libraries %1")
                    .arg(ms(start.value(QStringLiteral("text")))),
                start.value(QStringLiteral("client")) / start.value(QStringLiteral("text")), 1.1};

    QMap<QString, QList<double>> peaks;
    QFile peakFile(folder.filePath(QStringLiteral("peak.txt")));
    if (peakFile.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : peakFile.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() == 2)
                peaks[QString::fromUtf8(fields[0])] << fields[1].toDouble() * 1024;
        }
    }
    const double peakClient = median(peaks.value(QStringLiteral("client")));
    const double peakBare = median(peaks.value(QStringLiteral("bare")));
    const double peakText = median(peaks.value(QStringLiteral("text")));
    rows << Row{QStringLiteral("peak memory of that start"), mib(peakClient),
                QStringLiteral("the same window %1").arg(mib(peakText)), peakClient / peakText,
                1.3};

    const QJsonObject stall = readJson(QStringLiteral("stall.json"));
    const double largeStall = stall.value(QLatin1StringView("large_stall_ms")).toDouble();
    const double smallStall = stall.value(QLatin1StringView("small_stall_ms")).toDouble();
    rows << Row{QStringLiteral("longest event-loop stall while a %1 grades reply arrives and "
                               "is shown")
                    .arg(mib(stall.value(QLatin1StringView("large_bytes")).toDouble())),
                ms(largeStall), QStringLiteral("10 records %1").arg(ms(smallStall)),
                largeStall / smallStall, 1.5};

    const QJsonObject trip = readJson(QStringLiteral("round_trip.json"));
    const double clientTrip = trip.value(QLatin1StringView("client_ms")).toDouble();
    const double curlTrip = trip.value(QLatin1StringView("curl_ms")).toDouble();
    rows << Row{QStringLiteral("getGrade round trip to the local server, new TLS connection"),
                ms(clientTrip), QStringLiteral("curl %1").arg(ms(curlTrip)), clientTrip / curlTrip,
                1.2};

    const QJsonObject import = readJson(QStringLiteral("import.json"));
    const auto importValue = [&](const char *key) {
        return import.value(QLatin1StringView(key)).toDouble();
    };
    const double imported = importValue("import_ms");
    const double curlPosts = importValue("curl_ms");
    rows << Row{QStringLiteral("importing %1 questions into the local server, one postQuestion "
                               "each")
                    .arg(importValue("questions")),
                ms(imported),
                QStringLiteral("as many curl processes posting them in turn %1").arg(ms(curlPosts)),
                curlPosts > 0 ? imported / curlPosts : 0, 1.2};
    const double importStall = importValue("import_stall_ms");
    const double importSmallStall = importValue("small_stall_ms");
    rows << Row{QStringLiteral("longest event-loop stall during that import"), ms(importStall),
                QStringLiteral("10 records %1").arg(ms(importSmallStall)),
                importSmallStall > 0 ? importStall / importSmallStall : 0, 1};

    const QJsonObject compression = readJson(QStringLiteral("compression.json"));
    const double gzipBytes = compression.value(QLatin1StringView("gzip_bytes")).toDouble();
    const double plainBytes = compression.value(QLatin1StringView("plain_bytes")).toDouble();
    rows << Row{QStringLiteral("bytes received for the 100k-record grades reply, gzip at "
                               "nginx's default level"),
                mib(gzipBytes), QStringLiteral("uncompressed %1").arg(mib(plainBytes)),
                gzipBytes / plainBytes, 0.25};

    // The reference server (server_memory.json from bench_server_memory).
    const QJsonObject server = readJson(QStringLiteral("server_memory.json"));
    const auto serverValue = [&](const char *key) {
        return server.value(QLatin1StringView(key)).toDouble();
    };
    const double serverReply = serverValue("reply_bytes");
    const double serverPeak = serverValue("reply_peak_kib") * 1024;
    rows << Row{QStringLiteral("memory the server adds sending one %1k-record grades reply (peak)")
                    .arg(serverValue("records") / 1000),
                mib(serverPeak), QStringLiteral("reply %1").arg(mib(serverReply)),
                serverReply > 0 ? serverPeak / serverReply : 0, 0.25};
    const double stalled = serverValue("stalled_clients");
    const double stalledPeak = serverValue("stalled_peak_kib") * 1024;
    rows << Row{QStringLiteral("memory the server adds for %1 clients that ask for those grades "
                               "and never read")
                    .arg(stalled),
                mib(stalledPeak), QStringLiteral("%1 x 1 MiB").arg(stalled),
                stalled > 0 ? stalledPeak / (stalled * 1024 * 1024) : 0, 1};
    rows << Row{QStringLiteral("memory per idle TLS connection to the server"),
                QStringLiteral("%1 KiB").arg(serverValue("idle_kib_each"), 0, 'f', 1),
                QStringLiteral("%1 connections").arg(serverValue("idle_connections")), 0, 0};

    addBankRows(rows);
    QStringList notes;
    addWorkbenchRows(rows, notes);

    std::printf("Medians; in-process figures are CPU time, whole-process ones wall time; %d "
                "cores (nproc).\n\n",
                QThread::idealThreadCount());
    const auto floorNote = [&] {
        const double bare = start.value(QStringLiteral("bare"));
        std::printf(
            "\nThe bare Qt Widgets window, without text or the client's libraries, "
            "starts in %s (the client takes %.2fx that) and peaks at %s (the client "
            "%.2fx). The 20 MB reply is shown after %s, the 10-record one after %s.\n",
            qUtf8Printable(ms(bare)), start.value(QStringLiteral("client")) / bare,
            qUtf8Printable(mib(peakBare)), peakClient / peakBare,
            qUtf8Printable(ms(stall.value(QLatin1StringView("large_shown_ms")).toDouble())),
            qUtf8Printable(ms(stall.value(QLatin1StringView("small_shown_ms")).toDouble())));
    };
    std::printf("| what | figure | reference, same run | ratio | target | |\n");
    std::printf("|---|---|---|---|---|---|\n");
    for (const Row &row : rows) {
        std::printf("| %s | %s | %s | %s | %s | %s |\n", qUtf8Printable(row.what),
                    qUtf8Printable(row.figure), qUtf8Printable(row.reference),
                    qUtf8Printable(row.ratioText()), qUtf8Printable(row.targetText()),
                    qUtf8Printable(row.verdict()));
    }
    floorNote();
    for (const QString &note : notes)
        std::printf("%s\n", qUtf8Printable(note));
    return 0;
}
