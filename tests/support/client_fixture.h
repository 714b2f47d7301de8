// A FixtureServer with a trusted localhost certificate and an AppLogic pointed at it.
#pragma once

#include "core/bloc.h"
#include "fixture_server.h"
#include "pki.h"

#include <QTest>
#include <memory>

struct ClientFixture
{
    std::unique_ptr<FixtureServer> server;
    std::unique_ptr<AppLogic> logic;
    QString host;
    // Set before start(): the limits of every exchange, which a test may shorten, and the
    // system's CA directory, which a test may name.
    ExchangeLimits limits;
    QByteArray systemCaDirectory;

    // Starts a server presenting `identity` (default: the trusted localhost certificate).
    bool start(const TestPki::Identity *identity = nullptr)
    {
        const TestPki &pki = TestPki::instance();
        if (!pki.ok()) {
            qWarning("%s", qPrintable(pki.error()));
            return false;
        }
        const TestPki::Identity &id = identity ? *identity : pki.localhost();
        server = std::make_unique<FixtureServer>(id.certificate, id.key);
        host = server->start();
        logic = std::make_unique<AppLogic>(config());
        return !host.isEmpty();
    }

    // The server's address, trusting the test CA besides the system's.
    ServerConfig config() const
    {
        ServerConfig config = ServerConfig::make(host, TestPki::instance().caPem());
        config.trust.systemCaDirectory = systemCaDirectory;
        config.limits = limits;
        return config;
    }

    // The client goes first, then the server.
    void stop()
    {
        logic.reset();
        server.reset();
    }
};
