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

// What the exports separate values with: ";", which a spreadsheet in a Russian locale (where the
// comma is the decimal separator) splits a CSV file on, as it writes one.
inline constexpr char csvSeparator = ';';

// Whether `value` holds a semicolon, a comma, a quote, CR or LF, and so is quoted in CSV (either
// separator, so that a reader that takes the other one still finds the values whole).
bool needsQuotes(QByteArrayView value);

// Appends `value` (UTF-8) to `out` as a CSV field: quoted when it holds a separator, a quote or a
// line break, and after an apostrophe when `apostrophe` (a value that looks like a formula is
// written so: a spreadsheet reads the apostrophe as "this is text", OWASP's advice against CSV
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
// breaks. CRLF, LF and a CR alone each end a record. Empty records are left out, though counted.
// A quote that is not closed by the end of `text` ends it: the record it opens is left out, and
// its number is put in `*unclosedQuote` (0 when every quote is closed).
QList<Row> readCsv(QStringView text, qsizetype *unclosedQuote = nullptr);

} // namespace sheet
