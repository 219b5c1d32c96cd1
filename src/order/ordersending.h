#pragma once

#include "keptorder.h"
#include "orderentry.h"

#include <runtime/variant.h>

#include <QString>

#include <functional>

class ClientDataSet;
class SaleContext;
struct SaleState;

// One run of VendeProduto: the order of a table, tab or delivery sale written with its
// surcharge and access log, the give-ups recorded, the tickets handed to the ticket step.
// Private to order entry; the steps are members so that each reads as one step of the road.
class OrderSending
{
public:
    OrderSending(SaleContext &context, const OrderEntry::TicketContext &texts);
    OrderSending(const OrderSending &) = delete;
    OrderSending &operator=(const OrderSending &) = delete;

    // True when the order is written (at the counter: when there was none to write), also when
    // a later step failed, so that a caller never sends the same order twice. False when the
    // order was not written; the failure has been shown. A failure of the password step is
    // raised to the caller.
    bool run();

    // The tickets' texts as this sale's Receber gives them: its waiter's and consumer's names,
    // its table's room.
    OrderEntry::TicketContext ticketContext();

private:
    void ensureOrderPassword();
    bool sendWithinGuard();
    bool sendSteps();
    bool orderInTheBase();
    void takeKeptOrder();
    void restoreKeptPackets();
    QList<DataPacket> sentPackets();
    bool outcomeStillUnknown(const Variant &result) const;
    void afterTheWrite();
    void markStage(KeptOrder::Stage stage);
    void tellOrderConfirmed();
    bool tableTakesOrders();
    Variant writeOrder();
    bool orderAccepted(const Variant &result);
    QString failureMessage(const Variant &failure) const;
    QString baseFailureOutcome(FailureKind kind) const;
    void storeSurcharge();
    double linesSurcharge();
    void logAccess(const QString &text);
    QString actionCode() const;
    QString actionTarget() const;
    void logProducts();
    void recordGiveUps();
    QString giveUpSaleKey() const;
    QString waiterName();
    QString consumerName();
    QString room();
    void printWeighingReceipt();
    void restartFailover();

    // The server answer through the result checker, as the form uses it.
    Variant checked(const Variant &result, bool report, const char *method, const QString &context);
    bool counter() const;

    SaleContext &m_context;
    SaleState &m_state;
    ClientDataSet &m_items;
    OrderEntry::TicketContext m_texts;
    bool m_written = false;
    int m_heldWhenWritten = 0; // the messages about the base held when the order was written
    KeptOrder m_kept;          // the order as the till keeps it until its last step is done
    bool m_takenUp = false;    // the order kept on the till is taken up again (not a new one)
    bool m_awaited = false;    // sent before, its outcome not known: looked up under its key
};

// The ticket step the operation hands its context to: OrderEntry::ImprimeProducao, unless a
// test observes the hand-over through a ScopedTicketStep.
using TicketStep = std::function<void(OrderEntry &, const OrderEntry::TicketContext &)>;
const TicketStep &orderTicketStep();

class ScopedTicketStep
{
public:
    explicit ScopedTicketStep(TicketStep step);
    ~ScopedTicketStep();
    ScopedTicketStep(const ScopedTicketStep &) = delete;
    ScopedTicketStep &operator=(const ScopedTicketStep &) = delete;

private:
    TicketStep m_previous;
};
