/*
 * Decides whether a send took effect by counting the records that hold the draft's values. Both
 * verdicts compare a fresh count with the one taken before the send, so copies that were already
 * there do not pass for the new one.
 */
#include "core/sent_values.h"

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

// An empty `named` matches any record, since all_of over nothing is true.
bool hasAll(const RecordArray &records, qsizetype index, const Named &named)
{
    return std::all_of(named.begin(), named.end(), [&](const std::pair<L, QString> &value) {
        return records.text(index, value.first) == value.second;
    });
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

bool isStored(const RecordArray &tests, const TestDraft &draft)
{
    return countWith(tests, L("tableName"), draft.tableName) > 0;
}

bool isGone(const RecordArray &records, const QString &question, int before)
{
    // With 3 before, 2 left means gone. An unknown -1 becomes 1, so just a count of 0 passes.
    return countWith(records, L("question"), question) < qMax(1, before);
}

} // namespace sent_values
