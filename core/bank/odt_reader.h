// The paragraphs of a LibreOffice document (.odt), read with minizip and Qt's XML reader for
// the numbered test: those of the text, in lists or not (tables, frames, notes and comments left
// out), with the numbers their lists' numbering shows.
#pragma once

#include "core/bank/numbered_test.h"

#include <QIODevice>
#include <optional>

namespace bank {

// The paragraphs and headings of the document's text in `device` (open for reading), numbered
// from 1: a paragraph's text as it reads (its spaces, a tab a space, a line break '\n'); its
// listNumber the number a list numbered "1, 2, 3" shows before it. Nullopt when `device` holds no
// readable document, or one whose text takes more than a workbook's may: then `*tooMuchText` is
// set (when given).
std::optional<QList<Paragraph>> readOdt(QIODevice &device, bool *tooMuchText = nullptr);

} // namespace bank
