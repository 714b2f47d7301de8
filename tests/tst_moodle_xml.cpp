// Moodle XML: what each type of question the platform exports becomes, or why it is not added;
// the files refused whole; a test's questions written and read back as they were.
#include "bank_questions.h"
#include "core/bank/bank_file.h"
#include "core/bank/moodle_xml.h"
#include "core/questions.h"
#include "reading_lines.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

using namespace Qt::Literals::StringLiterals;

// Puts Moodle XML through the bank's reader and writer and compares what comes out with expected
// lines or with the question put in. Small helpers assemble the XML from the inside out: text(),
// answer() and pair() make the pieces, named() wraps them in a question and quiz() in a file.
// kept() and problem() spell the expected lines in the form described() gives a reading, so the
// two lists can be compared whole. roundTrip() goes through a real file in a temporary directory,
// while manyRightAnswers() looks at the written XML itself, since the grades it checks are not
// part of a question read back.
class TestMoodleXml : public QObject
{
    Q_OBJECT

private slots:
    void types_data();
    void types();
    void roundTrip_data();
    void roundTrip();
    void manyRightAnswers();
};

namespace {

// A question's line: its values in the order question, type, answers, correctAnswer, comparable,
// comparableTo, score.
QString kept(qsizetype line, const QStringList &values, const QString &note = {})
{
    // The score has to stand last, and `values` must not be empty, for last() needs an element. An
    // empty score puts " (no score)" at the end of the line.
    const bool noScore = values.last().isEmpty();
    // Empty values keep their separators, so a value that lands in the wrong field changes the
    // line.
    return u"%1: %2%3%4"_s.arg(line).arg(values.join(u" | "_s),
                                         noScore ? u" (no score)"_s : QString(),
                                         note.isEmpty() ? QString() : u" ["_s + note + u"]"_s);
}

// The line for a question that was not added. A refusal of the whole file has no helper: the rows
// write it out with "refused: " before it.
QString problem(qsizetype line, const QString &reason)
{
    return u"problem %1: %2"_s.arg(line).arg(reason);
}

// A file of `questions`, one to a line from line 3 on.
QByteArray quiz(const QList<QByteArray> &questions)
{
    QByteArray file = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<quiz>\n";
    for (const QByteArray &question : questions)
        file += question + '\n';
    return file + "</quiz>\n";
}

// A question of `type` with a name, `inner` after its name.
QByteArray named(const QByteArray &type, const QByteArray &inner)
{
    // The parts are joined without escaping, so `inner` has to be XML already. The name is there
    // because a question without one is refused, which would hide what a row is about.
    return "<question type=\"" + type + "\"><name><text>В</text></name>" + inner + "</question>";
}

// The format decides how the value is read: "html" has its markup turned into plain text,
// "plain_text" keeps the tags as characters.
QByteArray text(const QByteArray &value, const QByteArray &format = "html")
{
    return "<questiontext format=\"" + format + "\"><text>" + value + "</text></questiontext>";
}

// The feedback stands beside the answer's own text, and no expected line holds «отзыв»: a reader
// that gathered the text of the whole element would fail the rows.
QByteArray answer(const QByteArray &fraction, const QByteArray &value)
{
    return "<answer fraction=\"" + fraction + "\" format=\"moodle_auto_format\"><text>" + value +
           "</text><feedback format=\"html\"><text>отзыв</text></feedback></answer>";
}

// An empty `item` makes a distractor: its match joins the list to choose from, but has no item it
// belongs to.
QByteArray pair(const QByteArray &item, const QByteArray &match)
{
    return "<subquestion format=\"html\"><text>" + item + "</text><answer><text>" + match +
           "</text></answer></subquestion>";
}

const QString trueFalseNote =
    u"Вопрос «верно или неверно» станет выбором между «Верно» и «Неверно»"_s;

} // namespace

// The expected lines follow the order of described(): questions first, then problems, then the
// refusal, whatever their line numbers are.
void TestMoodleXml::types_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("kept: every type, category none")
        << quiz({
               "<question type=\"category\"><category><text>$course$/Раздел</text></category>"
               "</question>",
               named("shortanswer",
                     text("<![CDATA[<p>Столица   <b>России</b>&nbsp;&amp; "
                          "<img src=\"@@PLUGINFILE@@/a.png\" alt=\"Герб\">?</p>]]>") +
                         "<defaultgrade>2.5000000</defaultgrade>" + answer("100", "Москва") +
                         answer("50", "Масква") + answer("100", "MOSCOW")),
               named("multichoice",
                     text("2 + 2 =", "plain_text") + "<defaultgrade>1.0000000</defaultgrade>" +
                         answer("0", "Три") + answer("100", "Четыре") + answer("50", "Пять")),
               named("multichoice", text("Чётные?") + "<single>false</single>" + answer("50", "2") +
                                        answer("-100", "3") + answer("50", "<p>4</p>")),
               named("multichoice",
                     text("Ноль") + "<single>0</single>" + answer("100", "a") + answer("10", "b")),
               named("multichoice",
                     text("Пусто") + "<single></single>" + answer("90", "a") + answer("0", "b")),
               named("truefalse",
                     text("Земля плоская.") + answer("0", "true") + answer("100", "false")),
               named("matching", text("Столицы") + "<defaultgrade>3</defaultgrade>" +
                                     pair("Франция", "Париж") + pair("<p>Италия</p>", "Рим") +
                                     pair("", "Мадрид")),
           })
        << QStringList{
               kept(4, {u"Столица России & [Герб]?"_s,
                        u"wr"_s,
                        {},
                        u"москва, moscow"_s,
                        {},
                        {},
                        u"2.5"_s}),
               kept(5, {u"2 + 2 ="_s, u"ch"_s, u"три, четыре, пять"_s, u"четыре"_s, {}, {}, u"1"_s},
                    u"Частичный балл за «Пять» не сохраняется"_s),
               kept(6, {u"Чётные?"_s, u"ch"_s, u"2, 3, 4"_s, u"2, 4"_s, {}, {}, {}}),
               kept(7, {u"Ноль"_s, u"ch"_s, u"a, b"_s, u"a, b"_s, {}, {}, {}}),
               kept(8, {u"Пусто"_s, u"ch"_s, u"a, b"_s, u"a"_s, {}, {}, {}}),
               kept(9,
                    {u"Земля плоская."_s, u"ch"_s, u"верно, неверно"_s, u"неверно"_s, {}, {}, {}},
                    trueFalseNote),
               kept(10, {u"Столицы"_s,
                         u"co"_s,
                         {},
                         u"париж, рим"_s,
                         u"франция, италия"_s,
                         u"париж, рим, мадрид"_s,
                         u"3"_s}),
           };
    QTest::newRow("texts as the browser shows them, plain kept")
        << quiz({
               named("shortanswer", text("&lt;div&gt;Строка\n  одна&lt;br/&gt;вторая &lt;/div&gt;"
                                         "&lt;ul&gt;&lt;li&gt;пункт&lt;/li&gt;&lt;/ul&gt;"
                                         "a &lt; b &amp;#1046; &lt;!-- нет --&gt;") +
                                        answer("100", "  Ответ  ")),
               named("shortanswer",
                     text("  &lt;b&gt;как есть&lt;/b&gt;\n  &amp;amp; ", "plain_text") +
                         answer("100", "x")),
           })
        << QStringList{
               kept(
                   3,
                   {u"Строка одна\nвторая\nпункт\na < b Ж"_s, u"wr"_s, {}, u"ответ"_s, {}, {}, {}}),
               kept(5, {u"<b>как есть</b>\n  &amp;"_s, u"wr"_s, {}, u"x"_s, {}, {}, {}}),
           };
    QTest::newRow("refused: each with its reason and line")
        << quiz({
               named("essay", text("Опишите")),
               named("numerical", text("2+2") + answer("100", "4")),
               named("description", text("Читайте")),
               named("multianswer", text("{1:SHORTANSWER:=да}")),
               named("ddwtos", text("[[1]]")),
               "<question type=\"shortanswer\">" + text("Без имени") + answer("100", "x") +
                   "</question>",
               named("shortanswer", text("Нет верного") + answer("90", "x")),
               named("multichoice", text("Один вариант") + answer("100", "x")),
               named("multichoice", text("Нет верного") + answer("50", "x") + answer("0", "y")),
               named("multichoice", text("Запятая") + answer("100", "a, b") + answer("0", "c")),
               named("matching", text("Запятая") + pair("a, b", "x") + pair("c", "y")),
               named("truefalse", text("") + answer("100", "true") + answer("0", "false")),
               named("shortanswer", text("Годный") + answer("100", "да")),
           })
        << QStringList{
               kept(15, {u"Годный"_s, u"wr"_s, {}, u"да"_s, {}, {}, {}}),
               problem(3, u"Тип вопроса «эссе» не поддерживается"_s),
               problem(4, u"Тип вопроса «числовой ответ» не поддерживается"_s),
               problem(5, u"Тип вопроса «описание» не поддерживается"_s),
               problem(6, u"Тип вопроса «вложенные ответы» не поддерживается"_s),
               problem(7, u"Тип вопроса «перетаскивание в текст» не поддерживается"_s),
               problem(8, u"У вопроса нет названия (<name>)"_s),
               problem(9, u"Нет ответа с оценкой 100%"_s),
               problem(10, u"Меньше двух вариантов ответа"_s),
               problem(11, u"Нет верного ответа"_s),
               problem(12, u"В варианте «a, b» есть «, », а ею разделяются варианты: целым его не "
                           "сохранить"_s),
               problem(13, u"В варианте «a, b» есть «, », а ею разделяются варианты: целым его не "
                           "сохранить"_s),
               problem(14, u"Нет текста вопроса"_s),
           };
    QTest::newRow("question tag over lines: read at the line it opens on")
        << "<quiz>\n\n<question\n type=\"shortanswer\">\n<name><text>a</text></name>\n" +
               text("Q") + answer("100", "a") + "</question></quiz>"_ba
        << QStringList{kept(3, {u"Q"_s, u"wr"_s, {}, u"a"_s, {}, {}, {}})};
    QTest::newRow("not well-formed: refused whole")
        << "<quiz>\n"_ba + named("shortanswer", text("Q") + answer("100", "a")) +
               "\n<question type=\"shortanswer\"><name><text>b</name></question>\n</quiz>"
        << QStringList{u"refused: Файл XML повреждён (строка 3): его не прочитать"_s};
    QTest::newRow("not ended: refused whole")
        << "<quiz>\n"_ba + named("shortanswer", text("Q") + answer("100", "a"))
        << QStringList{u"refused: Файл XML повреждён (строка 2): его не прочитать"_s};
    // The file is well-formed, so the name of its root is what it is refused for.
    QTest::newRow("another root: refused")
        << "<?xml version=\"1.0\"?>\n<questions><question/></questions>\n"_ba
        << QStringList{u"refused: Это не файл вопросов Moodle XML: в нём нет <quiz>"_s};
    // Entity b stands for eight copies of a, and nesting such declarations makes a short file
    // unfold into a very long text. The declaration itself is the reason given, and no question or
    // problem is listed beside it.
    QTest::newRow("document type with entities: not expanded, refused")
        << "<?xml version=\"1.0\"?>\n"
           "<!DOCTYPE quiz [<!ENTITY a \"Раскрыто\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]>\n"
           "<quiz>"_ba +
               named("shortanswer", text("&b;") + answer("100", "&b;")) + "</quiz>"
        << QStringList{u"refused: В файле XML есть объявление DOCTYPE: такой файл не читается"_s};
    // A refusal does not replace the problems here: the reason for the one question stays,
    // followed by the refusal that there is nothing to add.
    QTest::newRow("only what is not added")
        << quiz({named("essay", text("Опишите"))})
        << QStringList{problem(3, u"Тип вопроса «эссе» не поддерживается"_s),
                       u"refused: В файле нет вопросов, которые можно добавить"_s};
}

// What the platform exports, and what each question becomes or why it is not added.
void TestMoodleXml::types()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, expected);
    // The rows that are refused must report the Moodle XML format as well. It is compared before
    // the lines, so a file taken for another format fails on that and not on a puzzling list.
    const bank::Reading reading = bank::readBytes(bytes, u"вопросы.xml"_s);
    QCOMPARE(reading.format, bank::Format::MoodleXml);
    QCOMPARE(described(reading), expected);
}

// `fits` says whether the format can carry the question. Where it is false, the test expects the
// question to be counted and left out, not written in part.
void TestMoodleXml::roundTrip_data()
{
    QTest::addColumn<Question>("written");
    QTest::addColumn<bool>("fits");

    // Holds characters with a meaning in XML, HTML or GIFT. They have to come back as the same
    // characters, neither escaped twice nor read as markup.
    const QString special = u"Знаки & < > \" ' -> %50% {=a} ~b #c: d\\e"_s;
    QTest::newRow("free answer, specials")
        << question(u"wr"_s, special, {}, u"a & b, <i>, \"в\" -> 'г', 100%"_s, {}, {}, u"2"_s)
        << true;
    // The tags and "&amp;" are part of what the teacher typed and must not turn into formatting.
    // An XML parser reads a bare CR LF as LF, so the row also checks that the line breaks still
    // compare equal after the trip.
    QTest::newRow("free answer, html and line breaks")
        << question(u"wr"_s,
                    u"<p>Не <b>разметка</b></p> &amp; #include <stdio.h>\nвторая\r\nтретья"_s, {},
                    u"строка1\nстрока2"_s, {}, {}, u"1.5"_s)
        << true;
    // The option "&lt;" has to stay these four characters: unescaped once too often it would come
    // back as "<".
    QTest::newRow("choice, one right")
        << question(u"ch"_s, u"Выбор <br> ->"_s, u"%50% скидка, a -> b, &lt;, ёж"_s, u"a -> b"_s,
                    {}, {}, u""_s)
        << true;
    // Three right options share the 100 as 33.33333 each, and all three must read back as right,
    // with 3 as the wrong one.
    QTest::newRow("choice, several right")
        << question(u"ch"_s, u"Чётные «числа»"_s, u"2, 3, 4, 6"_s, u"2, 4, 6"_s, {}, {}, u"3"_s)
        << true;
    // The distractor «лишнее» stands between the two real matches, while the right answer is "x ->
    // y, 50%". A writer that put distractors after the pairs would have to keep their place in
    // some other way.
    QTest::newRow("matching with a distractor")
        << question(u"co"_s, u"Пары & <пары>"_s, {}, u"x -> y, 50%"_s, u"<a>, b\r\nc"_s,
                    u"x -> y, лишнее, 50%"_s, u"4"_s)
        << true;
    // The right answer "z" is neither of the options, so no option could be given the grade for
    // it.
    QTest::newRow("right answer not among options: left out")
        << question(u"ch"_s, u"Нет среди"_s, u"x, y"_s, u"z"_s, {}, {}, u"1"_s) << false;
    // The reader refuses a choice with fewer than two options, so such a question would be lost on
    // the way back.
    QTest::newRow("one option: left out")
        << question(u"ch"_s, u"Один"_s, u"да"_s, u"да"_s, {}, {}, u"1"_s) << false;
    // A short answer in this format lists accepted answers and has no place for options, so "а, б"
    // would be dropped without a word.
    QTest::newRow("free answer with options: left out")
        << question(u"wr"_s, u"С вариантами"_s, u"а, б"_s, u"а"_s, {}, {}, u"1"_s) << false;
    // Without the right answer nothing tells which match belongs to which item, and a pair cannot
    // be written.
    QTest::newRow("matching without its sequence: left out")
        << question(u"co"_s, u"Без последовательности"_s, {}, {}, u"кот, пёс"_s, u"мяу, гав"_s,
                    u"4"_s)
        << false;
    // Reading cuts the spaces around a text, so this one would come back changed.
    QTest::newRow("spaces around: left out")
        << question(u"wr"_s, u"  Пробелы  "_s, {}, u"a"_s, {}, {}, u"1"_s) << false;
}

// A question written as Moodle XML reads back as it was, or is left out of the file when the
// format cannot carry it; the questions around it are written whatever it is.
void TestMoodleXml::roundTrip()
{
    QFETCH(Question, written);
    QFETCH(bool, fits);
    // The question is asked of fitsMoodleXml first and of save below: the two must agree, or a
    // caller would be told one thing and get another in the file.
    QCOMPARE(bank::fitsMoodleXml(written), fits);
    // A plain question that fits goes in front of the tested one. It has to be read back in each
    // row, which shows that leaving its neighbour out does not spoil the file.
    const Question before = question(u"wr"_s, u"Перед"_s, {}, u"да"_s, {}, {}, u"1"_s);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString fileName = dir.filePath(u"вопросы.xml"_s);
    QCOMPARE(bank::exportFormatOf(fileName), bank::Format::MoodleXml);
    // Starts at a value that is neither expected count, so a save that left it untouched would
    // fail the comparison.
    qsizetype notCarried = -1;
    QVERIFY(bank::save({before, written}, fileName, bank::exportFormatOf(fileName), nullptr,
                       &notCarried));
    QCOMPARE(notCarried, fits ? 0 : 1);
    const bank::Reading reading = bank::readFile(fileName);
    QVERIFY2(reading.refusal.isEmpty(), qPrintable(reading.refusal));
    // A question left out shows in the count alone; it must not leave a fragment that the reader
    // reports.
    QCOMPARE(reading.problems, QList<bank::Problem>());
    QCOMPARE(reading.questions.size(), fits ? 2 : 1);
    QCOMPARE(reading.questions.first().draft, QuestionDraft::of(before));
    if (fits) {
        const bank::ReadQuestion &read = reading.questions.last();
        QCOMPARE(read.draft, QuestionDraft::of(written));
        // A question without a score has to come back as having none, not with a default filled
        // in.
        QCOMPARE(read.scoreMissing, written.score.isEmpty());
        // The grades of several right options are below 100 each, and they must not be taken for
        // partial credit, which brings a note.
        QCOMPARE(read.note, QString());
    }
}

// Right answers that 100 does not divide by a grade of the platform's list get grades of the
// list that add up to 100; more than twenty cannot, and the question is left out.
void TestMoodleXml::manyRightAnswers()
{
    // Compared as text, so a written fraction has to match to the last digit: "33.33333" passes,
    // "33.333333" does not. Zero and the negative grades are not in the list.
    static const QStringList grades = {
        u"100"_s,      u"90"_s,       u"83.33333"_s, u"80"_s,       u"75"_s, u"70"_s, u"66.66667"_s,
        u"60"_s,       u"50"_s,       u"40"_s,       u"33.33333"_s, u"30"_s, u"25"_s, u"20"_s,
        u"16.66667"_s, u"14.28571"_s, u"12.5"_s,     u"11.11111"_s, u"10"_s, u"5"_s};
    // For 3, 7 and 20 one grade of the list serves all right answers; 11, 12, 13, 17 and 19 need a
    // mixture. With 21 even the smallest grade comes to 21 × 5 = 105, so no sum of 100 exists.
    for (const int count : {3, 7, 11, 12, 13, 17, 19, 20, 21}) {
        QStringList options;
        for (int i = 0; i < count + 1; ++i)
            options << QString::number(i);
        // The options run from "0" to `count`, and mid(1) takes all but "0" as right, which leaves
        // one wrong option.
        Question many{u"ch"_s,        u"Много"_s, u"1"_s, options,
                      options.mid(1), {},         {},     Question::Readable::Whole};
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        // Must succeed for 21 as well: leaving a question out is not a failure to write.
        QVERIFY(bank::writeMoodleXml({many}, buffer));
        QXmlStreamReader xml(buffer.data());
        double sum = 0;
        int right = 0;
        QStringList fractions;
        while (!xml.atEnd())
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"answer"_s) {
                const QString fraction = xml.attributes().value("fraction"_L1).toString();
                // The wrong option is expected to carry a negative grade. Written as 0 it would
                // not be skipped here and would fail the check against the list.
                if (fraction.startsWith(u'-'))
                    continue;
                QVERIFY2(grades.contains(fraction), qPrintable(fraction));
                sum += fraction.toDouble();
                fractions << fraction;
                ++right;
            }
        // atEnd() is also true after an error, so the end of the loop alone does not show that the
        // XML was read through.
        QVERIFY(!xml.hasError());
        // As even as the list allows: one grade for all where 100 divides by one of it.
        if (count == 3 || count == 20)
            QCOMPARE(fractions, QStringList(count, count == 3 ? u"33.33333"_s : u"5"_s));
        // 9 × 10 + 2 × 5 = 100. The order is compared too: the larger grade goes to the first
        // answers.
        if (count == 11) // else two grades as near each other as can be
            QCOMPARE(fractions, QStringList(9, u"10"_s) + QStringList(2, u"5"_s));
        QCOMPARE(right, count <= 20 ? count : 0);
        // The listed grades are rounded to five places, so the sum may miss 100 a little: 3 ×
        // 33.33333 = 99.99999 and 7 × 14.28571 = 99.99997.
        if (count <= 20)
            QVERIFY2(qAbs(sum - 100) < 0.0001, qPrintable(QString::number(count)));
    }
}

// The class with Q_OBJECT is declared in this .cpp file, so the code moc makes for it has to be
// included here, after the class.
QTEST_GUILESS_MAIN(TestMoodleXml)
#include "tst_moodle_xml.moc"
