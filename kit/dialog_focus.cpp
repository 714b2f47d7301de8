#include "kit/dialog_focus.h"

#include "kit/my_app.h"
#include "kit/screen_frame.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>

namespace {

// How long a window system takes at most to give the window the keyboard back.
constexpr int activationMs = 300;

} // namespace

void focusPageOnClose(QDialog *dialog)
{
    QWidget *over = dialog->parentWidget();
    if (!over)
        return;
    const QPointer<QWidget> window = over->window();
    QObject::connect(dialog, &QDialog::finished, window, [window] {
        // After the dialog's own hiding is done: a page it opens may be on the stack by then.
        QTimer::singleShot(0, window, [window] {
            if (!window || !window->isVisible())
                return;
            auto *app = qobject_cast<MyApp *>(window.data());
            QWidget *page = app ? app->top() : window.data();
            QWidget *focus = window->focusWidget();
            if (!focus || !focus->isVisible() || !page || !page->isAncestorOf(focus)) {
                auto *frame = qobject_cast<ScreenFrame *>(page);
                focus = frame ? frame->initialFocus() : page;
            }
            window->activateWindow();
            if (focus)
                focus->setFocus(Qt::OtherFocusReason);
        });
        // A window manager that gives the window the keyboard itself as the dialog goes may do
        // it before Qt has taken the dialog out of the way: the window then has the keyboard
        // but Qt has no active window, and asking for it again changes nothing on the screen.
        QTimer::singleShot(activationMs, window, [window] {
            if (window && window->isVisible() && !window->isMinimized() &&
                !QApplication::activeWindow() && !QApplication::activeModalWidget())
                QApplication::setActiveWindow(window);
        });
    });
}
