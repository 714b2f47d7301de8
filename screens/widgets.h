// The cards that the list screens show records with (screens/list/ holds the list).
//
// A card is plain data: its texts and where each is painted, laid out for the window's size at
// the moment it is built. The list holds no widget per row: its model builds the card of a row
// when it is asked for it, so a list of 100,000 records costs what its screenful does.
#pragma once

#include <QColor>
#include <QFont>
#include <QRect>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class QFontMetrics;
class RecordArray;
class QPainter;

namespace cards {
// Deep purple; the default black text reads on it at a contrast above 4.5:1.
inline const QColor colour{0x95, 0x75, 0xCD};
inline constexpr int radius = 20;
inline constexpr int padding = 13;
inline constexpr int questionPaddingY = 4;
inline constexpr int margin = 8;
inline constexpr int lineSpacing = 2;
inline constexpr int deleteButtonSize = 28;
// The most of one value that a card lays out and its tooltip holds: more than the widest card
// can show. A longer value is cut there and ends in "…", so that a huge value costs no more to
// draw than a long one.
inline constexpr qsizetype maxValueChars = 1000;
} // namespace cards

inline constexpr QChar ellipsis(0x2026);

// "[a, b]": a list of texts as the cards show it.
QString listText(const QStringList &items);

// `value` as a card holds it: whole up to cards::maxValueChars characters, otherwise its first
// characters followed by "…". Line breaks and tabs become spaces: a card's lines are single lines.
QString cardValue(const QString &value);

// Member `key` of record `row` as a card reads it (RecordArray::text), decoding no more of a long
// value than a card can hold: a value of megabytes costs what a short one does.
std::optional<QString> cardText(const RecordArray &records, qsizetype row, QLatin1StringView key);

// `text` on one line at most `width` pixels wide: whole when it fits, otherwise the longest
// prefix that fits followed by "…". With `cut`, the text is known to go on: "…" ends it even
// when the prefix fits.
QString elideLine(const QString &text, const QFontMetrics &metrics, int width, bool cut = false);

struct Card
{
    // One line painted on the card.
    struct Line
    {
        QString text;
        QRect rect; // in the card
        Qt::Alignment alignment;
    };
    // One text of the card, a caption and its value, and the lines it is painted on: one, or
    // several for a question that wraps. What they show together is the whole text, or a prefix
    // of it followed by "…".
    struct Text
    {
        QString full;
        QList<Line> lines;

        QString shown() const;
    };

    QSize size;
    QFont font;
    QList<Text> texts;
    QRect deleteButton; // in the card; empty when the card has none
    QRect copyButton;   // the same
    std::function<void()> onTap;
    std::function<void()> onDelete;
    std::function<void()> onCopy;

    // The whole texts, in reading order.
    QStringList fullTexts() const;
    // What is painted, one entry per text.
    QStringList shownTexts() const;
    // Every whole text, one per line: the card's tooltip.
    QString toolTip() const;

    struct PaintState
    {
        bool current = false; // the list's current card, while the list has the focus
        bool hovered = false;
        bool deleteHovered = false;
        bool deletePressed = false;
        bool copyHovered = false;
        bool copyPressed = false;
    };
    void paint(QPainter &painter, QPoint topLeft, const PaintState &state) const;
};

// The size of a card in the window of `context`: 80 % of its width and 10 % of its height.
QSize cardSize(const QWidget *context);

// The card builders. `context` is any widget of the window: the card is 80 % of the window's
// width and 10 % of its height.
Card gradeCard(const QString &klass, const QWidget *context, const QString &grade,
               const QString &testName, const QString &user);

// With `onCopy`, the card has a copy button at its right edge that runs it.
Card testCard(const QString &author, const QString &klass, const QWidget *context,
              std::function<void()> onTap, const QString &testName,
              std::function<void()> onCopy = {});

Card questionCard(const QStringList &answers, const QStringList &comparable,
                  const QStringList &comparableTo, const QWidget *context,
                  const QStringList &correctAnswer, std::function<void()> onDelete,
                  const QString &question, const QString &score, const QString &type);

// A question as an import will send it, before it is sent: a question card without a delete
// button, with `note` (what the reading changed to make it fit) under its type when there is
// one, and «нет» for a score that is still missing.
Card importCard(const QStringList &answers, const QStringList &comparable,
                const QStringList &comparableTo, const QWidget *context,
                const QStringList &correctAnswer, const QString &note, const QString &question,
                const QString &score, const QString &type);

// The card shown in place of a record that cannot be read.
Card invalidCard(const QWidget *context);
// The same for a question record of which only the question text can be read: the text under
// the notice, and a delete button that runs `onDelete`.
Card invalidCard(const QWidget *context, const QString &question, std::function<void()> onDelete);

// The smallest window in which every card's lines fit without overlapping, with `font`.
QSize minimumWindowSize(const QFont &font);
