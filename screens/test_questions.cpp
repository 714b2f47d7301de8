#include "screens/test_questions.h"

#include "core/bloc.h"
#include "screens/add_question.h"
#include "screens/widgets.h"

#include <QPointer>

namespace {

// Once the server has taken a deletion: a notice for 10 s whose «Отменить» posts the question
// back, with every one of its values, to the test it was deleted from. The lists are sent as
// they came, their items joined by ", " again.
void offerUndo(MyApp &app, AppLogic &logic, const QString &tableName, const Question &question)
{
    app.showNotice(
        QStringLiteral("Вопрос удалён"), QStringLiteral("Отменить"),
        [&logic, tableName, q = question] {
            const QString separator = QStringLiteral(", ");
            logic.postQuestionTo(tableName, q.answers.join(separator), q.comparable.join(separator),
                                 q.comparableTo.join(separator), q.correctAnswer.join(separator),
                                 q.question, q.score, q.type);
        },
        10000);
}

} // namespace

TestQuestions::TestQuestions(MyApp &app)
    : ScreenFrame(app, QStringLiteral("Вопросы теста")), appLogic(app.appLogic()),
      view_(new LoadingList(QStringLiteral("Загрузка"), this))
{
    setBackArrow();
    setActionButton(icons::add(), QStringLiteral("Добавить вопрос"),
                    [this] { this->app().push(new AddQuestion(this->app())); });
    setBody(view_);
    setReload([this] { fetch(); });
    // Subscribed for as long as the screen lives, also while the form covers it.
    connect(&appLogic.questionListStream(), &QuestionFeed::published, this, &TestQuestions::show);
    connect(&appLogic.questionListStream(), &QuestionFeed::failed, this,
            [this](const QString &message) {
                view_->showError(QStringLiteral("Something went wrong"), message,
                                 [this] { fetch(); });
            });
}

void TestQuestions::show(const QList<Question> &questions)
{
    questions_ = questions;
    view_->showRows(int(questions_->size()), [this](int i) {
        const Question &q = questions_->at(i);
        if (q.readable == Question::Readable::Nothing)
            return invalidCard(this);
        if (q.readable == Question::Readable::QuestionOnly)
            return invalidCard(this, q.question, [this, i] { deleteAt(i); });
        return questionCard(
            q.answers, q.comparable, q.comparableTo, this, q.correctAnswer,
            [this, i] { deleteAt(i); }, q.question, q.score, q.type);
    });
    view_->list()->setAccessibleName(titleLabel()->text());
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
                                                question](const QString &tableName) {
        if (app)
            offerUndo(*app, *logic, tableName, question);
    });
}
