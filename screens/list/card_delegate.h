// Paints the card of a row (CardModel::CardRole) in its item, centred with a margin around it,
// and finds what the pointer is on: the card, its delete or copy button, or neither.
//
// The card of the current row has a ring while the list has the focus (State_HasFocus); the
// card under the pointer is lighter when it can be tapped; the delete button under the pointer
// is shaded, darker while it is pressed, and so is the copy button. A press and release on the
// card of one row emits tapped; on its delete button, deletePressed; on its copy button,
// copyPressed. The copy button's tooltip names it and its key.
#pragma once

#include <QPersistentModelIndex>
#include <QStyledItemDelegate>

class CardDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit CardDelegate(QObject *parent = nullptr);

    // An item of the list: a card of `card` size and its margins.
    static QSize itemSize(QSize card);
    // Where a card of `card` size is in an item at `item`.
    static QRect cardRect(const QRect &item, QSize card);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // The card's tooltip, its long lines wrapped to the tooltip's width, shown while the pointer
    // is on the card.
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

    // The pointer left the cards for the view's empty space.
    void clearPointer() { hover_ = pressed_ = {}; }

signals:
    void tapped(const QModelIndex &index);
    void deletePressed(const QModelIndex &index);
    void copyPressed(const QModelIndex &index);
    // The pointer went onto what it is now on, in the row of `index`; `actionable` when a press
    // there does something.
    void pointerMoved(const QModelIndex &index, bool actionable);

protected:
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

private:
    enum class Part { None, Card, Delete, Copy };
    struct Pointer
    {
        QPersistentModelIndex index;
        Part part = Part::None;
        bool operator==(const Pointer &) const = default;
    };
    static Part partAt(const QStyleOptionViewItem &option, const QModelIndex &index, QPoint at);

    Pointer hover_;
    Pointer pressed_;
};
