#include "screens/grades/xlsx_writer.h"

bool writeXlsx(const QString &fileName, const QStringList &header, qsizetype rows,
               const CellSource &cells, const RowProgress &progress, qsizetype sheetRows)
{
    return sheet::writeXlsx(
        fileName, header, QStringLiteral("Оценки"), rows,
        [&cells](qsizetype row, std::span<QByteArrayView> values) {
            const CellRow four = cells(row);
            std::copy(four.begin(), four.end(), values.begin());
        },
        progress, sheetRows);
}
