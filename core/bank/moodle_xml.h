// Moodle XML, the learning platform's own export of quiz questions: a <quiz> of <question>
// elements, each with its type, name, text, default grade and answers with their fractions.
//
// Read: a short answer as a free answer (its answers of fraction 100 the right ones), a multiple
// choice as a choice, true/false as a choice between «Верно» and «Неверно», a matching as pairs;
// every other type is a problem at its question. Texts in the platform's HTML formats are read as
// a browser shows them. Entities are not resolved: a file that declares a document type is
// refused.
//
// Written: each question as the type it reads back as, its texts as plain text, its score as the
// default grade, its answers' fractions from the platform's list of grades.
#pragma once

#include "core/bank/bank_file.h"

#include <QIODevice>
#include <QString>

namespace bank {

// Reads `bytes` as Moodle XML into `reading`; a file that is not well-formed, declares a
// document type or whose root is not <quiz> is refused whole.
void readMoodleXml(const QByteArray &bytes, Reading &reading);

// HTML as a browser shows it: tags left out, entities read, each run of whitespace one space,
// <br> and the end of <p>, <div> and <li> a line break, <img alt="X"> as "[X]"; trimmed.
QString browserText(const QString &html);

// Whether `question` reads back from Moodle XML as it is: its values fit the types the format
// has (a free answer without options, a choice of at least two options whose right answers
// stand among them in order, a matching whose pairs and distractors make its lists).
bool fitsMoodleXml(const Question &question);

// Writes `questions` as Moodle XML, those that do not fit it left out; false when it could not be
// written.
bool writeMoodleXml(const QList<Question> &questions, QIODevice &out);

} // namespace bank
