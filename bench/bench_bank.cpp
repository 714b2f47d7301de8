// Reading a question file for an import (Google Benchmark): a 10,000-question GIFT file of all
// three types, against reading the same questions as the client reads them from a
// getFullTestData reply (the reply reader, then the question list). scripts/bench prints them.
#include "core/bank/bank_file.h"
#include "core/questions.h"
#include "core/reply/reply_reader.h"
#include "replies.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

constexpr int questionCount = 10000;

const ReplyBody &questionsReply()
{
    static const ReplyBody body = replies::questions(questionCount);
    return body;
}

QList<Question> readQuestions(const ReplyBody &body)
{
    const JsonReply reply = readJsonReply(replies::contentType, body);
    QList<Question> questions;
    if (reply.status == JsonReply::Status::Array)
        appendQuestions(reply.records, questions);
    return questions;
}

// The same questions as the export writes them.
const QByteArray &giftFile()
{
    static const QByteArray bytes = [] {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("questions.gift"));
        if (!bank::save(readQuestions(questionsReply()), path, bank::Format::Gift))
            std::fprintf(stderr, "bench_bank: the GIFT file could not be written\n");
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    return bytes;
}

// The reference: the reply read into the question list.
void bankJsonRead(benchmark::State &state)
{
    for (auto _ : state) {
        QList<Question> questions = readQuestions(questionsReply());
        benchmark::DoNotOptimize(questions);
    }
    state.counters["questions"] = double(readQuestions(questionsReply()).size());
    state.counters["bytes"] = double(questionsReply().size());
}
BENCHMARK(bankJsonRead)->Unit(benchmark::kMillisecond);

// The file read for the preview: decoded, parsed, every question checked.
void bankGiftParse(benchmark::State &state)
{
    const QByteArray &bytes = giftFile();
    for (auto _ : state) {
        bank::Reading reading = bank::readBytes(bytes, QStringLiteral("questions.gift"));
        benchmark::DoNotOptimize(reading);
    }
    const bank::Reading reading = bank::readBytes(bytes, QStringLiteral("questions.gift"));
    if (reading.questions.size() != questionCount)
        state.SkipWithError("not every question was read back");
    state.counters["questions"] = double(reading.questions.size());
    state.counters["bytes"] = double(bytes.size());
}
BENCHMARK(bankGiftParse)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
