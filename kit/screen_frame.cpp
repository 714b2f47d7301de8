#include "kit/screen_frame.h"

#include "kit/bar_button.h"
#include "kit/form_row.h"
#include "kit/icons.h"
#include "kit/return_press.h"
#include "kit/round_button.h"
#include "kit/tab_order.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>
#include <algorithm>

namespace {

constexpr int topBarHeight = 56;

} // namespace

ScreenFrame::ScreenFrame(MyApp &app, const QString &title) : app_(app)
{
    // Painted, not styled: a style sheet on the start screen would cost the program's start
    // the whole style-sheet machinery before its first frame.
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("topBar"));
    bar->setFixedHeight(topBarHeight);
    QPalette barPalette = bar->palette();
    barPalette.setColor(QPalette::Window, QColor(0xBB, 0xDE, 0xFB));
    bar->setPalette(barPalette);
    bar->setAutoFillBackground(true);

    // The first of the page's widgets to take the focus: the page's Tab order starts here.
    leading_ = new BarButton(bar);

    title_ = new QLabel(title, bar);
    title_->setAlignment(Qt::AlignCenter);
    QFont titleFont = title_->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    title_->setFont(titleFont);
    QPalette black = title_->palette();
    black.setColor(QPalette::WindowText, Qt::black);
    title_->setPalette(black);

    // The title is centred on the bar, not on the space the buttons leave: the side with fewer
    // buttons makes up the difference.
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(4, 4, 4, 4);
    barLayout->setSpacing(0);
    barLayout->addWidget(leading_);
    barLayout->addSpacing(0);
    barLayout->addWidget(title_, 1);
    barLayout->addSpacing(leading_->width());

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
}

QToolButton *ScreenFrame::leadingButton() const
{
    return leading_;
}

void ScreenFrame::setBackArrow()
{
    const auto back = [this] { app_.pop(); };
    setLeading(icons::back(), QStringLiteral("Назад"), back);
    addPageKey(QKeySequence(Qt::Key_Escape), back);
}

void ScreenFrame::setLeading(const QIcon &icon, const QString &toolTip,
                             std::function<void()> onPress)
{
    leading_->setIconAndName(icon, toolTip);
    connect(leading_, &QToolButton::clicked, this, std::move(onPress));
}

QToolButton *ScreenFrame::addBarButton(const QIcon &icon, const QString &toolTip,
                                       std::function<void()> onPress)
{
    auto *button = new BarButton(leading_->parentWidget());
    button->setIconAndName(icon, toolTip);
    if (onPress)
        connect(button, &QToolButton::clicked, this, std::move(onPress));
    barButtons_.append(button);

    // leading button, its spacer, title, the buttons, their spacer
    auto *barLayout = static_cast<QHBoxLayout *>(leading_->parentWidget()->layout());
    barLayout->insertWidget(barLayout->count() - 1, button);
    const int left = leading_->width();
    const int right = int(barButtons_.size()) * button->width();
    barLayout->itemAt(1)->spacerItem()->changeSize(qMax(0, right - left), 0);
    barLayout->itemAt(barLayout->count() - 1)->spacerItem()->changeSize(qMax(0, left - right), 0);
    barLayout->invalidate();
    return button;
}

void ScreenFrame::addShortcut(const QKeySequence &key, std::function<void()> action)
{
    // Active while the page is shown (a covered page is hidden), wherever the focus is on it: a
    // drop-down with the focus would otherwise take Ctrl+<letter> as the start of an item's name.
    auto *shortcut = new QShortcut(key, this);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, std::move(action));
}

void ScreenFrame::addPageKey(const QKeySequence &key, std::function<void()> action)
{
    // The page's shortcuts are the window's: a popup that has the keyboard (a drop-down's list)
    // keeps its keys.
    addShortcut(key, [action = std::move(action)] {
        if (!QApplication::activePopupWidget())
            action();
    });
}

QPushButton *ScreenFrame::makeActionButton(const QColor &colour, std::function<void()> onPress)
{
    // MyApp puts it last in the page's Tab order when the page is shown.
    action_ = new RoundButton(colour, this);
    connect(action_, &QPushButton::clicked, this, std::move(onPress));
    placeActionButton();
    action_->raise();
    return action_;
}

void ScreenFrame::setActionButton(const QIcon &icon, const QString &toolTip,
                                  std::function<void()> onPress)
{
    QPushButton *button = makeActionButton(QColor(0x19, 0x76, 0xD2), std::move(onPress));
    button->setIcon(icon);
    button->setIconSize(QSize(24, 24));
    button->setToolTip(toolTip + QStringLiteral(" (Ctrl+N)"));
    button->setAccessibleName(toolTip);
    addPageKey(QKeySequence(Qt::CTRL | Qt::Key_N), [button] { button->click(); });
}

void ScreenFrame::setActionButton(const QString &text, const QColor &colour,
                                  std::function<void()> onPress)
{
    static_cast<RoundButton *>(makeActionButton(colour, std::move(onPress)))->setLabel(text);
}

void ScreenFrame::setBody(QWidget *body)
{
    body_ = body;
    static_cast<QVBoxLayout *>(layout())->addWidget(body, 1);
    if (action_)
        action_->raise();
}

void ScreenFrame::setForm(const QList<QWidget *> &rows, int sideSpace, std::function<void()> submit)
{
    auto *form = new QWidget;
    auto *column = new QVBoxLayout(form);
    // Room at the bottom so that the last row scrolls clear of the button.
    column->setContentsMargins(sideSpace, 8, sideSpace,
                               RoundButton::diameter + 2 * RoundButton::margin);
    column->setSpacing(0);
    for (QWidget *row : rows)
        column->addWidget(row);
    if (auto *first = qobject_cast<FormRow *>(rows.value(0)))
        firstInput_ = first->input();
    column->addStretch();
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus); // Tab goes from the top bar to the first input
    scroll->setWidget(form);
    scroll->setWidgetResizable(true);
    setBody(scroll);
    // Sent once: a second press, or a Return that follows the first, must not send it again
    // nor reach the page below, which has its own use for Return.
    submit_ = [this, submit = std::move(submit)] {
        if (!submitting_)
            submit();
    };
    setActionButton(QStringLiteral("ОК"), QColor(0x4C, 0xAF, 0x50), submit_);
}

void ScreenFrame::setReload(std::function<void()> reload)
{
    addPageKey(QKeySequence(Qt::Key_F5), std::move(reload));
}

void ScreenFrame::finishSubmit()
{
    submitting_ = true;
    app_.holdInput();
}

void ScreenFrame::orderTabs()
{
    // Top to bottom, whatever the order they were made in: the top bar's buttons, then the
    // body's widgets as it lays them out.
    QWidget *last = leading_;
    for (QToolButton *button : std::as_const(barButtons_)) {
        setTabOrder(last, button);
        last = button;
    }
    if (body_)
        setTabOrderInTree(body_, last);
}

bool ScreenFrame::hasTypedText() const
{
    // QLineEdit's modified flag is set by the teacher's typing only, and cleared by setText().
    if (!submit_ || submitting_ || !body_)
        return false;
    const QList<QLineEdit *> inputs = body_->findChildren<QLineEdit *>();
    return std::any_of(inputs.begin(), inputs.end(), [](const QLineEdit *input) {
        return input->isModified() && !input->text().trimmed().isEmpty();
    });
}

QWidget *ScreenFrame::initialFocus() const
{
    if (firstInput_)
        return firstInput_;
    // The body's first Tab stop, read from the focus chain after the top bar's buttons.
    QWidget *barEnd = barButtons_.isEmpty() ? leading_ : barButtons_.last();
    if (body_)
        for (QWidget *next = barEnd->nextInFocusChain(); next != barEnd;
             next = next->nextInFocusChain())
            if (body_->isAncestorOf(next) && next->focusPolicy() & Qt::TabFocus &&
                next->isVisibleTo(this) && next->isEnabled())
                return next;
    return leading_;
}

void ScreenFrame::keyPressEvent(QKeyEvent *event)
{
    // Return that an input of a form passed on (a line edit, the closed drop-down) sends it.
    if (submit_ && isPlainReturn(event)) {
        event->accept();
        submit_();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ScreenFrame::placeActionButton()
{
    if (action_)
        action_->move(width() - action_->width() - RoundButton::margin + RoundButton::ringRoom,
                      height() - action_->height() - RoundButton::margin + RoundButton::ringRoom);
}

void ScreenFrame::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeActionButton();
}
