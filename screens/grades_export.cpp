#include "screens/grades_export.h"

#include "screens/widgets.h"
#include "screens/xlsx_writer.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QPagedPaintDevice>
#include <QPainter>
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
            values[i] = "0";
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

bool writeCsv(const ShownGrades &grades, QIODevice &out)
{
    std::string buffer = "\xEF\xBB\xBF";
    constexpr size_t chunk = 1 << 20;
    buffer.reserve(chunk + 4096);
    const auto field = [&buffer](QByteArrayView value, char after) {
        if (!needsQuotes(value)) {
            buffer.append(value.data(), size_t(value.size()));
        } else {
            buffer += '"';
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
        if (buffer.size() >= chunk && !flush())
            return false;
    }
    return flush();
}

bool paintTable(const ShownGrades &grades, const QStringList &heading, QPagedPaintDevice &device)
{
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    QFont font = painter.font();
    font.setPointSizeF(9);
    QFont bold = font;
    bold.setBold(true);
    QFont title = bold;
    title.setPointSizeF(13);
    const QFontMetrics metrics(font, &device);
    const QFontMetrics boldMetrics(bold, &device);
    const QFontMetrics titleMetrics(title, &device);

    const int width = device.width();
    const int height = device.height();
    const int rowHeight = qRound(metrics.height() * 1.6);
    const int pad = metrics.averageCharWidth();
    // The student, the class, the test, the grade.
    const double shares[4] = {0.34, 0.12, 0.42, 0.12};
    int lefts[5] = {0};
    for (int i = 0; i < 4; ++i)
        lefts[i + 1] = lefts[i] + qRound(width * shares[i]);
    lefts[4] = width;

    const int headingHeight =
        titleMetrics.height() + int(heading.size()) * metrics.height() + rowHeight / 2;
    const int footerHeight = rowHeight;
    const int firstRows = qMax(1, (height - headingHeight - rowHeight - footerHeight) / rowHeight);
    const int otherRows = qMax(1, (height - rowHeight - footerHeight) / rowHeight);
    const qsizetype rows = grades.size();
    const qsizetype pages =
        rows <= firstRows ? 1 : 1 + (rows - firstRows + otherRows - 1) / otherRows;

    const auto drawRow = [&](int top, const std::array<QString, 4> &texts, const QFont &rowFont,
                             const QFontMetrics &rowMetrics) {
        painter.setFont(rowFont);
        for (int i = 0; i < 4; ++i) {
            const QRect cell(lefts[i] + pad, top, lefts[i + 1] - lefts[i] - 2 * pad, rowHeight);
            painter.drawText(cell, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                             elideLine(cardValue(texts[size_t(i)]), rowMetrics, cell.width()));
        }
        painter.setPen(QPen(QColor(0xBD, 0xBD, 0xBD), 0));
        painter.drawLine(0, top + rowHeight, width, top + rowHeight);
        painter.setPen(Qt::black);
    };
    const auto startPage = [&](qsizetype page) {
        int top = 0;
        if (page == 0) {
            painter.setFont(title);
            painter.drawText(QRect(0, 0, width, titleMetrics.height()), Qt::AlignLeft,
                             elideLine(QStringLiteral("Оценки по тестам"), titleMetrics, width));
            top = titleMetrics.height();
            painter.setFont(font);
            for (const QString &line : heading) {
                painter.drawText(QRect(0, top, width, metrics.height()), Qt::AlignLeft,
                                 elideLine(line, metrics, width));
                top += metrics.height();
            }
            top += rowHeight / 2;
        }
        const QStringList &names = columnNames();
        drawRow(top, {names[0], names[1], names[2], names[3]}, bold, boldMetrics);
        painter.setFont(font);
        painter.drawText(QRect(0, height - footerHeight, width, footerHeight),
                         Qt::AlignRight | Qt::AlignBottom,
                         QStringLiteral("Страница %1 из %2").arg(page + 1).arg(pages));
        return top + rowHeight;
    };

    const Cells cells(grades.records);
    qsizetype page = 0;
    int top = startPage(page);
    for (qsizetype row = 0; row < rows; ++row) {
        if (top + rowHeight > height - footerHeight) {
            if (!device.newPage())
                return false;
            top = startPage(++page);
        }
        const auto values = cells(grades.record(row));
        drawRow(top,
                {QString::fromUtf8(values[0]), QString::fromUtf8(values[1]),
                 QString::fromUtf8(values[2]), QString::fromUtf8(values[3])},
                font, metrics);
        top += rowHeight;
    }
    return painter.end();
}

bool save(const ShownGrades &grades, const QString &fileName, Format format,
          const QStringList &heading)
{
    if (format == Format::Xlsx) {
        const Cells cells(grades.records);
        return writeXlsx(fileName, columnNames(), grades.size(),
                         [&](qsizetype row) { return cells(grades.record(row)); });
    }
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    bool ok = false;
    if (format == Format::Csv) {
        ok = writeCsv(grades, file);
    } else {
        QPdfWriter pdf(&file);
        pdf.setTitle(QStringLiteral("Оценки по тестам"));
        pdf.setCreator(QStringLiteral("testadmin"));
        pdf.setResolution(300);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
        ok = paintTable(grades, heading, pdf);
    }
    if (!ok) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace grades
