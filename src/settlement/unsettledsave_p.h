#pragma once

#include "settlement.h"
#include "settlement_p.h"

#include <sale/salestate_documents.h>

#include <QString>

class SaleContext;
struct Parameters;
struct SaleRecord;

// A save whose outcome the till could not know: its COMMIT went out and no answer came, so the
// sale may be stored. Until the base tells, the sale keeps its payment, its document and its
// number as that save had them, and the next settlement saves it again under the same key
// (looked up first, so it is never stored twice) instead of taking a payment or a number anew.
struct UnsettledSave
{
    QString saleKey;          // the key the save was made under; empty: no save awaits its outcome
    Settlement::ClosingRoad road = Settlement::ClosingRoad::Ordinary; // the road that saved it
    SettlementTexts texts;    // the settlement's numbers and texts as the save had them
    QString documentInHand;   // the document the save was made with
    QString paymentText11;    // the payment screen's output the save was made with
    QString qrCode;           // a QR-code sale: the code's text it was read from
    // What the save sent, dataset by dataset, so that the save made again sends the same sale,
    // whatever the screen rebuilt since.
    QList<Settlement::SentDataset> sent;
    bool pending() const { return !saleKey.isEmpty(); }
};

// The settlement's own part of one sale, which only this folder reads: the record keeps it as
// its settlementPart and drops it whole with the sale.
struct SettlementSale
{
    UnsettledSave unsettled;
};
SettlementSale &settlementSaleOf(SaleRecord &sale);

// A sale whose save the base did not answer (its COMMIT went out, no answer came back): it may
// be stored, so nothing of it is undone on a guess. Its card charge, its document and its
// number stand, no cancelled record is made, and the sale stays on the screen, paid. The next
// settlement of it takes no payment and no number: it saves the same sale again under the key
// of that save, which the host looks up first (stored: finished without writing it again; not
// stored: written now), so one purchase is never two sales. Whether the sale on the screen awaits
// such a save is Settlement::saleAwaitsItsSave(), the one answer.
class UnsettledSaveKeeper
{
public:
    UnsettledSaveKeeper(SaleContext &context, RoadEnd &end) : m_context(context), m_end(end) {}

    // The one message of a sale left so: the base did not answer, and the sale is confirmed
    // when it does; its document is named only when the desk issued it before the save.
    static QString message(bool documentIssued);
    static bool documentBeforeSave(const Parameters &params);
    // After a save that did not store the sale: when its outcome is unknown (the host answered
    // the key it saved under), keeps the sale as that save had it, tells the cashier and ends
    // the road as Unsettled. False when the save's failure is known, for the road to handle.
    bool keptAfter(Settlement::ClosingRoad road, const Settlement::SaveResult &saved, const QString &documentInHand,
                   const QString &paymentText11);

    // The numbers, texts and document of the unsettled save back into the settlement and its
    // run, for the save made again; the road that saved it.
    Settlement::ClosingRoad restore(SettlementRun &run);

private:
    SaleContext &m_context;
    RoadEnd &m_end;
};
