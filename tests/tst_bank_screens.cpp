// The question bank on screen, against a fixture server that keeps what it is sent: a test's
// questions saved to a file, a file's questions previewed and sent, a test copied with its
// questions, by keyboard and by mouse.
#include "client_fixture.h"
#include "core/bank/bank_file.h"
#include "question_store.h"
#include "screen_helpers.h"
#include "screens/add_test.h"
#include "screens/counts.h"
#include "screens/import_preview.h"
#include "screens/import_progress.h"
#include "screens/test_questions.h"
#include "screens/tests_page.h"

#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QJsonObject>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

// Drives the real client window through its question import, export and copy screens while a local
// server answers from an in-memory store. Before each test function, and each data row of one, the
// store is refilled from the JSON below and the server started; afterwards the window goes first
// and then the server. The helpers open a screen and wait for it to load, the test functions press
// keys or click, and the results are checked in the notice, the cards, the recorded requests and
// the store. The temporary folder is shared by the whole run.
const QByteArray tests = R"([
  {"tableName":"drobi","testName":"Дроби","author":"Иванова М.П.","class":"5А",
   "score_for_2":"1","score_for_3":"2","score_for_4":"3","score_for_5":"4"},
  {"tableName":"drobi_2","testName":"Дроби 2","author":"Иванова М.П.","class":"5А"},
  {"tableName":"glagoly","testName":"Глаголы","author":"Смирнов","class":"6В"}])";

// The order matters to the tests: the matching must stay at index 2, where the Moodle export check
// removes it, and there must be three questions, because later checks skip them with mid(3). The
// last value has commas inside its numbers as well as between its items, so it also exercises the
// splitting of lists.
const QByteArray questions = R"([
  {"question":"Сколько будет 1/2 + 1/4?","type":"wr","score":"2","answers":"",
   "correctAnswer":"3/4","comparable":"","comparableTo":""},
  {"question":"Какая дробь больше: {1/2} или ~1/3?","type":"ch","score":"1",
   "answers":"1/2, 1/3, 1/4","correctAnswer":"1/2","comparable":"","comparableTo":""},
  {"question":"Сопоставьте","type":"co","score":"3","answers":"","correctAnswer":"1-б, 2-а",
   "comparable":"1/2, 1/4","comparableTo":"0,25, 0,5"}])";

// Three questions and an essay; the first has its score, the true/false one becomes a choice.
const QByteArray gift = "// score: 2\n"
                        "::Столица:: Столица России? {=Москва ~Казань ~Самара}\n"
                        "\n"
                        "Сколько будет 2+2? {=4}\n"
                        "\n"
                        "Земля круглая? {T}\n"
                        "\n"
                        "::Эссе:: Расскажите о себе. {}\n";

// The button of a notice of `app` that says `text`.
QPushButton *noticeButton(const MyApp &app, const QString &text)
{
    // The cast is unchecked, so it relies on the notice holding nothing but QPushButtons.
    for (QWidget *button : app.noticeButtons())
        if (static_cast<QPushButton *>(button)->text() == text)
            return static_cast<QPushButton *>(button);
    // Null is a usable answer: callers poll until a button appears, and one compares with null to
    // show that a button is not offered.
    return nullptr;
}

// The matches keep the order in which the server recorded them, so the caller can pair the i-th
// request with the i-th expected question.
QList<FixtureRequest> requestsTo(const FixtureServer &server, const QByteArray &path)
{
    QList<FixtureRequest> matching;
    for (const FixtureRequest &request : server.requests())
        if (request.path == path)
            matching << request;
    return matching;
}

// Gives the first field of that name. A body that cannot be decoded counts as a form without
// fields, so it yields an empty string just as an absent field does.
QString formValue(const QByteArray &body, const QString &name)
{
    for (const auto &[field, value] : wire::decodeForm(body).value_or(wire::FormFields{}))
        if (field == name)
            return value;
    return {};
}

// The recorded order is kept, so callers can find which request came before which by index.
QStringList paths(const FixtureServer &server)
{
    QStringList result;
    for (const FixtureRequest &request : server.requests())
        result << QString::fromLatin1(request.path);
    return result;
}

} // namespace

// Qt Test runs the private slots as tests: initTestCase once, init and cleanup around each data
// row, and a slot ending in _data to supply the rows of its namesake. The helpers below the slots
// are plain private methods, so they are not run as tests.
class TestBankScreens : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void countsAgree_data();
    void countsAgree();
    void exportWritesTheList_data();
    void exportWritesTheList();
    void exportDialogAndNothingToExport();
    void importShowsThePreview();
    void importRefusedSendsNothing_data();
    void importRefusedSendsNothing();
    void importSendsInOrderOnce();
    void importStopsAndResumes_data();
    void importStopsAndResumes();
    void importSkipsARefusedQuestion();
    void copyOpensTheFilledForm_data();
    void copyOpensTheFilledForm();

private:
    // The questions screen of test "drobi", its list shown.
    TestQuestions *openQuestions();
    // The preview of `bytes` read as the file `name`.
    ImportPreview *openPreview(const QByteArray &bytes, const QString &name);
    QString write(const QString &name, const QByteArray &bytes);

    // Owns the server and the client logic that the window is built on, so it has to be started
    // before openApp and stopped after the window is gone.
    ClientFixture f;
    // The server's handler reads this object at every request, so a test can change what is
    // served, or make a post fail, while the window is open.
    QuestionStore store;
    // Built by openApp for each test function and destroyed in cleanup.
    std::unique_ptr<MyApp> app_;
    // Lives for the whole run, so rows that use the same file name overwrite each other's file.
    QTemporaryDir dir;
};

void TestBankScreens::initTestCase()
{
    // A failure in initTestCase keeps the test functions from running at all.
    QVERIFY(TestPki::instance().ok());
    QVERIFY(dir.isValid());
    // A static value, so it holds for every import of the run. It is a minute, far longer than the
    // five seconds a QTRY check waits by default.
    ImportProgress::sayEveryMs = 60000;
}

void TestBankScreens::init()
{
    QVERIFY(f.start());
    // Clears what the previous row left behind: added questions, the post count, and any failure
    // or refusal it had set up.
    store = {};
    // A mistake in the JSON text gives an empty array here, not an error, and would show up later
    // as an empty list on screen.
    store.tests = QJsonDocument::fromJson(tests).array();
    store.questions["drobi"] = QJsonDocument::fromJson(questions).array();
    // Captures this and not a copy of the store, so changes made during a test reach the next
    // answer.
    f.server->setHandler([this](const FixtureRequest &request) { return store.answer(request); });
}

void TestBankScreens::cleanup()
{
    // The window uses f's logic and must be destroyed before the fixture is stopped.
    app_.reset();
    f.stop();
}

// Returns null if the list is still loading when the wait runs out, so callers check the result.
// The list is fetched here, so a test that wants other questions must put them in the store before
// the call.
TestQuestions *TestBankScreens::openQuestions()
{
    MyApp &app = openApp(app_, *f.logic);
    f.logic->setCurrentTestData("drobi", u"Дроби"_qs);
    auto *page = new TestQuestions(app);
    app.push(page);
    f.logic->getFullTestData("drobi", page, nullptr);
    if (!QTest::qWaitFor([page] { return !page->questionsView()->isLoading(); }))
        return nullptr;
    return page;
}

// Gives the full path, or an empty string if the file could not be opened or written whole. The
// file is closed on return, so its bytes are on disk before anyone reads it.
QString TestBankScreens::write(const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

// Works only for files that lead to a preview. A file refused as a whole brings up a notice
// instead, and this would wait in vain and return null, so the refusal test calls readQuestions
// itself.
ImportPreview *TestBankScreens::openPreview(const QByteArray &bytes, const QString &name)
{
    TestQuestions *page = openQuestions();
    if (!page)
        return nullptr;
    page->readQuestions(write(name, bytes));
    if (!QTest::qWaitFor([this] { return topAs<ImportPreview>(*app_) != nullptr; }))
        return nullptr;
    return topAs<ImportPreview>(*app_);
}

void TestBankScreens::countsAgree_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("done");
    // The numbers cover the Russian plural rules: the last digit decides, except that 11 to 14
    // take the many form. So 21 goes with 1 and 122 with 3, while 11 and 112, which ends in 12, go
    // with 5.
    for (const auto &[n, count, verb] : {std::tuple{1, "1 вопрос", "Добавлен"},
                                         {3, "3 вопроса", "Добавлено"},
                                         {5, "5 вопросов", "Добавлено"},
                                         {11, "11 вопросов", "Добавлено"},
                                         {21, "21 вопрос", "Добавлен"},
                                         {112, "112 вопросов", "Добавлено"},
                                         {122, "122 вопроса", "Добавлено"}})
        QTest::addRow("%d", n) << n << u"Добавить "_qs + QString::fromUtf8(count)
                               << QString::fromUtf8(verb) + u' ' + QString::fromUtf8(count);
}

void TestBankScreens::countsAgree()
{
    QFETCH(int, n);
    QFETCH(QString, button);
    QFETCH(QString, done);
    QCOMPARE(u"Добавить "_qs + questionsCount(n), button);
    // The verb has only two forms: the singular for 1 and 21, the other for the rest, 11 included.
    QCOMPARE(agreeingWith(n, u"Добавлен"_qs, u"Добавлено"_qs) + u' ' + questionsCount(n), done);
}

void TestBankScreens::exportWritesTheList_data()
{
    // The extension in the name is what picks the format. No row sets both flags, so at most one
    // question is added to the list.
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("control"); // the test also holds a question with a control character
    QTest::addColumn<bool>("arrow");   // or a matching whose item holds "->"
    QTest::newRow("gift") << u"Дроби.gift"_qs << false << false;
    QTest::newRow("txt") << u"Дроби.txt"_qs << false << false;
    QTest::newRow("csv") << u"Дроби.csv"_qs << false << false;
    QTest::newRow("xlsx") << u"Дроби.xlsx"_qs << false << false;
    QTest::newRow("moodle xml") << u"Дроби.xml"_qs << false << false;
    QTest::newRow("gift, a control character") << u"Дроби.gift"_qs << true << false;
    QTest::newRow("xlsx, a control character") << u"Дроби.xlsx"_qs << true << false;
    QTest::newRow("moodle xml, a control character") << u"Дроби.xml"_qs << true << false;
    QTest::newRow("gift, an arrow") << u"Дроби.gift"_qs << false << true;
    QTest::newRow("csv, an arrow") << u"Дроби.csv"_qs << false << true;
}

void TestBankScreens::exportWritesTheList()
{
    QFETCH(QString, name);
    QFETCH(bool, control);
    QFETCH(bool, arrow);
    // Added before the screen is opened, since the screen fetches its list once on opening. Being
    // last in the list, the extra question can later be dropped from the expected ones with
    // removeLast.
    if (arrow)
        store.questions["drobi"].append(QJsonObject{{"question", u"Стрелки"_qs},
                                                    {"type", "co"},
                                                    {"score", "1"},
                                                    {"answers", ""},
                                                    {"correctAnswer", u"в, г"_qs},
                                                    {"comparable", u"а -> б, в"_qs},
                                                    {"comparableTo", u"в, г"_qs}});
    // The text holds an escape character, which the notice must report for each format that is
    // tried with it.
    if (control)
        store.questions["drobi"].append(QJsonObject{{"question", u"Цвет \x1B[31mкрасный"_qs},
                                                    {"type", "wr"},
                                                    {"score", "1"},
                                                    {"answers", ""},
                                                    {"correctAnswer", u"да"_qs},
                                                    {"comparable", ""},
                                                    {"comparableTo", ""}});
    TestQuestions *page = openQuestions();
    QVERIFY(page);
    const QString path = dir.filePath(name);
    page->saveQuestions(path);
    // Moodle XML cannot carry the matching, whose correct sequence is not among its items.
    const bool moodle = name.endsWith(u".xml"_qs);
    // One its import would refuse is left out, and counted; one the platform would read as
    // another question is left out of GIFT, and named.
    const bool gift = name.endsWith(u".gift"_qs) || name.endsWith(u".txt"_qs);
    // The endings follow from the row. With the arrow, Дроби.gift gets the sentence naming
    // «Стрелки», while Дроби.csv gets only the first part, because CSV carries that question.
    QTRY_COMPARE(
        app_->noticeText(),
        u"Сохранено: "_qs + name +
            (control ? u". Не записаны вопросы с управляющими символами: 1"_qs : QString()) +
            (moodle ? u". Не записаны вопросы, которых этот формат не передаёт: 1"_qs : QString()) +
            (arrow && gift ? u". В GIFT не записаны: «Стрелки» (в ответе есть «->»)"_qs
                           : QString()));

    // Read back: the questions the list shows, in its order, each value as it was sent.
    const bank::Reading reading = bank::readFile(path);
    QVERIFY2(reading.refusal.isEmpty(), qPrintable(reading.refusal));
    QCOMPARE(reading.problems, QList<bank::Problem>());
    // Both sides are turned into drafts, the form in which a question read from a file and one
    // held by the client can be compared.
    QList<QuestionDraft> read, shown;
    for (const bank::ReadQuestion &question : reading.questions)
        read << question.draft;
    for (const Question &question : f.logic->questionList())
        shown << QuestionDraft::of(question);
    // Takes off the extra question when the format leaves it out. For CSV with the arrow nothing
    // is removed, and all four questions must come back.
    if (control || (arrow && gift))
        shown.removeLast();
    // Index 2 is the matching. With the control character as well, four questions shrink to three
    // above and to two here.
    if (moodle)
        shown.removeAt(2);
    QCOMPARE(read, shown);

    // A folder that cannot be written: told, nothing left behind.
    page->saveQuestions(dir.filePath(u"нет/"_qs + name));
    // The notice gives the bare file name, not the folder that does not exist.
    QTRY_COMPARE(app_->noticeText(), u"Не удалось сохранить "_qs + name);
}

void TestBankScreens::exportDialogAndNothingToExport()
{
    TestQuestions *page = openQuestions();
    QVERIFY(page);
    const QList<QToolButton *> buttons = page->barButtons();
    QCOMPARE(buttons.size(), 2);
    QCOMPARE(buttons[0]->accessibleName(), u"Экспорт вопросов"_qs);
    QCOMPARE(buttons[0]->toolTip(), u"Экспорт вопросов (Ctrl+E)"_qs);
    QCOMPARE(buttons[1]->accessibleName(), u"Импорт вопросов"_qs);
    QCOMPARE(buttons[1]->toolTip(), u"Импорт вопросов (Ctrl+O)"_qs);

    press(Qt::Key_E, Qt::ControlModifier);
    // Looked up without waiting: the dialog must exist as soon as the key press has been handled.
    QFileDialog *dialog = page->findChild<QFileDialog *>();
    QVERIFY(dialog);
    QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
    QCOMPARE(dialog->nameFilters(),
             (QStringList{u"Вопросы GIFT (*.gift *.txt)"_qs, u"Таблица CSV (*.csv)"_qs,
                          u"Книга Excel (*.xlsx)"_qs, u"Moodle XML (*.xml)"_qs}));
    // value(0) gives an empty string when nothing is selected, so a failure shows as a mismatch
    // and not as a crash.
    QCOMPARE(QFileInfo(dialog->selectedFiles().value(0)).fileName(), u"Дроби.gift"_qs);
    // The type chosen becomes the extension.
    auto *types = dialog->findChild<QComboBox *>(u"fileTypeCombo"_qs);
    QVERIFY(types);
    // Two steps down the filters, from GIFT past CSV to Excel.
    QTest::keyClick(types, Qt::Key_Down);
    QTest::keyClick(types, Qt::Key_Down);
    QCOMPARE(dialog->selectedNameFilter(), u"Книга Excel (*.xlsx)"_qs);
    QCOMPARE(QFileInfo(dialog->selectedFiles().value(0)).fileName(), u"Дроби.xlsx"_qs);
    QTest::keyClick(types, Qt::Key_Down);
    QCOMPARE(dialog->selectedNameFilter(), u"Moodle XML (*.xml)"_qs);
    QCOMPARE(QFileInfo(dialog->selectedFiles().value(0)).fileName(), u"Дроби.xml"_qs);
    dialog->reject();
    // The dialog goes away only after events have run. Until then findChild would return the old
    // one, and the next shortcut could miss the main window, so both are waited for.
    QTRY_VERIFY(!page->findChild<QFileDialog *>());
    app_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(app_.get()));

    CardList *list = page->questionsView()->list();
    press(Qt::Key_O, Qt::ControlModifier);
    dialog = page->findChild<QFileDialog *>();
    QVERIFY(dialog);
    QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptOpen);
    // The last filter accepts any file; the first must already include Moodle XML among its
    // patterns.
    QVERIFY(dialog->nameFilters().last().contains(u"(*)"_qs));
    QVERIFY(dialog->nameFilters().first().contains(u"*.xml"_qs));
    QVERIFY(dialog->nameFilters().contains(u"Moodle XML (*.xml)"_qs));
    dialog->reject();
    QTRY_VERIFY(!page->findChild<QFileDialog *>());
    app_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(app_.get()));

    // An empty test: told, no dialog.
    store.questions["drobi"] = QJsonArray();
    // Reloads the list from the emptied store. The row count must reach 0 before Ctrl+E, or the
    // screen would still have questions to save.
    press(Qt::Key_F5);
    QTRY_COMPARE(list->rowCount(), 0);
    press(Qt::Key_E, Qt::ControlModifier);
    QCOMPARE(app_->noticeText(), u"В тесте нет вопросов: сохранять нечего"_qs);
    QVERIFY(!page->findChild<QFileDialog *>());
}

void TestBankScreens::importShowsThePreview()
{
    ImportPreview *preview = openPreview(gift, u"вопросы.gift"_qs);
    QVERIFY(preview);
    const bank::Reading &reading = preview->reading();
    // The file has four entries; the essay becomes a problem and not a question.
    QCOMPARE(reading.questions.size(), 3);
    QCOMPARE(preview->titleLabel()->text(), u"Импорт вопросов"_qs);
    // The number of problems is taken from the reading itself, so this checks that the summary
    // agrees with it without fixing the figure.
    QCOMPARE(preview->summaryLabel()->text(), u"вопросы.gift: прочитано 3 вопроса, проблем: "_qs +
                                                  QString::number(reading.problems.size()));
    QCOMPARE(preview->actionButton()->text(), u"Добавить 3 вопроса"_qs);

    // Every question as its card, the note of the true/false one on it.
    CardList *cards = preview->questionsView()->list();
    QCOMPARE(cards->rowCount(), 3);
    QVERIFY(cards->cardAt(0).fullTexts().contains(u"Балл: 2"_qs));
    QVERIFY(cards->cardAt(1).fullTexts().contains(u"Балл: нет"_qs));
    QVERIFY(!reading.questions[2].note.isEmpty());
    QVERIFY(cards->cardAt(2).fullTexts().contains(reading.questions[2].note));
    // The questions are not on the server yet, and their cards offer no delete button.
    QVERIFY(cards->cardAt(0).deleteButton.isEmpty());

    // Every problem with its line: the essay's among them.
    QListWidget *problems = preview->problemsView();
    QVERIFY(problems);
    QCOMPARE(problems->count(), reading.problems.size());
    QStringList shown;
    for (int i = 0; i < problems->count(); ++i)
        shown << problems->item(i)->text();
    QVERIFY2(shown.filter(QRegularExpression(u"^Строка 8: "_qs)).size() == 1,
             qPrintable(shown.join(u'\n')));

    // Escape goes back sending nothing.
    const qsizetype before = f.server->requests().size();
    press(Qt::Key_Escape);
    QVERIFY(topAs<TestQuestions>(*app_));
    // Leaves time for a stray request to arrive; comparing at once could pass before it was
    // recorded.
    QTest::qWait(100);
    QCOMPARE(f.server->requests().size(), before);
}

void TestBankScreens::importRefusedSendsNothing_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("told");         // the notice, or the preview's summary
    QTest::addColumn<QStringList>("problems"); // shown on the preview; none: no preview
    // The wording inside the preview's summary, after the file name, begins with a small letter;
    // the notice in the second row has the same words with a capital.
    const QString nothing = u"в файле нет вопросов, которые можно добавить"_qs;
    // The length is given because the bytes include zeros, at the first of which a plain C string
    // would end.
    QTest::newRow("not text") << u"картинка.gift"_qs
                              << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)
                              << u"картинка.gift: Это не текстовый файл"_qs << QStringList();
    QTest::newRow("no questions") << u"пустой.gift"_qs << QByteArray("// score: 1\n")
                                  << u"пустой.gift: В файле нет вопросов, которые можно добавить"_qs
                                  << QStringList();
    QTest::newRow("every question refused")
        << u"эссе.gift"_qs << QByteArray("Опишите {}\r\rРасскажите {}\r")
        << u"эссе.gift: "_qs + nothing + u", проблем: 2"_qs
        << QStringList{u"Строка 1: "_qs, u"Строка 3: "_qs};
    QTest::newRow("an unclosed quote")
        << u"вопросы.csv"_qs << QByteArray("Вопрос;Тип;Верный ответ\n\"Столица?;wr;Москва\n")
        << u"вопросы.csv: "_qs + nothing + u", проблем: 1"_qs
        << QStringList{u"Строка 2: Кавычка не закрыта"_qs};
}

// A file that cannot be imported sends nothing, and says why with its name: a notice for the
// whole file, the preview with the problems of every question when each was refused, and
// nothing to add on it.
void TestBankScreens::importRefusedSendsNothing()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, told);
    QFETCH(QStringList, problems);
    TestQuestions *page = openQuestions();
    QVERIFY(page);
    const qsizetype before = f.server->requests().size();
    page->readQuestions(write(name, bytes));
    // An empty list of problems marks the rows that end in a notice and must leave the same
    // questions screen on top.
    if (problems.isEmpty()) {
        QTRY_COMPARE(app_->noticeText(), told);
        QCOMPARE(topAs<TestQuestions>(*app_), page);
        screenshot(app_.get(), u"import-refused-"_qs + QString::fromUtf8(QTest::currentDataTag()));
    } else {
        QTRY_VERIFY(topAs<ImportPreview>(*app_));
        ImportPreview *preview = topAs<ImportPreview>(*app_);
        QCOMPARE(preview->summaryLabel()->text(), told);
        QListWidget *shown = preview->problemsView();
        QVERIFY(shown);
        // The counts are compared first, so that problems[i] in the loop stays in range.
        QCOMPARE(shown->count(), problems.size());
        // Only the beginning is compared, so a row may give just the line number and leave the
        // wording open.
        for (int i = 0; i < shown->count(); ++i)
            QVERIFY2(shown->item(i)->text().startsWith(problems[i]),
                     qPrintable(shown->item(i)->text()));
        // With nothing to add, the button may be absent or merely hidden.
        QVERIFY(!preview->actionButton() || !preview->actionButton()->isVisible());
        QCOMPARE(QApplication::focusWidget(), shown); // its first problem is said
        screenshot(app_.get(), u"import-refused-"_qs + QString::fromUtf8(QTest::currentDataTag()));
        press(Qt::Key_Escape);
        QTRY_COMPARE(topAs<TestQuestions>(*app_), page);
    }
    QTest::qWait(100);
    QCOMPARE(f.server->requests().size(), before);
}

void TestBankScreens::importSendsInOrderOnce()
{
    ImportPreview *preview = openPreview(gift, u"вопросы.gift"_qs);
    QVERIFY(preview);
    FormRow *score = preview->defaultScoreField();
    QVERIFY(score);
    QCOMPARE(score->labelText(), u"Баллы по умолчанию"_qs);
    QCOMPARE(QApplication::focusWidget(), score->lineEdit()); // the first thing to do

    // Nothing goes while a question lacks its score: the field says so and has the focus.
    const qsizetype before = f.server->requests().size();
    press(Qt::Key_Tab); // on to the problems, the cards, the button
    // Focus is set directly so that the test does not depend on how many Tab stops lie between the
    // field and the button.
    preview->actionButton()->setFocus();
    press(Qt::Key_Return);
    QCOMPARE(topAs<ImportPreview>(*app_), preview);
    QVERIFY(score->isInvalid());
    QCOMPARE(QApplication::focusWidget(), score->lineEdit());
    QTest::qWait(100);
    QCOMPARE(f.server->requests().size(), before);

    // The default fills the cards of the questions without one, not the others.
    type(u"4"_qs);
    CardList *cards = preview->questionsView()->list();
    QVERIFY(cards->cardAt(0).fullTexts().contains(u"Балл: 2"_qs));
    QVERIFY(cards->cardAt(1).fullTexts().contains(u"Балл: 4"_qs));
    QVERIFY(cards->cardAt(2).fullTexts().contains(u"Балл: 4"_qs));
    // Collected after the default was typed, because the default is written into the drafts, and
    // before Return, which takes the preview off the top. The first draft keeps its own score of
    // 2.
    QList<QuestionDraft> expected;
    for (const bank::ReadQuestion &question : preview->reading().questions)
        expected << question.draft;
    QCOMPARE(expected[1].score, u"4"_qs);

    // Return in the field sends them, and the questions screen is back.
    press(Qt::Key_Return);
    // Checked without waiting: the questions screen is back as soon as Return is handled, and the
    // sending goes on behind it.
    auto *page = topAs<TestQuestions>(*app_);
    QVERIFY(page);
    QTRY_VERIFY(app_->noticeText().startsWith(u"Добавлено 3 вопроса в тест «Дроби»"_qs));

    // Stored in order, once each; the list fetched once after the last.
    QStringList texts = store.texts("drobi").mid(3);
    QStringList sent;
    for (const QuestionDraft &draft : expected)
        sent << draft.question;
    QCOMPARE(texts, sent);
    const QList<FixtureRequest> posts = requestsTo(*f.server, "/postQuestion.php");
    QCOMPARE(posts.size(), 3);
    for (qsizetype i = 0; i < posts.size(); ++i)
        QCOMPARE(wire::decodeForm(posts[i].body), expected[i].fields("drobi"));
    // The paths requested after the last question was posted. Had nothing been posted, lastIndexOf
    // would give -1 and the whole list would be returned.
    const auto afterTheLast = [this] {
        const QStringList order = paths(*f.server);
        return order.mid(order.lastIndexOf(u"/postQuestion.php"_qs) + 1);
    };
    // Three old questions and three new ones.
    QTRY_COMPARE(page->questionsView()->list()->rowCount(), 6);
    // Gives a second, unwanted fetch time to show up; the next line allows exactly one.
    QTest::qWait(100);
    QCOMPARE(afterTheLast(), QStringList{u"/getFullTestData.php"_qs});
}

void TestBankScreens::importStopsAndResumes_data()
{
    QTest::addColumn<int>("failPost"); // 0: stopped by «Отменить» instead
    QTest::addColumn<QString>("why");
    QTest::newRow("stopped") << 0 << u"Остановлено"_qs;
    QTest::newRow("failed") << 3 << u"Сервер ответил ошибкой (500)"_qs;
}

void TestBankScreens::importStopsAndResumes()
{
    QFETCH(int, failPost);
    QFETCH(QString, why);
    QByteArray many;
    // Each question carries its own score, so the preview has no default score field and can send
    // at once.
    for (int i = 1; i <= 6; ++i)
        many += "// score: 1\nВопрос " + QByteArray::number(i) + "? {=да}\n\n";
    ImportPreview *preview = openPreview(many, u"шесть.gift"_qs);
    QVERIFY(preview);
    QVERIFY(!preview->defaultScoreField());
    store.failPost = failPost;
    preview->actionButton()->click();
    QTRY_VERIFY(app_->noticeText().startsWith(u"Добавлено "_qs));
    QVERIFY(app_->noticeText().endsWith(u" из 6"_qs));
    if (failPost == 0) {
        // Cancelling waits for a first post, so that the stop falls within the sending and not
        // before it.
        QTRY_VERIFY(store.posts >= 1);
        QPushButton *cancel = noticeButton(*app_, u"Отменить"_qs);
        QVERIFY(cancel);
        cancel->click();
    }
    QTRY_VERIFY(noticeButton(*app_, u"Продолжить"_qs));
    // Only a question's failed send has one to leave out.
    QCOMPARE(noticeButton(*app_, u"Пропустить"_qs) != nullptr, failPost > 0);
    // The notice has the count on its first line and the reason for the halt on its second.
    const QStringList lines = app_->noticeText().split(u'\n');
    QCOMPARE(lines.size(), 2);
    QVERIFY2(
        QRegularExpression(u"^Добавлено [0-6] из 6 в тест «Дроби»$"_qs).match(lines[0]).hasMatch(),
        qPrintable(lines[0]));
    QVERIFY(lines[1].startsWith(why));
    // Takes the second word, so "Добавлено 2 из 6" gives 2. Where a cancel lands depends on
    // timing, so the number is read from the notice and then compared with what the store really
    // holds.
    const int stored = lines[0].section(u' ', 1, 1).toInt();
    QCOMPARE(store.texts("drobi").size(), 3 + stored);

    noticeButton(*app_, u"Продолжить"_qs)->click();
    QTRY_COMPARE(app_->noticeText(), u"Добавлено 6 вопросов в тест «Дроби»"_qs);
    QStringList expected;
    for (int i = 1; i <= 6; ++i)
        expected << u"Вопрос %1?"_qs.arg(i);
    // All six, once each and in order: going on neither repeats a stored question nor loses the
    // one at which it halted.
    QCOMPARE(store.texts("drobi").mid(3), expected);
}

// A question the server refuses every time is left out by «Пропустить»; «Продолжить» only
// meets the same refusal again.
void TestBankScreens::importSkipsARefusedQuestion()
{
    QByteArray four;
    for (int i = 1; i <= 4; ++i)
        four += "// score: 1\nВопрос " + QByteArray::number(i) + "? {=да}\n\n";
    ImportPreview *preview = openPreview(four, u"четыре.gift"_qs);
    QVERIFY(preview);
    // The store refuses by the question's text, so sending it again cannot succeed, unlike the
    // single failed post of the test above.
    store.refused = u"Вопрос 2?"_qs;
    preview->actionButton()->click();
    // The first question is stored and the second refused, so the count stands at 1 of 4 before
    // and after the retry.
    const QString refusedText = u"Добавлено 1 из 4 в тест «Дроби»\nСервер ответил ошибкой (413)"_qs;
    QTRY_VERIFY(app_->noticeText().startsWith(refusedText));
    QVERIFY(noticeButton(*app_, u"Продолжить"_qs));
    noticeButton(*app_, u"Продолжить"_qs)->click();
    QTRY_VERIFY(noticeButton(*app_, u"Пропустить"_qs));
    QVERIFY(app_->noticeText().startsWith(refusedText));

    noticeButton(*app_, u"Пропустить"_qs)->click();
    // Skipping moves on to questions 3 and 4. With the first that makes three added, and the one
    // left out is counted on its own line.
    QTRY_COMPARE(app_->noticeText(),
                 u"Добавлено 3 вопроса в тест «Дроби»\nПропущено вопросов: 1"_qs);
    QCOMPARE(store.texts("drobi").mid(3),
             (QStringList{u"Вопрос 1?"_qs, u"Вопрос 3?"_qs, u"Вопрос 4?"_qs}));
}

void TestBankScreens::copyOpensTheFilledForm_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Ctrl+D") << "key";
    QTest::newRow("menu") << "menu";
    QTest::newRow("mouse") << "mouse";
}

void TestBankScreens::copyOpensTheFilledForm()
{
    QFETCH(QString, how);
    MyApp &app = openApp(app_, *f.logic);
    // The home screen's leading button opens the list of tests.
    topAs<HomePage>(app)->leadingButton()->click();
    auto *earlier = topAs<TestsPage>(app);
    QTRY_VERIFY(!earlier->testsView()->isLoading());
    CardList *list = earlier->testsView()->list();
    // The key rows need the list to have the focus, with the first card, "drobi", current.
    QTRY_COMPARE(QApplication::focusWidget(), list);
    QCOMPARE(list->currentIndex().row(), 0);
    QCOMPARE(list->model()->index(0, 0).data(Qt::AccessibleDescriptionRole).toString(),
             u"Ctrl+D: копировать тест"_qs);
    QVERIFY(!list->cardAt(0).copyButton.isEmpty());

    if (how == "key") {
        press(Qt::Key_D, Qt::ControlModifier);
    } else if (how == "menu") {
        press(Qt::Key_F10, Qt::ShiftModifier);
        QMenu *menu = list->menu();
        QVERIFY(menu);
        QTRY_VERIFY(menu->isVisible());
        QCOMPARE(menu->actions().size(), 2);
        QCOMPARE(menu->actions()[0]->text(), u"Открыть"_qs);
        QCOMPARE(menu->actions()[1]->text(), u"Копировать"_qs);
        // The menu opens with its first entry active, so a single Down reaches the copy entry.
        QCOMPARE(menu->activeAction(), menu->actions()[0]);
        press(Qt::Key_Down);
        press(Qt::Key_Return);
    } else {
        tapCard(list, 0, list->cardAt(0).copyButton.center());
    }
    auto *form = topAs<AddTest>(app);
    QVERIFY(form);
    QCOMPARE(form->titleLabel()->text(), u"Копировать тест"_qs);
    QCOMPARE(form->copiedTable(), u"drobi"_qs);
    // The test's values; an id the list does not hold ("drobi_2" does).
    const QList<std::pair<FormRow *, QString>> filled = {{form->testNameField, u"Дроби"_qs},
                                                         {form->tableNameField, u"drobi_3"_qs},
                                                         {form->authorField, u"Иванова М.П."_qs},
                                                         {form->score2Field, u"1"_qs},
                                                         {form->score3Field, u"2"_qs},
                                                         {form->score4Field, u"3"_qs},
                                                         {form->score5Field, u"4"_qs},
                                                         {form->classField, u"5А"_qs}};
    for (const auto &[row, text] : filled)
        QCOMPARE(row->text(), text);
    // The three ways in have to give the same filled form, so saving it is followed through for
    // one of them only.
    if (how != "key")
        return;

    // Return sends the test, then its questions, and a new tests screen shows it.
    QCOMPARE(QApplication::focusWidget(), form->testNameField->lineEdit());
    // Moves the cursor to the end, so that the typed words follow the name: «Дроби (копия)».
    press(Qt::Key_End);
    type(u" (копия)"_qs);
    press(Qt::Key_Return);
    auto *fresh = topAs<TestsPage>(app);
    // The tests screen must be a new one, not the one the copy was started from.
    QVERIFY(fresh && fresh != earlier);
    QTRY_COMPARE(app.noticeText(), u"Добавлено 3 вопроса в тест «Дроби (копия)»"_qs);
    const QStringList order = paths(*f.server);
    const qsizetype posted = order.indexOf(u"/postTest.php"_qs);
    // The test has to exist before its questions are sent. If no question was posted, indexOf
    // gives -1 and the comparison fails, as it should.
    QVERIFY(posted >= 0 && posted < order.indexOf(u"/postQuestion.php"_qs));
    QCOMPARE(formValue(requestsTo(*f.server, "/postTest.php")[0].body, "tableName"), "drobi_3");
    // Compares whole arrays, so the copied questions must match in number, order and every value.
    QCOMPARE(store.questions.value("drobi_3"), store.questions.value("drobi"));
    // The three tests of the fixture and the copy.
    QTRY_COMPARE(fresh->testsView()->list()->rowCount(), 4);
}

// The moc file is included below because the Q_OBJECT class is defined in this .cpp and not in a
// header.
QTEST_MAIN(TestBankScreens)
#include "tst_bank_screens.moc"
