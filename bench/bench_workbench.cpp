// The grades workbench with 100,000 records (Google Benchmark): a search keystroke, each order
// and the statistics, each up to the frame that shows it; the index they run on; CSV and XLSX
// export; the longest stall of the window during a PDF export. The reference, reading the reply,
// runs in the same process; the XLSX export has its own, a minimal libxlsxwriter program, and
// the PDF stall that of a 10-record export. For comparison, the same
// search through a QSortFilterProxyModel, the usual Qt way. scripts/bench prints the figures.
#include "core/bloc.h"
#include "core/reply/records.h"
#include "core/reply/reply_reader.h"
#include "event_wait.h"
#include "replies.h"
#include "screen_bench.h"
#include "screens/grades/grades_bar.h"
#include "screens/grades/grades_export.h"
#include "screens/grades/grades_index.h"
#include "screens/grades/grades_workbench.h"
#include "screens/grades/statistics_panel.h"
#include "screens/home_page.h"
#include "screens/list/loading_list.h"
#include "stall_probe.h"
#include "xlsx_minimal.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QSortFilterProxyModel>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

constexpr int records = 100000;

const ReplyBody &reply()
{
    static const ReplyBody body = replies::grades(records);
    return body;
}

// The reference: what the client does with the reply before it shows it (its charset, the
// parse, the texts of the rows in view), as bench_client measures it.
void workbenchReadReply(benchmark::State &state)
{
    for (auto _ : state) {
        JsonReply read = readJsonReply(replies::contentType, reply());
        for (int row = 0; row < 13; ++row)
            for (const char *key : {"user", "class", "testName", "grade"})
                benchmark::DoNotOptimize(read.records.text(row, QLatin1StringView(key)));
        benchmark::DoNotOptimize(read);
    }
    state.counters["reply_bytes"] = double(reply().size());
}
BENCHMARK(workbenchReadReply)->Unit(benchmark::kMillisecond);

const RecordArray &gradeRecords()
{
    static const RecordArray read = *parseRecordArray(reply().bytes());
    return read;
}

// The index, built on a worker thread once the reply is read.
void workbenchIndex(benchmark::State &state)
{
    for (auto _ : state) {
        GradesIndex index(gradeRecords());
        benchmark::DoNotOptimize(index);
    }
}
BENCHMARK(workbenchIndex)->Unit(benchmark::kMillisecond);

// Runs the event loop until `widget` has been painted.
class FrameWait : public QObject
{
public:
    explicit FrameWait(QWidget *widget) : widget_(widget) { widget->installEventFilter(this); }
    void wait()
    {
        painted_ = false;
        for (int i = 0; i < 1000 && !painted_; ++i)
            QCoreApplication::processEvents();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        painted_ = painted_ || (watched == widget_ && event->type() == QEvent::Paint);
        return false;
    }

private:
    QWidget *widget_;
    bool painted_ = false;
};

// The start screen at 960 x 720 with the records shown and made ready.
struct Screen : StartScreen
{
    Screen()
    {
        app.resize(960, 720);
        home->showGrades(gradeRecords());
        waitFor([this] { return home->workbench()->isReady(); });
        QCoreApplication::processEvents();
    }
    GradesBar *bar() const { return home->workbench()->bar(); }
    QWidget *listView() const { return home->gradesView()->list()->viewport(); }
};

void typeKey(QWidget *widget, QChar c)
{
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QCoreApplication::sendEvent(widget, &press);
}

// The last key of "иванов" typed in the search: every record searched again (a search that a
// key changes is run afresh, not within the rows the last one found), up to the frame that
// shows what it found.
void workbenchSearchKeystroke(benchmark::State &state)
{
    Screen screen;
    FrameWait frame(screen.listView());
    SearchField *search = screen.bar()->searchField();
    for (auto _ : state) {
        state.PauseTiming();
        search->setText(QStringLiteral("ивано"));
        frame.wait();
        state.ResumeTiming();
        typeKey(search, u'в');
        frame.wait();
    }
    state.counters["rows_found"] = screen.home->gradesView()->list()->rowCount();
}
BENCHMARK(workbenchSearchKeystroke)->Unit(benchmark::kMillisecond);

// Each order chosen over the server's, up to the frame that shows it.
void workbenchSort(benchmark::State &state)
{
    Screen screen;
    FrameWait frame(screen.listView());
    QComboBox *order = screen.bar()->orderBox();
    for (auto _ : state) {
        state.PauseTiming();
        order->setCurrentIndex(0);
        frame.wait();
        state.ResumeTiming();
        order->setCurrentIndex(int(state.range(0)));
        frame.wait();
    }
    state.SetLabel(order->itemText(int(state.range(0))).toStdString());
}
BENCHMARK(workbenchSort)->DenseRange(1, 8)->Unit(benchmark::kMillisecond);

// The statistics of all 100,000 records, worked out and shown by the opened panel up to its
// frame (the panel's first opening, which makes the chart, is left out).
void workbenchStatistics(benchmark::State &state)
{
    Screen screen;
    GradesWorkbench *workbench = screen.home->workbench();
    workbench->showStatistics(true);
    FrameWait frame(workbench->statisticsPanel());
    frame.wait();
    for (auto _ : state) {
        state.PauseTiming();
        workbench->showStatistics(false);
        QCoreApplication::processEvents();
        state.ResumeTiming();
        workbench->showStatistics(true);
        frame.wait();
    }
}
BENCHMARK(workbenchStatistics)->Unit(benchmark::kMillisecond);

void exportAll(benchmark::State &state, grades::Format format, const char *name)
{
    QTemporaryDir folder;
    const ShownGrades all{gradeRecords(), nullptr};
    const QString file = folder.filePath(QString::fromLatin1(name));
    for (auto _ : state)
        if (!grades::save(all, file, format))
            state.SkipWithError("not saved");
    state.counters["file_bytes"] = double(QFileInfo(file).size());
}

void workbenchCsv(benchmark::State &state)
{
    exportAll(state, grades::Format::Csv, "grades.csv");
}
BENCHMARK(workbenchCsv)->Unit(benchmark::kMillisecond);

void workbenchXlsx(benchmark::State &state)
{
    exportAll(state, grades::Format::Xlsx, "grades.xlsx");
}
BENCHMARK(workbenchXlsx)->Unit(benchmark::kMillisecond)->Iterations(3);

// The XLSX export's reference: the same cells written by a minimal libxlsxwriter program.
void workbenchXlsxMinimal(benchmark::State &state)
{
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("minimal.xlsx"));
    for (auto _ : state)
        if (!writeMinimalXlsx(file, gradeRecords()))
            state.SkipWithError("not written");
    state.counters["file_bytes"] = double(QFileInfo(file).size());
}
BENCHMARK(workbenchXlsxMinimal)->Unit(benchmark::kMillisecond)->Iterations(3);

// The longest stall of the window while the workbench saves all records shown as a PDF, from
// the save's start until its notice says it is saved, for 100,000 records and for 10 (the
// reference). The time is that of the whole export.
void workbenchPdfStall(benchmark::State &state)
{
    const RecordArray records =
        state.range(0) == ::records
            ? gradeRecords()
            : *parseRecordArray(replies::grades(int(state.range(0))).bytes());
    StartScreen screen;
    screen.app.resize(960, 720);
    GradesWorkbench *workbench = screen.home->workbench();
    screen.home->showGrades(records);
    waitFor([workbench] { return workbench->isReady(); });
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("grades.pdf"));
    bool saved = false, ok = false;
    QObject::connect(workbench, &GradesWorkbench::saved, [&](const QString &, bool written) {
        saved = true;
        ok = written;
    });
    idle(100); // the window settles
    double worst = 0, exportMs = 0;
    for (auto _ : state) {
        saved = false;
        StallProbe probe;
        QElapsedTimer clock;
        clock.start();
        workbench->saveShown(file);
        waitFor([&saved] { return saved; });
        exportMs = std::max(exportMs, double(clock.nsecsElapsed()) / 1e6);
        worst = std::max(worst, probe.worstMs());
        if (!ok)
            state.SkipWithError("not saved");
    }
    state.counters["longest_stall_ms"] = worst;
    state.counters["export_ms"] = exportMs;
    state.counters["file_bytes"] = double(QFileInfo(file).size());
}
BENCHMARK(workbenchPdfStall)
    ->Arg(10)
    ->Arg(records)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

// The same search through a QSortFilterProxyModel over a model of the records: each row's
// values read from the records and folded as it is tested.
class GradesModel : public QAbstractListModel
{
public:
    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(gradeRecords().size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        QStringList values;
        for (const char *key : {"user", "class", "testName"})
            values << gradeRecords().text(index.row(), QLatin1StringView(key)).value_or(QString());
        return values;
    }
};

class SearchProxy : public QSortFilterProxyModel
{
public:
    QString word;

protected:
    bool filterAcceptsRow(int row, const QModelIndex &parent) const override
    {
        const QStringList values = sourceModel()->index(row, 0, parent).data().toStringList();
        return std::any_of(values.begin(), values.end(), [this](const QString &value) {
            return searchFold(value).contains(word);
        });
    }
};

void proxySearch(benchmark::State &state)
{
    GradesModel model;
    SearchProxy proxy;
    proxy.setSourceModel(&model);
    for (auto _ : state) {
        proxy.word = QStringLiteral("иванов");
        proxy.invalidate();
        benchmark::DoNotOptimize(proxy.rowCount());
        state.PauseTiming();
        proxy.word = QStringLiteral("ивано");
        proxy.invalidate();
        state.ResumeTiming();
    }
}
BENCHMARK(proxySearch)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char *argv[])
{
    return runScreenBenchmarks(argc, argv);
}
