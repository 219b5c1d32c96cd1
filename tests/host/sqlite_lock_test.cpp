// A SQLite base whose write lock another program holds (the test holds it from a session of its
// own) as a badge consumer's payroll debit is settled, through the real host on the non-fiscal
// desk. Held across the press: the press stands still no longer than the bound a silent
// PostgreSQL server gets, the cashier reads one message, the sale stays on the screen, and the
// press after the lock is let go saves it once, with its pager number on the sale and on the
// debit voucher. Let go while the press waits for it: that press saves the sale whole, pager
// number included. The message names the base as the site does (by its name alone, as the test's
// base lies outside the till's site), never by where it lies on the machine, and names no
// statement.
#include "proxiedtill.h"

#include <host/site/demosite.h>
#include <host/ground/hostdatabase.h>
#include <host/site/hostschema.h>

#include <outside/qub_movrela_db.h>
#include <outside/qub_proximocodigo.h>
#include <runtime/clock.h>
#include <server/trdmvendacons.h>

#include <support/databasefixture.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

using ProxiedTill::messagesBetween;
using ProxiedTill::stoodBetween;

// A generous margin over the till's 15 s for a press.
constexpr int PressBoundMs = 20000;

class SqliteLock : public DatabaseTest
{
protected:
    void SetUp() override
    {
        HostSchema::registerTables();
        DatabaseTest::SetUp();
    }
    void TearDown() override
    {
        m_other.rollback();
        qunsetenv("VENDACONS_DB");
        HostDatabase::reset();
        Qub_proximocodigo::releaseIdleSession();
        DatabaseTest::TearDown();
    }

    // A non-fiscal till `desk` on the test's base; its folder.
    QString writeSite(const QString &desk)
    {
        qputenv("VENDACONS_DB", base().connectionString().toUtf8());
        const QString site = m_work.filePath(QStringLiteral("caixa") + desk);
        const DemoSite::Report written =
            DemoSite::write(site, Clock::now(), DemoSite::Till::NonFiscal, freePartnersPort(), desk);
        EXPECT_TRUE(written.ok()) << written.error.toStdString();
        HostDatabase::reset();
        setRdmVendaCons(nullptr);
        Qub_proximocodigo::releaseIdleSession();
        m_other.useConnectionString(base().connectionString());
        return site;
    }

    QString sync(int n) const { return QStringLiteral("sync %1/%2").arg(m_work.filePath(QStringLiteral("marcas"))).arg(n); }

    // The other program takes the base's write lock.
    void lock() { ASSERT_TRUE(m_other.begin()) << m_other.lastError().databaseText.toStdString(); }
    void letGo() { m_other.rollback(); }

    QTemporaryDir m_work;
    Qub_movrela::DbConnection m_other{QStringLiteral("outroPrograma")};
};

QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The places a message names: a path on the machine, a file, a statement's internal name ("[acm...]").
QStringList placesNamed(const QString &message)
{
    static const QRegularExpression place(QStringLiteral("/[^\\s):]+|\\[[a-z]+[A-Z]\\w*\\]|\\b[\\w/]+\\.db\\b"));
    QStringList named;
    for (QRegularExpressionMatchIterator it = place.globalMatch(message); it.hasNext();)
        named << it.next().captured();
    return named;
}

struct LockCase
{
    const char *name;
    const char *desk;        // a till of its own
    bool heldAcrossThePress; // else let go as the till tells it waits for the lock
};

TEST_P(SqliteLock, APressOnALockedBaseIsToldOnceWithinTheBoundOrSavesTheSaleWholeWithItsPager)
{
    if (kind() != DatabaseKind::SQLite)
        GTEST_SKIP() << "SQLite file locks only";
    for (const LockCase held : {LockCase{"held across the press", "001", true}, LockCase{"let go as the press waits", "002", false}}) {
        SCOPED_TRACE(held.name);
        const QString site = writeSite(QString::fromLatin1(held.desk));
        const QStringList settled{"expect lblMensagemCaixa CAIXA LIVRE", sync(2), "quit"};
        QStringList script{"wait-form", "expect lblMensagemCaixa CAIXA LIVRE", "answer badge 1001", "key Alt+P",
                           "wait 500", "key Alt+V", "wait 500", "expect lblVrTotal 20,61", sync(0), "click spbReceb"};
        if (held.heldAcrossThePress)
            script << "expect lblVrTotal 20,61" << sync(1) << "click spbReceb" << settled;
        else
            script << sync(1) << settled;
        const auto reached = [&](int mark) {
            if (mark == 0)
                lock();
            else if (mark == 1)
                letGo();
        };
        // Let go at the instant the till says it waits for the lock.
        const auto heard = [&](const QString &logged) {
            if (!held.heldAcrossThePress && m_other.inTransaction() && logged.contains(QStringLiteral("waits for it up to")))
                letGo();
        };
        QString output;
        ASSERT_TRUE(ProxiedTill::play(m_work.path(), site, script, m_work.filePath(QStringLiteral("marcas")), reached,
                                      output, heard))
            << output.toStdString();
        letGo();

        for (int ms : stoodBetween(output, 0, 1))
            EXPECT_LT(ms, PressBoundMs) << output.toStdString();
        const QStringList told = messagesBetween(output, 0, 1);
        EXPECT_EQ(told.size(), held.heldAcrossThePress ? 1 : 0) << output.toStdString();
        for (const QString &message : told)
            EXPECT_EQ(placesNamed(message), QStringList({"VendaCons.db"})) << message.toStdString();
        EXPECT_TRUE(messagesBetween(output, 1, 2).isEmpty()) << output.toStdString();
        // The sale saved once, with its pager number, which the debit voucher prints.
        const QList<QList<QVariant>> sales = rows("SELECT CDSENHAPED FROM VENDA WHERE IDSITUVENDA = 'O' AND CDCAIXA = :C",
                                                             {{"C", QString::fromLatin1(held.desk)}});
        ASSERT_EQ(sales.size(), 1) << output.toStdString();
        const QString pager = sales.first().first().toString().trimmed();
        EXPECT_FALSE(pager.isEmpty()) << output.toStdString();
        const QString printed = readText(QDir(site).filePath(QStringLiteral("Dados/ImpressoraNaoFiscal/padrao.txt")));
        EXPECT_TRUE(printed.contains(QRegularExpression(QStringLiteral("Senha: 0*%1\\b").arg(pager.toInt()))))
            << pager.toStdString() << "\n"
            << printed.toStdString();
    }
}

VENDACONS_DATABASE_KINDS(SqliteLock);

} // namespace
