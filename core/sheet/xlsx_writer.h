// A table as an XLSX workbook, written with libxlsxwriter.
#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <functional>
#include <span>
#include <string>

namespace sheet {

// Fills `values`, one for each column, with a row of the table in UTF-8 (an empty value is an
// empty cell). The values stay valid until the next call.
using CellSource = std::function<void(qsizetype row, std::span<QByteArrayView> values)>;
// Told now and then how many rows are written; writing stops, and nothing is saved, once it
// returns false.
using RowProgress = std::function<bool(qsizetype written)>;

// The rows of a worksheet, its header row included.
inline constexpr qsizetype maxSheetRows = 1048576;

// Writes `rows` rows under `header` (bold; as many columns as it has names) to an XLSX file named
// `fileName`, replacing it only once it is whole. A value that is a plain integer is written as a
// number, any other as text (never as a formula); columns are as wide as their values. The sheet
// is named `sheetName`; rows that one sheet cannot hold (`sheetRows`, the header included) go on
// in further sheets, "`sheetName` 2", "`sheetName` 3", …, each with the header. False when the
// file could not be written, or `progress` stopped it. May run on any thread.
bool writeXlsx(const QString &fileName, const QStringList &header, const QString &sheetName,
               qsizetype rows, const CellSource &cells, const RowProgress &progress = {},
               qsizetype sheetRows = maxSheetRows);

// `utf8` as a cell's text is written, in `out`: a "_xHHHH_" that it holds, which a spreadsheet
// would read as the character HHHH, has its "_" written as "_x005F_" (ECMA-376).
void escapeCellText(QByteArrayView utf8, std::string &out);

// Whether `text` is an integer written plainly: an optional "-", then digits without a leading
// zero ("0" alone aside), at most 15 of them so that a number holds it exactly.
inline bool isPlainInteger(QByteArrayView text)
{
    const QByteArrayView digits = text.startsWith('-') ? text.sliced(1) : text;
    if (digits.isEmpty() || digits.size() > 15 || (digits[0] == '0' && text.size() > 1))
        return false;
    for (const char c : digits)
        if (c < '0' || c > '9')
            return false;
    return true;
}

} // namespace sheet
