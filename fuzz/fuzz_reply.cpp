// Reply decoding as the grades and tests screens read a reply: the Content-Type header and the
// body become UTF-8 text, the text a JSON array, and each member a card shows is read.
//
// Input: the Content-Type value, a newline, then the body bytes (no newline: all body, no header).
#include "check.h"
#include "core/records.h"
#include "core/wire.h"

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView input(data, qsizetype(size));
    const qsizetype newline = input.indexOf('\n');
    const QByteArrayView contentType = newline < 0 ? QByteArrayView() : input.first(newline);
    const QByteArray body = (newline < 0 ? input : input.sliced(newline + 1)).toByteArray();

    const std::optional<QByteArray> text = wire::replyText(contentType, body);
    const wire::Charset charset = wire::replyCharset(contentType, body);
    if (!text) {
        // Only a charset that can be broken fails, and only on bytes outside it.
        FUZZ_CHECK(charset != wire::Charset::Latin1);
        return 0;
    }
    FUZZ_CHECK(QByteArrayView(*text).isValidUtf8());
    if (charset == wire::Charset::Latin1)
        FUZZ_CHECK(QString::fromUtf8(*text).toLatin1() == body); // nothing lost in decoding
    else
        FUZZ_CHECK(*text == body);

    const std::optional<RecordArray> records = parseRecordArray(*text);
    if (!records)
        return 0;
    static constexpr QLatin1StringView keys[] = {
        QLatin1StringView("user"),  QLatin1StringView("class"),     QLatin1StringView("testName"),
        QLatin1StringView("grade"), QLatin1StringView("tableName"), QLatin1StringView("author")};
    for (qsizetype i = 0; i < records->size(); ++i) {
        for (QLatin1StringView key : keys) {
            const std::optional<QString> member = records->text(i, key);
            FUZZ_CHECK(!member || !member->isNull());
        }
    }
    return 0;
}
