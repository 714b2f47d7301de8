// The memory the grades workbench adds to 100,000 grade records held as the client holds them:
// the index, the rows of a search in an order, and the statistics of those rows; then, the most
// that an XLSX export of them adds while it runs. Measured as bench_memory measures (anonymous
// resident memory, before and after). Prints one JSON object for scripts/bench.
#include "core/reply/reply_reader.h"
#include "replies.h"
#include "screens/grades/grades_export.h"
#include "screens/grades/grades_index.h"
#include "screens/grades/grades_stats.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

// RssAnon from /proc/self/status, in bytes.
qint64 residentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = status.readAll();
    const qsizetype at = text.indexOf("RssAnon:");
    return at < 0 ? -1
                  : text.mid(at + 8, text.indexOf('\n', at) - at - 8)
                            .trimmed()
                            .split(' ')[0]
                            .toLongLong() *
                        1024;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const int count = argc > 1 ? QByteArray(argv[1]).toInt() : 100000;
    qint64 replyBytes = 0;
    RecordArray records;
    {
        // The reply as it arrives, read as the client reads it; the body goes once it is read.
        ReplyBody body = replies::grades(count);
        replyBytes = body.size();
        records = readJsonReply(replies::contentType, body).records;
    }
    const qint64 before = residentBytes();

    GradesIndex index(records);
    GradesQuery query;
    query.search = QStringLiteral("иванов");
    query.order = GradesQuery::Order::Student;
    const GradeRows rows = index.rows(query);
    const StatisticsContent statistics = statisticsContent(index.statistics(&rows));

    const qint64 after = residentBytes();

    // The XLSX export of every record: the most it holds at once above what was held before,
    // sampled every millisecond while it runs.
    QTemporaryDir folder;
    const qint64 beforeExport = residentBytes();
    std::atomic<bool> exporting = true;
    std::atomic<qint64> peak = beforeExport;
    std::thread sampler([&] {
        while (exporting.load()) {
            peak = std::max(peak.load(), residentBytes());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    const bool exported = grades::save(
        {records, nullptr}, folder.filePath(QStringLiteral("grades.xlsx")), grades::Format::Xlsx);
    exporting = false;
    sampler.join();

    std::printf("{\"records\": %d, \"reply_bytes\": %lld, \"added_bytes\": %lld, "
                "\"index_bytes\": %lld, \"rows\": %zu, \"classes\": %lld, "
                "\"xlsx_added_bytes\": %lld}\n",
                count, static_cast<long long>(replyBytes), static_cast<long long>(after - before),
                static_cast<long long>(index.bytes()), rows.size(),
                static_cast<long long>(statistics.rows.size()),
                exported ? static_cast<long long>(peak - beforeExport) : -1LL);
    return 0;
}
