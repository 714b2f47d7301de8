#include "core/bank/gift.h"

#include "core/bank/read_question.h"

#include <algorithm>

namespace bank {

namespace {

using namespace Qt::Literals::StringLiterals;

// `question`'s values as the reader gives them back, to be compared with what a written question
// reads as.
QuestionDraft expectedDraft(const Question &question)
{
    QuestionDraft draft = QuestionDraft::of(question);
    lowerValues(draft);
    return draft;
}

void appendEscaped(QStringView text, QString &out)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'\n')
            out += u"\\n";
        else if (c == u'\r')
            out += u"\\r";
        else {
            if (isGiftSpecial(c) || (c == u'>' && i > 0 && text[i - 1] == u'-'))
                out += u'\\';
            out += QChar(c);
        }
    }
}

// The question and its answer block as GIFT writes its type, on one line.
QString naturalForm(const Question &question)
{
    QString line;
    // A text that would read as a comment, a category or a format tag, or that starts with what
    // reads as a byte-order mark, goes after a tag of its own, which the reader takes off.
    const QStringView text = QStringView(question.question).trimmed();
    const bool looksLikeMore =
        text.startsWith(u"//") || question.question.startsWith(u'\uFEFF') ||
        text.startsWith(u"$CATEGORY", Qt::CaseInsensitive) ||
        std::any_of(giftFormatTags.begin(), giftFormatTags.end(),
                    [&](auto tag) { return text.startsWith(tag, Qt::CaseInsensitive); });
    if (looksLikeMore)
        line += u"[moodle]";
    appendEscaped(question.question, line);
    line += u" {";
    const auto item = [&line](const QString &mark, const QString &value) {
        if (line.back() != u'{')
            line += u' ';
        line += mark;
        appendEscaped(value, line);
    };
    if (question.type == u"wr") {
        for (const QString &answer : question.correctAnswer)
            item(u"="_s, answer);
    } else if (question.type == u"ch") {
        const QList<QString> &answers = question.answers;
        const qsizetype right = std::count_if(answers.begin(), answers.end(), [&](auto &answer) {
            return question.correctAnswer.contains(answer);
        });
        const bool single = right == 1 && right < answers.size();
        const QString share =
            u"%"_s + QString::number(100.0 / qMax<qsizetype>(right, 1), 'g', 7) + u"%"_s;
        for (const QString &answer : answers) {
            const bool isRight = question.correctAnswer.contains(answer);
            item(single    ? (isRight ? u"="_s : u"~"_s)
                 : isRight ? u"~"_s + share
                           : u"~%-100%"_s,
                 answer);
        }
    } else {
        const qsizetype pairs = qMax(question.comparable.size(), question.comparableTo.size());
        for (qsizetype i = 0; i < pairs; ++i) {
            item(u"="_s, question.comparable.value(i));
            line += u" -> ";
            appendEscaped(question.comparableTo.value(i), line);
        }
    }
    line += u'}';
    return line;
}

} // namespace

QString giftEscaped(QStringView text)
{
    QString out;
    appendEscaped(text, out);
    return out;
}

void appendGift(const Question &question, QString &out)
{
    const QString line = naturalForm(question);
    const QuestionDraft wanted = expectedDraft(question);
    if (!question.score.isEmpty())
        out += u"// score: "_s + giftEscaped(question.score) + u'\n';
    // What the block does not carry exactly goes on comment lines.
    GiftQuestion read = parseGiftQuestion(line);
    lowerValues(read.draft);
    const bool readWhole = read.problem.isEmpty();
    const std::tuple<QStringView, const QString *, const QString *> fields[] = {
        {u"questionText", &read.draft.question, &wanted.question},
        {u"answers", &read.draft.answers, &wanted.answers},
        {u"correctAnswer", &read.draft.correctAnswer, &wanted.correctAnswer},
        {u"comparable", &read.draft.comparable, &wanted.comparable},
        {u"comparableTo", &read.draft.comparableTo, &wanted.comparableTo}};
    for (const auto &[name, got, value] : fields)
        if (!readWhole || *got != *value)
            out += u"// "_s + name.toString() + u": "_s + giftEscaped(*value) + u'\n';
    out += line;
    out += u"\n\n";
}

} // namespace bank
