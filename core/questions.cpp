#include "core/questions.h"

#include <QJsonObject>
#include <array>

namespace {

// The seven members of a question record, in the order makeQuestion takes them.
constexpr std::array<QLatin1StringView, 7> questionKeys = {
    QLatin1StringView("type"),          QLatin1StringView("question"),
    QLatin1StringView("score"),         QLatin1StringView("answers"),
    QLatin1StringView("correctAnswer"), QLatin1StringView("comparable"),
    QLatin1StringView("comparableTo")};

Question makeQuestion(const std::array<QString, 7> &members)
{
    return Question{.type = members[0],
                    .question = members[1],
                    .score = members[2],
                    .answers = splitList(members[3]),
                    .correctAnswer = splitList(members[4]),
                    .comparable = splitList(members[5]),
                    .comparableTo = splitList(members[6])};
}

} // namespace

QStringList splitList(const QString &text)
{
    return text.split(QStringLiteral(", "), Qt::KeepEmptyParts);
}

bool appendQuestions(const QJsonArray &data, QList<Question> &out)
{
    out.reserve(out.size() + data.size());
    for (const QJsonValue &element : data) {
        if (!element.isObject())
            return false;
        const QJsonObject record = element.toObject();
        std::array<QString, 7> members;
        for (size_t i = 0; i < members.size(); ++i) {
            const QJsonValue member = record.value(questionKeys[i]);
            if (!member.isString())
                return false;
            members[i] = member.toString();
        }
        out.append(makeQuestion(members));
    }
    return true;
}

bool appendQuestions(const RecordArray &data, QList<Question> &out)
{
    std::array<int, 7> keys;
    for (size_t i = 0; i < keys.size(); ++i)
        keys[i] = data.keyId(questionKeys[i]);
    out.reserve(out.size() + data.size());
    for (qsizetype index = 0; index < data.size(); ++index) {
        std::array<QString, 7> members;
        for (size_t i = 0; i < members.size(); ++i) {
            const RecordArray::Member member = data.member(index, keys[i]);
            if (member.kind != RecordArray::Kind::Text)
                return false;
            members[i] = RecordArray::toText(member.utf8);
        }
        out.append(makeQuestion(members));
    }
    return true;
}
