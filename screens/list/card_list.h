// A vertical list of cards of one height: a QListView over a CardModel, painted by a
// CardDelegate. The current card has a ring while the list has the focus; Up, Down, PageUp,
// PageDown, Home and End move it. For a screen reader the current card is the focused item of
// the list, read by the model's accessible text and description, and only while the list has
// the focus: a list that changes under a search being typed says nothing. A tap on a card, or
// Return or Space on the current one, runs its onTap; a tap on its delete button, or Delete on the
// current card, runs its onDelete; a tap on its copy button, or Ctrl+D on the current card, runs
// its onCopy. A card that can be copied has a menu too (the right button, the menu key or
// Shift+F10), with «Открыть» and «Копировать».
//
// Every row has the same size (uniform item sizes), so the view places a row without asking for
// its card, and lays out a long list in batches: its first screen shows before the rest is laid
// out, and what needs a row further on has the rest laid out at once.
#pragma once

#include "screens/list/card_model.h"

#include <QListView>
#include <QMenu>
#include <QPointer>

class CardList : public QListView
{
    Q_OBJECT
public:
    using Builder = CardModel::Builder;

    explicit CardList(QWidget *parent = nullptr);

    // Shows `count` rows, built by `build`. A list that already had rows keeps its current row
    // and its scroll position as far as the new rows allow; a new list starts at its first row.
    void setRows(int count, Builder build);
    // What the list says in its middle while it has no rows, and to a screen reader as its
    // description; empty (the default) says nothing.
    void setEmptyText(const QString &text);
    QString emptyText() const { return emptyText_; }
    int rowCount() const;
    CardModel *cardModel() const { return model_; }
    // The menu of a card open now; null when none is.
    QMenu *menu() const { return menu_; }
    // The card of `row` as it is drawn at the window's present size.
    Card cardAt(int row) const;
    // Where the card of `row` is in the viewport; empty while its row is not laid out.
    QRect cardRect(int row) const;
    // The height of one row: a card and its margins.
    int rowHeight() const;

    void doItemsLayout() override;
    // A row not laid out yet has the rest laid out first.
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;

protected:
    // End and PageDown go as far as the rows go, not only those laid out yet.
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyboardSearch(const QString &) override {}
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void focusInEvent(QFocusEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // The empty text as the description while there are no rows.
    void describeEmpty();
    QString emptyText_;
    QSize itemSize() const;
    bool laidOut(const QModelIndex &index) const { return visualRect(index).isValid(); }
    // Lays out every row at once, keeping the scroll position: a row kept in view must be laid
    // out for the view to go back to it.
    void layOutAll();
    // Tells a screen reader that the card of `index` is the item with the focus.
    void focusItem(const QModelIndex &index);
    // The menu of the card of `index` at `at` in the viewport; false when the card has none.
    // `byKeyboard`: its first item is active, as the arrows would make it.
    bool openMenu(const QModelIndex &index, QPoint at, bool byKeyboard);

    bool focusComing_ = false; // the list has just taken the focus: its item follows it

    CardModel *model_;
    QPointer<QMenu> menu_;
    QSize laidOut_; // the item size of the last layout
};
