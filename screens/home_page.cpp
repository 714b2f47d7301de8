#include "screens/home_page.h"

#include "screens/grades/grades_workbench.h"
#include "screens/list/loading_list.h"
#include "screens/tests_page.h"

HomePage::HomePage(MyApp &app)
    : ListScreen(app, QStringLiteral("Оценки по тестам")),
      workbench_(new GradesWorkbench(app, this))
{
    setLeading(icons::tests(), QStringLiteral("Тесты и контрольные"),
               [this] { this->app().push(new TestsPage(this->app())); });
    QToolButton *statistics =
        addBarButton(icons::statistics(), QStringLiteral("Статистика (Ctrl+I)"), {});
    statistics->setCheckable(true);
    connect(statistics, &QToolButton::toggled, workbench_, &GradesWorkbench::showStatistics);
    addBarButton(icons::reload(), QStringLiteral("Обновить (F5)"), [this] { reload(); });
    setList(workbench_->view(), workbench_);
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), [this] { workbench_->focusSearch(); });
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_I), [statistics] { statistics->toggle(); });
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_E), [this] { workbench_->exportShown(); });
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_P), [this] { workbench_->printShown(); });
    fetch();
}

void HomePage::fetch()
{
    appLogic.getGrade(this, showing([this](RecordArray grades) { showGrades(std::move(grades)); }));
}

void HomePage::showGrades(RecordArray grades)
{
    workbench_->setRecords(std::move(grades));
    nameList();
}
