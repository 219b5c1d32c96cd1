/*
 * Tests how the host prints a sale: the non-fiscal spool turns a port name into a file under the
 * site or a print queue; sale receipts, production tickets, electronic receipts, vouchers and
 * plain text then land in those files. Every test runs on its own temporary site with the clock
 * fixed, so each file it reads was written by that test alone. One sale, with an addition on a
 * line and a service charge, is printed by every desk without a fiscal printer. Each receipt is
 * then read back as a customer would, and its parts must add up to the same TOTAL that the
 * payments less the change reach.
 */
#include <host/devices/nonfiscal.h>
#include <host/documents/creditvouchers.h>
#include <host/documents/receiptcancel.h>

#include <runtime/clock.h>
#include <runtime/sitepaths.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

class SalePrinting : public ::testing::Test
{
protected:
    // The home must point at the temporary site before any print, because the spool's files are
    // placed under it; the fixed moment keeps any date or time in the texts the same on every run.
    void SetUp() override
    {
        SitePaths::setHome(site.path());
        Clock::setNow([] { return QDateTime(QDate(2024, 3, 5), QTime(12, 0)); });
    }
    // Both are cleared in reverse order so the next test starts with neither the site nor the
    // clock of this one.
    void TearDown() override
    {
        Clock::setNow({});
        SitePaths::setHome({});
    }
    // Reads what the spool wrote for `port`; a port that never printed has no file and reads as an
    // empty string.
    QString printed(const QString &port)
    {
        QFile file(NonFiscal::fileOf(port));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // Removed with the fixture, taking every spooled file with it.
    QTemporaryDir site;
};

TEST_F(SalePrinting, PortNamesAQueueOnlyWithTheCupsPrefix)
{
    // The prefix is matched regardless of case and the queue name is trimmed ("CUPS: Bar " gives
    // "Bar"); a plain port such as COM1 names no queue.
    EXPECT_EQ(NonFiscal::queueOf("cups:Cozinha"), "Cozinha");
    EXPECT_EQ(NonFiscal::queueOf("CUPS: Bar "), "Bar");
    EXPECT_EQ(NonFiscal::queueOf("COM1"), "");
    // A network path becomes a file name with each backslash turned into an underscore.
    EXPECT_TRUE(NonFiscal::fileOf("\\\\srv\\imp").endsWith("Dados/ImpressoraNaoFiscal/__srv_imp.txt"));
}

TEST_F(SalePrinting, ReceiptAndTicketsGoToTheirPrinters)
{
    DataPacket sale;
    sale.fields = {{"NRSEQ"}, {"NMPRODUTO"}, {"QTPRODCOMVEN", FieldType::Double}, {"VRPRECCOMVEN", FieldType::Double}};
    sale.rows = {{"001", "Prato feito", 1.0, 22.9}, {"002", "Refrigerante", 2.0, 6.5}};
    DataPacket parameters;
    // stCdPortImpNF1 names the receipt's printer; each ticket row names its own through
    // CDPORIMPPROD.
    parameters.fields = {{"stCdPortImpNF1"}, {"TOTALPAGO", FieldType::Double}};
    parameters.rows = {{"COM1", 40.0}};
    DataPacket tickets;
    tickets.fields = {{"CDPORIMPPROD"}, {"NMPRODUTO"}, {"QTPRODCOMVEN", FieldType::Double}, {"SENHACUPOM"}};
    tickets.rows = {{"COZINHA", "Prato feito", 1.0, "00042"}};
    NonFiscalPrintRequest request;
    request.kind = "CUPOM";
    request.sale = sale;
    request.tickets = tickets;
    request.parameters = parameters;

    EXPECT_TRUE(NonFiscal::DisparaImpressaoNaoFiscal(request).ok);

    // The texts themselves are compared whole in golden_documents_test.cpp.
    EXPECT_EQ(printed("COM1"), NonFiscal::receiptText(request));
    // The expected ticket text comes from the same job builder the spool uses; the single ticket
    // row gives exactly one job.
    const QList<NonFiscal::ProductionJob> jobs = NonFiscal::productionJobs(tickets, NonFiscal::TillSpool());
    ASSERT_EQ(jobs.size(), 1);
    EXPECT_EQ(printed("COZINHA"), jobs.first().text);
}

TEST_F(SalePrinting, WithoutTheTillsParametersTheElectronicReceiptGoesToTheDefaultPrinter)
{
    // No till parameters are given, so no printer port is named, and the receipt is expected in
    // the file of the empty port name.
    SatReceiptRequest request;
    request.savedSaleKey = "0000000001";
    request.cfeNumber = "000123";
    request.cdsVenda.fields = {{"NRSEQ"}, {"NMPRODUTO"}, {"QTPRODCOMVEN", FieldType::Double},
                               {"VRPRECCOMVEN", FieldType::Double}};
    request.cdsVenda.rows = {{"001", "Prato feito", 1.0, 22.9}};

    EXPECT_TRUE(NonFiscal::Imp_Extrato_SAT_Ger(request).ok);

    EXPECT_EQ(printed(""), NonFiscal::electronicReceiptText(request));
}

// A plate with a day's surcharge of 2,00 (in both addition fields, as the sale's lines keep
// it), a second plate, and the sale's service charge of 1,56 on every row: 52,36, paid 60,00
// in cash with 7,64 of change.
DataPacket surchargedSaleWithServiceCharge()
{
    DataPacket sale;
    sale.fields = {{"NRSEQ"},
                   {"NMPRODUTO"},
                   {"QTPRODCOMVEN", FieldType::Double},
                   {"VRPRECCOMVEN", FieldType::Double},
                   {"VRDESCCOMVEN", FieldType::Double},
                   {"VRACRCOMVEN", FieldType::Double},
                   {"ACRESITEM", FieldType::Double},
                   {"VRTXSERVICO", FieldType::Double}};
    // VRTXSERVICO repeats the sale's charge on every row rather than splitting it, so a receipt
    // that summed it per row would show about 3,13 and miss 52,36; 22,90 + 2,00 + 25,90 + 1,56 =
    // 52,36.
    sale.rows = {{"001", "PRATO FEITO DE FRANGO", 1.0, 22.9, 0.0, 2.0, 2.0, 1.5648},
                 {"002", "FILÉ DE FRANGO GRELHADO", 1.0, 25.9, 0.0, 0.0, 0.0, 1.5648}};
    return sale;
}

DataPacket cashWithChange()
{
    DataPacket payments;
    payments.fields = {{"NMTIPORECE"}, {"VRMOVIVEND", FieldType::Double}, {"VRTROCO", FieldType::Double}};
    // 52,36 + 7,64 = 60,00 handed over.
    payments.rows = {{"Dinheiro", 52.36, 7.64}};
    return payments;
}

// What a printed receipt adds up to, read as a customer reads it: the items less their
// discounts plus their additions and the subtotal's addition; what was handed over, the change.
struct ReadReceipt
{
    double items = 0, total = 0, handedOver = 0, change = 0;
    int itemAdditions = 0, serviceCharges = 0;
};

double amountAtEnd(const QString &line)
{
    // Takes the last space-separated word, drops a leading '+' and reads the decimal comma, so
    // "acréscimo   +2,00" gives 2.0; a line ending in no number reads as 0.
    return QString(line.section(QLatin1Char(' '), -1)).remove(QLatin1Char('+')).replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
}

ReadReceipt readReceipt(const QString &text)
{
    // An item's value line: three spaces, quantity " x " unit price, then the line's amount as the
    // last word.
    static const QRegularExpression itemValue(QStringLiteral("^   \\S+ x \\S+ +\\S+$"));
    ReadReceipt read;
    // Lines after TOTAL and before TROCO or Tributos are payments, and each one's amount is summed
    // as handed over.
    bool paying = false;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("TOTAL R$"))) {
            read.total = amountAtEnd(line);
            paying = true;
        } else if (line.startsWith(QLatin1String("TROCO R$"))) {
            read.change = amountAtEnd(line);
            paying = false;
        } else if (line.startsWith(QStringLiteral("ACRÉSCIMO R$"))) {
            read.items += amountAtEnd(line);
            ++read.serviceCharges;
        } else if (line.startsWith(QStringLiteral("   acréscimo"))) {
            read.items += amountAtEnd(line);
            ++read.itemAdditions;
        } else if (line.startsWith(QStringLiteral("   desconto"))) {
            // The minus sign is stripped first so the discount is subtracted once rather than
            // added as a negative.
            read.items -= amountAtEnd(QString(line).remove(QLatin1Char('-')));
        } else if (itemValue.match(line).hasMatch()) {
            read.items += amountAtEnd(line);
        } else if (paying && !line.startsWith(QLatin1String("Tributos"))) {
            read.handedOver += amountAtEnd(line);
        }
        // Tributos also ends the payments, even when no TROCO line came before it.
        if (line.startsWith(QLatin1String("Tributos")))
            paying = false;
    }
    return read;
}

struct DeskReceipt
{
    const char *name;
    // Each desk's printer gets the sale and the payments; a desk may ignore the payments.
    std::function<QString(const DataPacket &sale, const DataPacket &payments)> print;
};

void PrintTo(const DeskReceipt &receipt, std::ostream *out)
{
    *out << receipt.name;
}

class DeskReceipts : public SalePrinting, public ::testing::WithParamInterface<DeskReceipt>
{
};

// `kind` selects the receipt's layout; TOTALPAGO of 60,00 is the amount paid that a receipt
// without a payments packet can show.
NonFiscalPrintRequest orderSending(const QString &kind, const DataPacket &sale)
{
    NonFiscalPrintRequest request;
    request.kind = kind;
    request.sale = sale;
    request.parameters.fields = {{"NRSEQVENDA"}, {"TOTALPAGO", FieldType::Double}};
    request.parameters.rows = {{"0000000042", 60.0}};
    return request;
}

// The NFC-e case passes an empty CF-e number and the SAT case passes one; the rest of the request
// is the same.
SatReceiptRequest paymentScreens(const QString &cfeNumber, const DataPacket &sale, const DataPacket &payments)
{
    SatReceiptRequest request;
    request.cfeNumber = cfeNumber;
    request.cdsVenda = sale;
    request.cdsMovCaixa = payments;
    return request;
}

// Every receipt of the desks without a fiscal printer shows the line's addition once and the
// service charge as the subtotal's addition, and counts both in its TOTAL, which the payments
// less the change come to.
TEST_P(DeskReceipts, ShowAndCountEachLinesAdditionAndTheServiceCharge)
{
    // Each desk's text is parsed by the same reader, so a line counted twice or missing shows up
    // as a wrong count or total.
    const QString text = GetParam().print(surchargedSaleWithServiceCharge(), cashWithChange());
    const ReadReceipt read = readReceipt(text);

    EXPECT_EQ(read.itemAdditions, 1) << text.toStdString();
    EXPECT_EQ(read.serviceCharges, 1) << text.toStdString();
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("\n   acréscimo +\\+2,00\n")))) << text.toStdString();
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("\nACRÉSCIMO R\\$ +\\+1,56\n")))) << text.toStdString();
    EXPECT_DOUBLE_EQ(read.total, 52.36) << text.toStdString();
    // Compared within a thousandth because the items are summed as doubles.
    EXPECT_NEAR(read.items, read.total, 0.001) << text.toStdString();
    EXPECT_DOUBLE_EQ(read.handedOver, 60.00) << text.toStdString();
    // 60,00 − 7,64 = 52,36.
    EXPECT_NEAR(read.handedOver - read.change, read.total, 0.001) << text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Desks, DeskReceipts,
    ::testing::Values(
        DeskReceipt{"NonFiscalOrderSending",
                    [](const DataPacket &sale, const DataPacket &payments) {
                        return NonFiscal::receiptText(orderSending("CUPOM", sale), payments);
                    }},
        DeskReceipt{"NonFiscalOrderSendingWithOnlyTheAmountPaid",
                    [](const DataPacket &sale, const DataPacket &) {
                        // No payments packet is passed here, yet 60,00 handed over is still
                        // expected, the amount the parameters' TOTALPAGO carries.
                        return NonFiscal::receiptText(orderSending("CUPOM", sale));
                    }},
        DeskReceipt{"NfceOrderSending",
                    [](const DataPacket &sale, const DataPacket &payments) {
                        return NonFiscal::receiptText(orderSending("VENDA_NFCe", sale), payments);
                    }},
        DeskReceipt{"SatOrderSending",
                    [](const DataPacket &sale, const DataPacket &payments) {
                        return NonFiscal::receiptText(orderSending("EXTRATO_SAT", sale), payments);
                    }},
        DeskReceipt{"NfcePaymentScreen",
                    [](const DataPacket &sale, const DataPacket &payments) {
                        return NonFiscal::electronicReceiptText(paymentScreens(QString(), sale, payments));
                    }},
        DeskReceipt{"SatPaymentScreen",
                    [](const DataPacket &sale, const DataPacket &payments) {
                        return NonFiscal::electronicReceiptText(paymentScreens("000042", sale, payments));
                    }}),
    [](const ::testing::TestParamInfo<DeskReceipt> &info) { return std::string(info.param.name); });

// The consumer's personal-credit voucher and the cancelled receipt's voucher value the sale as
// the receipt does: the surcharged plate at 24,90, the sale at 52,36 with its service charge.
TEST_F(SalePrinting, VouchersValueTheSaleWithItsAdditionsAndServiceCharge)
{
    CreditVoucherRequest credit;
    credit.cdsVenda = surchargedSaleWithServiceCharge();
    // The voucher's TOTAL DA VENDA must equal this amount paid, 52,36.
    credit.vrMoviVend = 52.36;
    const QString voucher = CreditVouchers::nonFiscalVoucherText(credit);
    EXPECT_TRUE(voucher.contains(QRegularExpression(QStringLiteral("\n1 x PRATO FEITO DE FRANGO +24,90\n"))))
        << voucher.toStdString();
    EXPECT_TRUE(voucher.contains(QRegularExpression(QStringLiteral("\nACRÉSCIMO R\\$ +\\+1,56\n")))) << voucher.toStdString();
    EXPECT_TRUE(voucher.contains(QRegularExpression(QStringLiteral("\nTOTAL DA VENDA +R\\$ ?52,36\n"))))
        << voucher.toStdString();

    CancelVoucherRequest cancelled;
    // Only the "Total:" line is checked; it must carry the full 52,36, service charge included.
    cancelled.labels = {"Insc. Mun.:", "Caixa/Série:", "Data:", "Hora:", "Cupom nº:", "Total:", "CUPOM CANCELADO"};
    cancelled.sale = surchargedSaleWithServiceCharge();
    const QString cancelText = ReceiptCancelHost::cancelVoucherText(cancelled);
    EXPECT_TRUE(cancelText.contains(QRegularExpression(QStringLiteral("\nTotal: +R\\$ ?52,36\n")))) << cancelText.toStdString();
}

TEST_F(SalePrinting, PlainTextIsPrintedUnchanged)
{
    // The text must reach LPT3's file byte for byte, line breaks included.
    EXPECT_TRUE(NonFiscal::ImprimePadrao({"LPT3", "18", "linha 1\nlinha 2\n"}).ok);
    EXPECT_EQ(printed("LPT3"), "linha 1\nlinha 2\n");
}

} // namespace
