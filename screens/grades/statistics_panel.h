// The statistics panel of the grades screen: the summary, a bar chart of the marks (Qt Charts)
// and a table per class.
#pragma once

#include <QFrame>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>

// What the statistics panel shows, worked out and written by the grades screen.
struct StatisticsContent
{
    QString summary;             // the number of results and their mean
    QStringList marks;           // the bars' captions
    std::array<qreal, 6> bars{}; // their heights
    QString chartText;           // the chart for a screen reader: the count per mark, the mean
    QStringList columns;         // the table's header
    QList<QStringList> rows;     // its rows, one per class
};

// The panel; made by newStatisticsView, which keeps Qt Charts out of this header. To a screen
// reader it is a group named «Статистика»; Tab goes through the chart (its text is the counts and
// the mean) and the table, and on out of the panel.
class StatisticsView : public QFrame
{
public:
    using QFrame::QFrame;
    virtual void setContent(const StatisticsContent &content) = 0;
};

StatisticsView *newStatisticsView(QWidget *parent);
