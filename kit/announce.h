// Status changes said aloud by a screen reader, without taking the focus: a list that loaded or
// failed, the count of what a search shows, a form's errors. The window kit's notices are said
// the same way when they appear.
#pragma once

class QString;
class QWidget;

// Has a screen reader say `text` once. `from` is any widget of the window the text is about.
void announce(QWidget *from, const QString &text);
