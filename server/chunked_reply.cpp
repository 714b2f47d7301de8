#include "server/chunked_reply.h"

#include "server/http_framing.h"

#include <algorithm>

namespace {

// The largest chunk: one that goes out in one TLS record with its framing and, the first, with
// the reply's head. Beast's ssl_stream gathers what it sends into one write only up to 16 KiB,
// and sends each part of a larger one on its own.
constexpr std::size_t largestChunk = 15 * 1024;

} // namespace

ChunkedReply::ChunkedReply(HttpReply reply, bool close) : source_(std::move(reply.more))
{
    framing::setReplyHead(message_, reply, close);
    message_.chunked(true);
    take(std::move(reply.body));
}

void ChunkedReply::take(std::string piece)
{
    piece_ = std::move(piece);
    handed_ = 0;
    handNextChunk();
}

bool ChunkedReply::handNextChunk()
{
    if (!piece_.empty() && handed_ == piece_.size())
        return false;
    const std::size_t size = std::min(largestChunk, piece_.size() - handed_);
    auto &body = message_.body();
    body.data = size > 0 ? piece_.data() + handed_ : nullptr;
    body.size = size;
    body.more = !piece_.empty();
    handed_ += size;
    return true;
}
