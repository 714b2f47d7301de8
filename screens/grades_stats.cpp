#include "screens/grades_stats.h"

#include "screens/widgets.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QTableWidget>
#include <QValueAxis>
#include <QVBoxLayout>

namespace {

constexpr int panelHeight = 240;

QString count(qsizetype value)
{
    return QLocale(QLocale::Russian).toString(qlonglong(value));
}

QString meanText(const GradeCounts &counts)
{
    const std::optional<double> mean = counts.mean();
    return mean ? StatisticsPanel::decimal(*mean) : QStringLiteral("—");
}

} // namespace

QStringList StatisticsPanel::markNames()
{
    return {QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5"),
            QStringLiteral("другие")};
}

QString StatisticsPanel::decimal(double value)
{
    return QLocale(QLocale::Russian).toString(value, 'f', 2);
}

StatisticsPanel::StatisticsPanel(QWidget *parent)
    : QFrame(parent), summary_(new QLabel(this)), chart_(new QChartView(this)),
      bars_(new QBarSet(QStringLiteral("Оценки"))), axis_(new QValueAxis),
      table_(new QTableWidget(this))
{
    setFixedHeight(panelHeight);
    setFrameShape(QFrame::NoFrame);
    summary_->setTextFormat(Qt::PlainText);

    // The marks as bars, each with its count above it.
    bars_->append(QList<qreal>(5, 0));
    bars_->setColor(cards::colour);
    bars_->setLabelColor(Qt::black);
    auto *series = new QBarSeries;
    series->append(bars_);
    series->setLabelsVisible(true);
    series->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
    series->setLabelsFormat(QStringLiteral("@value"));
    auto *chart = new QChart;
    chart->addSeries(series);
    auto *marks = new QBarCategoryAxis;
    marks->append(markNames());
    chart->addAxis(marks, Qt::AlignBottom);
    chart->addAxis(axis_, Qt::AlignLeft);
    series->attachAxis(marks);
    series->attachAxis(axis_);
    axis_->setLabelFormat(QStringLiteral("%d"));
    chart->legend()->hide();
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setMargins(QMargins(4, 4, 4, 4));
    chart->setBackgroundRoundness(0);
    chart_->setChart(chart);
    chart_->setRenderHint(QPainter::Antialiasing);
    chart_->setFocusPolicy(Qt::NoFocus);
    chart_->viewport()->setFocusPolicy(Qt::NoFocus);
    chart_->setAccessibleName(QStringLiteral("Оценки"));

    QStringList headers{QStringLiteral("Класс"), QStringLiteral("Всего"),
                        QStringLiteral("Средняя")};
    headers << markNames();
    table_->setColumnCount(int(headers.size()));
    table_->setHorizontalHeaderLabels(headers);
    table_->verticalHeader()->hide();
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    table_->setTextElideMode(Qt::ElideRight);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setAccessibleName(QStringLiteral("Оценки по классам"));

    auto *columns = new QHBoxLayout;
    columns->addWidget(chart_, 2);
    columns->addWidget(table_, 3);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 4, 12, 4);
    layout->addWidget(summary_);
    layout->addLayout(columns, 1);
    setStatistics(std::nullopt);
}

QList<qreal> StatisticsPanel::bars() const
{
    QList<qreal> values;
    for (int i = 0; i < bars_->count(); ++i)
        values << bars_->at(i);
    return values;
}

void StatisticsPanel::setStatistics(const std::optional<GradesStatistics> &statistics)
{
    table_->setRowCount(0);
    if (!statistics) {
        summary_->setText(QStringLiteral("Считаю…"));
        for (int i = 0; i < bars_->count(); ++i)
            bars_->replace(i, 0);
        return;
    }
    const GradeCounts &all = statistics->all;
    summary_->setText(QStringLiteral("Результатов: %1 · средняя оценка: %2")
                          .arg(count(all.results), meanText(all)));
    qsizetype most = 0;
    for (int i = 0; i < 5; ++i) {
        bars_->replace(i, qreal(all.marks[size_t(i)]));
        most = qMax(most, all.marks[size_t(i)]);
    }
    // Room above the highest bar for its count.
    axis_->setRange(0, qMax<qreal>(1, qreal(most) * 1.15));
    axis_->applyNiceNumbers();

    auto rows = statistics->classes;
    if (statistics->unreadable.results)
        rows.append({QStringLiteral("Запись не читается"), statistics->unreadable});
    table_->setRowCount(int(rows.size()));
    for (int row = 0; row < rows.size(); ++row) {
        const auto &[klass, counts] = rows[row];
        QStringList cells{cardValue(klass), count(counts.results), meanText(counts)};
        for (const qsizetype marks : counts.marks)
            cells << count(marks);
        for (int column = 0; column < cells.size(); ++column) {
            auto *item = new QTableWidgetItem(cells[column]);
            if (column > 0)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            table_->setItem(row, column, item);
        }
    }
}
