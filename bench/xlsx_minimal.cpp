/*
 * Writes the column names to row 0 and record n to row n + 1, cell by cell from left to right,
 * skipping empty values. The workbook is assembled by libxlsxwriter and reaches its file when it
 * is closed, which also gives the result returned.
 */
#include "xlsx_minimal.h"

#include "screens/grades/grades_export.h"
#include "screens/grades/xlsx_writer.h"

#include <string>
#include <xlsxwriter.h>

bool writeMinimalXlsx(const QString &fileName, const RecordArray &records)
{
    lxw_workbook_options options{};
    // In this mode a row is flushed once a later one begins, so rows must be written in ascending
    // order.
    options.constant_memory = LXW_TRUE;
    lxw_workbook *book = workbook_new_opt(fileName.toUtf8().constData(), &options);
    lxw_worksheet *sheet = workbook_add_worksheet(book, nullptr);
    const QStringList &header = grades::columnNames();
    for (lxw_col_t column = 0; column < 4; ++column)
        worksheet_write_string(sheet, 0, column, header[column].toUtf8().constData(), nullptr);
    const grades::Cells cells(records);
    std::string text;
    for (qsizetype row = 0; row < records.size(); ++row) {
        const auto values = cells(row);
        for (lxw_col_t column = 0; column < 4; ++column) {
            const QByteArrayView value = values[column];
            if (value.isEmpty())
                continue;
            if (isPlainInteger(value)) {
                worksheet_write_number(
                    sheet, lxw_row_t(row + 1), column,
                    QByteArray::fromRawData(value.data(), value.size()).toDouble(), nullptr);
            } else {
                // The view carries its own length and need not end in a null, which the C call
                // relies on; reusing one string spares an allocation per cell.
                text.assign(value.data(), size_t(value.size()));
                worksheet_write_string(sheet, lxw_row_t(row + 1), column, text.c_str(), nullptr);
            }
        }
    }
    return workbook_close(book) == LXW_NO_ERROR;
}
