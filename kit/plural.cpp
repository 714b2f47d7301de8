#include "kit/plural.h"

QString pluralOf(qsizetype n, const QString &one, const QString &few, const QString &many)
{
    const qsizetype tens = n % 100, ones = n % 10;
    if (tens >= 11 && tens <= 14)
        return many;
    if (ones == 1)
        return one;
    return ones >= 2 && ones <= 4 ? few : many;
}

QString countOf(qsizetype n, const QString &one, const QString &few, const QString &many)
{
    return QStringLiteral("%1 %2").arg(n).arg(pluralOf(n, one, few, many));
}

QString questionsCount(qsizetype n)
{
    return countOf(n, QStringLiteral("вопрос"), QStringLiteral("вопроса"),
                   QStringLiteral("вопросов"));
}
