// The records that AppLogic keeps: the questions of the selected test and the test itself; and
// the drafts that the forms send, a new question and a new test.
#pragma once

#include "core/wire/wire.h"

#include <QLatin1StringView>
#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

// One question of the selected test, as rebuilt from the server's question records.
struct Question
{
    QString type;
    QString question;
    QString score;
    QStringList answers;
    QStringList correctAnswer;
    QStringList comparable;
    QStringList comparableTo;
    // How much of its record could be read. A record that cannot be read whole stays in the
    // list in its place, shown as such, with no values but its question text when that one is
    // text: by it the question can still be deleted.
    enum class Readable : quint8 { Whole, QuestionOnly, Nothing };
    Readable readable = Readable::Whole;

    friend bool operator==(const Question &, const Question &) = default;
};

// The selected test, named by its identifier on the server.
struct Test
{
    QString tableName;
};

// The three types of question: the code the server knows each by, and the name the add-question
// form gives it, in the form's order.
struct QuestionType
{
    QLatin1StringView code;
    QString label;
};
const QList<QuestionType> &questionTypes();

// A question as it is sent to a test: each value as it goes on the wire, its lists each as one
// text ("a, b"). The members stand in the order of postQuestion's form fields.
struct QuestionDraft
{
    QString question;
    QString type;
    QString answers;
    QString correctAnswer;
    QString comparable;
    QString comparableTo;
    QString score;

    // The draft that sends `question` again as it was: its lists joined by ", " again, which
    // gives back the texts they were split from.
    static QuestionDraft of(const Question &question);
    // The draft as the add-question form sends it: the answers, the matching's items and the
    // score in small letters (the locale-independent mapping); the question text as it is.
    QuestionDraft lowered() const &;
    QuestionDraft lowered() &&; // lowered in place
    // Each value under its name, in the order they are sent. A question record has its values
    // under the same names.
    QList<std::pair<QLatin1StringView, QString>> named() const;
    // postQuestion's form fields: named(), then the test's `tableName`.
    wire::FormFields fields(const QString &tableName) const;

    friend bool operator==(const QuestionDraft &, const QuestionDraft &) = default;
};

// A new test as it is sent. The members stand in the order of postTest's form fields.
struct TestDraft
{
    QString testName;
    QString tableName;
    QString author;
    QString score2;
    QString score3;
    QString score4;
    QString score5;
    QString klass; // `class` on the wire: the school class the test is for

    // postTest's form fields, in the order they are sent.
    wire::FormFields fields() const;

    friend bool operator==(const TestDraft &, const TestDraft &) = default;
};
