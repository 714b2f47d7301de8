// The grade records made ready for finding and ordering: what the grades screen's search,
// filters, orders and statistics run on.
//
// Every search and order works on values read once, when the records arrive: the students'
// names folded into one block of bytes that a search scans in a single pass, and each class,
// test and grade kept once with a number per record that points at it. A keystroke then costs a
// scan of that block and a pass over the records, never a text read from the reply. The orders
// are the Russian alphabet's, by QCollator's keys, worked out once as well.
#pragma once

#include "core/reply/records.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QCollator;

// What the teacher asked to see of the grades.
struct GradesQuery
{
    enum class Order : quint8 { Server, Student, Class, Test, Grade };

    // Words that must each be found, ignoring case and with "ё" read as "е", in the student,
    // the class or the test of a record.
    QString search;
    std::optional<QString> klass; // this class only; nullopt: every class
    std::optional<QString> test;  // this test only
    Order order = Order::Server;
    bool descending = false;

    // All records in the server's order: what the screen shows until the teacher asks for more.
    bool isDefault() const;
    friend bool operator==(const GradesQuery &, const GradesQuery &) = default;
};

// The grades of some records.
struct GradeCounts
{
    // None: the record has no grade (the member is missing or null), which is no mark and no
    // number, though its card shows "0".
    enum Mark { Two, Three, Four, Five, Other, None };

    qsizetype results = 0;
    std::array<qsizetype, 6> marks{}; // per Mark; a record that cannot be read counts as Other
    qsizetype numbers = 0;            // grades that are numbers

    // Counted per record: a multiplication by a power of two, exact as ldexp and without its
    // call.
    void addNumber(double value)
    {
        ++numbers;
        scaledSum_ += value * scaleDown;
    }
    // A grade's mark, from its text without surrounding spaces.
    static Mark markOf(QStringView grade);
    // A grade written as a number: digits, with at most one "." or "," among them, and a sign.
    static std::optional<double> numberOf(QStringView grade);

    // The mean of the grades that are numbers; nullopt when there are none. Finite whatever
    // the grades: the sum is kept scaled down so that no count of finite numbers overflows it.
    std::optional<double> mean() const;

    // Records are counted in 32 bits: 2^33 times the largest double, scaled down by 2^33, is
    // still a double. A power of two scales exactly, so that the mean is the plain one wherever
    // that is finite.
    static constexpr int sumScale = 33;
    static constexpr double scaleDown = 1.0 / double(1ULL << sumScale);

private:
    double scaledSum_ = 0; // of the numbers, times 2^-sumScale
};

struct GradesStatistics
{
    GradeCounts all;
    // Per class, in the class order; classes without a result shown are left out.
    QList<std::pair<QString, GradeCounts>> classes;
    GradeCounts unreadable; // the records that cannot be read, which have no class
};

// Positions of records in the reply, in the order shown.
using GradeRows = std::vector<quint32>;

// Grade records as the screen shows them: every record in the server's order, or the rows a
// query picked. Copies share the records and the rows.
struct ShownGrades
{
    RecordArray records;
    std::shared_ptr<const GradeRows> rows; // null: every record

    qsizetype size() const { return rows ? qsizetype(rows->size()) : records.size(); }
    // The position in the records of the row shown at `row`.
    qsizetype record(qsizetype row) const { return rows ? qsizetype((*rows)[size_t(row)]) : row; }
};

class GradesIndex
{
public:
    // Reads `records` through. With many records this takes a while, so it is meant for a
    // worker thread; once `cancelled` is set it stops early, leaving an index of no use.
    explicit GradesIndex(RecordArray records, const std::atomic<bool> *cancelled = nullptr);

    const RecordArray &records() const { return records_; }
    qsizetype size() const { return qsizetype(classOf_.size()); }
    // A record is unreadable when it is not an object or one of its four members is present
    // but not text; it shows as the «Запись не читается» card.
    bool isReadable(qsizetype row) const;

    // Each class and each test once, in the class and test order.
    QStringList classes() const;
    QStringList tests() const;

    // The records that `query` shows, in its order. Ties keep the server's order, in either
    // direction; unreadable records match no search, class nor test, and come last in every
    // order but the server's. In the grade order, records without a grade come after every
    // grade, in either direction, and before the unreadable ones.
    GradeRows rows(const GradesQuery &query) const;

    // The grades of `rows`, or of all records when `rows` is null.
    GradesStatistics statistics(const GradeRows *rows) const;

    // Memory the index holds besides the records.
    qsizetype bytes() const;

private:
    // One class, test or grade value: its text as shown and as the search and the orders read it.
    struct Value
    {
        QString text;
        QString folded;
        quint32 rank = 0; // place in the order; values that read the same share one
    };
    struct Values
    {
        std::vector<Value> values;
        QStringList ordered() const;
        std::optional<quint32> find(const QString &text) const;
        // Ranks the values in the order of `collator`'s keys for their folded texts.
        void rank(const QCollator &collator);
    };

    // A folded text one byte per character (see byteOf in the .cpp); nullopt when a character
    // has no byte. A word of a search that has none is in no name kept as bytes.
    static std::optional<std::string> bytesOf(QStringView folded);
    // Keeps the folded name of readable record `row`, which is the next one with a name.
    void addUser(quint32 row, const QString &folded);
    // The folded name of readable record `row`; in `buffer` when it is kept as bytes.
    QStringView userOf(quint32 row, QString &buffer) const;
    void orderStudents(const QCollator &collator, const std::atomic<bool> *cancelled);
    // 1 in `hits` for every readable record whose student, class or test holds `word` (folded).
    void markWord(const QString &word, std::vector<quint8> &hits) const;
    void orderByValue(const std::vector<quint32> &ids, const Values &values, bool descending,
                      const std::vector<quint8> &shown, GradeRows &out) const;

    static constexpr quint32 unreadable = 0xFFFFFFFF;
    static constexpr quint32 noGrade = 0xFFFFFFFE; // in gradeOf_: the grade is missing or null

    RecordArray records_;
    // The students' names, folded (searchFold) and one byte per character (see byteOf in the
    // .cpp), each followed by a 0 byte; names with characters that have no byte are kept as
    // text, by record. An unreadable record has neither.
    std::string userBytes_;
    std::vector<quint32> userStart_; // per record, then the end
    std::vector<std::pair<quint32, QString>> userTexts_;
    // Per record, the value of its class, test and grade; `unreadable` in each for a record
    // that cannot be read, `noGrade` in gradeOf_ for one without a grade.
    std::vector<quint32> classOf_, testOf_, gradeOf_;
    Values classes_, tests_, grades_;
    std::vector<GradeCounts::Mark> gradeMark_;      // per grade value
    std::vector<std::optional<double>> gradeValue_; // per grade value, when it is a number
    // The readable records in the student order, then the unreadable ones; whether each
    // readable one reads the same as the one before it.
    std::vector<quint32> byStudent_;
    std::vector<bool> sameStudent_;
    qsizetype readable_ = 0;
};

// `text` as the search compares it and the orders read it: case folded, with "ё" read as "е".
QString searchFold(QString text);
