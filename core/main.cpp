// testadmin: the administration client of the school testing service.
#include "build_config.h"
#include "core/qt_translations.h"
#include "screens/client.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>
#include <cstring>

namespace {

// Whether the command line asks for the help or the version, the only options of the program's
// own (Qt's, such as -platform, are Qt's to take).
bool asksForHelpOrVersion(int argc, char *argv[])
{
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        for (const char *option : {"-h", "-?", "--help", "-v", "--version"})
            if (std::strcmp(argv[i], option) == 0)
                return true;
    }
    return false;
}

// Prints the help or the version on the terminal and exits, with no window and no display: the
// QApplication is never made.
[[noreturn]] void answerOnTerminal(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    installQtRussian(application);
    QCommandLineParser parser;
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
    // Exits on --version and on an option it does not know; what is left asked for the help.
    parser.process(application);
    parser.showHelp(0);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication::setApplicationName(QStringLiteral("testadmin"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TESTADMIN_VERSION));
    if (asksForHelpOrVersion(argc, argv))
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
