// The plain reading that the client's JSON reader is checked against: Qt's JSON parser, but for
// the one thing the client reads otherwise. A number that a record holds where text is expected
// reads as text, as the reply wrote it ("1e999" included); Qt's parser keeps a number's value
// only, and refuses a value beyond a double's range. Header only: the tests and the fuzz targets
// both use it.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QRegularExpression>
#include <QString>
#include <optional>

namespace json_reference {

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
