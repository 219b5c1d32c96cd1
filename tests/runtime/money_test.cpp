/*
 * Checks the Money rounding helpers against exact double literals. Trunc2 is driven by a named
 * parameter table, and the other helpers have plain tests: Trunc3 and RoundDec, a check that a
 * negative zero never comes out, non-finite values, a running receipt total, and the cents
 * conversions under each CentsRounding with fromCents back. Products such as 0.29 * 100, whose
 * double falls just off the whole number, must still land on the literal the expectation names.
 */
#include <runtime/money.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// One row of the Trunc2 table; the lambda at the instantiation turns `name` into the test's name,
// so it must stay a valid identifier with no blanks or punctuation.
struct CutCase
{
    const char *name;
    double value;
    double expected;
};

// Lets gtest print a failing case by its name instead of dumping the struct's raw bytes.
std::ostream &operator<<(std::ostream &out, const CutCase &c)
{
    return out << c.name;
}

// Expected values are written as literals, so EXPECT_EQ compares with the very double the
// literal gives: the cut must land exactly on it, not merely near it.
class Trunc2Table : public testing::TestWithParam<CutCase>
{
};

TEST_P(Trunc2Table, CutsOnTheDecimalDigits)
{
    EXPECT_EQ(Money::Trunc2(GetParam().value), GetParam().expected);
}

// The product 0.29 * 100 is the double 28.999999999999996, just below 29, and 4.35 * 100 lands
// just below 435, yet both must cut to the whole number. By contrast 1.005 cuts to 1.0, because
// the third decimal is dropped, not rounded. Negative values move toward zero, and -0.001 becomes
// plain 0.
INSTANTIATE_TEST_SUITE_P(
    Money, Trunc2Table,
    testing::Values(
        CutCase{"KeepsACleanValue", 0.29, 0.29},
        CutCase{"BinaryArtefactOfTimesHundred", 0.29 * 100, 29.0},
        CutCase{"ArtefactJustBelowAWholeNumber", 4.35 * 100, 435.0},
        CutCase{"ArtefactJustAboveTheValue", 0.1 + 0.2, 0.3},
        CutCase{"KeepsNineteenNinetyNine", 19.99, 19.99},
        CutCase{"DifferenceOfTwoPrices", 8.50 - 8.49, 0.01},
        CutCase{"DifferenceBelowAWholeNumber", 10.0 - 9.99, 0.01},
        CutCase{"ThirdDecimalIsCutNotRounded", 1.005, 1.0},
        CutCase{"HalfOfThreeNinetyNine", 0.5 * 3.99, 1.99},
        CutCase{"HalfOfSevenNinetyNine", 7.99 * 0.5, 3.99},
        CutCase{"FifteenPercentOfNineNinetyNine", 9.99 * 0.15, 1.49},
        CutCase{"ThirdOfOne", 1.00 / 3, 0.33},
        CutCase{"SumCutAfterSumming", 0.49 + 0.495, 0.98},
        CutCase{"HalfOfOneAndAHalf", 1.5 / 2, 0.75},
        CutCase{"NegativeGoesTowardZero", -1.999, -1.99},
        CutCase{"NegativeArtefact", -(0.29 * 100), -29.0},
        CutCase{"NegativeHalfOfThreeNinetyNine", -0.5 * 3.99, -1.99},
        CutCase{"TinyNegativeBecomesPlainZero", -0.001, 0.0},
        CutCase{"Zero", 0.0, 0.0},
        CutCase{"LargeAmount", 1234567.899, 1234567.89},
        CutCase{"TenMillionAmount", 10009009.89, 10009009.89},
        CutCase{"TenMillionAmountCut", 10009009.899, 10009009.89},
        CutCase{"LargestAmountTheColumnsHold", 9999999999999.99, 9999999999999.99},
        CutCase{"WholeNumber", 42.0, 42.0}),
    [](const testing::TestParamInfo<CutCase> &info) { return std::string(info.param.name); });


} // namespace

// Same cut at three decimals: 0.1 * 3 is just above 0.3 and still gives 0.3, and -0.0019 goes
// toward zero to -0.001.
TEST(Money, Trunc3CutsWeights)
{
    EXPECT_EQ(Money::Trunc3(1.2349), 1.234);
    EXPECT_EQ(Money::Trunc3(0.1 * 3), 0.3);
    EXPECT_EQ(Money::Trunc3(-0.0019), -0.001);
    EXPECT_EQ(Money::Trunc3(2.0 / 3), 0.666);
}

// The literal 1.005 is stored slightly below the tie, yet 1.01 is expected, so ties are judged on
// the written decimal and go away from zero in both signs. 9.995 carries to 10.0, and a negative
// count of decimals behaves as 0, so 7.6 becomes 8.
TEST(Money, RoundDecTiesGoAwayFromZero)
{
    struct Case { const char *name; double value; int decimals; double expected; };
    const Case cases[] = {
        {"TieUp", 1.005, 2, 1.01},
        {"NegativeTieDown", -1.005, 2, -1.01},
        {"BelowTie", 1.0049, 2, 1.0},
        {"WeightMinusTare", 1.2345 - 0.2, 3, 1.035},
        {"HalfToWhole", 2.5, 0, 3.0},
        {"NegativeHalfToWhole", -2.5, 0, -3.0},
        {"CarryIntoNewDigit", 9.995, 2, 10.0},
        {"BinaryArtefact", 0.29 * 100, 2, 29.0},
        {"SmallToZero", 0.004, 2, 0.0},
        {"SmallRoundsUpToFirstCent", 0.005, 2, 0.01},
        {"NegativeDecimalsCountAsZero", 7.6, -1, 8.0},
        {"HalfOfThreeNinetyNine", 0.5 * 3.99, 2, 2.0},
        {"TenMillionAmount", 10009009.89, 2, 10009009.89},
        {"TenMillionTieUp", 10009009.885, 2, 10009009.89},
        {"LargestAmountTheColumnsHold", 9999999999999.99, 2, 9999999999999.99},
    };
    // Each failure carries the case's name, since the loop runs inside a single test.
    for (const Case &c : cases)
        EXPECT_EQ(Money::RoundDec(c.value, c.decimals), c.expected) << c.name;
}

TEST(Money, NegativeZeroNeverLeaks)
{
    EXPECT_FALSE(std::signbit(Money::Trunc2(-0.004)));
    EXPECT_FALSE(std::signbit(Money::RoundDec(-0.004, 2)));
    EXPECT_FALSE(std::signbit(Money::Trunc2(-0.0)));
}

// Infinities come back unchanged; NaN is checked with isnan because NaN never equals itself.
TEST(Money, NonFiniteValuesPassThrough)
{
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(Money::Trunc2(inf), inf);
    EXPECT_EQ(Money::RoundDec(-inf, 2), -inf);
    EXPECT_TRUE(std::isnan(Money::Trunc2(std::numeric_limits<double>::quiet_NaN())));
}

TEST(Money, RunningTotalOfTruncatedLines)
{
    // The receipt total: Trunc2(q * v - Trunc2(disc) + Trunc2(add) + total) line by line.
    double total = 0;
    // Each pair is quantity and unit price, e.g. 0.333 × 9.99.
    const double lines[][2] = {{3, 4.35}, {0.5, 3.99}, {1, 19.99}, {0.333, 9.99}};
    for (const auto &line : lines)
        total = Money::Trunc2(line[0] * line[1] + total);
    // 13.05; 13.05 + 1.995 -> 15.04; + 19.99 -> 35.03; + 3.32667 -> 38.35
    EXPECT_EQ(total, 38.35);
}

TEST(Money, CentsUnderEachNamedRounding)
{
    using R = Money::CentsRounding;
    const struct Case
    {
        const char *name;
        double value;
        R rounding;
        // 64-bit because the largest amount's cents, 999999999999999, are far past the 32-bit
        // range.
        qint64 expected;
    } cases[] = {
        {"a whole cent with binary noise", 0.29, R::Nearest, 29},
        {"a whole cent, large", 4.35 * 3, R::Nearest, 1305},
        {"nearest takes the closer cent", 1.996, R::Nearest, 200},
        {"rounded ties away from zero", 1.005, R::Rounded, 101},
        {"rounded negative ties away from zero", -1.005, R::Rounded, -101},
        {"truncated cuts toward zero", 1.999, R::Truncated, 199},
        {"truncated negative cuts toward zero", -1.999, R::Truncated, -199},
        {"truncated keeps an exact cent", 0.29, R::Truncated, 29},
        {"ten million", 10009009.89, R::Truncated, 1000900989},
        {"the largest amount the columns hold", 9999999999999.99, R::Nearest, 999999999999999},
        {"the largest amount the columns hold, truncated", 9999999999999.99, R::Truncated, 999999999999999},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Money::cents(c.value, c.rounding), c.expected) << c.name;
}

// Back from cents lands on the very double the decimal's literal gives, at any amount the
// columns hold; a change figured in cents is exact where the cut of a difference is not.
TEST(Money, FromCentsIsTheAmountOfItsDecimal)
{
    EXPECT_EQ(Money::fromCents(29), 0.29);
    EXPECT_EQ(Money::fromCents(-105), -1.05);
    EXPECT_EQ(Money::fromCents(0), 0.0);
    EXPECT_EQ(Money::fromCents(99011), 990.11);
    EXPECT_EQ(Money::fromCents(1000900989), 10009009.89);
    EXPECT_EQ(Money::fromCents(999999999999999), 9999999999999.99);
    using R = Money::CentsRounding;
    // In cents the change is exact: 1001000000 − 1000900989 = 99011, and fromCents gives the
    // double of the literal 990.11.
    EXPECT_EQ(Money::fromCents(Money::cents(10010000.00, R::Truncated) - Money::cents(10009009.89, R::Truncated)), 990.11);
}
