// How a settlement ends: the screen reset, the payment screen left without paying, the silent
// abort, and the records of a cancelled sale.
#include "settlementend_p.h"

#include "pendingrecords_p.h"
#include "saleend_p.h"
#include "settlement.h"

#include <order/orderentry.h>
#include <outside/pkg_hrk00001.h>
#include <outside/pkg_hrk00002.h>
#include <outside/ravuvozozod.h>
#include <outside/receiptkinds.h>
#include <runtime/abort.h>
#include <runtime/clientdataset.h>
#include <runtime/messages.h>
#include <runtime/money.h>
#include <runtime/ptbr.h>
#include <sale/salecontext.h>
#include <sale/saledatasets.h>
#include <sale/saleshell.h>
#include <sale/salestate.h>

#include <QDebug>
#include <QDialog>
#include <QHash>

#include <exception>

namespace {

const QString nfceRefused = QStringLiteral("REJEITADA"); // the save's NFC-e status when the authority refused it

// A means of payment in the cashier's words: its own name when the row carries it.
QString meansName(const DataPacket &payments, int row)
{
    const Variant name = payments.value(row, QStringLiteral("NMTIPORECE"));
    if (!name.isBlank() && !name.toString().trimmed().isEmpty())
        return name.toString().trimmed().toLower();
    using namespace ReceiptKind;
    static const QHash<QString, QString> names{{Cash, "dinheiro"},           {CreditCard, "cartão de crédito"},
                                               {DebitCard, "cartão de débito"}, {MealVoucher, "vale-refeição"},
                                               {Pix, "PIX"},                  {PersonalCredit, "crédito pessoal"},
                                               {ConsumerDebit, "débito do consumidor"}, {Wallet, "carteira digital"}};
    return names.value(payments.value(row, QStringLiteral("IDTIPORECE")).toString().trimmed().toUpper(),
                       QStringLiteral("outro meio"));
}

// The sale's NFC-e was issued in contingency: the cashier is told what became of what paid it,
// naming only the means the sale was paid with and only what happened to each: a charge of the
// till's card program is undone; an AME wallet payment is refunded at the wallet's provider; what
// the customer paid in an app (a paid QR code) the till did not take, so it undoes nothing of it;
// what the customer handed over goes back to him. A
// payroll debit or a personal credit was never handed over: it is the sale's cancellation's to
// give back, not the cashier's. The wallet's refund is the cancellation's step: said as asked
// only once the cancellation was recorded (`refundAsked`), never as done (AME's refusal, or its
// silence, is told by the cancellation itself).
QString contingencyText(const DataPacket &payments, bool paidInAnApp, bool refundAsked)
{
    QStringList cards;
    QStringList inTheApp;
    QStringList handedBack;
    QStringList wallet; // refunded by the wallet's provider as the sale is cancelled
    for (int row = 0; row < payments.rows.size(); ++row) {
        const double value = payments.value(row, QStringLiteral("VRMOVIVEND")).toDouble();
        const QString kind = payments.value(row, QStringLiteral("IDTIPORECE")).toString().trimmed().toUpper();
        if (ReceiptKind::paidByBalance(kind))
            continue;
        const Variant nsu = payments.value(row, QStringLiteral("CDNSUHOSTTEF"));
        const bool card = ReceiptKind::isCard(kind) || (!nsu.isBlank() && !nsu.toString().trimmed().isEmpty());
        const QString paid = QStringLiteral("%1 (%2)").arg(meansName(payments, row), PtBr::FormatCurr(value));
        (paidInAnApp ? inTheApp : card ? cards : kind == ReceiptKind::Wallet ? wallet : handedBack) << paid;
    }
    QString text = QStringLiteral("A autoridade não respondeu e a NFC-e da venda ficou em contingência, sem autorização. "
                                  "A venda foi cancelada");
    if (!cards.isEmpty())
        text += QStringLiteral(" e o pagamento em %1 desfeito").arg(cards.join(QStringLiteral(", ")));
    if (!wallet.isEmpty())
        text += (refundAsked ? QStringLiteral("; o estorno do pagamento em %1 foi pedido à AME")
                             : QStringLiteral("; o estorno do pagamento em %1 será pedido à AME quando o cancelamento "
                                              "for gravado"))
                    .arg(wallet.join(QStringLiteral(", ")));
    if (!inTheApp.isEmpty())
        text += QStringLiteral("; o pagamento em %1 foi feito no aplicativo do cliente, fora do caixa")
                    .arg(inTheApp.join(QStringLiteral(", ")));
    if (!handedBack.isEmpty())
        text += QStringLiteral("; devolva ao cliente o pagamento em %1").arg(handedBack.join(QStringLiteral(", ")));
    return text + QStringLiteral(". A venda deverá ser realizada novamente.");
}

void emptyIfOpen(ClientDataSet &dataset)
{
    if (dataset.Active())
        dataset.EmptyDataSet();
}

} // namespace

void SettlementEnd::resetAfterSettlement(const std::optional<SoldSale> &sold)
{
    SaleState &state = m_context.state();
    SaleShell &shell = m_context.screen();
    const auto freeScreen = [&shell] {
        shell.LimpaCDS();
        shell.LimpaVariaveis();
        shell.ControleAcessoBotoes();
        shell.ApagaCdsVenda_CdsItensCancelados();
    };
    // The sale is stored: a failed ticket must not leave it on screen to be settled again.
    if (sold)
        StoredSaleEnd(m_context).complete(*sold, freeScreen);
    else
        freeScreen();
    // The points are told once the kitchen has its tickets and the till is free, never holding
    // them up; and before the next customer's badge sale opens over the message.
    if (sold && sold->points != 0)
        m_context.message(Lvm_msg::Format(m_context.Msg(QStringLiteral("PONTUACAO")), {PtBr::FloatToStr(sold->points)}),
                          Ravuvozozod::Information);
    shell.Atualiza_Display(m_context.Msg(QStringLiteral("CAIXA_LIVRE")), true);
    prepareNextConsumerSale();
    state.flags.boRecebendo = false;
}

bool SettlementEnd::paymentNotConfirmed(bool recordCancelled, const QString &couponNumber)
{
    SaleState &state = m_context.state();
    state.flags.boRecebendo = false;
    state.busy.boProcessando = true;
    emptyIfOpen(m_context.data().cdsMovCaixa);
    m_context.screen().Atualiza_Display(QString(), false);
    if (!recordCancelled)
        return false;
    // Half-built cancelled rows are never recorded; the sale stays on screen then.
    if (!m_context.settlement().PreencheVendCanc())
        return false;
    state.settlement.stRecebAux1 = cancellationTrace(couponNumber);
    const Parameters &params = state.params;
    // A record the host refuses has shown its failure; the payment screen has already given
    // the document up, so the till is freed all the same.
    if (params.boUTILIZAIMPFIS) {
        recordCancelledSale(couponNumber);
        logCouponCancelled(couponNumber);
        resetAfterSettlement();
        return true;
    }
    if (params.boSISTEMAQUBSAT) {
        // Nothing was stored before the payment, so there is no stored sale to mark: the sale
        // is recorded as cancelled instead of asking for the status change of an empty key.
        recordCancelledSale(couponNumber);
        resetAfterSettlement();
        bringFormToFront();
        return true;
    }
    return false;
}

void SettlementEnd::settlementAborted()
{
    m_context.state().flags.boRecebendo = false;
}

void SettlementEnd::endWithReset(RoadEnd::Kind kind, const QString &reason)
{
    m_end = RoadEnd{kind, std::nullopt, false, QString(), reason};
    // The sale leaves the screen unsold: the consumer's voucher its road made goes with it, never
    // to be taken for a later sale of the same consumer and value.
    SaleVoucher::discard(m_context);
    resetAfterSettlement(std::nullopt);
    m_context.state().flags.boRecebendo = false;
}

// The stored sale is recorded as cancelled (kept on the till when the base does not take the
// record), so it must not stay paid: the card is undone and the cashier knows to settle again.
// The cashier reads what became of the payments once it became so: after the card is undone and
// the sale recorded cancelled (which asks the wallet's refund).
void SettlementEnd::nfceContingency(const QString &saleKey, bool paidInAnApp)
{
    SaleState &s = m_context.state();
    const ClientDataSet &payments = m_context.data().cdsMovCaixa;
    const DataPacket paid = payments.Active() ? payments.Data() : DataPacket{};
    undoCardPayment();
    const bool recorded = !saleKey.isEmpty() && markStoredSaleCancelled(saleKey);
    const QString text = contingencyText(paid, paidInAnApp, recorded);
    Ravuvozozod::Mensagem(text, QString(), QStringLiteral("N"), QStringLiteral("N"), Ravuvozozod::Error, QString(),
                          s.params.stIDESQUEMA, 0);
    s.flags.boCupomAberto = false;
    endWithReset(RoadEnd::Kind::Reset, text);
}

void SettlementEnd::undoCardPayment()
{
    m_context.devices().FinalizaTransTef(TefFinishRequest{false});
}

QString SettlementEnd::walletRefundWaitsText() const
{
    const ClientDataSet &movCaixa = m_context.data().cdsMovCaixa;
    const DataPacket payments = movCaixa.Active() ? movCaixa.Data() : DataPacket();
    double wallet = 0;
    bool other = false;
    for (int row = 0; row < payments.rows.size(); ++row) {
        const QString kind = payments.value(row, QStringLiteral("IDTIPORECE")).toString().trimmed().toUpper();
        if (kind == ReceiptKind::Wallet)
            wallet += payments.value(row, QStringLiteral("VRMOVIVEND")).toDouble();
        else
            other = true;
    }
    if (wallet <= 0)
        return {};
    return (other ? QStringLiteral("O restante do pagamento foi desfeito. ") : QString())
        + QStringLiteral("O estorno do pagamento AME de %1 ainda não foi confirmado pela AME: fica pendente neste caixa e "
                         "o resultado é informado quando a AME responder; não faça o estorno por fora.")
              .arg(PtBr::FormatCurr(Money::RoundDec(wallet, 2)));
}

QString SettlementEnd::notStoredReason(const QString &nfceStatus) const
{
    // The authority's own words, with the document's number, go to the detail.
    return nfceStatus == nfceRefused ? QStringLiteral("A SEFAZ rejeitou a NFC-e da venda, que não foi gravada.")
                                     : QStringLiteral("Não foi possível gravar a venda no banco de dados.");
}

// ---- records of a cancelled sale ---------------------------------------------------------------

QString SettlementEnd::cancellationTrace(const QString &documentNumber) const
{
    const Parameters &params = m_context.state().params;
    return QStringLiteral("cdsvenda.data-cdsVendaCancelada.Data-")
        + QStringList{params.stCDCAIXA, params.stCDEMPRESA, documentNumber, params.stNRSERIEIMP}.join(QLatin1Char('-'));
}

CancelledSaleRecord SettlementEnd::cancelledSaleRecord(const QString &documentNumber) const
{
    const SaleState &state = m_context.state();
    const Parameters &params = state.params;
    const SaleDatasets &data = m_context.data();
    CancelledSaleRecord record;
    record.cdsVenda = data.cdsVenda.Data();
    record.cdsVendaCancelada = data.cdsVendaCancelada.Data();
    record.cdsMovCaixa = data.cdsMovCaixa.Active() ? data.cdsMovCaixa.Data() : DataPacket();
    record.cdCaixa = params.stCDCAIXA;
    record.cdEmpresa = params.stCDEMPRESA;
    record.documentNumber = documentNumber;
    record.nrSerieImp = params.stNRSERIEIMP;
    record.dsModeloEcfVe = params.stDSMODELOECFVE;
    record.dsMarcaEcfVe = params.stDSMARCAECFVE;
    record.ecfImp = params.stECFIMP;
    record.dtDataMovimento = state.startup.dtDATAMOVIMENTO;
    record.stRecebAux7 = state.startup.stRecebAux7;
    record.stRecebAux20 = state.startup.stRecebAux20;
    record.sistemaQubSat = params.boSISTEMAQUBSAT;
    return record;
}

bool SettlementEnd::recordCancelledSale(const QString &documentNumber)
{
    const SaleState &state = m_context.state();
    CancelledSaleRecord record = cancelledSaleRecord(documentNumber);
    // The settlement's NFC-e number was never used: its record files it for voiding.
    if (state.params.boSISTEMAQUBNFCE && !documentNumber.isEmpty() && documentNumber == state.settlement.stRecebAux9) {
        record.nfceNumberDrawn = true;
        record.cdSerieNfce = state.settlement.stRecebAux24;
        record.idTpAmbNfce = state.params.stIDAMBTRABNFCE;
    }
    return PendingRecords(m_context).sendCancelledSale(record, cancellationTrace(documentNumber));
}

bool SettlementEnd::markStoredSaleCancelled(const QString &savedSaleKey)
{
    SaleState &state = m_context.state();
    const Parameters &params = state.params;
    CancelledStatusChange change;
    change.saleKey = savedSaleKey;
    change.cdFilial = params.stCDFILIAL;
    change.cdCaixa = params.stCDCAIXA;
    change.dtMovimento = state.startup.dtDATAMOVIMENTO;
    change.stRetAcesso = state.access.stRetAcesso;
    change.kind = QStringLiteral("SAT");
    return PendingRecords(m_context).sendStoredSaleCancelled(
        change, QStringList{savedSaleKey, params.stCDFILIAL, params.stCDCAIXA}.join(QLatin1Char('-')));
}

void SettlementEnd::logCouponCancelled(const QString &couponNumber)
{
    logCouponCancelled(couponNumber, m_context.state().access.stRetAcesso);
}

void SettlementEnd::logCouponCancelled(const QString &couponNumber, const QString &authoriser)
{
    const HostResult logged = m_context.services().LogControleAcess(
        m_context.accessLog(QStringLiteral("CAN_CUP"), m_context.Msg(QStringLiteral("Mot_Can_Cup1")),
                            m_context.Msg(QStringLiteral("Mot_Can_Cup")) + QLatin1Char(' ') + couponNumber,
                            authoriser));
    if (!logged.ok)
        qWarning().noquote() << "LogControleAcess CAN_CUP:" << logged.failure;
}

// ---- seams and window ---------------------------------------------------------------------------

void SettlementEnd::prepareNextConsumerSale()
{
    m_context.screen().ChamaClick_BotaoVendaConsumidor(m_context.state().params.stIdTpTelaVe);
}

void SettlementEnd::relateSaleEmail()
{
    m_context.screen().relacionaEmailVenda();
}

void SettlementEnd::bringFormToFront()
{
    QDialog &form = m_context.form();
    form.raise();
    form.activateWindow();
}
