// The form that describes a new test and sends it; a fresh tests screen takes its place.
#pragma once

#include "core/shell.h"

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

private:
    AppLogic &appLogic;
};
