// The subsidy split of the sale rows at settlement and the minimum consumption of a product.
#include "limitsfixture.h"

#include <runtime/money.h>

namespace {

class SubsidyTest : public LimitsTest
{
protected:
    void SetUp() override
    {
        LimitsTest::SetUp();
        fill(data().cdsProdutos, {"CDPRODUTO", "IDTPPRODDEBCONS", "VRMINCONSUMODEB"},
             {{"01001", "B", 10.0}, {"02001", "N", Variant::null()}});
        ClientDataSet &sale = data().cdsVenda;
        if (!sale.Active())
            sale.CreateDataSet();
        sale.EmptyDataSet();
    }

    // One sale row: quantity, consumer's and client's unit parts, whole-row discount and
    // addition, balance kind.
    void row(double Q, double P, double C, double D, double A, const QString &kind,
             const QString &product = QStringLiteral("01001"))
    {
        ClientDataSet &sale = data().cdsVenda;
        sale.Append();
        sale.FieldByName(QStringLiteral("CDPRODUTO")).SetAsString(product);
        sale.FieldByName(QStringLiteral("QTPRODCOMVEN")).SetAsFloat(Q);
        sale.FieldByName(QStringLiteral("VRPRECCOMVEN")).SetAsFloat(P);
        sale.FieldByName(QStringLiteral("VRUNITVENDCL")).SetAsFloat(C);
        sale.FieldByName(QStringLiteral("VRDESCCOMVEN")).SetAsFloat(D);
        // A typed addition is both the line's addition and its copy.
        sale.FieldByName(QStringLiteral("VRACRCOMVEN")).SetAsFloat(A);
        sale.FieldByName(QStringLiteral("ACRESITEM")).SetAsFloat(A);
        sale.FieldByName(QStringLiteral("IDTIPOSALDOPROD")).SetAsString(kind);
        sale.Post();
    }

    double field(const char *name)
    {
        return data().cdsVenda.FieldByName(QString::fromLatin1(name)).AsFloat();
    }

    void typeBalances(const Variant &basic, const Variant &extra)
    {
        fill(data().cdsTipoConsFili, {"VRSALDOBASICO", "VRSALDOEXTRA"}, {{basic, extra}});
    }
};

struct OwnCase
{
    const char *name;
    double Q, P;
    Variant subsidy;
    double spent;
    double newP, newC, granted;
    double D = 0.0;
};

class ConsumerSubsidy : public SubsidyTest, public ::testing::WithParamInterface<OwnCase>
{
};

TEST_P(ConsumerSubsidy, SplitsTheRowByWhatIsLeft)
{
    const OwnCase &c = GetParam();
    cadConsumidor = Variant(packetOf({"VRSUBSBASICO"}, {{c.subsidy}}));
    state().figures.doSubsidioBasicoEmp = c.spent;
    row(c.Q, c.P, 0.0, c.D, 0.0, QString());
    double total = -1.0;

    consumer().VerifVrSubsBasico(total);

    EXPECT_DOUBLE_EQ(field("VRPRECCOMVEN"), c.newP);
    EXPECT_DOUBLE_EQ(field("VRUNITVENDCL"), c.newC);
    EXPECT_DOUBLE_EQ(state().figures.doDebitoConsAux1, c.granted);
    if (c.granted > 0) {
        EXPECT_DOUBLE_EQ(total, c.granted);
    }
    // The stored row is still worth what it was charged, and its company part is the grant.
    EXPECT_DOUBLE_EQ(Money::Trunc2(c.Q * (field("VRPRECCOMVEN") + field("VRUNITVENDCL"))) - c.D,
                     Money::Trunc2(c.Q * c.P) - c.D);
    EXPECT_DOUBLE_EQ(Money::Trunc2(c.Q * field("VRUNITVENDCL")), c.granted);
}

INSTANTIATE_TEST_SUITE_P(Subsidy, ConsumerSubsidy,
                         ::testing::Values(OwnCase{"WholeRow", 1.0, 8.0, Variant(10.0), 0.0, 0.0, 8.0, 8.0},
                                           // 0,50 left over three units of 1,00: 3 x 0,17 would put 0,51 on the company; its part
                                           // of each unit is cut down to 0,16, 0,48 granted, the 0,02 left for the next sale.
                                           OwnCase{"ThreeUnitsNeverGrantMoreThanTheSubsidyLeft", 3.0, 1.0, Variant(0.5), 0.0,
                                                   0.84, 0.16, 0.48},
                                           // 3,01 left over two waters of 4,00: one row of 2 x (2,50 + 1,50), the
                                           // company 3,00, the odd cent left of the day's subsidy.
                                           OwnCase{"TwoUnitsLeaveTheOddCentOfTheSubsidy", 2.0, 4.0, Variant(3.01), 0.0, 2.50,
                                                   1.50, 3.00},
                                           // 2,90 over three units: 0,96 a unit to the company (2,88), the units keep
                                           // their price of 1,00, the consumer the 0,04 a unit less the row's 0,10.
                                           OwnCase{"DiscountedRowCoveredWholeGrantsWhatItsUnitsCarry", 3.0, 1.0, Variant(10.0),
                                                   0.0, 0.04, 0.96, 2.88, 0.10},
                                           // 1,00 left for a 3 x 1,00 row less 0,10: 0,33 a unit, 0,99 granted;
                                           // the units keep their 1,00.
                                           OwnCase{"DiscountedRowCoveredInPartKeepsItsPrice", 3.0, 1.0, Variant(1.0), 0.0,
                                                   0.67, 0.33, 0.99, 0.10},
                                           // A weighed row of 1,5 kg at 4,00 less 0,10, covered whole (5,90): no
                                           // company unit part in cents gives 5,90 over 1,5 units; the company
                                           // pays the 5,89 that 3,93 gives, the consumer the cent left.
                                           OwnCase{"AWeighedRowTakesTheGrantItsUnitsCarryInCents", 1.5, 4.0, Variant(10.0),
                                                   0.0, 0.07, 3.93, 5.89, 0.10},
                                           OwnCase{"NothingLeft", 1.0, 8.0, Variant(5.0), 5.0, 8.0, 0.0, 0.0},
                                           OwnCase{"NoSubsidy", 1.0, 8.0, Variant::null(), 0.0, 8.0, 0.0, 0.0}),
                         [](const auto &info) { return std::string(info.param.name); });

// A combined product's extra is the line's addition (VRACRCOMVEN) with no typed copy
// (ACRESITEM 0): the subsidy covers the row as it is charged, 8,00 + 1,50. The row keeps its
// price of 8,00 and its extra: the company's part is the 9,50 granted, the consumer's -1,50 (the
// extra, which the company's part carries), so the stored row is worth 9,50 again.
TEST_F(SubsidyTest, ACombinedProductsExtraIsPartOfTheRowTheSubsidyCovers)
{
    cadConsumidor = Variant(packetOf({"VRSUBSBASICO"}, {{10.0}}));
    row(1.0, 8.0, 0.0, 0.0, 0.0, QString());
    ClientDataSet &sale = data().cdsVenda;
    sale.Edit();
    sale.FieldByName(QStringLiteral("VRACRCOMVEN")).SetAsFloat(1.5);
    sale.Post();
    double total = 0.0;
    consumer().VerifVrSubsBasico(total);
    EXPECT_DOUBLE_EQ(field("VRUNITVENDCL"), 9.5);
    EXPECT_DOUBLE_EQ(field("VRPRECCOMVEN"), -1.5);
    EXPECT_DOUBLE_EQ(state().figures.doDebitoConsAux1, 9.5);
    EXPECT_DOUBLE_EQ(field("VRPRECCOMVEN") + field("VRUNITVENDCL") + 1.5, 9.5);
}

TEST_F(SubsidyTest, ProductOutsideTheSubsidyIsLeftAlone)
{
    cadConsumidor = Variant(packetOf({"VRSUBSBASICO"}, {{10.0}}));
    row(1.0, 8.0, 0.0, 0.0, 0.0, QString(), QStringLiteral("02001"));
    double total = 0.0;
    consumer().VerifVrSubsBasico(total);
    EXPECT_DOUBLE_EQ(field("VRPRECCOMVEN"), 8.0);
    EXPECT_EQ(calls, 0);
}

struct BalanceCase
{
    const char *name;
    double Q, P, D;
    const char *kind;
    Variant basic, extra;
    double newP, newC;
    double aux1, aux2, aux3, debit3;
};

class BalanceSplit : public SubsidyTest, public ::testing::WithParamInterface<BalanceCase>
{
};

TEST_P(BalanceSplit, AssignsTheRowToTheTypeBalances)
{
    const BalanceCase &c = GetParam();
    typeBalances(c.basic, c.extra);
    row(c.Q, c.P, 0.0, c.D, 0.0, QString::fromLatin1(c.kind));
    double total = 0.0;

    consumer().VerifVrSubsBasicExtra(total);

    const ConsumerFigures &f = state().figures;
    EXPECT_DOUBLE_EQ(field("VRPRECCOMVEN"), c.newP);
    EXPECT_DOUBLE_EQ(field("VRUNITVENDCL"), c.newC);
    EXPECT_DOUBLE_EQ(f.doSubsidioAux1, c.aux1);
    EXPECT_DOUBLE_EQ(f.doSubsidioAux2, c.aux2);
    EXPECT_DOUBLE_EQ(f.doSubsidioAux3, c.aux3);
    EXPECT_DOUBLE_EQ(f.doDebitoConsAux3, c.debit3);
    // What the row now asks of both sides is its value, never less, never a negative part.
    EXPECT_GE(field("VRPRECCOMVEN"), 0.0);
    EXPECT_GE(field("VRUNITVENDCL"), 0.0);
    EXPECT_DOUBLE_EQ(Money::Trunc2(c.Q * (field("VRPRECCOMVEN") + field("VRUNITVENDCL"))) - c.D,
                     Money::Trunc2(c.Q * c.P) - c.D);
}

INSTANTIATE_TEST_SUITE_P(
    Subsidy, BalanceSplit,
    ::testing::Values(
        BalanceCase{"BasicTakesFourOfTen", 1.0, 10.0, 0.0, "N", Variant(4.0), Variant::null(), 6.0, 4.0, 4.0, 6.0, 6.0, 0.0},
        BalanceCase{"ConsumerTakesTheMissingCent", 3.0, 1.0, 0.0, "N", Variant(0.5), Variant::null(), 0.84, 0.16, 0.48,
                    2.52, 2.52, 0.0},
        // 2,70 of which the basic balance grants 0,48 (0,16 a unit); the units keep their 1,00.
        BalanceCase{"DiscountedRowAddsUpToItsValue", 3.0, 1.0, 0.30, "N", Variant(0.5), Variant::null(), 0.84, 0.16,
                    0.48, 2.22, 2.22, 0.0},
        BalanceCase{"NoBasicGoesToExtra", 1.0, 10.0, 0.0, "N", Variant(0.0), Variant(20.0), 10.0, 0.0, 0.0, 10.0, 10.0,
                    0.0},
        BalanceCase{"ExtraTooSmallAssignsNothing", 1.0, 10.0, 0.0, "E", Variant::null(), Variant(5.0), 10.0, 0.0, 0.0,
                    10.0, 0.0, 0.0},
        BalanceCase{"BasicOnlyTooSmallLeavesTheRow", 1.0, 10.0, 0.0, "B", Variant(5.0), Variant::null(), 10.0, 0.0, 0.0,
                    0.0, 0.0, 10.0},
        BalanceCase{"BasicOnlyCovers", 2.0, 2.5, 0.0, "B", Variant(5.0), Variant::null(), 0.0, 2.5, 5.0, 0.0, 0.0, 5.0},
        // 3,01 left over two waters of 4,00: the company's unit part cut down to the cent (1,50), the
        // consumer's the rest of the unit (2,50); the basic balance books 3,00, the extra the 5,00.
        BalanceCase{"TwoUnitsLeaveTheOddCentOfTheBasic", 2.0, 4.0, 0.0, "N", Variant(3.01), Variant::null(), 2.50, 1.50,
                    3.00, 5.00, 5.00, 0.0},
        // A row of 2,90 over three units: never 3 x 0,97 (2,91); the units keep their 1,00, the
        // company 0,96 of each (2,88), the consumer the rest less the row's 0,10 (0,02, on the extra).
        BalanceCase{"BasicCoversADiscountedRowInWholeCents", 3.0, 1.0, 0.10, "N", Variant(5.0), Variant::null(), 0.04,
                    0.96, 2.88, 0.02, 0.02, 0.0},
        BalanceCase{"BasicOnlyCoversADiscountedRowInWholeCents", 3.0, 1.0, 0.10, "B", Variant(5.0), Variant::null(),
                    0.04, 0.96, 2.88, 0.0, 0.0, 2.90},
        BalanceCase{"ExtraCoversADiscountedRowToTheCent", 3.0, 1.0, 0.10, "E", Variant::null(), Variant(5.0), 1.0, 0.0,
                    0.0, 2.90, 2.90, 0.0},
        BalanceCase{"OtherKindNothing", 1.0, 10.0, 0.0, "", Variant(50.0), Variant(50.0), 10.0, 0.0, 0.0, 0.0, 0.0, 0.0}),
    [](const auto &info) { return std::string(info.param.name); });

struct MinimumCase
{
    const char *name;
    const char *product;
    double price;
    double quantity;
    bool consumedToday;
    bool inSale;
    double expected;
};

class MinimumConsumption : public SubsidyTest, public ::testing::WithParamInterface<MinimumCase>
{
};

TEST_P(MinimumConsumption, RaisesTheFirstQuantityOfTheDayToTheMinimum)
{
    const MinimumCase &c = GetParam();
    fill(data().cdsRetornaPreco, {"VRPRECO"}, {{c.price}});
    if (c.consumedToday)
        verifProdConsumi = Variant(packetOf({"CDPRODUTO"}, {{"01001"}}));
    if (c.inSale) {
        ClientDataSet &items = data().cdsItems;
        if (!items.Active())
            items.CreateDataSet();
        items.Append();
        items.FieldByName(QStringLiteral("CDPRODUTO")).SetAsString(QStringLiteral("01001"));
        items.Post();
    }
    state().totals.doQuantidade = c.quantity;

    consumer().VerifVrMinConsumoProd(QString::fromLatin1(c.product));

    EXPECT_DOUBLE_EQ(state().totals.doQuantidade, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Subsidy, MinimumConsumption,
                         ::testing::Values(MinimumCase{"RaisedToMinimum", "01001", 3.0, 1.0, false, false, 3.333},
                                           MinimumCase{"EqualStays", "01001", 5.0, 2.0, false, false, 2.0},
                                           MinimumCase{"AlreadyInTheSale", "01001", 3.0, 1.0, false, true, 1.0},
                                           MinimumCase{"ConsumedToday", "01001", 3.0, 1.0, true, false, 1.0},
                                           MinimumCase{"ZeroPriceSkipped", "01001", 0.0, 1.0, false, false, 1.0},
                                           MinimumCase{"NoMinimum", "02001", 3.0, 1.0, false, false, 1.0}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
