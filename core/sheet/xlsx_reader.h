// The first sheet of an XLSX workbook as rows of text, read with minizip and Qt's XML reader.
#pragma once

#include "core/sheet/csv.h"

#include <QIODevice>
#include <optional>

namespace sheet {

// Columns past this one are not read.
inline constexpr qsizetype maxReadColumns = 256;

// What the text of one workbook's cells may take once read (as xlsx_reader.cpp counts it).
inline constexpr qsizetype maxCellTextBytes = qsizetype(100) * 1024 * 1024;

// The rows of the first sheet of the workbook in `device` (open for reading), each with its
// number as the spreadsheet shows it and its cells as text: a shared or inline string as it
// reads ("_xHHHH_" read as the character it stands for), a number as it is written in the file.
// Rows without a value are left out. Nullopt when `device` holds no readable workbook, or one
// whose text takes more than maxCellTextBytes: then `*tooMuchText` is set (when given).
std::optional<QList<Row>> readXlsx(QIODevice &device, bool *tooMuchText = nullptr);

} // namespace sheet
