// A fixture server's handler that keeps what is sent to it, as the reference server does: the
// tests, and the questions of each test in the order they were posted, which getFullTestData
// answers with. A test can make the k-th postQuestion fail (500, nothing stored).
#pragma once

#include "core/wire/wire.h"
#include "fixture_server.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>

struct QuestionStore
{
    QJsonArray tests;
    QMap<QString, QJsonArray> questions; // by tableName
    int failPost = 0;                    // > 0: the failPost-th postQuestion fails
    QString refused; // a question's text that every postQuestion of it is refused for (413)
    int posts = 0;   // postQuestion requests so far

    FixtureResponse answer(const FixtureRequest &request)
    {
        const wire::FormFields fields = wire::decodeForm(request.body).value_or(wire::FormFields{});
        const auto value = [&fields](const char *name) {
            for (const auto &[field, text] : fields)
                if (field == QLatin1StringView(name))
                    return text;
            return QString();
        };
        if (request.path == "/getGrades.php")
            return FixtureResponse::json("[]");
        if (request.path == "/get_top_data.php")
            return FixtureResponse::json(QJsonDocument(tests).toJson());
        if (request.path == "/getFullTestData.php")
            return FixtureResponse::json(
                QJsonDocument(questions.value(value("tableName"))).toJson());
        if (request.path == "/postQuestion.php") {
            if (++posts == failPost)
                return FixtureResponse::json(R"({"error":"busy"})", 500);
            if (!refused.isEmpty() && value("question") == refused)
                return FixtureResponse::json(R"({"error":"too large"})", 413);
            QJsonObject record;
            for (const auto &[field, text] : fields)
                if (field != QLatin1StringView("tableName"))
                    record.insert(field, text);
            questions[value("tableName")].append(record);
        }
        if (request.path == "/postTest.php") {
            QJsonObject record;
            for (const auto &[field, text] : fields)
                record.insert(field, text);
            tests.append(record);
        }
        return FixtureResponse::json(R"({"ok":true})");
    }

    // The question texts of test `tableName`, in order.
    QStringList texts(const QString &tableName) const
    {
        QStringList result;
        for (const QJsonValue &record : questions.value(tableName))
            result << record[QLatin1StringView("question")].toString();
        return result;
    }
};
