// What a file of questions holds, before any is sent: every question as the card it will
// become, every problem with its line (or row) and why, and, when the file left some questions
// without a score, the score they get. «Добавить N вопросов» sends them to the test in the
// file's order, with their progress in a notice, and goes back to the test's questions; the back
// arrow (Escape) goes back sending nothing.
#pragma once

#include "core/bank/bank_file.h"
#include "kit/screen_frame.h"
#include "screens/list/card_list.h"

class FormRow;
class LoadingList;
class QLabel;
class QListWidget;

class ImportPreview : public ScreenFrame
{
    Q_OBJECT
public:
    // The questions of `reading`, read from the file `fileName`, to go to test `tableName`.
    ImportPreview(MyApp &app, bank::Reading reading, const QString &tableName,
                  const QString &fileName);

    const bank::Reading &reading() const { return reading_; }
    QLabel *summaryLabel() const { return summary_; }
    // «Строка 12: …», one item a problem; null when the file has none.
    QListWidget *problemsView() const { return problems_; }
    // «Баллы по умолчанию»; null when every question has its score.
    FormRow *defaultScoreField() const { return defaultScore_; }
    LoadingList *questionsView() const { return questions_; }

    // Sends the questions, unless one still has no score: then the score's field says so and
    // takes the focus.
    void submit();

    // "Строка 12: …" («Абзац 12: …» when the lines are a document's paragraphs), or the reason
    // alone for the whole file.
    static QString problemText(const bank::Problem &problem, bool byParagraph = false);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showQuestions();
    // Builds the card of a question as it stands.
    CardList::Builder cards();
    bool scoresMissing() const;
    // «прочитано 5 вопросов, проблем: 2», with a capital to be said alone.
    QString summaryText(bool capital) const;

    bank::Reading reading_;
    QString tableName_;
    QLabel *summary_;
    QListWidget *problems_ = nullptr;
    FormRow *defaultScore_ = nullptr;
    LoadingList *questions_;
    bool told_ = false;
    bool sent_ = false;
};
