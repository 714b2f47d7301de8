#include "kit/notice.h"

#include "kit/text_button.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>

Notice::Notice(const QString &text, const QList<NoticeAction> &actions,
               std::function<void(Notice *)> close, QWidget *parent)
    : QFrame(parent), label_(new QLabel(text, this)), close_(std::move(close))
{
    setObjectName(QStringLiteral("notice"));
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
        connect(button, &QPushButton::clicked, this, [this, run = std::move(run)] {
            close_(this);
            if (run)
                run();
        });
        layout->addWidget(button);
        buttons_ << button;
        return button;
    };
    for (const NoticeAction &action : actions)
        addButton(action.text, action.run);
    QPushButton *closeButton = addButton(QStringLiteral("✕"), {});
    closeButton->setToolTip(QStringLiteral("Закрыть"));
    closeButton->setAccessibleName(QStringLiteral("Закрыть"));
    setAccessibleName(text);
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

bool Notice::event(QEvent *event)
{
    // Escape is the page's back as a shortcut: a note with the focus takes it first.
    if (event->type() == QEvent::ShortcutOverride &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        event->accept();
        return true;
    }
    return QFrame::event(event);
}

void Notice::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape)
        close_(this);
    else
        QFrame::keyPressEvent(event);
}
