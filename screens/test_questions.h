// The questions of the selected test, as AppLogic publishes them. A question can be deleted
// here, and the add button opens the add-question form.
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

private:
    void show(const QList<Question> &questions);
    void fetch() override;

    std::optional<QList<Question>> questions_; // the last list received
};
