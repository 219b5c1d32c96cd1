// The QR-code sale through the real host program on a fresh demo site: a paid code at the
// fiscal-printer desk (coupon on the tape, the sale under the code's restaurant sale and tab,
// the same code refused the second time), a code paid at the till on the NFC-e desk, the SAT
// desk refusing the document, an item's surcharge on every desk's document, and the
// non-fiscal desk numbering the code's sale so that F7 finds it.
#include "hostprogram.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <tuple>

#include <gtest/gtest.h>

namespace {

QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString tapeOf(const QString &site)
{
    QString text;
    QDirIterator it(QDir(site).filePath(QStringLiteral("Dados/ImpressoraFiscal")), QDir::Files);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.contains(QStringLiteral("fita-")))
            text += readText(path);
    }
    return text;
}

QString script(const char *name)
{
    return QStringLiteral(VENDACONS_SOURCE_DIR "/host/scripts/") + QString::fromLatin1(name);
}

QVariant single(const QString &site, const QString &sql)
{
    return siteBaseValue(site, sql);
}

// The demo code of three items (22,90 + 19,90 + 2 x 4,00) paid by card `paid` ("50.80"), the
// plate carrying `plateSurcharge` ("" for none).
QString demoCode(const QString &paid, const QString &plateSurcharge = QString())
{
    return QStringLiteral("<fil$0001,nvr$7701,ncd$31,clie$000002,cons$000101,nsu$884411,prods$(cdp$01001,qt$1,vr$22.90,"
                          "impprod$s,TXPRODCOMVEN$%1,obs$(),promo$(),cdp$05001,qt$1,vr$19.90,impprod$s,TXPRODCOMVEN$,"
                          "obs$(),promo$(),cdp$07001,qt$2,vr$4.00,impprod$s,TXPRODCOMVEN$,obs$(),promo$()),"
                          "rec$(cdtrec$002,idtrec$2,vrt$%2)>")
        .arg(plateSurcharge, paid);
}

// A script that reads `code` at a free till; `after` follows it.
QString readingScript(const QString &code, const QString &after = QString())
{
    return QStringLiteral("wait-form\nexpect lblMensagemCaixa CAIXA LIVRE\nclick spbLerQrCode\ntype ") + code
        + QStringLiteral("\nkey Enter\n") + after;
}

// The figures of the site's one NFC-e or CF-e: what its items come to (vProd less vDesc), each
// item's vOutro, the total group's vOutro, its total, what was paid and the change.
struct DocumentFigures
{
    bool found = false;
    double items = 0;
    QList<double> itemOthers; // each item's vOutro, 0 when it has none
    double totalOthers = 0;   // the total group's vOutro: the items' additions and the sale's own
    double total = 0;
    double paid = 0;
    double change = 0;
};

DocumentFigures documentOf(const QString &site)
{
    DocumentFigures figures;
    QDirIterator it(QDir(site).filePath(QStringLiteral("Dados/XML_NFCe_Sat")), {QStringLiteral("*.xml")}, QDir::Files,
                    QDirIterator::Subdirectories);
    if (!it.hasNext())
        return figures;
    QXmlStreamReader xml(readText(it.next()));
    figures.found = true;
    bool inTotal = false;
    while (!xml.atEnd()) {
        if (!xml.readNextStartElement())
            continue;
        const QString name = xml.name().toString();
        if (name == QLatin1String("det"))
            figures.itemOthers << 0;
        inTotal = inTotal || name == QLatin1String("total");
        if (!QStringList{"vProd", "vDesc", "vOutro", "vNF", "vCFe", "vPag", "vMP", "vTroco"}.contains(name))
            continue;
        const double value = xml.readElementText().toDouble();
        // The total group repeats its items' vProd and vDesc: the items are counted once.
        if (name == QLatin1String("vProd") && !inTotal)
            figures.items += value;
        else if (name == QLatin1String("vDesc") && !inTotal)
            figures.items -= value;
        else if (name == QLatin1String("vProd") || name == QLatin1String("vDesc"))
            continue;
        else if (name == QLatin1String("vOutro") && !inTotal)
            figures.itemOthers.last() = value;
        else if (name == QLatin1String("vOutro"))
            figures.totalOthers += value;
        else if (name == QLatin1String("vNF") || name == QLatin1String("vCFe"))
            figures.total = value;
        else if (name == QLatin1String("vPag") || name == QLatin1String("vMP"))
            figures.paid += value;
        else
            figures.change += value;
    }
    return figures;
}

// The money on a line of a paper (tape or receipt) that begins with `label`; -1 when none does.
double paperFigure(const QString &paper, const QString &label)
{
    const QRegularExpression line(QStringLiteral("^%1\\s+([+]?[0-9.]+,[0-9]{2})$").arg(QRegularExpression::escape(label)),
                                  QRegularExpression::MultilineOption);
    const QRegularExpressionMatch found = line.match(paper);
    if (!found.hasMatch())
        return -1;
    return found.captured(1).remove(QLatin1Char('+')).remove(QLatin1Char('.')).replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
}

// What the host writes when the additional-data dialog (the buyer's CPF) is asked in a script.
const QString buyerAsked = QStringLiteral("informações adicionais");

class QrCodeSale : public ::testing::Test
{
protected:
    void initSite(const char *till)
    {
        ASSERT_TRUE(QFile::exists(hostProgram())) << hostProgram().toStdString();
        site = work.filePath(QStringLiteral("site"));
        ASSERT_TRUE(runHost({"--init-site", site, "--till", till}, work.path(), output)) << output.toStdString();
    }
    bool play(const char *name) { return runHost({"--site", site, "--script", script(name)}, work.path(), output); }
    // A script of the test's own, written beside the site.
    bool playText(const QString &name, const QString &text)
    {
        const QString path = work.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write(text.toUtf8());
        file.close();
        return runHost({"--site", site, "--script", path}, work.path(), output);
    }

    QTemporaryDir work;
    QString site;
    QString output;
};

TEST_F(QrCodeSale, PaidCodeOnTheFiscalPrinterDeskSellsOnceAndIsRefusedTheSecondTime)
{
    initSite("ecf");

    ASSERT_TRUE(play("venda-qrcode.txt")) << output.toStdString();

    EXPECT_EQ(single(site, "SELECT COUNT(*) FROM VENDA").toInt(), 1);
    EXPECT_EQ(single(site, "SELECT COUNT(*) FROM VENDA WHERE NRVENDAREST = '7701' AND NRCOMANDAVND = '31' "
                           "AND IDSITUVENDA = 'O'").toInt(), 1);
    EXPECT_EQ(single(site, "SELECT COUNT(*) FROM ITEMVENDA").toInt(), 3);
    EXPECT_NEAR(single(site, "SELECT VRTOTVENDA FROM VENDA").toDouble(), 50.80, 0.001);
    EXPECT_EQ(single(site, "SELECT CDTIPORECE FROM MOVCAIXA").toString(), "002");
    const QString tape = tapeOf(site);
    EXPECT_EQ(tape.count(QStringLiteral("CUPOM FISCAL FECHADO")), 1) << tape.toStdString();
    EXPECT_TRUE(tape.contains(QStringLiteral("50,80"))) << tape.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("Este cupom já foi impresso"))) << output.toStdString();
    // A code the till sells asks the buyer's CPF.
    EXPECT_TRUE(output.contains(buyerAsked)) << output.toStdString();
}

TEST_F(QrCodeSale, NulCodeOnTheNfceDeskIsPaidInCashOnThePaymentScreen)
{
    initSite("nfce");

    ASSERT_TRUE(play("venda-qrcode-nul.txt")) << output.toStdString();

    EXPECT_EQ(single(site, "SELECT COUNT(*) FROM VENDA WHERE NRVENDAREST = '7702' AND NRCOMANDAVND = '32' "
                           "AND IDSITUVENDA = 'O'").toInt(), 1);
    EXPECT_NEAR(single(site, "SELECT VRTOTVENDA FROM VENDA").toDouble(), 28.90, 0.001);
    EXPECT_EQ(single(site, "SELECT CDTIPORECE FROM MOVCAIXA").toString(), "001");
    // The NFC-e number taken before the save names the sale.
    EXPECT_FALSE(single(site, "SELECT NRVENDAEXT FROM VENDA").toString().isEmpty());
}

// The demo code paid by card for other than its 50,80: refused in words naming both values
// before a coupon is opened or a row written, on the printer desk and on the NFC-e desk alike.
class QrCodePaidValue : public QrCodeSale, public ::testing::WithParamInterface<std::tuple<const char *, const char *>>
{
};

TEST_P(QrCodePaidValue, ACodeNotPaidWhatItsItemsComeToIsRefusedBeforeTheBuyerIsAskedAndNothingIsWritten)
{
    const auto &[till, paid] = GetParam();
    initSite(till);

    ASSERT_TRUE(playText(QStringLiteral("qrcode-valor.txt"),
                         readingScript(demoCode(QString::fromLatin1(paid)),
                                       QStringLiteral("click btnCancelaQrCode\nexpect lblMensagemCaixa CAIXA LIVRE\n"))))
        << output.toStdString();

    const QString shown = QStringLiteral("R$ %1").arg(QString::fromLatin1(paid).replace('.', ','));
    EXPECT_TRUE(output.contains(shown + QStringLiteral(") não confere com o total da venda (R$ 50,80)")))
        << output.toStdString();
    // The buyer's CPF is not asked for a code the till refuses.
    EXPECT_FALSE(output.contains(buyerAsked)) << output.toStdString();
    EXPECT_EQ(single(site, "SELECT COUNT(*) FROM VENDA").toInt(), 0);
    EXPECT_EQ(single(site, "SELECT COUNT(*) FROM MOVCAIXA").toInt(), 0);
    EXPECT_FALSE(tapeOf(site).contains(QStringLiteral("CUPOM FISCAL"))) << tapeOf(site).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Desks, QrCodePaidValue,
                         ::testing::Values(std::make_tuple("ecf", "40.00"), std::make_tuple("ecf", "60.00"),
                                           std::make_tuple("nfce", "40.00"), std::make_tuple("nfce", "60.00")),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param)) + "_"
                                 + (std::string(std::get<1>(info.param)) == "40.00" ? "Short" : "Over");
                         });

// The NFC-e number names the QR sale as it names a typed-code sale: F7 with it cancels the sale.
TEST_F(QrCodeSale, NulCodeOnTheNfceDeskIsCancelledByItsNfceNumber)
{
    initSite("nfce");
    ASSERT_TRUE(play("venda-qrcode-nul.txt")) << output.toStdString();
    const QString number = single(site, "SELECT NRNOTAFISCALCE FROM VENDA").toString();
    ASSERT_FALSE(number.isEmpty());

    ASSERT_TRUE(playText(QStringLiteral("cancela-qrcode.txt"),
                         QStringLiteral("wait-form\nexpect lblMensagemCaixa CAIXA LIVRE\nanswer keypad %1\n"
                                        "answer yesno S\nkey F7\nwait 1000\nexpect lblMensagemCaixa CAIXA LIVRE\n")
                             .arg(number.toInt())))
        << output.toStdString();

    EXPECT_EQ(single(site, "SELECT IDSITUVENDA FROM VENDA").toString(), "C");
    EXPECT_FALSE(output.contains(QStringLiteral("Venda não encontrada"))) << output.toStdString();
}

TEST_F(QrCodeSale, SatRefusingTheDocumentLeavesNoSaleAndTheTillFree)
{
    initSite("sat");
    QFile refusal(QDir(site).filePath(QStringLiteral("Dados/Autoridade.txt")));
    ASSERT_TRUE(refusal.open(QIODevice::WriteOnly));
    refusal.write("SAT=RECUSA\n");
    refusal.close();

    ASSERT_TRUE(play("venda-qrcode-nul.txt")) << output.toStdString();

    EXPECT_EQ(single(site, "SELECT COUNT(*) FROM VENDA WHERE IDSITUVENDA = 'O'").toInt(), 0);
    EXPECT_TRUE(output.contains(QStringLiteral("A venda será cancelada"))) << output.toStdString();
}

// The demo code with a surcharge of 1,00 on the plate, paid 51,80 by card (53,16 where the till
// adds its service charge of 1,36): the surcharge is the plate's addition on the desk's document,
// its total is what the card paid, and no change is given.
class QrCodeSurcharge : public QrCodeSale, public ::testing::WithParamInterface<std::tuple<const char *, bool>>
{
};

TEST_P(QrCodeSurcharge, TheSurchargeIsThePlatesAdditionOnTheDocumentWhichTotalsWhatTheCardPaid)
{
    const auto &[till, serviceCharge] = GetParam();
    initSite(till);
    if (serviceCharge) {
        ASSERT_TRUE(editFile(QDir(site).filePath(QStringLiteral("PARAMETROSQUB.CDS")), QString(), QString(),
                             QStringLiteral("IDACRIMPOSTO"), QStringLiteral("S")));
    }
    const double paid = serviceCharge ? 53.16 : 51.80;

    ASSERT_TRUE(playText(QStringLiteral("qrcode-acrescimo.txt"),
                         readingScript(demoCode(serviceCharge ? QStringLiteral("53.16") : QStringLiteral("51.80"),
                                                QStringLiteral("1.00")),
                                       QStringLiteral("expect lblMensagemCaixa CAIXA LIVRE\n"))))
        << output.toStdString();

    ASSERT_EQ(single(site, "SELECT COUNT(*) FROM VENDA WHERE IDSITUVENDA = 'O'").toInt(), 1) << output.toStdString();
    EXPECT_NEAR(single(site, "SELECT VRTOTVENDA FROM VENDA").toDouble(), paid, 0.001);
    EXPECT_NEAR(single(site, "SELECT VRACRCOMVEN FROM ITEMVENDA WHERE CDPRODUTO = '01001'").toDouble(), 1.00, 0.001);
    EXPECT_NEAR(single(site, "SELECT SUM(VRMOVIVEND) FROM MOVCAIXA").toDouble(), paid, 0.001);
    EXPECT_NEAR(single(site, "SELECT SUM(VRTROCO) FROM MOVCAIXA").toDouble(), 0, 0.001);
    const QString desk = QString::fromLatin1(till);
    if (desk == QLatin1String("ecf")) {
        const QString tape = tapeOf(site);
        EXPECT_TRUE(tape.contains(QRegularExpression(QStringLiteral("FRANGO\n.*22,90\n\\s+acréscimo\\s+\\+1,00\n"))))
            << tape.toStdString();
        EXPECT_NEAR(paperFigure(tape, QStringLiteral("TOTAL R$")), paid, 0.001) << tape.toStdString();
        EXPECT_FALSE(tape.contains(QStringLiteral("TROCO"))) << tape.toStdString();
    } else if (desk != QLatin1String("nf")) {
        const DocumentFigures document = documentOf(site);
        ASSERT_TRUE(document.found);
        EXPECT_EQ(document.itemOthers, QList<double>({1.00, 0, 0}));
        // The total group's vOutro is the plate's 1,00 and the sale's service charge.
        EXPECT_NEAR(document.totalOthers, serviceCharge ? 2.36 : 1.00, 0.001);
        EXPECT_NEAR(document.items + document.totalOthers, document.total, 0.001);
        EXPECT_NEAR(document.total, paid, 0.001);
        EXPECT_NEAR(document.paid - document.change, paid, 0.001);
        EXPECT_NEAR(document.change, 0, 0.001);
    }
    const QString receipt = readText(QDir(site).filePath(QStringLiteral("Dados/ImpressoraNaoFiscal/padrao.txt")));
    EXPECT_FALSE(receipt.contains(QStringLiteral("TROCO"))) << receipt.toStdString();
    // The desks without a fiscal printer hand the customer a receipt that totals what the card paid.
    if (desk != QLatin1String("ecf")) {
        ASSERT_FALSE(receipt.isEmpty()) << output.toStdString();
        EXPECT_NEAR(paperFigure(receipt, QStringLiteral("TOTAL R$")), paid, 0.001) << receipt.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Desks, QrCodeSurcharge,
                         ::testing::Combine(::testing::Values("ecf", "nfce", "sat", "nf"), ::testing::Bool()),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param))
                                 + (std::get<1>(info.param) ? "_ServiceCharge" : "_NoServiceCharge");
                         });

// On the non-fiscal desk the code's sale takes the desk's next number, as a typed sale does: the
// number is on its receipt and in the base, the typed sale after it takes the next one, and F7
// with the code's number cancels the code's sale, not the other.
TEST_F(QrCodeSale, PaidCodeOnTheNonFiscalDeskIsNumberedAndCancelledByItsNumber)
{
    initSite("nf");

    ASSERT_TRUE(playText(QStringLiteral("qrcode-numero.txt"),
                         readingScript(demoCode(QStringLiteral("50.80")),
                                       QStringLiteral("expect lblMensagemCaixa CAIXA LIVRE\n"
                                                      "type 01001\nkey Enter\nanswer keypad 22,90\nclick spbReceb\n"
                                                      "expect lblMensagemCaixa CAIXA LIVRE\n"
                                                      "answer keypad 1\nanswer yesno S\nkey F7\nwait 1000\n"
                                                      "expect lblMensagemCaixa CAIXA LIVRE\n"))))
        << output.toStdString();

    EXPECT_EQ(single(site, "SELECT NRVENDAEXT FROM VENDA WHERE NRVENDAREST = '7701'").toString(), "1");
    EXPECT_EQ(single(site, "SELECT NRVENDAEXT FROM VENDA WHERE COALESCE(NRVENDAREST, '') <> '7701'").toString(), "2");
    EXPECT_EQ(single(site, "SELECT IDSITUVENDA FROM VENDA WHERE NRVENDAREST = '7701'").toString(), "C");
    EXPECT_EQ(single(site, "SELECT IDSITUVENDA FROM VENDA WHERE COALESCE(NRVENDAREST, '') <> '7701'").toString(), "O");
    EXPECT_FALSE(output.contains(QStringLiteral("Venda não encontrada"))) << output.toStdString();
    const QString receipts = readText(QDir(site).filePath(QStringLiteral("Dados/ImpressoraNaoFiscal/padrao.txt")));
    const QString first = receipts.section(QStringLiteral("CUPOM NÃO FISCAL"), 1, 1);
    EXPECT_TRUE(first.startsWith(QStringLiteral("\nNo 1\n"))) << receipts.toStdString();
    EXPECT_TRUE(first.contains(QStringLiteral("X-BURGUER"))) << receipts.toStdString();
}

} // namespace
