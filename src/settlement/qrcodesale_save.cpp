// The QR-code sale's save, its NFC-e or SAT document, and every way it ends: sold, NFC-e in
// contingency, refused before anything was written, or undone after the attempt began.
#include "qrcodesale_p.h"

#include "cfeanswer_p.h"
#include "closingrecord_p.h"
#include "personalcreditroad_p.h"
#include "settlement.h"
#include "settlementend_p.h"
#include "unsettledsave_p.h"

#include <consumer/consumersale.h>
#include <order/recoveryfiles.h>
#include <outside/pkg_hrk00001.h>
#include <outside/pkg_hrk00002.h>
#include <outside/ravuvozozod.h>
#include <outside/untcodbarra.h>
#include <runtime/abort.h>
#include <sale/codes.h>
#include <sale/salecontext.h>
#include <sale/saledatasets.h>
#include <sale/saleshell.h>
#include <sale/salestate.h>
#include <sale/scopeguard.h>
#include <sale/serverseams.h>

#include <QDebug>

#include <exception>

namespace {

const QString contingency = QStringLiteral("CONTIGENCIA_SP");

} // namespace

void QrCodeSale::saveAndFinish()
{
    SaleState &s = m_context.state();
    const Parameters &p = s.params;
    if (!p.boUTILIZAIMPFIS && isNo(p.stIDUTLINTFACELE) && !isYes(s.settlement.stConfRecebimento) && !numberSale())
        return;
    // The document the sale is known by: the coupon on the printer, else the number the sale
    // took (the NFC-e number, a reserved number), as a typed-code sale stores it, so the receipt
    // cancellation finds it.
    saveWith(p.boUTILIZAIMPFIS ? s.fiscal.stQrCodeAux1 : m_documentInHand);
}

// The sale on the screen is the code's, paid and documented; its code is still claimed by this
// desk. Its save is made again with the document that save had and no new number, under the
// key the base was silent about, which the host looks up first.
void QrCodeSale::saveAgain()
{
    SaleState &s = m_context.state();
    BusyFlag receiving(s.flags.boRecebendo);
    m_code = settlementSaleOf(s).unsettled.qrCode;
    SettlementRun run;
    UnsettledSaveKeeper(m_context, m_end).restore(run);
    QString unread;
    QrCodePayload::read(m_code, m_sale, unread); // read once already: the sale was built from it
    m_claimed = true;
    m_couponIssued = s.params.boUTILIZAIMPFIS;
    m_paidAtTill = m_sale.payment.atTill();
    m_documentInHand = run.documentInHand;
    try {
        saveWith(run.documentInHand);
    } catch (const EAbort &) {
        fail(QString());
    } catch (const std::exception &error) {
        fail(QString::fromUtf8(error.what()));
    }
}

void QrCodeSale::saveWith(const QString &document)
{
    SaleState &s = m_context.state();
    const Parameters &p = s.params;
    ClosingHeader header = ClosingRecord(m_context).closingHeader(document, QString());
    header.value6 = m_sale.tab;
    header.nrVendaRest = m_sale.saleNumber;
    header.paymentText11.clear();
    header.stEnderecoNota.clear();
    header.value33 = 3;
    header.stRecebAux13.clear();
    header.stRecebAux14.clear();
    header.valueCount = p.boUTILIZAIMPFIS ? 46 : 47;
    if (p.boUTILIZAIMPFIS)
        header.stConfRecebimento.clear();
    m_context.screen().relacionaEmailVenda();
    keepRecoveryFile();
    m_saveTried = true;
    const Settlement::SaveResult saved = m_context.settlement().SetConcluiFechamento(Settlement::ClosingRoad::QrCode, header);
    if (!saved.saved) {
        if (UnsettledSaveKeeper(m_context, m_end).keptAfter(Settlement::ClosingRoad::QrCode, saved, document, QString())) {
            keepUnsettled();
            return;
        }
        if (saved.failure.isBaseFailure())
            fail(QStringLiteral("A venda do Qr Code não foi gravada. ")
                     + Ravuvozozod::BaseFailureEpisode::words(saved.failure.failureKind()),
                 false, saved.failure);
        else
            fail(QStringLiteral("A venda do Qr Code não foi gravada. ") + saved.failure.failureText());
        return;
    }
    m_saleKey = saved.saleKey;
    if (!p.boUTILIZAIMPFIS && p.boSISTEMAQUBNFCE) {
        s.settlement.stRecebAux17 = saved.answer.nfceText1;
        s.settlement.stRecebAux18 = saved.answer.nfceText2;
        s.settlement.stRecebAux23 = saved.answer.nfceStatus;
        if (saved.answer.nfceStatus == contingency) {
            nfceContingency();
            return;
        }
    }
    if (!p.boUTILIZAIMPFIS && p.boSISTEMAQUBSAT && !isYes(s.settlement.stConfRecebimento) && !transmitSat())
        return;
    finishSold();
}

// The sale's lines go to its recovery file before the save, as a typed sale's lines are, so the
// save leaves its note and a till stopped after it is recovered at the next start as a typed
// sale is: the NFC-e, asked for inside the save, is noted (number, series, key) before it is
// asked for; the SAT's CF-e, asked for after the save, is issued by the start, or the stored
// sale kept aside or cancelled as every stored SAT sale without its CF-e. The reset that ends
// the sale, sold or not, removes the file.
void QrCodeSale::keepRecoveryFile()
{
    const SaleState &s = m_context.state();
    const Parameters &p = s.params;
    if (p.boUTILIZAIMPFIS || !(p.boSISTEMAQUBNFCE || p.boSISTEMAQUBSAT) || s.host.stModoVenda != SaleMode::Counter)
        return;
    RecoveryFiles::save(m_context.data().cdsItems, p.stDSDIRCAD, RecoveryFiles::Venda);
}

// The sale's own number, taken as a typed-code sale takes it, with the approximate taxes: a
// reserved or range number, the NFC-e number, or on a non-fiscal desk the number its receipt
// shows and the receipt cancellation finds it by. None stops the sale before the save: the
// attempt is undone, a payment the till took with it, and the cashier is told what to do.
bool QrCodeSale::numberSale()
{
    const QString wallet = m_paidAtTill ? SettlementEnd(m_context, m_end).walletRefundWaitsText() : QString();
    const QString noNumberText = QStringLiteral("Não foi possível obter o número do documento da venda. ")
        + (!wallet.isEmpty()   ? QStringLiteral("A venda do Qr Code não foi gravada. ") + wallet
           : m_paidAtTill      ? QStringLiteral("A venda do Qr Code não foi gravada; o pagamento foi desfeito.")
                               : QStringLiteral("A venda do Qr Code não foi gravada; leia o Qr Code novamente."));
    std::optional<NumberRefusal> refused = takeReservedOrRangeNumber(m_context, m_documentInHand, noNumberText);
    if (refused)
        estimateTaxes(m_context);
    else
        refused = takeElectronicOrPlainNumber(m_context, m_documentInHand, noNumberText);
    if (refused->isEmpty())
        return true;
    fail(refused->text, false, refused->failure);
    return false;
}

bool QrCodeSale::transmitSat()
{
    SaleState &s = m_context.state();
    const Parameters &p = s.params;
    SettlementTexts &t = s.settlement;
    const QString cancelled = m_context.Msg(QStringLiteral("VENDA_SAT_CAN"));
    const TextAnswer xml = m_context.services().GeraArqXmlSat(SatXmlRequest{QStringLiteral("VENDA"), m_saleKey, QString()});
    if (!xml.ok || xml.text.isEmpty()) {
        fail(xml.failure + QLatin1Char('\n') + cancelled);
        return false;
    }
    const SatAnswer sat = m_context.devices().EmitirVenda(SatEmitRequest{s.startup.stCDATIVACAOSAT, xml.text, s.startup.stRecebAux2});
    const NameValueList &answer = sat.answer;
    const QString code = answer.value(QStringLiteral("EEEEE"));
    if (code.isEmpty()) {
        const QString error = answer.value(QStringLiteral("ERRO"));
        fail((error.isEmpty() ? m_context.Msg(QStringLiteral("Falha_Conex_SAT")) : error) + QLatin1Char('\n') + cancelled);
        return false;
    }
    if (code != QLatin1String("06000")) {
        const QString text = answer.value(QStringLiteral("mensagem"));
        fail((text.isEmpty() ? m_context.Msg(QStringLiteral("ERRO_COM_SAT")) : text) + QLatin1Char('\n') + cancelled);
        return false;
    }
    // The CF-e stands, so the sale is sold: its number comes from the document or, when the
    // document does not say, from the key, so the receipt cancellation finds the sale by it.
    const CfeOfAnswer cfe = cfeOfAnswer(answer);
    if (!cfe.read()) {
        qWarning().noquote() << "QR-code sale" << m_saleKey << ": the SAT's answer names its CF-e by neither number nor key";
        m_context.message(QStringLiteral("O SAT emitiu o CF-e da venda %1, mas o retorno não traz o número do CF-e nem uma "
                                         "chave legível. Anote o número do CF-e no SAT: sem ele a venda não é encontrada "
                                         "pelo número.")
                              .arg(m_saleKey),
                          Ravuvozozod::Warning);
    }
    t.stRecebAux18 = cfeQrCodeText(answer);
    t.stRecebAux17 = answer.value(QStringLiteral("chaveConsulta"));
    t.stRecebAux3 = cfe.number;
    Untcodbarra::CriaCodBarra(t.stRecebAux17, s.startup.stRecebAux2);
    t.stRecebAux16 = cfe.serial;
    Variant ignored;
    m_context.checkAnswer(m_context.services().AtualizaVendaSat(
                              SatUpdateRequest{p.stCDFILIAL, p.stCDCAIXA, m_saleKey, t.stRecebAux3, t.stRecebAux18, answer}),
                          QStringLiteral("AtualizaVendaSat"),
                          QStringList{p.stCDFILIAL, p.stCDCAIXA, m_saleKey, t.stRecebAux3}.join(QLatin1Char('-')), ignored);
    m_context.devices().FinalizaTransTef(TefFinishRequest{true});
    return true;
}

// With a fiscal printer the coupon is the sale's document and no order is sent; the other
// desks send the order with its production tickets, as after an ordinary sale.
void QrCodeSale::finishSold()
{
    SaleState &s = m_context.state();
    m_stopped = true;
    closePanelAndWindow();
    std::optional<SoldSale> sold;
    if (!s.params.boUTILIZAIMPFIS)
        sold = SoldSale{m_saleKey, QStringLiteral("A"), s.settlement.stRecebAux9};
    m_end = RoadEnd{RoadEnd::Kind::Sold, SoldSale{m_saleKey, QStringLiteral("A"), s.settlement.stRecebAux9}, false,
                    QString(), QString()};
    SettlementEnd(m_context, m_end).resetAfterSettlement(sold);
}

// The stored sale is not authorised: the sale recorded as cancelled (its cancellation refunds a
// wallet payment) and the till made free; no order is sent. The cashier is told the payment was made
// in the customer's app only when the code carried it: one the payment screen took at the till
// (cash handed over, a card charged) is told as a typed sale's is.
void QrCodeSale::nfceContingency()
{
    m_stopped = true;
    releaseClaim();
    closePanelAndWindow();
    m_context.state().settlement.stSenhaPedido.clear();
    SettlementEnd(m_context, m_end).nfceContingency(m_saleKey, !m_paidAtTill);
}

// The save may have stored the sale: nothing of it is undone. The code stays claimed by this
// desk, so no other till sells it, and the sale stays on the screen for Receber to confirm.
void QrCodeSale::keepUnsettled()
{
    m_stopped = true;
    settlementSaleOf(m_context.state()).unsettled.qrCode = m_code;
    closePanelAndWindow();
    m_context.screen().ControleAcessoBotoes();
}

void QrCodeSale::refuse(const QString &message)
{
    if (m_stopped)
        return;
    m_stopped = true;
    if (!message.isEmpty())
        m_context.message(message, Ravuvozozod::Error);
    releaseClaim();
    dropAttemptRows();
    m_context.services().DesativaProcesso();
    QrCodeReading(m_context).readyForNextScan();
    m_end = RoadEnd{RoadEnd::Kind::Refused, std::nullopt, false, QString(), message};
}

void QrCodeSale::refuseUnanswered(const QString &call, const Variant &failure)
{
    if (m_stopped)
        return;
    qWarning().noquote() << call << "failed for the QR code:" << failure.failureText();
    const QString text = m_context.Msg(QStringLiteral("FALHA_CONEXAO_SRV"));
    m_context.tellFailure(text, failure);
    refuse(QString());
    m_end.reason = text;
}

void QrCodeSale::fail(const QString &message, bool keepPanel, const Variant &failure)
{
    if (m_stopped)
        return;
    m_stopped = true;
    SaleState &s = m_context.state();
    if (!message.isEmpty())
        m_context.tellFailure(message, failure);
    SettlementEnd end(m_context, m_end);
    releaseClaim();
    cancelOpenCoupon();
    if (m_couponIssued || m_saveTried || m_paidAtTill)
        end.undoCardPayment();
    if (!m_saleKey.isEmpty()) {
        end.markStoredSaleCancelled(m_saleKey);
    } else if (m_couponIssued || m_saveTried) {
        const QString document = s.settlement.stRecebAux9.isEmpty() ? s.fiscal.stQrCodeAux1 : s.settlement.stRecebAux9;
        end.recordCancelledSale(document);
    }
    s.settlement.stSenhaPedido.clear();
    if (keepPanel && !m_couponIssued && !m_saveTried) {
        dropAttemptRows();
        m_context.services().DesativaProcesso();
        QrCodeReading(m_context).readyForNextScan();
    } else {
        closePanelAndWindow();
        end.resetAfterSettlement();
        if (keepPanel)
            QrCodeReading(m_context).open();
    }
    m_end = RoadEnd{RoadEnd::Kind::Failed, std::nullopt, false, QString(), message};
}

void QrCodeSale::cancelOpenCoupon()
{
    if (!m_couponIssued)
        return;
    SaleState &s = m_context.state();
    const Parameters &p = s.params;
    CouponCancelRequest request;
    request.idEsquema = p.stIDESQUEMA;
    request.cdFilial = p.stCDFILIAL;
    request.cdCaixa = p.stCDCAIXA;
    request.nrSerieImp = p.stNRSERIEIMP;
    const CouponCancelAnswer cancelled = m_context.devices().Cancela_Cupom_Imp(request);
    if (!cancelled.ok)
        qWarning().noquote() << "Cancela_Cupom_Imp after a QR-code sale stopped:" << cancelled.failure;
    else
        SettlementEnd(m_context, m_end).logCouponCancelled(s.fiscal.stQrCodeAux1);
    s.flags.boCupomAberto = false;
}

// The rows and fields this attempt added leave the sale; what the till held before stays.
void QrCodeSale::dropAttemptRows()
{
    SaleState &s = m_context.state();
    s.sale() = m_saleBefore;
    s.host.stCdClienteVenda = m_clientBefore;
    // The buyer the code named is no longer shown as the sale's.
    if (s.host.stModoVenda == SaleMode::Counter)
        m_context.screen().RestauraRodape(QStringLiteral("1"), QString());
    SaleDatasets &d = m_context.data();
    ClientDataSet &items = d.cdsItems;
    for (const QString &line : std::as_const(m_addedLines)) {
        if (items.Active() && items.Locate(QStringLiteral("NRSEQ"), line))
            items.Delete();
    }
    m_addedLines.clear();
    for (ClientDataSet *rows : {&d.cdsVenda, &d.cdsMovCaixa}) {
        if (rows->Active())
            rows->EmptyDataSet();
    }
    m_movCaixaImp.Close();
}

void QrCodeSale::closePanelAndWindow()
{
    QrCodeReading(m_context).close();
    m_context.services().DesativaProcesso();
}
