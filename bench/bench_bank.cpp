// Reading a question file for an import (Google Benchmark): a 10,000-question GIFT file of all
// three types, against reading the same questions as the client reads them from a
// getFullTestData reply (the reply reader, then the question list); and each to the first frame
// of the screen that shows them, the import's preview and the test's questions. scripts/bench
// prints them.
#include "core/bank/bank_file.h"
#include "core/questions.h"
#include "core/reply/reply_reader.h"
#include "replies.h"
#include "screen_bench.h"
#include "screens/import_preview.h"
#include "screens/test_questions.h"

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

// The same questions as the Moodle XML export writes them (those it carries).
const QByteArray &moodleXmlFile()
{
    static const QByteArray bytes = [] {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("questions.xml"));
        if (!bank::save(readQuestions(questionsReply()), path, bank::Format::MoodleXml))
            std::fprintf(stderr, "bench_bank: the Moodle XML file could not be written\n");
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

// The same for Moodle XML, on one thread.
void bankMoodleXmlParse(benchmark::State &state)
{
    const QByteArray &bytes = moodleXmlFile();
    for (auto _ : state) {
        bank::Reading reading = bank::readBytes(bytes, QStringLiteral("questions.xml"));
        benchmark::DoNotOptimize(reading);
    }
    const bank::Reading reading = bank::readBytes(bytes, QStringLiteral("questions.xml"));
    if (reading.questions.isEmpty() || !reading.problems.isEmpty())
        state.SkipWithError("the questions were not read back");
    state.counters["questions"] = double(reading.questions.size());
    state.counters["bytes"] = double(bytes.size());
}
BENCHMARK(bankMoodleXmlParse)->Unit(benchmark::kMillisecond);

// --- to the first frame -----------------------------------------------------------------------

// The test's questions screen, shown and waiting for its list, over the start screen.
struct QuestionsScreen : StartScreen
{
    QuestionsScreen()
    {
        logic.setCurrentTestData(QStringLiteral("bench"));
        app.push(questions);
    }
    TestQuestions *questions = new TestQuestions(app);
};

// Times `show` on a questions screen shown and waiting, to the first frame painted after it.
template <typename Show> void timeToFrame(benchmark::State &state, Show show)
{
    PaintCounter counter;
    for (auto _ : state) {
        state.PauseTiming();
        {
            QuestionsScreen screen;
            waitForFrame(counter);
            state.ResumeTiming();
            show(screen);
            waitForFrame(counter);
            state.PauseTiming();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}

// From the file's bytes to the preview's first frame: read, checked, and the preview pushed
// over the questions screen.
void bankGiftToPreviewFrame(benchmark::State &state)
{
    const QByteArray &bytes = giftFile();
    timeToFrame(state, [&bytes](QuestionsScreen &screen) {
        screen.app.push(
            new ImportPreview(screen.app, bank::readBytes(bytes, QStringLiteral("questions.gift")),
                              QStringLiteral("bench"), QStringLiteral("questions.gift")));
    });
}
BENCHMARK(bankGiftToPreviewFrame)->Unit(benchmark::kMillisecond);

// The same from a Moodle XML file.
void bankMoodleXmlToPreviewFrame(benchmark::State &state)
{
    const QByteArray &bytes = moodleXmlFile();
    timeToFrame(state, [&bytes](QuestionsScreen &screen) {
        screen.app.push(
            new ImportPreview(screen.app, bank::readBytes(bytes, QStringLiteral("questions.xml")),
                              QStringLiteral("bench"), QStringLiteral("questions.xml")));
    });
}
BENCHMARK(bankMoodleXmlToPreviewFrame)->Unit(benchmark::kMillisecond);

// The reference: from the reply's bytes to the questions screen's first frame showing them,
// without the pause the list waits before it is published.
void bankJsonToQuestionsFrame(benchmark::State &state)
{
    timeToFrame(state, [](QuestionsScreen &screen) {
        emit screen.logic.questionListStream().published(readQuestions(questionsReply()));
    });
}
BENCHMARK(bankJsonToQuestionsFrame)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char *argv[])
{
    return runScreenBenchmarks(argc, argv);
}
