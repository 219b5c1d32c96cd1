// What a payroll debit holds to the basic and extra balances of the consumer's type, as the
// settlement's check of the rows counted them: the save holds the debit to the same figures.
#include <settlement/debitroad_p.h>

#include <sale/salestate_consumer.h>

#include <gtest/gtest.h>

#include <optional>

namespace {

struct HeldCase
{
    const char *name;
    double basicOnlyRows;    // doDebitoConsAux3: the basic-only rows presented
    double basicAssigned;    // doSubsidioAux1: what the split gave the basic balance
    double extraPresented;   // doSubsidioAux2: what it presented to the extra balance
    double fidelity;         // the loyalty discount
    double debit;
    double saleTotal;
    std::optional<double> basic;
    std::optional<double> extra;
};

const HeldCase heldCases[] = {
    {"NothingCheckedHoldsNothing", 0, 0, 0, 0, 20.61, 20.61, std::nullopt, std::nullopt},
    // The basic balance paid 10,00 of the plate: the consumer's 10,61 go to the extra.
    {"WholeSaleHoldsThePartsTheCheckCounted", 0, 10, 10.61, 0, 20.61, 20.61, std::nullopt, 10.61},
    {"TheLoyaltyDiscountComesOffEach", 5, 0, 6, 1, 11, 11, 4.0, 5.0},
    // A debit of part of the sale: no more than itself on the basic balance, and on the extra
    // no more than what it carries beyond the basic balance's share.
    {"APartCarriesNoMoreThanItselfOnTheBasic", 20.61, 20.61, 0, 0, 15.01, 20.61, 15.01, std::nullopt},
    {"TheBasicShareOfAPartIsNotTheExtras", 0, 10, 10.61, 0, 15, 20.61, std::nullopt, 5.0},
    {"APartWithinTheBasicShareHoldsNothingOnTheExtra", 0, 10, 10.61, 0, 8, 20.61, std::nullopt, 0.0},
    {"APartAboveTheCheckedPartHoldsTheCheckedPart", 0, 0, 5, 0, 15, 20, std::nullopt, 5.0},
};

TEST(DebitBalances, HoldTheCheckedPartsOfTheSaleWithinWhatTheDebitCarries)
{
    for (const HeldCase &c : heldCases) {
        SCOPED_TRACE(c.name);
        ConsumerFigures figures;
        figures.doDebitoConsAux3 = c.basicOnlyRows;
        figures.doSubsidioAux1 = c.basicAssigned;
        figures.doSubsidioAux2 = c.extraPresented;
        const DebitBalances held = debitBalances(figures, c.fidelity, c.debit, c.saleTotal);
        EXPECT_EQ(held.basic.has_value(), c.basic.has_value());
        EXPECT_EQ(held.extra.has_value(), c.extra.has_value());
        EXPECT_NEAR(held.basic.value_or(-1), c.basic.value_or(-1), 1e-9);
        EXPECT_NEAR(held.extra.value_or(-1), c.extra.value_or(-1), 1e-9);
    }
}

} // namespace
