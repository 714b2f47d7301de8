// The reference for the client's start: a bare Qt Widgets window of the same size, up to its
// first painted frame.
#include "first_frame.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QWidget window;
    window.resize(960, 720);
    window.show();
    new ExitAfterFirstFrame(&window);
    return application.exec();
}
