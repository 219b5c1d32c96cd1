// The save of a consumer-debit sale (the debit is posted inside it), the NFC-e or SAT document,
// the failures of that block, and the end with the production tickets: the save the consumer
// roads share, with what the debit does its own way.
#include "debitroad_p.h"

#include "personalcreditroad_p.h"

#include <sale/salecontext.h>
#include <sale/salestate.h>

void ConsumerDebitRoad::saveSale(Settlement::ClosingRoad road)
{
    const bool whole = road == Settlement::ClosingRoad::DebitFull;
    OwnRoadSave::Options options;
    options.road = road;
    options.letter = whole ? QStringLiteral("D") : QStringLiteral("C");
    options.showsPoints = true;
    options.clearsReceiptFilter = true;
    // The consumer signs for a debit the base holds: the voucher is printed at the sale's end, so
    // a coupon whose sale was not stored is still the printer's to cancel.
    if (whole)
        options.onStored = [this](const QString &saleKey) { bookedBalance(saleKey); };
    options.notStoredText = QStringLiteral("Nada foi debitado e a venda continua na tela para novo recebimento.");
    OwnRoadSave(m_context, m_end, options).run(m_run.documentInHand, m_run.paymentText11, m_numberBefore);
}
