/*
 * Encodes and decodes form bodies, and turns reply bodies into UTF-8. The form half works field by
 * field through appendEncoded and decodeComponent, which are inverses. The reply half starts in
 * replyText: replyCharset asks declaredCharset what the header says and looks at the body only
 * when it names no charset, then the body is checked or converted accordingly. No state is kept
 * between calls.
 */
#include "core/wire/wire.h"

#include <QStringConverter>
#include <QStringDecoder>
#include <QStringView>
#include <array>
#include <cstring>

namespace wire {
namespace {

constexpr char hexDigits[] = "0123456789ABCDEF";

// The bytes a form serializer leaves as they are: ASCII letters, digits and "*-._".
constexpr std::array<bool, 256> makeUnreserved()
{
    std::array<bool, 256> table{};
    for (int c = '0'; c <= '9'; ++c)
        table[c] = true;
    for (int c = 'A'; c <= 'Z'; ++c)
        table[c] = true;
    for (int c = 'a'; c <= 'z'; ++c)
        table[c] = true;
    for (char c : {'*', '-', '.', '_'})
        table[static_cast<unsigned char>(c)] = true;
    return table;
}
constexpr std::array<bool, 256> unreserved = makeUnreserved();

// Works on UTF-8 bytes, not characters, so one character may give several escapes: "é" is C3 A9
// and becomes "%C3%A9".
void appendEncoded(QByteArray &out, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    for (char ch : utf8) {
        // A plain char may be signed, and a byte above 127 would then be a negative index into the
        // table.
        const auto byte = static_cast<unsigned char>(ch);
        if (unreserved[byte]) {
            out.append(ch);
        } else if (byte == ' ') {
            out.append('+');
        } else {
            out.append('%');
            out.append(hexDigits[byte >> 4]);
            out.append(hexDigits[byte & 0xF]);
        }
    }
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Gathers raw bytes first and checks UTF-8 only at the end, because a character can be spread over
// several escapes: "%C3" alone is refused, "%C3%A9" is "é".
std::optional<QString> decodeComponent(QByteArrayView part)
{
    QByteArray bytes;
    bytes.reserve(part.size());
    for (qsizetype i = 0; i < part.size(); ++i) {
        const char c = part[i];
        if (c == '+') {
            bytes.append(' ');
        } else if (c == '%') {
            // Both digits must lie inside `part`: for "%4" the size is 2, and 0 + 2 >= 2 refuses
            // it.
            if (i + 2 >= part.size())
                return std::nullopt;
            const int hi = hexValue(part[i + 1]);
            const int lo = hexValue(part[i + 2]);
            if (hi < 0 || lo < 0)
                return std::nullopt;
            bytes.append(static_cast<char>(hi << 4 | lo));
            i += 2;
        } else {
            bytes.append(c);
        }
    }
    if (!QByteArrayView(bytes).isValidUtf8())
        return std::nullopt;
    return QString::fromUtf8(bytes);
}

bool equalsIgnoringCase(QByteArrayView a, QByteArrayView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool isOneOf(QByteArrayView name, std::initializer_list<const char *> names)
{
    for (const char *candidate : names)
        if (equalsIgnoringCase(name, candidate))
            return true;
    return false;
}

// Media type and charset parameter of a Content-Type header (RFC 9110 syntax; a quoted
// charset value is unquoted). A header that cannot be read has neither.
struct ContentType
{
    // A view into the header that was parsed, valid only as long as those bytes are.
    QByteArrayView mediaType;
    // Owned, since removing quotes and backslashes can make it differ from the header's bytes.
    std::optional<QByteArray> charset;
};

// Walks the parameters with `pos` on the ";" before the next one, or at -1 when none is left. With
// `text/html; charset="utf-8"` it starts at 9, takes the name up to "=", then reads the quoted
// value.
ContentType parseContentType(QByteArrayView header)
{
    ContentType result;
    qsizetype pos = header.indexOf(';');
    result.mediaType = header.first(pos < 0 ? header.size() : pos).trimmed();
    while (pos >= 0) {
        ++pos; // past ';'
        const qsizetype equals = header.indexOf('=', pos);
        const qsizetype semicolon = header.indexOf(';', pos);
        // The next "=" belongs to a later parameter, or there is none; taking it would join two
        // parameters into one name.
        if (equals < 0 || (semicolon >= 0 && semicolon < equals)) {
            pos = semicolon; // a parameter without a value
            continue;
        }
        const QByteArrayView name = header.sliced(pos, equals - pos).trimmed();
        pos = equals + 1;
        while (pos < header.size() && (header[pos] == ' ' || header[pos] == '\t'))
            ++pos;
        QByteArray value;
        if (pos < header.size() && header[pos] == '"') {
            // quoted-string: a backslash escapes the next character
            for (++pos; pos < header.size() && header[pos] != '"'; ++pos) {
                if (header[pos] == '\\' && pos + 1 < header.size())
                    ++pos;
                value.append(header[pos]);
            }
            // Drops a charset found earlier in the header too, so the header counts as naming
            // none.
            if (pos >= header.size())
                return {result.mediaType, std::nullopt}; // unterminated quote
            // Searching from the closing quote keeps a ";" inside the quotes from ending the
            // parameter.
            pos = header.indexOf(';', pos);
        } else {
            const qsizetype end = header.indexOf(';', pos);
            value =
                header.sliced(pos, (end < 0 ? header.size() : end) - pos).trimmed().toByteArray();
            pos = end;
        }
        // The first charset wins; later ones are parsed but ignored.
        if (!result.charset && equalsIgnoringCase(name, "charset"))
            result.charset = std::move(value);
    }
    return result;
}

} // namespace

QByteArray encodeForm(const FormFields &fields)
{
    QByteArray body;
    for (const auto &[name, value] : fields) {
        // Every field adds at least "=", so the body is empty only before the first one, even when
        // names and values are empty.
        if (!body.isEmpty())
            body.append('&');
        appendEncoded(body, name);
        body.append('=');
        appendEncoded(body, value);
    }
    return body;
}

std::optional<FormFields> decodeForm(QByteArrayView body)
{
    FormFields fields;
    // Without this the loop would run once and give one field with an empty name and value.
    if (body.isEmpty())
        return fields;
    qsizetype start = 0;
    // `<=` lets a trailing "&" count as a last, empty pair: "a=1&" gives ("a", "1") and ("", "").
    // The loop ends because `start` becomes size + 1 after the last pair.
    while (start <= body.size()) {
        qsizetype end = body.indexOf('&', start);
        if (end < 0)
            end = body.size();
        const QByteArrayView pair = body.sliced(start, end - start);
        // Only the first "=" separates: "a=b=c" is "a" with the value "b=c".
        const qsizetype equals = pair.indexOf('=');
        auto name = decodeComponent(equals < 0 ? pair : pair.first(equals));
        auto value = decodeComponent(equals < 0 ? QByteArrayView() : pair.sliced(equals + 1));
        if (!name || !value)
            return std::nullopt;
        fields.append({std::move(*name), std::move(*value)});
        start = end + 1;
    }
    return fields;
}

// Names listed here are matched first, and the platform is asked only about the rest. An unknown
// name gives Latin1 rather than nullopt, so the body is not consulted once a charset is named.
std::optional<Charset> declaredCharset(QByteArrayView contentType)
{
    const ContentType parsed = parseContentType(contentType);
    if (!parsed.charset)
        return std::nullopt; // the body decides: UTF-8 when it is valid UTF-8
    const QByteArray name = QByteArrayView(*parsed.charset).trimmed().toByteArray();
    if (isOneOf(name, {"utf-8", "utf8", "csutf8"}))
        return Charset::Utf8;
    if (isOneOf(name, {"us-ascii", "ascii", "us", "iso-ir-6", "ansi_x3.4-1968", "ansi_x3.4-1986",
                       "iso_646.irv:1991", "iso646-us", "ibm367", "cp367", "csascii"}))
        return Charset::UsAscii;
    // Another name, as the platform knows it: its own names for the three above read as those
    // do, and the client's locale ("locale") is no charset of the server's.
    const QStringDecoder decoder(name.constData());
    const std::optional<QStringConverter::Encoding> builtIn =
        QStringConverter::encodingForName(name.constData());
    if (!decoder.isValid() || builtIn == QStringConverter::System)
        return Charset::Latin1;
    // The decoder gives its own name for the charset, so an alias missing from the lists above
    // still reaches the right case.
    const QLatin1StringView known(decoder.name());
    if (known == QLatin1StringView("UTF-8"))
        return Charset::Utf8;
    if (known == QLatin1StringView("US-ASCII"))
        return Charset::UsAscii;
    if (known == QLatin1StringView("ISO-8859-1"))
        return Charset::Latin1;
    return Charset::Named;
}

QByteArray charsetName(QByteArrayView contentType)
{
    const ContentType parsed = parseContentType(contentType);
    return parsed.charset ? QByteArrayView(*parsed.charset).trimmed().toByteArray() : QByteArray();
}

// One decoder serves all the pieces, because it carries a multi-byte sequence cut at a piece's end
// over to the next.
std::optional<QByteArray> namedToUtf8(QByteArrayView name, QByteArrayView bytes)
{
    QStringDecoder decoder(name.toByteArray().constData());
    if (!decoder.isValid())
        return std::nullopt;
    // In pieces, so that no more than one piece is ever held as UTF-16.
    constexpr qsizetype piece = 64 * 1024;
    QByteArray utf8;
    // A first guess at the size; the array grows if the text needs more.
    utf8.reserve(bytes.size() + bytes.size() / 4);
    for (qsizetype at = 0; at < bytes.size(); at += piece)
        utf8 += QString(decoder.decode(bytes.sliced(at, qMin(piece, bytes.size() - at)))).toUtf8();
    // The decoder keeps a sequence that the bytes leave unfinished, and says nothing of it. A
    // newline after the last byte, white space to JSON, ends such a sequence as an error; after
    // a finished one it is a newline, and goes again.
    const qsizetype decoded = utf8.size();
    utf8 += QString(decoder.decode(QByteArrayView("\n"))).toUtf8();
    // The decoder remembers errors from earlier calls, so this one check covers every piece as
    // well as the newline.
    if (decoder.hasError())
        return std::nullopt;
    if (QByteArrayView(utf8).sliced(decoded) == "\n")
        utf8.truncate(decoded);
    return utf8;
}

Charset replyCharset(QByteArrayView contentType, QByteArrayView body)
{
    if (const std::optional<Charset> declared = declaredCharset(contentType))
        return *declared;
    return body.isValidUtf8() ? Charset::Utf8 : Charset::Latin1;
}

// Without a declared charset this cannot fail: the body is either valid UTF-8 or read as Latin-1,
// where every byte is a character. Only a charset named by the header can lead to nullopt.
std::optional<QByteArray> replyText(QByteArrayView contentType, const QByteArray &body)
{
    switch (replyCharset(contentType, body)) {
    case Charset::Utf8:
        if (!body.isValidUtf8())
            return std::nullopt;
        return body;
    case Charset::UsAscii:
        if (!isAscii(body))
            return std::nullopt;
        return body;
    case Charset::Latin1:
        // ASCII bytes are the same in Latin-1 and UTF-8, so such a body needs no conversion.
        if (isAscii(body))
            return body;
        return latin1ToUtf8(body);
    case Charset::Named:
        return namedToUtf8(charsetName(contentType), body);
    }
    return std::nullopt;
}

// ORs bytes together, so a high bit set in any of them survives to the test. For 100 bytes, one
// block of 64 goes through the words and the other 36 through the tail loop. Empty input is ASCII.
bool isAscii(QByteArrayView bytes)
{
    // 64 bytes at a time, as eight-byte words, with no early exit inside a block so that the
    // loop vectorises.
    constexpr qsizetype block = 64;
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.data());
    qsizetype i = 0;
    for (; i + block <= bytes.size(); i += block) {
        quint64 high = 0;
        for (qsizetype j = 0; j < block; j += 8) {
            quint64 word;
            // memcpy because `data` need not be aligned for a quint64.
            std::memcpy(&word, data + i + j, 8);
            high |= word;
        }
        // The mask is the top bit of each of the eight bytes, so the byte order of the machine
        // does not matter.
        if (high & 0x8080808080808080u)
            return false;
    }
    unsigned char rest = 0;
    for (; i < bytes.size(); ++i)
        rest |= data[i];
    return rest < 0x80;
}

// Allocates for the worst case, two bytes for each one, and cuts the rest off at the end. A byte
// from 0x80 up is split into its top two and low six bits: 0xE9 gives 0xC0 | 3 = 0xC3 and 0x80 |
// 0x29 = 0xA9.
QByteArray latin1ToUtf8(QByteArrayView latin1)
{
    QByteArray utf8(latin1.size() * 2, Qt::Uninitialized);
    char *out = utf8.data();
    for (char c : latin1) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            *out++ = c;
        } else {
            *out++ = char(0xC0 | byte >> 6);
            *out++ = char(0x80 | (byte & 0x3F));
        }
    }
    utf8.truncate(out - utf8.constData());
    return utf8;
}

} // namespace wire
