#include "access_bridge.h"

QAccessibleBridge *AccessBridgePlugin::create(const QString &key)
{
    return key == QLatin1StringView("tests") ? new AccessBridge : nullptr;
}
