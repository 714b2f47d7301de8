#include "screens/tests_page.h"

#include "screens/add_test.h"
#include "screens/list/loading_list.h"
#include "screens/test_questions.h"

TestsPage::TestsPage(MyApp &app, Fetch fetchWhen)
    : ListScreen(app, QStringLiteral("Тесты и контрольные"))
{
    AddTest::offerEditing(app);
    setAddButton(QStringLiteral("Добавить тест"), [this] { return new AddTest(this->app()); });
    setList(new LoadingList(QStringLiteral("Загрузка..."), this));
    // A failed send of a test retried from its notice: show the list as it is now.
    connect(&appLogic, &AppLogic::testsChanged, this, &TestsPage::fetch);
    if (fetchWhen == Fetch::Now)
        fetch();
}

void TestsPage::fetch()
{
    appLogic.getTopTestData(this,
                            showing([this](RecordArray tests) { showTests(std::move(tests)); }));
}

void TestsPage::showTests(RecordArray tests)
{
    tests_ = std::move(tests);
    listView()->showRows(int(tests_.size()), [this](int i) -> Card {
        using L = QLatin1StringView;
        const auto author = cardText(tests_, i, L("author"));
        const auto klass = cardText(tests_, i, L("class"));
        const auto testName = cardText(tests_, i, L("testName"));
        if (!author || !klass || !testName)
            return invalidCard(this);
        return testCard(
            *author, *klass, this, [this, i] { select(i); }, *testName);
    });
    nameList();
}

void TestsPage::select(int index)
{
    const std::optional<QString> tableName = tests_.text(index, QLatin1StringView("tableName"));
    if (!tableName)
        return;
    // Named in notices as the teacher knows it, by its title.
    appLogic.setCurrentTestData(
        *tableName, tests_.text(index, QLatin1StringView("testName")).value_or(QString()));
    appLogic.getFullTestData(*tableName, this, [this](const std::optional<Failure> &failure) {
        if (failure) {
            app().showNotice(failure->message());
            return;
        }
        // A second tap may complete too: this page is replaced once.
        if (std::exchange(leaving_, true))
            return;
        app().replaceTop(new TestQuestions(app()));
    });
}
