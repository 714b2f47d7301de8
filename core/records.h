// Decoded JSON replies, as the client reads them.
#pragma once

#include "core/data.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonValue>
#include <QLatin1StringView>
#include <QList>
#include <QStringList>
#include <optional>

// A decoded JSON array of records (grade or test records), read member by member.
class RecordArray
{
public:
    RecordArray() = default;
    explicit RecordArray(QJsonArray array) : array_(std::move(array)) {}

    qsizetype size() const { return array_.size(); }

    // The text of member `key` of element `index`: the member's string, or "0" when the member
    // is missing or null. nullopt when the element is not an object or the member is present but
    // not a string: such a record cannot be shown.
    std::optional<QString> text(qsizetype index, QLatin1StringView key) const;

private:
    QJsonArray array_;
};

// Parses UTF-8 JSON text that must be an array.
std::optional<RecordArray> parseRecordArray(const QByteArray &utf8);

// Parses UTF-8 JSON text holding any one JSON value (an array, an object or a scalar).
std::optional<QJsonValue> parseJsonValue(const QByteArray &utf8);

// Splits a list sent as text at every ", ", left to right, without trimming: "a, b" -> [a, b],
// "a,b" -> [a,b], "" -> [""], "a, " -> [a, ""].
QStringList splitList(const QString &text);

// Appends one Question per element of `data` to `out`, in order. Stops with false at the first
// element that is not an object or lacks one of the seven text members; the questions before it
// stay appended.
bool appendQuestions(const QJsonArray &data, QList<Question> &out);
