/*
 * Drives the till through whole item sales against scripted fiscal-printer and server seams, and
 * checks that the printer and the sale's line table stay in step. The fixture stacks scoped seam
 * tables that stub a few server lookups, selects printer model 2 with a two-row rate table, and
 * gives default answers for opening a receipt, selling an item and fetching fiscal codes. Tests
 * override these with host->script, whose answers are used in order before the default, or with
 * host->handle. The first item opens the receipt; each item is then sold on the printer and posted
 * as a numbered line in cdsItems. Cases cover refused openings and items, lines that fail after
 * the printer sold them, printers that skip this path, and the recovery file that mirrors the open
 * sale.
 */
#include "orderfixture.h"

#include <order/fiscalreceipt.h>
#include <order/orderentry.h>
#include <order/recoveryfiles.h>
#include <sale/saledatasets.h>
#include <sale/salecontext.h>
#include <sale/salestate.h>
#include <sale/serverseams.h>
#include <screen/screenshell.h>

#include <runtime/cdsfile.h>
#include <runtime/clientdataset.h>

#include <QDir>
#include <QFile>
#include <QWidget>

#include <stdexcept>

namespace {

// Builds a packet for SetData: every field is a 40-wide string column, and each row's texts become
// string Variants in field order.
DataPacket packet(const QStringList &fields, const QList<QStringList> &rows)
{
    DataPacket result;
    for (const QString &field : fields)
        result.fields.append(FieldDef{field, FieldType::String, 40});
    for (const QStringList &row : rows) {
        QList<Variant> values;
        for (const QString &value : row)
            values.append(Variant(value));
        result.rows.append(values);
    }
    return result;
}

// A successful opening answer with buyer data and the given receipt number; printerError travels
// in inTefErro and, as the first test shows, reaches the first item's request.
CouponOpenAnswer opened(const QString &number, int printerError = 0)
{
    CouponOpenAnswer answer;
    answer.ok = true;
    answer.inTefErro = printerError;
    answer.incluiCpf = QStringLiteral("12345678909");
    answer.incluiNome = QStringLiteral("JOANA");
    answer.incluiEndereco = QStringLiteral("RUA A, 1");
    answer.cupNr = number;
    answer.contCupom = QStringLiteral("045");
    return answer;
}

// An item-sale answer whose ok flag says whether the printer accepted the item.
ItemSaleAnswer itemSold(bool ok = true)
{
    ItemSaleAnswer answer;
    answer.ok = ok;
    return answer;
}

} // namespace

// A counter till whose fiscal printer (model 2) sells item by item; every product has one tax
// row of 18 that the printer holds as rate "T02".
class FiscalReceiptTest : public OrderTest
{
protected:
    void SetUp() override
    {
        OrderTest::SetUp();
        // Copies the current seams, makes the product fiscal lookups answer with empty packets,
        // and records every initial-receipt write in openings instead of reaching a base.
        ServerSeams fiscal = ServerSeams::current();
        fiscal.lookupsProducts.getValidProdNFCe = [](const QString &, const QString &) { return Variant(DataPacket{}); };
        fiscal.lookupsProducts.getRegraFisPdv = [](const QString &) { return Variant(DataPacket{}); };
        fiscal.counters.setGravaCupomInicial = [this](const QString &branch, const QString &desk, const QString &receipt,
                                             const QDateTime &date) {
            openings << QStringLiteral("%1 %2 %3 %4").arg(branch, desk, receipt, date.toString(QStringLiteral("dd/MM/yyyy")));
            return Variant();
        };
        // Each ScopedTable holds its copy for the test's life; TearDown releases them in the
        // reverse of this order.
        m_fiscal = std::make_unique<ScopedTable<ServerSeams>>(std::move(fiscal));
        // The second copy only stubs the combined-product promotion lookup.
        ServerSeams startup = ServerSeams::current();
        startup.lookupsProducts.setPromoCombAux = [](const QString &, const QString &) { return Variant(); };
        m_startup = std::make_unique<ScopedTable<ServerSeams>>(std::move(startup));

        useFiscalPrinter(2);
        // The fiscal date 05/03/2024 is what appears at the end of each recorded opening.
        state().startup.dtMovimentoFiscal = QDateTime(QDate(2024, 3, 5), QTime());
        state().host.stNRVENDAREST = QStringLiteral("0000000042");
        // Rates are T01 at 7 and T02 at 18, so a product taxed at 18 is sold with code T02.
        ASSERT_TRUE(data().cdsAliqImpFis.SetData(packet({"CDALIQIMPFIS", "VRALIQIMPFIS", "IDALIQIMPFIS"},
                                                        {{"T01", "7", "T"}, {"T02", "18", "T"}})));
        // Openings succeed by default with receipt 000123 and printer error 7.
        host->setDefault(&Pkg_Hrk00001::AbreCupom, opened(QStringLiteral("000123"), 7));
        host->setDefault(&Pkg_Hrk00001::VendaItem, itemSold());
        // Fiscal codes 567 and 12.34, which the item description joins into #1234#567# followed by
        // the name.
        host->setDefault(&Pkg_Hrk00002::getProdCodCestNcm,
                         FiscalCodeAnswer{QStringLiteral("567"), QStringLiteral("12.34"), {}});
    }
    void TearDown() override
    {
        // Releases in reverse order of installation: the startup table, then the fiscal table,
        // then the base fixture.
        m_startup.reset();
        m_fiscal.reset();
        OrderTest::TearDown();
    }

    void sellItem(const QString &code, const QString &name, const QString &price = QStringLiteral("5,00"))
    {
        sell(item(code, name, price));
    }
    // Looks a widget up by object name; Qt's findChild returns null if there is no such child.
    QWidget *control(const char *name) { return form().findChild<QWidget *>(QString::fromLatin1(name)); }
    QString recoveryFile(const char *name) { return RecoveryFiles::path(state().params.stDSDIRCAD, name); }

    // A printer that keeps its open receipt's items, as a real one numbers them: each item it
    // sells takes the next number, and a cancelled item keeps its number. `cancels`: whether it
    // accepts cancelling the last item.
    void keepTheReceipt(bool cancels = true)
    {
        host->handle(&Pkg_Hrk00001::VendaItem, [this](const ItemSaleRequest &request) {
            // Each sold item is appended uncancelled; its index plus one is its number on the
            // receipt.
            onThePrinter.append({request.itemCode, false});
            return itemSold();
        });
        host->handle(&Pkg_Hrk00001::Cancela_Item_Imp, [this, cancels](const ItemCancelRequest &) {
            ItemCancelAnswer answer;
            // Cancels only when allowed, when something is on the receipt and when the last item
            // is not yet cancelled, so at most the last item is cancelled, and only once.
            answer.ok = cancels && !onThePrinter.isEmpty() && !onThePrinter.last().second;
            if (answer.ok)
                onThePrinter.last().second = true;
            else
                answer.failure = QStringLiteral("Comando não executado.");
            return answer;
        });
    }
    // The items the printer would charge: those it sold and did not cancel.
    QStringList chargedOnThePrinter() const
    {
        QStringList codes;
        for (const auto &[code, cancelled] : onThePrinter)
            if (!cancelled)
                codes << code;
        return codes;
    }
    // The printer's item under each line's number (item cancellation names it so).
    QStringList printerItemsOfTheLines()
    {
        QStringList codes;
        for (const QString &number : column(data().cdsItems, "NRSEQ")) {
            const int at = number.toInt() - 1;
            codes << (at >= 0 && at < onThePrinter.size() ? onThePrinter.at(at).first : QStringLiteral("<none>"));
        }
        return codes;
    }

    // Items on the printer's receipt in selling order, each with its cancelled flag.
    QList<std::pair<QString, bool>> onThePrinter;
    // One entry per initial-receipt write: branch, desk, receipt number and fiscal date.
    QStringList openings;
    std::unique_ptr<ScopedTable<ServerSeams>> m_fiscal;
    std::unique_ptr<ScopedTable<ServerSeams>> m_startup;
};

// ---- the receipt opening ---------------------------------------------------------------------

TEST_F(FiscalReceiptTest, FirstItemOpensTheReceiptOnceAndEveryItemIsSoldOnThePrinter)
{
    sellItem(QStringLiteral("10"), QStringLiteral("SUCO"));
    sellItem(QStringLiteral("11"), QStringLiteral("PAO"));

    // Two items but one opening: the receipt is opened only while none is open.
    EXPECT_EQ(host->count(&Pkg_Hrk00001::AbreCupom), 1);
    EXPECT_EQ(host->count(&Pkg_Hrk00001::VendaItem), 2);
    const CouponOpenRequest opening = host->last(&Pkg_Hrk00001::AbreCupom);
    EXPECT_EQ(opening.nrVendaRest, QStringLiteral("0000000042"));
    EXPECT_EQ(opening.inQrCodeAux1, 0);
    EXPECT_EQ(opening.value14, Variant(false));
    // 0001 and 003 are the fixture's branch and desk, 000123 is the opened receipt, and 05/03/2024
    // is the fiscal date set in SetUp.
    EXPECT_EQ(openings, QStringList{"0001 003 000123 05/03/2024"});

    const SaleState &s = state();
    EXPECT_TRUE(s.flags.boCupomAberto);
    EXPECT_FALSE(s.busy.boProcessando);
    // The opening answer's receipt number, counter and buyer data are kept in the sale state.
    EXPECT_EQ(s.fiscal.stQrCodeAux1, QStringLiteral("000123"));
    EXPECT_EQ(s.fiscal.stNRCONTCUPOMFISC, QStringLiteral("045"));
    EXPECT_EQ(s.fiscal.stCpfCnpjNota, QStringLiteral("12345678909"));
    EXPECT_EQ(s.fiscal.stNomeNota, QStringLiteral("JOANA"));
    EXPECT_EQ(s.fiscal.stEnderecoNota, QStringLiteral("RUA A, 1"));
    // VV marks an ordinary sale; the credit-sale test below expects CP instead.
    EXPECT_EQ(s.till.stCancCupomAux3, QStringLiteral("VV"));
    EXPECT_EQ(caption("lblMensagemCaixa"), QStringLiteral("CUPOM ABERTO"));
    // Lines are numbered with three digits, starting at 001.
    EXPECT_EQ(column(data().cdsItems, "NRSEQ"), QStringList({"001", "002"}));
    // The printer's error of the opening goes with the first item only.
    const auto items = host->requests(&Pkg_Hrk00001::VendaItem);
    EXPECT_EQ(items.at(0).inQrCodeAux1, 7);
    EXPECT_EQ(items.at(1).inQrCodeAux1, 0);
    // Neither leaving nor another sale mode while the receipt is open.
    EXPECT_FALSE(control("lblSair")->isEnabled());
    EXPECT_FALSE(control("spbIncluiCpf")->isEnabled());
    EXPECT_TRUE(control("spbMenuMesa")->isHidden());
    EXPECT_TRUE(control("spbComanda")->isHidden());
}

TEST_F(FiscalReceiptTest, OpeningShowsItselfOnThePoleDisplay)
{
    // With a pole display, the first text sent announces the opening before the item.
    state().editParams().boDISPLAYOK = true;
    sellItem(QStringLiteral("10"), QStringLiteral("SUCO"));
    const auto lines = host->requests(&Pkg_Hrk00001::DisplayEnviaTexto);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.first(), (DisplayTextRequest{"Abrindo Cupom Fiscal...", 1, 1, 1, 0}));
}

TEST_F(FiscalReceiptTest, CreditSaleReceiptIsMarkedForCancellation)
{
    // A personal-credit sale with a consumer code.
    state().flags.boCreditoPessoal = true;
    state().consumer.stCDCONSUMIDOR = QStringLiteral("42");
    sellItem(QStringLiteral("10"), QStringLiteral("SUCO"));
    EXPECT_EQ(state().till.stCancCupomAux3, QStringLiteral("CP"));
}

TEST_F(FiscalReceiptTest, RefusedOpeningEndsTheRegistrationWithoutALineOrAMessage)
{
    // A default-built answer refuses only the first opening; the retry below gets the default
    // answer.
    host->script(&Pkg_Hrk00001::AbreCupom, CouponOpenAnswer{});
    // A pending quantity of 3, which the refusal must set back to 1.
    state().totals.doQuantidade = 3.0;
    sellItem(QStringLiteral("10"), QStringLiteral("SUCO"));
    EXPECT_TRUE(data().cdsItems.IsEmpty());
    EXPECT_FALSE(state().flags.boCupomAberto);
    EXPECT_EQ(host->count(&Pkg_Hrk00001::VendaItem), 0);
    EXPECT_TRUE(openings.isEmpty());
    // The refusal shows no message.
    EXPECT_TRUE(shown().isEmpty());
    EXPECT_EQ(state().totals.doQuantidade, 1.0);
    EXPECT_EQ(caption("lblMensagemCaixa"), QStringLiteral("CAIXA LIVRE"));

    // The next item tries the opening again and takes the first number.
    sellItem(QStringLiteral("10"), QStringLiteral("SUCO"));
    EXPECT_EQ(host->count(&Pkg_Hrk00001::AbreCupom), 2);
    EXPECT_EQ(column(data().cdsItems, "NRSEQ"), QStringList{"001"});
}

// ---- printer model 26: the buyer's data first ------------------------------------------------

TEST_F(FiscalReceiptTest, Model26CancelledBuyerDialogLeavesNoReceiptAndNoLine)
{
    useFiscalPrinter(26);
    // The buyer dialog answers cancelled, so no opening is tried.
    host->script(&Pkg_Hrk00002::CriaDadosClienteArgentina, ArgentineBuyerAnswer{false, {}});
    sellItem(QStringLiteral("10"), QStringLiteral("SUCO"));
    EXPECT_EQ(host->count(&Pkg_Hrk00001::AbreCupom), 0);
    EXPECT_FALSE(state().flags.boCupomAberto);
    EXPECT_TRUE(data().cdsItems.IsEmpty());
}

TEST_F(FiscalReceiptTest, Model26AsksTheBuyerAgainUntilThePrinterOpens)
{
    useFiscalPrinter(26);
    // The buyer's fields; the checks below pin which request field each one fills.
    const ArgentineBuyerData buyer{"CUIT", "COMPRADOR", "X1", "20123456789", "CALLE 1", "Y2", 3};
    host->setDefault(&Pkg_Hrk00002::CriaDadosClienteArgentina, ArgentineBuyerAnswer{true, buyer});
    // The first opening is refused and the second succeeds, so the dialog must be shown again
    // before the retry.
    host->script(&Pkg_Hrk00001::AbreCupom, CouponOpenAnswer{});
    host->script(&Pkg_Hrk00001::AbreCupom, opened(QStringLiteral("000777")));
    sellItem(QStringLiteral("10"), QStringLiteral("SUCO"));

    EXPECT_EQ(host->count(&Pkg_Hrk00002::CriaDadosClienteArgentina), 2);
    EXPECT_EQ(host->count(&Pkg_Hrk00001::AbreCupom), 2);
    const CouponOpenRequest opening = host->last(&Pkg_Hrk00001::AbreCupom);
    // Unlike model 2, model 26 sends no restaurant sale number.
    EXPECT_TRUE(opening.nrVendaRest.isEmpty());
    EXPECT_EQ(opening.stRecebAux5, QStringLiteral("CUIT"));
    EXPECT_EQ(opening.stPedidoAux2, QStringLiteral("Y2"));
    EXPECT_EQ(opening.inPedidoAux1, 3);
    EXPECT_EQ(opening.stNRINSJURCLIE, QStringLiteral("20123456789"));
    EXPECT_TRUE(state().flags.boCupomAberto);
    // The processing flag is still up after this model's sale, whereas the first model 2 test
    // expects it down.
    EXPECT_TRUE(state().busy.boProcessando);
    EXPECT_EQ(state().fiscal.stQrCodeAux1, QStringLiteral("000777"));
    EXPECT_EQ(column(data().cdsItems, "NRSEQ"), QStringList{"001"});
    // No printer rate code on this model; the product's own rate.
    EXPECT_TRUE(host->last(&Pkg_Hrk00001::VendaItem).aliquotCode.isEmpty());
    EXPECT_EQ(host->last(&Pkg_Hrk00001::VendaItem).aliquotValue, QStringLiteral("18"));

    // An open receipt asks for no buyer again.
    sellItem(QStringLiteral("11"), QStringLiteral("PAO"));
    EXPECT_EQ(host->count(&Pkg_Hrk00002::CriaDadosClienteArgentina), 2);
}

TEST_F(FiscalReceiptTest, Model26DebitSaleOffersTheClientCompanyAsBuyer)
{
    useFiscalPrinter(26);
    state().flags.boVendaDebito = true;
    // The sale's client code picks the second row of cdsCliente, not the first.
    state().host.stCdClienteVenda = QStringLiteral("000200");
    ASSERT_TRUE(data().cdsCliente.SetData(packet({"CDCLIENTE", "NMFANTCLIE", "NRINSJURCLIE"},
                                                 {{"000100", "OUTRA", "11111111000111"},
                                                  {"000200", "EMPRESA SA", "12345678000199"}})));
    host->script(&Pkg_Hrk00002::CriaDadosClienteArgentina, ArgentineBuyerAnswer{false, {}});
    sellItem(QStringLiteral("10"), QStringLiteral("SUCO"));
    const ArgentineBuyerData asked = host->last(&Pkg_Hrk00002::CriaDadosClienteArgentina);
    EXPECT_EQ(asked.stNomeNota, QStringLiteral("EMPRESA SA"));
    // The company's registration 12345678000199 is offered cut to its last 11 characters,
    // 45678000199.
    EXPECT_EQ(asked.stNRINSJURCLIE, QStringLiteral("45678000199"));
}

// ---- the item record -------------------------------------------------------------------------

TEST_F(FiscalReceiptTest, ItemRecordCarriesCodeDescriptionRateAndTruncatedValues)
{
    state().host.stNRMESA = QStringLiteral("0012");
    state().fiscal.stRecebAux5 = QStringLiteral("R5");
    // Price 3,339 and quantity 2; the client price, discount and addition below also carry a third
    // decimal, to show truncation.
    PreenchePedidoArgs sold = item(QStringLiteral("10"), QStringLiteral("SUCO"), QStringLiteral("3,339"),
                                   QStringLiteral("2"));
    sold.VRPRECOCLIE = QStringLiteral("1,005");
    sold.VRDESCONTO = QStringLiteral("0,509");
    sold.VRACRESCIMO = QStringLiteral("0,259");
    sell(sold);

    const ItemSaleRequest record = host->last(&Pkg_Hrk00001::VendaItem);
    EXPECT_EQ(record.nrMesa, QStringLiteral("0012"));
    EXPECT_EQ(record.value2, QStringLiteral("D"));
    // A10 is the product's tree code, sold as the item code here; the barcode test shows a barcode
    // taking its place.
    EXPECT_EQ(record.itemCode, QStringLiteral("A10"));
    EXPECT_EQ(record.description, QStringLiteral("#1234#567#SUCO"));
    // The product's rate 18 matches row T02 of the rate table.
    EXPECT_EQ(record.aliquotCode, QStringLiteral("T02"));
    EXPECT_EQ(record.idAliqImpFis, QStringLiteral("T"));
    EXPECT_EQ(record.aliquotValue, QStringLiteral("18"));
    EXPECT_EQ(record.sgUnidade, QStringLiteral("UN"));
    EXPECT_EQ(record.stRecebAux5, QStringLiteral("R5"));
    EXPECT_DOUBLE_EQ(record.quantity, 2.0);
    // Values are truncated to two decimals, not rounded: 3,339 becomes 3,33, plus the client price
    // 1,005 cut to 1,00, giving 4,33; 0,509 becomes 0,50 and 0,259 becomes 0,25.
    EXPECT_DOUBLE_EQ(record.price, 3.33 + 1.0);
    EXPECT_DOUBLE_EQ(record.discount, 0.5);
    EXPECT_DOUBLE_EQ(record.addition, 0.25);
    EXPECT_FALSE(record.value16);
}

// A part of a combined product carries its extra beside the price function's addition: the
// printer is sold the line's whole addition, which the line keeps and the screen counts.
TEST_F(FiscalReceiptTest, ACombinedProductsExtraReachesThePrinterWithTheItemsAddition)
{
    // A combined-product extra of 1,50 plus the line's 0,60 addition gives 2,10, both on the
    // printer and in the line's VRACRCOMVEN.
    state().totals.doProdCombAux2 = 1.50;
    PreenchePedidoArgs part = item(QStringLiteral("05003"), QStringLiteral("X-BACON"), QStringLiteral("23,90"));
    part.VRACRESCIMO = QStringLiteral("0,60");
    sell(part);

    EXPECT_DOUBLE_EQ(host->last(&Pkg_Hrk00001::VendaItem).addition, 2.10);
    EXPECT_DOUBLE_EQ(data().cdsItems.FieldByName(QStringLiteral("VRACRCOMVEN")).AsFloat(), 2.10);
}

TEST_F(FiscalReceiptTest, ProductWithABarCodeIsSoldByIt)
{
    // Barcodes are keyed by tree code; A10's row is the second, so the match is by key, not by
    // position.
    ASSERT_TRUE(data().cdsConfigProd.SetData(packet({"CDARVPROD", "CDBARPRODUTO"},
                                                    {{"A11", "7890000000011"}, {"A10", "7891234567895"}})));
    sellItem(QStringLiteral("10"), QStringLiteral("SUCO"));
    EXPECT_EQ(host->last(&Pkg_Hrk00001::VendaItem).itemCode, QStringLiteral("7891234567895"));
    EXPECT_EQ(state().road.stCDBARPRODUTO, QStringLiteral("7891234567895"));
}

TEST_F(FiscalReceiptTest, WholeValueDiscountReachesThePrinterAsOneCentAndTheCoupon)
{
    PreenchePedidoArgs sold = item(QStringLiteral("10"), QStringLiteral("SUCO"), QStringLiteral("5,00"));
    // A discount equal to the whole price.
    sold.VRDESCONTO = QStringLiteral("5,00");
    // A loyalty coupon with a third decimal: 0,759 reaches the printer as a 0,75 discount, while
    // the price drops to 0,01.
    state().loyalty.doVrCupomDesc = 0.759;
    sell(sold);
    const ItemSaleRequest record = host->last(&Pkg_Hrk00001::VendaItem);
    EXPECT_DOUBLE_EQ(record.price, 0.01);
    EXPECT_DOUBLE_EQ(record.discount, 0.75);
}

struct DescriptionCase
{
    const char *name;
    // Classification code, placed second between the hashes.
    const char *classification;
    // Second code, which loses its dots and comes first.
    const char *secondCode;
    const char *expected;
};

void PrintTo(const DescriptionCase &row, std::ostream *out)
{
    *out << row.name;
}

// Calls the static itemDescription directly, so no till fixture is needed.
class ItemDescription : public ::testing::TestWithParam<DescriptionCase>
{
};

TEST_P(ItemDescription, JoinsTheCodesAndTheName)
{
    EXPECT_EQ(FiscalReceipt::itemDescription(QString::fromLatin1(GetParam().classification),
                                             QString::fromLatin1(GetParam().secondCode), QStringLiteral("SUCO")),
              QString::fromLatin1(GetParam().expected));
}

// Blank codes count as empty, and 1.2.3 loses its dots to become 123.
INSTANTIATE_TEST_SUITE_P(Codes, ItemDescription,
                         ::testing::Values(DescriptionCase{"Both", "567", "12.34", "#1234#567#SUCO"},
                                           DescriptionCase{"NeitherCode", "", "", "###SUCO"},
                                           DescriptionCase{"BlankCodes", "  ", " ", "###SUCO"},
                                           DescriptionCase{"SecondOnly", "", "1.2.3", "#123##SUCO"}),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- a refused item --------------------------------------------------------------------------

TEST_F(FiscalReceiptTest, RefusedItemLeavesNoLineAndNoGapInTheNumbers)
{
    // A 20-character pole display, so the refused item's text is sent to it.
    state().editParams().boDISPLAYOK = true;
    state().editParams().inTAMDISPLAY = 20;
    sellItem(QStringLiteral("10"), QStringLiteral("SUCO"));
    // Only the next item sale is refused; later ones use the default answer again.
    host->script(&Pkg_Hrk00001::VendaItem, itemSold(false));
    // Forgets the calls so far, so the display lines checked below are those of the refused item.
    host->clear();
    sellItem(QStringLiteral("11"), QStringLiteral("PAO"));

    // The refused item takes no number, so the next item below gets 002 and leaves no gap.
    EXPECT_EQ(column(data().cdsItems, "NRSEQ"), QStringList{"001"});
    EXPECT_EQ(state().road.stNRSEQ, QStringLiteral("001"));
    EXPECT_EQ(shown(), QStringList{Msg(QStringLiteral("CancItem"))});
    // The message is shown with kind 3.
    EXPECT_EQ(messages->calls().at(0).kind, 3);
    EXPECT_TRUE(caption("lblProduto").isEmpty());
    // The receipt stays open, and the cashier line says so.
    EXPECT_TRUE(state().flags.boCupomAberto);
    EXPECT_EQ(caption("lblMensagemCaixa"), QStringLiteral("CUPOM ABERTO"));
    EXPECT_FALSE(state().flags.boBalcaoAux1);
    // The pole display still shows the refused item.
    const auto lines = host->requests(&Pkg_Hrk00001::DisplayEnviaTexto);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.first().text.contains(QStringLiteral("PAO")));

    sellItem(QStringLiteral("12"), QStringLiteral("BOLO"));
    EXPECT_EQ(column(data().cdsItems, "NRSEQ"), QStringList({"001", "002"}));
    EXPECT_EQ(column(data().cdsItems, "CDPRODUTO"), QStringList({"10", "12"}));
}

TEST_F(FiscalReceiptTest, RefusedFirstItemLeavesTheFirstNumberFree)
{
    // The first item is refused, so stNRSEQ stays empty and the next item takes 001.
    host->script(&Pkg_Hrk00001::VendaItem, itemSold(false));
    sellItem(QStringLiteral("10"), QStringLiteral("SUCO"));
    EXPECT_TRUE(data().cdsItems.IsEmpty());
    EXPECT_TRUE(state().road.stNRSEQ.isEmpty());
    sellItem(QStringLiteral("11"), QStringLiteral("PAO"));
    EXPECT_EQ(column(data().cdsItems, "NRSEQ"), QStringList{"001"});
}

// ---- a line the sale cannot take ------------------------------------------------------------

// The base cannot say where the line prints: the item is refused before the printer hears of
// it, so no receipt is opened for it and the open receipt gains nothing.
TEST_F(FiscalReceiptTest, APrintLocationTheBaseCannotGiveLeavesThePrinterAlone)
{
    // The printer records its items, so the line numbers can be compared with the printer's item
    // numbers.
    keepTheReceipt();
    // The fixture's print-location answer is set to a failing value; N below is an answer that
    // lets the item through.
    printLocation = QStringLiteral("Eerro de leitura da base");
    sellItem(QStringLiteral("10"), QStringLiteral("SUCO"));
    EXPECT_EQ(host->count(&Pkg_Hrk00001::AbreCupom), 0);
    EXPECT_FALSE(state().flags.boCupomAberto);
    EXPECT_EQ(shown(), QStringList{"Não foi possível ler no banco de dados onde o produto é impresso; o item não foi "
                                   "registrado. Tente de novo."});

    printLocation = QStringLiteral("N");
    sellItem(QStringLiteral("11"), QStringLiteral("PAO"));
    printLocation = QStringLiteral("Eerro de leitura da base");
    sellItem(QStringLiteral("12"), QStringLiteral("BOLO"));
    printLocation = QStringLiteral("N");
    sellItem(QStringLiteral("13"), QStringLiteral("CAFE"));

    // Only the items with a readable location become lines; they are charged and numbered 001 and
    // 002, matching the printer's items one to one.
    EXPECT_EQ(column(data().cdsItems, "CDARVPROD"), QStringList({"A11", "A13"}));
    EXPECT_EQ(chargedOnThePrinter(), QStringList({"A11", "A13"}));
    EXPECT_EQ(printerItemsOfTheLines(), QStringList({"A11", "A13"}));
    EXPECT_EQ(column(data().cdsItems, "NRSEQ"), QStringList({"001", "002"}));
}

// A line the sale fails to take after the printer sold its item: the item is cancelled on the
// receipt and keeps its number there, so the next line and the printer's next item agree.
TEST_F(FiscalReceiptTest, AnItemTheSaleCouldNotTakeIsCancelledOnThePrinter)
{
    keepTheReceipt();
    sellItem(QStringLiteral("10"), QStringLiteral("SUCO"));
    // Posting the line throws after the printer sold the item, which must then be cancelled there.
    data().cdsItems.BeforePost = [](ClientDataSet &) { throw std::runtime_error("disco cheio"); };
    sellItem(QStringLiteral("11"), QStringLiteral("PAO"));
    // Restores normal posting for the next item.
    data().cdsItems.BeforePost = {};

    EXPECT_EQ(column(data().cdsItems, "CDARVPROD"), QStringList{"A10"});
    EXPECT_EQ(chargedOnThePrinter(), QStringList{"A10"});
    ASSERT_EQ(shown().size(), 2);
    // The first message tells the cashier the item was cancelled; the second is the exception's
    // text.
    EXPECT_EQ(shown().at(0), QStringLiteral("O item 11 - PAO não foi registrado na venda e foi cancelado no cupom fiscal. "
                                            "Registre-o novamente."));
    EXPECT_EQ(shown().at(1), QStringLiteral("disco cheio"));
    EXPECT_TRUE(state().flags.boCupomAberto);
    EXPECT_TRUE(caption("lblProduto").isEmpty());

    sellItem(QStringLiteral("12"), QStringLiteral("BOLO"));
    EXPECT_EQ(chargedOnThePrinter(), QStringList({"A10", "A12"}));
    EXPECT_EQ(printerItemsOfTheLines(), QStringList({"A10", "A12"}));
    // The cancelled item keeps number 2 on the printer, so the next line is 003 and line and
    // printer item agree.
    EXPECT_EQ(column(data().cdsItems, "NRSEQ"), QStringList({"001", "003"}));
    // The recovery file holds what the printer charges, for a till stopped now.
    DataPacket saved;
    // The recovery file is rewritten to hold only the lines the printer still charges.
    ASSERT_TRUE(RecoveryFiles::load(state().params.stDSDIRCAD, RecoveryFiles::Venda, &saved));
    ClientDataSet onDisk;
    ASSERT_TRUE(onDisk.SetData(saved));
    EXPECT_EQ(column(onDisk, "CDARVPROD"), QStringList({"A10", "A12"}));
}

// The printer will not cancel the item: the receipt stays open with it, and the cashier reads
// what became of the item and what to do.
TEST_F(FiscalReceiptTest, APrinterThatKeepsTheItemIsToldToTheCashierAndTheReceiptStaysOpen)
{
    // The printer refuses the cancel.
    keepTheReceipt(false);
    sellItem(QStringLiteral("10"), QStringLiteral("SUCO"));
    data().cdsItems.BeforePost = [](ClientDataSet &) { throw std::runtime_error("disco cheio"); };
    sellItem(QStringLiteral("11"), QStringLiteral("PAO"));
    data().cdsItems.BeforePost = {};

    // One cancel attempt for the item, and the whole receipt is not cancelled.
    EXPECT_EQ(host->count(&Pkg_Hrk00001::Cancela_Item_Imp), 1);
    EXPECT_EQ(host->count(&Pkg_Hrk00001::Cancela_Cupom_Imp), 0);
    EXPECT_TRUE(state().flags.boCupomAberto);
    EXPECT_EQ(column(data().cdsItems, "CDARVPROD"), QStringList{"A10"});
    ASSERT_EQ(shown().size(), 2);
    EXPECT_EQ(shown().at(0),
              QStringLiteral("O item 11 - PAO não foi registrado na venda, e a impressora fiscal não o cancelou: "
                             "Comando não executado.\nO cupom fiscal continua aberto e cobra este item, que a venda "
                             "não tem: cancele o cupom fiscal e registre a venda novamente."));
    EXPECT_EQ(messages->calls().at(0).kind, 3);

    // The item holds its number on the receipt: the next line takes the one after it.
    sellItem(QStringLiteral("12"), QStringLiteral("BOLO"));
    // The line numbered 003 still matches printer item 3, because the uncancelled item 2 holds its
    // place.
    EXPECT_EQ(printerItemsOfTheLines(), QStringList({"A10", "A12"}));
}

// The line the sale could not take leaves no service fee behind it: the sale's fee is that of
// the lines it holds, as the receipt the printer keeps charges them.
TEST_F(FiscalReceiptTest, AnItemTheSaleCouldNotTakeLeavesTheSalesServiceFeeAsItWas)
{
    keepTheReceipt();
    // stIDACRIMPOSTO S makes the sale carry a service fee, which is 0,90 for one 5,00 item.
    state().editParams().stIDACRIMPOSTO = QStringLiteral("S");
    sellItem(QStringLiteral("10"), QStringLiteral("SUCO"));
    ASSERT_DOUBLE_EQ(state().totals.doVrTxServico, 0.90);
    data().cdsItems.BeforePost = [](ClientDataSet &) { throw std::runtime_error("disco cheio"); };
    sellItem(QStringLiteral("11"), QStringLiteral("PAO"));
    data().cdsItems.BeforePost = {};

    EXPECT_EQ(chargedOnThePrinter(), QStringList{"A10"});
    // The failed item adds no fee, so the fee still matches the one line the printer charges.
    EXPECT_DOUBLE_EQ(state().totals.doVrTxServico, 0.90);
}

// A line after the 999th cannot be numbered: it is refused before the printer sells it.
TEST_F(FiscalReceiptTest, ALineTheCounterCannotNumberNeverReachesThePrinter)
{
    sellItem(QStringLiteral("10"), QStringLiteral("SUCO"));
    // Sets the last number to 999, leaving no three-digit number for the next line.
    state().road.stNRSEQ = QStringLiteral("999");
    // Forgets earlier calls, so the count below covers only the refused line.
    host->clear();
    sellItem(QStringLiteral("11"), QStringLiteral("PAO"));
    EXPECT_EQ(host->count(&Pkg_Hrk00001::VendaItem), 0);
    EXPECT_EQ(data().cdsItems.RecordCount(), 1);
    // The refused line produces exactly one message.
    EXPECT_EQ(shown().size(), 1);
}

// ---- printers that do not sell item by item --------------------------------------------------

struct DirectCase
{
    const char *name;
    // Printer model selected for the case.
    int model;
    // Sale mode; M is used with model 2 for the table-mode case.
    const char *mode;
};

void PrintTo(const DirectCase &row, std::ostream *out)
{
    *out << row.name;
}

class DirectRegistration : public FiscalReceiptTest, public ::testing::WithParamInterface<DirectCase>
{
};

// For these models and modes the line is still numbered 001, but no receipt is opened and nothing
// is sold on the printer.
TEST_P(DirectRegistration, NeverOpensAReceiptNorSellsOnThePrinter)
{
    useFiscalPrinter(GetParam().model);
    state().host.stModoVenda = QString::fromLatin1(GetParam().mode);
    sellItem(QStringLiteral("10"), QStringLiteral("SUCO"));
    EXPECT_EQ(host->count(&Pkg_Hrk00001::AbreCupom), 0);
    EXPECT_EQ(host->count(&Pkg_Hrk00001::VendaItem), 0);
    EXPECT_EQ(column(data().cdsItems, "NRSEQ"), QStringList{"001"});
}

INSTANTIATE_TEST_SUITE_P(Tills, DirectRegistration,
                         ::testing::Values(DirectCase{"Model16", 16, "B"}, DirectCase{"Model21", 21, "B"},
                                           DirectCase{"Model30", 30, "B"}, DirectCase{"TableMode", 2, "M"}),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- the recovery files over a whole sale ----------------------------------------------------

TEST_F(FiscalReceiptTest, RecoveryFileAppearsWithTheFirstLineAndGoesWhenTheSaleEnds)
{
    // There is no recovery file before the first line; it appears once a line exists.
    EXPECT_FALSE(QFile::exists(recoveryFile(RecoveryFiles::Venda)));
    sellItem(QStringLiteral("10"), QStringLiteral("SUCO"));
    EXPECT_TRUE(QFile::exists(recoveryFile(RecoveryFiles::Venda)));

    // The end of a sale, as settlement runs it.
    form().dispatch([&] {
        ScreenShell &shell = form().context().shell();
        shell.ApagaCdsVenda_CdsItensCancelados();
        shell.LimpaCDS();
        shell.LimpaVariaveis();
    });
    EXPECT_FALSE(QFile::exists(recoveryFile(RecoveryFiles::Venda)));
    EXPECT_FALSE(QFile::exists(recoveryFile(RecoveryFiles::ItensCancelados)));
    EXPECT_TRUE(data().cdsItems.IsEmpty());
}

// A desk without a fiscal printer keeps the open sale's lines too: a till stopped mid-sale is
// accounted for at the next start on every desk kind.
TEST_F(FiscalReceiptTest, WithoutAFiscalPrinterTheRecoveryFileHoldsTheOpenSale)
{
    // No fiscal printer is in use, with printer type 0.
    state().editParams().boUTILIZAIMPFIS = false;
    state().editParams().inIDTIPOIMPFIS = 0;
    sellItem(QStringLiteral("10"), QStringLiteral("SUCO"));
    sellItem(QStringLiteral("11"), QStringLiteral("PAO"));
    cancelLine(QStringLiteral("001"));
    // Writes the recovery file for the open sale; the saved packet must hold exactly the remaining
    // line.
    form().dispatch([&] { form().context().shell().ControleCdsVenda_Diretorio(QStringLiteral("B")); });
    EXPECT_EQ(data().cdsItems.RecordCount(), 1);
    DataPacket saved;
    ASSERT_TRUE(CdsFile::load(recoveryFile(RecoveryFiles::Venda), &saved));
    EXPECT_EQ(saved.rows.size(), 1);
}
