// The document of a sale that settles without the payment screen: the approximate taxes, the
// fiscal printer's close or print, and the number the till takes.
#include "personalcreditroad_p.h"

#include <runtime/messages.h>
#include <outside/pkg_hrk00001.h>
#include <outside/pkg_hrk00002.h>
#include <runtime/clientdataset.h>
#include <runtime/money.h>
#include <runtime/ptbr.h>
#include <sale/codes.h>
#include <sale/salecontext.h>
#include <sale/saledatasets.h>
#include <sale/salestate.h>
#include <sale/serverseams.h>

#include <QDebug>

namespace {

// The refusal text used whenever a caller passes no text of its own; both number takers fall back
// to it, so a sale that gets no number stays on the screen with this message.
const QString noNumber = QStringLiteral("Não foi possível obter o número do documento da venda. "
                                        "A venda continua na tela para novo recebimento.");

// Tax texts may use a point as the decimal mark, while PtBr::StrToFloat reads the comma form, so
// the point is swapped first: "1.25" becomes "1,25" and reads as 1.25.
double taxNumber(const QString &text)
{
    return PtBr::StrToFloat(QString(text).replace(QLatin1Char('.'), QLatin1Char(',')));
}

// For the printer models that print the sale themselves. The outcome's document number is the
// printer's answer text, and closeAnswer is never set on this path.
FiscalCloseOutcome printSale(SaleContext &context, const OwnRoadClose &close)
{
    SaleState &s = context.state();
    const Parameters &p = s.params;
    SaleDatasets &d = context.data();
    // An open, empty dataset stands in for the balance datasets whenever the close carries no
    // balances, so the print request always gets every dataset it expects.
    ClientDataSet none;
    none.CreateDataSet();
    SalePrintRequest request;
    request.stTotCv = p.stSTTOTCV;
    request.cdFilial = p.stCDFILIAL;
    request.cdCaixa = p.stCDCAIXA;
    request.md5ArquivoTxt = s.startup.stMD5ARQUIVOTXT;
    request.idEsquema = p.stIDESQUEMA;
    request.pager = s.settlement.stSenhaPedido;
    request.road = close.road;
    request.nmConsumidor = s.consumer.stNmConsumidor;
    request.dsObsCupFis = p.stDSOBSCUPFIS;
    request.cdPortaImpFis = p.stCDPORTAIMPFIS;
    request.idTipoImpFis = p.inIDTIPOIMPFIS;
    // With balances, the balance and total go as 0 and the three balance datasets carry the
    // figures. Without them, the consumer's balance and the sale total go as values.
    request.balance = close.withBalances ? Variant(0) : Variant(s.figures.doSaldoCons);
    request.total = close.withBalances ? Variant(0) : Variant(close.saleTotal);
    request.idImpSaldoCupom = p.stIDIMPSALDOCUPOM;
    SalePrintDatasets datasets{d.cdsVenda,
                               d.cdsMovCaixa,
                               d.cdsConfTipoRece,
                               d.cdsAliqImpFis,
                               close.withBalances ? d.cdsConsultaSaldo : none,
                               close.withBalances ? d.cdsFamiliaSaldo : none,
                               close.withBalances ? d.cdsEmprestimoFam : none};
    const TextAnswer printed = context.devices().ImpressaoVenda(request, datasets);
    FiscalCloseOutcome outcome;
    // A call that answered but whose text is "Erro" is a failure too; its failure text is then
    // "Erro" itself, not the device's failure.
    if (!printed.ok || printed.text == QLatin1String("Erro")) {
        outcome.failure = printed.ok ? QStringLiteral("Erro") : printed.failure;
        return outcome;
    }
    outcome.done = true;
    outcome.documentNumber = printed.text;
    return outcome;
}

// Builds the FechaCupom request from the parameters, the sale state and the current datasets. Each
// dataset is taken as its data at this moment, so a later change to the datasets is not seen by
// the close.
FiscalCloseRequest closeRequest(SaleContext &context, const OwnRoadClose &close, const QString &tax1)
{
    SaleState &s = context.state();
    const Parameters &p = s.params;
    SaleDatasets &d = context.data();
    FiscalCloseRequest r;
    r.stTotCv = p.stSTTOTCV;
    r.md5ArquivoTxt = s.startup.stMD5ARQUIVOTXT;
    r.idEsquema = p.stIDESQUEMA;
    r.idTipoImpFis = p.inIDTIPOIMPFIS;
    r.discount = close.discount;
    r.idUtilTef = p.stIDUTILTEF;
    r.dsObsCupFis = p.stDSOBSCUPFIS;
    r.payments = d.cdsMovCaixa.Data();
    r.cdsConfTipoRece = d.cdsConfTipoRece.Data();
    r.cdCliente = s.host.stCdClienteVenda;
    r.consumerText = s.consumer.stRecebAux10;
    r.nrCracha = s.consumer.stNrCracha;
    r.nmConsumidor = s.consumer.stNmConsumidor;
    r.cdOperador = s.rights.stCDOPERADOR;
    r.nmOperador = s.rights.stNMOPERADOR;
    r.idImpBarrCup = p.stIDIMPBARRCUP;
    r.nmPadBarrCup = p.stNMPADBARRCUP;
    r.idImpSaldoCupom = p.stIDIMPSALDOCUPOM;
    r.stRecebAux5 = s.fiscal.stRecebAux5;
    r.pager = s.settlement.stSenhaPedido;
    r.cdsConsultaSaldo = d.cdsConsultaSaldo.Data();
    r.cdsFamiliaSaldo = d.cdsFamiliaSaldo.Data();
    r.cdsEmprestimoFam = Variant(d.cdsEmprestimoFam.Data());
    r.stIdTpTelaVe = p.stIdTpTelaVe;
    r.road = close.road;
    r.doSaldoCons = s.figures.doSaldoCons;
    r.total = close.saleTotal;
    r.dsMensCpfCup = p.stDSMENSCPFCUP;
    r.idImprCupTefRed = p.stIDIMPRCUPTEFRED;
    r.ecfImp = p.stECFIMP;
    r.sgEstadoFili = p.stSGESTADOFILI;
    // Only a debit close fills the limit, subsidy and month-spending fields; otherwise they keep
    // the request's defaults.
    if (close.debit) {
        r.idParImprLimVdc = close.debit->limitPrinting;
        r.stVrMaxDebCons = close.debit->maximumDebit;
        r.stVrMeSubCons = close.debit->monthlySubsidy;
        r.cdsVrSaldConsumi = close.debit->monthFigures;
        r.periodSpending = close.debit->periodSpending;
    }
    // When firstTaxText is set, tax1 repeats the tax0 text (stRecebAux21); otherwise it is the
    // tax1 that estimateTaxes answered for this close.
    r.tax1 = taxNumber(close.firstTaxText ? s.settlement.stRecebAux21 : tax1);
    r.tax0 = taxNumber(s.settlement.stRecebAux21);
    r.tax2 = taxNumber(s.settlement.stRecebAux22);
    r.limitText = close.limitText;
    r.value60 = Variant::null();
    // With IDUTILFID4ALL set to yes, the loyalty cashback is doCashbackAux1; otherwise it is
    // doCashbackUDSAux1.
    r.cashback = isYes(p.stIDUTILFID4ALL) ? s.loyalty.doCashbackAux1 : s.loyalty.doCashbackUDSAux1;
    return r;
}

} // namespace

bool printsSaleItself(int model)
{
    // Only models 16, 21 and 30 go through printSale; every other model is closed with FechaCupom.
    return model == 16 || model == 21 || model == 30;
}

// A call that did not answer leaves no tax texts: those of an earlier attempt must not stand
// for this sale.
QString estimateTaxes(SaleContext &context)
{
    // The approximate tax total is rebuilt from the two kept texts, rounded to 2 places. For
    // example, "1.25" and "0.40" give 1.65. After a failed call both texts are empty.
    SaleState &s = context.state();
    const TaxEstimateAnswer taxes = context.services().CalculoIcmsDFederal(TaxEstimateRequest{}, context.data().cdsVenda);
    s.settlement.stRecebAux21 = taxes.ok ? taxes.tax0 : QString();
    s.settlement.stRecebAux22 = taxes.ok ? taxes.tax2 : QString();
    s.totals.doVrImpostoAprox =
        Money::RoundDec(taxNumber(s.settlement.stRecebAux21) + taxNumber(s.settlement.stRecebAux22), 2);
    return taxes.ok ? taxes.tax1 : QString();
}

// Both paths need the sale's rows and payments already in the datasets. The FechaCupom path first
// resets the ten-slot result array and estimates the taxes, so the close sees fresh tax texts.
FiscalCloseOutcome closeOnFiscalPrinter(SaleContext &context, const OwnRoadClose &close)
{
    SaleState &s = context.state();
    const Parameters &p = s.params;
    if (printsSaleItself(p.inIDTIPOIMPFIS))
        return printSale(context, close);
    s.results.vaRetorno = Variant::array(10);
    const QString tax1 = estimateTaxes(context);
    s.flags.boBalcaoAux1 = false;
    const FiscalCloseAnswer closed = context.devices().FechaCupom(closeRequest(context, close, tax1));
    // The grand total follows every close attempt, closed or not.
    GrandTotalRequest totals;
    totals.cdFilial = p.stCDFILIAL;
    totals.cdCaixa = p.stCDCAIXA;
    totals.nrSerieImp = p.stNRSERIEIMP;
    totals.idEsquema = p.stIDESQUEMA;
    totals.fillers = close.grandTotalFillers;
    // A failed grand-total update is only logged; the outcome follows the close alone.
    const HostResult updated = context.devices().Atu_TotGeral(totals);
    if (!updated.ok)
        qWarning().noquote() << "Atu_TotGeral:" << updated.failure;
    FiscalCloseOutcome outcome;
    outcome.done = closed.ok;
    outcome.closeAnswer = closed.closeAnswer;
    outcome.failure = closed.failure;
    return outcome;
}

// With a fiscal printer, or when IDUTLINTFACELE is not "no", nothing is taken here and an empty
// refusal is answered. Otherwise a reserved or range number comes first, and the electronic or
// plain counter is used only when neither applies.
NumberRefusal takeOwnRoadNumber(SaleContext &context, QString &documentInHand, const QString &noNumberText)
{
    const Parameters &p = context.state().params;
    if (p.boUTILIZAIMPFIS || !isNo(p.stIDUTLINTFACELE))
        return {};
    if (const std::optional<NumberRefusal> taken = takeReservedOrRangeNumber(context, documentInHand, noNumberText))
        return *taken;
    return takeElectronicOrPlainNumber(context, documentInHand, noNumberText);
}

namespace {

// The number a counter function answered, through the result checker; empty when none came,
// with `failed` then holding the failure, if the call failed.
QString numberOf(SaleContext &context, const Variant &answer, const QString &method, Variant &failed)
{
    // The failure is kept only when the call itself failed, so a refusal can show it in its
    // detail. An empty answer with no failure leaves `failed` empty.
    failed = answer.isFailure() ? answer : Variant();
    return context.checkedValue(answer, method, QString()).toString();
}

} // namespace

std::optional<NumberRefusal> takeReservedOrRangeNumber(SaleContext &context, QString &documentInHand,
                                                       const QString &noNumberText)
{
    SaleState &s = context.state();
    const Parameters &p = s.params;
    SettlementTexts &t = s.settlement;
    QString &reserved = s.till.stNrCupomReservado;
    // A reserved number is used once: it becomes the sale's number and the document in hand, then
    // is cleared so that the next sale cannot take it again.
    if (!reserved.isEmpty()) {
        t.stRecebAux9 = reserved;
        documentInHand = reserved;
        reserved.clear();
        return NumberRefusal{};
    }
    // Only the integration code "01" asks the range counter. Any other code answers nullopt, which
    // sends the caller on to the electronic or plain number.
    if (p.stIDPAISINTEGRA != QLatin1String("01"))
        return std::nullopt;
    Variant failed;
    const QString number = numberOf(context,
                                    context.server().counters.getPrxVendaColombia(p.stCDFILIAL, p.stCDCAIXA,
                                                                                  p.stCDPREFINTGCOL, p.stNRCUPINIINTGCOL,
                                                                                  p.stNRCUPFININTGCOL),
                                    QStringLiteral("getPrxVendaColombia"), failed);
    // A used-up range refuses the sale rather than saving it under "CUPINV".
    if (number == QLatin1String("CUPINV"))
        return NumberRefusal{Lvm_msg::Format(context.Msg(QStringLiteral("Cup_inv")), {p.stNRCUPINIINTGCOL, p.stNRCUPFININTGCOL}),
                             Variant()};
    // No number and not "CUPINV": the refusal uses the caller's text, or the default one, and
    // carries the counter's failure if there was one.
    if (number.isEmpty())
        return NumberRefusal{noNumberText.isEmpty() ? noNumber : noNumberText, failed};
    t.stRecebAux9 = number;
    return NumberRefusal{};
}

NumberRefusal takeElectronicOrPlainNumber(SaleContext &context, QString &documentInHand, const QString &noNumberText)
{
    SaleState &s = context.state();
    const Parameters &p = s.params;
    SettlementTexts &t = s.settlement;
    const QString text = noNumberText.isEmpty() ? noNumber : noNumberText;
    // Called for its side effects only, refreshing the tax texts and the approximate tax total
    // before the number is taken; its tax1 answer is not used here.
    estimateTaxes(context);
    Variant failed;
    // Without an NFC-e system, one counter call gives the number. With one, the series is asked
    // first and passed to setNumeroNFCe, and the emission date is then read.
    if (!p.boSISTEMAQUBNFCE) {
        t.stRecebAux9 = numberOf(context, context.server().counters.setNrVendaNFisc(p.stCDFILIAL, p.stCDCAIXA, QString()),
                                 QStringLiteral("setNrVendaNFisc"), failed);
        return t.stRecebAux9.isEmpty() ? NumberRefusal{text, failed} : NumberRefusal{};
    }
    const TextAnswer series = context.services().getNumeroSerieNFCe(NfceSeriesRequest{p.stCDFILIAL, p.stCDCAIXA});
    // A failed series or emission-date call leaves its text empty rather than keeping the value
    // from an earlier sale.
    t.stRecebAux24 = series.ok ? series.text : QString();
    t.stRecebAux9 = numberOf(context,
                             context.server().counters.setNumeroNFCe(p.stCDFILIAL, p.stCDCAIXA, t.stRecebAux24,
                                                                     p.stIDAMBTRABNFCE, true),
                             QStringLiteral("setNumeroNFCe"), failed);
    const TextAnswer emission = context.services().getDataEmissNFCe();
    t.stRecebAux19 = emission.ok ? emission.text : QString();
    documentInHand = t.stRecebAux9;
    return t.stRecebAux9.isEmpty() ? NumberRefusal{text, failed} : NumberRefusal{};
}
