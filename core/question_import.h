// Questions sent to one test one at a time, in order: an import from a file, or the questions of
// a test copied into a new one (whose test is then posted first). The exchange has one
// postQuestion per question and no request identifier, so what is stored is told by the test's
// list: it is looked at before the first send and before carrying on after a failure, and a
// question counts as stored when the test holds more copies of it than it did before the import
// plus those copies the import itself sent before it. No question is stored twice, even when a
// reply was lost.
#pragma once

#include "core/data.h"
#include "core/failure.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

class AppLogic;

class QuestionImport : public QObject
{
    Q_OBJECT
public:
    // Sends `questions` to test `tableName`.
    QuestionImport(AppLogic &logic, QString tableName, QList<QuestionDraft> questions,
                   QObject *parent = nullptr);
    // Copies test `fromTable`'s questions into the new test `test`: posts `test`, reads the
    // questions of `fromTable`, then sends them to `test.tableName`.
    QuestionImport(AppLogic &logic, QString fromTable, TestDraft test, QObject *parent = nullptr);

    // Begins; progressed, then one of finished, stopped or failed, follow.
    void start();
    // Stops once the question on its way has had its reply: stopped follows.
    void stop();
    // After stopped or failed: looks at what the test holds and carries on from the first
    // question not stored.
    void resume();
    // After a question's send failed (a server that refuses it every time, as one with a limit
    // on a request's size does): leaves that question out and carries on as resume() does.
    void skip();
    // Whether skip() can be called: the last run ended in a question's failed send.
    bool canSkip() const;

    QString tableName() const; // the test the questions go to
    qsizetype total() const;   // questions to send; 0 until a copy has read them
    qsizetype stored() const;  // questions stored so far
    bool running() const;
    // A copy: how many of `fromTable`'s records could not be read whole and were left out (a
    // question that cannot be read cannot be sent as it was); known once total() is. 0 for an
    // import.
    qsizetype skipped() const;
    // How many questions skip() left out; total() counts them no more.
    qsizetype leftOut() const;

signals:
    void progressed(qsizetype stored, qsizetype total);
    // Every question is stored; the test's list has been fetched again once.
    void finished(qsizetype total);
    // stop() took effect after `stored` questions.
    void stopped(qsizetype stored, qsizetype total);
    // A send, or a look at the test's list, failed after `stored` questions.
    void failed(qsizetype stored, qsizetype total, const Failure &failure);

private:
    // Takes the next step: the test, the questions to copy, a look at the list, or a send; or
    // ends when there is nothing left or a stop was asked for.
    void next();
    void postTest();
    void readQuestions();
    void look();
    void sendNext();
    // Ends this run: the selected test's list is fetched again once when anything was sent,
    // then `signal` is emitted.
    void end(const std::function<void()> &signal);
    void fail(const Failure &failure);

    QPointer<AppLogic> logic_;
    QString tableName_;
    QList<QuestionDraft> questions_;
    std::optional<TestDraft> test_; // a copy: the new test
    QString fromTable_;             // a copy: the test copied
    bool testStored_ = true;        // a copy: whether the new test is known to be stored
    bool testSent_ = false;         // a copy: whether the new test has been posted before
    bool questionsRead_ = true;     // a copy: whether `fromTable`'s questions have been read
    // Of each question, the copies the test held before the first send; empty until looked at.
    QList<int> before_;
    bool lookFirst_ = true; // the list is looked at before the next send
    qsizetype stored_ = 0;
    qsizetype skipped_ = 0;
    qsizetype leftOut_ = 0;
    bool sendFailed_ = false; // the last run ended in a failed send of questions_[stored_]
    bool started_ = false;
    bool running_ = false;
    bool stopping_ = false;
    bool done_ = false; // finished
    bool sent_ = false; // something has been sent since the run began
};
