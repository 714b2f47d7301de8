// What every reader of a question file does with a question once it has its values: the values in
// small letters as the add-question form sends them, and the checks the form makes before it
// sends one.
#pragma once

#include "core/bank/bank_file.h"

#include <QString>
#include <QStringView>

namespace bank {

// The type's label («Выбор ответа») for its code ("ch"); empty for another code.
QString typeLabel(QStringView code);
// The code for a label or a code, in any case and with spaces around it; empty when it is
// neither.
QString typeCode(QStringView labelOrCode);

// All values but the question text in small letters, as the add-question form sends them
// (QuestionDraft::lowered), the type too.
void lowerValues(QuestionDraft &draft);

// Why `draft` cannot be sent as it stands (a value the form would ask for is empty, or its type
// is not one of the three); empty when it can be.
QString missingValue(const QuestionDraft &draft);

// The reason given for an item that holds ", ", which the exchange takes for two items.
QString separatorInItem(QStringView item);

// The reasons given for a choice with one option and a matching with one pair: a platform refuses
// them, and a student would have nothing to choose.
QString fewerThanTwoOptions();
QString fewerThanTwoPairs();

// `question` finished: its values in small letters, its score marked missing when empty. Appends
// it to `reading`, or the problem it has at `line`.
void addQuestion(Reading &reading, QuestionDraft draft, qsizetype line, QString note = {});

} // namespace bank
