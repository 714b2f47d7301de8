// testadmin: the administration client of the school testing service.
#include "screens/client.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    // The application icon, as the desktop entry named after the application id shows it.
    QGuiApplication::setDesktopFileName(QStringLiteral(TESTADMIN_APP_ID));
    QIcon icon;
    for (const int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/testadmin-%1.png").arg(size), QSize(size, size));
    QApplication::setWindowIcon(icon);
    const std::unique_ptr<MyApp> client = startClient();
    return application.exec();
}
