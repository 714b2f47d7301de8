// A list screen's body: a loading text until the records are in, then the card list. When the
// records cannot be had, the reason and a «Повторить» button show under the text.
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

    bool isLoading() const;
    // The text shown in place of the list: the loading text, or an error's; empty when the
    // list is shown.
    QString loadingText() const;
    // The reason shown under it; empty when there is none.
    QString failureText() const;
    QPushButton *retryButton() const { return retry_; }
    CardList *list() const;

private:
    void clearFailure();

    QString loadingText_;
    QLabel *loading_;
    QLabel *failure_ = nullptr;
    QPushButton *retry_ = nullptr;
    std::function<void()> onRetry_;
    mutable CardList *list_ = nullptr;
};
