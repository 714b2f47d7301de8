// The start screen: the students' grades per test, as the server reports them, with a bar that
// finds, filters and orders them, their statistics, and their export and print.
#pragma once

#include "core/reply/records.h"
#include "kit/screen_frame.h"

#include <optional>

class AppLogic;
class GradesWorkbench;
class LoadingList;

class HomePage : public ScreenFrame
{
    Q_OBJECT
public:
    explicit HomePage(MyApp &app);

    LoadingList *gradesView() const { return view_; }
    GradesWorkbench *workbench() const { return workbench_; }
    // Replaces what is shown with one card per grade record, as when the grades arrive.
    void showGrades(RecordArray grades);

private:
    // Asks for the grades; they replace what is shown when they arrive. F5 asks again.
    void fetch();

    AppLogic &appLogic;
    GradesWorkbench *workbench_;
    LoadingList *view_;
};
