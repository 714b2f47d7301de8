// The tests known to the server. A tap on a test selects it and opens its questions.
#pragma once

#include "core/reply/records.h"
#include "screens/list/list_screen.h"

class TestsPage : public ListScreen
{
    Q_OBJECT
public:
    // Whether the screen asks for the tests as it is built, or waits to be told to.
    enum class Fetch { Now, Later };
    explicit TestsPage(MyApp &app, Fetch fetchWhen = Fetch::Now);

    // Asks for the tests; they replace what is shown when they arrive. F5 asks again.
    void fetch() override;

    LoadingList *testsView() const { return listView(); }
    // Selects the test at `index` of the list shown and opens its questions once they are in.
    void select(int index);

private:
    void showTests(RecordArray tests);

    RecordArray tests_;
    bool leaving_ = false;
};
