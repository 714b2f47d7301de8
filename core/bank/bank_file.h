// A test's questions as a file, in the formats the systems teachers already use: GIFT and Aiken
// (plain-text formats for quiz questions), and a spreadsheet (CSV or XLSX) with one row per
// question. Questions go out whole; what comes in is read into the questions it will be sent as,
// each with where it stood in the file, and a problem for everything that cannot be sent as it
// stands.
#pragma once

#include "core/data.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace bank {

enum class Format { Gift, Aiken, Csv, Xlsx, NumberedTest, MoodleXml };

// A question read from a file, as it will be sent: its lists joined by ", ", and the values
// the add-question form sends in small letters (all but the question text) in small letters.
struct ReadQuestion
{
    QuestionDraft draft;
    qsizetype line = 0;        // where it starts: its line in a text file, its row in a spreadsheet
    bool scoreMissing = false; // the file gives no score: the preview's default one fills it
    // What the reading changed to make it fit, said on the preview (a true/false question that
    // became a choice between «Верно» and «Неверно»); empty when nothing.
    QString note;

    friend bool operator==(const ReadQuestion &, const ReadQuestion &) = default;
};

// Something of the file that is not sent, or not as it stands: where and why.
struct Problem
{
    qsizetype line = 0; // its line (or row); 0 when it concerns the whole file
    QString reason; // in Russian, a short sentence: «Тип вопроса «эссе» не поддерживается»

    friend bool operator==(const Problem &, const Problem &) = default;
};

// What a file holds for an import.
struct Reading
{
    Format format = Format::Gift;
    QList<ReadQuestion> questions; // in the file's order
    QList<Problem> problems;       // in the file's order
    // Whether a question's and a problem's line is a document's paragraph (.docx, .odt), which
    // the preview names as such.
    bool byParagraph = false;
    // Set when the file cannot be imported at all (not text, too large, unreadable, nothing
    // usable in it): what the teacher is told; nothing is then sent.
    QString refusal;
};

// The largest file an import reads.
inline constexpr qint64 maxFileBytes = 10 * 1024 * 1024;

// Reads `fileName` for an import: a spreadsheet by its extension (.csv, .xlsx), Moodle XML by
// .xml, a Word or LibreOffice document (.docx, .odt) as a numbered test, any other as text, a
// numbered test, GIFT or Aiken by what it holds. May run on any thread.
Reading readFile(const QString &fileName);
// The same for bytes already read; `fileName` gives the extension.
Reading readBytes(const QByteArray &bytes, const QString &fileName);

// Sets `score` of every question whose file gave none to `score` (in small letters, as the form
// sends it), or clears it again when `score` is empty.
void fillScores(Reading &reading, const QString &score);

// The format an export writes by the file name's extension: .gift and .txt GIFT, .xlsx XLSX,
// .xml Moodle XML, any other CSV.
Format exportFormatOf(const QString &fileName);
// Writes `questions` to `fileName` in `format`, under a temporary name beside it, renamed when
// whole. Questions that cannot be read whole are left out, and so are those with a control
// character that a text file may not hold (the import refuses them): their count is put in
// `*withControl`. Moodle XML leaves out the questions it cannot carry as they are (fitsMoodleXml):
// their count is put in `*notCarried`. As GIFT, those the platform would not read back as they
// are are left out too, each named in `*notGift` with why («Вопрос» (в ответе есть «->»)). False
// when it could not be written.
bool save(const QList<Question> &questions, const QString &fileName, Format format,
          qsizetype *withControl = nullptr, qsizetype *notCarried = nullptr,
          QStringList *notGift = nullptr);

} // namespace bank

// Their values are QStrings, which move as plain bytes: a list of them grows without copying
// each one.
Q_DECLARE_TYPEINFO(bank::ReadQuestion, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(bank::Problem, Q_RELOCATABLE_TYPE);
