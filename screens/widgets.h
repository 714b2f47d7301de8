// The cards that the list screens show records with, and the list that draws them.
//
// A card is plain data: its texts and where each is painted, laid out for the window's size at
// the moment it is built. The list holds no widget per row: its delegate builds the cards of the
// rows in view when it paints them, so a list of 100,000 records costs what its screenful does.
#pragma once

#include <QColor>
#include <QFont>
#include <QListView>
#include <QRect>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class MyApp;
class QFontMetrics;
class RecordArray;
class QLabel;
class QPainter;
class QPushButton;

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
    std::function<void()> onTap;
    std::function<void()> onDelete;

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
    };
    void paint(QPainter &painter, QPoint topLeft, const PaintState &state) const;
};

// The card builders. `context` is any widget of the window: the card is 80 % of the window's
// width and 10 % of its height.
Card gradeCard(const QString &klass, const QWidget *context, const QString &grade,
               const QString &testName, const QString &user);

Card testCard(const QString &author, const QString &klass, const QWidget *context,
              std::function<void()> onTap, const QString &testName);

Card questionCard(const QStringList &answers, const QStringList &comparable,
                  const QStringList &comparableTo, const QWidget *context,
                  const QStringList &correctAnswer, std::function<void()> onDelete,
                  const QString &question, const QString &score, const QString &type);

// The card shown in place of a record that cannot be read.
Card invalidCard(const QWidget *context);
// The same for a question record of which only the question text can be read: the text under
// the notice, and a delete button that runs `onDelete`.
Card invalidCard(const QWidget *context, const QString &question, std::function<void()> onDelete);

// The smallest window in which every card's lines fit without overlapping, with `font`.
QSize minimumWindowSize(const QFont &font);

// A vertical list of cards of one height, drawn on demand by a delegate. The current card has a
// ring while the list has the focus; Up, Down, PageUp, PageDown, Home and End move it. A tap on a
// card, or Return or Space on the current one, runs its onTap; a tap on its delete button, or
// Delete on the current card, runs its onDelete.
//
// Every row has the same height, so the list places a row by arithmetic: it keeps nothing per
// row, and showing 100,000 rows costs what showing ten does. (A QListView lays out every row
// before it paints one; the list is one for what it offers besides, the accessibility of its
// items above all, and does its own placing.)
class CardList : public QListView
{
    Q_OBJECT
public:
    using Builder = std::function<Card(int row)>;

    explicit CardList(QWidget *parent = nullptr);

    // Shows `count` rows, built by `build`. A list that already had rows keeps its current row
    // and its scroll position as far as the new rows allow; a new list starts at its first row.
    void setRows(int count, Builder build);
    int rowCount() const;
    // The card of `row` as it is drawn at the window's present size.
    Card cardAt(int row) const;
    // Where the card of `row` is in the viewport.
    QRect cardRect(int row) const;
    // The height of one row: a card and its margins.
    int rowHeight() const;

    QRect visualRect(const QModelIndex &index) const override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint &point) const override;
    void doItemsLayout() override;

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override { return 0; }
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex &) const override { return false; }
    void setSelection(const QRect &, QItemSelectionModel::SelectionFlags) override {}
    QRegion visualRegionForSelection(const QItemSelection &) const override { return {}; }
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;

    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyboardSearch(const QString &) override {}

private:
    class Model;
    class Delegate;
    friend class Delegate;

    struct Pointer
    {
        int row = -1;
        bool onDelete = false;
    };
    Pointer pointerAt(QPoint position) const;
    void setHover(Pointer hover);

    Model *model_;
    Pointer hover_;
    Pointer pressed_;
};

// A list screen's body: a loading text until the records are in, then the card list. When the
// records cannot be had, the reason and a «Повторить» button show under the text.
class LoadingList : public QWidget
{
    Q_OBJECT
public:
    explicit LoadingList(const QString &loadingText, QWidget *parent = nullptr);

    // Shows the list of `count` rows; the list takes the focus when its page is shown.
    void showRows(int count, CardList::Builder build);
    // Keeps the loading text and says under it why nothing came; «Повторить» runs `retry`.
    void showFailure(const QString &message, std::function<void()> retry);
    // A fetch failed: while nothing is shown yet, as showFailure; over a list already shown,
    // which stays, as a note of `app`.
    void fetchFailed(MyApp &app, const QString &message, std::function<void()> retry);
    // The list gives way to `text`, with the reason and «Повторить» under it.
    void showError(const QString &text, const QString &message, std::function<void()> retry);

    bool isLoading() const;
    // The text shown in place of the list: the loading text, or an error's; empty when the
    // list is shown.
    QString loadingText() const;
    // The reason shown under it; empty when there is none.
    QString failureText() const;
    QPushButton *retryButton() const { return retry_; }
    CardList *list() const;

private:
    void clearFailure();

    QString loadingText_;
    QLabel *loading_;
    QLabel *failure_ = nullptr;
    QPushButton *retry_ = nullptr;
    std::function<void()> onRetry_;
    mutable CardList *list_ = nullptr;
};
