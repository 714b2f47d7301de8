// Counts said in words, with the noun in the form Russian gives it after the number
// (questionsCount, countOf: kit/plural.h).
#pragma once

#include "kit/plural.h"

#include <QString>

// "Добавлен" for 1, 21, 31…, "Добавлено" for the rest: the past form `one` or `many` (a
// participle agreeing with the count) before `n` questions.
QString agreeingWith(qsizetype n, const QString &one, const QString &many);
