#include "core/sent_values.h"

#include <QHash>
#include <algorithm>

namespace sent_values {

namespace {

using L = QLatin1StringView;

// How many of `records` have `value` as their member `name`.
int countWith(const RecordArray &records, L name, const QString &value)
{
    int found = 0;
    for (qsizetype i = 0; i < records.size(); ++i)
        found += records.text(i, name) == value;
    return found;
}

using Named = QList<std::pair<L, QString>>;

bool hasAll(const RecordArray &records, qsizetype index, const Named &named)
{
    return std::all_of(named.begin(), named.end(), [&](const std::pair<L, QString> &value) {
        return records.text(index, value.first) == value.second;
    });
}

// A question's seven values, in the order of its form fields: the key by which identical
// questions are counted.
QStringList valuesOf(const QuestionDraft &draft)
{
    QStringList values;
    for (const auto &[name, value] : draft.named())
        values << value;
    return values;
}

} // namespace

bool isQuestion(const RecordArray &records, qsizetype index, const QuestionDraft &draft)
{
    return hasAll(records, index, draft.named());
}

int copiesOf(const RecordArray &records, const QuestionDraft &draft)
{
    const Named named = draft.named();
    int found = 0;
    for (qsizetype i = 0; i < records.size(); ++i)
        found += hasAll(records, i, named);
    return found;
}

bool isStored(const RecordArray &records, const QuestionDraft &draft, int before)
{
    return copiesOf(records, draft) > qMax(0, before);
}

QList<int> copiesOfEach(const RecordArray &records, const QList<QuestionDraft> &drafts)
{
    QHash<QStringList, int> copies;
    for (const QuestionDraft &draft : drafts)
        copies.insert(valuesOf(draft), 0);
    const Named named = QuestionDraft().named();
    for (qsizetype i = 0; i < records.size(); ++i) {
        QStringList values;
        for (const auto &[name, unused] : named) {
            const std::optional<QString> text = records.text(i, name);
            if (!text)
                break; // a record that cannot be shown holds no question
            values << *text;
        }
        if (const auto found = copies.find(values); found != copies.end())
            ++*found;
    }
    QList<int> each;
    each.reserve(drafts.size());
    for (const QuestionDraft &draft : drafts)
        each << copies.value(valuesOf(draft));
    return each;
}

qsizetype storedRun(const QList<QuestionDraft> &drafts, const QList<int> &copies,
                    const QList<int> &before)
{
    QHash<QStringList, int> sentBefore; // of each question, the copies the drafts before sent
    for (qsizetype i = 0; i < drafts.size(); ++i) {
        int &sent = sentBefore[valuesOf(drafts[i])];
        if (copies.value(i) <= qMax(0, before.value(i)) + sent)
            return i;
        ++sent;
    }
    return drafts.size();
}

bool isStored(const RecordArray &tests, const TestDraft &draft)
{
    return countWith(tests, L("tableName"), draft.tableName) > 0;
}

bool isGone(const RecordArray &records, const QString &question, int before)
{
    return countWith(records, L("question"), question) < qMax(1, before);
}

} // namespace sent_values
