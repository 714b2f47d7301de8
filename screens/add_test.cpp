#include "screens/add_test.h"

#include "core/bloc.h"
#include "screens/tests_page.h"

#include <QScrollArea>
#include <QVBoxLayout>

AddTest::AddTest(MyApp &app)
    : ScreenFrame(app, QStringLiteral("Добавить тест")), appLogic(app.appLogic())
{
    setBackArrow();
    setActionButton(QStringLiteral("ОК"), QColor(0x4C, 0xAF, 0x50), [this] { submit(); });

    auto *form = new QWidget;
    auto *rows = new QVBoxLayout(form);
    rows->setContentsMargins(0, 8, 0, 80);
    rows->setSpacing(0);
    testNameField = new FormRow(QStringLiteral("Название теста"));
    tableNameField = new FormRow(QStringLiteral("id теста"));
    authorField = new FormRow(QStringLiteral("Автор"));
    score2Field = new FormRow(QStringLiteral("Баллов на двойку"));
    score3Field = new FormRow(QStringLiteral("Баллов на тройку"));
    score4Field = new FormRow(QStringLiteral("Баллов на четверку"));
    score5Field = new FormRow(QStringLiteral("Баллов на пятерку"));
    classField = new FormRow(QStringLiteral("Класс"));
    for (FormRow *row : {testNameField, tableNameField, authorField, score2Field, score3Field,
                         score4Field, score5Field, classField})
        rows->addWidget(row);
    rows->addStretch();

    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(form);
    scroll->setWidgetResizable(true);
    setBody(scroll);
}

void AddTest::submit()
{
    // The class is sent as typed; everything else in small letters.
    appLogic.postTest(authorField->text().toLower(), classField->text(),
                      score2Field->text().toLower(), score3Field->text().toLower(),
                      score4Field->text().toLower(), score5Field->text().toLower(),
                      tableNameField->text().toLower(), testNameField->text().toLower());
    app().replaceTop(new TestsPage(app()));
}
