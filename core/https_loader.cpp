#include "core/https.h"

#include <dlfcn.h>

namespace {

// The module is loaded once for the run and never unloaded: the Qt libraries behind it are not
// made to be unloaded.
struct Module
{
    decltype(&testadmin_newTransport) newTransport = nullptr;
    QString error;
};

const Module &module()
{
    static const Module loaded = [] {
        Module module;
        void *handle = dlopen(TESTADMIN_NET_MODULE, RTLD_NOW | RTLD_LOCAL);
        if (handle) {
            module.newTransport = reinterpret_cast<decltype(&testadmin_newTransport)>(
                dlsym(handle, "testadmin_newTransport"));
        }
        if (!module.newTransport)
            module.error = QString::fromLocal8Bit(dlerror());
        return module;
    }();
    return loaded;
}

} // namespace

std::unique_ptr<Transport> loadTransport(const QByteArray &extraCaPem, QString *error)
{
    const Module &loaded = module();
    if (!loaded.newTransport) {
        if (error)
            *error = QStringLiteral("the network module cannot be loaded: ") + loaded.error;
        return nullptr;
    }
    return std::unique_ptr<Transport>(loaded.newTransport(extraCaPem));
}
