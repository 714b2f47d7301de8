// What a screen reader is told of the question bank's screens: the import's preview as it
// opens, each of its problems as the focus reaches it, and an import's progress now and then,
// not at every question.
#include "access_events.h"
#include "client_fixture.h"
#include "question_store.h"
#include "screen_helpers.h"
#include "screens/import_preview.h"
#include "screens/import_progress.h"
#include "screens/test_questions.h"

#include <QElapsedTimer>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>

class TestAccessBank : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void previewAndProblemsAreTold();
    void progressIsToldNowAndThen();
    void focusGoesToThePageAfterADialog_data();
    void focusGoesToThePageAfterADialog();

private:
    // The preview of `bytes` as a GIFT file, over the questions screen of test "drobi".
    ImportPreview *openPreview(const QByteArray &bytes);

    ClientFixture f;
    QuestionStore store;
    std::unique_ptr<MyApp> app_;
    QTemporaryDir dir;
};

void TestAccessBank::initTestCase()
{
    QVERIFY(TestPki::instance().ok());
    QVERIFY(dir.isValid());
    QVERIFY2(QTest::qWaitFor([] { return QAccessible::isActive(); }, 10000),
             "accessibility is not active: run under tests/support/a11y-session");
}

void TestAccessBank::init()
{
    QVERIFY(f.start());
    store = {};
    f.server->setHandler([this](const FixtureRequest &request) { return store.answer(request); });
}

void TestAccessBank::cleanup()
{
    app_.reset();
    f.stop();
}

ImportPreview *TestAccessBank::openPreview(const QByteArray &bytes)
{
    MyApp &app = openApp(app_, *f.logic, QSize(960, 720));
    app.activateWindow();
    if (!QTest::qWaitForWindowActive(&app))
        return nullptr;
    f.logic->setCurrentTestData("drobi", u"Дроби"_qs);
    auto *page = new TestQuestions(app);
    app.push(page);
    const QString path = dir.filePath(u"вопросы.gift"_qs);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return nullptr;
    file.close();
    page->readQuestions(path);
    if (!QTest::qWaitFor([&app] { return topAs<ImportPreview>(app) != nullptr; }))
        return nullptr;
    return topAs<ImportPreview>(app);
}

void TestAccessBank::previewAndProblemsAreTold()
{
    AccessEvents events;
    ImportPreview *preview = openPreview("// score: 1\nСколько будет 2+2? {=4}\n\n"
                                         "::Эссе:: Расскажите о себе. {}\n\n"
                                         "Сколько будет 3+3? {#6}\n");
    QVERIFY(preview);
    const bank::Reading &reading = preview->reading();
    QCOMPARE(reading.questions.size(), 1);
    QVERIFY(reading.problems.size() >= 2);
    QTRY_COMPARE(
        events.announced().filter(u"Прочитан"_qs),
        QStringList{u"Прочитан 1 вопрос, проблем: "_qs + QString::number(reading.problems.size())});

    // Each problem is the list's focused item as the focus reaches it, read whole: the first as
    // the list takes the focus.
    QListWidget *problems = preview->problemsView();
    QVERIFY(problems);
    QCOMPARE(problems->accessibleName(), u"Проблемы"_qs);
    // With no score to fill in, the problems are the first thing the focus reaches.
    QTRY_COMPARE(QApplication::focusWidget(), problems);
    QTest::qWait(20);
    for (qsizetype i = 0; i < reading.problems.size(); ++i) {
        if (i > 0) {
            events.clear();
            press(Qt::Key_Down);
        }
        // The item with the focus, told after the list is: what a screen reader says last.
        QList<AccessEvent> told;
        for (const AccessEvent &event : events.of(QAccessible::Focus))
            if (event.object == problems && event.child < 0)
                told.clear();
            else if (event.object == problems)
                told << event;
        QVERIFY(!told.isEmpty());
        QCOMPARE(told.last().name, ImportPreview::problemText(reading.problems[i]));
        QVERIFY(told.last().name.startsWith(u"Строка "_qs));
    }
}

void TestAccessBank::progressIsToldNowAndThen()
{
    QByteArray many;
    for (int i = 1; i <= 40; ++i)
        many += "// score: 1\nВопрос " + QByteArray::number(i) + "? {=да}\n\n";
    ImportPreview *preview = openPreview(many);
    QVERIFY(preview);
    ImportProgress::sayEveryMs = 60000; // told by the tenth alone
    AccessEvents events;
    QElapsedTimer took;
    took.start();
    preview->actionButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(store.texts("drobi").size(), 40, 20000);
    QTRY_VERIFY(events.announced().contains(u"Добавлено 40 вопросов в тест «Дроби»"_qs));

    // The notice's count, which a screen reader follows, changed twice a second at most, not
    // once per question.
    QStringList changes;
    for (const AccessEvent &event : events.of(QAccessible::NameChanged))
        if (event.role == QAccessible::Notification &&
            event.name.contains(QRegularExpression(u"^Добавлено \\d+ из 40$"_qs)) &&
            (changes.isEmpty() || changes.last() != event.name)) // a change may come twice
            changes << event.name;
    // The first count as the notice appears, the next at once, then one every showEveryMs.
    QVERIFY2(changes.size() <= took.elapsed() / ImportProgress::showEveryMs + 3,
             qPrintable(changes.join(u", "_qs) + u" in "_qs + QString::number(took.elapsed())));

    // The counts told before the end (the notice's first, 0, among them), each a tenth further
    // at least: some, never all.
    const QStringList said =
        events.announced().filter(QRegularExpression(u"^Добавлено \\d+ из 40$"_qs));
    QVERIFY2(!said.isEmpty() && said.size() <= 10, qPrintable(said.join(u'\n')));
    int last = -4;
    for (const QString &text : said) {
        const int stored = text.section(u' ', 1, 1).toInt();
        QVERIFY2(stored >= last + 4, qPrintable(said.join(u'\n')));
        last = stored;
    }
}

void TestAccessBank::focusGoesToThePageAfterADialog_data()
{
    QTest::addColumn<bool>("import");
    QTest::addColumn<QString>("typed"); // into the dialog's file name; empty: Escape
    QTest::addColumn<bool>("preview");  // the page shown after it
    QTest::newRow("import: a typed path, Return") << true << u"вопросы.gift"_qs << true;
    QTest::newRow("import: Escape") << true << QString() << false;
    QTest::newRow("export: a typed name, Return") << false << u"сохранённые.gift"_qs << false;
    QTest::newRow("export: Escape") << false << QString() << false;
}

void TestAccessBank::focusGoesToThePageAfterADialog()
{
    QFETCH(bool, import);
    QFETCH(QString, typed);
    QFETCH(bool, preview);
    MyApp &app = openApp(app_, *f.logic, QSize(960, 720));
    app.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&app));
    store.questions["drobi"] = QJsonDocument::fromJson(R"([{"question":"Сколько будет 2+2?",
        "answers":"","correctAnswer":"4","comparable":"","comparableTo":"","score":"1",
        "type":"wr"}])")
                                   .array();
    f.logic->setCurrentTestData("drobi", u"Дроби"_qs);
    auto *page = new TestQuestions(app);
    app.push(page);
    f.logic->getFullTestData("drobi", page, nullptr);
    QTRY_VERIFY(!page->listView()->isLoading());
    QFile file(dir.filePath(u"вопросы.gift"_qs));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("// score: 1\nСколько будет 3+3? {=6}\n");
    file.close();
    // Qt's own dialog, as where the desktop offers none: the one a test can drive.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    if (import)
        page->importQuestions();
    else
        page->exportQuestions();
    QTRY_VERIFY(qobject_cast<QFileDialog *>(QApplication::activeModalWidget()));
    const QPointer<QFileDialog> dialog =
        qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
    dialog->setDirectory(dir.path());
    QTRY_VERIFY(QApplication::focusWidget() && dialog->isAncestorOf(QApplication::focusWidget()));
    if (typed.isEmpty()) {
        press(Qt::Key_Escape);
    } else {
        auto *name = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(name);
        name->selectAll();
        type(dir.filePath(typed));
        press(Qt::Key_Return);
    }
    QTRY_VERIFY(!dialog || !dialog->isVisible());
    if (preview)
        QTRY_VERIFY(topAs<ImportPreview>(app));
    QTest::qWait(100);
    QWidget *shown = app.top();
    QVERIFY(preview ? qobject_cast<ImportPreview *>(shown) != nullptr : shown == page);
    // Keys reach the page again: the window is active and a widget of the page has the focus.
    QTRY_VERIFY(QApplication::activeWindow() == &app);
    QWidget *focus = QApplication::focusWidget();
    QVERIFY2(focus && shown->isAncestorOf(focus),
             focus ? focus->metaObject()->className() : "no widget has the focus");
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, false);
}

QTEST_MAIN(TestAccessBank)
#include "tst_access_bank.moc"
