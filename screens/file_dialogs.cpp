#include "screens/file_dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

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

} // namespace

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
