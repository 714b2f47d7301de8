// A form's row: a fixed 500 x 100 box, a label and its input side by side, half the width each,
// and the row's validation message under the input.
//
// For a screen reader the label names the input (it is the input's label, and the input its
// buddy), and the message of a failed check is the input's description until the input is filled
// in.
#pragma once

#include <QLineEdit>
#include <QWidget>
#include <initializer_list>

class QLabel;

class FormRow : public QWidget
{
    Q_OBJECT
public:
    FormRow(const QString &label, QWidget *input, QWidget *parent = nullptr);
    // A row with a single-line text input that starts empty.
    explicit FormRow(const QString &label);

    // A row as a form lists it: its label, where the form keeps it (or nothing), and its input
    // when that is not a single-line text input.
    struct Entry
    {
        QString label;
        FormRow **row = nullptr;
        QWidget *input = nullptr;
    };
    // The rows of a form, in their order, each kept where its entry says.
    static QList<QWidget *> makeRows(std::initializer_list<Entry> entries);

    QLineEdit *lineEdit() const;
    QWidget *input() const { return input_; }
    QString text() const;
    QString labelText() const;

    // Shows `message` under the input when the text is empty, clears it otherwise.
    bool validate(const QString &message);
    // Shows `message` under the input when `ok` is false, clears it otherwise; returns `ok`.
    bool check(bool ok, const QString &message);
    QString errorText() const;
    // Whether the input failed its last check and has not been filled in since; a screen reader
    // hears the message with the input's name while it has.
    bool isInvalid() const { return invalid_; }

    static constexpr int width = 500;
    static constexpr int height = 100;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setInvalid(bool invalid);

    QLabel *label_;
    QWidget *input_;
    QLabel *error_;
    bool invalid_ = false;
};
