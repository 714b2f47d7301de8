#include "screens/home_page.h"

#include "core/bloc.h"
#include "screens/tests_page.h"
#include "screens/widgets.h"

HomePage::HomePage(MyApp &app)
    : ScreenFrame(app, QStringLiteral("Оценки по тестам")), appLogic(app.appLogic()),
      view_(new LoadingList(QStringLiteral("Загрузка..."), this))
{
    setLeading(icons::tests(), QStringLiteral("Тесты и контрольные"),
               [this] { this->app().push(new TestsPage(this->app())); });
    setBody(view_);
    setReload([this] { fetch(); });
    fetch();
}

void HomePage::fetch()
{
    appLogic.getGrade(this, [this](std::optional<RecordArray> grades, const Failure &why) {
        if (!grades) {
            view_->fetchFailed(this->app(), why.message(), [this] { fetch(); });
            return;
        }
        showGrades(std::move(*grades));
    });
}

void HomePage::showGrades(RecordArray grades)
{
    grades_ = std::move(grades);
    // Cards are built for the rows in view only, and only their members become text.
    view_->showRows(int(grades_.size()), [this](int i) -> Card {
        using L = QLatin1StringView;
        const auto user = cardText(grades_, i, L("user"));
        const auto klass = cardText(grades_, i, L("class"));
        const auto testName = cardText(grades_, i, L("testName"));
        const auto grade = cardText(grades_, i, L("grade"));
        if (!user || !klass || !testName || !grade)
            return invalidCard(this);
        return gradeCard(*klass, this, *grade, *testName, *user);
    });
    view_->list()->setAccessibleName(titleLabel()->text());
}
