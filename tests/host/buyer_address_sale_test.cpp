// A buyer's address longer than the sale's column holds, identified at the counter (Alt+F) before
// a cash Receber: the buyer form keeps the address to the column's width, so the sale is saved at
// its first Receber with the address as the form kept it, on a base that enforces the width
// (PostgreSQL) as on one that does not (SQLite). Played by the real host on a base of each kind.

#include "proxiedtill.h"

#include <host/ground/hostdatabase.h>
#include <host/site/demosite.h>
#include <host/site/hostschema.h>

#include <outside/qub_proximocodigo.h>
#include <runtime/clock.h>
#include <server/trdmvendacons.h>

#include <support/databasefixture.h>

#include <QTemporaryDir>

namespace {

// 61 and 90 characters, one over the column's 60 and well over it; neither holds a ';' (the
// scripted answer's separator).
const QString Address61 = QStringLiteral("RUA DOS ANDRADAS 1234, APTO 56, BLOCO B, CENTRO HISTORICO, PA");
const QString Address90 =
    QStringLiteral("AVENIDA BRIGADEIRO FARIA LIMA 3477, TORRE SUL, 14 ANDAR, CONJUNTO 142, ITAIM BIBI, SP, BRA");

class BuyerAddressSale : public DatabaseTest
{
protected:
    void SetUp() override
    {
        HostSchema::registerTables();
        DatabaseTest::SetUp();
    }
    void TearDown() override
    {
        qunsetenv("VENDACONS_DB");
        HostDatabase::reset();
        Qub_proximocodigo::releaseIdleSession();
        DatabaseTest::TearDown();
    }

    // An NFC-e till on the test's base; its folder.
    QString writeSite()
    {
        qputenv("VENDACONS_DB", base().connectionString().toUtf8());
        const QString site = m_work.filePath(QStringLiteral("caixa"));
        const DemoSite::Report written =
            DemoSite::write(site, Clock::now(), DemoSite::Till::Nfce, freePartnersPort(), QStringLiteral("001"));
        EXPECT_TRUE(written.ok()) << written.error.toStdString();
        HostDatabase::reset();
        setRdmVendaCons(nullptr);
        Qub_proximocodigo::releaseIdleSession();
        return site;
    }

    // A plate, the buyer identified with `address`, and one Receber paid in cash.
    static QStringList sale(const QString &address)
    {
        return {"click tcbGrupo01", "click tcbBalcao01", "expect lblVrTotal 22,90",
                "answer keypad 11144477735;ANA SOUZA;" + address, "key Alt+F", "wait 300", "answer keypad 50",
                "click spbReceb", "expect lblMensagemCaixa CAIXA LIVRE"};
    }

    QTemporaryDir m_work;
};

TEST_P(BuyerAddressSale, AnAddressLongerThanItsColumnIsKeptToItAndTheSaleIsSavedAtItsFirstReceber)
{
    const QString site = writeSite();
    const QStringList script = QStringList{"wait-form", "expect lblMensagemCaixa CAIXA LIVRE"} + sale(Address61)
        + sale(Address90) + QStringList{"quit"};
    QString output;
    ASSERT_TRUE(ProxiedTill::play(m_work.path(), site, script, m_work.filePath(QStringLiteral("marcas")),
                                  [](int) {}, output))
        << output.toStdString();
    // Each purchase one stored sale, and no sale recorded as cancelled on the way.
    const auto sales = rows("SELECT IDSITUVENDA, DSENDEVENDA, NRINSCRCONS FROM VENDA ORDER BY DTENTRVENDA, NRSEQVENDA");
    ASSERT_EQ(sales.size(), 2) << output.toStdString();
    const QString stored[] = {Address61.left(60), Address90.left(60)};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sales[i][0].toString(), "O");
        EXPECT_EQ(sales[i][1].toString(), stored[i]);
        EXPECT_EQ(sales[i][2].toString(), "11144477735");
    }
}

// An emoji at the address's last place is one character, as the base counts it: the form keeps
// it whole and the base stores the address as the form kept it, the same text on either kind
// (never '?' on one and a broken byte sequence on the other).
TEST_P(BuyerAddressSale, AnEmojiAtTheLastPlaceIsStoredWholeAndAlikeOnEitherBase)
{
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    const QString typed = QString(59, QLatin1Char('R')) + emoji + QStringLiteral("S");
    const QString site = writeSite();
    const QStringList script =
        QStringList{"wait-form", "expect lblMensagemCaixa CAIXA LIVRE"} + sale(typed) + QStringList{"quit"};
    QString output;
    ASSERT_TRUE(ProxiedTill::play(m_work.path(), site, script, m_work.filePath(QStringLiteral("marcas")),
                                  [](int) {}, output))
        << output.toStdString();
    const auto sales = rows("SELECT IDSITUVENDA, DSENDEVENDA FROM VENDA");
    ASSERT_EQ(sales.size(), 1) << output.toStdString();
    EXPECT_EQ(sales[0][0].toString(), "O");
    EXPECT_EQ(sales[0][1].toString(), QString(59, QLatin1Char('R')) + emoji);
}

VENDACONS_DATABASE_KINDS(BuyerAddressSale);

} // namespace
