// The question list rebuild: a reply body read as any one JSON value and, when it is an array,
// rebuilt into questions the way AppLogic::setQuestionList does.
//
// Input: the reply body, already UTF-8 text.
#include "check.h"
#include "core/records.h"

#include <QJsonArray>
#include <QJsonObject>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<QJsonValue> value = parseJsonValue(text);
    if (!value)
        return 0;
    FUZZ_CHECK(!value->isUndefined());
    if (!value->isArray())
        return 0;

    const QJsonArray array = value->toArray();
    QList<Question> questions{Question{}}; // appended to, never replaced
    const bool complete = appendQuestions(array, questions);
    const qsizetype built = questions.size() - 1;
    FUZZ_CHECK(built <= array.size());
    FUZZ_CHECK(!complete || built == array.size());
    FUZZ_CHECK(questions.first() == Question{});

    // Each question comes from the element at its place, its lists split at ", " with nothing
    // lost or trimmed.
    for (qsizetype i = 0; i < built; ++i) {
        const Question &q = questions[i + 1];
        const QJsonObject record = array[i].toObject();
        FUZZ_CHECK(q.question == record[QLatin1StringView("question")].toString());
        FUZZ_CHECK(q.type == record[QLatin1StringView("type")].toString());
        FUZZ_CHECK(q.score == record[QLatin1StringView("score")].toString());
        FUZZ_CHECK(q.answers.join(QStringLiteral(", ")) ==
                   record[QLatin1StringView("answers")].toString());
        FUZZ_CHECK(q.correctAnswer.join(QStringLiteral(", ")) ==
                   record[QLatin1StringView("correctAnswer")].toString());
        FUZZ_CHECK(q.comparable.join(QStringLiteral(", ")) ==
                   record[QLatin1StringView("comparable")].toString());
        FUZZ_CHECK(q.comparableTo.join(QStringLiteral(", ")) ==
                   record[QLatin1StringView("comparableTo")].toString());
    }
    return 0;
}
