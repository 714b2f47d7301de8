/*
 * Turns HTML into plain text in one pass from left to right. Tags are dropped or become line
 * breaks, and entities are decoded straight into the result, which is not scanned again, so
 * "&lt;b&gt;" comes out as the text "<b>" and is not taken for a tag.
 */
#include "core/bank/html_text.h"

#include <optional>

namespace bank {

QString htmlText(const QString &html)
{
    QString out;
    out.reserve(html.size());
    for (qsizetype i = 0; i < html.size(); ++i) {
        const QChar c = html[i];
        if (c == u'<') {
            const qsizetype end = html.indexOf(u'>', i);
            // Without a closing ">" the rest is copied as it stands, entities included.
            if (end < 0) {
                out += html.sliced(i);
                break;
            }
            const QStringView tag = QStringView(html).sliced(i + 1, end - i - 1).trimmed();
            // Compared by prefix, so "<br/>" and a br with attributes count too.
            if (tag.startsWith(u"br", Qt::CaseInsensitive) ||
                tag.startsWith(u"/p", Qt::CaseInsensitive))
                out += u'\n';
            i = end;
        } else if (c == u'&') {
            const qsizetype end = html.indexOf(u';', i);
            const QStringView name =
                end > i && end - i <= 10 ? QStringView(html).sliced(i + 1, end - i - 1) : u"";
            std::optional<char32_t> read;
            if (name == u"amp")
                read = U'&';
            else if (name == u"lt")
                read = U'<';
            else if (name == u"gt")
                read = U'>';
            else if (name == u"quot")
                read = U'"';
            else if (name == u"apos")
                read = U'\'';
            else if (name == u"nbsp")
                read = U' ';
            else if (name.startsWith(u'#') && name.size() > 1) {
                bool ok = false;
                const uint code = name[1] == u'x' || name[1] == u'X'
                                      ? name.sliced(2).toUInt(&ok, 16)
                                      : name.sliced(1).toUInt(&ok, 10);
                // Zero, surrogates and numbers past the Unicode range are no characters: such a
                // reference stays as written.
                if (ok && code > 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF))
                    read = char32_t(code);
            }
            if (read) {
                out += QString::fromUcs4(&*read, 1);
                i = end;
            } else {
                // Just the "&" is copied here; the next turns of the loop copy what follows it.
                out += c;
            }
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace bank
