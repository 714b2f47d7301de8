// The questions of the selected test, as AppLogic publishes them. A question can be deleted
// here, and the add button opens the add-question form.
#pragma once

#include "core/data.h"
#include "kit/screen_frame.h"

#include <optional>

class AppLogic;
class LoadingList;

class TestQuestions : public ScreenFrame
{
    Q_OBJECT
public:
    explicit TestQuestions(MyApp &app);

    LoadingList *questionsView() const { return view_; }
    // Deletes the question at `index` of the last list received.
    void deleteAt(int index);

private:
    void show(const QList<Question> &questions);
    void fetch();

    AppLogic &appLogic;
    LoadingList *view_;
    std::optional<QList<Question>> questions_; // the last list received
};
