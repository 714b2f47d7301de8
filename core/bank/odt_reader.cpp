/*
 * Turns the content.xml of an .odt archive into a flat list of paragraphs, working out the list
 * numbers by counting items. readOdt gathers list styles first, then reads content.xml again up to
 * office:text and hands that same reader to OdtText. OdtText descends by recursion, each method
 * consuming the element it was given, while Counts carries the numbering and budget_ limits the
 * text kept. Afterwards readOdt reads the XML to its end, so a document broken past its text is
 * refused as well.
 */
#include "core/bank/odt_reader.h"

#include "core/sheet/xlsx_reader.h"
#include "core/sheet/zip_io.h"

#include <QHash>
#include <QXmlStreamReader>
#include <algorithm>
#include <array>
#include <memory>

namespace bank {

namespace {

using namespace Qt::Literals::StringLiterals;
using sheet::Zip;

constexpr int levels = 10; // a list style's levels, text:level 1 to 10

// A level of a list style: whether it shows decimal numbers, and from where.
struct Level
{
    bool decimal = false;
    qsizetype start = 1;
};
using ListStyle = std::array<Level, levels>;

QStringView attribute(const QXmlStreamReader &xml, const char *qualifiedName)
{
    return xml.attributes().value(QLatin1StringView(qualifiedName));
}

qsizetype numberOf(QStringView text, qsizetype fallback)
{
    bool ok = false;
    const qsizetype number = text.toLongLong(&ok);
    // Missing, malformed and negative values all become the fallback, so a caller can pass -1 to
    // tell "not given" from 0. The upper bound keeps later counting far from overflow.
    return ok && number >= 0 && number < 1'000'000'000 ? number : fallback;
}

// The list styles of a content.xml or styles.xml, added to `styles` by name.
void readListStyles(const QByteArray &bytes, QHash<QString, ListStyle> &styles)
{
    ListStyle *style = nullptr;
    for (QXmlStreamReader xml(bytes); !xml.atEnd();) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QStringView name = xml.name();
        if (name == u"list-style") {
            // A known name gives back its entry, so levels read later replace the earlier ones and
            // the others stay. The pointer is used only until the next insertion, which sets it
            // anew.
            style = &styles[attribute(xml, "style:name").toString()];
        } else if (style &&
                   (name == u"list-level-style-number" || name == u"list-level-style-bullet" ||
                    name == u"list-level-style-image")) {
            // Levels run from 1 in the file and from 0 here: a missing one becomes 0, while "0"
            // gives -1 and "11" gives 10, both skipped.
            const qsizetype level = numberOf(attribute(xml, "text:level"), 1) - 1;
            if (level < 0 || level >= levels)
                continue;
            (*style)[level] = {name == u"list-level-style-number" &&
                                   attribute(xml, "style:num-format") == u"1",
                               numberOf(attribute(xml, "text:start-value"), 1)};
        }
    }
}

// The numbers a list has come to at each level.
struct Counts
{
    std::array<qsizetype, levels> last{};
    // False until an item is counted at the level, and again after an item at a shallower one; the
    // next item then takes the style's start value.
    std::array<bool, levels> begun{};
};

class OdtText
{
public:
    OdtText(QXmlStreamReader &xml, QHash<QString, ListStyle> styles)
        : xml_(xml), styles_(std::move(styles))
    {}

    // The paragraphs of the office:text `xml` stands on; false when they take too much.
    bool read()
    {
        readBlocks();
        return budget_ >= 0;
    }

    QList<Paragraph> &paragraphs() { return paragraphs_; }

private:
    // The paragraphs, headings, lists and sections up to the end of the element read.
    void readBlocks()
    {
        // Every branch must read its element to the end, or the next call would enter its children
        // instead of going on to its sibling.
        while (budget_ >= 0 && xml_.readNextStartElement()) {
            const QStringView name = xml_.name();
            if (name == u"p" || name == u"h")
                readParagraph(0);
            else if (name == u"list")
                readTopList();
            else if (name == u"section")
                readBlocks();
            else
                xml_.skipCurrentElement(); // a table, a table of contents, the declarations
        }
    }

    void readTopList()
    {
        const QString id = attribute(xml_, "xml:id").toString();
        const QString continued = attribute(xml_, "text:continue-list").toString();
        QString style = attribute(xml_, "text:style-name").toString();
        // No level has begun yet, so a new list starts from its style's values, as does one
        // continuing an unknown id. A list continued after 3 goes on with 4.
        Counts counts;
        if (!continued.isEmpty())
            counts = byId_.value(continued);
        else if (attribute(xml_, "text:continue-numbering") == u"true")
            counts = lastOfStyle_.value(style, last_);
        readList(0, style, counts);
        if (!id.isEmpty())
            byId_.insert(id, counts);
        lastOfStyle_.insert(style, counts);
        last_ = counts;
    }

    // The text:list `xml` stands on at `level` (0 the outermost), in style `style` unless it
    // names its own.
    void readList(int level, QString style, Counts &counts)
    {
        // `style` is a copy, so a name given by a nested list does not carry over to the lists
        // beside it.
        if (const QStringView own = attribute(xml_, "text:style-name"); !own.isEmpty())
            style = own.toString();
        while (budget_ >= 0 && xml_.readNextStartElement()) {
            const bool item = xml_.name() == u"list-item";
            if (!item && xml_.name() != u"list-header") {
                xml_.skipCurrentElement();
                continue;
            }
            const qsizetype startValue = numberOf(attribute(xml_, "text:start-value"), -1);
            // A header's paragraphs take no number; in an item only the first paragraph directly
            // in it does, and an item without one advances nothing.
            bool counted = !item;
            while (budget_ >= 0 && xml_.readNextStartElement()) {
                const QStringView name = xml_.name();
                if ((name == u"p" || name == u"h") && !counted) {
                    counted = true;
                    readParagraph(count(level, style, startValue, counts));
                } else if (name == u"p" || name == u"h") {
                    readParagraph(0);
                } else if (name == u"list" && level + 1 < levels) {
                    // A list below the tenth level is skipped with its text, which keeps `level` a
                    // valid index into the arrays.
                    readList(level + 1, style, counts);
                } else {
                    xml_.skipCurrentElement();
                }
            }
        }
    }

    // The number an item at `level` shows, counted; 0 when the level shows no decimal number.
    qsizetype count(int level, const QString &style, qsizetype startValue, Counts &counts)
    {
        // An undeclared style name gets a default entry here: its items are counted but show no
        // number.
        const ListStyle &levelsOf = styles_[style];
        const Level &shown = levelsOf[level];
        // With start 1, two items give 1 and 2; a start value of 5 then gives 5, and the item
        // after it 6.
        if (startValue >= 0)
            counts.last[level] = startValue;
        else
            counts.last[level] = counts.begun[level] ? counts.last[level] + 1 : shown.start;
        counts.begun[level] = true;
        // Deeper levels start over under a new item: after 1, 1.1, 1.2 and 2 comes 2.1, not 2.3.
        for (int deeper = level + 1; deeper < levels; ++deeper)
            counts.begun[deeper] = false;
        return shown.decimal ? counts.last[level] : 0;
    }

    // The text:p or text:h `xml` stands on.
    void readParagraph(qsizetype listNumber)
    {
        QString text;
        readSpans(text);
        // Two bytes for a UTF-16 unit and 64 for the paragraph itself, so empty paragraphs use up
        // the budget too: 100 units cost 264.
        budget_ -= 2 * text.size() + 64;
        paragraphs_.append({paragraphs_.size() + 1, std::move(text), listNumber});
    }

    // The text up to the end of the element read: a run of white space one space, as the
    // document shows it.
    void readSpans(QString &text)
    {
        while (!xml_.atEnd()) {
            const auto token = xml_.readNext();
            if (token == QXmlStreamReader::EndElement)
                return;
            if (token == QXmlStreamReader::Characters) {
                // `text` is the whole paragraph so far, so a space ending one span and another
                // opening the next become one. White space at the start or after a line break is
                // dropped.
                for (const QChar c : xml_.text()) {
                    const bool space = c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
                    if (!space)
                        text += c;
                    else if (!text.isEmpty() && !text.endsWith(u' ') && !text.endsWith(u'\n'))
                        text += u' ';
                }
                continue;
            }
            if (token != QXmlStreamReader::StartElement)
                continue;
            const QStringView name = xml_.name();
            if (name == u"s") {
                const qsizetype spaces = numberOf(attribute(xml_, "text:c"), 1);
                // Added without collapsing; the clamp makes 0 one space and 5000 only 1000.
                text += QString(std::clamp<qsizetype>(spaces, 1, 1000), u' ');
                xml_.skipCurrentElement();
            } else if (name == u"tab") {
                text += u' ';
                xml_.skipCurrentElement();
            } else if (name == u"line-break") {
                text += u'\n';
                xml_.skipCurrentElement();
            } else if (name == u"span" || name == u"a" || name == u"meta") {
                readSpans(text);
            } else {
                xml_.skipCurrentElement(); // a note, a comment, a frame, a field's declaration
            }
        }
    }

    QXmlStreamReader &xml_;
    QHash<QString, ListStyle> styles_;
    QList<Paragraph> paragraphs_;
    QHash<QString, Counts> byId_, lastOfStyle_;
    Counts last_;
    qsizetype budget_ = sheet::maxCellTextBytes;
};

} // namespace

std::optional<QList<Paragraph>> readOdt(QIODevice &device, bool *tooMuchText)
{
    if (tooMuchText)
        *tooMuchText = false;
    const Zip zip(sheet::openZip(device), &unzClose);
    if (!zip)
        return std::nullopt;
    const std::optional<QByteArray> content = sheet::zipPart(zip.get(), u"content.xml"_s);
    if (!content)
        return std::nullopt;
    QHash<QString, ListStyle> styles;
    if (const std::optional<QByteArray> shared = sheet::zipPart(zip.get(), u"styles.xml"_s))
        readListStyles(*shared, styles);
    // Read after styles.xml, so that the document's own definition of a level wins.
    readListStyles(*content, styles);
    QXmlStreamReader xml(*content);
    while (!xml.atEnd() && !(xml.readNext() == QXmlStreamReader::StartElement &&
                             xml.name() == u"text" && xml.qualifiedName() == u"office:text")) {
    }
    if (xml.atEnd() || xml.hasError())
        return std::nullopt;
    OdtText text(xml, std::move(styles));
    if (!text.read()) {
        if (tooMuchText)
            *tooMuchText = true;
        return std::nullopt;
    }
    while (!xml.atEnd())
        xml.readNext(); // the rest must be well-formed too
    if (xml.hasError())
        return std::nullopt;
    return std::move(text.paragraphs());
}

} // namespace bank
