#include "screens/grades_print_job.h"

#include "screens/grades_pages.h"

#include <QElapsedTimer>
#include <QPdfWriter>
#include <QPrinter>
#include <QSaveFile>

namespace grades {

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
        return finish(ended && (!file_ || file_->commit()));
    }
    do {
        if (!pages_->paintPage())
            return finish(false);
    } while (!pages_->atEnd() && clock.elapsed() < sliceMs);
}

void PrintJob::cancel()
{
    if (done_)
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
    done_ = true;
    emit finished(ok);
}

} // namespace grades
