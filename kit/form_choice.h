// A drop-down with a label: a form row's, or a filter's. A screen reader hears its label as its
// name and the item chosen as its value, as it hears a text input's name and text: Qt's own
// drop-down on Linux and macOS gives the item chosen as its name too, and the label only beside
// it.
#pragma once

#include <QComboBox>

class FormChoice : public QComboBox
{
    Q_OBJECT
public:
    explicit FormChoice(QWidget *parent = nullptr);
};
