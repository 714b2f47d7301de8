// Reply decoding as the grades and tests screens read a reply: the Content-Type header and the
// body go through readJsonReply, and each member a card shows is read. The outcome must be the
// one of the plain reading it stands for: wire::replyText, then Qt's JSON parser where it reads
// JSON as JSON is written, a record's number read as text (json_reference::plainReading in
// tests/support/json_reference.h).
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

// The plain reading: the text in its charset, then Qt's parser.
JsonReply plainReading(QByteArrayView contentType, const QByteArray &body)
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
    const std::optional<QJsonValue> value = json_reference::plainReading(*text);
    if (!value)
        return {JsonReply::Status::NotJson, {}};
    if (!value->isArray())
        return {JsonReply::Status::OtherValue, {}};
    return {JsonReply::Status::Array, json_reference::records(value->toArray())};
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

    const JsonReply expected = plainReading(contentType, bodyBytes.toByteArray());
    // The body as it arrives from the network, in pieces.
    ReplyBody body;
    for (qsizetype at = 0; at < bodyBytes.size(); at += 1000)
        body.append(bodyBytes.sliced(at, qMin<qsizetype>(1000, bodyBytes.size() - at)));
    const JsonReply read = readJsonReply(contentType, body);
    checkSame(read, expected);
    return 0;
}
