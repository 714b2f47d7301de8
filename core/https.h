// One HTTPS request on a connection of its own, closed as soon as the reply is in. Nothing is
// ever sent again: a connection that fails fails the request.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

struct HttpReply
{
    bool arrived = false; // false: a transport failure, no complete reply came back
    int status = 0;
    QByteArray contentType;
    QByteArray body;
    QString error;
};

// Sends GET (no form) or POST (with the form body) to `url`, verifying the server's
// certificate and host name against `tls`. `done` runs once on the event loop, unless `context`
// is destroyed first, which also drops the connection.
void sendHttps(const QUrl &url, const QSslConfiguration &tls,
               const std::optional<QByteArray> &formBody, QObject *context,
               std::function<void(HttpReply)> done);
