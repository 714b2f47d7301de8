// A list reply read from the database a page at a time while it is sent: the next page is read
// only once the socket has taken the previous one, so that a large list, or a client that does
// not read, holds one page in memory and no more.
#pragma once

#include "server/exchange.h"

#include <QByteArray>
#include <boost/asio/io_context.hpp>
#include <functional>
#include <memory>
#include <optional>

class Database;
class Store;

class PagedBody : public BodySource, public std::enable_shared_from_this<PagedBody>
{
public:
    // Reads the page after record `after` and moves `after` on: the page's records as JSON
    // objects joined with commas, empty after the last; nullopt when the database fails.
    using ReadPage = std::function<std::optional<QByteArray>(Store &, qint64 &after)>;

    // The records up to `after` have been sent already.
    PagedBody(boost::asio::io_context &io, Database &database, ReadPage read, qint64 after);

    void next(std::function<void(std::optional<std::string>)> done) override;

private:
    boost::asio::io_context &io_;
    Database &database_;
    ReadPage read_;
    qint64 after_;
    bool ended_ = false;
};
