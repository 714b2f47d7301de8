// The reference server run as a process for a test: a free loopback port, the test
// certificates and a database the test names.
#pragma once

#include "pki.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <sys/resource.h>

class ServerProcess
{
public:
    ~ServerProcess() { stop(); }

    // The server's command-line options for `database` on a free port with the test certificate.
    static QStringList arguments(const QString &database)
    {
        const TestPki &pki = TestPki::instance();
        return {QStringLiteral("--port"), QStringLiteral("0"),
                QStringLiteral("--db"),   database,
                QStringLiteral("--cert"), pki.localhost().certificatePath,
                QStringLiteral("--key"),  pki.localhost().keyPath};
    }

    QProcess &process() { return process_; }

    // Starts the server and waits for the line that says where it listens; `maxFiles` > 0
    // limits the files it may hold open.
    bool start(const QString &database, const QStringList &extraArguments = {}, int maxFiles = 0)
    {
        if (maxFiles > 0) {
            process_.setChildProcessModifier([maxFiles] {
                const rlimit limit{rlim_t(maxFiles), rlim_t(maxFiles)};
                setrlimit(RLIMIT_NOFILE, &limit);
            });
        }
        process_.start(QStringLiteral(TESTADMIN_SERVER_BINARY),
                       arguments(database) + extraArguments);
        while (!process_.canReadLine())
            if (!process_.waitForReadyRead(10000))
                return false;
        static const QRegularExpression listening(
            QStringLiteral("^listening on https://127\\.0\\.0\\.1:(\\d+)\\n$"));
        const QRegularExpressionMatch match =
            listening.match(QString::fromUtf8(process_.readLine()));
        port_ = match.hasMatch() ? match.captured(1).toUShort() : 0;
        return port_ != 0;
    }

    // SIGTERM, or SIGKILL when `hard`.
    void stop(bool hard = false)
    {
        if (process_.state() == QProcess::NotRunning)
            return;
        hard ? process_.kill() : process_.terminate();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished();
        }
    }

    quint16 port() const { return port_; }
    QString host() const { return QStringLiteral("localhost:%1").arg(port_); }
    QByteArray errors() { return process_.readAllStandardError(); }

    // The most memory the server has held, in KiB (VmHWM); -1 when it cannot be read.
    qint64 peakMemoryKiB() const
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(process_.processId()));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').value(0).toLongLong();
        return -1;
    }

private:
    QProcess process_;
    quint16 port_ = 0;
};
