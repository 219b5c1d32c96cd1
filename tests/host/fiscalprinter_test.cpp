/*
 * Runs the simulated fiscal printer through whole receipts: opening with AbreCupom, items through
 * VendaItem, and closing either in one step with FechaCupom or in two steps with registerPayments
 * then endClosing, plus cancelling with Cancela_Cupom_Imp and printing a whole sale with
 * ImpressaoVenda. The fixture pins the clock so the day's tape file can be read back, and it
 * gathers every reported message so each test can count its refusals. Building a second
 * FiscalPrinter on the same folder shows that the open receipt, the registered payments and the
 * counters are taken up again from that folder.
 */
#include <host/devices/fiscalprinter.h>

#include <runtime/clock.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The tape is found by its date, so a fixed instant lets tape() open the very file the printer
// wrote to.
const QDateTime Now(QDate(2024, 3, 6), QTime(12, 30, 15));

class FiscalPrinterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The clock is set before the printer is built, so everything the printer stamps uses Now.
        // TearDown sets it back with an empty function so the fixed time does not carry into other
        // tests.
        Clock::setNow([] { return Now; });
        printer = std::make_unique<FiscalPrinter>(folder.path());
        // Each message the printer reports is kept here, and the tests check reported.size() to
        // know exactly how many refusals were made.
        printer->setReporter([this](const QString &text) { reported.append(text); });
    }
    void TearDown() override { Clock::setNow({}); }

    QString tape() const
    {
        // When no tape file exists yet, the result is an empty string, so a contains() check fails
        // instead of the test stopping.
        QFile file(printer->tapePath(Now.date()));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // The aliquot and unit fields are the same for every item, so only the code, name, quantity,
    // price and discount change from one call to the next. The description gets a fixed prefix in
    // front of the name.
    static ItemSaleRequest item(const QString &code, const QString &name, double quantity, double price,
                                double discount = 0)
    {
        ItemSaleRequest request;
        request.itemCode = code;
        request.description = QStringLiteral("#1700100#21069090#") + name;
        request.aliquotCode = "01";
        request.idAliqImpFis = "T";
        request.aliquotValue = "3,20";
        request.sgUnidade = "UN";
        request.quantity = quantity;
        request.price = price;
        request.discount = discount;
        return request;
    }
    // A single cash row with only a name and an amount. It has no VRTROCO column, so there is no
    // change to print.
    static FiscalCloseRequest close(double cash)
    {
        FiscalCloseRequest request;
        request.payments.fields = {{"NMTIPORECE", FieldType::String, 60}, {"VRMOVIVEND", FieldType::Double, 0}};
        request.payments.rows = {{QStringLiteral("Dinheiro"), cash}};
        return request;
    }

    QTemporaryDir folder;
    std::unique_ptr<FiscalPrinter> printer;
    QStringList reported;
};

TEST_F(FiscalPrinterTest, AReceiptOpenedSoldAndClosedAnswersItsCountersAndReachesTheGrandTotal)
{
    CouponOpenRequest open;
    open.stCpfCnpjNota = "39053344705";
    const CouponOpenAnswer opened = printer->AbreCupom(open);
    ASSERT_TRUE(opened.ok);
    EXPECT_EQ(opened.cupNr, "000001");
    EXPECT_EQ(opened.contCupom, "000001");
    // The buyer's data as printed, which the sale keeps for its document.
    EXPECT_EQ(opened.incluiCpf, "39053344705");
    EXPECT_EQ(opened.incluiNome, "");
    ASSERT_TRUE(printer->VendaItem(item("1.01.001", "PRATO FEITO DE FRANGO", 1, 22.90)).ok);
    ASSERT_TRUE(printer->VendaItem(item("7891234000016", "AGUA MINERAL 500 ML", 2, 4.00, 0.50)).ok);
    // The first item is 22.90 and the second is 2 × 4.00 − 0.50 = 7.50, so the open total is
    // 30.40.
    EXPECT_DOUBLE_EQ(printer->openTotal(), 30.40);
    const FiscalCloseAnswer closed = printer->FechaCupom(close(50.00));
    ASSERT_TRUE(closed.ok);
    EXPECT_EQ(closed.closeAnswer, "000001");
    EXPECT_FALSE(printer->receiptOpen());
    // The grand total grows by the receipt's total only once the receipt is closed. The cancel
    // tests show it back at 0.0.
    EXPECT_DOUBLE_EQ(printer->grandTotal(), 30.40);

    // What the tape shows is compared whole in golden_documents_test.cpp.
    EXPECT_TRUE(reported.isEmpty());
}

TEST_F(FiscalPrinterTest, CancelsTheOpenReceiptThenNothingIsLeftToCancel)
{
    ASSERT_TRUE(printer->AbreCupom({}).ok);
    ASSERT_TRUE(printer->VendaItem(item("1.01.001", "PRATO", 1, 22.90)).ok);
    // Cancelling a receipt that is still open leaves nothing for the next call to cancel. That
    // second call is the one refusal this test expects.
    const CouponCancelAnswer cancelled = printer->Cancela_Cupom_Imp({});
    ASSERT_TRUE(cancelled.ok);
    EXPECT_EQ(cancelled.couponNumber, "000001");
    EXPECT_FALSE(printer->receiptOpen());
    EXPECT_TRUE(tape().contains("CUPOM FISCAL CANCELADO  COO: 000001"));
    EXPECT_DOUBLE_EQ(printer->grandTotal(), 0.0);

    EXPECT_FALSE(printer->Cancela_Cupom_Imp({}).ok);
    EXPECT_EQ(reported.size(), 1);
}

TEST_F(FiscalPrinterTest, CancelsTheLastClosedReceiptWithADocumentOfItsOwn)
{
    ASSERT_TRUE(printer->AbreCupom({}).ok);
    ASSERT_TRUE(printer->VendaItem(item("1.01.001", "PRATO", 2, 10.00)).ok);
    ASSERT_TRUE(printer->FechaCupom(close(20.00)).ok);
    // A receipt that is already closed is cancelled with a document of its own, which moves the
    // COO counter from 1 to 2 and takes the 22.90 back out of the grand total.
    const CouponCancelAnswer cancelled = printer->Cancela_Cupom_Imp({});
    ASSERT_TRUE(cancelled.ok);
    EXPECT_EQ(cancelled.couponNumber, "000001");
    EXPECT_EQ(printer->coo(), 2);
    EXPECT_DOUBLE_EQ(printer->grandTotal(), 0.0);
    EXPECT_TRUE(tape().contains("CANCELAMENTO DO CUPOM  COO: 000001"));
    EXPECT_FALSE(printer->Cancela_Cupom_Imp({}).ok); // a receipt is cancelled once
}

TEST_F(FiscalPrinterTest, RefusesWhatARealPrinterRefuses)
{
    // The expected five refusals are an item with no receipt, a close with no receipt, a second
    // opening, a quantity of zero and a negative price. Only the first opening succeeds, so coo()
    // stays at 1.
    EXPECT_FALSE(printer->VendaItem(item("1", "X", 1, 1)).ok);
    EXPECT_FALSE(printer->FechaCupom(close(1)).ok);
    ASSERT_TRUE(printer->AbreCupom({}).ok);
    EXPECT_FALSE(printer->AbreCupom({}).ok);
    EXPECT_FALSE(printer->VendaItem(item("1", "X", 0, 1)).ok);
    EXPECT_FALSE(printer->VendaItem(item("1", "X", 1, -1)).ok);
    EXPECT_EQ(reported.size(), 5);
    EXPECT_EQ(printer->coo(), 1);
}

TEST_F(FiscalPrinterTest, ARestartCarriesOnWithTheOpenReceiptAndCounters)
{
    ASSERT_TRUE(printer->AbreCupom({}).ok);
    ASSERT_TRUE(printer->VendaItem(item("1.01.001", "PRATO", 1, 22.90)).ok);
    // Here the first printer is still alive while a second one is built on the same folder. The
    // second one reads the open receipt and its total from disk and then numbers the next receipt
    // 000002.
    FiscalPrinter again(folder.path());
    EXPECT_TRUE(again.receiptOpen());
    EXPECT_EQ(again.coo(), 1);
    EXPECT_DOUBLE_EQ(again.openTotal(), 22.90);
    ASSERT_TRUE(again.FechaCupom(close(22.90)).ok);
    EXPECT_EQ(again.AbreCupom({}).cupNr, "000002");
}

// Builds a payments packet with one cash row: the amount kept for the sale plus the change given
// back. For the values 30.40 and 19.60, the tape shows 50,00 handed over.
static DataPacket cashWithChange(double kept, double change)
{
    DataPacket payments;
    payments.fields = {{"NMTIPORECE", FieldType::String, 60}, {"VRMOVIVEND", FieldType::Double, 0},
                       {"VRTROCO", FieldType::Double, 0}};
    payments.rows = {{QStringLiteral("Dinheiro"), kept, change}};
    return payments;
}

TEST_F(FiscalPrinterTest, RegisteredPaymentsWaitForTheClosingAcrossARestart)
{
    ASSERT_TRUE(printer->AbreCupom({}).ok);
    ASSERT_TRUE(printer->VendaItem(item("1.01.001", "PRATO", 1, 30.40)).ok);
    // registerPayments prints the totals and the payment, but the receipt stays open and the grand
    // total stays at 0.0 until endClosing.
    EXPECT_EQ(printer->registerPayments(cashWithChange(30.40, 19.60)), QString());
    EXPECT_TRUE(printer->receiptOpen());
    EXPECT_DOUBLE_EQ(printer->grandTotal(), 0.0);
    const QString paid = tape();
    for (const char *expected : {"TOTAL R$", "30,40", "Dinheiro", "50,00", "TROCO R$", "19,60"})
        EXPECT_TRUE(paid.contains(QString::fromUtf8(expected))) << expected << "\n" << paid.toStdString();
    EXPECT_FALSE(paid.contains("FECHADO"));

    FiscalPrinter again(folder.path());
    // The restarted printer needs a reporter of its own. The single report counted below comes
    // from the refused VendaItem.
    again.setReporter([this](const QString &text) { reported.append(text); });
    EXPECT_TRUE(again.paymentsRegistered());
    EXPECT_FALSE(again.VendaItem(item("2", "AGUA", 1, 4.00)).ok); // a totalled receipt takes no item
    EXPECT_EQ(again.endClosing(), QString());
    EXPECT_FALSE(again.receiptOpen());
    EXPECT_DOUBLE_EQ(again.grandTotal(), 30.40);
    EXPECT_TRUE(tape().contains("CUPOM FISCAL FECHADO  COO: 000001"));
    EXPECT_EQ(again.AbreCupom({}).cupNr, "000002");
    EXPECT_EQ(reported.size(), 1);
}

TEST_F(FiscalPrinterTest, ClosingStepsOutOfOrderAreRefused)
{
    // The expected five refusals are registering with no receipt, ending with no receipt, ending
    // before any payment, an empty payments packet and registering a second time.
    EXPECT_FALSE(printer->registerPayments(cashWithChange(1, 0)).isEmpty()); // no receipt
    EXPECT_FALSE(printer->endClosing().isEmpty());
    ASSERT_TRUE(printer->AbreCupom({}).ok);
    ASSERT_TRUE(printer->VendaItem(item("1", "PRATO", 1, 10.00)).ok);
    EXPECT_FALSE(printer->endClosing().isEmpty());                  // no payment registered
    EXPECT_FALSE(printer->registerPayments(DataPacket()).isEmpty()); // no payment given
    EXPECT_EQ(printer->registerPayments(cashWithChange(10, 0)), QString());
    EXPECT_FALSE(printer->registerPayments(cashWithChange(10, 0)).isEmpty()); // registered once
    EXPECT_EQ(reported.size(), 5);
    EXPECT_TRUE(printer->receiptOpen());
}

TEST_F(FiscalPrinterTest, PaidReceiptNotClosedIsCancelledWithoutReachingTheGrandTotal)
{
    ASSERT_TRUE(printer->AbreCupom({}).ok);
    ASSERT_TRUE(printer->VendaItem(item("1", "PRATO", 1, 10.00)).ok);
    ASSERT_EQ(printer->registerPayments(cashWithChange(10, 0)), QString());
    // Cancelling after the payments are registered but before endClosing leaves the 10.00 out of
    // the grand total and clears the registered state.
    ASSERT_TRUE(printer->Cancela_Cupom_Imp({}).ok);
    EXPECT_FALSE(printer->receiptOpen());
    EXPECT_FALSE(printer->paymentsRegistered());
    EXPECT_DOUBLE_EQ(printer->grandTotal(), 0.0);
    EXPECT_TRUE(tape().contains("CUPOM FISCAL CANCELADO  COO: 000001"));
}

// The rows of a sale as the roads that print it whole hand them over: two plates and a drink,
// with the sale-wide discount on every row (counted once).
DataPacket saleRows(double saleDiscount, double quantity = 2)
{
    // Each row holds the same sale-wide discount in VRDESCOMANDA, and the printer must apply it
    // once. The rows total 2 × 20.00 + 7.50 − 0.50 = 47.00, before that discount.
    DataPacket sale;
    sale.fields = {{"CDPRODUTO", FieldType::String, 10},  {"NMPRODUTO", FieldType::String, 50},
                   {"QTPRODCOMVEN", FieldType::Double, 0}, {"VRPRECCOMVEN", FieldType::Double, 0},
                   {"VRUNITVENDCL", FieldType::Double, 0}, {"VRDESCCOMVEN", FieldType::Double, 0},
                   {"VRDESCOMANDA", FieldType::Double, 0}};
    sale.rows = {{QStringLiteral("01001"), QStringLiteral("PRATO FEITO"), quantity, 20.00, 0.0, 0.0, saleDiscount},
                 {QStringLiteral("07003"), QStringLiteral("SUCO DE LARANJA"), 1.0, 7.50, 0.0, 0.50, saleDiscount}};
    return sale;
}

DataPacket onePayment(const QString &name, double value)
{
    DataPacket payments;
    payments.fields = {{"NMTIPORECE", FieldType::String, 60}, {"VRMOVIVEND", FieldType::Double, 0}};
    payments.rows = {{name, value}};
    return payments;
}

TEST_F(FiscalPrinterTest, PrintsASaleWholeAsOneClosedReceiptThatCanBeCancelled)
{
    SalePrintRequest request;
    request.pager = "17";
    request.nmConsumidor = "JOSÉ";
    // A sale discount of 46.97 takes 47.00 down to 0.03, which is paid by "Troca". So the receipt
    // shows 0,03 and the grand total reaches 0.03.
    const TextAnswer printed = printer->ImpressaoVenda(request, saleRows(47.00 - 0.03), onePayment("Troca", 0.03));

    ASSERT_TRUE(printed.ok);
    EXPECT_EQ(printed.text, "000001");
    EXPECT_TRUE(printed.failure.isEmpty());
    EXPECT_FALSE(printer->receiptOpen());
    EXPECT_DOUBLE_EQ(printer->grandTotal(), 0.03);
    const QString text = tape();
    for (const char *expected : {"COO: 000001", "Nome: JOSÉ", "PRATO FEITO", "SUCO DE LARANJA", "-0,50", "DESCONTO R$",
                                 "-46,97", "TOTAL R$", "0,03", "Troca", "Senha: 17", "CUPOM FISCAL FECHADO  COO: 000001"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
    EXPECT_TRUE(reported.isEmpty());

    // A save that fails after the print cancels the sale's own receipt.
    const CouponCancelAnswer cancelled = printer->Cancela_Cupom_Imp({});
    // The sale's receipt was closed by ImpressaoVenda, so this cancels that last closed receipt,
    // numbered 000001.
    ASSERT_TRUE(cancelled.ok);
    EXPECT_EQ(cancelled.couponNumber, "000001");
    EXPECT_DOUBLE_EQ(printer->grandTotal(), 0.0);
}

// A plate with a day's surcharge of 2,00 (in both addition fields, as the sale's lines keep it)
// and a sandwich of a combined product whose extra of 1,50 rides beside it (VRACRCOMVEN only):
// each addition is printed and charged once, as the screen showed the sale (24,90 + 21,40).
TEST_F(FiscalPrinterTest, PrintsEachLinesAdditionOnceOnASalePrintedWhole)
{
    DataPacket sale;
    sale.fields = {{"CDPRODUTO", FieldType::String, 10},  {"NMPRODUTO", FieldType::String, 50},
                   {"QTPRODCOMVEN", FieldType::Double, 0}, {"VRPRECCOMVEN", FieldType::Double, 0},
                   {"VRACRCOMVEN", FieldType::Double, 0},  {"ACRESITEM", FieldType::Double, 0}};
    // The plate comes to 22.90 + 2.00 = 24.90 and the sandwich to 19.90 + 1.50 = 21.40, for a
    // total of 46.30. Paying 46.30 kept plus 3.70 change means 50.00 was handed over. A count of
    // exactly two "acréscimo" lines shows that the plate's surcharge, kept in two fields, is
    // printed only once.
    sale.rows = {{QStringLiteral("01001"), QStringLiteral("PRATO FEITO"), 1.0, 22.90, 2.00, 2.00},
                 {QStringLiteral("05003"), QStringLiteral("X-SALADA"), 1.0, 19.90, 1.50, 0.0}};
    DataPacket payments = onePayment("Dinheiro", 46.30);
    payments.fields.append({"VRTROCO", FieldType::Double, 0});
    payments.rows.first().append(3.70);

    ASSERT_TRUE(printer->ImpressaoVenda({}, sale, payments).ok);

    const QString text = tape();
    EXPECT_EQ(text.count(QStringLiteral("acréscimo")), 2) << text.toStdString();
    for (const char *expected : {"+2,00", "+1,50", "46,30", "50,00", "3,70"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("TOTAL R\\$ +46,30\\n")))) << text.toStdString();
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("TROCO R\\$ +3,70\\n")))) << text.toStdString();
    EXPECT_DOUBLE_EQ(printer->grandTotal(), 46.30);
}

// One way for ImpressaoVenda to be refused. Each case has a different input, and some start with a
// receipt already open.
struct SalePrintRefusal
{
    const char *name;
    bool receiptOpenBefore;
    DataPacket sale;
    DataPacket payments;
    int coo; // the counter after the refusal
};

// Inherits the fixture, so the fixed clock, the printer and the reporter are the same as in the
// other tests.
class SalePrintRefusalTest : public FiscalPrinterTest, public ::testing::WithParamInterface<SalePrintRefusal>
{
};

TEST_P(SalePrintRefusalTest, AnswersErroAndLeavesNothingOpenNorInTheGrandTotal)
{
    const SalePrintRefusal &c = GetParam();
    // A receipt opened here makes the printer refuse the whole-sale print, and that receipt must
    // still be open afterwards.
    if (c.receiptOpenBefore) {
        ASSERT_TRUE(printer->AbreCupom({}).ok);
    }

    const TextAnswer printed = printer->ImpressaoVenda({}, c.sale, c.payments);

    EXPECT_EQ(printed.text, "Erro");
    EXPECT_FALSE(printed.failure.isEmpty());
    // Each case must produce exactly one report. The joined text is shown when the count is wrong.
    EXPECT_EQ(reported.size(), 1) << reported.join(" | ").toStdString();
    EXPECT_EQ(printer->receiptOpen(), c.receiptOpenBefore);
    EXPECT_EQ(printer->coo(), c.coo);
    EXPECT_DOUBLE_EQ(printer->grandTotal(), 0.0);
}

// In the open-receipt case the counter stays at 1 from the test's own opening. Empty rows or empty
// payments are refused before any opening, so the counter stays at 0. The zero-quantity rows open
// receipt 1 before the refusal.
INSTANTIATE_TEST_SUITE_P(
    FiscalPrinter, SalePrintRefusalTest,
    ::testing::Values(SalePrintRefusal{"AReceiptIsOpen", true, saleRows(0), onePayment("Dinheiro", 47.00), 1},
                      SalePrintRefusal{"NoRows", false, DataPacket(), onePayment("Dinheiro", 47.00), 0},
                      SalePrintRefusal{"NoPayments", false, saleRows(0), DataPacket(), 0},
                      // Opened, then refused at a row: the half-printed receipt is cancelled.
                      SalePrintRefusal{"ARowThePrinterRefuses", false, saleRows(0, 0), onePayment("Dinheiro", 7.00), 1}),
    [](const ::testing::TestParamInfo<SalePrintRefusal> &info) { return std::string(info.param.name); });

TEST_F(FiscalPrinterTest, SerialAndDates)
{
    // A matching serial passes and a different one is refused. Once boUtilizaImpFis is false, even
    // the wrong serial is accepted.
    SerialCheckRequest serial{true, "", "1", FiscalPrinter::defaultSerial()};
    EXPECT_TRUE(printer->VerificaSerialImp(serial).ok);
    serial.nrSerieImp = "OUTRA";
    EXPECT_FALSE(printer->VerificaSerialImp(serial).ok);
    serial.boUtilizaImpFis = false;
    EXPECT_TRUE(printer->VerificaSerialImp(serial).ok);
    EXPECT_TRUE(printer->VerificaData({}).ok);
    const DateAnswer date = printer->DataMoviFiscal({});
    EXPECT_TRUE(date.ok);
    // The date of fiscal movement is the start of the fixed day, not the fixed time of 12:30:15.
    EXPECT_EQ(date.date, Now.date().startOfDay());
}

} // namespace
