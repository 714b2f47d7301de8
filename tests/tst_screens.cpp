// The five screens and their cards, driven as a teacher would, against a fixture server.
// With TESTADMIN_SCREENSHOTS=<folder> set, each screen with data is also saved as a PNG.
#include "client_fixture.h"
#include "core/wire.h"
#include "screen_helpers.h"
#include "screens/add_question.h"
#include "screens/add_test.h"
#include "screens/client.h"
#include "screens/home_page.h"
#include "screens/test_questions.h"
#include "screens/tests_page.h"
#include "screens/widgets.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QComboBox>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace {

const QByteArray grades = R"([
  {"user":"Иванов Иван","class":"5А","testName":"Дроби","grade":"5"},
  {"user":"Петрова Анна","class":"5Б","testName":"Дроби"},
  {"user":"Сидоров","class":7,"testName":"Дроби","grade":"3"},
  "not a record",
  {"user":null,"class":"6В","testName":"Глаголы","grade":"4"}])";

const QByteArray tests = R"([
  {"tableName":"drobi","testName":"Дроби","author":"Иванова М.П.","class":"5А",
   "score_for_2":"1","score_for_3":"2","score_for_4":"3","score_for_5":"4"},
  {"tableName":"glagoly","testName":"Глаголы","author":"Смирнов","class":"6В"},
  {"testName":"Без идентификатора","author":"Никто","class":"7"}])";

const QByteArray questions = R"([
  {"question":"Сколько будет 1/2 + 1/4?","type":"wr","score":"2","answers":"",
   "correctAnswer":"3/4","comparable":"","comparableTo":""},
  {"question":"Какая дробь больше?","type":"ch","score":"1","answers":"1/2, 1/3, 1/4",
   "correctAnswer":"1/2","comparable":"","comparableTo":""},
  {"question":"Сопоставьте","type":"co","score":"3","answers":"","correctAnswer":"1-б, 2-а",
   "comparable":"1/2, 1/4","comparableTo":"0,25, 0,5"}])";

} // namespace

class TestScreens : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void gradeCardTexts();
    void testCardTapAnywhere();
    void questionCardPerType_data();
    void questionCardPerType();
    void cardsFollowTheWindow();
    void cardColourReadsWithBlackText();
    void lazyListBuildsOnlyRowsInView();

    void gradesScreen();
    void gradesScreenFailure();
    void testsScreenAndSelection();
    void selectionFailureStays();
    void addTestReopensTestsScreen();
    void questionsScreenFollowsTheFeed();
    void emptyTestShowsEmptyList();
    void addQuestionValidation_data();
    void addQuestionValidation();
    void addQuestionSendsValues();
    void failedSendShowsNoticeAndRetries();
    void escapeGoesBack();
    void startShowsTheWindowThenTheGrades();

private:
    void screenshot(const QString &name);
    QList<FixtureRequest> requestsTo(const QByteArray &path) const;

    ClientFixture f;
    std::unique_ptr<MyApp> app_;
    QByteArray questionsReply = questions;
};

void TestScreens::initTestCase()
{
    QVERIFY(TestPki::instance().ok());
}

void TestScreens::init()
{
    QVERIFY(f.start());
    questionsReply = questions;
    f.server->setHandler([this](const FixtureRequest &request) {
        if (request.path == "/getGrades.php")
            return FixtureResponse::json(grades);
        if (request.path == "/get_top_data.php")
            return FixtureResponse::json(tests);
        if (request.path == "/getFullTestData.php")
            return FixtureResponse::json(questionsReply);
        return FixtureResponse::json(R"({"ok":true})");
    });
}

void TestScreens::cleanup()
{
    app_.reset();
    f.stop();
}

void TestScreens::screenshot(const QString &name)
{
    const QString folder = qEnvironmentVariable("TESTADMIN_SCREENSHOTS");
    if (folder.isEmpty() || !app_)
        return;
    QDir().mkpath(folder);
    QTest::qWait(50);
    app_->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

QList<FixtureRequest> TestScreens::requestsTo(const QByteArray &path) const
{
    QList<FixtureRequest> matching;
    for (const FixtureRequest &request : f.server->requests())
        if (request.path == path)
            matching << request;
    return matching;
}

// --- cards ---------------------------------------------------------------------------------

void TestScreens::gradeCardTexts()
{
    QWidget window;
    window.resize(1000, 600);
    std::unique_ptr<QWidget> card(gradeCard(u"5А"_qs, &window, "4", u"Дроби"_qs, u"Иванов"_qs));
    QCOMPARE(textsOf(card.get()),
             (QStringList{u"Иванов"_qs, u"Тест: Дроби"_qs, u"Оценка: 4"_qs, u"Класс 5А"_qs}));
    QCOMPARE(listText({"a", "b"}), "[a, b]");
    QCOMPARE(listText({""}), "[]");
}

void TestScreens::testCardTapAnywhere()
{
    QWidget window;
    window.resize(1000, 600);
    int taps = 0;
    std::unique_ptr<QWidget> card(testCard(
        "A", "7", &window, [&taps] { ++taps; }, "T"));
    QCOMPARE(textsOf(card.get()), (QStringList{u"Тест: T"_qs, u"Автор: A"_qs, u"Класс 7"_qs}));
    card->show();
    QTest::mouseClick(card.get(), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseClick(card.get(), Qt::LeftButton, {},
                      QPoint(card->width() - 3, card->height() / 2));
    QCOMPARE(taps, 2);
}

void TestScreens::questionCardPerType_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QStringList>("questionArea");
    QTest::addColumn<QStringList>("detailsArea");
    QTest::newRow("wr") << "wr" << QStringList{"Q", u"Тип: произвольный ответ"_qs}
                        << QStringList{u"Варианты: []"_qs, u"Верный ответ: [4]"_qs};
    QTest::newRow("ch") << "ch" << QStringList{"Q", u"Тип: выбрать ответ"_qs}
                        << QStringList{u"Варианты: []"_qs, u"Верный ответ: [4]"_qs};
    QTest::newRow("co") << "co" << QStringList{"Q", u"Тип: сопоставление"_qs}
                        << QStringList{u"Сопоставимое: [a, b]"_qs, u"Сопоставляемое: [1, , 2]"_qs,
                                       u"Верная последовательность: [4]"_qs};
    QTest::newRow("unknown code") << "xx" << QStringList{"Q"} << QStringList{};
}

void TestScreens::questionCardPerType()
{
    QFETCH(QString, type);
    QFETCH(QStringList, questionArea);
    QFETCH(QStringList, detailsArea);
    QWidget window;
    window.resize(1000, 600);
    int deletes = 0;
    std::unique_ptr<QWidget> card(questionCard(
        {""}, {"a", "b"}, {"1", "", "2"}, &window, {"4"}, [&deletes] { ++deletes; }, "Q", "3",
        type));
    QCOMPARE(textsOf(card->findChild<QWidget *>("questionArea")), questionArea);
    QCOMPARE(textsOf(card->findChild<QWidget *>("detailsArea")), detailsArea);
    QCOMPARE(textsOf(card->findChild<QWidget *>("scoreArea")), QStringList{u"Балл: 3"_qs});
    card->findChild<QToolButton *>("delete")->click();
    QCOMPARE(deletes, 1);
    // Areas share the width 4 : 4 : 1 after the 3 % gap.
    card->show();
    QCoreApplication::processEvents();
    const int question = card->findChild<QWidget *>("questionArea")->width();
    const int details = card->findChild<QWidget *>("detailsArea")->width();
    const int score = card->findChild<QWidget *>("scoreArea")->width();
    QVERIFY2(qAbs(question - details) <= 1,
             qPrintable(QString("%1 %2").arg(question).arg(details)));
    QVERIFY2(qAbs(question - 4 * score) <= 4,
             qPrintable(QString("%1 %2").arg(question).arg(score)));
    QCOMPARE(question + details + score + 30 + 2 * 13, card->width());
}

void TestScreens::cardsFollowTheWindow()
{
    QWidget window;
    window.resize(1000, 600);
    std::unique_ptr<QWidget> before(gradeCard("a", &window, "b", "c", "d"));
    QCOMPARE(before->size(), QSize(800, 60));

    // In a list, the cards are built again when the window changes.
    auto *list = new CardList(&window);
    list->setGeometry(0, 0, 1000, 600);
    window.show();
    list->setRows(3, [list](int) { return gradeCard("a", list, "b", "c", "d"); });
    QCOMPARE(list->cardAt(0)->size(), QSize(800, 60));
    window.resize(500, 900);
    list->setGeometry(0, 0, 500, 900);
    QCoreApplication::processEvents();
    QCOMPARE(list->cardAt(0)->size(), QSize(400, 90));
    QCOMPARE(list->cardAt(1)->y() - list->cardAt(0)->y(), 90 + 2 * 8);
}

void TestScreens::cardColourReadsWithBlackText()
{
    auto linear = [](double c) {
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    const QColor c = cards::colour;
    const double luminance =
        0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    QVERIFY((luminance + 0.05) / 0.05 >= 4.5);
    QVERIFY(c.hslHueF() > 0.7 && c.hslHueF() < 0.8); // still purple
}

void TestScreens::lazyListBuildsOnlyRowsInView()
{
    QWidget window;
    window.resize(1000, 700);
    auto *list = new CardList(&window);
    list->setGeometry(0, 0, 1000, 700);
    window.show();
    int built = 0;
    list->setRows(100000, [list, &built](int row) {
        ++built;
        return gradeCard("5", list, "4", "T", QStringLiteral("row %1").arg(row));
    });
    const int inView = 700 / list->rowHeight() + 1;
    QVERIFY2(list->liveCards() <= inView + 2 * CardList::extraRows + 1,
             qPrintable(QString::number(list->liveCards())));
    QScrollBar *bar = list->scrollArea()->verticalScrollBar();
    for (int step = 0; step < 50; ++step)
        bar->setValue(bar->maximum() * step / 50);
    bar->setValue(bar->maximum());
    QVERIFY(list->liveCards() <= inView + 2 * CardList::extraRows + 1);
    QWidget *last = list->cardAt(99999);
    QVERIFY(last);
    QVERIFY(textsOf(last).contains("row 99999"));
    QVERIFY(last->geometry().bottom() <= list->scrollArea()->viewport()->height());
    QVERIFY(last->isVisible());
    QVERIFY(built < 2000);
}

// --- screens -------------------------------------------------------------------------------

void TestScreens::gradesScreen()
{
    MyApp &app = openApp(app_, *f.logic);
    auto *home = topAs<HomePage>(*app_);
    QVERIFY(home);
    QCOMPARE(home->titleLabel()->text(), u"Оценки по тестам"_qs);
    QCOMPARE(home->gradesView()->loadingText(), u"Загрузка..."_qs);
    QTRY_VERIFY(!home->gradesView()->isLoading());
    CardList *list = home->gradesView()->list();
    QCOMPARE(list->rowCount(), 5);
    QVERIFY(textsOf(list->cardAt(0)).contains(u"Оценка: 5"_qs));
    QVERIFY(textsOf(list->cardAt(1)).contains(u"Оценка: 0"_qs)); // missing grade
    QVERIFY(textsOf(list->cardAt(4)).contains("0"));             // null user
    // A member that is not text, or an element that is not a record: that card only.
    const QString invalid = u"Запись не читается"_qs;
    QCOMPARE(textsOf(list->cardAt(2)), QStringList{invalid});
    QCOMPARE(textsOf(list->cardAt(3)), QStringList{invalid});
    QCOMPARE(list->cardAt(2)->size(), list->cardAt(0)->size());
    QCOMPARE(list->cardAt(0)->size(), QSize(800, 70));
    screenshot("1-grades");

    home->leadingButton()->click();
    QVERIFY(topAs<TestsPage>(*app_));
    QCOMPARE(app.depth(), 2);
}

void TestScreens::gradesScreenFailure()
{
    f.server->setHandler([](const FixtureRequest &) {
        FixtureResponse r = FixtureResponse::json("<html>down</html>", 502);
        r.contentType = "text/html";
        return r;
    });
    MyApp &app = openApp(app_, *f.logic);
    QTRY_COMPARE(app.noticeText(), u"Нет связи с сервером"_qs);
    QCOMPARE(topAs<HomePage>(*app_)->gradesView()->loadingText(), u"Загрузка..."_qs);
}

void TestScreens::testsScreenAndSelection()
{
    MyApp &app = openApp(app_, *f.logic);
    topAs<HomePage>(*app_)->leadingButton()->click();
    auto *testsPage = topAs<TestsPage>(*app_);
    QCOMPARE(testsPage->titleLabel()->text(), u"Тесты и контрольные"_qs);
    QCOMPARE(testsPage->testsView()->loadingText(), u"Загрузка..."_qs);
    QTRY_VERIFY(!testsPage->testsView()->isLoading());
    CardList *list = testsPage->testsView()->list();
    QCOMPARE(list->rowCount(), 3);
    QCOMPARE(textsOf(list->cardAt(0)),
             (QStringList{u"Тест: Дроби"_qs, u"Автор: Иванова М.П."_qs, u"Класс 5А"_qs}));
    screenshot("2-tests");

    // A test without tableName selects "0".
    QTest::mouseClick(list->cardAt(2), Qt::LeftButton);
    QVERIFY(f.server->waitForRequests(3));
    QCOMPARE(f.server->requests().last().body, QByteArray("tableName=0"));
    QTRY_VERIFY(topAs<TestQuestions>(*app_));
    QCOMPARE(app.depth(), 2); // replaced the tests screen
    QCOMPARE(f.logic->currentTest()->tableName, "0");
    auto *questionsPage = topAs<TestQuestions>(*app_);
    QCOMPARE(questionsPage->titleLabel()->text(), u"Вопросы теста"_qs);
    QCOMPARE(questionsPage->questionsView()->loadingText(), u"Загрузка"_qs);
    QTRY_VERIFY(!questionsPage->questionsView()->isLoading());
    QCOMPARE(questionsPage->questionsView()->list()->rowCount(), 3);
    screenshot("3-questions");

    questionsPage->leadingButton()->click();
    QVERIFY(topAs<HomePage>(*app_)); // back to the screen below the tests screen
    QCOMPARE(app.depth(), 1);
}

void TestScreens::selectionFailureStays()
{
    MyApp &app = openApp(app_, *f.logic);
    topAs<HomePage>(*app_)->leadingButton()->click();
    auto *testsPage = topAs<TestsPage>(*app_);
    QTRY_VERIFY(!testsPage->testsView()->isLoading());
    questionsReply = "not json";
    testsPage->select(0);
    QTRY_COMPARE(app.noticeText(), u"Нет связи с сервером"_qs);
    QCOMPARE(topAs<TestsPage>(*app_), testsPage);
    QCOMPARE(f.logic->currentTest()->tableName, "drobi"); // kept
}

void TestScreens::addTestReopensTestsScreen()
{
    MyApp &app = openApp(app_, *f.logic);
    topAs<HomePage>(*app_)->leadingButton()->click();
    auto *earlier = topAs<TestsPage>(*app_);
    QTRY_VERIFY(!earlier->testsView()->isLoading());
    earlier->actionButton()->click();
    auto *form = topAs<AddTest>(*app_);
    QVERIFY(form);
    QCOMPARE(form->titleLabel()->text(), u"Добавить тест"_qs);
    QCOMPARE(form->actionButton()->text(), u"ОК"_qs);
    QCOMPARE(form->testNameField->size(), QSize(500, 100));
    form->testNameField->lineEdit()->setText(u"Дроби ЧАСТЬ 2"_qs);
    form->tableNameField->lineEdit()->setText("Drobi2");
    form->classField->lineEdit()->setText(u"5А"_qs);
    form->authorField->lineEdit()->setText(u"Иванова М.П."_qs);
    form->score5Field->lineEdit()->setText("10 ");
    screenshot("5-add-test");
    form->actionButton()->click();

    auto *fresh = topAs<TestsPage>(*app_);
    QVERIFY(fresh && fresh != earlier);
    QCOMPARE(app.depth(), 3); // home, the earlier tests screen, the new one
    QCOMPARE(app.pageAt(1), earlier);
    QTRY_COMPARE(requestsTo("/postTest.php").size(), 1);
    const auto fields = wire::decodeForm(requestsTo("/postTest.php")[0].body);
    QVERIFY(fields);
    const wire::FormFields expected = {{"testName", u"дроби часть 2"_qs},
                                       {"tableName", "drobi2"},
                                       {"author", u"иванова м.п."_qs},
                                       {"score2", ""},
                                       {"score3", ""},
                                       {"score4", ""},
                                       {"score5", "10 "},
                                       {"class", u"5А"_qs}};
    QCOMPARE(*fields, expected);
    QTRY_VERIFY(!fresh->testsView()->isLoading());

    fresh->leadingButton()->click();
    QCOMPARE(topAs<TestsPage>(*app_), earlier);
    QVERIFY(!earlier->testsView()->isLoading());
    QCOMPARE(earlier->testsView()->list()->rowCount(), 3);

    // An empty form still sends eight fields.
    earlier->actionButton()->click();
    topAs<AddTest>(*app_)->submit();
    QTRY_COMPARE(requestsTo("/postTest.php").size(), 2);
    QCOMPARE(requestsTo("/postTest.php")[1].body,
             QByteArray("testName=&tableName=&author=&score2=&score3=&score4=&score5=&class="));
}

void TestScreens::questionsScreenFollowsTheFeed()
{
    MyApp &app = openApp(app_, *f.logic);
    f.logic->setCurrentTestData("drobi");
    app.push(new TestQuestions(app));
    auto *page = topAs<TestQuestions>(*app_);
    QCOMPARE(page->questionsView()->loadingText(), u"Загрузка"_qs);
    QVERIFY(f.logic->setQuestionList(QJsonDocument::fromJson(questions).array()));
    QTRY_VERIFY(!page->questionsView()->isLoading());
    CardList *list = page->questionsView()->list();
    QCOMPARE(list->rowCount(), 3);

    // Delete pressed twice before the refresh: two requests; the list changes only when the
    // refreshed list is published.
    questionsReply = R"([{"question":"Сопоставьте","type":"co","score":"3","answers":"",
      "correctAnswer":"","comparable":"","comparableTo":""}])";
    QToolButton *remove = list->cardAt(0)->findChild<QToolButton *>("delete");
    remove->click();
    remove->click();
    QTRY_COMPARE(requestsTo("/removeQuestion.php").size(), 2);
    for (const FixtureRequest &request : requestsTo("/removeQuestion.php"))
        QCOMPARE(request.body, QByteArray("question=%D0%A1%D0%BA%D0%BE%D0%BB%D1%8C%D0%BA%D0%BE+"
                                          "%D0%B1%D1%83%D0%B4%D0%B5%D1%82+1%2F2+%2B+1%2F4%3F"
                                          "&tableName=drobi"));
    QCOMPARE(list->rowCount(), 3);
    QTRY_COMPARE(list->rowCount(), 1);
}

void TestScreens::emptyTestShowsEmptyList()
{
    MyApp &app = openApp(app_, *f.logic);
    app.push(new TestQuestions(app));
    auto *page = topAs<TestQuestions>(*app_);
    QVERIFY(f.logic->setQuestionList(QJsonArray{}));
    QTRY_VERIFY(!page->questionsView()->isLoading());
    QCOMPARE(page->questionsView()->list()->rowCount(), 0);
    QCOMPARE(page->questionsView()->list()->liveCards(), 0);
}

void TestScreens::addQuestionValidation_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QStringList>("filled"); // fields given text, by label
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("empty, free answer")
        << 0 << QStringList{}
        << QStringList{u"Введите вопрос"_qs, u"Введите верный ответ"_qs, u"Введите балл"_qs};
    QTest::newRow("empty, choice")
        << 1 << QStringList{}
        << QStringList{u"Введите вопрос"_qs, u"Введите варианты ответа"_qs,
                       u"Введите верный ответ"_qs, u"Введите балл"_qs};
    QTest::newRow("empty, matching")
        << 2 << QStringList{}
        << QStringList{u"Введите вопрос"_qs, u"Введите сопоставимое"_qs,
                       u"Введите сопоставляемое"_qs, u"Введите балл"_qs};
    QTest::newRow("spaces pass") << 0 << QStringList{"question", "correctAnswer"}
                                 << QStringList{u"Введите балл"_qs};
    QTest::newRow("hidden rows are not checked")
        << 2 << QStringList{"question", "comparable", "comparableTo", "score"} << QStringList{};
}

void TestScreens::addQuestionValidation()
{
    QFETCH(int, type);
    QFETCH(QStringList, filled);
    QFETCH(QStringList, messages);
    MyApp &app = openApp(app_, *f.logic);
    f.logic->setCurrentTestData("drobi");
    app.push(new AddQuestion(app));
    auto *form = topAs<AddQuestion>(*app_);
    form->typeBox()->setCurrentIndex(type);
    const QMap<QString, FormRow *> rows = rowsOf(*form);
    for (const QString &name : filled)
        rows[name]->lineEdit()->setText(" ");
    form->actionButton()->click();
    QStringList shown;
    for (FormRow *row : {form->questionField, form->answersField, form->correctAnswerField,
                         form->comparableField, form->comparableToField, form->scoreField})
        if (!row->errorText().isEmpty())
            shown << row->errorText();
    QCOMPARE(shown, messages);
    if (!messages.isEmpty()) {
        if (type == 1)
            screenshot("4-add-question-invalid");
        QCOMPARE(topAs<AddQuestion>(*app_), form);
        QTest::qWait(100);
        QCOMPARE(requestsTo("/postQuestion.php").size(), 0);
    } else {
        QVERIFY(topAs<TestQuestions>(*app_) == nullptr && topAs<HomePage>(*app_));
        QTRY_COMPARE(requestsTo("/postQuestion.php").size(), 1);
    }
}

void TestScreens::addQuestionSendsValues()
{
    MyApp &app = openApp(app_, *f.logic);
    f.logic->setCurrentTestData("drobi");
    app.push(new TestQuestions(app));
    app.push(new AddQuestion(app));
    auto *form = topAs<AddQuestion>(*app_);
    QCOMPARE(form->titleLabel()->text(), u"Добавить вопрос"_qs);
    QCOMPARE(form->typeLabel(), u"Произвольный ответ"_qs);
    QCOMPARE(form->typeCode(), "wr");
    QCOMPARE(AddQuestion::typeLabels(),
             (QStringList{u"Произвольный ответ"_qs, u"Выбор ответа"_qs, u"Сопоставление"_qs}));
    // Typed while "choice" was selected, then kept through the switch to matching.
    form->typeBox()->setCurrentIndex(1);
    QVERIFY(!form->answersField->isHidden());
    form->answersField->lineEdit()->setText(u"Один, ДВА"_qs);
    form->correctAnswerField->lineEdit()->setText(u"ДВА"_qs);
    form->typeBox()->setCurrentIndex(2);
    QVERIFY(form->answersField->isHidden() && form->correctAnswerField->isHidden());
    QVERIFY(!form->comparableField->isHidden() && !form->comparableToField->isHidden());
    QCOMPARE(form->answersField->text(), u"Один, ДВА"_qs);
    form->questionField->lineEdit()->setText(u"Сопоставьте СТОЛИЦЫ "_qs);
    form->comparableField->lineEdit()->setText("Paris, BERLIN");
    form->comparableToField->lineEdit()->setText(u"Франция, Германия"_qs);
    form->scoreField->lineEdit()->setText("5");
    QCOMPARE(form->typeBox()->view()->minimumWidth(), 470);
    screenshot("4-add-question");
    form->actionButton()->click();
    QVERIFY(topAs<TestQuestions>(*app_)); // closed at once
    QTRY_COMPARE(requestsTo("/postQuestion.php").size(), 1);
    const auto fields = wire::decodeForm(requestsTo("/postQuestion.php")[0].body);
    QVERIFY(fields);
    const wire::FormFields expected = {{"question", u"Сопоставьте СТОЛИЦЫ "_qs},
                                       {"type", "co"},
                                       {"answers", u"один, два"_qs},
                                       {"correctAnswer", u"два"_qs},
                                       {"comparable", "paris, berlin"},
                                       {"comparableTo", u"франция, германия"_qs},
                                       {"score", "5"},
                                       {"tableName", "drobi"}};
    QCOMPARE(*fields, expected);
    // The refresh follows, and the questions screen shows what it publishes.
    QTRY_COMPARE(requestsTo("/getFullTestData.php").size(), 1);
    QTRY_VERIFY(!topAs<TestQuestions>(*app_)->questionsView()->isLoading());
}

void TestScreens::failedSendShowsNoticeAndRetries()
{
    MyApp &app = openApp(app_, *f.logic);
    f.logic->setCurrentTestData("drobi");
    bool down = true;
    f.server->setHandler([&](const FixtureRequest &request) {
        FixtureResponse r = FixtureResponse::json(
            request.path == "/getFullTestData.php" ? questions : QByteArray("[]"));
        if (down && request.path == "/postQuestion.php")
            r.fault = FixtureResponse::Fault::ResetBeforeHeaders;
        return r;
    });
    app.push(new TestQuestions(app));
    app.push(new AddQuestion(app));
    auto *form = topAs<AddQuestion>(*app_);
    form->questionField->lineEdit()->setText("Q");
    form->correctAnswerField->lineEdit()->setText("A");
    form->scoreField->lineEdit()->setText("1");
    form->submit();
    QTRY_COMPARE(app.noticeText(), u"Не удалось отправить вопрос"_qs);
    screenshot("6-notice");
    down = false;
    QPushButton *again = nullptr;
    for (QPushButton *button : app.findChildren<QPushButton *>())
        if (button->text() == u"Повторить"_qs)
            again = button;
    QVERIFY(again);
    QCOMPARE(again->focusPolicy(), Qt::NoFocus);
    again->click();
    QTRY_COMPARE(requestsTo("/postQuestion.php").size(), 2);
    QCOMPARE(requestsTo("/postQuestion.php")[1].body, requestsTo("/postQuestion.php")[0].body);
    QTRY_COMPARE(requestsTo("/getFullTestData.php").size(), 1);
}

void TestScreens::escapeGoesBack()
{
    MyApp &app = openApp(app_, *f.logic);
    topAs<HomePage>(*app_)->leadingButton()->click();
    QCOMPARE(app.depth(), 2);
    app.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&app));
    QTest::keyClick(&app, Qt::Key_Escape);
    QVERIFY(topAs<HomePage>(*app_));
    QTest::keyClick(&app, Qt::Key_Escape); // nothing below the start screen
    QCOMPARE(app.depth(), 1);
}

void TestScreens::startShowsTheWindowThenTheGrades()
{
    // The program's one AppLogic, here one that trusts the fixture server.
    AppLogic::registerFactory([this] { return new AppLogic(f.config()); });
    AppLogic::shared();

    struct PaintCounter : QObject
    {
        int paints = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            paints += event->type() == QEvent::Paint;
            return false;
        }
    } counter;
    qApp->installEventFilter(&counter);
    int paintsBeforeRequest = -1;
    connect(f.server.get(), &FixtureServer::requestReceived, this,
            [&] { paintsBeforeRequest = counter.paints; });

    const std::unique_ptr<MyApp> client = startClient();
    auto *home = qobject_cast<HomePage *>(client->top());
    QVERIFY(home);
    QCOMPARE(home->gradesView()->loadingText(), u"Загрузка..."_qs);
    QTRY_VERIFY(!home->gradesView()->isLoading());
    qApp->removeEventFilter(&counter);
    QCOMPARE(f.server->requests().size(), 1);
    QVERIFY2(paintsBeforeRequest > 0, qPrintable(QString::number(paintsBeforeRequest)));
    QCOMPARE(home->gradesView()->list()->rowCount(), 5);
}

QTEST_MAIN(TestScreens)
#include "tst_screens.moc"
