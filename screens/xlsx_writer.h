// Grades as an XLSX workbook, written with libxlsxwriter.
#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>

// One row of a table to write: four values in UTF-8.
using CellRow = std::array<QByteArrayView, 4>;
using CellSource = std::function<CellRow(qsizetype row)>;

// Writes `rows` rows under `header` (bold) to an XLSX file named `fileName`, replacing it only
// once it is whole. A value that is a plain integer is written as a number, any other as text;
// columns are as wide as their values. False when the file could not be written. May run on any
// thread.
bool writeXlsx(const QString &fileName, const QStringList &header, qsizetype rows,
               const CellSource &cells);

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
