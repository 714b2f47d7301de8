// HTML texts of Moodle XML as a browser shows them.
#include "core/bank/moodle_xml.h"

#include "core/bank/html_text.h"

#include <optional>

namespace bank {

namespace {

bool isSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

// The end of the tag that opens at `from` ('<'): the index of its '>', quotes in it skipped; -1
// when it is not closed.
qsizetype tagEnd(const QString &html, qsizetype from)
{
    QChar quote;
    for (qsizetype i = from + 1; i < html.size(); ++i) {
        const QChar c = html[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u'>') {
            return i;
        }
    }
    return -1;
}

// The value of the attribute `name` in a tag's text (without its brackets), entities read.
std::optional<QString> attribute(QStringView tag, QStringView name)
{
    qsizetype i = 0;
    while (i < tag.size() && !isSpace(tag[i]) && tag[i] != u'/')
        ++i;
    while (i < tag.size()) {
        while (i < tag.size() && (isSpace(tag[i]) || tag[i] == u'/'))
            ++i;
        const qsizetype start = i;
        while (i < tag.size() && !isSpace(tag[i]) && tag[i] != u'=' && tag[i] != u'/')
            ++i;
        const QStringView attrName = tag.sliced(start, i - start);
        while (i < tag.size() && isSpace(tag[i]))
            ++i;
        QStringView value;
        if (i < tag.size() && tag[i] == u'=') {
            ++i;
            while (i < tag.size() && isSpace(tag[i]))
                ++i;
            if (i < tag.size() && (tag[i] == u'"' || tag[i] == u'\'')) {
                const QChar quote = tag[i];
                const qsizetype end = tag.indexOf(quote, i + 1);
                const qsizetype stop = end < 0 ? tag.size() : end;
                value = tag.sliced(i + 1, stop - i - 1);
                i = stop + 1;
            } else {
                const qsizetype valueStart = i;
                while (i < tag.size() && !isSpace(tag[i]))
                    ++i;
                value = tag.sliced(valueStart, i - valueStart);
            }
        }
        if (attrName.compare(name, Qt::CaseInsensitive) == 0)
            return htmlText(value.toString());
        if (attrName.isEmpty())
            ++i;
    }
    return std::nullopt;
}

// Appends `text` (no tags in it, entities read) with its whitespace runs as one space, none at
// the start of a line.
void appendCollapsed(QStringView text, QString &out)
{
    for (const QChar c : text) {
        if (isSpace(c)) {
            if (!out.isEmpty() && out.back() != u' ' && out.back() != u'\n')
                out += u' ';
        } else {
            out += c;
        }
    }
}

void appendBreak(QString &out)
{
    if (out.endsWith(u' '))
        out.chop(1);
    out += u'\n';
}

} // namespace

QString browserText(const QString &html)
{
    QString out;
    out.reserve(html.size());
    qsizetype i = 0;
    while (i < html.size()) {
        const qsizetype open = html.indexOf(u'<', i);
        const qsizetype textEnd = open < 0 ? html.size() : open;
        // A run of text: its entities read first, as a browser does before it lays it out.
        if (textEnd > i)
            appendCollapsed(htmlText(html.sliced(i, textEnd - i)), out);
        if (open < 0)
            break;
        const QChar next = open + 1 < html.size() ? html[open + 1] : QChar();
        const bool isTag = (next.unicode() < 0x80 && next.isLetter()) || next == u'/' ||
                           next == u'!' || next == u'?';
        if (!isTag) {
            appendCollapsed(u"<", out);
            i = open + 1;
            continue;
        }
        if (QStringView(html).sliced(open).startsWith(u"<!--")) {
            const qsizetype end = html.indexOf(u"-->", open + 4);
            i = end < 0 ? html.size() : end + 3;
            continue;
        }
        const qsizetype end = tagEnd(html, open);
        if (end < 0)
            break;
        const QStringView tag = QStringView(html).sliced(open + 1, end - open - 1);
        qsizetype nameEnd = 0;
        while (nameEnd < tag.size() && !isSpace(tag[nameEnd]) && tag[nameEnd] != u'>' &&
               (nameEnd == 0 || tag[nameEnd] != u'/'))
            ++nameEnd;
        const QString name = tag.first(nameEnd).toString().toLower();
        if (name == u"br" || name == u"/p" || name == u"/div" || name == u"/li") {
            appendBreak(out);
        } else if (name == u"img") {
            if (const std::optional<QString> alt = attribute(tag, u"alt"); alt && !alt->isEmpty())
                appendCollapsed(QString(u'[' + *alt + u']'), out);
        }
        i = end + 1;
    }
    return out.trimmed();
}

} // namespace bank
