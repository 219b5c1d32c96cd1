// The host's sale save (SetConcluiFechamento): the save under a new key, and the save again of a
// sale whose outcome went unknown, under the key it had. The parts it runs are mapped in
// salesaving_p.h.

#include "salesaving_p.h"
#include "salecompletion.h"

#include <host/ground/hostdatabase.h>
#include <host/ground/hostlog.h>

#include <runtime/clock.h>

#include <QHash>

namespace SaleSaving {

using namespace detail;

namespace {

// The answer's NFC-e status when the authority refused the document.
const QString nfceRefusedStatus = QStringLiteral("REJEITADA");

ClosingAnswer failed(const QString &text, FailureKind kind = FailureKind::StatementError)
{
    ClosingAnswer answer;
    answer.failure = text;
    answer.savedSaleKey = Variant::failure(text, kind);
    HostLog::write(QStringLiteral("venda não gravada: ") + text);
    return answer;
}

// What a save whose outcome went unknown had in hand, by its key: the answer it was making and
// the NFC-e authorised for it. The next save of the same sale finds it here, so the sale is
// stored under the same key with the same document, and an authorised NFC-e is not asked for
// again. Gone once the base tells what became of the sale.
struct SaveInDoubt
{
    ClosingAnswer answer;
    std::optional<Authorities::NfceResult> nfce;
};

QHash<QString, SaveInDoubt> &savesInDoubt()
{
    static QHash<QString, SaveInDoubt> saves;
    return saves;
}

QString inDoubtId(const SaleKey &key)
{
    return QStringList{key.cdFilial, key.cdCaixa, key.nrSeqVenda}.join(QLatin1Char('|'));
}

// The sale may be stored: nothing of it is undone here (its NFC-e and its card charge stand),
// and the settlement is told the key, by which the next save looks it up.
ClosingAnswer outcomeUnknown(const SaleKey &key, const QString &error)
{
    const QString text = QStringLiteral("O servidor de banco de dados não respondeu à gravação da venda %1: "
                                        "ela pode ter sido gravada (%2).")
                             .arg(key.nrSeqVenda, error);
    ClosingAnswer answer;
    answer.failure = text;
    answer.savedSaleKey = Variant::failure(text, FailureKind::OutcomeUnknown);
    answer.unsettledSaleKey = key.nrSeqVenda;
    HostLog::write(QStringLiteral("venda sem confirmação: ") + text);
    return answer;
}

// A stored sale's end: its receipt closed on the fiscal printer, its card charge confirmed, and
// the steps it has not done outside the base (its partners' uses) done.
ClosingAnswer finishStored(const SaleKey &key, const ClosingHeader &header, ClosingDatasets &datasets,
                           ClosingAnswer answer)
{
    const DataPacket items = datasets.cdsVenda.Data();
    answer.savedSaleKey = key.nrSeqVenda;
    answer.unsettledSaleKey.clear();
    if (closeFiscalReceipt(header, items, datasets.cdsMovCaixa.Data()))
        confirmCardCharge(header, answer);
    // The steps are those the save wrote from these same rows: a sale that wrote none has none
    // left, and the base is not asked for them. What is left undone the cashier reads.
    if (!SaleCompletion::stepsOf(items).isEmpty())
        answer.told = SaleCompletion::finish(key.cdFilial, key.cdCaixa, key.nrSeqVenda);
    // What the desk's earlier sales left undone (a partner that refused or did not answer at their
    // end) is tried again at this one's end; they were told at their own. Not when this sale's own
    // posting was just left undone: the partner is still away, and the cashier would wait for it
    // once more. A desk the till knows has nothing left is not asked about.
    if (answer.told.isEmpty())
        SaleCompletion::finishDesk(key.cdFilial, key.cdCaixa, key.nrSeqVenda);
    return answer;
}

// The sale stored under `key` in one transaction, with the NFC-e `nfce` when one was already
// authorised for it.
ClosingAnswer saveUnder(const SaleKey &key, const ClosingHeader &header, ClosingDatasets &datasets,
                        std::optional<Authorities::NfceResult> nfce)
{
    const DataPacket items = datasets.cdsVenda.Data();
    const DataPacket cancelled = datasets.cdsVendaCancelada.Data().rows.isEmpty() ? datasets.cdsItensCancelados.Data()
                                                                                  : datasets.cdsVendaCancelada.Data();
    Qub_movrela::DbConnection &db = HostDatabase::session();
    ClosingAnswer answer;
    bool nfceRefused = false;
    const auto body = [&](Writer &writer) {
        answer = ClosingAnswer{};
        return writer.insert(QStringLiteral("VENDA"), headerValues(key, header, items, QStringLiteral("O")),
                             QStringLiteral("VENDA"))
            && writeItems(writer, key, items)
            && writeCouponUses(writer, key, items, Clock::now())
            && writePayments(writer, key, datasets.cdsMovCaixa.Data(), header.dtAberCaix)
            && writeCancelledLines(writer, key, cancelled, textOf(items, 0, "CDOPERADOR"))
            && writePromotions(writer, key, datasets.promotionSlot.Data())
            && writeCompletionSteps(writer, key, items)
            // The consumer's posting reads the sale's rows through the session itself.
            && writer.flush()
            && postConsumer(writer, db, key, header, datasets, items)
            && writePointsUsed(writer, db, key, header, items, datasets.cdsMovCaixa.Data())
            && (header.stRecebAux20 != QLatin1String("N")
                || (issueNfce(writer, key, header, items, datasets.cdsMovCaixa.Data(), answer, &nfce, &nfceRefused)
                    && unfileUsedNfceNumber(writer, header)));
    };
    QString error;
    const Attempt outcome = storeOrTell(db, QStringLiteral("venda ") + key.nrSeqVenda, body,
                                        saleInVenda(db, key.cdFilial, key.cdCaixa, key.nrSeqVenda), &error);
    if (outcome == Attempt::Unknown) {
        savesInDoubt().insert(inDoubtId(key), SaveInDoubt{answer, nfce});
        // Stored, its steps stand with no end having run them.
        if (!SaleCompletion::stepsOf(items).isEmpty())
            SaleCompletion::mayHaveLeft(key.cdFilial, key.cdCaixa);
        return outcomeUnknown(key, error);
    }
    savesInDoubt().remove(inDoubtId(key));
    if (outcome != Attempt::Committed) {
        // A document issued in contingency stays in the till's folder whatever became of the
        // save, as it does when the till stops before the save ends: the sale's record names it
        // (fileUnusedNfceNumber) and the routine that sends contingency documents finds it there.
        // An NFC-e the authority authorised stands there whatever became of the save: it is
        // cancelled there, its cancellation kept beside it, so no NFC-e stands for a sale the
        // base does not hold.
        if (nfce && nfce->status == Authorities::NfceResult::Status::Authorised)
            HostLog::write(cancelUnsavedNfce(header, nfce->accessKey));
        // Nothing of this transaction stands (it was refused or rolled back), whatever its
        // last statement met.
        const FailureKind kind = db.lastError().kind();
        ClosingAnswer refusal = failed(error, kind == FailureKind::OutcomeUnknown ? FailureKind::BaseUnreachable : kind);
        // The settlement tells the cashier the authority refused, not the base.
        if (nfceRefused)
            refusal.nfceStatus = nfceRefusedStatus;
        return refusal;
    }
    HostLog::write(QStringLiteral("venda %1 gravada: %2 itens").arg(key.nrSeqVenda).arg(items.rows.size()));
    return finishStored(key, header, datasets, answer);
}

// The next save of a sale whose outcome went unknown: looked up by its key first. Stored, it
// is finished as stored and nothing is written again; not stored, it is saved under the same
// key with the NFC-e it already had; a base that still cannot tell leaves it unknown.
ClosingAnswer saveAgainUnder(const SaleKey &key, const ClosingHeader &header, ClosingDatasets &datasets)
{
    const SaveInDoubt kept = savesInDoubt().value(inDoubtId(key));
    Qub_movrela::DbConnection &db = HostDatabase::session();
    const std::optional<bool> stored = saleInVenda(db, key.cdFilial, key.cdCaixa, key.nrSeqVenda)();
    if (!stored)
        return outcomeUnknown(key, Qub_movrela::ADOExceptionMessage(db.lastError(), db, QString()));
    if (!*stored) {
        HostLog::write(QStringLiteral("venda %1 sem confirmação: não está gravada; gravando-a agora").arg(key.nrSeqVenda));
        return saveUnder(key, header, datasets, kept.nfce);
    }
    HostLog::write(QStringLiteral("venda %1 sem confirmação: já gravada, nada gravado de novo").arg(key.nrSeqVenda));
    savesInDoubt().remove(inDoubtId(key));
    return finishStored(key, header, datasets, kept.answer);
}

} // namespace

ClosingAnswer SetConcluiFechamento(const ClosingHeader &header, ClosingDatasets &datasets)
{
    if (datasets.cdsVenda.Data().rows.isEmpty())
        return failed(QStringLiteral("A venda não tem itens para gravar."));
    if (!header.unsettledSaleKey.isEmpty())
        return saveAgainUnder(SaleKey{header.cdFilial, header.cdCaixa, header.unsettledSaleKey}, header, datasets);
    const Qub_proximocodigo::NextNumber number = newSaleKey(header.cdFilial, header.cdCaixa);
    // Nothing of the sale is written before its key: a draw whose answer was lost leaves the
    // sale not stored.
    if (!number.ok())
        return failed(number.error(), number.failureKind() == FailureKind::OutcomeUnknown ? FailureKind::BaseUnreachable
                                                                                          : number.failureKind());
    return saveUnder(SaleKey{header.cdFilial, header.cdCaixa, saleKeyText(number)}, header, datasets, std::nullopt);
}

} // namespace SaleSaving
