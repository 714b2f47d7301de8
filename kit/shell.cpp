#include "kit/shell.h"

#include "core/bloc.h"

#include <QAccessible>
#include <QApplication>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int actionButtonSize = 56;
constexpr int actionButtonMargin = 16;
constexpr int topBarHeight = 56;

// What a failed send of AppLogic's was, naming the test it concerns: the first line of its note.
QString failureText(const AppLogic::Sent &sent)
{
    QString text;
    switch (sent.operation) {
    case AppLogic::Operation::PostQuestion:
        text = QStringLiteral("Не удалось отправить вопрос");
        break;
    case AppLogic::Operation::RemoveQuestion:
        text = QStringLiteral("Не удалось удалить вопрос");
        break;
    case AppLogic::Operation::PostTest:
        text = QStringLiteral("Не удалось добавить тест");
        break;
    case AppLogic::Operation::Refresh:
        text = QStringLiteral("Не удалось обновить вопросы");
        break;
    }
    if (sent.testName.isEmpty())
        return text;
    return text + (sent.operation == AppLogic::Operation::PostTest
                       ? QStringLiteral(" «%1»")
                       : QStringLiteral(" в тесте «%1»"))
                      .arg(sent.testName);
}

// After a time-out: the server may have carried the send out all the same.
QString mayBeDone(AppLogic::Operation operation)
{
    switch (operation) {
    case AppLogic::Operation::PostTest:
        return QStringLiteral("Возможно, тест всё же сохранён");
    case AppLogic::Operation::RemoveQuestion:
        return QStringLiteral("Возможно, вопрос всё же удалён");
    case AppLogic::Operation::PostQuestion:
    case AppLogic::Operation::Refresh:
        break;
    }
    return QStringLiteral("Возможно, вопрос всё же сохранён");
}

bool isReturn(const QKeyEvent *event)
{
    return (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
           (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// Whether the keyboard, rather than the mouse, was used last: a focus mark shows only then, as
// a focus that came from a click needs none, and the button a window gives its focus as it
// opens should not look picked.
class InputWatch : public QObject
{
public:
    static bool keyboard() { return instance().keyboard_; }
    // Where the mouse was last pressed, on the screen.
    static QPointF lastPress() { return instance().lastPress_; }
    static void install() { qApp->installEventFilter(&instance()); }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::MouseButtonPress)
            lastPress_ = static_cast<QMouseEvent *>(event)->globalPosition();
        if (type == QEvent::KeyPress || type == QEvent::MouseButtonPress) {
            const bool keyboard = type == QEvent::KeyPress;
            if (keyboard != std::exchange(keyboard_, keyboard))
                if (QWidget *focus = QApplication::focusWidget())
                    focus->update();
        }
        return false;
    }

private:
    static InputWatch &instance()
    {
        static InputWatch watch;
        return watch;
    }
    bool keyboard_ = false;
    QPointF lastPress_;
};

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
    setPalette(palette);
    setAutoFillBackground(true);
    resize(960, 720);
    InputWatch::install();

    // A send that failed is told whatever screen is shown, with why and a way to send it
    // again, and with its form when it has one; the note stays until it is used or closed.
    connect(&appLogic_, &AppLogic::sendFailed, this,
            [this](AppLogic::Operation operation, const Failure &failure,
                   const AppLogic::Retry &retry, const AppLogic::Sent &sent) {
                QStringList lines{failureText(sent),
                                  sent.notDone.isEmpty() ? failure.message() : sent.notDone};
                if (sent.timedOut)
                    lines << mayBeDone(operation);
                QList<NoticeAction> actions{{QStringLiteral("Повторить"), retry}};
                if (const Editor edit = editors_.value(operation))
                    actions.append({QStringLiteral("Изменить"), [edit, sent] { edit(sent); }});
                showNotice(lines.join(QLatin1Char('\n')), actions);
            });
    connect(&appLogic_, &AppLogic::told, this, [this](const QString &text) { showNotice(text); });
}

namespace {

// The widget that takes the focus when `page` is first shown.
QWidget *initialFocusOf(QWidget *page)
{
    auto *frame = qobject_cast<ScreenFrame *>(page);
    return frame ? frame->initialFocus() : page;
}

} // namespace

void MyApp::push(QWidget *page)
{
    if (QWidget *covered = top()) {
        QWidget *focus = QApplication::focusWidget();
        coveredFocus_.append(focus && covered->isAncestorOf(focus) ? focus : nullptr);
    }
    stack_->addWidget(page);
    stack_->setCurrentWidget(page);
    raiseNotices();
    // Before the window shows, Qt gives the first widget the focus when it opens.
    if (isVisible())
        if (QWidget *focus = initialFocusOf(page))
            focus->setFocus(Qt::OtherFocusReason);
}

void MyApp::replaceTop(QWidget *page)
{
    QWidget *old = top();
    if (old)
        stack_->removeWidget(old);
    stack_->addWidget(page);
    stack_->setCurrentWidget(page);
    raiseNotices();
    if (old)
        old->deleteLater();
    if (isVisible())
        if (QWidget *focus = initialFocusOf(page))
            focus->setFocus(Qt::OtherFocusReason);
}

void MyApp::pop()
{
    if (stack_->count() < 2)
        return;
    QWidget *old = top();
    stack_->removeWidget(old);
    stack_->setCurrentIndex(stack_->count() - 1);
    raiseNotices();
    old->deleteLater();
    const QPointer<QWidget> focus = coveredFocus_.takeLast();
    if (focus && focus->isVisible())
        focus->setFocus(Qt::OtherFocusReason);
    else if (QWidget *initial = initialFocusOf(top()))
        initial->setFocus(Qt::OtherFocusReason);
}

bool MyApp::focusNextPrevChild(bool next)
{
    // Tab from a note goes on through the page shown, whose order holds the notes too.
    auto *page = qobject_cast<ScreenFrame *>(top());
    return page ? page->moveFocus(next) : QWidget::focusNextPrevChild(next);
}

void MyApp::keyPressEvent(QKeyEvent *event)
{
    // A key no widget used, or pressed while no widget has the focus: the page shown takes it.
    auto *page = qobject_cast<ScreenFrame *>(top());
    if (!page || !page->handleKey(event))
        QWidget::keyPressEvent(event);
}

QWidget *MyApp::top() const
{
    return stack_->count() ? stack_->widget(stack_->count() - 1) : nullptr;
}

namespace {

// One note of the stack: its text, its action, a close button. Escape closes it while it has
// the focus, instead of going back.
class Notice : public QFrame
{
public:
    Notice(const QString &text, const QList<MyApp::NoticeAction> &actions,
           std::function<void(QWidget *)> close, QWidget *parent)
        : QFrame(parent), close_(std::move(close))
    {
        setObjectName(QStringLiteral("notice"));
        setStyleSheet(QStringLiteral(
            "#notice { background: #323232; border-radius: 6px; }"
            "QLabel { color: white; }"
            "QPushButton { color: #90CAF9; border: 2px solid transparent; border-radius: 4px;"
            " font-weight: bold; padding: 4px 8px; }"
            "QPushButton:focus { border-color: #90CAF9; }"));
        label_ = new QLabel(text, this);
        label_->setTextFormat(Qt::PlainText);
        label_->setWordWrap(true);
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(16, 8, 8, 8);
        layout->addWidget(label_, 1);
        for (const MyApp::NoticeAction &action : actions) {
            auto *button = new TextButton(action.text, this);
            button->setCursor(Qt::PointingHandCursor);
            connect(button, &QPushButton::clicked, this, [this, run = action.run] {
                close_(this);
                run();
            });
            layout->addWidget(button);
        }
        auto *closeButton = new TextButton(QStringLiteral("✕"), this);
        closeButton->setToolTip(QStringLiteral("Закрыть"));
        closeButton->setAccessibleName(QStringLiteral("Закрыть"));
        closeButton->setCursor(Qt::PointingHandCursor);
        connect(closeButton, &QPushButton::clicked, this, [this] { close_(this); });
        layout->addWidget(closeButton);
        setAccessibleName(text);
    }

    QString text() const { return label_->text(); }
    void setText(const QString &text)
    {
        label_->setText(text);
        setAccessibleName(text);
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Escape)
            close_(this);
        else
            QFrame::keyPressEvent(event);
    }

private:
    QLabel *label_;
    std::function<void(QWidget *)> close_;
};

// Swallows, on one window for a double-click's time, what would make the second half of a
// double press: a press where the mouse was last pressed, Return, Enter, Space.
class InputHold : public QObject
{
public:
    InputHold(QWidget *window) : QObject(window), window_(window), at_(InputWatch::lastPress())
    {
        qApp->installEventFilter(this);
        QTimer::singleShot(QApplication::doubleClickInterval(), this, &QObject::deleteLater);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget || widget->window() != window_)
            return false;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick: {
            const QPointF moved = static_cast<QMouseEvent *>(event)->globalPosition() - at_;
            return moved.manhattanLength() <= QApplication::startDragDistance();
        }
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            const int key = static_cast<QKeyEvent *>(event)->key();
            return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
        }
        default:
            return false;
        }
    }

private:
    QWidget *window_;
    QPointF at_;
};

} // namespace

QWidget *MyApp::showNotice(const QString &text, const QString &actionText,
                           std::function<void()> action, int lifetimeMs)
{
    QList<NoticeAction> actions;
    if (action)
        actions.append({actionText, std::move(action)});
    return showNotice(text, actions, lifetimeMs);
}

QWidget *MyApp::showNotice(const QString &text, const QList<NoticeAction> &actions, int lifetimeMs)
{
    if (lifetimeMs == noticeDefault)
        lifetimeMs = actions.isEmpty() ? briefNoticeMs : 0;
    auto *notice = new Notice(
        text, actions, [this](QWidget *closing) { closeNotice(closing); }, this);
    notices_.append(notice);
    placeNotices();
    notice->show();
    notice->raise();
    if (lifetimeMs > 0)
        QTimer::singleShot(lifetimeMs, notice, [this, notice] { closeNotice(notice); });
    // Said aloud by a screen reader, as a message box would be.
    QAccessibleEvent alert(notice, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
    return notice;
}

void MyApp::setNoticeText(QWidget *notice, const QString &text)
{
    if (!notices_.contains(notice))
        return;
    static_cast<Notice *>(notice)->setText(text);
    placeNotices(); // its height may have changed
}

void MyApp::setEditor(AppLogic::Operation operation, Editor editor)
{
    editors_.insert(operation, std::move(editor));
}

void MyApp::raiseNotices()
{
    for (QWidget *notice : std::as_const(notices_))
        notice->raise();
}

void MyApp::closeNotice(QWidget *notice)
{
    if (!notices_.removeOne(notice))
        return;
    const bool hadFocus = notice->isAncestorOf(QApplication::focusWidget());
    notice->hide();
    notice->deleteLater();
    placeNotices();
    if (hadFocus)
        if (QWidget *focus = initialFocusOf(top()))
            focus->setFocus(Qt::OtherFocusReason);
}

QStringList MyApp::noticeTexts() const
{
    QStringList texts;
    for (const QWidget *notice : notices_)
        texts << static_cast<const Notice *>(notice)->text();
    return texts;
}

QString MyApp::noticeText() const
{
    return notices_.isEmpty() ? QString() : static_cast<const Notice *>(notices_.last())->text();
}

QList<QWidget *> MyApp::noticeButtons() const
{
    QList<QWidget *> buttons;
    // Shown: not hidden, and above the page shown (children are stacked in their order).
    const QObjectList &stacked = children();
    const qsizetype page = stacked.indexOf(top());
    for (QWidget *notice : notices_)
        if (notice->isVisible() && stacked.indexOf(notice) > page)
            for (QPushButton *button : notice->findChildren<QPushButton *>())
                buttons << button;
    return buttons;
}

void MyApp::holdInput()
{
    new InputHold(this);
}

void MyApp::placeNotices()
{
    // Centred at the bottom, clear of the round button's column on either side; the newest at
    // the bottom, the older ones above it.
    const int room = actionButtonSize + 2 * actionButtonMargin;
    const int width = qMax(qMin(this->width() - 2 * room, 640), qMin(320, this->width() - 32));
    int bottom = height() - 24;
    for (qsizetype i = notices_.size() - 1; i >= 0; --i) {
        QWidget *notice = notices_[i];
        const int height = notice->heightForWidth(width);
        bottom -= height;
        notice->setGeometry((this->width() - width) / 2, bottom, width, height);
        bottom -= 8;
    }
}

void MyApp::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeNotices();
}

// --- TextButton ----------------------------------------------------------------------------

void TextButton::keyPressEvent(QKeyEvent *event)
{
    if (isReturn(event))
        click();
    else
        QPushButton::keyPressEvent(event);
}

// --- icons ---------------------------------------------------------------------------------

namespace icons {
namespace {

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
            p.drawPoint(QPointF(10, y));
            p.drawLine(QPointF(17, y), QPointF(38, y));
        }
    });
}

QIcon statistics()
{
    return draw(Qt::black, [](QPainter &p) {
        p.drawLine(QPointF(8, 40), QPointF(40, 40));
        p.drawLine(QPointF(14, 40), QPointF(14, 26));
        p.drawLine(QPointF(24, 40), QPointF(24, 10));
        p.drawLine(QPointF(34, 40), QPointF(34, 19));
    });
}

QIcon reload()
{
    return draw(Qt::black, [](QPainter &p) {
        // Most of a circle, with an arrowhead at its open end.
        p.drawArc(QRectF(10, 10, 28, 28), 60 * 16, 290 * 16);
        p.drawPolyline(QPolygonF({QPointF(29, 6), QPointF(32, 12.5), QPointF(25.5, 15)}));
    });
}

} // namespace icons

// --- ScreenFrame ---------------------------------------------------------------------------

namespace {

// The focus mark of a round button: a ring just outside `circle`.
void paintFocusRing(QPainter &painter, const QRectF &circle)
{
    painter.setPen(QPen(focusColour, 2.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(circle.adjusted(-2.5, -2.5, 2.5, 2.5));
}

// The top bar's icon button: a round shade under the icon while hovered or pressed, and a ring
// while it has the keyboard's focus. Return presses it, as Space does.
class BarButton : public QToolButton
{
public:
    using QToolButton::QToolButton;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (isReturn(event))
            click();
        else
            QToolButton::keyPressEvent(event);
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF circle = QRectF(rect()).adjusted(4, 4, -4, -4);
        if (const int shade = isDown() ? 48 : isChecked() ? 40 : underMouse() ? 24 : 0) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0, 0, 0, shade));
            painter.drawEllipse(circle);
        }
        if (hasFocus() && InputWatch::keyboard())
            paintFocusRing(painter, circle);
        QRect iconArea(QPoint(), iconSize());
        iconArea.moveCenter(rect().center());
        icon().paint(&painter, iconArea, Qt::AlignCenter,
                     isEnabled() ? QIcon::Normal : QIcon::Disabled);
    }
};

// The round floating action button, painted: a filled circle with its icon or text, darker
// while pressed, and a ring while it has the keyboard's focus. Return presses it, as Space does.
class RoundButton : public QPushButton
{
public:
    RoundButton(const QColor &colour, QWidget *parent) : QPushButton(parent), colour_(colour)
    {
        setFixedSize(actionButtonSize + 2 * ringRoom, actionButtonSize + 2 * ringRoom);
        setCursor(Qt::PointingHandCursor);
    }

    static constexpr int ringRoom = 6; // around the circle, for the focus ring

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (isReturn(event))
            click();
        else
            QPushButton::keyPressEvent(event);
    }

    bool hitButton(const QPoint &position) const override
    {
        const QPointF offset = QPointF(position) - QRectF(rect()).center();
        return std::hypot(offset.x(), offset.y()) <= actionButtonSize / 2.0;
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF circle = QRectF(rect()).adjusted(ringRoom, ringRoom, -ringRoom, -ringRoom);
        painter.setPen(Qt::NoPen);
        painter.setBrush(isDown() ? colour_.darker(125) : colour_);
        painter.drawEllipse(circle);
        if (hasFocus() && InputWatch::keyboard())
            paintFocusRing(painter, circle);
        if (!icon().isNull()) {
            QRect iconArea(QPoint(), iconSize());
            iconArea.moveCenter(rect().center());
            icon().paint(&painter, iconArea);
        } else {
            QFont bold = font();
            bold.setBold(true);
            bold.setPixelSize(16);
            painter.setFont(bold);
            painter.setPen(Qt::black);
            painter.drawText(circle, Qt::AlignCenter, text());
        }
    }

private:
    QColor colour_;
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
    leading_->setFixedSize(48, 48);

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

void ScreenFrame::setBackArrow()
{
    back_ = [this] { app_.pop(); };
    setLeading(icons::back(), QStringLiteral("Назад"), back_);
}

namespace {

void setUpBarButton(QToolButton *button, const QIcon &icon, const QString &toolTip)
{
    button->setIcon(icon);
    button->setToolTip(toolTip);
    button->setAccessibleName(toolTip);
}

} // namespace

void ScreenFrame::setLeading(const QIcon &icon, const QString &toolTip,
                             std::function<void()> onPress)
{
    setUpBarButton(leading_, icon, toolTip);
    connect(leading_, &QToolButton::clicked, this, std::move(onPress));
}

QToolButton *ScreenFrame::addBarButton(const QIcon &icon, const QString &toolTip,
                                       std::function<void()> onPress)
{
    auto *button = new BarButton(leading_->parentWidget());
    button->setAutoRaise(true);
    button->setIconSize(leading_->iconSize());
    button->setFixedSize(leading_->size());
    setUpBarButton(button, icon, toolTip);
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
    // Active while the page is shown, wherever the focus is on it: a drop-down with the focus
    // would otherwise take Ctrl+<letter> as the start of an item's name.
    auto *shortcut = new QShortcut(key, this);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, std::move(action));
}

QPushButton *ScreenFrame::makeActionButton(const QColor &colour, std::function<void()> onPress)
{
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
    newItem_ = true;
}

void ScreenFrame::setActionButton(const QString &text, const QColor &colour,
                                  std::function<void()> onPress)
{
    makeActionButton(colour, std::move(onPress))->setText(text);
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
    column->setContentsMargins(sideSpace, 8, sideSpace, actionButtonSize + 2 * actionButtonMargin);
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
    reload_ = std::move(reload);
}

void ScreenFrame::finishSubmit()
{
    submitting_ = true;
    app_.holdInput();
}

QWidget *ScreenFrame::initialFocus() const
{
    if (firstInput_)
        return firstInput_;
    const QList<QWidget *> stops = tabStops();
    // The body's first input, or the top bar while the body has none.
    const qsizetype body = 1 + barButtons_.size();
    return stops.size() > body && stops[body] != action_ ? stops[body] : leading_;
}

bool ScreenFrame::handleKey(QKeyEvent *event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    std::function<void()> action;
    if (key == Qt::Key_Escape && modifiers == Qt::NoModifier)
        action = back_;
    else if ((key == Qt::Key_Return || key == Qt::Key_Enter) && modifiers == Qt::NoModifier)
        action = submit_;
    else if (key == Qt::Key_N && modifiers == Qt::ControlModifier && newItem_)
        action = [this] { action_->click(); };
    else if (key == Qt::Key_F5 && modifiers == Qt::NoModifier)
        action = reload_;
    if (!action)
        return false;
    event->accept();
    action();
    return true;
}

void ScreenFrame::keyPressEvent(QKeyEvent *event)
{
    if (!handleKey(event))
        QWidget::keyPressEvent(event);
}

QList<QWidget *> ScreenFrame::tabStops() const
{
    // Top to bottom: the top-bar buttons, the body's inputs in their order, the round button.
    // (The bar's buttons are always shown.)
    QList<QWidget *> stops{leading_};
    stops.append(QList<QWidget *>(barButtons_.begin(), barButtons_.end()));
    if (body_)
        for (QWidget *widget : body_->findChildren<QWidget *>())
            if (widget->focusPolicy() & Qt::TabFocus && widget->isVisibleTo(this) &&
                widget->isEnabled() && widget->window() == window())
                stops << widget;
    if (action_)
        stops << action_;
    // Then the notes over the page, which belong to no page.
    stops << app_.noticeButtons();
    return stops;
}

bool ScreenFrame::focusNextPrevChild(bool next)
{
    return moveFocus(next);
}

bool ScreenFrame::moveFocus(bool next)
{
    const QList<QWidget *> stops = tabStops();
    QWidget *focus = QApplication::focusWidget();
    qsizetype at = stops.indexOf(focus);
    // A focus inside a stop (a drop-down's own line edit) counts as that stop's.
    for (qsizetype i = 0; at < 0 && i < stops.size(); ++i)
        if (stops[i]->isAncestorOf(focus))
            at = i;
    const qsizetype count = stops.size();
    // From nowhere in the order, Tab starts at its beginning, Shift+Tab at its end.
    const qsizetype to = at < 0 ? (next ? 0 : count - 1) : (at + (next ? 1 : count - 1)) % count;
    stops[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void ScreenFrame::placeActionButton()
{
    if (action_)
        action_->move(width() - action_->width() - actionButtonMargin + RoundButton::ringRoom,
                      height() - action_->height() - actionButtonMargin + RoundButton::ringRoom);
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
    setFixedSize(width, height);
    input_->setParent(this);
    label_->setWordWrap(true);
    label_->setBuddy(input_);
    input_->setAccessibleName(label);
    QPalette red = error_->palette();
    red.setColor(QPalette::WindowText, QColor(0xB0, 0x00, 0x20));
    error_->setPalette(red);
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
    inputSide->setLayout(inputColumn);
    layout->addWidget(inputSide);
}

FormRow::FormRow(const QString &label) : FormRow(label, new QLineEdit) {}

QString FormRow::text() const
{
    const QLineEdit *edit = lineEdit();
    return edit ? edit->text() : QString();
}

bool FormRow::validate(const QString &message)
{
    const bool ok = !text().isEmpty();
    error_->setText(message);
    error_->setHidden(ok);
    return ok;
}
