#include "screens/list/loading_list.h"

#include "kit/announce.h"
#include "kit/my_app.h"
#include "kit/notice.h"
#include "kit/text_button.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <utility>

namespace {

bool inNotice(const QWidget *widget)
{
    for (; widget; widget = widget->parentWidget())
        if (dynamic_cast<const Notice *>(widget))
            return true;
    return false;
}

} // namespace

LoadingList::LoadingList(const QString &loadingText, QWidget *parent)
    : QWidget(parent), loadingText_(loadingText), loading_(new QLabel(loadingText, this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    loading_->setAlignment(Qt::AlignCenter);
    loading_->setTextFormat(Qt::PlainText);
    layout->addWidget(loading_);
    tell(loadingText);
}

CardList *LoadingList::list() const
{
    // Made when first needed: a screen that is loading shows only its text.
    if (!list_) {
        list_ = new CardList(const_cast<LoadingList *>(this));
        list_->setEmptyText(emptyText_);
        list_->hide();
        layout()->addWidget(list_);
    }
    return list_;
}

void LoadingList::showRows(int count, CardList::Builder build)
{
    clearFailure();
    untold_.clear(); // the list is what is said now
    loading_->hide();
    // A list said with its old count as its page came back: said again with the new one.
    const bool recount = std::exchange(recount_, false) && list_ && list_->isVisible() &&
                         list_->hasFocus() && list_->rowCount() != count;
    list()->show();
    list_->setRows(count, std::move(build));
    if (recount)
        list_->clearFocus();
    // Not from a notice the keyboard is in: its button may be pressed again (an undo of the
    // deletion before).
    if (isVisible() && !inNotice(QApplication::focusWidget()))
        list_->setFocus(Qt::OtherFocusReason);
}

void LoadingList::setEmptyText(const QString &text)
{
    emptyText_ = text;
    if (list_)
        list_->setEmptyText(text);
}

void LoadingList::showFailure(const QString &message, std::function<void()> retry)
{
    auto *layout = static_cast<QVBoxLayout *>(this->layout());
    if (!failure_) {
        // Under the loading text, the three of them centred together.
        failure_ = new QLabel(this);
        failure_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        failure_->setTextFormat(Qt::PlainText);
        failure_->setWordWrap(true);
        retry_ = new TextButton(QStringLiteral("Повторить"), this);
        connect(retry_, &QPushButton::clicked, this, [this] {
            const std::function<void()> retry = onRetry_;
            clearFailure();
            tell(loadingText_);
            if (retry)
                retry();
        });
        loading_->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
        layout->setStretch(0, 1);
        layout->insertWidget(1, failure_, 0);
        layout->insertWidget(2, retry_, 1, Qt::AlignHCenter | Qt::AlignTop);
    }
    loading_->show();
    failure_->setText(message);
    failure_->show();
    retry_->setAccessibleDescription(message + QStringLiteral(". F5"));
    retry_->show();
    onRetry_ = std::move(retry);
    if (isVisible() && !(list_ && list_->isVisible() && list_->hasFocus()))
        retry_->setFocus(Qt::OtherFocusReason);
    tell(loading_->text() == loadingText_ ? message
                                          : loading_->text() + QStringLiteral(". ") + message);
}

void LoadingList::fetchFailed(MyApp &app, const QString &message, std::function<void()> retry)
{
    if (isLoading())
        showFailure(message, std::move(retry));
    else
        app.showNotice(message);
}

void LoadingList::showError(const QString &text, const QString &message,
                            std::function<void()> retry)
{
    const bool listHadFocus = list_ && list_->hasFocus();
    if (list_)
        list_->hide();
    loading_->setText(text);
    showFailure(message, std::move(retry));
    if (listHadFocus)
        retry_->setFocus(Qt::OtherFocusReason);
}

void LoadingList::reloading(bool recount)
{
    recount_ = recount;
    if (!isLoading())
        return;
    // The failure of the fetch before is no longer what is going on.
    if (failure_ && !failure_->isHidden()) {
        const bool retryHadFocus = retry_->hasFocus();
        clearFailure();
        if (retryHadFocus && !(list_ && list_->isVisible()))
            setFocus(Qt::OtherFocusReason);
    }
    tell(loadingText_);
}

void LoadingList::clearFailure()
{
    onRetry_ = nullptr;
    loading_->setText(loadingText_);
    if (!failure_)
        return;
    const bool hadFocus = retry_->hasFocus();
    // Kept where «Повторить» was while the list reloads, not passed on to the next in the window,
    // until the list or «Повторить» takes it again.
    if (hadFocus && !(list_ && list_->isVisible()))
        loading_->setFocus(Qt::OtherFocusReason);
    failure_->hide();
    retry_->hide();
    loading_->setAlignment(Qt::AlignCenter);
    if (hadFocus && list_ && list_->isVisible())
        list_->setFocus(Qt::OtherFocusReason);
}

bool LoadingList::isLoading() const
{
    return !loading_->isHidden();
}

QString LoadingList::loadingText() const
{
    return isLoading() ? loading_->text() : QString();
}

QString LoadingList::failureText() const
{
    return failure_ && !failure_->isHidden() ? failure_->text() : QString();
}

void LoadingList::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!untold_.isEmpty())
        QTimer::singleShot(0, this, &LoadingList::tellNow);
}

void LoadingList::tell(const QString &text)
{
    // Said once the focus has moved where this change moves it: what a screen reader says of the
    // focus would cut it short.
    untold_ = text;
    if (isVisible())
        QTimer::singleShot(0, this, &LoadingList::tellNow);
}

void LoadingList::tellNow()
{
    if (untold_.isEmpty() || !isVisible())
        return;
    announce(this, std::exchange(untold_, {}));
}
