// Why an operation of AppLogic's failed: what the teacher is told, and the reason the log keeps.
#pragma once

#include "core/net/https.h"

#include <QMetaType>
#include <QString>
#include <chrono>

struct Failure
{
    enum class Kind {
        NoConnection, // no connection, refused, a TLS failure, a time-out, a reset
        ServerError,  // the server answered with an HTTP status of 400 or more, or a send
                      // with a redirect (3xx), which is never followed
        Unreadable,   // a reply that is not what was asked for: not JSON, not a list, a record
                      // that cannot be read, more than a reply may hold
        NoTest,       // a send about the selected test's questions while none is selected
    };
    // What caused it, where that is known: told on a second line.
    enum class Cause {
        Unknown,
        TimedOut,        // an exchange's time limit ran out: `timeLimit`
        Certificate,     // the server's certificate did not pass verification
        Proxy,           // the proxy did not let the connection through
        RequestTooLarge, // the server refused the request for its size (HTTP 413)
    };
    Kind kind = Kind::NoConnection;
    int status = 0;
    QString reason;
    Cause cause = Cause::Unknown;
    std::chrono::milliseconds timeLimit{0};

    // «Нет связи с сервером», «Сервер ответил ошибкой (N)», «Ответ сервера не читается» or
    // «Тест не выбран»; then, on a second line, the cause where it is known, such as «Сервер не
    // ответил за 90 с».
    QString message() const;
    // The second line alone; empty when the cause is not known.
    QString causeText() const;

    // Why an exchange brought nothing, when it brought no reply.
    static Failure noReply(const HttpReply &http);
    // An HTTP error status, with what else is known of it.
    static Failure serverError(int status, const QString &reason);
    // Why a reply that did arrive is not what was asked for: an error status when it has one,
    // so that a script's error page is not taken for a network fault.
    static Failure unreadable(const HttpReply &http, const QString &reason);
    // Why an operation on the selected test was not sent.
    static Failure noTestSelected();
};
Q_DECLARE_METATYPE(Failure)
