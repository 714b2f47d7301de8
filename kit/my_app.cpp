#include "kit/my_app.h"

#include "kit/announce.h"
#include "kit/dialog_focus.h"

#include "kit/input_hold.h"
#include "kit/input_watch.h"
#include "kit/notice_stack.h"
#include "kit/screen_frame.h"

#include "kit/plural.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <utility>

namespace {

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

// What a failed send of AppLogic's leaves undone, if the program ends before it is sent again.
Unsent unsentOf(const AppLogic::Sent &sent)
{
    const QString where =
        sent.testName.isEmpty() ? QString() : QStringLiteral(" в тесте «%1»").arg(sent.testName);
    switch (sent.operation) {
    case AppLogic::Operation::PostQuestion:
        return {QStringLiteral("Не отправлено"), 1, where};
    case AppLogic::Operation::RemoveQuestion:
        return {QStringLiteral("Не удалено"), 1, where};
    case AppLogic::Operation::PostTest:
        return {QStringLiteral("Не отправлено"), 0,
                sent.testName.isEmpty() ? QStringLiteral("тест")
                                        : QStringLiteral("тест «%1»").arg(sent.testName)};
    case AppLogic::Operation::Refresh: // a list to fetch again: nothing is lost
        break;
    }
    return {};
}

// The widget that takes the focus when `page` is first shown.
QWidget *initialFocusOf(QWidget *page)
{
    auto *frame = qobject_cast<ScreenFrame *>(page);
    return frame ? frame->initialFocus() : page;
}

} // namespace

MyApp::MyApp(AppLogic &appLogic, QWidget *parent)
    : QWidget(parent), appLogic_(appLogic),
      // Made before any other child: it stays the first after the window in the focus chain.
      tabStart_(new QWidget(this)), stack_(new QStackedLayout), notices_(new NoticeStack(this))
{
    // The pages above, the notes in their own room below: no note covers a page.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(stack_, 1);
    column->addWidget(notices_->area());
    tabStart_->setFocusPolicy(Qt::TabFocus); // for setTabOrder; never shown, so never reached
    tabStart_->hide();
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

    connect(notices_, &NoticeStack::focusLeft, this, [this] {
        const QPointer<QWidget> before = std::exchange(focusBeforeNotice_, nullptr);
        if (before && before->isVisible() && before->isEnabled() && top() &&
            top()->isAncestorOf(before))
            before->setFocus(Qt::OtherFocusReason);
        else if (QWidget *focus = initialFocusOf(top()))
            focus->setFocus(Qt::OtherFocusReason);
    });
    // A note held back that comes into view brings its buttons into the Tab order.
    connect(notices_, &NoticeStack::changed, this, [this] { orderTabs(); });
    auto *toNotice = new QShortcut(QKeySequence(Qt::Key_F6), this);
    connect(toNotice, &QShortcut::activated, this, &MyApp::focusNotice);
    connect(&appLogic_, &AppLogic::sendFailed, this, &MyApp::showFailedSend);
    connect(&appLogic_, &AppLogic::told, this, [this](const QString &text) { showNotice(text); });
    connect(&appLogic_, &AppLogic::carriedOut, this,
            [this](const QString &text) { announce(this, text); });
}

void MyApp::showFailedSend(AppLogic::Operation operation, const Failure &failure,
                           const AppLogic::Retry &retry, const AppLogic::Sent &sent)
{
    // Told whatever screen is shown, with why and a way to send it again, and with its form when
    // it has one; the note stays until it is used or closed.
    QStringList lines{failureText(sent), sent.notDone.isEmpty() ? failure.message() : sent.notDone};
    if (sent.timedOut)
        lines << mayBeDone(operation);
    QList<NoticeAction> actions{{QStringLiteral("Повторить"), retry}};
    if (const Editor edit = editors_.value(operation))
        actions.append({QStringLiteral("Изменить"), [edit, sent] { edit(sent); }});
    setUnsent(showNotice(lines.join(QLatin1Char('\n')), actions), unsentOf(sent));
}

void MyApp::push(QWidget *page)
{
    if (QWidget *covered = top()) {
        QWidget *focus = QApplication::focusWidget();
        coveredFocus_.append(focus && covered->isAncestorOf(focus) ? focus : nullptr);
    }
    stack_->addWidget(page);
    stack_->setCurrentWidget(page);
    orderTabs();
    // Before the window shows, Qt gives the first widget the focus when it opens.
    if (isVisible())
        if (QWidget *focus = initialFocusOf(page))
            focus->setFocus(Qt::OtherFocusReason);
}

void MyApp::replaceTop(QWidget *page)
{
    // The new page is shown before the old one goes, so that the page below is never shown in
    // between (a list shown again reads its list again).
    QWidget *old = top();
    stack_->addWidget(page);
    stack_->setCurrentWidget(page);
    if (old) {
        stack_->removeWidget(old);
        old->deleteLater();
    }
    orderTabs();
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
    orderTabs();
    old->deleteLater();
    const QPointer<QWidget> focus = coveredFocus_.takeLast();
    if (focus && focus->isVisible())
        focus->setFocus(Qt::OtherFocusReason);
    else if (QWidget *initial = initialFocusOf(top()))
        initial->setFocus(Qt::OtherFocusReason);
}

QWidget *MyApp::top() const
{
    return stack_->count() ? stack_->widget(stack_->count() - 1) : nullptr;
}

qsizetype MyApp::depth() const
{
    return stack_->count();
}

QWidget *MyApp::pageAt(qsizetype index) const
{
    return stack_->widget(int(index));
}

void MyApp::orderTabs()
{
    // Qt's focus chain is a ring through the window's widgets, in which Tab passes over what is
    // hidden (the covered pages, for one), and a widget made later joins it just before the
    // window. The page shown sets its order from its top bar through its body, so a widget its
    // body makes later, a list whose rows came in, lands at the body's end. The page's round
    // button and the notes' buttons go at the ring's start, right after tabStart_: Tab runs from
    // the top bar through the body to the round button, the notes and round again.
    auto *page = qobject_cast<ScreenFrame *>(top());
    if (page)
        page->orderTabs();
    QWidget *last = tabStart_;
    const auto follow = [&last](QWidget *next) {
        setTabOrder(last, next);
        last = next;
    };
    if (page && page->actionButton())
        follow(page->actionButton());
    for (QWidget *button : noticeButtons())
        follow(button);
}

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
    return notices_->show(text, actions, lifetimeMs);
}

void MyApp::focusNotice()
{
    QWidget *focus = QApplication::focusWidget();
    const bool inNotice = focus && dynamic_cast<Notice *>(focus->parentWidget());
    if (notices_->focusNext() && !inNotice)
        focusBeforeNotice_ = focus;
}

void MyApp::setNoticeText(QWidget *notice, const QString &text)
{
    notices_->setText(notice, text);
}

void MyApp::closeNotice(QWidget *notice)
{
    notices_->close(notice);
}

void MyApp::setEditor(AppLogic::Operation operation, Editor editor)
{
    editors_.insert(operation, std::move(editor));
}

void MyApp::setNoticeActionText(QWidget *notice, qsizetype index, const QString &text)
{
    for (Notice *shown : notices_->notices())
        if (shown == notice)
            shown->setActionText(index, text);
}

bool MyApp::holdsNotice(const QWidget *notice) const
{
    return notice && notices_->notices().contains(notice);
}

void MyApp::setUnsent(QWidget *notice, const Unsent &unsent)
{
    for (Notice *shown : notices_->notices())
        if (shown == notice)
            shown->setUnsent(unsent);
}

QStringList MyApp::unsentWork() const
{
    // The same kind of work for the same test is counted once: «Не отправлено: 3 вопроса в
    // тесте «Дроби»».
    QList<Unsent> work;
    for (const Notice *notice : notices_->notices()) {
        const Unsent &unsent = notice->unsent();
        if (unsent.what.isEmpty())
            continue;
        const auto same = std::find_if(work.begin(), work.end(), [&unsent](const Unsent &known) {
            return known.what == unsent.what && known.place == unsent.place &&
                   (known.questions > 0) == (unsent.questions > 0);
        });
        if (same == work.end())
            work << unsent;
        else
            same->questions += unsent.questions;
    }
    QStringList lines;
    for (const Unsent &unsent : std::as_const(work))
        lines << unsent.what + QStringLiteral(": ") +
                     (unsent.questions > 0 ? questionsCount(unsent.questions) + unsent.place
                                           : unsent.place);
    for (qsizetype i = 0; i < stack_->count(); ++i)
        if (auto *form = qobject_cast<ScreenFrame *>(stack_->widget(int(i))))
            if (form->hasTypedText())
                lines << QStringLiteral("Не отправлено: введённое в форме «%1»")
                             .arg(form->titleLabel()->text());
    return lines;
}

void MyApp::closeEvent(QCloseEvent *event)
{
    const QStringList lost = closing_ ? QStringList() : unsentWork();
    if (lost.isEmpty()) {
        QWidget::closeEvent(event);
        return;
    }
    event->ignore();
    if (closePrompt_) {
        closePrompt_->raise();
        closePrompt_->activateWindow();
        return;
    }
    const QString question = QStringLiteral("Закрыть программу?");
    auto *box = new QMessageBox(QMessageBox::Warning, windowTitle(),
                                lost.size() == 1 ? lost.first() + QStringLiteral(". ") + question
                                                 : lost.join(QStringLiteral(".\n")) +
                                                       QStringLiteral(".\n") + question,
                                QMessageBox::NoButton, this);
    QPushButton *close = box->addButton(QStringLiteral("Закрыть"), QMessageBox::DestructiveRole);
    QPushButton *stay = box->addButton(QStringLiteral("Не закрывать"), QMessageBox::RejectRole);
    box->setDefaultButton(stay);
    box->setEscapeButton(stay);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::buttonClicked, this, [this, close](QAbstractButton *pressed) {
        if (pressed != close) {
            // The keys go to the window again, to the widget that had the focus, even where
            // nothing else gives the window back the keyboard when the question goes.
            activateWindow();
            return;
        }
        closing_ = true;
        QTimer::singleShot(0, this, &QWidget::close);
    });
    focusPageOnClose(box);
    closePrompt_ = box;
    box->open();
}

QStringList MyApp::noticeTexts() const
{
    return notices_->texts();
}

QString MyApp::moreNoticesText() const
{
    return notices_->moreText();
}

QString MyApp::noticeText() const
{
    const QStringList texts = notices_->texts();
    return texts.isEmpty() ? QString() : texts.last();
}

QList<QWidget *> MyApp::noticeButtons() const
{
    return notices_->buttons();
}

void MyApp::holdInput()
{
    new InputHold(this);
}
