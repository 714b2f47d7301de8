// testadmin: the administration client of the school testing service.
#include "core/bloc.h"
#include "core/shell.h"
#include "screens/home_page.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("testadmin"));
    QApplication::setApplicationDisplayName(QStringLiteral("Администрирование тестов"));

    // The one AppLogic of the run, made when the first screen asks for it.
    AppLogic::registerFactory([] { return new AppLogic(ServerConfig::fromBuild()); });

    MyApp app{AppLogic::shared()};
    app.push(new HomePage(app));
    app.show();
    return application.exec();
}
