// The file dialogs of the screens that save or read files.
#pragma once

#include "kit/dialog_focus.h"

#include <QString>
#include <QStringList>

class QFileDialog;
class QWidget;

// Documents, or the home folder where there is none: never the working directory, which may be
// one where nothing can be written ("/").
QString documentsFolder();

// A save dialog over `parent`, deleted when it closes, not open yet. Its file types `types` (name
// filters) go with the extensions `suffixes`, one each: the type chosen becomes the name's
// extension, and the extension decides what is written. It starts in `folder` (documentsFolder()
// when that is no folder) with the name `name`.
QFileDialog *saveDialog(QWidget *parent, const QString &title, const QStringList &types,
                        const QStringList &suffixes, const QString &folder, const QString &name);

// An open dialog over `parent` for one file that exists, deleted when it closes, not open yet,
// with the file types `types` (name filters), starting in `folder` as a save dialog does.
QFileDialog *openDialog(QWidget *parent, const QString &title, const QStringList &types,
                        const QString &folder);

// `text` as a file name: the characters no file system takes in a name made spaces, trimmed;
// `otherwise` when nothing is left.
QString fileNameOf(const QString &text, const QString &otherwise);
