/*
 * Holds the steps that readers share once a question's values are known: translating the type
 * between label and code, putting values in small letters, and checking that nothing required is
 * empty. addQuestion joins them, and ends by adding either a question or a problem to the Reading.
 */
#include "core/bank/read_question.h"

namespace bank {

QString typeLabel(QStringView code)
{
    for (const QuestionType &type : questionTypes())
        if (code == type.code)
            return type.label;
    return {};
}

QString typeCode(QStringView labelOrCode)
{
    // Both " CH " and the label in any case give "ch".
    const QStringView given = labelOrCode.trimmed();
    for (const QuestionType &type : questionTypes())
        if (given.compare(type.code, Qt::CaseInsensitive) == 0 ||
            given.compare(type.label, Qt::CaseInsensitive) == 0)
            return type.code;
    return {};
}

void lowerValues(QuestionDraft &draft)
{
    // A file may name the type in capitals; the form sends its code.
    draft = std::move(draft).lowered();
    draft.type = draft.type.toLower();
}

QString missingValue(const QuestionDraft &draft)
{
    // Only the first fault found is reported. A matching needs both of its lists but no correct
    // answer.
    if (draft.question.isEmpty())
        return QStringLiteral("Нет текста вопроса");
    if (draft.type == QLatin1StringView("ch") && draft.answers.isEmpty())
        return QStringLiteral("Нет вариантов ответа");
    if (draft.type == QLatin1StringView("co")) {
        if (draft.comparable.isEmpty() || draft.comparableTo.isEmpty())
            return QStringLiteral("Нет пар для сопоставления");
    } else if (draft.type == QLatin1StringView("wr") || draft.type == QLatin1StringView("ch")) {
        if (draft.correctAnswer.isEmpty())
            return QStringLiteral("Нет верного ответа");
    } else {
        return QStringLiteral("Неизвестный тип вопроса «%1»").arg(draft.type);
    }
    return {};
}

QString separatorInItem(QStringView item)
{
    return QStringLiteral("В варианте «%1» есть «, », а ею разделяются варианты: целым его не "
                          "сохранить")
        .arg(item);
}

QString fewerThanTwoOptions()
{
    return QStringLiteral("У вопроса с выбором меньше двух вариантов ответа");
}

QString fewerThanTwoPairs()
{
    return QStringLiteral("У сопоставления меньше двух пар");
}

void addQuestion(Reading &reading, QuestionDraft draft, qsizetype line, QString note)
{
    // Must precede the check, which compares the type with codes in small letters: "CH" would
    // otherwise be reported as unknown.
    lowerValues(draft);
    if (QString missing = missingValue(draft); !missing.isEmpty()) {
        reading.problems.append({line, std::move(missing)});
        return;
    }
    // Taken before the draft is moved from. An empty score is only flagged, and the question is
    // kept.
    const bool scoreMissing = draft.score.isEmpty();
    reading.questions.append({std::move(draft), line, scoreMissing, std::move(note)});
}

} // namespace bank
