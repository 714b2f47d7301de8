// The navigation stack and the shared frame of the screens.
#include "core/bloc.h"
#include "core/helper.h"
#include "core/shell.h"

#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QToolButton>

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

QTEST_MAIN(TestShell)
#include "tst_shell.moc"
