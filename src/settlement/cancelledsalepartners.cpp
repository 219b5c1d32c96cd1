#include "cancelledsalepartners_p.h"

#include <runtime/abort.h>
#include <sale/salecontext.h>
#include <sale/salestate.h>

#include <QDebug>

#include <exception>

namespace CancelledSalePartners {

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
    try {
        context.consumer().cancelGcomCashback(params.stCDFILIAL, params.stCDLOJA, params.stCDCAIXA, saleSequence, send);
    } catch (const EAbort &) {
    } catch (const std::exception &failure) {
        qWarning().noquote() << "GCOM:" << failure.what();
    }
}

} // namespace CancelledSalePartners
