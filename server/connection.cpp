#include "server/connection.h"

#include "server/http_framing.h"

#include <algorithm>
#include <boost/asio/read_until.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/serializer.hpp>
#include <boost/beast/http/write.hpp>
#include <openssl/ssl.h>
#include <string_view>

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
// What is read at a time: little for the first bytes of a request, which is mostly all a
// waiting connection holds, up to a TLS record's worth when input is dropped. A head and a
// body are read as Beast reads them, into the buffer as it grows.
constexpr std::size_t smallestRead = 1024;
constexpr std::size_t largestRead = 16 * 1024;
// The largest chunk of a reply sent in chunks: one that goes out in one TLS record with its
// framing and, the first, with the reply's head. Beast's ssl_stream gathers what it sends into
// one write only up to 16 KiB, and sends each part of a larger one on its own.
constexpr std::size_t largestChunk = 15 * 1024;

std::string_view text(const beast::flat_buffer &buffer)
{
    return {static_cast<const char *>(buffer.data().data()), buffer.size()};
}

// Ends asio::async_read_until at the end of a request's head or at the first fault in its
// framing, whichever comes first.
struct HeadEnd
{
    using result_type = bool; // makes this a match condition for Asio

    template <typename Iterator>
    std::pair<Iterator, bool> operator()(Iterator begin, Iterator end) const
    {
        if (begin == end)
            return {begin, false};
        // The bytes of a flat_buffer are in one piece; each search starts at its beginning.
        const framing::HeadScan scan =
            framing::scanHead(std::string_view(&*begin, std::size_t(end - begin)));
        if (scan.kind == framing::HeadScan::Kind::Partial)
            return {begin, false};
        return {begin + std::ptrdiff_t(scan.size), true};
    }
};

// Whether `error` is the parser's: what was sent cannot be read as a request. Any other error
// is the connection's: closed, broken or out of time.
bool unreadable(const error_code &error)
{
    return error.category() == http::make_error_code(http::error::need_more).category() &&
           error != http::error::end_of_stream && error != http::error::partial_message;
}

std::chrono::milliseconds until(Clock::time_point time)
{
    return std::max(std::chrono::milliseconds(0),
                    std::chrono::duration_cast<std::chrono::milliseconds>(time - Clock::now()));
}

} // namespace

// A reply whose body is sent in chunks as its source makes them.
struct Connection::StreamedReply
{
    http::response<http::buffer_body> message;
    http::response_serializer<http::buffer_body> serializer{message};
    std::string piece;      // the one being sent
    std::size_t handed = 0; // of its bytes, those given to the serializer
    std::shared_ptr<BodySource> source;
};

Connection::Connection(asio::ip::tcp::socket socket, ConnectionOwner &owner)
    : owner_(owner), socket_(std::move(socket)), timer_(socket_.get_executor()),
      input_(owner.limits().maxHead)
{
    error_code ignored;
    peer_ = socket_.remote_endpoint(ignored).address();
}

Connection::~Connection()
{
    owner_.released(this);
}

beast::tcp_stream &Connection::transport()
{
    return beast::get_lowest_layer(*stream_);
}

bool Connection::waitingForClient() const
{
    return phase_ == Phase::Handshake || phase_ == Phase::Idle || phase_ == Phase::Head ||
           phase_ == Phase::Closing;
}

void Connection::abort()
{
    if (phase_ == Phase::Closed)
        return;
    phase_ = Phase::Closed;
    timer_.cancel();
    if (stream_) {
        transport().close();
    } else {
        error_code ignored;
        socket_.close(ignored);
    }
}

void Connection::stop()
{
    stopping_ = true;
    switch (phase_) {
    case Phase::Handshake:
    case Phase::Idle:
        abort();
        break;
    default:
        closeAfterReply_ = true;
        break;
    }
}

// No TLS state is made until the client sends its first bytes: a connection that sends
// nothing costs its socket and little else until its handshake time is up.
void Connection::start()
{
    timer_.expires_at(since_ + owner_.limits().head);
    timer_.async_wait([self = shared_from_this()](error_code error) {
        if (!error)
            self->abort();
    });
    socket_.async_wait(asio::socket_base::wait_read, [self = shared_from_this()](error_code error) {
        if (error || self->phase_ == Phase::Closed)
            return self->abort();
        self->handshake();
    });
}

// The handshake is done within the head time-out from the connection's start.
void Connection::handshake()
{
    timer_.cancel();
    stream_.emplace(std::move(socket_), owner_.tls());
    transport().expires_at(since_ + owner_.limits().head);
    stream_->async_handshake(
        asio::ssl::stream_base::server, [self = shared_from_this()](error_code error) {
            if (self->phase_ == Phase::Closed)
                return;
            if (error) {
                if (error.category() == asio::error::get_ssl_category())
                    self->owner_.log(*self, "TLS handshake failed: " + error.message());
                return self->abort();
            }
            self->awaitRequest();
        });
}

// Waits for the first bytes of the next request within the idle time-out.
void Connection::awaitRequest()
{
    parser_.emplace();
    parser_->header_limit(std::uint32_t(owner_.limits().maxHead));
    parser_->body_limit(owner_.limits().maxBody);
    headRequest_ = false;
    // Bytes of a request sent before the last reply went are read at once.
    if (input_.size() > 0)
        return readHead();
    // A connection waiting for its next request holds no buffer.
    input_.shrink_to_fit();
    phase_ = Phase::Idle;
    since_ = Clock::now();
    transport().expires_after(owner_.limits().idle);
    stream_->async_read_some(
        input_.prepare(std::min(smallestRead, input_.max_size())),
        [self = shared_from_this()](error_code error, std::size_t bytes) {
            if (error || self->phase_ == Phase::Closed)
                return self->abort(); // closed by the client, idle too long, or broken
            self->input_.commit(bytes);
            self->readHead();
        });
}

// The head's time runs from its first byte, and no further byte restarts it. A head that
// does not fit in the buffer, whose size is the head's limit, is refused with 431.
void Connection::readHead()
{
    phase_ = Phase::Head;
    since_ = Clock::now();
    transport().expires_after(owner_.limits().head);
    asio::async_read_until(
        *stream_, input_, HeadEnd{}, [self = shared_from_this()](error_code error, std::size_t) {
            if (self->phase_ == Phase::Closed)
                return;
            if (error == asio::error::not_found)
                return self->refuse(431,
                                    "request head over " +
                                        std::to_string(self->owner_.limits().maxHead) + " bytes",
                                    "request head too large");
            if (error)
                return self->abort();
            self->headReceived();
        });
}

// The head is in the buffer: its framing is checked before Beast's parser reads it, which
// takes a folded line as one.
void Connection::headReceived()
{
    if (const auto fault = framing::scanHead(text(input_)).fault)
        return refuse(400, fault->message, fault->logged);
    http::async_read_header(*stream_, input_, *parser_,
                            [self = shared_from_this()](error_code error, std::size_t) {
                                if (self->phase_ == Phase::Closed)
                                    return;
                                if (error)
                                    return self->readFailed(error);
                                self->headerParsed();
                            });
}

void Connection::headerParsed()
{
    if (const auto fault = framing::transferCodingFault(parser_->get()))
        return refuse(400, fault->message, fault->logged);
    phase_ = Phase::Body;
    if (parser_->is_done())
        return dispatch();
    const auto expect = parser_->get().find(http::field::expect);
    if (expect != parser_->get().end() && beast::iequals(expect->value(), "100-continue"))
        return sendContinue();
    readBody();
}

// A client that waits to be told to send its body is told at once.
void Connection::sendContinue()
{
    auto interim = std::make_shared<http::response<http::empty_body>>(http::status::continue_, 11);
    transport().expires_after(owner_.limits().idle);
    http::async_write(*stream_, *interim,
                      [self = shared_from_this(), interim](error_code error, std::size_t) {
                          if (error || self->phase_ == Phase::Closed)
                              return self->abort();
                          self->readBody();
                      });
}

// The body comes within the idle time-out; one over the limit is refused with 413 as soon as
// its length says so, or once that much of it has come.
void Connection::readBody()
{
    phase_ = Phase::Body;
    transport().expires_after(owner_.limits().idle);
    http::async_read(*stream_, input_, *parser_,
                     [self = shared_from_this()](error_code error, std::size_t) {
                         if (self->phase_ == Phase::Closed)
                             return;
                         if (error)
                             return self->readFailed(error);
                         self->dispatch();
                     });
}

// A request that cannot be read is refused: 413 for a body over the limit, 431 for a head over
// it, 400 for anything else the parser does not take. A connection that failed is closed.
void Connection::readFailed(const error_code &error)
{
    const ConnectionOwner::Limits &limits = owner_.limits();
    if (error == http::error::body_limit)
        return refuse(413, "request body over " + std::to_string(limits.maxBody) + " bytes",
                      "request body too large");
    if (error == http::error::header_limit || error == http::error::buffer_overflow)
        return refuse(431, "request head over " + std::to_string(limits.maxHead) + " bytes",
                      "request head too large");
    if (unreadable(error))
        return refuse(400, "malformed request: " + error.message(), error.message());
    abort();
}

void Connection::dispatch()
{
    phase_ = Phase::Handling;
    auto &message = parser_->get();
    if (!message.keep_alive())
        closeAfterReply_ = true;
    headRequest_ = message.method() == http::verb::head;
    HttpRequest request{message.method(), std::string(message.method_string()),
                        std::string(message.target()), std::move(message.body())};
    owner_.handle(shared_from_this(), std::move(request));
}

// Answers a request that is not read further; the connection closes after the answer.
void Connection::refuse(int status, const std::string &message, const std::string &logged)
{
    owner_.log(*this, "request refused (" + logged + "): " + std::to_string(status));
    phase_ = Phase::Handling;
    closeAfterReply_ = true;
    requestUnread_ = true;
    headRequest_ = false;
    answer(HttpReply{status, framing::errorBody(message), {}, {}});
}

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
    streamed_ = std::make_unique<StreamedReply>();
    framing::setReplyHead(streamed_->message, reply, closeAfterReply_);
    streamed_->message.chunked(true);
    streamed_->source = std::move(reply.more);
    sendPiece(std::move(reply.body));
}

// Sends the next piece, empty for the end of the body.
void Connection::sendPiece(std::string piece)
{
    streamed_->piece = std::move(piece);
    streamed_->handed = 0;
    sendChunk();
}

// Hands the serializer the next part of the piece as a chunk, or the end of the body when the
// piece is empty. The socket must take each chunk within the idle time-out: a reply that is not
// being read is cut off then.
void Connection::sendChunk()
{
    StreamedReply &reply = *streamed_;
    const std::size_t size = std::min(largestChunk, reply.piece.size() - reply.handed);
    auto &body = reply.message.body();
    body.data = size > 0 ? reply.piece.data() + reply.handed : nullptr;
    body.size = size;
    body.more = !reply.piece.empty();
    reply.handed += size;
    transport().expires_after(owner_.limits().idle);
    http::async_write(
        *stream_, reply.serializer, [self = shared_from_this()](error_code error, std::size_t) {
            if (self->phase_ == Phase::Closed)
                return;
            if (error == http::error::need_buffer)
                return self->streamed_->handed < self->streamed_->piece.size() ? self->sendChunk()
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
    streamed_->source->next([self = shared_from_this()](std::optional<std::string> piece) {
        if (self->phase_ == Phase::Closed)
            return;
        if (!piece)
            return self->cutShort();
        self->sendPiece(std::move(*piece));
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
    transport().async_read_some(input_.prepare(std::min(largestRead, input_.max_size())),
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
    transport().async_read_some(input_.prepare(std::min(largestRead, input_.max_size())),
                                [self = shared_from_this()](error_code error, std::size_t) {
                                    if (error || self->phase_ != Phase::Closing)
                                        return self->abort(); // the client's end, or time up
                                    self->dropInput();
                                });
}
