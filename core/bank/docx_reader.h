// The paragraphs of a Word document (.docx), read with minizip and Qt's XML reader for the
// numbered test: those of the body (tables, headers, footers, notes and text boxes left out),
// with the numbers their automatic numbering shows.
#pragma once

#include "core/bank/numbered_test.h"

#include <QIODevice>
#include <optional>

namespace bank {

// The paragraphs of the document's body in `device` (open for reading), numbered from 1: a
// paragraph's text its runs' text in order, a tab a space, a line break '\n'; its listNumber the
// number of a decimal automatic numbering. Nullopt when `device` holds no readable document, or
// one whose text takes more than a workbook's may: then `*tooMuchText` is set (when given).
std::optional<QList<Paragraph>> readDocx(QIODevice &device, bool *tooMuchText = nullptr);

} // namespace bank
