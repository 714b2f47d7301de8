/*
 * Maps the records' fields to the JSON keys that clients read; the values are QStrings throughout,
 * so scores and grades go out as JSON strings ("5", not 5).
 */
#include "server/records.h"

#include <QJsonObject>

// Includes tableName, which a client sends back to list, add or remove the test's questions.
QJsonObject TestRecord::toJson() const
{
    return {{QStringLiteral("tableName"), tableName},   {QStringLiteral("testName"), testName},
            {QStringLiteral("author"), author},         {QStringLiteral("class"), className},
            {QStringLiteral("score_for_2"), scoreFor2}, {QStringLiteral("score_for_3"), scoreFor3},
            {QStringLiteral("score_for_4"), scoreFor4}, {QStringLiteral("score_for_5"), scoreFor5}};
}

// Lists that a question's type does not use are sent as well, so the object has the same seven
// keys for any type.
QJsonObject QuestionRecord::toJson() const
{
    return {{QStringLiteral("question"), question},
            {QStringLiteral("type"), type},
            {QStringLiteral("score"), score},
            {QStringLiteral("answers"), answers},
            {QStringLiteral("correctAnswer"), correctAnswer},
            {QStringLiteral("comparable"), comparable},
            {QStringLiteral("comparableTo"), comparableTo}};
}

// Names the test by its testName; the record has no tableName.
QJsonObject GradeRecord::toJson() const
{
    return {{QStringLiteral("user"), user},
            {QStringLiteral("class"), className},
            {QStringLiteral("testName"), testName},
            {QStringLiteral("grade"), grade}};
}
