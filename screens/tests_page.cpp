#include "screens/tests_page.h"

#include "screens/add_test.h"
#include "screens/list/loading_list.h"
#include "screens/test_questions.h"

#include <QPointer>
#include <QSet>

TestsPage::TestsPage(MyApp &app, Fetch fetchWhen)
    : ListScreen(app, QStringLiteral("Тесты и контрольные"))
{
    // The forms opened from here refuse the ids of the tests shown.
    AddTest::offerEditing(app, [page = QPointer<TestsPage>(this)] {
        return page ? page->takenIds() : QSet<QString>();
    });
    setAddButton(QStringLiteral("Добавить тест"), [this] {
        auto *form = new AddTest(this->app());
        form->setTakenIds(takenIds());
        return form;
    });
    setList(new LoadingList(QStringLiteral("Загрузка..."), this));
    // Back from the tests page that an added or copied test opened above it: the list again.
    setRereadOnShow();
    showSendsUnderWay([this] { return appLogic.testSends() > 0; });
    // A send of a test, or its retry from its notice: show the list as it was read for it.
    connect(&appLogic, &AppLogic::testsListed, this, &TestsPage::showTests);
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
            *author, *klass, this, [this, i] { select(i); }, *testName, [this, i] { copy(i); });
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

void TestsPage::copy(int index)
{
    using L = QLatin1StringView;
    const std::optional<QString> tableName = tests_.text(index, L("tableName"));
    if (!tableName)
        return;
    const auto value = [this, index](const char *key) {
        return tests_.text(index, L(key)).value_or(QString());
    };
    // The old id with "_2", or the first of "_3", "_4"… that the list does not hold.
    const QSet<QString> taken = takenIds();
    QString copyName;
    for (int n = 2; copyName.isEmpty() || taken.contains(copyName.toLower()); ++n)
        copyName = *tableName + QStringLiteral("_%1").arg(n);
    auto *form = new AddTest(app(), *tableName,
                             TestDraft{.testName = value("testName"),
                                       .tableName = copyName,
                                       .author = value("author"),
                                       .score2 = value("score_for_2"),
                                       .score3 = value("score_for_3"),
                                       .score4 = value("score_for_4"),
                                       .score5 = value("score_for_5"),
                                       .klass = value("class")});
    form->setTakenIds(taken);
    app().push(form);
}

QSet<QString> TestsPage::takenIds() const
{
    QSet<QString> taken;
    for (qsizetype i = 0; i < tests_.size(); ++i)
        if (const std::optional<QString> name = tests_.text(i, QLatin1StringView("tableName")))
            taken.insert(name->toLower());
    return taken;
}
