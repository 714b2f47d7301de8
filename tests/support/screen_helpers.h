// For tests that drive the client's window and read its screens. Their targets link
// testadmin_screens.
#pragma once

#include "kit/form_row.h"
#include "kit/my_app.h"
#include "screens/add_question.h"
#include "screens/home_page.h"
#include "screens/list/loading_list.h"
#include "screens/widgets.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QMap>
#include <QSize>
#include <QStringList>
#include <QTest>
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

// What a card paints, one entry per text.
inline QStringList textsOf(const Card &card)
{
    return card.shownTexts();
}

// A click on the card of `row`, `at` from its top left corner (its middle by default).
inline void tapCard(CardList *list, int row, QPoint at = {-1, -1})
{
    const QRect card = list->cardRect(row);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      at.x() < 0 ? card.center() : card.topLeft() + at);
}

// A click on the delete button of the card of `row`.
inline void tapDelete(CardList *list, int row)
{
    tapCard(list, row, list->cardAt(row).deleteButton.center());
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

// A key pressed as a user presses it: to the widget with the focus.
inline void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key(key), modifiers);
}

// Text typed, Cyrillic included, into the widget with the focus.
inline void type(const QString &text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(QApplication::focusWidget(), &press);
        QApplication::sendEvent(QApplication::focusWidget(), &release);
    }
}

// With TESTADMIN_SCREENSHOTS=<folder> set, saves what `window` shows there as <name>.png.
inline void screenshot(QWidget *window, const QString &name)
{
    const QString folder = qEnvironmentVariable("TESTADMIN_SCREENSHOTS");
    if (folder.isEmpty() || !window)
        return;
    QDir().mkpath(folder);
    QTest::qWait(50);
    window->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}
