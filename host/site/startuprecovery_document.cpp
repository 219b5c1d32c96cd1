// The interrupted sale of a desk without a fiscal printer, decided by the base and by its
// document: stored, recorded cancelled, waiting in the till's queue, or recorded cancelled now,
// its NFC-e or CF-e cancelled first through its authority or kept with it.

#include "startuprecovery_p.h"

#include <host/devices/cardterminal.h>
#include <host/partners/authorities.h>
#include <host/partners/documentcancel.h>
#include <host/partners/documentledger.h>
#include <host/ground/hostdatabase.h>
#include <host/ground/hostlog.h>
#include "salesaving.h"

#include <runtime/cdsfile.h>
#include <runtime/clock.h>
#include <runtime/money.h>
#include <runtime/sitepaths.h>

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace StartupRecovery::detail {

namespace {

// The fiscal document kind of a desk without a fiscal printer, as its sales record it.
QString documentKind(const DataPacket &parameters)
{
    if (parameter(parameters, "SISTEMAQUBNFCE") == QLatin1String("S"))
        return QStringLiteral("N");
    if (parameter(parameters, "SISTEMAQUBSAT") == QLatin1String("S"))
        return QStringLiteral("S");
    return QStringLiteral("E");
}

// A sale of the NFC-e or SAT desk stands with its document only: an NFC-e the authority
// authorised (one issued in contingency the settlement undoes) or the CF-e recorded on it after
// the save. What became of the document of the stored sale `row` (NRSEQVENDA, IDSITUVENDA,
// IDTPEMISVEND, NRACESSONFCE, IDSTATUSNFCE), in words naming the sale; empty when it has its
// document or needs none.
QString missingDocument(const QList<QVariant> &row)
{
    const QString sale = row.value(0).toString().trimmed();
    const QString kind = row.value(2).toString().trimmed();
    const bool issued = !row.value(3).toString().trimmed().isEmpty();
    if (kind == QLatin1String("S") && !issued)
        return QStringLiteral("O sistema parou antes de emitir o CF-e da venda %1").arg(sale);
    if (kind == QLatin1String("N") && !issued)
        return QStringLiteral("O sistema parou antes de emitir a NFC-e da venda %1").arg(sale);
    if (kind == QLatin1String("N") && row.value(4).toString().trimmed() == QLatin1String("P"))
        return QStringLiteral("A NFC-e da venda %1 foi emitida em contingência e o sistema parou antes de desfazê-la")
            .arg(sale);
    return {};
}

// Where the base stands with the sale, from the desk's sales `rows` that may be it (NRSEQVENDA,
// IDSITUVENDA, IDTPEMISVEND, NRACESSONFCE, IDSTATUSNFCE), in their order: the first stored,
// else the first recorded cancelled.
SaleInBase saleOfRows(const HostDatabase::Rows &rows)
{
    SaleInBase found;
    if (!rows.ok()) {
        found.kind = SaleInBase::Kind::Unknown;
        found.error = rows.error;
        return found;
    }
    for (const QList<QVariant> &row : rows.rows) {
        const bool stored = row.value(1).toString().trimmed() == QLatin1String("O");
        if (found.kind == SaleInBase::Kind::Absent || stored) {
            found.kind = stored ? SaleInBase::Kind::Stored : SaleInBase::Kind::Cancelled;
            found.saleKey = row.value(0).toString().trimmed();
        }
        if (stored) {
            found.missingDocument = missingDocument(row);
            found.satWithoutCfe = row.value(2).toString().trimmed() == QLatin1String("S")
                && row.value(3).toString().trimmed().isEmpty();
            break;
        }
    }
    return found;
}

const QString SaleRowColumns =
    QStringLiteral("SELECT NRSEQVENDA, IDSITUVENDA, IDTPEMISVEND, NRACESSONFCE, IDSTATUSNFCE FROM VENDA ");

} // namespace

SaleInBase saleInBase(const DataPacket &parameters, const SaveNote &note)
{
    if (!note.valid)
        return {};
    return saleOfRows(HostDatabase::query(
        QStringLiteral("hostVendaDepoisDaChave"),
        SaleRowColumns
            + QStringLiteral("WHERE CDFILIAL = :P_CDFILIAL AND CDCAIXA = :P_CDCAIXA AND NRSEQVENDA > :P_CHAVE "
                             "ORDER BY NRSEQVENDA"),
        {{QStringLiteral("P_CDFILIAL"), parameter(parameters, "CDFILIAL")},
         {QStringLiteral("P_CDCAIXA"), parameter(parameters, "CDCAIXA")},
         {QStringLiteral("P_CHAVE"), note.lastKey}}));
}

namespace {

// A stored sale kept aside is found by its own key: the desk's sales made since come after it.
SaleInBase keptSaleInBase(const DataPacket &parameters, const QString &saleKey)
{
    return saleOfRows(HostDatabase::query(
        QStringLiteral("hostVendaMantida"),
        SaleRowColumns + QStringLiteral("WHERE CDFILIAL = :P_CDFILIAL AND CDCAIXA = :P_CDCAIXA AND NRSEQVENDA = :P_CHAVE"),
        {{QStringLiteral("P_CDFILIAL"), parameter(parameters, "CDFILIAL")},
         {QStringLiteral("P_CDCAIXA"), parameter(parameters, "CDCAIXA")},
         {QStringLiteral("P_CHAVE"), saleKey}}));
}

namespace {

// Marks the desk's stored sale `saleKey` cancelled, as the settlement marks a sale whose document
// failed after its save.
CancellationAnswer markStoredSaleCancelled(const DataPacket &parameters, const QString &saleKey)
{
    CancelledStatusChange change;
    change.saleKey = saleKey;
    change.cdFilial = parameter(parameters, "CDFILIAL");
    change.cdCaixa = parameter(parameters, "CDCAIXA");
    change.dtMovimento = movementDay(parameters);
    change.kind = QStringLiteral("SAT");
    return SaleSaving::AlteraVendaCan(change);
}

} // namespace

QString keptSaleFolder(const DataPacket &parameters, const QString &saleKey);

// The stored sale that has no document is not sold: it is marked cancelled, as the settlement
// marks it when its document fails, and the operator is told.
Outcome cancelStoredSale(const DataPacket &parameters, const SaleInBase &inBase, const Say &say)
{
    const QString &dsDirCad = inBase.folder;
    const CancellationAnswer marked = markStoredSaleCancelled(parameters, inBase.saleKey);
    // Refused by the base (a rule, a constraint, a lock): the sale stays the start's, its files
    // aside, out of the way of the next sale, for a later start to mark it.
    if (refusedByTheBase(marked.result)) {
        HostLog::write(QStringLiteral("recuperação: a base recusou o cancelamento da venda %1: %2")
                           .arg(inBase.saleKey, marked.result.failureText()));
        const Outcome kept = endRecovery({.saleKey = inBase.saleKey}, Outcome::Kind::Failed,
                                         QStringLiteral("%1, e a base recusou o registro dela como cancelada. A venda "
                                                        "fica guardada neste caixa e será registrada como cancelada "
                                                        "quando a base aceitar o registro, no próximo início do sistema.")
                                             .arg(inBase.missingDocument),
                                         say, dsDirCad);
        if (dsDirCad == parameter(parameters, "DSDIRCAD"))
            keepAside(dsDirCad, keptSaleFolder(parameters, inBase.saleKey));
        return kept;
    }
    if (marked.result.isFailure())
        return endRecovery({.saleKey = inBase.saleKey}, Outcome::Kind::Failed,
                           QStringLiteral("%1, e ela não pôde ser registrada como cancelada: %2. Os arquivos de "
                                          "recuperação foram mantidos; reinicie o sistema quando a base voltar.")
                               .arg(inBase.missingDocument, marked.result.failureText()),
                           say, dsDirCad);
    for (const QString &text : marked.told)
        say(text);
    return endRecovery({.saleKey = inBase.saleKey}, Outcome::Kind::Cancelled,
                       QStringLiteral("%1; ela foi registrada como cancelada. Refaça a venda.").arg(inBase.missingDocument),
                       say, dsDirCad);
}

// The record of the desk that holds the note's NFC-e, recorded cancelled already, or none.
SaleInBase recordOfNfce(const DataPacket &parameters, const SaveNote &note)
{
    SaleInBase found;
    const HostDatabase::Rows rows = HostDatabase::query(
        QStringLiteral("hostVendaDaNFCe"),
        QStringLiteral("SELECT NRSEQVENDA FROM VENDA WHERE CDFILIAL = :P_CDFILIAL AND CDCAIXA = :P_CDCAIXA "
                       "AND NRACESSONFCE = :P_CHAVE AND IDSITUVENDA = 'C'"),
        {{QStringLiteral("P_CDFILIAL"), parameter(parameters, "CDFILIAL")},
         {QStringLiteral("P_CDCAIXA"), parameter(parameters, "CDCAIXA")},
         {QStringLiteral("P_CHAVE"), note.nfceKey}});
    if (!rows.ok()) {
        found.kind = SaleInBase::Kind::Unknown;
        found.error = rows.error;
    } else if (!rows.rows.isEmpty()) {
        found.kind = SaleInBase::Kind::Cancelled;
        found.saleKey = rows.rows.first().value(0).toString().trimmed();
    }
    return found;
}

// A sale whose cancelled record the base refused is not in the base: nothing of it was stored,
// whatever the desk stored since. Only a start that tried again and stopped before its outcome was
// known (its note made anew, without the mark) may have recorded it: the desk's first sale after
// the key that note names, as for the till's own files.
SaleInBase refusedSaleInBase(const DataPacket &parameters, const SaveNote &note)
{
    return note.recordRefused ? SaleInBase{} : saleInBase(parameters, note);
}

// Where a stored sale the start could not finish is kept until a later start finishes it.
QString keptSaleFolder(const DataPacket &parameters, const QString &saleKey)
{
    return parameter(parameters, "DSDIRCAD") + QString::fromLatin1(KeptSales) + QStringLiteral("\\Venda-") + saleKey
        + QStringLiteral("\\");
}

// The key of the stored sale kept aside in `folder`; empty for any other folder.
QString keptSaleKey(const QString &folder)
{
    const QStringList names = folder.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    const QString name = names.isEmpty() ? QString() : names.last();
    return name.startsWith(QLatin1String("Venda-")) ? name.mid(6) : QString();
}

QString keptFolder(const DataPacket &parameters, const QString &number)
{
    return parameter(parameters, "DSDIRCAD") + QString::fromLatin1(KeptSales) + QStringLiteral("\\NFCe-") + number
        + QStringLiteral("\\");
}

} // namespace

// Where a sale whose cancelled record the base refused waits until it takes the record: a folder
// of its own, numbered on from the ones already there.
QString refusedRecordFolder(const DataPacket &parameters)
{
    const QString kept = parameter(parameters, "DSDIRCAD") + QString::fromLatin1(KeptSales);
    const QDir folder(SitePaths::resolve(kept));
    int number = 1;
    while (folder.exists(QString::fromLatin1(RefusedRecordPrefix) + QString::number(number)))
        ++number;
    return kept + QStringLiteral("\\") + QString::fromLatin1(RefusedRecordPrefix) + QString::number(number)
        + QStringLiteral("\\");
}

bool isRefusedRecordFolder(const QString &folder)
{
    const QStringList names = folder.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    return !names.isEmpty() && names.last().startsWith(QString::fromLatin1(RefusedRecordPrefix));
}

namespace {

// A file's bytes at `target`, written whole or not at all; one that is not at `source` is not at
// `target` either.
bool copyWhole(const QString &source, const QString &target)
{
    QFile from(source);
    if (!from.exists())
        return QFile::remove(target) || !QFile::exists(target);
    QSaveFile to(target);
    return from.open(QIODevice::ReadOnly) && to.open(QIODevice::WriteOnly) && to.write(from.readAll()) == from.size()
        && to.commit();
}

} // namespace

// Moves the recovery files (with their journals and notes) from one folder prefix to another so
// that a stop at any instant leaves the sale whole in one of the two places. All but the sale's
// file is copied first, then the sale's file is renamed: the one step that moves the sale. Before
// it the old place holds everything, and the new one only what a start removes as nobody's (no
// sale file); after it the new place holds everything, and the old one only such leftovers, which
// go last. A step that fails leaves the sale where it was, whole.
void keepAside(const QString &from, const QString &to)
{
    if (from == to)
        return;
    QDir().mkpath(SitePaths::resolve(to));
    const QString sale = recoveryPath(from, SaleFile);
    const QString cancelled = recoveryPath(from, CancelledFile);
    const QString keptSale = recoveryPath(to, SaleFile);
    const QString keptCancelled = recoveryPath(to, CancelledFile);
    const std::pair<QString, QString> copies[] = {
        {cancelled, keptCancelled},
        {CdsFile::journalName(cancelled), CdsFile::journalName(keptCancelled)},
        {CdsFile::noteName(cancelled), CdsFile::noteName(keptCancelled)},
        {CdsFile::journalName(sale), CdsFile::journalName(keptSale)},
        {CdsFile::noteName(sale), CdsFile::noteName(keptSale)},
    };
    for (const auto &[source, target] : copies) {
        if (cleanUpStop())
            cleanUpStop()(source);
        if (!copyWhole(source, target)) {
            HostLog::write(QStringLiteral("recuperação: %1 não foi guardado em %2; a venda fica onde estava").arg(source, target));
            return;
        }
    }
    if (cleanUpStop())
        cleanUpStop()(sale);
    if (!QFile::rename(sale, keptSale)) {
        HostLog::write(QStringLiteral("recuperação: %1 não foi guardado em %2; a venda fica onde estava").arg(sale, keptSale));
        return;
    }
    QString error;
    if (!CdsFile::removeJournaled(cancelled, &error, cleanUpStop()) || !CdsFile::removeCompanions(sale, &error))
        HostLog::write(QStringLiteral("arquivo de recuperação não foi apagado: %1").arg(error));
}

namespace {

// An authorised NFC-e number is used: it never waits for voiding.
bool unfileIssuedNumber(const DataPacket &parameters, const SaveNote &note, QString *error)
{
    return execute(QStringLiteral("hostNFCeAutorizadaNaoInutiliza"),
                   QStringLiteral("DELETE FROM INUTILIZANFCE WHERE CDFILIAL = :P_CDFILIAL AND CDCAIXA = :P_CDCAIXA "
                                  "AND NRNOTAFISCALCE = :P_NUMERO AND COALESCE(CDSERIENFCE, '') = COALESCE(:P_SERIE, '') "
                                  "AND IDSTATUSNFCE = 'P'"),
                   {{QStringLiteral("P_CDFILIAL"), parameter(parameters, "CDFILIAL")},
                    {QStringLiteral("P_CDCAIXA"), parameter(parameters, "CDCAIXA")},
                    {QStringLiteral("P_NUMERO"), note.nfceNumber},
                    {QStringLiteral("P_SERIE"), note.nfceSeries}},
                   error);
}

} // namespace

// The document a sale of the desk holds: its number, key and state ("C" cancelled at the
// authority, "A" standing), so the sale is found by its document; and a cancellation granted now
// is kept on the sale as the receipt cancellation keeps one: its protocol (NRACESSOCANC) and its
// document (DSARQXMLCANCNFCE), beside the cancellation XML filed in the till's folder.
bool recordDocument(const DataPacket &parameters, const QString &saleKey, const DocumentLedger::Document &document,
                    QString *error, const CancellationFiling::Filed &cancellation)
{
    return execute(QStringLiteral("hostDocumentoDaVendaInterrompida"),
                   QStringLiteral("UPDATE VENDA SET NRNOTAFISCALCE = :P_NUMERO, NRACESSONFCE = :P_CHAVE, IDSTATUSNFCE = :P_ESTADO, "
                                  "NRACESSOCANC = COALESCE(NULLIF(:P_PROTOCOLO, ''), NRACESSOCANC), "
                                  "DSARQXMLCANCNFCE = COALESCE(NULLIF(:P_XMLCANC, ''), DSARQXMLCANCNFCE) "
                                  "WHERE CDFILIAL = :P_CDFILIAL AND CDCAIXA = :P_CDCAIXA AND NRSEQVENDA = :P_NRSEQVENDA"),
                   {{QStringLiteral("P_NUMERO"), document.number},
                    {QStringLiteral("P_CHAVE"), document.key},
                    {QStringLiteral("P_ESTADO"), document.standing() ? QStringLiteral("A") : QStringLiteral("C")},
                    {QStringLiteral("P_PROTOCOLO"), cancellation.ok ? cancellation.protocol : QString()},
                    {QStringLiteral("P_XMLCANC"), cancellation.ok ? cancellation.xml : QString()},
                    {QStringLiteral("P_CDFILIAL"), parameter(parameters, "CDFILIAL")},
                    {QStringLiteral("P_CDCAIXA"), parameter(parameters, "CDCAIXA")},
                    {QStringLiteral("P_NRSEQVENDA"), saleKey}},
                   error);
}

namespace {

// Where the start files a cancellation the authority grants, as the receipt cancellation does:
// the till's folder of the day.
DocumentLedger::Filing filingOf(const DataPacket &parameters)
{
    DocumentLedger::Filing filing;
    filing.folder = Authorities::dayFolder(parameter(parameters, "CDFILIAL"), parameter(parameters, "CDCAIXA"),
                                           Clock::now().date());
    return filing;
}

// The stored sale of a SAT desk whose CF-e was cancelled in the SAT before the till stopped: the
// sale is marked cancelled with the CF-e's state on it.
Outcome cancelStoredSatSale(const DataPacket &parameters, const SaleInBase &inBase, const DocumentLedger::Document &cfe,
                            const Say &say)
{
    const QString &dsDirCad = inBase.folder;
    QString error;
    const CancellationAnswer marked = markStoredSaleCancelled(parameters, inBase.saleKey);
    if (marked.result.isFailure() || !recordDocument(parameters, inBase.saleKey, cfe, &error))
        return endRecovery({.saleKey = inBase.saleKey, .baseSilent = marked.result.isBaseFailure()}, Outcome::Kind::Failed,
                           QStringLiteral("O CF-e %1 da venda %2 foi cancelado no SAT, mas a venda não pôde ser registrada "
                                          "como cancelada: %3. Os arquivos de recuperação foram mantidos; reinicie o "
                                          "sistema quando a base voltar.")
                               .arg(cfe.number, inBase.saleKey,
                                    marked.result.isFailure() ? marked.result.failureText() : error),
                           say, dsDirCad);
    for (const QString &text : marked.told)
        say(text);
    return endRecovery({.saleKey = inBase.saleKey}, Outcome::Kind::Cancelled,
                       QStringLiteral("O CF-e %1 da venda %2 foi cancelado no SAT antes de o sistema parar; a venda foi "
                                      "registrada como cancelada. Refaça a venda.")
                           .arg(cfe.number, inBase.saleKey),
                       say, dsDirCad);
}

// The stored sale of a SAT desk without its CF-e is the customer's, paid: it is finished with the
// CF-e the SAT issued for it, or issues now, as Receber finishes it. It is recorded cancelled
// only when its CF-e was cancelled in the SAT or the SAT refuses it; a SAT that does not answer
// leaves it, stored, for the next start.
Outcome settleStoredSatSale(const DataPacket &parameters, const SaleInBase &inBase, const DataPacket &lines,
                            const Say &say)
{
    const DataPacket sale = storedSaleLines(parameters, inBase.saleKey, lines);
    const SatFinish sat = issueCfeOfStoredSale(parameters, inBase.saleKey, sale);
    if (sat.cfe.standing())
        return finishStoredSatSale(parameters, inBase.saleKey, sat.cfe, sale, say, inBase.folder);
    if (sat.cfe.found)
        return cancelStoredSatSale(parameters, inBase, sat.cfe, say);
    if (sat.refused) {
        SaleInBase refused = inBase;
        refused.missingDocument = QStringLiteral("O SAT recusou o CF-e da venda %1 (%2)").arg(inBase.saleKey, sat.words);
        return cancelStoredSale(parameters, refused, say);
    }
    // Its files go aside, out of the way of the next sale, for the start that finishes it.
    const Outcome left = endRecovery({.saleKey = inBase.saleKey}, Outcome::Kind::Failed,
                                     QStringLiteral("A venda %1 foi gravada antes de o sistema parar, mas o SAT não "
                                                    "respondeu para emitir o CF-e dela (%2). A venda fica gravada, sem "
                                                    "CF-e, e será concluída no próximo início do sistema.")
                                         .arg(inBase.saleKey, sat.words),
                                     say, inBase.folder);
    handOverTickets(parameters, inBase.saleKey, inBase.folder);
    keepAside(inBase.folder, keptSaleFolder(parameters, inBase.saleKey));
    return left;
}

// The NFC-e the interrupted sale's save asked for, as its authority holds it, and the
// cancellation the start was granted for it.
struct SavedNfce
{
    DocumentLedger::Document document; // `found` false when the save asked for none, or the authority has none
    CancellationFiling::Filed cancellation;
};

SavedNfce nfceOfTheSave(const DataPacket &parameters, const SaveNote &note)
{
    SavedNfce nfce;
    if (note.valid && !note.nfceNumber.isEmpty())
        nfce.document = Authorities::authorisedNfce(parameter(parameters, "CDFILIAL"), parameter(parameters, "CDCAIXA"),
                                                    note.nfceKey, note.nfceNumber, note.nfceSeries);
    return nfce;
}

// Cancels the NFC-e at its authority when it stands, keeping the cancellation filed. False, with
// the authority's words, when the authority did not cancel it.
bool cancelStandingNfce(const DataPacket &parameters, SavedNfce *nfce, QString *refusal)
{
    if (!nfce->document.standing())
        return true;
    const DocumentLedger::Cancellation cancellation = DocumentLedger::cancelNfce(nfce->document, filingOf(parameters));
    if (!cancellation.done()) {
        *refusal = cancellation.words;
        return false;
    }
    nfce->document.state = QStringLiteral("CANCELADA");
    nfce->cancellation = cancellation.filed;
    return true;
}

// The sale whose NFC-e its authority did not cancel stands with it: its number is used, its
// charges confirmed, and the sale is kept aside for the next start to ask about again.
Outcome keepWithItsNfce(const DataPacket &parameters, const SaveNote &note, const DocumentLedger::Document &nfce,
                        const QString &refusal, CardProgramAtStart &cards, const Say &say, const QString &folder)
{
    QString error;
    const bool unfiled = unfileIssuedNumber(parameters, note, &error);
    confirmCharges(cards, note.nsus);
    const Outcome kept = endRecovery(
        {}, Outcome::Kind::Failed,
        QStringLiteral("Uma venda foi interrompida depois de autorizada a NFC-e %1 (série %2, chave %3), e a autoridade "
                       "não a cancelou (%4). A venda e a NFC-e foram mantidas: a venda fica guardada no caixa e "
                       "o cancelamento será pedido de novo no próximo início%5.")
            .arg(nfce.number, nfce.series, nfce.key, refusal,
                 unfiled ? QString() : QStringLiteral("; o número não pôde ser tirado da inutilização: ") + error),
        say, folder);
    keepAside(folder, keptFolder(parameters, nfce.number));
    return kept;
}

// A document number as the keypad pads it or the base keeps it: "000045" and "45" are one.
QString bareNumber(const QString &number)
{
    QString bare = number.trimmed();
    while (bare.size() > 1 && bare.startsWith(QLatin1Char('0')))
        bare.remove(0, 1);
    return bare;
}

// Whether the till's queue of cancellation records the base could not take yet holds this
// sale's: the settlement recorded it cancelled after its save was refused, the base did not
// take the record, and the record waits to be written when the base answers. Found by the
// number the sale took, which its note names and the record carries.
bool cancelledRecordQueued(const DataPacket &parameters, const SaveNote &note)
{
    if (!note.sameSale || bareNumber(note.document).isEmpty())
        return false;
    const QString queue = SitePaths::resolve(parameter(parameters, "DSDIRCAD") + QString::fromLatin1(TillFiles::PendingRecords));
    const QDir folder(queue);
    for (const QString &name : folder.entryList({QStringLiteral("*.cds")}, QDir::Files, QDir::Name)) {
        DataPacket record;
        if (!CdsFile::load(folder.filePath(name), &record) || record.rows.isEmpty())
            continue;
        const auto text = [&record](const char *field) {
            const Variant value = record.value(0, QString::fromLatin1(field));
            return value.isBlank() ? QString() : value.toString().trimmed();
        };
        if (text("REGISTRO") == QLatin1String("IncluiVendaCan") && text("CDCAIXA") == parameter(parameters, "CDCAIXA")
            && bareNumber(text("DOCUMENTO")) == bareNumber(note.document))
            return true;
    }
    return false;
}

// The recovery file could not be read: it and its journal are kept, under names the next start
// does not take for an open sale.
Outcome setAsideUnreadable(const QString &salePath, const QString &error, const Say &say)
{
    const Outcome failed = endRecovery({}, Outcome::Kind::Failed,
                                       QStringLiteral("Uma venda foi interrompida, mas o arquivo de recuperação está "
                                                      "ilegível (%1); a venda não pôde ser registrada. Confira a venda "
                                                      "e refaça-a.")
                                           .arg(SitePaths::namedWithinSite(error)),
                                       say, QString());
    const QString journal = CdsFile::journalName(salePath);
    if (QFile::exists(journal))
        QFile::rename(journal, journal + QStringLiteral(".ilegivel"));
    QFile::rename(salePath, salePath + QStringLiteral(".ilegivel"));
    return failed;
}

Outcome baseDidNotSay(const SaleInBase &inBase, const Say &say, const QString &folder)
{
    return endRecovery({}, Outcome::Kind::Failed,
                       QStringLiteral("Uma venda foi interrompida, mas a base não respondeu para saber se ela foi "
                                      "gravada: %1. Os arquivos de recuperação foram mantidos; reinicie o sistema "
                                      "quando a base voltar.")
                           .arg(inBase.error),
                       say, folder);
}

// The stored sale: finished with its CF-e on a SAT desk, cancelled when it has no document, and
// otherwise sold already.
Outcome settleStoredSale(const DataPacket &parameters, const SaleInBase &inBase, const DataPacket &lines, const Say &say,
                         const QString &folder)
{
    if (inBase.satWithoutCfe)
        return settleStoredSatSale(parameters, inBase, lines, say);
    if (!inBase.missingDocument.isEmpty())
        return cancelStoredSale(parameters, inBase, say);
    handOverTickets(parameters, inBase.saleKey, folder, true);
    return endRecovery({.saleKey = inBase.saleKey}, Outcome::Kind::Closed,
                       QStringLiteral("A venda %1 foi gravada antes de o sistema parar; nada a refazer.").arg(inBase.saleKey),
                       say, folder);
}

Outcome alreadyCancelled(const SaleInBase &inBase, const Say &say, const QString &folder)
{
    return endRecovery({.saleKey = inBase.saleKey}, Outcome::Kind::Cancelled,
                       QStringLiteral("Uma venda foi interrompida antes de ser concluída; ela já está registrada como "
                                      "cancelada (%1). Refaça a venda.")
                           .arg(inBase.saleKey),
                       say, folder);
}

Outcome queuedAsCancelled(const Say &say, const QString &folder)
{
    return endRecovery({}, Outcome::Kind::Cancelled,
                       QStringLiteral("Uma venda foi interrompida antes de ser concluída; o registro dela como "
                                      "cancelada está guardado neste caixa e será gravado quando o banco responder. "
                                      "Refaça a venda."),
                       say, folder);
}

// The record of the interrupted sale, cancelled, with its lines as its save sent them (the sale
// its document was issued for, with its discount shares and partners' columns), else the files'
// lines of a sale that never reached its save. A number the authority does not hold goes with
// the record all the same: one the till issued in contingency is kept on it with its document,
// any other waits to be voided.
CancelledSaleRecord interruptedRecord(const DataPacket &parameters, const DataPacket &lines, const SaveNote &note,
                                      const DocumentLedger::Document &nfce, const QString &folder)
{
    const DataPacket &sold = note.sentLines && !note.sentLines->rows.isEmpty() ? *note.sentLines : lines;
    CancelledSaleRecord record = cancelledRecord(parameters, sold, loadLines(recoveryPath(folder, CancelledFile)));
    record.stRecebAux20 = documentKind(parameters);
    record.cdsMovCaixa = note.payments;
    // The coupon the start cancelled on the fiscal printer, when it did.
    if (!note.coupon.isEmpty()) {
        record.documentNumber = note.coupon;
        record.nrSerieImp = note.printerSerial;
        record.dsModeloEcfVe = parameter(parameters, "DSMODELOECFVE");
        record.dsMarcaEcfVe = parameter(parameters, "DSMARCAECFVE");
        record.ecfImp = parameter(parameters, "ECFIMP");
    }
    if (nfce.found || (note.valid && !note.nfceNumber.isEmpty())) {
        record.documentNumber = nfce.found ? nfce.number : note.nfceNumber;
        record.nfceNumberDrawn = true;
        record.cdSerieNfce = note.nfceSeries;
        record.idTpAmbNfce = note.nfceEnvironment;
    }
    return record;
}

// A charge confirmed at an earlier start, while the NFC-e stood, is reversed with the sale.
void reverseCharges(CardProgramAtStart &cards, const QStringList &nsus, const DocumentLedger::Document &nfce)
{
    const QStringList unsettled = CardTerminal::unsettledCharges();
    for (const QString &nsu : nsus) {
        if (nfce.found && !unsettled.contains(nsu)) {
            const CardTerminal::Result reversed = cards.reverse(nsu);
            if (!reversed.ok)
                HostLog::write(QStringLiteral("recuperação: o cartão NSU %1 não foi estornado: %2").arg(nsu, reversed.failure));
        }
    }
}

// What the note keeps of the NFC-e cancellation granted for the sale, for a later start that
// records the sale with it.
QByteArray cancellationNote(const CancellationFiling::Filed &cancellation)
{
    if (!cancellation.ok)
        return {};
    return "cancprotocolo=" + cancellation.protocol.toUtf8().toBase64() + "\ncancxml="
        + cancellation.xml.toUtf8().toBase64() + '\n';
}

// The sale the base refused to record (a rule, a constraint, a lock) stays the start's: its files
// go aside, out of the way of the next sale, noted as refused, and a later start records it with
// its document. Told in words of what was done and what will be.
Outcome keepRefusedRecord(const DataPacket &parameters, const SavedNfce &nfce, const QString &refusal, const Say &say,
                          const QString &folder)
{
    HostLog::write(QStringLiteral("recuperação: a base recusou o registro da venda interrompida: ") + refusal);
    noteRefusedRecord(recoveryPath(folder, SaleFile), cancellationNote(nfce.cancellation));
    if (folder == parameter(parameters, "DSDIRCAD"))
        keepAside(folder, refusedRecordFolder(parameters));
    const DocumentLedger::Document &document = nfce.document;
    return endRecovery({}, Outcome::Kind::Failed,
                       document.found ? QStringLiteral("A NFC-e %1 da venda interrompida foi cancelada na autoridade, "
                                                       "mas a base recusou o registro da venda cancelada. A venda fica "
                                                       "guardada neste caixa e será registrada como cancelada, com a "
                                                       "NFC-e %1, quando a base aceitar o registro, no próximo início "
                                                       "do sistema.")
                                            .arg(document.number)
                                      : QStringLiteral("Uma venda foi interrompida, e a base recusou o registro dela como "
                                                       "cancelada. A venda fica guardada neste caixa e será registrada "
                                                       "como cancelada quando a base aceitar o registro, no próximo "
                                                       "início do sistema."),
                       say, folder);
}

// The sale the base holds no trace of is recorded cancelled with the files' lines (and the NFC-e
// cancelled for it, when it had one), noted first as a sale's save is, keeping what its save's
// note holds: stopped after the record, the next start finds it there; stopped before it, or
// refused, the next start has the sale's document still.
Outcome recordCancelled(const DataPacket &parameters, DataPacket lines, const SaveNote &note, SavedNfce nfce,
                        CardProgramAtStart &cards, const Say &say, const QString &folder)
{
    const QString salePath = recoveryPath(folder, SaleFile);
    // A cancellation an earlier start was granted is the one the record keeps.
    if (!nfce.cancellation.ok && !note.cancelProtocol.isEmpty()) {
        nfce.cancellation.ok = true;
        nfce.cancellation.protocol = note.cancelProtocol;
        nfce.cancellation.xml = note.cancelXml;
    }
    const Variant unnoted = noteSave(parameters, salePath, firstLineAt(lines), noteDetails(salePath));
    if (unnoted.isFailure())
        return endRecovery({}, Outcome::Kind::Failed,
                           QStringLiteral("Uma venda foi interrompida, mas a base não respondeu para registrá-la como "
                                          "cancelada: %1. Os arquivos de recuperação foram mantidos; reinicie o sistema "
                                          "quando a base voltar.")
                               .arg(unnoted.failureText()),
                           say, folder);
    lines = withNumbers(lines);
    fillSaleColumns(lines, parameters);
    const DocumentLedger::Document &document = nfce.document;
    const CancellationAnswer recorded = SaleSaving::recordInterruptedSale(
        interruptedRecord(parameters, lines, note, document, folder), tillOpening(parameters));
    keyAnswered(recorded.result.isFailure() ? QString() : recorded.result.toString().trimmed());
    if (refusedByTheBase(recorded.result))
        return keepRefusedRecord(parameters, nfce, recorded.result.failureText(), say, folder);
    QString error;
    if (recorded.result.isFailure()
        || (document.found && !recordDocument(parameters, recorded.result.toString(), document, &error, nfce.cancellation)))
        return endRecovery({}, Outcome::Kind::Failed,
                           (document.found ? QStringLiteral("A NFC-e %1 da venda interrompida foi cancelada na "
                                                            "autoridade, mas a venda não foi registrada na base: %2. "
                                                            "Os arquivos de recuperação foram mantidos.")
                                                 .arg(document.number)
                                           : QStringLiteral("A venda interrompida não foi registrada na base: %2. Os "
                                                            "arquivos de recuperação foram mantidos."))
                               .arg(recorded.result.isFailure() ? recorded.result.toString() : error),
                           say, folder);
    reverseCharges(cards, note.nsus, document);
    for (const QString &text : recorded.told)
        say(text);
    const Outcome cancelled = endRecovery(
        {.saleKey = recorded.result.toString()}, Outcome::Kind::Cancelled,
        isRefusedRecordFolder(folder)
            ? QStringLiteral("A venda interrompida cujo registro a base tinha recusado foi registrada agora como cancelada%1.")
                  .arg(document.found ? QStringLiteral(", com a NFC-e %1 cancelada").arg(document.number)
                       : note.coupon.isEmpty() ? QString()
                                               : QStringLiteral(", com o cupom fiscal %1 cancelado").arg(note.coupon))
        : document.found ? QStringLiteral("Uma venda foi interrompida depois de autorizada a NFC-e %1 (série %2). A NFC-e "
                                          "%1 foi cancelada na autoridade e a venda registrada como cancelada; refaça a "
                                          "venda.")
                               .arg(document.number, document.series)
                         : QStringLiteral("Uma venda foi interrompida antes de ser concluída. Ela foi registrada como "
                                          "cancelada; refaça a venda."),
        say, folder);
    HostLog::write(QStringLiteral("recuperação: venda interrompida registrada como cancelada %1 com %2 itens")
                       .arg(cancelled.saleKey)
                       .arg(lines.rows.size()));
    return cancelled;
}

} // namespace

std::optional<Outcome> settledByTheBase(const DataPacket &parameters, const SaleInBase &inBase, const DataPacket &lines,
                                        const Say &say)
{
    switch (inBase.kind) {
    case SaleInBase::Kind::Unknown:
        return baseDidNotSay(inBase, say, inBase.folder);
    case SaleInBase::Kind::Stored:
        return settleStoredSale(parameters, inBase, lines, say, inBase.folder);
    case SaleInBase::Kind::Cancelled:
        return alreadyCancelled(inBase, say, inBase.folder);
    case SaleInBase::Kind::Absent:
        break;
    }
    return std::nullopt;
}

// A desk of electronic or plain receipts has no open receipt to find: the sale's lines in the
// recovery file are the trace of a sale the till stopped in. It is recorded as cancelled, as
// on the fiscal-printer desk, and the operator is told once, in words naming the document the
// sale had when it had one: the NFC-e its save had authorised, or the CF-e the SAT issued for
// it, each cancelled first through its authority.
Outcome recoverInterruptedSale(const DataPacket &parameters, const Say &say, const QString &folder,
                               CardProgramAtStart &cards)
{
    const QString salePath = recoveryPath(folder, SaleFile);
    if (!QFile::exists(salePath))
        return {};
    DataPacket lines;
    QString error;
    if (!loadRecoveryFile(salePath, &lines, &error))
        return setAsideUnreadable(salePath, error, say);
    if (lines.rows.isEmpty()) // a sale without lines sold nothing
        return endRecovery({}, Outcome::Kind::Nothing, QString(), say, folder);
    const SaveNote note = readNote(salePath);
    // Sales of the desk made since a sale was kept aside come after its note: a stored sale kept
    // aside is found by its key, and a sale kept with its NFC-e was never stored, so only a
    // record holding that NFC-e is it.
    const bool keptAside = folder != parameter(parameters, "DSDIRCAD");
    const QString keptKey = keptSaleKey(folder);
    SaleInBase inBase = !keptKey.isEmpty()             ? keptSaleInBase(parameters, keptKey)
        : isRefusedRecordFolder(folder) ? refusedSaleInBase(parameters, note)
        : keptAside                     ? recordOfNfce(parameters, note)
                                        : saleInBase(parameters, note);
    inBase.folder = folder;
    if (std::optional<Outcome> settled = settledByTheBase(parameters, inBase, lines, say))
        return *settled;
    // The NFC-e the save asked for before the till stopped, when the authority has it.
    SavedNfce nfce = nfceOfTheSave(parameters, note);
    QString refusal;
    if (nfce.document.found && !cancelStandingNfce(parameters, &nfce, &refusal))
        return keepWithItsNfce(parameters, note, nfce.document, refusal, cards, say, folder);
    // Its record waits in the till's queue: written when the base answers, it is the sale's one.
    if (!keptAside && cancelledRecordQueued(parameters, note))
        return queuedAsCancelled(say, folder);
    return recordCancelled(parameters, lines, note, nfce, cards, say, folder);
}

// A stored sale of the SAT desk without a CF-e and without a recovery file (the till kept none
// for it, or its files went before its CF-e was recorded) whose session the SAT knows had its
// CF-e issued before the till stopped. The CF-e is recorded on it, so its cancellation finds it.
void recordIssuedCfes(const DataPacket &parameters, const Say &say)
{
    if (parameter(parameters, "SISTEMAQUBSAT") != QLatin1String("S"))
        return;
    const HostDatabase::Rows rows = HostDatabase::query(
        QStringLiteral("hostVendasSemCFe"),
        QStringLiteral("SELECT NRSEQVENDA FROM VENDA WHERE CDFILIAL = :P_CDFILIAL AND CDCAIXA = :P_CDCAIXA "
                       "AND IDSITUVENDA = 'O' AND COALESCE(NRACESSONFCE, '') = '' ORDER BY NRSEQVENDA"),
        {{QStringLiteral("P_CDFILIAL"), parameter(parameters, "CDFILIAL")},
         {QStringLiteral("P_CDCAIXA"), parameter(parameters, "CDCAIXA")}});
    if (!rows.ok()) {
        HostLog::write(QStringLiteral("recuperação: vendas sem CF-e não consultadas: ") + rows.error);
        return;
    }
    for (const QList<QVariant> &row : rows.rows) {
        const QString saleKey = row.value(0).toString().trimmed();
        const DocumentLedger::Document cfe = DocumentLedger::findCfe(
            DocumentLedger::satSession(parameter(parameters, "CDFILIAL"), parameter(parameters, "CDCAIXA"), saleKey));
        if (!cfe.standing())
            continue;
        QString error;
        if (!noteCfeOnSale(parameters, saleKey, cfe, &error)) {
            say(QStringLiteral("O CF-e %1 da venda %2 foi emitido antes de o sistema parar, mas não pôde ser anotado na venda: "
                               "%3. Reinicie o sistema quando a base voltar.")
                    .arg(cfe.number, saleKey, error));
            continue;
        }
        keepCfeXml(parameters, cfe);
        say(QStringLiteral("O CF-e %1 da venda %2 foi emitido antes de o sistema parar; ele foi anotado na venda, que está "
                           "concluída.")
                .arg(cfe.number, saleKey));
    }
}

} // namespace StartupRecovery::detail
