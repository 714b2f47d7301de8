// For tests that drive the client's window and read its screens. Their targets link
// testadmin_screens.
#pragma once

#include "core/shell.h"
#include "screens/add_question.h"
#include "screens/home_page.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMap>
#include <QSize>
#include <QStringList>
#include <memory>

// The texts of the labels in `widget` that are not hidden and not empty, in the order made.
inline QStringList textsOf(const QWidget *widget)
{
    QStringList texts;
    for (const QLabel *label : widget->findChildren<QLabel *>())
        if (!label->isHidden() && !label->text().isEmpty())
            texts << label->text();
    return texts;
}

// The page on top of the window's stack as a `Page`, or null; the pages closed before are
// deleted first.
template <typename Page> Page *topAs(const MyApp &app)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return qobject_cast<Page *>(app.top());
}

// Makes `app` a window on `logic` of `size`, with the start screen on its stack, and shows it.
inline MyApp &openApp(std::unique_ptr<MyApp> &app, AppLogic &logic,
                      const QSize &size = QSize(1000, 700))
{
    app = std::make_unique<MyApp>(logic);
    app->resize(size);
    app->push(new HomePage(*app));
    app->show();
    return *app;
}

// The same, returning the start screen.
inline HomePage *openHome(std::unique_ptr<MyApp> &app, AppLogic &logic,
                          const QSize &size = QSize(1000, 700))
{
    return qobject_cast<HomePage *>(openApp(app, logic, size).top());
}

// The rows of the add-question form by the name of the field each fills.
inline QMap<QString, FormRow *> rowsOf(const AddQuestion &form)
{
    return {{"question", form.questionField},           {"answers", form.answersField},
            {"correctAnswer", form.correctAnswerField}, {"comparable", form.comparableField},
            {"comparableTo", form.comparableToField},   {"score", form.scoreField}};
}
