// Aiken, the plain-text format for multiple-choice questions: the question's lines, its options
// "A) text" or "A. text", one to a line, and "ANSWER: B" naming the right one. Each becomes a
// choice with no score.
#pragma once

#include "core/bank/bank_file.h"

#include <QStringView>

namespace bank {

// Reads `text` (decoded, without its byte-order mark) as Aiken, appending to `reading`.
void readAiken(QStringView text, Reading &reading);

// Whether `text` reads as Aiken rather than GIFT: a line starts with "ANSWER:" and no line holds
// an answer block's "{".
bool looksLikeAiken(QStringView text);

} // namespace bank
