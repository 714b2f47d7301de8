// A list screen's body: a loading text until the records are in, then the card list. When the
// records cannot be had, the reason and a «Повторить» button show under the text.
//
// A screen reader is told what a sighted teacher sees change: the loading text when a list starts
// loading, and the reason when it cannot be had, which «Повторить» also carries as its
// description. It is told once the body is on screen, after the focus has gone where it goes.
#pragma once

#include "screens/list/card_list.h"

#include <QWidget>
#include <functional>

class MyApp;
class QLabel;
class QPushButton;

class LoadingList : public QWidget
{
    Q_OBJECT
public:
    explicit LoadingList(const QString &loadingText, QWidget *parent = nullptr);

    // Shows the list of `count` rows; the list takes the focus when its page is shown.
    void showRows(int count, CardList::Builder build);
    // Keeps the loading text and says under it why nothing came; «Повторить» runs `retry`.
    void showFailure(const QString &message, std::function<void()> retry);
    // A fetch failed: while nothing is shown yet, as showFailure; over a list already shown,
    // which stays, as a note of `app`.
    void fetchFailed(MyApp &app, const QString &message, std::function<void()> retry);
    // The list gives way to `text`, with the reason and «Повторить» under it.
    void showError(const QString &text, const QString &message, std::function<void()> retry);
    // The list is asked for again: while no list is shown, the loading text shows again in place
    // of a failure's, and a screen reader is told it is loading. `recount`: the list shown is
    // to be said again, with its new count, if that changed once the rows come.
    void reloading(bool recount = false);
    // What the list says while it has no rows (CardList::setEmptyText).
    void setEmptyText(const QString &text);

    bool isLoading() const;
    // The text shown in place of the list: the loading text, or an error's; empty when the
    // list is shown.
    QString loadingText() const;
    // The reason shown under it; empty when there is none.
    QString failureText() const;
    QPushButton *retryButton() const { return retry_; }
    CardList *list() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void clearFailure();
    // Has a screen reader say `text` once the body is on screen.
    void tell(const QString &text);
    void tellNow();

    QString loadingText_;
    QLabel *loading_;
    QLabel *failure_ = nullptr;
    QPushButton *retry_ = nullptr;
    std::function<void()> onRetry_;
    QString untold_; // what a screen reader is still to be told
    QString emptyText_;
    bool recount_ = false; // see reloading()
    mutable CardList *list_ = nullptr;
};
