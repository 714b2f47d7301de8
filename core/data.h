// The records that AppLogic keeps: the questions of the selected test and the test itself.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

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
