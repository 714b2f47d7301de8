/*
 * Shows the questions published for the selected test and lets the teacher delete, save and import
 * them. show() stores each published list in questions_, and the cards, deleteAt() and the export
 * all work from that copy. A deletion and a reload go to appLogic; a reload's outcome returns
 * through the feed's two signals, not through fetch(). Export and import each open a file dialog,
 * then hand the file work to runAside, whose first function gets copies and whose later ones
 * report the result.
 */
#include "screens/test_questions.h"

#include "core/bank/bank_file.h"
#include "core/net/to_window_thread.h"
#include "screens/add_question.h"
#include "screens/counts.h"
#include "screens/deletion_undo.h"
#include "screens/file_dialogs.h"
#include "screens/import_preview.h"
#include "screens/list/loading_list.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <tuple>

namespace {

// Runs parallel to saveSuffixes: the Excel entry is at index 2 in both. A format added to one list
// needs its partner at the same place in the other.
const QStringList saveTypes = {
    QStringLiteral("Вопросы GIFT (*.gift *.txt)"), QStringLiteral("Таблица CSV (*.csv)"),
    QStringLiteral("Книга Excel (*.xlsx)"), QStringLiteral("Moodle XML (*.xml)")};
const QStringList saveSuffixes = {QStringLiteral("gift"), QStringLiteral("csv"),
                                  QStringLiteral("xlsx"), QStringLiteral("xml")};

} // namespace

TestQuestions::TestQuestions(MyApp &app) : ListScreen(app, QStringLiteral("Вопросы теста"))
{
    AddQuestion::offerEditing(app);
    // Written this->app() because the constructor's parameter `app` hides the method inside this
    // body, and the lambda does not capture it.
    setAddButton(QStringLiteral("Добавить вопрос"),
                 [this] { return new AddQuestion(this->app()); });
    // The list is set before listView() is first used below, and before the feed is connected,
    // since both feed handlers write to it.
    setList(new LoadingList(QStringLiteral("Загрузка"), this));
    listView()->setEmptyText(QStringLiteral("В этом тесте пока нет вопросов"));
    // Looks up the selected test at each call, so the answer follows a change of test; with none
    // selected it is false.
    showSendsUnderWay([this] {
        const std::optional<Test> &test = appLogic.currentTest();
        return test && appLogic.questionSendsTo(test->tableName) > 0;
    });
    // Binds one member function to both a bar button and a shortcut, so the two cannot drift
    // apart.
    const auto barButton = [this](const QIcon &icon, const QString &name, QKeyCombination key,
                                  void (TestQuestions::*action)()) {
        QToolButton *button = addBarButton(icon, name, [this, action] { (this->*action)(); });
        // For Ctrl+E this gives «Экспорт вопросов (Ctrl+E)»; NativeText spells the key in the
        // platform's own way, so macOS shows its symbol instead.
        button->setToolTip(name + QStringLiteral(" (") +
                           QKeySequence(key).toString(QKeySequence::NativeText) + QLatin1Char(')'));
        addShortcut(QKeySequence(key), [this, action] { (this->*action)(); });
    };
    barButton(icons::exportFile(), QStringLiteral("Экспорт вопросов"), Qt::CTRL | Qt::Key_E,
              &TestQuestions::exportQuestions);
    barButton(icons::importFile(), QStringLiteral("Импорт вопросов"), Qt::CTRL | Qt::Key_O,
              &TestQuestions::importQuestions);
    // Subscribed for as long as the screen lives, also while the form covers it.
    connect(&appLogic.questionListStream(), &QuestionFeed::published, this, &TestQuestions::show);
    connect(&appLogic.questionListStream(), &QuestionFeed::failed, this,
            [this](const QString &message) {
                // The retry goes through fetch(), so it asks for the test selected when the button
                // is pressed.
                listView()->showError(QStringLiteral("Something went wrong"), message,
                                      [this] { fetch(); });
            });
}

void TestQuestions::show(const QList<Question> &questions)
{
    // Stored before showRows() gets the new count: the card builder reads questions_ by row
    // without checking the range, so the count and the list must match.
    questions_ = questions;
    listView()->showRows(int(questions_->size()), [this](int i) {
        const Question &q = questions_->at(i);
        // With nothing readable there is no text to name the question by, so this card gets no
        // delete action. The question's text alone is enough for one.
        if (q.readable == Question::Readable::Nothing)
            return invalidCard(this);
        if (q.readable == Question::Readable::QuestionOnly)
            return invalidCard(this, q.question, [this, i] { deleteAt(i); });
        // The card keeps its row, not the question; deleteAt() looks the question up when the
        // button is pressed.
        return questionCard(
            q.answers, q.comparable, q.comparableTo, this, q.correctAnswer,
            [this, i] { deleteAt(i); }, q.question, q.score, q.type);
    });
    nameList();
}

// Passes no callback, unlike TestsPage::select(). Without a selected test nothing is asked for and
// the screen stays as it is.
void TestQuestions::fetch()
{
    // The selected test's questions again; the list shown is replaced when they are published,
    // or gives way to the error state when they cannot be had.
    if (const std::optional<Test> &test = appLogic.currentTest())
        appLogic.getFullTestData(test->tableName, this, nullptr);
}

// An index at or past the end, or a press before the first list, does nothing. The index must not
// be negative.
void TestQuestions::deleteAt(int index)
{
    // The question is named by its text in the list shown at the moment of the press.
    if (!questions_ || index >= questions_->size())
        return;
    // A copy, because a newly published list may replace questions_ before the removal is
    // answered.
    const Question question = questions_->at(index);
    // Captures no `this`, so the notice does not depend on this screen still being open. The app
    // is held by a QPointer and checked first; `logic` is a plain pointer and must outlive the
    // call.
    appLogic.removeQuestion(question.question, [app = QPointer<MyApp>(&app()), logic = &appLogic,
                                                question](AppLogic::Removal removal) {
        if (!app)
            return;
        // When the lists before and after are not known, what went is the question pressed;
        // one that could not be read whole cannot be put back.
        if (removal.gone.isEmpty() && question.readable != Question::Readable::Whole) {
            app->showNotice(QStringLiteral("Вопрос удалён в тесте «%1»").arg(removal.testName));
            return;
        }
        if (removal.gone.isEmpty()) {
            // Only a question read whole gets here. Both lists are filled together, one entry
            // each, to stay in step.
            removal.gone = {question};
            removal.copiesLeft = {-1};
        }
        // Undone from a notice, until it is used or closed: see DeletionUndo.
        DeletionUndo::offer(*app, *logic, removal);
    });
}

void TestQuestions::exportQuestions()
{
    // No value means no list has come yet; an empty list has come but holds nothing to save. Each
    // gets its own notice.
    if (!questions_) {
        app().showNotice(QStringLiteral("Вопросы ещё загружаются"));
        return;
    }
    if (questions_->isEmpty()) {
        app().showNotice(QStringLiteral("В тесте нет вопросов: сохранять нечего"));
        return;
    }
    const std::optional<Test> &test = appLogic.currentTest();
    const QString name = fileNameOf(test ? appLogic.testNameOf(test->tableName) : QString(),
                                    QStringLiteral("вопросы"));
    QFileDialog *dialog = saveDialog(this, QStringLiteral("Сохранить вопросы"), saveTypes,
                                     saveSuffixes, folder_, name + QStringLiteral(".gift"));
    // open() returns at once, so the choice arrives here. A cancelled dialog emits nothing and
    // leaves folder_ alone; export and import share that folder.
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString &fileName) {
        folder_ = QFileInfo(fileName).absolutePath();
        saveQuestions(fileName);
    });
    dialog->open();
}

void TestQuestions::saveQuestions(const QString &fileName)
{
    // Checked again because the list may have been replaced while the dialog was open, and because
    // this method can be called directly.
    if (!questions_ || questions_->isEmpty())
        return;
    const QString name = QFileInfo(fileName).fileName();
    // Told whatever screen is open by then.
    runAside(
        &app(),
        [questions = *questions_, fileName] {
            // Works on the captured copy of the questions, so a list published meanwhile does not
            // change what is written.
            qsizetype withControl = 0, notCarried = 0;
            QStringList notGift;
            const bool ok = bank::save(questions, fileName, bank::exportFormatOf(fileName),
                                       &withControl, &notCarried, &notGift);
            return std::tuple{ok, withControl, notCarried, notGift};
        },
        [app = &app(), name](std::tuple<bool, qsizetype, qsizetype, QStringList> saved) {
            const auto &[ok, withControl, notCarried, notGift] = saved;
            // Counts are added only after a successful save: two questions with control characters
            // left out of a.gift give «Сохранено: a.gift. Не записаны вопросы с управляющими
            // символами: 2».
            QString text = ok ? QStringLiteral("Сохранено: %1").arg(name)
                              : QStringLiteral("Не удалось сохранить %1").arg(name);
            // The import would refuse them: they stay out of the file, and the teacher knows.
            if (ok && withControl > 0)
                text += QStringLiteral(". Не записаны вопросы с управляющими символами: %1")
                            .arg(withControl);
            if (ok && notCarried > 0)
                text += QStringLiteral(". Не записаны вопросы, которых этот формат не передаёт: %1")
                            .arg(notCarried);
            // What GIFT would give back otherwise: the platform would read another question.
            if (ok && !notGift.isEmpty())
                text += QStringLiteral(". В GIFT не записаны: %1").arg(notGift.join(u"; "));
            app->showNotice(text);
        },
        [app = &app(), name] {
            app->showNotice(QStringLiteral("Не удалось сохранить %1").arg(name));
        });
}

void TestQuestions::importQuestions()
{
    QFileDialog *dialog =
        openDialog(this, QStringLiteral("Импорт вопросов"),
                   {QStringLiteral("Вопросы (*.gift *.txt *.csv *.xlsx *.xml *.docx *.odt)"),
                    QStringLiteral("Вопросы GIFT и Aiken (*.gift *.txt)"),
                    QStringLiteral("Moodle XML (*.xml)"), QStringLiteral("Таблицы (*.csv *.xlsx)"),
                    QStringLiteral("Тесты в документах (*.docx *.odt *.txt)"),
                    QStringLiteral("Все файлы (*)")},
                   folder_);
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString &fileName) {
        folder_ = QFileInfo(fileName).absolutePath();
        readQuestions(fileName);
    });
    dialog->open();
}

void TestQuestions::readQuestions(const QString &fileName)
{
    const std::optional<Test> &test = appLogic.currentTest();
    if (!test) {
        app().showNotice(QStringLiteral("Тест не выбран"));
        return;
    }
    // The table name is copied now, so the preview belongs to the test selected when reading
    // began, even if the selection changes meanwhile. The context is this screen, not the app as
    // in saving, since both result functions use `this`.
    runAside(
        this, [fileName] { return bank::readFile(fileName); },
        [this, tableName = test->tableName, fileName](const bank::Reading &reading) {
            const QString name = QFileInfo(fileName).fileName();
            // Refused with problems (every question of it): the preview shows them, as it shows
            // a file's problems beside its questions.
            if (!reading.refusal.isEmpty() && reading.problems.isEmpty()) {
                // Both values go into one arg() call: chained calls would also replace a "%2"
                // occurring in the file name.
                app().showNotice(QStringLiteral("%1: %2").arg(name, reading.refusal));
                return;
            }
            app().push(new ImportPreview(app(), reading, tableName, name));
        },
        [this, fileName] {
            app().showNotice(
                QStringLiteral("Не удалось прочитать %1").arg(QFileInfo(fileName).fileName()));
        });
}
