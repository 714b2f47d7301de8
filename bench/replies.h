// Reply bodies as the reference server sends them, made up for the benchmarks: grade records of
// Russian names and tests (about 150 bytes each) and question records of all three types.
#pragma once

#include "core/reply/reply_body.h"

#include <QByteArray>

namespace replies {

// Handed on with a body when it is read; the charset matches the UTF-8 Russian text in the
// literals below.
inline const QByteArray contentType = "application/json; charset=utf-8";

// The body as the client receives it: with the spare bytes the JSON reader wants.
inline ReplyBody asReceived(const QByteArray &json)
{
    return ReplyBody(json);
}

// Every value follows from the index alone, so the same count gives the same bytes on each run; a
// count of 0 gives an empty array. Record 9, for example, is "Петрова Анна Сергеевна 9" in class
// "7А", with the last of the five tests and grade "3".
inline ReplyBody grades(int count)
{
    // The divisors 8, 8 and 5 used in the loop are the lengths of these three tables: shortening a
    // table without its divisor would read past its end.
    static const char *const surnames[] = {"Иванов",  "Петрова",   "Сидоров", "Кузнецова",
                                           "Смирнов", "Васильева", "Попов",   "Соколова"};
    static const char *const names[] = {"Иван Иванович",     "Анна Сергеевна",   "Пётр Алексеевич",
                                        "Мария Дмитриевна",  "Алексей Петрович", "Елена Викторовна",
                                        "Дмитрий Андреевич", "Ольга Николаевна"};
    static const char *const tests[] = {"Дроби и проценты: контрольная работа",
                                        "Глаголы прошедшего времени", "Площадь и периметр фигур",
                                        "Правописание приставок", "Уравнения с одним неизвестным"};
    QByteArray json = "[";
    for (int i = 0; i < count; ++i) {
        // The separator goes before each record but the first, as JSON allows no comma after the
        // last one.
        if (i)
            json += ",\n";
        json += R"({"user":")";
        json += surnames[i % 8];
        json += ' ';
        // Moves on only after all eight surnames have had their turn, so a pair comes back after
        // 64 records; the number added next keeps even those users distinct.
        json += names[(i / 8) % 8];
        json += ' ';
        json += QByteArray::number(i);
        json += R"(","class":")";
        // Gives classes 5 to 11, then a letter that changes with each record.
        json += QByteArray::number(5 + i % 7);
        json += (i % 3 == 0 ? "А" : i % 3 == 1 ? "Б" : "В");
        json += R"(","testName":")";
        json += tests[i % 5];
        json += R"(","grade":")";
        json += QByteArray::number(2 + i % 4);
        json += R"("})";
    }
    json += "]";
    return asReceived(json);
}

// The types take turns by index, so a count of 3 holds one of each, and the index in the text
// keeps the questions distinct.
inline ReplyBody questions(int count)
{
    QByteArray json = "[";
    for (int i = 0; i < count; ++i) {
        if (i)
            json += ",\n";
        const QByteArray n = QByteArray::number(i);
        switch (i % 3) {
        case 0:
            json += R"({"question":"Сколько будет )" + n +
                    R"( + 1/4? Запишите ответ дробью",)"
                    R"("type":"wr","score":"2","answers":"","correctAnswer":")" +
                    n + R"( 1/4","comparable":"","comparableTo":""})";
            break;
        case 1:
            json += R"({"question":"Какая дробь больше? Вопрос )" + n +
                    R"(","type":"ch","score":"1","answers":"1/2, 1/3, 1/4, 2/5",)"
                    R"("correctAnswer":"1/2","comparable":"","comparableTo":""})";
            break;
        default:
            // The answer pairs 1/2 with the second decimal, 1/4 with the first and 3/4 with the
            // third. The decimals contain commas themselves; only a comma followed by a space
            // parts two items.
            json += R"({"question":"Сопоставьте дроби и десятичные записи )" + n +
                    R"(","type":"co","score":"3","answers":"","correctAnswer":"1-б, 2-а, 3-в",)"
                    R"("comparable":"1/2, 1/4, 3/4","comparableTo":"0,25, 0,5, 0,75"})";
            break;
        }
    }
    json += "]";
    return asReceived(json);
}

} // namespace replies
