// The start screen: the students' grades per test, as the server reports them, with a bar that
// finds, filters and orders them, their statistics, and their export and print.
#pragma once

#include "core/reply/records.h"
#include "screens/list/list_screen.h"

class GradesWorkbench;

class HomePage : public ListScreen
{
    Q_OBJECT
public:
    explicit HomePage(MyApp &app);

    LoadingList *gradesView() const { return listView(); }
    GradesWorkbench *workbench() const { return workbench_; }
    // Replaces what is shown with one card per grade record, as when the grades arrive.
    void showGrades(RecordArray grades);

private:
    void fetch() override;

    GradesWorkbench *workbench_;
};
