// Requests to the server: one HTTPS exchange per request on a connection of its own, closed as
// soon as the reply is in. Nothing is ever sent again: a connection that fails fails the request.
//
// The exchanges live in a module of their own, libtestadmin_net, with Qt Network and the TLS
// library behind it. The program loads it when its first request needs it, so that none of
// those libraries is loaded before the window shows.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

struct HttpReply
{
    bool arrived = false; // false: a transport failure, no complete reply came back
    int status = 0;
    QByteArray contentType;
    QByteArray body;
    QString error;
};

class Transport
{
public:
    using Done = std::function<void(HttpReply)>;

    virtual ~Transport() = default;

    // Sends GET (no form) or POST (with the form body) to `url`, verifying the server's
    // certificate and host name. `done` runs once on the calling thread's event loop, unless
    // `context` is destroyed first, which also drops the connection.
    virtual void send(const QUrl &url, const std::optional<QByteArray> &formBody, QObject *context,
                      Done done) const = 0;
};

// A transport trusting the system CAs, and `extraCaPem` (PEM, may be empty) besides. It loads
// the module and makes the TLS settings, which loads the TLS library and, with an extra CA,
// reads every system CA: that takes a while, so call it off the window's thread (it is safe
// on any thread). Null, with `error` set, when the module cannot be loaded.
std::unique_ptr<Transport> loadTransport(const QByteArray &extraCaPem, QString *error);

// The module's entry point, looked up by name: a new transport, as loadTransport describes.
extern "C" Transport *testadmin_newTransport(const QByteArray &extraCaPem);
