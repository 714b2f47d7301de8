// The plain reading that the client's JSON reader is checked against: Qt's JSON parser, where
// the two agree. They differ where Qt's parser is looser than JSON (looserThanJson), and in one
// thing the client reads otherwise: a number that a record holds where text is expected reads as
// text, as the reply wrote it ("1e999" included), while Qt's parser keeps a number's value only
// and refuses a value beyond a double's range. Header only: the tests and the fuzz targets both
// use it.
#pragma once

#include "core/reply/record_store.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QLocale>
#include <QRegularExpression>
#include <QString>
#include <optional>

namespace json_reference {

// The same JSON text with each U+FEFF inside a string written as the escape \uFEFF. Qt's parser
// drops a U+FEFF that starts a string (its UTF-8 decoding takes it for a byte order mark), while
// JSON keeps it as a character, as the escape does in Qt too. A byte order mark before the value
// stays as it is. UTF-8 sequences hold no quote or backslash bytes, so bytes are walked.
inline QByteArray withFeffEscaped(const QByteArray &utf8)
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
inline std::optional<QJsonValue> parseJsonValue(const QByteArray &text)
{
    const QByteArray utf8 = withFeffEscaped(text);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(utf8, &error);
    if (error.error == QJsonParseError::NoError)
        return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
    // The document parser takes only an array or an object at the top; a scalar is still a
    // JSON text, so read it as the one element of an array, after the byte order mark if any.
    static constexpr QByteArrayView bom("\xEF\xBB\xBF");
    const qsizetype start = utf8.startsWith(bom) ? bom.size() : 0;
    const QJsonDocument wrapped =
        QJsonDocument::fromJson(utf8.first(start) + '[' + utf8.sliced(start) + ']', &error);
    if (error.error != QJsonParseError::NoError || wrapped.array().size() != 1)
        return std::nullopt;
    return wrapped.array().first();
}

// A string's text, or a number written as short as reads the same ("5", "4.5", "-0").
inline QString numberOrText(const QJsonValue &value)
{
    if (!value.isDouble())
        return value.toString();
    // Qt's parser keeps the number only: written back, as short as it reads the same.
    return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
}

// The records of an array that Qt's parser decoded, member by member as the client keeps them;
// a number member is text written from its value (numberOrText).
inline RecordArray records(const QJsonArray &array)
{
    RecordBuilder builder;
    for (const QJsonValue &element : array) {
        builder.addElement(element.isObject());
        const QJsonObject object = element.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            const QByteArray name = it.key().toUtf8();
            const quint16 key = *builder.key(std::string_view(name.constData(), name.size()));
            const QJsonValue value = it.value();
            if (value.isString() || value.isDouble()) {
                const QByteArray text = numberOrText(value).toUtf8();
                builder.addText(key, std::string_view(text.constData(), text.size()));
            } else if (value.isNull()) {
                builder.addNull(key);
            } else {
                builder.addOther(key);
            }
        }
    }
    return builder.finish();
}

// A JSON number, by its grammar.
inline bool isNumber(const QString &token)
{
    static const QRegularExpression number(
        QStringLiteral("^-?(0|[1-9][0-9]*)(\\.[0-9]+)?([eE][+-]?[0-9]+)?$"));
    return number.match(token).hasMatch();
}

// JSON text with every number that Qt's parser refuses for its range (1e999, 1e-999) written
// as 0: what Qt can read of it, the same otherwise. Strings are left as they are.
inline QByteArray inQtRange(const QByteArray &text)
{
    QByteArray out;
    out.reserve(text.size());
    bool inString = false;
    for (qsizetype i = 0; i < text.size();) {
        const char c = text[i];
        if (inString || c == '"') {
            if (inString && c == '\\' && i + 1 < text.size()) {
                out += text.mid(i, 2);
                i += 2;
                continue;
            }
            inString = c == '"' ? !inString : inString;
            out += c;
            ++i;
            continue;
        }
        // A run of number characters, as Qt's parser takes them in (".5" included).
        if (c != '-' && c != '.' && (c < '0' || c > '9')) {
            out += c;
            ++i;
            continue;
        }
        qsizetype end = i + 1;
        while (end < text.size() && ((text[end] >= '0' && text[end] <= '9') ||
                                     QByteArrayView("+-.eE").contains(text[end])))
            ++end;
        const QByteArray token = text.mid(i, end - i);
        bool inRange = false;
        token.toDouble(&inRange);
        out += !inRange && isNumber(QString::fromLatin1(token)) ? QByteArray("0") : token;
        i = end;
    }
    return out;
}

// Whether UTF-8 text holds a form that Qt's parser takes and JSON (RFC 8259) does not: a number
// with nothing on one side of its point ("1.", ".5"), an escape JSON does not have ("\x"), an
// escaped surrogate without its pair ("\ud800"), or a control character left unescaped in a
// string. The client's reader refuses such text: there the two readings do not agree.
inline bool looserThanJson(const QByteArray &text)
{
    const auto hexAt = [&](qsizetype at) {
        bool ok = at + 4 <= text.size();
        const uint unit = ok ? text.mid(at, 4).toUInt(&ok, 16) : 0;
        return ok ? int(unit) : -1;
    };
    bool inString = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const auto c = uchar(text[i]);
        if (!inString) {
            inString = c == '"';
            if (c != '-' && c != '.' && (c < '0' || c > '9'))
                continue;
            qsizetype end = i + 1;
            while (end < text.size() && ((text[end] >= '0' && text[end] <= '9') ||
                                         QByteArrayView("+-.eE").contains(text[end])))
                ++end;
            if (!isNumber(QString::fromLatin1(text.mid(i, end - i))))
                return true;
            i = end - 1;
        } else if (c < 0x20) {
            return true;
        } else if (c == '"') {
            inString = false;
        } else if (c == '\\' && i + 1 < text.size()) {
            const char escaped = text[++i];
            if (!QByteArrayView("\"\\/bfnrtu").contains(escaped))
                return true;
            if (escaped != 'u')
                continue;
            const int unit = hexAt(i + 1);
            i += 4;
            if (unit >= 0xDC00 && unit <= 0xDFFF)
                return true;
            if (unit >= 0xD800 && unit <= 0xDBFF) {
                const int low = text.mid(i + 1, 2) == "\\u" ? hexAt(i + 3) : -1;
                if (low < 0xDC00 || low > 0xDFFF)
                    return true;
                i += 6;
            }
        }
    }
    return false;
}

// The plain reading of UTF-8 text: Qt's parser on what it can read of it (inQtRange), and nothing
// where it is looser than JSON.
inline std::optional<QJsonValue> plainReading(const QByteArray &text)
{
    if (looserThanJson(text))
        return std::nullopt;
    return parseJsonValue(inQtRange(text));
}

// Whether a member's text as the client read it stands for the plain reading's: the same text,
// or the same number written otherwise ("5.0" for 5), or a number beyond a double's range for
// the 0 written in its place.
inline bool sameText(const QString &read, const QString &plain)
{
    if (read == plain)
        return true;
    bool readNumber = false, plainNumber = false;
    const double readValue = read.toDouble(&readNumber);
    const double plainValue = plain.toDouble(&plainNumber);
    if (!plainNumber || !isNumber(read))
        return false;
    return readNumber ? readValue == plainValue : plainValue == 0;
}

inline bool sameText(const std::optional<QString> &read, const std::optional<QString> &plain)
{
    return read.has_value() == plain.has_value() && (!read || sameText(*read, *plain));
}

} // namespace json_reference
