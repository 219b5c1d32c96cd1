// The settle button: the guards every settlement passes, the buyer, the consumer's name, the
// waiter and the sale rows, then the choice of road inside the outer block.
#include "settlebutton_p.h"

#include "buyer_p.h"
#include "completionroad_p.h"
#include "debitroad_p.h"
#include "personalcreditroad_p.h"
#include "ordinaryroad_p.h"
#include "pendingrecords_p.h"
#include "qrcodesale_p.h"
#include "settlement.h"
#include "settlementend_p.h"
#include "unsettledsave_p.h"

#include <order/orderentry.h>
#include <outside/consiste.h>
#include <outside/pkg_hrk00002.h>
#include <outside/ravuvozozod.h>
#include <runtime/abort.h>
#include <runtime/clientdataset.h>
#include <runtime/money.h>
#include <runtime/ptbr.h>
#include <sale/formnames.h>
#include <sale/codes.h>
#include <sale/salecontext.h>
#include <sale/saledatasets.h>
#include <sale/saleshell.h>
#include <sale/salestate.h>
#include <sale/scopeguard.h>
#include <sale/serverseams.h>

namespace {

QString parameterColumn(const ClientDataSet &parameters, const char *name)
{
    const Field field = parameters.FindField(QString::fromLatin1(name));
    return field.IsValid() ? field.AsString() : QString();
}

// Writes one text into a field of every receipt line, first to last.
void writeIntoEveryLine(ClientDataSet &items, const char *fieldName, const QString &value)
{
    const QString name = QString::fromLatin1(fieldName);
    if (!items.Active() || !items.HasField(name))
        return;
    items.First();
    while (!items.Eof()) {
        items.Edit();
        items.FieldByName(name).SetAsString(value);
        items.Post();
        items.Next();
    }
}

} // namespace

void SettleButton::run()
{
    SaleState &s = m_context.state();
    if (!biometricConfirmed())
        return;
    if (m_context.screen().VerificaImpressoraOk(true)) {
        s.flags.boRecebendo = false;
        return;
    }
    if (s.flags.boRecebendo)
        return; // a settlement is running: a second press does nothing
    if (qrCodeSaleSavedAgain())
        return;
    s.flags.boRecebendo = true;
    s.figures.boRecebAux1 = true;
    m_end = RoadEnd{};
    SaleBeforePress before(m_context);
    if (commonStart())
        roadsInOuterBlock();
    // A sale whose save went unanswered waits as that save sent it: nothing is put back.
    if (m_end.kind != RoadEnd::Kind::Sold && m_end.kind != RoadEnd::Kind::Reset
        && m_end.kind != RoadEnd::Kind::Unsettled)
        before.restore();
}

SaleBeforePress::SaleBeforePress(SaleContext &context)
    : m_context(context)
{
    const SaleState &s = context.state();
    m_pointsDiscountApplied = s.loyalty.pointsDiscountApplied;
    m_loyaltyDiscount = s.loyalty.doFidelidadeAux1;
    m_saleTotal = s.totals.doTotalVenda;
    m_pointsMarker = s.settlement.stRecebAux12;
    m_pointsCampaign = s.settlement.stRecebAux13;
    m_pointsUsed = s.settlement.stRecebAux14;
    const ClientDataSet &families = context.data().cdsFamiliaSaldo;
    m_familiesOpen = families.Active();
    if (m_familiesOpen)
        m_families = families.Data();
}

void SaleBeforePress::restore()
{
    SaleState &s = m_context.state();
    if (s.loyalty.pointsDiscountApplied == m_pointsDiscountApplied)
        return; // no discount was taken in this press: nothing to put back
    s.loyalty.pointsDiscountApplied = m_pointsDiscountApplied;
    s.loyalty.doFidelidadeAux1 = m_loyaltyDiscount;
    s.totals.doTotalVenda = m_saleTotal;
    s.settlement.stRecebAux12 = m_pointsMarker;
    s.settlement.stRecebAux13 = m_pointsCampaign;
    s.settlement.stRecebAux14 = m_pointsUsed;
    ClientDataSet &families = m_context.data().cdsFamiliaSaldo;
    if (m_familiesOpen)
        families.SetData(m_families);
    m_context.setCaption(FormName::lblVrTotal, PtBr::FormatFloat(QStringLiteral("#,##0.00"), m_saleTotal));
}

// Every stop of the common start clears boRecebendo; once a road takes the settlement over,
// the road clears it at its own end.
bool SettleButton::commonStart()
{
    bool roadTakesOver = false;
    const OnExit clearUnlessTaken([&] {
        if (!roadTakesOver)
            m_context.state().flags.boRecebendo = false;
    });
    if (!saleMaySettle() || !operatorMessageAccepted())
        return false;
    if (!m_context.screen().VerificaEstadoGaveta(m_context.state().params.stIDTIPOGAVETA))
        return false;
    if (!buyerIdentifiedWhenRequired() || !serverAnswers())
        return false;
    PendingRecords(m_context).write();
    const Field coupon = m_context.data().cdsItems.FindField(QStringLiteral("NRCUPOMFIS"));
    m_run.documentInHand = coupon.IsValid() ? coupon.AsString() : QString();
    askConsumerName();
    if (!waiterConfirmed())
        return false;
    roadTakesOver = true;
    return true;
}

// The outer block: the silent abort ends quietly, every other failure in the failure recovery.
void SettleButton::roadsInOuterBlock()
{
    try {
        clearPreviousDocumentValues();
        if (m_context.state().host.stModoVenda == SaleMode::Counter)
            combinedPromotions();
        if (m_context.settlement().saleAwaitsItsSave())
            saveUnsettledAgain();
        else
            chooseRoad();
    } catch (const EAbort &) {
        SettlementEnd(m_context, m_end).settlementAborted();
    } catch (const Consiste::EResultServ &error) {
        FailureRecovery(m_context, m_end).settlementFailed(error.text(), error.failure().failureKind());
    } catch (const std::exception &error) {
        FailureRecovery(m_context, m_end).settlementFailed(QString::fromUtf8(error.what()));
    }
}

// The badge consumer asked for a biometric confirmation: the host's reading must name the
// sale's consumer.
bool SettleButton::biometricConfirmed()
{
    SaleState &s = m_context.state();
    if (!isYes(s.consumer.stRecebAux4))
        return true;
    const BiometricAnswer answer = m_context.services().CriaConfirmaBio(BiometricRequest{s.host.stCdClienteVenda});
    if (answer.cdConsumidor == s.consumer.stCDCONSUMIDOR)
        return true;
    s.flags.boRecebendo = false;
    m_context.message(m_context.Msg(QStringLiteral("CONFBIO_NAO")), Ravuvozozod::Error);
    return false;
}

bool SettleButton::saleMaySettle()
{
    SaleState &s = m_context.state();
    if (s.screen.boConsultaPreco) {
        m_context.message(m_context.Msg(QStringLiteral("Prod_Preco")), Ravuvozozod::Error);
        return false;
    }
    const ClientDataSet &items = m_context.data().cdsItems;
    return items.Active() && !items.IsEmpty(); // an empty receipt settles nothing, silently
}

// The store's message to the operator; after a refusal the next press skips it once.
bool SettleButton::operatorMessageAccepted()
{
    SaleState &s = m_context.state();
    const ClientDataSet &parameters = m_context.data().cdsParametrosQub;
    if (isYes(parameterColumn(parameters, "IDEXIBEMENSOP")) && !s.busy.boProcessando) {
        const bool accepted = Ravuvozozod::Mensagem(parameterColumn(parameters, "DSMENSOPERLOJA"), QString(),
                                                    QStringLiteral("N"), QStringLiteral("S"), Ravuvozozod::Information,
                                                    QString(), s.params.stIDESQUEMA, 0);
        if (!accepted) {
            s.busy.boProcessando = true;
            return false;
        }
        return true;
    }
    s.busy.boProcessando = false;
    return true;
}

bool SettleButton::buyerRuleApplies() const
{
    const SaleState &s = m_context.state();
    const Parameters &p = s.params;
    return isNo(p.stIDUTLINTFACELE) && !isYes(p.stIDUTLNFSVENCONS)
        && (p.boSISTEMAQUBNFCE || p.boSISTEMAQUBSAT) && p.stIDCOLETOR != QLatin1String("C")
        && s.host.stModoVenda == SaleMode::Counter && p.doVROBRIGCPFNOTA != 0
        && !(s.totals.doTotalVenda < p.doVROBRIGCPFNOTA);
}

// Above the configured total the electronic document must name its buyer: the operator is
// told, the buyer dialog opens, its data goes onto every line, and the settlement stops so
// that the next press finds the data present.
bool SettleButton::buyerIdentifiedWhenRequired()
{
    SaleState &s = m_context.state();
    const FiscalTexts &buyer = s.fiscal;
    if (!buyerRuleApplies()
        || (!buyer.stCpfCnpjNota.isEmpty() && !buyer.stNomeNota.isEmpty() && !buyer.stEnderecoNota.isEmpty()))
        return true;
    Ravuvozozod::Mensagem(m_context.Msg(QStringLiteral("VlrLimSemCPF")), QString(), QStringLiteral("N"),
                          QStringLiteral("N"), Ravuvozozod::Warning, QString(), s.params.stIDESQUEMA, 0);
    s.flags.boRecebendo = false;
    BuyerIdentification(m_context).run();
    ClientDataSet &items = m_context.data().cdsItems;
    writeIntoEveryLine(items, "NRINSCRCONS", s.fiscal.stCpfCnpjNota);
    writeIntoEveryLine(items, "NMCONSVEND", s.fiscal.stNomeNota);
    writeIntoEveryLine(items, "DSENDEVENDA", s.fiscal.stEnderecoNota);
    return false;
}

// The first server call of the settlement: a base that does not answer stops it here with one
// clear message, before the waiter, the sale rows or the payment screen ask it one by one. The
// data module's session, once open, answers for the base without a connect of the probe's own
// at each Receber (its round trips on a base across a network): the press's first call on it is
// held within the press's bound, and a base found silent or gone then fails the press's later
// calls at once, told in one message.
bool SettleButton::serverAnswers()
{
    if (m_context.server().access.sessionOpen())
        return true;
    const Variant failure = m_context.server().access.serverProbe();
    if (!failure.isFailure())
        return true;
    refuseBeforePayment(m_context, m_end, failure);
    return false;
}

void SettleButton::askConsumerName()
{
    SaleState &s = m_context.state();
    if (!isYes(s.params.stIDSOLDIGCONS) || !s.fiscal.stNomeNota.isEmpty())
        return;
    s.results.vaRetorno = Variant::array(10);
    AdditionalDataRequest request;
    request.askConsumerName = s.params.stIDSOLDIGCONS;
    request.idEsquema = s.params.stIDESQUEMA;
    request.askNameAddress = s.params.stIDINFNOMEEND;
    request.valueCount = 8;
    const AdditionalDataAnswer answer = m_context.services().CriaInfAdicional(request);
    s.results.vaRetorno = answer.toArray();
    s.fiscal.stNomeNota = answer.name;
    if (!s.fiscal.stNomeNota.isEmpty() && !m_context.data().cdsItems.IsEmpty())
        writeIntoEveryLine(m_context.data().cdsItems, "NMCONSVEND", s.fiscal.stNomeNota);
}

// The waiter of the sale, typed until a known waiter is named (IDINFVENBAL "S"), else the
// operator's own; then the sale rows are rebuilt.
bool SettleButton::waiterConfirmed()
{
    SaleState &s = m_context.state();
    OrderEntry &order = m_context.order();
    if (!isYes(s.params.stIDINFVENBAL)) {
        s.host.stCDVENDEDOR = s.rights.stCdVendedorOperador;
        // An operator with no waiter of its own is not looked up: the padded empty code would
        // only tell the cashier at every sale that waiter "0000" does not exist.
        if (!s.host.stCDVENDEDOR.trimmed().isEmpty())
            order.ValidaGarcom(m_run.waiterName, Consiste::Ajusta(s.host.stCDVENDEDOR, 4), QString());
        order.PreencheVenda(m_run.saleTotal);
        return true;
    }
    do {
        KeypadRequest request;
        request.value = s.host.stCDVENDEDOR;
        request.title = m_context.Msg(QStringLiteral("INF_COD_GAR"));
        request.prompt = m_context.Msg(QStringLiteral("COD_GAR"));
        request.emptyMessage = m_context.Msg(QStringLiteral("GAR_N_INF"));
        request.maxLength = 12;
        request.lastFlag = 1;
        const KeypadAnswer typed = m_context.services().TecladoNumerico(request);
        if (!typed.confirmed) {
            s.host.stCDVENDEDOR.clear();
            return false;
        }
        s.host.stCDVENDEDOR = typed.value;
        if (!order.ValidaGarcom(m_run.waiterName, s.host.stCDVENDEDOR, QStringLiteral("1"))) {
            s.host.stCDVENDEDOR.clear();
            return false;
        }
        order.PreencheVenda(m_run.saleTotal);
    } while (m_run.waiterName.isEmpty());
    return true;
}

// A settlement that takes no number of its own must not carry the last one's: the sale
// number, the NFC-e series and emission date and the approximate taxes would otherwise go
// into this sale's header, tickets and cancellation record. Nor may it carry the "document
// issued" mark of an earlier press of this sale whose payment screen was left unpaid: only the
// badge's debit set-up marks a whole sale so (a receipt kind sold by hand takes no number).
void SettleButton::clearPreviousDocumentValues()
{
    SaleState &s = m_context.state();
    SettlementTexts &texts = s.settlement;
    texts.stConfRecebimento = texts.receiptKindSoldByHand ? QStringLiteral("S") : QString();
    texts.stRecebAux9.clear();
    texts.stRecebAux19.clear();
    texts.stRecebAux21.clear();
    texts.stRecebAux22.clear();
    texts.stRecebAux24.clear();
    s.totals.doVrImpostoAprox = 0;
    // The electronic document of the last sale (CF-e number, SAT serial, key, QR text, NFC-e
    // status) must not be printed or stored with this one.
    texts.stRecebAux3.clear();
    texts.stRecebAux16.clear();
    texts.stRecebAux17.clear();
    texts.stRecebAux18.clear();
    texts.stRecebAux23.clear();
}

void SettleButton::chooseRoad()
{
    const SaleFlags &flags = m_context.state().flags;
    if (flags.boCreditoPessoal)
        personalCreditRoad();
    else if (flags.boVendaDebito)
        consumerDebitRoad();
    else
        sharedExchangeAndOrdinaryStart();
}

// A sale whose last save went unanswered takes no payment and no number again: the road that
// saved it saves it again with what that save had.
void SettleButton::saveUnsettledAgain()
{
    using Road = Settlement::ClosingRoad;
    switch (const Road road = UnsettledSaveKeeper(m_context, m_end).restore(m_run)) {
    case Road::DebitFull:
    case Road::DebitComplement:
        ConsumerDebitRoad(m_context, m_end, m_run).saveAgain(road);
        return;
    case Road::PersonalCreditFull:
    case Road::PersonalCreditComplement:
        PersonalCreditRoad(m_context, m_end, m_run).saveAgain(road);
        return;
    case Road::ExchangeFull:
        exchangeSaved();
        return;
    case Road::Completion:
        CompletionRoad(m_context, m_end).saveAgain(m_run.documentInHand, m_run.paymentText11);
        return;
    case Road::Ordinary:
        OrdinaryRoad(m_context, m_end, m_run).saveAgain();
        exchangeRestSettled(); // the ordinary road also takes the rest of an exchange's sale
        return;
    case Road::QrCode: // saved again before the press's own steps
        return;
    }
}

// A sale read from a QR code took none of the press's steps (buyer, waiter, sale rows, payment),
// so none is asked again: once the base answers, the reading's own save is made again.
bool SettleButton::qrCodeSaleSavedAgain()
{
    const UnsettledSave &kept = settlementSaleOf(m_context.state()).unsettled;
    if (!kept.pending() || kept.road != Settlement::ClosingRoad::QrCode)
        return false;
    m_end = RoadEnd{};
    if (serverAnswers())
        QrCodeSale(m_context, m_end).saveAgain();
    return true;
}

// The block the exchange and the ordinary sale share: an exchange credit larger than the sale
// refuses it first; then, with a fiscal printer, the pager number is drawn before the payment
// screen, for either road.
void SettleButton::sharedExchangeAndOrdinaryStart()
{
    SaleState &s = m_context.state();
    if (s.exchange.boTrocaMercadoria
        && Money::RoundDec(s.exchange.doRecebAux1 - Money::Trunc2(s.totals.doTotalVenda), 2) > 0) {
        const QString text = m_context.Msg(QStringLiteral("Valor_Saldo"));
        m_context.message(text, Ravuvozozod::Information);
        s.flags.boRecebendo = false;
        m_end = RoadEnd{RoadEnd::Kind::Refused, std::nullopt, false, QString(), text};
        return;
    }
    if (s.settlement.stSenhaPedido.isEmpty() && s.params.boUTILIZAIMPFIS)
        s.settlement.stSenhaPedido = m_context.settlement().GeraSenhaCupom(s.params.stIDSENHACUP, s.params.inNRMINSENHAAL);
    if (s.exchange.boTrocaMercadoria) {
        exchangeRoad();
        return;
    }
    OrdinaryRoad(m_context, m_end, m_run).run();
}

void refuseBeforePayment(SaleContext &context, RoadEnd &end, const Variant &failure, const QString &method)
{
    SaleState &s = context.state();
    const bool connection = method.isEmpty() || failure.isBaseFailure();
    const QString text = connection ? context.Msg(QStringLiteral("FALHA_CONEXAO_SRV"))
                                    : QStringLiteral("O servidor não respondeu à consulta %1. A venda continua na tela "
                                                     "para novo recebimento.")
                                          .arg(method);
    context.tellFailure(text, failure);
    s.flags.boRecebendo = false;
    end = RoadEnd{RoadEnd::Kind::Refused, std::nullopt, false, QString(), text};
}
