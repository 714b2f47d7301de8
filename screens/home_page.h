// The start screen: the students' grades per test, as the server reports them.
#pragma once

#include "core/records.h"
#include "core/shell.h"

#include <optional>

class AppLogic;
class LoadingList;

class HomePage : public ScreenFrame
{
    Q_OBJECT
public:
    explicit HomePage(MyApp &app);

    LoadingList *gradesView() const { return view_; }
    // Replaces the loading text with one card per grade record, as when the grades arrive.
    void showGrades(RecordArray grades);

private:
    // Asks for the grades; they replace what is shown when they arrive. F5 asks again.
    void fetch();

    AppLogic &appLogic;
    LoadingList *view_;
    RecordArray grades_;
};
