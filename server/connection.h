// One client connection of the test server: HTTP/1.1 over TLS with Boost.Beast, a
// beast::ssl_stream over a beast::tcp_stream, requests read by Beast's parser and replies
// written by its serializer, one request at a time, each answered before the next is read.
//
// Every wait has a deadline: the TLS handshake and each request head must be complete within
// the head time-out (the head's counted from its first byte), a body and the sending of each
// piece of a reply within the idle time-out, as must the first byte of the next request. A
// request framed in any way that two readers could take differently is answered 400 and the
// connection closed; nothing of it is handled.
#pragma once

#include "server/exchange.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

class ChunkedReply;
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
    virtual boost::asio::ssl::context &tls() = 0;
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
    void answer(HttpReply reply);
    // The server is stopping: a connection between requests closes now; one with a request in
    // hand answers it and closes then.
    void stop();
    // Closes the connection at once.
    void abort();

private:
    enum class Phase { Handshake, Idle, Head, Body, Handling, Writing, Closing, Closed };
    using TlsStream = boost::beast::ssl_stream<boost::beast::tcp_stream>;
    using Parser = boost::beast::http::request_parser<boost::beast::http::string_body>;

    boost::beast::tcp_stream &transport();

    // Reading a request.
    void handshake();
    void awaitRequest();
    void readHead();
    void continueHead();
    void parseHead();
    void headerParsed();
    void sendContinue();
    void readBody();
    void readFailed(const boost::system::error_code &error);
    void dispatch();
    void refuse(int status, const std::string &message, const std::string &logged);

    // Sending its reply.
    void sendWhole(HttpReply reply);
    void sendStreamed(HttpReply reply);
    void sendChunk();
    void nextPiece();
    void cutShort();
    void afterReply();

    // Closing after the reply.
    void lingerClose();
    void waitUntilQuiet();
    void sendEnd();
    void dropInput();

    ConnectionOwner &owner_;
    boost::asio::ip::tcp::socket socket_; // until the client's first bytes, then in stream_
    std::optional<TlsStream> stream_;
    boost::asio::ip::address peer_;
    boost::asio::steady_timer timer_; // the deadlines that the stream does not keep
    Phase phase_ = Phase::Handshake;
    std::chrono::steady_clock::time_point since_ = std::chrono::steady_clock::now();
    bool closeAfterReply_ = false;
    bool stopping_ = false;
    bool requestUnread_ = false; // the request answered was refused before it was read whole
    bool headRequest_ = false;   // the request in hand is HEAD: its reply goes without a body
    std::chrono::steady_clock::time_point lingerEnd_;
    // The bytes read and not yet parsed: the head being read, and whatever the client sent
    // after it (the body, the next requests), which every later read continues from.
    boost::beast::flat_buffer input_;
    std::size_t headScanned_ = 0; // bytes of the head being read that were found without fault
    std::optional<Parser> parser_;
    std::unique_ptr<ChunkedReply> streamed_; // the reply being sent in chunks
};
