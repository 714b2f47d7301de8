// The question list rebuild: a UTF-8 reply body read as JSON and rebuilt into questions, both
// ways AppLogic::setQuestionList can take (the records of the fast reader, or a QJsonValue from
// Qt's parser). Both must give the same questions and the same success.
//
// Input: the reply body.
#include "check.h"
#include "core/questions.h"
#include "core/reply_reader.h"

#include <QJsonArray>
#include <QJsonObject>
#include <cstddef>
#include <cstdint>

namespace {

// A question as it leaves the program (shown, or sent back in a form): in UTF-8, where an
// unpaired surrogate from a "\ud800" escape cannot exist. Qt's parser keeps one in the QString,
// the fast reader has "?" in its place; that is the one difference allowed.
Question inUtf8(Question q)
{
    const auto convert = [](QString &text) { text = QString::fromUtf8(text.toUtf8()); };
    for (QString *text : {&q.type, &q.question, &q.score})
        convert(*text);
    for (QStringList *list : {&q.answers, &q.correctAnswer, &q.comparable, &q.comparableTo})
        for (QString &text : *list)
            convert(text);
    return q;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char *>(data), qsizetype(size));
    const JsonReply reply = readJsonReply("application/json; charset=utf-8", ReplyBody(body));
    if (!QByteArrayView(body).isValidUtf8()) {
        FUZZ_CHECK(reply.status == JsonReply::Status::NotInCharset);
        return 0;
    }

    const std::optional<QJsonValue> value = parseJsonValue(body);
    FUZZ_CHECK(value.has_value() == (reply.status != JsonReply::Status::NotJson));
    FUZZ_CHECK((value && value->isArray()) == (reply.status == JsonReply::Status::Array));
    if (!value || !value->isArray())
        return 0;

    // Appended to a list that holds a question already, as a rebuild never replaces the list.
    const QJsonArray array = value->toArray();
    QList<Question> plain{Question{}}, fast{Question{}};
    const bool plainComplete = appendQuestions(array, plain);
    const bool fastComplete = appendQuestions(reply.records, fast);
    FUZZ_CHECK(plainComplete == fastComplete);
    FUZZ_CHECK(plain.size() == fast.size());
    for (qsizetype i = 0; i < plain.size(); ++i)
        FUZZ_CHECK(inUtf8(plain[i]) == fast[i]);
    FUZZ_CHECK(plain.first() == Question{});
    const qsizetype built = plain.size() - 1;
    FUZZ_CHECK(built <= array.size() && (!plainComplete || built == array.size()));

    // Each question comes from the element at its place, its lists split at ", " with nothing
    // lost or trimmed.
    for (qsizetype i = 0; i < built; ++i) {
        const Question &q = plain[i + 1];
        const QJsonObject record = array[i].toObject();
        FUZZ_CHECK(q.question == record[QLatin1StringView("question")].toString());
        FUZZ_CHECK(q.answers.join(QStringLiteral(", ")) ==
                   record[QLatin1StringView("answers")].toString());
        FUZZ_CHECK(q.comparableTo.join(QStringLiteral(", ")) ==
                   record[QLatin1StringView("comparableTo")].toString());
    }
    return 0;
}
