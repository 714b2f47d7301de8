// The form that writes one new question for the selected test. The rows shown depend on the
// question type; inputs keep their text while their row is hidden.
#pragma once

#include "kit/form_row.h"
#include "kit/screen_frame.h"

#include <optional>

class AppLogic;
class QComboBox;

class AddQuestion : public ScreenFrame
{
    Q_OBJECT
public:
    explicit AddQuestion(MyApp &app);

    // The type drop-down's labels and the codes they stand for, in the drop-down's order.
    static const QStringList &typeLabels();
    static QString typeCodeOf(const QString &label);

    FormRow *questionField;
    FormRow *answersField;
    FormRow *correctAnswerField;
    FormRow *comparableField;
    FormRow *comparableToField;
    FormRow *scoreField;
    QComboBox *typeBox() const { return typeBox_; }
    QString typeLabel() const { return typeLabel_; }
    QString typeCode() const { return typeCode_; }

    // Validates the rows shown and, when they pass, sends the question and closes the form.
    void submit();

    // Fills the form with the values of a question send that failed; it is then sent to that
    // send's test, whatever test is selected. The values are as they were sent: the lists and
    // the score in small letters, as the form sent them.
    void fill(const AppLogic::Sent &sent);
    // Lets a failed question send of `app` open this form again, filled.
    static void offerEditing(MyApp &app);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void setType(const QString &label);

    AppLogic &appLogic;
    QComboBox *typeBox_;
    QString typeLabel_;
    QString typeCode_;
    std::optional<QString> tableName_; // the test sent to, when not the selected one
};
