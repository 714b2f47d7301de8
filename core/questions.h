// The question list of a test, made from the question records of a reply.
#pragma once

#include "core/data.h"
#include "core/reply/records.h"

#include <QList>
#include <QString>
#include <QStringList>

// Splits a list sent as text at every ", ", left to right, without trimming: "a, b" -> [a, b],
// "a,b" -> [a,b], "" -> [""], "a, " -> [a, ""].
QStringList splitList(const QString &text);

// Appends one Question per element of `data` to `out`, in order. An element that is not an
// object, or lacks one of the seven members as text (a string or a number), is appended as a
// question that cannot be read (Question::readable), with its question text when that member is
// text. Returns whether every element was read whole.
bool appendQuestions(const RecordArray &data, QList<Question> &out);
