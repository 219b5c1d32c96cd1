// The ordinary sale road: loyalty marks, the payment screen, the pager and the document
// number. The save and what follows it are in ordinaryroad_save.cpp.
#include "ordinaryroad_p.h"

#include <QHash>

#include "paymentscreen_p.h"
#include "personalcreditroad_p.h"
#include "settlement.h"

#include <outside/pkg_hrk00001.h>
#include <outside/pkg_hrk00002.h>
#include <outside/ravuvozozod.h>
#include <runtime/clientdataset.h>
#include <runtime/messages.h>
#include <runtime/ptbr.h>
#include <sale/salecontext.h>
#include <sale/saledatasets.h>
#include <sale/salestate.h>

#include <QHash>

#include <QDebug>
#include <QDialog>
#include <sale/codes.h>
#include <sale/serverseams.h>

void OrdinaryRoad::run()
{
    const Variant lookupFailure = markLoyaltyProducts();
    if (lookupFailure.isFailure()) {
        refuseBeforePayment(m_context, m_end, lookupFailure, QStringLiteral("getProdPromoFidelidade"));
        return;
    }
    if (!loyaltyConsumerPresent())
        return;
    applyManualSaleReceipt();
    if (!takePayment())
        return;
    drawPagerIfMissing();
    if (!takeDocumentNumber())
        return;
    writeOrderNumber();
    // Paid by now: a lookup that fails here only leaves the loyalty marks as they were.
    const Variant lateFailure = markLoyaltyProducts();
    if (lateFailure.isFailure())
        qWarning().noquote() << "getProdPromoFidelidade after the payment:" << lateFailure.failureText();
    const SaveOutcome outcome = saveAndIssue();
    if (outcome.goesOn)
        finishSoldSale(outcome);
}

// A loyalty sale outside the counter needs its consumer.
bool OrdinaryRoad::loyaltyConsumerPresent()
{
    SaleState &s = m_context.state();
    if (!s.host.stCdConsumidorVenda.isEmpty() || !s.loyalty.boFidelidade || s.host.stModoVenda == SaleMode::Counter)
        return true;
    const QString text = m_context.Msg(QStringLiteral("CONS_N_INF"));
    m_context.message(text, Ravuvozozod::Error);
    s.flags.boRecebendo = false;
    m_end = RoadEnd{RoadEnd::Kind::Refused, std::nullopt, false, QString(), text};
    return false;
}

// Products of the sale that belong to a loyalty campaign mark the sale for the posting.
Variant OrdinaryRoad::markLoyaltyProducts()
{
    SaleState &s = m_context.state();
    ClientDataSet &venda = m_context.data().cdsVenda;
    if (!venda.Active())
        return {};
    if (const Variant failure = askLoyaltyCampaigns(); failure.isFailure())
        return failure;
    ClientDataSet campaign(QStringLiteral("cdsProdPromoFidelidade"));
    const Field product = venda.FieldByName(QStringLiteral("CDPRODUTO"));
    for (venda.First(); !venda.Eof(); venda.Next()) {
        const Variant packet = m_loyaltyAnswers.value(product.AsString());
        if (!packet.isPacket() || !campaign.SetData(packet.packet()) || campaign.IsEmpty())
            continue;
        s.loyalty.boFidelidade = true;
        s.loyalty.stNRSEQPRODCAMP = campaign.FieldByName(QStringLiteral("NRSEQPRODCAMP")).AsString();
    }
    return {};
}

namespace {

// The rows of `campaigns` of one product: what the product's own lookup answers.
DataPacket productRows(const DataPacket &campaigns, const QString &code)
{
    DataPacket own;
    own.fields = campaigns.fields;
    const int column = campaigns.fieldIndex(QStringLiteral("CDPRODUTO"));
    for (int row = 0; row < campaigns.rows.size(); ++row) {
        if (campaigns.cell(row, column).toString() == code)
            own.rows.append(campaigns.rows.at(row));
    }
    return own;
}

} // namespace

// The campaigns of every product of the sale this press has not read yet, in one read: a sale
// repeats its products, and a product's campaigns are the same on each of its lines. Empty, or
// the failure (nothing kept).
Variant OrdinaryRoad::askLoyaltyCampaigns()
{
    ClientDataSet &venda = m_context.data().cdsVenda;
    QStringList codes;
    const Field product = venda.FieldByName(QStringLiteral("CDPRODUTO"));
    for (venda.First(); !venda.Eof(); venda.Next()) {
        if (!m_loyaltyAnswers.contains(product.AsString()) && !codes.contains(product.AsString()))
            codes << product.AsString();
    }
    if (codes.isEmpty())
        return {};
    const Variant answer =
        m_context.server().loyalty.getProdPromoFidelidadeLista(m_context.state().params.stCDFILIAL, codes);
    Variant campaigns;
    if (!m_context.checkAnswer(answer, QStringLiteral("getProdPromoFidelidade"), QString(), campaigns,
                               SaleContext::Failure::Quiet))
        return campaigns;
    for (const QString &code : codes)
        m_loyaltyAnswers.insert(code, campaigns.isPacket() ? Variant(productRows(campaigns.packet(), code)) : campaigns);
    return {};
}

// A receipt type that allows a manual sale needs no number from the till.
void OrdinaryRoad::applyManualSaleReceipt()
{
    const Field manual = m_context.data().cdsConfTipoRece.FindField(QStringLiteral("IDHABVENDAMAN"));
    if (manual.IsValid() && isYes(manual.AsString()))
        m_context.state().settlement.stConfRecebimento = QStringLiteral("S");
}

bool OrdinaryRoad::takePayment()
{
    SaleState &s = m_context.state();
    m_context.form().repaint();
    s.flags.boBalcaoAux1 = false;
    PaymentScreen screen(m_context);
    PaymentDatasets datasets = screen.paymentDatasets();
    const PaymentAnswer answer =
        m_context.services().Recebimento(screen.paymentRequest(m_run.documentInHand, m_run.waiterName), datasets);
    // The screen's by-reference values are kept whatever it answered.
    screen.keepPaymentOutputs(answer);
    m_run.documentInHand = answer.documentNumber;
    m_run.paymentText11 = answer.text11;
    const Variant result = answer.failure.isEmpty() ? Variant(answer.paid) : Variant::failure(answer.failure);
    if (m_context.checkedValue(result, QStringLiteral("Recebimento"), QString()).toBool())
        return true;
    m_end = RoadEnd{RoadEnd::Kind::Unpaid, std::nullopt, answer.recordAsCancelled, answer.documentNumber, {}};
    settlementEnd().paymentNotConfirmed(answer.recordAsCancelled, answer.documentNumber);
    return false;
}

void OrdinaryRoad::drawPagerIfMissing()
{
    SaleState &s = m_context.state();
    if (s.settlement.stSenhaPedido.isEmpty())
        s.settlement.stSenhaPedido = m_context.settlement().GeraSenhaCupom(s.params.stIDSENHACUP, s.params.inNRMINSENHAAL);
}

// The sale's own number, taken after the payment and never handed back: a reserved number, a
// Colombian range number, an NFC-e number or a non-fiscal number. Not taken with a fiscal
// printer, with the electronic interface, or when the payment screen issued the document.
// False, after the operator was told and the payment undone, when no number could be had.
bool OrdinaryRoad::takeDocumentNumber()
{
    SaleState &s = m_context.state();
    if (s.params.boUTILIZAIMPFIS || !isNo(s.params.stIDUTLINTFACELE)
        || isYes(s.settlement.stConfRecebimento))
        return true;
    const QString wallet = settlementEnd().walletRefundWaitsText();
    const QString noNumberText = QStringLiteral("Não foi possível obter o número do documento da venda. ")
        + (wallet.isEmpty() ? QStringLiteral("O pagamento foi desfeito e a venda continua na tela para novo recebimento.")
                            : wallet + QStringLiteral(" A venda continua na tela para novo recebimento."));
    const NumberRefusal refused = takeOwnRoadNumber(m_context, m_run.documentInHand, noNumberText);
    if (refused.isEmpty())
        return true;
    stopAfterPayment(refused.text, refused.failure);
    return false;
}

void OrdinaryRoad::writeOrderNumber()
{
    ClientDataSet &venda = m_context.data().cdsVenda;
    if (!venda.Active() || !venda.HasField(QStringLiteral("NRORDEMVND")))
        return;
    const QString number = m_context.state().settlement.stNrOrdemVnd;
    for (venda.First(); !venda.Eof(); venda.Next()) {
        venda.Edit();
        venda.FieldByName(QStringLiteral("NRORDEMVND")).SetAsString(number);
        venda.Post();
    }
}

// A stop after the payment screen and before anything was stored: the operator is told (with
// the failure that stopped it, if any), the card transaction undone, the payments dropped, and
// the sale stays on the screen to be settled again.
void OrdinaryRoad::stopAfterPayment(const QString &reason, const Variant &failure)
{
    m_context.tellFailure(reason, failure);
    settlementEnd().undoCardPayment();
    ClientDataSet &payments = m_context.data().cdsMovCaixa;
    if (payments.Active())
        payments.EmptyDataSet();
    m_context.state().flags.boRecebendo = false;
    m_end = RoadEnd{RoadEnd::Kind::Failed, std::nullopt, false, QString(), reason};
}
