// One note over the window's pages: its text, its actions, a close button. Escape closes it while
// it has the focus, instead of going back. To a screen reader it is a notification, said once as
// it appears, with its actions; its buttons are said as they take the focus.
#pragma once

#include <QFrame>
#include <QList>
#include <functional>

class QLabel;
class QTimer;

// A button of a note and what it does; pressed, it closes its note first, unless `closes` is
// false (an action that can be pressed again, which changes the note itself).
struct NoticeAction
{
    QString text;
    std::function<void()> run;
    bool closes = true;
};

// What would be lost if the program ended while a note is shown: `what` has not happened
// («Не отправлено») to `questions` questions, or, when that is 0, to what `place` alone names.
// Said as «Не отправлено: 1 вопрос в тесте «Дроби»», or «Не отправлено: тест «Дроби»».
struct Unsent
{
    QString what;
    qsizetype questions = 0;
    QString place; // « в тесте «Дроби»» after a count, «тест «Дроби»» alone
};

class Notice : public QFrame
{
public:
    // `close` takes the note away; its close button, an action and Escape call it.
    Notice(const QString &text, const QList<NoticeAction> &actions,
           std::function<void(Notice *)> close, QWidget *parent);

    QString text() const;
    void setText(const QString &text);
    // Its buttons, in their order: the actions, then the close button.
    const QList<QWidget *> &buttons() const { return buttons_; }
    // A new text for the action button at `index`.
    void setActionText(qsizetype index, const QString &text);

    // What the note holds that is not done; empty `what` when nothing is.
    const Unsent &unsent() const { return unsent_; }
    void setUnsent(const Unsent &unsent) { unsent_ = unsent; }

    // Closes the note `ms` after it is shown, when that is above 0. The time stops while the
    // pointer is over the note, while the keyboard's focus is in it and while it is hidden, and
    // starts again from the full time once none of them is so.
    void setLifetime(int ms);
    // Keeps the note until it is closed.
    void keep();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // Starts the time again, unless the note is hidden, under the pointer or has the focus.
    void resume();
    void describe();

    QLabel *label_;
    QStringList actionTexts_;
    Unsent unsent_;
    QList<QWidget *> buttons_;
    std::function<void(Notice *)> close_;
    QTimer *timer_ = nullptr;
};
