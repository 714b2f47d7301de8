#include "core/failure.h"

#include <QLocale>

QString Failure::message() const
{
    QString text;
    switch (kind) {
    case Kind::NoConnection:
        text = QStringLiteral("Нет связи с сервером");
        break;
    case Kind::ServerError:
        text = QStringLiteral("Сервер ответил ошибкой (%1)").arg(status);
        break;
    case Kind::Unreadable:
        text = QStringLiteral("Ответ сервера не читается");
        break;
    case Kind::NoTest:
        text = QStringLiteral("Тест не выбран");
        break;
    }
    const QString why = causeText();
    return why.isEmpty() ? text : text + QLatin1Char('\n') + why;
}

namespace {

// A time limit as the teacher reads it: «90 с», «10 мин», «1,5 с».
QString duration(std::chrono::milliseconds limit)
{
    const qint64 ms = limit.count();
    if (ms >= 60000 && ms % 60000 == 0)
        return QStringLiteral("%1 мин").arg(ms / 60000);
    if (ms % 1000 == 0)
        return QStringLiteral("%1 с").arg(ms / 1000);
    return QStringLiteral("%1 с").arg(
        QLocale(QLocale::Russian).toString(double(ms) / 1000, 'g', 3));
}

} // namespace

QString Failure::causeText() const
{
    switch (cause) {
    case Cause::Unknown:
        break;
    case Cause::TimedOut:
        return QStringLiteral("Сервер не ответил за ") + duration(timeLimit);
    case Cause::Certificate:
        return QStringLiteral("Сертификат сервера не прошёл проверку");
    case Cause::Proxy:
        return QStringLiteral("Прокси-сервер не пропустил соединение");
    case Cause::RequestTooLarge:
        return QStringLiteral("Сервер не принял запрос: слишком большой");
    }
    return {};
}

Failure Failure::noReply(const HttpReply &http)
{
    using F = HttpReply::Failure;
    Failure failure{Kind::NoConnection, 0, http.error};
    switch (http.failure) {
    case F::TooLarge:
    case F::BadEncoding:
        failure.kind = Kind::Unreadable;
        break;
    case F::TimedOut:
        failure.cause = Cause::TimedOut;
        failure.timeLimit = http.timeLimit;
        break;
    case F::Certificate:
        failure.cause = Cause::Certificate;
        break;
    case F::Proxy:
        failure.cause = Cause::Proxy;
        break;
    case F::None:
    case F::Connection:
        break;
    }
    return failure;
}

Failure Failure::serverError(int status, const QString &reason)
{
    Failure failure{Kind::ServerError, status, reason};
    if (status == 413) // nginx's client_max_body_size, PHP's post_max_size
        failure.cause = Cause::RequestTooLarge;
    return failure;
}

Failure Failure::unreadable(const HttpReply &http, const QString &reason)
{
    if (http.status >= 400)
        return serverError(http.status,
                           QStringLiteral("HTTP status %1, %2").arg(http.status).arg(reason));
    return {Kind::Unreadable, 0, reason};
}

Failure Failure::noTestSelected()
{
    return {Kind::NoTest, 0, QStringLiteral("no test is selected")};
}
