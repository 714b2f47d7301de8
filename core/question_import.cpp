#include "core/question_import.h"

#include "core/bloc.h"
#include "core/questions.h"
#include "core/sent_values.h"

QuestionImport::QuestionImport(AppLogic &logic, QString tableName, QList<QuestionDraft> questions,
                               QObject *parent)
    : QObject(parent), logic_(&logic), tableName_(std::move(tableName)),
      questions_(std::move(questions))
{}

QuestionImport::QuestionImport(AppLogic &logic, QString fromTable, TestDraft test, QObject *parent)
    : QObject(parent), logic_(&logic), tableName_(test.tableName), test_(std::move(test)),
      fromTable_(std::move(fromTable)), testStored_(false), questionsRead_(false)
{}

QString QuestionImport::tableName() const
{
    return tableName_;
}

qsizetype QuestionImport::total() const
{
    return questions_.size();
}

qsizetype QuestionImport::stored() const
{
    return stored_;
}

bool QuestionImport::running() const
{
    return running_;
}

qsizetype QuestionImport::skipped() const
{
    return skipped_;
}

void QuestionImport::start()
{
    if (started_)
        return;
    started_ = running_ = true;
    next();
}

void QuestionImport::stop()
{
    if (running_)
        stopping_ = true;
}

void QuestionImport::resume()
{
    if (!started_ || running_ || done_)
        return;
    running_ = true;
    stopping_ = false;
    // A question whose reply was lost may be stored all the same: the list tells.
    lookFirst_ = true;
    next();
}

void QuestionImport::next()
{
    if (!logic_)
        return;
    if (testStored_ && questionsRead_ && stored_ >= questions_.size()) {
        done_ = true;
        return end([this] { emit finished(questions_.size()); });
    }
    if (stopping_)
        return end([this] { emit stopped(stored_, questions_.size()); });
    if (!testStored_)
        return postTest();
    if (!questionsRead_)
        return readQuestions();
    if (lookFirst_)
        return look();
    sendNext();
}

void QuestionImport::postTest()
{
    const auto post = [this] {
        testSent_ = sent_ = true;
        logic_->postTestAwaited(*test_, this, [this](const std::optional<Failure> &failure) {
            if (failure)
                return fail(*failure);
            testStored_ = true;
            next();
        });
    };
    if (!testSent_)
        return post();
    // The test's reply may have been lost after it was stored: the list of tests tells.
    logic_->getTopTestData(this,
                           [this, post](std::optional<RecordArray> tests, const Failure &why) {
                               if (!tests)
                                   return fail(why);
                               if (!sent_values::isStored(*tests, *test_))
                                   return post();
                               testStored_ = true;
                               next();
                           });
}

void QuestionImport::readQuestions()
{
    logic_->lookAtQuestions(fromTable_, this,
                            [this](std::optional<RecordArray> records, const Failure &why) {
                                if (!records)
                                    return fail(why);
                                QList<Question> read;
                                appendQuestions(*records, read);
                                for (const Question &question : read) {
                                    if (question.readable == Question::Readable::Whole)
                                        questions_ << QuestionDraft::of(question);
                                    else
                                        ++skipped_;
                                }
                                questionsRead_ = true;
                                // The copy knows its total now.
                                const QPointer<QuestionImport> self(this);
                                emit progressed(0, questions_.size());
                                if (self)
                                    next();
                            });
}

void QuestionImport::look()
{
    logic_->lookAtQuestions(
        tableName_, this, [this](std::optional<RecordArray> records, const Failure &why) {
            if (!records)
                return fail(why);
            // The first look is what the test held before the import.
            if (before_.isEmpty())
                before_ = sent_values::copiesOfEach(*records, questions_);
            lookFirst_ = false;
            const qsizetype run = sent_values::storedRun(*records, questions_, before_);
            // Never fewer than the replies said: a list that lost some since is not sent again.
            if (run > stored_) {
                stored_ = run;
                const QPointer<QuestionImport> self(this);
                emit progressed(stored_, questions_.size());
                if (!self)
                    return;
            }
            next();
        });
}

void QuestionImport::sendNext()
{
    sent_ = true;
    logic_->postQuestionAwaited(tableName_, questions_[stored_], this,
                                [this](const std::optional<Failure> &failure) {
                                    if (failure)
                                        return fail(*failure);
                                    ++stored_;
                                    const QPointer<QuestionImport> self(this);
                                    emit progressed(stored_, questions_.size());
                                    if (self)
                                        next();
                                });
}

void QuestionImport::fail(const Failure &failure)
{
    lookFirst_ = true;
    end([this, failure] { emit failed(stored_, questions_.size(), failure); });
}

void QuestionImport::end(const std::function<void()> &signal)
{
    running_ = stopping_ = false;
    if (std::exchange(sent_, false) && logic_)
        logic_->refreshIfSelected(tableName_);
    signal();
}
