// The receipt cancellation of the open counter sale and of the fiscal printer's last coupon:
// guards, records, the card reversal and the common end.
#include "receiptcancelfixture.h"

#include <runtime/sitepaths.h>
#include <sale/saledatasets.h>

#include <QDir>

namespace {

// ---- the entry and its guards --------------------------------------------------------------

TEST_F(ReceiptCancelTest, SecondPressWhileOneRunsDoesNothing)
{
    // With the busy flag already set, as while another cancellation runs, the press must call no
    // host routine at all, leave the three-line sale on screen and leave the flag set, because
    // clearing it is left to the run that set it.
    state().busy.boCancCupomAux1 = true;
    press();
    EXPECT_TRUE(host->routines().isEmpty()) << host->routines().join(",").toStdString();
    EXPECT_TRUE(saleOnScreen());
    EXPECT_TRUE(state().busy.boCancCupomAux1);
}

// One row per guard that must stop the press: the instance name, the arrangement that trips the
// guard, and the message key whose text the cancellation shows for it.
struct GuardCase
{
    const char *name;
    // Runs on the fixture after SetUp and before the press, so it may change state, parameters,
    // server answers or host defaults.
    std::function<void(ReceiptCancelTest &)> arrange;
    QString shownKey; // empty: nothing shown by the cancellation itself
};

// Lets gtest print a failing row by its name instead of dumping the struct's bytes.
void PrintTo(const GuardCase &row, std::ostream *out)
{
    *out << row.name;
}

// Two guards are flags that must make the cancellation show a keyed message; the other two come
// from host answers (access refused, or an empty note when one is due) and are checked only for
// their effects.
const GuardCase guardCases[] = {
    {"PriceConsultation", [](ReceiptCancelTest &t) { t.state().screen.boConsultaPreco = true; }, "Prod_N_Vend"},
    {"CreditVoucherPrinting", [](ReceiptCancelTest &t) { t.state().busy.boImprimindoCompCred = true; }, "OPE_COMP_CRED"},
    {"AccessDenied",
     [](ReceiptCancelTest &t) { t.host->setDefault(&Pkg_Hrk00002::VerificaAcesso, AccessAnswer{false, {}}); }, ""},
    {"NoteDueAndNoneGiven",
     [](ReceiptCancelTest &t) {
         // The note rule is switched on both in the parameter and in the server's getObrigaObsCan
         // answer, and Observacao then answers with an empty note, which must stop the press.
         t.state().editParams().stIDSOLOBSCANCUP = "S";
         t.noteRequired = "S";
         t.host->setDefault(&Pkg_Hrk00002::Observacao, ObservationAnswer{});
     },
     ""},
};

// Joins the fixture to the row parameter so each row runs with a fresh fixture and a fresh open
// sale.
class ReceiptCancelGuards : public ReceiptCancelTest, public ::testing::WithParamInterface<GuardCase>
{
};

// Whatever the guard, nothing may be printed, recorded or logged, and the busy flag must be off
// again so that a later press is not swallowed as the second press of the first test.
TEST_P(ReceiptCancelGuards, StopBeforeAnyRouteAndKeepTheSale)
{
    GetParam().arrange(*this);
    press();
    EXPECT_EQ(host->count(&Pkg_Hrk00002::SetCupomCancelado), 0);
    EXPECT_EQ(host->count(&Pkg_Hrk00002::IncluiVendaCan), 0);
    EXPECT_EQ(host->count(&Pkg_Hrk00002::LogControleAcess), 0);
    EXPECT_TRUE(saleOnScreen());
    EXPECT_FALSE(state().busy.boCancCupomAux1);
    // Rows with an empty key show nothing themselves, so only keyed rows compare shown() with the
    // message text.
    if (!GetParam().shownKey.isEmpty()) {
        EXPECT_EQ(shown(), context().Msg(GetParam().shownKey));
    }
}

// Names each instance after its row, so a failure reads as
// ReceiptCancel/ReceiptCancelGuards.StopBeforeAnyRouteAndKeepTheSale/AccessDenied.
INSTANTIATE_TEST_SUITE_P(ReceiptCancel, ReceiptCancelGuards, ::testing::ValuesIn(guardCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ReceiptCancelTest, NoteGivenIsRecordedWithTheCancelledSale)
{
    state().editParams().stIDSOLOBSCANCUP = "S";
    noteRequired = "S";
    // The note's text and its second value "7" must both reach the cancelled-sale record
    // unchanged.
    ObservationAnswer note;
    note.text = "cliente desistiu";
    note.holdMinutes = QString("7");
    host->setDefault(&Pkg_Hrk00002::Observacao, note);
    press();
    const CancelledSaleRecord record = host->last(&Pkg_Hrk00002::IncluiVendaCan);
    EXPECT_EQ(record.note, "cliente desistiu");
    EXPECT_EQ(record.noteSecondValue, "7");
    // stRetAcesso is the value the fixture's VerificaAcesso default hands back, so the record
    // carries the access answer given for this cancellation.
    EXPECT_EQ(record.stRetAcesso, "000000000009");
    EXPECT_EQ(host->last(&Pkg_Hrk00002::Observacao).value0, "S");
}

// ---- the open counter sale without a fiscal printer ----------------------------------------

// On an NFC-e till the open sale's record carries the voucher's non-fiscal number, even one that
// reads like the NFC-e number left in hand: it is not filed for voiding.
TEST_F(ReceiptCancelTest, OpenSaleOnAnNfceTillIsNotRecordedUnderAnNfceNumber)
{
    state().editParams().boSISTEMAQUBNFCE = true;
    // The number placed here is the one setNrVendaNFisc yields in the next test, so it is
    // nfceNumberDrawn that shows no NFC-e number was taken.
    state().settlement.stRecebAux9 = "000123";
    press();
    const CancelledSaleRecord record = host->last(&Pkg_Hrk00002::IncluiVendaCan);
    EXPECT_EQ(record.documentNumber, "000123");
    EXPECT_FALSE(record.nfceNumberDrawn);
}

TEST_F(ReceiptCancelTest, OpenSaleIsRecordedUnderANonFiscalNumberAndTheScreenCleared)
{
    // Drawer type "1" is what makes the single AbreGaveta call expected below.
    state().editParams().stIDTIPOGAVETA = "1";
    press();
    // One draw from the non-fiscal range; its number "000123" then names the voucher, the record
    // and the access log alike.
    EXPECT_EQ(serverCalls.filter("setNrVendaNFisc").size(), 1);
    const CancelVoucherRequest voucher = host->last(&Pkg_Hrk00002::SetCupomCancelado);
    EXPECT_EQ(voucher.documentNumber, "000123");
    EXPECT_EQ(voucher.labels.last(), "CUPOM CANCELADO");
    // Voucher and record both carry all three rows of the open sale, so the cancelled items are
    // kept with the document.
    EXPECT_EQ(voucher.sale.rows.size(), 3);
    EXPECT_EQ(host->count(&Pkg_Hrk00002::AbreGaveta), 1);
    const CancelledSaleRecord record = host->last(&Pkg_Hrk00002::IncluiVendaCan);
    EXPECT_EQ(record.documentNumber, "000123");
    EXPECT_EQ(record.cdsVenda.rows.size(), 3);
    // The KDS cancel and the benefit erase are server calls logged by the fixture in cancelCalls,
    // checked here by their logged text.
    EXPECT_TRUE(cancelCalls.contains("CancelaPedidoKDS 0000000043")) << cancelCalls.join(",").toStdString();
    EXPECT_TRUE(cancelCalls.contains("setApagaBeneficio"));
    EXPECT_EQ(host->count(&Pkg_Hrk00002::LogControleAcess), 1);
    EXPECT_EQ(host->last(&Pkg_Hrk00002::LogControleAcess).action, "CAN_CUP");
    // The access log names the number the cancelled sale is recorded under.
    EXPECT_EQ(host->last(&Pkg_Hrk00002::LogControleAcess).text, "Cupom cancelado nº: 000123");
    // Only the start is pinned, so the text that follows the operator's name in the non-fiscal log
    // may change freely.
    EXPECT_TRUE(host->last(&Pkg_Hrk00002::LogImpNFiscal).text.startsWith("Cancelamento do Cupom ---  Operador: MARIA"));
    // The common end: no open receipt, no items and the busy flag off.
    EXPECT_FALSE(state().flags.boCupomAberto);
    EXPECT_TRUE(data().cdsItems.IsEmpty());
    EXPECT_FALSE(state().busy.boCancCupomAux1);
}

TEST_F(ReceiptCancelTest, OpenSaleAnsweredNoStaysOnScreen)
{
    // The scripted false is the operator's "no" to the confirmation; nothing may be recorded after
    // it and the sale stays as it was.
    messages->script({false});
    press();
    EXPECT_EQ(host->count(&Pkg_Hrk00002::IncluiVendaCan), 0);
    EXPECT_TRUE(saleOnScreen());
}

// A voucher the printer refuses, or a range with no number left: nothing is recorded and the
// sale stays on screen to be cancelled again.
struct UnrecordedCase
{
    // Names the row, prepares the failure, gives the refusal text shown after the confirmation and
    // how many vouchers are sent.
    const char *name;
    std::function<void(ReceiptCancelTest &)> arrange;
    QString shown;
    // One voucher is sent and refused in the first row; in the second no number exists, so no
    // voucher is sent at all.
    int vouchers;
};

void PrintTo(const UnrecordedCase &row, std::ostream *out)
{
    *out << row.name;
}

const UnrecordedCase unrecordedCases[] = {
    {"VoucherNotPrinted",
     [](ReceiptCancelTest &t) { t.host->setDefault(&Pkg_Hrk00002::SetCupomCancelado, HostResult{false, "sem papel"}); },
     "Operação bloqueada. Erro na impressão do cupom de cancelamento.", 1},
    {"ColombianRangeUsedUp",
     [](ReceiptCancelTest &t) {
         // Country "01" with a range from 100 to 199 and colombianNumber set to CUPINV stands for
         // a range with no number left, and the refusal quotes both ends of the range.
         t.state().editParams().stIDPAISINTEGRA = "01";
         t.state().editParams().stNRCUPINIINTGCOL = "100";
         t.state().editParams().stNRCUPFININTGCOL = "199";
         t.colombianNumber = "CUPINV";
     },
     "Operação Bloqueada. Não é possível gerar número sequencial do cupom. Intervalo dos cupons disponíveis é: 100 até 199.",
     0},
};

class ReceiptCancelUnrecorded : public ReceiptCancelTest, public ::testing::WithParamInterface<UnrecordedCase>
{
};

TEST_P(ReceiptCancelUnrecorded, RecordsNothingAndKeepsTheSaleOnScreen)
{
    GetParam().arrange(*this);
    press();
    // The confirmation's text comes first and the row's refusal after it, joined by " | ".
    EXPECT_EQ(shown(), context().Msg("CancelaCupom") + " | " + GetParam().shown);
    EXPECT_EQ(host->count(&Pkg_Hrk00002::SetCupomCancelado), GetParam().vouchers);
    EXPECT_EQ(host->count(&Pkg_Hrk00002::IncluiVendaCan), 0);
    EXPECT_EQ(host->count(&Pkg_Hrk00002::LogControleAcess), 0);
    EXPECT_TRUE(saleOnScreen());
    EXPECT_FALSE(state().busy.boCancCupomAux1);
}

INSTANTIATE_TEST_SUITE_P(ReceiptCancel, ReceiptCancelUnrecorded, ::testing::ValuesIn(unrecordedCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ReceiptCancelTest, OpenSaleOnASatTillIsDroppedWithoutARecord)
{
    // On a SAT till the open sale is dropped outright: no record, no voucher and no number typed
    // on the keypad, yet the screen still ends cleared.
    state().editParams().boSISTEMAQUBSAT = true;
    press();
    EXPECT_EQ(host->count(&Pkg_Hrk00002::IncluiVendaCan), 0);
    EXPECT_EQ(host->count(&Pkg_Hrk00002::SetCupomCancelado), 0);
    EXPECT_EQ(host->count(&Pkg_Hrk00002::TecladoNumerico), 0);
    EXPECT_FALSE(state().flags.boCupomAberto);
    EXPECT_TRUE(data().cdsItems.IsEmpty());
}

TEST_F(ReceiptCancelTest, ReservedNumberIsTakenOnce)
{
    // A reserved number takes the place of a draw from setNrVendaNFisc and is emptied, so the next
    // cancellation draws afresh.
    state().till.stNrCupomReservado = "000555";
    press();
    EXPECT_EQ(host->last(&Pkg_Hrk00002::IncluiVendaCan).documentNumber, "000555");
    EXPECT_TRUE(state().till.stNrCupomReservado.isEmpty());
    EXPECT_TRUE(serverCalls.filter("setNrVendaNFisc").isEmpty());
}

// ---- the fiscal printer's last coupon ------------------------------------------------------

struct LastCouponCase
{
    const char *name;
    // Put into stCancCupomAux3 before the press; an empty value counts as a coupon already
    // cancelled.
    QString lastMovement;
    // Put into inIDTIPOIMPFIS; 21 is the model that cannot cancel a plain cash sale.
    int model;
    // False makes Cancela_Cupom_Imp answer failure with "papel".
    bool printerCancels;
    QString shown;   // empty: nothing but the printer's answer
    bool cancelled;
    bool asked;      // "Confirma cancelamento de cupom?" was asked (never before a refusal it cannot change)
};

void PrintTo(const LastCouponCase &row, std::ostream *out)
{
    *out << row.name;
}

// VV, CP and DB with model 1 are asked and cancelled; CC or an empty movement are refused before
// the question; model 21 with VV, or a refusing printer, are asked first and refused after the
// answer.
const LastCouponCase lastCouponCases[] = {
    {"CashSale", "VV", 1, true, "", true, true},
    {"CreditSale", "CP", 1, true, "", true, true},
    {"DebitSale", "DB", 1, true, "", true, true},
    {"CreditLoadIsSentElsewhere", "CC", 21,  true,
     "Operação não permitida. Última movimentação na impressora fiscal foi uma carga cartão de consumidor para a venda "
     "Crédito Pessoal. Para efetuar o cancelamento do crédito favor utilizar o botão Cancela Carga de Cartão na tela de "
     "funções fiscais (atalho do teclado F9).",
     false, false},
    {"AlreadyCancelled", "", 1, true, "Cancelamento não permitido. O último cupom fiscal já foi cancelado.", false, false},
    {"PrinterThatCannotCancel", "VV", 21, true,
     "Cancelamento de Cupom não permitido para a impressora fiscal parametrizada.\n", false, true},
    {"PrinterRefuses", "VV", 1, false, "Cancelamento não permitido. O último cupom fiscal já foi cancelado.", false, true},
};

class LastCoupon : public ReceiptCancelTest, public ::testing::WithParamInterface<LastCouponCase>
{
};

TEST_P(LastCoupon, IsCancelledOnlyForASaleThePrinterCancels)
{
    const LastCouponCase &row = GetParam();
    useFiscalPrinter();
    // With no open sale the press turns to the fiscal printer's last coupon.
    closeSale();
    state().till.stCancCupomAux3 = row.lastMovement;
    state().editParams().inIDTIPOIMPFIS = row.model;
    if (!row.printerCancels)
        host->setDefault(&Pkg_Hrk00001::Cancela_Cupom_Imp, CouponCancelAnswer{false, "papel", {}});
    press();
    QStringList shownTexts = messages->texts();
    // removeAll both counts the confirmation and strips it, so what remains can be compared with
    // row.shown as one joined text.
    EXPECT_EQ(shownTexts.removeAll(context().Msg("CancelaCupom")), row.asked ? 1 : 0);
    EXPECT_EQ(shownTexts.join(" | "), row.shown);
    EXPECT_EQ(host->count(&Pkg_Hrk00002::AlteraVendaCan), row.cancelled ? 1 : 0);
    EXPECT_EQ(host->count(&Pkg_Hrk00002::LogControleAcess), row.cancelled ? 1 : 0);
    if (row.cancelled) {
        const CancelledStatusChange change = host->last(&Pkg_Hrk00002::AlteraVendaCan);
        // "000777" is the number the fixture's Cancela_Cupom_Imp default returns, and the KDS key
        // is the sequence of the fixture's cancelledSale packet.
        EXPECT_EQ(change.saleKey, "000777");
        EXPECT_EQ(change.kind, "");
        EXPECT_EQ(change.stRetAcesso, "000000000009");
        EXPECT_TRUE(cancelCalls.contains("getItemsCancelados 000777"));
        EXPECT_TRUE(cancelCalls.contains("CancelaPedidoKDS 0000000042"));
        EXPECT_EQ(host->last(&Pkg_Hrk00002::LogControleAcess).text, "Cupom cancelado nº: 000777");
        // A successful cancellation empties the last movement, which is what refuses the same
        // coupon a second time; a refusal keeps it.
        EXPECT_TRUE(state().till.stCancCupomAux3.isEmpty());
    } else {
        EXPECT_EQ(state().till.stCancCupomAux3, row.lastMovement);
    }
}

INSTANTIATE_TEST_SUITE_P(ReceiptCancel, LastCoupon, ::testing::ValuesIn(lastCouponCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The first press empties stCancCupomAux3, so the second ends in the already-cancelled refusal
// without calling the printer again.
TEST_F(ReceiptCancelTest, SameCouponTwiceIsRefusedTheSecondTime)
{
    useFiscalPrinter();
    closeSale();
    press();
    press();
    EXPECT_EQ(host->count(&Pkg_Hrk00001::Cancela_Cupom_Imp), 1);
    EXPECT_EQ(host->count(&Pkg_Hrk00002::AlteraVendaCan), 1);
    EXPECT_TRUE(shown().endsWith("Cancelamento não permitido. O último cupom fiscal já foi cancelado."));
}

TEST_F(ReceiptCancelTest, OpenCouponOnTheFiscalPrinterIsCancelledAndRecorded)
{
    useFiscalPrinter();
    // With the sale still open, the printer is told the receipt is open ("S") and the sale is
    // recorded whole under the printer's number, with no voucher, no status change and no
    // non-fiscal log.
    press();
    EXPECT_EQ(host->last(&Pkg_Hrk00001::Cancela_Cupom_Imp).receiptOpen, "S");
    EXPECT_EQ(host->last(&Pkg_Hrk00002::IncluiVendaCan).documentNumber, "000777");
    EXPECT_EQ(host->count(&Pkg_Hrk00002::SetCupomCancelado), 0);
    EXPECT_EQ(host->count(&Pkg_Hrk00002::AlteraVendaCan), 0);
    EXPECT_EQ(host->count(&Pkg_Hrk00002::LogImpNFiscal), 0);
    EXPECT_FALSE(state().flags.boCupomAberto);
    EXPECT_TRUE(data().cdsItems.IsEmpty());
}

// ---- the card payment of the cancelled coupon ------------------------------------------------

struct CardCase
{
    const char *name;
    // Put into stIDTPTEF; "2" is the dedicated terminal that performs the reversal, "1" is one
    // that skips it.
    QString terminalKind;
    // getRetornaTefCappta's answer: a control number, an empty string for no card, or a failure
    // whose text is shown.
    Variant control;
    bool reversed;          // the terminal's answer
    int reversals;          // CriaDedicado calls
    // The card file ultTef.cds is deleted only after a reversal the terminal accepts.
    bool fileKept;
    QStringList shownKeys;  // Msg keys or texts, in order
};

void PrintTo(const CardCase &row, std::ostream *out)
{
    *out << row.name;
}

// "Canc_Capp:CTRL7" is a token of this table that the test turns into the announcement text with
// the control number.
const CardCase cardCases[] = {
    {"Reversed", "2", Variant(QString("CTRL7")), true, 1, false, {"Canc_Capp:CTRL7", "Canc_Capp_Ok"}},
    {"TerminalRefuses", "2", Variant(QString("CTRL7")), false, 1, true,
     {"Canc_Capp:CTRL7", "A transação com número de controle CTRL7 não foi cancelada no terminal de cartão. Cancele-a pelo "
                         "terminal."}},
    {"NoCardOnTheCoupon", "2", Variant(QString()), true, 0, true, {}},
    {"LookupFails", "2", Variant::failure("relation MOVCAIXA does not exist"), true, 0, true,
     {"relation MOVCAIXA does not exist"}},
    {"NoDedicatedTerminal", "1", Variant(QString("CTRL7")), true, 0, true, {}},
};

class CardReversal : public ReceiptCancelTest, public ::testing::WithParamInterface<CardCase>
{
};

TEST_P(CardReversal, IsTestedAndKeepsTheCardFileUntilReversed)
{
    const CardCase &row = GetParam();
    useFiscalPrinter();
    closeSale();
    state().consumer.boCartaoAux1 = true; // no confirmation asked
    state().editParams().stIDTPTEF = row.terminalKind;
    // The trailing slash makes the parameter a directory prefix, and the empty ultTef.cds is
    // created inside that directory.
    state().editParams().stDSDIRCAD = site.path() + "/";
    QFile file(site.path() + "/ultTef.cds");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    controlNumber = row.control;
    // A refused reversal carries "recusado" as the terminal's reason.
    host->setDefault(&Pkg_Hrk00001::CriaDedicado, DedicatedTefAnswer{row.reversed, row.reversed ? "" : "recusado", {}, {}, {}, {}});
    press();
    EXPECT_EQ(host->count(&Pkg_Hrk00001::CriaDedicado), row.reversals);
    if (row.reversals) {
        EXPECT_EQ(host->last(&Pkg_Hrk00001::CriaDedicado).controlNumber, "CTRL7");
    }
    EXPECT_EQ(QFile::exists(site.path() + "/ultTef.cds"), row.fileKept);
    QStringList expected;
    // Message keys become their texts, the token becomes the announcement with CTRL7, and any
    // other entry is compared as written.
    for (const QString &key : row.shownKeys) {
        if (key == "Canc_Capp:CTRL7")
            expected << "A transação com número de controle CTRL7 será cancelada.";
        else if (key == "Canc_Capp_Ok")
            expected << context().Msg(key);
        else
            expected << key;
    }
    EXPECT_EQ(messages->texts(), expected);
    // The coupon is cancelled on the printer whatever the card: the sale record follows.
    EXPECT_EQ(host->count(&Pkg_Hrk00002::AlteraVendaCan), 1);
}

INSTANTIATE_TEST_SUITE_P(ReceiptCancel, CardReversal, ::testing::ValuesIn(cardCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
