// Where the tests stand in for a screen reader. While no platform bridge is active (always so on
// the offscreen platform, where QAccessible::isActive() stays false and an update handler is never
// called), Qt passes every accessibility event to the bridges of its accessiblebridge plugins:
// this one is built into the tests and hands them to `listener`.
#pragma once

#include <QAccessibleBridge>
#include <QAccessibleBridgePlugin>

class AccessBridge : public QAccessibleBridge
{
public:
    using Listener = void (*)(QAccessibleEvent *event);
    static inline Listener listener = nullptr;

    void setRootObject(QAccessibleInterface *) override {}
    void notifyAccessibilityUpdate(QAccessibleEvent *event) override
    {
        if (listener)
            listener(event);
    }
};

class AccessBridgePlugin : public QAccessibleBridgePlugin
{
    Q_OBJECT
    // QAccessibleBridgeFactoryInterface_iid, spelt out for moc
    Q_PLUGIN_METADATA(IID "org.qt-project.Qt.QAccessibleBridgeFactoryInterface" FILE
                          "access_bridge.json")
public:
    QAccessibleBridge *create(const QString &key) override;
};
