// Reply bodies read as JSON: decoded by their charset, then parsed as one JSON text.
#pragma once

#include "core/reply/records.h"
#include "core/reply/reply_body.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonValue>
#include <optional>

// A reply body read as JSON.
struct JsonReply
{
    enum class Status {
        Array,        // one JSON array: `records` holds its elements
        OtherValue,   // one JSON value that is not an array
        NotInCharset, // the body is not valid in its charset
        NotJson,      // the decoded text is not one JSON value
    };
    Status status = Status::NotJson;
    RecordArray records;
};

// Decodes a reply body by its charset (wire::replyCharset) and parses it as one JSON text: the
// same outcome as wire::replyText followed by Qt's JSON parser, in one pass over the bytes, where
// they are, for a UTF-8 body. Safe on any thread.
JsonReply readJsonReply(QByteArrayView contentType, const ReplyBody &body);

// Parses UTF-8 JSON text that must be an array.
std::optional<RecordArray> parseRecordArray(QByteArrayView utf8);

// Parses UTF-8 JSON text holding any one JSON value (an array, an object or a scalar) with Qt's
// parser.
std::optional<QJsonValue> parseJsonValue(const QByteArray &utf8);
