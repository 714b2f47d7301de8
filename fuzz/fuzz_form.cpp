// Form bodies: decoding any bytes never crashes and what it accepts encodes back to a body that
// decodes to the same fields; any names and values, encoded and decoded, come back unchanged.
//
// Input: a body to decode; the same bytes cut at every 0xFF byte (never part of UTF-8 text)
// also give the names and values, alternately, of the fields to encode.
#include "check.h"
#include "core/wire/wire.h"

#include <cstddef>
#include <cstdint>

namespace {

bool isFormByte(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '*' ||
           c == '-' || c == '.' || c == '_' || c == '%' || c == '+' || c == '=' || c == '&';
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView input(data, qsizetype(size));

    if (const std::optional<wire::FormFields> decoded = wire::decodeForm(input)) {
        const std::optional<wire::FormFields> again = wire::decodeForm(wire::encodeForm(*decoded));
        FUZZ_CHECK(again && *again == *decoded);
    }

    wire::FormFields fields;
    const QList<QByteArray> pieces = input.toByteArray().split('\xff');
    for (qsizetype i = 0; i < pieces.size(); i += 2)
        fields.append({QString::fromUtf8(pieces[i]),
                       i + 1 < pieces.size() ? QString::fromUtf8(pieces[i + 1]) : QString()});
    const QByteArray body = wire::encodeForm(fields);
    for (char c : body)
        FUZZ_CHECK(isFormByte(c));
    const std::optional<wire::FormFields> decoded = wire::decodeForm(body);
    FUZZ_CHECK(decoded && *decoded == fields);
    return 0;
}
