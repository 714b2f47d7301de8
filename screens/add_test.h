// The form that describes a new test and sends it; a fresh tests screen takes its place. As a
// copy of a test it opens filled with that test's values and a new id, and sends the test and
// then the questions of the test it copies.
#pragma once

#include "core/data.h"
#include "kit/form_row.h"
#include "kit/screen_frame.h"

#include <QSet>
#include <functional>

class AppLogic;

class AddTest : public ScreenFrame
{
    Q_OBJECT
public:
    explicit AddTest(MyApp &app);
    // A copy of test `fromTable`: the form filled with `values`, «Копировать тест».
    AddTest(MyApp &app, const QString &fromTable, const TestDraft &values);

    FormRow *testNameField;
    FormRow *tableNameField;
    FormRow *authorField;
    FormRow *score2Field;
    FormRow *score3Field;
    FormRow *score4Field;
    FormRow *score5Field;
    FormRow *classField;

    // Checks the id, which must be given and not one of the tests the form was told of (the
    // other fields are not checked); then sends the test and opens a new tests screen in the
    // form's place. A copy then sends the questions of the test it copies, with their progress
    // in a notice.
    void submit();
    // The ids of the tests there are, in small letters, as the id is sent: the form refuses them.
    void setTakenIds(QSet<QString> ids) { takenIds_ = std::move(ids); }
    // The test the form copies; empty for a new one.
    const QString &copiedTable() const { return fromTable_; }

    // Fills the form with the values of a test send that failed, as they were sent: all but
    // the class in small letters, as the form sent them.
    void fill(const AppLogic::Sent &sent);
    // The same with postTest's form fields, under their names.
    void fill(const wire::FormFields &fields);
    // Lets a failed test send of `app` open this form again, filled, refusing the ids
    // `takenIds` gives at the time.
    static void offerEditing(MyApp &app, std::function<QSet<QString>()> takenIds = {});

private:
    AppLogic &appLogic;
    QString fromTable_;
    QSet<QString> takenIds_;
};
