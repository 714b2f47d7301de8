// The notes over a window's pages, the newest at the bottom: none replaces another. A note is a
// child of the window, kept above whatever page is shown and centred at the window's bottom.
#pragma once

#include "kit/notice.h"

#include <QObject>

class NoticeStack : public QObject
{
    Q_OBJECT
public:
    explicit NoticeStack(QWidget *window);

    // A note that closes by itself after `lifetimeMs`, when that is above 0 (see
    // Notice::setLifetime).
    Notice *show(const QString &text, const QList<NoticeAction> &actions, int lifetimeMs);
    // A new text for a note shown; nothing when it is closed.
    void setText(QWidget *notice, const QString &text);
    // Gives the focus to the newest note's first button; from a note, to that of the note above
    // it, and from the oldest to the newest again. The note stays until it is closed. False when
    // there is none.
    bool focusNext();
    // Hides the note and deletes it soon after; nothing when it is closed already.
    void close(QWidget *notice);

    // The texts of the notes shown, the oldest first.
    QStringList texts() const;
    // The buttons of the notes shown over `page` (not hidden and stacked above it), the oldest
    // note's first.
    QList<QWidget *> buttons(const QWidget *page) const;

    // Puts the notes above the window's other children: after a page is raised as it is shown.
    void raise();
    // Lays the notes out again: after the window's size changed.
    void place();

signals:
    // A note that had the keyboard's focus was closed: the focus is left nowhere.
    void focusLeft();

private:
    QWidget *window_;
    QList<Notice *> notices_; // the oldest first
};
