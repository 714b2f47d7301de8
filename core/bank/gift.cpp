#include "core/bank/gift.h"

#include "core/bank/html_text.h"
#include "core/bank/read_question.h"

#include <QStringList>
#include <QVarLengthArray>
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <utility>

namespace bank {

namespace {

using namespace Qt::Literals::StringLiterals;

const QString separator = u", "_s;

// `raw` with its escapes taken off: "\n" and "\r" are line breaks, a backslash before a special
// character (or before the ">" of "->") is that character; any other backslash stays.
QString unescaped(QStringView raw)
{
    qsizetype at = raw.indexOf(u'\\');
    if (at < 0)
        return raw.toString();
    QString out;
    out.reserve(raw.size());
    qsizetype from = 0;
    for (; at >= 0; at = raw.indexOf(u'\\', from)) {
        out += raw.sliced(from, at - from);
        if (at + 1 == raw.size()) {
            out += u'\\';
            from = raw.size();
            break;
        }
        const char16_t next = raw[at + 1].unicode();
        if (next == u'n')
            out += u'\n';
        else if (next == u'r')
            out += u'\r';
        else if (isGiftSpecial(next) || next == u'>')
            out += QChar(next);
        else
            out.append(u'\\').append(QChar(next));
        from = at + 2;
    }
    out += raw.sliced(from);
    return out;
}

// Whether the character at `at` follows an odd number of backslashes.
bool escapedAt(QStringView text, qsizetype at)
{
    qsizetype backslashes = 0;
    while (at - backslashes > 0 && text[at - backslashes - 1] == u'\\')
        ++backslashes;
    return backslashes % 2 == 1;
}

// The first `what` at or after `from` that is not escaped; -1 when none. Each of a file's
// questions is searched several times: `what` is found by its first character, which is quick
// to search for.
qsizetype findUnescaped(QStringView text, QStringView what, qsizetype from = 0)
{
    const QChar first = what.front();
    for (qsizetype at = text.indexOf(first, from); at >= 0; at = text.indexOf(first, at + 1))
        if (text.sliced(at).startsWith(what) && !escapedAt(text, at))
            return at;
    return -1;
}

// The first "->" whose "-" is not escaped; -1 when none.
qsizetype findArrow(QStringView text)
{
    for (qsizetype at = text.indexOf(u'>', 1); at > 0; at = text.indexOf(u'>', at + 1))
        if (text[at - 1] == u'-' && !escapedAt(text, at - 1))
            return at - 1;
    return -1;
}

QString textOf(QStringView raw, bool html)
{
    QString text = unescaped(raw);
    return html ? htmlText(text) : text;
}

struct Item
{
    char16_t mark = u'=';
    std::optional<double> weight;
    bool pair = false;
    QString text;
    QString match;

    // Its share of the score in percent: as written, or full for "=" and none for "~".
    double share() const { return weight ? *weight : (mark == u'=' ? 100 : 0); }
};

// How far a sum of shares may be from 100 and still be 100: the platform's grades are written
// rounded (3 × 33.33333).
constexpr double shareTolerance = 0.01;

// `raw` without the format tag it starts with; whether the tag says HTML (`html` when none).
QStringView withoutFormatTag(QStringView raw, bool &html)
{
    for (const QStringView tag : giftFormatTags)
        if (raw.startsWith(tag, Qt::CaseInsensitive)) {
            html = tag == u"[html]";
            return raw.sliced(tag.size());
        }
    return raw;
}

// The items of an answer block. False when something stands before the first one.
bool readItems(QStringView block, bool html, QVarLengthArray<Item, 8> &items)
{
    QVarLengthArray<qsizetype, 16> starts;
    for (qsizetype i = 0; i < block.size(); ++i) {
        const char16_t c = block[i].unicode();
        if (c == u'\\')
            ++i;
        else if (c == u'=' || c == u'~')
            starts.append(i);
    }
    if (starts.isEmpty() || !block.first(starts.first()).trimmed().isEmpty())
        return false;
    starts.append(block.size());
    items.reserve(starts.size() - 1);
    for (qsizetype n = 0; n + 1 < starts.size(); ++n) {
        Item item;
        item.mark = block[starts[n]].unicode();
        QStringView raw = block.sliced(starts[n] + 1, starts[n + 1] - starts[n] - 1).trimmed();
        if (raw.startsWith(u'%')) {
            const qsizetype end = raw.indexOf(u'%', 1);
            bool ok = false;
            const double weight = end > 0 ? raw.sliced(1, end - 1).toDouble(&ok) : 0;
            if (ok) {
                item.weight = weight;
                raw = raw.sliced(end + 1);
            }
        }
        if (const qsizetype feedback = findUnescaped(raw, u"#"); feedback >= 0)
            raw = raw.first(feedback);
        // An answer or a pair may have a format of its own, written before it.
        bool itemHtml = html;
        raw = withoutFormatTag(raw, itemHtml);
        if (const qsizetype arrow = findArrow(raw); arrow >= 0) {
            item.pair = true;
            item.match = textOf(raw.sliced(arrow + 2), itemHtml).trimmed();
            raw = raw.first(arrow);
        }
        item.text = textOf(raw, itemHtml).trimmed();
        items.append(std::move(item));
    }
    return true;
}

// The values `pick` gives of `items` (null where an item gives none), joined with ", " into a
// string allocated once: "a, b".
template <typename Pick> QString joined(const QVarLengthArray<Item, 8> &items, Pick pick)
{
    qsizetype count = 0, size = 0;
    const QString *only = nullptr;
    for (const Item &item : items)
        if (const QString *value = pick(item)) {
            size += (count++ ? separator.size() : 0) + value->size();
            only = value;
        }
    if (count <= 1)
        return only ? *only : QString();
    QString list;
    list.reserve(size);
    bool first = true;
    for (const Item &item : items)
        if (const QString *value = pick(item)) {
            if (!std::exchange(first, false))
                list += separator;
            list += *value;
        }
    return list;
}

// The problem the items give, or the draft's values they make for their type; `note` tells of
// partial credit left out.
QString fillFromItems(const QVarLengthArray<Item, 8> &items, QuestionDraft &draft, QString &note)
{
    for (const Item &item : items)
        for (const QString *value : {&item.text, &item.match})
            if (value->contains(separator))
                return separatorInItem(*value);
    bool pairs = false, wrong = false;
    for (const Item &item : items) {
        pairs = pairs || item.pair;
        wrong = wrong || item.mark == u'~';
    }
    if (pairs) {
        for (const Item &item : items)
            if (!item.pair || item.mark != u'=')
                return u"Не все варианты сопоставления записаны парами «=a -> x»"_s;
        if (std::count_if(items.begin(), items.end(),
                          [](const Item &item) { return !item.text.isEmpty(); }) < 2)
            return fewerThanTwoPairs();
        draft.comparable = joined(
            items, [](const Item &item) { return item.text.isEmpty() ? nullptr : &item.text; });
        draft.comparableTo = joined(
            items, [](const Item &item) { return item.match.isEmpty() ? nullptr : &item.match; });
        draft.correctAnswer = joined(items, [](const Item &item) {
            return item.text.isEmpty() || item.match.isEmpty() ? nullptr : &item.match;
        });
        draft.type = u"co"_s;
        return {};
    }
    if (wrong && items.size() < 2)
        return fewerThanTwoOptions();
    // A choice with several right answers is written with "~" alone, the right ones' shares
    // adding up to the whole score; any other question has only the answers of full credit
    // right, and one of partial credit is wrong.
    double positive = 0;
    bool anyFull = false;
    for (const Item &item : items) {
        positive += std::max(0.0, item.share());
        anyFull = anyFull || item.mark == u'=';
    }
    const bool several = wrong && !anyFull && std::abs(positive - 100) <= shareTolerance;
    const auto isRight = [several](const Item &item) {
        return several ? item.share() > 0 : item.share() >= 100 - shareTolerance;
    };
    QStringList partial;
    for (const Item &item : items)
        if (item.share() > 0 && !isRight(item))
            partial << u"«"_s + item.text + u"»"_s;
    if (!partial.isEmpty())
        note = u"Частичный балл за %1 не сохраняется"_s.arg(partial.join(separator));
    if (wrong)
        draft.answers = joined(items, [](const Item &item) { return &item.text; });
    draft.correctAnswer =
        joined(items, [&](const Item &item) { return isRight(item) ? &item.text : nullptr; });
    draft.type = wrong ? u"ch"_s : u"wr"_s;
    return {};
}

// Comment lines of a question that set its values.
struct Comments
{
    enum Field { Score, Question, Answers, CorrectAnswer, Comparable, ComparableTo, Fields };
    std::array<QString, Fields> values;
    std::array<bool, Fields> given{};

    bool has(Field field) const { return given[field]; }

    void read(QStringView comment)
    {
        const QStringView text = comment.trimmed();
        if (text.startsWith(u"score:", Qt::CaseInsensitive)) {
            set(Score, unescaped(text.sliced(6)).trimmed());
            return;
        }
        // Exactly as written after ": ".
        const QStringView value = comment.sliced(comment.indexOf(u':') + 1);
        const QStringView exact = value.startsWith(u' ') ? value.sliced(1) : value;
        const std::pair<QStringView, Field> keys[] = {{u"questionText:", Question},
                                                      {u"answers:", Answers},
                                                      {u"correctAnswer:", CorrectAnswer},
                                                      {u"comparable:", Comparable},
                                                      {u"comparableTo:", ComparableTo}};
        for (const auto &[key, field] : keys)
            if (text.startsWith(key)) {
                set(field, unescaped(exact));
                return;
            }
    }

    void apply(QuestionDraft &draft) const
    {
        const std::pair<Field, QString *> fields[] = {{Question, &draft.question},
                                                      {Answers, &draft.answers},
                                                      {CorrectAnswer, &draft.correctAnswer},
                                                      {Comparable, &draft.comparable},
                                                      {ComparableTo, &draft.comparableTo}};
        for (const auto &[field, value] : fields)
            if (given[field])
                *value = values[field];
    }

private:
    void set(Field field, QString value)
    {
        values[field] = std::move(value);
        given[field] = true;
    }
};

// Whether a title is a plain number (a score): digits with at most one "." or ",".
bool isNumber(QStringView text)
{
    qsizetype digits = 0, points = 0;
    for (const QChar c : text) {
        if (c >= u'0' && c <= u'9')
            ++digits;
        else if ((c == u'.' || c == u',') && digits > 0)
            ++points;
        else
            return false;
    }
    return digits > 0 && points <= 1;
}

void finishQuestion(QStringView text, const Comments &comments, qsizetype line, Reading &reading)
{
    GiftQuestion parsed = parseGiftQuestion(text);
    if (!parsed.problem.isEmpty()) {
        reading.problems.append({line, parsed.problem});
        return;
    }
    comments.apply(parsed.draft);
    if (comments.has(Comments::Score))
        parsed.draft.score = comments.values[Comments::Score];
    else if (isNumber(parsed.title))
        parsed.draft.score = parsed.title;
    addQuestion(reading, std::move(parsed.draft), line, std::move(parsed.note));
}

} // namespace

bool isGiftSpecial(char16_t c)
{
    switch (c) {
    case u'~':
    case u'=':
    case u'#':
    case u'{':
    case u'}':
    case u':':
    case u'\\':
        return true;
    default:
        return false;
    }
}

const std::array<QStringView, 4> giftFormatTags{u"[html]", u"[moodle]", u"[plain]", u"[markdown]"};

GiftQuestion parseGiftQuestion(QStringView raw)
{
    GiftQuestion parsed;
    QStringView rest = raw.trimmed();
    if (rest.startsWith(u"::")) {
        if (const qsizetype end = findUnescaped(rest, u"::", 2); end >= 0) {
            parsed.title = unescaped(rest.sliced(2, end - 2)).trimmed();
            rest = rest.sliced(end + 2).trimmed();
        }
    }
    bool html = false;
    rest = withoutFormatTag(rest, html);
    const qsizetype open = findUnescaped(rest, u"{");
    if (open < 0) {
        parsed.problem = u"Описание без блока ответов «{…}» не добавляется: это не вопрос"_s;
        return parsed;
    }
    const qsizetype close = findUnescaped(rest, u"}", open + 1);
    if (close < 0) {
        parsed.problem = u"Блок ответов не закрыт скобкой «}»"_s;
        return parsed;
    }
    const QStringView after = rest.sliced(close + 1);
    if (findUnescaped(after, u"{") >= 0) {
        parsed.problem = u"В вопросе больше одного блока ответов"_s;
        return parsed;
    }
    // A block in the middle of the text is a blank to fill in, shown as "_".
    parsed.draft.question =
        after.trimmed().isEmpty()
            ? textOf(rest.first(open), html).trimmed()
            : (textOf(rest.first(open), html) + u'_' + textOf(after, html)).trimmed();

    const QStringView block = rest.sliced(open + 1, close - open - 1);
    QStringView answers = block;
    if (const qsizetype general = findUnescaped(block, u"####"); general >= 0)
        answers = block.first(general);
    const QStringView trimmed = answers.trimmed();
    if (trimmed.isEmpty()) {
        parsed.problem = u"Вопрос-эссе («{}») не поддерживается: у него нет верного ответа"_s;
        return parsed;
    }
    if (trimmed.startsWith(u'#')) {
        parsed.problem = u"Числовой вопрос («{#…}») не поддерживается"_s;
        return parsed;
    }
    QVarLengthArray<Item, 8> items;
    if (!readItems(answers, html, items)) {
        if (findUnescaped(answers, u"=") >= 0 || findUnescaped(answers, u"~") >= 0) {
            parsed.problem = u"Не удалось разобрать блок ответов"_s;
            return parsed;
        }
        QStringView value = trimmed;
        if (const qsizetype feedback = findUnescaped(value, u"#"); feedback >= 0)
            value = value.first(feedback).trimmed();
        // Only these, in capitals, make a true-or-false question; any other text is the right
        // answer of a free one.
        const bool isTrue = value == u"T" || value == u"TRUE";
        const bool isFalse = value == u"F" || value == u"FALSE";
        if (!isTrue && !isFalse) {
            bool valueHtml = html;
            value = withoutFormatTag(value, valueHtml);
            parsed.draft.type = u"wr"_s;
            parsed.draft.correctAnswer = textOf(value, valueHtml).trimmed();
            if (parsed.draft.correctAnswer.contains(separator))
                parsed.problem = separatorInItem(parsed.draft.correctAnswer);
            return parsed;
        }
        parsed.draft.type = u"ch"_s;
        parsed.draft.answers = u"Верно, Неверно"_s;
        parsed.draft.correctAnswer = isTrue ? u"Верно"_s : u"Неверно"_s;
        parsed.note = u"Вопрос «верно или неверно» станет выбором между «Верно» и «Неверно»"_s;
        return parsed;
    }
    parsed.problem = fillFromItems(items, parsed.draft, parsed.note);
    return parsed;
}

namespace {

// Reads the lines of `text`, numbered from 1.
void readLines(QStringView text, Reading &reading)
{
    // A question on one line, as most are, is read where it stands; one of several lines is
    // joined into `joined`.
    QStringView question;
    QString joined;
    Comments comments;
    qsizetype first = 0, number = 0;
    const auto finish = [&] {
        if (!question.isEmpty())
            finishQuestion(question, comments, first, reading);
        question = {};
        joined.clear();
        comments = Comments();
    };
    for (qsizetype from = 0; from < text.size();) {
        qsizetype end = text.indexOf(u'\n', from);
        if (end < 0)
            end = text.size();
        QStringView line = text.sliced(from, end - from);
        from = end + 1;
        ++number;
        if (line.endsWith(u'\r'))
            line.chop(1);
        // Each line of a question is taken trimmed, as the platform takes it.
        const QStringView trimmed = line.trimmed();
        if (trimmed.isEmpty()) {
            finish();
        } else if (trimmed.startsWith(u"//")) {
            comments.read(line.sliced(line.indexOf(u"//") + 2));
        } else if (!trimmed.startsWith(u"$CATEGORY:", Qt::CaseInsensitive)) {
            if (question.isEmpty()) {
                first = number;
                question = trimmed;
            } else {
                if (joined.isEmpty())
                    joined = question.toString();
                joined += u'\n';
                joined += trimmed;
                question = joined;
            }
        }
    }
    finish();
}

} // namespace

void readGift(QStringView text, Reading &reading)
{
    readLines(text, reading);
}

} // namespace bank
