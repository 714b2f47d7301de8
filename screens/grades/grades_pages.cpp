#include "screens/grades/grades_pages.h"

#include "screens/widgets.h"

#include <QFontMetrics>
#include <QPagedPaintDevice>
#include <QPdfWriter>

namespace grades {

namespace {

// As much of a value as a cell can show, decoded: no more than one character past what a card
// holds, so that a value of megabytes costs what a short one does.
QString shownText(QByteArrayView utf8)
{
    qsizetype length = qMin(utf8.size(), (cards::maxValueChars + 1) * 4);
    while (length < utf8.size() && length > 0 && (utf8[length] & 0xC0) == 0x80)
        --length;
    return QString::fromUtf8(utf8.first(length));
}

} // namespace

void setUpPdf(QPdfWriter &pdf)
{
    pdf.setTitle(QStringLiteral("Оценки по тестам"));
    pdf.setCreator(QStringLiteral("testadmin"));
    pdf.setResolution(300);
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
}

TablePages::TablePages(ShownGrades grades, QStringList heading)
    : grades_(std::move(grades)), heading_(std::move(heading)), cells_(grades_.records)
{}

bool TablePages::begin(QPagedPaintDevice &device)
{
    if (!painter_.begin(&device))
        return false;
    device_ = &device;
    font_ = painter_.font();
    font_.setPointSizeF(9);
    bold_ = font_;
    bold_.setBold(true);
    title_ = bold_;
    title_.setPointSizeF(13);
    metrics_.emplace(font_, &device);
    boldMetrics_.emplace(bold_, &device);
    titleMetrics_.emplace(title_, &device);
    const QFontMetrics &metrics = *metrics_;

    width_ = device.width();
    height_ = device.height();
    rowHeight_ = qRound(metrics.height() * 1.6);
    pad_ = metrics.averageCharWidth();
    footerHeight_ = rowHeight_;
    // The student, the class, the test, the grade.
    const double shares[4] = {0.34, 0.12, 0.42, 0.12};
    for (size_t i = 0; i < 4; ++i)
        lefts_[i + 1] = lefts_[i] + qRound(width_ * shares[i]);
    lefts_[4] = width_;

    const int headingHeight =
        titleMetrics_->height() + int(heading_.size()) * metrics.height() + rowHeight_ / 2;
    firstRows_ = qMax(1, (height_ - headingHeight - rowHeight_ - footerHeight_) / rowHeight_);
    otherRows_ = qMax(1, (height_ - rowHeight_ - footerHeight_) / rowHeight_);
    const qsizetype rows = grades_.size();
    pages_ = rows <= firstRows_ ? 1 : 1 + (rows - firstRows_ + otherRows_ - 1) / otherRows_;
    painted_ = 0;
    return true;
}

void TablePages::drawRow(int top, const std::array<QString, 4> &texts, const QFont &font,
                         const QFontMetrics &metrics)
{
    painter_.setFont(font);
    for (size_t i = 0; i < 4; ++i) {
        const QRect cell(lefts_[i] + pad_, top, lefts_[i + 1] - lefts_[i] - 2 * pad_, rowHeight_);
        painter_.drawText(cell, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          elideLine(cardValue(texts[i]), metrics, cell.width()));
    }
    painter_.setPen(QPen(QColor(0xBD, 0xBD, 0xBD), 0));
    painter_.drawLine(0, top + rowHeight_, width_, top + rowHeight_);
    painter_.setPen(Qt::black);
}

bool TablePages::paintPage()
{
    if (!device_ || atEnd())
        return false;
    const qsizetype page = painted_;
    if (page > 0 && !device_->newPage())
        return false;
    int top = 0;
    if (page == 0) {
        const QFontMetrics &titleMetrics = *titleMetrics_;
        const QFontMetrics &metrics = *metrics_;
        painter_.setFont(title_);
        painter_.drawText(QRect(0, 0, width_, titleMetrics.height()), Qt::AlignLeft,
                          elideLine(QStringLiteral("Оценки по тестам"), titleMetrics, width_));
        top = titleMetrics.height();
        painter_.setFont(font_);
        for (const QString &line : heading_) {
            painter_.drawText(QRect(0, top, width_, metrics.height()), Qt::AlignLeft,
                              elideLine(line, metrics, width_));
            top += metrics.height();
        }
        top += rowHeight_ / 2;
    }
    const QStringList &names = columnNames();
    drawRow(top, {names[0], names[1], names[2], names[3]}, bold_, *boldMetrics_);
    painter_.setFont(font_);
    painter_.drawText(QRect(0, height_ - footerHeight_, width_, footerHeight_),
                      Qt::AlignRight | Qt::AlignBottom,
                      QStringLiteral("Страница %1 из %2").arg(page + 1).arg(pages_));
    top += rowHeight_;

    const qsizetype first = page == 0 ? 0 : firstRows_ + (page - 1) * otherRows_;
    const qsizetype last = qMin(grades_.size(), page == 0 ? firstRows_ : first + otherRows_);
    for (qsizetype row = first; row < last; ++row) {
        const auto values = cells_(grades_.record(row));
        drawRow(top,
                {shownText(values[0]), shownText(values[1]), shownText(values[2]),
                 shownText(values[3])},
                font_, *metrics_);
        top += rowHeight_;
    }
    ++painted_;
    return true;
}

bool TablePages::end()
{
    return painter_.isActive() && painter_.end();
}

bool paintTable(const ShownGrades &grades, const QStringList &heading, QPagedPaintDevice &device)
{
    TablePages pages(grades, heading);
    if (!pages.begin(device))
        return false;
    while (!pages.atEnd())
        if (!pages.paintPage())
            return false;
    return pages.end();
}

} // namespace grades
