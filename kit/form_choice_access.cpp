#include "kit/form_choice_access.h"

#include <QAbstractItemView>
#include <QComboBox>

FormChoiceAccess::FormChoiceAccess(QComboBox *box) : QAccessibleWidget(box, QAccessible::ComboBox)
{}

QComboBox *FormChoiceAccess::box() const
{
    return static_cast<QComboBox *>(widget());
}

QString FormChoiceAccess::text(QAccessible::Text t) const
{
    if (t == QAccessible::Value)
        return box()->currentText();
    return QAccessibleWidget::text(t);
}

QAccessible::State FormChoiceAccess::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.expandable = true;
    state.expanded = box()->isVisible() && box()->view()->isVisible();
    state.collapsed = !state.expanded;
    state.editable = box()->isEditable();
    return state;
}

int FormChoiceAccess::childCount() const
{
    return 1;
}

QAccessibleInterface *FormChoiceAccess::child(int index) const
{
    return index == 0 ? QAccessible::queryAccessibleInterface(box()->view()) : nullptr;
}

int FormChoiceAccess::indexOfChild(const QAccessibleInterface *child) const
{
    return child && child->object() == box()->view() ? 0 : -1;
}

QStringList FormChoiceAccess::actionNames() const
{
    return {showMenuAction(), pressAction()};
}

void FormChoiceAccess::doAction(const QString &actionName)
{
    if (actionName != showMenuAction() && actionName != pressAction())
        return;
    if (box()->view()->isVisible())
        box()->hidePopup();
    else
        box()->showPopup();
}

QStringList FormChoiceAccess::keyBindingsForAction(const QString &) const
{
    return {};
}

void *FormChoiceAccess::interface_cast(QAccessible::InterfaceType t)
{
    if (t == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    return QAccessibleWidget::interface_cast(t);
}

void FormChoiceAccess::selection(int, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = 0;
}

QString FormChoiceAccess::text(int startOffset, int endOffset) const
{
    const QString value = box()->currentText();
    const qsizetype start = qBound(0, startOffset, int(value.size()));
    const qsizetype end =
        endOffset < 0 ? value.size() : qBound(int(start), endOffset, int(value.size()));
    return value.mid(start, end - start);
}

int FormChoiceAccess::characterCount() const
{
    return int(box()->currentText().size());
}

QString FormChoiceAccess::attributes(int, int *startOffset, int *endOffset) const
{
    *startOffset = 0;
    *endOffset = characterCount();
    return {};
}
