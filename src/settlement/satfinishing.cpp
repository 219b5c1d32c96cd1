/*
 * Sends the saved sale to the SAT and records the CF-e it issued. FinalizaVendaSat returns text
 * only when something went wrong; an empty return means the CF-e was read and stored. When the SAT
 * refuses, the SAT's own words are passed back. When it accepts but the CF-e number or serial
 * cannot be read, cancelUnreadCfe cancels that CF-e by its key. Otherwise the key, number, serial
 * and QR text go into the settlement texts before the base is updated with them.
 */
#include "settlement.h"

#include "cfeanswer_p.h"

#include <outside/untcodbarra.h>
#include <outside/pkg_hrk00001.h>

#include <outside/pkg_hrk00002.h>
#include <outside/ravuvozozod.h>
#include <sale/salecontext.h>
#include <sale/salestate.h>

namespace {

// The SAT accepted the sale, so its CF-e stands, but the till can read the CF-e's number
// neither in its document nor in its key: the settlement cancels the sale, and the CF-e is
// cancelled in the SAT by its key with it, so no CF-e stands for a sale the base holds cancelled. The words say which CF-e, and whether the
// SAT cancelled it.
QString cancelUnreadCfe(SaleContext &context, const QString &savedSaleKey, const QString &accessKey)
{
    const QString unread = QStringLiteral("O retorno do SAT não traz o número do CF-e ou a série do equipamento.");
    // Without a key there is nothing to cancel by, so the cashier is asked to check the SAT by
    // hand.
    if (accessKey.isEmpty())
        return unread + QStringLiteral(" O SAT não informou a chave do CF-e: confira no SAT se ele foi emitido e cancele-o.");
    SaleState &state = context.state();
    const TextAnswer xml = context.services().GeraArqXmlSat(SatXmlRequest{QStringLiteral("CANC"), savedSaleKey, accessKey});
    const SatAnswer undone = context.devices().CancelarVenda(
        SatCancelRequest{state.startup.stCDATIVACAOSAT, xml.text, accessKey, state.startup.stRecebAux2, QString()});
    // Only "0000" under CCCC counts as cancelled; a missing or other code falls through to the
    // failure text.
    if (undone.answer.value(QStringLiteral("CCCC")) == QLatin1String("0000"))
        return unread + QStringLiteral(" O CF-e de chave %1 foi cancelado no SAT.").arg(accessKey);
    const QString why = undone.answer.value(QStringLiteral("mensagem"));
    return unread
        + QStringLiteral(" O CF-e de chave %1 não pôde ser cancelado no SAT (%2): cancele-o no SAT.")
              .arg(accessKey, why.isEmpty() ? undone.failure : why);
}

} // namespace

QString Settlement::FinalizaVendaSat(const QString &savedSaleKey)
{
    SaleState &state = m_context.state();
    // The flag is cleared before the call, so it stays false if SATOnline throws.
    state.flags.boTefOk = false;
    SatTransmitRequest request;
    request.cdFilial = state.params.stCDFILIAL;
    request.cdCaixa = state.params.stCDCAIXA;
    request.savedSaleKey = savedSaleKey;
    request.idUtilSatComp = state.params.stIDUTILSATCOMP;
    request.cdAtivacaoSat = state.startup.stCDATIVACAOSAT;
    request.stRecebAux2 = state.startup.stRecebAux2;
    request.tax0 = state.settlement.stRecebAux21;
    request.tax2 = state.settlement.stRecebAux22;
    const SatAnswer sat = m_context.services().SATOnline(request);
    state.flags.boTefOk = sat.accepted;
    if (!sat.accepted) {
        const QString text = sat.answer.value(QStringLiteral("mensagem"));
        // Example: empty mensagem with failure "timeout" returns "timeout"; if both are empty, it
        // returns "ERRO".
        return !text.isEmpty() ? text : !sat.failure.isEmpty() ? sat.failure : QStringLiteral("ERRO");
    }
    const CfeOfAnswer read = cfeOfAnswer(sat.answer);
    if (!read.read()) {
        // The sale is not taken as paid once its CF-e is being cancelled.
        state.flags.boTefOk = false;
        return cancelUnreadCfe(m_context, savedSaleKey, sat.answer.value(QStringLiteral("chaveConsulta")));
    }
    const QString &cfe = read.number;
    const QString &serial = read.serial;
    state.settlement.stRecebAux18 = cfeQrCodeText(sat.answer);
    state.settlement.stRecebAux17 = sat.answer.value(QStringLiteral("chaveConsulta"));
    state.settlement.stRecebAux3 = cfe;
    // The barcode is built from the key stored just above.
    Untcodbarra::CriaCodBarra(state.settlement.stRecebAux17, state.startup.stRecebAux2);
    state.settlement.stRecebAux16 = serial;
    // The update reuses the branch and till of the transmit request, and sends the whole SAT
    // answer with it.
    SatUpdateRequest update{request.cdFilial, request.cdCaixa, savedSaleKey, cfe, state.settlement.stRecebAux18, sat.answer};
    Variant ignored;
    m_context.checkAnswer(m_context.services().AtualizaVendaSat(update), QStringLiteral("AtualizaVendaSat"),
                          QStringList{request.cdFilial, request.cdCaixa, savedSaleKey, QStringLiteral("stlXmlSat"), cfe,
                                      state.settlement.stRecebAux18}
                              .join(QLatin1Char('-')),
                          ignored);
    return {};
}
