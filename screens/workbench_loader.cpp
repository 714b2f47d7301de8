#include "screens/workbench_module.h"

#include <QLibrary>

const WorkbenchModule *workbenchModule(QString *error)
{
    // Loaded once for the run and never unloaded: the Qt libraries behind it are not made to be
    // unloaded. By its full path, where it was built, as the network module is.
    struct Loaded
    {
        const WorkbenchModule *module = nullptr;
        QString error;
    };
    static const Loaded loaded = [] {
        Loaded result;
        QLibrary library(QStringLiteral(TESTADMIN_WORKBENCH_MODULE));
        using Entry = const WorkbenchModule *(*)();
        if (const auto entry =
                reinterpret_cast<Entry>(library.resolve("testadmin_workbenchModule")))
            result.module = entry();
        else
            result.error = library.errorString();
        return result;
    }();
    if (!loaded.module && error)
        *error = loaded.error;
    return loaded.module;
}
