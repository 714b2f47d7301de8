// The tests known to the server. A tap on a test selects it and opens its questions; its copy
// button, or Ctrl+D on it, opens the form that copies it.
#pragma once

#include "core/reply/records.h"
#include "screens/list/list_screen.h"

#include <QSet>

class TestsPage : public ListScreen
{
    Q_OBJECT
public:
    // Whether the screen asks for the tests as it is built, or waits to be told to.
    enum class Fetch { Now, Later };
    explicit TestsPage(MyApp &app, Fetch fetchWhen = Fetch::Now);

    // Asks for the tests; they replace what is shown when they arrive. F5 asks again, and so
    // does the page shown again when the page above it goes.
    void fetch() override;

    LoadingList *testsView() const { return listView(); }
    // Selects the test at `index` of the list shown and opens its questions once they are in.
    void select(int index);
    // Opens the add-test form filled with the values of the test at `index` of the list shown,
    // and an id that no test of the list has, to copy it.
    void copy(int index);

private:
    void showTests(RecordArray tests);
    // The ids of the tests shown, in small letters.
    QSet<QString> takenIds() const;

    RecordArray tests_;
    bool leaving_ = false;
};
