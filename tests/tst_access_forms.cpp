// The two forms as a screen reader sees them, through Qt's accessibility: every input named and
// labelled by its row's label, and a failed "ОК" tied to its fields (the focus on the first to
// fill in, each one's message as its description, the count said aloud).
#include "access_events.h"
#include "client_fixture.h"
#include "screen_helpers.h"
#include "screens/add_question.h"
#include "screens/add_test.h"
#include "screens/tests_page.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

// The row of `form` whose label says `label`.
FormRow *rowOf(const QWidget *form, const QString &label)
{
    for (FormRow *row : form->findChildren<FormRow *>())
        if (row->labelText() == label)
            return row;
    return nullptr;
}

// The objects that stand in `relation` to `object`, as its interface gives them.
QList<QObject *> related(QObject *object, QAccessible::Relation relation)
{
    QList<QObject *> objects;
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(object);
    if (iface)
        for (const auto &[other, how] : iface->relations(relation))
            if (how & relation)
                objects << other->object();
    return objects;
}

// The labels of the rows of the add-question form in its order, and their messages.
const QStringList questionLabels = {u"Вопрос"_qs,       u"Варианты ответа"_qs, u"Верный ответ"_qs,
                                    u"Сопоставимое"_qs, u"Сопоставляемое"_qs,  u"Баллы"_qs};

} // namespace

class TestAccessForms : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void inputsAreNamedByTheirLabels_data();
    void inputsAreNamedByTheirLabels();
    void typeDropDownKeepsItsName();
    void failedOkIsTiedToItsFields_data();
    void failedOkIsTiedToItsFields();
    void aFixedFieldIsNoLongerInvalid();
    void tabToAnEmptyFieldTellsOfTheFocusFirst_data();
    void tabToAnEmptyFieldTellsOfTheFocusFirst();
    void filledFormIsSaidOnceItHasTheFocus_data();
    void filledFormIsSaidOnceItHasTheFocus();

private:
    // Opens the window, active, with `form` pushed over the start screen.
    template <typename Form> Form *open();

    ClientFixture f;
    std::unique_ptr<MyApp> app_;
    std::unique_ptr<AccessEvents> events_;
    bool refusePosts_ = false; // postTest and postQuestion fail (500)
};

void TestAccessForms::initTestCase()
{
    QVERIFY(TestPki::instance().ok());
}

void TestAccessForms::init()
{
    QVERIFY(f.start());
    refusePosts_ = false;
    f.server->setHandler([this](const FixtureRequest &request) {
        if (refusePosts_ && request.path.startsWith("/post"))
            return FixtureResponse::json(R"({"error":"busy"})", 500);
        if (request.path == "/getGrades.php" || request.path == "/get_top_data.php" ||
            request.path == "/getFullTestData.php")
            return FixtureResponse::json("[]");
        return FixtureResponse::json(R"({"ok":true})");
    });
    f.logic->setCurrentTestData("drobi");
    events_ = std::make_unique<AccessEvents>();
}

void TestAccessForms::cleanup()
{
    app_.reset();
    events_.reset();
    f.stop();
}

template <typename Form> Form *TestAccessForms::open()
{
    MyApp &app = openApp(app_, *f.logic, QSize(960, 720));
    app.activateWindow();
    if (!QTest::qWaitForWindowActive(&app))
        qWarning("the window did not become active");
    app.push(new Form(app));
    events_->clear();
    return topAs<Form>(app);
}

// Each input's name is its row's label, and the label is its label (a screen reader reads the
// relation both ways), the drop-down included.
void TestAccessForms::inputsAreNamedByTheirLabels_data()
{
    QTest::addColumn<bool>("question"); // the add-question form, or else the add-test form
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("role");
    const int text = QAccessible::EditableText;
    for (const QString &label : questionLabels)
        QTest::addRow("question: %s", qPrintable(label)) << true << label << text;
    QTest::newRow("question: type") << true << u"Тип вопроса"_qs << int(QAccessible::ComboBox);
    for (const QString &label :
         {u"Название теста"_qs, u"id теста"_qs, u"Автор"_qs, u"Баллов на двойку"_qs,
          u"Баллов на тройку"_qs, u"Баллов на четверку"_qs, u"Баллов на пятерку"_qs, u"Класс"_qs})
        QTest::addRow("test: %s", qPrintable(label)) << false << label << text;
}

void TestAccessForms::inputsAreNamedByTheirLabels()
{
    QFETCH(bool, question);
    QFETCH(QString, label);
    QFETCH(int, role);
    QWidget *form = question ? static_cast<QWidget *>(open<AddQuestion>()) : open<AddTest>();
    FormRow *row = rowOf(form, label);
    QVERIFY(row);
    QWidget *input = row->input();
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(input);
    QVERIFY(iface);
    QCOMPARE(int(iface->role()), role);
    QCOMPARE(iface->text(QAccessible::Name), label);
    QVERIFY(iface->text(QAccessible::Description).isEmpty());

    const QList<QObject *> labels = related(input, QAccessible::Label);
    QCOMPARE(labels.size(), 1);
    auto *labelWidget = qobject_cast<QLabel *>(labels.first());
    QVERIFY(labelWidget);
    QCOMPARE(labelWidget->text(), label);
    QCOMPARE(related(labelWidget, QAccessible::Labelled), QList<QObject *>{input});
}

// The drop-down's name is its label whatever is chosen; the item chosen is its value, and its
// change is sent with the name unchanged.
void TestAccessForms::typeDropDownKeepsItsName()
{
    auto *form = open<AddQuestion>();
    QComboBox *box = form->typeBox();
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(box);
    QVERIFY(iface);
    QCOMPARE(iface->text(QAccessible::Name), u"Тип вопроса"_qs);
    QCOMPARE(iface->text(QAccessible::Value), u"Произвольный ответ"_qs);
    QVERIFY(iface->state().collapsed && !iface->state().expanded);
    // The same as its text, which is what Orca reads a combo box's value from.
    QAccessibleTextInterface *text = iface->textInterface();
    QVERIFY(text);
    QCOMPARE(text->text(0, text->characterCount()), u"Произвольный ответ"_qs);
    // Its list is its child, with the three types.
    QCOMPARE(iface->childCount(), 1);
    QAccessibleInterface *list = iface->child(0);
    QVERIFY(list);
    QCOMPARE(list->object(), box->view());
    QCOMPARE(iface->indexOfChild(list), 0);

    box->setFocus();
    press(Qt::Key_Down);
    QCOMPARE(form->typeLabel(), u"Выбор ответа"_qs);
    QCOMPARE(iface->text(QAccessible::Name), u"Тип вопроса"_qs);
    QCOMPARE(iface->text(QAccessible::Value), u"Выбор ответа"_qs);
    QCOMPARE(text->text(0, text->characterCount()), u"Выбор ответа"_qs);
    const QList<AccessEvent> changes = events_->of(QAccessible::ValueChanged);
    QVERIFY(!changes.isEmpty());
    QCOMPARE(changes.last().object, box);
    QCOMPARE(changes.last().name, u"Тип вопроса"_qs);
    // Qt tells the change as a name that stays the same: what is chosen is said.
    QTRY_COMPARE(events_->announced(), QStringList{u"Выбор ответа"_qs});

    // Its action opens the list and closes it again.
    QVERIFY(iface->actionInterface());
    QVERIFY(iface->actionInterface()->actionNames().contains(
        QAccessibleActionInterface::showMenuAction()));
    iface->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
    QTRY_VERIFY(box->view()->isVisible());
    QVERIFY(iface->state().expanded);
    iface->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
    QTRY_VERIFY(!box->view()->isVisible());
}

// After "ОК": the focus on the first field to fill in, every such field with its message as its
// description (and the change sent), every other without one, and the count said once.
void TestAccessForms::failedOkIsTiedToItsFields_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QStringList>("filled");  // labels of the fields given text
    QTest::addColumn<QStringList>("invalid"); // labels of the fields to fill in, in order
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("free answer, empty")
        << 0 << QStringList{} << QStringList{u"Вопрос"_qs, u"Верный ответ"_qs, u"Баллы"_qs}
        << QStringList{u"Введите вопрос"_qs, u"Введите верный ответ"_qs, u"Введите балл"_qs};
    QTest::newRow("choice, empty")
        << 1 << QStringList{}
        << QStringList{u"Вопрос"_qs, u"Варианты ответа"_qs, u"Верный ответ"_qs, u"Баллы"_qs}
        << QStringList{u"Введите вопрос"_qs, u"Введите варианты ответа"_qs,
                       u"Введите верный ответ"_qs, u"Введите балл"_qs};
    QTest::newRow("matching, empty")
        << 2 << QStringList{}
        << QStringList{u"Вопрос"_qs, u"Сопоставимое"_qs, u"Сопоставляемое"_qs, u"Баллы"_qs}
        << QStringList{u"Введите вопрос"_qs, u"Введите сопоставимое"_qs,
                       u"Введите сопоставляемое"_qs, u"Введите балл"_qs};
    QTest::newRow("question filled: the focus goes further down")
        << 1 << QStringList{u"Вопрос"_qs, u"Верный ответ"_qs}
        << QStringList{u"Варианты ответа"_qs, u"Баллы"_qs}
        << QStringList{u"Введите варианты ответа"_qs, u"Введите балл"_qs};
    QTest::newRow("all filled: sent, nothing said")
        << 0 << QStringList{u"Вопрос"_qs, u"Верный ответ"_qs, u"Баллы"_qs} << QStringList{}
        << QStringList{};
}

void TestAccessForms::failedOkIsTiedToItsFields()
{
    QFETCH(int, type);
    QFETCH(QStringList, filled);
    QFETCH(QStringList, invalid);
    QFETCH(QStringList, messages);
    auto *form = open<AddQuestion>();
    form->typeBox()->setCurrentIndex(type);
    for (const QString &label : filled)
        rowOf(form, label)->lineEdit()->setText(" ");
    events_->clear();
    press(Qt::Key_Return); // in the first input, which has the focus as the form opens

    if (invalid.isEmpty()) {
        QVERIFY(topAs<AddQuestion>(*app_) == nullptr);
        QCOMPARE(events_->announced(), QStringList{});
        QCOMPARE(events_->of(QAccessible::DescriptionChanged).size(), 0);
        return;
    }
    QCOMPARE(topAs<AddQuestion>(*app_), form);
    QWidget *first = rowOf(form, invalid.first())->input();
    QCOMPARE(QApplication::focusWidget(), first);
    QCOMPARE(events_->announced(), QStringList{u"Не заполнено полей: %1"_qs.arg(invalid.size())});

    QStringList described; // the fields whose description changed, with what it became
    for (const AccessEvent &event : events_->of(QAccessible::DescriptionChanged))
        described << event.name + u": "_qs + event.description;
    QStringList expected;
    for (qsizetype i = 0; i < invalid.size(); ++i)
        expected << invalid[i] + u": "_qs + messages[i];
    QCOMPARE(described, expected);

    for (const QString &label : questionLabels) {
        FormRow *row = rowOf(form, label);
        const qsizetype at = invalid.indexOf(label);
        QCOMPARE(row->isInvalid(), at >= 0);
        QCOMPARE(
            QAccessible::queryAccessibleInterface(row->input())->text(QAccessible::Description),
            at >= 0 ? messages[at] : QString());
    }
    // The focus came after the descriptions: a screen reader says the field with its message.
    // Where it was in that field already, it stays.
    const QList<AccessEvent> focus = events_->of(QAccessible::Focus);
    if (first == rowOf(form, u"Вопрос"_qs)->input()) {
        QCOMPARE(focus.size(), 0);
    } else {
        QVERIFY(!focus.isEmpty());
        for (const AccessEvent &event : focus)
            QCOMPARE(event.object, first);
        QCOMPARE(focus.first().description, messages.first());
    }
}

// Filled in, a field is no longer invalid to a screen reader (the message shown stays until the
// next "ОК"); the next "ОК" counts only what is still empty.
void TestAccessForms::aFixedFieldIsNoLongerInvalid()
{
    auto *form = open<AddQuestion>();
    form->actionButton()->click();
    QCOMPARE(events_->announced(), QStringList{u"Не заполнено полей: 3"_qs});
    FormRow *question = form->questionField;
    QCOMPARE(QApplication::focusWidget(), question->input());
    events_->clear();

    type(u"Сколько?"_qs);
    QVERIFY(!question->isInvalid());
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(question->input());
    QVERIFY(iface->text(QAccessible::Description).isEmpty());
    const QList<AccessEvent> changes = events_->of(QAccessible::DescriptionChanged);
    QCOMPARE(changes.size(), 1); // once, not at every letter
    QCOMPARE(changes.first().object, question->input());
    QCOMPARE(changes.first().description, QString());
    QCOMPARE(question->errorText(), u"Введите вопрос"_qs);
    QVERIFY(form->correctAnswerField->isInvalid() && form->scoreField->isInvalid());
    // Emptied again, it waits for the next "ОК" to be invalid again.
    question->lineEdit()->clear();
    QVERIFY(!question->isInvalid());

    question->lineEdit()->setText(u"Сколько?"_qs);
    events_->clear();
    form->actionButton()->click();
    QCOMPARE(events_->announced(), QStringList{u"Не заполнено полей: 2"_qs});
    QCOMPARE(QApplication::focusWidget(), form->correctAnswerField->input());
    QVERIFY(question->errorText().isEmpty());
    // Still invalid, still described: nothing is sent again for them.
    QCOMPARE(events_->of(QAccessible::DescriptionChanged).size(), 0);
    QCOMPARE(QAccessible::queryAccessibleInterface(form->scoreField->input())
                 ->text(QAccessible::Description),
             u"Введите балл"_qs);
}

// Reached with Tab or Shift+Tab, an empty field is told of as focused before anything else of it:
// told of a caret or a selection first, Orca 43 moves there silently. A field that holds text is
// still selected whole as Tab reaches it.
void TestAccessForms::tabToAnEmptyFieldTellsOfTheFocusFirst_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("text"); // what the field holds
    QTest::newRow("Tab, empty") << int(Qt::Key_Tab) << QString();
    QTest::newRow("Shift+Tab, empty") << int(Qt::Key_Backtab) << QString();
    QTest::newRow("Tab, filled") << int(Qt::Key_Tab) << u"Москва"_qs;
}

void TestAccessForms::tabToAnEmptyFieldTellsOfTheFocusFirst()
{
    QFETCH(int, key);
    QFETCH(QString, text);
    auto *form = open<AddQuestion>();
    FormRow *row = form->correctAnswerField;
    row->lineEdit()->setText(text);
    (key == Qt::Key_Tab ? static_cast<QWidget *>(form->typeBox()) : form->scoreField->input())
        ->setFocus();
    events_->clear();
    press(key);
    QCOMPARE(QApplication::focusWidget(), row->input());
    QCOMPARE(row->lineEdit()->selectedText(), text);
    QList<QAccessible::Event> told;
    for (const AccessEvent &event : events_->all())
        if (event.object == row->input())
            told << event.type;
    QVERIFY(!told.isEmpty());
    if (text.isEmpty())
        QCOMPARE(told.first(), QAccessible::Focus);
}

void TestAccessForms::filledFormIsSaidOnceItHasTheFocus_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("said");
    QTest::newRow("copy of a test") << "copy" << u"Копировать тест. Название теста: Дроби"_qs;
    QTest::newRow("«Изменить» of a test") << "test" << u"Добавить тест. Название теста: дроби"_qs;
    QTest::newRow("«Изменить» of a question")
        << "question" << u"Добавить вопрос. Вопрос: Сколько будет 2+2?"_qs;
}

// A form opened filled says its title and its first input with its value once the input has
// the focus: filled before, it has a screen reader take the input for the focus without a word.
void TestAccessForms::filledFormIsSaidOnceItHasTheFocus()
{
    QFETCH(QString, how);
    QFETCH(QString, said);
    MyApp &app = openApp(app_, *f.logic, QSize(960, 720));
    app.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&app));
    if (how == "copy") {
        events_->clear();
        app.push(new AddTest(app, u"drobi"_qs,
                             TestDraft{.testName = u"Дроби"_qs,
                                       .tableName = u"drobi_2"_qs,
                                       .author = {},
                                       .score2 = {},
                                       .score3 = {},
                                       .score4 = {},
                                       .score5 = {},
                                       .klass = {}}));
    } else {
        // A send that fails offers «Изменить», which opens the form filled with what was sent.
        refusePosts_ = true;
        if (how == "test") {
            AddTest::offerEditing(app);
            auto *form = new AddTest(app);
            app.push(form);
            form->testNameField->lineEdit()->setText(u"Дроби"_qs);
            form->tableNameField->lineEdit()->setText(u"drobi"_qs);
            form->submit();
        } else {
            AddQuestion::offerEditing(app);
            auto *form = new AddQuestion(app);
            app.push(form);
            form->questionField->lineEdit()->setText(u"Сколько будет 2+2?"_qs);
            form->correctAnswerField->lineEdit()->setText(u"4"_qs);
            form->scoreField->lineEdit()->setText(u"1"_qs);
            form->submit();
        }
        QWidget *edit = nullptr;
        QTRY_VERIFY([&] {
            for (QWidget *button : app.noticeButtons())
                if (auto *push = qobject_cast<QPushButton *>(button);
                    push && push->text() == u"Изменить"_qs)
                    edit = push;
            return edit != nullptr;
        }());
        QTest::qWait(50);
        events_->clear();
        static_cast<QPushButton *>(edit)->click();
    }
    QTRY_VERIFY(!events_->announced().filter(u". "_qs).isEmpty());
    QTest::qWait(50);
    QCOMPARE(events_->announced().filter(u". "_qs), QStringList{said});
    // Said after the focus reached the input.
    QWidget *focus = QApplication::focusWidget();
    QVERIFY(focus && app.top()->isAncestorOf(focus));
    const QList<AccessEvent> &all = events_->all();
    qsizetype focused = -1, told = -1;
    for (qsizetype i = 0; i < all.size(); ++i) {
        if (all[i].type == QAccessible::Focus && all[i].object == focus)
            focused = i;
        if (all[i].type == QAccessible::ObjectShow && all[i].name == said)
            told = i;
    }
    QVERIFY(focused >= 0);
    QVERIFY(told > focused);
}

QTEST_MAIN(TestAccessForms)
#include "tst_access_forms.moc"
