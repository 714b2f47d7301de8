// The client's start as main does it, up to the first painted frame of the start screen.
#include "first_frame.h"
#include "screens/client.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    const std::unique_ptr<MyApp> client = startClient();
    new ExitAfterFirstFrame(client.get());
    return application.exec();
}
