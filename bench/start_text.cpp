// The floor under the client's start: the bare window with one line of text in it, in a program
// linked with Qt Network as any HTTPS client is. Drawing text first loads the font configuration
// and a font, which the bare window never does; Qt Network brings its own libraries.
#include "first_frame.h"

#include <QApplication>
#include <QHostAddress>
#include <QLabel>
#include <QVBoxLayout>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    if (QHostAddress(QHostAddress::LocalHost).isNull()) // keeps Qt Network linked
        return 1;
    QWidget window;
    window.resize(960, 720);
    (new QVBoxLayout(&window))->addWidget(new QLabel(QStringLiteral("Загрузка..."), &window));
    window.show();
    new ExitAfterFirstFrame(&window);
    return application.exec();
}
