// Questions as a spreadsheet, one row to a question under the header «Вопрос», «Тип» (the type's
// name on the add-question form), «Варианты», «Верный ответ», «Сопоставимое», «Сопоставляемое»,
// «Баллы»; each list as one text, its items joined by ", " as the exchange stores it. CSV is
// written as the grades export writes it (UTF-8 with a byte-order mark, formula-safe), XLSX with
// the same table writer.
#pragma once

#include "core/bank/bank_file.h"
#include "core/sheet/csv.h"

#include <QIODevice>

namespace bank {

// The header row.
const QStringList &sheetColumns();

// A question's row, in the order of sheetColumns().
QStringList sheetRow(const Question &question);

// Reads rows whose first is the header (columns found by name, in any order; a type by its name
// or code) into `reading`: a problem for each row that cannot be sent, with its number. A
// refusal when the header has no «Вопрос».
void readSheetRows(const QList<sheet::Row> &rows, Reading &reading);

// Reads CSV text (decoded) into `reading`; a value that was written after an apostrophe because it
// looks like a formula is read without it.
void readQuestionCsv(QStringView text, Reading &reading);

// Writes `questions` as CSV; false when it could not be written.
bool writeQuestionCsv(const QList<Question> &questions, QIODevice &out);

// Writes `questions` as an XLSX file through a temporary one; false when it could not be written.
bool writeQuestionXlsx(const QList<Question> &questions, const QString &fileName);

} // namespace bank
