// The wire format of the test server: form-encoded request bodies and the decoding of
// reply bodies into JSON text. Pure functions, no I/O, so that tests and fuzzers call them
// directly.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <optional>
#include <utility>

namespace wire {

// Form fields in the order they are sent: (name, value).
using FormFields = QList<std::pair<QString, QString>>;

// Content-Type of every form body the client sends.
inline constexpr char formContentType[] = "application/x-www-form-urlencoded; charset=utf-8";

// application/x-www-form-urlencoded: names and values as UTF-8, percent-encoded as URL query
// components with a space written as "+", pairs joined by "&". An empty value is `name=`.
QByteArray encodeForm(const FormFields &fields);

// The inverse of encodeForm. Strict: a malformed escape ("%4", "%zz") or a name or value that
// is not valid UTF-8 rejects the whole body. A pair without "=" has an empty value; an empty
// body has no fields.
std::optional<FormFields> decodeForm(QByteArrayView body);

enum class Charset {
    Utf8,
    UsAscii,
    Latin1,
    Named, // another charset the platform knows by the name the header gives (charsetName)
};

// The character set that the Content-Type header alone chooses for a reply body (see
// replyCharset); nullopt when the header names no charset, and the body's charset depends on
// the body.
std::optional<Charset> declaredCharset(QByteArrayView contentType);

// The character set a reply body is decoded with, chosen from its Content-Type header:
// a charset parameter naming UTF-8 or US-ASCII selects it; a name of another charset that the
// platform decodes (Qt's QStringDecoder: windows-1251, KOI8-R, ... where Qt has ICU) selects
// that one, Named; Latin-1 or a name the platform does not know selects Latin-1. Without a
// charset parameter, whatever the media type (a school's PHP script sends its JSON as text/html
// as often as not), the body is UTF-8 when it is valid UTF-8, Latin-1 otherwise: a JSON text
// between systems is UTF-8.
Charset replyCharset(QByteArrayView contentType, QByteArrayView body);

// The charset parameter of the Content-Type header, unquoted and trimmed; empty when there is
// none.
QByteArray charsetName(QByteArrayView contentType);

// `bytes` in the charset the platform knows as `name` (one that replyCharset takes for Named),
// as UTF-8; nullopt when the name is not known, or a byte is not valid in the charset or stands
// for no character in it.
std::optional<QByteArray> namedToUtf8(QByteArrayView name, QByteArrayView bytes);

// The reply body as UTF-8 text, ready for the JSON parser; nullopt when the body is not valid in
// its charset (bytes that are not UTF-8 under UTF-8, bytes above 127 under US-ASCII, bytes that
// stand for no character in a Named charset). A UTF-8 or ASCII body is returned without a copy.
std::optional<QByteArray> replyText(QByteArrayView contentType, const QByteArray &body);

// Whether every byte is below 128.
bool isAscii(QByteArrayView bytes);

// Latin-1 text as UTF-8.
QByteArray latin1ToUtf8(QByteArrayView latin1);

} // namespace wire
