#include "core/sent_values.h"

#include <algorithm>

namespace sent_values {

using L = QLatin1StringView;

const L questionMembers[7] = {L("question"),   L("type"),         L("answers"), L("correctAnswer"),
                              L("comparable"), L("comparableTo"), L("score")};

QString field(const wire::FormFields &fields, QLatin1StringView name)
{
    for (const auto &[fieldName, value] : fields)
        if (fieldName == name)
            return value;
    return {};
}

wire::FormFields questionFields(const Question &question, const QString &tableName)
{
    const QString separator = QStringLiteral(", ");
    return {{QStringLiteral("question"), question.question},
            {QStringLiteral("type"), question.type},
            {QStringLiteral("answers"), question.answers.join(separator)},
            {QStringLiteral("correctAnswer"), question.correctAnswer.join(separator)},
            {QStringLiteral("comparable"), question.comparable.join(separator)},
            {QStringLiteral("comparableTo"), question.comparableTo.join(separator)},
            {QStringLiteral("score"), question.score},
            {QStringLiteral("tableName"), tableName}};
}

bool matches(const RecordArray &records, qsizetype index, const wire::FormFields &fields,
             std::span<const QLatin1StringView> members)
{
    return std::all_of(members.begin(), members.end(), [&](L member) {
        return records.text(index, member) == field(fields, member);
    });
}

int count(const RecordArray &records, const wire::FormFields &fields,
          std::span<const QLatin1StringView> members)
{
    int found = 0;
    for (qsizetype i = 0; i < records.size(); ++i)
        found += matches(records, i, fields, members);
    return found;
}

} // namespace sent_values
