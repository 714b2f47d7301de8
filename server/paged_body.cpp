#include "server/paged_body.h"

#include "server/database.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>

namespace asio = boost::asio;

PagedBody::PagedBody(asio::io_context &io, Database &database, ReadPage read, qint64 after)
    : io_(io), database_(database), read_(std::move(read)), after_(after)
{}

void PagedBody::next(std::function<void(std::optional<std::string>)> done)
{
    if (ended_)
        return asio::post(io_, [done = std::move(done)] { done(std::string()); });
    // The io_context runs until the page is back, even when the connection has gone.
    auto work = asio::make_work_guard(io_);
    database_.read([self = shared_from_this(), work, done = std::move(done)](Store &store) {
        // Only this job touches after_ until its page is handed back.
        std::optional<QByteArray> page = self->read_(store, self->after_);
        asio::post(self->io_, [self, work, done, page = std::move(page)] {
            if (!page)
                return done(std::nullopt);
            if (page->isEmpty()) {
                self->ended_ = true;
                return done(std::string("]"));
            }
            done(',' + page->toStdString());
        });
    });
}
