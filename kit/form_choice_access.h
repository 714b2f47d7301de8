// What a screen reader is told of a form row's drop-down: a combo box whose name is its label
// (its accessible name, or else its buddy label's text) and whose value is the item chosen, with
// its list as its one child and the actions that open and close it.
#pragma once

#include <QAccessibleWidget>

class QComboBox;

class FormChoiceAccess : public QAccessibleWidget
{
public:
    explicit FormChoiceAccess(QComboBox *box);

    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;
    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;

    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;
    QStringList keyBindingsForAction(const QString &actionName) const override;

private:
    QComboBox *box() const;
};
