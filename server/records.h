// The records the server keeps, and each as the JSON object that its list endpoint answers with.
#pragma once

#include <QList>
#include <QString>

class QJsonObject;

struct TestRecord
{
    QString tableName;
    QString testName;
    QString author;
    QString className;
    QString scoreFor2;
    QString scoreFor3;
    QString scoreFor4;
    QString scoreFor5;

    QJsonObject toJson() const;
};

struct QuestionRecord
{
    QString tableName;
    QString question;
    QString type; // "wr" free answer, "ch" choice, "co" matching
    QString score;
    // Lists as the client sends them: items joined with ", ".
    QString answers;
    QString correctAnswer;
    QString comparable;
    QString comparableTo;

    // Without tableName: a test's questions are listed by it.
    QJsonObject toJson() const;
};

struct GradeRecord
{
    QString user;
    QString className;
    QString testName;
    QString grade;

    QJsonObject toJson() const;
};

struct SampleData
{
    QList<TestRecord> tests;
    QList<QuestionRecord> questions;
    QList<GradeRecord> grades;
};
