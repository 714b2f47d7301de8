// The parts of the grades screen that bring large libraries of their own: the statistics chart
// (Qt Charts), the XLSX writer (libxlsxwriter) and printing (Qt Print Support). They are built
// as a module of their own, libtestadmin_workbench, which the client loads the first time the
// teacher asks for one of them, so that none of those libraries is loaded before the window
// shows. Only what this header declares passes between the two.
#pragma once

#include <QByteArrayView>
#include <QFrame>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>

class QPagedPaintDevice;

// What the statistics panel shows, worked out and written by the client.
struct StatisticsContent
{
    QString summary;             // the number of results and their mean
    QStringList marks;           // the bars' captions
    std::array<qreal, 5> bars{}; // their heights
    QStringList columns;         // the table's header
    QList<QStringList> rows;     // its rows, one per class
};

// The statistics panel: the summary, the bar chart and the table per class.
class StatisticsView : public QFrame
{
public:
    using QFrame::QFrame;
    virtual void setContent(const StatisticsContent &content) = 0;
};

// One row of a table to write: four values in UTF-8.
using CellRow = std::array<QByteArrayView, 4>;
using CellSource = std::function<CellRow(qsizetype row)>;

struct WorkbenchModule
{
    StatisticsView *(*newStatisticsView)(QWidget *parent);
    // Writes `rows` rows under `header` (bold) to an XLSX file named `fileName`, replacing it
    // only once it is whole. A value that is a plain integer is written as a number, any other
    // as text; columns are as wide as their values. False when the file could not be written.
    // May run on any thread.
    bool (*writeXlsx)(const QString &fileName, const QStringList &header, qsizetype rows,
                      const CellSource &cells);
    // Opens the print dialog over `parent`; once the teacher has chosen a printer (or a PDF
    // file), `paint` draws the pages and `done` is told whether they were printed.
    void (*print)(QWidget *parent, const QString &title,
                  std::function<bool(QPagedPaintDevice &)> paint, std::function<void(bool)> done);
};

// The module, loaded on first use from where it was built; null when it cannot be loaded, with
// the reason in `error`. Call it on the window's thread.
const WorkbenchModule *workbenchModule(QString *error = nullptr);

// Whether `text` is an integer written plainly: an optional "-", then digits without a leading
// zero ("0" alone aside), at most 15 of them so that a number holds it exactly.
inline bool isPlainInteger(QByteArrayView text)
{
    const QByteArrayView digits = text.startsWith('-') ? text.sliced(1) : text;
    if (digits.isEmpty() || digits.size() > 15 || (digits[0] == '0' && text.size() > 1))
        return false;
    for (const char c : digits)
        if (c < '0' || c > '9')
            return false;
    return true;
}
