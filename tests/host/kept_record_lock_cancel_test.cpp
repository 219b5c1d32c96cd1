// A fiscal coupon cancelled by F7 while the base refused its record leaves the record kept on the
// till, sent again at the start of each later settlement. Another program then holds the coupon's
// sale row (SELECT ... FOR UPDATE) on the PostgreSQL base the tills share: the kept record meets
// that lock and stays kept, briefly, and the next customers' sales are saved as with no lock. Once
// the row is let go the record is written, and the till's sales end as those of a till that met
// neither fault.

#include "proxiedbasetest.h"
#include "proxiedtill.h"

#include <support/lockwaits.h>

#include <QDir>

#include <memory>

namespace {

class KeptRecordBehindALock : public ProxiedBaseTest
{
protected:
    QString marks() const { return m_work.filePath(QStringLiteral("marcas")); }
    QString sync(int n) const { return QStringLiteral("sync %1/%2").arg(marks()).arg(n); }

    bool play(const QString &site, const QStringList &script, QString &output)
    {
        QDir().mkpath(marks());
        return ProxiedTill::play(m_work.path(), site, script, marks(), [](int) {}, output);
    }

    // A plate sold and paid 50,00 in cash, on a free screen.
    static QStringList plateSold()
    {
        return {"click tcbGrupo01", "click tcbBalcao01", "expect lblVrTotal 22,90", "answer keypad 50", "click spbReceb",
                "expect lblMensagemCaixa CAIXA LIVRE", "expect lblVrTotal 0,00"};
    }

    // The sale sold and its coupon cancelled by F7.
    QStringList soldAndCancelled() const
    {
        QStringList script{"wait-form", "expect lblMensagemCaixa CAIXA LIVRE"};
        script << plateSold() << "answer yesno S" << "key F7" << "wait 1000"
               << "expect lblMensagemCaixa CAIXA LIVRE" << "quit";
        return script;
    }

    // Two more customers, between the marks 0 and 1.
    QStringList twoCustomers() const
    {
        QStringList script{"wait-form", "expect lblMensagemCaixa CAIXA LIVRE", sync(0)};
        script << plateSold() << plateSold() << sync(1) << "quit";
        return script;
    }

    static int keptRecords(const QString &site)
    {
        return QDir(QDir(site).filePath(QStringLiteral("RegistrosPendentes")))
            .entryList({QStringLiteral("*.cds")}, QDir::Files)
            .size();
    }

    // The till's sales as the base holds them, in the order they were made: each one's state and
    // its cash movements.
    QString salesOf(const QString &desk)
    {
        QStringList sales;
        const auto found = rows(QStringLiteral("SELECT V.IDSITUVENDA, M.IDTIPOMOVIVE, M.VRMOVIVEND FROM VENDA V "
                                               "LEFT JOIN MOVCAIXA M ON M.CDFILIAL = V.CDFILIAL AND M.CDCAIXA = V.CDCAIXA "
                                               "AND M.NRSEQVENDA = V.NRSEQVENDA WHERE V.CDCAIXA = :P_CDCAIXA "
                                               "ORDER BY V.NRSEQVENDA, M.NRSEQUMOVI"),
                                {{QStringLiteral("P_CDCAIXA"), desk}});
        for (const auto &row : found)
            sales << QStringLiteral("%1 %2 %3").arg(row.value(0).toString(), row.value(1).toString(),
                                                    QString::number(row.value(2).toDouble(), 'f', 2));
        return sales.join(QLatin1Char('\n'));
    }
};

TEST_P(KeptRecordBehindALock, CostsTheNextSalesNothingAndIsWrittenOnceTheRowIsLetGo)
{
    ASSERT_TRUE(QFile::exists(hostProgram())) << hostProgram().toStdString();

    // The same sales on a till that meets no fault.
    const QString plain = writeSite(DemoSite::Till::FiscalPrinter, QStringLiteral("002"));
    QString output;
    ASSERT_TRUE(play(plain, soldAndCancelled(), output)) << output.toStdString();
    ASSERT_TRUE(play(plain, twoCustomers(), output)) << output.toStdString();
    ASSERT_TRUE(play(plain, twoCustomers(), output)) << output.toStdString();
    ASSERT_EQ(keptRecords(plain), 0) << output.toStdString();

    // The base refuses the cancellation's record: it is kept on the till.
    const QString till = writeSite(DemoSite::Till::FiscalPrinter, QStringLiteral("001"));
    rows(QStringLiteral("CREATE FUNCTION recusa_cancelamento() RETURNS trigger AS $$ BEGIN "
                        "RAISE EXCEPTION 'cancelamento recusado'; END $$ LANGUAGE plpgsql"));
    rows(QStringLiteral("CREATE TRIGGER recusa_cancelamento BEFORE UPDATE OF IDSITUVENDA ON VENDA FOR EACH ROW "
                        "WHEN (NEW.IDSITUVENDA = 'C' AND NEW.CDCAIXA = '001') EXECUTE FUNCTION recusa_cancelamento()"));
    output.clear();
    ASSERT_TRUE(play(till, soldAndCancelled(), output)) << output.toStdString();
    rows(QStringLiteral("DROP TRIGGER recusa_cancelamento ON VENDA"));
    ASSERT_EQ(keptRecords(till), 1) << "the record was not kept: the case could not fail\n" << output.toStdString();

    // Another program holds the cancelled sale's row while two customers pay.
    {
        LockHolder holder(base().connectionString(),
                          QStringLiteral("SELECT NRSEQVENDA FROM VENDA WHERE CDCAIXA = '001' FOR UPDATE"));
        ASSERT_TRUE(holder.error().isEmpty()) << holder.error().toStdString();
        output.clear();
        const bool played = play(till, twoCustomers(), output);
        holder.letGo();
        ASSERT_TRUE(played) << output.toStdString();
    }
    for (const QString &shown : ProxiedTill::messagesBetween(output, 0, 1))
        EXPECT_FALSE(ProxiedTill::saysBaseUnreachable(shown)) << shown.toStdString();
    for (int ms : ProxiedTill::stoodBetween(output, 0, 1))
        EXPECT_LT(ms, 10000) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("locked by another session"))) << output.toStdString();
    EXPECT_EQ(keptRecords(till), 1) << output.toStdString();

    // Let go: the record is written at the next settlement.
    output.clear();
    ASSERT_TRUE(play(till, twoCustomers(), output)) << output.toStdString();
    EXPECT_EQ(keptRecords(till), 0) << output.toStdString();
    EXPECT_EQ(salesOf(QStringLiteral("001")).toStdString(), salesOf(QStringLiteral("002")).toStdString());
}

INSTANTIATE_TEST_SUITE_P(PostgreSql, KeptRecordBehindALock, ::testing::Values(DatabaseKind::PostgreSql), databaseKindName);

} // namespace
