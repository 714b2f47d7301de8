// The grades of records: each grade's mark and number, their counts and mean, per class.
#include "screens/grades/grades_index.h"

#include <algorithm>
#include <cmath>
#include <numeric>

GradeCounts::Mark GradeCounts::markOf(QStringView grade)
{
    if (grade.size() == 1 && grade[0] >= u'2' && grade[0] <= u'5')
        return GradeCounts::Mark(grade[0].unicode() - u'2');
    return GradeCounts::Other;
}

std::optional<double> GradeCounts::numberOf(QStringView grade)
{
    QString text = grade.toString();
    qsizetype digits = 0, separators = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isDigit() && c.unicode() < 0x80)
            ++digits;
        else if (c == u'.' || c == u',')
            ++separators, text[i] = u'.';
        else if (!(i == 0 && (c == u'-' || c == u'+')))
            return std::nullopt;
    }
    if (!digits || separators > 1)
        return std::nullopt;
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok && std::isfinite(value) ? std::optional(value) : std::nullopt;
}

std::optional<double> GradeCounts::mean() const
{
    if (!numbers)
        return std::nullopt;
    return std::ldexp(scaledSum_ / double(numbers), sumScale);
}

GradesStatistics GradesIndex::statistics(const GradeRows *rows) const
{
    GradesStatistics result;
    std::vector<GradeCounts> perClass(classes_.values.size());
    const auto add = [this](GradeCounts &counts, quint32 grade) {
        ++counts.results;
        if (grade == unreadable || grade == noGrade) {
            ++counts.marks[grade == noGrade ? GradeCounts::None : GradeCounts::Other];
            return;
        }
        ++counts.marks[gradeMark_[grade]];
        if (const std::optional<double> &value = gradeValue_[grade])
            counts.addNumber(*value);
    };
    const auto count = [&](quint32 row) {
        const quint32 klass = classOf_[row];
        add(result.all, gradeOf_[row]);
        add(klass == unreadable ? result.unreadable : perClass[klass], gradeOf_[row]);
    };
    if (rows)
        std::for_each(rows->begin(), rows->end(), count);
    else
        for (quint32 row = 0; row < quint32(classOf_.size()); ++row)
            count(row);

    std::vector<quint32> ids(classes_.values.size());
    std::iota(ids.begin(), ids.end(), 0);
    std::stable_sort(ids.begin(), ids.end(), [this](quint32 a, quint32 b) {
        return classes_.values[a].rank < classes_.values[b].rank;
    });
    for (const quint32 id : ids)
        if (perClass[id].results)
            result.classes.append({classes_.values[id].text, perClass[id]});
    return result;
}
