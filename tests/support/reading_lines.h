// A question file's reading in lines that a comparison shows, for the tests of the readers.
#pragma once

#include "core/bank/bank_file.h"

#include <QStringList>

// A reading in lines that a comparison shows: each question's values, line, score and note, then
// each problem and the refusal.
inline QStringList described(const bank::Reading &reading)
{
    using namespace Qt::Literals::StringLiterals;
    QStringList lines;
    for (const bank::ReadQuestion &read : reading.questions) {
        QStringList values;
        for (const auto &[name, value] : read.draft.named())
            values << value;
        lines << u"%1: %2%3%4"_s.arg(read.line).arg(
            values.join(u" | "_s), read.scoreMissing ? u" (no score)"_s : QString(),
            read.note.isEmpty() ? QString() : u" ["_s + read.note + u"]"_s);
    }
    for (const bank::Problem &problem : reading.problems)
        lines << u"problem %1: %2"_s.arg(problem.line).arg(problem.reason);
    if (!reading.refusal.isEmpty())
        lines << u"refused: "_s + reading.refusal;
    return lines;
}
