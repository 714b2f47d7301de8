/*
 * Keeps tests, questions and grades in an SQLite file through Qt's SQL classes. open() must
 * succeed before the other calls: it registers a connection under the store's own name, and the
 * methods look it up by that name. Statements on records mostly go through run(), which prepares,
 * binds and executes; list reads then pass the query to rows(), which builds one page and moves
 * the caller's position on. A failure is returned as false, nullopt or Failed, and leaves its text
 * in error_ and its kind in busy_ and corrupt_ for the caller to choose a reply by.
 */
#include "server/store.h"

#include <QAtomicInt>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

// The layout this build writes; kept in PRAGMA user_version.
constexpr int schemaVersion = 1;

// Qt binds a null QString as SQL NULL; an empty value stays an empty text.
QVariant text(const QString &value)
{
    // The tables' text columns are NOT NULL, so a NULL would make an insert fail, and in a WHERE
    // clause it would equal no row.
    return value.isNull() ? QVariant(QStringLiteral("")) : QVariant(value);
}

QString errorText(const QSqlQuery &query)
{
    return query.lastError().text();
}

// Binds `values` to the placeholders of a prepared statement, in order.
void bind(QSqlQuery &query, std::initializer_list<QString> values)
{
    // Positions count from 0 and must come to as many as the statement has placeholders, or exec()
    // fails. Binding again replaces the values of the previous run, which seedIfEmpty() relies on.
    int position = 0;
    for (const QString &value : values)
        query.bindValue(position++, text(value));
}

} // namespace

Store::Store()
{
    // Qt keeps connections in one registry for the whole process, and adding a name a second time
    // replaces the first connection. The counter gives the stores different names
    // (testadmin-store-0, then -1); it is atomic so that stores may be constructed on different
    // threads.
    static QAtomicInt counter;
    connection_ = QStringLiteral("testadmin-store-%1").arg(counter.fetchAndAddRelaxed(1));
}

Store::~Store()
{
    // A store that was never opened has no connection to remove.
    if (QSqlDatabase::contains(connection_)) {
        // The temporary handle is gone at the end of this statement: removeDatabase() must find no
        // handle or query still using the connection. The false keeps database() from opening a
        // closed connection just to close it.
        QSqlDatabase::database(connection_, false).close();
        QSqlDatabase::removeDatabase(connection_);
    }
}

// Returns false so that a caller can fail and return in one statement. Clearing both flags keeps
// an earlier busy or corrupt error from being taken for the kind of this one.
bool Store::fail(const QString &what, const QString &detail)
{
    error_ = detail.isEmpty() ? what : what + QStringLiteral(": ") + detail;
    busy_ = false;
    corrupt_ = false;
    return false;
}

bool Store::failQuery(const QString &what, const QSqlQuery &query)
{
    // Comes before the flags are set, since fail() clears them.
    fail(what, errorText(query));
    // The primary result code, with or without an extended code.
    const int code = query.lastError().nativeErrorCode().toInt() & 0xff;
    // An extended code carries the primary one in its low byte: 517 (SQLITE_BUSY_SNAPSHOT) is 2 *
    // 256 + 5, so it gives 5 and counts as busy. An error without a numeric code gives 0 and sets
    // neither flag.
    busy_ = code == 5 || code == 6;      // SQLITE_BUSY, SQLITE_LOCKED
    corrupt_ = code == 11 || code == 26; // SQLITE_CORRUPT, SQLITE_NOTADB
    return false;
}

// Reads an executed query to its end into one page of records. Column 0 must be the row's id, in
// ascending order; `record` builds a record from the columns after it.
template <typename Record, typename MakeRecord>
std::optional<QList<Record>> Store::rows(std::optional<QSqlQuery> query, const QString &what,
                                         qint64 &after, MakeRecord record)
{
    // run() has failed and recorded the error already.
    if (!query)
        return std::nullopt;
    QList<Record> result;
    // Kept apart from `after` until the page is complete, so a failed read leaves the caller's
    // position where it was.
    qint64 last = after;
    while (query->next()) {
        last = query->value(0).toLongLong();
        result.append(record(*query));
    }
    // next() is false at the end and on a row that cannot be read: only the error tells them
    // apart, and a list cut short must not be served as whole.
    if (query->lastError().isValid()) {
        failQuery(what, *query);
        return std::nullopt;
    }
    // With ids 1 to 128 read, `after` becomes 128 and the next page starts at the first id above
    // it. An empty page leaves it unchanged.
    after = last;
    return result;
}

bool Store::checkIntegrity()
{
    QSqlQuery query(QSqlDatabase::database(connection_, false));
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("PRAGMA quick_check(5)")))
        return failQuery(QStringLiteral("the database is damaged"), query);
    // The check answers with the single row "ok", or with a row for each problem, up to the five
    // asked for.
    QStringList problems;
    while (query.next())
        problems.append(query.value(0).toString());
    if (query.lastError().isValid())
        return failQuery(QStringLiteral("the database is damaged"), query);
    // The whole list is compared, so a result with no rows does not pass either.
    if (problems == QStringList{QStringLiteral("ok")})
        return true;
    // Set by hand: the statement itself succeeded, so there is no error code for failQuery() to
    // read.
    corrupt_ = true;
    error_ = QStringLiteral("the database is damaged: %1").arg(problems.join(QStringLiteral("; ")));
    return false;
}

bool Store::open(const QString &path, std::chrono::milliseconds busyTimeout)
{
    // Registers the connection under the store's name; later calls fetch it from there, so no
    // handle is kept in the store.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
    if (!db.isValid())
        return fail(QStringLiteral("the Qt SQLite driver is not available"), {});
    db.setDatabaseName(path);
    // Another process (a backup, the sqlite3 shell) may hold the database for a moment.
    busyTimeout_ = busyTimeout;
    // Connection options take effect when the connection is opened, so they have to be set before
    // open().
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeout.count()));
    if (!db.open())
        return fail(QStringLiteral("cannot open database %1").arg(path), db.lastError().text());

    QSqlQuery query(db);
    // The first statement reads the file: a file that is not a database fails here.
    if (!query.exec(QStringLiteral("PRAGMA journal_mode=WAL")) || !query.next())
        return fail(QStringLiteral("cannot use database %1").arg(path), errorText(query));
    // SQLite does not report an error when it cannot change the journal mode: it answers with the
    // mode in force. An in-memory database, for one, answers "memory" and is refused here.
    if (query.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
        return fail(QStringLiteral("database %1 cannot use write-ahead logging").arg(path), {});
    // FULL: a committed write reaches the disk before the reply that reports it is sent.
    if (!query.exec(QStringLiteral("PRAGMA synchronous=FULL")))
        return fail(QStringLiteral("cannot configure database %1").arg(path), errorText(query));
    // createSchema() does not know the path, so it is put in front of its message here.
    if (!createSchema()) {
        error_ = QStringLiteral("database %1: %2").arg(path, error_);
        return false;
    }
    return true;
}

// Creates the tables in an empty file, accepts a file that has this layout already, and refuses
// the rest without changing their tables.
bool Store::createSchema()
{
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next())
        return fail(QStringLiteral("cannot read the schema version"), errorText(query));
    const int version = query.value(0).toInt();
    if (version == schemaVersion)
        return true;
    if (version > schemaVersion)
        return fail(
            QStringLiteral("made by a newer version of the server (schema %1)").arg(version), {});

    // Version 0: a new file, or one some other program made.
    if (!query.exec(QStringLiteral(
            "SELECT count(*) FROM sqlite_master WHERE name NOT LIKE 'sqlite\\_%' ESCAPE '\\'")) ||
        !query.next())
        return fail(QStringLiteral("cannot read the schema"), errorText(query));
    // SQLite's own tables, named sqlite_ and more, are not counted. The escaped underscore stands
    // for itself: unescaped it would match any character, and a foreign table named "sqlites"
    // would be passed over.
    if (query.value(0).toInt() != 0)
        return fail(QStringLiteral("not a testadmin database (it has other tables)"), {});

    // The tables and the version number are committed together. If the process dies halfway, the
    // file is back at version 0 without tables and the next open() starts afresh; tables left
    // behind without the version would be refused above as another program's.
    if (!db.transaction())
        return fail(QStringLiteral("cannot create the tables"), db.lastError().text());
    // Rows are listed by id; AUTOINCREMENT never reuses an id, so that order is the order in
    // which they were added.
    const std::initializer_list<const char *> statements = {
        "CREATE TABLE tests ("
        " id INTEGER PRIMARY KEY AUTOINCREMENT,"
        " table_name TEXT NOT NULL UNIQUE,"
        " test_name TEXT NOT NULL,"
        " author TEXT NOT NULL,"
        " class TEXT NOT NULL,"
        " score_for_2 TEXT NOT NULL,"
        " score_for_3 TEXT NOT NULL,"
        " score_for_4 TEXT NOT NULL,"
        " score_for_5 TEXT NOT NULL)",
        "CREATE TABLE questions ("
        " id INTEGER PRIMARY KEY AUTOINCREMENT,"
        " table_name TEXT NOT NULL,"
        " question TEXT NOT NULL,"
        " type TEXT NOT NULL,"
        " score TEXT NOT NULL,"
        " answers TEXT NOT NULL,"
        " correct_answer TEXT NOT NULL,"
        " comparable TEXT NOT NULL,"
        " comparable_to TEXT NOT NULL)",
        "CREATE INDEX questions_by_table ON questions (table_name, id)",
        "CREATE TABLE grades ("
        " id INTEGER PRIMARY KEY AUTOINCREMENT,"
        " user TEXT NOT NULL,"
        " class TEXT NOT NULL,"
        " test_name TEXT NOT NULL,"
        " grade TEXT NOT NULL)",
    };
    // The SQLite driver runs one statement per exec(), hence a list instead of one script.
    for (const char *statement : statements) {
        if (!query.exec(QString::fromLatin1(statement))) {
            // The text is taken before the rollback, which runs a statement of its own on the
            // connection.
            const QString detail = errorText(query);
            db.rollback();
            return fail(QStringLiteral("cannot create the tables"), detail);
        }
    }
    if (!query.exec(QStringLiteral("PRAGMA user_version=%1").arg(schemaVersion)) || !db.commit()) {
        const QString detail =
            query.lastError().isValid() ? errorText(query) : db.lastError().text();
        db.rollback();
        return fail(QStringLiteral("cannot create the tables"), detail);
    }
    return true;
}

void Store::setBusyTimeout(std::chrono::milliseconds timeout)
{
    if (timeout == busyTimeout_)
        return;
    QSqlQuery query(QSqlDatabase::database(connection_, false));
    if (query.exec(QStringLiteral("PRAGMA busy_timeout=%1").arg(timeout.count())))
        busyTimeout_ = timeout;
}

// Returns the executed query, from which the caller reads rows or the number of rows affected;
// nullopt means that the error is recorded. The values are bound as text, numbers too.
std::optional<QSqlQuery> Store::run(const QString &sql, std::initializer_list<QString> values,
                                    const QString &what)
{
    QSqlQuery query(QSqlDatabase::database(connection_, false));
    // Results are read once, front to back.
    query.setForwardOnly(true);
    if (query.prepare(sql)) {
        bind(query, values);
        if (query.exec())
            return query;
    }
    // Reached when either prepare() or exec() fails; the query holds the error of whichever it
    // was.
    failQuery(what, query);
    return std::nullopt;
}

// `after` is bound as text, but SQLite converts it to a number to compare it with the INTEGER id,
// so 10 comes after 9 here, though "10" sorts before "9" as text.
std::optional<QList<GradeRecord>> Store::grades(qint64 &after, int count)
{
    const QString what = QStringLiteral("cannot read grades");
    return rows<GradeRecord>(
        run(QStringLiteral("SELECT id, user, class, test_name, grade FROM grades WHERE id > ?"
                           " ORDER BY id LIMIT %1")
                .arg(count),
            {QString::number(after)}, what),
        what, after, [](const QSqlQuery &row) {
            // Column 0 is the id, which rows() has taken. The rest must stay in the order of
            // GradeRecord's members, as the types would not show a swap.
            return GradeRecord{row.value(1).toString(), row.value(2).toString(),
                               row.value(3).toString(), row.value(4).toString()};
        });
}

std::optional<QList<TestRecord>> Store::tests(qint64 &after, int count)
{
    const QString what = QStringLiteral("cannot read tests");
    return rows<TestRecord>(
        run(QStringLiteral("SELECT id, table_name, test_name, author, class, score_for_2,"
                           " score_for_3, score_for_4, score_for_5 FROM tests WHERE id > ?"
                           " ORDER BY id LIMIT %1")
                .arg(count),
            {QString::number(after)}, what),
        what, after, [](const QSqlQuery &row) {
            // The SELECT names its columns in the order of TestRecord's members; a change to one
            // needs the same change to the other.
            return TestRecord{row.value(1).toString(), row.value(2).toString(),
                              row.value(3).toString(), row.value(4).toString(),
                              row.value(5).toString(), row.value(6).toString(),
                              row.value(7).toString(), row.value(8).toString()};
        });
}

// The index on (table_name, id) serves both the filter and the order, so a page is found without
// reading or sorting other tests' questions.
std::optional<QList<QuestionRecord>> Store::questions(const QString &tableName, qint64 &after,
                                                      int count)
{
    const QString what = QStringLiteral("cannot read questions");
    return rows<QuestionRecord>(
        run(QStringLiteral("SELECT id, question, type, score, answers, correct_answer,"
                           " comparable, comparable_to FROM questions"
                           " WHERE table_name = ? AND id > ? ORDER BY id LIMIT %1")
                .arg(count),
            {tableName, QString::number(after)}, what),
        what, after, [&tableName](const QSqlQuery &row) {
            // tableName is the same for the whole page, so it is taken from the argument instead
            // of a column.
            return QuestionRecord{tableName,
                                  row.value(1).toString(),
                                  row.value(2).toString(),
                                  row.value(3).toString(),
                                  row.value(4).toString(),
                                  row.value(5).toString(),
                                  row.value(6).toString(),
                                  row.value(7).toString()};
        });
}

// Each write below is a single statement, which SQLite runs as a transaction of its own and
// commits before exec() returns.

bool Store::addQuestion(const QuestionRecord &q)
{
    // The values follow the column list, not the order of the record's members. The table has no
    // unique constraint on its texts, so adding the same question twice stores two rows.
    return run(QStringLiteral("INSERT INTO questions (table_name, question, type, score,"
                              " answers, correct_answer, comparable, comparable_to)"
                              " VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
               {q.tableName, q.question, q.type, q.score, q.answers, q.correctAnswer, q.comparable,
                q.comparableTo},
               QStringLiteral("cannot add a question"))
        .has_value();
}

// Removes one question, the oldest match: of two equal ones with ids 4 and 9, the first call
// deletes 4 and a second deletes 9.
std::optional<int> Store::removeQuestion(const QString &tableName, const QString &question)
{
    const auto query =
        run(QStringLiteral("DELETE FROM questions WHERE id = (SELECT id FROM questions"
                           " WHERE table_name = ? AND question = ? ORDER BY id LIMIT 1)"),
            {tableName, question}, QStringLiteral("cannot remove a question"));
    if (!query)
        return std::nullopt;
    // 1 when a question was removed. With no match the subquery gives NULL, which equals no id, so
    // the result is 0 and not an error.
    return query->numRowsAffected();
}

Store::AddResult Store::addTest(const TestRecord &t)
{
    // One statement decides and writes, so no other write can come between the two.
    const auto query = run(QStringLiteral("INSERT INTO tests (table_name, test_name, author, class,"
                                          " score_for_2, score_for_3, score_for_4, score_for_5)"
                                          " VALUES (?, ?, ?, ?, ?, ?, ?, ?)"
                                          " ON CONFLICT (table_name) DO NOTHING"),
                           {t.tableName, t.testName, t.author, t.className, t.scoreFor2,
                            t.scoreFor3, t.scoreFor4, t.scoreFor5},
                           QStringLiteral("cannot add a test"));
    if (!query)
        return AddResult::Failed;
    // A tableName already in use makes the insert do nothing: no row is affected and the stored
    // test stays as it was.
    return query->numRowsAffected() == 1 ? AddResult::Added : AddResult::Exists;
}

// Writes the samples in one transaction, so the database ends up with the whole set or none of it.
// addTest() and addQuestion() use the same connection, so their statements join this transaction
// instead of committing one by one.
Store::SeedResult Store::seedIfEmpty(const SampleData &data)
{
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    if (!db.transaction()) {
        fail(QStringLiteral("cannot seed the database"), db.lastError().text());
        return SeedResult::Failed;
    }
    // `detail` may be error_ itself: fail() builds the new text before it assigns it, giving
    // "cannot seed the database: cannot add a question: ..." with both causes kept.
    const auto abandon = [&](const QString &detail) {
        db.rollback();
        fail(QStringLiteral("cannot seed the database"), detail);
        return SeedResult::Failed;
    };

    {
        // Counting inside the transaction ties the answer to the inserts that follow. The block
        // ends the query's life before they start.
        QSqlQuery query(db);
        if (!query.exec(QStringLiteral("SELECT (SELECT count(*) FROM tests) +"
                                       " (SELECT count(*) FROM questions) +"
                                       " (SELECT count(*) FROM grades)")) ||
            !query.next())
            return abandon(errorText(query));
        // One row in any of the tables is enough: 0 tests, 0 questions and 1 grade add up to 1,
        // and nothing is seeded.
        if (query.value(0).toLongLong() != 0) {
            // Closes the read before the transaction it belongs to is ended.
            query.finish();
            db.rollback();
            return SeedResult::NotEmpty;
        }
    }

    // Exists counts as a failure here too, so the samples may not repeat a tableName.
    for (const TestRecord &test : data.tests)
        if (addTest(test) != AddResult::Added)
            return abandon(error_);
    for (const QuestionRecord &question : data.questions)
        if (!addQuestion(question))
            return abandon(error_);
    // Prepared once and run again for each grade with new values.
    QSqlQuery insertGrade(db);
    if (!insertGrade.prepare(QStringLiteral(
            "INSERT INTO grades (user, class, test_name, grade) VALUES (?, ?, ?, ?)")))
        return abandon(errorText(insertGrade));
    for (const GradeRecord &g : data.grades) {
        bind(insertGrade, {g.user, g.className, g.testName, g.grade});
        if (!insertGrade.exec())
            return abandon(errorText(insertGrade));
    }
    // Other connections see none of the samples until this succeeds.
    if (!db.commit())
        return abandon(db.lastError().text());
    return SeedResult::Seeded;
}
