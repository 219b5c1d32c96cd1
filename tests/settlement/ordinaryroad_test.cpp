/*
 * Covers the settlement road of an ordinary sale across till kinds: fiscal printer, NFC-e, SAT and
 * no fiscal document. Each test arranges state, parameters and scripted host answers on
 * SettleTest, calls settle(), and then checks the host calls, the recorded server calls, the
 * messages shown and roadEnd(). Parameterised suites cover the till kinds, saves that fail, the
 * wallet refund message, the contingency message for each payment means, SAT failures and the
 * pause between receipts. A last group checks that one document's values do not carry over into
 * the next sale.
 */
#include "settlefixture.h"

#include <order/ordersending.h>
#include <support/paymentrows.h>

#include <runtime/messages.h>

#include <QRegularExpression>

#include <functional>

namespace {

using Kind = RoadEnd::Kind;

// A minimal CFe carrying a SAT serial and the CFe number 000012. The SAT test checks that
// AtualizaVendaSat gets 000012 from it.
const QString cfeXml = "<CFe><infCFe><ide><nserieSAT>900000001</nserieSAT><nCFe>000012</nCFe></ide></infCFe></CFe>";

// An accepted SAT answer as name=value pairs. arqxmlnfce carries cfeXml, which supplies the CFe
// number the till stores.
SatAnswer satAccepted()
{
    SatAnswer answer;
    answer.accepted = true;
    answer.answer = NameValueList({"EEEEE=06000", "chaveConsulta=CFe35240312345678000195590009000000011234567890",
                                   "timeStamp=20240305143015", "valorTotalCFe=48.90", "CPFCNPJValue=",
                                   "assinaturaQRCODE=abc=", "arqxmlnfce=" + cfeXml});
    return answer;
}

// One till kind: how it is set up and what the road must do with it.
struct TillCase
{
    const char *name;
    // Sets up the till kind on the fixture before settle() runs.
    std::function<void(SettleTest &)> arrange;
    QString numberCall;     // the number service called ("" = none)
    QString documentNumber; // header value 3: the document number in hand
    QString saleNumber;     // header value 12 and the tickets' number
};

class OrdinaryTillTest : public SettleTest, public ::testing::WithParamInterface<TillCase>
{
};

TEST_P(OrdinaryTillTest, PaysNumbersSavesAndHandsTheSaleToTheEnd)
{
    const TillCase &till = GetParam();
    // A stale value from an earlier settlement. The header must show till.saleNumber instead; in
    // the FiscalPrinter case that is the empty string.
    state().settlement.stRecebAux9 = "000099"; // the last settlement's number must not carry over
    till.arrange(*this);

    settle();

    ASSERT_TRUE(sold()) << shown().toStdString();
    EXPECT_EQ(host->count(&Pkg_Hrk00002::Recebimento), 1);
    // The anchored pattern keeps only the numbering calls, whatever their arguments.
    const QStringList numbering = serverCalls.filter(QRegularExpression("^(setNumeroNFCe|setNrVendaNFisc)"));
    // An empty numberCall means the till must make no numbering call at all.
    EXPECT_EQ(numbering, till.numberCall.isEmpty() ? QStringList() : QStringList({till.numberCall}));

    ASSERT_EQ(host->count(&Pkg_Hrk00002::SetConcluiFechamento), 1);
    const ClosingHeader header = host->last(&Pkg_Hrk00002::SetConcluiFechamento);
    EXPECT_EQ(header.cdFilial, "0001");
    EXPECT_EQ(header.cdCaixa, "003");
    EXPECT_EQ(header.documentNumber, till.documentNumber);
    EXPECT_EQ(header.stRecebAux9, till.saleNumber);
    // The closing call carries 51 header values and 13 datasets; cdsVenda and cdsMovCaixa come
    // first.
    EXPECT_EQ(header.valueCount, 51);
    const QList<const ClientDataSet *> datasets = host->lastDatasets(&Pkg_Hrk00002::SetConcluiFechamento);
    const QList<int> rows = host->lastRowCounts(&Pkg_Hrk00002::SetConcluiFechamento);
    ASSERT_EQ(datasets.size(), 13);
    EXPECT_EQ(datasets.at(0)->Name(), "cdsVenda");
    EXPECT_EQ(rows.at(0), 3);
    EXPECT_EQ(datasets.at(1)->Name(), "cdsMovCaixa");
    EXPECT_EQ(rows.at(1), 1);

    // The counter benefit call names the saved sale key, so it runs after the save.
    EXPECT_TRUE(serverCalls.contains("setVendaBeneficioBalcao 0000000042"));
    ASSERT_TRUE(roadEnd().sold.has_value());
    EXPECT_EQ(roadEnd().sold->savedSaleKey, "0000000042");
    EXPECT_EQ(roadEnd().sold->letter, "A");
    EXPECT_EQ(roadEnd().sold->documentNumber, till.saleNumber);
    EXPECT_FALSE(state().flags.boRecebendo);
    EXPECT_TRUE(state().settlement.stSenhaPedido.isEmpty());
}

// The fiscal printer takes no number and leaves the sale number empty. NFC-e calls setNumeroNFCe
// and uses 000045 for both numbers. SAT and no-document tills call setNrVendaNFisc and get 000123
// as the sale number, while the document number stays 000777.
INSTANTIATE_TEST_SUITE_P(
    Tills, OrdinaryTillTest,
    ::testing::Values(TillCase{"FiscalPrinter", [](SettleTest &t) { t.useFiscalPrinter(); }, "", "000777", ""},
                      TillCase{"Nfce", [](SettleTest &t) { t.state().editParams().boSISTEMAQUBNFCE = true; }, "setNumeroNFCe 1",
                               "000045", "000045"},
                      TillCase{"Sat",
                               [](SettleTest &t) {
                                   t.state().editParams().boSISTEMAQUBSAT = true;
                                   // The SAT accepts, so the sale goes through.
                                   t.host->script(&Pkg_Hrk00002::SATOnline, satAccepted());
                               },
                               "setNrVendaNFisc", "000777", "000123"},
                      TillCase{"NoFiscalDocument", [](SettleTest &) {}, "setNrVendaNFisc", "000777", "000123"}),
    [](const ::testing::TestParamInfo<TillCase> &info) { return std::string(info.param.name); });

TEST_F(SettleTest, FiscalPrinterTillDrawsThePagerBeforeThePaymentScreen)
{
    useFiscalPrinter();

    settle();

    // The pager 17 is already on the payment screen's request, so it was drawn before that screen
    // opened; the closing header carries the same value.
    EXPECT_EQ(host->last(&Pkg_Hrk00002::Recebimento).stSenhaPedido, "17");
    EXPECT_EQ(host->last(&Pkg_Hrk00002::Recebimento).documentNumber, "000777");
    EXPECT_EQ(host->last(&Pkg_Hrk00002::SetConcluiFechamento).stSenhaPedido, "17");
}

TEST_F(SettleTest, NfceTillKeepsTheSeriesDateAndTaxesOfThisSale)
{
    state().editParams().boSISTEMAQUBNFCE = true;

    settle();

    const ClosingHeader header = host->last(&Pkg_Hrk00002::SetConcluiFechamento);
    EXPECT_EQ(header.stRecebAux24, "1");
    EXPECT_EQ(header.stRecebAux19, "05/03/2024 14:30:15");
    // 1,50 federal and 0,75 state; the texts themselves went with the finished sale.
    EXPECT_DOUBLE_EQ(header.doVrImpostoAprox, 2.25);
}

TEST_F(SettleTest, SatTillConfirmsTheCardAndStoresTheCfe)
{
    state().editParams().boSISTEMAQUBSAT = true;
    host->script(&Pkg_Hrk00002::SATOnline, satAccepted());

    settle();

    ASSERT_TRUE(sold());
    EXPECT_EQ(host->last(&Pkg_Hrk00002::SATOnline).savedSaleKey, "0000000042");
    // One FinalizaTransTef call with true confirms the card transaction of a SAT sale that was
    // accepted.
    EXPECT_EQ(host->requests(&Pkg_Hrk00001::FinalizaTransTef), QList<TefFinishRequest>({TefFinishRequest{true}}));
    EXPECT_EQ(host->last(&Pkg_Hrk00002::AtualizaVendaSat).cfeNumber, "000012");
}

TEST_F(SettleTest, ReservedNumberIsUsedOnceAndTheReservationCleared)
{
    // The reserved number 000900 becomes both the sale number and the document number, so
    // setNrVendaNFisc is never called.
    state().till.stNrCupomReservado = "000900";

    settle();

    const ClosingHeader header = host->last(&Pkg_Hrk00002::SetConcluiFechamento);
    EXPECT_EQ(header.stRecebAux9, "000900");
    EXPECT_EQ(header.documentNumber, "000900");
    EXPECT_TRUE(state().till.stNrCupomReservado.isEmpty());
    EXPECT_TRUE(serverCalls.filter("setNrVendaNFisc").isEmpty());
}

TEST_F(SettleTest, DocumentIssuedForAnEarlierSaleDoesNotSpareThisOneItsNumber)
{
    // An "S" left by an earlier sale. This sale still takes its number once, so the mark is not
    // read as this sale's.
    state().settlement.stConfRecebimento = "S";

    settle();

    EXPECT_EQ(serverCalls.filter("setNrVendaNFisc").size(), 1);
    EXPECT_EQ(host->last(&Pkg_Hrk00002::SetConcluiFechamento).stRecebAux9, "000123");
}

// A payment screen hands back the mark it was given unless it issued the document itself. One
// left unpaid after marking the document issued does not spare the next press its number.
TEST_F(SettleTest, DocumentIssuedMarkOfAnUnpaidPressDoesNotSpareTheNextPressItsNumber)
{
    // The first press marks the document issued but does not pay. The second press echoes the mark
    // it gets and pays in cash. marksGiven {"", ""} shows that each press was given an empty mark.
    QStringList marksGiven;
    host->handle(&Pkg_Hrk00002::Recebimento, [&](const PaymentRequest &request, PaymentDatasets &datasets) {
        marksGiven << request.stConfRecebimento;
        PaymentAnswer answer;
        answer.documentNumber = request.documentNumber;
        if (marksGiven.size() == 1) {
            answer.stConfRecebimento = "S";
            return answer;
        }
        answer.stConfRecebimento = request.stConfRecebimento;
        PaymentRows::payAllInCash(datasets.cdsMovCaixa, 48.90);
        answer.paid = true;
        return answer;
    });

    settle();
    ASSERT_FALSE(sold());
    settle();

    ASSERT_TRUE(sold()) << shown().toStdString();
    EXPECT_EQ(marksGiven, QStringList({"", ""}));
    EXPECT_EQ(serverCalls.filter("setNrVendaNFisc").size(), 1);
    EXPECT_EQ(host->last(&Pkg_Hrk00002::SetConcluiFechamento).stRecebAux9, "000123");
}

TEST_F(SettleTest, PaymentScreenThatIssuedTheDocumentTakesNoNumber)
{
    // The payment screen reports that it issued the document, so the till takes no number and
    // passes the mark on to the closing header.
    payment.stConfRecebimento = "S";

    settle();

    EXPECT_TRUE(serverCalls.filter("setNrVendaNFisc").isEmpty());
    EXPECT_EQ(host->last(&Pkg_Hrk00002::SetConcluiFechamento).stConfRecebimento, "S");
    EXPECT_TRUE(sold());
}

TEST_F(SettleTest, PaymentScreenLeftTakesNoNumberAndSavesNothing)
{
    // The cashier leaves the payment screen unpaid and asks for the sale to be recorded cancelled
    // under 000777.
    payment.paid = false;
    payment.recordAsCancelled = true;
    payment.documentNumber = "000777";

    settle();

    EXPECT_EQ(roadEnd().kind, Kind::Unpaid);
    EXPECT_TRUE(roadEnd().recordCancelled);
    EXPECT_EQ(roadEnd().couponNumber, "000777");
    EXPECT_EQ(host->count(&Pkg_Hrk00002::SetConcluiFechamento), 0);
    EXPECT_TRUE(serverCalls.filter(QRegularExpression("setNrVendaNFisc|setNumeroNFCe|setVendaBeneficio")).isEmpty());
    EXPECT_FALSE(sold());
}

TEST_F(SettleTest, UsedUpColombianRangeRefusesBeforeSaving)
{
    // Country "01" turns on Colombian numbering with the range 100 to 200. The number "CUPINV"
    // makes the till refuse with the Cup_inv message filled with that range.
    state().editParams().stIDPAISINTEGRA = "01";
    state().editParams().stNRCUPINIINTGCOL = "100";
    state().editParams().stNRCUPFININTGCOL = "200";
    colombianNumber = "CUPINV";

    settle();

    EXPECT_TRUE(messages->texts().contains(Lvm_msg::Format(context().Msg("Cup_inv"), {"100", "200"}))) << shown().toStdString();
    EXPECT_EQ(host->count(&Pkg_Hrk00002::SetConcluiFechamento), 0);
    // FinalizaTransTef with false undoes the card. The payment rows are emptied while the three
    // items stay on the screen.
    EXPECT_EQ(host->requests(&Pkg_Hrk00001::FinalizaTransTef), QList<TefFinishRequest>({TefFinishRequest{false}}));
    EXPECT_TRUE(data().cdsMovCaixa.IsEmpty());
    EXPECT_EQ(data().cdsItems.RecordCount(), 3);
    EXPECT_EQ(roadEnd().kind, Kind::Failed);
    EXPECT_FALSE(state().flags.boRecebendo);
}

TEST_F(SettleTest, ColombianNumberBecomesTheSaleNumber)
{
    state().editParams().stIDPAISINTEGRA = "01";

    settle();

    EXPECT_EQ(host->last(&Pkg_Hrk00002::SetConcluiFechamento).stRecebAux9, "CO0000101");
    EXPECT_TRUE(sold());
}

// A sale that is not stored keeps nothing paid and reaches no ticket, whatever failed.
struct NotStoredCase
{
    const char *name;
    std::function<void(SettleTest &)> arrange;
    QString recordedNumber; // the number recorded as cancelled
    QString told;           // the message's first sentence: why nothing was stored
};

class NotStoredTest : public SettleTest, public ::testing::WithParamInterface<NotStoredCase>
{
};

TEST_P(NotStoredTest, NothingPaidNoTicketAndAClearMessage)
{
    GetParam().arrange(*this);

    settle();

    EXPECT_FALSE(sold());
    EXPECT_EQ(roadEnd().kind, Kind::Failed);
    EXPECT_FALSE(messages->texts().isEmpty());
    EXPECT_TRUE(shown().startsWith(GetParam().told)) << shown().toStdString();
    EXPECT_EQ(host->requests(&Pkg_Hrk00001::FinalizaTransTef), QList<TefFinishRequest>({TefFinishRequest{false}}));
    EXPECT_TRUE(data().cdsMovCaixa.IsEmpty());
    EXPECT_EQ(data().cdsItems.RecordCount(), 3);
    EXPECT_TRUE(serverCalls.filter("setVendaBeneficioBalcao").isEmpty());
    // Each failure records exactly one cancelled sale. That is 000045 on the NFC-e till and 000123
    // on the others, and no status change follows.
    ASSERT_EQ(host->count(&Pkg_Hrk00002::IncluiVendaCan), 1);
    EXPECT_EQ(host->last(&Pkg_Hrk00002::IncluiVendaCan).documentNumber, GetParam().recordedNumber);
    EXPECT_EQ(host->count(&Pkg_Hrk00002::AlteraVendaCan), 0);
    EXPECT_FALSE(state().flags.boRecebendo);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, NotStoredTest,
    ::testing::Values(
        NotStoredCase{"NfceRefusedByTheAuthority",
                      [](SettleTest &t) {
                          t.state().editParams().boSISTEMAQUBNFCE = true;
                          // A save refused by the authority: failedSave plus the NFC-e status
                          // REJEITADA.
                          ClosingAnswer refused = SettleTest::failedSave("Rejeição 539: duplicidade de NF-e");
                          refused.nfceStatus = "REJEITADA";
                          t.host->setDefault(&Pkg_Hrk00002::SetConcluiFechamento, refused);
                      },
                      "000045", "A SEFAZ rejeitou a NFC-e da venda, que não foi gravada."},
        NotStoredCase{"BaseUnreachableAtSave",
                      [](SettleTest &t) {
                          t.host->setDefault(&Pkg_Hrk00002::SetConcluiFechamento,
                                             SettleTest::failedSave("could not connect to server"));
                      },
                      "000123", "Não foi possível gravar a venda no banco de dados."},
        NotStoredCase{"BaseUnreachableAlsoForTheRecord",
                      [](SettleTest &t) {
                          t.host->setDefault(&Pkg_Hrk00002::SetConcluiFechamento,
                                             SettleTest::failedSave("could not connect to server"));
                          // Recording the cancelled sale fails as well; the till still makes
                          // exactly one attempt.
                          t.host->setDefault(&Pkg_Hrk00002::IncluiVendaCan,
                                             CancellationAnswer{Variant::failure("could not connect to server"), {}});
                      },
                      "000123", "Não foi possível gravar a venda no banco de dados."},
        NotStoredCase{"AsynchronousTextWithoutAKey",
                      [](SettleTest &t) {
                          // The asynchronous-execution text with no saved key counts as a failed
                          // save. Compare AsynchronousTextWithAStoredKeyIsTolerated.
                          t.host->setDefault(
                              &Pkg_Hrk00002::SetConcluiFechamento,
                              SettleTest::failedSave("A operação não pode ser executada durante uma execução assíncrona"));
                      },
                      "000123", "Não foi possível gravar a venda no banco de dados."}),
    [](const ::testing::TestParamInfo<NotStoredCase> &info) { return std::string(info.param.name); });

// A sale paid in the AME wallet whose save failed, or which got no number: the wallet is refunded
// only once AME answers, so the cashier reads that its refund waits, with its amount, never that
// the payment was undone (a refusal AME answers later would say otherwise).
class WalletPaidNotStored : public SettleTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(WalletPaidNotStored, TellsTheRefundWaitsWithItsAmountNeverThatThePaymentWasUndone)
{
    const bool numberRefused = GetParam();
    // With true, taking the number fails. With false, the number is taken and the save fails.
    if (numberRefused) {
        server->table().counters.setNrVendaNFisc = [](const QString &, const QString &, const QString &) {
            return Variant::failure("could not connect to server");
        };
    } else {
        host->setDefault(&Pkg_Hrk00002::SetConcluiFechamento, SettleTest::failedSave("could not connect to server"));
    }
    host->handle(&Pkg_Hrk00002::Recebimento, [this](const PaymentRequest &request, PaymentDatasets &datasets) {
        // Pays 48,90 in cash and then turns that row into an AME payment (IDTIPORECE "I",
        // transaction pay-1).
        PaymentRows::payAllInCash(datasets.cdsMovCaixa, 48.90);
        ClientDataSet &rows = datasets.cdsMovCaixa;
        rows.Edit();
        rows.FieldByName("IDTIPORECE").SetAsString("I");
        rows.FieldByName("NMTIPORECE").SetAsString("AME");
        rows.FieldByName("IDTRANSAME").SetAsString("pay-1");
        rows.Post();
        // Starts from the fixture's payment answer and echoes the document number the till sent.
        PaymentAnswer given = payment;
        given.documentNumber = request.documentNumber;
        return given;
    });

    settle();

    EXPECT_FALSE(sold());
    EXPECT_FALSE(shown().isEmpty());
    EXPECT_FALSE(shown().contains("desfeito")) << shown().toStdString();
    EXPECT_TRUE(shown().contains("O estorno do pagamento AME de R$ 48,90 ainda não foi confirmado")) << shown().toStdString();
    EXPECT_TRUE(shown().contains("A venda continua na tela para novo recebimento.")) << shown().toStdString();
}

// false runs as SaveFailed and true as NoNumber.
INSTANTIATE_TEST_SUITE_P(Door, WalletPaidNotStored, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "NoNumber" : "SaveFailed");
                         });

TEST_F(SettleTest, AsynchronousTextWithAStoredKeyIsTolerated)
{
    ClosingAnswer answer = failedSave("A operação não pode ser executada durante uma execução assíncrona");
    // The same asynchronous text, but with the saved key 0000000042 set. The sale counts as sold
    // and no cancelled sale is recorded.
    answer.savedSaleKey = QString("0000000042");
    host->setDefault(&Pkg_Hrk00002::SetConcluiFechamento, answer);

    settle();

    ASSERT_TRUE(sold()) << shown().toStdString();
    EXPECT_EQ(roadEnd().sold->savedSaleKey, "0000000042");
    EXPECT_EQ(host->count(&Pkg_Hrk00002::IncluiVendaCan), 0);
}

// The contingency message names what paid the sale, in words, and only that: a cash sale hears
// of no card and is told to hand the cash back, a card sale that its card was undone; the
// status word of the save's answer is never shown.
struct ContingencyPayment
{
    const char *name;
    const char *kind;  // IDTIPORECE
    const char *means; // NMTIPORECE
    const char *nsu;   // CDNSUHOSTTEF
    const char *told;
    const char *notTold;
};

// Lets gtest print a case by its name in failure output.
void PrintTo(const ContingencyPayment &paid, std::ostream *out)
{
    *out << paid.name;
}

class NfceContingencyMessage : public SettleTest, public ::testing::WithParamInterface<ContingencyPayment>
{
};

TEST_P(NfceContingencyMessage, NamesOnlyWhatPaidTheSaleInWords)
{
    const ContingencyPayment &paid = GetParam();
    state().editParams().boSISTEMAQUBNFCE = true;
    ClosingAnswer answer = saved("0000000042");
    // The status word exactly as the save answers it. Neither the message's text nor its detail
    // may contain it.
    answer.nfceStatus = "CONTIGENCIA_SP";
    host->setDefault(&Pkg_Hrk00002::SetConcluiFechamento, answer);
    host->handle(&Pkg_Hrk00002::Recebimento, [&](const PaymentRequest &request, PaymentDatasets &datasets) {
        // Pays 22,90 and then rewrites the row's kind, means and NSU to those of the case.
        PaymentRows::payAllInCash(datasets.cdsMovCaixa, 22.90);
        ClientDataSet &rows = datasets.cdsMovCaixa;
        rows.Edit();
        rows.FieldByName("IDTIPORECE").SetAsString(paid.kind);
        rows.FieldByName("NMTIPORECE").SetAsString(paid.means);
        rows.FieldByName("CDNSUHOSTTEF").SetAsString(paid.nsu);
        rows.Post();
        PaymentAnswer given = payment;
        given.documentNumber = request.documentNumber;
        return given;
    });

    settle();

    // The contingency yields exactly one message call; its text is checked against told and
    // notTold.
    ASSERT_EQ(messages->calls().size(), 1) << shown().toStdString();
    const QString told = messages->calls().first().text;
    EXPECT_TRUE(told.contains(QString::fromUtf8(paid.told))) << told.toStdString();
    EXPECT_FALSE(told.contains(QString::fromUtf8(paid.notTold))) << told.toStdString();
    EXPECT_FALSE(told.contains("CONTIGENCIA")) << told.toStdString();
    EXPECT_FALSE(messages->calls().first().detail.contains("CONTIGENCIA")) << messages->calls().first().detail.toStdString();
}

// Cash is told to hand 22,90 back and never hears of a card. Card is told its payment was undone
// and is not told to hand anything back. Payroll debit and personal credit only hear that the sale
// was cancelled. AME is told the refund was asked of AME, never that it was refunded.
INSTANTIATE_TEST_SUITE_P(
    EveryMeans, NfceContingencyMessage,
    ::testing::Values(ContingencyPayment{"Cash", "1", "DINHEIRO", "", "devolva ao cliente o pagamento em dinheiro (R$ 22,90)",
                                         "cartão"},
                      ContingencyPayment{"Card", "2", "CARTAO CREDITO", "884411",
                                         "e o pagamento em cartao credito (R$ 22,90) desfeito", "devolva"},
                      // Never handed over by the customer: nothing of it is his to take back.
                      ContingencyPayment{"PayrollDebit", "A", "DEBITO CONSUMIDOR", "", "A venda foi cancelada. ",
                                         "devolva"},
                      ContingencyPayment{"PersonalCredit", "9", "CREDITO PESSOAL", "", "A venda foi cancelada. ",
                                         "devolva"},
                      // The wallet's refund is the cancellation's: said asked once the sale is
                      // recorded cancelled, never said done before AME answered it.
                      ContingencyPayment{"AmeWallet", "I", "AME", "",
                                         "o estorno do pagamento em ame (R$ 22,90) foi pedido à AME", "estornado"}),
    [](const ::testing::TestParamInfo<ContingencyPayment> &info) { return std::string(info.param.name); });

// A contingency answer cancels the stored sale: the cashier is told, the card payment undone
// and the sale recorded as cancelled, and no production ticket goes out.
TEST_F(SettleTest, NfceContingencyTellsTheCashierUndoesTheCardAndRecordsTheSaleCancelled)
{
    state().editParams().boSISTEMAQUBNFCE = true;
    ClosingAnswer answer = saved("0000000042");
    answer.nfceStatus = "CONTIGENCIA_SP";
    host->setDefault(&Pkg_Hrk00002::SetConcluiFechamento, answer);
    // Set so the test can show that a contingency answer clears the open-receipt flag.
    state().flags.boCupomAberto = true;

    settle();

    EXPECT_EQ(roadEnd().kind, Kind::Reset);
    EXPECT_FALSE(sold());
    ASSERT_EQ(messages->calls().size(), 1) << shown().toStdString();
    EXPECT_TRUE(messages->calls().first().text.contains("contingência")) << shown().toStdString();
    EXPECT_EQ(host->requests(&Pkg_Hrk00001::FinalizaTransTef), QList<TefFinishRequest>({TefFinishRequest{false}}));
    const CancelledStatusChange change = host->last(&Pkg_Hrk00002::AlteraVendaCan);
    EXPECT_EQ(change.saleKey, "0000000042");
    EXPECT_EQ(change.kind, "SAT");
    EXPECT_FALSE(state().flags.boCupomAberto);
    EXPECT_EQ(host->count(&Pkg_Hrk00002::IncluiVendaCan), 0);
    // The road ends in Reset: the items are cleared, the card is undone and the stored sale gets a
    // status change rather than a new cancelled record.
    EXPECT_TRUE(data().cdsItems.IsEmpty());
}

// The SAT refuses or does not answer: the stored sale is cancelled with its card payment.
class SatFailureTest : public SettleTest, public ::testing::WithParamInterface<std::pair<const char *, SatAnswer>>
{
};

TEST_P(SatFailureTest, CancelsTheStoredSaleAndUndoesTheCard)
{
    state().editParams().boSISTEMAQUBSAT = true;
    // The SAT answers with the case's refusal or timeout.
    host->script(&Pkg_Hrk00002::SATOnline, GetParam().second);

    settle();

    EXPECT_FALSE(sold());
    EXPECT_EQ(roadEnd().kind, Kind::Reset);
    ASSERT_FALSE(messages->calls().isEmpty());
    EXPECT_EQ(messages->calls().first().text, context().Msg("VENDA_SAT_CAN"));
    EXPECT_FALSE(messages->calls().first().detail.isEmpty());
    EXPECT_EQ(host->requests(&Pkg_Hrk00001::FinalizaTransTef), QList<TefFinishRequest>({TefFinishRequest{false}}));
    // The kitchen order of the stored sale is cancelled by its key, and no counter benefit is
    // sent.
    EXPECT_TRUE(serverCalls.contains("CancelaPedidoKDS 0000000042"));
    EXPECT_EQ(host->last(&Pkg_Hrk00002::AlteraVendaCan).saleKey, "0000000042");
    EXPECT_TRUE(serverCalls.filter("setVendaBeneficioBalcao").isEmpty());
}

// A refusal: accepted stays false and the answer carries code 06010 with a message.
SatAnswer satRefused()
{
    SatAnswer answer;
    answer.answer = NameValueList({"EEEEE=06010", "mensagem=Rejeição: código de ativação inválido"});
    return answer;
}

// A timeout: only the failure text is set, so the answer is not accepted.
SatAnswer satTimedOut()
{
    SatAnswer answer;
    answer.failure = "Tempo esgotado na comunicação com o SAT";
    return answer;
}

INSTANTIATE_TEST_SUITE_P(Answers, SatFailureTest,
                         ::testing::Values(std::make_pair("Refused", satRefused()),
                                           std::make_pair("TimedOut", satTimedOut())),
                         [](const auto &info) { return std::string(info.param.first); });

TEST_F(SettleTest, FiscalPrinterSaveFailureCancelsTheCouponAndRecordsTheSale)
{
    useFiscalPrinter();
    host->setDefault(&Pkg_Hrk00002::SetConcluiFechamento, failedSave("disk I/O error"));
    // The printer cancels the coupon. The sale is then recorded cancelled under 000777 and the
    // CAN_CUP access log names that number.
    host->script(&Pkg_Hrk00001::Cancela_Cupom_Imp, CouponCancelAnswer{true, {}, {}});

    settle();

    EXPECT_EQ(roadEnd().kind, Kind::Reset);
    EXPECT_TRUE(messages->texts().contains(context().Msg("ERRO_CONCLUI_FECHAMENTO")));
    EXPECT_EQ(host->last(&Pkg_Hrk00002::IncluiVendaCan).documentNumber, "000777");
    const AccessLogRequest log = host->last(&Pkg_Hrk00002::LogControleAcess);
    EXPECT_EQ(log.action, "CAN_CUP");
    EXPECT_EQ(log.text, "Cupom cancelado nº: 000777");
    EXPECT_FALSE(sold());
}

TEST_F(SettleTest, FiscalPrinterThatKeepsTheCouponLeavesTheSaleOnScreen)
{
    useFiscalPrinter();
    host->setDefault(&Pkg_Hrk00002::SetConcluiFechamento, failedSave("disk I/O error"));
    // The printer cannot cancel the coupon ("sem papel"). The road fails, nothing is recorded and
    // the three items stay on screen.
    host->script(&Pkg_Hrk00001::Cancela_Cupom_Imp, CouponCancelAnswer{false, "sem papel", {}});

    settle();

    EXPECT_EQ(roadEnd().kind, Kind::Failed);
    EXPECT_FALSE(sold());
    EXPECT_EQ(host->count(&Pkg_Hrk00002::IncluiVendaCan), 0);
    EXPECT_EQ(data().cdsItems.RecordCount(), 3);
    EXPECT_FALSE(state().flags.boRecebendo);
}

TEST_F(SettleTest, PointsEarnedAreShownAfterTheEnd)
{
    ClosingAnswer answer = saved("0000000042");
    // The save reports 15 points, which come back as the points message.
    answer.points = 15;
    host->setDefault(&Pkg_Hrk00002::SetConcluiFechamento, answer);

    settle();

    EXPECT_TRUE(messages->texts().contains("Nesta compra você ganhou 15 pontos!")) << shown().toStdString();
}

// On the badge screens the till opens the next customer's badge sale as it is freed: the points
// of the sale just stored are told after its production tickets and before that sale opens.
TEST_F(SettleTest, PointsAreToldAfterTheTicketsAndBeforeTheNextCustomersBadgeSale)
{
    // Screen type "3" is a badge screen, where the next customer's badge sale opens as the till is
    // freed.
    state().editParams().stIdTpTelaVe = "3";
    ClosingAnswer answer = saved("0000000042");
    answer.points = 15;
    host->setDefault(&Pkg_Hrk00002::SetConcluiFechamento, answer);
    QStringList shownWhenTheTicketsWentOut;
    // Takes a copy of the messages at the moment the production tickets go out.
    const ScopedTicketStep tickets([&](OrderEntry &, const OrderEntry::TicketContext &) {
        shownWhenTheTicketsWentOut = messages->texts();
    });
    QStringList shownWhenTheBadgeDialogOpened;
    // Takes a copy of the messages when the badge search dialog opens.
    host->handle(&Pkg_Hrk00002::PesqConsumidor, [&](const ConsumerSearchRequest &, ClientDataSet &) {
        shownWhenTheBadgeDialogOpened = messages->texts();
        return ConsumerSearchAnswer{};
    });
    // Enables the badge button if the form has one.
    if (QAbstractButton *badge = context().button("spbCartao"))
        badge->setEnabled(true);

    settle();

    ASSERT_TRUE(sold()) << shown().toStdString();
    ASSERT_EQ(host->count(&Pkg_Hrk00002::PesqConsumidor), 1);
    EXPECT_TRUE(shownWhenTheTicketsWentOut.filter("pontos").isEmpty()) << shownWhenTheTicketsWentOut.join(" | ").toStdString();
    EXPECT_EQ(shownWhenTheBadgeDialogOpened.filter("Nesta compra você ganhou 15 pontos!").size(), 1)
        << shownWhenTheBadgeDialogOpened.join(" | ").toStdString();
}

TEST_F(SettleTest, BuyerCpfGoesToTheConsumerRegisterButACnpjDoesNot)
{
    // An 11-digit CPF is written to the consumer register with "2". A 14-digit CNPJ makes no such
    // call.
    state().fiscal.stCpfCnpjNota = "12345678909";
    settle();
    EXPECT_TRUE(serverCalls.contains("setGravaConsumidor 12345678909 2"));

    serverCalls.clear();
    state().fiscal.stCpfCnpjNota = "12345678000195";
    settle();
    EXPECT_TRUE(serverCalls.filter("setGravaConsumidor").isEmpty());
}

// The loyalty campaigns of every product of the sale are read once a Receber, in one read: the
// pass after the payment takes the answers of the pass before it.
TEST_F(SettleTest, TheProductsLoyaltyCampaignsAreAskedInOneReadAReceber)
{
    ServerSeams table = fakeServer();
    QList<QStringList> asked;
    // Records the product list of each read and answers with no campaigns. One read listing all
    // three products shows that the campaigns were asked once.
    table.loyalty.getProdPromoFidelidadeLista = [&asked](const QString &, const QStringList &products) {
        asked.append(products);
        return Variant(DataPacket{});
    };
    ScopedTable<ServerSeams> loyalty(table);

    settle();

    EXPECT_EQ(roadEnd().kind, Kind::Sold);
    EXPECT_EQ(asked, (QList<QStringList>{{"000101", "000202", "000303"}}));
}

// A Receber on the data module's open session asks the base through its own calls: the probe
// connects only when that session is closed.
TEST_F(SettleTest, AReceberOnAnOpenSessionMakesNoProbeConnect)
{
    ServerSeams table = fakeServer();
    int probes = 0;
    // The session reports open, and every call to the probe is counted.
    table.access.sessionOpen = [] { return true; };
    table.access.serverProbe = [&probes] {
        ++probes;
        return Variant();
    };
    ScopedTable<ServerSeams> seams(table);

    settle();

    EXPECT_EQ(roadEnd().kind, Kind::Sold);
    EXPECT_EQ(probes, 0);
}

TEST_F(SettleTest, ConsumerlessLoyaltySaleOutsideTheCounterIsRefused)
{
    // Sale mode "M" is outside the counter. Product 000101 is in campaign 7, and with no consumer
    // given the till refuses with CONS_N_INF before opening the payment screen.
    state().host.stModoVenda = "M";
    ServerSeams table = fakeServer();
    table.loyalty.getProdPromoFidelidadeLista = [](const QString &, const QStringList &) {
        DataPacket packet;
        packet.fields = {FieldDef{"CDPRODUTO", FieldType::String, 20}, FieldDef{"NRSEQPRODCAMP", FieldType::String, 10}};
        packet.rows = {{QString("000101"), QString("7")}};
        return Variant(packet);
    };
    ScopedTable<ServerSeams> loyalty(table);

    settle();

    EXPECT_TRUE(messages->texts().contains(context().Msg("CONS_N_INF")));
    EXPECT_EQ(host->count(&Pkg_Hrk00002::Recebimento), 0);
    EXPECT_EQ(roadEnd().kind, Kind::Refused);
}

} // namespace

namespace {

// ---- values of one document do not reach the next sale ------------------------------------------

TEST_F(SettleTest, SecondSatSalePrintsNoCfeValuesOfTheFirst)
{
    // The first SAT sale stores CFe number 000012.
    state().editParams().boSISTEMAQUBSAT = true;
    host->script(&Pkg_Hrk00002::SATOnline, satAccepted());
    settle();
    ASSERT_TRUE(sold()) << shown().toStdString();
    ASSERT_EQ(host->last(&Pkg_Hrk00002::AtualizaVendaSat).cfeNumber, "000012");

    // The second sale's document comes from the payment screen; the till prints its receipt.
    addItem("001", "000101", "PRATO FEITO", "1", 25.90);
    // The payment screen issues the second sale's document. Its SAT receipt must have an empty CFe
    // number and serial, not the first sale's values.
    payment.stConfRecebimento = "S";
    settle();

    ASSERT_EQ(host->count(&Pkg_Hrk00002::Imp_Extrato_SAT_Ger), 1);
    const SatReceiptRequest receipt = host->last(&Pkg_Hrk00002::Imp_Extrato_SAT_Ger);
    EXPECT_EQ(receipt.cfeNumber, "");
    EXPECT_EQ(receipt.satSerial, "");
}

TEST_F(SettleTest, NfceSaveAnswerKeepsTheDocumentStatusForTheSale)
{
    state().editParams().boSISTEMAQUBNFCE = true;
    ClosingAnswer answer = saved("0000000042");
    // Two NFC-e texts and the status AUTORIZADA, which the settlement must still hold when the
    // counter benefit is sent.
    answer.nfceText1 = "35240312345678000195650010000000451000000451";
    answer.nfceText2 = "https://nfce.exemplo/qrcode?p=3524";
    answer.nfceStatus = "AUTORIZADA";
    host->setDefault(&Pkg_Hrk00002::SetConcluiFechamento, answer);
    QStringList seen;
    // Reads the settlement texts at the moment the counter benefit call is made after the save.
    server->table().loyalty.setVendaBeneficioBalcao = [this, &seen](const QString &, const QString &, const QString &) {
        const SettlementTexts &t = state().settlement;
        seen = {t.stRecebAux17, t.stRecebAux18, t.stRecebAux23};
        return Variant(QString());
    };

    settle();

    ASSERT_TRUE(sold()) << shown().toStdString();
    EXPECT_EQ(seen, QStringList({answer.nfceText1, answer.nfceText2, "AUTORIZADA"}));
}

// ---- the pause between the electronic receipt and the card receipt -------------------------------

struct PauseCase
{
    const char *name;
    bool sat;
    bool card;
};

class ReceiptPauseTest : public SettleTest, public ::testing::WithParamInterface<PauseCase>
{
protected:
    void SetUp() override
    {
        SettleTest::SetUp();
        // The clock's sleeper records each pause in milliseconds instead of sleeping. TearDown
        // puts the default sleeper back.
        Clock::setSleeper([this](int ms) { sleeps << ms; });
    }
    void TearDown() override
    {
        Clock::setSleeper({});
        SettleTest::TearDown();
    }
    // Every pause the settlement asked for, in order.
    QList<int> sleeps;
};

TEST_P(ReceiptPauseTest, PausesOnlyWhereACardReceiptFollows)
{
    const PauseCase &c = GetParam();
    if (c.sat) {
        state().editParams().boSISTEMAQUBSAT = true;
        // The receipt kind that startup names for this till type.
        state().startup.stInicializaAux1 = "EXTRATO_SAT";
        host->script(&Pkg_Hrk00002::SATOnline, satAccepted());
    } else {
        state().editParams().boSISTEMAQUBNFCE = true;
        state().startup.stInicializaAux1 = "VENDA_NFCe";
    }
    if (c.card) {
        // A card amount of 48,90 together with TEF "T" makes a card receipt print after the
        // electronic receipt. That is the one case expected to pause, for 1000 ms.
        payment.stCompraCredAux2 = "48,90";
        state().editParams().stIDUTILTEF = "T";
    }

    settle();

    ASSERT_TRUE(sold()) << shown().toStdString();
    EXPECT_EQ(host->count(&Pkg_Hrk00002::DisparaImpressaoNaoFiscal), 1);
    EXPECT_EQ(host->count(&Pkg_Hrk00001::ImprimeCupomTef), c.card ? 1 : 0);
    EXPECT_EQ(sleeps, c.card ? QList<int>({1000}) : QList<int>());
}

// NFC-e and SAT, each with and without a card. Only the two card cases pause.
INSTANTIATE_TEST_SUITE_P(Receipts, ReceiptPauseTest,
                         ::testing::Values(PauseCase{"NfceWithoutCard", false, false}, PauseCase{"NfceWithCard", false, true},
                                           PauseCase{"SatWithoutCard", true, false}, PauseCase{"SatWithCard", true, true}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
