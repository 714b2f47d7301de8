// A drop-down with a label: a form row's, or a filter's. A screen reader hears its label as its
// name and the item chosen as its value, as it hears a text input's name and text: Qt's own
// drop-down on Linux and macOS gives the item chosen as its name too, and the label only beside
// it. An item chosen by a key while the list is closed (the arrows, Home, End, a letter) is said:
// Qt tells it as the drop-down's name changing, which is its label here, so a screen reader
// would say nothing.
#pragma once

#include <QComboBox>

class FormChoice : public QComboBox
{
    Q_OBJECT
public:
    explicit FormChoice(QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
};
