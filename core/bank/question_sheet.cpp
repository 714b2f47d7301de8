/*
 * Converts questions to rows of a seven-column table and back, for CSV and XLSX. Both writers take
 * their rows from sheetRow, in the order of sheetColumns. Reading CSV parses the text, takes off
 * the apostrophes that writing added, and passes the rows to readSheetRows, which finds the
 * columns by header name and gives each usable row to addQuestion. Faulty rows become problems in
 * the shared Reading and do not stop the rest.
 */
#include "core/bank/question_sheet.h"

#include "core/bank/read_question.h"
#include "core/bank/text_decode.h"
#include "core/sheet/xlsx_writer.h"

#include <algorithm>
#include <array>

namespace bank {

namespace {

using namespace Qt::Literals::StringLiterals;

// Must equal the number of names in sheetColumns and of values in sheetRow, since both are indexed
// up to it.
constexpr qsizetype columnCount = 7;

// Whether a value read back after an apostrophe had it put before it on writing: it would
// otherwise be taken for a formula, or it starts with an apostrophe that would be taken off.
bool apostropheNeeded(QByteArrayView value)
{
    // Leading apostrophes are passed over so that writing and reading agree: where =1 counts as a
    // formula, '=1 is written as ''=1 and reading takes one off again. A plain 'word is left alone
    // both ways.
    while (value.startsWith('\''))
        value = value.sliced(1);
    return sheet::looksLikeFormula(value);
}

} // namespace

const QStringList &sheetColumns()
{
    // The position here is the field number that readSheetRows uses: 0 the question, 1 the type, 6
    // the score.
    static const QStringList names{u"Вопрос"_s,       u"Тип"_s,          u"Варианты"_s,
                                   u"Верный ответ"_s, u"Сопоставимое"_s, u"Сопоставляемое"_s,
                                   u"Баллы"_s};
    return names;
}

QStringList sheetRow(const Question &question)
{
    const QuestionDraft draft = QuestionDraft::of(question);
    return {draft.question,   typeLabel(draft.type), draft.answers, draft.correctAnswer,
            draft.comparable, draft.comparableTo,    draft.score};
}

void readSheetRows(const QList<sheet::Row> &rows, Reading &reading)
{
    if (rows.isEmpty())
        return;
    std::array<qsizetype, columnCount> at;
    // -1 marks a field whose column has not been found.
    at.fill(-1);
    const sheet::Row &header = rows.first();
    for (qsizetype column = 0; column < header.cells.size(); ++column) {
        const QString name = header.cells[column].trimmed();
        // Of two columns with the same name the first is kept; a column with an unknown name is
        // ignored.
        for (qsizetype field = 0; field < columnCount; ++field)
            if (at[field] < 0 && name.compare(sheetColumns()[field], Qt::CaseInsensitive) == 0)
                at[field] = column;
    }
    if (at[0] < 0) {
        reading.refusal = u"В первой строке таблицы нет столбца «Вопрос»"_s;
        return;
    }
    for (qsizetype n = 1; n < rows.size(); ++n) {
        const sheet::Row &row = rows[n];
        if (std::all_of(row.cells.begin(), row.cells.end(),
                        [](const QString &cell) { return cell.trimmed().isEmpty(); }))
            continue;
        // value() gives an empty string for an index out of range, so an absent column (-1) and a
        // row shorter than the header both read as empty cells.
        const auto cell = [&](qsizetype field) { return row.cells.value(at[field]); };
        // As in a text file, which is refused whole for one: a spreadsheet's cell may hold them
        // ("_x001B_"), and a question stored with one could not be written to a file again.
        if (std::any_of(at.begin(), at.end(), [&](qsizetype column) {
                return hasControlCharacter(row.cells.value(column));
            })) {
            reading.problems.append({row.number, u"В строке есть управляющий символ"_s});
            continue;
        }
        const QString given = cell(1);
        QString type = typeCode(given);
        if (type.isEmpty()) {
            reading.problems.append(
                {row.number, given.trimmed().isEmpty()
                                 ? u"Не указан тип вопроса"_s
                                 : u"Неизвестный тип вопроса «%1»"_s.arg(given.trimmed())});
            continue;
        }
        // The score is trimmed so that one of spaces alone counts as missing.
        addQuestion(reading, {cell(0), type, cell(2), cell(3), cell(4), cell(5), cell(6).trimmed()},
                    row.number);
    }
}

void readQuestionCsv(QStringView text, Reading &reading)
{
    qsizetype unclosedQuote = 0;
    QList<sheet::Row> rows = sheet::readCsv(text, &unclosedQuote);
    for (sheet::Row &row : rows)
        for (QString &value : row.cells)
            if (value.startsWith(u'\'') && apostropheNeeded(value.sliced(1).toUtf8()))
                value.remove(0, 1);
    // Comes before the quote is reported, because a refusal of the whole table leaves that problem
    // out.
    readSheetRows(rows, reading);
    if (unclosedQuote > 0 && reading.refusal.isEmpty())
        reading.problems.append(
            {unclosedQuote, u"Кавычка не закрыта до конца файла: строка не прочитана"_s});
}

bool writeQuestionCsv(const QList<Question> &questions, QIODevice &out)
{
    std::string buffer = "\xEF\xBB\xBF";
    const auto row = [&buffer](const QStringList &values) {
        for (qsizetype column = 0; column < values.size(); ++column) {
            const QByteArray value = values[column].toUtf8();
            sheet::appendCsvField(buffer, value, apostropheNeeded(value));
            if (column + 1 < values.size())
                buffer += sheet::csvSeparator;
            else
                buffer += "\r\n";
        }
    };
    row(sheetColumns());
    for (const Question &question : questions)
        row(sheetRow(question));
    // A partial write counts as a failure too.
    return out.write(buffer.data(), qint64(buffer.size())) == qint64(buffer.size());
}

bool writeQuestionXlsx(const QList<Question> &questions, const QString &fileName)
{
    // Kept outside the callback because `values` receives only views: the bytes must outlive the
    // call, and last until the next row clears them.
    QByteArrayList cells;
    return sheet::writeXlsx(fileName, sheetColumns(), u"Вопросы"_s, questions.size(),
                            [&](qsizetype row, std::span<QByteArrayView> values) {
                                cells.clear();
                                for (const QString &value : sheetRow(questions[row]))
                                    cells.append(value.toUtf8());
                                for (qsizetype column = 0; column < columnCount; ++column)
                                    values[size_t(column)] = cells[column];
                            });
}

} // namespace bank
