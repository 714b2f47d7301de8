// The values a send carried, and how many records of a list hold them: what tells, without a
// request identifier, whether the server carried a send out.
#pragma once

#include "core/data.h"
#include "core/reply/records.h"
#include "core/wire/wire.h"

#include <QLatin1StringView>
#include <span>

namespace sent_values {

// The members of a question record, as postQuestion sends them.
extern const QLatin1StringView questionMembers[7];

// The value of form field `name`; empty when there is none.
QString field(const wire::FormFields &fields, QLatin1StringView name);

// The fields postQuestion sends for `question` to test `tableName`: its lists joined by ", "
// again, which gives back the texts they were split from.
wire::FormFields questionFields(const Question &question, const QString &tableName);

// Whether record `index` has, as each of `members`, the text the field of that name has.
bool matches(const RecordArray &records, qsizetype index, const wire::FormFields &fields,
             std::span<const QLatin1StringView> members);
// How many of `records` match.
int count(const RecordArray &records, const wire::FormFields &fields,
          std::span<const QLatin1StringView> members);

} // namespace sent_values
