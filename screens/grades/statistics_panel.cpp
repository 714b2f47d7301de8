#include "screens/grades/statistics_panel.h"

#include "kit/announce.h"
#include "kit/focus_ring.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QValueAxis>

namespace {

constexpr int panelHeight = 240;

// The chart, which Tab reaches for its text (a screen reader says its name and description), with
// the focus mark around it.
class ChartView : public QChartView
{
public:
    ChartView(QChart *chart, QWidget *parent) : QChartView(chart, parent)
    {
        setAccessibleRole(this, QAccessible::Chart);
        setAccessibleName(QStringLiteral("Диаграмма оценок"));
        setFocusPolicy(Qt::TabFocus); // its viewport's too, whose focus proxy it is
        setStyleSheet(
            QStringLiteral("QChartView { border: 2px solid transparent; background: white; }"
                           "QChartView:focus { border-color: %1; }")
                .arg(focusColour.name()));
    }
};

class StatisticsPanel : public StatisticsView
{
public:
    explicit StatisticsPanel(QWidget *parent)
        : StatisticsView(parent), summary_(new QLabel(this)), bars_(new QBarSet(QString())),
          axis_(new QValueAxis), marks_(new QBarCategoryAxis), table_(new QTableWidget(this))
    {
        // A group, not the window's "frame" a QFrame is to a screen reader.
        setAccessibleRole(this, QAccessible::Grouping);
        setAccessibleName(QStringLiteral("Статистика"));
        setFixedHeight(panelHeight);
        summary_->setTextFormat(Qt::PlainText);

        // The marks as bars, each with its count above it.
        bars_->append(QList<qreal>(qsizetype(StatisticsContent().bars.size()), 0));
        bars_->setColor(QColor(0x95, 0x75, 0xCD)); // the cards' purple
        bars_->setLabelColor(Qt::black);
        auto *series = new QBarSeries;
        series->append(bars_);
        series->setLabelsVisible(true);
        series->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
        series->setLabelsFormat(QStringLiteral("@value"));
        auto *chart = new QChart;
        chart->addSeries(series);
        chart->addAxis(marks_, Qt::AlignBottom);
        chart->addAxis(axis_, Qt::AlignLeft);
        series->attachAxis(marks_);
        series->attachAxis(axis_);
        axis_->setLabelFormat(QStringLiteral("%d"));
        chart->legend()->hide();
        chart->setAnimationOptions(QChart::NoAnimation);
        chart->setMargins(QMargins(4, 4, 4, 4));
        chart->setBackgroundRoundness(0);
        auto *view = new ChartView(chart, this);
        view->setRenderHint(QPainter::Antialiasing);
        // After the chart among the panel's children, as on screen: Tab takes them in this order.
        table_->raise();

        table_->verticalHeader()->hide();
        table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table_->setSelectionMode(QAbstractItemView::NoSelection);
        // Tab and Shift+Tab leave the table (the arrows go through its cells); Escape goes on
        // to the page, as from the list.
        table_->setTabKeyNavigation(false);
        table_->setTextElideMode(Qt::ElideRight);
        // As wide as its columns, no wider: the chart takes the rest of the width.
        table_->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
        table_->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
        table_->setAccessibleName(QStringLiteral("Оценки по классам"));

        auto *columns = new QHBoxLayout;
        columns->addWidget(view, 1);
        columns->addWidget(table_);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(12, 4, 12, 4);
        layout->addWidget(summary_);
        layout->addLayout(columns, 1);
    }

    void setContent(const StatisticsContent &content) override
    {
        summary_->setText(content.summary);
        setAccessibleDescription(content.summary);
        view()->setAccessibleDescription(content.chartText);
        if (marks_->categories() != content.marks)
            marks_->setCategories(content.marks);
        qreal most = 0;
        for (int i = 0; i < int(content.bars.size()); ++i) {
            bars_->replace(i, content.bars[size_t(i)]);
            most = qMax(most, content.bars[size_t(i)]);
        }
        // Room above the highest bar for its count.
        axis_->setTickType(QValueAxis::TicksFixed);
        axis_->setRange(0, qMax<qreal>(1, most * 1.15));
        axis_->applyNiceNumbers();
        // Counts are whole: with few of them, a tick at every whole number rather than ticks
        // between them that would be labelled with the same number.
        if ((axis_->max() - axis_->min()) / qMax(1, axis_->tickCount() - 1) < 1) {
            axis_->setTickType(QValueAxis::TicksDynamic);
            axis_->setTickAnchor(0);
            axis_->setTickInterval(1);
        }

        // Filled with its columns sized once, not after every cell.
        table_->setUpdatesEnabled(false);
        if (table_->columnCount() != content.columns.size()) {
            table_->setColumnCount(int(content.columns.size()));
            table_->setHorizontalHeaderLabels(content.columns);
        }
        table_->setRowCount(int(content.rows.size()));
        for (int row = 0; row < content.rows.size(); ++row) {
            const QStringList &cells = content.rows[row];
            for (int column = 0; column < cells.size(); ++column) {
                QTableWidgetItem *item = table_->item(row, column);
                if (!item) {
                    item = new QTableWidgetItem;
                    if (column > 0) // the numbers
                        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                    table_->setItem(row, column, item);
                }
                item->setText(cells[column]);
                if (column == 0) // whole, wrapped, when the cell cuts it
                    item->setToolTip(QStringLiteral("<p style='white-space:pre-wrap'>") +
                                     cells[column].toHtmlEscaped() + QStringLiteral("</p>"));
            }
        }
        table_->resizeColumnsToContents();
        // A long class ends in "…" rather than pushing the numbers out of view.
        const int widestClass = table_->fontMetrics().horizontalAdvance(QStringLiteral("м")) * 20;
        if (table_->columnWidth(0) > widestClass)
            table_->setColumnWidth(0, widestClass);
        table_->setUpdatesEnabled(true);
    }

private:
    QChartView *view() const { return findChild<QChartView *>(); }

    QLabel *summary_;
    QBarSet *bars_;
    QValueAxis *axis_;
    QBarCategoryAxis *marks_;
    QTableWidget *table_;
};

} // namespace

StatisticsView *newStatisticsView(QWidget *parent)
{
    return new StatisticsPanel(parent);
}
