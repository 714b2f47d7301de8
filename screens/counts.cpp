#include "screens/counts.h"

namespace {

bool takesSingular(qsizetype n)
{
    return n % 10 == 1 && n % 100 != 11;
}

} // namespace

QString questionsCount(qsizetype n)
{
    const qsizetype tens = n % 100, ones = n % 10;
    const char *form = tens >= 11 && tens <= 14 ? "вопросов"
                       : ones == 1              ? "вопрос"
                       : ones >= 2 && ones <= 4 ? "вопроса"
                                                : "вопросов";
    return QStringLiteral("%1 %2").arg(n).arg(QString::fromUtf8(form));
}

QString agreeingWith(qsizetype n, const QString &one, const QString &many)
{
    return takesSingular(n) ? one : many;
}
