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
