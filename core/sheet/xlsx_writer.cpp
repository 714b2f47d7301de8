#include "core/sheet/xlsx_writer.h"

#include "core/sheet/save_whole.h"
#include "core/sheet/zip_io.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <unzip.h>
#include <vector>
#include <xlsxwriter.h>

namespace sheet {

namespace {

// Excel's limit on the characters of one cell, and on a column's width.
constexpr qsizetype maxCellChars = 32767;
constexpr qsizetype widestColumn = 80;

qsizetype charCount(QByteArrayView utf8)
{
    return std::count_if(utf8.begin(), utf8.end(),
                         [](char c) { return (uchar(c) & 0xC0) != 0x80; });
}

bool isHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// `utf8` escaped as a C string in `buffer`, cut to at most `chars` characters, the last of them
// "…" when cut. A cut "_x005F_" reads as text, never as another character.
const char *cellText(QByteArrayView utf8, qsizetype chars, std::string &buffer)
{
    escapeCellText(utf8, buffer);
    if (qsizetype(buffer.size()) <= chars) // no more characters than bytes
        return buffer.c_str();
    qsizetype count = 0, ellipsisAt = 0;
    for (size_t i = 0; i < buffer.size(); ++i) {
        if ((uchar(buffer[i]) & 0xC0) == 0x80)
            continue;
        if (++count == chars)
            ellipsisAt = qsizetype(i);
        if (count > chars) {
            buffer.resize(size_t(ellipsisAt));
            buffer += "\xE2\x80\xA6";
            break;
        }
    }
    return buffer.c_str();
}

// The sheets' names: `first`, then "`first` 2", "`first` 3", …
std::string sheetName(const QString &first, qsizetype sheet)
{
    std::string name = first.toStdString();
    if (sheet > 0)
        name += ' ' + std::to_string(sheet + 1);
    return name;
}

// Writes the sheets; `written` gets the rows each holds, its header included (a row of empty
// values is no row in the file).
bool writeSheets(lxw_workbook *book, const QStringList &header, const QString &name, qsizetype rows,
                 const CellSource &cells, const RowProgress &progress, qsizetype sheetRows,
                 std::vector<qsizetype> &written)
{
    lxw_format *bold = workbook_add_format(book);
    if (!bold)
        return false;
    format_set_bold(bold);
    const lxw_col_t columns = lxw_col_t(header.size());
    // Each column as wide as its longest value, within reason: set once the rows are written
    // (a sheet's columns are written out when the workbook closes).
    std::vector<qsizetype> widths(columns);
    for (lxw_col_t column = 0; column < columns; ++column)
        widths[column] = header[column].size();

    const qsizetype perSheet = sheetRows - 1; // under the header
    std::vector<lxw_worksheet *> sheets;
    std::string text;
    std::vector<QByteArrayView> values(columns);
    for (qsizetype row = 0; row < rows || sheets.empty(); ++row) {
        const qsizetype at = row % perSheet;
        if (at == 0) {
            lxw_worksheet *sheet =
                workbook_add_worksheet(book, sheetName(name, qsizetype(sheets.size())).c_str());
            if (!sheet)
                return false;
            sheets.push_back(sheet);
            written.push_back(1);
            for (lxw_col_t column = 0; column < columns; ++column)
                if (worksheet_write_string(sheet, 0, column, header[column].toUtf8().constData(),
                                           bold) != LXW_NO_ERROR)
                    return false;
        }
        if (row == rows)
            break; // no rows: the header alone
        if (progress && row % 4096 == 0 && !progress(row))
            return false;
        std::fill(values.begin(), values.end(), QByteArrayView());
        cells(row, values);
        bool any = false;
        for (lxw_col_t column = 0; column < columns; ++column) {
            const QByteArrayView value = values[column];
            if (value.isEmpty())
                continue; // an empty cell is not written
            any = true;
            // A character takes 4 bytes at most: what is past them does not widen the column.
            widths[column] =
                qMax(widths[column], charCount(value.first(qMin(value.size(), 4 * widestColumn))));
            const lxw_error error =
                isPlainInteger(value)
                    ? worksheet_write_number(
                          sheets.back(), lxw_row_t(at + 1), column,
                          QByteArray::fromRawData(value.data(), value.size()).toDouble(), nullptr)
                    : worksheet_write_string(sheets.back(), lxw_row_t(at + 1), column,
                                             cellText(value, maxCellChars, text), nullptr);
            if (error != LXW_NO_ERROR)
                return false;
        }
        written.back() += any;
    }
    for (lxw_worksheet *sheet : sheets)
        for (lxw_col_t column = 0; column < columns; ++column)
            if (worksheet_set_column(sheet, column, column,
                                     double(qMin(widths[column], widestColumn) + 2),
                                     nullptr) != LXW_NO_ERROR)
                return false;
    return !progress || progress(rows);
}

// Whether sheet `name` of the open workbook holds `rows` rows and its end, and the checksum of
// what was packed holds.
bool holdsWholeSheet(unzFile zip, const char *name, qsizetype rows)
{
    if (unzLocateFile(zip, name, 1) != UNZ_OK || unzOpenCurrentFile(zip) != UNZ_OK)
        return false;
    constexpr std::string_view row = "<row ", end = "</worksheet>";
    // Each piece is searched after the last bytes of the one before, from the first place
    // where a "<row " was not yet whole; those bytes also hold the end.
    std::string text;
    qsizetype found = 0;
    std::vector<char> piece(1 << 16);
    int read = 0;
    while ((read = unzReadCurrentFile(zip, piece.data(), unsigned(piece.size()))) > 0) {
        const size_t searched = text.size() < row.size() ? 0 : text.size() - row.size() + 1;
        text.append(piece.data(), size_t(read));
        // By its "w", which is rare in a sheet, where "<" opens every tag.
        const char *first = text.data() + searched;
        const char *at = first + 3;
        const char *last = text.data() + text.size();
        while (at < last &&
               (at = static_cast<const char *>(std::memchr(at, 'w', size_t(last - at))))) {
            if (at + 1 < last && at[1] == ' ' && at - 3 >= first &&
                std::memcmp(at - 3, "<ro", 3) == 0)
                ++found;
            ++at;
        }
        text.erase(0, text.size() - qMin(text.size(), end.size()));
    }
    return unzCloseCurrentFile(zip) == UNZ_OK && read == 0 && found == rows &&
           std::string_view(text).ends_with(end);
}

// Whether the workbook written to `fileName` holds every sheet whole, with the rows `written`
// says. libxlsxwriter passes the sheets through temporary files whose
// writes it does not check, so that a disk that fills up leaves it a workbook with rows missing
// which it reports as written.
bool holdsWholeSheets(const QString &fileName, const std::vector<qsizetype> &written)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    unzFile zip = openZip(file);
    if (!zip)
        return false;
    bool whole = true;
    for (size_t sheet = 0; sheet < written.size() && whole; ++sheet) {
        const std::string name = "xl/worksheets/sheet" + std::to_string(sheet + 1) + ".xml";
        whole = holdsWholeSheet(zip, name.c_str(), written[sheet]);
    }
    unzClose(zip);
    return whole;
}

} // namespace

void escapeCellText(QByteArrayView utf8, std::string &out)
{
    out.clear();
    if (utf8.isEmpty())
        return;
    const char *p = utf8.data();
    const char *end = p + utf8.size();
    while (const char *underscore =
               static_cast<const char *>(std::memchr(p, '_', size_t(end - p)))) {
        out.append(p, size_t(underscore - p));
        // "_xHHHH_": its "_" becomes "_x005F_". The closing "_" is looked at again, as it may
        // open the next one ("_x0041_x0042_").
        if (end - underscore >= 7 && underscore[1] == 'x' && isHex(underscore[2]) &&
            isHex(underscore[3]) && isHex(underscore[4]) && isHex(underscore[5]) &&
            underscore[6] == '_') {
            out += "_x005F";
            out.append(underscore, 6);
            p = underscore + 6;
        } else {
            out += '_';
            p = underscore + 1;
        }
    }
    out.append(p, size_t(end - p));
}

bool writeXlsx(const QString &fileName, const QStringList &header, const QString &sheetName,
               qsizetype rows, const CellSource &cells, const RowProgress &progress,
               qsizetype sheetRows)
{
    // libxlsxwriter writes a file by name: a temporary one beside the target, which is copied
    // under its name once it is whole. The copy (copyWhole) replaces the file only when all of it
    // is on the disk and gives it the permissions any saved file gets (an older
    // file's, or the usual ones for a new file, where a temporary file is readable by its owner
    // alone).
    const QFileInfo target(fileName);
    QTemporaryFile temporary(target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                             QStringLiteral(".XXXXXX"));
    if (!temporary.open())
        return false;
    const QString temporaryName = temporary.fileName();
    temporary.close();

    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE; // rows go out as they are written
    lxw_workbook *book = workbook_new_opt(temporaryName.toUtf8().constData(), &options);
    if (!book)
        return false;
    std::vector<qsizetype> rowsWritten;
    const bool written =
        writeSheets(book, header, sheetName, rows, cells, progress, sheetRows, rowsWritten);
    // Closing writes the file; it is closed in any case, which frees the workbook.
    if (workbook_close(book) != LXW_NO_ERROR || !written ||
        !holdsWholeSheets(temporaryName, rowsWritten))
        return false;
    return copyWhole(temporaryName, fileName);
}

} // namespace sheet
