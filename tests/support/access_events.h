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

// Records while it lives; one at a time.
class AccessEvents
{
public:
    AccessEvents()
    {
        current() = this;
        previous_ = QAccessible::installUpdateHandler(&AccessEvents::record);
        QAccessible::setActive(true);
    }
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
    // The names of the objects of `type` events, in order.
    QStringList names(QAccessible::Event type) const
    {
        QStringList found;
        for (const AccessEvent &event : of(type))
            found.append(event.name);
        return found;
    }
    // What was said as a status change or an alert (kit/announce.h, the notices), in order.
    QStringList announced() const { return names(QAccessible::Alert); }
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
