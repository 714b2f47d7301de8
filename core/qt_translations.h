// Qt's own texts in Russian: the file and print dialogs, a line edit's context menu, the command
// line's help. The screens speak Russian whatever the system's language, so these are loaded
// whatever it is too.
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QString>
#include <QTranslator>

// Installs Qt's Russian translations (qtbase_ru.qm) into `application`, from Qt's translations
// folder or, where Qt is deployed beside the program as on Windows, its translations/ folder.
// Returns false when they are in neither: Qt's texts then stay in English.
inline bool installQtRussian(QCoreApplication &application)
{
    auto *translator = new QTranslator(&application);
    for (const QString &folder :
         {QLibraryInfo::path(QLibraryInfo::TranslationsPath),
          QCoreApplication::applicationDirPath() + QStringLiteral("/translations")}) {
        if (translator->load(QStringLiteral("qtbase_ru"), folder))
            return QCoreApplication::installTranslator(translator);
    }
    delete translator;
    return false;
}
