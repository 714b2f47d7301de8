#include "kit/notice.h"

#include "kit/announce.h"
#include "kit/text_button.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>

Notice::Notice(const QString &text, const QList<NoticeAction> &actions,
               std::function<void(Notice *)> close, QWidget *parent)
    : QFrame(parent), label_(new QLabel(text, this)), close_(std::move(close))
{
    setObjectName(QStringLiteral("notice"));
    // Not the "frame" a QFrame is to a screen reader, which takes it for an inactive window and
    // says nothing of what is inside: a notification, which Orca says as it is shown.
    setAccessibleRole(this, QAccessible::Notification);
    setStyleSheet(QStringLiteral(
        "#notice { background: #323232; border-radius: 6px; }"
        "QLabel { color: white; }"
        "QPushButton { color: #90CAF9; border: 2px solid transparent; border-radius: 4px;"
        " font-weight: bold; padding: 4px 8px; }"
        "QPushButton:focus { border-color: #90CAF9; }"));
    label_->setTextFormat(Qt::PlainText);
    label_->setWordWrap(true);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 8, 8, 8);
    layout->addWidget(label_, 1);
    const auto addButton = [this, layout](const QString &text, std::function<void()> run,
                                          bool closes) {
        auto *button = new TextButton(text, this);
        button->setCursor(Qt::PointingHandCursor);
        button->installEventFilter(this);
        connect(button, &QPushButton::clicked, this, [this, run = std::move(run), closes] {
            if (closes)
                close_(this);
            if (run)
                run();
        });
        layout->addWidget(button);
        buttons_ << button;
        return button;
    };
    for (const NoticeAction &action : actions) {
        addButton(action.text, action.run, action.closes);
        actionTexts_ << action.text;
    }
    QPushButton *closeButton = addButton(QStringLiteral("✕"), {}, true);
    closeButton->setToolTip(QStringLiteral("Закрыть"));
    closeButton->setAccessibleName(QStringLiteral("Закрыть"));
    setAccessibleName(text);
    describe();
}

void Notice::describe()
{
    // Said after the text as the note appears: what can be done with it, and the key that
    // reaches it.
    if (!actionTexts_.isEmpty())
        setAccessibleDescription(actionTexts_.join(QStringLiteral(", ")) + QStringLiteral(" (F6)"));
}

void Notice::setActionText(qsizetype index, const QString &text)
{
    if (index < 0 || index >= actionTexts_.size() || actionTexts_[index] == text)
        return;
    actionTexts_[index] = text;
    static_cast<QPushButton *>(buttons_[index])->setText(text);
    describe();
}

QString Notice::text() const
{
    return label_->text();
}

void Notice::setText(const QString &text)
{
    label_->setText(text);
    setAccessibleName(text);
}

void Notice::setLifetime(int ms)
{
    if (ms <= 0) {
        keep();
        return;
    }
    if (!timer_) {
        timer_ = new QTimer(this);
        timer_->setSingleShot(true);
        connect(timer_, &QTimer::timeout, this, [this] { close_(this); });
    }
    timer_->setInterval(ms);
    resume();
}

void Notice::resume()
{
    if (timer_ && isVisible() && !underMouse() && !isAncestorOf(QApplication::focusWidget()))
        timer_->start();
}

void Notice::keep()
{
    delete timer_;
    timer_ = nullptr;
}

bool Notice::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Escape is the page's back as a shortcut: a note with the focus takes it first.
        if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            event->accept();
            return true;
        }
        break;
    case QEvent::Enter: // the time stops under the pointer, and starts again after it
        if (timer_)
            timer_->stop();
        break;
    case QEvent::Leave:
    case QEvent::Show:
        resume();
        break;
    case QEvent::Hide: // held back under newer notes: its time waits until it is shown
        if (timer_)
            timer_->stop();
        break;
    default:
        break;
    }
    return QFrame::event(event);
}

bool Notice::eventFilter(QObject *watched, QEvent *event)
{
    // A note the keyboard is in is being read, or used: its time waits until the focus leaves
    // it (as the focus moves on, Qt has already given it to the next widget).
    if (event->type() == QEvent::FocusIn && timer_)
        timer_->stop();
    else if (event->type() == QEvent::FocusOut)
        resume();
    return QFrame::eventFilter(watched, event);
}

void Notice::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape)
        close_(this);
    else
        QFrame::keyPressEvent(event);
}
