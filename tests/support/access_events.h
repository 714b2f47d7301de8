// What the program tells a screen reader, as a test sees it: Qt's accessibility made active, and
// every event the program sends to the screen reader recorded, with what the object it is about
// (the item, for an event on a list's item) says of itself at that moment.
#pragma once

#include <QAccessible>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTest>

struct AccessEvent
{
    QAccessible::Event type;
    QPointer<QObject> object; // the widget, or the view of an item
    int child = -1;           // the item's index in its view; -1: the widget itself
    QAccessible::Role role = QAccessible::NoRole;
    QString name;
    QString description;
    QAccessible::State state;
};

// Records while it lives; one at a time. Qt sends events only while a platform bridge is active:
// a test that reads them runs under tests/support/a11y-session (the AT-SPI bridge on an
// accessibility bus of its own), which turns active once the event loop has run.
class AccessEvents
{
public:
    AccessEvents()
    {
        current() = this;
        previous_ = QAccessible::installUpdateHandler(&AccessEvents::record);
        QAccessible::setActive(true);
        if (!QTest::qWaitFor([] { return QAccessible::isActive(); }, 5000))
            qWarning("Qt's accessibility is not active: no events are recorded");
    }
    // False where Qt sends no events (no bridge, as on the offscreen platform): nothing is
    // recorded.
    bool active() const { return QAccessible::isActive(); }
    ~AccessEvents()
    {
        QAccessible::installUpdateHandler(previous_);
        current() = nullptr;
    }
    AccessEvents(const AccessEvents &) = delete;
    AccessEvents &operator=(const AccessEvents &) = delete;

    const QList<AccessEvent> &all() const { return events_; }
    QList<AccessEvent> of(QAccessible::Event type) const
    {
        QList<AccessEvent> found;
        for (const AccessEvent &event : events_)
            if (event.type == type)
                found.append(event);
        return found;
    }
    // What a screen reader says without the focus moving there, in order: the names of the
    // notifications shown (kit/announce.h, the notices). Qt's AT-SPI bridge drops
    // QAccessible::Alert; a notification shown is what Orca speaks.
    QStringList announced() const
    {
        QStringList said;
        for (const AccessEvent &event : events_)
            if (event.type == QAccessible::ObjectShow && event.role == QAccessible::Notification)
                said.append(event.name);
        return said;
    }
    void clear() { events_.clear(); }

private:
    static AccessEvents *&current()
    {
        static AccessEvents *recorder = nullptr;
        return recorder;
    }
    static void record(QAccessibleEvent *event)
    {
        AccessEvents *self = current();
        if (!self)
            return;
        AccessEvent recorded{
            event->type(), event->object(), event->child(), QAccessible::NoRole, {}, {}, {}};
        if (QAccessibleInterface *about = event->accessibleInterface()) {
            recorded.role = about->role();
            recorded.name = about->text(QAccessible::Name);
            recorded.description = about->text(QAccessible::Description);
            recorded.state = about->state();
        }
        self->events_.append(recorded);
    }

    QAccessible::UpdateHandler previous_ = nullptr;
    QList<AccessEvent> events_;
};
