#include "core/questions.h"

#include <array>

namespace {

// The seven members of a question record, in the order a Question takes them.
constexpr std::array<QLatin1StringView, 7> questionKeys = {
    QLatin1StringView("type"),          QLatin1StringView("question"),
    QLatin1StringView("score"),         QLatin1StringView("answers"),
    QLatin1StringView("correctAnswer"), QLatin1StringView("comparable"),
    QLatin1StringView("comparableTo")};

} // namespace

QStringList splitList(const QString &text)
{
    return text.split(QStringLiteral(", "), Qt::KeepEmptyParts);
}

namespace {

// Reply text as it often repeats in a question list: the empty text, an empty list and the
// type codes are shared rather than made again for every question.
QString sharedText(QByteArrayView utf8)
{
    static const QString shared[] = {QStringLiteral(""), QStringLiteral("wr"), QStringLiteral("ch"),
                                     QStringLiteral("co")};
    for (const QString &text : shared)
        if (utf8.size() == text.size() && QLatin1StringView(utf8.data(), utf8.size()) == text)
            return text;
    return RecordArray::toText(utf8);
}

// splitList on the UTF-8 text, each piece decoded on its own.
QStringList splitUtf8List(QByteArrayView utf8)
{
    static const QStringList emptyText{QStringLiteral("")};
    if (utf8.isEmpty())
        return emptyText;
    QStringList pieces;
    for (;;) {
        const qsizetype separator = utf8.indexOf(", ");
        if (separator < 0)
            break;
        pieces.append(sharedText(utf8.first(separator)));
        utf8 = utf8.sliced(separator + 2);
    }
    pieces.append(sharedText(utf8));
    return pieces;
}

} // namespace

bool appendQuestions(const RecordArray &data, QList<Question> &out)
{
    std::array<int, 7> keys;
    for (size_t i = 0; i < keys.size(); ++i)
        keys[i] = data.keyId(questionKeys[i]);
    out.reserve(out.size() + data.size());
    bool whole = true;
    for (qsizetype index = 0; index < data.size(); ++index) {
        std::array<RecordArray::Member, 7> read;
        data.members(index, keys.data(), read.data(), qsizetype(read.size()));
        std::array<QByteArrayView, 7> members;
        bool readable = true;
        for (size_t i = 0; i < members.size(); ++i) {
            readable = readable && read[i].kind == RecordArray::Kind::Text;
            members[i] = read[i].utf8;
        }
        if (!readable) {
            whole = false;
            Question unreadable;
            const RecordArray::Member &question = read[1];
            if (question.kind == RecordArray::Kind::Text) {
                unreadable.question = RecordArray::toText(question.utf8);
                unreadable.readable = Question::Readable::QuestionOnly;
            } else {
                unreadable.readable = Question::Readable::Nothing;
            }
            out.append(std::move(unreadable));
            continue;
        }
        out.append(Question{.type = sharedText(members[0]),
                            .question = RecordArray::toText(members[1]),
                            .score = RecordArray::toText(members[2]),
                            .answers = splitUtf8List(members[3]),
                            .correctAnswer = splitUtf8List(members[4]),
                            .comparable = splitUtf8List(members[5]),
                            .comparableTo = splitUtf8List(members[6])});
    }
    return whole;
}
