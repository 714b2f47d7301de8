// The table of the grades shown on the pages of a PDF file or a printer, painted a page at a
// time, so that the window can paint a long table a few pages at a time between its events.
#pragma once

#include "screens/grades/grades_export.h"
#include "screens/grades/grades_index.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QStringList>
#include <array>
#include <optional>

class QPagedPaintDevice;
class QPdfWriter;

namespace grades {

// A grades PDF: its title and creator, A4 with margins of 15 mm, 300 dots to the inch.
void setUpPdf(QPdfWriter &pdf);

// The rows on as many pages as they take: `heading`'s lines above them on the first page, the
// header row on every page, and the page's number under it.
class TablePages
{
public:
    TablePages(ShownGrades grades, QStringList heading);

    // Starts on `device`, which must outlive the painting; false when it cannot be painted on.
    bool begin(QPagedPaintDevice &device);
    qsizetype pageCount() const { return pages_; }
    qsizetype pagesPainted() const { return painted_; }
    bool atEnd() const { return painted_ == pages_; }
    // Paints the next page; false when the device failed.
    bool paintPage();
    // Ends the painting; false when the device failed.
    bool end();

private:
    void drawRow(int top, const std::array<QString, 4> &texts, const QFont &font,
                 const QFontMetrics &metrics);

    ShownGrades grades_;
    QStringList heading_;
    Cells cells_;
    QPainter painter_;
    QPagedPaintDevice *device_ = nullptr;
    QFont font_, bold_, title_;
    std::optional<QFontMetrics> metrics_, boldMetrics_, titleMetrics_; // on the device
    int width_ = 0, height_ = 0, rowHeight_ = 0, pad_ = 0, footerHeight_ = 0;
    std::array<int, 5> lefts_{};
    qsizetype firstRows_ = 1, otherRows_ = 1; // rows on the first page, and on each other
    qsizetype pages_ = 0, painted_ = 0;
};

// All pages at once; false when the device failed.
bool paintTable(const ShownGrades &grades, const QStringList &heading, QPagedPaintDevice &device);

} // namespace grades
