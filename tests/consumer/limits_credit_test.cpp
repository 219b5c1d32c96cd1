// The personal-credit checks of an item and of a sale at settlement, and the daily quantity.
#include "limitsfixture.h"

#include <runtime/abort.h>
#include <runtime/money.h>
#include <runtime/ptbr.h>

namespace {

// Picks which of the three maxima a case sets; the test switches on it to choose the limit to
// fill, the matching spent figure, the expected message key and the ConsumerLimit the verdict must
// name.
enum class Which { StoreDaily, StoreMonthly, Consumer };

struct MaximumCase
{
    std::string name;
    Which which;
    // A null Variant means the maximum is not set at all. It is not the same as a zero limit,
    // which refuses every cent.
    Variant limit;
    // Written as the operator types it, with a comma as decimal separator, and parsed with
    // PtBr::StrToFloat.
    const char *price;
    bool passes;
};

// Four cases for each maximum, twelve in all. Against 20,00 already spent and a limit of 30,00, an
// item of 10,00 reaches exactly 30,00 and passes, and 10,01 makes 30,01 and is refused. With no
// limit even 1000,00 passes, and a limit of zero refuses a single cent.
std::vector<MaximumCase> maximumCases()
{
    std::vector<MaximumCase> cases;
    for (const auto &[label, which] : {std::pair{"StoreDaily", Which::StoreDaily},
                                       std::pair{"StoreMonthly", Which::StoreMonthly},
                                       std::pair{"Consumer", Which::Consumer}}) {
        // The label is a plain C string, so it is copied into a std::string before names are built
        // by concatenation.
        const std::string prefix(label);
        cases.push_back({prefix + "EqualPasses", which, Variant(30.0), "10,00", true});
        cases.push_back({prefix + "OneCentOverRefuses", which, Variant(30.0), "10,01", false});
        cases.push_back({prefix + "EmptySkips", which, Variant::null(), "1000,00", true});
        cases.push_back({prefix + "ZeroRefuses", which, Variant(0.0), "0,01", false});
    }
    return cases;
}

class CreditMaximum : public LimitsTest, public ::testing::WithParamInterface<MaximumCase>
{
};

TEST_P(CreditMaximum, RefusesOnlyAboveTheLimitAtCents)
{
    const MaximumCase &c = GetParam();
    ConsumerFigures &f = state().figures;
    // Fixed at 20,00 so that a limit of 30,00 leaves exactly 10,00 of room for the item.
    const double spent = 20.0;
    // The key and limit start as the store daily ones; the other branches overwrite both.
    QString key = QStringLiteral("VRMAXCONS_LOJA");
    ConsumerLimit limit = ConsumerLimit::StoreDaily;
    switch (c.which) {
    case Which::StoreDaily:
        // Only the first of the five store limits is filled, and the credit check reads it as the
        // store daily maximum.
        storeLimits(c.limit, Variant::null(), Variant::null(), Variant::null(), Variant::null());
        f.doConsumoLojaDia = spent;
        break;
    case Which::StoreMonthly:
        storeLimits(Variant::null(), c.limit, Variant::null(), Variant::null(), Variant::null());
        f.doConsumoLojaMes = spent;
        key = QStringLiteral("VRMAXCONSMES_LOJA");
        limit = ConsumerLimit::StoreMonthly;
        break;
    case Which::Consumer:
        // The consumer's own maximum comes as pt-BR text rather than a number, so a blank limit
        // becomes an empty string, which the check treats as no maximum.
        state().consumer.stRecebAux8 = c.limit.isBlank() ? QString() : PtBr::FloatToStr(c.limit.toDouble());
        f.doGastoCons = spent;
        key = QStringLiteral("OPE_SALMAX_DEB");
        limit = ConsumerLimit::ConsumerMaximum;
        break;
    }
    // Preset to -1 so that a pass with a set limit shows the check wrote the new total here. With
    // a blank limit the field is not checked.
    f.doRecebAux2 = -1.0;
    const double price = PtBr::StrToFloat(QString::fromLatin1(c.price));

    EXPECT_EQ(credit(QString::fromLatin1(c.price)), c.passes);

    // The overall verdict, asked with no limit, must agree with the returned result.
    EXPECT_EQ(f.limits.holds(), c.passes);
    if (c.passes) {
        EXPECT_EQ(messages->count(), 0);
        if (!c.limit.isBlank()) {
            // For example, 20,00 spent plus 10,00 rounds to 30,00.
            EXPECT_DOUBLE_EQ(f.doRecebAux2, Money::RoundDec(spent + price, 2));
        }
    } else {
        // The refusal names the consumer's badge and the limit as formatted currency.
        EXPECT_EQ(lastMessage(), message(key, {QStringLiteral("000101 - JOSÉ CARLOS OLIVEIRA"),
                                               PtBr::FormatCurr(c.limit.toDouble())}));
        EXPECT_EQ(messages->calls().last().kind, 3);
        ASSERT_EQ(f.limits.broken.size(), 1);
        EXPECT_EQ(f.limits.broken.first().limit, limit);
        // The room is the limit less what was already spent, without the item: 30,00 - 20,00 =
        // 10,00, and for the zero limit 0,00 - 20,00 = -20,00.
        EXPECT_DOUBLE_EQ(f.limits.broken.first().room, Money::RoundDec(c.limit.toDouble() - spent, 2));
    }
}

// Each instance takes the case's name, such as StoreDailyOneCentOverRefuses.
INSTANTIATE_TEST_SUITE_P(Limits, CreditMaximum, ::testing::ValuesIn(maximumCases()),
                         [](const auto &info) { return info.param.name; });

// Limit text that does not parse refuses the item instead of counting as blank. The message names
// the field, and the verdict keeps the raw text in unreadable.
TEST_F(LimitsTest, CreditLimitThatDoesNotReadRefusesNamingIt)
{
    state().consumer.stRecebAux8 = QStringLiteral("sem limite");
    EXPECT_FALSE(credit(QStringLiteral("1,00")));
    EXPECT_TRUE(lastMessage().contains(QLatin1String("VRMAXCREDCONS")));
    const LimitVerdict::Broken *broken = state().figures.limits.find(ConsumerLimit::ConsumerMaximum);
    ASSERT_NE(broken, nullptr);
    EXPECT_EQ(broken->unreadable, QStringLiteral("sem limite"));
}

// The verdict is rebuilt on every call. After a refusal under a zero limit, clearing the limit
// makes the same item pass and holds() true again, so no broken entry from the earlier call
// lingers.
TEST_F(LimitsTest, CreditVerdictStartsAgainOnEntry)
{
    state().consumer.stRecebAux8 = QStringLiteral("0");
    EXPECT_FALSE(credit(QStringLiteral("1,00")));
    EXPECT_FALSE(state().figures.limits.holds(ConsumerLimit::ConsumerMaximum));
    state().consumer.stRecebAux8.clear();
    EXPECT_TRUE(credit(QStringLiteral("1,00")));
    EXPECT_TRUE(state().figures.limits.holds());
}

struct FloorCase
{
    const char *name;
    const char *price;
    bool passes;
};

class CreditFloor : public LimitsTest, public ::testing::WithParamInterface<FloorCase>
{
};

// The family balance is 50,00 and the floor in stCredPessoalAux2 is 20,00. An item of 30,00 leaves
// exactly 20,00 and passes, 30,01 leaves 19,99 and is refused, and 30,009 passes because its part
// past the cents does not count.
TEST_P(CreditFloor, BalanceMayReachTheFloorButNotGoBelow)
{
    balances({{"REF", "REFEIÇÃO", 50.0}});
    state().consumer.stCredPessoalAux2 = QStringLiteral("20,00");
    EXPECT_EQ(credit(QString::fromLatin1(GetParam().price)), GetParam().passes);
    if (!GetParam().passes) {
        // The refusal names the floor, not the item's price.
        EXPECT_EQ(lastMessage(), message(QStringLiteral("SaldInsufCre"), {PtBr::FormatCurr(20.0)}));
    }
}

INSTANTIATE_TEST_SUITE_P(Limits, CreditFloor,
                         ::testing::Values(FloorCase{"EqualPasses", "30,00", true},
                                           FloorCase{"OneCentBelowRefuses", "30,01", false},
                                           FloorCase{"TruncatedItemPartPasses", "30,009", true}),
                         [](const auto &info) { return std::string(info.param.name); });

// An item of 1,00 alone would leave 49,00. The refusal comes from the 30,01 in doDigitacaoAux1,
// which leaves 19,99, below the 20,00 floor. Here the check ends the entry by throwing EAbort
// after one message instead of returning false.
TEST_F(LimitsTest, CreditFloorOfACombinationEndsTheEntry)
{
    balances({{"REF", "REFEIÇÃO", 50.0}});
    state().consumer.stCredPessoalAux2 = QStringLiteral("20");
    state().totals.doDigitacaoAux1 = 30.01;
    EXPECT_THROW(credit(QStringLiteral("1,00"), QStringLiteral("N"), QStringLiteral("REF"), QStringLiteral("N")),
                 EAbort);
    EXPECT_EQ(messages->count(), 1);
}

TEST_F(LimitsTest, LowBalanceWarningStillRunsTheFamilyRules)
{
    // The meal family is alone and first in approval order, with no daily value set.
    familyOrder(QStringLiteral("REF"), QStringLiteral("001"), QStringLiteral("N"), Variant::null(),
                {{QStringLiteral("REF"), QStringLiteral("001")}}, 0.0);
    // 9,999 less the 10,00 item leaves -0,001: below the warning level of 20 and also below zero.
    balances({{"REF", "REFEIÇÃO", 9.999}});
    state().consumer.stCredPessoalAux1 = QStringLiteral("20");

    // Both messages are shown: the warning does not stop the family rules from refusing the item.
    EXPECT_FALSE(credit(QStringLiteral("10,00")));

    ASSERT_EQ(messages->count(), 2);
    // The first message is the low-balance warning with the family's description, ending with the
    // recharge text.
    EXPECT_TRUE(messages->texts().at(0).contains(QStringLiteral("Saldo Família REFEIÇÃO")));
    EXPECT_TRUE(messages->texts().at(0).endsWith(message(QStringLiteral("NovoRecarg"))));
    // The second is the refusal for a negative family balance, prefixed by the family's
    // description.
    EXPECT_TRUE(messages->texts().at(1).startsWith(QStringLiteral("REFEIÇÃO ") + message(QStringLiteral("FamiliaNeg"))));
}

struct FamilyCase
{
    // Each case enters an item of 10,00 against a daily value of 30,00.
    const char *name;
    double balance;
    double spentToday;
    bool passes;
};

class FamilyRules : public LimitsTest, public ::testing::WithParamInterface<FamilyCase>
{
};

// No rounding: a balance left at -0.001 is below zero, a day 0.001 over is over.
TEST_P(FamilyRules, CompareWithoutRounding)
{
    // A balance of 10,00 less 10,00 is exactly zero and passes, even with 20,00 already spent,
    // since 20,00 + 10,00 reaches the day exactly. 9,999 leaves -0,001, and 20,001 spent makes
    // 30,001. Both are refused.
    const FamilyCase &c = GetParam();
    familyOrder(QStringLiteral("REF"), QStringLiteral("001"), QStringLiteral("N"), Variant(30.0),
                {{QStringLiteral("REF"), QStringLiteral("001")}}, c.spentToday);
    balances({{"REF", "REFEIÇÃO", c.balance}});
    EXPECT_EQ(credit(QStringLiteral("10,00")), c.passes);
    EXPECT_EQ(messages->count(), c.passes ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Limits, FamilyRules,
                         ::testing::Values(FamilyCase{"BalanceReachesZero", 10.0, 20.0, true},
                                           FamilyCase{"BalanceMinusOneThousandth", 9.999, 0.0, false},
                                           FamilyCase{"DayOneThousandthOver", 50.0, 20.001, false}),
                         [](const auto &info) { return std::string(info.param.name); });

struct FamilyDayCase
{
    const char *name;
    // "S" enters the check as the settlement of the sale and "N" as a single item being entered.
    const char *fromSettle;
    double snacksInSale; // what the sale holds of the snacks family (before the item, per item)
    bool passes;
};

class FamilyDayOfItsOwnItems : public LimitsTest, public ::testing::WithParamInterface<FamilyDayCase>
{
};

// The snacks' daily value of 30,00 is spent by snacks only: a sale of a 20,61 meal and 14,00 of
// snacks passes, whether an item is entered (7,50 after 6,50) or the sale is settled.
TEST_P(FamilyDayOfItsOwnItems, OtherFamiliesDoNotSpendIt)
{
    // The meal's 20,61 in the sale would put the day over if it counted: 20,61 + 6,50 + 7,50 =
    // 34,61 against 30,00.
    const FamilyDayCase &c = GetParam();
    familyOrder(QStringLiteral("LAN"), QStringLiteral("001"), QStringLiteral("S"), Variant(30.0),
                {{QStringLiteral("LAN"), QStringLiteral("001")}}, 0.0);
    balances({{"REF", "REFEIÇÃO", 100.0}, {"LAN", "LANCHES E BEBIDAS", 45.50}});
    // The sale's share per family before this item, read from the CDFAMILISALD and VRSALDCONFAM
    // columns.
    fill(data().cdsFamiliaSaldo, {"CDFAMILISALD", "VRSALDCONFAM"}, {{"REF", 20.61}, {"LAN", c.snacksInSale}});
    // The sale total includes the meal, so a check that read the whole total instead of the
    // family's share would refuse the passing cases.
    state().totals.doTotalVenda = 20.61 + c.snacksInSale;

    // Over cases: as an item, 22,51 + 7,50 = 30,01; at settlement, the 30,01 already in the sale
    // is past the 30,00 day on its own.
    EXPECT_EQ(credit(QStringLiteral("7,50"), QString::fromLatin1(c.fromSettle), QStringLiteral("LAN")), c.passes);
    EXPECT_EQ(messages->count(), c.passes ? 0 : 1) << lastMessage().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Limits, FamilyDayOfItsOwnItems,
                         ::testing::Values(FamilyDayCase{"ItemWithinTheFamilysDay", "N", 6.50, true},
                                           FamilyDayCase{"ItemOverTheFamilysDay", "N", 22.51, false},
                                           FamilyDayCase{"SaleWithinTheFamilysDay", "S", 14.00, true},
                                           FamilyDayCase{"SaleOverTheFamilysDay", "S", 30.01, false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(LimitsTest, FamilyWithoutBalanceRowHasNothingToSpend)
{
    familyOrder(QStringLiteral("REF"), QStringLiteral("001"), QStringLiteral("N"), Variant::null(),
                {{QStringLiteral("REF"), QStringLiteral("001")}}, 0.0);
    // Only the snacks family has a balance row, so the meal family finds none.
    balances({{"LAN", "LANCHES", 100.0}});
    // Moving to the last row leaves the cursor on the snacks row, so the meal family is not found
    // just by reading the current row.
    data().cdsConsultaSaldo.Last();
    // With no row the family counts as having nothing, so even 0,01 is refused as a negative
    // family balance.
    EXPECT_FALSE(credit(QStringLiteral("0,01")));
    EXPECT_TRUE(lastMessage().contains(message(QStringLiteral("FamiliaNeg"))));
}

// The family's daily value is not among them: it is checked below.
TEST_F(LimitsTest, ItemOfALaterFamilySkipsTheGatedChecks)
{
    // Snacks are second in approval order, after the meal family.
    familyOrder(QStringLiteral("LAN"), QStringLiteral("002"), QStringLiteral("N"), Variant::null(),
                {{QStringLiteral("REF"), QStringLiteral("001")}, {QStringLiteral("LAN"), QStringLiteral("002")}}, 0.0);
    // Store daily and monthly maxima of zero would refuse any item of the first family (see
    // FirstFamilyInApprovalOrderIsChecked), yet this item passes.
    storeLimits(Variant(0.0), Variant(0.0), Variant::null(), Variant::null(), Variant::null());
    // REFEICAO, first in order, can lend what LANCHES lacks at settlement.
    balances({{"REF", "REFEICAO", 50.0}, {"LAN", "LANCHES", 5.0}});
    // The 5,00 snacks balance is under this warning level of 20, which produces the one warning.
    state().consumer.stCredPessoalAux1 = QStringLiteral("20");

    EXPECT_TRUE(credit(QStringLiteral("10,00"), QStringLiteral("N"), QStringLiteral("LAN")));

    ASSERT_EQ(messages->count(), 1); // the low-balance warning only
    EXPECT_TRUE(lastMessage().contains(QStringLiteral("Saldo Família LANCHES")));
}

// Snacks (LAN) come second in approval order with a daily value of 30,00: the meal family may
// lend them balance, but not day. With 23,90 of X-Bacon in the sale a cola of 6,50 makes 30,40
// and is refused as it is entered; one of 6,10 makes 30,00 and passes.
struct LaterFamilyDayCase
{
    const char *name;
    const char *price;
    bool passes;
};

class LaterFamilyDay : public LimitsTest, public ::testing::WithParamInterface<LaterFamilyDayCase>
{
};

TEST_P(LaterFamilyDay, IsCheckedAsTheItemIsEntered)
{
    const LaterFamilyDayCase &c = GetParam();
    familyOrder(QStringLiteral("LAN"), QStringLiteral("002"), QStringLiteral("N"), Variant(30.0),
                {{QStringLiteral("REF"), QStringLiteral("001")}, {QStringLiteral("LAN"), QStringLiteral("002")}}, 0.0);
    balances({{"REF", "REFEIÇÃO", 180.0}, {"LAN", "LANCHES E BEBIDAS", 45.50}});
    // Only the snacks family has a share in the sale, and the total equals it, so no other
    // family's items enter the day.
    fill(data().cdsFamiliaSaldo, {"CDFAMILISALD", "VRSALDCONFAM"}, {{"LAN", 23.90}});
    state().totals.doTotalVenda = 23.90;

    EXPECT_EQ(credit(QString::fromLatin1(c.price), QStringLiteral("N"), QStringLiteral("LAN")), c.passes);
    if (!c.passes) {
        // The refusal names the family's description and its daily value.
        EXPECT_TRUE(lastMessage().contains(QStringLiteral("LANCHES E BEBIDAS"))) << lastMessage().toStdString();
        EXPECT_TRUE(lastMessage().contains(QStringLiteral("30,00"))) << lastMessage().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Limits, LaterFamilyDay,
                         ::testing::Values(LaterFamilyDayCase{"PastTheDayRefused", "6,50", false},
                                           LaterFamilyDayCase{"UpToTheDayPasses", "6,10", true}),
                         [](const auto &info) { return std::string(info.param.name); });

// Two snacks of 12,00 with a line addition of 2,00 (a combined product's extra, say) come to
// 26,00: within a daily value of 27,00, which 2 x (12,00 + 2,00) = 28,00 would pass.
TEST_F(LimitsTest, TheLinesAdditionCountsOnceWhateverTheQuantity)
{
    familyOrder(QStringLiteral("LAN"), QStringLiteral("001"), QStringLiteral("S"), Variant(27.0),
                {{QStringLiteral("LAN"), QStringLiteral("001")}}, 0.0);
    balances({{"LAN", "LANCHES E BEBIDAS", 45.50}});

    // Called directly so that the line's quantity, discount (fifth argument) and addition (sixth)
    // can be given apart from the unit price.
    EXPECT_TRUE(consumer().Valida_Parametros_Credito_Pessoal(QStringLiteral("LAN"), QStringLiteral("2"),
                                                             QStringLiteral("12,00"), QString(), QString(),
                                                             QStringLiteral("2,00"), QStringLiteral("N"), QString()));
    EXPECT_EQ(messages->count(), 0) << lastMessage().toStdString();
    // 2 x 12,00 + 3,01 = 27,01, one cent past the day, which shows the addition is added once and
    // not per unit.
    EXPECT_FALSE(consumer().Valida_Parametros_Credito_Pessoal(QStringLiteral("LAN"), QStringLiteral("2"),
                                                              QStringLiteral("12,00"), QString(), QString(),
                                                              QStringLiteral("3,01"), QStringLiteral("N"), QString()));
}

// Two snacks of 12,00 with the line's discount of 1,00 and an addition of 4,00 come to 27,00:
// within a daily value of 27,00; a cent more of addition is past it, where 2 x (12,00 - 1,00)
// + 4,01 = 26,01 would pass.
TEST_F(LimitsTest, TheLinesDiscountCountsOnceWhateverTheQuantity)
{
    familyOrder(QStringLiteral("LAN"), QStringLiteral("001"), QStringLiteral("S"), Variant(27.0),
                {{QStringLiteral("LAN"), QStringLiteral("001")}}, 0.0);
    balances({{"LAN", "LANCHES E BEBIDAS", 45.50}});

    EXPECT_TRUE(consumer().Valida_Parametros_Credito_Pessoal(QStringLiteral("LAN"), QStringLiteral("2"),
                                                             QStringLiteral("12,00"), QString(), QStringLiteral("1,00"),
                                                             QStringLiteral("4,00"), QStringLiteral("N"), QString()));
    EXPECT_EQ(messages->count(), 0) << lastMessage().toStdString();
    // 2 x 12,00 - 1,00 + 4,01 = 27,01, a cent past the 27,00 day.
    EXPECT_FALSE(consumer().Valida_Parametros_Credito_Pessoal(QStringLiteral("LAN"), QStringLiteral("2"),
                                                              QStringLiteral("12,00"), QString(), QStringLiteral("1,00"),
                                                              QStringLiteral("4,01"), QStringLiteral("N"), QString()));
}

// The meal family is first in approval order, so the store daily maximum of zero applies to it and
// the 10,00 item is refused.
TEST_F(LimitsTest, FirstFamilyInApprovalOrderIsChecked)
{
    familyOrder(QStringLiteral("REF"), QStringLiteral("001"), QStringLiteral("S"), Variant::null(),
                {{QStringLiteral("REF"), QStringLiteral("001")}}, 0.0);
    storeLimits(Variant(0.0), Variant::null(), Variant::null(), Variant::null(), Variant::null());
    EXPECT_FALSE(credit(QStringLiteral("10,00")));
}

// The snack family (LAN, order 002, no negative balance) is short and the meal family (REF,
// order 001) may lend at Receber. The item passes exactly when the server would lend: the
// lender offers its balance less what it already lends in the sale less its own part of it, and
// the borrower misses only its own part of the sale.
struct LoanCase
{
    // Each case enters a snack item of 10,00 against a snacks balance of 0,00, so the whole 10,00
    // must be lent.
    const char *name;
    double mealBalance;
    // "S" lets the meal family lend even past its own balance, as the last case shows.
    const char *mealMayGoNegative;
    QList<QList<Variant>> saleFamilies; // CDFAMILISALD, VRSALDCONFAM before the item
    bool passes;
};

class CoveredByAnEarlierFamily : public LimitsTest, public ::testing::WithParamInterface<LoanCase>
{
};

TEST_P(CoveredByAnEarlierFamily, AsTheServerLendsAtReceber)
{
    const LoanCase &c = GetParam();
    // The families up to the snack's order; the dessert family (SOB, also 002) borrows too.
    ordemFamilia = Variant(QList<Variant>{
        Variant(packetOf({"CDFAMILISALD", "NRORDAPRSALD", "IDSALDNEGFAM", "VRCONSDIAFAM"}, {{"LAN", "002", "N", Variant::null()}})),
        Variant(packetOf({"CDFAMILISALD", "NRORDAPRSALD", "IDSALDNEGFAM", "VRSALDCONFAM"},
                         {{"REF", "001", c.mealMayGoNegative, c.mealBalance}, {"LAN", "002", "N", 0.0},
                          {"SOB", "002", "N", 0.0}})),
        Variant(packetOf({"VRDIARIOFAM"}, {{0.0}}))});
    balances({{"REF", "REFEICAO", c.mealBalance}, {"LAN", "LANCHES", 0.0}, {"SOB", "SOBREMESA", 0.0},
              {"BEB", "BEBIDAS", 50.0}});
    // The sale total is the sum of the family shares, so doTotalVenda and cdsFamiliaSaldo agree.
    double total = 0.0;
    for (const QList<Variant> &row : c.saleFamilies)
        total += row.at(1).toDouble();
    fill(data().cdsFamiliaSaldo, {"CDFAMILISALD", "VRSALDCONFAM"}, c.saleFamilies);
    state().totals.doTotalVenda = total;

    EXPECT_EQ(credit(QStringLiteral("10,00"), QStringLiteral("N"), QStringLiteral("LAN")), c.passes);

    EXPECT_EQ(messages->count(), c.passes ? 0 : 1);
    if (!c.passes) {
        // A refusal is reported as the borrowing family's negative balance, not the lender's.
        EXPECT_TRUE(lastMessage().startsWith(QStringLiteral("LANCHES ") + message(QStringLiteral("FamiliaNeg"))));
    }
}

// Worked cases for the 10,00 item: 10,00 covers it and 9,99 does not. Drinks with 50,00 of their
// own take nothing. 20,00 less the meal's own 15,00 leaves 5,00. 20,00 less the 12,00 lent to
// dessert leaves 8,00, and 22,00 leaves exactly 10,00. The snack's earlier 10,01 plus 10,00 needs
// 20,01 of 20,00.
INSTANTIATE_TEST_SUITE_P(
    Limits, CoveredByAnEarlierFamily,
    ::testing::Values(LoanCase{"MealCoversTheSnack", 10.0, "N", {}, true},
                      LoanCase{"MealOneCentShort", 9.99, "N", {}, false},
                      // The drinks pay for themselves: they take nothing from the meal's balance.
                      LoanCase{"OtherFamiliesPayingTheirOwnPartDoNotCount", 20.0, "N", {{"BEB", 30.0}}, true},
                      LoanCase{"TheMealsOwnItemsCount", 20.0, "N", {{"REF", 15.0}}, false},
                      LoanCase{"WhatTheMealAlreadyLendsCounts", 20.0, "N", {{"SOB", 12.0}}, false},
                      LoanCase{"WhatTheMealAlreadyLendsLeavesEnough", 22.0, "N", {{"SOB", 12.0}}, true},
                      LoanCase{"TheSnacksEarlierItemsCount", 20.0, "N", {{"LAN", 10.01}}, false},
                      LoanCase{"AMealThatMayGoNegativeLendsAnyway", 0.0, "S", {{"REF", 15.0}}, true}),
    [](const auto &info) { return std::string(info.param.name); });

struct SettleGateCase
{
    const char *name;
    // Whether the sale carries a family loan row in cdsEmprestimoFam.
    bool loans;
    bool passes;
};

class CreditAtSettle : public LimitsTest, public ::testing::WithParamInterface<SettleGateCase>
{
};

TEST_P(CreditAtSettle, FamilyLoansCloseTheGate)
{
    // Store daily maximum of 30,00 with 20,00 spent today leaves 10,00.
    storeLimits(Variant(30.0), Variant::null(), Variant::null(), Variant::null(), Variant::null());
    state().figures.doConsumoLojaDia = 20.0;
    state().figures.doTotalVendaAux = 12.0;
    state().loyalty.doFidelidadeAux1 = 1.0;
    state().loyalty.doCashbackAux2 = 0.5;
    // An empty packet means the sale has no family loans.
    fill(data().cdsEmprestimoFam, {"CDFAMILISALD", "VRMOVEXTCONS"},
         GetParam().loans ? QList<QList<Variant>>{{"REF", 5.0}} : QList<QList<Variant>>{});
    // "S" runs the check as the settlement of the sale, where the sale part is used in place of
    // the single item.
    EXPECT_EQ(credit(QStringLiteral("12,00"), QStringLiteral("S")), GetParam().passes);
}

// The sale part is 12 - 1 - 0.5 = 10.50, over the 10.00 left of the day.
INSTANTIATE_TEST_SUITE_P(Limits, CreditAtSettle,
                         ::testing::Values(SettleGateCase{"WithoutLoansChecks", false, false},
                                           SettleGateCase{"WithLoansSkips", true, true}),
                         [](const auto &info) { return std::string(info.param.name); });

// 1234567,89 already in the sale plus 10,00 is exactly the store daily maximum of 1234577,89 and
// passes, and 10,01 more is over. The check copies the sale total into doTotalVendaAux unchanged.
TEST_F(LimitsTest, SaleTotalAboveAMillionIsReadAsANumber)
{
    state().totals.doTotalVenda = 1234567.89;
    storeLimits(Variant(1234577.89), Variant::null(), Variant::null(), Variant::null(), Variant::null());
    EXPECT_TRUE(credit(QStringLiteral("10,00")));
    EXPECT_DOUBLE_EQ(state().figures.doTotalVendaAux, 1234567.89);
    EXPECT_FALSE(credit(QStringLiteral("10,01")));
}

TEST_F(LimitsTest, FamilyOrderFailureRefusesWithTheServerMessage)
{
    // The family-order request fails, and the item is refused after one call with one message.
    ordemFamilia = Variant::failure(QStringLiteral("conexão perdida"));
    EXPECT_FALSE(credit(QStringLiteral("1,00")));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(messages->count(), 1);
}

struct QuantityCase
{
    const char *name;
    // The server's answer to the daily quantity query, either a code string or a failure.
    Variant answer;
    bool passes;
    // Message key expected for a refusal; null when the message text is not compared.
    const char *key;
    // Whether the expected message carries the consumer's badge as its argument.
    bool badge;
};

class DailyQuantity : public LimitsTest, public ::testing::WithParamInterface<QuantityCase>
{
};

TEST_P(DailyQuantity, ServerCodeDecides)
{
    const QuantityCase &c = GetParam();
    // The fixture hands this back as the server's answer to the quantity query.
    qtdeProdDia = c.answer;
    EXPECT_EQ(consumer().Valida_QtdeDia_Credito_Pessoal(QStringLiteral("REF"), QStringLiteral("01001"),
                                                        QStringLiteral("1"), data().cdsItems),
              c.passes);
    if (c.passes) {
        EXPECT_EQ(messages->count(), 0);
        return;
    }
    ASSERT_EQ(messages->count(), 1);
    // Consumer codes name the badge in their message; family codes take no argument. A server
    // failure shows one message whose text is not compared.
    if (c.key) {
        const QStringList args = c.badge ? QStringList{QStringLiteral("1001 - JOSÉ CARLOS OLIVEIRA")} : QStringList{};
        EXPECT_EQ(lastMessage(), message(QString::fromLatin1(c.key), args));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Limits, DailyQuantity,
    ::testing::Values(QuantityCase{"Ok", Variant(QStringLiteral("QTDE_OK")), true, nullptr, false},
                      QuantityCase{"ConsumerQuantity", Variant(QStringLiteral("QTDE_NOT_CONS")), false, "Qtde_Not_Cons", true},
                      QuantityCase{"ConsumerProduct", Variant(QStringLiteral("PROD_NOT_CONS")), false, "Prod_Not_Cons", true},
                      QuantityCase{"FamilyQuantity", Variant(QStringLiteral("QTDE_NOT_FAM")), false, "Qtde_Not_Fam", false},
                      QuantityCase{"FamilyProduct", Variant(QStringLiteral("PROD_NOT_FAM")), false, "Prod_Not_Fam", false},
                      QuantityCase{"ServerFailureRefuses", Variant::failure(QStringLiteral("tempo esgotado")), false,
                                   nullptr, false}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
