// The questions of the selected test, as AppLogic publishes them. A question can be deleted
// here, and the add button opens the add-question form. The top bar's buttons save the list's
// questions to a file (Ctrl+E) and read questions from one into the import's preview (Ctrl+O).
#pragma once

#include "core/data.h"
#include "screens/list/list_screen.h"

#include <optional>

class TestQuestions : public ListScreen
{
    Q_OBJECT
public:
    explicit TestQuestions(MyApp &app);

    LoadingList *questionsView() const { return listView(); }
    // Deletes the question at `index` of the last list received.
    void deleteAt(int index);

    // Asks where to save the questions shown, then saves them there.
    void exportQuestions();
    // Saves the questions shown, in their order, to `fileName`, in the format its extension
    // names; a notice tells how it went.
    void saveQuestions(const QString &fileName);
    // Asks for a file of questions, then reads it.
    void importQuestions();
    // Reads `fileName` off the window's thread and opens the preview of what it holds, or tells
    // why it cannot be imported.
    void readQuestions(const QString &fileName);

private:
    void show(const QList<Question> &questions);
    void fetch() override;

    std::optional<QList<Question>> questions_; // the last list received
    QString folder_;                           // where the last file was saved or read
};
