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

// An empty `named` matches any record, since all_of over nothing is true.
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

// Whether a listed score is the one sent: the same text, or, from a number column (an INTEGER
// where the sent text was stored as a number), the same number, an empty score stored as 0.
bool sameScore(const QString &listed, const QString &sent)
{
    if (listed == sent)
        return true;
    bool isNumber = false;
    const double number = listed.trimmed().toDouble(&isNumber);
    if (!isNumber)
        return false;
    const QString given = sent.trimmed();
    if (given.isEmpty())
        return number == 0;
    bool sentNumber = false;
    const double value = given.toDouble(&sentNumber);
    return sentNumber && value == number;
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
    // The test record's members, as get_top_data.php names them, and the values sent. The id
    // comes first: it must be there.
    const Named named{{L("tableName"), draft.tableName}, {L("testName"), draft.testName},
                      {L("author"), draft.author},       {L("class"), draft.klass},
                      {L("score_for_2"), draft.score2},  {L("score_for_3"), draft.score3},
                      {L("score_for_4"), draft.score4},  {L("score_for_5"), draft.score5}};
    const qsizetype firstScore = 4;
    QList<int> keys;
    for (const auto &[name, value] : named)
        keys << tests.keyId(name);
    QList<RecordArray::Member> members(named.size());
    using Kind = RecordArray::Kind;
    for (qsizetype i = 0; i < tests.size(); ++i) {
        tests.members(i, keys.constData(), members.data(), members.size());
        bool same = true;
        for (qsizetype m = 0; m < named.size() && same; ++m) {
            const RecordArray::Member &member = members[m];
            if (member.kind == Kind::Text)
                same = m >= firstScore
                           ? sameScore(RecordArray::toText(member.utf8), named[m].second)
                           : RecordArray::toText(member.utf8) == named[m].second;
            else
                // A value the list leaves out (a school's list may carry no score_for_*), or
                // null, tells nothing; but the id must be listed.
                same = m > 0 && (member.kind == Kind::Missing || member.kind == Kind::Null);
        }
        if (same)
            return true;
    }
    return false;
}

bool isGone(const RecordArray &records, const QString &question, int before)
{
    // With 3 before, 2 left means gone. An unknown -1 becomes 1, so just a count of 0 passes.
    return countWith(records, L("question"), question) < qMax(1, before);
}

} // namespace sent_values
