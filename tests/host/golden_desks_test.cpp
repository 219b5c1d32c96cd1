// What each desk prints for one counter sale, made by the real host program on a fresh demo
// site (host/scripts/venda-completa.txt: two typed codes, a weighed item, cash with change)
// and compared whole with its golden file, the parts that vary from run to run masked
// (maskedRunParts): the fiscal printer's tape, the receipt of the NFC-e, SAT and non-fiscal
// desks, and the kitchen's ticket, which is the same on every desk. Then the money a sale's
// papers must show beside its items: a line's addition (the day's surcharge on the chicken
// plate) and the sale's service charge, on the tape, the electronic document's XML and the
// printed receipt of every desk.
#include "hostprogram.h"

#include <support/golden.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct DeskPrint
{
    const char *till;    // --till
    const char *printed; // the file the sale's document is in, relative to Dados/
    const char *golden;
};

QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The day's tape has the day in its name; a fresh site has one.
QString printedFile(const QString &site, const QString &relative)
{
    QDir folder(QDir(site).filePath(QStringLiteral("Dados/") + QFileInfo(relative).path()));
    const QStringList found = folder.entryList({QFileInfo(relative).fileName()}, QDir::Files);
    return found.size() == 1 ? readText(folder.filePath(found.first())) : QString();
}

class DeskPrints : public ::testing::TestWithParam<DeskPrint>
{
};

TEST_P(DeskPrints, ACounterSalePrintsItsDocumentAndTheKitchensTicket)
{
    ASSERT_TRUE(QFile::exists(hostProgram())) << hostProgram().toStdString();
    QTemporaryDir work;
    const QString site = work.filePath(QStringLiteral("site"));
    QString output;
    ASSERT_TRUE(runHost({"--init-site", site, "--till", GetParam().till}, work.path(), output)) << output.toStdString();
    ASSERT_TRUE(runHost({"--site", site, "--script", QStringLiteral(VENDACONS_SOURCE_DIR "/host/scripts/venda-completa.txt")},
                        work.path(), output))
        << output.toStdString();

    expectMatchesGolden(QString::fromLatin1(GetParam().golden),
                        maskedRunParts(printedFile(site, QString::fromLatin1(GetParam().printed))));
    expectMatchesGolden("nf/run_kitchen_ticket", maskedRunParts(printedFile(site, "ImpressoraNaoFiscal/COZINHA.txt")));
}

INSTANTIATE_TEST_SUITE_P(
    Desks, DeskPrints,
    ::testing::Values(DeskPrint{"ecf", "ImpressoraFiscal/fita-*.txt", "ecf/run_sale_tape"},
                      DeskPrint{"nfce", "ImpressoraNaoFiscal/padrao.txt", "nfce/run_sale_receipt"},
                      DeskPrint{"sat", "ImpressoraNaoFiscal/padrao.txt", "sat/run_sale_receipt"},
                      DeskPrint{"nf", "ImpressoraNaoFiscal/padrao.txt", "nf/run_sale_receipt"}),
    [](const ::testing::TestParamInfo<DeskPrint> &info) { return std::string(info.param.till); });

// ---- a line's addition and the service charge -------------------------------------------------

// The day's surcharge of 2,00 on the chicken plate (22,90), whatever the weekday the run falls
// on: the plate comes to 24,90 on the screen, paid with 50,00.
bool surchargeThePlate(const QString &site)
{
    for (int day = 1; day <= 7; ++day)
        siteBaseValue(site, QStringLiteral("INSERT INTO ITEMPRECODIA (CDFILIAL, CDPRODUTO, NRDIASEMANPR, CDTIPOCONSPD, "
                                           "DTINIVALPREC, IDUTILDESCDIA, IDPERCVALOR, IDACREDESC, VRDESCACREDIA) "
                                           "SELECT CDFILIAL, '01001', '%1', 'T', DTINIVALPREC, 'S', 'V', 'A', 2 "
                                           "FROM ITEMPRECODIA WHERE CDPRODUTO = '01003' LIMIT 1")
                                .arg(day));
    return siteBaseValue(site, QStringLiteral("SELECT COUNT(*) FROM ITEMPRECODIA WHERE CDPRODUTO = '01001'")).toInt() == 7;
}

const char *const SurchargedPlate = "wait-form\n"
                                    "expect lblMensagemCaixa CAIXA LIVRE\n"
                                    "type 01001\n"
                                    "key Enter\n"
                                    "expect lblVrTotal 24,90\n"
                                    "answer keypad 50\n"
                                    "click spbReceb\n"
                                    "expect lblMensagemCaixa CAIXA LIVRE\n"
                                    "expect lblVrTotal 0,00\n";

// A till that adds the service charge to each line: host/scripts/venda-taxa-servico.txt sells
// two plates of 48,80 with 1,56 of charge, 50,36 paid with 60,00.
bool chargeService(const QString &site)
{
    return editFile(QDir(site).filePath(QStringLiteral("PARAMETROSQUB.CDS")), QString(), QString(),
                    QStringLiteral("IDACRIMPOSTO"), QStringLiteral("S"));
}

struct ChargedSale
{
    const char *name; // the golden files' "run_<name>_..."
    bool (*prepare)(const QString &site);
    const char *script; // its text, or empty for the service charge's script of the tree
    double total, change;
};

const ChargedSale DaySurcharge{"day_surcharge", surchargeThePlate, SurchargedPlate, 24.90, 25.10};
const ChargedSale ServiceCharge{"service_charge", chargeService, "", 50.36, 9.64};

struct ChargedDesk
{
    const char *till;
    const char *printed; // the sale's paper, relative to Dados/
    const char *paper;   // "tape" or "receipt"
    bool electronic;     // keeps an XML of the sale
    ChargedSale sale;
};

void PrintTo(const ChargedDesk &desk, std::ostream *out)
{
    *out << desk.till << ' ' << desk.sale.name;
}

// The one electronic document the run kept.
QString keptXml(const QString &site)
{
    QDirIterator files(QDir(site).filePath(QStringLiteral("Dados/XML_NFCe_Sat")), {QStringLiteral("*.xml")}, QDir::Files,
                       QDirIterator::Subdirectories);
    QStringList found;
    while (files.hasNext())
        found << files.next();
    return found.size() == 1 ? readText(found.first()) : QStringLiteral("%1 documentos").arg(found.size());
}

class ChargedSales : public ::testing::TestWithParam<ChargedDesk>
{
};

// The sale comes to its total on the screen (the script's expectations), in the base, in its
// payment and on every paper, each of which shows the addition or the charge on a line of its
// own.
TEST_P(ChargedSales, TheSaleAndEveryPaperComeToWhatTheScreenShowed)
{
    const ChargedDesk &desk = GetParam();
    ASSERT_TRUE(QFile::exists(hostProgram())) << hostProgram().toStdString();
    QTemporaryDir work;
    const QString site = work.filePath(QStringLiteral("site"));
    QString output;
    ASSERT_TRUE(runHost({"--init-site", site, "--till", desk.till}, work.path(), output)) << output.toStdString();
    ASSERT_TRUE(desk.sale.prepare(site));
    QString script = QStringLiteral(VENDACONS_SOURCE_DIR "/host/scripts/venda-taxa-servico.txt");
    if (*desk.sale.script) {
        script = work.filePath(QStringLiteral("venda.txt"));
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(desk.sale.script) > 0);
    }
    ASSERT_TRUE(runHost({"--site", site, "--script", script}, work.path(), output)) << output.toStdString();

    EXPECT_DOUBLE_EQ(siteBaseValue(site, QStringLiteral("SELECT VRTOTVENDA FROM VENDA")).toDouble(), desk.sale.total);
    EXPECT_DOUBLE_EQ(siteBaseValue(site, QStringLiteral("SELECT SUM(VRMOVIVEND) FROM MOVCAIXA")).toDouble(), desk.sale.total);
    EXPECT_DOUBLE_EQ(siteBaseValue(site, QStringLiteral("SELECT SUM(VRTROCO) FROM MOVCAIXA")).toDouble(), desk.sale.change);
    const QString golden = QStringLiteral("%1/run_%2_").arg(QString::fromLatin1(desk.till), QString::fromLatin1(desk.sale.name));
    expectMatchesGolden(golden + QString::fromLatin1(desk.paper), maskedRunParts(printedFile(site, QString::fromLatin1(desk.printed))));
    if (desk.electronic)
        expectMatchesGolden(golden + QStringLiteral("xml"), maskedRunXml(keptXml(site)));
}

const char *const Tape = "ImpressoraFiscal/fita-*.txt";
const char *const Receipt = "ImpressoraNaoFiscal/padrao.txt";

INSTANTIATE_TEST_SUITE_P(
    Desks, ChargedSales,
    ::testing::Values(ChargedDesk{"ecf", Tape, "tape", false, DaySurcharge},
                      ChargedDesk{"nfce", Receipt, "receipt", true, DaySurcharge},
                      ChargedDesk{"sat", Receipt, "receipt", true, DaySurcharge},
                      ChargedDesk{"nf", Receipt, "receipt", false, DaySurcharge},
                      ChargedDesk{"ecf", Tape, "tape", false, ServiceCharge},
                      ChargedDesk{"nfce", Receipt, "receipt", true, ServiceCharge},
                      ChargedDesk{"sat", Receipt, "receipt", true, ServiceCharge},
                      ChargedDesk{"nf", Receipt, "receipt", false, ServiceCharge}),
    [](const ::testing::TestParamInfo<ChargedDesk> &info) {
        return std::string(info.param.till) + "_" + info.param.sale.name;
    });

} // namespace
