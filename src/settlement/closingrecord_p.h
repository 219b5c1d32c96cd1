#pragma once

#include "settlement.h"

#include <QString>

class SaleContext;

// The closing record of a sale as the save sends it, read from the form state now.
class ClosingRecord
{
public:
    explicit ClosingRecord(SaleContext &context) : m_context(context) {}

    // The 51-value header; the document number in hand and the payment screen's output 11
    // are the road's own.
    ClosingHeader closingHeader(const QString &documentInHand, const QString &paymentText11) const;
    // The thirteen datasets of the save for the road.
    ClosingDatasets closingDatasets(Settlement::ClosingRoad road);
    // The datasets as a save sends them, each by its name (a dataset not open: no rows).
    static QList<Settlement::SentDataset> sentOf(const ClosingDatasets &datasets);
    // The datasets put back as an earlier save of the same sale sent them, each paired with what
    // was sent under its name (the second dataset of one name with the second sent so).
    static void putBack(ClosingDatasets &datasets, const QList<Settlement::SentDataset> &sent);
    // The diagnostic trace text of the save.
    QString closingTrace(const ClosingHeader &header) const;

private:
    SaleContext &m_context;
};
