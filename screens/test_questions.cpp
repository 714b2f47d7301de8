#include "screens/test_questions.h"

#include "core/bloc.h"
#include "screens/add_question.h"
#include "screens/widgets.h"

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
    if (questions_ && index < questions_->size())
        appLogic.removeQuestion(questions_->at(index).question);
}
