#include "core/bank/aiken.h"

#include "core/bank/read_question.h"

#include <QStringList>

namespace bank {

namespace {

using namespace Qt::Literals::StringLiterals;

// The letter of an option line ("A) text", "B. text", "C)text": a capital Latin letter, ")" or
// "." and the text, a space or tab between them or not), the text after it in `text`; a null
// QChar when the line is not one.
QChar optionLetter(QStringView line, QStringView &text)
{
    if (line.size() < 2 || line[0] < u'A' || line[0] > u'Z' || (line[1] != u')' && line[1] != u'.'))
        return {};
    text = line.sliced(2).trimmed();
    return line[0];
}

bool isAnswerLine(QStringView line)
{
    return line.startsWith(u"ANSWER:", Qt::CaseInsensitive);
}

} // namespace

bool looksLikeAiken(QStringView text)
{
    bool answer = false;
    for (qsizetype from = 0; from < text.size();) {
        qsizetype end = text.indexOf(u'\n', from);
        if (end < 0)
            end = text.size();
        const QStringView line = text.sliced(from, end - from).trimmed();
        if (line.contains(u'{'))
            return false;
        answer = answer || isAnswerLine(line);
        from = end + 1;
    }
    return answer;
}

void readAiken(QStringView text, Reading &reading)
{
    QStringList question, options;
    QList<QChar> letters;
    qsizetype first = 0, number = 0;
    QString problem;
    const auto reset = [&] {
        question.clear();
        options.clear();
        letters.clear();
        problem.clear();
    };
    for (qsizetype from = 0; from < text.size();) {
        qsizetype end = text.indexOf(u'\n', from);
        if (end < 0)
            end = text.size();
        const QStringView line = text.sliced(from, end - from).trimmed();
        from = end + 1;
        ++number;
        if (line.isEmpty())
            continue;
        QStringView option;
        const QChar letter = question.isEmpty() ? QChar() : optionLetter(line, option);
        if (isAnswerLine(line)) {
            if (question.isEmpty())
                continue; // an answer line of a question already refused
            const QStringView named = line.sliced(7).trimmed();
            const qsizetype at = named.size() == 1 ? letters.indexOf(named[0].toUpper()) : -1;
            if (!problem.isEmpty())
                reading.problems.append({first, problem});
            else if (options.isEmpty())
                reading.problems.append({first, u"У вопроса нет вариантов ответа"_s});
            else if (options.size() < 2)
                reading.problems.append({first, fewerThanTwoOptions()});
            else if (at < 0)
                reading.problems.append(
                    {first, u"Ответ «%1» не называет ни одного варианта"_s.arg(named)});
            else
                addQuestion(reading,
                            {.question = question.join(u'\n'),
                             .type = u"ch"_s,
                             .answers = options.join(u", "_s),
                             .correctAnswer = options[at],
                             .comparable = {},
                             .comparableTo = {},
                             .score = {}},
                            first);
            reset();
        } else if (!letter.isNull()) {
            if (option.contains(u", "_s) && problem.isEmpty())
                problem = separatorInItem(option);
            letters.append(letter);
            options.append(option.toString());
        } else if (options.isEmpty()) {
            if (question.isEmpty())
                first = number;
            question.append(line.toString());
        } else {
            // The text of the next question: this one had no answer line.
            reading.problems.append({first, u"Нет строки «ANSWER:» с верным ответом"_s});
            reset();
            first = number;
            question.append(line.toString());
        }
    }
    if (!question.isEmpty())
        reading.problems.append({first, u"Нет строки «ANSWER:» с верным ответом"_s});
}

} // namespace bank
