#include "screens/home_page.h"

#include "core/bloc.h"
#include "screens/grades/grades_workbench.h"
#include "screens/tests_page.h"
#include "screens/widgets.h"

HomePage::HomePage(MyApp &app)
    : ScreenFrame(app, QStringLiteral("Оценки по тестам")), appLogic(app.appLogic()),
      workbench_(new GradesWorkbench(app, this)), view_(workbench_->view())
{
    setLeading(icons::tests(), QStringLiteral("Тесты и контрольные"),
               [this] { this->app().push(new TestsPage(this->app())); });
    QToolButton *statistics =
        addBarButton(icons::statistics(), QStringLiteral("Статистика (Ctrl+I)"), {});
    statistics->setCheckable(true);
    connect(statistics, &QToolButton::toggled, workbench_, &GradesWorkbench::showStatistics);
    addBarButton(icons::reload(), QStringLiteral("Обновить (F5)"), [this] { fetch(); });
    setBody(workbench_);
    setReload([this] { fetch(); });
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), [this] { workbench_->focusSearch(); });
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_I), [statistics] { statistics->toggle(); });
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_E), [this] { workbench_->exportShown(); });
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_P), [this] { workbench_->printShown(); });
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
    workbench_->setRecords(std::move(grades));
    view_->list()->setAccessibleName(titleLabel()->text());
}
