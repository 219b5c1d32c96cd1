#pragma once

#include "settlement_p.h"

#include <runtime/datapacket.h>

#include <QString>

class SaleContext;

// What a press of the settle button takes off the sale as it settles it, the points the
// consumer turns into a discount: kept as the press begins and put back when the sale stays on
// the screen (its save refused, its payment left), so that the next press settles the sale as
// the first did, its rows rebuilt, and asks for the points again.
class SaleBeforePress
{
public:
    explicit SaleBeforePress(SaleContext &context);
    void restore();

private:
    SaleContext &m_context;
    bool m_pointsDiscountApplied = false;
    double m_loyaltyDiscount = 0;
    double m_saleTotal = 0;
    QString m_pointsMarker;   // stRecebAux12
    QString m_pointsCampaign; // stRecebAux13
    QString m_pointsUsed;     // stRecebAux14
    bool m_familiesOpen = false;
    DataPacket m_families;    // cdsFamiliaSaldo, which the discount lowers on personal credit
};

// The common start of the settle button: the guards every settlement passes, the buyer, the
// consumer's name, the waiter and the sale rows, then the choice of road inside the outer
// block, whose failures end in the failure recovery.
class SettleButton
{
public:
    SettleButton(SaleContext &context, RoadEnd &end) : m_context(context), m_end(end) {}
    SettleButton(const SettleButton &) = delete;
    SettleButton &operator=(const SettleButton &) = delete;

    void run();

private:
    bool commonStart();
    void roadsInOuterBlock();
    bool biometricConfirmed();
    bool saleMaySettle();
    bool operatorMessageAccepted();
    bool buyerRuleApplies() const;
    bool buyerIdentifiedWhenRequired();
    bool serverAnswers();
    void askConsumerName();
    bool waiterConfirmed();
    void clearPreviousDocumentValues();
    void chooseRoad();
    void saveUnsettledAgain();
    bool qrCodeSaleSavedAgain();
    void sharedExchangeAndOrdinaryStart();

    // The badge consumer's roads and the merchandise exchange, one file each.
    void personalCreditRoad();
    void consumerDebitRoad();
    void exchangeRoad();
    void fillReturnedItems();
    void exchangePaysAll();
    void exchangeSaved();
    void exchangeRestSettled();
    void exchangeStillInForce();
    void combinedPromotions();

    SaleContext &m_context;
    RoadEnd &m_end;
    SettlementRun m_run;
};
