// Reply bodies read as JSON: decoded by their charset, then parsed as one JSON text (RFC 8259) by
// simdjson.
#pragma once

#include "core/reply/records.h"
#include "core/reply/reply_body.h"

#include <QByteArrayView>
#include <optional>

// A reply body read as JSON.
struct JsonReply
{
    enum class Status {
        Array,        // one JSON array: `records` holds its elements
        OtherValue,   // one JSON value that is not an array
        NotInCharset, // the body is not valid in its charset
        NotJson,      // the decoded text is not one JSON value, or more than records can hold
    };
    Status status = Status::NotJson;
    RecordArray records;
};

// Decodes a reply body by its charset (wire::replyCharset) and parses it as one JSON text, in one
// pass over the bytes, where they are, for a UTF-8 body. Strict JSON, but for two things the RFC
// leaves to the reader: a byte order mark before the value is passed over, and a number beyond a
// double's range is a number (a record keeps numbers as text). Safe on any thread.
JsonReply readJsonReply(QByteArrayView contentType, const ReplyBody &body);

// Parses UTF-8 JSON text that must be an array.
std::optional<RecordArray> parseRecordArray(QByteArrayView utf8);
