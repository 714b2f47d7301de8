#include "kit/notice_stack.h"

#include "kit/round_button.h"

#include <QApplication>
#include <QTimer>

namespace {

// How long a closed notice stays, hidden, before it is deleted: as long as a text said by
// announce() stays.
constexpr int closedKeptMs = 10000;

} // namespace

NoticeStack::NoticeStack(QWidget *window) : QObject(window), window_(window) {}

Notice *NoticeStack::show(const QString &text, const QList<NoticeAction> &actions, int lifetimeMs)
{
    auto *notice = new Notice(
        text, actions, [this](Notice *closing) { close(closing); }, window_);
    notices_.append(notice);
    place();
    notice->setLifetime(lifetimeMs);
    // A screen reader says it as it is shown: it is a notification.
    notice->show();
    notice->raise();
    return notice;
}

bool NoticeStack::focusNext()
{
    if (notices_.isEmpty())
        return false;
    // The newest, or the one above the note that has the focus, round to the newest again.
    qsizetype at = notices_.size() - 1;
    const QWidget *focus = QApplication::focusWidget();
    for (qsizetype i = 0; i < notices_.size(); ++i)
        if (notices_[i]->isAncestorOf(focus))
            at = i > 0 ? i - 1 : notices_.size() - 1;
    Notice *notice = notices_[at];
    notice->keep();
    notice->buttons().first()->setFocus(Qt::ShortcutFocusReason);
    return true;
}

void NoticeStack::setText(QWidget *notice, const QString &text)
{
    for (Notice *shown : std::as_const(notices_))
        if (shown == notice) {
            shown->setText(text);
            place(); // its height may have changed
        }
}

void NoticeStack::close(QWidget *notice)
{
    const qsizetype at = notices_.indexOf(notice);
    if (at < 0)
        return;
    notices_.removeAt(at);
    const bool hadFocus = notice->isAncestorOf(QApplication::focusWidget());
    notice->hide();
    // Kept a while out of sight: a screen reader that takes up its appearance after it has gone
    // (a progress that ended at once) still reads its text, not a bare "notification".
    QTimer::singleShot(closedKeptMs, notice, &QObject::deleteLater);
    place();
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

QList<QWidget *> NoticeStack::buttons(const QWidget *page) const
{
    QList<QWidget *> buttons;
    // Children are stacked in their order.
    const QObjectList &stacked = window_->children();
    const qsizetype pageAt = stacked.indexOf(page);
    for (const Notice *notice : notices_)
        if (notice->isVisible() && stacked.indexOf(notice) > pageAt)
            buttons << notice->buttons();
    return buttons;
}

void NoticeStack::raise()
{
    for (Notice *notice : std::as_const(notices_))
        notice->raise();
}

void NoticeStack::place()
{
    // Centred at the bottom, clear of the round button's column on either side; the newest at
    // the bottom, the older ones above it.
    const int room = RoundButton::diameter + 2 * RoundButton::margin;
    const int windowWidth = window_->width();
    const int width = qMax(qMin(windowWidth - 2 * room, 640), qMin(320, windowWidth - 32));
    int bottom = window_->height() - 24;
    for (qsizetype i = notices_.size() - 1; i >= 0; --i) {
        Notice *notice = notices_[i];
        const int height = notice->heightForWidth(width);
        bottom -= height;
        notice->setGeometry((windowWidth - width) / 2, bottom, width, height);
        bottom -= 8;
    }
}
