// A question file read for an import: as GIFT (.gift), as text told GIFT from Aiken and from a
// numbered test (.txt), as CSV, as an XLSX workbook, as Moodle XML (.xml) and as a Word or
// LibreOffice document. Whatever the bytes, a reading either refuses the file or holds a question;
// every question read can be sent as it stands (values in small letters, none the add-question form
// would ask for); and a question read, written as GIFT or as CSV, reads back the same.
//
// Input: one byte choosing the file's extension, then the file.
#include "check.h"
#include "core/bank/bank_file.h"
#include "core/bank/gift.h"
#include "core/bank/question_sheet.h"
#include "core/bank/read_question.h"
#include "core/questions.h"

#include <QBuffer>
#include <cstddef>
#include <cstdint>
#include <iterator>

namespace {

// Whether the text a GIFT file of `draft` would hold reads as text.
bool writesAsText(const QuestionDraft &draft)
{
    for (const auto &[name, value] : draft.named()) {
        if (!value.isValidUtf16())
            return false;
        for (const QChar c : value)
            if (c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r' && c != u'\f')
                return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    static const QString names[] = {QStringLiteral("a.gift"), QStringLiteral("a.txt"),
                                    QStringLiteral("a.csv"),  QStringLiteral("a.xlsx"),
                                    QStringLiteral("a.xml"),  QStringLiteral("a.docx"),
                                    QStringLiteral("a.odt")};
    const QString &fileName = names[data[0] % std::size(names)];
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const bank::Reading reading = bank::readBytes(bytes, fileName);
    FUZZ_CHECK(reading.refusal.isEmpty() == !reading.questions.isEmpty());
    for (const bank::ReadQuestion &read : reading.questions) {
        FUZZ_CHECK(read.line > 0);
        FUZZ_CHECK(bank::missingValue(read.draft).isEmpty());
        QuestionDraft lowered = read.draft;
        bank::lowerValues(lowered);
        FUZZ_CHECK(lowered == read.draft);
        FUZZ_CHECK(read.scoreMissing == read.draft.score.isEmpty());
        if (!writesAsText(read.draft))
            continue;
        const QuestionDraft &draft = read.draft;
        const Question question{draft.type,
                                draft.question,
                                draft.score,
                                splitList(draft.answers),
                                splitList(draft.correctAnswer),
                                splitList(draft.comparable),
                                splitList(draft.comparableTo),
                                Question::Readable::Whole};
        QString gift;
        // A question GIFT cannot carry is left out of it, and says why.
        const bool asGift = bank::appendGift(question, gift).isEmpty();
        FUZZ_CHECK(asGift != gift.isEmpty());
        QBuffer csv;
        csv.open(QIODevice::WriteOnly);
        FUZZ_CHECK(bank::writeQuestionCsv({question}, csv));
        for (const auto &[written, name] : {std::pair(gift.toUtf8(), QStringLiteral("a.gift")),
                                            std::pair(csv.data(), QStringLiteral("a.csv"))}) {
            if (written.isEmpty())
                continue;
            const bank::Reading again = bank::readBytes(written, name);
            if (again.questions.size() != 1 || again.questions.first().draft != draft) {
                std::fprintf(stderr, "written:\n%s\n", written.constData());
                FUZZ_CHECK(false);
            }
        }
    }
    return 0;
}
