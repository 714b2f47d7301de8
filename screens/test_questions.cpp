#include "screens/test_questions.h"

#include "screens/add_question.h"
#include "screens/list/loading_list.h"

#include <QPointer>

namespace {

// "1 вопрос", "2 вопроса", "5 вопросов".
QString questionsCount(qsizetype n)
{
    const qsizetype tens = n % 100, ones = n % 10;
    const char *form = tens >= 11 && tens <= 14 ? "вопросов"
                       : ones == 1              ? "вопрос"
                       : ones >= 2 && ones <= 4 ? "вопроса"
                                                : "вопросов";
    return QStringLiteral("%1 %2").arg(n).arg(QString::fromUtf8(form));
}

// Once the server has carried out a deletion: a notice, until it is used or closed, whose
// «Отменить» posts back every question the deletion removed (a server deleting by text removes
// every copy), in their order and with every one of their values, to the test they were deleted
// from, whatever screen is open by then.
void offerUndo(MyApp &app, AppLogic &logic, const AppLogic::Removal &removal)
{
    const QString where = QStringLiteral(" в тесте «%1»").arg(removal.testName);
    const QString text =
        removal.gone.size() == 1
            ? QStringLiteral("Вопрос удалён") + where
            : QStringLiteral("Удалено %1 с этим текстом").arg(questionsCount(removal.gone.size())) +
                  where;
    app.showNotice(text, QStringLiteral("Отменить"),
                   [&logic, removal] { logic.restoreQuestions(removal); });
}

} // namespace

TestQuestions::TestQuestions(MyApp &app) : ListScreen(app, QStringLiteral("Вопросы теста"))
{
    AddQuestion::offerEditing(app);
    setAddButton(QStringLiteral("Добавить вопрос"),
                 [this] { return new AddQuestion(this->app()); });
    setList(new LoadingList(QStringLiteral("Загрузка"), this));
    // Subscribed for as long as the screen lives, also while the form covers it.
    connect(&appLogic.questionListStream(), &QuestionFeed::published, this, &TestQuestions::show);
    connect(&appLogic.questionListStream(), &QuestionFeed::failed, this,
            [this](const QString &message) {
                listView()->showError(QStringLiteral("Something went wrong"), message,
                                      [this] { fetch(); });
            });
}

void TestQuestions::show(const QList<Question> &questions)
{
    questions_ = questions;
    listView()->showRows(int(questions_->size()), [this](int i) {
        const Question &q = questions_->at(i);
        if (q.readable == Question::Readable::Nothing)
            return invalidCard(this);
        if (q.readable == Question::Readable::QuestionOnly)
            return invalidCard(this, q.question, [this, i] { deleteAt(i); });
        return questionCard(
            q.answers, q.comparable, q.comparableTo, this, q.correctAnswer,
            [this, i] { deleteAt(i); }, q.question, q.score, q.type);
    });
    nameList();
}

void TestQuestions::fetch()
{
    // The selected test's questions again; the list shown is replaced when they are published,
    // or gives way to the error state when they cannot be had.
    if (const std::optional<Test> &test = appLogic.currentTest())
        appLogic.getFullTestData(test->tableName, this, nullptr);
}

void TestQuestions::deleteAt(int index)
{
    // The question is named by its text in the list shown at the moment of the press.
    if (!questions_ || index >= questions_->size())
        return;
    const Question question = questions_->at(index);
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
            removal.gone = {question};
            removal.copiesLeft = {-1};
        }
        offerUndo(*app, *logic, removal);
    });
}
