#include "settlementfixture.h"

#include <settlement/unsettledsave_p.h>

#include <concepts>

namespace {

// A family the settlement's part does not hold.
struct AnotherFamily
{
    int value = 0;
};

// Whether `Part` can be read as `Family`, by its own reader or by a reader asked for a family.
template <class Part, class Family>
concept ReadsAs = requires(Part &part) {
    { part.get() } -> std::same_as<Family &>;
} || requires(Part &part) { part.template get<Family>(); };

// The settlement's part reads as its own family and as no other: asking it for another family
// does not compile, in a release build as in any other, where reading it would read one family's
// fields as another's.
static_assert(ReadsAs<decltype(SaleRecord::settlementPart), SettlementSale>);
static_assert(!ReadsAs<decltype(SaleRecord::settlementPart), AnotherFamily>);
static_assert(!ReadsAs<decltype(SaleRecord::clubPetroCustomer), SettlementSale>);

// The save the base did not answer is the settlement's own part of the sale: the other
// subsystems only ask whether the sale awaits it, a copy of the record carries its own, and a
// new sale starts without it.
TEST_F(SettlementTest, ASaleAwaitsItsSaveUntilANewSaleDropsThePartWhole)
{
    EXPECT_FALSE(settlement().saleAwaitsItsSave());
    settlementSaleOf(state()).unsettled =
        UnsettledSave{"0000000042", Settlement::ClosingRoad::QrCode, {}, "000321", "OUT11", "QR"};
    EXPECT_TRUE(settlement().saleAwaitsItsSave());

    SaleRecord copy = state().sale();
    state().beginSale();
    EXPECT_FALSE(settlement().saleAwaitsItsSave());
    const UnsettledSave &kept = settlementSaleOf(copy).unsettled;
    EXPECT_EQ(kept.saleKey, "0000000042");
    EXPECT_EQ(kept.road, Settlement::ClosingRoad::QrCode);
    EXPECT_EQ(kept.qrCode, "QR");
}

// One text for what such a sale refuses, each naming the step refused and Receber.
TEST(AwaitingSaveRefusal, EachRefusalSaysTheSaleMayBeStoredAndReceberConfirmsIt)
{
    const struct
    {
        Settlement::AwaitingSave refused;
        const char *ending;
    } cases[] = {
        {Settlement::AwaitingSave::Cancellation, " e não pode ser cancelada agora. Pressione Receber para confirmá-la."},
        {Settlement::AwaitingSave::QrCode, ". Pressione Receber para confirmá-la antes de ler um Qr Code."},
        {Settlement::AwaitingSave::NewItem, ". Pressione Receber para confirmá-la antes de lançar outro item."},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Settlement::awaitingSaveRefusal(c.refused),
                  QStringLiteral("A venda pode ter sido gravada: ela aguarda a resposta do servidor de banco de dados")
                      + QString::fromUtf8(c.ending));
}

} // namespace
