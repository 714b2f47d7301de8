#include "core/records.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

std::optional<QString> RecordArray::text(qsizetype index, QLatin1StringView key) const
{
    const QJsonValue element = array_.at(index);
    if (!element.isObject())
        return std::nullopt;
    const QJsonValue member = element.toObject().value(key);
    if (member.isUndefined() || member.isNull())
        return QStringLiteral("0");
    if (!member.isString())
        return std::nullopt;
    return member.toString();
}

std::optional<RecordArray> parseRecordArray(const QByteArray &utf8)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(utf8, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    return RecordArray(document.array());
}

std::optional<QJsonValue> parseJsonValue(const QByteArray &utf8)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(utf8, &error);
    if (error.error == QJsonParseError::NoError)
        return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
    // The document parser takes only an array or an object at the top; a scalar is still a
    // JSON text, so read it as the one element of an array.
    const QJsonDocument wrapped = QJsonDocument::fromJson('[' + utf8 + ']', &error);
    if (error.error != QJsonParseError::NoError || wrapped.array().size() != 1)
        return std::nullopt;
    return wrapped.array().first();
}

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
        QString members[7];
        static constexpr QLatin1StringView keys[7] = {
            QLatin1StringView("correctAnswer"), QLatin1StringView("answers"),
            QLatin1StringView("comparable"),    QLatin1StringView("comparableTo"),
            QLatin1StringView("question"),      QLatin1StringView("score"),
            QLatin1StringView("type")};
        for (int i = 0; i < 7; ++i) {
            const QJsonValue member = record.value(keys[i]);
            if (!member.isString())
                return false;
            members[i] = member.toString();
        }
        out.append(Question{.type = members[6],
                            .question = members[4],
                            .score = members[5],
                            .answers = splitList(members[1]),
                            .correctAnswer = splitList(members[0]),
                            .comparable = splitList(members[2]),
                            .comparableTo = splitList(members[3])});
    }
    return true;
}
