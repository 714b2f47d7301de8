// What a server that stores what it is sent lists for it afterwards, for the fixture servers'
// handlers: the record of a postQuestion or postTest form.
#pragma once

#include "core/wire/wire.h"
#include "fixture_server.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

// A postQuestion form's question record (its seven values), or a postTest form's test record,
// under the names get_top_data.php gives them (score_for_2 for score2).
inline QJsonObject storedRecord(const FixtureRequest &request)
{
    const bool test = request.path == "/postTest.php";
    QJsonObject record;
    for (const auto &[field, value] : wire::decodeForm(request.body).value_or(wire::FormFields{})) {
        if (!test && field == QLatin1StringView("tableName"))
            continue;
        const bool score = test && field.startsWith(QLatin1StringView("score"));
        record.insert(score ? QStringLiteral("score_for_") + field.last(1) : field, value);
    }
    return record;
}

// `list`, a JSON array, with the record of `request` after its elements; as it was when it is
// no array.
inline QByteArray withStored(const QByteArray &list, const FixtureRequest &request)
{
    const QJsonDocument document = QJsonDocument::fromJson(list);
    if (!document.isArray())
        return list;
    QJsonArray records = document.array();
    records.append(storedRecord(request));
    return QJsonDocument(records).toJson();
}
