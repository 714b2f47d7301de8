// What the server checks of a request's framing beyond what Boost.Beast's parser checks, and
// the head of its replies: pure functions over bytes and headers.
#pragma once

#include "server/exchange.h"

#include <boost/beast/http/message.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace framing {

// A request framed in a way that two readers could take differently: what its 400 reply says,
// and what is logged.
struct Fault
{
    std::string message;
    std::string logged;
};

// What the bytes read of a request so far hold.
struct HeadScan
{
    enum class Kind { Partial, Complete, Malformed };
    Kind kind = Kind::Partial;
    // Complete: the head's bytes, up to and with the empty line that ends it; Malformed: the
    // bytes up to the fault; Partial: the bytes scanned, all of `input`.
    std::size_t size = 0;
    std::optional<Fault> fault = {}; // when Malformed
};

// Finds the end of the request head that `input` starts with, or the first of its lines that
// two readers could take differently: a line ended by LF alone (read as ended by some, as going
// on by others) or a header line continued on the next (obs-fold: read as one line by some, as
// two by others; Beast's parser takes it as one). The first `scanned` bytes of `input` are those
// an earlier scan found Partial, and are not looked at again (but for the end of the head that
// may begin in them): a head read in many pieces is scanned once over.
HeadScan scanHead(std::string_view input, std::size_t scanned = 0);

// Checks what the parser leaves to its user: this server takes no transfer coding but chunked,
// and chunked alone; a length given together with it is refused whichever comes first.
std::optional<Fault> transferCodingFault(const boost::beast::http::request_header<> &head);

// Sets the head of `reply` (status, Content-Type, Cache-Control, Allow and Retry-After when
// given, "Connection: close" when `close`) on `head`; its length or coding is set apart.
void setReplyHead(boost::beast::http::response_header<> &head, const HttpReply &reply, bool close);

// The body of an error reply: {"error": message}, `message` being plain text of the server's
// own with no character that JSON escapes.
std::string errorBody(const std::string &message);

} // namespace framing
