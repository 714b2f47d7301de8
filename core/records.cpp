#include "core/records.h"

#include "core/wire.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <array>
#include <cstring>
#include <limits>
#include <simdjson.h>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

static_assert(jsonReadPadding >= simdjson::SIMDJSON_PADDING);

namespace ondemand = simdjson::ondemand;
using simdjson::error_code;

// The elements of a record array. Every member of every object is a slot: its name (an index
// into `keys`) and where its text starts in `text`; it ends where the next slot starts. An
// element that is not an object is one slot marked so.
struct RecordArray::Data
{
    static constexpr quint32 kindShift = 29;
    static constexpr quint32 keyMask = (1u << kindShift) - 1;
    static constexpr quint32 maxKeys = keyMask; // one past the largest key index
    enum SlotKind : quint32 { TextSlot = 0, NullSlot = 1, OtherSlot = 2, NotAnObjectSlot = 3 };

    struct Slot
    {
        quint32 key; // key index | SlotKind << kindShift
        quint32 start;
    };

    std::vector<quint32> firstSlot; // per element, then one past the last slot
    std::vector<Slot> entries;      // then one whose start is the end of `text`
    std::vector<std::string> keys;
    std::string text;
};

namespace {

using Data = RecordArray::Data;

// Bytes allocated after the end of `bytes` (reading the pointer does not detach).
qsizetype spareCapacity(const QByteArray &bytes)
{
    return const_cast<QByteArray &>(bytes).data_ptr().freeSpaceAtEnd();
}

// Qt's parser reads a number with QByteArray::toDouble and refuses what that refuses (a value
// too small for a double, for instance); the reader here refuses the same.
bool qtAcceptsNumber(std::string_view token)
{
    bool ok = false;
    QByteArray::fromRawData(token.data(), qsizetype(token.size())).toDouble(&ok);
    return ok;
}

std::string_view trimEnd(std::string_view token)
{
    while (!token.empty() && (token.back() == ' ' || token.back() == '\t' || token.back() == '\n' ||
                              token.back() == '\r'))
        token.remove_suffix(1);
    return token;
}

// Adds one element after another to a Data. Member names repeat from record to record in the
// same order, so each is first compared with the name at its place in the previous object.
class Builder
{
public:
    explicit Builder(qsizetype textCapacity)
    {
        d_->text.reserve(size_t(textCapacity));
        // A guess that lets a typical reply fill the vectors without growing them more than once.
        d_->firstSlot.reserve(size_t(textCapacity / 128 + 1));
        d_->entries.reserve(size_t(textCapacity / 32 + 1));
    }

    void startElement() { d_->firstSlot.push_back(quint32(d_->entries.size())); }
    void notAnObject() { addSlot(Data::NotAnObjectSlot << Data::kindShift); }
    void startObject() { position_ = 0; }

    // The index of a clean name (no escapes) whose raw bytes start at `raw`, if it is the one at
    // this place in the previous object; -1 otherwise. `end` bounds the readable bytes.
    qint64 repeatedKey(const char *raw, const char *end) const
    {
        if (position_ >= previousKeys_.size())
            return -1;
        const quint32 key = previousKeys_[position_];
        if (!cleanKey_[key])
            return -1;
        const std::string &name = d_->keys[key];
        if (qint64(name.size()) >= end - raw || std::memcmp(raw, name.data(), name.size()) != 0 ||
            raw[name.size()] != '"')
            return -1;
        return key;
    }

    bool addMember(quint32 key, Data::SlotKind kind, std::string_view value = {})
    {
        if (position_ < previousKeys_.size())
            previousKeys_[position_] = key;
        else
            previousKeys_.push_back(key);
        ++position_;
        return addSlot(key | kind << Data::kindShift, value);
    }

    // The index of name `name` (unescaped), added if new; -1 when there are too many names.
    qint64 keyIndex(std::string_view name)
    {
        const auto found = index_.find(std::string(name));
        if (found != index_.end())
            return found->second;
        if (d_->keys.size() >= Data::maxKeys)
            return -1;
        const auto key = quint32(d_->keys.size());
        d_->keys.emplace_back(name);
        cleanKey_.push_back(name.find_first_of("\\\"") == std::string_view::npos);
        index_.emplace(name, key);
        return key;
    }

    bool addSlot(quint32 key, std::string_view value = {})
    {
        if (d_->text.size() + value.size() > std::numeric_limits<quint32>::max() ||
            d_->entries.size() >= std::numeric_limits<quint32>::max())
            return false;
        d_->entries.push_back({key, quint32(d_->text.size())});
        d_->text.append(value);
        return true;
    }

    std::shared_ptr<const Data> finish()
    {
        d_->firstSlot.push_back(quint32(d_->entries.size()));
        d_->entries.push_back({0, quint32(d_->text.size())});
        return std::move(d_);
    }

private:
    std::shared_ptr<Data> d_ = std::make_shared<Data>();
    std::unordered_map<std::string, quint32> index_;
    std::vector<bool> cleanKey_;
    std::vector<quint32> previousKeys_;
    size_t position_ = 0;
};

} // namespace

// Reads one JSON text with simdjson's On-Demand parser, checking every value as thoroughly as a
// full parse does. Whatever it cannot vouch for (invalid JSON, or forms that Qt's parser reads
// differently) it leaves to Qt's parser, so that the outcome is always the one Qt gives.
struct JsonReader
{
    enum class Outcome { Array, OtherValue, NotUtf8, Undecided };

    // Qt refuses documents nested deeper than this.
    static constexpr int maxDepth = 1024;

    ondemand::parser &parser;
    const char *end = nullptr; // one past the last byte of the text
    Builder *builder = nullptr;

    static ondemand::parser &threadParser()
    {
        // Kept between replies: its buffers are sized for the largest reply read so far.
        thread_local ondemand::parser parser;
        return parser;
    }

    // `text` must have jsonReadPadding spare bytes of capacity.
    Outcome read(const QByteArray &text, RecordArray &records)
    {
        end = text.constData() + text.size();
        ondemand::document doc;
        error_code error = parser
                               .iterate(text.constData(), size_t(text.size()),
                                        size_t(text.size() + spareCapacity(text)))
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
        Builder elements(text.size());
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
        records = RecordArray(elements.finish());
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
        case ondemand::json_type::number: {
            const std::string_view token = trimEnd(value.raw_json_token());
            ondemand::number unused;
            return !value.get_number().get(unused) && qtAcceptsNumber(token);
        }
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

namespace {

// Qt's reading of UTF-8 text: one JSON value, a scalar included.
std::optional<QJsonValue> qtParse(const QByteArray &utf8)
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

struct Reading
{
    bool utf8 = true; // false: the bytes are not UTF-8, nothing was parsed
    JsonReply reply;
};

// Parses bytes that should be UTF-8 JSON text.
Reading readUtf8Json(const QByteArray &bytes)
{
    Reading result;
    const bool padded = spareCapacity(bytes) > jsonReadPadding;
    QByteArray copy;
    if (!padded) {
        copy = QByteArray(bytes.constData(), bytes.size());
        reserveJsonPadding(copy);
    }
    const QByteArray &text = padded ? bytes : copy;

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
    if (!QByteArrayView(bytes).isValidUtf8()) {
        result.utf8 = false;
        return result;
    }
    const std::optional<QJsonValue> value = qtParse(bytes);
    if (!value)
        result.reply.status = JsonReply::Status::NotJson;
    else if (value->isArray())
        result.reply = {JsonReply::Status::Array, RecordArray::fromJson(value->toArray())};
    else
        result.reply.status = JsonReply::Status::OtherValue;
    return result;
}

} // namespace

void reserveJsonPadding(QByteArray &body)
{
    // A shared body is copied here, with the room, rather than by the write below.
    if (!body.isDetached() || spareCapacity(body) <= jsonReadPadding)
        body.reserve(body.size() + jsonReadPadding + 1);
    // The reader loads these bytes without using them; zeroed, they are defined.
    std::memset(body.data() + body.size(), 0, jsonReadPadding);
}

JsonReply readJsonReply(QByteArrayView contentType, const QByteArray &body)
{
    const std::optional<wire::Charset> declared = wire::declaredCharset(contentType);
    if (declared == wire::Charset::UsAscii && !wire::isAscii(body))
        return {JsonReply::Status::NotInCharset, {}};
    if (declared == wire::Charset::Latin1 && !wire::isAscii(body))
        return readUtf8Json(wire::latin1ToUtf8(body)).reply;
    Reading reading = readUtf8Json(body);
    if (reading.utf8)
        return std::move(reading.reply);
    // Bytes that are not UTF-8: a failure where UTF-8 was named, Latin-1 text where the charset
    // was left to the body.
    if (declared == wire::Charset::Utf8)
        return {JsonReply::Status::NotInCharset, {}};
    return readUtf8Json(wire::latin1ToUtf8(body)).reply;
}

std::optional<RecordArray> parseRecordArray(const QByteArray &utf8)
{
    Reading reading = readUtf8Json(utf8);
    if (reading.reply.status != JsonReply::Status::Array)
        return std::nullopt;
    return std::move(reading.reply.records);
}

std::optional<QJsonValue> parseJsonValue(const QByteArray &utf8)
{
    return qtParse(utf8);
}

// --- RecordArray ---------------------------------------------------------------------------

RecordArray RecordArray::fromJson(const QJsonArray &array)
{
    Builder builder(0);
    for (const QJsonValue &element : array) {
        builder.startElement();
        if (!element.isObject()) {
            builder.notAnObject();
            continue;
        }
        builder.startObject();
        const QJsonObject object = element.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            const qint64 key = builder.keyIndex(it.key().toStdString());
            const QJsonValue value = it.value();
            bool added = false;
            if (key >= 0 && value.isString())
                added =
                    builder.addMember(quint32(key), Data::TextSlot, value.toString().toStdString());
            else if (key >= 0)
                added = builder.addMember(quint32(key),
                                          value.isNull() ? Data::NullSlot : Data::OtherSlot);
            if (!added)
                return {}; // beyond what a reply can hold
        }
    }
    return RecordArray(builder.finish());
}

qsizetype RecordArray::size() const
{
    return d_ ? qsizetype(d_->firstSlot.size()) - 1 : 0;
}

int RecordArray::keyId(QLatin1StringView key) const
{
    if (!d_)
        return -1;
    const QByteArray utf8 = QString(key).toUtf8();
    const std::string_view name(utf8.constData(), size_t(utf8.size()));
    for (size_t i = 0; i < d_->keys.size(); ++i)
        if (d_->keys[i] == name)
            return int(i);
    return -1;
}

RecordArray::Member RecordArray::member(qsizetype index, int keyId) const
{
    if (index < 0 || index >= size())
        return {Kind::NotAnObject, {}};
    const Data::Slot *slot = d_->entries.data() + d_->firstSlot[size_t(index)];
    const Data::Slot *last = d_->entries.data() + d_->firstSlot[size_t(index) + 1];
    if (slot != last && slot->key >> Data::kindShift == Data::NotAnObjectSlot)
        return {Kind::NotAnObject, {}};
    const Data::Slot *found = nullptr;
    for (; slot != last; ++slot)
        if ((slot->key & Data::keyMask) == quint32(keyId))
            found = slot;
    if (!found || keyId < 0)
        return {Kind::Missing, {}};
    switch (found->key >> Data::kindShift) {
    case Data::TextSlot:
        return {Kind::Text, QByteArrayView(d_->text.data() + found->start,
                                           qsizetype(found[1].start - found->start))};
    case Data::NullSlot:
        return {Kind::Null, {}};
    default:
        return {Kind::Other, {}};
    }
}

std::optional<QString> RecordArray::text(qsizetype index, QLatin1StringView key) const
{
    const Member value = member(index, keyId(key));
    switch (value.kind) {
    case Kind::Missing:
    case Kind::Null:
        return QStringLiteral("0");
    case Kind::Text:
        return QString::fromUtf8(value.utf8);
    case Kind::NotAnObject:
    case Kind::Other:
        break;
    }
    return std::nullopt;
}

// --- questions -----------------------------------------------------------------------------

QStringList splitList(const QString &text)
{
    return text.split(QStringLiteral(", "), Qt::KeepEmptyParts);
}

namespace {

// The seven members of a question record, in the order Question takes them apart.
constexpr QLatin1StringView questionKeys[7] = {
    QLatin1StringView("correctAnswer"), QLatin1StringView("answers"),
    QLatin1StringView("comparable"),    QLatin1StringView("comparableTo"),
    QLatin1StringView("question"),      QLatin1StringView("score"),
    QLatin1StringView("type")};

Question makeQuestion(const QString (&members)[7])
{
    return Question{.type = members[6],
                    .question = members[4],
                    .score = members[5],
                    .answers = splitList(members[1]),
                    .correctAnswer = splitList(members[0]),
                    .comparable = splitList(members[2]),
                    .comparableTo = splitList(members[3])};
}

} // namespace

bool appendQuestions(const QJsonArray &data, QList<Question> &out)
{
    out.reserve(out.size() + data.size());
    for (const QJsonValue &element : data) {
        if (!element.isObject())
            return false;
        const QJsonObject record = element.toObject();
        QString members[7];
        for (int i = 0; i < 7; ++i) {
            const QJsonValue member = record.value(questionKeys[i]);
            if (!member.isString())
                return false;
            members[i] = member.toString();
        }
        out.append(makeQuestion(members));
    }
    return true;
}

namespace {

// UTF-8 as UTF-16 at `out`; returns the end. The reader has checked that the text is UTF-8;
// any byte that is not still stays in bounds and comes out as U+FFFD. Never more units than
// bytes. (QStringDecoder::appendToBuffer would do, but on question texts, short runs of
// Cyrillic, it doubles the time of a rebuild: 3.8 ms against 1.9 ms for 10,000 questions.)
char16_t *decodeUtf8(const char *in, const char *end, char16_t *out)
{
    while (in < end) {
        if (end - in >= 8) {
            quint64 word;
            std::memcpy(&word, in, 8);
            if (!(word & 0x8080808080808080u)) {
                for (int i = 0; i < 8; ++i)
                    *out++ = char16_t(in[i]);
                in += 8;
                continue;
            }
        }
        const auto lead = static_cast<unsigned char>(*in);
        const auto next = [in](int i) {
            return char16_t(static_cast<unsigned char>(in[i]) & 0x3F);
        };
        if (lead < 0x80) {
            *out++ = lead;
            in += 1;
        } else if (lead >= 0xC2 && lead < 0xE0 && end - in >= 2) {
            // A run of two-byte characters (a word in Cyrillic, say): four at a time while eight
            // bytes are four lead and continuation pairs, then one by one.
            if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
                quint64 word;
                while (end - in >= 8 && (std::memcpy(&word, in, 8),
                                         (word & 0xC0E0C0E0C0E0C0E0u) == 0x80C080C080C080C0u)) {
                    const quint64 units =
                        (word & 0x001F001F001F001Fu) << 6 | (word >> 8 & 0x003F003F003F003Fu);
                    std::memcpy(out, &units, 8);
                    out += 4;
                    in += 8;
                }
                if (end - in < 2 || static_cast<unsigned char>(in[0]) < 0xC2 ||
                    static_cast<unsigned char>(in[0]) >= 0xE0)
                    continue;
            }
            do {
                *out++ = char16_t((static_cast<unsigned char>(in[0]) & 0x1F) << 6 |
                                  (static_cast<unsigned char>(in[1]) & 0x3F));
                in += 2;
            } while (end - in >= 2 && static_cast<unsigned char>(in[0]) >= 0xC2 &&
                     static_cast<unsigned char>(in[0]) < 0xE0);
        } else if (lead >= 0xE0 && lead < 0xF0 && end - in >= 3) {
            *out++ = char16_t((lead & 0x0F) << 12 | next(1) << 6 | next(2));
            in += 3;
        } else if (lead >= 0xF0 && lead < 0xF5 && end - in >= 4) {
            const char32_t point =
                char32_t(lead & 0x07) << 18 | char32_t(next(1)) << 12 | next(2) << 6 | next(3);
            *out++ = char16_t(0xD800 + ((point - 0x10000) >> 10));
            *out++ = char16_t(0xDC00 + ((point - 0x10000) & 0x3FF));
            in += 4;
        } else {
            *out++ = u'\xFFFD';
            in += 1;
        }
    }
    return out;
}

} // namespace

// Texts decoded into one shared UTF-16 block: each QString of a rebuilt question list is a
// view into it that holds a reference, so ten thousand questions cost one block instead of a
// hundred thousand small strings. The block is sized for every text it can get, so it never
// moves once views exist, and each text in it is followed by a '\0', as every QString's data
// is. A view that is changed later detaches like any shared QString.
class QuestionBuilder::TextBlock
{
public:
    explicit TextBlock(qsizetype capacity) : block_(capacity, Qt::Uninitialized)
    {
        next_ = reinterpret_cast<char16_t *>(block_.data());
        end_ = next_ + capacity;
        // Each view holds a reference to the block. They are taken at once for as many views as
        // the block can hold (each takes at least its '\0'), and the ones left over are given
        // back at the end: one atomic operation for the block instead of one per string.
        if (QArrayData *header = block_.data_ptr().d_ptr();
            header && capacity < std::numeric_limits<int>::max() / 2) {
            advance_ = int(capacity);
            header->ref_.fetchAndAddRelaxed(advance_);
        }
    }
    ~TextBlock()
    {
        if (advance_ > views_)
            block_.data_ptr().d_ptr()->ref_.fetchAndSubRelaxed(advance_ - views_);
    }
    TextBlock(const TextBlock &) = delete;
    TextBlock &operator=(const TextBlock &) = delete;

    QString add(QByteArrayView utf8)
    {
        Q_ASSERT(end_ - next_ > utf8.size());
        char16_t *start = next_;
        next_ = decodeUtf8(utf8.data(), utf8.data() + utf8.size(), next_);
        const qsizetype size = next_ - start;
        *next_++ = u'\0';
        QString::DataPointer &block = block_.data_ptr();
        if (views_++ >= advance_)
            block.ref();
        return QString(QString::DataPointer(block.d_ptr(), start, size));
    }

    QStringList addList(QByteArrayView text);

private:
    QString block_;
    char16_t *next_;
    char16_t *end_;
    int advance_ = 0; // references taken in advance
    int views_ = 0;
};

// Where the next ", " starts in `text` at or after `from`; -1 when there is none.
qsizetype nextSeparator(QByteArrayView text, qsizetype from)
{
    for (qsizetype i = from; i + 1 < text.size(); ++i)
        if (text[i] == ',' && text[i + 1] == ' ')
            return i;
    return -1;
}

// Cuts a list sent as text as splitList does, at every ", ", left to right, and makes each
// piece a string of the block.
QStringList QuestionBuilder::TextBlock::addList(QByteArrayView text)
{
    // Most lists are empty texts (no answers to choose from, nothing to match): they share one
    // that points at static data, which copies and goes away without touching a counter.
    static const QString emptyItem = QStringLiteral("");
    static const QStringList emptyText(QArrayDataPointer<QString>::fromRawData(&emptyItem, 1));
    if (text.isEmpty())
        return emptyText;
    // The separators, in one pass; a list with more pieces than this is cut in a second one.
    constexpr qsizetype known = 16;
    qsizetype separators[known];
    qsizetype count = 0;
    for (qsizetype at = nextSeparator(text, 0); at >= 0; at = nextSeparator(text, at + 2))
        if (count++ < known)
            separators[count - 1] = at;
    QStringList pieces;
    pieces.reserve(count + 1);
    qsizetype start = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype at = i < known ? separators[i] : nextSeparator(text, start);
        pieces.append(add(text.sliced(start, at - start)));
        start = at + 2;
    }
    pieces.append(add(text.sliced(start)));
    return pieces;
}

QuestionBuilder::QuestionBuilder(const RecordArray &data) : data_(data)
{
    if (!data_.d_)
        return;
    // Every text of the reply fits: no more UTF-16 units than UTF-8 bytes, and a '\0' after
    // each text and after each piece a ", " cuts off, of which a text of n bytes has at most n/2.
    // Only what is written takes memory.
    const qsizetype text = qsizetype(data_.d_->text.size());
    block_ = std::make_unique<TextBlock>(text + text / 2 + qsizetype(data_.d_->entries.size()));
}

QuestionBuilder::~QuestionBuilder() = default;

bool QuestionBuilder::appendTo(QList<Question> &out)
{
    if (data_.size() == 0)
        return true;
    const Data &d = *data_.d_;
    TextBlock &block = *block_;
    // Which of the seven members each name is, if any.
    std::vector<qint8> fieldOf(d.keys.size(), -1);
    for (int i = 0; i < 7; ++i)
        if (const int key = data_.keyId(questionKeys[i]); key >= 0)
            fieldOf[size_t(key)] = qint8(i);
    const QByteArrayView allText(d.text.data(), qsizetype(d.text.size()));

    // The three type codes are shared, not copied.
    static const QString typeCodes[] = {QStringLiteral("wr"), QStringLiteral("ch"),
                                        QStringLiteral("co")};
    out.reserve(out.size() + data_.size());
    for (qsizetype index = 0; index < data_.size(); ++index) {
        const Data::Slot *slot = d.entries.data() + d.firstSlot[size_t(index)];
        const Data::Slot *last = d.entries.data() + d.firstSlot[size_t(index) + 1];
        const Data::Slot *fields[7] = {};
        for (; slot != last; ++slot) {
            const quint32 key = slot->key & Data::keyMask;
            if (slot->key >> Data::kindShift != Data::NotAnObjectSlot && fieldOf[key] >= 0)
                fields[fieldOf[key]] = slot; // the last one of a name counts
        }
        QByteArrayView texts[7];
        for (int i = 0; i < 7; ++i) {
            if (!fields[i] || fields[i]->key >> Data::kindShift != Data::TextSlot)
                return false;
            texts[i] = allText.sliced(fields[i]->start, fields[i][1].start - fields[i]->start);
        }
        QString type;
        for (const QString &code : typeCodes)
            if (texts[6].size() == 2 && texts[6][0] == code[0] && texts[6][1] == code[1])
                type = code;
        Question &question = out.emplaceBack();
        question.type = type.isNull() ? block.add(texts[6]) : type;
        question.question = block.add(texts[4]);
        question.score = block.add(texts[5]);
        question.answers = block.addList(texts[1]);
        question.correctAnswer = block.addList(texts[0]);
        question.comparable = block.addList(texts[2]);
        question.comparableTo = block.addList(texts[3]);
    }
    return true;
}

bool appendQuestions(const RecordArray &data, QList<Question> &out)
{
    return QuestionBuilder(data).appendTo(out);
}
