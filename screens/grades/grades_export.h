// The grades shown, handed on: as a CSV or XLSX file, or as a PDF (grades_pages paints its
// pages). Every file is written under a temporary name beside it and renamed when whole, so that
// a failed or cancelled write leaves no half-written file under its name (and an older file of
// that name as it was).
#pragma once

#include "core/sheet/csv.h"
#include "screens/grades/grades_index.h"

#include <QStringList>
#include <array>
#include <atomic>

class QIODevice;

namespace grades {

// The header row: «Ученик», «Класс», «Тест», «Оценка».
const QStringList &columnNames();

// The four values of a row as they are handed on, in UTF-8: as the screen shows them (a
// missing or null member is "0"), except that a missing or null grade is no grade and so an
// empty value. An unreadable record has «Запись не читается» as its student and nothing else.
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

// How far a save on a worker thread has gone, read by the window, and its cancellation.
struct Progress
{
    std::atomic<qsizetype> rows{0}; // rows written
    std::atomic<bool> cancelled{false};
};

using sheet::looksLikeFormula;

// RFC 4180 with ";" between values (sheet::csvSeparator, as a Russian spreadsheet reads them):
// UTF-8 with a byte-order mark, the header row, CRLF after every row, and a value quoted when it
// holds a separator, a quote or a line break. A value that looks like a formula is
// written after an apostrophe, which a spreadsheet reads as "this is text" (OWASP's advice
// against CSV injection). False when it could not be written or was cancelled.
bool writeCsv(const ShownGrades &grades, QIODevice &out, Progress *progress = nullptr);

// Writes `grades` to `fileName` in `format`; false when the file could not be written whole, or
// `progress` was cancelled. `heading` heads the PDF. CSV and XLSX may be written on any thread,
// PDF on the window's (and at once: the workbench paints a long one a few pages at a time).
bool save(const ShownGrades &grades, const QString &fileName, Format format,
          const QStringList &heading = {}, Progress *progress = nullptr);

} // namespace grades
