#include "screens/grades/grades_export.h"

#include "screens/grades/grades_pages.h"
#include "screens/grades/xlsx_writer.h"

#include <QFileInfo>
#include <QPdfWriter>
#include <QSaveFile>
#include <cstring>
#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace grades {

namespace {

const QByteArray unreadableText = QStringLiteral("Запись не читается").toUtf8();

// Whether `value` holds a comma, a quote, CR or LF: sixteen bytes at a time where the processor
// has SSE2 (every x86-64), then eight at a time, as most values hold none and every byte of every
// row is looked at.
bool needsQuotes(QByteArrayView value)
{
    const char *p = value.data();
    const char *end = p + value.size();
#if defined(__SSE2__) || defined(_M_X64)
    const __m128i comma = _mm_set1_epi8(','), quote = _mm_set1_epi8('"'), cr = _mm_set1_epi8('\r'),
                  lf = _mm_set1_epi8('\n');
    for (; end - p >= 16; p += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const __m128i found =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, comma), _mm_cmpeq_epi8(bytes, quote)),
                         _mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf)));
        if (_mm_movemask_epi8(found) != 0)
            return true;
    }
#endif
    const auto has = [](quint64 word, uchar byte) {
        constexpr quint64 ones = 0x0101010101010101ULL;
        const quint64 x = word ^ (ones * byte);
        return ((x - ones) & ~x & (ones << 7)) != 0;
    };
    for (; end - p >= 8; p += 8) {
        quint64 word;
        std::memcpy(&word, p, 8);
        if (has(word, ',') || has(word, '"') || has(word, '\r') || has(word, '\n'))
            return true;
    }
    for (; p < end; ++p)
        if (*p == ',' || *p == '"' || *p == '\r' || *p == '\n')
            return true;
    return false;
}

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

bool looksLikeFormula(QByteArrayView value)
{
    if (value.isEmpty())
        return false;
    switch (value[0]) {
    case '=':
    case '@':
    case '\t':
    case '\r':
        return true;
    case '+':
    case '-':
        break;
    default:
        return false;
    }
    // A sign, digits, and at most one decimal separator among them.
    qsizetype digits = 0, separators = 0;
    for (const char c : value.sliced(1)) {
        if (c >= '0' && c <= '9')
            ++digits;
        else if ((c == '.' || c == ',') && digits > 0)
            ++separators;
        else
            return true;
    }
    return digits == 0 || separators > 1 || value.back() == '.' || value.back() == ',';
}

bool writeCsv(const ShownGrades &grades, QIODevice &out, Progress *progress)
{
    std::string buffer = "\xEF\xBB\xBF";
    constexpr size_t chunk = 1 << 20;
    buffer.reserve(chunk + 4096);
    const auto field = [&buffer](QByteArrayView value, char after) {
        // Most values are told apart by their first byte: a formula's is at or below '@'.
        const bool formula = !value.isEmpty() && uchar(value[0]) <= '@' && looksLikeFormula(value);
        if (!needsQuotes(value)) {
            if (formula)
                buffer += '\'';
            buffer.append(value.data(), size_t(value.size()));
        } else {
            buffer += '"';
            if (formula)
                buffer += '\'';
            for (const char c : value) {
                if (c == '"')
                    buffer += '"';
                buffer += c;
            }
            buffer += '"';
        }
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
        field(names[column].toUtf8(), ',');
    endRow(names[3].toUtf8());
    const Cells cells(grades.records);
    for (qsizetype row = 0; row < grades.size(); ++row) {
        const auto values = cells(grades.record(row));
        field(values[0], ',');
        field(values[1], ',');
        field(values[2], ',');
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
    if (!ok) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace grades
