// The navigation stack and the shared frame of the screens.
#include "core/bloc.h"
#include "core/helper.h"
#include "kit/form_row.h"
#include "kit/icons.h"
#include "kit/my_app.h"
#include "kit/plural.h"
#include "kit/screen_frame.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A page with some state of its own: the text typed into it.
QWidget *page(const QString &text)
{
    auto *edit = new QLineEdit(text);
    edit->setObjectName(text);
    return edit;
}

QString textOf(QWidget *w)
{
    return static_cast<QLineEdit *>(w)->text();
}

// A form page with one input.
struct FormPage : ScreenFrame
{
    explicit FormPage(MyApp &app) : ScreenFrame(app, u"Добавить тест"_qs)
    {
        auto *row = new FormRow(u"Название"_qs);
        input = row->lineEdit();
        setForm({row}, 16, [] {});
    }
    QLineEdit *input;
};

} // namespace

class TestShell : public QObject
{
    Q_OBJECT
private slots:
    void stackKeepsCoveredPagesAndDiscardsReplacedOnes();
    void popNeverRemovesTheLastPage();
    void sizesFollowTheWindow();
    void formRowValidation();
    void focusMarkFollowsTheKeyboard();
    void notesStackAndStayWhileTheyHoldWork();
    void noteByKeyboard();
    void returnPressesEveryButton_data();
    void returnPressesEveryButton();
    void frameKeysWhereverTheFocusIs_data();
    void frameKeysWhereverTheFocusIs();
    void tabOrderTakesInWidgetsMadeLater();
    void closingAsksWhatWouldBeLost_data();
    void closingAsksWhatWouldBeLost();
    void aFewNotesShowTheRestAreCounted();
    void countsTakeTheirForm_data();
    void countsTakeTheirForm();

private:
    AppLogic logic{ServerConfig::make("localhost:1", {})};
};

void TestShell::stackKeepsCoveredPagesAndDiscardsReplacedOnes()
{
    MyApp app(logic);
    app.push(page("home"));
    QPointer<QWidget> tests = page("tests");
    app.push(tests);
    static_cast<QLineEdit *>(tests.data())->setText("typed");
    QPointer<QWidget> form = page("form");
    app.push(form);
    QCOMPARE(app.depth(), 3);
    QCOMPARE(app.top(), form.data());

    app.replaceTop(page("tests2"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(form.isNull()); // replaced: closed and discarded
    QCOMPARE(app.depth(), 3);
    QCOMPARE(app.top()->objectName(), "tests2");
    QVERIFY(!tests.isNull());
    QCOMPARE(textOf(tests), "typed"); // covered: kept with its state

    app.pop();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(app.top(), tests.data());
    QCOMPARE(textOf(app.top()), "typed");
    app.pop();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(tests.isNull());
    QCOMPARE(app.top()->objectName(), "home");
}

void TestShell::popNeverRemovesTheLastPage()
{
    MyApp app(logic);
    app.pop(); // empty: nothing happens
    app.push(page("home"));
    app.pop();
    QCOMPARE(app.depth(), 1);
}

void TestShell::sizesFollowTheWindow()
{
    MyApp app(logic);
    QWidget *inner = page("home");
    app.push(inner);
    app.resize(1000, 600);
    QCOMPARE(getWidth(inner, 0.8), 800.0);
    QCOMPARE(getHeight(inner), 60.0);
    app.resize(500, 900);
    QCOMPARE(getWidth(inner, 0.47), 235.0);
    QCOMPARE(getHeight(inner), 90.0);
}

void TestShell::formRowValidation()
{
    FormRow row(u"Вопрос"_qs);
    QCOMPARE(row.size(), QSize(500, 100));
    QVERIFY(row.text().isEmpty());
    QVERIFY(!row.validate(u"Введите вопрос"_qs));
    QCOMPARE(row.errorText(), u"Введите вопрос"_qs);
    row.lineEdit()->setText(" ");
    QVERIFY(row.validate(u"Введите вопрос"_qs)); // spaces alone pass
    QVERIFY(row.errorText().isEmpty());
}

void TestShell::focusMarkFollowsTheKeyboard()
{
    MyApp app(logic);
    struct Frame : ScreenFrame
    {
        explicit Frame(MyApp &app) : ScreenFrame(app, "Экран")
        {
            setBackArrow();
            setActionButton(icons::add(), "Добавить", [] {});
        }
    };
    auto *frame = new Frame(app);
    app.push(frame);
    app.show();
    app.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&app));
    QToolButton *button = frame->leadingButton();
    const auto look = [](QWidget *widget) { return widget->grab().toImage(); };
    button->clearFocus();
    const QImage plain = look(button);

    // The focus a window hands its first button when it opens is not marked...
    button->setFocus(Qt::ActiveWindowFocusReason);
    QVERIFY(button->hasFocus());
    QCOMPARE(look(button), plain);
    // ...the focus the keyboard moves there is, and the round button's too.
    QTest::keyClick(frame->actionButton(), Qt::Key_Shift);
    QVERIFY(look(button) != plain);
    const QImage roundPlain = look(frame->actionButton());
    QTest::keyClick(button, Qt::Key_Tab);
    QVERIFY(frame->actionButton()->hasFocus());
    QVERIFY(look(frame->actionButton()) != roundPlain);
    QCOMPARE(look(button), plain);
    // A click takes the marks away.
    QTest::mousePress(frame, Qt::LeftButton, {}, QPoint(200, 200));
    QCOMPARE(look(frame->actionButton()), roundPlain);
}

namespace {

struct NoteFrame : ScreenFrame
{
    explicit NoteFrame(MyApp &app) : ScreenFrame(app, "Экран")
    {
        setBackArrow();
        setActionButton(icons::add(), "Добавить", [] {});
    }
};

QPushButton *buttonOf(MyApp &app, int note, const QString &text)
{
    for (QWidget *button : app.noticeButtons())
        if (static_cast<QPushButton *>(button)->text() == text && !note--)
            return static_cast<QPushButton *>(button);
    return nullptr;
}

} // namespace

void TestShell::notesStackAndStayWhileTheyHoldWork()
{
    const int brief = std::exchange(MyApp::briefNoticeMs, 150);
    MyApp app(logic);
    app.resize(800, 600);
    app.push(page("home"));
    app.show();
    int retried = 0;
    app.showNotice("send failed", "Повторить", [&retried] { ++retried; });
    app.showNotice("just so");
    app.showNotice("another failed", "Повторить", [] {});
    // None replaces another; the newest is at the bottom.
    QCOMPARE(app.noticeTexts(), QStringList({"send failed", "just so", "another failed"}));
    QCOMPARE(app.noticeText(), "another failed");
    const QList<QWidget *> notes = app.findChildren<QWidget *>("notice");
    QCOMPARE(notes.size(), 3);
    QVERIFY(notes[0]->geometry().bottom() < notes[1]->geometry().top());
    QVERIFY(notes[1]->geometry().bottom() < notes[2]->geometry().top());
    QVERIFY(notes[2]->geometry().bottom() < app.height());
    // The one without an action goes by itself; those holding work stay.
    QTRY_COMPARE(app.noticeTexts(), QStringList({"send failed", "another failed"}));
    QTest::qWait(3 * MyApp::briefNoticeMs);
    QCOMPARE(app.noticeTexts(), QStringList({"send failed", "another failed"}));
    // The action runs once and takes its note away; the close button takes one away too.
    buttonOf(app, 0, "Повторить")->click();
    QCOMPARE(retried, 1);
    QCOMPARE(app.noticeTexts(), QStringList{"another failed"});
    buttonOf(app, 0, u"✕"_qs)->click();
    QVERIFY(app.noticeTexts().isEmpty());
    // A note given its own time goes after it, action or not.
    app.showNotice(
        u"Вопрос удалён"_qs, u"Отменить"_qs, [] {}, 100);
    QTRY_VERIFY(app.noticeTexts().isEmpty());
    MyApp::briefNoticeMs = brief;
}

// Tab reaches a note after the page's own controls; Escape there closes the note and does not go
// back; Return presses its action.
void TestShell::noteByKeyboard()
{
    MyApp app(logic);
    app.push(page("home"));
    auto *frame = new NoteFrame(app);
    app.push(frame);
    app.show();
    app.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&app));
    int retried = 0;
    app.showNotice("first", "Повторить", [] {});
    app.showNotice("second", "Повторить", [&retried] { ++retried; });
    frame->actionButton()->setFocus();
    const QList<QWidget *> expected{buttonOf(app, 0, "Повторить"), buttonOf(app, 0, u"✕"_qs),
                                    buttonOf(app, 1, "Повторить"), buttonOf(app, 1, u"✕"_qs),
                                    frame->leadingButton()};
    for (QWidget *next : expected) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
    }
    QTest::keyClick(frame->leadingButton(), Qt::Key_Backtab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), buttonOf(app, 1, "Повторить"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(retried, 1);
    QCOMPARE(app.noticeTexts(), QStringList{"first"});
    buttonOf(app, 0, "Повторить")->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(app.noticeTexts().isEmpty());
    QCOMPARE(app.top(), frame); // not back
}

// A page with a back arrow, a reload, a "+" button, a bar button and a body with an input, that
// counts what its keys did.
struct KeyFrame : ScreenFrame
{
    explicit KeyFrame(MyApp &app) : ScreenFrame(app, "Экран")
    {
        setBackArrow();
        bar = addBarButton(icons::reload(), "Обновить", [this] { ++reloads; });
        body = new QWidget;
        input = new QLineEdit(body);
        auto *column = new QVBoxLayout(body);
        column->addWidget(input);
        setBody(body);
        setReload([this] { ++reloads; });
        setActionButton(icons::add(), "Добавить", [this] { ++adds; });
    }
    QToolButton *bar;
    QWidget *body;
    QLineEdit *input;
    int reloads = 0;
    int adds = 0;
};

// A window shown with a KeyFrame over a start page, and a note with an action over both.
struct KeyWindow
{
    explicit KeyWindow(AppLogic &logic) : app(logic)
    {
        app.push(page("home"));
        frame = new KeyFrame(app);
        app.push(frame);
        app.show();
        app.showNotice("note", "Повторить", [] {});
    }
    MyApp app;
    KeyFrame *frame;
};

void TestShell::returnPressesEveryButton_data()
{
    QTest::addColumn<int>("button"); // 0 a note's text button, 1 a bar button, 2 the round one
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<int>("clicks");
    const char *names[] = {"text", "bar", "round"};
    for (int button = 0; button < 3; ++button) {
        const QByteArray name = names[button];
        QTest::newRow(name + " Return")
            << button << int(Qt::Key_Return) << Qt::KeyboardModifiers() << 1;
        QTest::newRow(name + " keypad Enter")
            << button << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier) << 1;
        QTest::newRow(name + " Space")
            << button << int(Qt::Key_Space) << Qt::KeyboardModifiers() << 1;
        QTest::newRow(name + " Shift+Return")
            << button << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::ShiftModifier) << 0;
    }
}

void TestShell::returnPressesEveryButton()
{
    QFETCH(int, button);
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(int, clicks);
    KeyWindow window(logic);
    QVERIFY(QTest::qWaitForWindowActive(&window.app));
    MyApp &app = window.app;
    KeyFrame *frame = window.frame;
    auto *pressed = static_cast<QAbstractButton *>(
        QList<QWidget *>{app.noticeButtons().first(), frame->bar, frame->actionButton()}[button]);
    QSignalSpy clicked(pressed, &QAbstractButton::clicked);
    pressed->setFocus();
    QTest::keyClick(pressed, Qt::Key(key), modifiers);
    QCOMPARE(clicked.size(), clicks);
}

void TestShell::frameKeysWhereverTheFocusIs_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<int>("focus"); // 0 the body's input, 1 the round button, 2 a note, 3 none
    const char *places[] = {"input", "round button", "note", "nothing"};
    for (int focus = 0; focus < 4; ++focus) {
        const QByteArray place = QByteArray(" on ") + places[focus];
        QTest::newRow("F5" + place) << int(Qt::Key_F5) << Qt::KeyboardModifiers() << focus;
        QTest::newRow("Ctrl+N" + place)
            << int(Qt::Key_N) << Qt::KeyboardModifiers(Qt::ControlModifier) << focus;
        if (focus != 2) // Escape on a note closes it: see noteByKeyboard
            QTest::newRow("Escape" + place)
                << int(Qt::Key_Escape) << Qt::KeyboardModifiers() << focus;
    }
}

// Escape is back, F5 reloads and Ctrl+N presses "+", once, wherever the focus is on the window.
void TestShell::frameKeysWhereverTheFocusIs()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(int, focus);
    KeyWindow window(logic);
    QVERIFY(QTest::qWaitForWindowActive(&window.app));
    MyApp &app = window.app;
    KeyFrame *frame = window.frame;
    QWidget *focused = QList<QWidget *>{frame->input, frame->actionButton(),
                                        app.noticeButtons().first(), &app}[focus];
    if (focused == &app)
        QApplication::focusWidget()->clearFocus();
    else
        focused->setFocus();
    QTest::keyClick(focused, Qt::Key(key), modifiers);
    QCOMPARE(app.depth(), key == Qt::Key_Escape ? 1 : 2);
    if (key != Qt::Key_Escape) {
        QCOMPARE(frame->reloads, key == Qt::Key_F5 ? 1 : 0);
        QCOMPARE(frame->adds, key == Qt::Key_N ? 1 : 0);
    }
}

// The Tab order is set as the page is shown, yet a widget the body makes later (a list whose rows
// came in) takes its place in it at the body's end, before the round button and the notes; so
// does it after another page covered this one and was popped.
void TestShell::tabOrderTakesInWidgetsMadeLater()
{
    KeyWindow window(logic);
    QVERIFY(QTest::qWaitForWindowActive(&window.app));
    MyApp &app = window.app;
    KeyFrame *frame = window.frame;
    auto *later = new QLineEdit(frame->body);
    frame->body->layout()->addWidget(later);
    later->show();
    const QList<QWidget *> order{frame->leadingButton(), frame->bar,
                                 frame->input,           later,
                                 frame->actionButton(),  app.noticeButtons()[0],
                                 app.noticeButtons()[1], frame->leadingButton()};
    const auto walk = [&order] {
        order.first()->setFocus();
        for (qsizetype i = 1; i < order.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QVERIFY2(QApplication::focusWidget() == order[i], qPrintable(QString::number(i)));
        }
        for (qsizetype i = order.size() - 2; i >= 0; --i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
            QVERIFY2(QApplication::focusWidget() == order[i], qPrintable(QString::number(i)));
        }
    };
    walk();
    app.push(new NoteFrame(app));
    app.pop();
    walk();
}

void TestShell::closingAsksWhatWouldBeLost_data()
{
    QTest::addColumn<QStringList>("work"); // what is left undone, by kind
    QTest::addColumn<QString>("asked");    // empty: the window closes at once
    QTest::newRow("nothing") << QStringList{} << QString();
    QTest::newRow("a refresh failed") << QStringList{"refresh"} << QString();
    QTest::newRow("a form filled, not typed in") << QStringList{"filled form"} << QString();
    QTest::newRow("a question's send failed")
        << QStringList{"question"}
        << u"Не отправлено: 1 вопрос в тесте «Дроби». Закрыть программу?"_qs;
    QTest::newRow("sends of two tests, a deletion, a test")
        << QStringList{"question", "question", "other question", "deletion", "test"}
        << u"Не отправлено: 2 вопроса в тесте «Дроби».\nНе отправлено: 1 вопрос в тесте "
           "«Глаголы».\nНе удалено: 1 вопрос в тесте «Дроби».\nНе отправлено: тест «Дроби»."
           "\nЗакрыть программу?"_qs;
    QTest::newRow("an undo offered")
        << QStringList{"undo"}
        << u"Удаление нельзя будет отменить: 21 вопрос в тесте «Дроби». Закрыть программу?"_qs;
    QTest::newRow("an import under way")
        << QStringList{"import"}
        << u"Не добавлено: 5 вопросов в тест «Дроби». Закрыть программу?"_qs;
    QTest::newRow("a form typed in")
        << QStringList{"typed form"}
        << u"Не отправлено: введённое в форме «Добавить тест». Закрыть программу?"_qs;
}

// Closing the window with work that would be lost asks first, naming it, with «Не закрывать» the
// default (Return); «Закрыть» then closes. With nothing to lose it closes at once.
void TestShell::closingAsksWhatWouldBeLost()
{
    QFETCH(QStringList, work);
    QFETCH(QString, asked);
    MyApp app(logic);
    app.resize(800, 600);
    app.push(page("home"));
    app.show();
    QVERIFY(QTest::qWaitForWindowExposed(&app));
    const auto failed = [this](AppLogic::Operation operation, const QString &testName) {
        AppLogic::Sent sent;
        sent.operation = operation;
        sent.testName = testName;
        emit logic.sendFailed(
            operation, Failure{Failure::Kind::Unreadable, 0, "no"}, [] {}, sent);
    };
    for (const QString &kind : std::as_const(work)) {
        if (kind == "refresh")
            failed(AppLogic::Operation::Refresh, u"Дроби"_qs);
        else if (kind == "question")
            failed(AppLogic::Operation::PostQuestion, u"Дроби"_qs);
        else if (kind == "other question")
            failed(AppLogic::Operation::PostQuestion, u"Глаголы"_qs);
        else if (kind == "deletion")
            failed(AppLogic::Operation::RemoveQuestion, u"Дроби"_qs);
        else if (kind == "test")
            failed(AppLogic::Operation::PostTest, u"Дроби"_qs);
        else if (kind == "undo")
            app.setUnsent(app.showNotice(u"Удалено 21 вопрос"_qs, u"Отменить"_qs, [] {}),
                          {u"Удаление нельзя будет отменить"_qs, 21, u" в тесте «Дроби»"_qs});
        else if (kind == "import")
            app.setUnsent(app.showNotice(u"Добавлено 5 из 10"_qs, u"Отменить"_qs, [] {}),
                          {u"Не добавлено"_qs, 5, u" в тест «Дроби»"_qs});
        else {
            auto *form = new FormPage(app);
            app.push(form);
            if (kind == "typed form")
                QTest::keyClicks(form->input, "drobi");
            else
                form->input->setText(u"Дроби"_qs);
        }
    }
    app.close();
    if (asked.isEmpty()) {
        QVERIFY(!app.closePrompt());
        QVERIFY(!app.isVisible());
        return;
    }
    QVERIFY(app.isVisible());
    auto *box = qobject_cast<QMessageBox *>(app.closePrompt());
    QVERIFY(box);
    QTRY_VERIFY(box->isVisible());
    QCOMPARE(box->text(), asked);
    QCOMPARE(box->defaultButton()->text(), u"Не закрывать"_qs);
    QTest::keyClick(box, Qt::Key_Return);
    QTRY_VERIFY(!app.closePrompt());
    QVERIFY(app.isVisible());
    app.close();
    box = qobject_cast<QMessageBox *>(app.closePrompt());
    QVERIFY(box);
    for (QAbstractButton *button : box->buttons())
        if (button->text() == u"Закрыть"_qs)
            button->click();
    QTRY_VERIFY(!app.isVisible());
}

// Three notes at most are shown, the newest; a line above them counts the others, each of which
// comes into view (and into Tab's reach) as one shown goes.
void TestShell::aFewNotesShowTheRestAreCounted()
{
    MyApp app(logic);
    app.resize(800, 600);
    app.push(page("home"));
    app.show();
    for (int i = 1; i <= 5; ++i)
        app.showNotice(QStringLiteral("note %1").arg(i), u"Повторить"_qs, [] {});
    QCOMPARE(app.noticeTexts().size(), 5);
    QCOMPARE(app.moreNoticesText(), u"Ещё 2 уведомления"_qs);
    QCOMPARE(app.noticeButtons().size(), 6); // «Повторить» and ✕ of the three shown
    QList<QWidget *> shown;
    for (QWidget *note : app.findChildren<QWidget *>("notice"))
        if (note->isVisible())
            shown << note;
    QCOMPARE(shown.size(), 3);
    buttonOf(app, 2, u"✕"_qs)->click(); // the newest
    QCOMPARE(app.moreNoticesText(), u"Ещё 1 уведомление"_qs);
    QCOMPARE(app.noticeButtons().size(), 6);
    QCOMPARE(static_cast<QPushButton *>(app.noticeButtons().first())->parentWidget(),
             app.findChildren<QWidget *>("notice").at(1)); // «note 2» came into view
    buttonOf(app, 0, u"✕"_qs)->click();
    QVERIFY(app.moreNoticesText().isEmpty());
    QCOMPARE(app.noticeTexts(), QStringList({"note 1", "note 3", "note 4"}));
}

void TestShell::countsTakeTheirForm_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("said");
    const QList<std::pair<int, const char *>> rows = {
        {0, "0 вопросов"},      {1, "1 вопрос"},     {2, "2 вопроса"},      {4, "4 вопроса"},
        {5, "5 вопросов"},      {11, "11 вопросов"}, {12, "12 вопросов"},   {14, "14 вопросов"},
        {21, "21 вопрос"},      {22, "22 вопроса"},  {111, "111 вопросов"}, {101, "101 вопрос"},
        {1012, "1012 вопросов"}};
    for (const auto &[n, said] : rows)
        QTest::addRow("%d", n) << n << QString::fromUtf8(said);
}

void TestShell::countsTakeTheirForm()
{
    QFETCH(int, n);
    QFETCH(QString, said);
    QCOMPARE(questionsCount(n), said);
}

QTEST_MAIN(TestShell)
#include "tst_shell.moc"
