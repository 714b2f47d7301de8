#include "core/bank/numbered_test.h"

#include "core/bank/read_question.h"

#include <QHash>
#include <QLocale>
#include <QStringList>
#include <algorithm>
#include <initializer_list>
#include <utility>

namespace bank {

namespace {

using namespace Qt::Literals::StringLiterals;

// A question as its lines are read; what it becomes is settled once the answer list is read.
struct Pending
{
    qsizetype line = 0;
    qsizetype number = 0; // as the document shows it
    QStringList text;
    bool matching = false;
    QString score;
    QStringList options;
    QString letters; // each option's letter, in small letters
    QList<qsizetype> starred;
    QList<QString> named;  // the right answers «Ответ:» and the answer list give, as written
    bool answered = false; // an «Ответ:», a pair or an option has been read
    QStringList left, right, correct;
    QString problem; // the first reason it cannot be added
};

// An entry of the answer list: a question's number and its answers.
struct Entry
{
    qsizetype line = 0;
    qsizetype number = 0;
    QStringList values;
};

// The text after `label` and a ":" (spaces before it allowed) at the start of `line`, in any
// case; a null view when the line does not start so.
QStringView afterLabel(QStringView line, std::initializer_list<QStringView> labels)
{
    for (const QStringView label : labels) {
        if (!line.startsWith(label, Qt::CaseInsensitive))
            continue;
        QStringView rest = line.sliced(label.size());
        while (!rest.isEmpty() && rest.front().isSpace())
            rest = rest.sliced(1);
        if (rest.startsWith(u':'))
            return rest.sliced(1).trimmed().isNull() ? QStringView(u"") : rest.sliced(1).trimmed();
    }
    return {};
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// The number `line` starts with (at most nine digits), its digits' count in `*length`; 0 when
// it starts with none.
qsizetype leadingNumber(QStringView line, qsizetype *length)
{
    qsizetype at = 0, number = 0;
    while (at < line.size() && at < 9 && isDigit(line[at]))
        number = number * 10 + (line[at++].unicode() - u'0');
    if (at < line.size() && isDigit(line[at]))
        at = 0;
    *length = at;
    return at == 0 ? 0 : number;
}

// "1. Текст" or "1) Текст": its number, the text in `text`; 0 when the line does not start a
// question.
qsizetype questionStart(QStringView line, QStringView &text)
{
    qsizetype digits = 0;
    const qsizetype number = leadingNumber(line, &digits);
    if (digits == 0 || digits + 2 > line.size() || (line[digits] != u'.' && line[digits] != u')') ||
        !line[digits + 1].isSpace())
        return 0;
    text = line.sliced(digits + 2).trimmed();
    return text.isEmpty() ? 0 : number;
}

bool isOptionLetter(QChar c)
{
    const char16_t u = c.toLower().unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'а' && u <= u'я') || u == u'ё';
}

// "а) Текст", "B. Текст" or "*б) Текст": the option's letter in small letters, whether it is
// marked right, the text in `text`; a null QChar when the line is no option.
QChar optionOf(QStringView line, bool &starred, QStringView &text)
{
    starred = line.startsWith(u'*');
    const QStringView rest = starred ? line.sliced(1) : line;
    if (rest.size() < 3 || !isOptionLetter(rest[0]) || (rest[1] != u'.' && rest[1] != u')') ||
        !rest[2].isSpace())
        return {};
    text = rest.sliced(3).trimmed();
    return text.isEmpty() ? QChar() : rest[0].toLower();
}

// A matching's item without the "1)", "1." or "а)" before it.
QStringView withoutMark(QStringView item)
{
    qsizetype digits = 0;
    leadingNumber(item, &digits);
    if (digits == 0 && !item.isEmpty() && isOptionLetter(item[0]))
        digits = 1;
    if (digits > 0 && digits < item.size() && (item[digits] == u')' || item[digits] == u'.') &&
        (digits + 1 == item.size() || item[digits + 1].isSpace()))
        return item.sliced(digits + 1).trimmed();
    return item;
}

bool isMatchingType(QStringView type)
{
    for (const QStringView name : {u"сопоставление", u"MT", u"matching"})
        if (type.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// «1,5» or «2»: the score as the form sends it; empty when it is not a number above 0.
QString scoreOf(QStringView given)
{
    QString text = given.toString();
    text.replace(u',', u'.');
    bool ok = false;
    const double value = QLocale::c().toDouble(text, &ok);
    return ok && value > 0 && value < 1e9 ? QString::number(value, 'g', 12) : QString();
}

// The lines of the answer list: entries split at "," and ";", a part without a number going on
// with the entry before it.
class AnswerList
{
public:
    void read(QStringView line, qsizetype paragraph, Reading &reading)
    {
        for (const QStringView whole : line.tokenize(u',')) {
            for (QStringView part : whole.tokenize(u';')) {
                part = part.trimmed();
                if (part.isEmpty())
                    continue;
                qsizetype digits = 0;
                const qsizetype number = leadingNumber(part, &digits);
                if (digits > 0) {
                    QStringView value = part.sliced(digits);
                    while (!value.isEmpty() && (value.front().isSpace() ||
                                                QStringView(u".)-–—:").contains(value.front())))
                        value = value.sliced(1);
                    entries_.append({paragraph, number, {}});
                    if (!value.isEmpty())
                        entries_.last().values.append(value.toString());
                } else if (!entries_.isEmpty()) {
                    entries_.last().values.append(part.toString());
                } else {
                    reading.problems.append(
                        {paragraph, u"Ответ «%1» не называет номер вопроса"_s.arg(part)});
                }
            }
        }
    }

    const QList<Entry> &entries() const { return entries_; }

private:
    QList<Entry> entries_;
};

// The right options `named` gives for `question` (letters separated by ",", ";" or spaces)
// added to `right`; false, with the question's problem set, when one names no option.
bool nameOptions(Pending &question, QList<bool> &right)
{
    for (const QString &named : question.named) {
        for (const QStringView token : QStringView(named).tokenize(u' ')) {
            for (QStringView letter : token.tokenize(u',')) {
                for (const QStringView one : letter.tokenize(u';')) {
                    const QStringView trimmed = one.trimmed();
                    if (trimmed.isEmpty())
                        continue;
                    const qsizetype at =
                        trimmed.size() == 1 ? question.letters.indexOf(trimmed[0].toLower()) : -1;
                    if (at < 0) {
                        question.problem =
                            u"Ответ «%1» не называет ни одного варианта"_s.arg(trimmed);
                        return false;
                    }
                    right[at] = true;
                }
            }
        }
    }
    return true;
}

// The first item of `items` that holds ", ", which the exchange takes for two: the reason.
QString separatorIn(const QStringList &items)
{
    for (const QString &item : items)
        if (item.contains(u", "_s))
            return separatorInItem(item);
    return {};
}

void finish(Pending &question, Reading &reading)
{
    QuestionDraft draft{.question = question.text.join(u'\n'),
                        .type = {},
                        .answers = {},
                        .correctAnswer = {},
                        .comparable = {},
                        .comparableTo = {},
                        .score = question.score};
    if (question.problem.isEmpty() && question.matching) {
        draft.type = u"co"_s;
        question.problem = separatorIn(question.left + question.right);
        draft.comparable = question.left.join(u", "_s);
        draft.comparableTo = question.right.join(u", "_s);
        draft.correctAnswer = question.correct.join(u", "_s);
    } else if (question.problem.isEmpty() && !question.options.isEmpty()) {
        draft.type = u"ch"_s;
        QList<bool> right(question.options.size(), false);
        for (const qsizetype at : question.starred)
            right[at] = true;
        if (nameOptions(question, right)) {
            QStringList correct;
            for (qsizetype i = 0; i < right.size(); ++i)
                if (right[i])
                    correct.append(question.options[i]);
            question.problem = separatorIn(question.options);
            draft.answers = question.options.join(u", "_s);
            draft.correctAnswer = correct.join(u", "_s);
        }
    } else if (question.problem.isEmpty()) {
        draft.type = u"wr"_s;
        QStringList answers;
        for (const QString &named : question.named)
            for (const QStringView one : QStringView(named).tokenize(u';'))
                if (const QStringView trimmed = one.trimmed(); !trimmed.isEmpty())
                    answers.append(trimmed.toString());
        question.problem = separatorIn(answers);
        draft.correctAnswer = answers.join(u", "_s);
    }
    if (!question.problem.isEmpty())
        reading.problems.append({question.line, question.problem});
    else
        addQuestion(reading, std::move(draft), question.line);
}

} // namespace

void readNumberedTest(const QList<Paragraph> &paragraphs, Reading &reading)
{
    const qsizetype firstProblem = reading.problems.size();
    QList<Pending> questions;
    bool open = false;         // the last of `questions` takes the lines that follow
    bool nextMatching = false; // «Тип: сопоставление» stands before the next question
    bool inAnswerList = false;
    QString score;
    AnswerList answerList;
    const auto leftOut = [&](qsizetype line, QStringView text) {
        reading.problems.append(
            {line, u"Строка «%1» стоит после вариантов ответа и не добавлена"_s.arg(text)});
    };
    for (const Paragraph &paragraph : paragraphs) {
        bool first = true;
        for (const QStringView whole : QStringView(paragraph.text).tokenize(u'\n')) {
            const QStringView line = whole.trimmed();
            if (line.isEmpty())
                continue;
            const qsizetype listNumber = first ? paragraph.listNumber : 0;
            first = false;
            const qsizetype at = paragraph.number;
            Pending *current = open ? &questions.last() : nullptr;
            QStringView rest;
            if (inAnswerList) {
                answerList.read(line, at, reading);
            } else if (rest = afterLabel(line, {u"Ответы", u"Answers"}); !rest.isNull()) {
                inAnswerList = true;
                open = false;
                answerList.read(rest, at, reading);
            } else if (rest = afterLabel(line, {u"Баллы", u"Points"}); !rest.isNull()) {
                open = false;
                score = scoreOf(rest);
                if (score.isEmpty())
                    reading.problems.append(
                        {at, u"Баллы «%1» не число больше нуля: у следующих вопросов их нет"_s.arg(
                                 rest)});
            } else if (rest = afterLabel(line, {u"Тип", u"Type"}); !rest.isNull()) {
                open = false;
                nextMatching = isMatchingType(rest);
                if (!nextMatching)
                    reading.problems.append(
                        {at, u"Тип вопроса «%1» не поддерживается"_s.arg(rest)});
            } else if (rest = afterLabel(line, {u"Ответ", u"Answer"}); !rest.isNull()) {
                if (!current)
                    continue;
                if (current->matching)
                    reading.problems.append(
                        {at, u"В вопросе на сопоставление верные пары задают строки с «=»"_s});
                else if (!rest.isEmpty())
                    current->named.append(rest.toString());
                current->answered = true;
            } else if (current && current->matching && line.contains(u'=')) {
                const qsizetype equals = line.indexOf(u'=');
                const QStringView left = withoutMark(line.first(equals).trimmed());
                const QStringView right = line.sliced(equals + 1).trimmed();
                current->answered = true;
                if (right.isEmpty()) {
                    if (current->problem.isEmpty())
                        current->problem = u"У «%1» нет пары после «=»"_s.arg(left);
                    continue;
                }
                current->right.append(right.toString());
                if (!left.isEmpty()) {
                    current->left.append(left.toString());
                    current->correct.append(right.toString());
                }
            } else if (qsizetype number = questionStart(line, rest); number > 0 || listNumber > 0) {
                if (listNumber > 0) {
                    number = listNumber;
                    rest = line;
                }
                questions.emplaceBack();
                Pending &question = questions.last();
                question.line = at;
                question.number = number;
                question.text.append(rest.toString());
                question.matching = std::exchange(nextMatching, false);
                question.score = score;
                open = true;
            } else if (bool starred = false; current && !current->matching && !current->answered &&
                                             !optionOf(line, starred, rest).isNull()) {
                // An option read: a line that is one after the answer is left out below.
                if (current->letters.contains(line[starred ? 1 : 0].toLower()) &&
                    current->problem.isEmpty())
                    current->problem =
                        u"Буква «%1» стоит у двух вариантов"_s.arg(line[starred ? 1 : 0].toLower());
                if (starred)
                    current->starred.append(current->options.size());
                current->letters.append(line[starred ? 1 : 0].toLower());
                current->options.append(rest.toString());
            } else if (!current) {
                continue; // before the first question
            } else if (current->answered || !current->options.isEmpty()) {
                leftOut(at, line);
            } else {
                current->text.append(line.toString());
            }
        }
    }
    QHash<qsizetype, qsizetype> byNumber;
    for (qsizetype i = questions.size() - 1; i >= 0; --i)
        byNumber.insert(questions[i].number, i);
    for (const Entry &entry : answerList.entries()) {
        const auto found = byNumber.constFind(entry.number);
        if (found == byNumber.cend()) {
            reading.problems.append({entry.line, u"В тесте нет вопроса %1"_s.arg(entry.number)});
        } else if (questions[*found].matching) {
            reading.problems.append(
                {entry.line, u"В вопросе на сопоставление верные пары задают строки с «=»"_s});
        } else {
            questions[*found].named.append(entry.values);
        }
    }
    for (Pending &question : questions)
        finish(question, reading);
    std::stable_sort(reading.problems.begin() + firstProblem, reading.problems.end(),
                     [](const Problem &a, const Problem &b) { return a.line < b.line; });
}

QList<Paragraph> paragraphsOf(QStringView text)
{
    QList<Paragraph> paragraphs;
    qsizetype number = 0;
    for (const QStringView line : text.tokenize(u'\n'))
        paragraphs.append({++number, line.toString(), 0});
    return paragraphs;
}

bool looksLikeNumberedTest(QStringView text)
{
    if (text.contains(u'{'))
        return false;
    for (const QStringView line : text.tokenize(u'\n')) {
        QStringView rest;
        if (questionStart(line.trimmed(), rest) > 0)
            return true;
    }
    return false;
}

} // namespace bank
