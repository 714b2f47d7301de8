// One note over the window's pages: its text, its actions, a close button. Escape closes it while
// it has the focus, instead of going back.
#pragma once

#include <QFrame>
#include <QList>
#include <functional>

class QLabel;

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

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QLabel *label_;
    QList<QWidget *> buttons_;
    std::function<void(Notice *)> close_;
};
