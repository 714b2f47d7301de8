// What a screen reader is told of a form row's drop-down: a combo box whose name is its label
// (its accessible name, or else its buddy label's text) and whose value is the item chosen, with
// its list as its one child and the actions that open and close it. The item chosen is its text
// too: Qt 6.4's AT-SPI bridge gives no selection of a combo box, and Orca reads a combo box's
// value from its text where it has no selection.
#pragma once

#include <QAccessibleWidget>

class QComboBox;

class FormChoiceAccess : public QAccessibleWidget, public QAccessibleTextInterface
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
    void *interface_cast(QAccessible::InterfaceType t) override;

    // The item chosen, as a text that cannot be edited nor selected.
    void selection(int selectionIndex, int *startOffset, int *endOffset) const override;
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint &) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int *startOffset, int *endOffset) const override;

private:
    QComboBox *box() const;
};
