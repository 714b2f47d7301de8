// Status changes said aloud by a screen reader, without taking the focus: a list that loaded or
// failed, the count of what a search shows, a form's errors. The window kit's notices are said
// the same way when they appear.
//
// What reaches a screen reader on Linux is what Qt's AT-SPI bridge forwards: a widget shown, a
// name or description changed, the focus, a state among a few (checked, focused, enabled),
// text and value changes; QAccessible::Alert is dropped. Orca speaks, for an object that does
// not have the focus, only a notification that is shown (inside a status bar, without the word
// "notification"). So a status change is a notification shown, and a notice is one.
#pragma once

#include <QAccessible>

class QString;
class QWidget;

// Has a screen reader say `text` once. `from` is any widget of the window the text is about.
// Nothing is said while the window is not shown.
void announce(QWidget *from, const QString &text);

// A moment after this call (the page on the window's stack by then, the focus in it): has a screen
// reader say `title` and the input with the focus, with its value («Копировать тест. Название
// теста: Дроби»). For a form opened filled: its values are set before its input has the focus,
// and Orca takes the input for the focus silently then, saying nothing of the form.
void announceFilledForm(QWidget *page, const QString &title);

// Has `widget` exposed with `role`, instead of the one Qt gives its class (a QFrame is a window's
// "frame" to a screen reader, which then takes what is inside for an inactive window). For a
// container, a notice or a picture: the widget gets Qt's generic interface, with its accessible
// name and description. Set before the widget is first shown.
void setAccessibleRole(QWidget *widget, QAccessible::Role role);
