#include "screens/add_question.h"

#include "core/bloc.h"
#include "core/helper.h"
#include "kit/announce.h"
#include "kit/form_choice.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QStyledItemDelegate>

namespace {

constexpr int sideSpace = 13;

// Draws each drop-down item in a box 47 % of the window wide.
class TypeItemDelegate : public QStyledItemDelegate
{
public:
    TypeItemDelegate(const QWidget *context, QObject *parent)
        : QStyledItemDelegate(parent), context_(context)
    {}
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setWidth(qRound(getWidth(context_, 0.47)));
        return size;
    }

private:
    const QWidget *context_;
};

} // namespace

const QStringList &AddQuestion::typeLabels()
{
    static const QStringList labels = [] {
        QStringList result;
        for (const QuestionType &type : questionTypes())
            result << type.label;
        return result;
    }();
    return labels;
}

QString AddQuestion::typeCodeOf(const QString &label)
{
    for (const QuestionType &type : questionTypes())
        if (type.label == label)
            return type.code;
    return {};
}

AddQuestion::AddQuestion(MyApp &app)
    : ScreenFrame(app, QStringLiteral("Добавить вопрос")), appLogic(app.appLogic())
{
    setBackArrow();
    typeBox_ = new FormChoice;
    typeBox_->addItems(typeLabels());
    typeBox_->setItemDelegate(new TypeItemDelegate(this, typeBox_));

    setForm(FormRow::makeRows({{QStringLiteral("Вопрос"), &questionField},
                               {QStringLiteral("Тип вопроса"), nullptr, typeBox_},
                               {QStringLiteral("Варианты ответа"), &answersField},
                               {QStringLiteral("Верный ответ"), &correctAnswerField},
                               {QStringLiteral("Сопоставимое"), &comparableField},
                               {QStringLiteral("Сопоставляемое"), &comparableToField},
                               {QStringLiteral("Баллы"), &scoreField}}),
            sideSpace, [this] { submit(); });
    scoreField->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);

    connect(typeBox_, &QComboBox::currentTextChanged, this, &AddQuestion::setType);
    setType(typeLabels().first());
}

void AddQuestion::setType(const QString &label)
{
    typeLabel_ = label;
    typeCode_ = typeCodeOf(label);
    answersField->setVisible(typeCode_ == QLatin1StringView("ch"));
    correctAnswerField->setVisible(typeCode_ != QLatin1StringView("co"));
    comparableField->setVisible(typeCode_ == QLatin1StringView("co"));
    comparableToField->setVisible(typeCode_ == QLatin1StringView("co"));
}

void AddQuestion::submit()
{
    struct Check
    {
        FormRow *row;
        QString message;
    };
    const Check checks[] = {
        {questionField, QStringLiteral("Введите вопрос")},
        {answersField, QStringLiteral("Введите варианты ответа")},
        {correctAnswerField, QStringLiteral("Введите верный ответ")},
        {comparableField, QStringLiteral("Введите сопоставимое")},
        {comparableToField, QStringLiteral("Введите сопоставляемое")},
        {scoreField, QStringLiteral("Введите балл")},
    };
    QList<FormRow *> invalid;
    for (const Check &check : checks)
        if (!check.row->isHidden() && !check.row->validate(check.message))
            invalid << check.row;
    if (!invalid.isEmpty()) {
        // The teacher is taken to the first field to fill in, which says its message; how many
        // there are is said after it.
        invalid.first()->input()->setFocus(Qt::OtherFocusReason);
        announce(this, QStringLiteral("Не заполнено полей: %1").arg(invalid.size()));
        return;
    }
    // The question as typed; everything else in small letters.
    const QuestionDraft draft = QuestionDraft{.question = questionField->text(),
                                              .type = typeCode_,
                                              .answers = answersField->text(),
                                              .correctAnswer = correctAnswerField->text(),
                                              .comparable = comparableField->text(),
                                              .comparableTo = comparableToField->text(),
                                              .score = scoreField->text()}
                                    .lowered();
    if (tableName_)
        appLogic.postQuestionTo(*tableName_, draft);
    else
        appLogic.postQuestion(draft);
    finishSubmit();
    app().pop();
}

void AddQuestion::fill(const AppLogic::Sent &sent)
{
    const auto value = [&sent](QLatin1StringView name) {
        for (const auto &[field, text] : sent.fields)
            if (field == name)
                return text;
        return QString();
    };
    using L = QLatin1StringView;
    for (const QuestionType &type : questionTypes())
        if (type.code == value(L("type")))
            typeBox_->setCurrentText(type.label);
    questionField->lineEdit()->setText(value(L("question")));
    answersField->lineEdit()->setText(value(L("answers")));
    correctAnswerField->lineEdit()->setText(value(L("correctAnswer")));
    comparableField->lineEdit()->setText(value(L("comparable")));
    comparableToField->lineEdit()->setText(value(L("comparableTo")));
    scoreField->lineEdit()->setText(value(L("score")));
    tableName_ = sent.tableName;
}

void AddQuestion::offerEditing(MyApp &app)
{
    app.setEditor(AppLogic::Operation::PostQuestion, [&app](const AppLogic::Sent &sent) {
        auto *form = new AddQuestion(app);
        form->fill(sent);
        app.push(form);
        announceFilledForm(form, form->titleLabel()->text());
    });
}

void AddQuestion::resizeEvent(QResizeEvent *event)
{
    ScreenFrame::resizeEvent(event);
    // The drop-down's items follow the window's width.
    typeBox_->view()->setMinimumWidth(qRound(getWidth(this, 0.47)));
}
