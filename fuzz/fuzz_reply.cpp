// Reply decoding as the grades and tests screens read a reply: the Content-Type header and the
// body go through readJsonReply, and each member a card shows is read. The outcome must be the
// one of the plain reading it stands for: wire::replyText, then Qt's JSON parser as
// parseJsonValue runs it (with a U+FEFF that starts a string kept, as JSON has it, where Qt
// alone drops it), a record's number read as text (tests/support/json_reference.h).
//
// Input: the Content-Type value, a newline, then the body bytes (no newline: all body, no header).
#include "check.h"
#include "core/reply/reply_reader.h"
#include "core/wire/wire.h"
#include "tests/support/json_reference.h"

#include <QByteArray>
#include <QJsonArray>
#include <QString>
#include <cstddef>
#include <cstdint>

namespace {

const QLatin1StringView keys[] = {
    QLatin1StringView("user"),          QLatin1StringView("class"),
    QLatin1StringView("testName"),      QLatin1StringView("grade"),
    QLatin1StringView("tableName"),     QLatin1StringView("author"),
    QLatin1StringView("question"),      QLatin1StringView("type"),
    QLatin1StringView("score"),         QLatin1StringView("answers"),
    QLatin1StringView("correctAnswer"), QLatin1StringView("comparable"),
    QLatin1StringView("comparableTo"),  QLatin1StringView("")};

// The plain reading: the text in its charset, then Qt's parser (with the numbers it refuses for
// their range written as 0: the client reads a record's number as text).
JsonReply plainReading(QByteArrayView contentType, const QByteArray &body, bool *rangeOnly)
{
    const std::optional<QByteArray> text = wire::replyText(contentType, body);
    if (!text)
        return {JsonReply::Status::NotInCharset, {}};
    FUZZ_CHECK(QByteArrayView(*text).isValidUtf8());
    const wire::Charset charset = wire::replyCharset(contentType, body);
    if (charset == wire::Charset::Latin1)
        FUZZ_CHECK(QString::fromUtf8(*text).toLatin1() == body); // nothing lost in decoding
    else if (charset != wire::Charset::Named)
        FUZZ_CHECK(*text == body);
    const std::optional<QJsonValue> value = parseJsonValue(json_reference::inQtRange(*text));
    if (!value)
        return {JsonReply::Status::NotJson, {}};
    // JSON only with a number beyond a double's range: what the fast reader cannot vouch for
    // (forms that Qt's parser takes beyond the grammar), Qt's parser reads, and refuses.
    if (rangeOnly)
        *rangeOnly = !parseJsonValue(*text);
    if (!value->isArray())
        return {JsonReply::Status::OtherValue, {}};
    return {JsonReply::Status::Array, RecordArray::fromJson(value->toArray())};
}

void checkSame(const JsonReply &read, const JsonReply &expected)
{
    FUZZ_CHECK(read.status == expected.status);
    if (read.status != JsonReply::Status::Array)
        return;
    FUZZ_CHECK(read.records.size() == expected.records.size());
    for (qsizetype i = 0; i < read.records.size(); ++i)
        for (QLatin1StringView key : keys)
            FUZZ_CHECK(
                json_reference::sameText(read.records.text(i, key), expected.records.text(i, key)));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView input(data, qsizetype(size));
    const qsizetype newline = input.indexOf('\n');
    const QByteArrayView contentType = newline < 0 ? QByteArrayView() : input.first(newline);
    const QByteArrayView bodyBytes = newline < 0 ? input : input.sliced(newline + 1);

    bool rangeOnly = false;
    const JsonReply expected = plainReading(contentType, bodyBytes.toByteArray(), &rangeOnly);
    // The body as it arrives from the network, in pieces.
    ReplyBody body;
    for (qsizetype at = 0; at < bodyBytes.size(); at += 1000)
        body.append(bodyBytes.sliced(at, qMin<qsizetype>(1000, bodyBytes.size() - at)));
    const JsonReply read = readJsonReply(contentType, body);
    if (rangeOnly && read.status == JsonReply::Status::NotJson)
        return 0;
    checkSame(read, expected);
    return 0;
}
