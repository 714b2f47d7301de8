// Counts said in words, with the noun in the form Russian gives it after the number.
#pragma once

#include <QString>

// `one` after 1, 21, 31…; `few` after 2–4, 22–24…; `many` after the rest (5–20, 25–30…).
QString pluralOf(qsizetype n, const QString &one, const QString &few, const QString &many);
// The count and its noun: countOf(5, "вопрос", "вопроса", "вопросов") is "5 вопросов".
QString countOf(qsizetype n, const QString &one, const QString &few, const QString &many);
// "1 вопрос", "2 вопроса", "5 вопросов".
QString questionsCount(qsizetype n);
