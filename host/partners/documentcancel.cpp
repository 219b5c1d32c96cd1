/*
 * Decides whether the simulated authority or SAT grants the cancellation of a ledger document and,
 * when it grants it, files the cancellation before answering. cancelNfce and cancelCfe differ only
 * in the authority whose setting is read and the words that name the document. Both go through one
 * chain of checks: a document not standing, the setting's time-out or refusal, then the 30-minute
 * window, and only then the filing. Every outcome, granted or not, is written to the host log with
 * the document's name.
 */
#include "documentcancel.h"

#include "authorities.h"
#include "cancellationfiling.h"

#include <host/ground/hostlog.h>

#include <runtime/clock.h>

namespace DocumentLedger {

namespace {

// Compared with the seconds from the document's issue to the clock's now.
constexpr qint64 CancellationWindowSecs = 30 * 60;

// `name` is how the words name the document ("a NFC-e 1", "o CF-e 000001"). A cancellation
// granted is filed before it is answered: its ledger line, then its document in `filing`'s folder.
Cancellation cancel(const Document &document, const QString &authority, const QString &name, const Filing &filing)
{
    // Starts as NoAnswer, so the time-out branch only needs its words.
    Cancellation answer;
    const Authorities::Behaviour asked =
        Authorities::behaviourOfWord(Authorities::setting(authority + QStringLiteral("_CANCELAMENTO")));
    // Checked first, so a cancelled or unknown document is refused even when the setting asks for
    // a time-out.
    if (!document.standing()) {
        answer.outcome = Cancellation::Outcome::Refused;
        answer.words = QStringLiteral("%1 não consta como emitido na autoridade").arg(name);
    } else if (asked == Authorities::Behaviour::TimeOut) {
        answer.words = QStringLiteral("tempo esgotado no pedido de cancelamento: a autoridade não respondeu");
    } else if (asked == Authorities::Behaviour::Refuse) {
        answer.outcome = Cancellation::Outcome::Refused;
        answer.words = QStringLiteral("cancelamento rejeitado pela autoridade");
    } else if (document.issuedAt.isValid() && document.issuedAt.secsTo(Clock::now()) > CancellationWindowSecs) {
        answer.outcome = Cancellation::Outcome::Refused;
        answer.pastWindow = true;
        answer.words = QStringLiteral("o prazo de cancelamento, de 30 minutos desde a emissão, passou");
    } else {
        // Only kind "CFE" files a CF-e with the sale's total; any other kind is filed as an NFC-e
        // by its key and number.
        answer.filed = document.kind == QLatin1String("CFE")
            ? CancellationFiling::fileCfe(document.key, filing.total, filing.folder)
            : CancellationFiling::fileNfce(document.key, document.number, filing.folder);
        // A filing that failed turns the grant into NoAnswer, with the filing's failure as the
        // operator's words.
        answer.outcome = answer.filed.ok ? Cancellation::Outcome::Cancelled : Cancellation::Outcome::NoAnswer;
        answer.words = answer.filed.ok ? QStringLiteral("cancelamento homologado") : answer.filed.failure;
    }
    HostLog::write(QStringLiteral("autoridade simulada: %1: %2").arg(name, answer.words));
    return answer;
}

} // namespace

Cancellation cancelNfce(const Document &document, const Filing &filing)
{
    return cancel(document, QStringLiteral("NFCE"), QStringLiteral("a NFC-e ") + document.number, filing);
}

Cancellation cancelCfe(const Document &document, const Filing &filing)
{
    return cancel(document, QStringLiteral("SAT"), QStringLiteral("o CF-e ") + document.number, filing);
}

} // namespace DocumentLedger
