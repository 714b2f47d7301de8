// The form that describes a new test and sends it; a fresh tests screen takes its place.
#pragma once

#include "kit/form_row.h"
#include "kit/screen_frame.h"

class AppLogic;

class AddTest : public ScreenFrame
{
    Q_OBJECT
public:
    explicit AddTest(MyApp &app);

    FormRow *testNameField;
    FormRow *tableNameField;
    FormRow *authorField;
    FormRow *score2Field;
    FormRow *score3Field;
    FormRow *score4Field;
    FormRow *score5Field;
    FormRow *classField;

    // Sends the test, without validation, and opens a new tests screen in the form's place.
    void submit();

    // Fills the form with the values of a test send that failed, as they were sent: all but
    // the class in small letters, as the form sent them.
    void fill(const AppLogic::Sent &sent);
    // Lets a failed test send of `app` open this form again, filled.
    static void offerEditing(MyApp &app);

private:
    AppLogic &appLogic;
};
