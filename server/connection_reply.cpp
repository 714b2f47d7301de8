// How a connection sends its replies and closes after the last.
#include "server/connection.h"

#include "server/chunked_reply.h"
#include "server/http_framing.h"

#include <algorithm>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <openssl/ssl.h>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using boost::system::error_code;
using Clock = std::chrono::steady_clock;

namespace {

// How long a connection that is closed after an answer still reads and drops what the client
// sends: a connection closed with input unread is reset, and the reset may discard the answer.
constexpr std::chrono::milliseconds lingerTime{2000};
// A refused request may still be on its way when it is answered: the end of the connection is
// sent only once the client has sent nothing for this long, so that a client still sending
// its body does not take the end for a failure and miss the answer.
constexpr std::chrono::milliseconds quietTime{250};
// What is read at a time of the input dropped.
constexpr std::size_t dropRead = 16 * 1024;

std::chrono::milliseconds until(Clock::time_point time)
{
    return std::max(std::chrono::milliseconds(0),
                    std::chrono::duration_cast<std::chrono::milliseconds>(time - Clock::now()));
}

} // namespace

void Connection::answer(HttpReply reply)
{
    if (phase_ != Phase::Handling)
        return;
    if (stopping_)
        closeAfterReply_ = true;
    phase_ = Phase::Writing;
    if (reply.more && !headRequest_)
        return sendStreamed(std::move(reply));
    sendWhole(std::move(reply));
}

// A reply with its length; a reply to HEAD has the length and no body. The socket must take
// it within the idle time-out.
void Connection::sendWhole(HttpReply reply)
{
    auto message = std::make_shared<http::response<http::string_body>>();
    framing::setReplyHead(*message, reply, closeAfterReply_);
    message->content_length(reply.body.size());
    if (!headRequest_)
        message->body() = std::move(reply.body);
    transport().expires_after(owner_.limits().idle);
    http::async_write(*stream_, *message,
                      [self = shared_from_this(), message](error_code error, std::size_t) {
                          if (error || self->phase_ == Phase::Closed)
                              return self->abort();
                          self->afterReply();
                      });
}

// A reply sent in chunks, the first one its body so far.
void Connection::sendStreamed(HttpReply reply)
{
    streamed_ = std::make_unique<ChunkedReply>(std::move(reply), closeAfterReply_);
    sendChunk();
}

// The socket must take each chunk within the idle time-out: a reply that is not being read is
// cut off then.
void Connection::sendChunk()
{
    transport().expires_after(owner_.limits().idle);
    http::async_write(*stream_, streamed_->serializer(),
                      [self = shared_from_this()](error_code error, std::size_t) {
                          if (self->phase_ == Phase::Closed)
                              return;
                          if (error == http::error::need_buffer)
                              return self->streamed_->handNextChunk() ? self->sendChunk()
                                                                      : self->nextPiece();
                          if (error)
                              return self->abort();
                          self->streamed_.reset();
                          self->afterReply();
                      });
}

// The socket took the last piece: the next is made now. A client that does not read holds the
// piece it has not taken and no more.
void Connection::nextPiece()
{
    streamed_->source().next([self = shared_from_this()](std::optional<std::string> piece) {
        if (self->phase_ == Phase::Closed)
            return;
        if (!piece)
            return self->cutShort();
        self->streamed_->take(std::move(*piece));
        self->sendChunk();
    });
}

// The rest of the body cannot be made: the connection is cut before the last chunk, so that
// the client does not take the part it has for the whole.
void Connection::cutShort()
{
    owner_.log(*this, "reply cut short: the rest could not be read");
    abort();
}

void Connection::afterReply()
{
    if (closeAfterReply_)
        return lingerClose();
    awaitRequest();
}

// After the reply that ends the connection, what the client still sends is read and dropped,
// for the linger time at most.
void Connection::lingerClose()
{
    phase_ = Phase::Closing;
    since_ = Clock::now();
    lingerEnd_ = since_ + lingerTime;
    input_.consume(input_.size());
    if (requestUnread_)
        return waitUntilQuiet();
    sendEnd();
}

// Reads and drops input until the client has sent nothing for the quiet time, then sends the
// end. Input is dropped as it comes off the socket: nothing more of it is read as TLS.
void Connection::waitUntilQuiet()
{
    timer_.expires_after(std::min<std::chrono::milliseconds>(quietTime, until(lingerEnd_)));
    timer_.async_wait([self = shared_from_this()](error_code error) {
        if (!error && self->phase_ == Phase::Closing)
            self->transport().cancel(); // ends the read below
    });
    transport().expires_at(lingerEnd_ + quietTime);
    transport().async_read_some(input_.prepare(std::min(dropRead, input_.max_size())),
                                [self = shared_from_this()](error_code error, std::size_t) {
                                    if (self->phase_ != Phase::Closing)
                                        return;
                                    if (error == asio::error::operation_aborted)
                                        return self->sendEnd();
                                    if (error)
                                        return self->abort();
                                    self->waitUntilQuiet();
                                });
}

// Sends TLS's close_notify, without waiting for the client's, and then the end of the TCP
// stream; what the client still sends is dropped until it closes its end or the linger time is
// up.
void Connection::sendEnd()
{
    timer_.cancel();
    // Told that the client's close_notify has come, the stream's shutdown only sends its own.
    SSL_set_shutdown(stream_->native_handle(), SSL_RECEIVED_SHUTDOWN);
    transport().expires_at(std::max(lingerEnd_, Clock::now() + quietTime));
    stream_->async_shutdown([self = shared_from_this()](error_code error) {
        if (error || self->phase_ != Phase::Closing)
            return self->abort();
        error_code ignored;
        self->transport().socket().shutdown(asio::socket_base::shutdown_send, ignored);
        self->dropInput();
    });
}

void Connection::dropInput()
{
    transport().async_read_some(input_.prepare(std::min(dropRead, input_.max_size())),
                                [self = shared_from_this()](error_code error, std::size_t) {
                                    if (error || self->phase_ != Phase::Closing)
                                        return self->abort(); // the client's end, or time up
                                    self->dropInput();
                                });
}
