// A payroll debit sale whose subsidy does not share among its units in whole cents, through the
// real host program, on the four desks (fiscal printer, NFC-e, SAT, non-fiscal), on SQLite and on
// PostgreSQL: badge 1001's plate (20,61, not subsidised here) and two subsidised waters of 4,00
// with 3,01 of the day's subsidy left. The screen's line of two waters stays one stored row in
// whole cents: the company's unit part cut down to the cent (3,01 / 2 = 1,505 -> 1,50), the
// consumer's the rest of the unit (4,00 - 1,50 = 2,50), the company paying 2 x 1,50 = 3,00 and the
// cent left of the day's subsidy left for the next sale. What the base stores, what the company's
// movement books and what the voucher prints are that 3,00; every document lists the screen's
// lines once, numbered as the screen numbers them, and the fiscal printer's coupon holds one item
// for each stored row.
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

struct Desk
{
    const char *name;
    DemoSite::Till till;
    const char *code;
    const char *items; // each printed item: "number quantity x unit value"
};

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

    QString writeSite(const Desk &desk)
    {
        qputenv("VENDACONS_DB", base().connectionString().toUtf8());
        const QString site = m_work.filePath(QStringLiteral("caixa") + QString::fromLatin1(desk.code));
        const DemoSite::Report written =
            DemoSite::write(site, Clock::now(), desk.till, freePartnersPort(), QString::fromLatin1(desk.code));
        EXPECT_TRUE(written.ok()) << written.error.toStdString();
        HostDatabase::reset();
        setRdmVendaCons(nullptr);
        Qub_proximocodigo::releaseIdleSession();
        return site;
    }

    // The desk's stored rows, each "line product quantity consumer's part company's part", to
    // four decimals: a half cent shows.
    QStringList storedRows(const char *desk)
    {
        QStringList figures;
        for (const QList<QVariant> &row :
             rows("SELECT NRSEQUITVEND, CDPRODUTO, QTPRODCOMVEN, VRPRECCOMVEN, VRUNITVENDCL FROM ITEMVENDA "
                  "WHERE CDCAIXA = :C ORDER BY NRSEQUITVEND",
                  {{"C", QString::fromLatin1(desk)}}))
            figures << QStringLiteral("%1 %2 %3 %4 %5")
                           .arg(row.at(0).toString().trimmed(), row.at(1).toString().trimmed())
                           .arg(row.at(2).toDouble(), 0, 'f', 3)
                           .arg(row.at(3).toDouble(), 0, 'f', 4)
                           .arg(row.at(4).toDouble(), 0, 'f', 4);
        return figures;
    }

    QTemporaryDir m_work;
};

QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Every file of the site's folder `relative` matching `pattern`, read whole.
QStringList textsUnder(const QString &site, const char *relative, const QString &pattern)
{
    QStringList texts;
    QDirIterator it(QDir(site).filePath(QString::fromLatin1(relative)), {pattern}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        texts << readText(it.next());
    return texts;
}

// The texts of one element of the XML, in document order.
QStringList elements(const QString &xml, const QString &pattern)
{
    QStringList found;
    const QRegularExpression element(pattern);
    for (auto it = element.globalMatch(xml); it.hasNext();)
        found << it.next().captured(1);
    return found;
}

// The items of each printed document (receipt, DANFE, extract, coupon) of the texts: its item
// lines, each "number quantity x unit value", the documents apart.
QStringList printedItems(const QStringList &texts)
{
    static const QRegularExpression item(
        QStringLiteral("^(\\d{3}) [^\\n]*\\n +([\\d.,]+)(?: [A-Z]{2})? x ([\\d.,]+)(?: +\\S+)? +([\\d.,]+)$"),
        QRegularExpression::MultilineOption);
    QStringList documents;
    for (const QString &text : texts) {
        for (const QString &document : text.split(QRegularExpression(QStringLiteral("\\n={20,}\\n")))) {
            QStringList items;
            for (auto it = item.globalMatch(document); it.hasNext();) {
                const QRegularExpressionMatch m = it.next();
                items << QStringLiteral("%1 %2 x %3 %4").arg(m.captured(1), m.captured(2), m.captured(3), m.captured(4));
            }
            if (!items.isEmpty())
                documents << items.join(QStringLiteral(" | "));
        }
    }
    return documents;
}

const Desk desks[] = {
    {"FiscalPrinter", DemoSite::Till::FiscalPrinter, "001", "001 1,000 x 20,61 20,61 | 002 2,000 x 4,00 8,00"},
    {"Nfce", DemoSite::Till::Nfce, "002", "001 1 x 20,61 20,61 | 002 2 x 4,00 8,00"},
    {"Sat", DemoSite::Till::Sat, "003", "001 1 x 20,61 20,61 | 002 2 x 4,00 8,00"},
    {"NonFiscal", DemoSite::Till::NonFiscal, "004", "001 1 x 20,61 20,61 | 002 2 x 4,00 8,00"},
};

TEST_P(SubsidyCents, TwoWatersLeavingTheSubsidysOddCentStayOneRowInWholeCentsOnEveryDeskAndDocument)
{
    for (const Desk &desk : desks) {
        SCOPED_TRACE(desk.name);
        const QString site = writeSite(desk);
        exec("UPDATE PRODSUBSIFILI SET CDPRODUTO = '07001'");
        exec("UPDATE CONSUMIDOR SET VRSUBSBASICO = 3.01, VRMAXDEBCONS = 500 WHERE CDCONSUMIDOR = '000101'");
        exec("UPDATE TIPOCONSLOJA SET VRMAXCONSDIAD = 500 WHERE CDTIPOCONS = '01'");
        // The day's subsidy whole for each desk's sale: what an earlier desk's sale took is gone.
        exec("DELETE FROM MOVICLIE WHERE COALESCE(CDCONSUMIDOR, '') = ''");
        const QStringList script{"wait-form", "expect lblMensagemCaixa CAIXA LIVRE", "answer badge 1001", "key Alt+P",
                                 "wait 500", "key Alt+V", "wait 500", "expect lblVrTotal 20,61", "answer keypad 2", "key F3",
                                 "type 07001", "key Enter", "expect lblVrTotal 28,61", "click spbReceb", "wait 1500",
                                 "expect lblMensagemCaixa CAIXA LIVRE"};
        QString output;
        ASSERT_TRUE(ProxiedTill::play(m_work.path(), site, script, m_work.filePath("marcas"), [](int) {}, output))
            << output.toStdString();

        // The screen's two lines, stored as two rows: the waters one row of 2 x (2,50 + 1,50).
        const QString code = QString::fromLatin1(desk.code);
        const QStringList stored = storedRows(desk.code);
        ASSERT_EQ(stored.size(), 2) << stored.join(" | ").toStdString() << output.toStdString();
        EXPECT_TRUE(stored.at(0).startsWith(QStringLiteral("001 "))) << stored.at(0).toStdString();
        EXPECT_EQ(stored.at(1), "002 07001 2.000 2.5000 1.5000") << output.toStdString();
        EXPECT_NEAR(rows("SELECT VRTOTVENDA FROM VENDA WHERE CDCAIXA = :C", {{"C", code}}).first().first().toDouble(), 28.61,
                    1e-9);
        // The company's part: 2 x 1,50 on the rows, 3,00 booked, 3,00 on the debit voucher.
        qint64 company = 0;
        for (const QList<QVariant> &row : rows("SELECT QTPRODCOMVEN, VRUNITVENDCL FROM ITEMVENDA WHERE CDCAIXA = :C",
                                               {{"C", code}}))
            company += std::llround(row.at(0).toDouble() * row.at(1).toDouble() * 100.0);
        EXPECT_EQ(company, 300);
        EXPECT_NEAR(rows("SELECT SUM(VRMOVCLI) FROM MOVICLIE WHERE COALESCE(CDCONSUMIDOR, '') = '' "
                         "AND NRSEQVENDA IS NOT NULL AND CDCAIXA = :C",
                         {{"C", code}})
                        .first()
                        .first()
                        .toDouble(),
                    3.00, 1e-9);
        const QStringList printed = textsUnder(site, "Dados/ImpressoraNaoFiscal", QStringLiteral("*.txt"))
            + textsUnder(site, "Dados/ImpressoraFiscal", QStringLiteral("fita-*.txt"));
        const QStringList subsidies = elements(printed.join('\n'), QStringLiteral("Subsídio +R\\$ ([\\d.,]+)"));
        ASSERT_FALSE(subsidies.isEmpty()) << printed.join('\n').toStdString();
        for (const QString &subsidy : subsidies)
            EXPECT_EQ(subsidy, "3,00") << printed.join('\n').toStdString();

        // Every printed document lists the screen's lines once, numbered as the screen numbers
        // them; on the fiscal printer that is the coupon, one item for each stored row.
        const QStringList documents = printedItems(printed);
        ASSERT_FALSE(documents.isEmpty()) << printed.join('\n').toStdString();
        for (const QString &items : documents)
            EXPECT_EQ(items, QString::fromLatin1(desk.items)) << printed.join('\n').toStdString();

        // The electronic document: its items numbered as the screen's lines, at their stored
        // unit values, and its total group's own sums make its total.
        if (desk.till != DemoSite::Till::Nfce && desk.till != DemoSite::Till::Sat)
            continue;
        const QStringList xmls = textsUnder(site, "Dados/XML_NFCe_Sat",
                                            desk.till == DemoSite::Till::Sat ? QStringLiteral("CFe*.xml")
                                                                             : QStringLiteral("*-nfce.xml"));
        ASSERT_EQ(xmls.size(), 1) << output.toStdString();
        const QString &xml = xmls.first();
        EXPECT_EQ(elements(xml, QStringLiteral("<det nItem=\"(\\d+)\">")).join(' '), "1 2") << xml.toStdString();
        EXPECT_EQ(elements(xml, QStringLiteral("<qCom>([^<]*)</qCom>")).size(), 2) << xml.toStdString();
        EXPECT_EQ(elements(xml, QStringLiteral("<vUnCom>([^<]*)</vUnCom>")).join(' '), "20.61 4.00") << xml.toStdString();
        EXPECT_EQ(elements(xml, QStringLiteral("<vProd>([^<]*)</vProd>")).join(' '), "20.61 8.00 28.61") << xml.toStdString();
        EXPECT_EQ(elements(xml, QStringLiteral("<(?:vCFe|vNF)>([^<]*)</(?:vCFe|vNF)>")).join(' '), "28.61") << xml.toStdString();
    }
}

VENDACONS_DATABASE_KINDS(SubsidyCents);

} // namespace
