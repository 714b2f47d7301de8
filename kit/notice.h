// One note over the window's pages: its text, its actions, a close button. Escape closes it while
// it has the focus, instead of going back. To a screen reader it is a notification, said once as
// it appears, with its actions; its buttons are said as they take the focus.
#pragma once

#include <QFrame>
#include <QList>
#include <functional>

class QLabel;
class QTimer;

// A button of a note and what it does; pressed, it closes its note first.
struct NoticeAction
{
    QString text;
    std::function<void()> run;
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

    // Closes the note `ms` after it is shown, when that is above 0. The time stops while the
    // pointer is over the note and starts again when it leaves; once the keyboard's focus came
    // into the note, it stays until it is closed.
    void setLifetime(int ms);
    // Keeps the note until it is closed.
    void keep();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QLabel *label_;
    QList<QWidget *> buttons_;
    std::function<void(Notice *)> close_;
    QTimer *timer_ = nullptr;
};
