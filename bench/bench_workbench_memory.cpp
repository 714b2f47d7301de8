// The memory the grades workbench adds to 100,000 grade records held as the client holds them:
// the index, the rows of a search in an order, and the statistics of those rows. Measured as
// bench_memory measures (anonymous resident memory, before and after). Prints one JSON object
// for scripts/bench.
#include "core/reply_reader.h"
#include "replies.h"
#include "screens/grades_index.h"
#include "screens/grades_stats.h"

#include <QCoreApplication>
#include <QFile>
#include <cstdio>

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
    std::printf("{\"records\": %d, \"reply_bytes\": %lld, \"added_bytes\": %lld, "
                "\"index_bytes\": %lld, \"rows\": %zu, \"classes\": %lld}\n",
                count, static_cast<long long>(replyBytes), static_cast<long long>(after - before),
                static_cast<long long>(index.bytes()), rows.size(),
                static_cast<long long>(statistics.rows.size()));
    return 0;
}
