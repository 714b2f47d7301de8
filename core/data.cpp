#include "core/data.h"

using L = QLatin1StringView;

QuestionDraft QuestionDraft::of(const Question &question)
{
    const QString separator = QStringLiteral(", ");
    return {question.question,
            question.type,
            question.answers.join(separator),
            question.correctAnswer.join(separator),
            question.comparable.join(separator),
            question.comparableTo.join(separator),
            question.score};
}

const QList<QuestionType> &questionTypes()
{
    static const QList<QuestionType> types{
        {L("wr"), QStringLiteral("Произвольный ответ")},
        {L("ch"), QStringLiteral("Выбор ответа")},
        {L("co"), QStringLiteral("Сопоставление")},
    };
    return types;
}

QuestionDraft QuestionDraft::lowered() const &
{
    return QuestionDraft(*this).lowered();
}

QuestionDraft QuestionDraft::lowered() &&
{
    for (QString *value : {&answers, &correctAnswer, &comparable, &comparableTo, &score})
        *value = std::move(*value).toLower();
    return std::move(*this);
}

QList<std::pair<QLatin1StringView, QString>> QuestionDraft::named() const
{
    return {{L("question"), question},
            {L("type"), type},
            {L("answers"), answers},
            {L("correctAnswer"), correctAnswer},
            {L("comparable"), comparable},
            {L("comparableTo"), comparableTo},
            {L("score"), score}};
}

wire::FormFields QuestionDraft::fields(const QString &tableName) const
{
    wire::FormFields form;
    for (const auto &[name, value] : named())
        form.append({name, value});
    form.append({QStringLiteral("tableName"), tableName});
    return form;
}

wire::FormFields TestDraft::fields() const
{
    return {{QStringLiteral("testName"), testName}, {QStringLiteral("tableName"), tableName},
            {QStringLiteral("author"), author},     {QStringLiteral("score2"), score2},
            {QStringLiteral("score3"), score3},     {QStringLiteral("score4"), score4},
            {QStringLiteral("score5"), score5},     {QStringLiteral("class"), klass}};
}
