// A payroll debit sale whose subsidy does not share among its units in whole cents, on the SAT
// desk, through the real host program, on SQLite and on PostgreSQL: badge 1001's plate (20,61,
// not subsidised here) and two subsidised waters of 4,00 with 3,01 of the day's subsidy left.
// Both bases store the same figures, every unit figure in whole cents; the CF-e and the printed
// extract built from them add up to the cent; and the items' company part is what was booked.
#include "proxiedtill.h"

#include <host/site/demosite.h>
#include <host/ground/hostdatabase.h>
#include <host/site/hostschema.h>

#include <outside/qub_proximocodigo.h>
#include <runtime/clock.h>
#include <server/trdmvendacons.h>

#include <support/databasefixture.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cmath>

namespace {

class SubsidyCents : public DatabaseTest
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

    QString writeSite()
    {
        qputenv("VENDACONS_DB", base().connectionString().toUtf8());
        const QString site = m_work.filePath(QStringLiteral("caixa"));
        const DemoSite::Report written = DemoSite::write(site, Clock::now(), DemoSite::Till::Sat, freePartnersPort(), "001");
        EXPECT_TRUE(written.ok()) << written.error.toStdString();
        HostDatabase::reset();
        setRdmVendaCons(nullptr);
        Qub_proximocodigo::releaseIdleSession();
        return site;
    }

    // The figures of the stored rows of a product, each "quantity consumer's part company's part",
    // to four decimals: a half cent shows.
    QStringList storedRows(const char *product)
    {
        QStringList figures;
        for (const QList<QVariant> &row :
             rows("SELECT QTPRODCOMVEN, VRPRECCOMVEN, VRUNITVENDCL FROM ITEMVENDA WHERE CDPRODUTO = :P ORDER BY NRSEQUITVEND",
                  {{"P", QString::fromLatin1(product)}}))
            figures << QStringLiteral("%1 %2 %3")
                           .arg(row.at(0).toDouble(), 0, 'f', 3)
                           .arg(row.at(1).toDouble(), 0, 'f', 4)
                           .arg(row.at(2).toDouble(), 0, 'f', 4);
        return figures;
    }

    QTemporaryDir m_work;
};

QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString firstFile(const QString &folder, const QString &pattern)
{
    QDirIterator it(folder, {pattern}, QDir::Files, QDirIterator::Subdirectories);
    return it.hasNext() ? it.next() : QString();
}

// The texts of one element of the XML, in document order.
QStringList elements(const QString &xml, const char *name)
{
    QStringList found;
    const QRegularExpression element(QStringLiteral("<%1>([^<]*)</%1>").arg(QString::fromLatin1(name)));
    for (auto it = element.globalMatch(xml); it.hasNext();)
        found << it.next().captured(1);
    return found;
}

TEST_P(SubsidyCents, TwoWatersSharingTheSubsidysOddCentAreStoredInWholeCentsAndTheirDocumentsAddUp)
{
    const QString site = writeSite();
    exec("UPDATE PRODSUBSIFILI SET CDPRODUTO = '07001'");
    exec("UPDATE CONSUMIDOR SET VRSUBSBASICO = 3.01, VRMAXDEBCONS = 500 WHERE CDCONSUMIDOR = '000101'");
    exec("UPDATE TIPOCONSLOJA SET VRMAXCONSDIAD = 500 WHERE CDTIPOCONS = '01'");
    exec("DELETE FROM MOVICLIE WHERE COALESCE(CDCONSUMIDOR, '') = ''");
    const QStringList script{"wait-form", "expect lblMensagemCaixa CAIXA LIVRE", "answer badge 1001", "key Alt+P",
                             "wait 500", "key Alt+V", "wait 500", "expect lblVrTotal 20,61", "answer keypad 2", "key F3",
                             "type 07001", "key Enter", "expect lblVrTotal 28,61", "click spbReceb", "wait 1500",
                             "expect lblMensagemCaixa CAIXA LIVRE"};
    QString output;
    ASSERT_TRUE(ProxiedTill::play(m_work.path(), site, script, m_work.filePath("marcas"), [](int) {}, output))
        << output.toStdString();

    // 3,01 over two units: the waters are stored as two rows of one unit, the company's 1,50 and
    // 1,51, the consumer's 2,50 and 2,49.
    EXPECT_EQ(storedRows("07001").join(" | "), "1.000 2.5000 1.5000 | 1.000 2.4900 1.5100") << output.toStdString();
    EXPECT_NEAR(rows("SELECT VRTOTVENDA FROM VENDA").first().first().toDouble(), 28.61, 1e-9);
    // The items' company part is the 3,01 the company's movement booked.
    qint64 company = 0;
    for (const QList<QVariant> &row : rows("SELECT QTPRODCOMVEN, VRUNITVENDCL FROM ITEMVENDA"))
        company += std::llround(row.at(0).toDouble() * row.at(1).toDouble() * 100.0);
    EXPECT_EQ(company, 301);
    EXPECT_NEAR(rows("SELECT SUM(VRMOVCLI) FROM MOVICLIE WHERE COALESCE(CDCONSUMIDOR, '') = '' AND NRSEQVENDA IS NOT NULL")
                    .first()
                    .first()
                    .toDouble(),
                3.01, 1e-9);

    // The CF-e: its items at their stored unit values, its total group's own sums make its total.
    const QString cfe = readText(firstFile(QDir(site).filePath("Dados/XML_NFCe_Sat"), QStringLiteral("CFe*.xml")));
    ASSERT_FALSE(cfe.isEmpty()) << output.toStdString();
    EXPECT_EQ(elements(cfe, "vUnCom").join(' '), "20.61 4.00 4.00") << cfe.toStdString();
    EXPECT_EQ(elements(cfe, "vProd").join(' '), "20.61 4.00 4.00 28.61") << cfe.toStdString();
    EXPECT_EQ(elements(cfe, "vCFe").join(' '), "28.61") << cfe.toStdString();
    // The extract: one line for each stored row, and its total.
    const QString extract = readText(QDir(site).filePath("Dados/ImpressoraNaoFiscal/padrao.txt"));
    QStringList lines;
    const QRegularExpression itemLine(QStringLiteral("^ +(\\d+ x [\\d.,]+) +([\\d.,]+)$"), QRegularExpression::MultilineOption);
    for (auto it = itemLine.globalMatch(extract); it.hasNext();) {
        const QRegularExpressionMatch line = it.next();
        lines << line.captured(1) + QLatin1Char(' ') + line.captured(2);
    }
    EXPECT_EQ(lines.join(" | "), "1 x 20,61 20,61 | 1 x 4,00 4,00 | 1 x 4,00 4,00") << extract.toStdString();
    EXPECT_TRUE(extract.contains(QRegularExpression(QStringLiteral("^TOTAL R\\$ +28,61$"), QRegularExpression::MultilineOption)))
        << extract.toStdString();
}

VENDACONS_DATABASE_KINDS(SubsidyCents);

} // namespace
