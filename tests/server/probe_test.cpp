/*
 * Tests how the server layer fails when its base cannot be reached or is locked, and how the
 * network printer check uses ping. The UnreachableServer fixture points VENDACONS_DB at a local
 * port with no listener and installs a fresh TrdmVendaCons, then removes both in TearDown. Its
 * tests expect probe calls, the main session, transactions and the sale's seams to answer failures
 * of kind BaseUnreachable without crashing. LockedBase holds an SQLite write lock from a second
 * connection, and the ping tests replace the echo through Ping::setEcho.
 */
#include <support/databasefixture.h>

#include <server/servercall.h>
#include <server/srv_access.h>
#include <server/trdmvendacons.h>

#include <outside/ping.h>
#include <sale/serverseams.h>

#include <runtime/sitepaths.h>

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>

#include <functional>

namespace {

// The parameter name matches the P_CDOPERADOR key that the probe tests bind.
const Statement testProbe{"testProbe", "SELECT CDOPERADOR FROM LOGACESSO WHERE CDOPERADOR = :P_CDOPERADOR"};

class UnreachableServer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qunsetenv("VENDACONS_DB");
        SitePaths::setHome(m_site.path());
        QTcpServer server; // a local port nobody listens on: refused at once
        server.listen(QHostAddress::LocalHost, 0);
        // The port is read while the server still listens, because QTcpServer::serverPort returns
        // 0 once it is closed.
        const quint16 port = server.serverPort();
        server.close();
        qputenv("VENDACONS_DB", QStringLiteral("Provider=POSTGRESQL;Host=127.0.0.1;Port=%1;Database=x;User=u").arg(port).toUtf8());
        setRdmVendaCons(std::make_unique<TrdmVendaCons>());
    }
    void TearDown() override
    {
        // Teardown reverses SetUp: the module is removed before the variable and the site home it
        // read are cleared.
        setRdmVendaCons(nullptr);
        qunsetenv("VENDACONS_DB");
        SitePaths::setHome(QString());
    }
    QTemporaryDir m_site;
};

TEST_F(UnreachableServer, AProbeQueryAnswersItsFailure)
{
    // The probe session is expected to give up on connecting after 6 seconds.
    EXPECT_EQ(rdmVendaCons().adcTesteConexao().connectTimeoutSeconds(), 6);
    ServerCall probe(ServerCall::Session::Probe);
    const Variant answer = probe.value(testProbe, {{"P_CDOPERADOR", "1"}}, "CDOPERADOR");
    ASSERT_TRUE(answer.isFailure());
    EXPECT_EQ(answer.failureKind(), FailureKind::BaseUnreachable);
    EXPECT_TRUE(answer.failureText().contains("DBNETLIB")) << answer.failureText().toStdString();
    EXPECT_TRUE(probe.lastError().unreachable());
    // exists answers a plain false, not a failure, when the base does not answer.
    EXPECT_FALSE(probe.exists(testProbe, {{"P_CDOPERADOR", "1"}}));
}

TEST_F(UnreachableServer, TheMainSessionFailsEveryFormWithoutACrash)
{
    QString error;
    // connect answers through its bool and puts the driver's text into error.
    EXPECT_FALSE(rdmVendaCons().connect(&error));
    EXPECT_TRUE(error.contains("DBNETLIB")) << error.toStdString();
    EXPECT_TRUE(Srv_Kal51000::setLogAcesso("1").isFailure());
    ServerCall call;
    {
        TransactionScope transaction(call);
        // A transaction that could not start fails every statement of it, and its commit, as the
        // base that did not answer.
        EXPECT_EQ(call.write(Statement("testProbeWrite", "DELETE FROM LOGACESSO"), {}).failureKind(),
                  FailureKind::BaseUnreachable);
        EXPECT_EQ(transaction.commit().failureKind(), FailureKind::BaseUnreachable);
    }
    // Leaving the scope without a successful commit must not leave the module in a transaction.
    EXPECT_FALSE(rdmVendaCons().InTransaction());
}

// The sale's seams over the server functions keep the kind of a failure the base did not
// answer, whatever form the server function answers in.
TEST_F(UnreachableServer, TheSalesSeamsKeepTheKindOfAFailure)
{
    // Each row pairs a trace name with a seam call, so another seam is checked by adding one row.
    const struct
    {
        const char *name;
        std::function<Variant()> call;
    } cases[] = {
        {"getVendaQRCode", [] { return Seam::LookupsTills().getVendaQRCode("01", "V1", "C1"); }},
        {"getVerificaImpVariavel", [] { return Seam::LookupsProducts().getVerificaImpVariavel("1001"); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Variant answer = c.call();
        ASSERT_TRUE(answer.isFailure()) << describe(answer).toStdString();
        EXPECT_EQ(answer.failureKind(), FailureKind::BaseUnreachable) << answer.failureText().toStdString();
    }
}

class LockedBase : public DatabaseTest
{
};

TEST_P(LockedBase, ALockHeldByAnotherProcessGivesAClearText)
{
    if (kind() != DatabaseKind::SQLite)
        GTEST_SKIP() << "SQLite file locks only";
    // A second connection opens a transaction and deletes rows, so it holds the SQLite write lock.
    Qub_movrela::DbConnection other("otherTill");
    other.useConnectionString(base().connectionString());
    ASSERT_TRUE(other.begin());
    ASSERT_TRUE(other.execute("hold", "DELETE FROM LOGACESSO", {}));
    // The main connection is closed before the busy timeout is shortened, so the next call opens
    // it again.
    rdmVendaCons().adcVendaCons().close();
    rdmVendaCons().adcVendaCons().setBusyTimeout(20);
    const Variant result = Srv_Kal51000::setLogAcesso("1");
    ASSERT_TRUE(result.isFailure());
    EXPECT_TRUE(result.failureText().contains("ocupada")) << result.failureText().toStdString();
    // Rolling back releases the lock, so the same call then succeeds with an empty Variant.
    other.rollback();
    EXPECT_EQ(Srv_Kal51000::setLogAcesso("1"), Variant());
}

VENDACONS_DATABASE_KINDS(LockedBase);

struct PingCall
{
    QString host;
    int timeout = 0;
};

TEST(VerificaImpressoraRede, PingsTheHostFor500Milliseconds)
{
    PingCall seen;
    // The fake echo records its arguments and answers true only for "impressora-ok".
    Ping::setEcho([&](const QString &host, int timeout) {
        seen = {host, timeout};
        return Ping::Result{host == "impressora-ok", QString()};
    });
    TrdmVendaCons module;
    EXPECT_TRUE(module.VerificaImpressoraRede("impressora-ok"));
    EXPECT_EQ(seen.host, "impressora-ok");
    EXPECT_EQ(seen.timeout, 500);
    EXPECT_FALSE(module.VerificaImpressoraRede("impressora-muda"));
    // An empty function restores the real ping, which the following tests rely on.
    Ping::setEcho({});
}

TEST(VerificaImpressoraRede, AnUnknownHostIsFalse)
{
    TrdmVendaCons module;
    // Names under the reserved .invalid domain never resolve, so the real ping must answer false.
    EXPECT_FALSE(module.VerificaImpressoraRede("host.invalid"));
}

TEST(VerificaImpressoraRede, TheLocalMachineAnswers)
{
    TrdmVendaCons module;
    EXPECT_TRUE(module.VerificaImpressoraRede("127.0.0.1"));
}

} // namespace
