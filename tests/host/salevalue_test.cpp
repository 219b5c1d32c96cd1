// What a stored sale line and a sale are worth, the one valuation of the host, and the payment
// screen's amount due that rests on it.
#include <host/dialogs/payment.h>
#include <host/ground/salevalue.h>

#include <runtime/clientdataset.h>

#include <gtest/gtest.h>

namespace {

// One line of a sale as its rows keep it.
struct LineCase
{
    const char *name;
    double quantity, price, clientPrice, discount, addition, itemAddition;
    double value;
};

DataPacket rowsOf(const QList<LineCase> &lines, double serviceCharge = 0, double saleDiscount = 0)
{
    DataPacket rows;
    rows.fields = {{"QTPRODCOMVEN", FieldType::Double}, {"VRPRECCOMVEN", FieldType::Double},
                   {"VRUNITVENDCL", FieldType::Double}, {"VRDESCCOMVEN", FieldType::Double},
                   {"VRACRCOMVEN", FieldType::Double},  {"ACRESITEM", FieldType::Double},
                   {"VRTXSERVICO", FieldType::Double},  {"VRDESCOMANDA", FieldType::Double}};
    for (const LineCase &line : lines)
        rows.rows.append({line.quantity, line.price, line.clientPrice, line.discount, line.addition, line.itemAddition,
                          serviceCharge, saleDiscount});
    return rows;
}

class LineValue : public ::testing::TestWithParam<LineCase>
{
};

TEST_P(LineValue, IsQuantityTimesUnitValueLessDiscountPlusTheAdditionOnce)
{
    const LineCase &c = GetParam();
    EXPECT_DOUBLE_EQ(SaleValue::lineValue(rowsOf({c}), 0), c.value);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, LineValue,
    ::testing::Values(
        LineCase{"Plain", 1, 22.90, 0, 0, 0, 0, 22.90},
        // The item's own addition is in both fields: it counts once.
        LineCase{"DaySurcharge", 1, 22.90, 0, 0, 2.00, 2.00, 24.90},
        // A combined product's extra rides in VRACRCOMVEN beside the item's own addition.
        LineCase{"CombinedExtraBesideTheItemsAddition", 1, 19.90, 0, 0, 1.50 + 0.60, 0.60, 22.00},
        // A QR code's surcharge is in VRACRCOMVEN alone.
        LineCase{"QrSurcharge", 2, 4.00, 0, 0, 1.00, 0, 9.00},
        // The consumer's and the client company's parts; the product cut before the discount.
        LineCase{"SubsidisedWeighedWithDiscount", 0.455, 59.90, 10.00, 1.00, 0.50, 0.50, 31.30}),
    [](const ::testing::TestParamInfo<LineCase> &info) { return std::string(info.param.name); });

TEST(SaleTotal, IsItsLinesPlusTheServiceChargeLessTheSaleWideDiscountEachOnce)
{
    const DataPacket sale = rowsOf({{"surcharged plate", 1, 22.90, 0, 0, 2.00, 2.00, 0},
                                    {"plate", 1, 25.90, 0, 0, 0, 0, 0}},
                                   1.5648, 3.00);

    EXPECT_DOUBLE_EQ(SaleValue::serviceCharge(sale), 1.56);
    EXPECT_DOUBLE_EQ(SaleValue::saleDiscount(sale), 3.00);
    EXPECT_DOUBLE_EQ(SaleValue::saleTotal(sale), 24.90 + 25.90 + 1.56 - 3.00);
    EXPECT_DOUBLE_EQ(SaleValue::saleTotal(DataPacket()), 0.0);
}

// A sale-wide discount spread over the lines: each its part by its value, cut to the cent, the
// cents left on the last line; never more on a line than it is worth. Figures worked by hand.
struct SpreadCase
{
    const char *name;
    QList<LineCase> lines;
    double saleDiscount;
    QList<double> shares;
};

void PrintTo(const SpreadCase &c, std::ostream *out)
{
    *out << c.name;
}

class DiscountShares : public ::testing::TestWithParam<SpreadCase>
{
};

TEST_P(DiscountShares, SpreadTheSalesOwnDiscountOverItsLines)
{
    const SpreadCase &c = GetParam();
    EXPECT_EQ(SaleValue::discountShares(rowsOf(c.lines, 0, c.saleDiscount)), c.shares);
}

INSTANTIATE_TEST_SUITE_P(
    Spread, DiscountShares,
    ::testing::Values(
        // Points of 10,00 on the 20,61 plate alone.
        SpreadCase{"OneLine", {{"plate", 1, 20.61, 0, 0, 0, 0, 0}}, 10.00, {10.00}},
        // Cashback of 25,00 on 20,61 + 6,50 + 7,50 (34,61): 14,88 and 4,69 cut, 5,43 the rest.
        SpreadCase{"CentsOnTheLastLine",
                   {{"plate", 1, 20.61, 0, 0, 0, 0, 0}, {"drink", 1, 6.50, 0, 0, 0, 0, 0},
                    {"snack", 1, 7.50, 0, 0, 0, 0, 0}},
                   25.00,
                   {14.88, 4.69, 5.43}},
        // The lines' value counts their own discount and their addition: 24,90 and 4,00 of 28,90.
        SpreadCase{"ByTheLinesValue",
                   {{"surcharged plate", 1, 22.90, 0, 0, 2.00, 2.00, 0}, {"discounted drink", 1, 5.00, 0, 1.00, 0, 0, 0}},
                   2.89,
                   {2.49, 0.40}},
        // Three candies of 0,01 and 0,02 off: the cut parts are nothing, the 0,02 left is more
        // than the last candy is worth, and its second cent goes back to the candy before it.
        SpreadCase{"LastLineTooSmall",
                   {{"candy", 1, 0.01, 0, 0, 0, 0, 0}, {"candy", 1, 0.01, 0, 0, 0, 0, 0},
                    {"candy", 1, 0.01, 0, 0, 0, 0, 0}},
                   0.02,
                   {0.00, 0.01, 0.01}},
        SpreadCase{"NoDiscount", {{"plate", 1, 20.61, 0, 0, 0, 0, 0}}, 0.0, {0.0}}),
    [](const ::testing::TestParamInfo<SpreadCase> &info) { return std::string(info.param.name); });

// What the client company pays of a badge sale: the lines' company parts, less what the sale's
// own discount (the consumer's points or cashback) leaves after the consumer's whole part.
struct CompanyCase
{
    const char *name;
    QList<LineCase> lines;
    double saleDiscount;
    double company;
};

void PrintTo(const CompanyCase &c, std::ostream *out)
{
    *out << c.name;
}

class CompanyShare : public ::testing::TestWithParam<CompanyCase>
{
};

TEST_P(CompanyShare, IsRelievedOnlyByWhatTheDiscountLeavesAfterTheConsumersPart)
{
    const CompanyCase &c = GetParam();
    EXPECT_DOUBLE_EQ(SaleValue::companyShare(rowsOf(c.lines, 0, c.saleDiscount)), c.company);
}

INSTANTIATE_TEST_SUITE_P(
    Split, CompanyShare,
    ::testing::Values(
        // The 20,61 plate, 15,00 of it the company's: 5,00 of points stay within the consumer's 5,61.
        CompanyCase{"PointsWithinTheConsumersPart", {{"plate", 1, 5.61, 15.00, 0, 0, 0, 0}}, 5.00, 15.00},
        // 10,00 of points: 5,61 from the consumer, the 4,39 left from the company (15,00 - 4,39).
        CompanyCase{"PointsPastTheConsumersPart", {{"plate", 1, 5.61, 15.00, 0, 0, 0, 0}}, 10.00, 10.61},
        CompanyCase{"NoSubsidy", {{"plate", 1, 20.61, 0, 0, 0, 0, 0}}, 10.00, 0.00},
        // The company pays the first plate whole, the consumer the second: 5,00 of points spread
        // 2,50 on each line still fall on the consumer's 10,00 of the sale.
        CompanyCase{"ConsumerFirstOverTheWholeSale",
                    {{"subsidised plate", 1, 0, 10.00, 0, 0, 0, 0}, {"drink", 1, 10.00, 0, 0, 0, 0, 0}},
                    5.00,
                    10.00},
        // The consumer's part counts the line's discount and addition: 3 x (1,00 + 2,00) - 0,50 + 1,00
        // = 9,50, the company 3 x 2,00 = 6,00, the consumer 3,50; 4,00 of points leave 0,50.
        CompanyCase{"ConsumerPartWithTheLinesDiscountAndAddition", {{"plate", 3, 1.00, 2.00, 0.50, 1.00, 0, 0}}, 4.00,
                    5.50}),
    [](const ::testing::TestParamInfo<CompanyCase> &info) { return std::string(info.param.name); });

// A stored sale's lines keep their shares: they are read as kept.
TEST(DiscountShares, StoredLinesAreReadAsKept)
{
    DataPacket rows = rowsOf({{"plate", 1, 20.61, 0, 0, 0, 0, 0}, {"drink", 1, 6.50, 0, 0, 0, 0, 0}});
    rows.fields.append({SaleValue::ShareColumn, FieldType::Double});
    rows.rows[0].append(7.00);
    rows.rows[1].append(3.00);
    EXPECT_EQ(SaleValue::discountShares(rows), QList<double>({7.00, 3.00}));
}

// The payment screen asks for what the screen showed: the surcharged plate at 24,90.
TEST(AmountDue, ChargesALinesAdditionOnce)
{
    ClientDataSet cdsVenda(QStringLiteral("cdsVenda"));
    cdsVenda.SetData(rowsOf({{"surcharged plate", 1, 22.90, 0, 0, 2.00, 2.00, 0}}));

    EXPECT_DOUBLE_EQ(Payment::amountDue(cdsVenda, Variant()), 24.90);
    EXPECT_DOUBLE_EQ(Payment::amountDue(cdsVenda, Variant(4.90)), 20.00);
}

} // namespace
