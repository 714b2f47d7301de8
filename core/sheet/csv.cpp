#include "core/sheet/csv.h"

#include <cstring>
#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace sheet {

// Whether `value` holds a semicolon, a comma, a quote, CR or LF: sixteen bytes at a time where the
// processor has SSE2 (every x86-64), then eight at a time, as most values hold none and every byte
// of every row is looked at.
bool needsQuotes(QByteArrayView value)
{
    const char *p = value.data();
    const char *end = p + value.size();
#if defined(__SSE2__) || defined(_M_X64)
    const __m128i semicolon = _mm_set1_epi8(';'), comma = _mm_set1_epi8(','),
                  quote = _mm_set1_epi8('"'), cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
    for (; end - p >= 16; p += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const __m128i found = _mm_or_si128(
            _mm_cmpeq_epi8(bytes, semicolon),
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, comma), _mm_cmpeq_epi8(bytes, quote)),
                         _mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf))));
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
        if (has(word, ';') || has(word, ',') || has(word, '"') || has(word, '\r') ||
            has(word, '\n'))
            return true;
    }
    for (; p < end; ++p)
        if (*p == ';' || *p == ',' || *p == '"' || *p == '\r' || *p == '\n')
            return true;
    return false;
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

void appendCsvField(std::string &out, QByteArrayView value, bool apostrophe)
{
    if (!needsQuotes(value)) {
        if (apostrophe)
            out += '\'';
        out.append(value.data(), size_t(value.size()));
        return;
    }
    out += '"';
    if (apostrophe)
        out += '\'';
    for (const char c : value) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

QChar csvDelimiter(QStringView text)
{
    qsizetype commas = 0, semicolons = 0, tabs = 0;
    bool quoted = false;
    for (const QChar c : text) {
        if (c == u'"')
            quoted = !quoted;
        else if (quoted)
            continue;
        else if (c == u'\n' || c == u'\r')
            break;
        else if (c == u',')
            ++commas;
        else if (c == u';')
            ++semicolons;
        else if (c == u'\t')
            ++tabs;
    }
    if (semicolons > commas && semicolons >= tabs)
        return u';';
    if (tabs > commas && tabs > semicolons)
        return u'\t';
    return u',';
}

QList<Row> readCsv(QStringView text, qsizetype *unclosedQuote)
{
    if (unclosedQuote)
        *unclosedQuote = 0;
    const QChar delimiter = csvDelimiter(text);
    QList<Row> rows;
    Row row{1, {}};
    QString value;
    const auto endRow = [&] {
        row.cells.append(std::move(value));
        value.clear();
        if (row.cells.size() > 1 || !row.cells.first().isEmpty())
            rows.append(std::move(row));
        row = Row{row.number + 1, {}};
    };
    qsizetype i = 0;
    const qsizetype size = text.size();
    while (i < size) {
        if (text[i] == u'"') {
            // A quoted value: to the quote that is not doubled; anything after it, up to the
            // separator, is kept as it stands.
            for (++i; i < size; ++i) {
                if (text[i] == u'"') {
                    if (i + 1 < size && text[i + 1] == u'"')
                        ++i;
                    else
                        break;
                }
                value += text[i];
            }
            if (i == size) {
                // The quote is not closed: what follows it to the end is no value of this record,
                // and the record is left out.
                if (unclosedQuote)
                    *unclosedQuote = row.number;
                return rows;
            }
            ++i; // the closing quote
        }
        const qsizetype start = i;
        while (i < size && text[i] != delimiter && text[i] != u'\n' && text[i] != u'\r')
            ++i;
        value += text.sliced(start, i - start);
        if (i == size)
            break;
        if (text[i] == delimiter) {
            row.cells.append(std::move(value));
            value.clear();
        } else {
            if (text[i] == u'\r' && i + 1 < size && text[i + 1] == u'\n')
                ++i; // CRLF
            endRow();
        }
        ++i;
    }
    if (!value.isEmpty() || !row.cells.isEmpty())
        endRow();
    return rows;
}

} // namespace sheet
