// The numbered test, the form desktop test tools import from a document: each question starts
// with its number («1. Столица Франции?»), its options follow one to a line with a letter
// («а) Лион», «*б) Париж» for a right one), and lines with a label say the rest: «Ответ: б»,
// «Баллы: 2», «Тип: сопоставление» before a matching of pairs «Франция = Париж», and «Ответы:»
// before the list of every question's answer («1 - б, 2 - а»). Read from the paragraphs of a
// plain text file, a Word document or a LibreOffice one.
#pragma once

#include "core/bank/bank_file.h"

#include <QList>
#include <QString>
#include <QStringView>

namespace bank {

// A paragraph of a document: its number (its line in a text file), its text (a line break
// inside the paragraph a '\n') and the question number its automatic numbering shows before it
// (0 when it has none).
struct Paragraph
{
    qsizetype number = 0;
    QString text;
    qsizetype listNumber = 0;

    friend bool operator==(const Paragraph &, const Paragraph &) = default;
};

// Reads `paragraphs` as a numbered test, appending its questions and problems (at their
// paragraphs) to `reading`.
void readNumberedTest(const QList<Paragraph> &paragraphs, Reading &reading);

// The lines of `text` (decoded, its line ends LF) as paragraphs numbered from 1.
QList<Paragraph> paragraphsOf(QStringView text);

// Whether `text` (its line ends LF) reads as a numbered test rather than GIFT or Aiken: no line
// holds an answer block's "{", and a line starts with a question's number.
bool looksLikeNumberedTest(QStringView text);

} // namespace bank

Q_DECLARE_TYPEINFO(bank::Paragraph, Q_RELOCATABLE_TYPE);
