/*
 * Builds a till fixture for pressing the settle button end to end. SetUp fills the base fixture's
 * state with site, till and operator parameters, creates the item datasets with three lines,
 * scripts the host's answers, and installs a server seam table whose functions append their names
 * to serverCalls. A test then adjusts `payment`, `probeFailure` or `colombianNumber`, may call
 * useFiscalPrinter or savedSaleRows, and calls settle(). roadEnd, sold and shown then read back
 * how the settlement ended and what it showed. The host handlers and seam lambdas read those
 * fields when they are called, not when they are installed, so changes made after SetUp still take
 * effect.
 */
#pragma once

#include "settlementfixture.h"

#include <sale/serverseams.h>
#include <outside/pkg_hrk00001.h>
#include <runtime/clientdataset.h>
#include <runtime/datapacket.h>
#include <runtime/sitepaths.h>
#include <support/paymentrows.h>

#include <QAbstractButton>

// A counter till on a fresh site for the settle button: three lines on the receipt, a payment
// screen that pays in cash, a save that stores the sale as "0000000042", and the settlement's
// server functions answered here (their calls recorded by name). No fiscal document unless a
// test switches one on.
class SettleTest : public SettlementTest
{
public:
    // The table-driven cases arrange the till through these.
    using SettlementTest::context;
    using SettlementTest::data;
    using SettlementTest::host;
    using SettlementTest::messages;
    using SettlementTest::settlement;
    using SettlementTest::state;

protected:
    void SetUp() override
    {
        SettlementTest::SetUp();
        // A fatal failure in the base SetUp leaves the state unusable, so the rest is skipped.
        // TearDown still runs, and server.reset() on an empty pointer does nothing.
        if (HasFatalFailure())
            return;
        SaleState &s = state();
        s.host.stModoVenda = "B";
        s.host.stCdClienteVenda = "000001";
        s.editParams().stCDFILIAL = "0001";
        s.editParams().stCDLOJA = "01";
        s.editParams().stCDCAIXA = "003";
        s.editParams().stCDEMPRESA = "01";
        s.editParams().stIDUTLINTFACELE = "N";
        s.editParams().stIDSENHACUP = "S";
        s.editParams().stIdTpTelaVe = "1";
        s.rights.stCDOPERADOR = "000000000007";
        s.rights.stNMOPERADOR = "MARIA";
        s.startup.stRecebAux2 = site.path() + "/Dados/XML_NFCe_Sat/0001-003-2024-03-05/";
        // Both datasets must exist before addItem appends to cdsItems.
        data().cdsItems.CreateDataSet();
        data().cdsItensCancelados.CreateDataSet();
        addItem("001", "000101", "PRATO FEITO", "1", 25.90);
        addItem("002", "000202", "SUCO DE LARANJA", "2", 7.50);
        addItem("003", "000303", "PUDIM", "1", 8.00);
        // Matches the three lines at quantity times unit price: 25.90 + 2 × 7.50 + 8.00 = 48.90.
        s.totals.doTotalVenda = 48.90;
        // Host scripting comes before the seam table is installed. scriptHost sets payment.paid,
        // so a test that wants an unpaid screen clears it after SetUp.
        scriptHost();
        server = std::make_unique<ScopedTable<ServerSeams>>(fakeServer());
    }

    void TearDown() override
    {
        // The scoped seam table is dropped before the base teardown, the reverse of SetUp's order.
        server.reset();
        SettlementTest::TearDown();
    }

public:
    // Appends one posted line. Quantity goes in as text, both price fields get the same unit
    // price, and couponNumber is read at call time. Changing couponNumber after SetUp therefore
    // affects only lines added later.
    void addItem(const QString &seq, const QString &code, const QString &name, const QString &quantity, double price)
    {
        ClientDataSet &items = data().cdsItems;
        items.Append();
        items.FieldByName("NRSEQ").SetAsString(seq);
        items.FieldByName("CDPRODUTO").SetAsString(code);
        items.FieldByName("NMPRODUTO").SetAsString(name);
        items.FieldByName("QTPRODCOMVEN").SetAsString(quantity);
        items.FieldByName("VRPRECCOMVEN").SetAsFloat(price);
        items.FieldByName("VRUNITVENDCL").SetAsFloat(price);
        items.FieldByName("NRCUPOMFIS").SetAsString(couponNumber);
        items.Post();
    }

    // The settle button, clicked through the form's dispatch.
    void settle()
    {
        // findChild searches the form's whole child tree by object name, and ASSERT_NE ends the
        // test early if the button is missing.
        QAbstractButton *button = form->findChild<QAbstractButton *>("spbReceb");
        ASSERT_NE(button, nullptr);
        // QAbstractButton::click does nothing on a disabled button, so the button is enabled first
        // whatever state the form left it in.
        button->setEnabled(true);
        button->click();
    }

    void useFiscalPrinter()
    {
        // Turns the fiscal printer parameter on and answers its two checks: the date check accepts
        // and the serial check succeeds.
        state().editParams().boUTILIZAIMPFIS = true;
        host->setDefault(&Pkg_Hrk00001::VerificaData, DateCheckAnswer{true, {}, {}});
        host->setDefault(&Pkg_Hrk00001::VerificaSerialImp, HostResult::done());
    }

    void scriptHost()
    {
        // Fills cdsMovCaixa with one cash payment of the whole 48.90 whatever the test set, then
        // answers with a copy of `payment` as it stands at call time. An empty document number
        // there is replaced by the one the request carried.
        host->handle(&Pkg_Hrk00002::Recebimento, [this](const PaymentRequest &request, PaymentDatasets &datasets) {
            PaymentRows::payAllInCash(datasets.cdsMovCaixa, 48.90);
            PaymentAnswer answer = payment;
            if (answer.documentNumber.isEmpty())
                answer.documentNumber = request.documentNumber;
            return answer;
        });
        // The default save stores the sale under key 0000000042. savedSaleRows or a test's own
        // handler replaces this answer.
        host->setDefault(&Pkg_Hrk00002::SetConcluiFechamento, saved("0000000042"));
        host->setDefault(&Pkg_Hrk00001::FinalizaTransTef, HostResult::done());
        // Including a cancelled sale answers a new key 0000000043, while altering one answers the
        // stored sale's key 0000000042.
        host->setDefault(&Pkg_Hrk00002::IncluiVendaCan, CancellationAnswer{Variant("0000000043"), Variant("0000000043")});
        host->setDefault(&Pkg_Hrk00002::AlteraVendaCan, CancellationAnswer{Variant("0000000042"), Variant("0000000042")});
        host->setDefault(&Pkg_Hrk00002::LogControleAcess, HostResult::done());
        host->setDefault(&Pkg_Hrk00002::CalculoIcmsDFederal, TaxEstimateAnswer{true, "1,50", "0,00", "0,75", {}});
        host->setDefault(&Pkg_Hrk00002::getNumeroSerieNFCe, TextAnswer{true, "1", {}});
        host->setDefault(&Pkg_Hrk00002::getDataEmissNFCe, TextAnswer{true, "05/03/2024 14:30:15", {}});
        host->setDefault(&Pkg_Hrk00002::AtualizaVendaSat, Variant(QString("OK")));
        payment.paid = true;
    }

    // The sale rows as the save received them (the reset that follows empties cdsVenda).
    const DataPacket &savedSaleRows()
    {
        // Replaces the save handler so that it copies cdsVenda at the moment of the save, then
        // answers as the default does. The returned reference is to a member that stays empty
        // until the save runs, so call this before settle() and read it afterwards.
        host->handle(&Pkg_Hrk00002::SetConcluiFechamento, [this](const ClosingHeader &, ClosingDatasets &datasets) {
            m_savedSaleRows = datasets.cdsVenda.Data();
            return saved(QStringLiteral("0000000042"));
        });
        return m_savedSaleRows;
    }

    static ClosingAnswer saved(const QString &key)
    {
        ClosingAnswer answer;
        answer.savedSaleKey = key;
        return answer;
    }

    // A save the host could not make; `kind` says how it failed (a base that did not answer).
    static ClosingAnswer failedSave(const QString &text, FailureKind kind = FailureKind::StatementError)
    {
        ClosingAnswer answer;
        answer.failure = text;
        // The failure travels twice, as text and as the saved-sale key itself (a Variant failure
        // of the given kind), so code that reads either one sees the save fail.
        answer.savedSaleKey = Variant::failure(text, kind);
        return answer;
    }

    ServerSeams fakeServer()
    {
        // Starts from the table currently in force, so only the functions listed below change.
        ServerSeams table = ServerSeams::current();
        // Each recorder appends to serverCalls in call order, with key arguments after the name.
        // For example, a series argument of "1" records "setNumeroNFCe 1".
        auto record = [this](const QString &call) { serverCalls << call; };
        // The data module's session taken as closed: the probe (probeFailure) tells whether the base answers.
        table.access.sessionOpen = [] { return false; };
        // probeFailure is read on every probe, so a test can make the base stop answering after
        // SetUp.
        table.access.serverProbe = [this] { return probeFailure; };
        table.loyalty.getProdPromoFidelidade = [](const QString &, const QString &) { return Variant(DataPacket{}); };
        table.loyalty.getProdPromoFidelidadeLista = [](const QString &, const QStringList &) { return Variant(DataPacket{}); };
        table.counters.getPrxVendaColombia = [this, record](const QString &, const QString &, const QString &, const QString &,
                                                  const QString &) {
            record("getPrxVendaColombia");
            return Variant(colombianNumber);
        };
        table.counters.setNumeroNFCe = [record](const QString &, const QString &, const QString &series, const QString &, bool) {
            record("setNumeroNFCe " + series);
            return Variant(QString("000045"));
        };
        table.counters.setNrVendaNFisc = [record](const QString &, const QString &, const QString &) {
            record("setNrVendaNFisc");
            return Variant(QString("000123"));
        };
        table.loyalty.setVendaBeneficioBalcao = [record](const QString &key, const QString &, const QString &) {
            record("setVendaBeneficioBalcao " + key);
            return Variant(QString());
        };
        table.kds.CancelaPedidoKDS = [record](const Variant &, const QString &, const QString &, const QString &key, bool) {
            record("CancelaPedidoKDS " + key);
            return Variant(QString());
        };
        // Twelve texts: the CPF is the eighth, the kind the last.
        table.consumers.setGravaConsumidor = [record](const QStringList &values) {
            // QStringList::value gives an empty string for a missing index, so a shorter list
            // records blanks instead of failing.
            record("setGravaConsumidor " + values.value(7) + " " + values.value(11));
            return Variant(QString());
        };
        table.passwords.getSenhaCupom = [record](const QString &, const QDateTime &) {
            record("getSenhaCupom");
            return Variant(QString("17"));
        };
        table.lookupsTills.getSenhaUtil = [](const QString &, const QString &, const QString &, const QDateTime &) { return QString(); };
        // Always answers 7, which makes the generated values repeatable.
        table.passwords.random = [](int) { return 7; };
        return table;
    }

    const RoadEnd &roadEnd() { return settlement().lastRoadEnd(); }
    // True only for a Sold road end. Reset, cancelled or failed ends all read false.
    bool sold() { return roadEnd().kind == RoadEnd::Kind::Sold; }
    // Joins every message text with " | " so that a whole dialogue can be compared as one string.
    QString shown() const { return messages->texts().join(" | "); }

    // Keeps the seam table from fakeServer in force until TearDown.
    std::unique_ptr<ScopedTable<ServerSeams>> server;
    QStringList serverCalls;
    PaymentAnswer payment;           // the payment screen's answer (datasets filled anyway)
    QString couponNumber = "000777"; // written into the lines as the open coupon
    QString colombianNumber = "CO0000101";
    Variant probeFailure;            // the base's test connection: empty when it answers

private:
    // Filled only by the handler that savedSaleRows installs.
    DataPacket m_savedSaleRows;
};
