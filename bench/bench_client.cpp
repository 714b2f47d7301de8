// In-process figures (Google Benchmark): reading replies against Qt's and simdjson's parsers,
// the question-list rebuild against the parse it follows, and the grades screen with many
// records. Each figure and its reference run in the same process; scripts/bench prints them.
#include "core/bloc.h"
#include "core/reply/reply_reader.h"
#include "replies.h"
#include "screen_bench.h"
#include "screens/home_page.h"
#include "screens/list/loading_list.h"
#include "screens/widgets.h"

#include <QAbstractItemDelegate>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <simdjson.h>

namespace {

// The cards the start screen builds in its 960 x 720 window: the rows in view and two beyond
// each edge. Reading a reply "to what the screen shows" includes their texts.
constexpr int rowsShown = 13;

const ReplyBody &gradesReply(int count)
{
    static std::map<int, ReplyBody> bodies;
    auto it = bodies.find(count);
    if (it == bodies.end())
        it = bodies.emplace(count, replies::grades(count)).first;
    return it->second;
}

void setBytes(benchmark::State &state, const ReplyBody &body)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * body.size());
    state.counters["reply_bytes"] = double(body.size());
}

// --- the grades reply ----------------------------------------------------------------------

// Charset, parse and the texts of the rows shown: what the client does with a grades reply.
void gradesReplyToScreen(benchmark::State &state)
{
    const ReplyBody &body = gradesReply(int(state.range(0)));
    for (auto _ : state) {
        JsonReply reply = readJsonReply(replies::contentType, body);
        if (reply.status != JsonReply::Status::Array)
            state.SkipWithError("the reply was not read");
        for (int i = 0; i < rowsShown; ++i)
            for (const char *key : {"user", "class", "testName", "grade"})
                benchmark::DoNotOptimize(reply.records.text(i, QLatin1StringView(key)));
        benchmark::DoNotOptimize(reply);
    }
    setBytes(state, body);
}
BENCHMARK(gradesReplyToScreen)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The usual Qt way: QJsonDocument on the same bytes, nothing else.
void gradesQJsonDocument(benchmark::State &state)
{
    const ReplyBody &body = gradesReply(int(state.range(0)));
    const QByteArray bytes = body.bytes().toByteArray();
    for (auto _ : state) {
        QJsonDocument document = QJsonDocument::fromJson(bytes);
        benchmark::DoNotOptimize(document);
    }
    setBytes(state, body);
}
BENCHMARK(gradesQJsonDocument)->Arg(100000)->Unit(benchmark::kMillisecond);

// The limit: simdjson's DOM parser alone, warm, reading the bytes in place.
void gradesSimdjsonDom(benchmark::State &state)
{
    const ReplyBody &body = gradesReply(int(state.range(0)));
    simdjson::dom::parser parser;
    for (auto _ : state) {
        simdjson::dom::element root;
        if (parser.parse(body.bytes().data(), size_t(body.size()), false).get(root))
            state.SkipWithError("simdjson failed");
        benchmark::DoNotOptimize(root);
    }
    setBytes(state, body);
}
BENCHMARK(gradesSimdjsonDom)->Arg(100000)->Unit(benchmark::kMillisecond);

// --- the question list ---------------------------------------------------------------------

const ReplyBody &questionsReply()
{
    static const ReplyBody body = replies::questions(10000);
    return body;
}

// The reference: reading the reply with the client's reader.
void questionsParse(benchmark::State &state)
{
    for (auto _ : state) {
        JsonReply reply = readJsonReply(replies::contentType, questionsReply());
        benchmark::DoNotOptimize(reply);
    }
    setBytes(state, questionsReply());
}
BENCHMARK(questionsParse)->Unit(benchmark::kMillisecond);

// setQuestionList on the read reply: emptying the list and building every Question. The 500 ms
// pause before the publication is a timer and costs nothing here.
void questionsRebuild(benchmark::State &state)
{
    const JsonReply reply = readJsonReply(replies::contentType, questionsReply());
    AppLogic logic(ServerConfig::make(QStringLiteral("localhost:1"), {}));
    for (auto _ : state) {
        if (!logic.setQuestionList(std::optional(reply.records)))
            state.SkipWithError("not a question list");
        benchmark::DoNotOptimize(logic.questionList().size());
        // The publications are never waited for; drop their timers now and then.
        if (state.iterations() % 64 == 0) {
            state.PauseTiming();
            QCoreApplication::processEvents();
            state.ResumeTiming();
        }
    }
    state.counters["questions"] = double(logic.questionList().size());
}
BENCHMARK(questionsRebuild)->Unit(benchmark::kMillisecond);

// --- the grades screen ---------------------------------------------------------------------

// From decoded records to the first painted frame that shows them.
void gradesScreenFirstFrame(benchmark::State &state)
{
    const std::optional<RecordArray> records =
        parseRecordArray(gradesReply(int(state.range(0))).bytes());
    PaintCounter counter;
    for (auto _ : state) {
        state.PauseTiming();
        {
            StartScreen screen;
            waitForFrame(counter);
            state.ResumeTiming();
            screen.home->showGrades(*records);
            waitForFrame(counter);
            state.PauseTiming();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(gradesScreenFirstFrame)->Arg(100000)->Unit(benchmark::kMillisecond);

// The peer: a plain QListView (uniform item sizes, nothing else set) with its QStyledItemDelegate,
// as large as the start screen's list, from a model of as many rows to its first painted frame.
void plainListFirstFrame(benchmark::State &state)
{
    QStringList rows;
    rows.reserve(state.range(0));
    for (int row = 0; row < state.range(0); ++row)
        rows << QStringLiteral("Ученик %1, Тест %2, Оценка: 5").arg(row).arg(row % 40);
    QStringListModel model(rows);
    PaintCounter counter;
    for (auto _ : state) {
        state.PauseTiming();
        {
            QListView view;
            view.setUniformItemSizes(true);
            view.resize(960, 664);
            view.show();
            waitForFrame(counter);
            state.ResumeTiming();
            view.setModel(&model);
            waitForFrame(counter);
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
}
BENCHMARK(plainListFirstFrame)->Arg(100000)->Unit(benchmark::kMillisecond);

// Cards painted in one frame while a long list scrolls from top to bottom, the way a dragged
// scroll bar moves: many jumps, each followed by the event loop, then every page of the last
// screens. The list keeps no card between frames: what one frame paints is what it holds.
class CountingDelegate : public QAbstractItemDelegate
{
public:
    explicit CountingDelegate(QAbstractItemDelegate *inner) : inner_(inner) {}
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        ++painted;
        inner_->paint(painter, option, index);
    }
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return inner_->sizeHint(option, index);
    }
    mutable int painted = 0;

private:
    QAbstractItemDelegate *inner_;
};

void liveCardsAfterScrolling(benchmark::State &state)
{
    const std::optional<RecordArray> records =
        parseRecordArray(gradesReply(int(state.range(0))).bytes());
    int live = 0, most = 0, inView = 0;
    for (auto _ : state) {
        StartScreen screen;
        screen.home->showGrades(*records);
        QCoreApplication::processEvents();
        CardList *list = screen.home->gradesView()->list();
        CountingDelegate counting(list->itemDelegate());
        list->setItemDelegate(&counting);
        // The view lays its rows out again for the new delegate: all of them, as the first
        // batches have long done by the time a teacher scrolls.
        list->scrollTo(list->model()->index(list->rowCount() - 1, 0));
        QScrollBar *bar = list->verticalScrollBar();
        auto frame = [&] {
            QCoreApplication::processEvents();
            counting.painted = 0;
            list->viewport()->repaint();
            live = counting.painted;
            most = qMax(most, live);
        };
        constexpr int jumps = 500;
        for (int step = 0; step <= jumps; ++step) {
            bar->setValue(int(qint64(bar->maximum()) * step / jumps));
            frame();
        }
        for (int page = 0; page < 20; ++page) {
            bar->setValue(bar->maximum() - page * bar->pageStep());
            frame();
        }
        bar->setValue(bar->maximum());
        frame();
        list->setItemDelegate(nullptr);
        // Rows at least partly in view.
        inView = (list->viewport()->height() + list->rowHeight() - 1) / list->rowHeight() + 1;
    }
    state.counters["live_cards"] = live;
    state.counters["most_live_cards"] = most;
    state.counters["rows_in_view"] = inView;
}
BENCHMARK(liveCardsAfterScrolling)
    ->Arg(100000)
    ->Iterations(1)
    ->Repetitions(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char *argv[])
{
    return runScreenBenchmarks(argc, argv);
}
