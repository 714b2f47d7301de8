#include "core/bank/bank_file.h"

#include "core/bank/aiken.h"
#include "core/bank/docx_reader.h"
#include "core/bank/gift.h"
#include "core/bank/moodle_xml.h"
#include "core/bank/numbered_test.h"
#include "core/bank/odt_reader.h"
#include "core/bank/question_sheet.h"
#include "core/bank/read_question.h"
#include "core/bank/text_decode.h"
#include "core/sheet/save_whole.h"
#include "core/sheet/xlsx_reader.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>

namespace bank {

namespace {

using namespace Qt::Literals::StringLiterals;

QString suffixOf(const QString &fileName)
{
    return QFileInfo(fileName).suffix().toLower();
}

Reading refused(Format format, QString refusal)
{
    Reading reading;
    reading.format = format;
    reading.refusal = std::move(refusal);
    return reading;
}

// The format a file is read in by its extension: a spreadsheet by .csv or .xlsx, Moodle XML by
// .xml, a document by .docx or .odt, any other file as text (GIFT until its text says Aiken or a
// numbered test).
Format readFormatOf(const QString &fileName)
{
    const QString suffix = suffixOf(fileName);
    return suffix == u"xlsx"                       ? Format::Xlsx
           : suffix == u"csv"                      ? Format::Csv
           : suffix == u"xml"                      ? Format::MoodleXml
           : suffix == u"docx" || suffix == u"odt" ? Format::NumberedTest
                                                   : Format::Gift;
}

const QString tooLarge = u"Файл больше 10 МБ"_s;

// Whether a question can go to a file and be read back whole.
bool canBeWritten(const Question &question)
{
    return question.readable == Question::Readable::Whole && !typeLabel(question.type).isEmpty();
}

} // namespace

Reading readBytes(const QByteArray &bytes, const QString &fileName)
{
    const QString suffix = suffixOf(fileName);
    const Format format = readFormatOf(fileName);
    if (bytes.size() > maxFileBytes)
        return refused(format, tooLarge);
    Reading reading;
    reading.format = format;
    // A zip archive (a document, a workbook) is read from the bytes as they are, in memory.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    bool tooMuchText = false;
    const QString tooMuch = u"В файле слишком много текста"_s;
    if (format == Format::NumberedTest) {
        const bool word = suffix == u"docx";
        const std::optional<QList<Paragraph>> paragraphs =
            word ? readDocx(buffer, &tooMuchText) : readOdt(buffer, &tooMuchText);
        if (!paragraphs)
            return refused(format, tooMuchText ? tooMuch
                                   : word
                                       ? u"Это не документ Word (.docx), или он повреждён"_s
                                       : u"Это не документ LibreOffice (.odt), или он повреждён"_s);
        reading.byParagraph = true;
        readNumberedTest(*paragraphs, reading);
    } else if (format == Format::Xlsx) {
        const std::optional<QList<sheet::Row>> rows = sheet::readXlsx(buffer, &tooMuchText);
        if (!rows)
            return refused(format, tooMuchText
                                       ? tooMuch
                                       : u"Это не книга Excel (.xlsx), или она повреждена"_s);
        readSheetRows(*rows, reading);
    } else if (format == Format::MoodleXml) {
        readMoodleXml(bytes, reading);
    } else {
        std::optional<QString> text = decodeText(bytes);
        if (!text)
            return refused(format, u"Это не текстовый файл"_s);
        if (format == Format::Csv) {
            readQuestionCsv(*text, reading);
        } else {
            endLinesWithLf(*text);
            if (suffix != u"gift" && looksLikeNumberedTest(*text)) {
                reading.format = Format::NumberedTest;
                readNumberedTest(paragraphsOf(*text), reading);
            } else if (suffix != u"gift" && looksLikeAiken(*text)) {
                reading.format = Format::Aiken;
                readAiken(*text, reading);
            } else {
                readGift(*text, reading);
            }
        }
    }
    if (reading.questions.isEmpty() && reading.refusal.isEmpty())
        reading.refusal = u"В файле нет вопросов, которые можно добавить"_s;
    return reading;
}

Reading readFile(const QString &fileName)
{
    QFile file(fileName);
    const Format format = readFormatOf(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return refused(format, u"Не удалось открыть файл"_s);
    if (file.size() > maxFileBytes)
        return refused(format, tooLarge);
    const QByteArray bytes = file.read(maxFileBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return refused(format, u"Не удалось прочитать файл"_s);
    return readBytes(bytes, fileName);
}

void fillScores(Reading &reading, const QString &score)
{
    const QString lowered = score.toLower();
    for (ReadQuestion &question : reading.questions)
        if (question.scoreMissing)
            question.draft.score = lowered;
}

Format exportFormatOf(const QString &fileName)
{
    const QString suffix = suffixOf(fileName);
    if (suffix == u"gift" || suffix == u"txt")
        return Format::Gift;
    if (suffix == u"xlsx")
        return Format::Xlsx;
    if (suffix == u"xml")
        return Format::MoodleXml;
    return Format::Csv;
}

bool save(const QList<Question> &questions, const QString &fileName, Format format,
          qsizetype *withControl, qsizetype *notCarried, QStringList *notGift)
{
    QList<Question> whole;
    qsizetype refused = 0, notFitting = 0;
    for (const Question &question : questions) {
        if (!canBeWritten(question))
            continue;
        if (format == Format::MoodleXml && !fitsMoodleXml(question)) {
            ++notFitting;
            continue;
        }
        // A file is refused for one (a spreadsheet's row): the question stays out of the file.
        const QStringList values = sheetRow(question);
        if (std::any_of(values.begin(), values.end(), hasControlCharacter))
            ++refused;
        else
            whole.append(question);
    }
    if (withControl)
        *withControl = refused;
    if (notCarried)
        *notCarried = notFitting;
    if (format == Format::Xlsx)
        return writeQuestionXlsx(whole, fileName);
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    bool written = false;
    if (format == Format::Csv) {
        written = writeQuestionCsv(whole, file);
    } else if (format == Format::MoodleXml) {
        written = writeMoodleXml(whole, file);
    } else {
        // Aiken holds choices alone; every question goes out as GIFT.
        QString text;
        for (const Question &question : whole)
            if (const QString why = appendGift(question, text); !why.isEmpty() && notGift)
                notGift->append(u"«%1» (%2)"_s.arg(question.question, why));
        const QByteArray bytes = text.toUtf8();
        written = file.write(bytes) == bytes.size();
    }
    return sheet::commitWhole(file, written);
}

} // namespace bank
