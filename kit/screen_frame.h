// The frame every screen is built in: a top bar with a leading icon button and a centred black
// title, a body, and optionally a round floating action button at the lower right.
//
// The keyboard: Tab runs from the top-bar buttons through the body to the round button (its order
// set as the page is built); Escape is back on a page with a back arrow; Ctrl+N presses a round
// "+" button; F5 reloads where the page can; Return in a form's input is "ОК".
#pragma once

#include "kit/icons.h" // the icons its buttons take
#include "kit/my_app.h"

#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>
#include <functional>

class BarButton;

class ScreenFrame : public QWidget
{
    Q_OBJECT
public:
    ScreenFrame(MyApp &app, const QString &title);

    MyApp &app() const { return app_; }
    QToolButton *leadingButton() const;
    // The top bar's buttons at its right, left to right.
    const QList<QToolButton *> &barButtons() const { return barButtons_; }
    QPushButton *actionButton() const { return action_; }
    QLabel *titleLabel() const { return title_; }

    // Sets the page's Tab order from its top bar's buttons through its body, as it stands; MyApp
    // does this as it shows the page and puts the round button after them.
    void orderTabs();
    // Whether the teacher typed into a form's input and the form is not sent: what closing the
    // window would lose. Values the form was filled with do not count.
    bool hasTypedText() const;

    // The widget that takes the focus when the page is first shown: a form's first input, the
    // body's first Tab stop, or the leading button while the body has none.
    QWidget *initialFocus() const;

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

private:
    // Escape, F5 or Ctrl+N: a shortcut that leaves an open popup its keys.
    void addPageKey(const QKeySequence &key, std::function<void()> action);
    QPushButton *makeActionButton(const QColor &colour, std::function<void()> onPress);
    void placeActionButton();

    MyApp &app_;
    BarButton *leading_;
    QList<QToolButton *> barButtons_;
    QLabel *title_;
    QWidget *body_ = nullptr;
    QPushButton *action_ = nullptr;
    QWidget *firstInput_ = nullptr; // a form's first input
    bool submitting_ = false;
    std::function<void()> submit_;
};
