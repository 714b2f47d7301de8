// The grades shown, handed on: as a CSV or XLSX file, as a PDF, or printed. Every file is
// written under a temporary name beside it and renamed when whole, so that a failed write leaves
// no half-written file under its name (and an older file of that name as it was).
#pragma once

#include "screens/grades_index.h"

#include <QStringList>
#include <array>

class QIODevice;
class QPagedPaintDevice;

namespace grades {

// The header row: «Ученик», «Класс», «Тест», «Оценка».
const QStringList &columnNames();

// The four values of a row as the screen shows them (a missing or null member is "0"), in
// UTF-8; an unreadable record has «Запись не читается» as its student and nothing else.
class Cells
{
public:
    explicit Cells(const RecordArray &records);
    std::array<QByteArrayView, 4> operator()(qsizetype record) const;

private:
    const RecordArray &records_;
    std::array<int, 4> keys_;
};

enum class Format { Csv, Xlsx, Pdf };

// By the file name's extension: .xlsx and .pdf, and CSV for any other.
Format formatOf(const QString &fileName);

// RFC 4180: UTF-8 with a byte-order mark, the header row, CRLF after every row, and a value
// quoted when it holds a comma, a quote or a line break.
bool writeCsv(const ShownGrades &grades, QIODevice &out);

// A table of the rows on as many pages as they take: `heading`'s lines above it on the first
// page, the header row on every page, and the page's number under it.
bool paintTable(const ShownGrades &grades, const QStringList &heading, QPagedPaintDevice &device);

// Writes `grades` to `fileName` in `format`; false when the file could not be written whole.
// `heading` heads the PDF. CSV and XLSX may be written on any thread, PDF on the window's.
bool save(const ShownGrades &grades, const QString &fileName, Format format,
          const QStringList &heading = {});

} // namespace grades
