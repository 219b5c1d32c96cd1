/*
 * Builds the closing record that a sale's save sends, and runs that save. The header is copied
 * from the sale state, and each road gets its own set of datasets. The datasets sent are recorded
 * so that a later save of the same sale can put them back, and there is a trace text for
 * diagnostics. SetConcluiFechamento takes the sale's pending unanswered save, builds the datasets,
 * restores the earlier rows, records them and calls the host. It then turns the answer into a sale
 * key or a failure.
 */
#include "closingrecord_p.h"
#include "unsettledsave_p.h"

#include <outside/pkg_hrk00002.h>
#include <outside/ravuvozozod.h>
#include <runtime/ptbr.h>
#include <sale/salecontext.h>
#include <sale/saledatasets.h>
#include <sale/salestate.h>

#include <QHash>

#include <utility>

namespace {

// These roads send cdsFamSaldoComp, the completion's own family amounts, in place of
// cdsFamiliaSaldo.
bool completesWithOtherMeans(Settlement::ClosingRoad road)
{
    using Road = Settlement::ClosingRoad;
    return road == Road::Completion || road == Road::PersonalCreditComplement || road == Road::DebitComplement;
}

// Only these roads send cdsDevolucao; every other road sends the empty dataset in its place.
bool carriesReturns(Settlement::ClosingRoad road)
{
    using Road = Settlement::ClosingRoad;
    return road == Road::Ordinary || road == Road::ExchangeFull || road == Road::QrCode;
}

// What a save sent as its dataset named `name` that came after `earlier` others of that name.
const Settlement::SentDataset *sentAs(const QList<Settlement::SentDataset> &sent, const QString &name, int earlier)
{
    for (const Settlement::SentDataset &kept : sent) {
        // The && means `earlier` counts down only on entries of that name. With earlier = 1, the
        // first match sees 1 (then 0) and the second match returns.
        if (kept.name == name && earlier-- == 0)
            return &kept;
    }
    // Reached when fewer than earlier + 1 entries carry that name.
    return nullptr;
}

} // namespace

// Copies from the parameters, the sale state and the settlement texts; only the document number
// and payment text 11 come from the caller.
ClosingHeader ClosingRecord::closingHeader(const QString &documentInHand, const QString &paymentText11) const
{
    const SaleState &state = m_context.state();
    const Parameters &params = state.params;
    const SettlementTexts &texts = state.settlement;
    ClosingHeader header;
    header.cdCaixa = params.stCDCAIXA;
    header.dtAberCaix = params.dtDTABERCAIX;
    header.cdEmpresa = params.stCDEMPRESA;
    header.documentNumber = documentInHand;
    header.stNRCONTCUPOMFISC = state.fiscal.stNRCONTCUPOMFISC;
    header.cdFilial = params.stCDFILIAL;
    header.cdLoja = params.stCDLOJA;
    header.nrMesa = state.host.stNRMESA;
    header.nrVendaRest = state.host.stNRVENDAREST;
    header.stRecebAux9 = texts.stRecebAux9;
    header.idPaisIntegra = params.stIDPAISINTEGRA;
    header.paymentText11 = paymentText11;
    header.nrSerieImp = params.stNRSERIEIMP;
    header.idTipoImpFis = params.inIDTIPOIMPFIS;
    header.dsModeloEcfVe = params.stDSMODELOECFVE;
    header.dsMarcaEcfVe = params.stDSMARCAECFVE;
    header.ecfImp = params.stECFIMP;
    header.dtDataMovimento = state.startup.dtDATAMOVIMENTO;
    header.sgEstadoFili = params.stSGESTADOFILI;
    // What the lines hold of the address, whichever road gave it.
    FiscalTexts buyer = state.fiscal;
    // The copy lets the buyer be moved to columns without changing state.fiscal.
    buyer.keepBuyerToColumns();
    header.stEnderecoNota = buyer.stEnderecoNota;
    header.stRecebAux12 = texts.stRecebAux12;
    header.stRecebAux11 = texts.stRecebAux11;
    header.stRecebAux7 = state.startup.stRecebAux7;
    header.stRecebAux19 = texts.stRecebAux19;
    header.idAmbTrabNfce = params.stIDAMBTRABNFCE;
    header.stRecebAux24 = texts.stRecebAux24;
    header.stSenhaPedido = texts.stSenhaPedido;
    header.stRecebAux20 = state.startup.stRecebAux20;
    header.doVrImpostoAprox = state.totals.doVrImpostoAprox;
    header.stRecebAux13 = texts.stRecebAux13;
    header.stRecebAux14 = texts.stRecebAux14;
    header.stConfRecebimento = texts.stConfRecebimento;
    return header;
}

ClosingDatasets ClosingRecord::closingDatasets(Settlement::ClosingRoad road)
{
    SaleDatasets &data = m_context.data();
    ClientDataSet &vazio = data.cdsVazio;
    // The empty dataset stands in for what a road does not send, so it can fill several slots of
    // one save. For example, on the QR-code road it fills the 8th, 12th and 13th slots.
    if (!vazio.Active())
        vazio.CreateDataSet();
    // DTINCLUSAO of the first stored item row. The last field takes it only if it is a date-time;
    // otherwise the field gets an invalid QDateTime.
    const Variant firstLine = data.cdsItems.Active() ? data.cdsItems.firstStoredValue(QStringLiteral("DTINCLUSAO"))
                                                     : Variant();
    return ClosingDatasets{
        data.cdsVenda,
        data.cdsMovCaixa,
        data.cdsVendaCancelada,
        completesWithOtherMeans(road) ? data.cdsFamSaldoComp : data.cdsFamiliaSaldo,
        data.cdsEmprestimoFam,
        data.cdsItPromoComb,
        carriesReturns(road) ? data.cdsDevolucao : vazio,
        vazio,
        data.cdsObsItens,
        data.cdsObsItensEst,
        data.cdsItensCancelados,
        road == Settlement::ClosingRoad::Ordinary ? data.cdsExtConsFid : vazio,
        road == Settlement::ClosingRoad::QrCode ? vazio : data.cdsPromoComanda,
        firstLine.kind() == Variant::Kind::DateTime ? firstLine.toDateTime() : QDateTime(),
    };
}

QList<Settlement::SentDataset> ClosingRecord::sentOf(const ClosingDatasets &datasets)
{
    QList<Settlement::SentDataset> sent;
    for (const ClientDataSet *dataset : datasets.list())
        sent << Settlement::SentDataset{dataset->Name(),
                                        dataset->Active() ? std::optional<DataPacket>(dataset->Data()) : std::nullopt};
    return sent;
}

void ClosingRecord::putBack(ClosingDatasets &datasets, const QList<Settlement::SentDataset> &sent)
{
    QHash<QString, int> met; // how many datasets of each name were met
    for (ClientDataSet *dataset : datasets.datasets()) {
        // met[...]++ passes the count before the increment: the first dataset of a name gets 0,
        // the second gets 1, and so on.
        const Settlement::SentDataset *kept = sentAs(sent, dataset->Name(), met[dataset->Name()]++);
        // No match, or a match sent without rows, keeps the dataset's current contents.
        if (kept && kept->rows)
            dataset->SetData(*kept->rows);
    }
}

QString ClosingRecord::closingTrace(const ClosingHeader &header) const
{
    // The fixed prefix is followed by each value and a '-'. pos and stRecebAux9 are then appended
    // with nothing between them.
    QString trace = QStringLiteral("cdsvenda.data-cdsMovCaixa.Data-cdsVendaCancelada.Data-cdsFamiliaSaldo.Data-"
                                   "cdsEmprestimoFam.Data-");
    const QStringList values{header.cdCaixa,          PtBr::DateTimeToStr(header.dtDataMovimento),
                             header.cdEmpresa,        header.documentNumber,
                             header.stNRCONTCUPOMFISC, header.cdFilial,
                             header.value6,           header.value7,
                             header.cdLoja,           header.nrMesa,
                             header.nrVendaRest};
    for (const QString &value : values)
        trace += value + QLatin1Char('-');
    return trace + header.pos + header.stRecebAux9;
}

Settlement::SaveResult Settlement::SetConcluiFechamento(ClosingRoad road, const ClosingHeader &header)
{
    SaleState &state = m_context.state();
    // Reset before the call and replaced at once by the answer's array; this is what the caller
    // reads back.
    state.results.vaRetorno = Variant::array(ClosingAnswer::Size);
    ClosingHeader full = header;
    full.valueCount = ClosingHeader::FullCount; // the save always takes the whole header
    // A sale whose last save went unanswered is looked up by that save's key before anything
    // is written; whatever this save answers says what became of it, unless it is unknown again.
    // It is the sale that save sent: its rows, payments and families go again as they went.
    const UnsettledSave waiting = std::exchange(settlementSaleOf(state).unsettled, UnsettledSave{});
    full.unsettledSaleKey = waiting.saleKey;
    ClosingRecord record(m_context);
    ClosingDatasets datasets = record.closingDatasets(road);
    // Only a pending save that recorded datasets replays them. Otherwise the datasets are the ones
    // just read from the form.
    if (waiting.pending() && !waiting.sent.isEmpty())
        ClosingRecord::putBack(datasets, waiting.sent);
    SaveResult result;
    // Recorded after putBack, so a repeated save records the same rows it replays.
    result.sent = ClosingRecord::sentOf(datasets);
    result.answer = m_context.services().SetConcluiFechamento(full, datasets);
    state.results.vaRetorno = result.answer.toArray();
    // A failure text means the host did not store the sale. The sale key stays empty and saved
    // stays false.
    if (!result.answer.failure.isEmpty()) {
        // Raised to the road, which decides; the host's answer says what kind of failure it was.
        result.failure = result.answer.savedSaleKey.isFailure()
            ? result.answer.savedSaleKey
            : Variant::failure(result.answer.failure);
        return result;
    }
    Variant key;
    // checkAnswer yields the key. If it refuses, the raw answer itself becomes the failure.
    if (!m_context.checkAnswer(result.answer.savedSaleKey, QStringLiteral("setConcluiFechamento"), record.closingTrace(full),
                               key)) {
        result.failure = result.answer.savedSaleKey;
        return result;
    }
    result.saleKey = key.toString();
    // A check that passes but yields an empty key leaves saved false and no failure set.
    result.saved = !result.saleKey.isEmpty();
    // The sale stands; a partner posting it could not make is the cashier's to know.
    if (!result.answer.told.isEmpty())
        m_context.message(result.answer.told.join(QStringLiteral("\r\n")), Ravuvozozod::Warning);
    return result;
}
