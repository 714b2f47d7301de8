// How a connection starts its TLS and reads its requests.
#include "server/connection.h"

#include "server/chunked_reply.h"
#include "server/http_framing.h"

#include <algorithm>
#include <boost/asio/ssl/error.hpp>
#include <boost/beast/core/read_size.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>
#include <string_view>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using boost::system::error_code;
using Clock = std::chrono::steady_clock;

namespace {

// What is read of a request's first bytes, which is mostly all that a connection waiting for
// a request holds; the rest of its head and its body are read as the buffer grows.
constexpr std::size_t firstRead = 1024;

std::string_view text(const beast::flat_buffer &buffer)
{
    return {static_cast<const char *>(buffer.data().data()), buffer.size()};
}

// Whether `error` is the parser's: what was sent cannot be read as a request. Any other error
// is the connection's: closed, broken or out of time.
bool unreadable(const error_code &error)
{
    return error.category() == http::make_error_code(http::error::need_more).category() &&
           error != http::error::end_of_stream && error != http::error::partial_message;
}

} // namespace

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
        input_.prepare(std::min(firstRead, input_.max_size())),
        [self = shared_from_this()](error_code error, std::size_t bytes) {
            if (error || self->phase_ == Phase::Closed)
                return self->abort(); // closed by the client, idle too long, or broken
            self->input_.commit(bytes);
            self->readHead();
        });
}

// The head's time runs from its first byte, and no further byte restarts it.
void Connection::readHead()
{
    phase_ = Phase::Head;
    since_ = Clock::now();
    headScanned_ = 0;
    transport().expires_after(owner_.limits().head);
    continueHead();
}

// The head's bytes are read into the connection's buffer, where the bytes after it stay for
// the body and the next request, and each piece is scanned as it comes: its framing is checked
// on the bytes as sent, before Beast's parser reads them, which takes a folded line as one. A
// head that does not fit in the buffer, whose size is the head's limit, is refused with 431.
void Connection::continueHead()
{
    const framing::HeadScan scan = framing::scanHead(text(input_), headScanned_);
    if (scan.kind == framing::HeadScan::Kind::Malformed)
        return refuse(400, scan.fault->message, scan.fault->logged);
    if (scan.kind == framing::HeadScan::Kind::Complete)
        return parseHead();
    headScanned_ = scan.size;
    if (input_.size() >= input_.max_size())
        return refuse(431,
                      "request head over " + std::to_string(owner_.limits().maxHead) + " bytes",
                      "request head too large");
    stream_->async_read_some(input_.prepare(beast::read_size(input_, input_.max_size())),
                             [self = shared_from_this()](error_code error, std::size_t bytes) {
                                 if (self->phase_ == Phase::Closed)
                                     return;
                                 if (error)
                                     return self->abort(); // closed, broken or out of time
                                 self->input_.commit(bytes);
                                 self->continueHead();
                             });
}

// The whole head is in the buffer: Beast's parser reads it from there, and leaves the rest.
void Connection::parseHead()
{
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
