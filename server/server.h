// The HTTPS front of the test server: six endpoints over the database.
//
// Connections are served on the thread that runs the server's io_context; the database work of
// each request runs on the database's own threads (server/database.h), so that reads go on while
// a write waits for the database. Every reply is a JSON document with Content-Type
// "application/json; charset=utf-8"; errors are an object {"error": "<message>"}.
#pragma once

#include "server/connection.h"

#include <QString>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <map>
#include <set>

class Database;
class QJsonDocument;
class QUrl;
class Store;

class TestServer : public ConnectionOwner
{
public:
    // Request bodies larger than this are refused with 413.
    static constexpr std::size_t maxBodySize = 64 * 1024;

    struct Settings
    {
        ConnectionOwner::Limits limits;
        // Connections one client address may hold open at a time; more are closed at once.
        int perAddress = 64;
        // Connections held open at a time, from all addresses together; when one more comes,
        // the connection that has waited longest for its client is closed to make room.
        int connections = 1000;
        // What the database may take to answer once a stop is asked for: requests still
        // unanswered then are dropped.
        std::chrono::milliseconds stopGrace{5000};
    };

    // `tls` must outlive the server.
    TestServer(boost::asio::io_context &io, Database &database, boost::asio::ssl::context &tls,
               Settings settings);
    ~TestServer() override;

    // Starts listening; port 0 picks a free port.
    bool start(const boost::asio::ip::address &address, unsigned short port);
    unsigned short port() const { return port_; }
    // Settings::connections, set once the descriptors that the server itself holds are open.
    void setConnectionBudget(int connections) { settings_.connections = connections; }
    int connectionBudget() const { return settings_.connections; }
    QString errorString() const { return error_; }

    // Stops accepting connections, closes those between requests, and lets those with a
    // request in hand answer it, for stopGrace at most; the io_context then runs out of work.
    void stop();

    // ConnectionOwner
    const Limits &limits() const override { return settings_.limits; }
    boost::asio::ssl::context &tls() override { return tls_; }
    void handle(const std::shared_ptr<Connection> &connection, HttpRequest request) override;
    void released(Connection *connection) override;
    void log(const Connection &connection, const std::string &text) override;

private:
    class Form;
    using Handler = HttpReply (TestServer::*)(Store &, Form &);

    // A 200 reply with `json`, an array or an object, as its body.
    static HttpReply ok(const QJsonDocument &json);
    static HttpReply error(int status, const QString &message);
    static HttpReply databaseFailure(Store &store);

    // A JSON array of records read by `read` (Store::grades(), ...) a page of `pageSize` at a
    // time: a list of one page is answered whole, a longer one is sent as it is read.
    template <typename Read> HttpReply list(Store &store, int pageSize, Read read);

    HttpReply getGrades(Store &store, Form &form);
    HttpReply getTopData(Store &store, Form &form);
    HttpReply getFullTestData(Store &store, Form &form);
    HttpReply postQuestion(Store &store, Form &form);
    HttpReply removeQuestion(Store &store, Form &form);
    HttpReply postTest(Store &store, Form &form);

    void accept();
    // Closes the connection that has waited longest for its client; false when every
    // connection waits for the server.
    bool makeRoom();
    int openConnections() const;
    void reply(const std::shared_ptr<Connection> &connection, const HttpRequest &request,
               const QUrl &url, HttpReply reply);

    boost::asio::io_context &io_;
    Database &database_;
    boost::asio::ssl::context &tls_;
    Settings settings_;
    boost::asio::ip::tcp::acceptor acceptor_;
    boost::asio::steady_timer retryAccept_;
    boost::asio::steady_timer stopTimer_;
    std::set<Connection *> connections_;
    std::map<boost::asio::ip::address, int> perAddress_;
    std::set<boost::asio::ip::address> refusedLogged_;
    bool budgetLogged_ = false;
    bool stopping_ = false;
    unsigned short port_ = 0;
    QString error_;
};
