#include "screens/import_preview.h"

#include "core/question_import.h"
#include "core/questions.h"
#include "kit/announce.h"
#include "kit/form_row.h"
#include "kit/round_button.h"
#include "screens/counts.h"
#include "screens/import_progress.h"
#include "screens/list/loading_list.h"
#include "screens/widgets.h"

#include <QAccessible>
#include <QLabel>
#include <QListWidget>
#include <QTimer>
#include <QVBoxLayout>

QString ImportPreview::problemText(const bank::Problem &problem, bool byParagraph)
{
    if (problem.line <= 0)
        return problem.reason;
    return (byParagraph ? QStringLiteral("Абзац %1: %2") : QStringLiteral("Строка %1: %2"))
        .arg(problem.line)
        .arg(problem.reason);
}

ImportPreview::ImportPreview(MyApp &app, bank::Reading reading, const QString &tableName,
                             const QString &fileName)
    : ScreenFrame(app, QStringLiteral("Импорт вопросов")), reading_(std::move(reading)),
      tableName_(tableName)
{
    setBackArrow();
    auto *body = new QWidget(this);
    auto *column = new QVBoxLayout(body);
    // The cards end above the action button, which would otherwise cover the last one's score.
    column->setContentsMargins(0, 8, 0, RoundButton::diameter + 2 * RoundButton::margin);
    column->setSpacing(8);

    const qsizetype count = reading_.questions.size();
    summary_ = new QLabel(body);
    summary_->setTextFormat(Qt::PlainText);
    summary_->setWordWrap(true);
    summary_->setAlignment(Qt::AlignCenter);
    summary_->setText(QStringLiteral("%1: ").arg(fileName) + summaryText(false));
    column->addWidget(summary_);

    if (scoresMissing()) {
        defaultScore_ = new FormRow(QStringLiteral("Баллы по умолчанию"));
        defaultScore_->lineEdit()->setAccessibleDescription(
            QStringLiteral("Для вопросов, у которых в файле нет баллов"));
        column->addWidget(defaultScore_, 0, Qt::AlignHCenter);
        connect(defaultScore_->lineEdit(), &QLineEdit::textChanged, this,
                [this](const QString &text) {
                    bank::fillScores(reading_, text.toLower());
                    // The cards again, where they are; the focus stays in the field.
                    questions_->list()->setRows(int(reading_.questions.size()), cards());
                });
        connect(defaultScore_->lineEdit(), &QLineEdit::returnPressed, this, &ImportPreview::submit);
    }

    if (!reading_.problems.isEmpty()) {
        problems_ = new QListWidget(body);
        problems_->setAccessibleName(QStringLiteral("Проблемы"));
        // One line each, cut with "…" where the list is narrower than the reason.
        problems_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        problems_->setTextElideMode(Qt::ElideRight);
        problems_->setUniformItemSizes(true);
        for (const bank::Problem &problem : std::as_const(reading_.problems)) {
            auto *item = new QListWidgetItem(problemText(problem, reading_.byParagraph), problems_);
            item->setToolTip(item->text()); // a long one is cut with "…" in the list
        }
        // Four problems in view at most; the rest scroll.
        const int rows = int(qMin<qsizetype>(reading_.problems.size(), 4));
        problems_->setFixedHeight(rows * problems_->sizeHintForRow(0) +
                                  2 * problems_->frameWidth() + 4);
        column->addWidget(problems_, 0, Qt::AlignHCenter);
        // The first problem is the current one before the list first has the focus, and is
        // said after the list as it takes it: Qt would make it current inside the list's
        // focus, and a screen reader says the list alone.
        problems_->setCurrentRow(0, QItemSelectionModel::NoUpdate);
        problems_->installEventFilter(this);
    }

    questions_ = new LoadingList(QStringLiteral("Загрузка"), body);
    column->addWidget(questions_, 1);
    setBody(body);
    showQuestions();
    questions_->list()->setAccessibleName(QStringLiteral("Вопросы из файла"));

    if (count > 0)
        setActionButton(QStringLiteral("Добавить ") + questionsCount(count),
                        QColor(0x4C, 0xAF, 0x50), [this] { submit(); });
}

void ImportPreview::showQuestions()
{
    questions_->showRows(int(reading_.questions.size()), cards());
}

CardList::Builder ImportPreview::cards()
{
    return [this](int i) {
        const bank::ReadQuestion &read = reading_.questions.at(i);
        const QuestionDraft &q = read.draft;
        // Its lists as the test's list will split them once it is stored.
        return importCard(splitList(q.answers), splitList(q.comparable), splitList(q.comparableTo),
                          this, splitList(q.correctAnswer), read.note, q.question, q.score, q.type);
    };
}

QString ImportPreview::summaryText(bool capital) const
{
    const qsizetype count = reading_.questions.size();
    // A file refused for its problems: why, and how many there are.
    if (count == 0 && !reading_.refusal.isEmpty()) {
        QString refusal = reading_.refusal;
        if (!capital && !refusal.isEmpty())
            refusal[0] = refusal[0].toLower();
        return refusal + QStringLiteral(", проблем: %1").arg(reading_.problems.size());
    }
    const QString read = capital ? QStringLiteral("Прочитан") : QStringLiteral("прочитан");
    return agreeingWith(count, read, read + QChar(u'о')) + QLatin1Char(' ') +
           questionsCount(count) + QStringLiteral(", проблем: %1").arg(reading_.problems.size());
}

bool ImportPreview::scoresMissing() const
{
    for (const bank::ReadQuestion &read : reading_.questions)
        if (read.scoreMissing && read.draft.score.isEmpty())
            return true;
    return false;
}

void ImportPreview::submit()
{
    if (sent_)
        return;
    if (defaultScore_ && scoresMissing()) {
        defaultScore_->validate(QStringLiteral("Введите балл"));
        defaultScore_->lineEdit()->setFocus(Qt::OtherFocusReason);
        return;
    }
    sent_ = true;
    QList<QuestionDraft> drafts;
    drafts.reserve(reading_.questions.size());
    for (const bank::ReadQuestion &read : std::as_const(reading_.questions))
        drafts << read.draft;
    AppLogic &logic = app().appLogic();
    ImportProgress::start(app(), new QuestionImport(logic, tableName_, std::move(drafts)),
                          logic.testNameOf(tableName_));
    finishSubmit();
    app().pop();
}

void ImportPreview::resizeEvent(QResizeEvent *event)
{
    ScreenFrame::resizeEvent(event);
    // As wide as the cards under it.
    if (problems_)
        problems_->setFixedWidth(cardSize(this).width());
}

void ImportPreview::showEvent(QShowEvent *event)
{
    ScreenFrame::showEvent(event);
    if (std::exchange(told_, true))
        return;
    // Once the focus has gone where it goes: said after it.
    QTimer::singleShot(0, this, [this] {
        announce(this, reading_.questions.isEmpty() ? summary_->text() : summaryText(true));
    });
}

bool ImportPreview::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == problems_ && event->type() == QEvent::FocusIn)
        QTimer::singleShot(0, problems_, [list = problems_] {
            if (!list->hasFocus() || !QAccessible::isActive() || list->currentRow() < 0)
                return;
            QAccessibleInterface *access = QAccessible::queryAccessibleInterface(list);
            QAccessibleTableInterface *table = access ? access->tableInterface() : nullptr;
            QAccessibleInterface *item = table ? table->cellAt(list->currentRow(), 0) : nullptr;
            const int child = item ? access->indexOfChild(item) : -1;
            if (child < 0)
                return;
            QAccessibleEvent focus(list, QAccessible::Focus);
            focus.setChild(child);
            QAccessible::updateAccessibility(&focus);
        });
    return ScreenFrame::eventFilter(watched, event);
}
