#include "kit/notice_stack.h"

#include "kit/plural.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The widest a note is drawn: a line longer than this is hard to read.
constexpr int noticeWidth = 640;

// How long a closed notice stays, hidden, before it is deleted: as long as a text said by
// announce() stays.
constexpr int closedKeptMs = 10000;

} // namespace

NoticeStack::NoticeStack(QWidget *window)
    : QObject(window), area_(new QWidget(window)), column_(new QVBoxLayout(area_)),
      more_(new QLabel(area_))
{
    area_->setObjectName(QStringLiteral("notices"));
    column_->setContentsMargins(8, 6, 8, 8);
    column_->setSpacing(6);
    more_->setAlignment(Qt::AlignCenter);
    more_->setTextFormat(Qt::PlainText);
    more_->hide();
    column_->addWidget(more_);
    area_->hide();
}

Notice *NoticeStack::show(const QString &text, const QList<NoticeAction> &actions, int lifetimeMs)
{
    auto *notice = new Notice(
        text, actions, [this](Notice *closing) { close(closing); }, area_);
    // As wide as the window lets it be, up to its width, centred.
    notice->setMaximumWidth(noticeWidth);
    notice->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    notice->hide();
    column_->addWidget(notice);
    notices_.append(notice);
    notice->setLifetime(lifetimeMs);
    // A screen reader says it as it is shown: it is a notification.
    arrange();
    return notice;
}

void NoticeStack::arrange()
{
    const qsizetype firstShown = qMax<qsizetype>(0, notices_.size() - mostShown);
    for (qsizetype i = 0; i < notices_.size(); ++i)
        notices_[i]->setVisible(i >= firstShown);
    if (firstShown > 0)
        more_->setText(QStringLiteral("Ещё ") + countOf(firstShown, QStringLiteral("уведомление"),
                                                        QStringLiteral("уведомления"),
                                                        QStringLiteral("уведомлений")));
    more_->setVisible(firstShown > 0);
    area_->setVisible(!notices_.isEmpty());
    emit changed();
}

bool NoticeStack::focusNext()
{
    const QList<QWidget *> shown = [this] {
        QList<QWidget *> shown;
        for (Notice *notice : std::as_const(notices_))
            if (!notice->isHidden())
                shown << notice;
        return shown;
    }();
    if (shown.isEmpty())
        return false;
    // The newest, or the one above the note that has the focus, round to the newest again.
    qsizetype at = shown.size() - 1;
    const QWidget *focus = QApplication::focusWidget();
    for (qsizetype i = 0; i < shown.size(); ++i)
        if (shown[i]->isAncestorOf(focus))
            at = i > 0 ? i - 1 : shown.size() - 1;
    static_cast<Notice *>(shown[at])->buttons().first()->setFocus(Qt::ShortcutFocusReason);
    return true;
}

void NoticeStack::setText(QWidget *notice, const QString &text)
{
    for (Notice *shown : std::as_const(notices_))
        if (shown == notice)
            shown->setText(text);
}

void NoticeStack::close(QWidget *notice)
{
    const qsizetype at = notices_.indexOf(notice);
    if (at < 0)
        return;
    notices_.removeAt(at);
    const bool hadFocus = notice->isAncestorOf(QApplication::focusWidget());
    notice->hide();
    column_->removeWidget(notice);
    // Kept a while out of sight: a screen reader that takes up its appearance after it has gone
    // (a progress that ended at once) still reads its text, not a bare "notification".
    QTimer::singleShot(closedKeptMs, notice, &QObject::deleteLater);
    arrange();
    if (hadFocus)
        emit focusLeft();
}

QStringList NoticeStack::texts() const
{
    QStringList texts;
    for (const Notice *notice : notices_)
        texts << notice->text();
    return texts;
}

QList<QWidget *> NoticeStack::buttons() const
{
    QList<QWidget *> buttons;
    for (const Notice *notice : notices_)
        if (!notice->isHidden())
            buttons << notice->buttons();
    return buttons;
}

QString NoticeStack::moreText() const
{
    return more_->isHidden() ? QString() : more_->text();
}
