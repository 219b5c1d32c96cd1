/*
 * Each function reads the branch and till codes, plus the store for GCOM, from the sale's
 * parameters and passes them with the sale sequence to the consumer object's partner call. The two
 * cashback calls catch every exception, EAbort included, so neither can stop the cancellation.
 */
#include "cancelledsalepartners_p.h"

#include <runtime/abort.h>
#include <sale/salecontext.h>
#include <sale/salestate.h>

#include <QDebug>

#include <exception>

namespace CancelledSalePartners {

// No exception is caught here, so a failing wallet call reaches the caller.
PartnerCall refundWallet(SaleContext &context, const QString &saleSequence, const QDateTime &opening,
                         const QString &onRefusal)
{
    const Parameters &params = context.state().params;
    return context.consumer().EstornoAME(params.stCDFILIAL, params.stCDCAIXA, saleSequence, opening, onRefusal);
}

// The cashback platform never stops a cancellation: what it did not confirm is kept and sent
// again, and the operator has been told.
void cancelCashback(SaleContext &context, const QString &saleSequence, bool send)
{
    const Parameters &params = context.state().params;
    // An EAbort is caught and dropped too, so even an abort from the platform leaves the
    // cancellation running.
    try {
        context.consumer().cancelGcomCashback(params.stCDFILIAL, params.stCDLOJA, params.stCDCAIXA, saleSequence, send);
    } catch (const EAbort &) {
    } catch (const std::exception &failure) {
        qWarning().noquote() << "GCOM:" << failure.what();
    }
}

PartnerCall giveBack4AllCashback(SaleContext &context, const QString &saleSequence)
{
    const Parameters &params = context.state().params;
    // A blank sequence names no sale, so no call is made and an empty PartnerCall comes back.
    if (saleSequence.trimmed().isEmpty())
        return {};
    // Any failure falls through to a Pending outcome, which leaves the call on the till to be sent
    // again.
    try {
        return context.consumer().giveBack4AllCashback(params.stCDFILIAL, params.stCDCAIXA, saleSequence.trimmed());
    } catch (const EAbort &) {
    } catch (const std::exception &failure) {
        qWarning().noquote() << "4ALL:" << failure.what();
    }
    return {PartnerCall::Outcome::Pending, {}};
}

} // namespace CancelledSalePartners
