// Payroll debit sales through the real host program on a fresh demo site: the whole sale on
// the badge consumer's debit, saved with its debit posting and its receipt on the fiscal
// printer's tape, sale after sale (host/scripts/venda-debito.txt); and, on every desk kind, a
// sale the settlement holds within the basic and extra balances of the consumer's type, which
// the save then takes.
#include "books.h"
#include "hostprogram.h"

#include <runtime/ptbr.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

int countOf(QSqlDatabase &base, const QString &sql)
{
    QSqlQuery query(base);
    if (!query.exec(sql) || !query.next())
        return -1;
    return query.value(0).toInt();
}

TEST(DebitSale, TwoPayrollDebitSalesAreSavedDebitedOnceEachWithTheirReceipt)
{
    QTemporaryDir work;
    const QString site = work.filePath(QStringLiteral("site"));
    QString output;
    ASSERT_TRUE(runHost({"--init-site", site}, work.path(), output)) << output.toStdString();
    ASSERT_TRUE(runHost({"--site", site, "--script", QStringLiteral(VENDACONS_SOURCE_DIR "/host/scripts/venda-debito.txt")},
                        work.path(), output))
        << output.toStdString();
    const QString tape = printedPapers(site);
    EXPECT_EQ(tape.count(QStringLiteral("COMPROVANTE DE VENDA DÉBITO CONSUMIDOR")), 2) << output.toStdString();
    // Each receipt shows what its save booked: the first sale takes the day's 15,00 of subsidy
    // and 5,61 of the consumer's own, who owed 12,50; the second finds the subsidy spent.
    const auto shown = [&tape](const char *label) {
        QStringList values;
        const QRegularExpression line(QStringLiteral("^%1 +(.+)$").arg(QString::fromUtf8(label)),
                                      QRegularExpression::MultilineOption);
        for (auto it = line.globalMatch(tape); it.hasNext();)
            values << it.next().captured(1).trimmed();
        return values;
    };
    EXPECT_EQ(shown("Subsídio"), (QStringList{PtBr::FormatCurr(15.0), PtBr::FormatCurr(0.0)})) << tape.toStdString();
    EXPECT_EQ(shown("Saldo"), (QStringList{PtBr::FormatCurr(-18.11), PtBr::FormatCurr(-38.72)})) << tape.toStdString();
    {
        QSqlDatabase base = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("debitSale"));
        base.setDatabaseName(QDir(site).filePath(QStringLiteral("Dados/VendaCons.db")));
        ASSERT_TRUE(base.open());
        EXPECT_EQ(countOf(base, QStringLiteral("SELECT COUNT(*) FROM VENDA WHERE CDCLIENTE = '000002' AND "
                                               "CDCONSUMIDOR = '000101'")),
                  2);
        // One debit movement for each of the two sales, never two for one.
        const QString ofTheseSales = QStringLiteral(
            "FROM MOVICLIE M WHERE M.CDCONSUMIDOR = '000101' AND EXISTS (SELECT 1 FROM VENDA V WHERE "
            "V.CDFILIAL = M.CDFILIAL AND V.CDCAIXA = M.CDCAIXA AND V.NRSEQVENDA = M.NRSEQVENDA AND "
            "V.CDCONSUMIDOR = '000101')");
        EXPECT_EQ(countOf(base, QStringLiteral("SELECT COUNT(*) ") + ofTheseSales), 2);
        EXPECT_EQ(countOf(base, QStringLiteral("SELECT COUNT(DISTINCT M.NRSEQVENDA) ") + ofTheseSales), 2);
        // The balance the receipts showed is the one saved: 12,50 + 5,61 + 20,61 owed.
        EXPECT_EQ(countOf(base, QStringLiteral("SELECT COUNT(*) FROM MOVICLIE WHERE CDCONSUMIDOR = '000101' "
                                               "AND ABS(VRSALDOCONS + 38.72) < 0.001")),
                  1);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("debitSale"));
}

// ---- the basic and extra balances of the consumer's type ------------------------------------

// Runs each statement on the site's base; false at the first that fails.
bool onSiteBase(const QString &site, const QStringList &statements)
{
    const QString connection = QStringLiteral("debitBalances");
    bool ok = false;
    {
        QSqlDatabase base = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        base.setDatabaseName(QDir(site).filePath(QStringLiteral("Dados/VendaCons.db")));
        ok = base.open();
        for (int i = 0; ok && i < statements.size(); ++i) {
            QSqlQuery query(base);
            ok = query.exec(statements.at(i));
            EXPECT_TRUE(ok) << statements.at(i).toStdString();
        }
    }
    QSqlDatabase::removeDatabase(connection);
    return ok;
}

// Badge 1001's plate (20,61) on the payroll debit, at a till that holds the debit to the basic
// and extra balances of the consumer's type and checks the sale when it is settled. The
// consumer's own debit of the payroll period is 29,39 so far; no maximum stands in the way.
struct BalanceCase
{
    const char *name;
    const char *statements; // the balances of the case, joined by ";"
    bool complement = false; // the sale breaks a balance and is completed with 5,00 in cash
    double debited = 20.61;  // what the account takes of the plate
};

const BalanceCase balanceCases[] = {
    // The basic balance takes 10,00 of the plate; the consumer's 10,61 fill the extra balance's
    // 40,00 to the cent.
    {"ConsumersPartFillsTheExtraBalance",
     "UPDATE CONSUMIDOR SET VRSUBSBASICO = 0 WHERE CDCONSUMIDOR = '000101';"
     "UPDATE TIPOCONSFILI SET VRSALDOBASICO = 10, VRSALDOEXTRA = 40 WHERE CDTIPOCONS = '01'"},
    // The same, the consumer's own subsidy of the day (15,00) above the type's basic balance.
    {"DaysSubsidyAboveTheBasicBalance",
     "UPDATE CONSUMIDOR SET VRSUBSBASICO = 15 WHERE CDCONSUMIDOR = '000101';"
     "UPDATE TIPOCONSFILI SET VRSALDOBASICO = 10, VRSALDOEXTRA = 40 WHERE CDTIPOCONS = '01'"},
    // A plate of the basic balance only fills it to the cent; the extra balance is not its.
    {"BasicOnlyPlateFillsTheBasicBalance",
     "UPDATE CONSUMIDOR SET VRSUBSBASICO = 0 WHERE CDCONSUMIDOR = '000101';"
     "UPDATE TIPOCONSFILI SET VRSALDOBASICO = 20.61, VRSALDOEXTRA = 40 WHERE CDTIPOCONS = '01';"
     "INSERT INTO TIPOSALDOPROD (CDFILIAL, CDTIPOCONS, CDPRODUTO, IDTIPOSALDO, IDBLOQPROD) "
     "SELECT CDFILIAL, '01', '01001', 'B', 'N' FROM TIPOCONSFILI WHERE CDTIPOCONS = '01'"},
    // The extra balance holds 35,00: the consumer's 10,61 break it, and the debit takes what is
    // left, the basic balance's 10,00 and the extra's 5,61; cash pays the rest.
    {"ExtraBalanceBrokenTheDebitTakesWhatIsLeft",
     "UPDATE CONSUMIDOR SET VRSUBSBASICO = 0 WHERE CDCONSUMIDOR = '000101';"
     "UPDATE TIPOCONSFILI SET VRSALDOBASICO = 10, VRSALDOEXTRA = 35 WHERE CDTIPOCONS = '01'",
     true, 15.61},
};

// Each case from a clean day: no sale of the consumer's, nothing paid by the company, and the
// period's 29,39 in one movement of today.
QStringList balanceDay(const BalanceCase &c)
{
    QStringList statements{
        "DELETE FROM TIPOSALDOPROD",
        "DELETE FROM MOVICLIE WHERE CDCLIENTE = '000002' AND NRSEQVENDA IS NOT NULL "
        "AND (CDCONSUMIDOR = '000101' OR COALESCE(CDCONSUMIDOR, '') = '')",
        "UPDATE MOVICLIE SET VRMOVCLI = 29.39, VRSALDOCONS = -29.39, DTMOVIMCLIE = date('now', 'localtime') || "
        "' 00:00:00' WHERE CDCLIENTE = '000002' AND CDCONSUMIDOR = '000101'",
        "UPDATE CONSUMIDOR SET VRMAXDEBCONS = 500 WHERE CDCONSUMIDOR = '000101'",
        "UPDATE TIPOCONSLOJA SET VRMAXCONSDIAD = 500 WHERE CDTIPOCONS = '01'"};
    return statements + QString::fromLatin1(c.statements).split(QLatin1Char(';'));
}

const char *const debitPlate = R"(wait-form
expect lblMensagemCaixa CAIXA LIVRE
answer badge 1001
key Alt+P
wait 500
key Alt+V
wait 500
expect lblMensagemCaixa CUPOM ABERTO
expect lblVrTotal 20,61
)";
const char *const settled = R"(click spbReceb
wait 1500
expect lblMensagemCaixa CAIXA LIVRE
)";
const char *const completedInCash = R"(answer yesno S
answer keypad 5,00
)";

QString writeScript(const QDir &folder, const char *name, const QByteArray &text)
{
    QFile file(folder.filePath(QString::fromLatin1(name)));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(text) == text.size());
    return file.fileName();
}

// What the settlement lets through, the save takes: on every desk kind, each case's plate is
// saved and its debit booked on the account, once.
TEST(DebitSale, APlateTheSettlementHoldsWithinTheBasicAndExtraBalancesIsSaved)
{
    QTemporaryDir work;
    const QString whole = writeScript(work.path(), "prato-debito.txt", QByteArray(debitPlate) + settled);
    const QString complement =
        writeScript(work.path(), "prato-complemento.txt", QByteArray(debitPlate) + completedInCash + settled);
    for (const char *till : {"ecf", "nfce", "sat", "nf"}) {
        SCOPED_TRACE(till);
        const QString site = work.filePath(QString::fromLatin1(till));
        QString output;
        ASSERT_TRUE(runHost({"--init-site", site, "--till", till}, work.path(), output)) << output.toStdString();
        const QString parameters = QDir(site).filePath(QStringLiteral("PARAMETROSQUB.CDS"));
        ASSERT_TRUE(editFile(parameters, {}, {}, QStringLiteral("IDSALDEXTDEBCON"), QStringLiteral("S")));
        ASSERT_TRUE(editFile(parameters, {}, {}, QStringLiteral("IDPERCOMVENCPDC"), QStringLiteral("S")));
        for (const BalanceCase &c : balanceCases) {
            SCOPED_TRACE(c.name);
            ASSERT_TRUE(onSiteBase(site, balanceDay(c)));
            output.clear();
            const Books::Opening opening = Books::openBooks(site);
            const bool played =
                runHost({"--site", site, "--script", c.complement ? complement : whole}, work.path(), output);
            // Who pays the debit is one answer on the items, the movements and the papers.
            EXPECT_EQ(Books::disagreements(opening, site).join(QLatin1Char('\n')), QString()) << output.toStdString();
            EXPECT_FALSE(output.contains(QStringLiteral("venda não gravada"))) << output.toStdString();
            EXPECT_TRUE(played) << output.toStdString();
            const QVariant booked = siteBaseValue(
                site, "SELECT SUM(M.VRMOVCLI) FROM MOVICLIE M JOIN VENDA V ON V.CDFILIAL = M.CDFILIAL AND V.CDCAIXA = "
                      "M.CDCAIXA AND V.NRSEQVENDA = M.NRSEQVENDA WHERE V.IDSITUVENDA = 'O' AND V.CDCONSUMIDOR = '000101' "
                      "AND M.CDCLIENTE = '000002'");
            EXPECT_NEAR(booked.toDouble(), c.debited, 1e-9) << output.toStdString();
        }
    }
}

} // namespace
