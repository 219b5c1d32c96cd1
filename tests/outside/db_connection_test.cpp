/*
 * Tests how connection strings are read or refused, which source supplies the string, and how a
 * failed open or statement on a DbConnection is classified and worded. The ParseCase rows feed one
 * parameterized test. The ConnectionSource fixture points SitePaths at a fresh temporary folder
 * and clears VENDACONS_DB before and after each test, so each result depends only on the site file
 * and environment that test sets. The failure tests then check both the error's kind and the text
 * ADOExceptionMessage builds from it.
 */
#include <outside/geralqub.h>
#include <outside/qub_movrela_db.h>
#include <outside/srv_registro.h>

#include <runtime/sitepaths.h>

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QSqlDatabase>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// One parse row. When errorPart is non-empty the text must be refused with an error containing it,
// and kind and database are never compared; when it is empty the text must be read and both are
// checked.
struct ParseCase
{
    const char *name;
    const char *text;
    DatabaseKind kind;
    const char *database; // "" when the text is refused
    const char *errorPart;
};

class ConnectionStrings : public ::testing::TestWithParam<ParseCase>
{
};

TEST_P(ConnectionStrings, AreReadOrRefusedClearly)
{
    const ParseCase c = GetParam();
    const Geralqub::ConnectionSettings s = Geralqub::parseConnectionString(QString::fromUtf8(c.text));
    if (*c.errorPart) {
        EXPECT_FALSE(s.isValid());
        EXPECT_TRUE(s.error.contains(QString::fromUtf8(c.errorPart))) << s.error.toStdString();
        return;
    }
    ASSERT_TRUE(s.isValid()) << s.error.toStdString();
    EXPECT_EQ(s.kind, c.kind);
    EXPECT_EQ(s.database.toStdString(), c.database);
}

// In the Postgres row, the ';' inside the password splits it and leaves a piece the parser
// refuses. The last argument names each instantiated test after its row, so row names must stay
// unique and usable as test names.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConnectionStrings,
    ::testing::Values(
        ParseCase{"SqliteAbsolute", "Provider=SQLITE;Database=/tmp/x.db", DatabaseKind::SQLite, "/tmp/x.db", ""},
        ParseCase{"KeysWithoutCase", "provider=sqlite; DATABASE = /tmp/y.db ;", DatabaseKind::SQLite, "/tmp/y.db", ""},
        ParseCase{"Postgres", "Provider=POSTGRESQL;Host=db;Port=5433;Database=loja;User=caixa;Password=s;e",
                  DatabaseKind::PostgreSql, "", "não reconhecido"},
        ParseCase{"PostgresFull", "Provider=POSTGRESQL;Host=db;Port=5433;Database=loja;User=caixa;Password=x",
                  DatabaseKind::PostgreSql, "loja", ""},
        ParseCase{"UnknownKind", "Provider=ORACLE;Database=x", DatabaseKind::SQLite, "", "ORACLE"},
        ParseCase{"UnknownKey", "Provider=SQLITE;Databse=x", DatabaseKind::SQLite, "", "Databse"},
        ParseCase{"NoProvider", "Database=x", DatabaseKind::SQLite, "", "Provider"},
        ParseCase{"NoDatabase", "Provider=SQLITE", DatabaseKind::SQLite, "", "Database"},
        ParseCase{"NoHost", "Provider=POSTGRESQL;Database=x", DatabaseKind::SQLite, "", "Host"},
        ParseCase{"BadPort", "Provider=POSTGRESQL;Host=h;Port=abc;Database=x", DatabaseKind::SQLite, "", "porta"}),
    [](const auto &info) { return std::string(info.param.name); });

// The password value must not appear in the description, even when it is the last key.
TEST(ConnectionStrings, DescribingNeverShowsThePassword)
{
    const auto s = Geralqub::parseConnectionString("Provider=POSTGRESQL;Host=h;Database=d;User=u;Password=segredo");
    EXPECT_FALSE(s.describe().contains("segredo"));
}

class ConnectionSource : public ::testing::Test
{
protected:
    // Clearing the variable first keeps a value from the shell or an earlier test from winning
    // over the site file under test.
    void SetUp() override
    {
        qunsetenv("VENDACONS_DB");
        SitePaths::setHome(m_site.path());
    }
    void TearDown() override
    {
        qunsetenv("VENDACONS_DB");
        // An empty home is set again so later tests do not resolve paths into a folder that is
        // deleted with the fixture.
        SitePaths::setHome(QString());
    }
    // An ASSERT failure here returns only from this helper, and the test goes on without a site
    // file.
    void writeSiteFile(const QByteArray &content)
    {
        QDir(m_site.path()).mkpath("DADOS"); // any case of the folder name
        QFile file(QDir(m_site.path()).filePath("DADOS/Conexao.txt"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    QTemporaryDir m_site;
};

TEST_F(ConnectionSource, DefaultsToSqliteInTheSiteDataFolder)
{
    // With neither the variable nor a site file, the empty argument falls back to the SQLite base
    // under the site home, given here with a backslash path that resolve turns into the local
    // form.
    const auto s = Geralqub::parseConnectionString(Geralqub::_GetStringConexQub(""));
    EXPECT_EQ(s.kind, DatabaseKind::SQLite);
    EXPECT_EQ(s.database, SitePaths::resolve("Dados\\VendaCons.db"));
    EXPECT_EQ(Srv_registro::_UsedDatabase(), "SQLITE");
}

TEST_F(ConnectionSource, TheSiteFileWinsOverTheDefault)
{
    // The comment line, the blank line and the trailing newline must all be dropped, since the
    // exact single line is expected back.
    writeSiteFile("# base da loja\n\nProvider=POSTGRESQL;Host=10.0.0.5;Database=loja;User=caixa\n");
    EXPECT_EQ(Geralqub::_GetStringConexQub(""), "Provider=POSTGRESQL;Host=10.0.0.5;Database=loja;User=caixa");
    EXPECT_EQ(Srv_registro::_UsedDatabase(), "POSTGRESQL");
}

TEST_F(ConnectionSource, TheEnvironmentWinsOverTheSiteFile)
{
    writeSiteFile("Provider=POSTGRESQL;Host=10.0.0.5;Database=loja;User=caixa\n");
    qputenv("VENDACONS_DB", "Provider=SQLITE;Database=outra.db");
    EXPECT_EQ(Srv_registro::_UsedDatabase(), "SQLITE");
    // A relative database path resolves against the site home, so outra.db becomes a file in
    // m_site.
    EXPECT_EQ(Geralqub::parseConnectionString(Geralqub::_GetStringConexQub("")).database,
              QDir(m_site.path()).filePath("outra.db"));
}

// Listening on port 0 lets the system choose a free local port, and closing it right away leaves a
// port with nobody listening, so a connect to it is refused.
quint16 closedLocalPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

TEST_F(ConnectionSource, AnUnreachableServerIsSaidPlainlyAndKeepsTheOldMark)
{
    // The password is placed in the string so the message can be checked for not repeating it.
    writeSiteFile(QStringLiteral("Provider=POSTGRESQL;Host=127.0.0.1;Port=%1;Database=x;User=u;Password=segredo\n")
                      .arg(closedLocalPort()).toUtf8());
    Qub_movrela::DbConnection probe("adcTesteConexao", 6);
    EXPECT_FALSE(probe.open());
    EXPECT_TRUE(probe.lastError().unreachable());
    EXPECT_EQ(probe.lastError().kind(), FailureKind::BaseUnreachable);
    EXPECT_EQ(Qub_movrela::failureOf(probe).failureKind(), FailureKind::BaseUnreachable);
    const QString text = Qub_movrela::ADOExceptionMessage(probe.lastError(), probe, "");
    EXPECT_TRUE(text.contains("DBNETLIB")) << text.toStdString();
    EXPECT_TRUE(text.contains("não responde")) << text.toStdString();
    EXPECT_FALSE(text.contains("segredo"));
}

TEST_F(ConnectionSource, AnUnopenableSqliteFileGivesAClearText)
{
    writeSiteFile("");
    // A plain file named arquivo means arquivo/base.db cannot be created, because its parent is
    // not a folder, so the SQLite open fails.
    QFile blocker(QDir(m_site.path()).filePath("arquivo"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    qputenv("VENDACONS_DB", "Provider=SQLITE;Database=arquivo/base.db");
    Qub_movrela::DbConnection connection("adcVendaCons");
    EXPECT_FALSE(connection.open());
    EXPECT_EQ(connection.lastError().cause, Qub_movrela::DbError::Cause::ConnectFailed);
    const QString text = Qub_movrela::ADOExceptionMessage(connection.lastError(), connection, "");
    EXPECT_TRUE(text.startsWith("Não foi possível abrir a base de dados")) << text.toStdString();
}

// SQLite's driver files a statement's failed step (a trigger's or a constraint's refusal) as a
// connection error: on an open base it is the statement that was refused.
TEST_F(ConnectionSource, ARowTheOpenBaseRefusesIsARefusedStatementNotAFailedOpen)
{
    writeSiteFile("");
    Qub_movrela::DbConnection connection("adcVendaCons");
    ASSERT_TRUE(connection.open());
    ASSERT_TRUE(connection.execute("criaTabela", "CREATE TABLE T (A INTEGER)", {}));
    ASSERT_TRUE(connection.execute("criaGatilho",
                                   "CREATE TRIGGER recusa BEFORE INSERT ON T BEGIN SELECT RAISE(ABORT, 'disco cheio'); END",
                                   {}));
    // The trigger aborts every insert, so this failure comes from a statement on a base that
    // opened fine, with the trigger's text as the driver's words.
    EXPECT_FALSE(connection.execute("gravaT", "INSERT INTO T (A) VALUES (:P_A)", {{"P_A", 1}}));
    EXPECT_EQ(connection.lastError().cause, Qub_movrela::DbError::Cause::Statement);
    const QString text = Qub_movrela::ADOExceptionMessage(connection.lastError(), connection, "");
    EXPECT_FALSE(text.contains("abrir")) << text.toStdString();
    EXPECT_TRUE(text.contains("disco cheio")) << text.toStdString();
}

// A COMMIT on a session already over (the driver closed under the connection, as a session the
// server ended can leave it) fails with no words from the driver: it is told as the session
// lost, in words, so the caller takes a fresh session; never as a statement with an empty text.
TEST_F(ConnectionSource, ACommitOnASessionAlreadyOverIsASessionLostToldInWords)
{
    writeSiteFile("");
    // Taking the names before the open lets the loop close only the connections this DbConnection
    // added, and no one else's.
    const QStringList before = QSqlDatabase::connectionNames();
    Qub_movrela::DbConnection connection("adcVendaCons");
    ASSERT_TRUE(connection.open());
    ASSERT_TRUE(connection.begin());
    // Closing the driver connection behind the DbConnection's back leaves it believing it is
    // inside a transaction on a session that is already over.
    for (const QString &name : QSqlDatabase::connectionNames()) {
        if (!before.contains(name))
            QSqlDatabase::database(name, false).close();
    }
    EXPECT_FALSE(connection.commit());
    EXPECT_TRUE(connection.lastError().lost());
    EXPECT_EQ(connection.lastError().kind(), FailureKind::SessionEnded);
    const QString text = Qub_movrela::ADOExceptionMessage(connection.lastError(), connection, "");
    EXPECT_TRUE(text.contains("caiu")) << text.toStdString();
    // The check rules out a message made of only the statement's name with an empty driver text.
    EXPECT_FALSE(text.startsWith(" [COMMIT]")) << text.toStdString();
    EXPECT_FALSE(connection.inTransaction());
    // The next call takes a fresh session.
    EXPECT_TRUE(connection.execute("depois", "SELECT 1", {}));
}

TEST_F(ConnectionSource, AnUnreadableConnectionStringIsAFailedConnect)
{
    // An unknown provider makes the open fail before any driver is tried, and the message names
    // the provider it did not know.
    qputenv("VENDACONS_DB", "Provider=ORACLE;Database=x");
    Qub_movrela::DbConnection connection("adcVendaCons");
    EXPECT_FALSE(connection.open());
    EXPECT_TRUE(Qub_movrela::ADOExceptionMessage(connection.lastError(), connection, "").contains("ORACLE"));
}

} // namespace
