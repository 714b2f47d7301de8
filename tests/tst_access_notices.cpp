// What a screen reader is told of status changes, notices and the statistics panel: through
// QAccessible, as Qt's AT-SPI bridge passes it on (it drops QAccessible::Alert; Orca speaks a
// notification shown), and the keys that keep a notice and leave the statistics.
#include "access_events.h"
#include "client_fixture.h"
#include "kit/announce.h"
#include "kit/focus_ring.h"
#include "screen_helpers.h"
#include "screens/grades/grades_workbench.h"
#include "screens/grades/statistics_panel.h"
#include "screens/list/card_list.h"
#include "screens/test_questions.h"

#include <QAbstractButton>
#include <QApplication>
#include <QChartView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

namespace {

QAccessibleInterface *accessible(QObject *object)
{
    return QAccessible::queryAccessibleInterface(object);
}

// The roles from `object` up to its window, its own first.
QList<QAccessible::Role> rolesUp(QObject *object)
{
    QList<QAccessible::Role> roles;
    for (QAccessibleInterface *at = accessible(object);
         at && at->role() != QAccessible::Application; at = at->parent())
        roles << at->role();
    return roles;
}

// How many of `object` and its ancestors below the window a screen reader is told are a
// window's frame (AT-SPI's "frame": Qt's Border and Window).
qsizetype framesBelowWindow(QObject *object)
{
    QList<QAccessible::Role> roles = rolesUp(object);
    roles.removeLast(); // the window
    return roles.count(QAccessible::Border) + roles.count(QAccessible::Window);
}

// A page with an input that has the focus.
struct Page : QWidget
{
    Page()
    {
        input = new QLineEdit(this);
        auto *column = new QVBoxLayout(this);
        column->addWidget(input);
    }
    QLineEdit *input;
};

QPushButton *noticeButton(const MyApp &app, const QString &name)
{
    for (QWidget *button : app.noticeButtons())
        if (accessible(button)->text(QAccessible::Name) == name)
            return static_cast<QPushButton *>(button);
    return nullptr;
}

// Grades whose mean is 4,25: two 5s, a 4 and a 3, and one without a grade.
const QByteArray grades = R"([
  {"user":"Ёлкина Алёна","class":"5А","testName":"Дроби","grade":"5"},
  {"user":"Иванов Пётр","class":"5А","testName":"Дроби","grade":"4"},
  {"user":"Сидоров","class":"5Б","testName":"Дроби","grade":"5"},
  {"user":"Петров","class":"5Б","testName":"Дроби","grade":"3"},
  {"user":"Новиков","class":"5Б","testName":"Дроби","grade":null}
])";

} // namespace

class TestAccessNotices : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void announceSaysOnceAndLeavesTheFocus();
    void noticesAreSaidOnce_data();
    void noticesAreSaidOnce();
    void noConnectionIsSaid();
    void noticeStaysWhileTheFocusOrPointerIsIn_data();
    void noticeStaysWhileTheFocusOrPointerIsIn();
    void f6ReachesTheNotices();
    void statisticsAreAGroupTabLeaves();
    void outcomesAreSaid_data();
    void aNoticeGoneAtOnceKeepsItsName();
    void outcomesAreSaid();

private:
    void openWindow();

    AppLogic logic{ServerConfig::make("localhost:1", {})};
    std::unique_ptr<MyApp> app_;
    Page *page_ = nullptr;
    int briefMs_ = MyApp::briefNoticeMs;
};

void TestAccessNotices::initTestCase()
{
    QVERIFY(TestPki::instance().ok());
}

void TestAccessNotices::init()
{
    briefMs_ = MyApp::briefNoticeMs;
}

void TestAccessNotices::cleanup()
{
    app_.reset();
    MyApp::briefNoticeMs = briefMs_;
}

void TestAccessNotices::openWindow()
{
    app_ = std::make_unique<MyApp>(logic);
    app_->resize(900, 600);
    page_ = new Page;
    app_->push(page_);
    app_->show();
    app_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(app_.get()));
    page_->input->setFocus();
}

// Said once per call, in order, as a notification in a status bar (Orca then leaves out the word
// "notification"); the focus stays; nothing is said for a window not shown.
void TestAccessNotices::announceSaysOnceAndLeavesTheFocus()
{
    AccessEvents events;
    QVERIFY(events.active());
    openWindow();
    events.clear();
    announce(page_->input, u"Показано 5 из 9"_qs);
    announce(page_->input, u"Показано 2 из 9"_qs);
    QCOMPARE(events.announced(), (QStringList{u"Показано 5 из 9"_qs, u"Показано 2 из 9"_qs}));
    QCOMPARE(QApplication::focusWidget(), page_->input);
    QVERIFY(events.of(QAccessible::Focus).isEmpty());
    const AccessEvent said = events.of(QAccessible::ObjectShow).last();
    QVERIFY(said.object);
    QCOMPARE(rolesUp(said.object).mid(0, 2),
             (QList<QAccessible::Role>{QAccessible::Notification, QAccessible::StatusBar}));

    events.clear();
    QWidget hidden;
    auto *child = new QLineEdit(&hidden);
    announce(child, u"Загрузка"_qs);
    QVERIFY(events.announced().isEmpty());
}

void TestAccessNotices::noticesAreSaidOnce_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<QString>("description");
    QTest::newRow("an undo") << u"Вопрос удалён в тесте «Дроби»"_qs << QStringList{u"Отменить"_qs}
                             << u"Отменить (F6)"_qs;
    QTest::newRow("a failed send")
        << u"Не удалось отправить вопрос в тесте «Дроби»\nНет связи с сервером"_qs
        << QStringList{u"Повторить"_qs, u"Изменить"_qs} << u"Повторить, Изменить (F6)"_qs;
    QTest::newRow("brief") << u"Нет связи с сервером"_qs << QStringList{} << QString();
}

// A notice is a notification, not a window's frame: said once as it appears, with what can be
// done with it; its buttons are named, and a button given the focus is said with its name.
void TestAccessNotices::noticesAreSaidOnce()
{
    QFETCH(QString, text);
    QFETCH(QStringList, actions);
    QFETCH(QString, description);
    AccessEvents events;
    openWindow();
    events.clear();
    QList<MyApp::NoticeAction> noticeActions;
    for (const QString &action : actions)
        noticeActions.append({action, [] {}});
    QWidget *notice = app_->showNotice(text, noticeActions);
    QCOMPARE(events.announced(), QStringList{text});
    QCOMPARE(QApplication::focusWidget(), page_->input);

    QAccessibleInterface *about = accessible(notice);
    QCOMPARE(about->role(), QAccessible::Notification);
    QCOMPARE(about->text(QAccessible::Description), description);
    QCOMPARE(framesBelowWindow(notice), 0);

    QStringList named;
    for (QWidget *button : app_->noticeButtons())
        named << accessible(button)->text(QAccessible::Name);
    QCOMPARE(named, actions + QStringList{u"Закрыть"_qs});
    events.clear();
    app_->noticeButtons().first()->setFocus(Qt::TabFocusReason);
    const QList<AccessEvent> focused = events.of(QAccessible::Focus);
    QCOMPARE(focused.size(), 1);
    QCOMPARE(focused[0].role, QAccessible::PushButton);
    QCOMPARE(focused[0].name, named.first());
    // A new text (the progress of a long save) is not said again.
    events.clear();
    app_->setNoticeText(notice, text + u" 50%"_qs);
    QVERIFY(events.announced().isEmpty());
}

// A reload that finds no server: «Нет связи с сервером» is said once, and the focus stays in the
// list.
void TestAccessNotices::noConnectionIsSaid()
{
    ClientFixture f;
    QVERIFY(f.start());
    bool reachable = true;
    f.server->setHandler([&reachable](const FixtureRequest &) {
        FixtureResponse response = FixtureResponse::json(grades);
        if (!reachable)
            response.fault = FixtureResponse::Fault::ResetBeforeHeaders;
        return response;
    });
    AccessEvents events;
    HomePage *home = openHome(app_, *f.logic);
    app_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(app_.get()));
    CardList *list = home->workbench()->view()->list();
    QTRY_VERIFY(list && list->rowCount() == 5);
    list->setFocus();
    events.clear();
    reachable = false;
    press(Qt::Key_F5);
    QTRY_COMPARE(app_->noticeTexts(), QStringList{u"Нет связи с сервером"_qs});
    QCOMPARE(events.announced().count(u"Нет связи с сервером"_qs), 1);
    QCOMPARE(QApplication::focusWidget(), list);
    app_.reset();
    f.stop();
}

void TestAccessNotices::noticeStaysWhileTheFocusOrPointerIsIn_data()
{
    QTest::addColumn<bool>("byPointer"); // or else the keyboard's focus
    QTest::newRow("focus") << false;
    QTest::newRow("pointer") << true;
}

// A notice that goes by itself stays while the pointer is over it or the keyboard's focus is in
// it (WCAG 2.2.1), and goes after its time once they left: never for minutes over the page.
void TestAccessNotices::noticeStaysWhileTheFocusOrPointerIsIn()
{
    QFETCH(bool, byPointer);
    MyApp::briefNoticeMs = 150;
    openWindow();
    QWidget *notice = app_->showNotice(u"Нет связи с сервером"_qs);
    if (byPointer)
        QTest::mouseMove(notice, notice->rect().center());
    else
        QTest::keyClick(page_->input, Qt::Key_F6);
    QTest::qWait(4 * MyApp::briefNoticeMs);
    QCOMPARE(app_->noticeTexts(), QStringList{u"Нет связи с сервером"_qs});
    if (byPointer) {
        QTest::mouseMove(page_->input, QPoint(5, 5));
    } else {
        QCOMPARE(QApplication::focusWidget(), app_->noticeButtons().first());
        page_->input->setFocus();
    }
    QTRY_VERIFY(app_->noticeTexts().isEmpty());
}

// F6 goes to the newest notice, again to the one above it and round; Escape closes the notice and
// the focus goes back where it was.
void TestAccessNotices::f6ReachesTheNotices()
{
    openWindow();
    QTest::keyClick(page_->input, Qt::Key_F6); // none: nothing moves
    QCOMPARE(QApplication::focusWidget(), page_->input);
    app_->showNotice(u"Вопрос удалён в тесте «Дроби»"_qs, u"Отменить"_qs, [] {});
    app_->showNotice(u"Не удалось добавить тест «Дроби»"_qs, u"Повторить"_qs, [] {});
    const QList<QWidget *> stops{noticeButton(*app_, u"Повторить"_qs),
                                 noticeButton(*app_, u"Отменить"_qs),
                                 noticeButton(*app_, u"Повторить"_qs)};
    for (QWidget *stop : stops) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6);
        QCOMPARE(QApplication::focusWidget(), stop);
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QCOMPARE(app_->noticeTexts(), QStringList{u"Вопрос удалён в тесте «Дроби»"_qs});
    QCOMPARE(QApplication::focusWidget(), page_->input);
}

// The statistics are a group named «Статистика» whose description is the summary; the chart has
// the counts per mark and the mean as its text; Tab goes chart, table, list and Shift+Tab back,
// never through the table's cells; Escape in the table goes on to the page.
void TestAccessNotices::statisticsAreAGroupTabLeaves()
{
    ClientFixture f;
    QVERIFY(f.start());
    f.server->setHandler([](const FixtureRequest &) { return FixtureResponse::json(grades); });
    HomePage *home = openHome(app_, *f.logic);
    app_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(app_.get()));
    GradesWorkbench *workbench = home->workbench();
    QTRY_VERIFY(workbench->view()->list() && workbench->view()->list()->rowCount() == 5);
    press(Qt::Key_I, Qt::ControlModifier);
    StatisticsView *panel = workbench->statisticsPanel();
    QVERIFY(panel && panel->isVisible());
    auto *chart = panel->findChild<QChartView *>();
    auto *table = panel->findChild<QTableWidget *>();
    QVERIFY(chart && table);

    QAccessibleInterface *group = accessible(panel);
    QCOMPARE(group->role(), QAccessible::Grouping);
    QCOMPARE(group->text(QAccessible::Name), u"Статистика"_qs);
    QTRY_COMPARE(group->text(QAccessible::Description),
                 u"Результатов: 5 · средняя оценка: 4,25 · без оценки: 1"_qs);
    QCOMPARE(framesBelowWindow(table), 0);
    QAccessibleInterface *picture = accessible(chart);
    QCOMPARE(picture->role(), QAccessible::Chart);
    QCOMPARE(picture->text(QAccessible::Name), u"Диаграмма оценок"_qs);
    QCOMPARE(picture->text(QAccessible::Description),
             u"Оценки: 2 — 0, 3 — 1, 4 — 1, 5 — 2, другие — 0, без оценки — 1. "
             u"Средняя оценка: 4,25"_qs);

    CardList *list = workbench->view()->list();
    chart->setFocus(Qt::TabFocusReason);
    const QList<QWidget *> forth{table, list};
    for (QWidget *next : forth) {
        press(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
    }
    const QList<QWidget *> back{table, chart};
    for (QWidget *next : back) {
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), next);
    }
    // The chart with the focus has its mark.
    QTest::qWait(50);
    const QImage drawn = chart->grab().toImage();
    QCOMPARE(QColor(drawn.pixel(drawn.width() / 2, 0)), focusColour);
    press(Qt::Key_Tab);
    const QModelIndex cell = table->currentIndex();
    press(Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(table->currentIndex(), cell);

    // Escape is not kept by the table: it reaches the page, as from the list.
    struct EscapeSeen : QObject
    {
        bool seen = false;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::KeyPress &&
                static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape)
                seen = true;
            return false;
        }
    } escape;
    home->installEventFilter(&escape);
    table->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Escape);
    QVERIFY(escape.seen);
    app_.reset();
    f.stop();
}

void TestAccessNotices::outcomesAreSaid_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("said");
    QTest::newRow("statistics shown") << "show" << u"Статистика показана"_qs;
    QTest::newRow("statistics hidden") << "hide" << u"Статистика скрыта"_qs;
    QTest::newRow("print finished") << "print" << u"Оценки отправлены на печать"_qs;
    QTest::newRow("a retry that succeeded") << "retry" << u"Вопрос сохранён"_qs;
    QTest::newRow("an undo carried out") << "undo" << u"Вопрос возвращён"_qs;
}

// What changed without the focus moving, or with nothing else on the screen to tell it.
void TestAccessNotices::outcomesAreSaid()
{
    QFETCH(QString, what);
    QFETCH(QString, said);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    ClientFixture f;
    QVERIFY(f.start());
    QJsonArray questions = QJsonDocument::fromJson(R"([{"question":"Сколько будет 2+2?",
        "type":"wr","score":"1","answers":"","correctAnswer":"4","comparable":"",
        "comparableTo":""}])")
                               .array();
    bool refuse = what == "retry"; // postQuestion answers 500
    f.server->setHandler([&](const FixtureRequest &request) {
        const wire::FormFields fields = wire::decodeForm(request.body).value_or(wire::FormFields{});
        QJsonObject record;
        for (const auto &[field, text] : fields)
            if (field != u"tableName"_qs)
                record.insert(field, text);
        if (request.path == "/getGrades.php")
            return FixtureResponse::json(grades);
        if (request.path == "/getFullTestData.php")
            return FixtureResponse::json(QJsonDocument(questions).toJson());
        if (request.path == "/postQuestion.php") {
            if (refuse)
                return FixtureResponse::json(R"({"error":"busy"})", 500);
            questions.append(record);
        }
        if (request.path == "/removeQuestion.php")
            for (qsizetype i = questions.size() - 1; i >= 0; --i)
                if (questions[i][u"question"_qs] == record[u"question"_qs])
                    questions.removeAt(i);
        return FixtureResponse::json(R"({"ok":true})");
    });
    HomePage *home = openHome(app_, *f.logic);
    app_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(app_.get()));
    GradesWorkbench *workbench = home->workbench();
    QTRY_VERIFY(workbench->view()->list() && workbench->view()->list()->rowCount() == 5);
    f.logic->setCurrentTestData("drobi", u"Дроби"_qs);
    const auto click = [this](const QString &name) {
        QPushButton *button = nullptr;
        QTRY_VERIFY((button = noticeButton(*app_, name)));
        button->click();
    };

    std::unique_ptr<AccessEvents> events;
    if (what == "show" || what == "hide") {
        if (what == "hide")
            press(Qt::Key_I, Qt::ControlModifier);
        events = std::make_unique<AccessEvents>();
        press(Qt::Key_I, Qt::ControlModifier);
    } else if (what == "print") {
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
        workbench->printShown();
        QPrintDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = qobject_cast<QPrintDialog *>(QApplication::activeModalWidget())));
        events = std::make_unique<AccessEvents>();
        // Printed to a file: the printer a test machine has.
        dialog->printer()->setOutputFileName(dir.filePath(u"оценки.pdf"_qs));
        dialog->accept();
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, false);
    } else if (what == "retry") {
        f.logic->postQuestion(QuestionDraft{.question = u"Сколько будет 3+3?"_qs,
                                            .type = u"wr"_qs,
                                            .answers = {},
                                            .correctAnswer = u"6"_qs,
                                            .comparable = {},
                                            .comparableTo = {},
                                            .score = u"1"_qs});
        QTRY_VERIFY(noticeButton(*app_, u"Повторить"_qs));
        refuse = false;
        events = std::make_unique<AccessEvents>();
        click(u"Повторить"_qs);
    } else {
        auto *page = new TestQuestions(*app_);
        app_->push(page);
        f.logic->getFullTestData("drobi", page, nullptr);
        QTRY_COMPARE(page->listView()->list()->rowCount(), 1);
        page->deleteAt(0);
        QTRY_VERIFY(noticeButton(*app_, u"Отменить"_qs));
        QTRY_VERIFY(questions.isEmpty());
        events = std::make_unique<AccessEvents>();
        click(u"Отменить"_qs);
        QTRY_COMPARE(questions.size(), 1);
    }
    QTRY_VERIFY_WITH_TIMEOUT(events->announced().contains(said), 10000);
    QTest::qWait(100);
    QCOMPARE(events->announced().count(said), 1);
    events.reset();
    app_.reset();
    f.stop();
}

// A notice closed as soon as it is shown (a progress that ended at once) has been announced:
// the screen reader, taking the event up a moment later, still reads its text.
void TestAccessNotices::aNoticeGoneAtOnceKeepsItsName()
{
    openWindow();
    AccessEvents events;
    const QString text = u"Добавлено 0 из 1"_qs;
    app_->closeNotice(app_->showNotice(
        text, u"Отменить"_qs, [] {}, 0));
    QTest::qWait(100); // what was to be deleted is
    QList<AccessEvent> shown;
    for (const AccessEvent &event : events.of(QAccessible::ObjectShow))
        if (event.role == QAccessible::Notification && event.name == text)
            shown << event;
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown[0].object, "the notification is gone before it could be read");
    QAccessibleInterface *notice = accessible(shown[0].object);
    QVERIFY(notice);
    QCOMPARE(notice->text(QAccessible::Name), text);
    QVERIFY(app_->noticeTexts().isEmpty());
    QVERIFY(app_->noticeButtons().isEmpty());
}

QTEST_MAIN(TestAccessNotices)
#include "tst_access_notices.moc"
