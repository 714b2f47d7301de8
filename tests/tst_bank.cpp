// Question files: a test's questions written as GIFT, CSV and XLSX and read back whole; GIFT and
// Aiken as learning platforms write them; spreadsheets as a Russian Excel saves them; and the files
// an import refuses.
#include "bank_questions.h"
#include "core/bank/bank_file.h"
#include "core/bank/gift.h"
#include "core/questions.h"
#include "reading_lines.h"
#include "zip_parts.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <xlsxwriter.h>
#include <zip.h>

using namespace Qt::Literals::StringLiterals;

// Exercises the bank functions that turn questions into GIFT, CSV and XLSX files and turn such
// files, Aiken included, into question drafts, problems with line numbers, or one refusal. Most
// tests are table driven: a data slot fills rows of input and expected text, and the slot of the
// same name fetches one row and compares. Results are mostly compared as lines from described(),
// which lists questions first, then problems, then the refusal; asLine() and problem() build the
// expected lines in that form. The tests share no state, and files are written into a temporary
// directory made anew for each run.
class TestBank : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs private slots as tests in the order declared. A slot ending in _data is not a
    // test of its own: it is called before the slot it is named after, which then runs once for
    // each row. Renaming one of a pair without the other would leave the test without its rows.
    void roundTrip_data();
    void roundTrip();
    void platformText_data();
    void platformText();
    void platformRules_data();
    void platformRules();
    void giftForPlatform_data();
    void giftForPlatform();
    void spreadsheetRows_data();
    void spreadsheetRows();
    void workbookWithSharedStrings();
    void workbookControlCharacters_data();
    void workbookControlCharacters();
    void workbookTextBounded_data();
    void workbookTextBounded();
    void refusals_data();
    void refusals();
    void defaultScore();
    void longFile();
};

namespace {

// Questions of every type with the values that are hard to write: every GIFT special character,
// line breaks, quotes, values a spreadsheet takes for formulas, empty items, spaces around items,
// items that do not pair up. Values other than the question text in small letters, as stored.
QList<Question> hardQuestions()
{
    // Order matters here: roundTrip() copies the entries at 0, 1 and 4 to build its bad questions,
    // and relies on the one at 4 having "4" as its second option. A new question that GIFT cannot
    // carry also has to be named in roundTrip(), at the matching place in its list.
    return {
        // First, without a score: what reads as a byte-order mark opens the file.
        question(u"wr"_s, u"\uFEFFС меткой порядка байтов"_s, u""_s, u"a"_s, u""_s, u""_s, u""_s),
        question(u"wr"_s, u"Столица России?"_s, u""_s, u"москва"_s, u""_s, u""_s, u"2"_s),
        question(u"wr"_s, u"Как зовут кота?"_s, u""_s, u"барсик, мурзик"_s, u""_s, u""_s, u"1"_s),
        question(u"wr"_s, u"С вариантами"_s, u"а, б"_s, u"а"_s, u""_s, u""_s, u"1"_s),
        question(u"ch"_s, u"2 + 2 = ?"_s, u"3, 4, 5"_s, u"4"_s, u""_s, u""_s, u"1"_s),
        question(u"ch"_s, u"Чётные"_s, u"2, 3, 4"_s, u"2, 4"_s, u""_s, u""_s, u"3"_s),
        question(u"ch"_s, u"Три верных"_s, u"a, b, c, d"_s, u"a, b, d"_s, u""_s, u""_s, u"3"_s),
        question(u"ch"_s, u"Все верны"_s, u"да"_s, u"да"_s, u""_s, u""_s, u"1"_s),
        question(u"ch"_s, u"Ответа нет среди вариантов"_s, u"x, y"_s, u"z"_s, u""_s, u""_s, u"1"_s),
        question(u"ch"_s, u"Повтор"_s, u"a, a, b"_s, u"a"_s, u""_s, u""_s, u"1"_s),
        question(u"co"_s, u"Кто как говорит?"_s, u""_s, u"мяу, гав"_s, u"кот, пёс"_s, u"мяу, гав"_s,
                 u"4"_s),
        question(u"co"_s, u"Без последовательности"_s, u""_s, u""_s, u"кот, пёс"_s, u"мяу, гав"_s,
                 u"4"_s),
        question(u"co"_s, u"Последовательность иная"_s, u""_s, u"гав, мяу"_s, u"кот, пёс"_s,
                 u"мяу, гав"_s, u"4"_s),
        question(u"co"_s, u"Больше сопоставимых"_s, u""_s, u""_s, u"a, b, c"_s, u"x, y"_s, u"2"_s),
        question(u"co"_s, u"Больше сопоставляемых"_s, u""_s, u"x"_s, u"a"_s, u"x, y, z"_s, u"2"_s),
        question(u"co"_s, u"Пустые пары"_s, u""_s, u""_s, u"a, , c"_s, u", y, "_s, u"2"_s),
        question(u"ch"_s, u"Знаки {x} = ~y # z: a\\b -> c"_s,
                 u"a=b, c~d, #e, {f}, g:h, i\\j, k -> l, m->n, %50%o"_s, u"a=b, k -> l"_s, u""_s,
                 u""_s, u"1"_s),
        question(u"co"_s, u"Стрелки"_s, u""_s, u""_s, u"a -> b, c"_s, u"d -> e, f=g"_s, u"1"_s),
        question(u"ch"_s, u"Пустой вариант"_s, u"a, , b"_s, u"a"_s, u""_s, u""_s, u"1"_s),
        question(u"wr"_s, u"=СУММ(A1:A2)"_s, u""_s, u"=1+1"_s, u""_s, u""_s, u"-3"_s),
        question(u"wr"_s, u"+7 или @b"_s, u""_s, u"-x, '=y, 'z"_s, u""_s, u""_s, u"=1"_s),
        question(u"wr"_s, u"Он сказал \"да\""_s, u""_s, u"\"да\", '"_s, u""_s, u""_s, u"1"_s),
        question(u"wr"_s, u"Первая строка\nвторая строка"_s, u""_s, u"строка1\nстрока2"_s, u""_s,
                 u""_s, u"1"_s),
        question(u"ch"_s, u"Строки Windows\r\nи табуляция\t"_s, u"a\r\nb, c\td"_s, u"a\r\nb"_s,
                 u""_s, u""_s, u"1"_s),
        question(u"wr"_s, u"  Пробелы вокруг  "_s, u""_s, u" a ,  b"_s, u""_s, u""_s, u"1"_s),
        question(u"wr"_s, u"// не комментарий"_s, u""_s, u"a"_s, u""_s, u""_s, u"1"_s),
        question(u"wr"_s, u"  // и этот"_s, u""_s, u"a"_s, u""_s, u""_s, u"1"_s),
        question(u"wr"_s, u"::не заголовок::"_s, u""_s, u"a"_s, u""_s, u""_s, u"1"_s),
        question(u"wr"_s, u"[html]<b>не разметка</b>"_s, u""_s, u"a"_s, u""_s, u""_s, u"1"_s),
        question(u"wr"_s, u"$CATEGORY: не раздел"_s, u""_s, u"a"_s, u""_s, u""_s, u"1"_s),
        question(u"wr"_s, u"Без баллов"_s, u""_s, u"a"_s, u""_s, u""_s, u""_s),
        question(u"wr"_s, u"_x0041_ и 007"_s, u""_s, u"_x0041_"_s, u""_s, u""_s, u"007"_s),
        question(u"wr"_s, u"Балл дробный"_s, u""_s, u"a"_s, u""_s, u""_s, u"2,5"_s),
    };
}

// Gives the text expected for one question by putting it through described(), the same function
// that prints the actual result, so a change in that layout does not break the rows. The text
// comes before the type here, while question() takes the type first; swapping them still compiles.
QString asLine(qsizetype line, const QString &question, const QString &type, const QString &answers,
               const QString &correctAnswer, const QString &comparable, const QString &comparableTo,
               const QString &score, const QString &note = {})
{
    // A reading with this single question is enough, since described() puts questions before
    // anything else and the first line is taken. The flag after the line number is set when the
    // score is empty, which marks the question as having got none from its file.
    bank::Reading reading;
    reading.questions.append(
        {{question, type, answers, correctAnswer, comparable, comparableTo, score},
         line,
         score.isEmpty(),
         note});
    return described(reading).first();
}

// Unlike asLine(), this spells the layout out by hand, so it must follow described() if that
// changes.
QString problem(qsizetype line, const QString &reason)
{
    // The number goes in first and the reason last. The other way round, a percent sign with a
    // digit inside the reason could be taken for a place to fill.
    return u"problem %1: %2"_s.arg(line).arg(reason);
}

// The note expected on a question read from a true or false block, which is stored as an ordinary
// choice of two options.
const QString trueFalseNote =
    u"Вопрос «верно или неверно» станет выбором между «Верно» и «Неверно»"_s;

// Encodes just what the rows need: ASCII and the Russian letters. Anything else, a dash or an
// angle quote for instance, turns into a question mark, so a row with such characters would test a
// different text from the one it shows.
QByteArray windows1251(const QString &text)
{
    QByteArray bytes;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // The letters from А to я stand in one unbroken run both in Unicode and in Windows-1251,
        // so one offset serves them: П is 15 places after А and becomes 0xC0 + 15 = 0xCF. Ё and ё
        // lie outside that run in both and need their own branches.
        if (u < 0x80)
            bytes += char(u);
        else if (u >= u'А' && u <= u'я')
            bytes += char(0xC0 + (u - u'А'));
        else if (u == u'ё')
            bytes += char(0xB8);
        else if (u == u'Ё')
            bytes += char(0xA8);
        else
            bytes += '?';
    }
    return bytes;
}

} // namespace

// The .txt row is here because that extension is also exported as GIFT. Names are in Cyrillic, so
// the paths are tested along with the contents.
void TestBank::roundTrip_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bank::Format>("format");
    QTest::newRow("gift") << u"вопросы.gift"_s << bank::Format::Gift;
    QTest::newRow("txt") << u"вопросы.txt"_s << bank::Format::Gift;
    QTest::newRow("csv") << u"вопросы.csv"_s << bank::Format::Csv;
    QTest::newRow("xlsx") << u"вопросы.xlsx"_s << bank::Format::Xlsx;
}

// Every question written and read back gives the draft that sends it again as it was; questions
// that cannot be read whole, or are of no known type, are left out, and so are those with a
// control character (counted), for which the file would be refused.
void TestBank::roundTrip()
{
    QFETCH(QString, fileName);
    QFETCH(bank::Format, format);
    // The format is derived from the name as well as given by the row, so the two cannot drift
    // apart.
    QCOMPARE(bank::exportFormatOf(fileName), format);
    // Two lists from here on: `questions` stays as it was and gives the expected result, while
    // `written` gets the extra entries that have to vanish on the way to the file.
    const QList<Question> questions = hardQuestions();
    QList<Question> written = questions;
    Question unreadable = questions.first();
    // Even with good text in its fields, a question marked as only partly readable must not be
    // exported.
    unreadable.readable = Question::Readable::QuestionOnly;
    Question otherType = questions.first();
    otherType.type = u"xx"_s;
    // The bad entries go in between good ones, not at the end, so that skipping one is seen not to
    // disturb its neighbours. Each position refers to the list as already grown by the insertions
    // before it.
    written.insert(1, unreadable);
    written.insert(3, otherType);
    Question escape = questions[1];
    escape.question = u"Цвет \x1B[31mкрасный"_s;
    written.insert(5, escape);
    Question nul = questions[4];
    // The literal keeps the NUL because its operator is handed the length: the option is two
    // characters long, "4" and the NUL. The control character thus sits in an option here and in
    // the question text in the entry before.
    nul.answers[1] = u"4\0"_s;
    written.insert(7, nul);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(fileName);
    // Starts at -1 so that the check below fails if save() never sets it.
    qsizetype withControl = -1;
    QStringList notGift;
    QVERIFY(bank::save(written, path, format, &withControl, nullptr, &notGift));
    // Two: the entry with the escape character and the one with the NUL. The partly readable one
    // and the one of unknown type are left out as well, but are not counted here.
    QCOMPARE(withControl, 2);
    // What the platform would read as other questions stays out of a GIFT file, named.
    const QStringList notGiftWanted{u"«Все верны» (меньше двух вариантов)"_s,
                                    u"«Больше сопоставляемых» (меньше двух пар)"_s,
                                    u"«Знаки {x} = ~y # z: a\\b -> c» (в ответе есть «->»)"_s,
                                    u"«Стрелки» (в ответе есть «->»)"_s};
    // The names come in the order of the questions. A table has a column for each value and so
    // loses none of these four, and for CSV and XLSX the list stays empty.
    QCOMPARE(notGift, format == bank::Format::Gift ? notGiftWanted : QStringList());
    if (format == bank::Format::Csv) { // ";" between values, as a Russian spreadsheet splits them
        QFile csv(path);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        QCOMPARE(csv.readLine(), "\xEF\xBB\xBF" + u"Вопрос;Тип;Варианты;Верный ответ;Сопоставимое;"
                                                  "Сопоставляемое;Баллы\r\n"_s.toUtf8());
    }
    // Hidden files are listed too, so a temporary file left behind by save() would show up here.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{fileName});
    const bank::Reading reading = bank::readFile(path);
    QCOMPARE(reading.refusal, QString());
    QCOMPARE(reading.format, format);
    QStringList expected;
    // Builds the expectation from the source list, passing over what GIFT leaves out. The closing
    // quote is part of the prefix compared, so a short question text does not match a longer one
    // that begins with it.
    for (const Question &question : questions) {
        if (format == bank::Format::Gift &&
            std::any_of(notGiftWanted.begin(), notGiftWanted.end(), [&](const QString &named) {
                return named.startsWith(u"«"_s + question.question + u"»"_s);
            }))
            continue;
        // The comparison is made on drafts, since a draft is what a file is read into. Going
        // through QuestionDraft::of() applies the same conversion as sending the question again
        // would.
        const QuestionDraft draft = QuestionDraft::of(question);
        expected << asLine(0, draft.question, draft.type, draft.answers, draft.correctAnswer,
                           draft.comparable, draft.comparableTo, draft.score);
    }
    // In GIFT the line of a question depends on how many lines those before it took, so lines are
    // zeroed on a copy to match the 0 given above. The original reading keeps them for the table
    // check: entry 0 is row 2, below the header, and a CSV value with a line break inside still
    // counts as one row.
    bank::Reading lineless = reading;
    for (bank::ReadQuestion &read : lineless.questions)
        read.line = 0;
    QCOMPARE(described(lineless), expected);
    // Each where it stands: a spreadsheet's rows one after another under the header.
    if (format != bank::Format::Gift)
        for (qsizetype n = 0; n < reading.questions.size(); ++n)
            QCOMPARE(reading.questions[n].line, n + 2);
}

void TestBank::platformText_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bank::Format>("format");
    QTest::addColumn<QStringList>("expected");

    // The markup and entities go, as do the feedback after "#" and the title between the double
    // colons. A title that is a number is taken as the score, though, so the second question gets
    // 7 while the first gets none. The line reported is that of the question, 2 and 8, not of the
    // comment above it.
    QTest::newRow("moodle export")
        << u"a.gift"_s
        << "// question: 123  name: Столица\n"
           "::Столица::[html]<p>Столица <b>России</b> &amp; "
           "&#1057;&#x43F;&#x431;?</p>{\n"
           "\t=<p>Москва</p>#Верно!\n"
           "\t~Питер#Нет\n"
           "}\n"
           "\n"
           "// question: 124  name: 7\n"
           "::7::Сколько дней в неделе?{=семь =7}\n"_ba
        << bank::Format::Gift
        << QStringList{
               asLine(2, u"Столица России & Спб?"_s, u"ch"_s, u"москва, питер"_s, u"москва"_s, {},
                      {}, {}),
               asLine(8, u"Сколько дней в неделе?"_s, u"wr"_s, {}, u"семь, 7"_s, {}, {}, u"7"_s)};
    QTest::newRow("score comment, category, crlf, bom")
        << u"a.txt"_s
        << "\xEF\xBB\xBF$CATEGORY: $course$/Раздел\r\n"
           "\r\n"
           "// score: 3\r\n"
           "// Сложный вопрос\r\n"
           "Какой\r\n"
           "город — столица? {\r\n"
           "  =Москва\r\n"
           "  ~Казань\r\n"
           "}\r\n"_ba
        << bank::Format::Gift
        << QStringList{asLine(5, u"Какой\nгород — столица?"_s, u"ch"_s, u"москва, казань"_s,
                              u"москва"_s, {}, {}, u"3"_s)};
    // Here the line breaks are the two characters backslash and "n", not real ones: they are
    // unescaped and then trimmed away, leaving 3. A real break would end the comment line.
    QTest::newRow("score with a line break around it")
        << u"a.gift"_s << "//score:\\n 3 \\n\nВопрос {=a}\n"_ba << bank::Format::Gift
        << QStringList{asLine(2, u"Вопрос"_s, u"wr"_s, {}, u"a"_s, {}, {}, u"3"_s)};
    // Escaped braces inside the block must not close it, and an escaped equals sign must not start
    // a second answer: the result is the one answer "a=b {c}".
    QTest::newRow("escapes") << u"a.gift"_s
                             << "Знаки \\~ \\= \\# \\{ \\} \\: \\\\ и\\nстрока {=a\\=b \\{c\\}}"_ba
                             << bank::Format::Gift
                             << QStringList{asLine(1, u"Знаки ~ = # { } : \\ и\nстрока"_s, u"wr"_s,
                                                   {}, u"a=b {c}"_s, {}, {}, {})};
    // With text on both sides of the block, an underscore marks in the stored question where the
    // block stood.
    QTest::newRow("blank in the middle")
        << u"a.gift"_s << "Москва {=стоит ~лежит} на реке.\n"_ba << bank::Format::Gift
        << QStringList{asLine(1, u"Москва _ на реке."_s, u"ch"_s, u"стоит, лежит"_s, u"стоит"_s, {},
                              {}, {})};
    // None of these answers has an equals sign, so the shares decide: the two with 50 are right
    // and the one with -100 is wrong. The text after the four hashes is general feedback and must
    // not stick to the last option.
    QTest::newRow("weights, general feedback")
        << u"a.gift"_s << "::Q::Простые {~%50%Два ~%50%три ~%-100%Четыре ####Молодец}"_ba
        << bank::Format::Gift
        << QStringList{
               asLine(1, u"Простые"_s, u"ch"_s, u"два, три, четыре"_s, u"два, три"_s, {}, {}, {})};
    // A pair with an empty left side is a distractor: "му" joins the items on the right but not
    // the correct sequence, which has just the two real pairs.
    QTest::newRow("matching") << u"a.gift"_s
                              << "Сопоставьте {\n=Кот -> Мяу\n=Пёс -> Гав\n= -> Му\n}"_ba
                              << bank::Format::Gift
                              << QStringList{asLine(1, u"Сопоставьте"_s, u"co"_s, {}, u"мяу, гав"_s,
                                                    u"кот, пёс"_s, u"мяу, гав, му"_s, {})};
    // Both the short and the long spelling are recognised, and feedback after the value is cut
    // off. Either way the two options come in the same order, and only the correct answer differs.
    QTest::newRow("true and false")
        << u"a.gift"_s << "Земля круглая {T}\n\nЗемля плоская {FALSE#Нет, круглая}\n"_ba
        << bank::Format::Gift
        << QStringList{asLine(1, u"Земля круглая"_s, u"ch"_s, u"верно, неверно"_s, u"верно"_s, {},
                              {}, {}, trueFalseNote),
                       asLine(3, u"Земля плоская"_s, u"ch"_s, u"верно, неверно"_s, u"неверно"_s, {},
                              {}, {}, trueFalseNote)};
    QTest::newRow("what cannot be held")
        << u"a.gift"_s
        << "Опишите лето {}\n\n"
           "Сколько будет 2+2? {#4:0}\n\n"
           "Просто текст без ответа\n\n"
           "Выберите {=да, конечно ~нет}\n\n"
           "Выберите {~a ~b}\n\n"
           "Два блока {=a} и {=b}\n\n"
           "Не закрыт {=a\n\n"
           "Вопрос {=a}\n"_ba
        << bank::Format::Gift
        << QStringList{
               asLine(15, u"Вопрос"_s, u"wr"_s, {}, u"a"_s, {}, {}, {}),
               problem(1, u"Вопрос-эссе («{}») не поддерживается: у него нет верного ответа"_s),
               problem(3, u"Числовой вопрос («{#…}») не поддерживается"_s),
               problem(5, u"Описание без блока ответов «{…}» не добавляется: это не вопрос"_s),
               problem(7, u"В варианте «да, конечно» есть «, », а ею разделяются варианты: целым "
                          "его не сохранить"_s),
               problem(9, u"Нет верного ответа"_s),
               problem(11, u"В вопросе больше одного блока ответов"_s),
               problem(13, u"Блок ответов не закрыт скобкой «}»"_s)};
    // Covers both marks after the option letter, a question of two lines and an answer line in
    // small letters. The answer is stored as the text of the option, so "b" becomes "земля".
    QTest::newRow("aiken") << u"a.txt"_s
                           << "\xEF\xBB\xBF"
                              "Какой город — столица России?\r\n"
                              "A) Москва\r\n"
                              "B) Казань\r\n"
                              "ANSWER: A\r\n"
                              "\r\n"
                              "Какая планета\r\n"
                              "третья от Солнца?\r\n"
                              "A. Марс\r\n"
                              "B. Земля\r\n"
                              "C. Венера\r\n"
                              "answer: b\r\n"_ba
                           << bank::Format::Aiken
                           << QStringList{asLine(1, u"Какой город — столица России?"_s, u"ch"_s,
                                                 u"москва, казань"_s, u"москва"_s, {}, {}, {}),
                                          asLine(6, u"Какая планета\nтретья от Солнца?"_s, u"ch"_s,
                                                 u"марс, земля, венера"_s, u"земля"_s, {}, {}, {})};
    // An old Mac's line ends, a CR alone: lines all the same.
    QTest::newRow("gift, cr line ends")
        << u"a.gift"_s
        << "// score: 2\rСтолица? {=Москва ~Казань}\r\rОпишите {}\r\rДва\rстроки {=да}\r"_ba
        << bank::Format::Gift
        << QStringList{
               asLine(2, u"Столица?"_s, u"ch"_s, u"москва, казань"_s, u"москва"_s, {}, {}, u"2"_s),
               asLine(6, u"Два\nстроки"_s, u"wr"_s, {}, u"да"_s, {}, {}, {}),
               problem(4, u"Вопрос-эссе («{}») не поддерживается: у него нет верного ответа"_s)};
    // The second question has an option but the file ends before its answer line: the problem is
    // put at the question's own first line, 6.
    QTest::newRow("aiken, cr line ends")
        << u"a.txt"_s << "Столица?\rA) Москва\rB) Казань\rANSWER: A\r\rБез ответа\rA) да\r"_ba
        << bank::Format::Aiken
        << QStringList{
               asLine(1, u"Столица?"_s, u"ch"_s, u"москва, казань"_s, u"москва"_s, {}, {}, {}),
               problem(6, u"Нет строки «ANSWER:» с верным ответом"_s)};
    // Three ways to fail, each followed by a good question or another bad one, so a failure must
    // end with its own block. "D" fails because the options stop at "B"; the comma case fails
    // because ", " is what separates options when they are stored in one string.
    QTest::newRow("aiken refused")
        << u"a.txt"_s
        << "Без ответа\nA) да\nB) нет\n\n"
           "Ответ не тот\nA) да\nB) нет\nANSWER: D\n\n"
           "Запятая\nA) да, конечно\nB) нет\nANSWER: A\n\n"
           "Верный\nA) да\nB) нет\nANSWER: B\n"_ba
        << bank::Format::Aiken
        << QStringList{asLine(15, u"Верный"_s, u"ch"_s, u"да, нет"_s, u"нет"_s, {}, {}, {}),
                       problem(1, u"Нет строки «ANSWER:» с верным ответом"_s),
                       problem(5, u"Ответ «D» не называет ни одного варианта"_s),
                       problem(10, u"В варианте «да, конечно» есть «, », а ею "
                                   "разделяются варианты: целым его не "
                                   "сохранить"_s)};
    // What UTF-8 cannot be is read as Windows-1251; U+FFFD written in is UTF-8 all the same.
    QTest::newRow("windows-1251") << u"a.gift"_s << windows1251(u"Столица? {=Москва ~Казань}\n"_s)
                                  << bank::Format::Gift
                                  << QStringList{asLine(1, u"Столица?"_s, u"ch"_s,
                                                        u"москва, казань"_s, u"москва"_s, {}, {},
                                                        {})};
    // Shows that the choice of encoding cannot rest on finding U+FFFD in the decoded text: this
    // file is valid UTF-8 and holds that character itself.
    QTest::newRow("replacement character written in")
        << u"a.gift"_s << "Знак \xEF\xBF\xBD? {=\xEF\xBF\xBD}\n"_ba << bank::Format::Gift
        << QStringList{asLine(1, u"Знак \uFFFD?"_s, u"wr"_s, {}, u"\uFFFD"_s, {}, {}, {})};
    // The extension settles the format, whatever the content looks like. Because the sole block is
    // a problem, a refusal follows it, and the format is still reported.
    QTest::newRow("a .gift is never aiken")
        << u"a.gift"_s << "Вопрос\nA) да\nANSWER: A\n"_ba << bank::Format::Gift
        << QStringList{problem(1, u"Описание без блока ответов «{…}» "
                                  "не добавляется: это не вопрос"_s),
                       u"refused: В файле нет вопросов, которые можно "
                       "добавить"_s};
}

// What a learning platform writes, and what each question becomes or why it is not added.
void TestBank::platformText()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, bytes);
    QFETCH(bank::Format, format);
    QFETCH(QStringList, expected);
    // The file name is passed only for its extension: the bytes come from the row and nothing is
    // read from disk. For .txt the content decides between GIFT and Aiken, which is why the format
    // is checked too.
    const bank::Reading reading = bank::readBytes(bytes, fileName);
    QCOMPARE(reading.format, format);
    QCOMPARE(described(reading), expected);
}

void TestBank::platformRules_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("expected");
    // Expected for GIFT and for Aiken alike, hence one constant for two rows.
    const QString twoOptions = u"У вопроса с выбором меньше двух вариантов ответа"_s;

    // The tag belongs to one answer, not to the question: under [plain] the angle brackets stay as
    // text, under [html] they are stripped and the entity decoded. A share may stand before the
    // tag, and in a pair the tag applies to the left item without ending up in it.
    QTest::newRow("format tags on answers and pairs")
        << u"a.gift"_s
        << "Цвет неба? {~[plain]<b>Синий</b> =[html]<i>Голубой</i> &amp; ясный "
           "~[moodle]Серый ~%0%[markdown]Белый}\n\n"
           "Соотнесите {=[plain]Кот -> мяу =[html]<b>Пёс</b> -> гав}\n"_ba
        << QStringList{asLine(1, u"Цвет неба?"_s, u"ch"_s,
                              u"<b>синий</b>, голубой & ясный, серый, белый"_s,
                              u"голубой & ясный"_s, {}, {}, {}),
                       asLine(3, u"Соотнесите"_s, u"co"_s, {}, u"мяу, гав"_s, u"кот, пёс"_s,
                              u"мяу, гав"_s, {})};
    // Once some answer earns the full mark, by an equals sign or by 100, an answer with a smaller
    // share does not count as right. In the second question 50 and 25 are therefore dropped and
    // named in one note; in the free answer "7" is dropped altogether, as there are no options to
    // keep it in.
    QTest::newRow("partial credit in a single-answer question")
        << u"a.gift"_s
        << "2 + 2? {=4 ~%50%5 ~3}\n\n"
           "Не сумма 100 {~%100%a ~%50%b ~%25%c ~d}\n\n"
           "Свободный {=семь =%50%7}\n"_ba
        << QStringList{asLine(1, u"2 + 2?"_s, u"ch"_s, u"4, 5, 3"_s, u"4"_s, {}, {}, {},
                              u"Частичный балл за «5» не сохраняется"_s),
                       asLine(3, u"Не сумма 100"_s, u"ch"_s, u"a, b, c, d"_s, u"a"_s, {}, {}, {},
                              u"Частичный балл за «b», «c» не сохраняется"_s),
                       asLine(5, u"Свободный"_s, u"wr"_s, {}, u"семь"_s, {}, {}, {},
                              u"Частичный балл за «7» не сохраняется"_s)};
    // With no answer worth the full mark, each one with a positive share is right. The sum is not
    // required to be exactly 100: three times 33.33333 gives 99.99999 and passes.
    QTest::newRow("several right answers by shares")
        << u"a.gift"_s
        << "Чётные {~%50%2 ~%50%4 ~%-100%3}\n\n"
           "Три {~%33.33333%a ~%33.33333%b ~%33.33333%c ~%-50%d}\n"_ba
        << QStringList{asLine(1, u"Чётные"_s, u"ch"_s, u"2, 4, 3"_s, u"2, 4"_s, {}, {}, {}),
                       asLine(3, u"Три"_s, u"ch"_s, u"a, b, c, d"_s, u"a, b, c"_s, {}, {}, {})};
    // The whole block is the answer here, less any feedback. Only the exact words for true and
    // false are special: a small "t" is an answer like any other. Text before the first marker, as
    // in the last question, fits neither form and is a problem.
    QTest::newRow("block without = or ~ is a free answer")
        << u"a.gift"_s
        << "Столица Франции? {Париж}\n\n"
           "1 + 2 \\= {3#Верно}\n\n"
           "::Т::Буква {t}\n\n"
           "Правда? {TRUE}\n\n"
           "Смешано {a =b}\n"_ba
        << QStringList{asLine(1, u"Столица Франции?"_s, u"wr"_s, {}, u"париж"_s, {}, {}, {}),
                       asLine(3, u"1 + 2 ="_s, u"wr"_s, {}, u"3"_s, {}, {}, {}),
                       asLine(5, u"Буква"_s, u"wr"_s, {}, u"t"_s, {}, {}, {}),
                       asLine(7, u"Правда?"_s, u"ch"_s, u"верно, неверно"_s, u"верно"_s, {}, {}, {},
                              trueFalseNote),
                       problem(9, u"Не удалось разобрать блок ответов"_s)};
    // Indentation is removed on each line of the text, not just at the start, while the line break
    // between them stays.
    QTest::newRow("continuation lines trimmed")
        << u"a.gift"_s << "   Первая строка\n\t  вторая строка {\n   =ответ\n}\n"_ba
        << QStringList{
               asLine(1, u"Первая строка\nвторая строка"_s, u"wr"_s, {}, u"ответ"_s, {}, {}, {})};
    // The distractor does not count as a pair, so the second question has one pair where two are
    // needed. The last question shows that two options are enough.
    QTest::newRow("fewer than two options or pairs")
        << u"a.gift"_s
        << "Один {~%100%да}\n\nОдна пара {=кот -> мяу = -> гав}\n\nДве {~да =нет}\n"_ba
        << QStringList{asLine(5, u"Две"_s, u"ch"_s, u"да, нет"_s, u"нет"_s, {}, {}, {}),
                       problem(1, twoOptions), problem(3, u"У сопоставления меньше двух пар"_s)};
    // A space after the mark is optional, and a tab does as well. Option letters must be capitals:
    // with "a)" and "b)" the question has no options at all, even though its answer line is well
    // formed.
    QTest::newRow("aiken options without a space, one option, cr line ends")
        << u"a.txt"_s
        << "Столица?\rA)Москва\rB.Питер\rC)\tКазань\rANSWER: A\r\r"
           "Один вариант\rA) да\rANSWER: A\r\r"
           "Строчные\ra) да\rb) нет\rANSWER: A\r"_ba
        << QStringList{asLine(1, u"Столица?"_s, u"ch"_s, u"москва, питер, казань"_s, u"москва"_s,
                              {}, {}, {}),
                       problem(7, twoOptions), problem(11, u"У вопроса нет вариантов ответа"_s)};
}

// Each kind of input the platform reads otherwise than a plain reading would, and what it gives.
void TestBank::platformRules()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, expected);
    QCOMPARE(described(bank::readBytes(bytes, fileName)), expected);
}

// Rows come in two kinds, made by the two helpers below: one gives the exact GIFT text and what is
// read from it, the other gives just the reason for leaving the question out.
void TestBank::giftForPlatform_data()
{
    QTest::addColumn<Question>("question");
    QTest::addColumn<QString>("gift");     // as written; empty when left out
    QTest::addColumn<QString>("platform"); // what its block alone reads as, comments aside
    QTest::addColumn<QString>("why");      // why it is left out

    // The reading expected has no score even where the question has one: the score is written on a
    // comment line, and those are removed before this comparison.
    const auto row = [](const char *name, const Question &question, const QString &gift,
                        const QString &platform) {
        QTest::newRow(name) << question << gift << platform << QString();
    };
    // The arrow is allowed here since it stands in the question's text, not in an answer. A colon
    // is escaped too, and the score goes on a comment line ahead of the question.
    const Question special = question(u"wr"_s, u"Что такое «a -> b»: ~ = # {x} \\?"_s, {},
                                      u"стрелка ~ = # {} : \\"_s, {}, {}, u"2"_s);
    row("cyrillic and every special character", special,
        u"// score: 2\nЧто такое «a -> b»\\: \\~ \\= \\# \\{x\\} \\\\? "
        "{=стрелка \\~ \\= \\# \\{\\} \\: \\\\}\n\n"_s,
        asLine(1, special.question, u"wr"_s, {}, u"стрелка ~ = # {} : \\"_s, {}, {}, {}));
    // Each option gets a share of its own in front, 100 or 0, so the "%50%" or "%нет%" that
    // follows can only be text. Written without it, the first answer would be read as "скидка" at
    // half marks.
    row("a value starting with a share",
        question(u"ch"_s, u"Скидка?"_s, u"%50% скидка, %нет%"_s, u"%50% скидка"_s, {}, {}, {}),
        u"Скидка? {=%100%%50% скидка ~%0%%нет%}\n\n"_s,
        asLine(1, u"Скидка?"_s, u"ch"_s, u"%50% скидка, %нет%"_s, u"%50% скидка"_s, {}, {}, {}));
    // The [plain] tag comes after the share and is put on the question and on each option, so
    // brackets, entities and even a literal "[html]" come through as text. Two right answers split
    // the mark, 50 each, and the wrong one gets -100.
    row("text that looks like html",
        question(u"ch"_s, u"Что даёт #include <stdio.h> & co?"_s,
                 u"<b>жирный</b>, &amp;, [html]x"_s, u"&amp;, [html]x"_s, {}, {}, {}),
        u"[plain]Что даёт \\#include <stdio.h> & co? "
        "{~%-100%[plain]<b>жирный</b> ~%50%[plain]&amp; ~%50%[plain][html]x}\n\n"_s,
        asLine(1, u"Что даёт #include <stdio.h> & co?"_s, u"ch"_s,
               u"<b>жирный</b>, &amp;, [html]x"_s, u"&amp;, [html]x"_s, {}, {}, {}));
    // The question mixes three kinds of line break, but its block may hold just "\n". The exact
    // text is therefore kept in a comment line as well, for this reader to restore. The answer has
    // a plain line feed and needs no such comment.
    const Question lines =
        question(u"wr"_s, u"Первая\r\nвторая\rтретья"_s, {}, u"a\nb"_s, {}, {}, u"1"_s);
    row("line breaks", lines,
        u"// score: 1\n// questionText: Первая\\r\\nвторая\\rтретья\n"
        "Первая\\nвторая\\nтретья {=a\\nb}\n\n"_s,
        asLine(1, u"Первая\nвторая\nтретья"_s, u"wr"_s, {}, u"a\nb"_s, {}, {}, {}));
    // An item on the right with no partner is written as a pair with an empty left side, the form
    // the reading side takes for a distractor. Only the item that looks like HTML gets the tag.
    row("matching with html and a distractor",
        question(u"co"_s, u"Кто -> как?"_s, {}, u"мяу, гав"_s, u"кот, <b>пёс</b>"_s,
                 u"мяу, гав, хрю"_s, {}),
        u"Кто -> как? {=кот -> мяу =[plain]<b>пёс</b> -> гав = -> хрю}\n\n"_s,
        asLine(1, u"Кто -> как?"_s, u"co"_s, {}, u"мяу, гав"_s, u"кот, <b>пёс</b>"_s,
               u"мяу, гав, хрю"_s, {}));
    // A free answer has no place for options in its block, so they go on a comment line, where an
    // arrow does no harm.
    row("an arrow only on a comment line",
        question(u"wr"_s, u"Варианты"_s, u"a -> b"_s, u"x"_s, {}, {}, {}),
        u"// answers: a -> b\nВарианты {=x}\n\n"_s,
        asLine(1, u"Варианты"_s, u"wr"_s, {}, u"x"_s, {}, {}, {}));
    // Twelve letters, the first eleven right and the last wrong. A hundred does not divide evenly
    // by eleven, so the shares are uneven: nine times 10 and twice 5 make exactly 100.
    QStringList many;
    for (char16_t c = u'а'; c < u'а' + 12; ++c)
        many << QString(QChar(c));
    const QString manyRight = many.first(11).join(u", "_s);
    QString manyGift = u"Одиннадцать {"_s;
    // Builds the expected text with the same split: entries 0 to 8 get 10, entries 9 and 10 get 5,
    // and entry 11 gets -100. The first differs from the others in having no space before it.
    for (qsizetype i = 0; i < 12; ++i)
        manyGift += (i ? u" ~%"_s : u"~%"_s) +
                    (i < 9    ? u"10"_s
                     : i < 11 ? u"5"_s
                              : u"-100"_s) +
                    u"%"_s + many[i];
    row("eleven right answers",
        question(u"ch"_s, u"Одиннадцать"_s, many.join(u", "_s), manyRight, {}, {}, {}),
        manyGift + u"}\n\n"_s,
        asLine(1, u"Одиннадцать"_s, u"ch"_s, many.join(u", "_s), manyRight, {}, {}, {}));

    // With the expected text empty, the test also checks that a question left out adds nothing to
    // the output.
    const auto leftOut = [](const char *name, const Question &question, const QString &why) {
        QTest::newRow(name) << question << QString() << QString() << why;
    };
    leftOut("matching item holds ->",
            question(u"co"_s, u"Стрелки"_s, {}, {}, u"a -> b, c"_s, u"d, e"_s, {}),
            u"в ответе есть «->»"_s);
    // The arrow has no spaces around it and stands in a wrong option of a choice question: neither
    // saves the question from being left out.
    leftOut("choice option holds ->",
            question(u"ch"_s, u"Стрелки"_s, u"a->b, c"_s, u"c"_s, {}, {}, {}),
            u"в ответе есть «->»"_s);
    // Twenty-one numbers, one more than the limit, with all of them right.
    QStringList lots;
    for (int i = 0; i < 21; ++i)
        lots << QString::number(i);
    leftOut("more than 20 right answers",
            question(u"ch"_s, u"Много"_s, lots.join(u", "_s), lots.join(u", "_s), {}, {}, {}),
            u"больше 20 верных ответов"_s);
}

// A question written as GIFT is what the platform reads back, by the block alone: no "-\>" nor
// "\r" it does not unescape, no text it takes for a share or for HTML, shares from its grades.
// What it would read otherwise is left out, with the reason. With the comment lines this reader
// takes, the question comes back whole.
void TestBank::giftForPlatform()
{
    QFETCH(Question, question);
    QFETCH(QString, gift);
    QFETCH(QString, platform);
    QFETCH(QString, why);
    QString written;
    // appendGift() returns the reason, or an empty string when the question was written. The text
    // is compared in full, so a change of spacing or of the order of comment lines shows here.
    QCOMPARE(bank::appendGift(question, written), why);
    QCOMPARE(written, gift);
    // Nothing was written for a question left out, so there is nothing to read back.
    if (gift.isEmpty())
        return;
    // Drops the comment lines to see the question without their help. Splitting at real line feeds
    // is right because a break inside a value is written as backslash and "n" and stays on its
    // line.
    QString block;
    for (const QString &line : gift.split(u'\n'))
        if (!line.startsWith(u"//"_s))
            block += line + u'\n';
    QCOMPARE(described(bank::readBytes(block.toUtf8(), u"a.gift"_s)), QStringList{platform});
    // Now with the comment lines, which bring back the score, the original line breaks and the
    // options of a free answer.
    const bank::Reading whole = bank::readBytes(written.toUtf8(), u"a.gift"_s);
    QCOMPARE(whole.questions.size(), 1);
    QuestionDraft draft = whole.questions.first().draft;
    // Values come back in small letters when read, so the source draft is lowered before
    // comparing. Compared as it stands, a capital in an answer would look like a loss.
    QCOMPARE(draft, QuestionDraft::of(question).lowered());
}

// Lines here are rows of the table: a quoted value that spans two lines of the file still takes
// one number. A row of empty cells gives neither a question nor a problem, but is counted, so
// those after it keep their place.
void TestBank::spreadsheetRows_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("expected");

    // A Russian Excel: ";" between values, Windows-1251, no byte-order mark; columns in another
    // order, a type by its code, a quoted value with a line break and a ";".
    QTest::newRow("russian excel")
        << windows1251(u"Баллы;Тип;Вопрос;Варианты;Верный ответ\r\n"
                       "2;Выбор ответа;\"Столица;\r\nРоссии?\";Москва, Казань;Москва\r\n"
                       ";;;;\r\n"
                       "1;ch;Ёлка?;да, нет;да\r\n"
                       "1;эссе;Опишите;;\r\n"
                       "1;wr;Без ответа;;\r\n"
                       ";Произвольный ответ;Без баллов;;Ответ\r\n"_s)
        << QStringList{asLine(2, u"Столица;\r\nРоссии?"_s, u"ch"_s, u"москва, казань"_s,
                              u"москва"_s, {}, {}, u"2"_s),
                       asLine(4, u"Ёлка?"_s, u"ch"_s, u"да, нет"_s, u"да"_s, {}, {}, u"1"_s),
                       asLine(7, u"Без баллов"_s, u"wr"_s, {}, u"ответ"_s, {}, {}, {}),
                       problem(5, u"Неизвестный тип вопроса «эссе»"_s),
                       problem(6, u"Нет верного ответа"_s)};
    // An apostrophe is taken off where it guards a formula, as in '=A1 and '-x, and stays in 'text
    // and '+5. The type code is accepted in capitals as well.
    QTest::newRow("utf-8, tabs, formula guard")
        << "\xEF\xBB\xBF\xD0\x92\xD0\xBE\xD0\xBF\xD1\x80\xD0\xBE\xD1\x81\t"
           "\xD0\xA2\xD0\xB8\xD0\xBF\t\xD0\x92\xD0\xB5\xD1\x80\xD0\xBD\xD1\x8B\xD0\xB9 "
           "\xD0\xBE\xD1\x82\xD0\xB2\xD0\xB5\xD1\x82\n"
           "'=A1\twr\t'-x\n"
           "'text\tWR\t'+5\n"_ba
        << QStringList{asLine(2, u"=A1"_s, u"wr"_s, {}, u"-x"_s, {}, {}, {}),
                       asLine(3, u"'text"_s, u"wr"_s, {}, u"'+5"_s, {}, {}, {})};
    // A lone CR ends a row outside quotes and is kept as it is inside them. The blank row 3 is
    // counted, which puts the problem at 4 and the last question at 5, and that one needs no line
    // end after it.
    QTest::newRow("cr line ends")
        << "Вопрос;Тип;Верный ответ\r\"В две\rстроки\";wr;да\r\rБез ответа;wr;\rТретий;wr;нет"_ba
        << QStringList{asLine(2, u"В две\rстроки"_s, u"wr"_s, {}, u"да"_s, {}, {}, {}),
                       asLine(5, u"Третий"_s, u"wr"_s, {}, u"нет"_s, {}, {}, {}),
                       problem(4, u"Нет верного ответа"_s)};
    // A quote not closed would take the rest of the file for one value: its row is a problem.
    QTest::newRow("unclosed quote")
        << "Вопрос,Тип,Верный ответ\nСтолица?,wr,Москва\n\"Кавычка,wr,да\nЕщё,wr,нет\n"_ba
        << QStringList{asLine(2, u"Столица?"_s, u"wr"_s, {}, u"москва"_s, {}, {}, {}),
                       problem(3, u"Кавычка не закрыта до конца файла: строка не прочитана"_s)};
    // The broken row is reported by its number and then the file is refused, since no question is
    // left.
    QTest::newRow("unclosed quote, nothing else")
        << "Вопрос,Тип,Верный ответ\n\"Столица?,wr,Москва\n"_ba
        << QStringList{problem(2, u"Кавычка не закрыта до конца файла: строка не прочитана"_s),
                       u"refused: В файле нет вопросов, которые можно добавить"_s};
    // Without the question column no row can be used, so the file is refused with no problems
    // listed for its rows.
    QTest::newRow("no question column")
        << "Question,Type\nA,wr\n"_ba
        << QStringList{u"refused: В первой строке таблицы нет столбца «Вопрос»"_s};
}

// Spreadsheets as teachers keep them, saved as CSV.
void TestBank::spreadsheetRows()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, expected);
    // The extension is in capitals on purpose: it must be recognised whatever its case.
    const bank::Reading reading = bank::readBytes(bytes, u"вопросы.CSV"_s);
    QCOMPARE(reading.format, bank::Format::Csv);
    QCOMPARE(described(reading), expected);
}

// A workbook as a spreadsheet program saves it: its strings shared, a number as a number, the
// columns in another order, the questions on the first of two sheets.
void TestBank::workbookWithSharedStrings()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"книга.xlsx"_s);
    // libxlsxwriter puts the strings written below into the workbook's shared table, so "Москва",
    // used twice, is stored once and both cells point to it.
    lxw_workbook *book = workbook_new(path.toUtf8().constData());
    lxw_worksheet *first = workbook_add_worksheet(book, "Лист1");
    lxw_worksheet *second = workbook_add_worksheet(book, "Лист2");
    // Column 1 is the score. Its empty strings are placeholders that the loop skips: below the
    // header, a cell there exists only if it is written separately.
    const char *rows[][4] = {{"Тип", "Баллы", "Вопрос", "Верный ответ"},
                             {"Произвольный ответ", "", "Столица?", "Москва"},
                             {"wr", "", "Тот же ответ", "Москва"}};
    for (lxw_row_t row = 0; row < 3; ++row)
        for (lxw_col_t column = 0; column < 4; ++column)
            if (column != 1 || row == 0)
                worksheet_write_string(first, row, column, rows[row][column], nullptr);
    // Rows and columns count from 0, so this is the score in the sheet's second row. The third row
    // has no such cell, and its later values must still land in their own columns.
    worksheet_write_number(first, 1, 1, 2.5, nullptr);
    // The second sheet has a valid header and a row under it, so it would give a question if it
    // were read.
    worksheet_write_string(second, 0, 0, "Вопрос", nullptr);
    worksheet_write_string(second, 1, 0, "Не отсюда", nullptr);
    // Closing is what writes the file and frees the workbook; the file cannot be read before it,
    // and `book` must not be used after.
    QCOMPARE(workbook_close(book), LXW_NO_ERROR);

    QCOMPARE(described(bank::readFile(path)),
             (QStringList{asLine(2, u"Столица?"_s, u"wr"_s, {}, u"москва"_s, {}, {}, u"2.5"_s),
                          asLine(3, u"Тот же ответ"_s, u"wr"_s, {}, u"москва"_s, {}, {}, {})}));
}

void TestBank::workbookControlCharacters_data()
{
    // Raw bytes rather than QString, as libxlsxwriter takes UTF-8 text.
    QTest::addColumn<QByteArray>("question");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QStringList>("expected");
    const QString control = u"В строке есть управляющий символ"_s;
    // libxlsxwriter writes a control character as "_xHHHH_"; "_x0000_" it writes as it stands,
    // which a spreadsheet reads as the character.
    QTest::newRow("_x0000_ in the question") << "Нуль_x0000_"_ba
                                             << "да"_ba << QStringList{problem(2, control)};
    QTest::newRow("escape in the answer")
        << "Цвет"_ba
        << "\x1B[31mкрасный"_ba << QStringList{problem(2, control)};
    QTest::newRow("_x001B_ written") << "_x001B_"_ba
                                     << "да"_ba << QStringList{problem(2, control)};
    // The three codes stand for characters that text may hold, so they are decoded and the row is
    // accepted, unlike those above.
    QTest::newRow("a tab, a line break, a form feed are text")
        << "a_x0009_b_x000A_c_x000C_"_ba
        << "да"_ba << QStringList{asLine(2, u"a\tb\nc\f"_s, u"wr"_s, {}, u"да"_s, {}, {}, {})};
}

// A spreadsheet's cell may hold what a text file may not: its row is refused as a text file is,
// and what is read can be written to any file and read back.
void TestBank::workbookControlCharacters()
{
    QFETCH(QByteArray, question);
    QFETCH(QByteArray, answer);
    QFETCH(QStringList, expected);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"книга.xlsx"_s);
    lxw_workbook *book = workbook_new(path.toUtf8().constData());
    // No name is given, so the library picks its default one; this test does not depend on it.
    lxw_worksheet *sheet = workbook_add_worksheet(book, nullptr);
    const QByteArray rows[][3] = {{"Вопрос", "Тип", "Верный ответ"}, {question, "wr", answer}};
    for (lxw_row_t row = 0; row < 2; ++row)
        for (lxw_col_t column = 0; column < 3; ++column)
            worksheet_write_string(sheet, row, column, rows[row][column].constData(), nullptr);
    QCOMPARE(workbook_close(book), LXW_NO_ERROR);
    const bank::Reading reading = bank::readFile(path);
    // Just as many lines are compared as the row expects. When the only question is a problem, a
    // refusal follows, and that is not what is tested here.
    QCOMPARE(described(reading).mid(0, expected.size()), expected);

    for (const QString &name : {u"снова.gift"_s, u"снова.csv"_s}) {
        QList<Question> questions;
        // Turns each draft back into a question, splitting the joined lists again. The two
        // matching lists are left empty because these rows are free answers.
        for (const bank::ReadQuestion &read : reading.questions)
            questions << Question{read.draft.type,
                                  read.draft.question,
                                  read.draft.score,
                                  splitList(read.draft.answers),
                                  splitList(read.draft.correctAnswer),
                                  {},
                                  {},
                                  Question::Readable::Whole};
        // The rows with a control character give no question, so there is nothing to save for
        // them.
        if (questions.isEmpty())
            continue;
        // Saving and reading must both succeed; the texts themselves are not compared in this
        // test.
        QVERIFY(bank::save(questions, dir.filePath(name), bank::exportFormatOf(name)));
        QCOMPARE(bank::readFile(dir.filePath(name)).refusal, QString());
    }
}

namespace {

// A sheet of «Вопрос», «Тип», «Верный ответ» and `rows` rows, each question the shared string
// `first` + row.
QByteArray sheetXml(qsizetype rows, qsizetype strings)
{
    // The header and the other two columns use inline strings, so the question cells alone draw on
    // the shared table. The question rows carry no row or cell references and are placed by their
    // order.
    QByteArray xml = "<worksheet><sheetData><row r=\"1\">"
                     "<c t=\"inlineStr\"><is><t>Вопрос</t></is></c>"
                     "<c t=\"inlineStr\"><is><t>Тип</t></is></c>"
                     "<c t=\"inlineStr\"><is><t>Верный ответ</t></is></c></row>";
    // The index wraps round: with one string, 200 rows all point to index 0; with more strings
    // than rows, the rest of the table is never used.
    for (qsizetype row = 0; row < rows; ++row)
        xml += "<row><c t=\"s\"><v>" + QByteArray::number(row % strings) +
               "</v></c><c t=\"inlineStr\"><is><t>wr</t></is></c>"
               "<c t=\"inlineStr\"><is><t>да</t></is></c></row>";
    return xml + "</sheetData></worksheet>";
}

QByteArray sharedStringsXml(qsizetype count, qsizetype length)
{
    QByteArray xml = "<sst>";
    const QByteArray item = "<si><t>" + QByteArray(length, 'a') + "</t></si>";
    // Reserved ahead because the text grows large: an item with one letter takes 17 bytes, so two
    // million of them make 34 MB. The 8 spare bytes leave room for the closing tag.
    xml.reserve(xml.size() + count * item.size() + 8);
    for (qsizetype i = 0; i < count; ++i)
        xml += item;
    return xml + "</sst>";
}

} // namespace

// Two pairs of rows, each with one case past the bound and one within it, for the two ways a small
// file can grow: one string used many times, and very many strings.
void TestBank::workbookTextBounded_data()
{
    QTest::addColumn<qsizetype>("rows");
    QTest::addColumn<qsizetype>("strings");
    QTest::addColumn<qsizetype>("length");    // of each shared string
    QTest::addColumn<qsizetype>("questions"); // read; -1: refused for its size
    // About 2 MB once read for each use of the long string: past the bound at about 50.
    QTest::newRow("one long string in every row")
        << qsizetype(200) << qsizetype(1) << qsizetype(1000000) << qsizetype(-1);
    // Thirty uses at about 2 MB each come to some 60 MB, below the bound.
    QTest::newRow("one long string, within the bound")
        << qsizetype(30) << qsizetype(1) << qsizetype(1000000) << qsizetype(30);
    // One cell uses one string here, and the text itself is only two million letters. It is
    // refused all the same, so the cost of the table must count even where no cell refers to it.
    QTest::newRow("millions of strings")
        << qsizetype(1) << qsizetype(2000000) << qsizetype(1) << qsizetype(-1);
    QTest::newRow("many strings, within the bound")
        << qsizetype(1) << qsizetype(500000) << qsizetype(1) << qsizetype(1);
}

// A small file that unpacks to far more text than a sheet of questions holds is refused with a
// notice, before it takes gigabytes: each cell's text counted, a shared string at each use.
void TestBank::workbookTextBounded()
{
    QFETCH(qsizetype, rows);
    QFETCH(qsizetype, strings);
    QFETCH(qsizetype, length);
    QFETCH(qsizetype, questions);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"бомба.xlsx"_s);
    // These two parts are all the archive has, so the reader has to do without the workbook's own
    // description of its sheets.
    QVERIFY(zipped(path, {{"xl/worksheets/sheet1.xml", sheetXml(rows, strings)},
                          {"xl/sharedStrings.xml", sharedStringsXml(strings, length)}}));
    // Guards the test itself: repeated text packs down well, and the file must stay far below the
    // limit on file size, or it could be refused for that instead.
    QVERIFY(QFileInfo(path).size() < 1024 * 1024);
    const bank::Reading reading = bank::readFile(path);
    // A refused file must hand over no questions, not those read before the bound was reached.
    if (questions < 0) {
        QCOMPARE(reading.refusal, u"В файле слишком много текста"_s);
        QVERIFY(reading.questions.isEmpty());
    } else {
        QCOMPARE(reading.refusal, QString());
        QCOMPARE(reading.questions.size(), questions);
    }
}

void TestBank::refusals_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("refusal");
    const QString notText = u"Это не текстовый файл"_s;
    const QString nothing = u"В файле нет вопросов, которые можно добавить"_s;

    // A good question is put in front of the filler, so that size alone can be the cause of the
    // refusal. One byte over the limit would already do.
    QByteArray large(bank::maxFileBytes + 1, 'a');
    large.prepend("Вопрос {=a}\n\n");
    QTest::newRow("too large") << u"a.gift"_s << large << u"Файл больше 10 МБ"_s;
    // The bytes contain something that looks like an answer block, so the refusal has to come from
    // their being binary, before any question is looked for.
    QTest::newRow("binary") << u"a.txt"_s << "\x89PNG\r\n\x1A\n\0\0\0\rIHDR{=a}"_ba << notText;
    QTest::newRow("zip as csv") << u"a.csv"_s << "PK\x03\x04\x14\0\0\0"_ba << notText;
    // The opposite case: plain text under a workbook's extension. The extension is believed, and
    // the content then fails as a workbook.
    QTest::newRow("not a workbook")
        << u"a.xlsx"_s << "Вопрос,Тип\n"_ba << u"Это не книга Excel (.xlsx), или она повреждена"_s;
    QTest::newRow("empty") << u"a.gift"_s << QByteArray() << nothing;
    QTest::newRow("comments only") << u"a.gift"_s << "// score: 1\n\n$CATEGORY: x\n"_ba << nothing;
    // Each block here has its own problem, and with none left to add the file as a whole is
    // refused as well.
    QTest::newRow("nothing usable") << u"a.txt"_s << "Опишите {}\n\nТекст\n"_ba << nothing;
    QTest::newRow("header only") << u"a.csv"_s << "Вопрос,Тип\n"_ba << nothing;
}

// Files an import refuses whole: nothing of them is sent.
void TestBank::refusals()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, refusal);
    // The same bytes go in twice, straight from memory and then through a file, and both ways must
    // give the same refusal.
    const bank::Reading fromBytes = bank::readBytes(bytes, fileName);
    QCOMPARE(fromBytes.refusal, refusal);
    QVERIFY(fromBytes.questions.isEmpty());

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile file(dir.filePath(fileName));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
    // Closed before reading, so that buffered bytes are on disk.
    file.close();
    QCOMPARE(bank::readFile(file.fileName()).refusal, refusal);
}

// The preview's default score fills only the questions whose file gave none, in small letters,
// and can be taken back.
void TestBank::defaultScore()
{
    // One question for each source of a score: a comment, none, and a title that is a number.
    bank::Reading reading =
        bank::readBytes("// score: 3\nA {=a}\n\nB {=b}\n\n::5::C {=c}\n"_ba, u"a.gift"_s);
    // Captures the reading by reference, so each call shows the scores as they are at that moment.
    const auto scores = [&reading] {
        QStringList scores;
        for (const bank::ReadQuestion &read : reading.questions)
            scores << read.draft.score;
        return scores;
    };
    QCOMPARE(scores(), (QStringList{u"3"_s, u""_s, u"5"_s}));
    // Only the middle question changes, and the capital letter in the given score is lowered.
    bank::fillScores(reading, u"2Б"_s);
    QCOMPARE(scores(), (QStringList{u"3"_s, u"2б"_s, u"5"_s}));
    // An empty score undoes the first call. By then the middle question already has a score, so
    // whether the file gave one has to be remembered apart from the value itself.
    bank::fillScores(reading, {});
    QCOMPARE(scores(), (QStringList{u"3"_s, u""_s, u"5"_s}));
}

// A long file: every question and problem keeps its place and its line.
void TestBank::longFile()
{
    constexpr int count = 12000;
    QByteArray text;
    // Entries 7, 1007 and so on up to 11007 get an empty block: 12 problems among 11988 questions,
    // scattered so that a slip in either list shows.
    for (int i = 0; i < count; ++i) {
        const QByteArray n = QByteArray::number(i);
        // Four lines each: the score, two lines of text, a blank line.
        text += "// score: " + n + "\r\nВопрос номер " + n + "\r\nпродолжение " +
                (i % 1000 == 7 ? "{}" : "{=Ответ " + n + "}") + "\r\n\r\n";
    }
    // Keeps the text above one megabyte, so shortening the lines or the count cannot quietly turn
    // this into a test of a small file.
    QVERIFY(text.size() > 1024 * 1024);
    const bank::Reading reading = bank::readBytes(text, u"long.gift"_s);
    QCOMPARE(reading.questions.size() + reading.problems.size(), count);
    // Questions and problems come in separate lists, each in file order, so each needs its own
    // position while `i` walks the file.
    qsizetype question = 0, problem = 0;
    for (int i = 0; i < count; ++i) {
        const qsizetype line = 4 * i + 2;
        if (i % 1000 == 7) {
            QCOMPARE(reading.problems.at(problem++).line, line);
            continue;
        }
        const bank::ReadQuestion &read = reading.questions.at(question++);
        QCOMPARE(read.line, line);
        // The file has CRLF, but the two lines of text are joined by a plain line feed.
        QCOMPARE(read.draft.question, u"Вопрос номер %1\nпродолжение"_s.arg(i));
        QCOMPARE(read.draft.correctAnswer, u"ответ %1"_s.arg(i));
        QCOMPARE(read.draft.score, QString::number(i));
    }
}

// Runs the tests with a core application only, so no display is needed. The include after it
// brings in the meta-object code, which has to be there because the class is declared in a source
// file.
QTEST_GUILESS_MAIN(TestBank)
#include "tst_bank.moc"
