#include "screens/grades/grades_workbench.h"

#include "core/net/to_window_thread.h"
#include "kit/announce.h"
#include "kit/my_app.h"
#include "kit/tab_order.h"
#include "screens/counts.h"
#include "screens/file_dialogs.h"
#include "screens/grades/grades_bar.h"
#include "screens/grades/grades_export.h"
#include "screens/grades/grades_print_job.h"
#include "screens/grades/grades_progress.h"
#include "screens/grades/grades_stats.h"
#include "screens/grades/statistics_panel.h"
#include "screens/list/loading_list.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QVBoxLayout>
#include <functional>
#include <memory>

namespace {

// The card of record `record`, or the card of a record that cannot be read. Only the members
// of the rows in view become text.
Card recordCard(const RecordArray &records, qsizetype record, const QWidget *context)
{
    using L = QLatin1StringView;
    const auto user = cardText(records, record, L("user"));
    const auto klass = cardText(records, record, L("class"));
    const auto testName = cardText(records, record, L("testName"));
    const auto grade = cardText(records, record, L("grade"));
    if (!user || !klass || !testName || !grade)
        return invalidCard(context);
    return gradeCard(*klass, context, *grade, *testName, *user);
}

const QStringList fileTypes = {QStringLiteral("Таблица CSV (*.csv)"),
                               QStringLiteral("Книга Excel (*.xlsx)"),
                               QStringLiteral("Документ PDF (*.pdf)")};
const QStringList suffixes = {QStringLiteral("csv"), QStringLiteral("xlsx"), QStringLiteral("pdf")};

// Opens the print dialog over `parent`; once the teacher has chosen a printer (or a PDF file),
// `chosen` gets it.
void print(QWidget *parent, const QString &title,
           std::function<void(std::shared_ptr<QPrinter>)> chosen)
{
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    printer->setDocName(title);
    auto *dialog = new QPrintDialog(printer.get(), parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Печать: ") + title);
    focusPageOnClose(dialog);
    QObject::connect(dialog, &QDialog::accepted, parent,
                     [printer, chosen = std::move(chosen)] { chosen(printer); });
    dialog->open();
}

// "1 700 из 100 000 строк": how far work on `total` rows or pages has gone, the noun after
// "из" as Russian has it ("из 1 страницы", "из 21 страницы", "из 5 страниц").
QString progressText(qsizetype done, qsizetype total, const QString &one, const QString &many)
{
    const QLocale russian(QLocale::Russian);
    return QStringLiteral("%1 из %2 %3")
        .arg(russian.toString(qlonglong(done)), russian.toString(qlonglong(total)),
             agreeingWith(total, one, many));
}

// " 12 из 1 700 страниц", once the job knows how many pages it paints.
QString pagesText(const grades::PrintJob *job)
{
    if (!job || job->pageCount() == 0)
        return {};
    return QLatin1Char(' ') + progressText(job->pagesPainted(), job->pageCount(),
                                           QStringLiteral("страницы"), QStringLiteral("страниц"));
}

} // namespace

GradesWorkbench::GradesWorkbench(MyApp &app, QWidget *parent)
    : QWidget(parent), app_(app), barSlot_(new QWidget(this)), statisticsSlot_(new QWidget(this)),
      view_(new LoadingList(QStringLiteral("Загрузка..."), this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (QWidget *slot : {barSlot_, statisticsSlot_}) {
        auto *slotLayout = new QVBoxLayout(slot);
        slotLayout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(slot);
    }
    layout->addWidget(view_, 1);
}

GradesWorkbench::~GradesWorkbench()
{
    if (cancel_)
        cancel_->store(true);
}

void GradesWorkbench::setRecords(RecordArray records)
{
    records_ = std::move(records);
    index_.reset();
    if (cancel_)
        cancel_->store(true);
    cancel_ = std::make_shared<std::atomic<bool>>(false);
    const quint64 generation = ++generation_;

    // The records show at once when nothing is asked of them, or nothing is shown yet; else
    // what is shown stays until the new records can be found and ordered as it was.
    if (view_->isLoading() || query().isDefault()) {
        shown_ = {records_, nullptr};
        shownIndex_.reset();
        present(true);
    }
    if (!bar_) {
        // Made with the first records, as there is nothing to find before them: the program's
        // start shows its window without it.
        bar_ = new GradesBar(barSlot_);
        barSlot_->layout()->addWidget(bar_);
        setTabOrderInTree(this); // made after the list, above it: Tab reaches it first
        bar_->setCount(shown_.size(), records_.size());
        connect(bar_, &GradesBar::queryChanged, this, &GradesWorkbench::queryChanged);
        // Return in the search goes to what it found.
        connect(bar_->searchField(), &QLineEdit::returnPressed, this, [this] {
            if (view_->list()->rowCount() > 0)
                view_->list()->setFocus(Qt::OtherFocusReason);
        });
    }

    // A workbench destroyed while the worker runs is not told.
    runAside(
        this,
        [records = records_, cancel = cancel_] {
            return std::make_shared<const GradesIndex>(records, cancel.get());
        },
        [this, cancel = cancel_, generation](std::shared_ptr<const GradesIndex> index) {
            if (!cancel->load())
                indexBuilt(std::move(index), generation);
        },
        [this] { app_.showNotice(QStringLiteral("Не удалось подготовить поиск по оценкам")); });
}

void GradesWorkbench::indexBuilt(std::shared_ptr<const GradesIndex> index, quint64 generation)
{
    if (generation != generation_)
        return;
    index_ = std::move(index);
    bar_->setChoices(index_->classes(), index_->tests());
    if (std::exchange(queryPending_, false)) {
        apply(false);
    } else if (!query().isDefault()) {
        apply(true);
    } else {
        // Every record shows already, in the reply's order: the list stays as it is, so that a
        // screen reader is not told of its current card again.
        shownIndex_ = index_;
        updateStatistics();
    }
    emit ready();
}

void GradesWorkbench::queryChanged()
{
    if (index_)
        apply(false);
    else
        queryPending_ = true;
}

GradesQuery GradesWorkbench::query() const
{
    return bar_ ? bar_->query() : GradesQuery();
}

void GradesWorkbench::apply(bool keepPlace)
{
    const GradesQuery query = this->query();
    shown_.records = records_;
    shown_.rows =
        query.isDefault() ? nullptr : std::make_shared<const GradeRows>(index_->rows(query));
    shownIndex_ = index_;
    present(keepPlace);
}

void GradesWorkbench::present(bool keepPlace)
{
    const qsizetype count = shown_.size();
    CardList::Builder build = [shown = shown_, this](int row) {
        return recordCard(shown.records, shown.record(row), this);
    };
    if (view_->isLoading()) {
        view_->showRows(int(count), std::move(build));
    } else {
        CardList *list = view_->list();
        list->setRows(int(count), std::move(build));
        if (!keepPlace && count > 0) {
            list->scrollToTop();
            list->setCurrentIndex(list->model()->index(0, 0));
        }
    }
    if (bar_)
        bar_->setCount(count, shown_.records.size());
    updateStatistics();
    emit shownChanged();
}

void GradesWorkbench::showStatistics(bool show)
{
    if (!statistics_) {
        if (!show)
            return;
        statistics_ = newStatisticsView(statisticsSlot_);
        statisticsSlot_->layout()->addWidget(statistics_);
        setTabOrderInTree(this);
    }
    const bool changed = statistics_->isHidden() == show;
    statistics_->setVisible(show);
    updateStatistics();
    if (changed)
        announce(this, show ? QStringLiteral("Статистика показана")
                            : QStringLiteral("Статистика скрыта"));
}

void GradesWorkbench::updateStatistics()
{
    if (!statistics_ || statistics_->isHidden())
        return;
    statistics_->setContent(statisticsContent(
        shownIndex_ ? std::optional(shownIndex_->statistics(shown_.rows.get())) : std::nullopt));
}

void GradesWorkbench::focusSearch()
{
    if (!bar_)
        return;
    bar_->searchField()->setFocus(Qt::ShortcutFocusReason);
    bar_->searchField()->selectAll();
}

QStringList GradesWorkbench::heading() const
{
    if (!bar_)
        return {};
    const QLocale russian(QLocale::Russian);
    QStringList parts{QStringLiteral("Показано %1 из %2")
                          .arg(russian.toString(qlonglong(shown_.size())),
                               russian.toString(qlonglong(shown_.records.size()))),
                      QStringLiteral("класс: ") + bar_->classBox()->currentText(),
                      QStringLiteral("тест: ") + bar_->testBox()->currentText()};
    if (const QString search = bar_->searchField()->text().trimmed(); !search.isEmpty())
        parts << QStringLiteral("поиск: «%1»").arg(search);
    parts << QStringLiteral("порядок: ") + bar_->orderBox()->currentText();
    return {parts.join(QStringLiteral(" · "))};
}

void GradesWorkbench::exportShown()
{
    if (view_->isLoading())
        return;
    QFileDialog *dialog = saveDialog(this, QStringLiteral("Сохранить оценки"), fileTypes, suffixes,
                                     folder_, QStringLiteral("оценки.csv"));
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString &fileName) {
        folder_ = QFileInfo(fileName).absolutePath();
        saveShown(fileName);
    });
    dialog->open();
}

void GradesWorkbench::saveShown(const QString &fileName)
{
    const grades::Format format = grades::formatOf(fileName);
    const QString name = QFileInfo(fileName).fileName();
    auto notice = std::make_shared<QPointer<ProgressNotice>>();
    const auto done = [this, fileName, name, notice](bool ok, bool cancelled) {
        delete notice->data(); // the progress goes
        app_.showNotice(ok          ? QStringLiteral("Сохранено: %1").arg(name)
                        : cancelled ? QStringLiteral("Сохранение отменено: %1").arg(name)
                                    : QStringLiteral("Не удалось сохранить %1").arg(name));
        emit saved(fileName, ok);
    };

    if (format == grades::Format::Pdf) {
        // Painted a few pages at a time on the window's thread (see PrintJob).
        auto *job = new grades::PrintJob(shown_, heading(), fileName, this);
        const QPointer<grades::PrintJob> guard(job);
        *notice = new ProgressNotice(
            app_,
            [guard, name] { return QStringLiteral("Сохраняю %1…").arg(name) + pagesText(guard); },
            [guard] {
                if (guard)
                    guard->cancel();
            },
            this);
        connect(job, &grades::PrintJob::finished, this, [job, done](bool ok) {
            job->deleteLater();
            done(ok, job->isCancelled());
        });
        job->start();
        return;
    }

    // CSV and XLSX on a worker thread, which looks at `progress` as it goes.
    auto progress = std::make_shared<grades::Progress>();
    const qsizetype total = shown_.size();
    *notice = new ProgressNotice(
        app_,
        [progress, name, total] {
            return QStringLiteral("Сохраняю %1… ").arg(name) +
                   progressText(progress->rows.load(), total, QStringLiteral("строки"),
                                QStringLiteral("строк"));
        },
        [progress] { progress->cancelled.store(true); }, this);
    runAside(
        this,
        [shown = shown_, fileName, format, progress] {
            return grades::save(shown, fileName, format, {}, progress.get());
        },
        [progress, done](bool ok) { done(ok, progress->cancelled.load()); },
        [done] { done(false, false); });
}

void GradesWorkbench::printShown()
{
    if (view_->isLoading())
        return;
    // What is shown when the dialog opens is what is printed.
    print(this, QStringLiteral("Оценки по тестам"),
          [this, shown = shown_, heading = heading()](std::shared_ptr<QPrinter> printer) {
              auto *job = new grades::PrintJob(shown, heading, std::move(printer), this);
              const QPointer<grades::PrintJob> guard(job);
              auto *notice = new ProgressNotice(
                  app_, [guard] { return QStringLiteral("Печать…") + pagesText(guard); },
                  [guard] {
                      if (guard)
                          guard->cancel();
                  },
                  this);
              connect(job, &grades::PrintJob::finished, this, [this, job, notice](bool ok) {
                  job->deleteLater();
                  delete notice;
                  if (job->isCancelled())
                      app_.showNotice(QStringLiteral("Печать отменена"));
                  else if (!ok)
                      app_.showNotice(QStringLiteral("Не удалось напечатать оценки"));
                  else
                      app_.showNotice(QStringLiteral("Оценки отправлены на печать"));
              });
              job->start();
          });
}
