#include "kit/announce.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

const char roleProperty[] = "accessibleRole";

// Consulted before Qt's own interfaces, for every class of a widget from its own up.
QAccessibleInterface *roleFactory(const QString &, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    const QVariant role = object->property(roleProperty);
    if (!role.isValid())
        return nullptr;
    return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Role(role.toInt()));
}

// How long a said text stays in the window, out of sight: a screen reader reads it when it takes
// up the event, a moment after.
constexpr int sayingKeptMs = 10000;

} // namespace

void setAccessibleRole(QWidget *widget, QAccessible::Role role)
{
    static const bool installed = [] {
        QAccessible::installFactory(roleFactory);
        return true;
    }();
    Q_UNUSED(installed);
    widget->setProperty(roleProperty, int(role));
}

void announce(QWidget *from, const QString &text)
{
    if (!from || text.isEmpty() || !QAccessible::isActive())
        return;
    QWidget *window = from->window();
    if (!window->isVisible())
        return;
    // One status bar per window, a pixel in size, under the pages and passing the mouse on.
    auto *bar =
        window->findChild<QWidget *>(QStringLiteral("announcements"), Qt::FindDirectChildrenOnly);
    if (!bar) {
        bar = new QWidget(window);
        bar->setObjectName(QStringLiteral("announcements"));
        setAccessibleRole(bar, QAccessible::StatusBar);
        bar->setAttribute(Qt::WA_TransparentForMouseEvents);
        bar->setGeometry(0, 0, 1, 1);
        bar->lower();
        bar->show();
    }
    // A new notification in it for every text, shown once: the screen reader reads its name when
    // it takes up the event, and by then another text may have come.
    auto *saying = new QWidget(bar);
    setAccessibleRole(saying, QAccessible::Notification);
    saying->setAccessibleName(text);
    saying->setGeometry(0, 0, 1, 1);
    saying->show();
    QTimer::singleShot(sayingKeptMs, saying, &QObject::deleteLater);
}

void announceFilledForm(QWidget *page, const QString &title)
{
    QTimer::singleShot(0, page, [page, title] {
        QWidget *focus = QApplication::focusWidget();
        if (!focus || !page->isAncestorOf(focus))
            return;
        QAccessibleInterface *input = QAccessible::queryAccessibleInterface(focus);
        if (!input)
            return;
        const QString value = input->text(QAccessible::Value);
        announce(page, title + QStringLiteral(". ") + input->text(QAccessible::Name) +
                           (value.isEmpty() ? QString() : QStringLiteral(": ") + value));
    });
}
