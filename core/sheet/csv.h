// CSV as spreadsheets write and read it (RFC 4180), with the guard against values a spreadsheet
// would run as formulas.
#pragma once

#include <QByteArrayView>
#include <QList>
#include <QStringList>
#include <QStringView>
#include <string>

namespace sheet {

// Whether a spreadsheet would take `value` for a formula: it starts with "=", "+", "-", "@", a
// tab or CR, and is not a plain number ("-5", "+4,5").
bool looksLikeFormula(QByteArrayView value);

// Whether `value` holds a comma, a quote, CR or LF, and so is quoted in CSV.
bool needsQuotes(QByteArrayView value);

// Appends `value` (UTF-8) to `out` as a CSV field: quoted when it holds a comma, a quote or a line
// break, and after an apostrophe when `apostrophe` (a value that looks like a formula is written
// so: a spreadsheet reads the apostrophe as "this is text", OWASP's advice against CSV
// injection).
void appendCsvField(std::string &out, QByteArrayView value, bool apostrophe);

// A record of a CSV file: its number as a spreadsheet shows it (the first is 1) and its values.
struct Row
{
    qsizetype number = 0;
    QStringList cells;

    friend bool operator==(const Row &, const Row &) = default;
};

// The separator a CSV file uses, by its first record: ",", ";" (what a spreadsheet writes where
// the comma is the decimal separator, as in Russian) or a tab, whichever stands in it most often
// outside quotes; "," when none does.
QChar csvDelimiter(QStringView text);

// The records of `text` (decoded), with their values unquoted; a quoted value may hold line
// breaks. CRLF and LF both end a record. Empty records are left out, though counted.
QList<Row> readCsv(QStringView text);

} // namespace sheet
