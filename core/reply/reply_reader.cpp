#include "core/reply/reply_reader.h"

#include "core/reply/record_store.h"
#include "core/wire/wire.h"

#include <QRegularExpression>
#include <simdjson.h>
#include <string_view>

static_assert(ReplyBody::padding >= qsizetype(simdjson::SIMDJSON_PADDING));

namespace ondemand = simdjson::ondemand;
using ondemand::json_type;

namespace {

// Documents nested deeper than this are refused, as Qt's parser refuses them.
constexpr int maxDepth = 1024;

std::string_view trimmed(std::string_view token)
{
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!token.empty() && space(token.front()))
        token.remove_prefix(1);
    while (!token.empty() && space(token.back()))
        token.remove_suffix(1);
    return token;
}

// simdjson refuses a number beyond a double's range, such as 1e999. A record keeps a number as
// the text the reply wrote and never needs its value, so such a number is taken when it follows
// JSON's number rule (RFC 8259, section 6), written here as the RFC has it.
bool isNumberBeyondRange(std::string_view token)
{
    static const QRegularExpression number(
        QStringLiteral("^-?(0|[1-9][0-9]*)(\\.[0-9]+)?([eE][+-]?[0-9]+)?$"));
    return number.match(QString::fromLatin1(token.data(), qsizetype(token.size()))).hasMatch();
}

// One JSON text whose first character opens an array or an object, read by simdjson's
// On-Demand parser into records (an array) or only checked (an object). Every value is read to
// its end, never skipped: skipping a value does not check it.
class DocumentReader
{
public:
    // NotJson also stands for an array beyond what a RecordArray holds (more than 65,536
    // member names, 4 GiB of text): a reply that is not read.
    enum class Outcome { Array, Object, NotJson };

    // `bytes` are followed by ReplyBody::padding readable bytes.
    Outcome read(QByteArrayView bytes, RecordArray &records)
    {
        ondemand::document doc;
        if (threadParser()
                .iterate(bytes.data(), size_t(bytes.size()),
                         size_t(bytes.size() + ReplyBody::padding))
                .get(doc))
            return Outcome::NotJson;
        json_type type;
        if (doc.type().get(type))
            return Outcome::NotJson;
        bool ok = false;
        if (type == json_type::array) {
            builder_ = RecordBuilder(bytes.size());
            ondemand::array array;
            ok = !doc.get_array().get(array) && readElements(array);
        } else if (type == json_type::object) {
            ondemand::object object;
            ok = !doc.get_object().get(object) && checkObject(object, 1);
        }
        // Nothing but white space may follow the value.
        if (!ok || doc.current_location().error() != simdjson::OUT_OF_BOUNDS)
            return Outcome::NotJson;
        if (type == json_type::object)
            return Outcome::Object;
        records = builder_.finish();
        return Outcome::Array;
    }

private:
    // Kept between replies on the thread: its buffers are sized for the largest one so far. It
    // takes one level more than is read, so that the levels are counted here, as Qt counts them.
    static ondemand::parser &threadParser()
    {
        thread_local ondemand::parser parser;
        thread_local const bool sized =
            parser.allocate(simdjson::SIMDJSON_PADDING, maxDepth + 1) == simdjson::SUCCESS;
        Q_UNUSED(sized);
        return parser;
    }

    bool readElements(ondemand::array &array)
    {
        for (auto item : array) {
            ondemand::value element;
            json_type type;
            if (std::move(item).get(element) || element.type().get(type))
                return false;
            if (!builder_.addElement(type == json_type::object))
                return false;
            if (type == json_type::object) {
                ondemand::object object;
                if (element.get_object().get(object) || !readRecord(object))
                    return false;
            } else if (!checkValue(element, type, 2)) {
                return false;
            }
        }
        return true;
    }

    // An element that is an object: each member is added as its kind has it.
    bool readRecord(ondemand::object &object)
    {
        for (auto item : object) {
            ondemand::field field;
            std::string_view name;
            if (std::move(item).get(field) || !readName(field, name))
                return false;
            const std::optional<quint16> key = builder_.key(name);
            if (!key)
                return false;
            ondemand::value value = field.value();
            json_type type;
            if (value.type().get(type))
                return false;
            std::string_view text;
            bool ok = false;
            switch (type) {
            case json_type::string:
                ok = readString(value, text) && builder_.addText(*key, text);
                break;
            case json_type::number:
                // A number a record holds where text is expected (a server storing grades or
                // scores in number columns) is text as the reply wrote it: "5", "4.50".
                ok = readNumber(value, text) && builder_.addText(*key, text);
                break;
            case json_type::null:
                ok = checkValue(value, type, 3) && builder_.addNull(*key);
                break;
            default:
                ok = checkValue(value, type, 3) && builder_.addOther(*key);
                break;
            }
            if (!ok)
                return false;
        }
        return true;
    }

    // Stage 1 of simdjson has checked the whole text for UTF-8 and for control characters left
    // unescaped in a string: a string without a backslash is its own text, taken where it is.
    // Unescaping every string would copy all of a reply's text into the parser's buffer, which
    // it keeps for the next reply.

    // A member's name, unescaped.
    static bool readName(ondemand::field &field, std::string_view &name)
    {
        const char *raw = field.key().raw();
        const char *end = raw;
        while (*end != '"' && *end != '\\')
            ++end;
        if (*end == '"') {
            name = std::string_view(raw, size_t(end - raw));
            return true;
        }
        return !field.unescaped_key().get(name);
    }

    // A string value, read to its end; `text` is its text, unescaped.
    static bool readString(ondemand::value &value, std::string_view &text)
    {
        std::string_view token = trimmed(value.raw_json_token());
        if (token.size() < 2 || token.front() != '"' || token.back() != '"')
            return false;
        token = token.substr(1, token.size() - 2);
        if (token.find('\\') != std::string_view::npos)
            return !value.get_string().get(text);
        ondemand::raw_json_string unused;
        text = token;
        return !value.get_raw_json_string().get(unused);
    }

    // A number, checked; `token` is its text.
    static bool readNumber(ondemand::value &value, std::string_view &token)
    {
        token = trimmed(value.raw_json_token());
        double unused = 0;
        return !value.get_double().get(unused) || isNumberBeyondRange(token);
    }

    // A value that is not kept, checked all the way down; `depth` counts the levels it is in.
    bool checkValue(ondemand::value &value, json_type type, int depth)
    {
        switch (type) {
        case json_type::array: {
            ondemand::array array;
            if (depth > maxDepth || value.get_array().get(array))
                return false;
            for (auto item : array) {
                ondemand::value element;
                json_type elementType;
                if (std::move(item).get(element) || element.type().get(elementType) ||
                    !checkValue(element, elementType, depth + 1))
                    return false;
            }
            return true;
        }
        case json_type::object: {
            ondemand::object object;
            return depth <= maxDepth && !value.get_object().get(object) &&
                   checkObject(object, depth);
        }
        case json_type::string: {
            std::string_view unused;
            return readString(value, unused);
        }
        case json_type::number: {
            std::string_view unused;
            return readNumber(value, unused);
        }
        case json_type::boolean: {
            bool unused = false;
            return !value.get_bool().get(unused);
        }
        case json_type::null: {
            bool isNull = false;
            return !value.is_null().get(isNull) && isNull;
        }
        }
        return false;
    }

    bool checkObject(ondemand::object &object, int depth)
    {
        for (auto item : object) {
            ondemand::field field;
            std::string_view name;
            json_type type;
            if (std::move(item).get(field) || !readName(field, name))
                return false;
            ondemand::value value = field.value();
            if (value.type().get(type) || !checkValue(value, type, depth + 1))
                return false;
        }
        return true;
    }

    RecordBuilder builder_;
};

// One JSON text that is a single string, number, boolean or null, checked by simdjson's DOM
// parser, which reads a scalar on its own as strictly as anything else.
bool isJsonScalar(QByteArrayView bytes)
{
    simdjson::dom::parser parser;
    simdjson::dom::element unused;
    if (!parser.parse(bytes.data(), size_t(bytes.size()), false).get(unused))
        return true;
    return isNumberBeyondRange(trimmed(std::string_view(bytes.data(), size_t(bytes.size()))));
}

// Parses bytes that should be UTF-8 JSON text; `utf8` is set false when they are not UTF-8.
JsonReply readUtf8Json(const ReplyBody &body, bool &utf8)
{
    utf8 = true;
    QByteArrayView bytes = body.bytes();
    // A byte order mark before the value is left out (RFC 8259, section 8.1).
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    const std::string_view text = trimmed(std::string_view(bytes.data(), size_t(bytes.size())));
    JsonReply reply{JsonReply::Status::NotJson, {}};
    if (!text.empty() && (text.front() == '[' || text.front() == '{')) {
        switch (DocumentReader().read(bytes, reply.records)) {
        case DocumentReader::Outcome::Array:
            reply.status = JsonReply::Status::Array;
            return reply;
        case DocumentReader::Outcome::Object:
            reply.status = JsonReply::Status::OtherValue;
            return reply;
        case DocumentReader::Outcome::NotJson:
            break;
        }
    } else if (!text.empty() && isJsonScalar(bytes)) {
        reply.status = JsonReply::Status::OtherValue;
        return reply;
    }
    utf8 = bytes.isValidUtf8();
    return reply;
}

JsonReply readUtf8Json(const ReplyBody &body)
{
    bool utf8 = true;
    return readUtf8Json(body, utf8);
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
        return readUtf8Json(ReplyBody(*utf8));
    }
    if (declared == wire::Charset::UsAscii && !wire::isAscii(bytes))
        return {JsonReply::Status::NotInCharset, {}};
    if (declared == wire::Charset::Latin1 && !wire::isAscii(bytes))
        return readUtf8Json(ReplyBody(wire::latin1ToUtf8(bytes)));
    bool utf8 = true;
    JsonReply reply = readUtf8Json(body, utf8);
    if (utf8)
        return reply;
    // Bytes that are not UTF-8: a failure where UTF-8 was named, Latin-1 text where the charset
    // was left to the body.
    if (declared == wire::Charset::Utf8)
        return {JsonReply::Status::NotInCharset, {}};
    return readUtf8Json(ReplyBody(wire::latin1ToUtf8(bytes)));
}

std::optional<RecordArray> parseRecordArray(QByteArrayView utf8)
{
    JsonReply reply = readUtf8Json(ReplyBody(utf8));
    if (reply.status != JsonReply::Status::Array)
        return std::nullopt;
    return std::move(reply.records);
}
