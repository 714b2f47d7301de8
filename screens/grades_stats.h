// The statistics of the grades shown: how many, their mean, how many of each mark as a bar
// chart, and the same per class in a table.
#pragma once

#include "screens/grades_index.h"

#include <QFrame>

class QBarSet;
class QChartView;
class QLabel;
class QTableWidget;
class QValueAxis;

class StatisticsPanel : public QFrame
{
    Q_OBJECT
public:
    explicit StatisticsPanel(QWidget *parent = nullptr);

    // Shows `statistics`; nullopt while they are still being worked out.
    void setStatistics(const std::optional<GradesStatistics> &statistics);

    QLabel *summary() const { return summary_; }
    QChartView *chart() const { return chart_; }
    QTableWidget *table() const { return table_; }
    // The bar heights: marks 2, 3, 4, 5 and the others.
    QList<qreal> bars() const;

    // The captions of the marks, the chart's and the table's.
    static QStringList markNames();
    // A number as the panel writes it: "4,25".
    static QString decimal(double value);

private:
    QLabel *summary_;
    QChartView *chart_;
    QBarSet *bars_;
    QValueAxis *axis_;
    QTableWidget *table_;
};
