// The floor under the client's start: the bare window with one line of text in it, linked with
// the libraries the client links (libcurl with OpenSSL behind it, simdjson, and for the grades
// statistics, export and print Qt Charts, libxlsxwriter with minizip and Qt Print Support),
// which load with the program whether or not it calls them before its first frame. Drawing text
// first loads the font configuration and a font, which the bare window never does.
#include "first_frame.h"

#include <QApplication>
#include <QChart>
#include <QLabel>
#include <QPrintDialog>
#include <QVBoxLayout>
#include <curl/curl.h>
#include <simdjson.h>
#include <unzip.h>
#include <xlsxwriter.h>

// Linked, not called: the client calls none of them before its first frame.
[[maybe_unused]] const void *const volatile linked[] = {
    reinterpret_cast<const void *>(&curl_version_info),
    reinterpret_cast<const void *>(&simdjson::get_available_implementations),
    reinterpret_cast<const void *>(&QChart::staticMetaObject),
    reinterpret_cast<const void *>(&QPrintDialog::staticMetaObject),
    reinterpret_cast<const void *>(&workbook_new),
    reinterpret_cast<const void *>(&unzOpen64)};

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
