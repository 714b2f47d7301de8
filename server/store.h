// The server's SQLite database: tests, their questions and grades.
//
// Every value is text and is stored and returned exactly as received. A test's identifier
// (tableName) is an ordinary column value: all tests share one questions table, and every
// statement is prepared with bound values.
#pragma once

#include "server/records.h"

#include <QList>
#include <QString>
#include <chrono>
#include <initializer_list>
#include <optional>

class QSqlQuery;

class Store
{
public:
    Store();
    ~Store();
    Store(const Store &) = delete;
    Store &operator=(const Store &) = delete;

    // Opens or creates the database file and its tables. Writes are durable once a call that
    // makes them returns: the database runs in WAL mode with synchronous=FULL. A statement
    // waits up to `busyTimeout` for a lock that another connection holds.
    bool open(const QString &path,
              std::chrono::milliseconds busyTimeout = std::chrono::milliseconds(5000));
    void setBusyTimeout(std::chrono::milliseconds timeout);
    // What went wrong in the last call that failed, and whether it failed because another
    // connection held the database locked for longer than the busy time-out.
    QString errorString() const { return error_; }
    bool busy() const { return busy_; }
    // Whether it failed because the database file is damaged (SQLITE_CORRUPT, SQLITE_NOTADB).
    bool corrupt() const { return corrupt_; }

    // Runs SQLite's quick check of the whole file: false, with the first problems it names as
    // the error, when the file is damaged.
    bool checkIntegrity();

    // Lists in the order the records were added, a page at a time: at most `count` records,
    // those after the one numbered `after` (0: from the first), which then becomes the number
    // of the last one given. nullopt when the database fails.
    std::optional<QList<GradeRecord>> grades(qint64 &after, int count);
    std::optional<QList<TestRecord>> tests(qint64 &after, int count);
    std::optional<QList<QuestionRecord>> questions(const QString &tableName, qint64 &after,
                                                   int count);

    bool addQuestion(const QuestionRecord &question);
    // Removes the first question, in the order they were added, of test `tableName` whose text
    // is exactly `question`: questions are named by their text, and two may share it. Returns
    // how many were removed, 1 or 0.
    std::optional<int> removeQuestion(const QString &tableName, const QString &question);

    enum class AddResult { Added, Exists, Failed };
    // Adds a test unless one with the same tableName exists; an existing test is left as it is.
    AddResult addTest(const TestRecord &test);

    enum class SeedResult { Seeded, NotEmpty, Failed };
    // Writes `data` in one transaction if the database holds no tests, questions or grades.
    SeedResult seedIfEmpty(const SampleData &data);

private:
    bool createSchema();
    bool fail(const QString &what, const QString &detail);
    // Fails with the error of a statement, noting whether the database was busy or damaged.
    bool failQuery(const QString &what, const QSqlQuery &query);
    // The rows of a query that ran, each made a record by `record`; nullopt if it did not run
    // or failed on a row.
    // Column 0 of each row is its number, which `after` takes.
    template <typename Record, typename MakeRecord>
    std::optional<QList<Record>> rows(std::optional<QSqlQuery> query, const QString &what,
                                      qint64 &after, MakeRecord record);
    // Prepares `sql`, binds `values` to its placeholders in order and runs it: nullopt, with
    // `what` and the driver's message as the error, when that fails.
    std::optional<QSqlQuery> run(const QString &sql, std::initializer_list<QString> values,
                                 const QString &what);

    QString connection_;
    QString error_;
    bool busy_ = false;
    bool corrupt_ = false;
    std::chrono::milliseconds busyTimeout_{0};
};
