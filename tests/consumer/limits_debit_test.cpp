// The consumer-debit checks of an item and of a sale at settlement.
#include "limitsfixture.h"

#include <runtime/money.h>
#include <runtime/ptbr.h>

namespace {

// The debit check adds the consumer's monthly maximum to the three maxima the credit check has.
enum class Which { Monthly, StoreDaily, StoreMonthly, Consumer };

struct MaximumCase
{
    std::string name;
    Which which;
    Variant limit;
    const char *price;
    bool passes;
};

// Four cases for each of the four maxima, sixteen in all, with the same figures as the credit
// cases: 20,00 spent against 30,00 passes at 10,00 and refuses at 10,01.
std::vector<MaximumCase> maximumCases()
{
    std::vector<MaximumCase> cases;
    for (const auto &[label, which] :
         {std::pair{"Monthly", Which::Monthly}, std::pair{"StoreDaily", Which::StoreDaily},
          std::pair{"StoreMonthly", Which::StoreMonthly}, std::pair{"Consumer", Which::Consumer}}) {
        const std::string prefix(label);
        cases.push_back({prefix + "EqualPasses", which, Variant(30.0), "10,00", true});
        cases.push_back({prefix + "OneCentOverRefuses", which, Variant(30.0), "10,01", false});
        cases.push_back({prefix + "EmptySkips", which, Variant::null(), "1000,00", true});
        cases.push_back({prefix + "ZeroRefuses", which, Variant(0.0), "0,01", false});
    }
    return cases;
}

class DebitMaximum : public LimitsTest, public ::testing::WithParamInterface<MaximumCase>
{
};

// The store daily and consumer maxima leave the refused total in doRecebAux2; the others
// leave what was there.
TEST_P(DebitMaximum, RefusesOnlyAboveTheLimitAtCents)
{
    const MaximumCase &c = GetParam();
    ConsumerFigures &f = state().figures;
    const double spent = 20.0;
    const Variant none = Variant::null();
    QString key;
    ConsumerLimit limit = ConsumerLimit::Monthly;
    // True only for the store daily and consumer maxima, the two that write the total into
    // doRecebAux2 even on refusal.
    bool keepsRefusedTotal = false;
    switch (c.which) {
    case Which::Monthly:
        // The debit check reads the store limits in other positions than the credit check: the
        // fifth is the monthly maximum, the third the store daily and the fourth the store
        // monthly.
        storeLimits(none, none, none, none, c.limit);
        f.doConsumoMes = spent;
        key = QStringLiteral("VRMAXCONSMES");
        limit = ConsumerLimit::Monthly;
        break;
    case Which::StoreDaily:
        storeLimits(none, none, c.limit, none, none);
        f.doConsumoLojaDia = spent;
        key = QStringLiteral("VRMAXCONS_LOJA");
        limit = ConsumerLimit::StoreDaily;
        keepsRefusedTotal = true;
        break;
    case Which::StoreMonthly:
        storeLimits(none, none, none, c.limit, none);
        f.doConsumoLojaMes = spent;
        key = QStringLiteral("VRMAXCONSMES_LOJA");
        limit = ConsumerLimit::StoreMonthly;
        break;
    case Which::Consumer:
        // The consumer's debit maximum comes as pt-BR text, so a blank limit is an empty string.
        state().consumer.stVRMAXDEBCONS = c.limit.isBlank() ? QString() : PtBr::FloatToStr(c.limit.toDouble());
        f.doGastoCons = spent;
        key = QStringLiteral("OPE_SALMAX_DEB");
        limit = ConsumerLimit::ConsumerMaximum;
        keepsRefusedTotal = true;
        break;
    }
    // A marker value, so the test can see whether the check wrote doRecebAux2 or left it alone.
    f.doRecebAux2 = 7.77;
    // For example, 20,00 + 10,01 rounds to 30,01.
    const double total = Money::RoundDec(spent + PtBr::StrToFloat(QString::fromLatin1(c.price)), 2);

    EXPECT_EQ(debit(QString::fromLatin1(c.price)), c.passes);

    EXPECT_EQ(f.limits.holds(), c.passes);
    if (c.passes) {
        EXPECT_EQ(messages->count(), 0);
        // With a set limit a pass writes the new total, such as 30,00; with none the marker stays.
        EXPECT_DOUBLE_EQ(f.doRecebAux2, c.limit.isBlank() ? 7.77 : total);
        return;
    }
    EXPECT_EQ(lastMessage(), message(key, {QStringLiteral("000101 - JOSÉ CARLOS OLIVEIRA"),
                                           PtBr::FormatCurr(c.limit.toDouble())}));
    EXPECT_DOUBLE_EQ(f.doRecebAux2, keepsRefusedTotal ? total : 7.77);
    // The verdict names the one maximum broken and what it leaves over today's spending.
    ASSERT_EQ(f.limits.broken.size(), 1);
    EXPECT_EQ(f.limits.broken.first().limit, limit);
    EXPECT_DOUBLE_EQ(f.limits.broken.first().room, Money::RoundDec(c.limit.toDouble() - spent, 2));
}

INSTANTIATE_TEST_SUITE_P(Limits, DebitMaximum, ::testing::ValuesIn(maximumCases()),
                         [](const auto &info) { return info.param.name; });

struct FloorCase
{
    const char *name;
    const char *price;
    bool passes;
};

class DebitFloor : public LimitsTest, public ::testing::WithParamInterface<FloorCase>
{
};

TEST_P(DebitFloor, RefusalMarksTheBalanceFloor)
{
    // A balance of 50,00 with a floor of 20,00: 30,00 leaves exactly the floor and passes, and
    // 30,01 leaves 19,99 and is refused.
    state().figures.doSaldoCons = 50.0;
    state().figures.boRecebAux1 = true;
    state().consumer.stVRMESUBCONS = QStringLiteral("20");
    EXPECT_EQ(debit(QString::fromLatin1(GetParam().price)), GetParam().passes);
    // The flag starts true and is cleared only on refusal.
    EXPECT_EQ(state().figures.boRecebAux1, GetParam().passes);
    if (!GetParam().passes) {
        // The message names the floor and the refused price.
        EXPECT_EQ(lastMessage(), message(QStringLiteral("SaldInsufCons"),
                                         {PtBr::FormatCurr(20.0), PtBr::FormatCurr(30.01)}));
    }
}

INSTANTIATE_TEST_SUITE_P(Limits, DebitFloor,
                         ::testing::Values(FloorCase{"EqualPasses", "30,00", true},
                                           FloorCase{"OneCentBelowRefuses", "30,01", false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(LimitsTest, DebitLowBalanceWarnsAndLetsTheItemPass)
{
    // The 25,00 balance is shown in the warning as it was before the item, and the item still
    // passes.
    state().figures.doSaldoCons = 25.0;
    state().consumer.stDebitoConsAux1 = QStringLiteral("20");
    EXPECT_TRUE(debit(QStringLiteral("10,00")));
    ASSERT_EQ(messages->count(), 1);
    EXPECT_TRUE(lastMessage().contains(message(QStringLiteral("SaldoEmpr")) + QStringLiteral(" : ")
                                       + PtBr::FormatCurr(25.0)));
}

TEST_F(LimitsTest, DebitLimitThatDoesNotReadRefusesNamingIt)
{
    // Text with more than one comma does not parse, so the item is refused instead of the limit
    // being treated as blank.
    state().consumer.stVRMAXDEBCONS = QStringLiteral("10.000,00,0");
    EXPECT_FALSE(debit(QStringLiteral("1,00")));
    EXPECT_TRUE(lastMessage().contains(QLatin1String("VRMAXDEBCONS")));
    const LimitVerdict::Broken *broken = state().figures.limits.find(ConsumerLimit::ConsumerMaximum);
    ASSERT_NE(broken, nullptr);
    EXPECT_EQ(broken->unreadable, QStringLiteral("10.000,00,0"));
}

struct BalanceCase
{
    const char *name;
    // True puts the presented amount into the basic-balance figure, false into the extra-balance
    // figure.
    bool basic;
    double presented;
    bool passes;
};

class DebitBalances : public LimitsTest, public ::testing::WithParamInterface<BalanceCase>
{
};

TEST_P(DebitBalances, SettlementChecksWhatEachBalanceCarries)
{
    const BalanceCase &c = GetParam();
    ConsumerFigures &f = state().figures;
    // Turns on the extra-balance debit, so settlement checks both balances.
    state().editParams().stIDSALDEXTDEBCON = QStringLiteral("S");
    // Basic 15,00 less 5,00 of subsidy and extra 40,00 less 30,00 consumed both leave 10,00, the
    // two amounts the refusal message prints.
    fill(data().cdsTipoConsFili, {"VRSALDOBASICO", "VRSALDOEXTRA"}, {{15.0, 40.0}});
    f.doVRSALDOBASICO = 15.0;
    f.doVRSALDOEXTRA = 40.0;
    f.doSubsidioBasicoEmp = 5.0;
    f.doConsumoSaldoExtra = 30.0;
    (c.basic ? f.doDebitoConsAux3 : f.doSubsidioAux2) = c.presented;
    f.doDebitoConsAux2 = 20.0;

    EXPECT_EQ(debit(QStringLiteral("1,00"), QStringLiteral("S")), c.passes);

    EXPECT_EQ(f.limits.holds(c.basic ? ConsumerLimit::BasicBalance : ConsumerLimit::ExtraBalance), c.passes);
    if (!c.passes) {
        EXPECT_EQ(lastMessage(), message(QStringLiteral("VRSALDOBASEXT"),
                                         {PtBr::FormatCurr(10.0), PtBr::FormatCurr(10.0)}));
    }
}

INSTANTIATE_TEST_SUITE_P(Limits, DebitBalances,
                         ::testing::Values(BalanceCase{"BasicEqualPasses", true, 10.0, true},
                                           BalanceCase{"BasicOneCentOver", true, 10.01, false},
                                           BalanceCase{"ExtraEqualPasses", false, 10.0, true},
                                           BalanceCase{"ExtraOneCentOver", false, 10.01, false}),
                         [](const auto &info) { return std::string(info.param.name); });

// Store daily 30,00 with 20,00 spent leaves 10,00. The sale part at settlement is 14,00 less 3,00
// (doDebitoConsAux1) less 1,00 of loyalty, which gives 10,00 and passes, and doRecebAux2 becomes
// 20,00 + 10,00 = 30,00. With 0,99 of loyalty the part is 10,01 and is refused.
TEST_F(LimitsTest, DebitSalePartAtSettleTakesOffSubsidyAndLoyalty)
{
    storeLimits(Variant::null(), Variant::null(), Variant(30.0), Variant::null(), Variant::null());
    ConsumerFigures &f = state().figures;
    f.doConsumoLojaDia = 20.0;
    f.doDebitoConsAux2 = 14.0;
    f.doDebitoConsAux1 = 3.0;
    state().loyalty.doFidelidadeAux1 = 1.0;
    EXPECT_TRUE(debit(QStringLiteral("14,00"), QStringLiteral("S")));
    EXPECT_DOUBLE_EQ(f.doRecebAux2, 30.0);
    state().loyalty.doFidelidadeAux1 = 0.99;
    EXPECT_FALSE(debit(QStringLiteral("14,00"), QStringLiteral("S")));
}

// A line of 10,00 with an addition of 2,00 (a combined product's extra, say) or a discount,
// against a store daily maximum of 30,00 with 20,00 spent today: the addition and the discount
// are the line's, once each, so the line passes whether it is one unit of 8,00 or two of 4,00,
// and two units of 5,50 less the line's 1,00 are 10,00.
struct LineFiguresCase
{
    const char *name;
    const char *quantity;
    const char *price;
    const char *discount;
    const char *addition;
    bool passes;
};

class DebitLineFigures : public LimitsTest, public ::testing::WithParamInterface<LineFiguresCase>
{
};

TEST_P(DebitLineFigures, TheLinesDiscountAndAdditionCountOnceWhateverTheQuantity)
{
    const LineFiguresCase &c = GetParam();
    storeLimits(Variant::null(), Variant::null(), Variant(30.0), Variant::null(), Variant::null());
    state().figures.doConsumoLojaDia = 20.0;
    // Arguments are quantity, unit price, an unused empty field, the line's discount, the line's
    // addition and "N" for a single item.
    EXPECT_EQ(consumer().Valida_Parametros_Debito_Consumidor(QString::fromLatin1(c.quantity),
                                                             QString::fromLatin1(c.price), QString(),
                                                             QString::fromLatin1(c.discount),
                                                             QString::fromLatin1(c.addition), QStringLiteral("N")),
              c.passes)
        << lastMessage().toStdString();
}

// Line totals against the 10,00 left: 1 x 8,00 + 2,00, 2 x 4,00 + 2,00 and 4 x 2,00 + 2,00 are all
// 10,00. 2 x 4,00 + 2,01 = 10,01. 2 x 5,50 - 1,00 = 10,00, 2 x 5,51 - 1,00 = 10,02 and 4 x 3,00 -
// 1,99 = 10,01.
INSTANTIATE_TEST_SUITE_P(
    Limits, DebitLineFigures,
    ::testing::Values(LineFiguresCase{"OneUnitOfEightPasses", "1", "8,00", "", "2,00", true},
                      LineFiguresCase{"TwoUnitsOfFourPass", "2", "4,00", "", "2,00", true},
                      LineFiguresCase{"FourUnitsOfTwoPass", "4", "2,00", "", "2,00", true},
                      LineFiguresCase{"TwoUnitsOfFourACentMoreRefused", "2", "4,00", "", "2,01", false},
                      LineFiguresCase{"TwoUnitsOfFiveFiftyLessTheLinesDiscountPass", "2", "5,50", "1,00", "", true},
                      LineFiguresCase{"TwoUnitsOfFiveFiftyOneLessTheLinesDiscountRefused", "2", "5,51", "1,00", "",
                                      false},
                      LineFiguresCase{"FourUnitsOfThreeLessTheLinesDiscountRefused", "4", "3,00", "1,99", "", false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(LimitsTest, StoreLimitsFailureRefusesTheDebitItem)
{
    // When fetching the store limits fails, the debit item is refused with one message.
    tipoConsLoja = Variant::failure(QStringLiteral("conexão perdida"));
    EXPECT_FALSE(debit(QStringLiteral("1,00")));
    EXPECT_EQ(messages->count(), 1);
}

} // namespace
