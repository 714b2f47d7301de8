#include "kit/form_row.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QVBoxLayout>

FormRow::FormRow(const QString &label, QWidget *input, QWidget *parent)
    : QWidget(parent), label_(new QLabel(label, this)), input_(input), error_(new QLabel(this))
{
    setFixedSize(width, height);
    // The label, the input and the message are the row's own children, laid out without a widget
    // between them: Qt tells a screen reader that a label labels its buddy only when the two are
    // siblings.
    input_->setParent(this);
    label_->setWordWrap(true);
    label_->setBuddy(input_);
    input_->setAccessibleName(label);
    QPalette red = error_->palette();
    red.setColor(QPalette::WindowText, QColor(0xB0, 0x00, 0x20));
    error_->setPalette(red);
    error_->hide();
    if (auto *box = qobject_cast<QComboBox *>(input_))
        box->view()->installEventFilter(this);
    if (QLineEdit *edit = lineEdit()) {
        edit->installEventFilter(this);
        connect(edit, &QLineEdit::textChanged, this, [this](const QString &text) {
            if (invalid_ && !text.isEmpty())
                setInvalid(false);
        });
    }

    // The input side keeps the margins of a widget of its own.
    const QStyle *style = this->style();
    auto *inputColumn = new QVBoxLayout;
    inputColumn->setContentsMargins(
        style->pixelMetric(QStyle::PM_LayoutLeftMargin, nullptr, this),
        style->pixelMetric(QStyle::PM_LayoutTopMargin, nullptr, this),
        style->pixelMetric(QStyle::PM_LayoutRightMargin, nullptr, this),
        style->pixelMetric(QStyle::PM_LayoutBottomMargin, nullptr, this));
    inputColumn->setSpacing(4);
    inputColumn->addStretch();
    inputColumn->addWidget(input_);
    inputColumn->addWidget(error_);
    inputColumn->addStretch();

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    label_->setFixedWidth(width / 2);
    layout->addWidget(label_);
    layout->addLayout(inputColumn, 1);
}

FormRow::FormRow(const QString &label) : FormRow(label, new QLineEdit) {}

QList<QWidget *> FormRow::makeRows(std::initializer_list<Entry> entries)
{
    QList<QWidget *> rows;
    for (const Entry &entry : entries) {
        auto *row = entry.input ? new FormRow(entry.label, entry.input) : new FormRow(entry.label);
        if (entry.row)
            *entry.row = row;
        rows << row;
    }
    return rows;
}

QLineEdit *FormRow::lineEdit() const
{
    return qobject_cast<QLineEdit *>(input_);
}

QString FormRow::text() const
{
    const QLineEdit *edit = lineEdit();
    return edit ? edit->text() : QString();
}

QString FormRow::labelText() const
{
    return label_->text();
}

bool FormRow::validate(const QString &message)
{
    return check(!text().isEmpty(), message);
}

bool FormRow::check(bool ok, const QString &message)
{
    error_->setText(message);
    error_->setHidden(ok);
    setInvalid(!ok);
    return ok;
}

void FormRow::setInvalid(bool invalid)
{
    // The message shown stays until the next check; what a screen reader hears goes as soon as
    // the input is filled in.
    invalid_ = invalid;
    const QString description = invalid ? error_->text() : QString();
    if (input_->accessibleDescription() != description)
        input_->setAccessibleDescription(description);
}

QString FormRow::errorText() const
{
    return error_->isHidden() ? QString() : error_->text();
}

bool FormRow::eventFilter(QObject *watched, QEvent *event)
{
    // Escape with a drop-down's list open closes the list, and only that: Qt's list closes as
    // the shortcuts are looked up, yet lets the page's Escape (back) run after it.
    auto *box = qobject_cast<QComboBox *>(input_);
    if (box && event->type() == QEvent::ShortcutOverride && watched == box->view() &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape && box->view()->isVisible()) {
        box->hidePopup();
        event->accept();
        return true;
    }
    // Reached with Tab, a text input selects what it holds, and Qt tells a screen reader of that
    // selection and of the caret before it tells of the focus; Orca 43 takes such a caret for the
    // focus moving silently and says nothing of the field, its name nor its message. An empty
    // input has nothing to select: it takes the focus as for any other reason, and the focus is
    // the first thing told.
    if (watched == input_ && event->type() == QEvent::FocusIn && lineEdit() &&
        lineEdit()->text().isEmpty()) {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) {
            QFocusEvent plain(QEvent::FocusIn, Qt::OtherFocusReason);
            QCoreApplication::sendEvent(input_, &plain);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
