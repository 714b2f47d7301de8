// The floor under the client's start: the bare window with one line of text in it. Drawing text
// first loads the font configuration and a font, which the bare window never does.
#include "first_frame.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QWidget window;
    window.resize(960, 720);
    (new QVBoxLayout(&window))->addWidget(new QLabel(QStringLiteral("Загрузка..."), &window));
    window.show();
    new ExitAfterFirstFrame(&window);
    return application.exec();
}
