// The question list rebuild: a UTF-8 reply body read as JSON and rebuilt into questions, from
// the records of the client's reader and from those of the plain reading, Qt's parser where it
// reads JSON as JSON is written (tests/support/json_reference.h). Both must give the same
// questions and the same success, a number that a record holds read as text either way.
//
// Input: the reply body.
#include "check.h"
#include "core/questions.h"
#include "core/reply/reply_reader.h"
#include "tests/support/json_reference.h"

#include <QJsonArray>
#include <QJsonObject>
#include <cstddef>
#include <cstdint>

namespace {

// The same question, a record's number read as text either way (json_reference::sameText).
bool sameQuestion(const Question &fast, const Question &plain)
{
    const auto same = [](const QString &a, const QString &b) {
        return json_reference::sameText(a, b);
    };
    const auto sameList = [&](const QStringList &a, const QStringList &b) {
        return same(a.join(QStringLiteral(", ")), b.join(QStringLiteral(", ")));
    };
    return same(fast.type, plain.type) && same(fast.question, plain.question) &&
           same(fast.score, plain.score) && sameList(fast.answers, plain.answers) &&
           sameList(fast.correctAnswer, plain.correctAnswer) &&
           sameList(fast.comparable, plain.comparable) &&
           sameList(fast.comparableTo, plain.comparableTo);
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

    const std::optional<QJsonValue> value = json_reference::plainReading(body);
    FUZZ_CHECK(value.has_value() == (reply.status != JsonReply::Status::NotJson));
    FUZZ_CHECK((value && value->isArray()) == (reply.status == JsonReply::Status::Array));
    if (!value || !value->isArray())
        return 0;
    // Qt's parser drops a byte order mark at the start of a string, a member's name included;
    // JSON keeps it, and so does the fast reader. The readings cannot be compared then.
    if (body.contains("\"\xEF\xBB\xBF"))
        return 0;

    // Appended to a list that holds a question already, as a rebuild never replaces the list.
    const QJsonArray array = value->toArray();
    QList<Question> plain{Question{}}, fast{Question{}};
    const bool plainComplete = appendQuestions(json_reference::records(array), plain);
    const bool fastComplete = appendQuestions(reply.records, fast);
    FUZZ_CHECK(plainComplete == fastComplete);
    FUZZ_CHECK(plain.size() == fast.size());
    for (qsizetype i = 0; i < plain.size(); ++i)
        FUZZ_CHECK(sameQuestion(fast[i], plain[i]));
    FUZZ_CHECK(plain.first() == Question{});
    const qsizetype built = plain.size() - 1;
    FUZZ_CHECK(built == array.size()); // a record that cannot be read keeps its place

    // Each question comes from the element at its place, its lists split at ", " with nothing
    // lost or trimmed; one that cannot be read keeps its question text when that is text.
    for (qsizetype i = 0; i < built; ++i) {
        const Question &q = plain[i + 1];
        const QJsonObject record = array[i].toObject();
        // Read through UTF-8 as every record is.
        const auto member = [&](const char *name) {
            return RecordArray::toText(
                json_reference::numberOrText(record[QLatin1StringView(name)]).toUtf8());
        };
        if (q.readable != Question::Readable::Whole) {
            FUZZ_CHECK(!plainComplete);
            FUZZ_CHECK(q.readable == Question::Readable::Nothing ||
                       q.question == member("question"));
            continue;
        }
        FUZZ_CHECK(q.question == member("question"));
        FUZZ_CHECK(q.answers.join(QStringLiteral(", ")) == member("answers"));
        FUZZ_CHECK(q.comparableTo.join(QStringLiteral(", ")) == member("comparableTo"));
    }
    return 0;
}
