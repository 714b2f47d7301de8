#include "screens/counts.h"

QString agreeingWith(qsizetype n, const QString &one, const QString &many)
{
    return n % 10 == 1 && n % 100 != 11 ? one : many;
}
