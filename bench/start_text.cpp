// The floor under the client's start: the bare window with one line of text in it, linked with
// the libraries the client links (libcurl with OpenSSL behind it, simdjson), which load with
// the program whether or not it calls them before its first frame. Drawing text first loads
// the font configuration and a font, which the bare window never does.
#include "first_frame.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <curl/curl.h>
#include <simdjson.h>

// Linked, not called: the client calls neither before its first frame.
[[maybe_unused]] const void *const volatile linked[] = {
    reinterpret_cast<const void *>(&curl_version_info),
    reinterpret_cast<const void *>(&simdjson::get_available_implementations)};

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
