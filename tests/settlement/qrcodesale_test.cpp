// The QR-code sale through the sale form: the reading panel, the code read on Enter, the sale
// built, documented and saved, and every way it stops.
#include "settlefixture.h"

#include <runtime/messages.h>
#include <sale/formnames.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

#include <functional>

namespace {

using Kind = RoadEnd::Kind;

// Three items coded as 01001 at 22.90, 05001 at 19.90 and 07001 twice at 4.00, so the items come
// to 22.90 + 19.90 + 8.00 = 50.80, which is exactly the single payment's vrt. The first item's
// TXPRODCOMVEN is empty, so by default no item carries a surcharge. Tests derive their variants by
// replacing fragments of this exact text, so a change to it can silently stop those replacements
// from matching.
const QString threeItems =
    "<fil$0001,nvr$77,ncd$9,clie$000002,cons$000101,nsu$4455,prods$("
    "cdp$01001,qt$1,vr$22.90,impprod$s,TXPRODCOMVEN$,obs$(),promo$(),"
    "cdp$05001,qt$1,vr$19.90,impprod$s,TXPRODCOMVEN$,obs$(CDOCORR$01,CDGRPOCOR$02,CDOCORR$03,CDGRPOCOR$04),promo$(),"
    "cdp$07001,qt$2,vr$4.00,impprod$s,TXPRODCOMVEN$,obs$(),promo$()),"
    "rec$(cdtrec$002,idtrec$2,vrt$50.80)>";

// Swaps the whole rec$(...) payment block for another one and leaves the items alone. The replace
// only matches while threeItems keeps this exact payment text.
QString withPayment(const QString &payment)
{
    // QString::replace works in place, so the constant is copied first and threeItems itself stays
    // unchanged for the other tests.
    QString code = threeItems;
    return code.replace("rec$(cdtrec$002,idtrec$2,vrt$50.80)", payment);
}

// Fixture for a sale read from a QR code. SetUp seeds a catalogue, tax rows and a fake server
// whose answers come from the member fields at the bottom, so each test changes a field before
// scanning to steer one server answer.
class QrSaleTest : public SettleTest
{
protected:
    // Builds a state in which the three-item code can sell: all three products are known, each has
    // exactly one 18 % tax row, the printer has a matching T01 rate, and every host call has an
    // accepting default.
    void SetUp() override
    {
        SettleTest::SetUp();
        // A fatal failure in the base setup leaves the form or host unusable, so the rest of the
        // seeding is skipped.
        if (HasFatalFailure())
            return;
        SaleState &s = state();
        SaleDatasets &d = data();
        // The items, the NRSEQ counter and the sale total start empty or zero. The refusal checks
        // that these are still empty afterwards would mean nothing if the base setup had left
        // values in them.
        d.cdsItems.EmptyDataSet();
        s.road.stNRSEQ.clear();
        s.totals.doTotalVenda = 0;
        // A fixed fiscal date, so that anything derived from the movement date is the same on
        // every run.
        s.startup.dtMovimentoFiscal = QDateTime(QDate(2024, 3, 5), QTime());
        // Fallback cost centre: a payment row takes it when the consumer's own cost centre comes
        // back empty.
        s.editParams().stCDCCUSCLIE = "CC-PADRAO";
        // Product names are checked later on the saved rows, for example X-BURGUER on the second
        // item.
        catalogue({{"01001", "PRATO FEITO DE FRANGO"}, {"05001", "X-BURGUER"}, {"07001", "AGUA MINERAL"}});
        ClientDataSet &rates = d.cdsAliquota;
        rates.Close();
        rates.CreateDataSet();
        // Exactly one row per product. The refusal cases delete one of these rows or add a second
        // one to reach the "no tax" and "more than one tax" messages.
        for (const char *code : {"01001", "05001", "07001"})
            taxRow(code, 18);
        ClientDataSet &printerRates = d.cdsAliqImpFis;
        printerRates.Close();
        printerRates.CreateDataSet();
        // One printer rate of 18, equal to the products' rate, so each sold item is sent with the
        // printer code T01.
        printerRates.Append();
        printerRates.FieldByName("CDALIQIMPFIS").SetAsString("T01");
        printerRates.FieldByName("VRALIQIMPFIS").SetAsFloat(18);
        printerRates.FieldByName("IDALIQIMPFIS").SetAsString("T");
        printerRates.Post();
        // The previous server table is released before the QR-aware one is built, so the two are
        // never in place at the same time.
        server.reset();
        server = std::make_unique<ScopedTable<ServerSeams>>(qrServer());
        // Defaults for every printer and host call the sale can reach: the coupon opens as 000555,
        // and items, close, total update and cancellation all succeed. A test overrides only the
        // step it wants to fail.
        host->setDefault(&Pkg_Hrk00001::AbreCupom, opened());
        host->setDefault(&Pkg_Hrk00001::VendaItem, ItemSaleAnswer{true, {}, 0});
        host->setDefault(&Pkg_Hrk00001::FechaCupom, FiscalCloseAnswer{true, {}, 0, "5", "fechado"});
        host->setDefault(&Pkg_Hrk00001::Atu_TotGeral, HostResult::done());
        host->setDefault(&Pkg_Hrk00001::Cancela_Cupom_Imp, CouponCancelAnswer{true, {}, "000555"});
        host->setDefault(&Pkg_Hrk00002::AtivaProcesso, HostResult::done());
        host->setDefault(&Pkg_Hrk00002::DesativaProcesso, HostResult::done());
        // The buyer's dialog left without a CPF; recorded, so a test can tell whether it was asked.
        host->setDefault(&Pkg_Hrk00002::CriaInfAdicional, AdditionalDataAnswer{});
    }

    // Rebuilds the product lookup set with the tree code and the unit. Each product's CDARVPROD is
    // "ARV" plus its code, and that value is what the printer receives as the item code, e.g.
    // ARV01001.
    void catalogue(const QList<QStringList> &products)
    {
        // The set is closed and the two extra field definitions are added before CreateDataSet.
        // Fields cannot be added to an open dataset.
        ClientDataSet &copy = data().cdsValidaProd;
        copy.Close();
        copy.FieldDefs().Add("CDARVPROD", FieldType::String, 20);
        copy.FieldDefs().Add("SGUNIDADE", FieldType::String, 3);
        copy.CreateDataSet();
        for (const QStringList &p : products) {
            copy.Append();
            copy.FieldByName("CDPRODUTO").SetAsString(p.at(0));
            copy.FieldByName("NMPRODUTO").SetAsString(p.at(1));
            copy.FieldByName("CDARVPROD").SetAsString("ARV" + p.at(0));
            copy.FieldByName("SGUNIDADE").SetAsString("UN");
            copy.Post();
        }
    }

    // Appends one tax row. The rate is given per call, so a second call for the same product gives
    // that product two rows.
    void taxRow(const QString &code, double rate)
    {
        ClientDataSet &rates = data().cdsAliquota;
        rates.Append();
        rates.FieldByName("CDPRODUTO").SetAsString(code);
        rates.FieldByName("CDIMPOSTO").SetAsString("01");
        rates.FieldByName("VRPEALIMPFIS").SetAsFloat(rate);
        rates.FieldByName("IDTPIMPOSFIS").SetAsString("T");
        rates.Post();
    }

    // The opening answer every sale uses by default. Coupon number 000555 later shows up as the
    // header's document number and in setGravaCupomInicial.
    static CouponOpenAnswer opened()
    {
        CouponOpenAnswer answer;
        answer.ok = true;
        answer.cupNr = "000555";
        answer.contCupom = "0100";
        return answer;
    }

    // Starts from the shared fake server and replaces the calls the QR path makes. Each lambda
    // captures this and logs its arguments to serverCalls, so tests can assert on which calls were
    // made and which were not.
    ServerSeams qrServer()
    {
        ServerSeams table = fakeServer();
        // Answers whether the code was already sold. It returns the current value of taken, which
        // is false, true or a failure depending on the test.
        table.lookupsTills.getVendaQRCode = [this](const QString &branch, const QString &sale, const QString &tab) {
            serverCalls << "getVendaQRCode " + branch + " " + sale + " " + tab;
            return taken;
        };
        // The claim on the code. The first argument is not logged, so the logged text reads "sale
        // tab desk", e.g. "setReservaQRCode 77 9 003".
        table.lookupsTills.setReservaQRCode = [this](const QString &, const QString &sale, const QString &tab,
                                                     const QString &desk) {
            serverCalls << "setReservaQRCode " + sale + " " + tab + " " + desk;
            return claimHeld;
        };
        // The release of the claim. Tests look for its logged line to tell a given-up code
        // (failures) from a kept one (success).
        table.lookupsTills.setLiberaQRCode = [this](const QString &, const QString &sale, const QString &tab,
                                                    const QString &desk) {
            serverCalls << "setLiberaQRCode " + sale + " " + tab + " " + desk;
            return Variant();
        };
        // The desk's generic payment type, 001. The fiscal close uses it in place of the code's
        // own 002.
        table.lookupsTills.getRecebGenerico = [this](const QString &, const QString &) {
            serverCalls << "getRecebGenerico";
            return Variant(QString("001"));
        };
        // The product's fiscal class. Setting fiscalClass to a failure turns this into the refusal
        // "conexão com o servidor".
        table.lookupsProducts.getProdCodNCM = [this](const QString &code) {
            serverCalls << "getProdCodNCM " + code;
            return fiscalClass;
        };
        // One consumer row. Its CPF and name pre-fill the buyer dialog, and its cost centre is
        // consumerCostCentre, which a test can clear to force the fallback.
        table.consumers.getDadosConsumidor = [this](const QString &client, const QString &consumer) {
            serverCalls << "getDadosConsumidor " + client + " " + consumer;
            DataPacket packet;
            packet.fields = {{"NRCPFRESPCON"}, {"NMCONSUMIDOR"}, {"CDCCUSCLIE"}};
            packet.rows = {{QString("39053344705"), QString("JOSE CARLOS"), consumerCostCentre}};
            return Variant(packet);
        };
        // NFC-e number reservation. Only the series is logged, e.g. "setNumeroNFCe 1". A test can
        // make nfceNumber a failure to stop the sale after the payment was taken.
        table.counters.setNumeroNFCe = [this](const QString &, const QString &, const QString &series, const QString &, bool) {
            serverCalls << "setNumeroNFCe " + series;
            return nfceNumber;
        };
        table.counters.setGravaCupomInicial = [this](const QString &, const QString &, const QString &coupon,
                                                     const QDateTime &) {
            serverCalls << "setGravaCupomInicial " + coupon;
            return Variant(QString());
        };
        return table;
    }

    // Opens the reading panel the way the cashier would. The button is enabled first so that the
    // click reaches its handler whatever state the form left it in.
    void openPanel()
    {
        QAbstractButton *button = form->findChild<QAbstractButton *>(QString(FormName::spbLerQrCode));
        ASSERT_NE(button, nullptr);
        button->setEnabled(true);
        button->click();
    }

    // The scanner: every character as a key into the edit box, then Enter.
    void scan(const QString &code)
    {
        // The asserts in this helper and in openPanel only end the helper itself. The calling test
        // carries on, so a missing widget shows up as later failed expectations.
        QLineEdit *edit = form->findChild<QLineEdit *>(QString(FormName::edtQrCode));
        ASSERT_NE(edit, nullptr);
        for (const QChar c : code) {
            // Key code 0 with the character as the event text. The form receives the text alone,
            // as the scanner's typing would arrive. The buffer test shows that '+' and '-' reach
            // the buffer this way.
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(edit, &press);
        }
        // Enter ends the read and starts the processing of everything typed so far.
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString("\r"));
        QCoreApplication::sendEvent(edit, &enter);
    }

    // For a second scan on a panel that is still up, tests call scan alone. Clicking the button
    // again would test reopening instead.
    void openAndScan(const QString &code)
    {
        openPanel();
        scan(code);
    }

    // The panel stays up after a refusal, so another scan can be made. It is hidden once the sale
    // ends, whether it was sold, failed or cancelled.
    bool panelUp() const { return !form->findChild<QWidget *>(QString(FormName::pnlQrCode))->isHidden(); }
    // The label that echoes what has been read so far. After a refusal it is emptied for the next
    // scan.
    QString buffer() const { return form->findChild<QLabel *>(QString(FormName::lblBufferQRCODE))->text(); }
    // Each completed save is one call to SetConcluiFechamento, so 0 means nothing was stored.
    int saves() { return host->count(&Pkg_Hrk00002::SetConcluiFechamento); }
    // Nothing left open on the printer: every coupon opened was closed or cancelled.
    bool couponLeftOpen()
    {
        // Cancellations are counted together with closings. For example, 1 opened, 0 closed and 1
        // cancelled gives 1 > 1, which is false, so no coupon was left open.
        const int openedCoupons = host->count(&Pkg_Hrk00001::AbreCupom);
        const int ended = host->count(&Pkg_Hrk00001::FechaCupom) + host->count(&Pkg_Hrk00001::Cancela_Cupom_Imp);
        return openedCoupons > ended;
    }

    // Steering values read by the fake server at call time. The defaults give a sale that was not
    // yet sold, a claim that is granted, a readable fiscal class, NFC-e number 000045 and consumer
    // cost centre CC-7.
    Variant taken = Variant(false);
    Variant claimHeld = Variant(true);
    Variant fiscalClass = Variant(QString("21069090"));
    Variant nfceNumber = Variant(QString("000045"));
    QString consumerCostCentre = "CC-7";
};

// ---- the reading panel ------------------------------------------------------------------------

TEST_F(QrSaleTest, ReadingPanelOpensInReadingModeAndCancelEndsIt)
{
    // Opening the panel raises both the panel flag and the reading flag. Cancelling must lower
    // both, or the form would keep treating keys as scanner input.
    openPanel();
    EXPECT_TRUE(panelUp());
    EXPECT_TRUE(state().flags.boInicializaAux1);
    EXPECT_TRUE(state().screen.boLeituraQrCode);

    form->findChild<QAbstractButton *>(QString(FormName::btnCancelaQrCode))->click();

    EXPECT_FALSE(panelUp());
    EXPECT_FALSE(state().flags.boInicializaAux1);
    EXPECT_FALSE(state().screen.boLeituraQrCode);
}

TEST_F(QrSaleTest, ReadingPanelIsRefusedWhileACouponIsOpen)
{
    // With a coupon already open, the reading panel is refused, so a QR sale can never be mixed
    // into a sale that is under way.
    state().flags.boCupomAberto = true;

    openPanel();

    EXPECT_FALSE(panelUp());
    EXPECT_FALSE(state().flags.boInicializaAux1);
    // The whole message list is compared, so any extra message would also fail this test.
    EXPECT_EQ(messages->texts(), QStringList({context().Msg("OPE_N_QRCODE")}));
}

// A sign the scanner types is part of the code: dropping it would turn -19.90 into 19.90.
TEST_F(QrSaleTest, ScannerSignsStayInTheBuffer)
{
    openPanel();
    QLineEdit *edit = form->findChild<QLineEdit *>(QString(FormName::edtQrCode));
    // Without Enter, nothing is processed. The buffer shows the raw characters, signs included.
    for (const QChar c : QString("a+b-c")) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(edit, &press);
    }
    EXPECT_EQ(buffer(), "a+b-c");
}

TEST_F(QrSaleTest, ACodeOfNoiseOnlyClosesThePanelWithoutASale)
{
    // Text with no readable field. The panel closes and the process is deactivated once, but no
    // save happens.
    openAndScan("<>**");

    EXPECT_FALSE(panelUp());
    EXPECT_FALSE(state().flags.boInicializaAux1);
    EXPECT_EQ(saves(), 0);
    EXPECT_EQ(host->count(&Pkg_Hrk00002::DesativaProcesso), 1);
}

// ---- the paid code on a fiscal-printer desk ----------------------------------------------------

TEST_F(QrSaleTest, PaidCodeOnFiscalPrinterSellsClosesAndSavesWithoutPaymentScreen)
{
    // Fiscal-printer desk. The code already carries its payment, so the test expects no payment
    // screen (Recebimento count 0), one coupon, and a close without further input.
    useFiscalPrinter();

    openAndScan(threeItems);

    ASSERT_TRUE(sold()) << shown().toStdString();
    EXPECT_TRUE(messages->texts().isEmpty()) << shown().toStdString();
    EXPECT_EQ(host->count(&Pkg_Hrk00002::Recebimento), 0);
    EXPECT_EQ(host->count(&Pkg_Hrk00001::AbreCupom), 1);
    // 77 is the code's nvr value, carried onto the coupon opening.
    EXPECT_EQ(host->last(&Pkg_Hrk00001::AbreCupom).nrVendaRest, "77");
    const auto items = host->requests(&Pkg_Hrk00001::VendaItem);
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items.at(0).itemCode, "ARV01001");
    // Product 01001 is taxed at 18, and the printer rate of 18 has the code T01.
    EXPECT_EQ(items.at(0).aliquotCode, "T01");
    // The third item is coded with qt$2 and vr$4.00, and both reach the printer unchanged.
    EXPECT_DOUBLE_EQ(items.at(2).quantity, 2.0);
    EXPECT_DOUBLE_EQ(items.at(2).price, 4.0);
    ASSERT_EQ(host->count(&Pkg_Hrk00001::FechaCupom), 1);
    const FiscalCloseRequest close = host->last(&Pkg_Hrk00001::FechaCupom);
    ASSERT_EQ(close.payments.rows.size(), 1);
    // The fiscal close carries the generic type 001 (see the note below).
    EXPECT_EQ(close.payments.value(0, "CDTIPORECE").toString(), "001"); // the desk's generic type
    // "003" matches the NRSEQ of the last of the three items.
    EXPECT_EQ(close.nrSeq, "003");
    EXPECT_EQ(host->count(&Pkg_Hrk00001::Atu_TotGeral), 1);
    // The initial coupon record is written with the number the printer gave on opening.
    EXPECT_TRUE(serverCalls.contains("setGravaCupomInicial 000555"));

    ASSERT_EQ(saves(), 1);
    const ClosingHeader header = host->last(&Pkg_Hrk00002::SetConcluiFechamento);
    EXPECT_EQ(header.documentNumber, "000555");
    // 9 is the code's ncd value, and 77 its nvr value.
    EXPECT_EQ(header.value6, "9");
    EXPECT_EQ(header.nrVendaRest, "77");
    EXPECT_EQ(header.value33, Variant(3));
    EXPECT_EQ(header.stSenhaPedido, "17");
    const QList<int> rows = host->lastRowCounts(&Pkg_Hrk00002::SetConcluiFechamento);
    EXPECT_EQ(rows.at(0), 3); // cdsVenda
    EXPECT_EQ(rows.at(1), 1); // cdsMovCaixa: the code's own payment
    EXPECT_FALSE(couponLeftOpen());
    EXPECT_FALSE(panelUp());
    EXPECT_FALSE(state().flags.boInicializaAux1);
    EXPECT_FALSE(state().flags.boRecebendo);
    // A successful sale hands its saved key to the road end.
    EXPECT_FALSE(roadEnd().sold->savedSaleKey.isEmpty());
    // The claim was made with sale 77, tab 9 and desk 003, and it is kept after the sale, unlike
    // on failure, where the claim is released.
    EXPECT_TRUE(serverCalls.contains("setReservaQRCode 77 9 003"));
    EXPECT_FALSE(serverCalls.contains("setLiberaQRCode 77 9 003"));
}

TEST_F(QrSaleTest, ItemRowsAreNumberedAndCarryTheBuyerAndNoSurcharge)
{
    // The buyer dialog answers "0" as the CPF, with a name and an address.
    host->setDefault(&Pkg_Hrk00002::CriaInfAdicional, AdditionalDataAnswer{true, "0", "FULANO", "RUA 1", {}, {}, "X1", {}});
    DataPacket items;
    // The items are copied inside the save handler, so the assertions see the rows exactly as they
    // were handed to the save.
    host->handle(&Pkg_Hrk00002::SetConcluiFechamento, [&items, this](const ClosingHeader &, ClosingDatasets &) {
        items = data().cdsItems.Data();
        return saved("0000000042");
    });

    openAndScan(threeItems);

    ASSERT_EQ(items.rows.size(), 3) << shown().toStdString();
    // Items are numbered from 001 in the order they appear in the code.
    EXPECT_EQ(items.value(0, "NRSEQ").toString(), "001");
    EXPECT_EQ(items.value(2, "NRSEQ").toString(), "003");
    EXPECT_EQ(items.value(1, "NMPRODUTO").toString(), "X-BURGUER");
    // No item carries a surcharge here because TXPRODCOMVEN is empty in the code.
    EXPECT_DOUBLE_EQ(items.value(1, "VRACRCOMVEN").toDouble(), 0.0);
    // SOMA for the third item: quantity 2 × price 4.00 = 8.00.
    EXPECT_DOUBLE_EQ(items.value(2, "SOMA").toDouble(), 8.0);
    // "0" as the CPF clears CPF and name; the address stays.
    EXPECT_EQ(items.value(0, "NRINSCRCONS").toString(), "");
    EXPECT_EQ(items.value(0, "NMCONSVEND").toString(), "");
    const AdditionalDataRequest asked = host->last(&Pkg_Hrk00002::CriaInfAdicional);
    // The dialog was pre-filled with the consumer's CPF and name from getDadosConsumidor.
    EXPECT_EQ(asked.document, "39053344705");
    EXPECT_EQ(asked.name, "JOSE CARLOS");
    // The fixture does not set stIDACRIMPOSTO to "S", so no service charge is computed.
    EXPECT_DOUBLE_EQ(state().totals.doVrTxServico, 0.0);
}

// The buyer is asked after the code's checks, and still named on every item and sale row.
TEST_F(QrSaleTest, TheBuyerTypedIsOnEveryItemAndSaleRow)
{
    // The buyer gives a full CPF, a name and an address. This time none of them is cleared.
    host->setDefault(&Pkg_Hrk00002::CriaInfAdicional,
                     AdditionalDataAnswer{true, "39053344705", "FULANO", "RUA 1", {}, {}, {}, {}});
    DataPacket items;
    DataPacket sale;
    host->handle(&Pkg_Hrk00002::SetConcluiFechamento, [&, this](const ClosingHeader &, ClosingDatasets &datasets) {
        items = data().cdsItems.Data();
        sale = datasets.cdsVenda.Data();
        return saved("0000000042");
    });

    openAndScan(threeItems);

    // The dialog is asked exactly once for the whole sale, not once for each item.
    ASSERT_EQ(host->count(&Pkg_Hrk00002::CriaInfAdicional), 1);
    ASSERT_EQ(items.rows.size(), 3) << shown().toStdString();
    ASSERT_EQ(sale.rows.size(), 3);
    // Each of the three item rows and each of the three sale rows must carry the buyer.
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(items.value(row, "NRINSCRCONS").toString(), "39053344705");
        EXPECT_EQ(items.value(row, "NMCONSVEND").toString(), "FULANO");
        EXPECT_EQ(items.value(row, "DSENDEVENDA").toString(), "RUA 1");
        EXPECT_EQ(sale.value(row, "NRINSCRCONS").toString(), "39053344705");
    }
}

// The surcharge the code carries for an item is paid with it: the coupon sells the item with it
// as its addition, so the coupon's total is what the card paid.
TEST_F(QrSaleTest, AnItemsSurchargeIsItsAdditionOnTheCoupon)
{
    useFiscalPrinter();
    // The payment is raised to 51.80 = 50.80 + 1.00, because the 1.00 surcharge set on the first
    // item is part of the total. With 50.80 the payment check would refuse the code.
    QString code = withPayment("rec$(cdtrec$002,idtrec$2,vrt$51.80)");
    // Only the first item's text ends with vr$22.90, so only that item gets the 1.00.
    code.replace("vr$22.90,impprod$s,TXPRODCOMVEN$,", "vr$22.90,impprod$s,TXPRODCOMVEN$1.00,");

    openAndScan(code);

    ASSERT_TRUE(sold()) << shown().toStdString();
    const auto items = host->requests(&Pkg_Hrk00001::VendaItem);
    ASSERT_EQ(items.size(), 3);
    // The surcharge travels as the item's addition. The other items send 0.
    EXPECT_DOUBLE_EQ(items.at(0).addition, 1.00);
    EXPECT_DOUBLE_EQ(items.at(1).addition, 0.0);
    EXPECT_DOUBLE_EQ(items.at(2).addition, 0.0);
}

TEST_F(QrSaleTest, PaymentRowsTakeTheParameterCostCentreWhenTheConsumerHasNone)
{
    // An empty consumer cost centre makes the payment row fall back to the parameter, CC-PADRAO.
    consumerCostCentre.clear();
    DataPacket payments;
    host->handle(&Pkg_Hrk00002::SetConcluiFechamento, [&payments, this](const ClosingHeader &, ClosingDatasets &) {
        payments = data().cdsMovCaixa.Data();
        return saved("0000000042");
    });

    openAndScan(threeItems);

    ASSERT_EQ(payments.rows.size(), 1) << shown().toStdString();
    EXPECT_EQ(payments.value(0, "CDCCUSCLIE").toString(), "CC-PADRAO");
    // The NSU, payment type and amount are copied from the code's nsu$, cdtrec$ and vrt$ values.
    EXPECT_EQ(payments.value(0, "CDNSUHOSTTEF").toString(), "4455");
    EXPECT_EQ(payments.value(0, "CDTIPORECE").toString(), "002");
    EXPECT_DOUBLE_EQ(payments.value(0, "VRMOVIVEND").toDouble(), 50.80);
}

// ---- refusals: nothing written, the panel ready for another scan ------------------------------

class QrRefusalTest;

// One way the till refuses a code. arrange edits the fixture or the code text before the scan,
// name becomes the test's name, and messageHolds is text that the single message must contain.
struct RefusalCase
{
    const char *name;
    std::function<void(QrRefusalTest &, QString &)> arrange;
    QString messageHolds;
};

// The using-declarations make protected fixture members public, so the lambdas in the
// instantiation below, which are outside the class, can change them.
class QrRefusalTest : public QrSaleTest, public ::testing::WithParamInterface<RefusalCase>
{
public:
    using QrSaleTest::catalogue;
    using QrSaleTest::claimHeld;
    using QrSaleTest::fiscalClass;
    using QrSaleTest::taken;
    using QrSaleTest::taxRow;
    using QrSaleTest::state;
};

// A refusal happens before anything is written. No buyer dialog, no coupon and no cancelled-sale
// record may appear, and the panel stays up with an empty buffer, ready for the next scan.
TEST_P(QrRefusalTest, RefusesWithOneMessageAsksNoBuyerAndWritesNothing)
{
    useFiscalPrinter();
    QString code = threeItems;
    // The parameter is copied into the local code, so threeItems stays untouched.
    GetParam().arrange(*this, code);

    openAndScan(code);

    // Exactly one message. A refusal followed by a second, generic error would fail here.
    ASSERT_EQ(messages->count(), 1) << shown().toStdString();
    EXPECT_TRUE(shown().contains(GetParam().messageHolds)) << shown().toStdString();
    // The cashier is not asked the buyer's CPF for a code the till then refuses.
    EXPECT_EQ(host->count(&Pkg_Hrk00002::CriaInfAdicional), 0);
    EXPECT_EQ(saves(), 0);
    EXPECT_EQ(host->count(&Pkg_Hrk00001::AbreCupom), 0);
    EXPECT_EQ(host->count(&Pkg_Hrk00002::IncluiVendaCan), 0);
    EXPECT_TRUE(data().cdsItems.IsEmpty());
    EXPECT_TRUE(state().road.stNRSEQ.isEmpty());
    EXPECT_TRUE(panelUp());
    EXPECT_TRUE(state().flags.boInicializaAux1);
    EXPECT_TRUE(buffer().isEmpty());
    EXPECT_FALSE(state().flags.boRecebendo);
}

// Each case is named by its name field, so a failing case shows as, for example,
// Cases/QrRefusalTest.UnknownProduct.
INSTANTIATE_TEST_SUITE_P(
    Cases, QrRefusalTest,
    ::testing::Values(
        RefusalCase{"AnotherBranch", [](QrSaleTest &, QString &code) { code.replace("fil$0001", "fil$0002"); },
                    "não foi gerado para esta filial"},
        RefusalCase{"AlreadySold", [](QrRefusalTest &t, QString &) { t.taken = Variant(true); }, "já foi impresso"},
        RefusalCase{"AnotherTillHoldsTheCode", [](QrRefusalTest &t, QString &) { t.claimHeld = Variant(false); },
                    "já foi impresso"},
        RefusalCase{"BaseCannotClaimTheCode",
                    [](QrRefusalTest &t, QString &) { t.claimHeld = Variant::failure("tabela bloqueada"); },
                    "conexão com o servidor"},
        RefusalCase{"BaseCannotSayWhetherSold",
                    [](QrRefusalTest &t, QString &) { t.taken = Variant::failure("conexão perdida"); },
                    "conexão com o servidor"},
        RefusalCase{"BrokenLayout", [](QrSaleTest &, QString &code) { code.remove("ncd$9,"); }, "NRCOMANDA"},
        RefusalCase{"UnknownProduct", [](QrSaleTest &, QString &code) { code.replace("cdp$07001", "cdp$99999"); },
                    "99999"},
        RefusalCase{"ProductWithoutTaxRow",
                    [](QrRefusalTest &t, QString &) {
                        // Locate moves to the 05001 row and Delete removes that current row, so
                        // product 05001 is left with no tax.
                        t.data().cdsAliquota.Locate("CDPRODUTO", QString("05001"));
                        t.data().cdsAliquota.Delete();
                    },
                    "não possui um imposto parametrizado"},
        RefusalCase{"ProductWithTwoTaxRows", [](QrRefusalTest &t, QString &) { t.taxRow("05001", 7); },
                    "mais de um imposto"},
        RefusalCase{"FiscalClassUnreadable",
                    [](QrRefusalTest &t, QString &) { t.fiscalClass = Variant::failure("tabela PRODUTO indisponível"); },
                    "conexão com o servidor"},
        RefusalCase{"ZeroQuantity", [](QrSaleTest &, QString &code) { code.replace("qt$2", "qt$0"); }, "quantidade"},
        RefusalCase{"NegativePrice", [](QrSaleTest &, QString &code) { code.replace("vr$19.90", "vr$-19.90"); },
                    "preço"},
        RefusalCase{"ZeroPrice", [](QrSaleTest &, QString &code) { code.replace("vr$19.90", "vr$0.00"); }, "preço"},
        RefusalCase{"UnreadablePrice", [](QrSaleTest &, QString &code) { code.replace("vr$19.90", "vr$19,90"); },
                    "Erro na leitura"},
        RefusalCase{"TwoPayments",
                    [](QrSaleTest &, QString &code) {
                        // Two payments in one rec$ block. The code is refused for having more than
                        // one payment.
                        code = withPayment("rec$(cdtrec$002,idtrec$2,vrt$20.70,cdtrec$001,idtrec$1,vrt$30.00)");
                    },
                    "mais de um recebimento"},
        RefusalCase{"PromotionsWithContent",
                    [](QrSaleTest &, QString &code) {
                        // Any content inside promo$() is refused. An empty promo$() passes.
                        code.replace("obs$(),promo$()),rec", "obs$(),promo$(cdp$1,qt$1,vr$0)),rec");
                    },
                    "promoções"},
        // A card payment has no change: the code must be paid what the sale comes to, to the cent.
        RefusalCase{"PaidLessThanTheItems",
                    [](QrSaleTest &, QString &code) { code = withPayment("rec$(cdtrec$002,idtrec$2,vrt$40.00)"); },
                    "(R$ 40,00) não confere com o total da venda (R$ 50,80)"},
        RefusalCase{"PaidMoreThanTheItems",
                    [](QrSaleTest &, QString &code) { code = withPayment("rec$(cdtrec$002,idtrec$2,vrt$60.00)"); },
                    "(R$ 60,00) não confere com o total da venda (R$ 50,80)"},
        RefusalCase{"PaidTheItemsWithoutTheServiceCharge",
                    [](QrRefusalTest &t, QString &) { t.state().editParams().stIDACRIMPOSTO = "S"; },
                    "(R$ 50,80) não confere com o total da venda (R$ 59,94: itens R$ 50,80 e taxa de serviço R$ 9,14)"}),
    [](const ::testing::TestParamInfo<RefusalCase> &info) { return std::string(info.param.name); });

// The cashier reads one clear message; what the base said goes to the detail.
TEST_F(QrSaleTest, AServerFailureShowsItsOwnTextOnlyInTheDetail)
{
    // A failure carrying the server's own text. The cashier sees the generic FALHA_CONEXAO_SRV
    // message, and the server's text goes only into the detail.
    taken = Variant::failure("could not connect to server: Connection refused");

    openAndScan(threeItems);

    ASSERT_EQ(messages->count(), 1);
    EXPECT_EQ(messages->calls().at(0).text, context().Msg("FALHA_CONEXAO_SRV"));
    EXPECT_EQ(messages->calls().at(0).detail, "could not connect to server: Connection refused");
    EXPECT_EQ(saves(), 0);
}

// On the NFC-e desk a code paid short is refused before a document number is taken.
TEST_F(QrSaleTest, ACodePaidShortOnTheNfceDeskTakesNoNumberAndSavesNothing)
{
    // NFC-e desk. The amount check must come before setNumeroNFCe, or a refused code would use up
    // a document number.
    state().editParams().boSISTEMAQUBNFCE = true;

    openAndScan(withPayment("rec$(cdtrec$002,idtrec$2,vrt$40.00)"));

    EXPECT_EQ(messages->count(), 1) << shown().toStdString();
    EXPECT_TRUE(shown().contains("R$ 40,00")) << shown().toStdString();
    EXPECT_TRUE(shown().contains("R$ 50,80")) << shown().toStdString();
    EXPECT_TRUE(serverCalls.filter("setNumeroNFCe").isEmpty());
    EXPECT_EQ(saves(), 0);
    EXPECT_TRUE(data().cdsItems.IsEmpty());
    EXPECT_TRUE(panelUp());
}

// A till that adds the service charge is paid the items and the charge (18 % of 50,80, cut to
// the cent): the code sells.
TEST_F(QrSaleTest, ACodePaidWithTheServiceChargeOnTopOfTheItemsSells)
{
    // With stIDACRIMPOSTO set to "S" the sale comes to 59.94, and a code paid exactly that sells.
    state().editParams().stIDACRIMPOSTO = "S";

    openAndScan(withPayment("rec$(cdtrec$002,idtrec$2,vrt$59.94)"));

    ASSERT_TRUE(sold()) << shown().toStdString();
    EXPECT_EQ(saves(), 1);
}

// On the fiscal printer the coupon is closed with the charge the code paid on top of the items:
// the printer adds it to the subtotal, so the coupon totals what the card paid.
TEST_F(QrSaleTest, TheFiscalCloseCarriesTheServiceChargeTheCodePaid)
{
    useFiscalPrinter();
    state().editParams().stIDACRIMPOSTO = "S";

    openAndScan(withPayment("rec$(cdtrec$002,idtrec$2,vrt$59.94)"));

    ASSERT_TRUE(sold()) << shown().toStdString();
    // The charge is sent apart from the items, 9.14, and the printer adds it to the 50.80
    // subtotal.
    EXPECT_DOUBLE_EQ(host->last(&Pkg_Hrk00001::FechaCupom).serviceCharge, 9.14);
}

// The tape and the stored payment name the payment type, not only its code.
TEST_F(QrSaleTest, PaymentRowsCarryTheNameOfTheirPaymentType)
{
    useFiscalPrinter();
    // The payment-type set is rebuilt with names. Fields(i) fills CDTIPORECE, NMTIPORECE and
    // IDTIPORECE in that order.
    ClientDataSet &types = data().cdsConfTipoRece;
    types.Close();
    types.FieldDefs().Clear();
    for (const char *name : {"CDTIPORECE", "NMTIPORECE", "IDTIPORECE"})
        types.FieldDefs().Add(name, FieldType::String, 40);
    types.CreateDataSet();
    for (const QStringList &row : QList<QStringList>{{"001", "Recebimento genérico", "2"}, {"002", "Cartão de crédito", "2"}}) {
        types.Append();
        for (int i = 0; i < row.size(); ++i)
            types.Fields(i).SetAsString(row[i]);
        types.Post();
    }
    DataPacket payments;
    host->handle(&Pkg_Hrk00002::SetConcluiFechamento, [&payments, this](const ClosingHeader &, ClosingDatasets &) {
        payments = data().cdsMovCaixa.Data();
        return saved("0000000042");
    });

    openAndScan(threeItems);

    ASSERT_TRUE(sold()) << shown().toStdString();
    const FiscalCloseRequest close = host->last(&Pkg_Hrk00001::FechaCupom);
    ASSERT_EQ(close.payments.rows.size(), 1);
    // The fiscal close names the generic type 001, while the stored payment row keeps the code's
    // 002 and its name.
    EXPECT_EQ(close.payments.value(0, "NMTIPORECE").toString(), "Recebimento genérico");
    ASSERT_EQ(payments.rows.size(), 1);
    EXPECT_EQ(payments.value(0, "NMTIPORECE").toString(), "Cartão de crédito");
}

TEST_F(QrSaleTest, AnotherBranchStopsBeforeAnyServerCall)
{
    QString code = threeItems;
    // The branch check needs only the code text, so the log must stay empty.
    openAndScan(code.replace("fil$0001", "fil$0002"));

    EXPECT_TRUE(serverCalls.isEmpty()) << serverCalls.join(", ").toStdString();
}

TEST_F(QrSaleTest, ARefusedCodeLeavesTheTillReadyForTheNextScanWhichSells)
{
    useFiscalPrinter();
    // The first scan is refused as already sold. The panel stays up, so the second scan needs no
    // new click.
    taken = Variant(true);
    openAndScan(threeItems);
    ASSERT_EQ(saves(), 0);

    taken = Variant(false);
    scan(threeItems);

    EXPECT_TRUE(sold()) << shown().toStdString();
    // Three items, not six: the refused attempt left no items behind.
    EXPECT_EQ(host->requests(&Pkg_Hrk00001::VendaItem).size(), 3);
}

// ---- failures after the attempt began: nothing kept, no coupon open, one message, till free ---

class QrFailureTest;

// A failure that happens after the attempt began. couponOpened says whether a printer coupon was
// open and must be cancelled.
struct FailureCase
{
    const char *name;
    std::function<void(QrFailureTest &)> arrange;
    QString messageHolds;
    bool couponOpened;
};

// Re-exports host and useFiscalPrinter as public for the lambdas in the instantiation.
class QrFailureTest : public QrSaleTest, public ::testing::WithParamInterface<FailureCase>
{
public:
    using QrSaleTest::host;
    using QrSaleTest::useFiscalPrinter;
};

// Unlike a refusal, a failure closes the panel, clears every flag and the order password, empties
// the items and releases the claim on the code.
TEST_P(QrFailureTest, UndoesTheSaleAndFreesTheTill)
{
    GetParam().arrange(*this);

    openAndScan(threeItems);

    EXPECT_FALSE(sold());
    ASSERT_EQ(messages->count(), 1) << shown().toStdString();
    EXPECT_TRUE(shown().contains(GetParam().messageHolds)) << shown().toStdString();
    // A coupon opened for the attempt is cancelled; a refused opening leaves none to cancel.
    EXPECT_EQ(host->count(&Pkg_Hrk00001::Cancela_Cupom_Imp), GetParam().couponOpened ? 1 : 0);
    EXPECT_FALSE(state().flags.boCupomAberto);
    EXPECT_FALSE(state().flags.boRecebendo);
    EXPECT_FALSE(state().flags.boInicializaAux1);
    EXPECT_FALSE(panelUp());
    EXPECT_TRUE(data().cdsItems.IsEmpty());
    EXPECT_TRUE(state().settlement.stSenhaPedido.isEmpty());
    // The code is given up, so that it can be read again.
    EXPECT_TRUE(serverCalls.contains("setLiberaQRCode 77 9 003")) << serverCalls.join(", ").toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QrFailureTest,
    ::testing::Values(
        FailureCase{"BaseDownAtTheSave",
                    [](QrFailureTest &t) {
                        // Everything reaches the save, which fails after the coupon was opened, so
                        // that coupon must be cancelled.
                        t.useFiscalPrinter();
                        t.host->setDefault(&Pkg_Hrk00002::SetConcluiFechamento,
                                           SettleTest::failedSave("servidor fora do ar"));
                    },
                    "servidor fora do ar", true},
        FailureCase{"PrinterRefusesTheCoupon",
                    [](QrFailureTest &t) {
                        t.useFiscalPrinter();
                        t.host->setDefault(&Pkg_Hrk00001::AbreCupom, CouponOpenAnswer{false, "impressora sem papel"});
                    },
                    "impressora sem papel", false},
        FailureCase{"PrinterRefusesAnItem",
                    [](QrFailureTest &t) {
                        t.useFiscalPrinter();
                        // Scripted answers in order: the first item is accepted and the second
                        // refused, so the coupon is open when the sale stops.
                        t.host->script(&Pkg_Hrk00001::VendaItem, ItemSaleAnswer{true, {}, 0});
                        t.host->script(&Pkg_Hrk00001::VendaItem, ItemSaleAnswer{false, "item recusado", 0});
                    },
                    "item recusado", true},
        FailureCase{"PrinterRefusesToClose",
                    [](QrFailureTest &t) {
                        t.useFiscalPrinter();
                        t.host->setDefault(&Pkg_Hrk00001::FechaCupom, FiscalCloseAnswer{false, "tampa aberta", 0, {}, {}});
                    },
                    "tampa aberta", true},
        FailureCase{"SatRefuses",
                    [](QrFailureTest &t) {
                        // SAT desk: the XML is built and the emission answers a refusal code with
                        // its message. No printer coupon is involved.
                        t.state().editParams().boSISTEMAQUBSAT = true;
                        t.host->setDefault(&Pkg_Hrk00002::GeraArqXmlSat, TextAnswer{true, "<CFe/>", {}});
                        SatAnswer refused;
                        refused.answer = NameValueList({"EEEEE=06010", "mensagem=CF-e rejeitado"});
                        t.host->setDefault(&Pkg_Hrk00001::EmitirVenda, refused);
                    },
                    "CF-e rejeitado", false},
        FailureCase{"SatSilent",
                    [](QrFailureTest &t) {
                        t.state().editParams().boSISTEMAQUBSAT = true;
                        t.host->setDefault(&Pkg_Hrk00002::GeraArqXmlSat, TextAnswer{true, "<CFe/>", {}});
                        // An empty SAT answer gives the connection-failure text.
                        t.host->setDefault(&Pkg_Hrk00001::EmitirVenda, SatAnswer{});
                    },
                    "Falha na conexão", false}),
    [](const ::testing::TestParamInfo<FailureCase> &info) { return std::string(info.param.name); });

TEST_F(QrSaleTest, BaseDownAtTheSaveRecordsTheUnstoredSaleAsCancelled)
{
    useFiscalPrinter();
    host->setDefault(&Pkg_Hrk00002::SetConcluiFechamento, failedSave("servidor fora do ar"));

    openAndScan(threeItems);

    // The save never stored the sale, so it is recorded as a new cancelled sale. There is no
    // stored sale to alter.
    EXPECT_EQ(host->count(&Pkg_Hrk00002::IncluiVendaCan), 1);
    EXPECT_EQ(host->count(&Pkg_Hrk00002::AlteraVendaCan), 0);
}

TEST_F(QrSaleTest, SatRefusalMarksTheStoredSaleCancelled)
{
    state().editParams().boSISTEMAQUBSAT = true;
    host->setDefault(&Pkg_Hrk00002::GeraArqXmlSat, TextAnswer{true, "<CFe/>", {}});
    SatAnswer refused;
    refused.answer = NameValueList({"EEEEE=06010", "mensagem=CF-e rejeitado"});
    host->setDefault(&Pkg_Hrk00001::EmitirVenda, refused);

    openAndScan(threeItems);

    // The SAT refusal came after the save, so the stored sale is the one marked cancelled, and the
    // cashier is told with VENDA_SAT_CAN.
    ASSERT_EQ(host->count(&Pkg_Hrk00002::AlteraVendaCan), 1);
    EXPECT_EQ(host->last(&Pkg_Hrk00002::AlteraVendaCan).saleKey, "0000000042");
    EXPECT_TRUE(shown().contains(context().Msg("VENDA_SAT_CAN"))) << shown().toStdString();
}

TEST_F(QrSaleTest, SatAcceptedKeepsTheCfeAndConfirmsTheCard)
{
    state().editParams().boSISTEMAQUBSAT = true;
    host->setDefault(&Pkg_Hrk00002::GeraArqXmlSat, TextAnswer{true, "<CFe/>", {}});
    SatAnswer accepted;
    accepted.accepted = true;
    // An accepted answer whose XML carries nCFe 000012. That number is passed on to
    // AtualizaVendaSat.
    accepted.answer = NameValueList({"EEEEE=06000", "chaveConsulta=CFe351", "timeStamp=20240305143015",
                                     "valorTotalCFe=50.80", "CPFCNPJValue=", "assinaturaQRCODE=abc",
                                     "arqxmlnfce=<ide><nserieSAT>900000001</nserieSAT><nCFe>000012</nCFe></ide>"});
    host->setDefault(&Pkg_Hrk00001::EmitirVenda, accepted);

    openAndScan(threeItems);

    ASSERT_TRUE(sold()) << shown().toStdString();
    EXPECT_EQ(host->last(&Pkg_Hrk00002::GeraArqXmlSat).operation, "VENDA");
    EXPECT_EQ(host->last(&Pkg_Hrk00002::AtualizaVendaSat).cfeNumber, "000012");
    ASSERT_EQ(host->requests(&Pkg_Hrk00001::FinalizaTransTef).size(), 1);
    // The card transaction is confirmed only once the SAT has accepted.
    EXPECT_TRUE(host->last(&Pkg_Hrk00001::FinalizaTransTef).confirm);
}

// The SAT accepted, so the CF-e stands and the code's sale is sold; its answer's document does
// not carry the CF-e number: it is read from a whole key (serial 900000001, number 000012), and a
// key that cannot be read either leaves the sale without a number, which the cashier is told.
struct UnreadCfe
{
    // name labels the case, key is the chaveConsulta sent, number is the CF-e number expected on
    // AtualizaVendaSat, and told says whether the cashier must see the missing-number notice.
    const char *name;
    const char *key;
    const char *number;
    bool told;
};

// Prints only the case name when gtest describes a parameter, instead of the raw bytes of the
// struct.
void PrintTo(const UnreadCfe &c, std::ostream *out)
{
    *out << c.name;
}

class QrSaleUnreadCfe : public QrSaleTest, public ::testing::WithParamInterface<UnreadCfe>
{
};

TEST_P(QrSaleUnreadCfe, TakesTheNumberFromTheKeyOrTellsTheCashier)
{
    state().editParams().boSISTEMAQUBSAT = true;
    host->setDefault(&Pkg_Hrk00002::GeraArqXmlSat, TextAnswer{true, "<CFe/>", {}});
    SatAnswer accepted;
    accepted.accepted = true;
    // The XML holds no nCFe, so the number can come only from the key.
    accepted.answer = NameValueList({"EEEEE=06000", QString("chaveConsulta=") + GetParam().key, "timeStamp=20240305143015",
                                     "valorTotalCFe=50.80", "CPFCNPJValue=", "assinaturaQRCODE=abc",
                                     "arqxmlnfce=<ide><ide/></ide>"});
    host->setDefault(&Pkg_Hrk00001::EmitirVenda, accepted);

    openAndScan(threeItems);

    ASSERT_TRUE(sold()) << shown().toStdString();
    // The whole key gives 000012. The cut key gives an empty number, but the sale still counts as
    // sold.
    EXPECT_EQ(host->last(&Pkg_Hrk00002::AtualizaVendaSat).cfeNumber, GetParam().number);
    EXPECT_EQ(shown().contains("não traz o número do CF-e"), GetParam().told) << shown().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Keys, QrSaleUnreadCfe,
    ::testing::Values(UnreadCfe{"WholeKey", "CFe35240312345678000195599000000010000121234563", "000012", false},
                      UnreadCfe{"CutKey", "CFe351", "", true}),
    [](const ::testing::TestParamInfo<UnreadCfe> &info) { return std::string(info.param.name); });

// A desk with neither fiscal printer, NFC-e nor SAT numbers the code's sale as a typed sale: its
// receipt shows the number and the receipt cancellation finds the sale by it.
TEST_F(QrSaleTest, PaidCodeOnTheNonFiscalDeskTakesTheNonFiscalNumber)
{
    // The default desk has no fiscal printer, NFC-e or SAT. The number comes from one
    // setNrVendaNFisc call, and setNumeroNFCe is never called.
    openAndScan(threeItems);

    ASSERT_TRUE(sold()) << shown().toStdString();
    EXPECT_EQ(serverCalls.count("setNrVendaNFisc"), 1);
    EXPECT_TRUE(serverCalls.filter("setNumeroNFCe").isEmpty());
    const ClosingHeader header = host->last(&Pkg_Hrk00002::SetConcluiFechamento);
    EXPECT_EQ(header.stRecebAux9, "000123");
    ASSERT_TRUE(roadEnd().sold.has_value());
    EXPECT_EQ(roadEnd().sold->documentNumber, "000123");
    EXPECT_DOUBLE_EQ(header.doVrImpostoAprox, 2.25); // the approximate taxes, 1,50 and 0,75
}

// The reserved number is the code's document, as it is a typed sale's, and it is used once.
TEST_F(QrSaleTest, AReservedNumberIsTheCodesDocumentAsOnATypedSale)
{
    // A number reserved on the till is used in place of a new one and is cleared, so it serves
    // only one sale.
    state().till.stNrCupomReservado = "000900";

    openAndScan(threeItems);

    ASSERT_TRUE(sold()) << shown().toStdString();
    const ClosingHeader header = host->last(&Pkg_Hrk00002::SetConcluiFechamento);
    EXPECT_EQ(header.stRecebAux9, "000900");
    EXPECT_EQ(header.documentNumber, "000900");
    EXPECT_TRUE(state().till.stNrCupomReservado.isEmpty());
    EXPECT_TRUE(serverCalls.filter("setNrVendaNFisc").isEmpty());
    EXPECT_DOUBLE_EQ(header.doVrImpostoAprox, 2.25);
}

// The coupon and the stored sale carry this sale's approximate taxes; an estimate that did not
// come leaves none, never those of an earlier sale.
TEST_F(QrSaleTest, TheCouponAndTheSaleCarryThisSalesTaxEstimateOrNone)
{
    useFiscalPrinter();
    // Runs twice on one fixture. Each pass first plants the leftovers of an earlier sale, so the
    // values that reach the printer must come from this pass's estimate.
    for (const bool answered : {true, false}) {
        SCOPED_TRACE(answered ? "estimate answered" : "estimate not answered");
        // What an earlier sale left.
        state().settlement.stRecebAux21 = "9,99";
        state().settlement.stRecebAux22 = "8,88";
        state().totals.doVrImpostoAprox = 18.87;
        host->setDefault(&Pkg_Hrk00002::CalculoIcmsDFederal,
                         answered ? TaxEstimateAnswer{true, "1,50", "0,40", "0,75", {}}
                                  : TaxEstimateAnswer{false, {}, {}, {}, "serviço de impostos fora do ar"});

        openAndScan(threeItems);

        ASSERT_TRUE(sold()) << shown().toStdString();
        const FiscalCloseRequest close = host->last(&Pkg_Hrk00001::FechaCupom);
        // When the estimate fails, every tax field is 0, not the planted 9,99, 8,88 or 18.87.
        EXPECT_DOUBLE_EQ(close.tax0.toDouble(), answered ? 1.50 : 0);
        EXPECT_DOUBLE_EQ(close.tax1.toDouble(), answered ? 0.40 : 0);
        EXPECT_DOUBLE_EQ(close.tax2.toDouble(), answered ? 0.75 : 0);
        // 2.25 is 1.50 plus 0.75. The 0.40 is not part of the stored total.
        EXPECT_DOUBLE_EQ(host->last(&Pkg_Hrk00002::SetConcluiFechamento).doVrImpostoAprox, answered ? 2.25 : 0);
    }
}

// ---- the code paid at the till ("NUL") ---------------------------------------------------------

TEST_F(QrSaleTest, NulCodeOnNfceDeskIsPaidOnThePaymentScreen)
{
    // cdtrec$nul means the code is not yet paid. On the NFC-e desk the payment screen opens once,
    // with the code's client 000002, consumer 000101 and the consumer's cost centre CC-7.
    state().editParams().boSISTEMAQUBNFCE = true;

    openAndScan(withPayment("rec$(cdtrec$nul,idtrec$0,vrt$0)"));

    ASSERT_TRUE(sold()) << shown().toStdString();
    ASSERT_EQ(host->count(&Pkg_Hrk00002::Recebimento), 1);
    const PaymentRequest paid = host->last(&Pkg_Hrk00002::Recebimento);
    EXPECT_EQ(paid.cdClienteVenda, "000002");
    EXPECT_EQ(paid.cdConsumidorVenda, "000101");
    EXPECT_EQ(paid.saleKind, "C");
    EXPECT_EQ(paid.stCartaoAux1, "CC-7");
    // The NFC-e number is taken with series 1 and returns 000045, which becomes both stRecebAux9
    // and the document number.
    EXPECT_TRUE(serverCalls.contains("setNumeroNFCe 1"));
    const ClosingHeader header = host->last(&Pkg_Hrk00002::SetConcluiFechamento);
    EXPECT_EQ(header.valueCount, 51); // the save always takes the whole header
    EXPECT_EQ(header.stRecebAux9, "000045");
    // The NFC-e number is the sale's document, as on a typed-code sale: F7 finds it by it.
    EXPECT_EQ(header.documentNumber, "000045");
    // An NFC-e desk opens no printer coupon.
    EXPECT_EQ(host->count(&Pkg_Hrk00001::AbreCupom), 0);
    ASSERT_TRUE(roadEnd().sold.has_value());
    EXPECT_EQ(roadEnd().sold->letter, "A");
}

TEST_F(QrSaleTest, UnpaidNulCodeDropsTheAttemptAndKeepsThePanelForAnotherScan)
{
    // The payment screen returns unpaid. The attempt is dropped with NReceb_QrCode, and the panel
    // stays up for another scan.
    payment.paid = false;

    openAndScan(withPayment("rec$(cdtrec$nul,idtrec$0,vrt$0)"));

    EXPECT_EQ(messages->texts(), QStringList({context().Msg("NReceb_QrCode")}));
    EXPECT_EQ(saves(), 0);
    EXPECT_TRUE(data().cdsItems.IsEmpty());
    EXPECT_TRUE(panelUp());
    EXPECT_TRUE(state().flags.boInicializaAux1);

    payment.paid = true;
    scan(withPayment("rec$(cdtrec$nul,idtrec$0,vrt$0)"));

    ASSERT_TRUE(sold()) << shown().toStdString();
    // The second scan saves three item rows, not six, so the unpaid attempt left none behind.
    EXPECT_EQ(host->lastRowCounts(&Pkg_Hrk00002::SetConcluiFechamento).at(0), 3); // not six
}

// The payment screen took the card, then no NFC-e number came: the sale is not saved, so the
// card payment is undone and the cashier is told so, not that the sale waits on the screen.
TEST_F(QrSaleTest, NoNumberAfterTheTillTookThePaymentUndoesTheCardAndSaysSo)
{
    state().editParams().boSISTEMAQUBNFCE = true;
    // The NFC-e number fails only after the payment screen has taken the card.
    nfceNumber = Variant::failure("could not connect to server: Connection refused", FailureKind::BaseUnreachable);

    openAndScan(withPayment("rec$(cdtrec$nul,idtrec$0,vrt$0)"));

    ASSERT_EQ(host->count(&Pkg_Hrk00002::Recebimento), 1);
    EXPECT_EQ(saves(), 0);
    // The card transaction is finished unconfirmed, once, which undoes the payment.
    EXPECT_EQ(host->requests(&Pkg_Hrk00001::FinalizaTransTef), QList<TefFinishRequest>({TefFinishRequest{false}}));
    ASSERT_EQ(messages->count(), 1) << shown().toStdString();
    EXPECT_TRUE(shown().contains("A venda do Qr Code não foi gravada; o pagamento foi desfeito.")) << shown().toStdString();
    EXPECT_FALSE(shown().contains("continua na tela")) << shown().toStdString();
    EXPECT_EQ(messages->calls().at(0).detail, "could not connect to server: Connection refused");
    EXPECT_TRUE(data().cdsItems.IsEmpty());
    EXPECT_FALSE(state().flags.boRecebendo);
    // The claim is released as well, so the code can be read again.
    EXPECT_TRUE(serverCalls.contains("setLiberaQRCode 77 9 003")) << serverCalls.join(", ").toStdString();
}

// The code carried its own payment: the till has no payment of its own to undo, and says the
// code can be read again.
TEST_F(QrSaleTest, NoNumberForACodePaidElsewhereAsksForTheCodeAgain)
{
    // The same number failure, but the code carries its own payment. The till has no card
    // transaction of its own, so FinalizaTransTef is never called.
    state().editParams().boSISTEMAQUBNFCE = true;
    nfceNumber = Variant::failure("could not connect to server: Connection refused", FailureKind::BaseUnreachable);

    openAndScan(threeItems);

    EXPECT_EQ(saves(), 0);
    EXPECT_EQ(host->count(&Pkg_Hrk00001::FinalizaTransTef), 0);
    ASSERT_EQ(messages->count(), 1) << shown().toStdString();
    EXPECT_TRUE(shown().contains("A venda do Qr Code não foi gravada; leia o Qr Code novamente.")) << shown().toStdString();
    EXPECT_FALSE(shown().contains("continua na tela")) << shown().toStdString();
}

TEST_F(QrSaleTest, NfceContingencyCancelsTheStoredSaleAndFreesTheTill)
{
    state().editParams().boSISTEMAQUBNFCE = true;
    // The save succeeds but reports NFC-e contingency. The stored sale 0000000042 is then marked
    // cancelled, and the till is freed as it is after any failure.
    ClosingAnswer contingent = saved("0000000042");
    contingent.nfceStatus = "CONTIGENCIA_SP";
    host->setDefault(&Pkg_Hrk00002::SetConcluiFechamento, contingent);

    openAndScan(threeItems);

    EXPECT_FALSE(sold());
    ASSERT_EQ(host->count(&Pkg_Hrk00002::AlteraVendaCan), 1);
    EXPECT_EQ(host->last(&Pkg_Hrk00002::AlteraVendaCan).saleKey, "0000000042");
    EXPECT_FALSE(panelUp());
    EXPECT_FALSE(state().flags.boInicializaAux1);
    EXPECT_FALSE(state().flags.boRecebendo);
    EXPECT_TRUE(data().cdsItems.IsEmpty());
}

} // namespace
