#include "core/bank/gift.h"

#include "core/bank/read_question.h"

#include <algorithm>
#include <cmath>
#include <iterator>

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

// `text` escaped as GIFT text. In an answer block a line break, CRLF or CR alone, is "\n", the
// only one the platform knows; a comment line keeps a CR as "\r", for this reader to give back.
void appendEscaped(QStringView text, QString &out, bool exact = false)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'\n') {
            out += u"\\n";
        } else if (c == u'\r') {
            if (exact)
                out += u"\\r";
            else if (i + 1 == text.size() || text[i + 1] != u'\n')
                out += u"\\n";
        } else {
            if (isGiftSpecial(c))
                out += u'\\';
            out += QChar(c);
        }
    }
}

// Whether the platform would show `text` as HTML: it holds a tag or an entity.
bool looksLikeHtml(QStringView text)
{
    return text.contains(u'<') || text.contains(u'&');
}

bool startsWithFormatTag(QStringView text)
{
    return std::any_of(giftFormatTags.begin(), giftFormatTags.end(),
                       [&](auto tag) { return text.startsWith(tag, Qt::CaseInsensitive); });
}

// The platform's grades for an answer, in percent: it refuses any other.
constexpr double grades[] = {100,      90,       83.33333, 80,       75, 70, 66.66667,
                             60,       50,       40,       33.33333, 30, 25, 20,
                             16.66667, 14.28571, 12.5,     11.11111, 10, 5};

// The shares of `right` right answers, from the grades, adding up to 100; empty when there are
// more than the smallest grade allows.
QList<QString> sharesOf(qsizetype right)
{
    QList<QString> shares;
    if (right <= 0)
        return shares;
    if (right <= 10) {
        // 100 / n is a grade up to ten.
        const double share = 100.0 / double(right);
        const auto *grade =
            std::min_element(std::begin(grades), std::end(grades), [&](auto a, auto b) {
                return std::abs(a - share) < std::abs(b - share);
            });
        return QList<QString>(right, QString::number(*grade, 'g', 7));
    }
    if (right > 20)
        return shares;
    // Tens and fives: k tens and (n - k) fives make 100 when k = 20 - n.
    for (qsizetype i = 0; i < right; ++i)
        shares.append(i < 20 - right ? u"10"_s : u"5"_s);
    return shares;
}

// Why `question` cannot go out as GIFT the platform reads back as it is; empty when it can.
QString whyNotGift(const Question &question)
{
    const auto holdsArrow = [](const QList<QString> &values) {
        return std::any_of(values.begin(), values.end(),
                           [](const QString &value) { return value.contains(u"->"); });
    };
    // The platform takes "->" in an answer block for a pair, and knows no escape for it: in what
    // the block holds (a free answer's right answers, a choice's options, a matching's items).
    const bool arrowInBlock = question.type == u"wr"   ? holdsArrow(question.correctAnswer)
                              : question.type == u"ch" ? holdsArrow(question.answers)
                                                       : holdsArrow(question.comparable) ||
                                                             holdsArrow(question.comparableTo);
    if (arrowInBlock)
        return u"в ответе есть «->»"_s;
    if (question.type == u"ch") {
        if (question.answers.size() < 2)
            return u"меньше двух вариантов"_s;
        const qsizetype right =
            std::count_if(question.answers.begin(), question.answers.end(),
                          [&](auto &answer) { return question.correctAnswer.contains(answer); });
        if (right > 20)
            return u"больше 20 верных ответов"_s;
    }
    if (question.type == u"co" &&
        std::count_if(question.comparable.begin(), question.comparable.end(),
                      [](const QString &item) { return !item.trimmed().isEmpty(); }) < 2)
        return u"меньше двух пар"_s;
    return {};
}

// The question and its answer block as GIFT writes its type, on one line.
QString naturalForm(const Question &question)
{
    QString line;
    // A text that would read as a comment, a category or a format tag, or that starts with what
    // reads as a byte-order mark, goes after a tag of its own, which the reader takes off; one
    // that looks like HTML goes as plain text, which the platform shows as it is.
    const QStringView text = QStringView(question.question).trimmed();
    const bool looksLikeMore = text.startsWith(u"//") || question.question.startsWith(u'\uFEFF') ||
                               text.startsWith(u"$CATEGORY", Qt::CaseInsensitive) ||
                               startsWithFormatTag(text);
    if (looksLikeHtml(question.question))
        line += u"[plain]";
    else if (looksLikeMore)
        line += u"[moodle]";
    appendEscaped(question.question, line);
    line += u" {";
    // A value that starts with what reads as a share ("%50%") gets one written before it, and one
    // that starts with a format tag or looks like HTML a tag of its own.
    const auto item = [&line](const QString &mark, const QString &share, const QString &value) {
        if (line.back() != u'{')
            line += u' ';
        line += mark;
        const QStringView trimmed = QStringView(value).trimmed();
        if (!share.isEmpty())
            line += u'%' + share + u'%';
        else if (trimmed.startsWith(u'%'))
            line += mark == u"=" ? u"%100%"_s : u"%0%"_s;
        if (looksLikeHtml(value) || startsWithFormatTag(trimmed))
            line += u"[plain]";
        appendEscaped(value, line);
    };
    if (question.type == u"wr") {
        for (const QString &answer : question.correctAnswer)
            item(u"="_s, {}, answer);
    } else if (question.type == u"ch") {
        const QList<QString> &answers = question.answers;
        const qsizetype right = std::count_if(answers.begin(), answers.end(), [&](auto &answer) {
            return question.correctAnswer.contains(answer);
        });
        const bool single = right == 1 && right < answers.size();
        const QList<QString> shares = sharesOf(right);
        qsizetype next = 0;
        for (const QString &answer : answers) {
            const bool isRight = question.correctAnswer.contains(answer);
            if (single)
                item(isRight ? u"="_s : u"~"_s, {}, answer);
            else
                item(u"~"_s, isRight ? shares.value(next++, u"0"_s) : u"-100"_s, answer);
        }
    } else {
        const qsizetype pairs = qMax(question.comparable.size(), question.comparableTo.size());
        for (qsizetype i = 0; i < pairs; ++i) {
            item(u"="_s, {}, question.comparable.value(i));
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
    appendEscaped(text, out, true);
    return out;
}

QString appendGift(const Question &question, QString &out)
{
    if (QString why = whyNotGift(question); !why.isEmpty())
        return why;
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
    return {};
}

} // namespace bank
