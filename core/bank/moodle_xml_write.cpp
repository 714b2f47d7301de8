#include "core/bank/moodle_xml.h"

#include <QXmlStreamWriter>
#include <cmath>
#include <optional>

namespace bank {

namespace {

using namespace Qt::Literals::StringLiterals;

// The grades the platform accepts for an answer, in percent, as it writes them.
constexpr std::array<QStringView, 20> grades = {
    u"100",      u"90",       u"83.33333", u"80",       u"75", u"70", u"66.66667",
    u"60",       u"50",       u"40",       u"33.33333", u"30", u"25", u"20",
    u"16.66667", u"14.28571", u"12.5",     u"11.11111", u"10", u"5"};

// The grades of `count` right answers of a multiple-answer question, from the list, that add up
// to 100 (as close as the list's rounding allows): all one grade where one does, else two grades
// as near each other as can be; none when no two grades of it do.
std::optional<QList<QStringView>> rightGrades(qsizetype count)
{
    std::optional<QList<QStringView>> best;
    double bestSpread = 0;
    for (const QStringView a : grades) {
        for (const QStringView b : grades) {
            const double spread = a.toDouble() - b.toDouble();
            if (spread < 0 || (best && spread >= bestSpread))
                continue;
            for (qsizetype withA = count; withA >= 0; --withA) {
                const double sum =
                    double(withA) * a.toDouble() + double(count - withA) * b.toDouble();
                if (std::abs(sum - 100) < 0.0001) {
                    best = QList<QStringView>(withA, a);
                    best->insert(best->size(), count - withA, b);
                    bestSpread = spread;
                    break;
                }
            }
        }
    }
    return best;
}

// For each of `all`, whether it is one of `marked` taken in order: none when `marked` is not
// `all` with items left out.
std::optional<QList<bool>> subsequence(const QStringList &all, const QStringList &marked)
{
    QList<bool> taken;
    qsizetype next = 0;
    for (const QString &item : all) {
        const bool take = next < marked.size() && item == marked[next];
        next += take;
        taken << take;
    }
    if (next != marked.size())
        return std::nullopt;
    return taken;
}

// A list's items: none for the empty text, which the exchange stores for an empty list.
QStringList itemsOf(const QStringList &list)
{
    return list.size() == 1 && list.first().isEmpty() ? QStringList() : list;
}

// Whether a value reads back as it is written: the reader trims every text.
bool untrimmed(const QStringList &items)
{
    for (const QString &item : items)
        if (item != item.trimmed())
            return true;
    return false;
}

// The score as the platform's default grade: a plain number; none for any other score.
std::optional<QString> gradeOf(const QString &score)
{
    QString grade = score.trimmed();
    grade.replace(u',', u'.');
    bool ok = false;
    const double value = grade.toDouble(&ok);
    if (!ok || value < 0 || grade.contains(u'e', Qt::CaseInsensitive) || grade.startsWith(u'+'))
        return std::nullopt;
    return grade;
}

// The question's name on the platform: the start of its text on one line.
QString nameOf(const Question &question, qsizetype number)
{
    QString name = question.question.simplified();
    if (name.size() > 60)
        name = name.first(60).trimmed() + u'…';
    return name.isEmpty() ? u"Вопрос %1"_s.arg(number) : name;
}

// A <text> element of `text`. A carriage return goes as a character reference: written as it is,
// a reader takes it and the line feed after it for one line feed.
void writeTextElement(QXmlStreamWriter &xml, const QString &text)
{
    xml.writeStartElement(u"text"_s);
    qsizetype from = 0;
    for (qsizetype cr = text.indexOf(u'\r'); cr >= 0; cr = text.indexOf(u'\r', from)) {
        xml.writeCharacters(text.sliced(from, cr - from));
        xml.writeEntityReference(u"#13"_s);
        from = cr + 1;
    }
    xml.writeCharacters(text.sliced(from));
    xml.writeEndElement();
}

void writeText(QXmlStreamWriter &xml, QStringView element, const QString &text)
{
    xml.writeStartElement(element.toString());
    xml.writeAttribute(u"format"_s, u"plain_text"_s);
    writeTextElement(xml, text);
    xml.writeEndElement();
}

void writeAnswer(QXmlStreamWriter &xml, QStringView fraction, const QString &text)
{
    xml.writeStartElement(u"answer"_s);
    xml.writeAttribute(u"fraction"_s, fraction.toString());
    xml.writeAttribute(u"format"_s, u"plain_text"_s);
    writeTextElement(xml, text);
    writeText(xml, u"feedback", {});
    xml.writeEndElement();
}

void writeQuestion(QXmlStreamWriter &xml, Question question, qsizetype number)
{
    for (QStringList *items :
         {&question.answers, &question.correctAnswer, &question.comparable, &question.comparableTo})
        *items = itemsOf(*items);
    const bool choice = question.type == u"ch";
    const bool matching = question.type == u"co";
    xml.writeStartElement(u"question"_s);
    xml.writeAttribute(u"type"_s, choice     ? u"multichoice"_s
                                  : matching ? u"matching"_s
                                             : u"shortanswer"_s);
    xml.writeStartElement(u"name"_s);
    xml.writeTextElement(u"text"_s, nameOf(question, number));
    xml.writeEndElement();
    writeText(xml, u"questiontext", question.question);
    writeText(xml, u"generalfeedback", {});
    if (const std::optional<QString> grade = gradeOf(question.score))
        xml.writeTextElement(u"defaultgrade"_s, *grade);
    xml.writeTextElement(u"penalty"_s, u"0.3333333"_s);
    xml.writeTextElement(u"hidden"_s, u"0"_s);
    if (choice) {
        const bool single = question.correctAnswer.size() == 1;
        xml.writeTextElement(u"single"_s, single ? u"true"_s : u"false"_s);
        xml.writeTextElement(u"shuffleanswers"_s, u"true"_s);
        xml.writeTextElement(u"answernumbering"_s, u"abc"_s);
        const QList<bool> right = *subsequence(question.answers, question.correctAnswer);
        const QList<QStringView> rightFractions =
            single ? QList<QStringView>{u"100"} : *rightGrades(question.correctAnswer.size());
        qsizetype nextRight = 0;
        for (qsizetype i = 0; i < question.answers.size(); ++i)
            writeAnswer(xml,
                        right[i] ? rightFractions[nextRight++]
                        : single ? QStringView(u"0")
                                 : QStringView(u"-100"),
                        question.answers[i]);
    } else if (matching) {
        xml.writeTextElement(u"shuffleanswers"_s, u"true"_s);
        const QList<bool> paired = *subsequence(question.comparableTo, question.correctAnswer);
        qsizetype nextPair = 0;
        for (qsizetype i = 0; i < question.comparableTo.size(); ++i) {
            xml.writeStartElement(u"subquestion"_s);
            xml.writeAttribute(u"format"_s, u"plain_text"_s);
            writeTextElement(xml, paired[i] ? question.comparable[nextPair++] : QString());
            xml.writeStartElement(u"answer"_s);
            writeTextElement(xml, question.comparableTo[i]);
            xml.writeEndElement();
            xml.writeEndElement();
        }
    } else {
        xml.writeTextElement(u"usecase"_s, u"0"_s);
        for (const QString &answer : question.correctAnswer)
            writeAnswer(xml, u"100", answer);
    }
    xml.writeEndElement();
}

} // namespace

bool fitsMoodleXml(const Question &given)
{
    Question question = given;
    for (QStringList *items :
         {&question.answers, &question.correctAnswer, &question.comparable, &question.comparableTo})
        *items = itemsOf(*items);
    if (question.readable != Question::Readable::Whole || question.question.isEmpty() ||
        question.question != question.question.trimmed())
        return false;
    for (const QStringList *items :
         {&question.answers, &question.correctAnswer, &question.comparable, &question.comparableTo})
        if (untrimmed(*items))
            return false;
    if (question.type == u"wr")
        return question.answers.isEmpty() && !question.correctAnswer.isEmpty() &&
               question.comparable.isEmpty() && question.comparableTo.isEmpty() &&
               !question.correctAnswer.contains(QString());
    if (question.type == u"ch")
        return question.answers.size() >= 2 && !question.correctAnswer.isEmpty() &&
               question.comparable.isEmpty() && question.comparableTo.isEmpty() &&
               !question.answers.contains(QString()) &&
               subsequence(question.answers, question.correctAnswer) &&
               (question.correctAnswer.size() == 1 || rightGrades(question.correctAnswer.size()));
    if (question.type == u"co")
        return question.answers.isEmpty() && !question.comparable.isEmpty() &&
               !question.comparable.contains(QString()) &&
               !question.comparableTo.contains(QString()) &&
               question.comparable.size() == question.correctAnswer.size() &&
               subsequence(question.comparableTo, question.correctAnswer);
    return false;
}

bool writeMoodleXml(const QList<Question> &questions, QIODevice &out)
{
    QXmlStreamWriter xml(&out);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(u"quiz"_s);
    qsizetype number = 0;
    for (const Question &question : questions)
        if (fitsMoodleXml(question))
            writeQuestion(xml, question, ++number);
    xml.writeEndElement();
    xml.writeEndDocument();
    return !xml.hasError();
}

} // namespace bank
