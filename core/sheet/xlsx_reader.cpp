#include "core/sheet/xlsx_reader.h"

#include "core/sheet/zip_io.h"

#include <QXmlStreamReader>
#include <memory>

namespace sheet {

namespace {

// What the text read from one workbook may take, counted as it is held: two bytes a character
// and a string's own upkeep, for each shared string as it is read and for each cell's text, a
// shared string's once for every cell that uses it. A small file may name one long string in
// every row, or hold millions of short ones: each would take gigabytes unbounded.
class TextBudget
{
public:
    // False once the text read so far takes more than maxCellTextBytes.
    bool take(qsizetype characters)
    {
        constexpr qsizetype upkeep = 64; // a QString's header, its list entry, the allocator's
        left_ -= 2 * characters + upkeep;
        return left_ >= 0;
    }

private:
    qsizetype left_ = maxCellTextBytes;
};

const QString relationships =
    QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");

// The path of the first sheet: by the workbook's first <sheet> and its relationship.
QString firstSheetPath(unzFile zip)
{
    const QString fallback = QStringLiteral("xl/worksheets/sheet1.xml");
    const std::optional<QByteArray> workbook = zipPart(zip, QStringLiteral("xl/workbook.xml"));
    const std::optional<QByteArray> links =
        zipPart(zip, QStringLiteral("xl/_rels/workbook.xml.rels"));
    if (!workbook || !links)
        return fallback;
    QString id;
    for (QXmlStreamReader xml(*workbook); !xml.atEnd() && id.isEmpty();)
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"sheet")
            id = xml.attributes().value(relationships, QLatin1StringView("id")).toString();
    for (QXmlStreamReader xml(*links); !xml.atEnd() && !id.isEmpty();) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != u"Relationship" ||
            xml.attributes().value(QLatin1StringView("Id")) != id)
            continue;
        const QString target = xml.attributes().value(QLatin1StringView("Target")).toString();
        return target.startsWith(u'/') ? target.sliced(1) : QStringLiteral("xl/") + target;
    }
    return fallback;
}

bool isHex(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
}

// A cell's text with its "_xHHHH_" read as the characters they stand for (ECMA-376).
QString cellText(QString text)
{
    if (!text.contains(u"_x"))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'_' && i + 6 < text.size() && text[i + 1] == u'x' && isHex(text[i + 2]) &&
            isHex(text[i + 3]) && isHex(text[i + 4]) && isHex(text[i + 5]) && text[i + 6] == u'_') {
            out += QChar(char16_t(QStringView(text).sliced(i + 2, 4).toUInt(nullptr, 16)));
            i += 6;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The text of the <si> or <is> element `xml` stands on: its <t> elements, those of a phonetic
// reading (<rPh>) aside.
QString stringItem(QXmlStreamReader &xml)
{
    QString text;
    const QString end = xml.name().toString();
    int phonetic = 0;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (xml.name() == u"rPh")
                ++phonetic;
            else if (xml.name() == u"t" && phonetic == 0)
                text += xml.readElementText();
        } else if (token == QXmlStreamReader::EndElement) {
            if (xml.name() == u"rPh")
                --phonetic;
            else if (xml.name() == end)
                break;
        }
    }
    return cellText(text);
}

// The shared strings; nullopt when they take more than `budget` holds.
std::optional<QStringList> sharedStrings(unzFile zip, TextBudget &budget)
{
    QStringList strings;
    const std::optional<QByteArray> bytes = zipPart(zip, QStringLiteral("xl/sharedStrings.xml"));
    if (!bytes)
        return strings;
    for (QXmlStreamReader xml(*bytes); !xml.atEnd();) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != u"si")
            continue;
        strings.append(stringItem(xml));
        if (!budget.take(strings.constLast().size()))
            return std::nullopt;
    }
    return strings;
}

// The column of a cell reference ("C7" is 2); -1 when it names none.
qsizetype columnOf(QStringView reference)
{
    qsizetype column = 0, letters = 0;
    for (const QChar c : reference) {
        if (c < u'A' || c > u'Z')
            break;
        column = column * 26 + (c.unicode() - u'A' + 1);
        if (++letters > 3)
            return -1;
    }
    return letters == 0 ? -1 : column - 1;
}

} // namespace

std::optional<QList<Row>> readXlsx(QIODevice &device, bool *tooMuchText)
{
    if (tooMuchText)
        *tooMuchText = false;
    const auto overBudget = [tooMuchText]() -> std::optional<QList<Row>> {
        if (tooMuchText)
            *tooMuchText = true;
        return std::nullopt;
    };
    const Zip zip(openZip(device), &unzClose);
    if (!zip)
        return std::nullopt;
    const std::optional<QByteArray> sheet = zipPart(zip.get(), firstSheetPath(zip.get()));
    if (!sheet)
        return std::nullopt;
    TextBudget budget;
    const std::optional<QStringList> shared = sharedStrings(zip.get(), budget);
    if (!shared)
        return overBudget();
    const QStringList &strings = *shared;
    QList<Row> rows;
    Row row;
    qsizetype column = 0;
    QXmlStreamReader xml(*sheet);
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::EndElement && xml.name() == u"row") {
            if (!row.cells.isEmpty())
                rows.append(std::move(row));
            row = Row{row.number, {}};
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == u"row") {
            bool ok = false;
            const qsizetype number = xml.attributes().value(QLatin1StringView("r")).toLongLong(&ok);
            row = Row{ok && number > row.number ? number : row.number + 1, {}};
            column = 0;
        } else if (xml.name() == u"c") {
            const QXmlStreamAttributes attributes = xml.attributes();
            const qsizetype named = columnOf(attributes.value(QLatin1StringView("r")));
            if (named >= 0)
                column = named;
            const QStringView type = attributes.value(QLatin1StringView("t"));
            QString value;
            while (!xml.atEnd()) {
                const auto inner = xml.readNext();
                if (inner == QXmlStreamReader::EndElement && xml.name() == u"c")
                    break;
                if (inner != QXmlStreamReader::StartElement)
                    continue;
                if (xml.name() == u"v") {
                    value = xml.readElementText();
                    if (type == u"s") {
                        bool ok = false;
                        const qsizetype index = value.toLongLong(&ok);
                        value = ok ? strings.value(index) : QString();
                    } else if (type == u"str") {
                        value = cellText(value);
                    }
                } else if (xml.name() == u"is") {
                    value = stringItem(xml);
                }
            }
            if (column < maxReadColumns && !value.isEmpty()) {
                if (!budget.take(value.size()))
                    return overBudget();
                while (row.cells.size() <= column)
                    row.cells.append(QString());
                row.cells[column] = value;
            }
            ++column;
        }
    }
    if (xml.hasError() && xml.error() != QXmlStreamReader::PrematureEndOfDocumentError)
        return std::nullopt;
    return rows;
}

} // namespace sheet
