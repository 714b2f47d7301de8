#include "screens/list/card_list.h"

#include "screens/list/card_delegate.h"

#include <QAccessible>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <utility>

CardList::CardList(QWidget *parent) : QListView(parent), model_(new CardModel(this))
{
    setModel(model_);
    auto *delegate = new CardDelegate(this);
    setItemDelegate(delegate);
    connect(delegate, &CardDelegate::tapped, model_, &CardModel::tap);
    connect(delegate, &CardDelegate::deletePressed, model_, &CardModel::remove);
    connect(delegate, &CardDelegate::copyPressed, model_, &CardModel::copy);
    connect(delegate, &CardDelegate::pointerMoved, this,
            [this](const QModelIndex &index, bool actionable) {
                update(index);
                setCursor(actionable ? Qt::PointingHandCursor : Qt::ArrowCursor);
            });
    connect(this, &QAbstractItemView::viewportEntered, this, [this, delegate] {
        delegate->clearPointer();
        unsetCursor();
    });
    setUniformItemSizes(true);
    setLayoutMode(Batched);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    viewport()->setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
}

void CardList::setRows(int count, Builder build)
{
    const bool had = rowCount() > 0;
    const int current = currentIndex().row();
    const int scroll = verticalScrollBar()->value();
    model_->setRows(count, std::move(build));
    describeEmpty();
    if (count == 0)
        return;
    // The place kept must be laid out to go back to (the current row is, as it is made current).
    if (had && scroll > 0) {
        layOutAll();
        verticalScrollBar()->setValue(scroll);
    }
    setCurrentIndex(model_->index(had ? qBound(0, current, count - 1) : 0));
}

void CardList::setEmptyText(const QString &text)
{
    emptyText_ = text;
    describeEmpty();
    viewport()->update();
}

void CardList::describeEmpty()
{
    setAccessibleDescription(rowCount() == 0 ? emptyText_ : QString());
}

void CardList::paintEvent(QPaintEvent *event)
{
    QListView::paintEvent(event);
    if (rowCount() > 0 || emptyText_.isEmpty())
        return;
    QPainter painter(viewport());
    painter.setPen(QColor(0x61, 0x61, 0x61)); // 6.2:1 on white
    painter.drawText(viewport()->rect().adjusted(16, 0, -16, 0), Qt::AlignCenter | Qt::TextWordWrap,
                     emptyText_);
}

int CardList::rowCount() const
{
    return model_->rowCount();
}

Card CardList::cardAt(int row) const
{
    return model_->card(row);
}

QSize CardList::itemSize() const
{
    return CardDelegate::itemSize(cardSize(this));
}

int CardList::rowHeight() const
{
    return itemSize().height();
}

QRect CardList::cardRect(int row) const
{
    const QRect item = visualRect(model_->index(row));
    return item.isValid() ? CardDelegate::cardRect(item, cardSize(this)) : QRect();
}

void CardList::doItemsLayout()
{
    laidOut_ = itemSize();
    // A wheel step is a third of a row, whatever the view would make it.
    verticalScrollBar()->setSingleStep(qMax(1, laidOut_.height() / 3));
    QListView::doItemsLayout();
}

void CardList::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    if (index.isValid() && !laidOut(index))
        layOutAll();
    QListView::scrollTo(index, hint);
}

QModelIndex CardList::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    if ((action == MoveEnd || action == MovePageDown) && rowCount() > 0 &&
        !laidOut(model_->index(rowCount() - 1)))
        layOutAll();
    return QListView::moveCursor(action, modifiers);
}

void CardList::layOutAll()
{
    const int scroll = verticalScrollBar()->value();
    setLayoutMode(SinglePass);
    doItemsLayout();
    setLayoutMode(Batched);
    verticalScrollBar()->setValue(scroll);
}

void CardList::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    // A card is a share of the window: its rows are laid out again when it changes size. At the
    // top (as when the list is first shown) they are laid out in batches, as new rows are; further
    // down all at once, with the row that was at the top at the top again, as far into it, and the
    // current card still in view if it was.
    if (rowCount() == 0 || itemSize() == laidOut_)
        return;
    const int scroll = verticalScrollBar()->value();
    const int before = laidOut_.height();
    if (scroll == 0 || before <= 0) {
        doItemsLayout();
        return;
    }
    const QModelIndex current = currentIndex();
    const bool currentShown = QRect(QPoint(), event->oldSize()).intersects(visualRect(current));
    layOutAll();
    verticalScrollBar()->setValue(int(qint64(scroll) * laidOut_.height() / before));
    if (currentShown)
        scrollTo(current); // whole, where it was cut by the edge
}

void CardList::keyPressEvent(QKeyEvent *event)
{
    const QModelIndex current = currentIndex();
    if (current.isValid() && event->modifiers() == Qt::NoModifier) {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            if (model_->tap(current))
                return;
            break;
        case Qt::Key_Delete:
            if (model_->remove(current))
                return;
            break;
        default:
            break;
        }
    }
    if (current.isValid() && event->modifiers() == Qt::ControlModifier &&
        event->key() == Qt::Key_D && model_->copy(current))
        return;
    if (current.isValid() && event->modifiers() == Qt::ShiftModifier &&
        event->key() == Qt::Key_F10 && openMenu(current, cardRect(current.row()).center(), true))
        return;
    // Keys the list does not use go on to the page (Escape is back, for one).
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        QListView::keyPressEvent(event);
        break;
    default:
        event->ignore();
    }
}

void CardList::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    // Not QListView's: it tells a screen reader of every new current row, also while the focus
    // is elsewhere (a search being typed, a class being picked), which pulls the reader into the
    // list to read a card the teacher is not on.
    QAbstractItemView::currentChanged(current, previous);
    if (hasFocus() && !focusComing_)
        focusItem(current);
}

void CardList::focusInEvent(QFocusEvent *event)
{
    // The window tells a screen reader that the list has the focus once this returns; the card
    // that has it within the list is told after that, also when the view makes its first row
    // current here.
    const bool coming = std::exchange(focusComing_, true);
    QListView::focusInEvent(event);
    if (coming)
        return;
    QTimer::singleShot(0, this, [this] {
        focusComing_ = false;
        if (hasFocus())
            focusItem(currentIndex());
    });
}

void CardList::focusItem(const QModelIndex &index)
{
    if (!index.isValid() || !QAccessible::isActive())
        return;
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(this);
    QAccessibleTableInterface *table = list ? list->tableInterface() : nullptr;
    QAccessibleInterface *item = table ? table->cellAt(index.row(), index.column()) : nullptr;
    const int child = item ? list->indexOfChild(item) : -1;
    if (child < 0)
        return;
    QAccessibleEvent event(this, QAccessible::Focus);
    event.setChild(child);
    QAccessible::updateAccessibility(&event);
}

void CardList::contextMenuEvent(QContextMenuEvent *event)
{
    // By the keyboard (the menu key) for the current card; by the mouse for the card under it.
    const bool byMouse = event->reason() == QContextMenuEvent::Mouse;
    const QModelIndex index = byMouse ? indexAt(event->pos()) : currentIndex();
    if (index.isValid() && byMouse)
        setCurrentIndex(index);
    const QPoint at = byMouse || !index.isValid() ? event->pos() : cardRect(index.row()).center();
    if (!openMenu(index, at, !byMouse))
        event->ignore();
}

bool CardList::openMenu(const QModelIndex &index, QPoint at, bool byKeyboard)
{
    if (!index.isValid() || !model_->card(index.row()).onCopy)
        return false;
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QPersistentModelIndex row(index);
    menu->addAction(QStringLiteral("Открыть"), this, [this, row] { model_->tap(row); });
    QAction *copy =
        menu->addAction(QStringLiteral("Копировать"), this, [this, row] { model_->copy(row); });
    copy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    copy->setShortcutVisibleInContextMenu(true);
    menu_ = menu;
    menu->popup(viewport()->mapToGlobal(at));
    // Opened by a key, a menu with no item active leaves a screen reader saying only "menu".
    if (byKeyboard)
        menu->setActiveAction(menu->actions().constFirst());
    return true;
}
