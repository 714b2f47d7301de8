#include "core/reply/reply_reader.h"

#include "core/reply/record_store.h"
#include "core/wire/wire.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <simdjson.h>
#include <string_view>

static_assert(ReplyBody::padding >= qsizetype(simdjson::SIMDJSON_PADDING));

namespace ondemand = simdjson::ondemand;
using simdjson::error_code;
using Data = RecordArray::Data;

namespace {

// Whether `token` is a JSON number, by its grammar alone: a value beyond a double's range is
// one too.
bool isJsonNumber(std::string_view token)
{
    size_t i = 0;
    const auto digits = [&] {
        const size_t start = i;
        while (i < token.size() && token[i] >= '0' && token[i] <= '9')
            ++i;
        return i > start;
    };
    if (i < token.size() && token[i] == '-')
        ++i;
    if (i < token.size() && token[i] == '0')
        ++i;
    else if (!digits())
        return false;
    if (i < token.size() && token[i] == '.' && (++i, !digits()))
        return false;
    if (i < token.size() && (token[i] == 'e' || token[i] == 'E')) {
        ++i;
        if (i < token.size() && (token[i] == '+' || token[i] == '-'))
            ++i;
        if (!digits())
            return false;
    }
    return i == token.size();
}

bool isJsonSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string_view trimEnd(std::string_view token)
{
    while (!token.empty() && isJsonSpace(token.back()))
        token.remove_suffix(1);
    return token;
}

std::string_view trim(std::string_view token)
{
    while (!token.empty() && isJsonSpace(token.front()))
        token.remove_prefix(1);
    return trimEnd(token);
}

// Reads one JSON text with simdjson's On-Demand parser, checking every value as thoroughly as a
// full parse does. Whatever it cannot vouch for (invalid JSON, or forms that Qt's parser reads
// differently) it leaves to Qt's parser, so that the outcome is always the one Qt gives, but for
// numbers: Qt refuses one beyond a double's range, and keeps a number's value only, where a
// record's number is read here as the text the reply wrote.
struct JsonReader
{
    enum class Outcome { Array, OtherValue, NotUtf8, Undecided };

    // Qt refuses documents nested deeper than this.
    static constexpr int maxDepth = 1024;

    ondemand::parser &parser;
    const char *end = nullptr; // one past the last byte of the text
    RecordBuilder *builder = nullptr;

    static ondemand::parser &threadParser()
    {
        // Kept between replies: its buffers are sized for the largest reply read so far.
        thread_local ondemand::parser parser;
        return parser;
    }

    // `text` is not empty.
    Outcome read(const ReplyBody &text, RecordArray &records)
    {
        const QByteArrayView bytes = text.bytes();
        end = bytes.data() + bytes.size();
        ondemand::document doc;
        error_code error = parser
                               .iterate(bytes.data(), size_t(bytes.size()),
                                        size_t(bytes.size() + ReplyBody::padding))
                               .get(doc);
        if (error)
            return error == simdjson::UTF8_ERROR ? Outcome::NotUtf8 : Outcome::Undecided;
        ondemand::json_type type;
        if (doc.type().get(type))
            return Outcome::Undecided;
        // A scalar alone is not vouched for: simdjson takes "false" followed by anything, and
        // "null" followed by more letters after white space, for the scalar.
        if (type != ondemand::json_type::array && type != ondemand::json_type::object)
            return Outcome::Undecided;
        bool ok = false;
        RecordBuilder elements(bytes.size());
        if (type == ondemand::json_type::array) {
            ondemand::array array;
            builder = &elements;
            ok = !doc.get_array().get(array) && readElements(array);
            builder = nullptr;
        } else {
            ondemand::object object;
            ok = !doc.get_object().get(object) && checkObject(object, 1);
        }
        // Nothing but white space may follow the value.
        if (!ok || doc.current_location().error() != simdjson::OUT_OF_BOUNDS)
            return Outcome::Undecided;
        if (type == ondemand::json_type::object)
            return Outcome::OtherValue;
        records = elements.finish();
        return Outcome::Array;
    }

    bool readElements(ondemand::array &array)
    {
        for (auto item : array) {
            ondemand::value element;
            ondemand::json_type type;
            if (std::move(item).get(element) || element.type().get(type))
                return false;
            builder->startElement();
            if (type == ondemand::json_type::object) {
                ondemand::object object;
                if (element.get_object().get(object) || !readRecord(object))
                    return false;
            } else {
                builder->notAnObject();
                if (!checkValue(element, type, 2))
                    return false;
            }
        }
        return true;
    }

    // One element that is an object: its members become slots.
    bool readRecord(ondemand::object &object)
    {
        builder->startObject();
        for (auto item : object) {
            ondemand::field field;
            if (std::move(item).get(field))
                return false;
            qint64 key = builder->repeatedKey(field.key().raw(), end);
            if (key < 0) {
                std::string_view name;
                if (field.unescaped_key().get(name))
                    return false;
                key = builder->keyIndex(name);
                if (key < 0)
                    return false;
            }
            ondemand::value value = field.value();
            ondemand::json_type type;
            if (value.type().get(type))
                return false;
            if (type == ondemand::json_type::string) {
                std::string_view text;
                if (!readString(value, text) ||
                    !builder->addMember(quint32(key), Data::TextSlot, text))
                    return false;
            } else if (type == ondemand::json_type::number) {
                // A number a record holds where text was expected (a server storing grades or
                // scores in number columns) is text as the reply wrote it: "5", "4.5", "-0",
                // "1e999". The token is checked here and not parsed, so no range refuses it.
                const std::string_view token = trimEnd(value.raw_json_token());
                if (!isJsonNumber(token) ||
                    !builder->addMember(quint32(key), Data::TextSlot, token))
                    return false;
            } else if (type == ondemand::json_type::null) {
                bool isNull = false;
                if (value.is_null().get(isNull) || !isNull ||
                    !builder->addMember(quint32(key), Data::NullSlot))
                    return false;
            } else if (!checkValue(value, type, 3) ||
                       !builder->addMember(quint32(key), Data::OtherSlot)) {
                return false;
            }
        }
        return true;
    }

    // A string value, unescaped. The reader has already checked that the bytes are UTF-8 and
    // that no control character is left unescaped, so a string without a backslash is its own
    // text and needs no copy. Every value is consumed, never skipped: skipping a value does not
    // check what follows it.
    bool readString(ondemand::value &value, std::string_view &text)
    {
        std::string_view token = trimEnd(value.raw_json_token());
        if (token.size() < 2 || token.front() != '"' || token.back() != '"')
            return false;
        token = token.substr(1, token.size() - 2);
        if (std::memchr(token.data(), '\\', token.size()) == nullptr) {
            ondemand::raw_json_string unused;
            text = token;
            return !value.get_raw_json_string().get(unused);
        }
        return !value.get_string().get(text);
    }

    // Any value that is not kept, checked all the way down.
    bool checkValue(ondemand::value &value, ondemand::json_type type, int depth)
    {
        switch (type) {
        case ondemand::json_type::array: {
            // The parser keeps a position for each open level below its depth limit (the same
            // as Qt's): a document that reaches it is left to Qt.
            if (depth >= maxDepth)
                return false;
            ondemand::array array;
            if (value.get_array().get(array))
                return false;
            for (auto item : array) {
                ondemand::value element;
                ondemand::json_type elementType;
                if (std::move(item).get(element) || element.type().get(elementType) ||
                    !checkValue(element, elementType, depth + 1))
                    return false;
            }
            return true;
        }
        case ondemand::json_type::object: {
            if (depth >= maxDepth)
                return false;
            ondemand::object object;
            return !value.get_object().get(object) && checkObject(object, depth);
        }
        case ondemand::json_type::string: {
            std::string_view unused;
            return readString(value, unused);
        }
        case ondemand::json_type::number:
            // By its grammar, as a record's number is read: its range refuses nothing.
            return isJsonNumber(trimEnd(value.raw_json_token()));
        case ondemand::json_type::boolean: {
            bool unused;
            return !value.get_bool().get(unused);
        }
        case ondemand::json_type::null: {
            bool isNull = false;
            return !value.is_null().get(isNull) && isNull;
        }
        }
        return false;
    }

    bool checkObject(ondemand::object &object, int depth)
    {
        if (depth > maxDepth)
            return false;
        for (auto item : object) {
            ondemand::field field;
            std::string_view name;
            ondemand::json_type type;
            if (std::move(item).get(field) || field.unescaped_key().get(name))
                return false;
            ondemand::value value = field.value();
            if (value.type().get(type) || !checkValue(value, type, depth + 1))
                return false;
        }
        return true;
    }
};

// The same JSON text with each U+FEFF inside a string written as the escape \uFEFF. Qt's parser
// drops a U+FEFF that starts a string (its UTF-8 decoding takes it for a byte order mark), while
// JSON keeps it as a character, as the escape does in Qt too. A byte order mark before the value
// stays as it is. UTF-8 sequences hold no quote or backslash bytes, so bytes are walked.
QByteArray withFeffEscaped(const QByteArray &utf8)
{
    static constexpr QByteArrayView feff("\xEF\xBB\xBF");
    if (!utf8.contains(feff))
        return utf8;
    QByteArray out;
    out.reserve(utf8.size() + 64);
    bool inString = false;
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        if (inString && c == '\\' && i + 1 < utf8.size()) {
            out += c;
            out += utf8[++i];
        } else if (inString && QByteArrayView(utf8).sliced(i).startsWith(feff)) {
            out += "\\uFEFF";
            i += feff.size() - 1;
        } else {
            inString = c == '"' ? !inString : inString;
            out += c;
        }
    }
    return out;
}

// Qt's reading of UTF-8 text: one JSON value, a scalar included.
std::optional<QJsonValue> qtParse(const QByteArray &text)
{
    const QByteArray utf8 = withFeffEscaped(text);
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

struct Reading
{
    bool utf8 = true; // false: the bytes are not UTF-8, nothing was parsed
    JsonReply reply;
};

// Parses bytes that should be UTF-8 JSON text.
Reading readUtf8Json(const ReplyBody &text)
{
    Reading result;
    if (text.isEmpty()) {
        result.reply.status = JsonReply::Status::NotJson;
        return result;
    }
    RecordArray records;
    switch (JsonReader{JsonReader::threadParser()}.read(text, records)) {
    case JsonReader::Outcome::Array:
        result.reply = {JsonReply::Status::Array, std::move(records)};
        return result;
    case JsonReader::Outcome::OtherValue:
        result.reply.status = JsonReply::Status::OtherValue;
        return result;
    case JsonReader::Outcome::NotUtf8:
        result.utf8 = false;
        return result;
    case JsonReader::Outcome::Undecided:
        break;
    }
    if (!text.bytes().isValidUtf8()) {
        result.utf8 = false;
        return result;
    }
    // A number alone is a JSON text whatever its range, as a number is everywhere else.
    const QByteArrayView bytes = text.bytes();
    if (isJsonNumber(trim(std::string_view(bytes.data(), size_t(bytes.size()))))) {
        result.reply.status = JsonReply::Status::OtherValue;
        return result;
    }
    const std::optional<QJsonValue> value = qtParse(text.bytes().toByteArray());
    if (!value)
        result.reply.status = JsonReply::Status::NotJson;
    else if (value->isArray())
        result.reply = {JsonReply::Status::Array, RecordArray::fromJson(value->toArray())};
    else
        result.reply.status = JsonReply::Status::OtherValue;
    return result;
}

} // namespace

JsonReply readJsonReply(QByteArrayView contentType, const ReplyBody &body)
{
    const QByteArrayView bytes = body.bytes();
    const std::optional<wire::Charset> declared = wire::declaredCharset(contentType);
    if (declared == wire::Charset::Named) {
        // Decoded as the header names it (windows-1251, KOI8-R, ...): the UTF-8 it gives is valid.
        const std::optional<QByteArray> utf8 =
            wire::namedToUtf8(wire::charsetName(contentType), bytes);
        if (!utf8)
            return {JsonReply::Status::NotInCharset, {}};
        return readUtf8Json(ReplyBody(*utf8)).reply;
    }
    if (declared == wire::Charset::UsAscii && !wire::isAscii(bytes))
        return {JsonReply::Status::NotInCharset, {}};
    if (declared == wire::Charset::Latin1 && !wire::isAscii(bytes))
        return readUtf8Json(ReplyBody(wire::latin1ToUtf8(bytes))).reply;
    Reading reading = readUtf8Json(body);
    if (reading.utf8)
        return std::move(reading.reply);
    // Bytes that are not UTF-8: a failure where UTF-8 was named, Latin-1 text where the charset
    // was left to the body.
    if (declared == wire::Charset::Utf8)
        return {JsonReply::Status::NotInCharset, {}};
    return readUtf8Json(ReplyBody(wire::latin1ToUtf8(bytes))).reply;
}

std::optional<RecordArray> parseRecordArray(QByteArrayView utf8)
{
    Reading reading = readUtf8Json(ReplyBody(utf8));
    if (reading.reply.status != JsonReply::Status::Array)
        return std::nullopt;
    return std::move(reading.reply.records);
}

std::optional<QJsonValue> parseJsonValue(const QByteArray &utf8)
{
    return qtParse(utf8);
}
