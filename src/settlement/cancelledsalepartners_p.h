#pragma once

#include <consumer/consumersale.h>

#include <QDateTime>
#include <QString>

class SaleContext;

// The partners the till itself tells of a sale recorded cancelled, whatever door records it so
// (the receipt cancellation, a document refused or silent after the save, the contingency, a
// failed save after its document): the AME wallet refunds the sale's payments and the GCOM
// platform cancels its cashback. A call a partner did not confirm is kept on the till and sent
// again by the pass of kept calls; a refund done is remembered and never sent twice. The base's
// own steps (the statement server, the central base, the partners the server tells) follow the
// cancellation's record itself. Private to the settlement subsystem.
namespace CancelledSalePartners {

// The wallet's refund of the sale's AME payments; `onRefusal` is added to a refusal's message.
PartnerCall refundWallet(SaleContext &context, const QString &saleSequence, const QDateTime &opening,
                         const QString &onRefusal = QString());
// The GCOM cashback's cancellation; `send` false keeps it unsent (a partner of this cancellation
// already left the till waiting). Never stops the cancellation.
void cancelCashback(SaleContext &context, const QString &saleSequence, bool send = true);
// Both, for a sale already recorded cancelled: a refusal is told, and changes nothing of it.
void tellAll(SaleContext &context, const QString &saleSequence, const QDateTime &opening);

} // namespace CancelledSalePartners
