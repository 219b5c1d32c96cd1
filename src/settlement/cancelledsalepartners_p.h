#pragma once

#include <consumer/consumersale.h>

#include <QDateTime>
#include <QString>

class SaleContext;

// The partners the receipt cancellation tells itself, around the server's cancellation of the
// sale: the AME wallet refunds the sale's payments first (a refusal leaves the document standing,
// so the cashier can cancel it again) and the GCOM platform cancels its cashback, the cashier
// reading at once what either answered. Every other door leaves both to the cancelled sale's own
// steps, which find what was done here and send nothing twice. A call a partner did not confirm
// is kept on the till and sent again by the pass of kept calls. Private to the settlement subsystem.
namespace CancelledSalePartners {

// The wallet's refund of the sale's AME payments; `onRefusal` is added to a refusal's message.
PartnerCall refundWallet(SaleContext &context, const QString &saleSequence, const QDateTime &opening,
                         const QString &onRefusal = QString());
// The GCOM cashback's cancellation; `send` false keeps it unsent (a partner of this cancellation
// already left the till waiting). Never stops the cancellation.
void cancelCashback(SaleContext &context, const QString &saleSequence, bool send = true);
// The 4ALL cashback given back at once while the sale's cancellation record waits on the till
// (its document is cancelled already): the record's own step finds it done. Never stops the
// cancellation.
PartnerCall giveBack4AllCashback(SaleContext &context, const QString &saleSequence);

} // namespace CancelledSalePartners
