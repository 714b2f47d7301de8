// A request as the server's endpoints take it, and a reply as they give it.
#pragma once

#include <boost/beast/http/verb.hpp>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// A request read whole, its framing checked.
struct HttpRequest
{
    boost::beast::http::verb method;
    std::string methodName;
    std::string target;
    std::string body;
};

// The rest of a reply's body, made a piece at a time while the reply is sent.
class BodySource
{
public:
    virtual ~BodySource() = default;
    // Makes the next piece and hands it to `done` on the connection's thread: empty once the
    // body is complete, nullopt when it cannot be made (the connection is then cut, so that
    // the client does not take a part for the whole).
    virtual void next(std::function<void(std::optional<std::string>)> done) = 0;
};

// A reply as it goes on the wire: every one has a JSON body.
struct HttpReply
{
    int status = 200;
    std::string body;
    std::string allow;      // the Allow header of a 405 reply
    std::string retryAfter; // the Retry-After header of a 503 reply
    // When set, `body` is the first piece of a body sent in chunks, each asked for once the
    // socket has taken the one before.
    std::shared_ptr<BodySource> more = {};
};
