// Collects the messages logged while it is installed; the handler before it is put back by
// restore() or, at the latest, when it goes.
#pragma once

#include <QStringList>
#include <QtGlobal>

class LogCapture
{
public:
    LogCapture()
    {
        messages_.clear();
        previous_ = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &,
                                              const QString &message) { messages_ << message; });
    }
    ~LogCapture() { restore(); }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    void restore()
    {
        if (installed_)
            qInstallMessageHandler(previous_);
        installed_ = false;
    }
    const QStringList &messages() const { return messages_; }

private:
    static inline QStringList messages_;
    QtMessageHandler previous_;
    bool installed_ = true;
};
