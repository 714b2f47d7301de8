// Questions as the tests of the question files write them: values as the list shows them, lists
// in their one-text form.
#pragma once

#include "core/data.h"
#include "core/questions.h"

#include <QString>

// A whole question of `type` whose lists are written as one text each, items split at ", ".
inline Question question(const QString &type, const QString &text, const QString &answers,
                         const QString &correctAnswer, const QString &comparable,
                         const QString &comparableTo, const QString &score)
{
    return {type,
            text,
            score,
            splitList(answers),
            splitList(correctAnswer),
            splitList(comparable),
            splitList(comparableTo),
            Question::Readable::Whole};
}
