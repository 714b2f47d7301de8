#include "kit/notice.h"

#include "kit/announce.h"
#include "kit/text_button.h"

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
    const auto addButton = [this, layout](const QString &text, std::function<void()> run) {
        auto *button = new TextButton(text, this);
        button->setCursor(Qt::PointingHandCursor);
        button->installEventFilter(this);
        connect(button, &QPushButton::clicked, this, [this, run = std::move(run)] {
            close_(this);
            if (run)
                run();
        });
        layout->addWidget(button);
        buttons_ << button;
        return button;
    };
    QStringList actionTexts;
    for (const NoticeAction &action : actions) {
        addButton(action.text, action.run);
        actionTexts << action.text;
    }
    QPushButton *closeButton = addButton(QStringLiteral("✕"), {});
    closeButton->setToolTip(QStringLiteral("Закрыть"));
    closeButton->setAccessibleName(QStringLiteral("Закрыть"));
    setAccessibleName(text);
    // Said after the text as the note appears: what can be done with it, and the key that
    // reaches it.
    if (!actionTexts.isEmpty())
        setAccessibleDescription(actionTexts.join(QStringLiteral(", ")) + QStringLiteral(" (F6)"));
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
    if (!underMouse())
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
        if (timer_)
            timer_->start();
        break;
    default:
        break;
    }
    return QFrame::event(event);
}

bool Notice::eventFilter(QObject *watched, QEvent *event)
{
    // A note the keyboard came to is read, or to be used: it stays.
    if (event->type() == QEvent::FocusIn)
        keep();
    return QFrame::eventFilter(watched, event);
}

void Notice::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape)
        close_(this);
    else
        QFrame::keyPressEvent(event);
}
