#include "screens/widgets.h"

#include "core/helper.h"
#include "core/reply/records.h"
#include "kit/focus_ring.h"
#include "kit/icons.h"
#include "kit/my_app.h"
#include "kit/text_button.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

// --- texts ---------------------------------------------------------------------------------

QString listText(const QStringList &items)
{
    return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
}

QString cardValue(const QString &value)
{
    const bool cut = value.size() > cards::maxValueChars;
    qsizetype length = cut ? cards::maxValueChars : value.size();
    if (cut && value.at(length - 1).isHighSurrogate())
        --length;
    QString text = value.first(length);
    for (QChar &c : text)
        if (c == u'\n' || c == u'\r' || c == u'\t' || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            c = u' ';
    if (cut)
        text += ellipsis;
    return text;
}

std::optional<QString> cardText(const RecordArray &records, qsizetype row, QLatin1StringView key)
{
    const RecordArray::Member member = records.member(row, records.keyId(key));
    if (member.kind != RecordArray::Kind::Text)
        return records.text(row, key);
    // One more character than a card holds, four bytes each at most: enough for cardValue to
    // see that the value goes on. The cut falls between two characters.
    qsizetype length = qMin(member.utf8.size(), (cards::maxValueChars + 1) * 4);
    while (length < member.utf8.size() && length > 0 && (member.utf8[length] & 0xC0) == 0x80)
        --length;
    return QString::fromUtf8(member.utf8.first(length));
}

QString elideLine(const QString &text, const QFontMetrics &metrics, int width, bool cut)
{
    // The longest variant: a value may hold U+009C, which would otherwise pick a shorter text.
    const int flags = Qt::TextLongestVariant;
    if (!cut)
        return metrics.elidedText(text, Qt::ElideRight, width, flags);
    const QString prefix = metrics.elidedText(
        text, Qt::ElideRight, qMax(0, width - metrics.horizontalAdvance(ellipsis)), flags);
    return prefix.endsWith(ellipsis) ? prefix : prefix + ellipsis;
}

QString Card::Text::shown() const
{
    QString text;
    for (const Line &line : lines)
        text += line.text;
    return text;
}

QStringList Card::fullTexts() const
{
    QStringList result;
    for (const Text &text : texts)
        result << text.full;
    return result;
}

QStringList Card::shownTexts() const
{
    QStringList result;
    for (const Text &text : texts)
        result << text.shown();
    return result;
}

QString Card::toolTip() const
{
    return fullTexts().join(QLatin1Char('\n'));
}

void Card::paint(QPainter &painter, QPoint topLeft, const PaintState &state) const
{
    painter.save();
    painter.translate(topLeft);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect frame(QPoint(), size);
    if (state.current) {
        // In the margin around the card, so that it reads against the page, not the card.
        painter.setPen(QPen(focusColour, 3));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(frame).adjusted(-4.5, -4.5, 4.5, 4.5), cards::radius + 4,
                                cards::radius + 4);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(state.hovered && onTap ? cards::colour.lighter(108) : cards::colour);
    painter.drawRoundedRect(frame, cards::radius, cards::radius);

    painter.setFont(font);
    painter.setPen(Qt::black);
    for (const Text &text : texts)
        for (const Line &line : text.lines)
            painter.drawText(line.rect, int(line.alignment | Qt::AlignVCenter) | Qt::TextSingleLine,
                             line.text);

    // An icon is drawn when it is made: only for a button the card has.
    const auto button = [&painter](const QRect &area, QIcon (*icon)(), bool hovered, bool pressed) {
        if (area.isEmpty())
            return;
        if (hovered || pressed) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0, 0, 0, pressed ? 64 : 32));
            painter.drawEllipse(area);
        }
        QRect iconArea(0, 0, 22, 22);
        iconArea.moveCenter(area.center());
        icon().paint(&painter, iconArea);
    };
    button(deleteButton, icons::remove, state.deleteHovered, state.deletePressed);
    button(copyButton, icons::copy, state.copyHovered, state.copyPressed);
    painter.restore();
}

// --- building cards ------------------------------------------------------------------------

QSize cardSize(const QWidget *context)
{
    return QSize(qRound(getWidth(context, 0.8)), qRound(getHeight(context)));
}

namespace {

// The lines of `text` wrapped at word boundaries (anywhere in a word longer than the line) to
// `width`, at most `maxLines` of them; the last ends in "…" when the text goes on.
QStringList wrapLines(const QString &text, const QFont &font, int width, int maxLines)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    const QFontMetrics metrics(font);
    QStringList lines;
    layout.beginLayout();
    while (lines.size() < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        const int start = line.textStart();
        if (lines.size() == maxLines - 1 && start + line.textLength() < text.size()) {
            lines << elideLine(text.mid(start), metrics, width, true);
            break;
        }
        lines << text.mid(start, line.textLength());
    }
    layout.endLayout();
    return lines;
}

// Lays out the texts of one card: each area is a column of lines, centred vertically.
class CardLayout
{
public:
    CardLayout(const QWidget *context, int paddingY)
    {
        card_.size = cardSize(context);
        card_.font = context->font();
        inner_ = QRect(QPoint(), card_.size)
                     .adjusted(cards::padding, paddingY, -cards::padding, -paddingY);
    }

    const QRect &inner() const { return inner_; }
    int advance(const QString &text) const { return metrics_().horizontalAdvance(text); }
    int lineHeight() const { return metrics_().height(); }

    // `texts` as a column in `area`, one line each; with `wrapFirst`, the first text wraps over
    // the lines the others leave. When the area has fewer lines than texts, the last line shown
    // ends in "…" and the texts after it have no line.
    void column(const QRect &area, const QStringList &texts, Qt::Alignment alignment,
                bool wrapFirst = false)
    {
        const int step = lineHeight() + cards::lineSpacing;
        int left = qMax(1, (area.height() + cards::lineSpacing) / step);
        QList<QStringList> lines;
        for (qsizetype i = 0; i < texts.size(); ++i) {
            if (left < 1)
                lines << QStringList();
            else if (i == 0 && wrapFirst) // leaving a line for each text still to come
                lines << wrapLines(texts[i], card_.font, area.width(),
                                   qMax(1, left - int(texts.size() - 1 - i)));
            else
                lines << QStringList{elideLine(texts[i], metrics_(), area.width())};
            left -= int(lines.last().size());
        }
        int count = 0;
        for (const QStringList &textLines : lines)
            count += int(textLines.size());
        if (count > 0 && lines.last().isEmpty()) {
            QString *last = nullptr;
            for (QStringList &textLines : lines)
                if (!textLines.isEmpty())
                    last = &textLines.last();
            *last = elideLine(*last, metrics_(), area.width(), true);
        }
        int y = area.top() + (area.height() - (count * step - cards::lineSpacing)) / 2;
        for (qsizetype i = 0; i < texts.size(); ++i) {
            Card::Text text{texts[i], {}};
            for (const QString &line : lines[i]) {
                text.lines << Card::Line{line, QRect(area.left(), y, area.width(), lineHeight()),
                                         alignment};
                y += step;
            }
            card_.texts << text;
        }
    }

    Card take() { return std::move(card_); }
    Card &card() { return card_; }

private:
    QFontMetrics metrics_() const { return QFontMetrics(card_.font); }

    Card card_;
    QRect inner_;
};

} // namespace

Card gradeCard(const QString &klass, const QWidget *context, const QString &grade,
               const QString &testName, const QString &user)
{
    CardLayout layout(context, cards::padding);
    const QRect inner = layout.inner();
    const QString gradeText = QStringLiteral("Оценка: ") + cardValue(grade);
    const QString classText = QStringLiteral("Класс ") + cardValue(klass);
    // The grade in the middle and the class at the right edge take what they need, up to a
    // quarter of the card each; the student and the test have the rest on the left.
    const int quarter = inner.width() / 4;
    const int gradeWidth = qMin(layout.advance(gradeText) + 1, quarter);
    const int classWidth = qMin(layout.advance(classText) + 1, quarter);
    const QRect gradeArea(inner.center().x() - gradeWidth / 2, inner.top(), gradeWidth,
                          inner.height());
    const QRect classArea(inner.right() + 1 - classWidth, inner.top(), classWidth, inner.height());
    const QRect userArea(inner.left(), inner.top(),
                         gradeArea.left() - cards::padding - inner.left(), inner.height());
    layout.column(userArea, {cardValue(user), QStringLiteral("Тест: ") + cardValue(testName)},
                  Qt::AlignLeft);
    layout.column(gradeArea, {gradeText}, Qt::AlignLeft);
    layout.column(classArea, {classText}, Qt::AlignRight);
    return layout.take();
}

namespace {

// A card's round button at the right edge of its `inner` area, centred in its height.
QRect buttonAtRight(const QRect &inner)
{
    return QRect(inner.right() + 1 - cards::deleteButtonSize,
                 inner.top() + (inner.height() - cards::deleteButtonSize) / 2,
                 cards::deleteButtonSize, cards::deleteButtonSize);
}

} // namespace

Card testCard(const QString &author, const QString &klass, const QWidget *context,
              std::function<void()> onTap, const QString &testName, std::function<void()> onCopy)
{
    CardLayout layout(context, cards::padding);
    QRect inner = layout.inner();
    // The copy button at the right edge, where a question card has its delete button.
    QRect copyButton;
    if (onCopy) {
        copyButton = buttonAtRight(inner);
        inner.setRight(copyButton.left() - cards::padding);
    }
    const QString classText = QStringLiteral("Класс ") + cardValue(klass);
    const int classWidth = qMin(layout.advance(classText) + 1, inner.width() / 3);
    const QRect classArea(inner.right() + 1 - classWidth, inner.top(), classWidth, inner.height());
    const QRect testArea(inner.left(), inner.top(),
                         classArea.left() - cards::padding - inner.left(), inner.height());
    layout.column(testArea,
                  {QStringLiteral("Тест: ") + cardValue(testName),
                   QStringLiteral("Автор: ") + cardValue(author)},
                  Qt::AlignLeft);
    layout.column(classArea, {classText}, Qt::AlignRight);
    Card &card = layout.card();
    card.onTap = std::move(onTap);
    card.copyButton = copyButton;
    card.onCopy = std::move(onCopy);
    return layout.take();
}

namespace {

// A question card; `note`, when not empty, under its type; a delete button when `withDelete`.
Card layQuestion(const QStringList &answers, const QStringList &comparable,
                 const QStringList &comparableTo, const QWidget *context,
                 const QStringList &correctAnswer, const QString &note, const QString &question,
                 const QString &score, const QString &type, bool withDelete)
{
    CardLayout layout(context, cards::questionPaddingY);
    const QRect inner = layout.inner();

    QStringList questionLines{cardValue(question)};
    QStringList details;
    const auto list = [](const QStringList &items) { return cardValue(listText(items)); };
    if (type == QLatin1StringView("wr") || type == QLatin1StringView("ch")) {
        questionLines << (type == QLatin1StringView("wr")
                              ? QStringLiteral("Тип: произвольный ответ")
                              : QStringLiteral("Тип: выбрать ответ"));
        details << QStringLiteral("Варианты: ") + list(answers)
                << QStringLiteral("Верный ответ: ") + list(correctAnswer);
    } else if (type == QLatin1StringView("co")) {
        questionLines << QStringLiteral("Тип: сопоставление");
        details << QStringLiteral("Сопоставимое: ") + list(comparable)
                << QStringLiteral("Сопоставляемое: ") + list(comparableTo)
                << QStringLiteral("Верная последовательность: ") + list(correctAnswer);
    }
    if (!note.isEmpty())
        questionLines << cardValue(note);

    // Question 4 : details 4 : score 1, after a gap of 3 % of the window's width.
    const int gap = qRound(getWidth(context, 0.03));
    const int free = inner.width() - gap;
    const int share = qRound(free * 4 / 9.0);
    const QRect questionArea(inner.left(), inner.top(), share, inner.height());
    const QRect detailsArea(questionArea.right() + 1 + gap, inner.top(), share, inner.height());
    const QRect scoreArea(detailsArea.right() + 1, inner.top(), free - 2 * share, inner.height());
    layout.column(questionArea, questionLines, Qt::AlignLeft, true);
    layout.column(detailsArea, details, Qt::AlignLeft);

    // The score over its delete button, both at the right edge; a little space keeps the score
    // apart from the details.
    const int lineHeight = layout.lineHeight();
    const int block = lineHeight + cards::lineSpacing + cards::deleteButtonSize;
    const int top = scoreArea.top() + qMax(0, (scoreArea.height() - block) / 2);
    layout.column(QRect(scoreArea.left() + 4, top, scoreArea.width() - 4, lineHeight),
                  {QStringLiteral("Балл: ") + cardValue(score)}, Qt::AlignRight);
    if (withDelete)
        layout.card().deleteButton = QRect(scoreArea.right() + 1 - cards::deleteButtonSize,
                                           top + lineHeight + cards::lineSpacing,
                                           cards::deleteButtonSize, cards::deleteButtonSize);
    return layout.take();
}

} // namespace

Card questionCard(const QStringList &answers, const QStringList &comparable,
                  const QStringList &comparableTo, const QWidget *context,
                  const QStringList &correctAnswer, std::function<void()> onDelete,
                  const QString &question, const QString &score, const QString &type)
{
    Card card = layQuestion(answers, comparable, comparableTo, context, correctAnswer, {}, question,
                            score, type, true);
    card.onDelete = std::move(onDelete);
    return card;
}

Card importCard(const QStringList &answers, const QStringList &comparable,
                const QStringList &comparableTo, const QWidget *context,
                const QStringList &correctAnswer, const QString &note, const QString &question,
                const QString &score, const QString &type)
{
    return layQuestion(answers, comparable, comparableTo, context, correctAnswer, note, question,
                       score.isEmpty() ? QStringLiteral("нет") : score, type, false);
}

Card invalidCard(const QWidget *context)
{
    CardLayout layout(context, cards::padding);
    layout.column(layout.inner(), {QStringLiteral("Запись не читается")}, Qt::AlignLeft);
    return layout.take();
}

Card invalidCard(const QWidget *context, const QString &question, std::function<void()> onDelete)
{
    CardLayout layout(context, cards::padding);
    const QRect inner = layout.inner();
    // The question text under the notice, by which the record is deleted; the delete button at
    // the right edge, where a question card has it.
    const int buttonArea = cards::deleteButtonSize + cards::padding;
    layout.column(QRect(inner.left(), inner.top(), inner.width() - buttonArea, inner.height()),
                  {QStringLiteral("Запись не читается"), cardValue(question)}, Qt::AlignLeft);
    Card &card = layout.card();
    card.deleteButton = buttonAtRight(inner);
    card.onDelete = std::move(onDelete);
    return layout.take();
}

QSize minimumWindowSize(const QFont &font)
{
    const int line = QFontMetrics(font).height();
    // Two lines on a grade or test card; three details lines, or the score over its delete
    // button, on a question card.
    const int twoLines = 2 * line + cards::lineSpacing + 2 * cards::padding;
    const int questionLines = qMax(3 * line + 2 * cards::lineSpacing,
                                   line + cards::lineSpacing + cards::deleteButtonSize) +
                              2 * cards::questionPaddingY;
    // A card is a tenth of the window's height.
    return QSize(600, 10 * qMax(twoLines, questionLines));
}
