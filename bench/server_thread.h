// The scripted HTTPS fixture server of the tests, made, run and destroyed on a thread of its own,
// as a server on the network would run beside the client.
#pragma once

#include "fixture_server.h"
#include "pki.h"

#include <QThread>

class ServerThread
{
public:
    // Starts the server for localhost with `handler`; host() is empty when it did not start.
    explicit ServerThread(FixtureServer::Handler handler)
    {
        anchor_.moveToThread(&thread_);
        thread_.start();
        QMetaObject::invokeMethod(
            &anchor_,
            [&] {
                const TestPki &pki = TestPki::instance();
                server_ = new FixtureServer(pki.localhost().certificate, pki.localhost().key);
                host_ = server_->start();
                server_->setHandler(std::move(handler));
            },
            Qt::BlockingQueuedConnection);
    }
    ~ServerThread()
    {
        QMetaObject::invokeMethod(
            &anchor_, [this] { delete server_; }, Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }
    ServerThread(const ServerThread &) = delete;
    ServerThread &operator=(const ServerThread &) = delete;

    const QString &host() const { return host_; }

private:
    QThread thread_;
    QObject anchor_;
    FixtureServer *server_ = nullptr;
    QString host_;
};
