// The card lists as a screen reader has them: the current card is the focused item, with its
// texts, only while its list has the focus; a list that loads, fails or is filtered says so.
#include "access_events.h"
#include "client_fixture.h"
#include "json_reference.h"
#include "kit/focus_ring.h"
#include "screen_helpers.h"
#include "screens/grades/grades_bar.h"
#include "screens/grades/grades_workbench.h"
#include "screens/home_page.h"
#include "screens/test_questions.h"
#include "screens/tests_page.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMenu>
#include <QPushButton>
#include <QTest>

namespace {

const QByteArray grades = R"([
  {"user":"Иванов Иван","class":"5А","testName":"Дроби","grade":"5"},
  {"user":"Петрова Анна","class":"5Б","testName":"Дроби","grade":"4"},
  {"user":"Сидоров Олег","class":"5А","testName":"Глаголы","grade":"3"},
  {"user":"Кузнецова Мария","class":"6В","testName":"Глаголы","grade":"5"},
  {"user":"Орлов Пётр","class":"6В","testName":"Дроби","grade":"2"}])";

const QByteArray tests = R"([
  {"tableName":"drobi","testName":"Дроби","author":"Иванова М.П.","class":"5А"},
  {"tableName":"glagoly","testName":"Глаголы","author":"Смирнов","class":"6В"},
  {"tableName":"zadachi","testName":"Задачи","author":"Орлова","class":"7"}])";

const QByteArray questions = R"([
  {"question":"Сколько будет 1/2 + 1/4?","type":"wr","score":"2","answers":"",
   "correctAnswer":"3/4","comparable":"","comparableTo":""},
  {"question":"Какая дробь больше?","type":"ch","score":"1","answers":"1/2, 1/3, 1/4",
   "correctAnswer":"1/2","comparable":"","comparableTo":""},
  {"question":"Сопоставьте","type":"co","score":"3","answers":"","correctAnswer":"1-б, 2-а",
   "comparable":"1/2, 1/4","comparableTo":"0,25, 0,5"}])";

enum class Screen { Grades, Tests, Questions };

// What a screen reader reads of the card of `row`.
QString cardName(CardList *list, int row)
{
    return list->cardAt(row).fullTexts().join(QStringLiteral(", "));
}

// The focus events about `list` or its items.
QList<AccessEvent> focusOn(const AccessEvents &events, const CardList *list)
{
    QList<AccessEvent> found;
    for (const AccessEvent &event : events.of(QAccessible::Focus))
        if (event.object == list)
            found << event;
    return found;
}

} // namespace

Q_DECLARE_METATYPE(Screen)

class TestAccessLists : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void currentCardIsTheFocusedItem_data();
    void currentCardIsTheFocusedItem();
    void listIsSilentWithoutTheFocus();
    void loadingAndFailuresAreAnnounced_data();
    void loadingAndFailuresAreAnnounced();
    void shownCountIsAnnouncedOnceSettled();
    void listShownAgainIsSaidWithItsNewCount();
    void searchClearButtonIsNamed();
    void filtersSayTheirChoice();
    void closedFilterSaysTheItemPicked_data();
    void cardMenuOpensOnItsFirstItem_data();
    void cardMenuOpensOnItsFirstItem();
    void closedFilterSaysTheItemPicked();

private:
    MyApp &openActive();
    // Opens `screen` and waits until its list has the focus; `page` is the screen.
    CardList *openList(Screen screen, ListScreen **page = nullptr);

    ClientFixture f;
    std::unique_ptr<MyApp> app_;
    bool down_ = false;
    QByteArray questionsReply_ = questions;
};

void TestAccessLists::initTestCase()
{
    QVERIFY(TestPki::instance().ok());
    // Qt's bridge switches accessibility on once it reaches the AT-SPI bus.
    QVERIFY2(QTest::qWaitFor([] { return QAccessible::isActive(); }, 10000),
             "accessibility is not active: run under tests/support/a11y-session");
}

void TestAccessLists::init()
{
    QVERIFY(f.start());
    down_ = false;
    questionsReply_ = questions;
    f.server->setHandler([this](const FixtureRequest &request) {
        if (down_) {
            FixtureResponse r = FixtureResponse::json("<html>502 Bad Gateway</html>", 502);
            r.contentType = "text/html";
            return r;
        }
        if (request.path == "/getGrades.php")
            return FixtureResponse::json(grades);
        if (request.path == "/get_top_data.php")
            return FixtureResponse::json(tests);
        if (request.path == "/getFullTestData.php")
            return FixtureResponse::json(questionsReply_);
        return FixtureResponse::json(R"({"ok":true})");
    });
}

void TestAccessLists::cleanup()
{
    app_.reset();
    f.stop();
}

MyApp &TestAccessLists::openActive()
{
    MyApp &app = openApp(app_, *f.logic, QSize(960, 720));
    app.activateWindow();
    if (!QTest::qWaitForWindowActive(&app))
        qWarning("the window did not become active");
    return app;
}

CardList *TestAccessLists::openList(Screen screen, ListScreen **page)
{
    MyApp &app = openActive();
    ListScreen *shown = topAs<HomePage>(app);
    if (screen != Screen::Grades) {
        app.push(new TestsPage(app));
        shown = topAs<TestsPage>(app);
    }
    if (screen == Screen::Questions) {
        if (!QTest::qWaitFor([&] { return !shown->listView()->isLoading(); }))
            return nullptr;
        static_cast<TestsPage *>(shown)->select(0);
        if (!QTest::qWaitFor([&] { return topAs<TestQuestions>(app) != nullptr; }))
            return nullptr;
        shown = topAs<TestQuestions>(app);
    }
    if (page)
        *page = shown;
    CardList *list = shown->listView()->list();
    if (!QTest::qWaitFor([&] { return QApplication::focusWidget() == list; }))
        return nullptr;
    // The grades are found and ordered a moment after they show.
    if (auto *home = qobject_cast<HomePage *>(shown);
        home && !QTest::qWaitFor([home] { return home->workbench()->isReady(); }))
        return nullptr;
    QTest::qWait(20); // what the list says once it has the focus
    return list;
}

void TestAccessLists::currentCardIsTheFocusedItem_data()
{
    QTest::addColumn<Screen>("screen");
    QTest::addColumn<QString>("hint"); // the item's description
    QTest::newRow("grades") << Screen::Grades << QString();
    QTest::newRow("tests") << Screen::Tests << u"Ctrl+D: копировать тест"_qs;
    QTest::newRow("questions") << Screen::Questions << u"Delete: удалить вопрос"_qs;
}

// Moving through a list tells of one focused item a key, the card now current, read whole.
void TestAccessLists::currentCardIsTheFocusedItem()
{
    QFETCH(Screen, screen);
    QFETCH(QString, hint);
    AccessEvents events;
    CardList *list = openList(screen);
    QVERIFY(list);
    QVERIFY(list->rowCount() >= 3);

    // Taking the focus, the list tells of its current card after itself, once: not again when
    // what it shows is only made ready to be searched.
    QList<AccessEvent> focus = focusOn(events, list);
    QVERIFY(!focus.isEmpty());
    QCOMPARE(focus.last().role, QAccessible::ListItem);
    QCOMPARE(focus.last().name, cardName(list, 0));
    QCOMPARE(std::count_if(focus.cbegin(), focus.cend(),
                           [](const AccessEvent &e) { return e.role == QAccessible::ListItem; }),
             1);

    const auto expectItem = [&](int key, int row) {
        events.clear();
        press(key);
        QCOMPARE(list->currentIndex().row(), row);
        const QList<AccessEvent> moved = focusOn(events, list);
        QCOMPARE(moved.size(), 1);
        const AccessEvent &item = moved.first();
        QVERIFY(item.child >= 0);
        QCOMPARE(item.role, QAccessible::ListItem);
        QCOMPARE(item.name, cardName(list, row));
        QCOMPARE(item.description, hint);
        QVERIFY(item.state.focused);
    };
    expectItem(Qt::Key_Down, 1);
    expectItem(Qt::Key_End, list->rowCount() - 1);
    expectItem(Qt::Key_Up, list->rowCount() - 2);
    expectItem(Qt::Key_Home, 0);
}

// Typing in the search or picking a class changes the list under it: the list says nothing of it
// until it has the focus again.
void TestAccessLists::listIsSilentWithoutTheFocus()
{
    AccessEvents events;
    CardList *list = openList(Screen::Grades);
    QVERIFY(list);
    auto *home = topAs<HomePage>(*app_);
    QVERIFY(QTest::qWaitFor([home] { return home->workbench()->isReady(); }));
    GradesBar *bar = home->workbench()->bar();
    press(Qt::Key_Down); // the list's place is not its first row

    events.clear();
    press(Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(QApplication::focusWidget(), bar->searchField());
    type(u"Ив"_qs);
    QCOMPARE(list->rowCount(), 1);
    bar->classBox()->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Down); // the first class
    QCOMPARE(bar->classBox()->currentText(), u"5А"_qs);
    bar->searchField()->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Backspace);
    press(Qt::Key_Backspace);
    QCOMPARE(list->rowCount(), 2);
    QTest::qWait(20);
    QCOMPARE(focusOn(events, list).size(), 0);

    // Return goes to what was found, which is read.
    press(Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), list);
    QTRY_VERIFY(!focusOn(events, list).isEmpty() && focusOn(events, list).last().child >= 0);
    QCOMPARE(focusOn(events, list).last().name, cardName(list, 0));
}

void TestAccessLists::loadingAndFailuresAreAnnounced_data()
{
    QTest::addColumn<Screen>("screen");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<QStringList>("announced");
    const QString badGateway = u"Сервер ответил ошибкой (502)"_qs;
    QTest::newRow("grades") << Screen::Grades << false << QStringList{u"Загрузка..."_qs};
    QTest::newRow("tests") << Screen::Tests << false << QStringList{u"Загрузка..."_qs};
    QTest::newRow("questions") << Screen::Questions << false << QStringList{u"Загрузка"_qs};
    QTest::newRow("grades failed")
        << Screen::Grades << true << QStringList{u"Загрузка..."_qs, badGateway};
    QTest::newRow("tests failed") << Screen::Tests << true
                                  << QStringList{u"Загрузка..."_qs, badGateway};
    QTest::newRow("questions failed")
        << Screen::Questions << true
        << QStringList{u"Загрузка"_qs, u"Something went wrong. Ответ сервера не читается"_qs};
}

// A list that starts loading says so; one that cannot be had says why, and «Повторить» carries
// the reason; pressed, the list says it is loading again.
void TestAccessLists::loadingAndFailuresAreAnnounced()
{
    QFETCH(Screen, screen);
    QFETCH(bool, fails);
    QFETCH(QStringList, announced);
    AccessEvents events;
    MyApp &app = openActive();
    ListScreen *page = topAs<HomePage>(app);
    if (screen != Screen::Grades) {
        QTRY_VERIFY(!page->listView()->isLoading());
        events.clear();
        down_ = fails && screen == Screen::Tests;
        app.push(new TestsPage(app));
        page = topAs<TestsPage>(app);
    } else {
        down_ = fails;
    }
    if (screen == Screen::Questions) {
        QTRY_VERIFY(!page->listView()->isLoading());
        if (fails)
            questionsReply_ = R"({"error":"no such test"})";
        events.clear();
        static_cast<TestsPage *>(page)->select(0);
        QTRY_VERIFY(topAs<TestQuestions>(app));
        page = topAs<TestQuestions>(app);
    }
    LoadingList *view = page->listView();
    if (fails) {
        QTRY_VERIFY(!view->failureText().isEmpty());
        QTRY_COMPARE(events.announced(), announced);
        QCOMPARE(view->retryButton()->accessibleDescription(), view->failureText() + ". F5");
        QWidget *retry = view->retryButton();
        QCOMPARE(QApplication::focusWidget(), retry);
        // With the keyboard in use, «Повторить» given the focus has the focus mark.
        press(Qt::Key_Shift);
        retry->update();
        QTest::qWait(50);
        const QImage drawn = retry->grab().toImage();
        QCOMPARE(QColor(drawn.pixel(drawn.width() / 2, 1)), focusColour);
        events.clear();
        press(Qt::Key_Return); // «Повторить»
        // While the list loads again the focus stays in it, not on the next button of the page;
        // failing again, «Повторить» has it again.
        QVERIFY(view->isAncestorOf(QApplication::focusWidget()));
        QTRY_COMPARE(events.announced().value(0), announced.first());
        QTRY_COMPARE(QApplication::focusWidget(), retry);
    } else {
        QTRY_VERIFY(!view->isLoading());
        QTest::qWait(20);
        QCOMPARE(events.announced(), announced);
    }
}

// «Показано N из M» is said once the search has settled, not at every key, and only when it
// has changed.
void TestAccessLists::shownCountIsAnnouncedOnceSettled()
{
    AccessEvents events;
    CardList *list = openList(Screen::Grades);
    QVERIFY(list);
    auto *home = topAs<HomePage>(*app_);
    QVERIFY(QTest::qWaitFor([home] { return home->workbench()->isReady(); }));
    GradesBar *bar = home->workbench()->bar();
    QTest::qWait(GradesBar::countSettleMs + 100);
    QCOMPARE(events.announced(), QStringList{u"Загрузка..."_qs}); // not the first count

    events.clear();
    bar->searchField()->setFocus(Qt::ShortcutFocusReason);
    type(u"Ив"_qs);
    QCOMPARE(bar->countLabel()->text(), u"Показано 1 из 5"_qs);
    QCOMPARE(events.announced(), QStringList());
    QTRY_COMPARE(events.announced(), QStringList{u"Показано 1 из 5"_qs});

    // Typed on and taken back before it settles: the count is the one said last.
    events.clear();
    type(u"щ"_qs);
    QCOMPARE(bar->countLabel()->text(), u"Показано 0 из 5"_qs);
    press(Qt::Key_Backspace);
    QTest::qWait(2 * GradesBar::countSettleMs);
    QCOMPARE(events.announced(), QStringList());

    press(Qt::Key_Escape); // empties the search
    QTRY_COMPARE(events.announced(), QStringList{u"Показано 5 из 5"_qs});
    QTest::qWait(GradesBar::countSettleMs + 100);
    QCOMPARE(events.announced().size(), 1);
}

// The search's clear button is named, and is the one that clears it.
void TestAccessLists::searchClearButtonIsNamed()
{
    AccessEvents events;
    CardList *list = openList(Screen::Grades);
    QVERIFY(list);
    auto *home = topAs<HomePage>(*app_);
    GradesBar *bar = home->workbench()->bar();
    QVERIFY(bar);
    bar->searchField()->setFocus(Qt::ShortcutFocusReason);
    type(u"Ив"_qs);
    QAccessibleInterface *search = QAccessible::queryAccessibleInterface(bar->searchField());
    QVERIFY(search);
    QAccessibleInterface *clear = nullptr;
    for (int i = 0; i < search->childCount(); ++i)
        if (QAccessibleInterface *child = search->child(i);
            child && child->role() == QAccessible::PushButton && !child->state().invisible)
            clear = child;
    QVERIFY(clear);
    QCOMPARE(clear->text(QAccessible::Name), u"Очистить поиск"_qs);
    QVERIFY(clear->actionInterface());
    clear->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTRY_VERIFY(bar->searchField()->text().isEmpty());
}

// The filters and the order are heard by their labels, with the item chosen as their value:
// Orca reads a drop-down's value from its text, as Qt gives it no selection to report.
void TestAccessLists::filtersSayTheirChoice()
{
    AccessEvents events;
    QVERIFY(openList(Screen::Grades));
    auto *home = topAs<HomePage>(*app_);
    QVERIFY(QTest::qWaitFor([home] { return home->workbench()->isReady(); }));
    GradesBar *bar = home->workbench()->bar();
    bar->classBox()->setCurrentIndex(1);
    const QList<std::pair<QComboBox *, QString>> boxes{{bar->classBox(), u"Класс"_qs},
                                                       {bar->testBox(), u"Тест"_qs},
                                                       {bar->orderBox(), u"Порядок"_qs}};
    for (const auto &[box, label] : boxes) {
        QAccessibleInterface *access = QAccessible::queryAccessibleInterface(box);
        QVERIFY(access);
        QCOMPARE(access->role(), QAccessible::ComboBox);
        QCOMPARE(access->text(QAccessible::Name), label);
        QAccessibleTextInterface *text = access->textInterface();
        QVERIFY2(text, qPrintable(label));
        QCOMPARE(text->text(0, text->characterCount()), box->currentText());
    }
}

// A tests page shown again (Back from the page above it) reads its list again; the list, which had
// the focus back with the count it showed before, is focused again once the new rows are in, so
// that a screen reader's "list with N items" says the count shown.
void TestAccessLists::listShownAgainIsSaidWithItsNewCount()
{
    CardList *list = openList(Screen::Tests);
    QVERIFY(list);
    QCOMPARE(list->rowCount(), 3);
    app_->push(new QWidget);
    QByteArray more = tests;
    more.insert(more.lastIndexOf(']'),
                R"(,{"tableName":"novyi","testName":"Новый","author":"Орлова","class":"7"})");
    f.server->setHandler([&more](const FixtureRequest &request) {
        return FixtureResponse::json(request.path == "/get_top_data.php" ? more : QByteArray("[]"));
    });
    AccessEvents events;
    app_->pop();
    QCOMPARE(QApplication::focusWidget(), list);
    events.clear(); // said with the count before
    QTRY_COMPARE(list->rowCount(), 4);
    QCOMPARE(QApplication::focusWidget(), list);
    const QList<AccessEvent> focused = events.of(QAccessible::Focus);
    QVERIFY(std::any_of(focused.begin(), focused.end(), [list](const AccessEvent &event) {
        // The list itself, not only its current item: said with its count.
        return event.object == list && event.child < 0;
    }));
    QCOMPARE(QAccessible::queryAccessibleInterface(list)->childCount(), 4);
}

void TestAccessLists::closedFilterSaysTheItemPicked_data()
{
    QTest::addColumn<int>("box"); // 0: class, 1: test, 2: order
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("said"); // the item picked is said
    QTest::newRow("class, Down") << 0 << int(Qt::Key_Down) << true;
    QTest::newRow("test, End") << 1 << int(Qt::Key_End) << true;
    QTest::newRow("order, Down") << 2 << int(Qt::Key_Down) << true;
    QTest::newRow("order, Up on the first: nothing picked") << 2 << int(Qt::Key_Up) << false;
}

void TestAccessLists::closedFilterSaysTheItemPicked()
{
    QFETCH(int, box);
    QFETCH(int, key);
    QFETCH(bool, said);
    QVERIFY(openList(Screen::Grades));
    GradesBar *bar = topAs<HomePage>(*app_)->workbench()->bar();
    QComboBox *choice = QList<QComboBox *>{bar->classBox(), bar->testBox(), bar->orderBox()}[box];
    choice->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), choice);
    const QString before = choice->currentText();
    AccessEvents events;
    press(key);
    QCOMPARE(choice->currentText() != before, said);
    QTest::qWait(50);
    const QStringList told = events.announced().filter(choice->currentText());
    QCOMPARE(told, said ? QStringList{choice->currentText()} : QStringList{});
}

void TestAccessLists::cardMenuOpensOnItsFirstItem_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::newRow("Shift+F10") << int(Qt::Key_F10) << Qt::KeyboardModifiers(Qt::ShiftModifier);
    QTest::newRow("the menu key") << int(Qt::Key_Menu) << Qt::KeyboardModifiers();
}

// Opened by a key, the card's menu has its first item active, and a screen reader is told it
// has the focus.
void TestAccessLists::cardMenuOpensOnItsFirstItem()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    CardList *list = openList(Screen::Tests);
    QVERIFY(list);
    AccessEvents events;
    if (key == Qt::Key_Menu) {
        // What Qt makes of the menu key on the list with the focus.
        QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(10, 10),
                                  list->mapToGlobal(QPoint(10, 10)));
        QApplication::sendEvent(list, &menuKey);
    } else {
        press(key, modifiers);
    }
    QMenu *menu = list->menu();
    QVERIFY(menu);
    QTRY_VERIFY(menu->isVisible());
    QCOMPARE(menu->activeAction(), menu->actions().constFirst());
    QList<AccessEvent> focus;
    for (const AccessEvent &event : events.of(QAccessible::Focus))
        if (event.object == menu && event.child >= 0)
            focus << event;
    QVERIFY(!focus.isEmpty());
    QCOMPARE(focus.last().name, u"Открыть"_qs);
    press(Qt::Key_Escape);
    QTRY_VERIFY(!menu || !menu->isVisible());
}

QTEST_MAIN(TestAccessLists)
#include "tst_access_lists.moc"
