// The numbered test read from a plain text file, a Word document and a LibreOffice one: its
// questions, their right answers by "*", by «Ответ:» and by the answer list, scores, matchings, and
// the problems at their paragraphs.
#include "core/bank/bank_file.h"
#include "core/bank/docx_reader.h"
#include "core/bank/numbered_test.h"
#include "core/bank/odt_reader.h"
#include "core/bank/read_question.h"
#include "zip_parts.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

// Checks one way of writing a test, numbered questions with lettered options and answers, as it
// comes from plain text, .docx and .odt. document() zips XML parts into the bytes of a document;
// documentXml and contentXml are two such texts with nearly the same content. The paragraph tests
// look at the first step, in which a document becomes numbered paragraphs with their list numbers.
// The question tests send the same bytes through bank::readBytes and compare the lines of
// described(), so a failure in both points to the extraction and a failure in the second alone to
// the parsing.
Q_DECLARE_METATYPE(QList<bank::Paragraph>)

class TestNumberedTest : public QObject
{
    Q_OBJECT

private slots:
    void reads_data();
    void reads();
    void textFiles_data();
    void textFiles();
    void docxParagraphs();
    void docxQuestions();
    void brokenDocx_data();
    void brokenDocx();
    void odtParagraphs();
    void odtQuestions();
};

namespace {

// What a reading holds, a line for each question and problem: "2 ch «текст» answers → right
// (comparable | comparableTo) score" and "5: reason".
QStringList described(const bank::Reading &reading)
{
    QStringList lines;
    for (const bank::ReadQuestion &read : reading.questions) {
        const QuestionDraft &d = read.draft;
        // The type and the text are filled in by one arg() call, so a "%1" inside a question's
        // text is left as it is.
        QString line = u"%1 %2 «%3»"_s.arg(read.line).arg(d.type, d.question);
        // A free answer has no options and so no first bracket: "1 wr «R» → [b]".
        if (!d.answers.isEmpty())
            line += u" [%1]"_s.arg(d.answers);
        if (d.type == u"co")
            line += u" (%1 | %2)"_s.arg(d.comparable, d.comparableTo);
        line += u" → [%1]"_s.arg(d.correctAnswer);
        // Without a score the line ends at the bracket, which keeps a missing score apart from one
        // that was read.
        if (!read.scoreMissing)
            line += u" %1"_s.arg(d.score);
        lines.append(line);
    }
    for (const bank::Problem &problem : reading.problems)
        lines.append(u"%1: %2"_s.arg(problem.line).arg(problem.reason));
    return lines;
}

// The bytes of a document of `parts`; empty when it could not be written.
QByteArray document(const QList<std::pair<const char *, QByteArray>> &parts)
{
    // zipped() writes to a path, so the archive passes through a real file. `file` is declared
    // after `dir` and is therefore closed before the directory is removed. The name serves .odt
    // parts too, since nothing but the bytes leaves this function.
    QTemporaryDir dir;
    const QString path = dir.filePath(u"test.docx"_s);
    QFile file(path);
    if (!zipped(path, parts) || !file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// An XML parser that knows namespaces rejects a prefix that is not declared, so both Word parts
// include these. The constant has to stand above them: constants of one file are initialised from
// top to bottom.
const QByteArray wordNamespaces =
    R"( xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main")"
    R"( xmlns:v="urn:schemas-microsoft-com:vml")"_ba;

// A paragraph in list `numId` at level 0.
QByteArray listed(int numId, const QByteArray &runs)
{
    // The number is not in the text. The paragraph names its list and level, and what number that
    // gives has to be worked out with the help of numbering.xml.
    return R"(<w:p><w:pPr><w:pStyle w:val="ListParagraph"/><w:numPr><w:ilvl w:val="0"/>)"
           R"(<w:numId w:val=")"_ba +
           QByteArray::number(numId) + R"("/></w:numPr></w:pPr>)"_ba + runs + "</w:p>"_ba;
}

QByteArray run(const QByteArray &text)
{
    // Without xml:space="preserve" the blank at the end of "Столица " might be dropped, and the
    // words split over runs would join wrongly.
    return R"(<w:r><w:rPr><w:b/></w:rPr><w:t xml:space="preserve">)"_ba + text + "</w:t></w:r>"_ba;
}

// A test typed in Word: an automatically numbered list of questions (one word split across runs,
// a tab, a line break, a text box, a table and a bulleted line among them), then the answer list.
const QByteArray documentXml =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:document)"_ba + wordNamespaces +
    R"(><w:body><w:p>)"_ba + run("Контрольная") +
    R"(<w:r><w:br w:type="page"/></w:r></w:p>)"
    R"(<w:tbl><w:tr><w:tc><w:p>)"_ba +
    run("9. В таблице") + R"(</w:p></w:tc></w:tr></w:tbl>)"_ba +
    listed(1, run("Столица ") + run("Фран") + run("ции?")) + R"(<w:p>)"_ba + run("а)") +
    R"(<w:r><w:tab/></w:r>)"_ba + run("Лион") +
    R"(</w:p><w:p><w:pPr><w:tabs><w:tab w:val="left" w:pos="720"/></w:tabs></w:pPr>)"_ba +
    run("*б) Париж") + R"(<w:r><w:pict><v:shape><v:textbox><w:txbxContent><w:p>)"_ba +
    run("в рамке") + R"(</w:p></w:txbxContent></v:textbox></v:shape></w:pict></w:r></w:p>)"_ba +
    listed(1, R"(<w:r><w:t>Сколько</w:t><w:br/><w:t>будет 2 + 2?</w:t></w:r>)"_ba) + R"(<w:p>)"_ba +
    run("Ответ: 4") + R"(</w:p>)"_ba + listed(2, run("Ещё")) + R"(<w:p><w:hyperlink>)"_ba +
    run("Ответы: 2 - четыре") +
    R"(</w:hyperlink></w:p><w:sectPr><w:pgSz w:w="11906"/></w:sectPr></w:body></w:document>)"_ba;

// List 1 counts in decimal numbers from 1, list 2 is bulleted.
const QByteArray numberingXml =
    R"(<?xml version="1.0" encoding="UTF-8"?><w:numbering)"_ba + wordNamespaces +
    R"(><w:abstractNum w:abstractNumId="0"><w:lvl w:ilvl="0"><w:start w:val="1"/>)"
    R"(<w:numFmt w:val="decimal"/><w:lvlText w:val="%1."/></w:lvl><w:lvl w:ilvl="1">)"
    R"(<w:start w:val="1"/><w:numFmt w:val="lowerLetter"/></w:lvl></w:abstractNum>)"
    R"(<w:abstractNum w:abstractNumId="1"><w:lvl w:ilvl="0"><w:numFmt w:val="bullet"/>)"
    R"(</w:lvl></w:abstractNum><w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num>)"
    R"(<w:num w:numId="2"><w:abstractNumId w:val="1"/></w:num></w:numbering>)"_ba;

// Used by contentXml and stylesXml, and above both for the same reason of initialisation order.
const QByteArray odfNamespaces =
    R"( xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0")"
    R"( xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0")"
    R"( xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0")"
    R"( xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0")"
    R"( xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0")"
    R"( xmlns:xml="http://www.w3.org/XML/1998/namespace")"_ba;

// The same test typed in LibreOffice: a list numbered 1, 2, 3 (L1) broken by the options and
// continued, a list whose style stands in styles.xml, a bulleted one (L2), a table, a frame and
// a note among them.
const QByteArray contentXml =
    R"(<?xml version="1.0" encoding="UTF-8"?><office:document-content)"_ba + odfNamespaces +
    R"(><office:automatic-styles><text:list-style style:name="L1">)"
    R"(<text:list-level-style-number text:level="1" style:num-format="1"/>)"
    R"(<text:list-level-style-number text:level="2" style:num-format="a"/></text:list-style>)"
    R"(<text:list-style style:name="L2"><text:list-level-style-bullet text:level="1"/>)"
    R"(</text:list-style></office:automatic-styles><office:body><office:text>)"
    R"(<text:sequence-decls><text:sequence-decl text:name="Table"/></text:sequence-decls>)"
    R"(<text:h text:outline-level="1">Контрольная</text:h>)"
    R"(<table:table><table:table-row><table:table-cell><text:p>9. В таблице</text:p>)"
    R"(</table:table-cell></table:table-row></table:table>)"
    R"(<text:list xml:id="list1" text:style-name="L1"><text:list-item><text:p>Столица )"
    R"(<text:span>Фран</text:span>ции?</text:p></text:list-item></text:list>)"
    R"(<text:p>а)<text:tab/>Лион</text:p><text:p>*б)<text:s/>Париж<draw:frame><draw:text-box>)"
    R"(<text:p>в рамке</text:p></draw:text-box></draw:frame></text:p>)"
    R"(<text:list text:style-name="L1" text:continue-numbering="true"><text:list-item>)"
    R"(<text:p>Сколько<text:line-break/>будет   2 + 2?</text:p></text:list-item></text:list>)"
    R"(<text:p>Ответ: 4</text:p><text:list text:style-name="Numbering_20_123"><text:list-item>)"
    R"(<text:p>Ещё вопрос</text:p></text:list-item></text:list><text:list text:style-name="L2">)"
    R"(<text:list-item><text:p>Пункт</text:p></text:list-item></text:list>)"
    R"(<text:section><text:p>Ответы: 2 - четыре<text:note><text:note-body><text:p>сноска)"
    R"(</text:p></text:note-body></text:note></text:p></text:section>)"
    R"(</office:text></office:body></office:document-content>)"_ba;

// The list of «Ещё вопрос» names this style, which content.xml does not define. With it the
// paragraph is expected to have list number 1.
const QByteArray stylesXml =
    R"(<?xml version="1.0" encoding="UTF-8"?><office:document-styles)"_ba + odfNamespaces +
    R"(><office:styles><text:list-style style:name="Numbering_20_123">)"
    R"(<text:list-level-style-number text:level="1" style:num-format="1" text:start-value="1"/>)"
    R"(</text:list-style></office:styles></office:document-styles>)"_ba;

// Whether `paragraphs` are `expected`, told apart where they are not.
void compareParagraphs(const std::optional<QList<bank::Paragraph>> &paragraphs,
                       const QList<bank::Paragraph> &expected)
{
    // A failed check returns from this helper alone and the test that called it goes on, already
    // marked as failed. The order matters: the value must be there before its size is asked for,
    // and the sizes must agree before at(i) is used.
    QVERIFY(paragraphs);
    QCOMPARE(paragraphs->size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        QCOMPARE(paragraphs->at(i).number, expected[i].number);
        QCOMPARE(paragraphs->at(i).text, expected[i].text);
        QCOMPARE(paragraphs->at(i).listNumber, expected[i].listNumber);
    }
}

} // namespace

// The number at the start of an expected line is the line the question opens on, counted from 1.
// Answers come back in lower case, while the question's text keeps its letters.
void TestNumberedTest::reads_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("read");
    QTest::newRow("choice by star") << u"1. Столица Франции?\nа) Лион\n*б) Париж\nв) Марсель"_s
                                    << QStringList{u"1 ch «Столица Франции?» [лион, париж, "
                                                   u"марсель] → [париж]"_s};
    // The options have capital letters and the answer a small one: «б» still names the second
    // option, «два».
    QTest::newRow("choice by answer, capitals")
        << u"1) Сколько будет 1 + 1?\nА) Один\nБ) Два\nОтвет: б"_s
        << QStringList{u"1 ch «Сколько будет 1 + 1?» [один, два] → [два]"_s};
    // The star marks 2 and the answer line adds «в», the third option, so both are right. The
    // result follows the order of the options.
    QTest::newRow("star and answer together")
        << u"1. Чётные?\n*а) 2\nб) 3\nв) 4\nОтвет: в"_s
        << QStringList{u"1 ch «Чётные?» [2, 3, 4] → [2, 4]"_s};
    // The comma after "1-б" ends that entry, and «в» after the semicolon has no number of its own,
    // so it belongs to question 2: а and в give p and r. A hyphen and a longer dash both part the
    // number from the answer.
    QTest::newRow("answer list, an entry going on")
        << u"1. Первый\nа) x\nб) y\n2. Второй\nа) p\nб) q\nв) r\n\nОтветы: 1-б,\n2 – а; в"_s
        << QStringList{u"1 ch «Первый» [x, y] → [y]"_s, u"4 ch «Второй» [p, q, r] → [p, r]"_s};
    // An entry's number may be followed by ")" or ":". For question 1, which has options, «а» is a
    // letter and gives x; question 2 has none, so "7" is taken as the answer itself and joins the
    // «семь» it already had.
    QTest::newRow("answer list entries")
        << u"1. Q\nа) x\nб) y\n2. R\nОтвет: семь\nОтветы:\n1) "
           u"а\n2: 7"_s
        << QStringList{u"1 ch «Q» [x, y] → [x]"_s, u"4 wr «R» → [семь, 7]"_s};
    // A semicolon parts the answers that are accepted, and here both are kept.
    QTest::newRow("free answer") << u"1. Сколько будет 3 + 4?\nОтвет: 7; Семь"_s
                                 << QStringList{u"1 wr «Сколько будет 3 + 4?» → [7, семь]"_s};
    // Inside a matching "1)" is the label of a pair and does not open a question, and it is cut
    // off like «б.». "= Берлин" has no left side, so it is added to the choices and not to the
    // right answer. The type line does not carry over to «Далее», which comes back as a free
    // answer.
    QTest::newRow("matching with a distractor")
        << u"Тип: сопоставление\n1. Соотнесите страны и столицы\n1) Франция = Париж\n"
           u"б. Испания = Мадрид\n= Берлин\n2. Далее\nОтвет: да"_s
        << QStringList{u"2 co «Соотнесите страны и столицы» (франция, испания | париж, мадрид, "
                       u"берлин) → [париж, мадрид]"_s,
                       u"6 wr «Далее» → [да]"_s};
    // A score line holds for the questions after it until the next one: 1,5 covers Q and R, and 2
    // covers S. «много» is no number and ends the 2 as well, so T has no score instead of an old
    // one.
    QTest::newRow("scores") << u"Баллы: 1,5\n1. Q\nОтвет: a\n2. R\nОтвет: b\nPoints: 2\n3. "
                               u"S\nAnswer: c\nБаллы: много\n4. T\nОтвет: d"_s
                            << QStringList{u"2 wr «Q» → [a] 1.5"_s, u"4 wr «R» → [b] 1.5"_s,
                                           u"7 wr «S» → [c] 2"_s, u"10 wr «T» → [d]"_s,
                                           u"9: Баллы «много» не число больше нуля: у следующих "
                                           u"вопросов их нет"_s};
    // The heading before the first question is passed over without a problem. The second line
    // joins the question's text without its indent. A line after the options is reported, but the
    // question is kept.
    QTest::newRow("lines of text, before and after")
        << u"Контрольная работа\n\n1. Первая строка\n  вторая строка\nа) x\n*б) y\nлишняя"_s
        << QStringList{u"3 ch «Первая строка\nвторая строка» [x, y] → [y]"_s,
                       u"7: Строка «лишняя» стоит после вариантов ответа и не добавлена"_s};
    QTest::newRow("Aiken's form") << u"1. What?\nA. one\nB. two\nANSWER: B"_s
                                  << QStringList{u"1 ch «What?» [one, two] → [two]"_s};
    // Both questions are dropped, not kept without an answer. In the first, «г» would be the
    // fourth option of two.
    QTest::newRow("a letter that is no option")
        << u"1. Q\nа) x\nб) y\nОтвет: г\n2. R\nа) x\nб) y\nОтвет: a"_s
        << QStringList{u"1: Ответ «г» не называет ни одного варианта"_s,
                       u"5: Ответ «a» не называет ни одного варианта"_s}; // a Latin "a"
    // Having options none of which is marked and having neither options nor answer are reported
    // alike.
    QTest::newRow("no right answer")
        << u"1. Q\nа) x\nб) y\n2. R"_s
        << QStringList{u"1: Нет верного ответа"_s, u"4: Нет верного ответа"_s};
    // «и ещё» has no number, so it carries on the entry of question 1, and its answers add to the
    // x given there. The entry for question 7 is reported at its own line, 5, and does not harm
    // question 1.
    QTest::newRow("an entry for no question")
        << u"1. Q\nОтвет: x\nОтветы: 1 - y;\nи ещё\n7 - а"_s
        << QStringList{u"1 wr «Q» → [x, y, и ещё]"_s, u"5: В тесте нет вопроса 7"_s};
    // Items are kept in one string parted by ", ", so this one would come back as two. It is
    // refused both as an option and as a free answer. The reason is taken from separatorInItem(),
    // so the row does not depend on its wording.
    QTest::newRow("an item holding a separator")
        << u"1. Q\n*а) да, конечно\nб) нет\n2. R\nОтвет: да, конечно"_s
        << QStringList{u"1: "_s + bank::separatorInItem(u"да, конечно"),
                       u"4: "_s + bank::separatorInItem(u"да, конечно")};
    // The example docs/question-files.md gives teachers to copy.
    QTest::newRow("the guide's example")
        << u"Контрольная работа по географии\n\nБаллы: 1\n1. Столица Франции?\nа) Лион\n*б) "
           u"Париж\nв) Марсель\n\n2. Какие из этих городов стоят на Волге?\nа) Казань\nб) "
           u"Омск\nв) Самара\nОтвет: а, в\n\n3. Сколько материков на Земле?\nОтвет: 6; "
           u"шесть\n\nБаллы: 2\nТип: сопоставление\n4. Соотнесите страны и их столицы\n1) "
           u"Франция = Париж\n2) Испания = Мадрид\n= Берлин\n\n5. Самая длинная река "
           u"России?\nа) Лена\nб) Обь\nв) Енисей\n\nОтветы:\n5 - а"_s
        << QStringList{u"4 ch «Столица Франции?» [лион, париж, марсель] → [париж] 1"_s,
                       u"9 ch «Какие из этих городов стоят на Волге?» [казань, омск, самара] → "
                       u"[казань, самара] 1"_s,
                       u"15 wr «Сколько материков на Земле?» → [6, шесть] 1"_s,
                       u"20 co «Соотнесите страны и их столицы» (франция, испания | париж, "
                       u"мадрид, берлин) → [париж, мадрид] 2"_s,
                       u"25 ch «Самая длинная река России?» [лена, обь, енисей] → [лена] 2"_s};
    // The type is reported at its line, and the question after it is still read by its own form.
    QTest::newRow("another type") << u"Тип: эссе\n1. Q\nОтвет: x"_s
                                  << QStringList{u"2 wr «Q» → [x]"_s,
                                                 u"1: Тип вопроса «эссе» не поддерживается"_s};
}

void TestNumberedTest::reads()
{
    QFETCH(QString, text);
    QFETCH(QStringList, read);
    bank::Reading reading;
    // Calls the parser directly on paragraphs made from the text, so these rows do not depend on
    // how a file's format or encoding is recognised.
    bank::readNumberedTest(bank::paragraphsOf(text), reading);
    QCOMPARE(described(reading), read);
}

// The rows differ in encoding and line ends and must read alike. The Windows-1251 one is not valid
// UTF-8: 0xD2 opens a two-byte sequence there, and 0xE5 cannot continue it.
void TestNumberedTest::textFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bank::Format>("format");
    QTest::addColumn<QStringList>("read");
    const QStringList question{u"3 ch «Столица?» [лион, париж] → [париж]"_s};
    const QString text = u"Тест\r\n\r\n1. Столица?\r\nа) Лион\r\n*б) Париж\r\n"_s;
    QTest::newRow("UTF-8, BOM, CRLF")
        << "\xEF\xBB\xBF"_ba + text.toUtf8() << bank::Format::NumberedTest << question;
    QTest::newRow("UTF-8, LF") << QString(text).remove(u'\r').toUtf8() << bank::Format::NumberedTest
                               << question;
    // «Тест», «Столица?», «Лион», «Париж» in Windows-1251, lines ended by CR alone.
    QTest::newRow("windows-1251, CR")
        << "\xD2\xE5\xF1\xF2\r\r1. \xD1\xF2\xEE\xEB\xE8\xF6\xE0?\r\xE0) \xCB\xE8\xEE\xED\r*\xE1) "
           "\xCF\xE0\xF0\xE8\xE6\r"_ba
        << bank::Format::NumberedTest << question;
    // The line begins like a numbered question, but the block in braces makes it GIFT, and there
    // "1." stays part of the question's text.
    QTest::newRow("a GIFT block") << "1. Столица? {=Париж ~Лион}\n"_ba << bank::Format::Gift
                                  << QStringList{u"1 ch «1. Столица?» [париж, лион] → [париж]"_s};
}

void TestNumberedTest::textFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bank::Format, format);
    QFETCH(QStringList, read);
    // The name is the same for all rows, so the choice between the numbered test and GIFT has to
    // come from the content.
    const bank::Reading reading = bank::readBytes(bytes, u"тест.txt"_s);
    QCOMPARE(reading.format, format);
    QVERIFY(!reading.byParagraph); // a text file's lines are lines
    QCOMPARE(described(reading), read);
}

void TestNumberedTest::docxParagraphs()
{
    QBuffer buffer;
    buffer.setData(
        document({{"word/document.xml", documentXml}, {"word/numbering.xml", numberingXml}}));
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    // The table and the text box leave no paragraph and take no number: the paragraphs run from 1
    // to 8 without a gap. List 1 goes on to 2 across the unnumbered options between its items, and
    // the bulleted item has 0. A tab becomes a space, a line break "\n", and the page break adds
    // nothing to the heading.
    compareParagraphs(bank::readDocx(buffer), {{1, u"Контрольная"_s, 0},
                                               {2, u"Столица Франции?"_s, 1},
                                               {3, u"а) Лион"_s, 0},
                                               {4, u"*б) Париж"_s, 0},
                                               {5, u"Сколько\nбудет 2 + 2?"_s, 2},
                                               {6, u"Ответ: 4"_s, 0},
                                               {7, u"Ещё"_s, 0},
                                               {8, u"Ответы: 2 - четыре"_s, 0}});
}

void TestNumberedTest::docxQuestions()
{
    const QByteArray bytes =
        document({{"word/document.xml", documentXml}, {"word/numbering.xml", numberingXml}});
    // The extension is in capitals, and the file must still be taken for a Word document.
    const bank::Reading reading = bank::readBytes(bytes, u"Тест.DOCX"_s);
    QCOMPARE(reading.format, bank::Format::NumberedTest);
    QVERIFY(reading.byParagraph); // the preview says «Абзац 7: …»
    QCOMPARE(reading.refusal, QString());
    // Paragraphs 2 and 5 have no number in their text and open questions by their list number
    // alone. «Ещё» is bulleted, so it is a stray line after an answer. The entry "2 - четыре" in
    // the answer list finds the second question by that list number and adds to its 4.
    QCOMPARE(described(reading),
             (QStringList{u"2 ch «Столица Франции?» [лион, париж] → [париж]"_s,
                          u"5 wr «Сколько\nбудет 2 + 2?» → [4, четыре]"_s,
                          u"7: Строка «Ещё» стоит после вариантов ответа и не добавлена"_s}));
}

void TestNumberedTest::brokenDocx_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("refusal");
    const QString broken = u"Это не документ Word (.docx), или он повреждён"_s;
    // As plain text these bytes would be a good numbered test; the name ending in .docx makes them
    // a damaged document.
    QTest::newRow("not a zip") << "1. Q\nОтвет: x\n"_ba << broken;
    QTest::newRow("no document") << document({{"word/numbering.xml", numberingXml}}) << broken;
    // Cutting 20 bytes off the end leaves the body and the root unclosed, while the archive around
    // them is whole.
    QTest::newRow("not well-formed")
        << document({{"word/document.xml", documentXml.chopped(20)}}) << broken;
    // The part with the numbering may be missing: the document is still read, but no paragraph has
    // a list number and so none opens a question. That is why the refusal is another one than
    // above.
    QTest::newRow("no questions")
        << document({{"word/document.xml", documentXml}})
        << u"В файле нет вопросов, которые можно добавить"_s; // without its lists' numbers
}

void TestNumberedTest::brokenDocx()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, refusal);
    QCOMPARE(bank::readBytes(bytes, u"a.docx"_s).refusal, refusal);
}

void TestNumberedTest::odtParagraphs()
{
    QBuffer buffer;
    buffer.setData(document({{"content.xml", contentXml}, {"styles.xml", stylesXml}}));
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    // The table, the frame and the note leave no paragraph, while the one inside the section is
    // read. The second piece of list L1 continues at 2. Three spaces in a row count as one, and
    // text:s stands for a space of its own, as in «*б) Париж».
    compareParagraphs(bank::readOdt(buffer), {{1, u"Контрольная"_s, 0},
                                              {2, u"Столица Франции?"_s, 1},
                                              {3, u"а) Лион"_s, 0},
                                              {4, u"*б) Париж"_s, 0},
                                              {5, u"Сколько\nбудет 2 + 2?"_s, 2},
                                              {6, u"Ответ: 4"_s, 0},
                                              {7, u"Ещё вопрос"_s, 1},
                                              {8, u"Пункт"_s, 0},
                                              {9, u"Ответы: 2 - четыре"_s, 0}});
}

void TestNumberedTest::odtQuestions()
{
    const QByteArray bytes = document({{"content.xml", contentXml}, {"styles.xml", stylesXml}});
    const bank::Reading reading = bank::readBytes(bytes, u"тест.odt"_s);
    QCOMPARE(reading.format, bank::Format::NumberedTest);
    QVERIFY(reading.byParagraph);
    // «Ещё вопрос» is numbered here, so it opens a question and fails for want of an answer, where
    // the bulleted paragraph of the Word test was a stray line. The answer list after it still
    // reaches question 2.
    QCOMPARE(described(reading), (QStringList{u"2 ch «Столица Франции?» [лион, париж] → [париж]"_s,
                                              u"5 wr «Сколько\nбудет 2 + 2?» → [4, четыре]"_s,
                                              u"7: Нет верного ответа"_s}));
    // The archive is whole and the XML inside is cut short. The refusal names LibreOffice and not
    // Word, so it follows the kind of document that was expected.
    QCOMPARE(
        bank::readBytes(document({{"content.xml", contentXml.chopped(30)}}), u"a.odt"_s).refusal,
        u"Это не документ LibreOffice (.odt), или он повреждён"_s);
}

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestNumberedTest)
#include "tst_numbered_test.moc"
