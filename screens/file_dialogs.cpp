#include "screens/file_dialogs.h"

#include "kit/my_app.h"
#include "kit/screen_frame.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>

QString documentsFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

namespace {

// Where a dialog starts: `folder`, or documentsFolder() when that is no folder.
QString startFolder(const QString &folder)
{
    return folder.isEmpty() || !QFileInfo(folder).isDir() ? documentsFolder() : folder;
}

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

QFileDialog *saveDialog(QWidget *parent, const QString &title, const QStringList &types,
                        const QStringList &suffixes, const QString &folder, const QString &name)
{
    auto *dialog = new QFileDialog(parent, title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    focusPageOnClose(dialog);
    dialog->setNameFilters(types);
    dialog->setDefaultSuffix(suffixes[0]);
    const QString start = startFolder(folder);
    dialog->setDirectory(start);
    dialog->selectFile(QDir(start).filePath(name));
    QObject::connect(dialog, &QFileDialog::filterSelected, dialog,
                     [dialog, types, suffixes](const QString &filter) {
                         const QString suffix = suffixes.value(types.indexOf(filter), suffixes[0]);
                         dialog->setDefaultSuffix(suffix);
                         const QStringList files = dialog->selectedFiles();
                         if (files.size() == 1 &&
                             suffixes.contains(QFileInfo(files[0]).suffix().toLower()))
                             dialog->selectFile(QFileInfo(files[0]).completeBaseName() +
                                                QLatin1Char('.') + suffix);
                     });
    return dialog;
}

QFileDialog *openDialog(QWidget *parent, const QString &title, const QStringList &types,
                        const QString &folder)
{
    auto *dialog = new QFileDialog(parent, title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    focusPageOnClose(dialog);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilters(types);
    dialog->setDirectory(startFolder(folder));
    return dialog;
}

QString fileNameOf(const QString &text, const QString &otherwise)
{
    QString name = text;
    for (QChar &c : name)
        if (c.category() == QChar::Other_Control || QStringView(u"/\\:*?\"<>|").contains(c))
            c = u' ';
    name = name.simplified();
    return name.isEmpty() || name == QLatin1StringView(".") || name == QLatin1StringView("..")
               ? otherwise
               : name;
}
