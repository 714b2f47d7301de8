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

    QString tableName() const; // the test the questions go to
    qsizetype total() const;   // questions to send; 0 until a copy has read them
    qsizetype stored() const;  // questions stored so far
    bool running() const;

signals:
    void progressed(qsizetype stored, qsizetype total);
    // Every question is stored; the test's list has been fetched again once.
    void finished(qsizetype total);
    // stop() took effect after `stored` questions.
    void stopped(qsizetype stored, qsizetype total);
    // A send, or a look at the test's list, failed after `stored` questions.
    void failed(qsizetype stored, qsizetype total, const Failure &failure);
};
