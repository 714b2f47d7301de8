#include "kit/form_choice.h"

#include "kit/announce.h"
#include "kit/form_choice_access.h"

#include <QAbstractItemView>
#include <QAccessible>

namespace {

QAccessibleInterface *formChoiceAccess(const QString &className, QObject *object)
{
    if (className == QLatin1StringView(FormChoice::staticMetaObject.className()))
        if (auto *choice = qobject_cast<FormChoice *>(object))
            return new FormChoiceAccess(choice);
    return nullptr;
}

} // namespace

FormChoice::FormChoice(QWidget *parent) : QComboBox(parent)
{
    // Before a screen reader first asks about one, which is after it is made.
    static const bool installed = (QAccessible::installFactory(formChoiceAccess), true);
    Q_UNUSED(installed);
}

void FormChoice::keyPressEvent(QKeyEvent *event)
{
    const int before = currentIndex();
    QComboBox::keyPressEvent(event);
    // With the list open, each item is said as it is reached, and the drop-down again as the
    // list closes.
    if (currentIndex() != before && !view()->isVisible())
        announce(this, currentText());
}
