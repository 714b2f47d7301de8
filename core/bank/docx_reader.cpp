#include "core/bank/docx_reader.h"

#include "core/sheet/xlsx_reader.h"
#include "core/sheet/zip_io.h"

#include <QHash>
#include <QSet>
#include <QXmlStreamReader>
#include <array>
#include <memory>

namespace bank {

namespace {

using namespace Qt::Literals::StringLiterals;
using sheet::Zip;

constexpr int levels = 9; // a list's levels, w:ilvl 0 to 8

// A level of a list: whether it counts in decimal numbers, and from where.
struct Level
{
    bool decimal = false;
    qsizetype start = 1;
};

// The lists of word/numbering.xml: each w:num's abstract list and the start it overrides.
struct Numbering
{
    QHash<QString, std::array<Level, levels>> abstract; // by w:abstractNumId
    struct Num
    {
        QString abstractId;
        std::array<qsizetype, levels> startOverride; // -1: none

        Num() { startOverride.fill(-1); }
    };
    QHash<QString, Num> nums; // by w:numId
};

QStringView valueOf(const QXmlStreamReader &xml)
{
    return xml.attributes().value(QLatin1StringView("w:val"));
}

int levelOf(const QXmlStreamReader &xml)
{
    bool ok = false;
    const int level = xml.attributes().value(QLatin1StringView("w:ilvl")).toInt(&ok);
    return ok && level >= 0 && level < levels ? level : -1;
}

qsizetype startOf(const QXmlStreamReader &xml)
{
    bool ok = false;
    const qsizetype start = valueOf(xml).toLongLong(&ok);
    return ok && start >= 0 && start < 1'000'000'000 ? start : 1;
}

Numbering numberingOf(const QByteArray &bytes)
{
    Numbering numbering;
    std::array<Level, levels> *abstract = nullptr;
    Numbering::Num *num = nullptr;
    int level = -1;
    for (QXmlStreamReader xml(bytes); !xml.atEnd();) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QStringView name = xml.name();
        if (name == u"abstractNum") {
            abstract =
                &numbering.abstract
                     [xml.attributes().value(QLatin1StringView("w:abstractNumId")).toString()];
            num = nullptr;
        } else if (name == u"num") {
            num = &numbering.nums[xml.attributes().value(QLatin1StringView("w:numId")).toString()];
            abstract = nullptr;
        } else if (name == u"lvl" || name == u"lvlOverride") {
            level = levelOf(xml);
        } else if (level < 0) {
            continue;
        } else if (abstract && name == u"start") {
            (*abstract)[level].start = startOf(xml);
        } else if (abstract && name == u"numFmt") {
            (*abstract)[level].decimal = valueOf(xml) == u"decimal";
        } else if (num && name == u"startOverride") {
            num->startOverride[level] = startOf(xml);
        }
        if (num && name == u"abstractNumId")
            num->abstractId = valueOf(xml).toString();
    }
    return numbering;
}

// The numbers the lists have come to as the body is read.
class Counter
{
public:
    explicit Counter(Numbering numbering) : numbering_(std::move(numbering)) {}

    // The number a paragraph of list `numId` at `level` shows; 0 when the level is not decimal.
    qsizetype next(const QString &numId, int level)
    {
        const auto num = numbering_.nums.constFind(numId);
        if (num == numbering_.nums.cend() || level < 0)
            return 0;
        const auto abstract = numbering_.abstract.constFind(num->abstractId);
        if (abstract == numbering_.abstract.cend())
            return 0;
        State &state = lists_[num->abstractId];
        qsizetype start = (*abstract)[level].start;
        // A w:num that overrides the start begins the list again where it is first used.
        if (num->startOverride[level] >= 0 && !overridden_.contains(numId)) {
            overridden_.insert(numId);
            state.begun[level] = false;
            start = num->startOverride[level];
        }
        state.last[level] = state.begun[level] ? state.last[level] + 1 : start;
        state.begun[level] = true;
        for (int deeper = level + 1; deeper < levels; ++deeper)
            state.begun[deeper] = false;
        return (*abstract)[level].decimal ? state.last[level] : 0;
    }

private:
    Numbering numbering_;
    struct State
    {
        std::array<qsizetype, levels> last{}; // the number last shown at each level
        std::array<bool, levels> begun{};
    };
    QHash<QString, State> lists_; // by w:abstractNumId: the w:num sharing one go on counting
    QSet<QString> overridden_;
};

// The list a paragraph's w:pPr puts it in: its w:numId and w:ilvl.
void readProperties(QXmlStreamReader &xml, QString &numId, int &level)
{
    int depth = 0;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::EndElement && depth-- == 0)
            return;
        if (token != QXmlStreamReader::StartElement)
            continue;
        ++depth;
        if (xml.name() == u"numId") {
            numId = valueOf(xml).toString();
        } else if (xml.name() == u"ilvl") {
            bool ok = false;
            const int given = valueOf(xml).toInt(&ok);
            level = ok && given >= 0 && given < levels ? given : -1;
        } else if (xml.name() == u"rPr" || xml.name() == u"sectPr" || xml.name() == u"pPrChange") {
            xml.skipCurrentElement();
            --depth;
        }
    }
}

// The text of the w:r `xml` stands on appended to `text`.
void readRun(QXmlStreamReader &xml, QString &text)
{
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::EndElement)
            return;
        if (token != QXmlStreamReader::StartElement)
            continue;
        const QStringView name = xml.name();
        if (name == u"t") {
            text += xml.readElementText();
            continue;
        }
        if (name == u"tab") {
            text += u' ';
        } else if (name == u"cr") {
            text += u'\n';
        } else if (name == u"br") {
            const QStringView type = xml.attributes().value(QLatin1StringView("w:type"));
            if (type.isEmpty() || type == u"textWrapping")
                text += u'\n';
        }
        // Everything else of a run (its formatting, a drawing and the text box in it) is left.
        xml.skipCurrentElement();
    }
}

// The w:p `xml` stands on: its text, and its list in `numId` and `level`.
void readParagraph(QXmlStreamReader &xml, QString &text, QString &numId, int &level)
{
    int depth = 0;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::EndElement && depth-- == 0)
            return;
        if (token != QXmlStreamReader::StartElement)
            continue;
        const QStringView name = xml.name();
        if (name == u"pPr") {
            readProperties(xml, numId, level);
        } else if (name == u"r") {
            readRun(xml, text);
        } else if (name == u"moveFrom" || name == u"del" || name == u"Fallback") {
            // Text that the tracked changes take out, or another form of what was read.
            xml.skipCurrentElement();
        } else {
            ++depth; // a hyperlink, an insertion, a field: the runs inside are read
            continue;
        }
    }
}

} // namespace

std::optional<QList<Paragraph>> readDocx(QIODevice &device, bool *tooMuchText)
{
    if (tooMuchText)
        *tooMuchText = false;
    const Zip zip(sheet::openZip(device), &unzClose);
    if (!zip)
        return std::nullopt;
    const std::optional<QByteArray> document = sheet::zipPart(zip.get(), u"word/document.xml"_s);
    if (!document)
        return std::nullopt;
    const std::optional<QByteArray> numbering = sheet::zipPart(zip.get(), u"word/numbering.xml"_s);
    Counter counter(numbering ? numberingOf(*numbering) : Numbering());
    // The text as it is held, two bytes a character and a paragraph's upkeep: bounded as a
    // workbook's cells are.
    qsizetype budget = sheet::maxCellTextBytes;
    QList<Paragraph> paragraphs;
    QXmlStreamReader xml(*document);
    int depth = 0; // in the body: 1
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::EndElement) {
            if (depth == 1 && xml.name() == u"body")
                depth = 0;
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        if (depth == 0) {
            if (xml.name() == u"body")
                depth = 1;
            continue;
        }
        if (xml.name() != u"p") {
            xml.skipCurrentElement(); // a table, the section's properties
            continue;
        }
        QString text, numId;
        int level = 0;
        readParagraph(xml, text, numId, level);
        budget -= 2 * text.size() + 64;
        if (budget < 0) {
            if (tooMuchText)
                *tooMuchText = true;
            return std::nullopt;
        }
        const qsizetype listNumber = numId.isEmpty() ? 0 : counter.next(numId, level);
        paragraphs.append({paragraphs.size() + 1, std::move(text), listNumber});
    }
    if (xml.hasError())
        return std::nullopt;
    return paragraphs;
}

} // namespace bank
