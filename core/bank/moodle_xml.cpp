/*
 * Reads a quiz export as a stream and turns each question element into a draft for the bank. An
 * element is first gathered whole into a plain structure, so its children may come in any order,
 * and only then judged and mapped by its type. A question that cannot be mapped becomes a problem
 * with its line number and reading goes on, while a broken file discards everything gathered so
 * far. All the helpers advance the same stream reader, so each must consume its element up to the
 * closing tag before it returns.
 */
#include "core/bank/moodle_xml.h"

#include "core/bank/read_question.h"

#include <QXmlStreamReader>
#include <optional>

namespace bank {

namespace {

// The whole file refused: what was read of it before is dropped.
void refuseWhole(Reading &reading, QString why)
{
    // Built apart from `reading` because the format is still needed from the old value, the one
    // thing that outlives the reset.
    Reading refused;
    refused.format = reading.format;
    refused.refusal = std::move(why);
    reading = std::move(refused);
}

using namespace Qt::Literals::StringLiterals;

// A draft holds a list as one string joined by this, so an item that contains it could not be told
// from two items.
const QString separator = u", "_s;

// What a "fraction" attribute gives: a number, 0 when it is none.
double fractionOf(const QXmlStreamReader &xml)
{
    bool ok = false;
    const double fraction = xml.attributes().value("fraction"_L1).trimmed().toDouble(&ok);
    return ok ? fraction : 0;
}

bool isFull(double fraction)
{
    // A margin instead of equality, for fractions written with rounding: 99.99999 is full, 99.99
    // is not.
    return fraction > 99.9999;
}

// The default grade as a plain number: "2.5000000" → "2.5"; anything else as written.
QString plainNumber(QString grade)
{
    grade = grade.trimmed();
    bool ok = false;
    grade.toDouble(&ok);
    // Without a point the zeros are significant ("100" would shrink to "1"), and with an exponent
    // they may belong to it ("1.5e10").
    if (!ok || !grade.contains(u'.') || grade.contains(u'e', Qt::CaseInsensitive))
        return grade;
    while (grade.endsWith(u'0'))
        grade.chop(1);
    // "10.00" has become "10." by now; the point also stopped the loop above from eating the zero
    // of "10".
    if (grade.endsWith(u'.'))
        grade.chop(1);
    return grade;
}

struct Answer
{
    QString text;
    double fraction = 0;
};

// One pair of a matching. An empty `text` marks a distractor: an answer with nothing to match it.
struct Subquestion
{
    QString text;
    QString answer;
};

// A <question> as it stands in the file.
struct XmlQuestion
{
    QString type;
    // Records that the element is there, not what it holds: an empty name is accepted.
    bool hasName = false;
    QString text;
    // Unset when the element is absent, and the draft's score is then left alone.
    std::optional<QString> grade;
    // Unset counts as a single-answer question, while an empty element counts as one with several;
    // hence the optional.
    std::optional<QString> single;
    QList<Answer> answers;
    QList<Subquestion> subquestions;
};

// The text of the element just started (its <text> child, read by its format), the rest of it
// skipped.
QString readTextOf(QXmlStreamReader &xml)
{
    // Taken before the loop, since the attributes belong to the start tag the reader is about to
    // leave. A missing format counts as plain text.
    const bool plain = xml.attributes().value("format"_L1) == u"plain_text" ||
                       !xml.attributes().hasAttribute("format"_L1);
    QString text;
    // The loop ends at the parent's closing tag, which works only if each child is consumed whole:
    // hence the skip of the unknown ones.
    while (xml.readNextStartElement()) {
        // Markup nested in the text is flattened to its characters; by default the reader would
        // raise an error on it.
        if (xml.name() == u"text")
            text = xml.readElementText(QXmlStreamReader::IncludeChildElements);
        else
            xml.skipCurrentElement();
    }
    return plain ? text.trimmed() : browserText(text);
}

// The rest of the <question> just started, read.
XmlQuestion readQuestion(QXmlStreamReader &xml)
{
    XmlQuestion question;
    question.type = xml.attributes().value("type"_L1).trimmed().toString();
    while (xml.readNextStartElement()) {
        const QStringView name = xml.name();
        if (name == u"name") {
            question.hasName = true;
            xml.skipCurrentElement();
        } else if (name == u"questiontext") {
            question.text = readTextOf(xml);
        } else if (name == u"defaultgrade") {
            question.grade = xml.readElementText(QXmlStreamReader::IncludeChildElements);
        } else if (name == u"single") {
            question.single = xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
        } else if (name == u"answer") {
            // Read first: readTextOf moves the reader past the start tag that carries the
            // fraction.
            const double fraction = fractionOf(xml);
            question.answers.append({readTextOf(xml), fraction});
        } else if (name == u"subquestion") {
            // Not left to readTextOf, because the answer stands beside the text inside the same
            // element and that function would skip it.
            Subquestion subquestion;
            // Here a missing format means HTML, unlike in readTextOf.
            const bool plain = xml.attributes().value("format"_L1) == u"plain_text";
            QString text;
            while (xml.readNextStartElement()) {
                if (xml.name() == u"text")
                    text = xml.readElementText(QXmlStreamReader::IncludeChildElements);
                else if (xml.name() == u"answer")
                    subquestion.answer = readTextOf(xml);
                else
                    xml.skipCurrentElement();
            }
            subquestion.text = plain ? text.trimmed() : browserText(text);
            question.subquestions.append(std::move(subquestion));
        } else {
            xml.skipCurrentElement();
        }
    }
    return question;
}

// The Russian name of a type the exchange has no counterpart for.
QString typeName(const QString &type)
{
    // A type that is not listed is returned as it is, so the message still shows what the file
    // said.
    static const QList<std::pair<QStringView, QStringView>> names = {
        {u"description", u"описание"},
        {u"essay", u"эссе"},
        {u"numerical", u"числовой ответ"},
        {u"calculated", u"вычисляемый"},
        {u"calculatedsimple", u"простой вычисляемый"},
        {u"calculatedmulti", u"множественный вычисляемый"},
        {u"multianswer", u"вложенные ответы"},
        {u"cloze", u"вложенные ответы"},
        {u"random", u"случайный"},
        {u"randomsamatch", u"случайный на соответствие"},
        {u"ddwtos", u"перетаскивание в текст"},
        {u"ddimageortext", u"перетаскивание на изображение"},
        {u"ddmarker", u"перетаскивание маркеров"},
        {u"gapselect", u"выбор пропущенных слов"},
    };
    for (const auto &[code, name] : names)
        if (type == code)
            return name.toString();
    return type;
}

// `items` joined by ", ", or the problem one of them has.
QString joinItems(const QStringList &items, QString &joined)
{
    // Checked before anything is joined: on a problem `joined` keeps its old value. "a" and "b, c"
    // are refused, as "a, b, c" would read as three items.
    for (const QString &item : items)
        if (item.contains(separator))
            return separatorInItem(item);
    joined = items.join(separator);
    return {};
}

// The draft `question` becomes, or the problem it has; `note` what the reading changed.
QString draftOf(const XmlQuestion &question, QuestionDraft &draft, QString &note)
{
    // The type is checked before the name, so a question of an unsupported type is reported for
    // its type even when it has no name either.
    if (question.type.isEmpty())
        return u"У вопроса не указан тип"_s;
    const QString &type = question.type;
    if (type != u"shortanswer" && type != u"multichoice" && type != u"truefalse" &&
        type != u"matching")
        return u"Тип вопроса «%1» не поддерживается"_s.arg(typeName(type));
    if (!question.hasName)
        return u"У вопроса нет названия (<name>)"_s;
    draft.question = question.text;
    if (question.grade)
        draft.score = plainNumber(*question.grade);
    QString problem;
    if (type == u"shortanswer") {
        QStringList right;
        // Answers with a partial fraction are left out: "a" at 100 and "b" at 50 give just "a".
        for (const Answer &answer : question.answers)
            if (isFull(answer.fraction))
                right << answer.text;
        if (right.isEmpty())
            return u"Нет ответа с оценкой 100%"_s;
        draft.type = u"wr"_s;
        problem = joinItems(right, draft.correctAnswer);
    } else if (type == u"truefalse") {
        // Unset until an answer with the full fraction is met, which tells "false is right" from
        // "nothing is right". If several are full, the last one decides.
        std::optional<bool> isTrue;
        for (const Answer &answer : question.answers)
            if (isFull(answer.fraction))
                isTrue = answer.text.compare(u"true", Qt::CaseInsensitive) == 0;
        if (!isTrue)
            return u"Нет ответа с оценкой 100%"_s;
        draft.type = u"ch"_s;
        // Already in joined form, with the same ", " as `separator`; the correct answer below must
        // match one of the two words exactly.
        draft.answers = u"Верно, Неверно"_s;
        draft.correctAnswer = *isTrue ? u"Верно"_s : u"Неверно"_s;
        note = u"Вопрос «верно или неверно» станет выбором между «Верно» и «Неверно»"_s;
    } else if (type == u"multichoice") {
        const bool single =
            !question.single || (*question.single != u"false" && *question.single != u"0" &&
                                 !question.single->isEmpty());
        if (question.answers.size() < 2)
            return u"Меньше двух вариантов ответа"_s;
        QStringList options, right, partial;
        // With a single answer, fractions 100, 50 and 0 make the first option right and put a note
        // on the second. With several, 50, 50 and -100 make the first two right, since any
        // positive share counts there.
        for (const Answer &answer : question.answers) {
            options << answer.text;
            if (single ? isFull(answer.fraction) : answer.fraction > 0)
                right << answer.text;
            else if (answer.fraction > 0)
                partial << u"Частичный балл за «%1» не сохраняется"_s.arg(answer.text);
        }
        if (right.isEmpty())
            return u"Нет верного ответа"_s;
        draft.type = u"ch"_s;
        problem = joinItems(options, draft.answers);
        if (problem.isEmpty())
            problem = joinItems(right, draft.correctAnswer);
        note = partial.join(u"; "_s);
    } else {
        QStringList comparable, comparableTo, correct;
        // Pairs cat/meow and dog/woof with a distractor moo give comparable "cat, dog",
        // comparableTo "meow, woof, moo" and correct "meow, woof". The correct list stays parallel
        // to `comparable`, item by item.
        for (const Subquestion &subquestion : question.subquestions) {
            comparableTo << subquestion.answer;
            if (!subquestion.text.isEmpty()) {
                comparable << subquestion.text;
                correct << subquestion.answer;
            }
        }
        draft.type = u"co"_s;
        problem = joinItems(comparable, draft.comparable);
        if (problem.isEmpty())
            problem = joinItems(comparableTo, draft.comparableTo);
        // Finds no new problem, since each of these items has just passed as part of
        // `comparableTo`; the call is for the joining.
        if (problem.isEmpty())
            problem = joinItems(correct, draft.correctAnswer);
    }
    return problem;
}

} // namespace

void readMoodleXml(const QByteArray &bytes, Reading &reading)
{
    QXmlStreamReader xml(bytes);
    bool sawRoot = false;
    // An XML error also ends this loop, so it is told from a normal end after it.
    while (!xml.atEnd()) {
        // Where the token starts: the previous one (whitespace too) ends right before it.
        const qsizetype tokenLine = qsizetype(xml.lineNumber());
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::DTD) {
            // Entities it declares are not expanded: a platform's export declares none.
            return refuseWhole(reading, u"В файле XML есть объявление DOCTYPE: "
                                        "такой файл не читается"_s);
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        if (!sawRoot) {
            // The root is entered, not skipped: the next tokens are its children.
            sawRoot = true;
            if (xml.name() != u"quiz") {
                reading.refusal = u"Это не файл вопросов Moodle XML: в нём нет <quiz>"_s;
                return;
            }
            continue;
        }
        if (xml.name() != u"question") {
            // Skipped with all its contents, so that a question element nested in it is not taken
            // for one of the quiz's own.
            xml.skipCurrentElement();
            continue;
        }
        const qsizetype line = tokenLine;
        const XmlQuestion question = readQuestion(xml);
        // Such an entry holds no question; without this check it would be reported as an
        // unsupported type.
        if (question.type == u"category")
            continue;
        QuestionDraft draft;
        QString note;
        // `draft` and `note` may be partly filled when there is a problem; they are dropped with
        // it.
        if (QString problem = draftOf(question, draft, note); !problem.isEmpty())
            reading.problems.append({line, std::move(problem)});
        else
            addQuestion(reading, std::move(draft), line, std::move(note));
    }
    // The helpers stop quietly at an error, so a file cut short may have had its last question
    // added half read. Refusing the whole file here is what removes it.
    if (xml.hasError()) {
        refuseWhole(reading,
                    u"Файл XML повреждён (строка %1): его не прочитать"_s.arg(xml.lineNumber()));
    } else if (!sawRoot) {
        reading.refusal = u"Это не файл вопросов Moodle XML: в нём нет <quiz>"_s;
    }
}

} // namespace bank
