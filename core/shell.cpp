/*
 * Builds the application window and the pieces its screens are made of. MyApp keeps the pages in a
 * stacked layout whose last widget is the page shown, and lays one notice over them; a failed send
 * reported by AppLogic becomes such a notice with a retry. A ScreenFrame is one page: a top bar,
 * then a body, with an optional action button floating over it. It calls back into MyApp to leave
 * the page, and setForm() turns rows into a scrolling body. The notice and the action button
 * belong to no layout, so the resize events put them in place again.
 */
#include "core/shell.h"

#include "core/bloc.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// How long a notice stays, in milliseconds, unless its button or a newer notice ends it sooner.
constexpr int noticeMs = 8000;
constexpr int actionButtonSize = 56;
constexpr int actionButtonMargin = 16;
constexpr int topBarHeight = 56;

// The notice for a failed operation of AppLogic.
QString failureText(AppLogic::Operation operation)
{
    switch (operation) {
    case AppLogic::Operation::PostQuestion:
        return QStringLiteral("Не удалось отправить вопрос");
    case AppLogic::Operation::RemoveQuestion:
        return QStringLiteral("Не удалось удалить вопрос");
    case AppLogic::Operation::PostTest:
        return QStringLiteral("Не удалось добавить тест");
    case AppLogic::Operation::Refresh:
        break;
    }
    // Refresh breaks out to this text, and so would a value the switch has no case for.
    return QStringLiteral("Нет связи с сервером");
}

} // namespace

// --- MyApp ---------------------------------------------------------------------------------

MyApp::MyApp(AppLogic &appLogic, QWidget *parent)
    : QWidget(parent), appLogic_(appLogic), stack_(new QStackedLayout(this))
{
    setWindowTitle(QStringLiteral("Администрирование тестов"));
    // Based on blue; texts stay black.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Highlight, QColor(0x19, 0x76, 0xD2));
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::WindowText, Qt::black);
    palette.setColor(QPalette::Text, Qt::black);
    palette.setColor(QPalette::ButtonText, Qt::black);
    // Child widgets inherit these colours, except where they set a palette of their own, as the
    // top bar does.
    setPalette(palette);
    setAutoFillBackground(true);
    resize(960, 720);

    // A send that failed is told whatever screen is shown, with a way to send it again.
    connect(&appLogic_, &AppLogic::sendFailed, this,
            [this](AppLogic::Operation operation, const AppLogic::Retry &retry) {
                showNotice(failureText(operation), QStringLiteral("Повторить"), retry);
            });
}

// The new page goes to the end of the stack, which keeps the last index and the page shown the
// same; top() and pop() rely on that. The layout makes the page a child of this window, which owns
// it from then on.
void MyApp::push(QWidget *page)
{
    stack_->addWidget(page);
    stack_->setCurrentWidget(page);
}

// The new page is pushed before the old one is taken out, so the stack is never empty and the page
// below is not shown in between: A, B becomes A, B, C and then A, C.
void MyApp::replaceTop(QWidget *page)
{
    QWidget *old = top();
    push(page);
    if (old) {
        stack_->removeWidget(old);
        old->deleteLater();
    }
}

// The first page cannot be popped: with fewer than two pages the call does nothing.
void MyApp::pop()
{
    if (stack_->count() < 2)
        return;
    QWidget *old = top();
    stack_->removeWidget(old);
    stack_->setCurrentIndex(stack_->count() - 1);
    // Deleted from the event loop, not here, because the call may come from a click on the page's
    // own back button, whose handler is still running.
    old->deleteLater();
}

// Null until a page has been pushed; replaceTop() then works as a plain push.
QWidget *MyApp::top() const
{
    return stack_->count() ? stack_->widget(stack_->count() - 1) : nullptr;
}

// Shows one notice at a time: the previous one is deleted first, together with its timer and its
// action. An empty `action` gives a notice with text alone, and `actionText` is then not used.
void MyApp::showNotice(const QString &text, const QString &actionText, std::function<void()> action)
{
    delete notice_;
    notice_ = new QFrame(this);
    notice_->setObjectName(QStringLiteral("notice"));
    notice_->setFocusPolicy(Qt::NoFocus);
    notice_->setStyleSheet(QStringLiteral("#notice { background: #323232; border-radius: 6px; }"
                                          "QLabel { color: white; }"
                                          "QPushButton { color: #90CAF9; border: none;"
                                          " font-weight: bold; padding: 4px 8px; }"));
    // The guarded pointer ties this to the notice it was made for. notice_ is cleared just when it
    // still points to that notice, so a late call cannot take away a newer one.
    const auto dismiss = [this, notice = QPointer<QWidget>(notice_)] {
        if (notice == notice_)
            notice_ = nullptr;
        if (notice)
            notice->deleteLater();
    };
    auto *layout = new QHBoxLayout(notice_);
    layout->setContentsMargins(16, 8, 8, 8);
    layout->addWidget(new QLabel(text, notice_), 1);
    if (action) {
        auto *button = new QPushButton(actionText, notice_);
        button->setFocusPolicy(Qt::NoFocus);
        button->setCursor(Qt::PointingHandCursor);
        connect(button, &QPushButton::clicked, this, [dismiss, action] {
            // The notice goes before the action runs, because the action may show a notice itself.
            // With notice_ already cleared, that call does not delete the button whose click is
            // being handled; deleteLater() leaves it alive until the handler has returned.
            dismiss();
            action();
        });
        layout->addWidget(button);
    }
    placeNotice();
    notice_->show();
    notice_->raise();
    // The notice is the timer's context object, so deleting the notice also cancels the timeout.
    QTimer::singleShot(noticeMs, notice_, dismiss);
}

QString MyApp::noticeText() const
{
    // The message is the notice's one QLabel; a second label added to the notice could be found in
    // its place.
    const QLabel *label = notice_ ? notice_->findChild<QLabel *>() : nullptr;
    return label ? label->text() : QString();
}

// Centres the notice 24 pixels above the bottom edge. It must run after the notice's contents are
// in place, since the size comes from their size hint.
void MyApp::placeNotice()
{
    if (!notice_)
        return;
    notice_->adjustSize();
    // At least 320 wide, but the 16-pixel margin on either side wins in a narrow window. In a
    // window 960 wide, a hint of 250 gives 320 at x = 320, and a hint of 1200 gives 928 at x = 16.
    const int w = qMin(qMax(notice_->sizeHint().width(), 320), width() - 32);
    notice_->setGeometry((width() - w) / 2, height() - notice_->sizeHint().height() - 24, w,
                         notice_->sizeHint().height());
}

void MyApp::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeNotice();
}

// --- icons ---------------------------------------------------------------------------------

namespace icons {
namespace {

// Gives `paint` a transparent 48 by 48 canvas with the pen already set, and makes an icon of the
// result. The buttons here show icons at 24 by 24, so coordinates and the 4.5 pen width appear at
// half their size.
QIcon draw(const QColor &colour, const std::function<void(QPainter &)> &paint)
{
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, 4.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    paint(painter);
    return QIcon(pixmap);
}

} // namespace

QIcon back()
{
    return draw(Qt::black, [](QPainter &p) {
        p.drawLine(QPointF(10, 24), QPointF(38, 24));
        p.drawPolyline(QPolygonF({QPointF(22, 11), QPointF(9, 24), QPointF(22, 37)}));
    });
}

QIcon add()
{
    return draw(Qt::white, [](QPainter &p) {
        p.drawLine(QPointF(24, 10), QPointF(24, 38));
        p.drawLine(QPointF(10, 24), QPointF(38, 24));
    });
}

QIcon remove()
{
    return draw(Qt::black, [](QPainter &p) {
        p.drawLine(QPointF(10, 13), QPointF(38, 13));
        p.drawLine(QPointF(19, 13), QPointF(20, 8));
        p.drawLine(QPointF(20, 8), QPointF(28, 8));
        p.drawLine(QPointF(28, 8), QPointF(29, 13));
        // The sides and bottom of the can; the path stays open at the top, where the lid line at y
        // = 13 closes it.
        QPainterPath can;
        can.moveTo(13, 13);
        can.lineTo(15, 40);
        can.lineTo(33, 40);
        can.lineTo(35, 13);
        p.drawPath(can);
        p.drawLine(QPointF(21, 19), QPointF(21, 34));
        p.drawLine(QPointF(27, 19), QPointF(27, 34));
    });
}

QIcon tests()
{
    return draw(Qt::black, [](QPainter &p) {
        for (int y : {13, 24, 35}) {
            // The pen's round cap makes a single point a round dot as wide as the stroke.
            p.drawPoint(QPointF(10, y));
            p.drawLine(QPointF(17, y), QPointF(38, y));
        }
    });
}

} // namespace icons

// --- ScreenFrame ---------------------------------------------------------------------------

namespace {

// The top bar's icon button: a round shade under the icon while hovered or pressed, or while
// it holds a focus that came from the keyboard. A window that opens gives this button its
// focus, and a shade on the start screen's button would say it had been picked.
class BarButton : public QToolButton
{
public:
    using QToolButton::QToolButton;

protected:
    // Remembers how the focus arrived, since hasFocus() alone cannot tell a Tab press from a
    // window being activated.
    void focusInEvent(QFocusEvent *event) override
    {
        const Qt::FocusReason reason = event->reason();
        keyboardFocus_ = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                         reason == Qt::ShortcutFocusReason;
        QToolButton::focusInEvent(event);
    }

    void focusOutEvent(QFocusEvent *event) override
    {
        // Cleared so that focus given back later, for instance by switching windows, does not
        // bring the shade with it.
        keyboardFocus_ = false;
        QToolButton::focusOutEvent(event);
    }

    // Replaces the style's painting altogether: just the shade and the icon are drawn, so a text
    // set on the button would not appear.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The alpha of the black shade: pressed wins with 48, hover or keyboard focus gives 24,
        // and 0 draws none.
        const int shade = isDown() ? 48 : (underMouse() || (keyboardFocus_ && hasFocus())) ? 24 : 0;
        if (shade) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0, 0, 0, shade));
            painter.drawEllipse(rect());
        }
        QRect iconArea(QPoint(), iconSize());
        iconArea.moveCenter(rect().center());
        icon().paint(&painter, iconArea, Qt::AlignCenter,
                     isEnabled() ? QIcon::Normal : QIcon::Disabled);
    }

private:
    bool keyboardFocus_ = false;
};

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

    leading_ = new BarButton(bar);
    leading_->setAutoRaise(true);
    leading_->setIconSize(QSize(24, 24));
    // Fixed before the bar's layout is built, which reads this width to balance the title.
    leading_->setFixedSize(48, 48);

    title_ = new QLabel(title, bar);
    title_->setAlignment(Qt::AlignCenter);
    QFont titleFont = title_->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    title_->setFont(titleFont);
    QPalette black = title_->palette();
    black.setColor(QPalette::WindowText, Qt::black);
    title_->setPalette(black);

    // The title is centred on the bar, not on the space the button leaves.
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(4, 4, 4, 4);
    barLayout->addWidget(leading_);
    barLayout->addWidget(title_, 1);
    barLayout->addSpacing(leading_->width());

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
}

// Makes the leading button leave this page, and Escape do the same.
void ScreenFrame::setBackArrow()
{
    setLeading(icons::back(), QStringLiteral("Назад"), [this] { app_.pop(); });
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut); // only the page shown is visible, so only it answers
    // Escape goes through the button's click, so key and mouse share the one handler that
    // setLeading() connects.
    connect(escape, &QShortcut::activated, leading_, &QToolButton::click);
}

// Each call adds a handler to those already connected, so after two calls a press would run both.
void ScreenFrame::setLeading(const QIcon &icon, const QString &toolTip,
                             std::function<void()> onPress)
{
    leading_->setIcon(icon);
    leading_->setToolTip(toolTip);
    leading_->setAccessibleName(toolTip);
    connect(leading_, &QToolButton::clicked, this, std::move(onPress));
}

// Makes the bare round-button base that both setActionButton() overloads dress. The button is a
// child of the frame but in no layout, so it can lie over the body.
QPushButton *ScreenFrame::makeActionButton(std::function<void()> onPress)
{
    action_ = new QPushButton(this);
    action_->setFixedSize(actionButtonSize, actionButtonSize);
    action_->setCursor(Qt::PointingHandCursor);
    connect(action_, &QPushButton::clicked, this, std::move(onPress));
    // Placed for the frame's present size, which may change before the page is shown;
    // resizeEvent() then moves it.
    placeActionButton();
    action_->raise();
    return action_;
}

void ScreenFrame::setActionButton(const QIcon &icon, const QString &toolTip,
                                  std::function<void()> onPress)
{
    QPushButton *button = makeActionButton(std::move(onPress));
    button->setIcon(icon);
    button->setIconSize(QSize(24, 24));
    button->setToolTip(toolTip);
    // The button has no text, so this name is what assistive tools have to announce.
    button->setAccessibleName(toolTip);
    // A radius of 28 is half of actionButtonSize and makes the square a circle; the two must
    // change together.
    button->setStyleSheet(QStringLiteral("QPushButton { background: #1976D2; border-radius: 28px; }"
                                         "QPushButton:pressed { background: #0D47A1; }"));
}

// The pressed shade is derived from `colour`: darker(125) divides its brightness by 1.25, so the
// green 0x4CAF50, whose highest channel is 175, drops to 140. name() writes no alpha, so a
// translucent colour would come out opaque.
void ScreenFrame::setActionButton(const QString &text, const QColor &colour,
                                  std::function<void()> onPress)
{
    QPushButton *button = makeActionButton(std::move(onPress));
    button->setText(text);
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; border-radius: 28px;"
                                         " color: black; font-weight: bold; font-size: 16px; }"
                                         "QPushButton:pressed { background: %2; }")
                              .arg(colour.name(), colour.darker(125).name()));
}

// The body takes all the height below the bar. The cast holds because the constructor installs a
// QVBoxLayout on the frame.
void ScreenFrame::setBody(QWidget *body)
{
    static_cast<QVBoxLayout *>(layout())->addWidget(body, 1);
    // A newly added child lies on top of its siblings, so a button made earlier, as in setForm(),
    // would end up covered.
    if (action_)
        action_->raise();
}

// Stacks `rows` in a scroll area and runs `submit` from a green button. The rows become children
// of the form, which the scroll area owns.
void ScreenFrame::setForm(const QList<QWidget *> &rows, int sideSpace, std::function<void()> submit)
{
    setActionButton(QStringLiteral("ОК"), QColor(0x4C, 0xAF, 0x50), std::move(submit));
    auto *form = new QWidget;
    auto *column = new QVBoxLayout(form);
    // Room at the bottom so that the last row scrolls clear of the button.
    column->setContentsMargins(sideSpace, 8, sideSpace, actionButtonSize + 2 * actionButtonMargin);
    column->setSpacing(0);
    for (QWidget *row : rows)
        column->addWidget(row);
    // value(0) is null for an empty list, and the cast is null for a row of another kind; either
    // way no input is picked for focus.
    if (auto *first = qobject_cast<FormRow *>(rows.value(0)))
        firstInput_ = first->input();
    // Takes up the spare height, so that a short form keeps its rows together at the top.
    column->addStretch();
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(form);
    scroll->setWidgetResizable(true);
    setBody(scroll);
}

void ScreenFrame::placeActionButton()
{
    // Keeps the button 16 pixels from the right and bottom edges: in a frame of 960 by 720 its
    // corner is at 888, 648.
    if (action_)
        action_->move(width() - actionButtonSize - actionButtonMargin,
                      height() - actionButtonSize - actionButtonMargin);
}

// Runs each time the page is shown, so the first input also gets the focus again when a page above
// this one is popped.
void ScreenFrame::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (firstInput_)
        firstInput_->setFocus();
}

void ScreenFrame::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeActionButton();
}

// --- FormRow -------------------------------------------------------------------------------

FormRow::FormRow(const QString &label, QWidget *input, QWidget *parent)
    : QWidget(parent), label_(new QLabel(label, this)), input_(input), error_(new QLabel(this))
{
    // `width` and `height` are constants of the row here, hiding QWidget's functions of the same
    // names; label and input get half the width each.
    setFixedSize(width, height);
    // The row takes ownership of the input.
    input_->setParent(this);
    label_->setWordWrap(true);
    QPalette red = error_->palette();
    red.setColor(QPalette::WindowText, QColor(0xB0, 0x00, 0x20));
    error_->setPalette(red);
    // A hidden label takes no room in the layout, so the input sits centred until a message
    // appears under it.
    error_->hide();

    auto *inputColumn = new QVBoxLayout;
    inputColumn->setSpacing(4);
    inputColumn->addStretch();
    inputColumn->addWidget(input_);
    inputColumn->addWidget(error_);
    inputColumn->addStretch();

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    label_->setFixedWidth(width / 2);
    layout->addWidget(label_);
    auto *inputSide = new QWidget(this);
    inputSide->setFixedWidth(width / 2);
    // Installing the layout moves the input and the error label from the row into this half.
    inputSide->setLayout(inputColumn);
    layout->addWidget(inputSide);
}

FormRow::FormRow(const QString &label) : FormRow(label, new QLineEdit) {}

// A row without a line edit reads as empty, and validate() therefore fails for it.
QString FormRow::text() const
{
    const QLineEdit *edit = lineEdit();
    return edit ? edit->text() : QString();
}

// Fails on empty text alone; spaces count as text. The message is stored either way but shown just
// on failure, and a later success hides it again.
bool FormRow::validate(const QString &message)
{
    const bool ok = !text().isEmpty();
    error_->setText(message);
    error_->setHidden(ok);
    return ok;
}
