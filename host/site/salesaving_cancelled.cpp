// The records of cancelled sales: a sale never stored recorded as cancelled with its rows (and
// the NFC-e number it drew), and a stored sale marked cancelled with everything it took given back.

#include "salesaving_p.h"

#include <host/ground/hostdatabase.h>
#include <host/ground/hostlog.h>
#include <host/partners/documentledger.h>

#include <runtime/cdsfile.h>
#include <runtime/clock.h>
#include <runtime/sitepaths.h>
#include <server/schema.h>
#include <server/srv_salecancel.h>

namespace SaleSaving {

using namespace detail;

namespace {

// Rows of `sql` (one COUNT(*)) found, or -1 with the writer's error set.
qint64 countOf(Writer &writer, const QString &name, const QString &sql, const Qub_movrela::Params &params)
{
    Qub_movrela::QueryRows found;
    if (!writer.read(name, sql, params, &found))
        return -1;
    return found.rows.isEmpty() ? 0 : found.rows.first().first().toLongLong();
}

// A number the record's document used, issued or authorised: it leaves the numbers filed for
// voiding, and the record keeps the document (`columns`, set from `document`), so the number is
// found on the sale it names.
bool keepUsedNfce(Writer &writer, const SaleKey &key, const Qub_movrela::Params &same, const QString &sameNumber,
                  const QString &cdCaixa, const QString &columns, Qub_movrela::Params document)
{
    for (const auto &[column, value] : key.values())
        document.append({QStringLiteral("P_") + column, value});
    return writer.run(QStringLiteral("hostNFCeUsadaNaoInutiliza"),
                      QStringLiteral("DELETE FROM INUTILIZANFCE WHERE ") + sameNumber
                          + QStringLiteral(" AND CDCAIXA = :P_CDCAIXA AND IDSTATUSNFCE = 'P'"),
                      same + Qub_movrela::Params{{QStringLiteral("P_CDCAIXA"), cdCaixa}}, nullptr,
                      QStringLiteral("INUTILIZANFCE"))
        && writer.run(QStringLiteral("hostNFCeDoRegistroCancelado"),
                      QStringLiteral("UPDATE VENDA SET ") + columns
                          + QStringLiteral(" WHERE CDFILIAL = :P_CDFILIAL AND CDCAIXA = :P_CDCAIXA "
                                           "AND NRSEQVENDA = :P_NRSEQVENDA"),
                      document, nullptr, QStringLiteral("NFCE"));
}

// The NFC-e number drawn for a sale never stored was never used: it waits for voiding. It was
// filed as it was drawn; when that filing failed, it is made here, with the record. Never for a
// number a stored sale issued (a number left in hand from an earlier sale), never twice.
bool fileUnusedNfceNumber(Writer &writer, const SaleKey &key, const CancelledSaleRecord &record)
{
    const QString &cdFilial = key.cdFilial;
    const QString number = record.documentNumber.trimmed();
    if (!record.nfceNumberDrawn || number.isEmpty())
        return true;
    const Qub_movrela::Params same{{QStringLiteral("P_CDFILIAL"), cdFilial},
                                   {QStringLiteral("P_NRNOTAFISCALCE"), number},
                                   {QStringLiteral("P_CDSERIENFCE"), record.cdSerieNfce},
                                   {QStringLiteral("P_IDTPAMBNFCE"), record.idTpAmbNfce}};
    const QString sameNumber = QStringLiteral(
        "CDFILIAL = :P_CDFILIAL AND NRNOTAFISCALCE = :P_NRNOTAFISCALCE "
        "AND COALESCE(CDSERIENFCE, '') = COALESCE(:P_CDSERIENFCE, '') "
        "AND COALESCE(IDTPAMBNFCE, '') = COALESCE(:P_IDTPAMBNFCE, '')");
    // A number the authority authorised is used, even when its sale was never stored: it is
    // cancelled, never voided, and leaves the numbers filed for voiding. The record keeps the
    // document it names (its key, and "C" once the authority cancelled it), so the number is
    // found on the sale it was issued for.
    const QString series = record.cdSerieNfce.trimmed().isEmpty() ? QStringLiteral("1") : record.cdSerieNfce.trimmed();
    if (const DocumentLedger::Document document = Authorities::authorisedNfce(cdFilial, record.cdCaixa, QString(), number, series);
        document.found) {
        return keepUsedNfce(writer, key, same, sameNumber, record.cdCaixa,
                            QStringLiteral("NRACESSONFCE = :P_CHAVE, IDSTATUSNFCE = :P_ESTADO"),
                            {{QStringLiteral("P_CHAVE"), document.key},
                             {QStringLiteral("P_ESTADO"), document.standing() ? QStringLiteral("A") : QStringLiteral("C")}});
    }
    if (const Authorities::ContingencyNfce contingency =
            Authorities::keptContingencyNfce(cdFilial, record.cdCaixa, number, series, record.idTpAmbNfce);
        !contingency.key.isEmpty())
        // Issued in contingency: the till holds the document, which the routine that sends
        // contingency documents takes to the authority; the record keeps it as the save keeps one
        // (key, QR code, "P"), whether the save failed or the till stopped before it ended.
        return keepUsedNfce(writer, key, same, sameNumber, record.cdCaixa,
                            QStringLiteral("NRACESSONFCE = :P_CHAVE, DSQRCODEVENDA = :P_QRCODE, IDSTATUSNFCE = 'P'"),
                            {{QStringLiteral("P_CHAVE"), contingency.key}, {QStringLiteral("P_QRCODE"), contingency.qrText}});
    const qint64 issued = countOf(writer, QStringLiteral("hostNFCeEmitida"),
                                  QStringLiteral("SELECT COUNT(*) FROM VENDA WHERE ") + sameNumber
                                      + QStringLiteral(" AND COALESCE(NRACESSONFCE, '') <> ''"),
                                  same);
    if (issued != 0)
        return issued > 0;
    const qint64 filed = countOf(writer, QStringLiteral("hostNFCeInutilizar"),
                                 QStringLiteral("SELECT COUNT(*) FROM INUTILIZANFCE WHERE ") + sameNumber
                                     + QStringLiteral(" AND IDSTATUSNFCE = 'P'"),
                                 same);
    if (filed != 0)
        return filed > 0;
    Qub_movrela::QueryRows branch;
    if (!writer.read(QStringLiteral("hostCnpjFilial"), QStringLiteral("SELECT NRINSJURFILI FROM FILIAL WHERE CDFILIAL = :P_CDFILIAL"),
                     {{QStringLiteral("P_CDFILIAL"), cdFilial}}, &branch))
        return false;
    const Values values{{QStringLiteral("CDFILIAL"), cdFilial},
                        {QStringLiteral("CDCAIXA"), record.cdCaixa},
                        {QStringLiteral("NRNOTAFISCALCE"), number},
                        {QStringLiteral("DTENTRVENDA"), QDateTime(Clock::now().date(), QTime(0, 0))},
                        {QStringLiteral("CDSERIENFCE"), record.cdSerieNfce},
                        {QStringLiteral("IDTPAMBNFCE"), record.idTpAmbNfce},
                        {QStringLiteral("IDSTATUSNFCE"), QStringLiteral("P")},
                        {QStringLiteral("NRINSJURFILI"),
                         branch.rows.isEmpty() ? QString() : branch.rows.first().first().toString()}};
    return writer.insert(QStringLiteral("INUTILIZANFCE"), values, QStringLiteral("INUTILIZANFCE"));
}

// The wallet payments the sale never stored took, kept cancelled with its record: its refund
// names them. Its steps are filed with them (the refund, the GCOM cashback of its phone).
bool keepWalletPayments(Writer &writer, Qub_movrela::DbConnection &db, const SaleKey &key, const DataPacket &payments,
                        const QDateTime &dtAberCaix)
{
    DataPacket wallet;
    wallet.fields = payments.fields;
    const int kind = payments.fieldIndex(QStringLiteral("IDTIPOMOVIVE"));
    for (int row = 0; row < payments.rows.size(); ++row) {
        if (textOf(payments, row, "IDTRANSAME").isEmpty())
            continue;
        wallet.rows.append(payments.rows.at(row));
        if (kind >= 0)
            wallet.rows.last()[kind] = Variant(QStringLiteral("C"));
    }
    // The filing reads the payments through the session itself: they go to the base first.
    if (!writePayments(writer, key, wallet, dtAberCaix) || !writer.flush())
        return false;
    const Variant filed = Srv_Kal51000::arquivaPassosVendaNaoGravada(db, key.cdFilial, key.cdCaixa, key.nrSeqVenda);
    if (filed.isFailure())
        writer.fail(filed.failureText());
    return !filed.isFailure();
}

// The steps the cancelled sale owes outside the base, done now; what the cashier must read of them
// goes back with the answer, and to the log.
QStringList concludeCancellation(const SaleKey &key, const Srv_Kal51000::SaleCancelRequest &till)
{
    const QStringList told = Srv_Kal51000::concluiCancelamento(till, key.cdFilial, key.cdCaixa, key.nrSeqVenda);
    for (const QString &text : told)
        HostLog::write(QStringLiteral("cancelamento da venda %1: %2").arg(key.nrSeqVenda, text));
    return told;
}

// The record of a sale never stored, made out as cancelled; dtAberCaix is the opening it keeps.
CancellationAnswer insertCancelledSale(const CancelledSaleRecord &record, const QDateTime &dtAberCaix)
{
    CancellationAnswer answer;
    const QString cdFilial = textOf(record.cdsVenda, 0, "CDFILIAL");
    const Qub_proximocodigo::NextNumber number = newSaleKey(cdFilial, record.cdCaixa);
    if (!number.ok()) {
        answer.result = number.answer();
        return answer;
    }
    const SaleKey key{cdFilial, record.cdCaixa, saleKeyText(number)};
    ClosingHeader header;
    header.cdFilial = cdFilial;
    header.cdCaixa = record.cdCaixa;
    header.cdEmpresa = record.cdEmpresa;
    header.documentNumber = record.documentNumber;
    header.stRecebAux9 = record.documentNumber;
    header.nrSerieImp = record.nrSerieImp;
    header.dtDataMovimento = record.dtDataMovimento;
    header.dtAberCaix = dtAberCaix;
    header.cdLoja = textOf(record.cdsVenda, 0, "CDLOJA");
    header.stRecebAux20 = record.stRecebAux20;
    header.stRecebAux24 = record.cdSerieNfce;
    header.idAmbTrabNfce = record.idTpAmbNfce;
    Qub_movrela::DbConnection &db = HostDatabase::session();
    // Who allowed the cancellation and why stay with the sale, as on a sale cancelled after it
    // was stored.
    Values values = headerValues(key, header, record.cdsVenda, QStringLiteral("C"));
    values += {{QStringLiteral("CDSUPERVISOR"), Schema::fitted(QStringLiteral("VENDA"), QStringLiteral("CDSUPERVISOR"), record.stRetAcesso)},
               {QStringLiteral("DSOBSCANCUP"), Schema::fitted(QStringLiteral("VENDA"), QStringLiteral("DSOBSCANCUP"), record.note)}};
    Srv_Kal51000::SaleCancelRequest till;
    fillTillSettings(till);
    const auto body = [&](Writer &writer) {
        return writer.insert(QStringLiteral("VENDA"), values, QStringLiteral("VENDA"))
            && writeItems(writer, key, record.cdsVenda)
            && writeCancelledLines(writer, key, record.cdsVendaCancelada, textOf(record.cdsVenda, 0, "CDOPERADOR"))
            && fileUnusedNfceNumber(writer, key, record)
            && keepWalletPayments(writer, db, key, record.cdsMovCaixa, dtAberCaix);
    };
    QString error;
    if (!storeOnce(db, QStringLiteral("venda cancelada ") + key.nrSeqVenda, body,
                   saleInVenda(db, key.cdFilial, key.cdCaixa, key.nrSeqVenda), &error)) {
        answer.result = Variant::failure(error, db.lastError().kind());
        return answer;
    }
    answer.told = concludeCancellation(key, till);
    answer.result = key.nrSeqVenda;
    answer.saleSequence = key.nrSeqVenda;
    return answer;
}

// Everything the sale took from its consumer and company goes back with the record that it
// is cancelled, and the steps it then owes outside the base are filed with it, by the till's
// settings (`till`, read before the transaction: the server's session does not read the base
// while this one writes it).
bool giveBack(Writer &writer, Qub_movrela::DbConnection &db, const SaleKey &key, const Srv_Kal51000::SaleCancelRequest &till)
{
    Srv_Kal51000::SaleGiveBack sale;
    sale.CDFILIAL = key.cdFilial;
    sale.CDCAIXA = key.cdCaixa;
    sale.NRSEQVENDA = key.nrSeqVenda;
    sale.till = till;
    const Variant given = Srv_Kal51000::devolveVendaCancelada(db, sale);
    if (given.isFailure()) {
        writer.fail(given.failureText());
        return false;
    }
    return true;
}

} // namespace

void fillTillSettings(Srv_Kal51000::SaleCancelRequest &request)
{
    DataPacket parameters;
    if (!CdsFile::load(SitePaths::resolve(QStringLiteral("PARAMETROSQUB.CDS")), &parameters) || parameters.rows.isEmpty())
        return;
    Srv_Kal51000::fillTillCancelSettingsFromBase(request, parameters);
}

QStringList finishPendingCancellations()
{
    Srv_Kal51000::SaleCancelRequest till;
    fillTillSettings(till);
    if (till.CDFILIAL.isEmpty() || till.CDCAIXA.isEmpty())
        return {};
    return Srv_Kal51000::concluiCancelamentosPendentes(till);
}

CancellationAnswer IncluiVendaCan(const CancelledSaleRecord &record)
{
    return insertCancelledSale(record, record.dtDataMovimento);
}

CancellationAnswer recordInterruptedSale(const CancelledSaleRecord &record, const QDateTime &dtAberCaix)
{
    return insertCancelledSale(record, dtAberCaix.isValid() ? dtAberCaix : record.dtDataMovimento);
}

CancellationAnswer AlteraVendaCan(const CancelledStatusChange &change)
{
    CancellationAnswer answer;
    if (change.saleKey.trimmed().isEmpty()) {
        answer.definitive = true;
        answer.result = Variant::failure(QStringLiteral("Nenhuma venda gravada para cancelar."));
        return answer;
    }
    const Qub_movrela::Params find{{QStringLiteral("P_CDFILIAL"), change.cdFilial},
                                   {QStringLiteral("P_CDCAIXA"), change.cdCaixa},
                                   {QStringLiteral("P_CHAVE"), change.saleKey.trimmed()}};
    const HostDatabase::Rows found = HostDatabase::query(
        QStringLiteral("hostVendaCancelar"),
        QStringLiteral("SELECT NRSEQVENDA FROM VENDA WHERE CDFILIAL = :P_CDFILIAL AND CDCAIXA = :P_CDCAIXA "
                       "AND (NRSEQVENDA = :P_CHAVE OR NRCUPOMFIS = :P_CHAVE) ORDER BY NRSEQVENDA DESC"),
        find);
    if (!found.ok() || found.rows.isEmpty()) {
        answer.definitive = found.ok();
        answer.result = found.ok() ? Variant::failure(QStringLiteral("Venda %1 não encontrada.").arg(change.saleKey))
                                   : Variant::failure(found.error, HostDatabase::session().lastError().kind());
        return answer;
    }
    const SaleKey key{change.cdFilial, change.cdCaixa, found.rows.first().value(0).toString()};
    Qub_movrela::Params keyParams;
    for (const auto &[column, value] : key.values())
        keyParams.append({QStringLiteral("P_") + column, value});
    const Qub_movrela::Params params = Qub_movrela::Params{{QStringLiteral("P_OBS"), change.note},
                                                           {QStringLiteral("P_SUPERVISOR"), change.stRetAcesso}}
        + keyParams;
    const QString where = QStringLiteral(" WHERE CDFILIAL = :P_CDFILIAL AND CDCAIXA = :P_CDCAIXA AND NRSEQVENDA = :P_NRSEQVENDA");
    Qub_movrela::DbConnection &db = HostDatabase::session();
    Srv_Kal51000::SaleCancelRequest till;
    fillTillSettings(till);
    // Marking the sale cancelled twice marks it the same: a lost COMMIT answer is made again.
    // An NFC-e issued in contingency stays on the sale, key, QR code and XML, for the routine
    // that sends contingency documents: its number is used, cancelled at the authority once it
    // gets there, never voided.
    // What the sale took goes back in the same transaction, only when this one turns it
    // cancelled, so a repeated body gives nothing back twice.
    const auto body = [&](Writer &writer) {
        int turned = 0;
        return writer.run(QStringLiteral("hostVendaPassaCancelada"),
                          QStringLiteral("UPDATE VENDA SET IDSITUVENDA = 'C'") + where
                              + QStringLiteral(" AND COALESCE(IDSITUVENDA, '') <> 'C'"),
                          keyParams, &turned, QStringLiteral("CANCELAMENTO"))
            && writer.run(QStringLiteral("hostVendaCancelada"),
                          QStringLiteral("UPDATE VENDA SET IDSITUVENDA = 'C', DSOBSCANCUP = :P_OBS, CDSUPERVISOR = :P_SUPERVISOR")
                              + where,
                          params, nullptr, QStringLiteral("CANCELAMENTO"))
            && writer.run(QStringLiteral("hostMovCaixaCancelada"),
                          QStringLiteral("UPDATE MOVCAIXA SET IDTIPOMOVIVE = 'C'") + where, keyParams, nullptr,
                          QStringLiteral("CANCELAMENTO"))
            && (turned <= 0 || giveBack(writer, db, key, till));
    };
    QString error;
    if (!storeOnce(db, QStringLiteral("cancelamento da venda ") + key.nrSeqVenda, body, {}, &error)) {
        answer.result = Variant::failure(error, db.lastError().kind());
        answer.saleSequence = key.nrSeqVenda;
        return answer;
    }
    // Whichever transaction turned it cancelled, the steps still owed are done now: those of a
    // record made again after a stop are found filed.
    answer.told = concludeCancellation(key, till);
    answer.result = key.nrSeqVenda;
    answer.saleSequence = key.nrSeqVenda;
    return answer;
}

} // namespace SaleSaving
