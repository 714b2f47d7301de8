// The grades table painted onto a PDF file or a printer from the window's event loop, a few
// pages at a time: a page takes milliseconds, a long table thousands of pages, and between two
// slices of painting the window answers its events.
//
// The painting stays on the window's thread rather than a worker's: a printer is painted where
// its dialog set it up (on some systems it is a device context of the window system), and a PDF
// is painted the same way, so that both have one path, one way to be cancelled, and the fonts
// of the window.
#pragma once

#include "screens/grades/grades_index.h"

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <memory>

class QPdfWriter;
class QPrinter;
class QSaveFile;
class QTemporaryFile;

namespace grades {

class TablePages;

class PrintJob : public QObject
{
    Q_OBJECT
public:
    // Writes a PDF file, under a temporary name beside it, renamed once whole.
    PrintJob(ShownGrades grades, QStringList heading, const QString &fileName,
             QObject *parent = nullptr);
    // Prints on `printer`, as a print dialog set it up; a print to a file is made under a
    // temporary name beside it and copied under its own once whole.
    PrintJob(ShownGrades grades, QStringList heading, std::shared_ptr<QPrinter> printer,
             QObject *parent = nullptr);
    ~PrintJob() override;

    // The first slice runs from the event loop. A PDF file is flushed to the disk and takes its
    // name on a worker thread.
    void start();
    // Stops at once: a PDF file is not written (an older one stays as it was), a print is
    // aborted. finished(false) follows. Nothing once the file is whole and taking its name.
    void cancel();
    bool isCancelled() const { return cancelled_; }
    qsizetype pagesPainted() const;
    qsizetype pageCount() const;

    // How long one slice may paint before the event loop turns; it paints one page at least,
    // and no more once the next page, taking as long as the last, would run past it. The window
    // repaints its progress between two slices, which adds some 2 ms to what it waits for.
    static inline int sliceMs = 3;

signals:
    // Written or printed whole; false when it failed or was cancelled.
    void finished(bool ok);

private:
    void slice();
    void commit();
    void finish(bool ok);

    // The devices before the pages, so that the pages' painter ends before they go.
    std::unique_ptr<QSaveFile> file_; // handed to a worker to be committed
    std::unique_ptr<QPdfWriter> pdf_;
    std::shared_ptr<QPrinter> printer_;
    // A print to a file: under this temporary name until whole, then copied to its own.
    std::unique_ptr<QTemporaryFile> printed_;
    QString printTarget_;
    std::unique_ptr<TablePages> pages_;
    QTimer timer_;
    bool begun_ = false, committing_ = false, done_ = false, cancelled_ = false;
};

} // namespace grades
