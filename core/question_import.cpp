#include "core/question_import.h"

#include "core/bloc.h"
#include "core/net/to_window_thread.h"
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

qsizetype QuestionImport::leftOut() const
{
    return leftOut_;
}

bool QuestionImport::canSkip() const
{
    return sendFailed_ && !running_;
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
    sendFailed_ = false;
    // A question whose reply was lost may be stored all the same: the list tells.
    lookFirst_ = true;
    next();
}

void QuestionImport::skip()
{
    if (!canSkip())
        return;
    // A copy of it that the server stored after all (its reply lost) stays in the test, and the
    // look that follows may count it for a later copy of the same question.
    questions_.removeAt(stored_);
    if (stored_ < before_.size())
        before_.removeAt(stored_);
    ++leftOut_;
    resume();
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

namespace {

// A copy's questions from the records of the test copied: those read whole, in order, and how
// many could not be.
struct Copied
{
    QList<QuestionDraft> questions;
    qsizetype skipped = 0;
};

Copied questionsOf(const RecordArray &records)
{
    QList<Question> read;
    appendQuestions(records, read);
    Copied copied;
    for (const Question &question : read) {
        if (question.readable == Question::Readable::Whole)
            copied.questions << QuestionDraft::of(question);
        else
            ++copied.skipped;
    }
    return copied;
}

// What a look at the test's list tells: how many copies of each question it held before the
// import (the first look's copies), and how many questions from the first it holds now.
struct Looked
{
    QList<int> before;
    qsizetype stored = 0;
};

Looked lookThrough(const RecordArray &records, const QList<QuestionDraft> &questions,
                   QList<int> before)
{
    const QList<int> copies = sent_values::copiesOfEach(records, questions);
    if (before.isEmpty())
        before = copies;
    const qsizetype stored = sent_values::storedRun(questions, copies, before);
    return {std::move(before), stored};
}

// Why a list that was read could not be gone through (the work on it threw: out of memory, as
// for a list of millions of questions): told as a reply that cannot be read.
Failure listNotGoneThrough()
{
    return {Failure::Kind::Unreadable, 0, QStringLiteral("the list could not be gone through")};
}

} // namespace

// A list is gone through aside: a long one would hold the window up.

void QuestionImport::readQuestions()
{
    logic_->lookAtQuestions(
        fromTable_, this, [this](std::optional<RecordArray> records, const Failure &why) {
            if (!records)
                return fail(why);
            runAside(
                this, [records = std::move(*records)] { return questionsOf(records); },
                [this](const Copied &copied) {
                    questions_ = copied.questions;
                    skipped_ = copied.skipped;
                    questionsRead_ = true;
                    // The copy knows its total now.
                    const QPointer<QuestionImport> self(this);
                    emit progressed(0, questions_.size());
                    if (self)
                        next();
                },
                [this] { fail(listNotGoneThrough()); });
        });
}

void QuestionImport::look()
{
    logic_->lookAtQuestions(
        tableName_, this, [this](std::optional<RecordArray> records, const Failure &why) {
            if (!records)
                return fail(why);
            runAside(
                this,
                [records = std::move(*records), questions = questions_, before = before_] {
                    return lookThrough(records, questions, before);
                },
                [this](const Looked &looked) {
                    // The first look is what the test held before the import.
                    before_ = looked.before;
                    lookFirst_ = false;
                    // Never fewer than the replies said: questions the list lost since are not
                    // sent again.
                    if (looked.stored > stored_) {
                        stored_ = looked.stored;
                        const QPointer<QuestionImport> self(this);
                        emit progressed(stored_, questions_.size());
                        if (!self)
                            return;
                    }
                    next();
                },
                [this] { fail(listNotGoneThrough()); });
        });
}

void QuestionImport::sendNext()
{
    sent_ = true;
    logic_->postQuestionAwaited(tableName_, questions_[stored_], this,
                                [this](const std::optional<Failure> &failure) {
                                    if (failure) {
                                        sendFailed_ = true;
                                        return fail(*failure);
                                    }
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
