#pragma once

#include "settlement.h"
#include "settlement_p.h"

#include <QString>

class SaleContext;
struct Parameters;

// A sale whose save the base did not answer (its COMMIT went out, no answer came back): it may
// be stored, so nothing of it is undone on a guess. Its card charge, its document and its
// number stand, no cancelled record is made, and the sale stays on the screen, paid. The next
// settlement of it takes no payment and no number: it saves the same sale again under the key
// of that save, which the host looks up first (stored: finished without writing it again; not
// stored: written now), so one purchase is never two sales.
class UnsettledSale
{
public:
    UnsettledSale(SaleContext &context, RoadEnd &end) : m_context(context), m_end(end) {}

    // The one message of a sale left so: the base did not answer, and the sale is confirmed
    // when it does; its document is named only when the desk issued it before the save.
    static QString message(bool documentIssued);
    static bool documentBeforeSave(const Parameters &params);
    // Why such a sale is not cancelled: Receber confirms it once the base answers.
    static QString cancelRefusal();
    // Why the screen is not left while such a sale is on it.
    static QString leaveRefusal();

    // After a save that did not store the sale: when its outcome is unknown (the host answered
    // the key it saved under), keeps the sale as that save had it, tells the cashier and ends
    // the road as Unsettled. False when the save's failure is known, for the road to handle.
    bool keptAfter(Settlement::ClosingRoad road, const Settlement::SaveResult &saved, const QString &documentInHand,
                   const QString &paymentText11);

    // Whether the sale on the screen awaits the outcome of a save.
    bool pending() const;
    // The numbers, texts and document of the unsettled save back into the settlement and its
    // run, for the save made again; the road that saved it.
    Settlement::ClosingRoad restore(SettlementRun &run);

private:
    SaleContext &m_context;
    RoadEnd &m_end;
};
