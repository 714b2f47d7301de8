#include "screens/grades/grades_export.h"

#include "core/sheet/save_whole.h"
#include "screens/grades/grades_pages.h"
#include "screens/grades/xlsx_writer.h"

#include <QFileInfo>
#include <QPdfWriter>
#include <QSaveFile>

namespace grades {

namespace {

const QByteArray unreadableText = QStringLiteral("Запись не читается").toUtf8();

} // namespace

const QStringList &columnNames()
{
    static const QStringList names{QStringLiteral("Ученик"), QStringLiteral("Класс"),
                                   QStringLiteral("Тест"), QStringLiteral("Оценка")};
    return names;
}

Cells::Cells(const RecordArray &records)
    : records_(records), keys_{records.keyId(QLatin1StringView("user")),
                               records.keyId(QLatin1StringView("class")),
                               records.keyId(QLatin1StringView("testName")),
                               records.keyId(QLatin1StringView("grade"))}
{}

std::array<QByteArrayView, 4> Cells::operator()(qsizetype record) const
{
    std::array<RecordArray::Member, 4> members;
    records_.members(record, keys_.data(), members.data(), qsizetype(members.size()));
    std::array<QByteArrayView, 4> values;
    for (size_t i = 0; i < 4; ++i) {
        const RecordArray::Member &member = members[i];
        switch (member.kind) {
        case RecordArray::Kind::Text:
            values[i] = member.utf8;
            break;
        case RecordArray::Kind::Missing:
        case RecordArray::Kind::Null:
            values[i] = i == 3 ? QByteArrayView("") : QByteArrayView("0"); // no grade
            break;
        case RecordArray::Kind::NotAnObject:
        case RecordArray::Kind::Other:
            return {QByteArrayView(unreadableText), {}, {}, {}};
        }
    }
    return values;
}

Format formatOf(const QString &fileName)
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == QLatin1StringView("xlsx"))
        return Format::Xlsx;
    if (suffix == QLatin1StringView("pdf"))
        return Format::Pdf;
    return Format::Csv;
}

bool writeCsv(const ShownGrades &grades, QIODevice &out, Progress *progress)
{
    std::string buffer = "\xEF\xBB\xBF";
    constexpr size_t chunk = 1 << 20;
    buffer.reserve(chunk + 4096);
    const auto field = [&buffer](QByteArrayView value, char after) {
        // Most values are told apart by their first byte: a formula's is at or below '@'.
        const bool formula = !value.isEmpty() && uchar(value[0]) <= '@' && looksLikeFormula(value);
        sheet::appendCsvField(buffer, value, formula);
        buffer += after;
    };
    const auto endRow = [&](QByteArrayView last) {
        field(last, '\r');
        buffer += '\n';
    };
    const auto flush = [&out, &buffer] {
        const bool ok = out.write(buffer.data(), qint64(buffer.size())) == qint64(buffer.size());
        buffer.clear();
        return ok;
    };
    const QStringList &names = columnNames();
    for (qsizetype column = 0; column < 3; ++column)
        field(names[column].toUtf8(), sheet::csvSeparator);
    endRow(names[3].toUtf8());
    const Cells cells(grades.records);
    for (qsizetype row = 0; row < grades.size(); ++row) {
        const auto values = cells(grades.record(row));
        field(values[0], sheet::csvSeparator);
        field(values[1], sheet::csvSeparator);
        field(values[2], sheet::csvSeparator);
        endRow(values[3]);
        if (buffer.size() >= chunk) {
            if (!flush())
                return false;
            if (progress) {
                progress->rows.store(row + 1, std::memory_order_relaxed);
                if (progress->cancelled.load(std::memory_order_relaxed))
                    return false;
            }
        }
    }
    if (progress) {
        progress->rows.store(grades.size(), std::memory_order_relaxed);
        if (progress->cancelled.load())
            return false;
    }
    return flush();
}

bool save(const ShownGrades &grades, const QString &fileName, Format format,
          const QStringList &heading, Progress *progress)
{
    if (format == Format::Xlsx) {
        const Cells cells(grades.records);
        RowProgress told;
        if (progress)
            told = [progress](qsizetype written) {
                progress->rows.store(written, std::memory_order_relaxed);
                return !progress->cancelled.load(std::memory_order_relaxed);
            };
        return writeXlsx(
            fileName, columnNames(), grades.size(),
            [&](qsizetype row) { return cells(grades.record(row)); }, told);
    }
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    bool ok = false;
    if (format == Format::Csv) {
        ok = writeCsv(grades, file, progress);
    } else {
        QPdfWriter pdf(&file);
        setUpPdf(pdf);
        ok = paintTable(grades, heading, pdf);
    }
    return sheet::commitWhole(file, ok);
}

} // namespace grades
