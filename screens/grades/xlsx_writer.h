// Grades as an XLSX workbook: the table writer's four columns, on sheets named «Оценки».
#pragma once

#include "core/sheet/xlsx_writer.h"

#include <array>

// One row of grades to write: four values in UTF-8; an empty value is an empty cell.
using CellRow = std::array<QByteArrayView, 4>;
using CellSource = std::function<CellRow(qsizetype row)>;
using sheet::escapeCellText;
using sheet::isPlainInteger;
using sheet::maxSheetRows;
using sheet::RowProgress;

// sheet::writeXlsx with four columns and the sheets «Оценки», «Оценки 2», …
bool writeXlsx(const QString &fileName, const QStringList &header, qsizetype rows,
               const CellSource &cells, const RowProgress &progress = {},
               qsizetype sheetRows = maxSheetRows);
