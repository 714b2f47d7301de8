// What tells, without a request identifier, whether the server carried a send out: the records
// of a list that hold the values sent, against how many held them when it was sent.
#pragma once

#include "core/data.h"
#include "core/reply/records.h"

namespace sent_values {

// Whether record `index` is question `draft`: each of its values, under its name.
bool isQuestion(const RecordArray &records, qsizetype index, const QuestionDraft &draft);
// How many of `records` are question `draft`.
int copiesOf(const RecordArray &records, const QuestionDraft &draft);

// Whether a send of question `draft` is stored in the test whose list is `records`: the test
// holds more copies of it than the `before` it held when it was sent; any copy when that is not
// known (-1).
bool isStored(const RecordArray &records, const QuestionDraft &draft, int before);
// copiesOf each of `drafts`, in their order, in one pass over the records.
QList<int> copiesOfEach(const RecordArray &records, const QList<QuestionDraft> &drafts);
// How many of `drafts`, sent one after another in their order to a test that held `before[i]`
// copies of draft i when the first was sent, the test holds now, when it holds `copies[i]` of
// draft i (copiesOfEach of its list): how many from the first are stored. Draft i is stored when
// the test holds more copies of it than `before[i]` plus the drafts before it that are identical
// to it; each of those sent one copy.
qsizetype storedRun(const QList<QuestionDraft> &drafts, const QList<int> &copies,
                    const QList<int> &before);
// Whether test `draft` is stored: a record of the list of tests `tests` has its tableName and
// each of its values that the record tells (a member the record leaves out, or null, tells
// nothing): a test of another's with the same id is not the one sent. A score listed as a
// number is the one sent when it is that number (an empty score stored as 0).
bool isStored(const RecordArray &tests, const TestDraft &draft);
// Whether the deletion of the questions with the text `question` is carried out: the test whose
// list is `records` holds fewer of them than the `before` it held when it was sent; none when
// that is not known (-1).
bool isGone(const RecordArray &records, const QString &question, int before);

} // namespace sent_values
