// What the teacher sees of questions being sent one at a time (an import, or a test's copy): one
// notice «Добавлено 37 из 120» with «Отменить», which stops after the question on its way; when
// all are in, a notice that says so; when stopped or failed, one with the count and why, and
// «Продолжить», which carries on from the first question not stored (after a question's failed
// send, also «Пропустить», which leaves that one out). The count shown changes at most twice a
// second, however fast the questions go; a screen reader hears it at every tenth of the
// questions, or every tenth change (5 s), and the end.
//
// It belongs to the window, not to a screen: the sends go on whatever screen is open. It takes
// the import and goes once the import is done, or once its last notice is closed unused.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

class MyApp;
class QuestionImport;
struct Failure;

class ImportProgress : public QObject
{
    Q_OBJECT
public:
    // Follows `import`, whose questions go to the test the teacher knows as `testName`, and
    // starts it.
    static ImportProgress *start(MyApp &app, QuestionImport *import, const QString &testName);

    QuestionImport *import() const { return import_; }
    // The notice shown now; null when none is.
    QWidget *notice() const { return notice_; }

    // The shortest time between two counts shown.
    static inline int showEveryMs = 500;
    // How often a screen reader is told the count, besides every tenth of the questions: every
    // tenth count shown while they go at full speed.
    static inline int sayEveryMs = 5000;

private:
    ImportProgress(MyApp &app, QuestionImport *import, const QString &testName);

    void progressed(qsizetype stored, qsizetype total);
    // Shows the count last reported, and tells it to a screen reader when it is time.
    void showCount();
    void finished(qsizetype total);
    void interrupted(qsizetype stored, qsizetype total, const QString &why);
    // The progress notice, shown while the questions go.
    void showProgress();
    QString progressText(qsizetype stored, qsizetype total) const;
    void replaceNotice(QWidget *notice);
    // What closing the window would leave out: the questions not sent yet.
    void tellUnsent(QWidget *notice, qsizetype stored, qsizetype total);

    MyApp &app_;
    QuestionImport *import_;
    QString testName_;
    QPointer<QWidget> notice_;
    QElapsedTimer sinceSaid_;
    QTimer showTimer_;                 // running for showEveryMs after a count was shown
    bool countWaiting_ = false;        // a count came while it ran
    qsizetype stored_ = 0, total_ = 0; // the count last reported
    qsizetype tenthSaid_ = 0;          // the last tenth of the questions a screen reader was told
};
