#include "screens/grades/grades_stats.h"

#include "screens/widgets.h"

#include <QLocale>
#include <cmath>

namespace {

QString countText(qsizetype value)
{
    return QLocale(QLocale::Russian).toString(qlonglong(value));
}

QString meanText(const GradeCounts &counts)
{
    const std::optional<double> mean = counts.mean();
    return mean ? decimalText(*mean) : QStringLiteral("—");
}

QStringList rowOf(const QString &name, const GradeCounts &counts)
{
    QStringList cells{cardValue(name), countText(counts.results), meanText(counts)};
    for (const qsizetype marks : counts.marks)
        cells << countText(marks);
    return cells;
}

} // namespace

QString decimalText(double value)
{
    // Beyond what a grade is, three digits and the power of ten rather than a line of digits.
    if (std::abs(value) >= 1e15)
        return QLocale(QLocale::Russian).toString(value, 'e', 2);
    return QLocale(QLocale::Russian).toString(value, 'f', 2);
}

StatisticsContent statisticsContent(const std::optional<GradesStatistics> &statistics)
{
    StatisticsContent content;
    content.marks =
        QStringList{QStringLiteral("2"), QStringLiteral("3"),      QStringLiteral("4"),
                    QStringLiteral("5"), QStringLiteral("другие"), QStringLiteral("без оценки")};
    content.columns =
        QStringList{QStringLiteral("Класс"), QStringLiteral("Всего"), QStringLiteral("Средняя")} +
        content.marks;
    if (!statistics) {
        content.summary = QStringLiteral("Считаю…");
        content.chartText = content.summary;
        return content;
    }
    const GradeCounts &all = statistics->all;
    content.summary = QStringLiteral("Результатов: %1 · средняя оценка: %2")
                          .arg(countText(all.results), meanText(all));
    if (const qsizetype none = all.marks[GradeCounts::None])
        content.summary += QStringLiteral(" · без оценки: %1").arg(countText(none));
    QStringList counts;
    for (size_t i = 0; i < all.marks.size(); ++i) {
        content.bars[i] = qreal(all.marks[i]);
        counts << QStringLiteral("%1 — %2").arg(content.marks[qsizetype(i)],
                                                countText(all.marks[i]));
    }
    content.chartText = QStringLiteral("Оценки: %1. Средняя оценка: %2")
                            .arg(counts.join(QStringLiteral(", ")), meanText(all));
    for (const auto &[klass, counts] : statistics->classes)
        content.rows << rowOf(klass, counts);
    if (statistics->unreadable.results)
        content.rows << rowOf(QStringLiteral("Запись не читается"), statistics->unreadable);
    return content;
}
