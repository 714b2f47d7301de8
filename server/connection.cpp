#include "server/connection.h"

#include <algorithm>
#include <boost/asio/post.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/status.hpp>
#include <cstdio>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <string_view>

namespace asio = boost::asio;
namespace http = boost::beast::http;

namespace {

// How long a connection that is closed after an answer still reads and drops what the client
// sends: a connection closed with input unread is reset, and the reset may discard the answer.
constexpr std::chrono::milliseconds lingerTime{2000};
// A refused request may still be on its way when it is answered: the end of the connection is
// sent only once the client has sent nothing for this long, so that a client still sending
// its body does not take the end for a failure and miss the answer.
constexpr std::chrono::milliseconds quietTime{250};
// What is read at a time: little while a request's head comes, which is mostly all a waiting
// connection holds, up to a TLS record's worth for a body.
constexpr std::size_t smallestRead = 1024;
constexpr std::size_t largestRead = 16 * 1024;

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// `piece` framed as one chunk of a chunked body.
std::string chunk(const std::string &piece)
{
    char size[20];
    const int length = std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
    std::string framed;
    framed.reserve(std::size_t(length) + piece.size() + 2);
    framed.append(size, std::size_t(length)).append(piece).append("\r\n");
    return framed;
}

std::string tlsError()
{
    const unsigned long code = ERR_get_error();
    const char *reason = code ? ERR_reason_error_string(code) : nullptr;
    ERR_clear_error();
    return reason ? reason : "connection closed";
}

} // namespace

Connection::Connection(asio::ip::tcp::socket socket, ConnectionOwner &owner)
    : owner_(owner), socket_(std::move(socket)), timer_(socket_.get_executor())
{
    boost::system::error_code ignored;
    peer_ = socket_.remote_endpoint(ignored).address();
}

Connection::~Connection()
{
    if (ssl_)
        SSL_free(ssl_);
    owner_.released(this);
}

const char *Connection::reason(int status)
{
    if (status == 100)
        return "Continue";
    const boost::beast::string_view text = http::obsolete_reason(http::int_to_status(status));
    return text.data(); // the texts are string literals
}

bool Connection::waitingForClient() const
{
    return phase_ == Phase::Handshake || phase_ == Phase::Idle || phase_ == Phase::Head ||
           phase_ == Phase::Closing;
}

void Connection::arm(std::chrono::milliseconds timeout)
{
    timer_.expires_after(timeout);
    timer_.async_wait([self = shared_from_this()](boost::system::error_code error) {
        if (!error)
            self->expired();
    });
}

void Connection::expired()
{
    if (phase_ == Phase::Closing && !endSent_) {
        sendEnd();
        arm(std::chrono::duration_cast<std::chrono::milliseconds>(
            lingerEnd_ - std::chrono::steady_clock::now()));
        return;
    }
    abort();
}

void Connection::abort()
{
    if (phase_ == Phase::Closed)
        return;
    phase_ = Phase::Closed;
    boost::system::error_code ignored;
    timer_.cancel();
    socket_.close(ignored);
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

template <typename Call, typename Done> void Connection::tlsCall(Call call, Done done, bool resumed)
{
    if (phase_ == Phase::Closed)
        return;
    ERR_clear_error();
    const int result = call();
    const int error = result > 0 ? SSL_ERROR_NONE : SSL_get_error(ssl_, result);
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
        socket_.async_wait(error == SSL_ERROR_WANT_READ ? asio::socket_base::wait_read
                                                        : asio::socket_base::wait_write,
                           [self = shared_from_this(), call, done](boost::system::error_code e) {
                               if (e)
                                   return self->abort();
                               self->tlsCall(call, done, true);
                           });
        return;
    }
    // A call that succeeded at once completes later, so that a client that keeps sending cannot
    // make the calls nest ever deeper.
    if (resumed)
        done(result, error);
    else
        asio::post(socket_.get_executor(), [self = shared_from_this(), done, result, error] {
            if (self->phase_ != Phase::Closed)
                done(result, error);
        });
}

void Connection::start()
{
    // No TLS state is made until the client sends its first bytes: a connection that sends
    // nothing costs its socket and little else until its handshake time is up.
    arm(owner_.limits().head);
    socket_.non_blocking(true);
    socket_.async_wait(asio::socket_base::wait_read,
                       [self = shared_from_this()](boost::system::error_code error) {
                           if (error)
                               return self->abort();
                           self->handshake();
                       });
}

void Connection::handshake()
{
    if (phase_ == Phase::Closed)
        return;
    ssl_ = SSL_new(owner_.tls());
    if (!ssl_ || SSL_set_fd(ssl_, socket_.native_handle()) != 1) {
        owner_.log(*this, "cannot start TLS: " + tlsError());
        return abort();
    }
    tlsCall([ssl = ssl_] { return SSL_accept(ssl); },
            [self = shared_from_this()](int, int error) {
                if (error != SSL_ERROR_NONE) {
                    if (error == SSL_ERROR_SSL)
                        self->owner_.log(*self, "TLS handshake failed: " + tlsError());
                    return self->abort();
                }
                self->newRequest();
            });
}

void Connection::newRequest()
{
    parser_.emplace();
    parser_->header_limit(std::uint32_t(owner_.limits().maxHead));
    parser_->body_limit(owner_.limits().maxBody);
    parser_->eager(true);
    headRequest_ = false;
    // Bytes of a request sent before the last reply went are read at once.
    if (input_.size() > 0) {
        phase_ = Phase::Head;
        since_ = std::chrono::steady_clock::now();
        arm(owner_.limits().head);
        return parse();
    }
    // A connection waiting for its next request holds no buffer.
    input_.shrink_to_fit();
    phase_ = Phase::Idle;
    since_ = std::chrono::steady_clock::now();
    arm(owner_.limits().idle);
    readSome();
}

void Connection::readSome()
{
    tlsCall(
        [this] {
            const auto space = input_.prepare(std::clamp(
                phase_ == Phase::Body ? largestRead : input_.size(), smallestRead, largestRead));
            return SSL_read(ssl_, space.data(), int(space.size()));
        },
        [self = shared_from_this()](int result, int error) {
            if (error != SSL_ERROR_NONE)
                return self->abort(); // closed by the client, or broken
            self->received(std::size_t(result));
        });
}

void Connection::received(std::size_t bytes)
{
    input_.commit(bytes);
    if (phase_ == Phase::Closing) {
        input_.consume(input_.size());
        if (!endSent_)
            arm(std::min(quietTime, std::chrono::duration_cast<std::chrono::milliseconds>(
                                        lingerEnd_ - std::chrono::steady_clock::now())));
        return readSome();
    }
    if (phase_ == Phase::Idle) {
        // The head's time runs from its first byte, and no further byte restarts it.
        phase_ = Phase::Head;
        since_ = std::chrono::steady_clock::now();
        arm(owner_.limits().head);
    }
    parse();
}

void Connection::parse()
{
    if (phase_ == Phase::Head) {
        const std::string_view input(static_cast<const char *>(input_.data().data()),
                                     input_.size());
        const std::size_t end = input.find("\r\n\r\n");
        // A line ended by LF alone is read as ended by some and as going on by others.
        for (std::size_t at = input.find('\n'); at < std::min(end, input.size());
             at = input.find('\n', at + 1))
            if (at == 0 || input[at - 1] != '\r')
                return refuse(400, "malformed request: a line not ended by CRLF", "bare LF");
        if (end == std::string_view::npos) {
            if (input.size() > owner_.limits().maxHead)
                return refuse(
                    431, "request head over " + std::to_string(owner_.limits().maxHead) + " bytes",
                    "request head too large");
            return readSome();
        }
        const std::string_view head = input.substr(0, end + 4);
        // A header line continued on the next (obs-fold) is read as one line by some and as two
        // by others.
        if (head.find("\r\n ") != std::string_view::npos ||
            head.find("\r\n\t") != std::string_view::npos)
            return refuse(400, "malformed request: a header line is folded", "folded header line");
        boost::system::error_code error;
        const std::size_t used = parser_->put(asio::buffer(head.data(), head.size()), error);
        if (error == http::error::body_limit)
            return refuse(413,
                          "request body over " + std::to_string(owner_.limits().maxBody) + " bytes",
                          "request body too large");
        if (error || !parser_->is_header_done())
            return refuse(400, "malformed request: " + error.message(), error.message());
        input_.consume(used);
        std::string problem;
        if (!headerRead(problem))
            return refuse(400, "malformed request: " + problem, problem);
        phase_ = Phase::Body;
        arm(owner_.limits().idle);
        const auto expect = parser_->get().find(http::field::expect);
        if (!parser_->is_done() && expect != parser_->get().end() &&
            boost::beast::iequals(expect->value(), "100-continue"))
            return write("HTTP/1.1 100 Continue\r\n\r\n", &Connection::afterContinue);
    }
    while (!parser_->is_done() && input_.size() > 0) {
        boost::system::error_code error;
        const std::size_t used = parser_->put(input_.data(), error);
        input_.consume(used);
        if (error == http::error::need_more)
            break;
        if (error == http::error::body_limit)
            return refuse(413,
                          "request body over " + std::to_string(owner_.limits().maxBody) + " bytes",
                          "request body too large");
        if (error)
            return refuse(400, "malformed request: " + error.message(), error.message());
    }
    if (parser_->is_done())
        return dispatch();
    readSome();
}

// Checks what the parser leaves to its user: this server takes no transfer coding but chunked,
// and chunked alone; a length given together with it is refused whichever comes first.
bool Connection::headerRead(std::string &problem)
{
    const auto &request = parser_->get();
    int codings = 0;
    for (const auto &field : request) {
        if (field.name() != http::field::transfer_encoding)
            continue;
        ++codings;
        const std::string_view value(field.value().data(), field.value().size());
        const std::string_view coding = trimmed(value);
        if (!boost::beast::iequals(boost::beast::string_view(coding.data(), coding.size()),
                                   "chunked")) {
            problem = "transfer coding other than chunked";
            return false;
        }
    }
    if (codings > 1) {
        problem = "transfer coding given twice";
        return false;
    }
    if (codings == 1 && request.find(http::field::content_length) != request.end()) {
        problem = "both Content-Length and Transfer-Encoding";
        return false;
    }
    return true;
}

void Connection::afterContinue()
{
    phase_ = Phase::Body;
    arm(owner_.limits().idle);
    parse();
}

void Connection::dispatch()
{
    phase_ = Phase::Handling;
    timer_.cancel();
    auto &message = parser_->get();
    if (!message.keep_alive())
        closeAfterReply_ = true;
    headRequest_ = message.method() == http::verb::head;
    HttpRequest request{message.method(), std::string(message.method_string()),
                        std::string(message.target()), std::move(message.body())};
    owner_.handle(shared_from_this(), std::move(request));
}

void Connection::answer(const HttpReply &reply)
{
    if (phase_ != Phase::Handling)
        return;
    if (stopping_)
        closeAfterReply_ = true;
    const bool chunked = reply.more && !headRequest_;
    std::string bytes = "HTTP/1.1 " + std::to_string(reply.status) + ' ' + reason(reply.status) +
                        "\r\nContent-Type: application/json; charset=utf-8\r\n" +
                        (chunked ? std::string("Transfer-Encoding: chunked")
                                 : "Content-Length: " + std::to_string(reply.body.size())) +
                        "\r\nCache-Control: no-store\r\n";
    if (!reply.allow.empty())
        bytes += "Allow: " + reply.allow + "\r\n";
    if (!reply.retryAfter.empty())
        bytes += "Retry-After: " + reply.retryAfter + "\r\n";
    if (closeAfterReply_)
        bytes += "Connection: close\r\n";
    bytes += "\r\n";
    if (chunked) {
        more_ = reply.more;
        bytes += chunk(reply.body);
        return write(std::move(bytes), &Connection::sendMore);
    }
    if (!headRequest_)
        bytes += reply.body;
    write(std::move(bytes), &Connection::afterReply);
}

// The socket took the last piece: the next is made now. A client that does not read holds the
// piece it has not taken and no more, for the idle time-out at most (write()).
void Connection::sendMore()
{
    more_->next([self = shared_from_this()](std::optional<std::string> piece) {
        if (self->phase_ == Phase::Closed)
            return;
        if (!piece) {
            self->owner_.log(*self, "reply cut short: the rest could not be read");
            return self->abort();
        }
        if (piece->empty()) {
            self->more_.reset();
            return self->write("0\r\n\r\n", &Connection::afterReply);
        }
        self->write(chunk(*piece), &Connection::sendMore);
    });
}

// Answers a request that is not read further; the connection closes after the answer.
void Connection::refuse(int status, const std::string &message, const std::string &logged)
{
    owner_.log(*this, "request refused (" + logged + "): " + std::to_string(status));
    phase_ = Phase::Handling;
    closeAfterReply_ = true;
    requestUnread_ = true;
    headRequest_ = false;
    std::string json;
    json.reserve(message.size() + 12);
    json += "{\"error\":\"";
    json += message; // plain text of this file's own, no character that JSON escapes
    json += "\"}";
    answer(HttpReply{status, json, {}, {}});
}

void Connection::write(std::string bytes, void (Connection::*then)())
{
    output_ = std::move(bytes);
    written_ = 0;
    afterWrite_ = then;
    if (phase_ != Phase::Body)
        phase_ = Phase::Writing;
    arm(owner_.limits().idle);
    writeMore();
}

void Connection::writeMore()
{
    tlsCall(
        [this] {
            return SSL_write(ssl_, output_.data() + written_, int(output_.size() - written_));
        },
        [self = shared_from_this()](int result, int error) {
            if (error != SSL_ERROR_NONE)
                return self->abort();
            self->written_ += std::size_t(result);
            if (self->written_ < self->output_.size())
                return self->writeMore();
            std::string().swap(self->output_);
            (self.get()->*(self->afterWrite_))();
        });
}

void Connection::afterReply()
{
    if (closeAfterReply_)
        return closeGracefully();
    newRequest();
}

void Connection::closeGracefully()
{
    phase_ = Phase::Closing;
    since_ = std::chrono::steady_clock::now();
    input_.consume(input_.size());
    lingerEnd_ = std::chrono::steady_clock::now() + lingerTime;
    if (requestUnread_) {
        arm(quietTime);
    } else {
        sendEnd();
        arm(lingerTime);
    }
    readSome();
}

void Connection::sendEnd()
{
    endSent_ = true;
    SSL_shutdown(ssl_); // sends close_notify; the client's is not waited for
    boost::system::error_code ignored;
    socket_.shutdown(asio::socket_base::shutdown_send, ignored);
}
