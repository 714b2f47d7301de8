// Decoded JSON replies, as the client reads them.
#pragma once

#include "core/data.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonArray>
#include <QJsonValue>
#include <QLatin1StringView>
#include <QList>
#include <QStringList>
#include <memory>
#include <optional>

// Spare bytes the JSON reader wants after the text it reads (it loads whole blocks): a body
// with that much capacity left is read where it is, any other is copied once.
inline constexpr qsizetype jsonReadPadding = 64;

// Gives `body` the spare capacity the JSON reader wants. For a body nobody else holds this is a
// realloc, which moves no bytes for a large one.
void reserveJsonPadding(QByteArray &body);

// A JSON array of records (grade, test or question records), read member by member. The
// elements are kept as the reply had them, compactly: the member names once, the text values
// in one block. A value becomes a QString only when it is read, so showing a few rows of a
// long list costs a few strings. Copies share the records.
class RecordArray
{
public:
    // How one member of one element reads.
    enum class Kind : quint8 {
        NotAnObject, // the element itself is not an object
        Missing,
        Null,
        Text,
        Other, // a number, a boolean, an array or an object
    };
    struct Member
    {
        Kind kind = Kind::Missing;
        QByteArrayView utf8; // the value of a Text member, unescaped
    };

    RecordArray() = default;
    // The elements of an array that Qt's JSON parser decoded.
    static RecordArray fromJson(const QJsonArray &array);

    qsizetype size() const;

    // The text of member `key` of element `index`: the member's string, or "0" when the member
    // is missing or null. nullopt when the element is not an object or the member is present but
    // not a string: such a record cannot be shown.
    std::optional<QString> text(qsizetype index, QLatin1StringView key) const;

    // A member name looked up once for reading many elements; -1 when no element has it.
    int keyId(QLatin1StringView key) const;
    // Member `keyId` of element `index`; when an object has the name twice, the last one counts.
    Member member(qsizetype index, int keyId) const;

    struct Data;

private:
    explicit RecordArray(std::shared_ptr<const Data> data) : d_(std::move(data)) {}
    friend struct JsonReader;
    friend class QuestionBuilder;

    std::shared_ptr<const Data> d_;
};

// A reply body read as JSON.
struct JsonReply
{
    enum class Status {
        Array,        // one JSON array: `records` holds its elements
        OtherValue,   // one JSON value that is not an array
        NotInCharset, // the body is not valid in its charset
        NotJson,      // the decoded text is not one JSON value
    };
    Status status = Status::NotJson;
    RecordArray records;
};

// Decodes a reply body by its charset (wire::replyCharset) and parses it as one JSON text: the
// same outcome as wire::replyText followed by Qt's JSON parser, in one pass over the bytes for a
// UTF-8 body. Reads `body` in place when it has jsonReadPadding spare bytes.
JsonReply readJsonReply(QByteArrayView contentType, const QByteArray &body);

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
bool appendQuestions(const RecordArray &data, QList<Question> &out);

// appendQuestions in two steps. The memory for the new questions' texts is taken when the
// builder is made; a caller that replaces a list frees the old one after that, so that the
// many small blocks it gives back serve the new questions' lists straight away.
class QuestionBuilder
{
public:
    explicit QuestionBuilder(const RecordArray &data);
    ~QuestionBuilder();
    QuestionBuilder(const QuestionBuilder &) = delete;
    QuestionBuilder &operator=(const QuestionBuilder &) = delete;

    // Appends the questions as appendQuestions does; call it once.
    bool appendTo(QList<Question> &out);

private:
    class TextBlock;
    RecordArray data_;
    std::unique_ptr<TextBlock> block_;
};
