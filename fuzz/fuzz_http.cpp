// The HTTP reply reader: any bytes are read without a crash, and however the bytes are cut into
// the pieces the network delivers, the reader ends in the same state as when fed them at once.
//
// Input: one byte that seeds the piece sizes, then the bytes of the reply.
#include "check.h"
#include "core/http_parser.h"

#include <cstddef>
#include <cstdint>

namespace {

using wire::ResponseParser;

struct Outcome
{
    ResponseParser::State state;
    int status;
    QByteArray body;
    QByteArray contentType;

    friend bool operator==(const Outcome &, const Outcome &) = default;
};

Outcome outcomeOf(const ResponseParser &parser)
{
    return {parser.state(), parser.status(), parser.body(), parser.header("content-type")};
}

// What is known once the peer has closed the connection: the body is complete only then.
Outcome closed(ResponseParser &parser)
{
    parser.finish();
    return outcomeOf(parser);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    uint32_t seed = data[0] * 2654435761u + 1;
    const QByteArrayView reply(data + 1, qsizetype(size - 1));

    ResponseParser whole;
    whole.feed(reply);
    const Outcome open = outcomeOf(whole);

    ResponseParser pieces;
    for (qsizetype at = 0; at < reply.size();) {
        seed = seed * 1103515245u + 12345u;
        // Pieces of 1 to 17 bytes, so that every boundary (in a line end, a chunk size, the
        // head's end) is cut now and then.
        const qsizetype length = qMin<qsizetype>(reply.size() - at, (seed >> 16) % 17 + 1);
        pieces.feed(reply.sliced(at, length));
        at += length;
    }
    FUZZ_CHECK(outcomeOf(pieces) == open);
    FUZZ_CHECK(closed(pieces) == closed(whole));

    const Outcome &end = outcomeOf(whole);
    FUZZ_CHECK(end.state != ResponseParser::State::Incomplete);
    if (end.state == ResponseParser::State::Complete)
        FUZZ_CHECK(end.status >= 200 && end.status <= 999);
    return 0;
}
