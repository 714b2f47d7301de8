// The application shell: the window with its navigation stack, the frame every screen is built
// in (top bar, body, floating action button) and the labelled form row.
#pragma once

#include "core/bloc.h"

#include <QHash>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QToolButton>
#include <QWidget>
#include <functional>

// Every focus mark: above 3:1 against white, the top bar and the cards.
inline const QColor focusColour{0x0D, 0x47, 0xA1};

// The application root: one window whose pages form a stack. A covered page stays alive and
// keeps its state; a replaced or popped page is discarded.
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
    qsizetype depth() const { return stack_->count(); }
    QWidget *pageAt(qsizetype index) const { return stack_->widget(int(index)); }

    // A short note at the bottom of the window over whatever page is shown, with an optional
    // action (a second line of `text` says why, when there is a reason to give). Notes stack,
    // the newest at the bottom; none replaces another. One with an action holds work that is not
    // done yet: it stays until its action is pressed or it is closed (its close button, or
    // Escape while it has the focus). One without goes by itself after a while. `lifetimeMs`
    // sets another time; 0 keeps the note until it is closed.
    static constexpr int noticeDefault = -1;
    // How long a note without an action stays, in milliseconds.
    static inline int briefNoticeMs = 8000;
    // Returns the note, for work under way that tells its progress in it (setNoticeText) and
    // closes it when done (closeNotice); closed by the teacher, it is deleted soon after.
    QWidget *showNotice(const QString &text, const QString &actionText = {},
                        std::function<void()> action = {}, int lifetimeMs = noticeDefault);
    // A note with several actions, in their order.
    struct NoticeAction
    {
        QString text;
        std::function<void()> run;
    };
    QWidget *showNotice(const QString &text, const QList<NoticeAction> &actions,
                        int lifetimeMs = noticeDefault);
    // A new text for a note shown; nothing when it is closed.
    void setNoticeText(QWidget *notice, const QString &text);
    void closeNotice(QWidget *notice);

    // Opens the form of a send that failed again, filled with the values sent. A failed send
    // whose operation has one offers «Изменить» beside «Повторить». The screens that send set
    // it.
    using Editor = std::function<void(const AppLogic::Sent &sent)>;
    void setEditor(AppLogic::Operation operation, Editor editor);

    // The texts of the notes shown, the oldest first.
    QStringList noticeTexts() const;
    // The newest note's text; empty when none is shown.
    QString noticeText() const;
    // The buttons of the notes shown, the oldest note's first: Tab reaches them after the
    // page's own. Every note stays above the page shown, whatever page is pushed, replaced or
    // popped; a note that is not shown has no button here.
    QList<QWidget *> noticeButtons() const;

    // Holds presses where the mouse was last pressed, and Return, Enter and Space, off the window
    // for a double-click's time: after a form is sent, the second press of a double one must not
    // reach the page that takes the form's place.
    void holdInput();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void placeNotices();
    // Puts the notes back above the page shown: a page is raised as it is shown.
    void raiseNotices();

    AppLogic &appLogic_;
    QStackedLayout *stack_;
    QList<QPointer<QWidget>> coveredFocus_; // per covered page, the widget that had the focus
    QList<QWidget *> notices_;              // the oldest first
    QHash<AppLogic::Operation, Editor> editors_;
};

// A push button that Return presses too, as Space does.
class TextButton : public QPushButton
{
    Q_OBJECT
public:
    using QPushButton::QPushButton;

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

// Icons drawn for the top bar, the action buttons and the cards.
namespace icons {
QIcon back();
QIcon add();
QIcon remove();
QIcon tests();
QIcon statistics();
QIcon reload();
} // namespace icons

// A full-window page: a top bar with a leading icon button and a centred black title, a body,
// and optionally a round floating action button at the lower right.
//
// The keyboard: Tab runs from the top-bar buttons through the body to the round button; Escape is
// back on a page with a back arrow; Ctrl+N presses a round "+" button; F5 reloads where the page
// can; Return in a form's input is "ОК".
class ScreenFrame : public QWidget
{
    Q_OBJECT
public:
    ScreenFrame(MyApp &app, const QString &title);

    MyApp &app() const { return app_; }
    QToolButton *leadingButton() const { return leading_; }
    // The top bar's buttons at its right, left to right.
    const QList<QToolButton *> &barButtons() const { return barButtons_; }
    QPushButton *actionButton() const { return action_; }
    QLabel *titleLabel() const { return title_; }

    // A key that reached the page unused; true when the page used it.
    bool handleKey(QKeyEvent *event);
    // The widget that takes the focus when the page is first shown.
    QWidget *initialFocus() const;
    // Moves the focus to the next (or previous) of the page's Tab stops; true when it did.
    bool moveFocus(bool next);

protected:
    // The leading button shows a back arrow and pops this page; Escape does the same.
    void setBackArrow();
    void setLeading(const QIcon &icon, const QString &toolTip, std::function<void()> onPress);
    // A round "+"-like button; Ctrl+N presses it.
    void setActionButton(const QIcon &icon, const QString &toolTip, std::function<void()> onPress);
    void setActionButton(const QString &text, const QColor &colour, std::function<void()> onPress);
    void setBody(QWidget *body);
    // A form page: the body is a scrolling column of `rows` with `sideSpace` pixels left and
    // right, and the green "ОК" button, or Return in any input, submits.
    void setForm(const QList<QWidget *> &rows, int sideSpace, std::function<void()> submit);
    // F5 runs `reload`.
    void setReload(std::function<void()> reload);
    // An icon button at the right of the top bar, after those added before; Tab reaches it after
    // the leading button. Its tooltip is its accessible name.
    QToolButton *addBarButton(const QIcon &icon, const QString &toolTip,
                              std::function<void()> onPress);
    // `key` runs `action` while the page is shown, wherever the focus is on it.
    void addShortcut(const QKeySequence &key, std::function<void()> action);

    // A form calls this once it has sent what it holds: later presses of "ОК" do nothing.
    void finishSubmit();

    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    QPushButton *makeActionButton(const QColor &colour, std::function<void()> onPress);
    void placeActionButton();
    // The widgets Tab moves through, in order.
    QList<QWidget *> tabStops() const;

    MyApp &app_;
    QToolButton *leading_;
    QList<QToolButton *> barButtons_;
    QLabel *title_;
    QWidget *body_ = nullptr;
    QPushButton *action_ = nullptr;
    bool newItem_ = false;          // the round button adds something: Ctrl+N presses it
    QWidget *firstInput_ = nullptr; // a form's first input
    bool submitting_ = false;
    std::function<void()> back_;
    std::function<void()> submit_;
    std::function<void()> reload_;
};

// A fixed 500 x 100 box: a label and its input side by side, half the width each, and the row's
// validation message under the input.
class FormRow : public QWidget
{
    Q_OBJECT
public:
    FormRow(const QString &label, QWidget *input, QWidget *parent = nullptr);
    // A row with a single-line text input that starts empty.
    explicit FormRow(const QString &label);

    QLineEdit *lineEdit() const { return qobject_cast<QLineEdit *>(input_); }
    QWidget *input() const { return input_; }
    QString text() const;
    QString labelText() const { return label_->text(); }

    // Shows `message` under the input when the text is empty, clears it otherwise.
    bool validate(const QString &message);
    QString errorText() const { return error_->isHidden() ? QString() : error_->text(); }

    static constexpr int width = 500;
    static constexpr int height = 100;

private:
    QLabel *label_;
    QWidget *input_;
    QLabel *error_;
};
