// testadmin: the administration client of the school testing service.
#include "build_config.h"
#include "core/qt_translations.h"
#include "screens/client.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>
#include <cstdio>
#include <cstdlib>

namespace {

// The program's own options, the help and the version, and Qt's options for a window (-platform,
// -style, …), which QApplication takes itself and the help does not list. A single dash names a
// whole word, as in Qt's own options.
void addOptions(QCommandLineParser &parser)
{
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(
        QStringLiteral("Администрирование тестов: оценки учеников, тесты школы и их вопросы.\n"
                       "Сервер: https://%1/")
            .arg(QString::fromUtf8(build_config::serverHost)));
    // Qt's own help option would add --help-all, which lists options for Qt's developers.
    parser.addOption(
        QCommandLineOption({QStringLiteral("h"), QStringLiteral("?"), QStringLiteral("help")},
                           QCoreApplication::translate("QCommandLineParser",
                                                       "Displays help on commandline options.")));
    parser.addVersionOption();
    for (const char *name :
         {"platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry",
          "qwindowicon", "qwindowtitle", "session", "display", "geometry", "title", "name", "icon",
          "style", "stylesheet", "qmljsdebugger", "visual"}) {
        QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char *name : {"reverse", "widgetcount", "nograb", "dograb", "sync"}) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
}

// The command line as the parser reads it, in the system's encoding.
QStringList argumentsOf(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments += QString::fromLocal8Bit(argv[i]);
    return arguments;
}

// Whether the window may open: the command line asks for neither the help nor the version, and
// names no option the program does not know. Read before QApplication, which needs a display.
bool opensTheWindow(int argc, char *argv[])
{
    QCommandLineParser parser;
    addOptions(parser);
    return parser.parse(argumentsOf(argc, argv)) && !parser.isSet(QStringLiteral("help")) &&
           !parser.isSet(QStringLiteral("version"));
}

// Prints the help, the version, or what is wrong with the command line and the usage, on the
// terminal and exits, with no window and no display: the QApplication is never made.
[[noreturn]] void answerOnTerminal(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    installQtRussian(application);
    QCommandLineParser parser;
    addOptions(parser);
    if (!parser.parse(QCoreApplication::arguments())) {
        std::fputs(qPrintable(parser.errorText() + QStringLiteral("\n\n") + parser.helpText()),
                   stderr);
        std::exit(EXIT_FAILURE);
    }
    if (parser.isSet(QStringLiteral("version")))
        parser.showVersion();
    parser.showHelp(0);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication::setApplicationName(QStringLiteral("testadmin"));
    QCoreApplication::setApplicationVersion(QString::fromUtf8(build_config::version));
    if (!opensTheWindow(argc, argv))
        answerOnTerminal(argc, argv);

    QApplication application(argc, argv);
    installQtRussian(application);
    // The application icon, as the desktop entry named after the application id shows it.
    QGuiApplication::setDesktopFileName(QStringLiteral(TESTADMIN_APP_ID));
    QIcon icon;
    for (const int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/testadmin-%1.png").arg(size), QSize(size, size));
    QApplication::setWindowIcon(icon);
    const std::unique_ptr<MyApp> client = startClient();
    return application.exec();
}
