#pragma once

#include "proxiedtill.h"

#include <host/site/demosite.h>
#include <host/ground/hostdatabase.h>
#include <host/site/hostschema.h>
#include <outside/geralqub.h>
#include <outside/qub_proximocodigo.h>
#include <runtime/clock.h>
#include <server/trdmvendacons.h>
#include <support/databasefixture.h>
#include <support/tcpproxy.h>

#include <QTemporaryDir>

#include <memory>

// A test whose tills reach the base through a proxy the test can silence, refuse or cut: the
// proxy is made on the base's cluster before each test and dropped after it, with every
// session the host kept.
class ProxiedBaseTest : public DatabaseTest
{
protected:
    void SetUp() override
    {
        HostSchema::registerTables();
        DatabaseTest::SetUp();
        if (IsSkipped())
            return;
        const Geralqub::ConnectionSettings cluster = Geralqub::parseConnectionString(base().connectionString());
        m_proxy = std::make_unique<TcpProxy>(cluster.host, quint16(cluster.port));
        ASSERT_NE(m_proxy->port(), 0);
    }
    void TearDown() override
    {
        m_proxy.reset();
        qunsetenv("VENDACONS_DB");
        HostDatabase::reset();
        Qub_proximocodigo::releaseIdleSession();
        DatabaseTest::TearDown();
    }

    // A till of the desk kind on the base behind the proxy; its folder.
    QString writeSite(DemoSite::Till till, const QString &desk)
    {
        qputenv("VENDACONS_DB", ProxiedTill::throughProxy(base().connectionString(), m_proxy->port()).toUtf8());
        const QString site = m_work.filePath(QStringLiteral("caixa") + desk);
        const DemoSite::Report written = DemoSite::write(site, Clock::now(), till, freePartnersPort(), desk);
        EXPECT_TRUE(written.ok()) << written.error.toStdString();
        // Only the host's sessions go through the proxy from here on.
        HostDatabase::reset();
        setRdmVendaCons(nullptr);
        Qub_proximocodigo::releaseIdleSession();
        return site;
    }

    QTemporaryDir m_work;
    std::unique_ptr<TcpProxy> m_proxy; // the base as the till reaches it
};
