// The client as a packager installs it: built for the test's server in a folder of its own,
// installed into a prefix, the build folder removed and the prefix moved elsewhere. Started as its
// desktop entry says, the moved client reaches the server it was built for, with the libraries of
// the grades' statistics, export and print loaded. The programs' --help and --version answer
// on a terminal without a display, as does an option it does not know, and Qt's own texts are in
// Russian. Its package and its --version carry the version that grows with every commit.
#include "core/qt_translations.h"
#include "server_process.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Runs a program to its end; `output` gets what it printed, for a failure's message.
bool run(const QString &program, const QStringList &arguments, int timeoutMs, QByteArray &output)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    const bool finished = process.waitForFinished(timeoutMs);
    output = process.readAll();
    if (!finished) {
        process.kill();
        process.waitForFinished();
        output += "\n(did not finish in time)";
    }
    return finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// The value of `key` in the [Desktop Entry] group of a desktop file; empty when it is not there.
QString desktopEntryValue(const QString &path, const QByteArray &key)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    bool inEntry = false;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith('['))
            inEntry = line.trimmed() == "[Desktop Entry]";
        else if (inEntry && line.startsWith(key + '='))
            return QString::fromUtf8(line.mid(key.size() + 1)).trimmed();
    }
    return {};
}

// The version a build of this checkout has: 1.0.<number of commits>, or 1.0.0 outside git.
QString grownVersion()
{
    QProcess git;
    git.start(QStringLiteral("git"),
              {QStringLiteral("-C"), QStringLiteral(TESTADMIN_SOURCE_DIR),
               QStringLiteral("rev-list"), QStringLiteral("--count"), QStringLiteral("HEAD")});
    bool counted = git.waitForFinished(30000) && git.exitStatus() == QProcess::NormalExit &&
                   git.exitCode() == 0;
    const int commits = counted ? git.readAllStandardOutput().trimmed().toInt(&counted) : 0;
    return QStringLiteral("1.0.%1").arg(counted ? commits : 0);
}

} // namespace

class TestInstall : public QObject
{
    Q_OBJECT
private slots:
    void helpAndVersionWithoutDisplay_data();
    void helpAndVersionWithoutDisplay();
    void qtTextsInRussian();
    void movedClientReachesItsServer();
};

void TestInstall::helpAndVersionWithoutDisplay_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("option");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("printed");
    QTest::addColumn<QString>("printedAsError");
    const QString client = QStringLiteral(TESTADMIN_CLIENT_BINARY);
    const QString version = ' ' + grownVersion() + '\n';
    QTest::newRow("client --help") << client << "--help" << 0 << "  -v, --version"
                                   << "";
    QTest::newRow("client -h") << client << "-h" << 0 << "Сервер: https://"
                               << "";
    QTest::newRow("client --version") << client << "--version" << 0 << "testadmin" + version << "";
    QTest::newRow("client -v") << client << "-v" << 0 << "testadmin" + version << "";
    QTest::newRow("server --version") << QStringLiteral(TESTADMIN_SERVER_BINARY) << "--version" << 0
                                      << "testadmin-server" + version << "";
    // An option the program does not know: what is wrong, and the usage, instead of Qt's abort
    // for want of a display.
    QTest::newRow("client --unknown-option")
        << client << "--unknown-option" << 1 << ""
        << "Неизвестный параметр «unknown-option».\n\nИспользование: ";
    QTest::newRow("client -x") << client << "-x" << 1 << ""
                               << "  -v, --version";
}

// As a school's administrator runs them over ssh: no display, Qt's X11 platform asked for (which
// ends the program when there is no display to connect to).
void TestInstall::helpAndVersionWithoutDisplay()
{
    QFETCH(QString, program);
    QFETCH(QString, option);
    QFETCH(int, exitCode);
    QFETCH(QString, printed);
    QFETCH(QString, printedAsError);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, {option});
    QVERIFY(process.waitForFinished(30000));
    const QString output = QString::fromUtf8(process.readAllStandardOutput());
    const QString errors = QString::fromUtf8(process.readAllStandardError());
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QVERIFY2(process.exitCode() == exitCode, qPrintable(errors));
    QVERIFY2(output.contains(printed), qPrintable(output));
    if (printedAsError.isEmpty())
        QVERIFY2(errors.isEmpty(), qPrintable(errors));
    else
        QVERIFY2(errors.contains(printedAsError), qPrintable(errors));
}

// The file dialog of an export and a line edit's context menu, as the client loads Qt's texts.
void TestInstall::qtTextsInRussian()
{
    QVERIFY2(installQtRussian(*QCoreApplication::instance()), "qtbase_ru.qm not found");
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    QCOMPARE(dialog.labelText(QFileDialog::FileName), u"&Имя файла:"_qs);
    QCOMPARE(dialog.labelText(QFileDialog::Accept), u"&Сохранить"_qs);
    QLineEdit edit;
    const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList texts;
    for (const QAction *action : menu->actions())
        texts += action->text();
    QVERIFY2(texts.contains(u"&Копировать\tCtrl+C"_qs), qPrintable(texts.join(u'|')));
}

void TestInstall::movedClientReachesItsServer()
{
    const TestPki &pki = TestPki::instance();
    QVERIFY2(pki.ok(), qPrintable(pki.error()));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    ServerProcess server;
    QVERIFY(server.start(dir.filePath(QStringLiteral("install.db")), {QStringLiteral("--seed")}));

    // The client alone, for this server and its CA, built in Release as the packages are.
    const QString build = dir.filePath(QStringLiteral("build"));
    const QString prefix = dir.filePath(QStringLiteral("prefix"));
    QByteArray output;
    QVERIFY2(run(QStringLiteral(CMAKE_COMMAND),
                 {"-S", QStringLiteral(TESTADMIN_SOURCE_DIR), "-B", build, "-G",
                  QStringLiteral(CMAKE_GENERATOR),
                  QStringLiteral("-DCMAKE_MAKE_PROGRAM=" CMAKE_MAKE_PROGRAM),
                  QStringLiteral("-DCMAKE_CXX_COMPILER=" CMAKE_CXX_COMPILER),
                  "-DCMAKE_BUILD_TYPE=Release", "-DTESTADMIN_TESTS=OFF", "-DTESTADMIN_SERVER=OFF",
                  "-DTESTADMIN_SERVER_HOST=" + server.host(),
                  "-DTESTADMIN_SERVER_CA=" + pki.caPath(), "-DCMAKE_INSTALL_PREFIX=" + prefix},
                 120000, output),
             output.constData());
    QVERIFY2(run(QStringLiteral(CMAKE_COMMAND), {"--build", build}, 600000, output),
             output.right(8000).constData());
    QVERIFY2(run(QStringLiteral(CMAKE_COMMAND), {"--install", build}, 60000, output),
             output.constData());

    // Its Debian package, as scripts/package makes it, has the version that grows with the
    // commits, so that apt takes it over an earlier build's.
    const QString packages = dir.filePath(QStringLiteral("packages"));
    QVERIFY2(run(QStringLiteral(CPACK_COMMAND),
                 {"--config", build + "/CPackConfig.cmake", "-B", packages}, 300000, output),
             output.right(8000).constData());
    const QStringList debs = QDir(packages).entryList({QStringLiteral("testadmin_*.deb")});
    QCOMPARE(debs.size(), 1);
    QVERIFY2(run(QStringLiteral("dpkg-deb"),
                 {"--field", packages + '/' + debs.first(), QStringLiteral("Version")}, 30000,
                 output),
             output.constData());
    QCOMPARE(QString::fromUtf8(output.trimmed()), grownVersion());

    // What a desktop's menu and software centre need, and no file that names the folder it was
    // built in or the prefix it was installed to.
    const QString appId = QStringLiteral(TESTADMIN_APP_ID);
    const QString desktopFile = "share/applications/" + appId + ".desktop";
    for (const QString &path : {QStringLiteral("bin/testadmin"), desktopFile,
                                "share/icons/hicolor/scalable/apps/" + appId + ".svg",
                                "share/icons/hicolor/48x48/apps/" + appId + ".png",
                                "share/metainfo/" + appId + ".metainfo.xml",
                                QStringLiteral("share/man/man1/testadmin.1.gz")})
        QVERIFY2(QFileInfo::exists(prefix + '/' + path), qPrintable(path + " is not installed"));
    for (QDirIterator it(prefix, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        QFile file(it.next());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray content = file.readAll();
        QVERIFY2(!content.contains(build.toUtf8()) && !content.contains(prefix.toUtf8()),
                 qPrintable(file.fileName() + " names the build folder or the prefix"));
    }

    QVERIFY(QDir(build).removeRecursively());
    const QString moved = dir.filePath(QStringLiteral("elsewhere/testadmin"));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("elsewhere"))));
    QVERIFY(QDir().rename(prefix, moved));

    // The desktop entry's command line, its program looked up on a PATH that holds the moved
    // prefix's bin folder.
    const QStringList command =
        desktopEntryValue(moved + '/' + desktopFile, "Exec").split(u' ', Qt::SkipEmptyParts);
    QVERIFY(!command.isEmpty());
    const QString program =
        QStandardPaths::findExecutable(command.first(), {moved + QStringLiteral("/bin")});
    QVERIFY2(!program.isEmpty(), qPrintable("Exec=" + command.join(u' ') + " finds no program"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PATH"),
                       moved + "/bin:" + environment.value(QStringLiteral("PATH")));
    QProcess client;
    client.setProcessEnvironment(environment);
    client.setProcessChannelMode(QProcess::MergedChannels);
    client.start(program, command.mid(1));
    QVERIFY(client.waitForStarted());

    // The start screen asks for the grades; the server logs each request it answers.
    QByteArray log;
    const QDeadlineTimer deadline(30000);
    while (!log.contains("GET /getGrades.php 200") && client.state() == QProcess::Running &&
           !deadline.hasExpired()) {
        QTest::qWait(50);
        log += server.errors();
    }
    const bool running = client.state() == QProcess::Running;
    // The chart, the XLSX writer (and the reader that checks its workbook) and printing are in
    // libraries the client links: loaded with it, from wherever it was installed, or it would not
    // have started. Were one of them ever loaded on first use instead, it would be missing here.
    QFile maps(QStringLiteral("/proc/%1/maps").arg(client.processId()));
    const QByteArray mapped = running && maps.open(QIODevice::ReadOnly) ? maps.readAll() : "";
    client.kill();
    client.waitForFinished();
    QVERIFY2(
        log.contains("GET /getGrades.php 200"),
        qPrintable("the server's log:\n" + log + "\nthe client's output:\n" + client.readAll()));
    QVERIFY(running);
    for (const char *library : {"/libQt6Charts.so.6", "/libQt6PrintSupport.so.6",
                                "/libxlsxwriter.so.4", "/libminizip.so.1"})
        QVERIFY2(
            mapped.contains(library),
            qPrintable(QStringLiteral("%1 is not loaded in the installed client").arg(library)));
}

QTEST_MAIN(TestInstall)
#include "tst_install.moc"
