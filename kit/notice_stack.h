// The notes of a window, in a room of their own at its bottom under the pages, the newest at the
// bottom: none replaces another, and none covers a page, whose body ends above them. A few at
// most are shown at once, the newest; a line above them says how many more are held back
// («Ещё 2 уведомления»), and each comes back into view as one shown is closed.
#pragma once

#include "kit/notice.h"

#include <QObject>

class QLabel;
class QVBoxLayout;

class NoticeStack : public QObject
{
    Q_OBJECT
public:
    explicit NoticeStack(QWidget *window);

    // How many notes are shown at once.
    static constexpr qsizetype mostShown = 3;

    // The notes' room, for the window to lay out under its pages; hidden while there is none.
    QWidget *area() const { return area_; }

    // A note that closes by itself after `lifetimeMs`, when that is above 0 (see
    // Notice::setLifetime).
    Notice *show(const QString &text, const QList<NoticeAction> &actions, int lifetimeMs);
    // A new text for a note; nothing when it is closed.
    void setText(QWidget *notice, const QString &text);
    // Gives the focus to the newest note's first button; from a note, to that of the note above
    // it, and from the oldest shown to the newest again. False when there is none.
    bool focusNext();
    // Hides the note and deletes it soon after; nothing when it is closed already.
    void close(QWidget *notice);

    // Every note, shown or held back, the oldest first.
    const QList<Notice *> &notices() const { return notices_; }
    // The texts of every note, the oldest first.
    QStringList texts() const;
    // The buttons of the notes shown, the oldest note's first.
    QList<QWidget *> buttons() const;
    // The line that counts the notes held back; empty when none is.
    QString moreText() const;

signals:
    // A note that had the keyboard's focus was closed: the focus is left nowhere.
    void focusLeft();
    // Notes were shown, closed or brought into view: the buttons to reach have changed.
    void changed();

private:
    // Shows the newest notes, hides the others and counts them.
    void arrange();

    QWidget *area_;
    QVBoxLayout *column_;
    QLabel *more_;
    QList<Notice *> notices_; // the oldest first
};
