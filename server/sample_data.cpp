/*
 * Builds a fixed set of tests, questions and grades as plain records, without touching a database.
 * Small helpers turn UTF-8 literals into records, with one helper for each question type, so that
 * the lists a type does not use are left empty in one place. The records are tied together by text
 * alone: a question by its test's tableName, a grade by its testName. Store::seedIfEmpty() takes
 * such a set and inserts it in list order.
 */
#include "server/sample_data.h"

namespace {

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// A question with every field given, in the record's order.
QuestionRecord question(const char *table, const char *text, const char *type, const char *score,
                        const char *answers, const char *correct, const char *comparable,
                        const char *comparableTo)
{
    // Filled by position, in the order of QuestionRecord's members. They are all QStrings, so two
    // swapped arguments would still compile and show only as wrong data.
    return {u(table),   u(text),    u(type),       u(score),
            u(answers), u(correct), u(comparable), u(comparableTo)};
}

// A free-answer question: the expected answer is in correctAnswer.
QuestionRecord written(const char *table, const char *text, const char *score, const char *correct)
{
    return question(table, text, "wr", score, "", correct, "", "");
}

// A choice question: the options in answers, the right ones in correctAnswer.
QuestionRecord choice(const char *table, const char *text, const char *score, const char *answers,
                      const char *correct)
{
    return question(table, text, "ch", score, answers, correct, "", "");
}

// A matching question: the n-th item of comparable goes with the n-th item of comparableTo.
QuestionRecord matching(const char *table, const char *text, const char *score,
                        const char *comparable, const char *comparableTo)
{
    return question(table, text, "co", score, "", "", comparable, comparableTo);
}

// The scores are kept as text, like the record's other fields, and go by position into scoreFor2
// to scoreFor5.
TestRecord test(const char *table, const char *name, const char *author, const char *className,
                const char *for2, const char *for3, const char *for4, const char *for5)
{
    return {u(table), u(name), u(author), u(className), u(for2), u(for3), u(for4), u(for5)};
}

GradeRecord grade(const char *user, const char *className, const char *testName, const char *value)
{
    return {u(user), u(className), u(testName), u(value)};
}

} // namespace

SampleData sampleData()
{
    SampleData data;
    // The tableNames must differ from one another: seedIfEmpty() takes a repeated one as a failure
    // and rolls back the whole set.
    data.tests = {
        test("geography_7", "География: столицы мира", "Иванова М. П.", "7А", "0", "4", "6", "8"),
        test("math_5", "Математика: дроби", "Петров С. А.", "5Б", "0", "3", "5", "7"),
        test("russian_9", "Русский язык: части речи", "Смирнова О. В.", "9В", "0", "5", "7", "9"),
    };
    // Items are separated by a comma and a space, so a comma alone may stand inside one: "0,5,
    // 0,25, 0,75" holds the three items 0,5 and 0,25 and 0,75, which go with 1/2, 1/4 and 3/4. The
    // tableName has to match a test above exactly; nothing checks it, and a question under another
    // name would not be listed with its test.
    data.questions = {
        choice("geography_7", "Столица России?", "1", "Москва, Санкт-Петербург, Казань", "Москва"),
        written("geography_7", "Назовите столицу Франции.", "2", "Париж"),
        matching("geography_7", "Сопоставьте страны и их столицы.", "3", "Италия, Япония, Египет",
                 "Рим, Токио, Каир"),
        choice("geography_7", "Какие из этих городов — столицы?", "2",
               "Берлин, Милан, Мадрид, Барселона", "Берлин, Мадрид"),
        written("math_5", "Сколько будет 1/2 + 1/4? Ответ запишите дробью.", "2", "3/4"),
        choice("math_5", "Какая дробь больше?", "1", "2/3, 3/5, 5/8", "2/3"),
        matching("math_5", "Сопоставьте дроби и десятичные записи.", "3", "1/2, 1/4, 3/4",
                 "0,5, 0,25, 0,75"),
        matching("russian_9", "Сопоставьте слова и части речи.", "3", "бежать, красивый, быстро",
                 "глагол, прилагательное, наречие"),
        written("russian_9", "Какой частью речи является слово «ёж»?", "1", "существительное"),
        choice("russian_9", "Выберите служебные части речи.", "2",
               "предлог, союз, местоимение, частица", "предлог, союз, частица"),
    };
    // testName and className repeat the texts of the test above. They are stored without a link to
    // it, so a test renamed there has to be renamed here too.
    data.grades = {
        grade("Алексеев Дмитрий", "7А", "География: столицы мира", "5"),
        grade("Белова Анна", "7А", "География: столицы мира", "4"),
        grade("Васильев Егор", "7А", "География: столицы мира", "3"),
        grade("Григорьева Полина", "5Б", "Математика: дроби", "5"),
        grade("Денисов Илья", "5Б", "Математика: дроби", "2"),
        grade("Ершова Мария", "9В", "Русский язык: части речи", "4"),
        grade("Жуков Артём", "9В", "Русский язык: части речи", "5"),
        grade("Зайцева Ксения", "9В", "Русский язык: части речи", "3"),
    };
    return data;
}
