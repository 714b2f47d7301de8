// GIFT, the plain-text format in which learning platforms import and export quiz questions: each
// question a paragraph, its answers in a block in braces.
//
// A question goes out as the type GIFT has for it: a free answer as a short-answer question
// {=a =b}, a choice as a multiple-choice one ({=right ~wrong}, or with several right answers
// {~%50%a ~%50%b ~%-100%c}), a matching as {=a -> x =b -> y}. Its score goes on a "// score: N"
// comment line before it. What that form cannot carry exactly (an item with spaces around it,
// items that do not pair up, a right answer that is not among the options, a matching's correct
// sequence when it is not the matches in order) goes on comment lines that this reader takes
// before what the block says, "// answers: ", "// correctAnswer: ", "// comparable: ",
// "// comparableTo: " and "// questionText: ", each followed by the value as one line (escaped as
// GIFT text). A platform takes them for comments.
#pragma once

#include "core/bank/bank_file.h"

#include <QStringView>
#include <array>

namespace bank {

// Reads `text` (decoded, without its byte-order mark) as GIFT, appending to `reading`.
void readGift(QStringView text, Reading &reading);

// Appends `question` as GIFT to `out`, followed by a blank line. When the platform could not read
// it back as it is (an answer holds "->", a choice has fewer than two options or more than 20
// right answers, a matching fewer than two pairs), appends nothing and returns why, in Russian
// («в ответе есть «->»»).
QString appendGift(const Question &question, QString &out);

// `text` with every GIFT special character escaped and its line breaks as "\n".
QString giftEscaped(QStringView text);

// The pieces the writer shares with the reader, to write what it reads back whole.

// Whether a backslash before `c` escapes it: ~ = # { } : and the backslash.
bool isGiftSpecial(char16_t c);

// The format tags a question's text may start with, taken off.
extern const std::array<QStringView, 4> giftFormatTags;

// What parsing one question's text (its comments aside) gave.
struct GiftQuestion
{
    QuestionDraft draft; // no type when it could not be read
    QString title;
    QString note;
    QString problem;
};

// A question's text (its lines joined, its comment lines aside) read: the values its answer block
// gives, or the problem it has.
GiftQuestion parseGiftQuestion(QStringView raw);

} // namespace bank
