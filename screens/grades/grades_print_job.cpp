#include "screens/grades/grades_print_job.h"

#include "core/net/to_window_thread.h"
#include "core/sheet/save_whole.h"
#include "screens/grades/grades_pages.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPdfWriter>
#include <QPrinter>
#include <QSaveFile>
#include <QTemporaryFile>

namespace grades {

namespace {

// Whether the file `name` holds a whole PDF. A print to a file is written by Qt's PDF engine,
// which tells no failed write (a full disk leaves it cut short, or empty); a whole one ends with
// the trailer's "%%EOF" and a line end.
bool isWholePdf(const QString &name)
{
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    constexpr qint64 tail = 32;
    if (!file.seek(std::max<qint64>(0, file.size() - tail)))
        return false;
    return file.read(tail).contains("%%EOF");
}

} // namespace

PrintJob::PrintJob(ShownGrades grades, QStringList heading, const QString &fileName,
                   QObject *parent)
    : QObject(parent), file_(std::make_unique<QSaveFile>(fileName)),
      pages_(std::make_unique<TablePages>(std::move(grades), std::move(heading)))
{
    timer_.setInterval(0);
    connect(&timer_, &QTimer::timeout, this, &PrintJob::slice);
}

PrintJob::PrintJob(ShownGrades grades, QStringList heading, std::shared_ptr<QPrinter> printer,
                   QObject *parent)
    : QObject(parent), printer_(std::move(printer)),
      pages_(std::make_unique<TablePages>(std::move(grades), std::move(heading)))
{
    timer_.setInterval(0);
    connect(&timer_, &QTimer::timeout, this, &PrintJob::slice);
    // A print to a file is made under a temporary name beside it, as a PDF file is, so that a
    // print cancelled or failed leaves nothing (and an older file of that name as it was).
    if (const QFileInfo target(printer_->outputFileName()); !target.filePath().isEmpty()) {
        auto temporary = std::make_unique<QTemporaryFile>(
            target.absolutePath() + QStringLiteral("/.") + target.fileName() +
            QStringLiteral(".XXXXXX") +
            (target.suffix().isEmpty() ? QString() : QLatin1Char('.') + target.suffix()));
        if (temporary->open()) {
            temporary->close();
            printTarget_ = target.filePath();
            printer_->setOutputFileName(temporary->fileName());
            printed_ = std::move(temporary);
        }
    }
}

PrintJob::~PrintJob()
{
    // Gone before it finished (its window closed): nothing is left of it.
    if (!done_) {
        if (printer_)
            printer_->abort();
        pages_->end();
        if (file_)
            file_->cancelWriting();
    }
}

void PrintJob::start()
{
    timer_.start();
}

qsizetype PrintJob::pagesPainted() const
{
    return pages_->pagesPainted();
}

qsizetype PrintJob::pageCount() const
{
    return pages_->pageCount();
}

void PrintJob::slice()
{
    if (done_)
        return;
    QElapsedTimer clock;
    clock.start();
    if (!begun_) {
        begun_ = true;
        if (file_) {
            if (!file_->open(QIODevice::WriteOnly))
                return finish(false);
            pdf_ = std::make_unique<QPdfWriter>(file_.get());
            setUpPdf(*pdf_);
        }
        if (!pages_->begin(pdf_ ? static_cast<QPagedPaintDevice &>(*pdf_) : *printer_))
            return finish(false);
    }
    if (pages_->atEnd()) {
        // The end writes what the pages share (the fonts, the index of the file), in a slice of
        // its own.
        const bool ended =
            pages_->end() && (!printer_ || printer_->printerState() != QPrinter::Error);
        if (!ended || (!file_ && !printed_))
            return finish(ended);
        commit();
        return;
    }
    // Pages while the next one, taking as long as the last, still ends within the slice.
    for (qint64 page = 0, before = clock.nsecsElapsed();;) {
        if (!pages_->paintPage())
            return finish(false);
        const qint64 now = clock.nsecsElapsed();
        page = now - before;
        before = now;
        if (pages_->atEnd() || now + page > qint64(sliceMs) * 1000000)
            break;
    }
}

void PrintJob::commit()
{
    // The file is made whole on a worker thread: it is flushed to the disk before it takes its
    // name, which for thousands of pages takes longer than the window may wait. The worker holds
    // the file, and the job is told only if it is still there.
    timer_.stop();
    committing_ = true;
    pdf_.reset();
    std::shared_ptr<QSaveFile> file(std::move(file_));
    const QString printed = printed_ ? printed_->fileName() : QString();
    const bool pdf = printer_ && printer_->outputFormat() == QPrinter::PdfFormat;
    runAside(
        this,
        [file, printed, target = printTarget_, pdf] {
            if (file)
                return sheet::commitWhole(*file, true);
            return (!pdf || isWholePdf(printed)) && sheet::copyWhole(printed, target);
        },
        [this](bool ok) { finish(ok); }, [this] { finish(false); });
}

void PrintJob::cancel()
{
    if (done_ || committing_) // too late: the file is whole
        return;
    cancelled_ = true;
    if (printer_)
        printer_->abort();
    pages_->end();
    if (file_)
        file_->cancelWriting();
    finish(false);
}

void PrintJob::finish(bool ok)
{
    timer_.stop();
    if (!ok && !done_) {
        pages_->end();
        if (file_)
            file_->cancelWriting();
    }
    printed_.reset(); // a print to a file: copied, or not to be
    done_ = true;
    emit finished(ok);
}

} // namespace grades
