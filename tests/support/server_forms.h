// Form bodies for the tests that speak to the server.
#pragma once

#include "core/wire/wire.h"

#include <QString>

// A free-answer question of test `tableName`: correct answer "1", score "1".
inline wire::FormFields questionFields(const QString &tableName, const QString &question)
{
    return {{"question", question}, {"type", "wr"},          {"answers", ""},
            {"correctAnswer", "1"}, {"comparable", ""},      {"comparableTo", ""},
            {"score", "1"},         {"tableName", tableName}};
}
