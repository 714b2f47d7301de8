// A reply whose body goes out in chunks as its source makes the pieces, through Beast's
// serializer: each piece is handed over in chunks of at most one TLS record.
#pragma once

#include "server/exchange.h"

#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/serializer.hpp>
#include <memory>
#include <string>

class ChunkedReply
{
public:
    using Serializer = boost::beast::http::response_serializer<boost::beast::http::buffer_body>;

    // `reply.body` is the first piece and `reply.more` makes the rest; `close` says that the
    // connection closes after the reply. The first chunk is handed over at once.
    ChunkedReply(HttpReply reply, bool close);
    ChunkedReply(const ChunkedReply &) = delete;
    ChunkedReply &operator=(const ChunkedReply &) = delete;

    Serializer &serializer() { return serializer_; }
    BodySource &source() { return *source_; }

    // Takes the next piece and hands its first chunk over; an empty piece ends the body.
    void take(std::string piece);
    // Hands over the next chunk of the piece in hand; false when it has been handed whole.
    bool handNextChunk();

private:
    boost::beast::http::response<boost::beast::http::buffer_body> message_;
    Serializer serializer_{message_};
    std::string piece_;
    std::size_t handed_ = 0; // of the piece's bytes, those handed over
    std::shared_ptr<BodySource> source_;
};
