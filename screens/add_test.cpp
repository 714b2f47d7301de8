#include "screens/add_test.h"

#include "core/bloc.h"
#include "core/question_import.h"
#include "kit/announce.h"
#include "screens/import_progress.h"
#include "screens/tests_page.h"

#include <memory>
#include <utility>

AddTest::AddTest(MyApp &app, const QString &fromTable, const TestDraft &values) : AddTest(app)
{
    titleLabel()->setText(QStringLiteral("Копировать тест"));
    fromTable_ = fromTable;
    fill(values.fields());
    announceFilledForm(this, titleLabel()->text());
}

AddTest::AddTest(MyApp &app)
    : ScreenFrame(app, QStringLiteral("Добавить тест")), appLogic(app.appLogic())
{
    setBackArrow();
    setForm(FormRow::makeRows({{QStringLiteral("Название теста"), &testNameField},
                               {QStringLiteral("id теста"), &tableNameField},
                               {QStringLiteral("Автор"), &authorField},
                               {QStringLiteral("Баллов на двойку"), &score2Field},
                               {QStringLiteral("Баллов на тройку"), &score3Field},
                               {QStringLiteral("Баллов на четверку"), &score4Field},
                               {QStringLiteral("Баллов на пятерку"), &score5Field},
                               {QStringLiteral("Класс"), &classField}}),
            0, [this] { submit(); });
}

void AddTest::submit()
{
    // A test without an id cannot be opened; one with an id another test has would overwrite it
    // or be refused.
    const QString id = tableNameField->text().toLower();
    if (!tableNameField->validate(QStringLiteral("Введите id теста")) ||
        !tableNameField->check(!takenIds_.contains(id),
                               QStringLiteral("Тест с таким id уже есть"))) {
        QWidget *input = tableNameField->input();
        // Taken there, a screen reader says the field with its message; already there, the
        // message alone.
        if (input->hasFocus())
            announce(this, tableNameField->errorText());
        else
            input->setFocus(Qt::OtherFocusReason);
        return;
    }
    // The new tests screen shows at once, but asks for the tests only when the new one's reply
    // is in: asked before, the list could come without it.
    auto *tests = new TestsPage(app(), TestsPage::Fetch::Later);
    // The class is sent as typed; everything else in small letters.
    const TestDraft draft{.testName = testNameField->text().toLower(),
                          .tableName = id,
                          .author = authorField->text().toLower(),
                          .score2 = score2Field->text().toLower(),
                          .score3 = score3Field->text().toLower(),
                          .score4 = score4Field->text().toLower(),
                          .score5 = score5Field->text().toLower(),
                          .klass = classField->text()};
    if (fromTable_.isEmpty()) {
        // The list read after the send comes to every tests screen; without one, it asks.
        appLogic.postTest(draft, tests, [tests](bool listed) {
            if (!listed)
                tests->fetch();
        });
    } else {
        // The import posts the test first; whatever it does next, the test's reply is in.
        auto *import = new QuestionImport(appLogic, fromTable_, draft);
        const auto fetchOnce = [tests, fetched = std::make_shared<bool>(false)] {
            if (!std::exchange(*fetched, true))
                tests->fetch();
        };
        connect(import, &QuestionImport::progressed, tests, fetchOnce);
        connect(import, &QuestionImport::finished, tests, fetchOnce);
        connect(import, &QuestionImport::stopped, tests, fetchOnce);
        connect(import, &QuestionImport::failed, tests, fetchOnce);
        const QString name = testNameField->text().trimmed();
        ImportProgress::start(app(), import, name.isEmpty() ? draft.tableName : name);
    }
    finishSubmit();
    app().replaceTop(tests);
}

void AddTest::fill(const AppLogic::Sent &sent)
{
    fill(sent.fields);
}

void AddTest::fill(const wire::FormFields &fields)
{
    const QList<std::pair<const char *, FormRow *>> rows = {
        {"testName", testNameField}, {"tableName", tableNameField}, {"author", authorField},
        {"score2", score2Field},     {"score3", score3Field},       {"score4", score4Field},
        {"score5", score5Field},     {"class", classField}};
    for (const auto &[name, row] : rows)
        for (const auto &[field, text] : fields)
            if (field == QLatin1StringView(name))
                row->lineEdit()->setText(text);
}

void AddTest::offerEditing(MyApp &app, std::function<QSet<QString>()> takenIds)
{
    app.setEditor(AppLogic::Operation::PostTest, [&app, takenIds](const AppLogic::Sent &sent) {
        auto *form = new AddTest(app);
        if (takenIds)
            form->setTakenIds(takenIds());
        form->fill(sent);
        app.push(form);
        announceFilledForm(form, form->titleLabel()->text());
    });
}
