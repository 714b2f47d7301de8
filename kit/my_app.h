// The application root: one window whose pages form a stack, with notes under them.
#pragma once

#include "core/bloc.h"
#include "kit/notice.h"

#include <QHash>
#include <QPointer>
#include <QWidget>
#include <functional>

class NoticeStack;
class QStackedLayout;

// A covered page stays alive and keeps its state; a replaced or popped page is discarded.
class MyApp : public QWidget
{
    Q_OBJECT
public:
    explicit MyApp(AppLogic &appLogic, QWidget *parent = nullptr);

    AppLogic &appLogic() const { return appLogic_; }

    // The page shown gets the keyboard focus; a page shown again after pop() gets back the focus
    // it had when it was covered.
    void push(QWidget *page);
    void replaceTop(QWidget *page);
    void pop(); // the bottom page is never popped
    QWidget *top() const;
    qsizetype depth() const;
    QWidget *pageAt(qsizetype index) const;

    // A short note at the bottom of the window under whatever page is shown, with an optional
    // action (a second line of `text` says why, when there is a reason to give). Notes stack,
    // the newest at the bottom; none replaces another. One with an action holds work that is not
    // done yet: it stays until its action is pressed or it is closed (its close button, or
    // Escape while it has the focus). One without goes by itself after a while, but not while
    // the pointer is over it, nor once the keyboard's focus came into it. `lifetimeMs` sets
    // another time; 0 keeps the note until it is closed.
    static constexpr int noticeDefault = -1;
    // How long a note without an action stays, in milliseconds.
    static inline int briefNoticeMs = 8000;
    // Returns the note, for work under way that tells its progress in it (setNoticeText) and
    // closes it when done (closeNotice); closed by the teacher, it is deleted soon after.
    QWidget *showNotice(const QString &text, const QString &actionText = {},
                        std::function<void()> action = {}, int lifetimeMs = noticeDefault);
    // A note with several actions, in their order.
    using NoticeAction = ::NoticeAction;
    QWidget *showNotice(const QString &text, const QList<NoticeAction> &actions,
                        int lifetimeMs = noticeDefault);
    // F6: the focus goes to the newest note, which then stays until it is closed; again, to the
    // note above it. When the note is closed, the focus goes back where it was.
    void focusNotice();
    // A new text for a note shown; nothing when it is closed.
    void setNoticeText(QWidget *notice, const QString &text);
    void closeNotice(QWidget *notice);
    // A new text for the action button at `index` of a note shown; nothing when it is closed.
    void setNoticeActionText(QWidget *notice, qsizetype index, const QString &text);
    // Whether `notice` is one of the notes, shown or held back, and not closed.
    bool holdsNotice(const QWidget *notice) const;

    // Opens the form of a send that failed again, filled with the values sent. A failed send
    // whose operation has one offers «Изменить» beside «Повторить». The screens that send set
    // it.
    using Editor = std::function<void(const AppLogic::Sent &sent)>;
    void setEditor(AppLogic::Operation operation, Editor editor);

    // What the program would lose if it ended while `notice` is shown (see Unsent): closing the
    // window asks first.
    void setUnsent(QWidget *notice, const Unsent &unsent);
    // What closing the window now would lose, a line each: the notes' unsent work, the same kind
    // for the same test counted together, then the forms with typed text, the newest last.
    // Empty when nothing would be.
    QStringList unsentWork() const;
    // The question closing the window asks, while it is open; null otherwise.
    QWidget *closePrompt() const { return closePrompt_; }

    // The texts of the notes, shown or held back, the oldest first.
    QStringList noticeTexts() const;
    // The line that counts the notes held back under those shown; empty when none is.
    QString moreNoticesText() const;
    // The newest note's text; empty when there is none.
    QString noticeText() const;
    // The buttons of the notes shown, the oldest note's first: Tab reaches them after the
    // page's own. Every note stays under the page shown, whatever page is pushed, replaced or
    // popped; a note held back (see NoticeStack) has no button here.
    QList<QWidget *> noticeButtons() const;

    // Holds presses where the mouse was last pressed, and Return, Enter and Space, off the window
    // for a double-click's time: after a form is sent, the second press of a double one must not
    // reach the page that takes the form's place.
    void holdInput();

protected:
    // With unsent work, the window stays and asks whether to close, naming what would be lost;
    // «Не закрывать» is the default. With none, it closes at once.
    void closeEvent(QCloseEvent *event) override;

private:
    // Puts the round button of the page shown and the notes' buttons in the Tab order.
    void orderTabs();
    void showFailedSend(AppLogic::Operation operation, const Failure &failure,
                        const AppLogic::Retry &retry, const AppLogic::Sent &sent);

    AppLogic &appLogic_;
    // Holds the Tab order's start: see orderTabs().
    QWidget *tabStart_;
    QStackedLayout *stack_;
    NoticeStack *notices_;
    QPointer<QWidget> closePrompt_;
    bool closing_ = false;                  // the teacher chose to close with work unsent
    QList<QPointer<QWidget>> coveredFocus_; // per covered page, the widget that had the focus
    QPointer<QWidget> focusBeforeNotice_;   // where the focus was when F6 took it to a note
    QHash<AppLogic::Operation, Editor> editors_;
};
