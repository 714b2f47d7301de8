// testadmin: the administration client of the school testing service.
#include "screens/client.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    const std::unique_ptr<MyApp> client = startClient();
    return application.exec();
}
