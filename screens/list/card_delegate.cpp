#include "screens/list/card_delegate.h"

#include "screens/list/card_model.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QToolTip>

namespace {

const QString copyToolTip = QStringLiteral("Копировать (Ctrl+D)");

} // namespace

CardDelegate::CardDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

QSize CardDelegate::itemSize(QSize card)
{
    return card + QSize(0, 2 * cards::margin);
}

QRect CardDelegate::cardRect(const QRect &item, QSize card)
{
    return QRect(
        QPoint(item.left() + (item.width() - card.width()) / 2, item.top() + cards::margin), card);
}

void CardDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                         const QModelIndex &index) const
{
    const Card card = index.data(CardModel::CardRole).value<Card>();
    const bool over = option.state.testFlag(QStyle::State_MouseOver) && hover_.index == index;
    Card::PaintState state;
    state.current = option.state.testFlag(QStyle::State_HasFocus);
    state.hovered = over && hover_.part != Part::None;
    state.deleteHovered = over && hover_.part == Part::Delete;
    state.deletePressed = state.deleteHovered && pressed_ == hover_;
    state.copyHovered = over && hover_.part == Part::Copy;
    state.copyPressed = state.copyHovered && pressed_ == hover_;
    card.paint(*painter, cardRect(option.rect, card.size).topLeft(), state);
}

QSize CardDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    return itemSize(index.data(CardModel::CardRole).value<Card>().size);
}

bool CardDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view,
                             const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (event->type() != QEvent::ToolTip || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const Card card = index.data(CardModel::CardRole).value<Card>();
    if (partAt(option, index, event->pos()) == Part::Copy) {
        QToolTip::showText(event->globalPos(), copyToolTip, view->viewport(),
                           card.copyButton.translated(cardRect(option.rect, card.size).topLeft()));
        return true;
    }
    QToolTip::showText(event->globalPos(),
                       QStringLiteral("<p style='white-space:pre-wrap'>") +
                           card.toolTip().toHtmlEscaped() + QStringLiteral("</p>"),
                       view->viewport(), cardRect(option.rect, card.size));
    return true;
}

CardDelegate::Part CardDelegate::partAt(const QStyleOptionViewItem &option,
                                        const QModelIndex &index, QPoint at)
{
    const Card card = index.data(CardModel::CardRole).value<Card>();
    const QRect rect = cardRect(option.rect, card.size);
    if (!rect.contains(at))
        return Part::None;
    if (card.deleteButton.translated(rect.topLeft()).contains(at))
        return Part::Delete;
    if (card.copyButton.translated(rect.topLeft()).contains(at))
        return Part::Copy;
    return card.onTap ? Part::Card : Part::None;
}

bool CardDelegate::editorEvent(QEvent *event, QAbstractItemModel *,
                               const QStyleOptionViewItem &option, const QModelIndex &index)
{
    switch (event->type()) {
    case QEvent::MouseMove: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->buttons() == Qt::NoButton)
            pressed_ = {};
        const Pointer hover{index, partAt(option, index, mouse->position().toPoint())};
        if (hover == hover_)
            return false;
        const QModelIndex before = hover_.index;
        hover_ = hover;
        if (before.isValid() && before != index)
            emit pointerMoved(before, false);
        emit pointerMoved(index, hover.part != Part::None);
        return false;
    }
    case QEvent::MouseButtonPress: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        pressed_ = {};
        if (mouse->button() != Qt::LeftButton)
            return false;
        pressed_ = {index, partAt(option, index, mouse->position().toPoint())};
        hover_ = pressed_;
        emit pointerMoved(index, pressed_.part != Part::None);
        // The view goes on with the press: it makes the row current.
        return false;
    }
    case QEvent::MouseButtonRelease: {
        // Sent only for the row pressed.
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const Pointer pressed = std::exchange(pressed_, {});
        if (mouse->button() != Qt::LeftButton || pressed.part == Part::None)
            return false;
        if (partAt(option, index, mouse->position().toPoint()) != pressed.part)
            return true;
        if (pressed.part == Part::Delete)
            emit deletePressed(index);
        else if (pressed.part == Part::Copy)
            emit copyPressed(index);
        else
            emit tapped(index);
        return true;
    }
    default:
        return false;
    }
}
