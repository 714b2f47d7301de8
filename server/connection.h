// One client connection of the test server: TLS through OpenSSL, HTTP/1.1 requests read with
// Boost.Beast's parser, one request at a time, each answered before the next is read.
//
// Every wait has a deadline: the TLS handshake and each request head must be complete within
// the head time-out (the head's counted from its first byte), a body and the sending of a reply
// within the idle time-out, as must the first byte of the next request. A request framed in any
// way that two readers could take differently is answered 400 and the connection closed; nothing
// of it is handled.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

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

class Connection;

// What a connection needs from its server.
class ConnectionOwner
{
public:
    struct Limits
    {
        std::chrono::milliseconds head{10000};
        std::chrono::milliseconds idle{60000};
        std::size_t maxBody = 64 * 1024;
        std::size_t maxHead = 16 * 1024;
    };

    virtual ~ConnectionOwner() = default;
    virtual const Limits &limits() const = 0;
    virtual SSL_CTX *tls() const = 0;
    // A request was read; the owner answers it with Connection::answer(), now or later.
    virtual void handle(const std::shared_ptr<Connection> &connection, HttpRequest request) = 0;
    // The connection is gone; called from its destructor.
    virtual void released(Connection *connection) = 0;
    // Logs a line about this connection.
    virtual void log(const Connection &connection, const std::string &text) = 0;
};

class Connection : public std::enable_shared_from_this<Connection>
{
public:
    Connection(boost::asio::ip::tcp::socket socket, ConnectionOwner &owner);
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    const boost::asio::ip::address &peer() const { return peer_; }

    // Whether the connection waits for its client (for its handshake, a request or the rest of
    // a request's head, or the end of a closed connection) rather than for the server, and
    // since when: the connection that has waited longest is the first given up when the
    // server's descriptors run short.
    bool waitingForClient() const;
    // Whether its socket is still open.
    bool open() const { return phase_ != Phase::Closed; }
    std::chrono::steady_clock::time_point waitingSince() const { return since_; }

    // Waits for the client's TLS handshake, then reads requests.
    void start();
    // Sends the reply to the request handed to the owner last.
    void answer(const HttpReply &reply);
    // The server is stopping: a connection between requests closes now; one with a request in
    // hand answers it and closes then.
    void stop();
    // Closes the connection at once.
    void abort();

    // The status line's text of `status`.
    static const char *reason(int status);

private:
    enum class Phase { Handshake, Idle, Head, Body, Handling, Writing, Closing, Closed };
    using Parser = boost::beast::http::request_parser<boost::beast::http::string_body>;

    void arm(std::chrono::milliseconds timeout);
    void handshake();
    void readSome();
    void received(std::size_t bytes);
    void parse();
    bool headerRead(std::string &problem);
    void dispatch();
    void refuse(int status, const std::string &message, const std::string &logged);
    void write(std::string bytes, void (Connection::*then)());
    void writeMore();
    void sendMore();
    void afterReply();
    void afterContinue();
    void expired();
    void closeGracefully();
    void sendEnd();
    void newRequest();

    // Runs `call`, an SSL function on this connection, until it neither wants to read nor to
    // write; then `done` gets its result (> 0 on success) and the SSL error code.
    template <typename Call, typename Done>
    void tlsCall(Call call, Done done, bool resumed = false);

    ConnectionOwner &owner_;
    boost::asio::ip::tcp::socket socket_;
    boost::asio::ip::address peer_;
    boost::asio::steady_timer timer_;
    SSL *ssl_ = nullptr;
    Phase phase_ = Phase::Handshake;
    std::chrono::steady_clock::time_point since_ = std::chrono::steady_clock::now();
    bool closeAfterReply_ = false;
    bool stopping_ = false;
    bool requestUnread_ = false; // the request answered was refused before it was read whole
    bool endSent_ = false;
    std::chrono::steady_clock::time_point lingerEnd_;
    boost::beast::flat_buffer input_;
    std::optional<Parser> parser_;
    std::string output_;
    std::size_t written_ = 0;
    void (Connection::*afterWrite_)() = nullptr;
    bool headRequest_ = false;         // the request in hand is HEAD: its reply goes without a body
    std::shared_ptr<BodySource> more_; // the rest of the reply being sent
};
