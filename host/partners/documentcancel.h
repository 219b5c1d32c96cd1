#pragma once

#include "cancellationfiling.h"
#include "documentledger.h"

#include <QString>

// Whether the simulated authority or SAT grants the cancellation of a document it holds, decided
// in one place for every door that asks: the receipt cancellation (F7), the save that could not
// store its authorised NFC-e, and the start-up. It sits above the ledger (documentledger.h),
// the authorities' reader of the site's settings and the filing, which it needs and which never
// need it.
//
// The site file "Dados/Autoridade.txt" governs the cancellations: "NFCE_CANCELAMENTO=" or
// "SAT_CANCELAMENTO=" "RECUSA" (refused) or "TEMPO" (no answer); otherwise a document is
// cancelled within 30 minutes of its issue and refused after that, as the real services do. A
// document the ledger does not hold standing is refused.
namespace DocumentLedger {

struct Cancellation
{
    enum class Outcome { Cancelled, Refused, NoAnswer };
    Outcome outcome = Outcome::NoAnswer;
    QString words; // the authority's, for the operator
    bool pastWindow = false; // refused because the 30 minutes since the document's issue passed
    CancellationFiling::Filed filed; // the cancellation's document, when granted
    bool done() const { return outcome == Outcome::Cancelled; }
};

// Where a granted cancellation's document is kept (the till's folder of the day), and the total
// a CF-e's cancellation names ("22.90").
struct Filing
{
    QString folder;
    QString total;
};

// The till asks the authority to cancel a document; a cancellation granted is filed (see Filing).
Cancellation cancelNfce(const Document &document, const Filing &filing);
Cancellation cancelCfe(const Document &document, const Filing &filing);

} // namespace DocumentLedger
