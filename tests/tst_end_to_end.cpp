// The real client, driven through its screens, against the real reference server process.
#include "core/bloc.h"
#include "screen_helpers.h"
#include "screens/add_question.h"
#include "screens/add_test.h"
#include "screens/home_page.h"
#include "screens/test_questions.h"
#include "screens/tests_page.h"
#include "screens/widgets.h"
#include "server_process.h"

#include <QComboBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

// The row of the list whose card shows `text`, or -1. Scrolls nothing: the lists here are short.
int rowShowing(CardList *list, const QString &text)
{
    for (int row = 0; row < list->rowCount(); ++row)
        if (textsOf(list->cardAt(row)).contains(text))
            return row;
    return -1;
}

} // namespace

class TestEndToEnd : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void teacherAddsATestAndItsQuestions();

private:
    // Adds a question through the form and waits until the refreshed list shows it.
    void addQuestion(int typeIndex, const QMap<QString, QString> &values);

    QTemporaryDir dir_;
    ServerProcess server_;
    std::unique_ptr<AppLogic> logic_;
    std::unique_ptr<MyApp> app_;
};

void TestEndToEnd::initTestCase()
{
    QVERIFY(TestPki::instance().ok());
    QVERIFY(server_.start(dir_.filePath("e2e.db"), {"--seed"}));
    logic_ =
        std::make_unique<AppLogic>(ServerConfig::make(server_.host(), TestPki::instance().caPem()));
    openApp(app_, *logic_, QSize(1000, 900));
}

void TestEndToEnd::cleanupTestCase()
{
    app_.reset();
    logic_.reset();
    server_.stop();
}

void TestEndToEnd::addQuestion(int typeIndex, const QMap<QString, QString> &values)
{
    auto *questions = topAs<TestQuestions>(*app_);
    QVERIFY(questions);
    const int before = questions->questionsView()->list()->rowCount();
    questions->actionButton()->click();
    auto *form = topAs<AddQuestion>(*app_);
    QVERIFY(form);
    form->typeBox()->setCurrentIndex(typeIndex);
    const QMap<QString, FormRow *> rows = rowsOf(*form);
    for (auto it = values.begin(); it != values.end(); ++it)
        rows[it.key()]->lineEdit()->setText(it.value());
    form->actionButton()->click();
    QCOMPARE(topAs<TestQuestions>(*app_), questions);
    QTRY_COMPARE_WITH_TIMEOUT(questions->questionsView()->list()->rowCount(), before + 1, 10000);
}

void TestEndToEnd::teacherAddsATestAndItsQuestions()
{
    // The start screen shows the seeded grades.
    auto *home = topAs<HomePage>(*app_);
    QTRY_VERIFY_WITH_TIMEOUT(!home->gradesView()->isLoading(), 10000);
    CardList *grades = home->gradesView()->list();
    QVERIFY(grades->rowCount() > 0);
    QVERIFY(textsOf(grades->cardAt(0)).filter(u"Оценка: "_qs).size() == 1);
    QVERIFY(textsOf(grades->cardAt(0)).filter(u"Тест: "_qs).size() == 1);

    // A new test through the add-test form.
    home->leadingButton()->click();
    auto *earlier = topAs<TestsPage>(*app_);
    QTRY_VERIFY_WITH_TIMEOUT(!earlier->testsView()->isLoading(), 10000);
    const int seededTests = earlier->testsView()->list()->rowCount();
    QVERIFY(seededTests > 0);
    earlier->actionButton()->click();
    auto *form = topAs<AddTest>(*app_);
    form->testNameField->lineEdit()->setText(u"Проверка Связи"_qs);
    form->tableNameField->lineEdit()->setText("E2E_check");
    form->authorField->lineEdit()->setText(u"Учитель"_qs);
    form->score2Field->lineEdit()->setText("1");
    form->score3Field->lineEdit()->setText("2");
    form->score4Field->lineEdit()->setText("3");
    form->score5Field->lineEdit()->setText("4");
    form->classField->lineEdit()->setText(u"8Г"_qs);
    form->actionButton()->click();
    auto *fresh = topAs<TestsPage>(*app_);
    QVERIFY(fresh != earlier);
    QTRY_VERIFY_WITH_TIMEOUT(!fresh->testsView()->isLoading(), 10000);

    // The new screen asks for the tests once the new one's reply is in: it is there.
    const QString caption = u"Тест: проверка связи"_qs;
    CardList *tests = fresh->testsView()->list();
    QCOMPARE(tests->rowCount(), seededTests + 1);
    const int row = rowShowing(tests, caption);
    QVERIFY(row >= 0);
    QVERIFY(textsOf(tests->cardAt(row)).contains(u"Автор: учитель"_qs));
    QVERIFY(textsOf(tests->cardAt(row)).contains(u"Класс 8Г"_qs));

    // Selecting it opens its questions: none yet.
    tapCard(tests, row);
    QTRY_VERIFY_WITH_TIMEOUT(topAs<TestQuestions>(*app_), 10000);
    QCOMPARE(logic_->currentTest()->tableName, "e2e_check");
    auto *questions = topAs<TestQuestions>(*app_);
    QTRY_VERIFY_WITH_TIMEOUT(!questions->questionsView()->isLoading(), 10000);
    QCOMPARE(questions->questionsView()->list()->rowCount(), 0);

    // One question of each type.
    addQuestion(
        0,
        {{"question", u"Сколько будет 2+2?"_qs}, {"correctAnswer", u"Четыре"_qs}, {"score", "1"}});
    addQuestion(1, {{"question", u"Столица России?"_qs},
                    {"answers", u"Москва, Санкт-Петербург, Казань"_qs},
                    {"correctAnswer", u"Москва"_qs},
                    {"score", "2"}});
    addQuestion(2, {{"question", u"Сопоставьте & проверьте"_qs},
                    {"comparable", "1/2, 1/4"},
                    {"comparableTo", "0,5, 0,25"},
                    {"score", "3"}});
    CardList *list = questions->questionsView()->list();
    QCOMPARE(list->rowCount(), 3);
    const QStringList free = textsOf(list->cardAt(0));
    QVERIFY(free.contains(u"Тип: произвольный ответ"_qs));
    QVERIFY(free.contains(u"Верный ответ: [четыре]"_qs));
    const QStringList choice = textsOf(list->cardAt(1));
    QVERIFY(choice.contains(u"Варианты: [москва, санкт-петербург, казань]"_qs));
    QVERIFY(choice.contains(u"Балл: 2"_qs));
    const QStringList matching = textsOf(list->cardAt(2));
    QVERIFY(matching.contains(u"Сопоставьте & проверьте"_qs));
    QVERIFY(matching.contains(u"Сопоставимое: [1/2, 1/4]"_qs));
    QVERIFY(matching.contains(u"Сопоставляемое: [0,5, 0,25]"_qs));
    // The matching form shows no correct-answer row, and a new form starts empty: the correct
    // answer goes out empty.
    QVERIFY(matching.contains(u"Верная последовательность: []"_qs));

    // Deleting one: it disappears with the refreshed list.
    tapDelete(list, 1);
    QTRY_COMPARE_WITH_TIMEOUT(list->rowCount(), 2, 10000);
    QCOMPARE(rowShowing(list, u"Столица России?"_qs), -1);
    QVERIFY(rowShowing(list, u"Сколько будет 2+2?"_qs) >= 0);
    QVERIFY(rowShowing(list, u"Сопоставьте & проверьте"_qs) >= 0);

    // The server names a question by its text and deletes one: of two with the same text, the
    // first in the list goes, the other stays; «Отменить» puts it back, after the others.
    addQuestion(
        0, {{"question", u"Сколько будет 2+2?"_qs}, {"correctAnswer", u"Пять"_qs}, {"score", "1"}});
    tapDelete(list, rowShowing(list, u"Сколько будет 2+2?"_qs));
    QTRY_COMPARE_WITH_TIMEOUT(list->rowCount(), 2, 10000);
    QVERIFY(textsOf(list->cardAt(1)).contains(u"Верный ответ: [пять]"_qs));
    // The deletions of one test share one notice, which puts back the newest first.
    QTRY_COMPARE_WITH_TIMEOUT(app_->noticeTexts(),
                              QStringList{u"Удалено 2 вопроса в тесте «проверка связи»"_qs}, 10000);
    auto *undoLast = static_cast<QPushButton *>(app_->noticeButtons()[0]);
    QCOMPARE(undoLast->text(), u"Отменить последнее"_qs);
    undoLast->click();
    QTRY_COMPARE_WITH_TIMEOUT(list->rowCount(), 3, 10000);
    QTest::qWait(700); // a publication after the last send's refresh
    QCOMPARE(list->rowCount(), 3);
    QVERIFY(textsOf(list->cardAt(1)).contains(u"Верный ответ: [пять]"_qs));
    QVERIFY(textsOf(list->cardAt(2)).contains(u"Верный ответ: [четыре]"_qs));
    // The earlier deletion can still be undone, from the same notice.
    QCOMPARE(app_->noticeTexts(), QStringList{u"Вопрос удалён в тесте «проверка связи»"_qs});
    QCOMPARE(undoLast->text(), u"Отменить"_qs);

    // Back leads below the tests screen the questions replaced.
    questions->leadingButton()->click();
    QVERIFY(topAs<TestsPage>(*app_) || topAs<HomePage>(*app_));
}

QTEST_MAIN(TestEndToEnd)
#include "tst_end_to_end.moc"
