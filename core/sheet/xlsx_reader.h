// The first sheet of an XLSX workbook as rows of text, read with minizip and Qt's XML reader.
#pragma once

#include "core/sheet/csv.h"

#include <QIODevice>
#include <optional>

namespace sheet {

// Columns past this one are not read.
inline constexpr qsizetype maxReadColumns = 256;

// The rows of the first sheet of the workbook in `device` (open for reading), each with its
// number as the spreadsheet shows it and its cells as text: a shared or inline string as it
// reads ("_xHHHH_" read as the character it stands for), a number as it is written in the file.
// Rows without a value are left out. Nullopt when `device` holds no readable workbook.
std::optional<QList<Row>> readXlsx(QIODevice &device);

} // namespace sheet
