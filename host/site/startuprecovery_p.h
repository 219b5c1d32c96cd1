#pragma once

// What the parts of the start-up recovery share: the recovery files and the till's parameters
// (startuprecovery_common.cpp), the note a sale's save leaves beside them
// (startuprecovery_note.cpp), the fiscal printer's open receipt (startuprecovery_printer.cpp),
// the interrupted sale of the other desks, decided by its document (startuprecovery_document.cpp),
// the stored SAT sale finished with its CF-e (startuprecovery_sat.cpp), the production tickets
// of a stored sale handed to the screen (startuprecovery_tickets.cpp), and the card charges
// (startuprecovery_cards.cpp). Every recovery of a sale ends through endRecovery, which tells the
// operator and removes the recovery files of a sale accounted for.
//
// recoverInterruptedSale reads as the decisions it takes, in turn:
// - no recovery file: nothing to do; an unreadable one is set aside (setAsideUnreadable); one
//   without lines sold nothing;
// - the base holds the sale (by its note, or a kept sale by its NFC-e): it did not answer
//   (baseDidNotSay), the sale is stored (settleStoredSale: finished as it is, finished with
//   its CF-e by settleStoredSatSale, or cancelled for want of its document by cancelStoredSale or
//   cancelStoredSatSale), or recorded cancelled already (alreadyCancelled);
// - the NFC-e its save asked for stands at the authority: cancelled there (cancelStandingNfce),
//   or, refused, the sale kept with it (keepWithItsNfce);
// - its cancelled record waits in the till's queue (cancelledRecordQueued, queuedAsCancelled);
// - otherwise it is recorded cancelled now (recordCancelled, with interruptedRecord and
//   reverseCharges).
// recoverPrinterReceipt closes the open receipt of a stored sale (closeStoredReceipt) or
// cancels it and records the sale cancelled (cancelOpenReceipt).
//
// Private to the recovery.

#include "startuprecovery.h"

#include <host/devices/cardterminal.h>
#include <host/partners/cancellationfiling.h>
#include <host/partners/documentledger.h>

#include <outside/qub_movrela_db.h>
#include <runtime/datapacket.h>
#include <sale/tillfiles.h>

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace StartupRecovery::detail {

// Shows the operator a warning (and logs it).
using Say = std::function<void(const QString &)>;

inline constexpr const char *SaleFile = TillFiles::SaleLines;
inline constexpr const char *CancelledFile = TillFiles::CancelledLines;
// Where the sale of an NFC-e its authority did not cancel ("NFCe-<number>"), or a stored sale
// whose SAT did not answer the start ("Venda-<key>"), is kept, out of the way of the next sale
// (which writes its own file anew): a folder of its own under DSDIRCAD, as a prefix.
inline constexpr const char *KeptSales = "VendasMantidas";
// The folder of KeptSales where a sale whose cancelled record the base refused waits for the
// start that records it ("Recusada-<n>").
inline constexpr const char *RefusedRecordPrefix = "Recusada-";

// ---- the recovery files and the parameters ----

QString parameter(const DataPacket &parameters, const char *name);
QString recoveryPath(const QString &dsDirCad, const char *fileName);
// The lines of a recovery file with numbers where the file keeps texts.
DataPacket withNumbers(DataPacket packet);
bool loadRecoveryFile(const QString &path, DataPacket *packet, QString *error);
DataPacket loadLines(const QString &path);
void fillSaleColumns(DataPacket &lines, const DataPacket &parameters);
// The payments the stored sale holds, as a receipt or a document takes them.
DataPacket storedPayments(const DataPacket &parameters, const QString &saleKey);
QDateTime tillOpening(const DataPacket &parameters);
QDateTime movementDay(const DataPacket &parameters);
QString saveNotePath(const QString &salePath);
// The test seam of setCleanUpStop.
CleanUpStop &cleanUpStop();
void removeRecoveryFiles(const QString &dsDirCad);
// What a stop in an earlier removal left of a sale no longer there: with no sale file in
// `dsDirCad`, its journal and note, and the cancelled lines' file with its own. Never anything
// while the sale's file is there.
void removeLeftovers(const QString &dsDirCad);
// Ends the recovery of a sale: `outcome` as `kind`, the operator told `told` (nothing when it is
// empty, and then the outcome's message stays what was told before), and the recovery files under
// `folder` removed once the sale is accounted for: every end but a failure, whose files are the
// only trace of the sale's lines.
Outcome endRecovery(Outcome outcome, Outcome::Kind kind, const QString &told, const Say &say, const QString &folder);
// A new folder of KeptSales for a sale whose cancelled record the base refused, and whether
// `folder` is one.
QString refusedRecordFolder(const DataPacket &parameters);
bool isRefusedRecordFolder(const QString &folder);
// Moves the recovery files from the folder prefix `from` to `to`, so that a stop at any instant
// leaves the sale whole in one of the two places.
void keepAside(const QString &from, const QString &to);
// Whether a record's failure is the base's refusal (it answered and took nothing: a rule, a
// constraint, a lock), not its silence, whose outcome the start waits for.
inline bool refusedByTheBase(const Variant &result)
{
    return result.isFailure() && result.failureKind() == FailureKind::StatementError;
}
CancelledSaleRecord cancelledRecord(const DataPacket &parameters, const DataPacket &lines, const DataPacket &cancelledLines);
// Runs one statement of the recovery on the host's session; false with the base's words.
bool execute(const QString &name, const QString &sql, const Qub_movrela::Params &params, QString *error);

// ---- the note of a save ----

// The note of the recovery file's sale (see saveNotePath), with what identifies the NFC-e its
// save asked for and the card charges it was paid with; `valid` false when there is none, or it
// is an earlier sale's: this sale never reached its save.
struct SaveNote
{
    bool valid = false;    // the sale's own note, naming the desk's last key before its save
    bool sameSale = false; // the sale's own note, with or without that key
    QString lastKey;
    QString nfceNumber, nfceSeries, nfceKey, nfceEnvironment;
    QString document; // the number the sale took (the NFC-e's, the plain receipt's), when it took one
    QStringList nsus;
    std::optional<DataPacket> sentLines; // the sale's rows as its save sent them
    DataPacket payments;                 // the sale's payments as its save sent them
    DataPacket components;               // its promotions' components as its save sent them
    DataPacket observations;             // its lines' observations as its save sent them
    bool paymentScreenConfirmed = false; // the payment screen confirmed it (it prints its own receipt)
    // The start cancelled the sale's coupon on the fiscal printer: its number and the printer's
    // serial (its lines as the tape cancelled them are `sentLines`); empty otherwise.
    QString coupon, printerSerial;
    // The NFC-e cancellation the start was granted for the sale, as its record keeps it.
    QString cancelProtocol, cancelXml;
    bool recordRefused = false; // the base refused the sale's cancelled record; nothing of it is stored
};

// The key a save or a cancelled record answered; empty when it failed.
void keyAnswered(const QString &key);
// When the first of a sale's lines (as its file holds them) was registered; null when unknown.
QDateTime firstLineAt(const DataPacket &lines);
// Leaves the note of a save about to record the open sale, whose first line was registered at
// `firstLine`; the base's failure when it did not give the desk's last sale key.
Variant noteSave(const DataPacket &parameters, const QString &salePath, const QDateTime &firstLine,
                 const QByteArray &more = {});
SaveNote readNote(const QString &salePath);
// What the sale's own note holds beyond the save's mark (its document, lines, payments, a coupon
// the start cancelled, ...), for a note made anew for the same sale; empty for another sale's.
QByteArray noteDetails(const QString &salePath);
// The sale's note, marked: the base refused its cancelled record, so nothing of it is stored
// whatever the desk stored after the key it names. `more` is added to what it holds.
void noteRefusedRecord(const QString &salePath, const QByteArray &more = {});
void noteRefusedSave(const QString &salePath, const QDateTime &firstLine, const QByteArray &more);
QByteArray documentNote(const ClosingHeader &header, ClosingDatasets &datasets);

// ---- the sale a save's note names ----

// Where the base stands with the sale of the recovery file.
struct SaleInBase
{
    enum class Kind { Absent, Stored, Cancelled, Unknown };
    Kind kind = Kind::Absent;
    QString saleKey;
    QString error;
    QString missingDocument;    // a stored sale without its document: what became of it, in words
    bool satWithoutCfe = false; // a SAT desk's stored sale with no CF-e recorded on it
    QString folder;             // where the sale's recovery files are (DSDIRCAD, or a folder kept aside)
};

// The desk's first sale after the key `note` names: the recovery file's sale, when it was saved.
SaleInBase saleInBase(const DataPacket &parameters, const SaveNote &note);
// What the base says of the sale of `inBase` (whose files are in its folder), done: the base did
// not answer (the files stay for the next start), the sale is stored (finished as its own road
// finishes it: its document where its desk issues one at the start, its tickets and papers handed
// to the screen), or it was recorded cancelled before the stop (the operator told to redo it).
// Nothing when the base has no trace of it: what then becomes of it is the desk's.
std::optional<Outcome> settledByTheBase(const DataPacket &parameters, const SaleInBase &inBase, const DataPacket &lines,
                                        const Say &say);

// ---- the interrupted sale, by desk ----

// The wallet payment ids (IDTRANSAME) of a sale's cash movement.
QStringList walletPaymentsOf(const DataPacket &movements);
// Every wallet payment the till took and the base does not hold, nor a sale the till still keeps
// in its files, is refunded: its sale was never stored (the till stopped before its save, or the
// screen was left unpaid). One the base holds is no longer pending. A base that does not answer
// leaves them all for the next start.
void settleWalletPayments(const DataPacket &parameters, const Say &say);

Outcome recoverPrinterReceipt(const DataPacket &parameters, const std::function<void(const QString &)> &tell);

// The card program as one start finds it. Each request waits for the program up to its time
// limit; once one goes untaken or unanswered the start asks nothing more of it, so a stuck
// program costs the start one bounded wait, not one a charge. The charges it did not settle
// stay in Dados/TefPendentes.txt for the next start, and the operator is told once.
class CardProgramAtStart
{
public:
    CardTerminal::Result finish(bool confirm, const QString &nsu)
    {
        return ask(nsu, [&] { return CardTerminal::finish(confirm, nsu); });
    }
    CardTerminal::Result reverse(const QString &nsu)
    {
        return ask(nsu, [&] { return CardTerminal::reverse(nsu); });
    }

    // The operator's words when the program did not answer; empty when it did.
    QString leftPending() const
    {
        if (m_silence.isEmpty())
            return {};
        return QStringLiteral("Os cartões NSU %1 não foram confirmados nem desfeitos: %2. Ficam pendentes e serão "
                              "acertados no próximo início do sistema.")
            .arg(m_left.join(QStringLiteral(", ")), m_silence);
    }

private:
    CardTerminal::Result ask(const QString &nsu, const std::function<CardTerminal::Result()> &call)
    {
        if (!m_silence.isEmpty()) {
            if (!m_left.contains(nsu))
                m_left << nsu;
            CardTerminal::Result skipped;
            skipped.failure = QStringLiteral("o programa de cartões não respondeu neste início");
            skipped.unanswered = true;
            return skipped;
        }
        const CardTerminal::Result result = call();
        if (result.unanswered) {
            m_silence = result.failure;
            m_left << nsu;
        }
        return result;
    }

    QString m_silence; // why the program did not answer; empty while it answers
    QStringList m_left;
};

Outcome recoverInterruptedSale(const DataPacket &parameters, const Say &say, const QString &folder,
                               CardProgramAtStart &cards);
void recordIssuedCfes(const DataPacket &parameters, const Say &say);

// The document a sale of the desk holds, on its record (see startuprecovery_document.cpp).
bool recordDocument(const DataPacket &parameters, const QString &saleKey, const DocumentLedger::Document &document,
                    QString *error, const CancellationFiling::Filed &cancellation = {});

// ---- the stored sale of a SAT desk without its CF-e ----

// What the SAT holds for a stored sale: its CF-e (found, or issued now), or why there is none.
struct SatFinish
{
    DocumentLedger::Document cfe;
    bool refused = false; // the SAT refused the sale's CF-e
    QString words;        // the SAT's, when it issued none
};
DataPacket storedSaleLines(const DataPacket &parameters, const QString &saleKey, const DataPacket &lines);
// The approximate taxes Receber estimates over the sale's rows; not `ok` when they cannot be read.
TaxEstimateAnswer approximateTaxes(const DataPacket &sale);
void keepCfeXml(const DataPacket &parameters, const DocumentLedger::Document &cfe);
SatFinish issueCfeOfStoredSale(const DataPacket &parameters, const QString &saleKey, const DataPacket &sale);
bool noteCfeOnSale(const DataPacket &parameters, const QString &saleKey, const DocumentLedger::Document &cfe,
                   QString *error);
// Ends the stored sale's recovery (its files under `folder`): Closed, or Failed (the operator
// told) when the base did not take its CF-e.
Outcome finishStoredSatSale(const DataPacket &parameters, const QString &saleKey, const DocumentLedger::Document &cfe,
                            const DataPacket &sale, const Say &say, const QString &folder);

// ---- the production tickets of a stored sale (startuprecovery_tickets.cpp) ----

// Hands the lines of the stored sale `saleKey`, in the recovery files under `folder`, to the
// screen, which sends their production tickets at its start, with the components and
// observations its save sent (the note of the save holds them); `withReceipt`, its receipt's
// rows, payments, approximate taxes and document too, for the screen to print the receipt
// Receber prints: where the start printed none of its own (a CF-e's extract as it issues it, a
// fiscal printer's coupon).
void handOverTickets(const DataPacket &parameters, const QString &saleKey, const QString &folder,
                     bool withReceipt = false);

// ---- the card charges ----

void confirmCharges(CardProgramAtStart &cards, const QStringList &nsus);
void settleCardCharges(CardProgramAtStart &cards);

} // namespace StartupRecovery::detail
