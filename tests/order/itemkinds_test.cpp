// Item kinds through the real registration: refills of a seat, discount coupons, combined
// products, promotion combos and prizes, observation products.
#include "orderfixture.h"

#include <order/orderentry.h>
#include <order/salemoney.h>
#include <sale/saledatasets.h>
#include <sale/salecontext.h>
#include <sale/salestate.h>
#include <sale/serverseams.h>
#include <screen/tfrmvendacons.h>

#include <outside/basefailureepisode.h>

#include <runtime/clientdataset.h>
#include <runtime/datapacket.h>
#include <runtime/money.h>
#include <runtime/ptbr.h>

#include <QHash>
#include <QLabel>

namespace {

// Canned answer the stubbed price function gives for one product code. With an empty refusal the
// stub fills a price row from price, discount and addition. With a non-empty refusal it refuses,
// passing refusal and failure back unchanged. Price{} means a plain 10,00 with no discount or
// addition.
struct Price
{
    double price = 10.0, discount = 0, addition = 0;
    QString refusal;
    Variant failure; // the price function's own answer with a refusal
};

// Every column is declared as a 60-wide String field, and rows are appended as given without
// checking them against the column count. Callers that need Double or DateTime columns pass empty
// rows, append the typed fields, then fill packet.rows themselves.
DataPacket packetOf(const QStringList &columns, const QList<QList<Variant>> &rows)
{
    DataPacket packet;
    for (const QString &name : columns)
        packet.fields.append(FieldDef{name, FieldType::String, 60});
    for (const auto &row : rows)
        packet.rows.append(row);
    return packet;
}

// Replaces server seams and the price and access host calls with lambdas. Each seam logs its
// arguments into serverCalls and answers from the mutable members groupAnswer, refillLines and
// coupons. The lambdas capture this and read those members at call time, so a test sets them
// before acting.
class ItemKinds : public OrderTest
{
protected:
    void SetUp() override
    {
        OrderTest::SetUp();
        // If the base fixture failed fatally, nothing is overridden; TearDown then resets an empty
        // entry, which is harmless for a unique_ptr.
        if (HasFatalFailure())
            return;
        // Starts from the current seam table, so seams not replaced here keep their existing
        // answers.
        ServerSeams table = ServerSeams::current();
        // Logs branch, tab and sale in that order; the Combined tests assert the exact text, e.g.
        // "getAgrupProd 0001 C1 V1".
        table.lookupsProducts.getAgrupProd = [this](const QString &branch, const QString &tab, const QString &sale) {
            serverCalls << QStringLiteral("getAgrupProd %1 %2 %3").arg(branch, tab, sale);
            return groupAnswer;
        };
        // Only product and seat are logged; the seat arrives already formatted, so seat 1 shows as
        // "01" in the tests.
        table.tabs.getProdRefil = [this](const QString &, const QString &, const QString &, const QString &product,
                                    const QString &seat) {
            serverCalls << QStringLiteral("getProdRefil %1 %2").arg(product, seat);
            return refillLines;
        };
        // The quantity is logged through PtBr::FloatToStr, so a refill count of 1 reads
        // "setProdRefil 000007 1".
        table.tabs.setProdRefil = [this](const QString &, const QString &, const QString &, const QString &line,
                                    double quantity) {
            serverCalls << QStringLiteral("setProdRefil %1 %2").arg(line, PtBr::FloatToStr(quantity));
            return Variant();
        };
        table.lookupsProducts.getCuponsValidos = [this](const QString &, const QString &) { return coupons; };
        // The override stays installed while entry holds it; TearDown releases it.
        entry = std::make_unique<ScopedTable<ServerSeams>>(table);
        host->handle(&Pkg_Hrk00002::ChamaFuncaoGetRetornaPreco,
                     [this](const PriceRequest &request, ClientDataSet &row) {
                         // QHash::value returns a default Price (10,00) for any code not inserted,
                         // so unlisted products still get a price.
                         const Price p = prices.value(request.cdProduto);
                         if (!p.refusal.isEmpty())
                             return PriceAnswer{false, p.refusal, p.failure};
                         // The row dataset may arrive inactive; it is created if needed and then
                         // emptied, so each answer holds exactly one record.
                         if (!row.Active())
                             row.CreateDataSet();
                         row.EmptyDataSet();
                         row.Append();
                         row.FieldByName(QStringLiteral("VRPRECO")).SetAsFloat(p.price);
                         row.FieldByName(QStringLiteral("VRDESCONTO")).SetAsFloat(p.discount);
                         row.FieldByName(QStringLiteral("VRACRESCIMO")).SetAsFloat(p.addition);
                         row.FieldByName(QStringLiteral("VRPRECOCLIE")).SetAsFloat(0);
                         row.Post();
                         return PriceAnswer{true, QString(), Variant()};
                     });
        host->setDefault(&Pkg_Hrk00002::VerificaAcesso, AccessAnswer{true, QStringLiteral("MARIA")});
        // Default catalogue: 100 is refill-controlled, 400 is weighed, and 200, 300 and 500 are
        // plain unit products.
        products({{"100", "REFRIGERANTE", "N", "S"},
                  {"200", "HAMBURGUER", "N", "N"},
                  {"300", "BATATA", "N", "N"},
                  {"400", "QUEIJO", "S", "N"},
                  {"500", "BACON", "N", "N"}});
    }

    void TearDown() override
    {
        // The seam override is released before the base fixture tears down.
        entry.reset();
        OrderTest::TearDown();
    }

    // Product copy rows: code, name, weighed, refill-controlled.
    void products(const QList<QStringList> &rows)
    {
        // Each four-value row expands to the seven product columns. {"100","REFRIGERANTE","N","S"}
        // becomes code 100, that name, tree code "A100", not weighed, unit "UN",
        // refill-controlled, family "F1".
        QList<QList<Variant>> values;
        for (const QStringList &r : rows)
            values.append({r.at(0), r.at(1), QStringLiteral("A") + r.at(0), r.at(2), QStringLiteral("UN"), r.at(3),
                           QStringLiteral("F1")});
        // The Prizes tests call this again with their own list after SetUp has loaded the default
        // catalogue.
        ASSERT_TRUE(data().cdsProdutos.SetData(packetOf(
            {"CDPRODUTO", "NMPRODUTO", "CDARVPROD", "IDPESAPROD", "SGUNIDADE", "IDCONTROLAREFIL", "CDFAMILISALD"},
            values)));
        QList<QStringList> taxes;
        for (const QStringList &r : rows) {
            // Resets each listed product to the default Price. A test that customises a product's
            // price and also calls products() must insert the price afterwards.
            prices.insert(r.at(0), Price{});
            // Every product gets the same tax row.
            taxes.append({r.at(0), QStringLiteral("01"), QStringLiteral("18")});
        }
        taxRows(taxes);
    }

    QString field(const QString &NRSEQ, const char *name)
    {
        // Locate moves the cursor of cdsItems. A missing line returns a marker text, so an
        // EXPECT_EQ against it fails with a readable value instead of reading whatever record is
        // current.
        ClientDataSet &items = data().cdsItems;
        if (!items.Locate(QStringLiteral("NRSEQ"), NRSEQ))
            return QStringLiteral("<no line %1>").arg(NRSEQ);
        return items.FieldByName(QString::fromLatin1(name)).AsString();
    }

    // Order code runs through the form's dispatch, as it would from a form event.
    void run(const std::function<void()> &handler) { form().dispatch(handler); }

    // An entry of the table road: the refill decision, then the registration.
    void enterAtSeat(const QString &code, int seat, const QString &quantity = QStringLiteral("1"))
    {
        // The seat is set both in the table state and in the stPosicao caption before the entry is
        // dispatched.
        state().table.inPosicaoGrid = seat;
        form().context().setCaption(QStringLiteral("stPosicao"), QString::number(seat));
        run([&] {
            // The refill decision is made before the line is registered. The tests show its count
            // reaches the base or the first line only when the registration then succeeds.
            order().ControlaRefil(code);
            sell(item(code, QStringLiteral("PRODUTO ") + code, QStringLiteral("5"), quantity));
        });
    }

    // Defaults: the group lookup answers "0", the base lists no refill lines (a packet with only
    // NRPRODCOMVEN), and the coupon lookup is an empty packet with no columns.
    Variant groupAnswer = Variant(QStringLiteral("0"));
    Variant refillLines = Variant(packetOf({"NRPRODCOMVEN"}, {}));
    Variant coupons = Variant(packetOf({}, {}));
    QHash<QString, Price> prices;
    std::unique_ptr<ScopedTable<ServerSeams>> entry;
};

// ---- refills -----------------------------------------------------------------------------------

class Refills : public ItemKinds
{
protected:
    void SetUp() override
    {
        // Each refill test runs with sale mode "M", sale V1 and tab C1.
        ItemKinds::SetUp();
        state().host.stModoVenda = QStringLiteral("M");
        state().host.stNRVENDAREST = QStringLiteral("V1");
        state().host.stNRCOMANDA = QStringLiteral("C1");
    }
};

// Two entries of 100 at seat 1: the second becomes a refill priced 0, and the first line's
// QTITEMREFIL counts it as 1.
TEST_F(Refills, SecondEntryOfTheSeatIsAFreeRefillCountedOnTheFirstLine)
{
    enterAtSeat("100", 1);
    enterAtSeat("100", 1);
    EXPECT_EQ(column(data().cdsItems, "IDPRODREFIL"), QStringList({"N", "S"}));
    EXPECT_EQ(field("002", "VRPRECCOMVEN"), "0");
    EXPECT_EQ(field("001", "QTITEMREFIL"), "1");
    EXPECT_EQ(state().road.stAddProdAux3, QString());
}

// The seat is kept on the line zero-padded to two digits.
TEST_F(Refills, AnotherSeatIsAnOrdinaryLine)
{
    enterAtSeat("100", 1);
    enterAtSeat("100", 2);
    EXPECT_EQ(column(data().cdsItems, "IDPRODREFIL"), QStringList({"N", "N"}));
    EXPECT_EQ(column(data().cdsItems, "NRLUGARMESA"), QStringList({"01", "02"}));
}

// The base lists two sent lines. Only the first, 000007, is counted with quantity 1, and even the
// first local entry is marked as a refill.
TEST_F(Refills, ALineAlreadySentIsCountedInTheBaseAfterTheRefillIsRegistered)
{
    refillLines = Variant(packetOf({"NRPRODCOMVEN"}, {{QStringLiteral("000007")}, {QStringLiteral("000009")}}));
    enterAtSeat("100", 1);
    EXPECT_EQ(serverCalls.filter("ProdRefil"), QStringList({"getProdRefil 100 01", "setProdRefil 000007 1"}));
    EXPECT_EQ(column(data().cdsItems, "IDPRODREFIL"), QStringList({"S"}));
}

// The base answers no live ordinary line (status "6" or "7" are not listed): ordinary line.
TEST_F(Refills, NoLiveLineInTheBaseIsAnOrdinaryLine)
{
    // With the default empty refillLines, the first entry is ordinary and the base count is not
    // touched.
    enterAtSeat("100", 1);
    EXPECT_EQ(serverCalls.filter("setProdRefil"), QStringList());
    EXPECT_EQ(column(data().cdsItems, "IDPRODREFIL"), QStringList({"N"}));
}

TEST_F(Refills, ARefusedSecondEntryCountsNothing)
{
    enterAtSeat("100", 1);
    refillLines = Variant(packetOf({"NRPRODCOMVEN"}, {{QStringLiteral("000007")}}));
    enterAtSeat("100", 1, QStringLiteral("1,5")); // a unit product in a fraction: refused
    EXPECT_EQ(data().cdsItems.RecordCount(), 1);
    EXPECT_EQ(field("001", "QTITEMREFIL"), "0");
    EXPECT_EQ(serverCalls.filter("setProdRefil"), QStringList());
}

// Product 200 has IDCONTROLAREFIL "N", so the base is not even asked for refill lines.
TEST_F(Refills, AProductWithoutRefillControlIsNeverARefill)
{
    enterAtSeat("200", 1);
    enterAtSeat("200", 1);
    EXPECT_EQ(column(data().cdsItems, "IDPRODREFIL"), QStringList({"N", "N"}));
    EXPECT_EQ(serverCalls.filter("getProdRefil"), QStringList());
}

// ---- coupons -----------------------------------------------------------------------------------

struct CouponCase
{
    // Used as the generated test name.
    const char *name;
    // The code the operator types in the coupon dialog; it is compared with the stored code
    // "PROMO10".
    QString typed;
    QString kind;         // IDTIPODESC
    double amount;        // VRDESCCUPOM
    QString start, end;   // validity, "yyyy-MM-dd" or empty
    // Price and quantity are pt-BR texts with a comma decimal, e.g. "9,99".
    QString price;
    QString quantity;
    QString soma;         // the line's SOMA
    QString discount;     // the line's VRDESCCOMVEN
    QString message;      // message key shown, or empty
};

class DiscountCoupons : public ItemKinds, public ::testing::WithParamInterface<CouponCase>
{
protected:
    // The coupon dialog needs both a fiscal printer and stCupomAux1 set to "S", as the
    // switched-off test shows.
    void SetUp() override
    {
        ItemKinds::SetUp();
        useFiscalPrinter(16);
        state().startup.stCupomAux1 = QStringLiteral("S");
    }

    void couponsOf(const QString &code, const QString &kind, double amount, const QString &start,
                   const QString &end, const QString &single)
    {
        // An empty text becomes a null date, which the cases with empty bounds show is accepted as
        // no limit.
        auto date = [](const QString &text) {
            return text.isEmpty() ? Variant() : Variant(QDateTime(QDate::fromString(text, Qt::ISODate), QTime()));
        };
        DataPacket packet = packetOf({"CDCUPOMDESCQUB", "IDTIPODESC"}, {});
        packet.fields.append(FieldDef{QStringLiteral("VRDESCCUPOM"), FieldType::Double, 0});
        packet.fields.append(FieldDef{QStringLiteral("DTINIVIGENCIA"), FieldType::DateTime, 0});
        packet.fields.append(FieldDef{QStringLiteral("DTFIMVIGENCIA"), FieldType::DateTime, 0});
        packet.fields.append(FieldDef{QStringLiteral("IDUSOUNICO"), FieldType::String, 1});
        // Exactly one coupon is offered per test.
        packet.rows.append({code, kind, amount, date(start), date(end), single});
        coupons = Variant(packet);
    }

    void sellWithCoupon(const QString &typed, const QString &price, const QString &quantity)
    {
        // Scripts the dialog to confirm with the typed code.
        host->script(&Pkg_Hrk00002::CriaInfAdicional, AdditionalDataAnswer{.confirmed = true, .code = typed});
        run([&] {
            // The coupon check runs before the line is sold, with quantity, price and product 200.
            order().controlaValorCupom(quantity.toDouble(), SaleMoney::number(price), 0, 0, QStringLiteral("200"));
            // Captured between the coupon check and the sale, as the value the fiscal printer
            // takes for this item.
            printerDiscount = state().loyalty.doVrCupomDesc;
            sell(item(QStringLiteral("200"), QStringLiteral("HAMBURGUER"), price, quantity));
        });
    }

    // The coupon value the fiscal printer takes as the item's discount.
    double printerDiscount = 0;
};

TEST_P(DiscountCoupons, LineValueAfterTheCoupon)
{
    const CouponCase &c = GetParam();
    // Every case stores the coupon as PROMO10, reusable, with the case's kind, amount and
    // validity.
    couponsOf(QStringLiteral("PROMO10"), c.kind, c.amount, c.start, c.end, QStringLiteral("N"));
    sellWithCoupon(c.typed, c.price, c.quantity);
    EXPECT_EQ(field("001", "SOMA"), c.soma);
    EXPECT_EQ(field("001", "VRDESCCOMVEN"), c.discount);
    // The printer sells the item at its gross value less the coupon: the tape must come to the
    // line the base keeps, one cent and all.
    const double gross = SaleMoney::number(c.price) * SaleMoney::number(c.quantity);
    // Example from Percent15Of999: 9,99 x 1 less a printer discount of 1,49 gives 8,50, printed by
    // FloatToStr as "8,5", the same as SOMA.
    EXPECT_EQ(PtBr::FloatToStr(Money::RoundDec(gross - printerDiscount, 2)), c.soma);
    // An accepted coupon is recorded on the line. A refused one leaves the field empty and shows
    // its message key.
    EXPECT_EQ(field("001", "CDCUPOMDESCQUB"), c.message.isEmpty() ? QStringLiteral("PROMO10") : QString());
    EXPECT_EQ(shown(), c.message.isEmpty() ? QStringList() : QStringList{Msg(c.message)});
}

// Worked cases. A fixed 3 off 5 x 2 leaves 7. A fixed 12 off 10 is cut to 9,99, leaving 0,01. 15 %
// of 9,99 is 1,4985, and the case expects 1,49, not 1,50. 100 % of 4 stops at 3,99. A lower-case
// code, an unknown code and a zero amount are refused. Per the case names, the validity cases fall
// before, after and on the last day of the range.
INSTANTIATE_TEST_SUITE_P(
    Cases, DiscountCoupons,
    ::testing::Values(
        CouponCase{"Fixed3Of2x5", "PROMO10", "V", 3.0, "", "", "5", "2", "7", "3", ""},
        CouponCase{"Fixed12CutToOneCentBelowTheLine", "PROMO10", "V", 12.0, "", "", "5", "2", "0,01", "9,99", ""},
        CouponCase{"Percent15Of999", "PROMO10", "P", 15.0, "", "", "9,99", "1", "8,5", "1,49", ""},
        CouponCase{"Percent100LeavesOneCent", "PROMO10", "P", 100.0, "", "", "4", "1", "0,01", "3,99", ""},
        CouponCase{"OtherLetterCaseRefused", "promo10", "V", 3.0, "", "", "5", "2", "10", "0", "CUPOM_IND"},
        CouponCase{"UnknownCodeRefused", "NADA", "V", 3.0, "", "", "5", "2", "10", "0", "CUPOM_IND"},
        CouponCase{"WorthNothingRefused", "PROMO10", "V", 0.0, "", "", "5", "2", "10", "0", "CUPOM_IND"},
        CouponCase{"ExpiredRefused", "PROMO10", "V", 3.0, "2024-01-01", "2024-03-04", "5", "2", "10", "0",
                   "CUPOM_IND"},
        CouponCase{"NotYetValidRefused", "PROMO10", "V", 3.0, "2024-03-06", "", "5", "2", "10", "0", "CUPOM_IND"},
        CouponCase{"ValidOnItsLastDay", "PROMO10", "V", 3.0, "2024-03-01", "2024-03-05", "5", "2", "7", "3", ""}),
    [](const ::testing::TestParamInfo<CouponCase> &info) { return std::string(info.param.name); });

// The single-use coupon takes 1 off the first line (SOMA 4). The second use in the same sale is
// refused with CUPOMUNICO_JA and sells at the full 5.
TEST_F(DiscountCoupons, ASingleUseCouponIsRefusedTheSecondTimeInTheSale)
{
    couponsOf(QStringLiteral("UNICO"), QStringLiteral("V"), 1.0, {}, {}, QStringLiteral("S"));
    sellWithCoupon(QStringLiteral("UNICO"), QStringLiteral("5"), QStringLiteral("1"));
    sellWithCoupon(QStringLiteral("UNICO"), QStringLiteral("5"), QStringLiteral("1"));
    EXPECT_EQ(column(data().cdsItems, "CDCUPOMDESCQUB"), QStringList({"UNICO", ""}));
    EXPECT_EQ(column(data().cdsItems, "SOMA"), QStringList({"4", "5"}));
    EXPECT_EQ(shown(), QStringList{Msg(QStringLiteral("CUPOMUNICO_JA"))});
}

// With IDUSOUNICO "N" both lines get the discount.
TEST_F(DiscountCoupons, AReusableCouponIsAcceptedAgain)
{
    couponsOf(QStringLiteral("SEMPRE"), QStringLiteral("V"), 1.0, {}, {}, QStringLiteral("N"));
    sellWithCoupon(QStringLiteral("SEMPRE"), QStringLiteral("5"), QStringLiteral("1"));
    sellWithCoupon(QStringLiteral("SEMPRE"), QStringLiteral("5"), QStringLiteral("1"));
    EXPECT_EQ(column(data().cdsItems, "SOMA"), QStringList({"4", "4"}));
}

TEST_F(DiscountCoupons, ARefusingServerGivesNoCoupon)
{
    // A failed coupon lookup leaves the line at the full 10 with no coupon code.
    coupons = Variant::failure(QStringLiteral("relation CUPOMDESCQUB does not exist"));
    sellWithCoupon(QStringLiteral("PROMO10"), QStringLiteral("5"), QStringLiteral("2"));
    EXPECT_EQ(field("001", "SOMA"), "10");
    EXPECT_EQ(field("001", "CDCUPOMDESCQUB"), "");
}

TEST_F(DiscountCoupons, SwitchedOffOrWithoutFiscalPrinterTheDialogIsNotShown)
{
    state().startup.stCupomAux1 = QStringLiteral("N");
    run([&] { order().controlaValorCupom(1, 5, 0, 0, QStringLiteral("200")); });
    // The flag is restored before the second call, so only the missing fiscal printer blocks it.
    state().startup.stCupomAux1 = QStringLiteral("S");
    state().editParams().boUTILIZAIMPFIS = false;
    run([&] { order().controlaValorCupom(1, 5, 0, 0, QStringLiteral("200")); });
    // Neither call asks for the additional-data dialog.
    EXPECT_TRUE(host->requests(&Pkg_Hrk00002::CriaInfAdicional).isEmpty());
}

// ---- promotion combos and prizes -----------------------------------------------------------

struct ShareCase
{
    const char *name;
    // Total prize value to spread, given to the order as doComboAux1.
    double prizes;
    // Product code the operator entered for the combo.
    QString entered;
    QList<QList<Variant>> components; // CDPRODUTO, VRUNVENDAEST, QTPRODVEND
    QStringList pricesAfter;
};

// Parameterized over ShareCase; each case loads cdsItPromoCombAux and checks VRUNVENDAEST after
// AjustaPrecoCombo.
class ComboShare : public ItemKinds, public ::testing::WithParamInterface<ShareCase>
{
};

TEST_P(ComboShare, PrizeValueComesOffOneComponent)
{
    const ShareCase &c = GetParam();
    DataPacket packet = packetOf({"CDPRODUTO"}, {});
    packet.fields.append(FieldDef{QStringLiteral("VRUNVENDAEST"), FieldType::Double, 0});
    packet.fields.append(FieldDef{QStringLiteral("QTPRODVEND"), FieldType::Double, 0});
    packet.rows = c.components;
    ASSERT_TRUE(data().cdsItPromoCombAux.SetData(packet));
    state().totals.doComboAux1 = c.prizes;
    run([&] { order().AjustaPrecoCombo(c.entered); });
    EXPECT_EQ(column(data().cdsItPromoCombAux, "VRUNVENDAEST"), c.pricesAfter);
}

// Traced: 1,5 over a quantity of 2 is 0,75 a unit, so 4 becomes 3,25. 1 over 3 is 0,333…,
// truncated to 0,33, so 4 becomes 3,67. A quantity-0 row is skipped and the next row at 5 drops to
// 4. A prize of 9 fits no row of 4, so nothing changes. With prize 3, 200 at 2,50 stays and 300 at
// 5 drops to 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, ComboShare,
    ::testing::Values(
        ShareCase{"EnteredNotBelowTakesTheOther", 3.0, "200", {{"200", 2.5, 1.0}, {"300", 5.0, 1.0}}, {"2,5", "2"}},
        ShareCase{"SharePerUnit", 1.5, "200", {{"200", 4.0, 2.0}}, {"3,25"}},
        ShareCase{"ShareTruncated", 1.0, "200", {{"200", 4.0, 3.0}}, {"3,67"}},
        ShareCase{"QuantityZeroSkipped", 1.0, "200", {{"200", 4.0, 0.0}, {"300", 5.0, 1.0}}, {"4", "4"}},
        ShareCase{"NoneQualifies", 9.0, "200", {{"200", 4.0, 1.0}}, {"4"}}),
    [](const ::testing::TestParamInfo<ShareCase> &info) { return std::string(info.param.name); });

TEST_F(ItemKinds, ComboPriceIsTheUntruncatedSumOfItsComponents)
{
    DataPacket packet = packetOf({"CDPRODUTO"}, {});
    for (const char *name : {"VRUNVENDAEST", "VRPRECOCLIE", "QTPRODVEND", "VRDESCONTO", "VRACRESCIMO"})
        packet.fields.append(FieldDef{QString::fromLatin1(name), FieldType::Double, 0});
    // Traced: 10 + 0,5 − 0,25 for the first row and 3,333 x 3 = 9,999 for the second give 20,249,
    // with no truncation to cents.
    packet.rows = {{"200", 10.0, 0.5, 1.0, 0.25, 0.0}, {"300", 3.333, 0.0, 3.0, 0.0, 0.0}};
    ASSERT_TRUE(data().cdsItPromoCombAux.SetData(packet));
    EXPECT_NEAR(order().RetornaPrecoCombo(), 20.249, 1e-9);
}

class Prizes : public ItemKinds
{
protected:
    // Loads the given prize header rows. Prize 001 also gets two fixed components under product
    // 500 (BATATA at 2, QUEIJO at 1,5), and one observation on its first component.
    void prizes(const QList<QList<Variant>> &rows)
    {
        ASSERT_TRUE(data().cdsPremio.SetData(packetOf(
            {"NRSEQ", "CDPRODUTO", "IDTIPOCOMPPROD", "IDIMPPRODUTO", "QTPRODCOMVEN", "CDCAMPANHA", "DTINIVGCAMP"},
            rows)));
        DataPacket components = packetOf({"NRSEQ", "NRSEQIT", "CDPRODUTO", "NMPRODUTO", "CDPRODVENDA",
                                          "VRUNVENDAEST", "QTPRODVEND", "IDIMPGRPROMO", "SGUNIDADE", "IDPESAPROD",
                                          "CDFAMILISALD"},
                                         {{"001", "001", "300", "BATATA", "500", "2", "1", "N", "UN", "N", "F1"},
                                          {"001", "002", "400", "QUEIJO", "500", "1,5", "1", "N", "UN", "N", "F1"}});
        ASSERT_TRUE(data().cdsPremioComb.SetData(components));
        ASSERT_TRUE(data().cdsPremioObs.SetData(
            packetOf({"NRSEQ", "NRSEQIT", "CDPRODUTO", "CDGRPOCOR", "CDOCORR", "CDPRODOBS"},
                     {{"001", "001", "300", "01", "02", ""}})));
    }
};

TEST_F(Prizes, AComboHeaderCostsOneCentAndKeepsItsComponentsUnderItsLine)
{
    // IDIMPPRODUTO "1" on a type "3" prize is registered as one header line.
    prizes({{"001", "500", "3", "1", "1", "", ""}});
    products({{"500", "COMBO", "N", "N"}, {"300", "BATATA", "N", "N"}, {"400", "QUEIJO", "N", "N"}});
    run([&] { order().AdicionaPremio(); });
    // The header costs 0,01. Its components are copied into cdsItPromoComb under the header's
    // sequence, its observation goes into cdsObsItensEst, and the prize table is emptied.
    EXPECT_EQ(column(data().cdsItems, "VRPRECCOMVEN"), QStringList({"0,01"}));
    EXPECT_EQ(column(data().cdsItems, "NRSEQPRODCOM"), QStringList({"001"}));
    EXPECT_EQ(column(data().cdsItPromoComb, "NRSEQ"), QStringList({"001", "001"}));
    EXPECT_EQ(column(data().cdsObsItensEst, "NRSEQ"), QStringList({"001"}));
    EXPECT_TRUE(data().cdsPremio.IsEmpty());
}

// A header the registration refuses leaves no component or observation for the next line.
TEST_F(Prizes, ARefusedHeaderLeavesNoComponentRow)
{
    // The header quantity 1,5 on a unit product is refused, and nothing of the prize is left
    // behind.
    prizes({{"001", "500", "3", "1", "1,5", "", ""}}); // a unit product in a fraction
    products({{"500", "COMBO", "N", "N"}});
    run([&] { order().AdicionaPremio(); });
    EXPECT_EQ(data().cdsItems.RecordCount(), 0);
    EXPECT_EQ(data().cdsItPromoComb.RecordCount(), 0);
    EXPECT_EQ(data().cdsObsItensEst.RecordCount(), 0);
}

// With IDIMPPRODUTO "2" the components become their own lines at their listed prices. The base
// answers group 004, so the new group is 005, and the observation goes into cdsObsItens.
TEST_F(Prizes, ComponentsAsOwnLinesAtTheirPricesInOneNewGroup)
{
    groupAnswer = Variant(QStringLiteral("004"));
    prizes({{"001", "500", "3", "2", "1", "", ""}});
    products({{"500", "COMBO", "N", "N"}, {"300", "BATATA", "N", "N"}, {"400", "QUEIJO", "N", "N"}});
    run([&] { order().AdicionaPremio(); });
    EXPECT_EQ(column(data().cdsItems, "CDPRODUTO"), QStringList({"300", "400"}));
    EXPECT_EQ(column(data().cdsItems, "VRPRECCOMVEN"), QStringList({"2", "1,5"}));
    EXPECT_EQ(column(data().cdsItems, "NRSEQPRODCOM"), QStringList({"005", "005"}));
    EXPECT_EQ(column(data().cdsObsItens, "NRSEQ"), QStringList({"001"}));
}

TEST_F(Prizes, ACampaignPrizeCostsOneCentAndAPriceErrorDropsTheRest)
{
    // A product whose price function refuses, inserted before prizes(); this test does not call
    // products(), so the price stays.
    prices.insert(QStringLiteral("300"), Price{0, 0, 0, QStringLiteral("PRECZERO")});
    // The first prize belongs to campaign CAMP1. The test expects it at 0,01, while the refusal on
    // 300 stops 400 as well.
    prizes({{"001", "200", "", "", "1", "CAMP1", ""}, {"002", "300", "", "", "1", "", ""},
            {"003", "400", "", "", "1", "", ""}});
    run([&] { order().AdicionaPremio(); });
    EXPECT_EQ(column(data().cdsItems, "CDPRODUTO"), QStringList({"200"}));
    EXPECT_EQ(column(data().cdsItems, "VRPRECCOMVEN"), QStringList({"0,01"}));
    EXPECT_EQ(shown(), QStringList{Msg(QStringLiteral("Preco_Zero"))});
    // The prize table is emptied even though the rest was dropped.
    EXPECT_TRUE(data().cdsPremio.IsEmpty());
}

TEST_F(ItemKinds, PromotionTaggingJoinsAnUntaggedComponentToItsPromotion)
{
    ServerSeams table = ServerSeams::current();
    // The base maps promotion 900 to product 300 and 901 to 400.
    table.lookupsProducts.getPromoCombAux = [](const QString &, const QString &) {
        return Variant(packetOf({"CDPRODPROMOCAO", "CDPRODUTO"}, {{"900", "300"}, {"901", "400"}}));
    };
    // Built from the current table, so the fixture's other stubs stay in place.
    ScopedTable<ServerSeams> scoped(table);
    // Product 200 is already tagged with promotion 900 in group 002; product 300 is untagged.
    ASSERT_TRUE(data().cdsVenda.SetData(packetOf({"CDPRODUTO", "CDPRODPROMOCAO", "NRSEQPRODCOMIT"},
                                                 {{"200", "900", "002"}, {"300", "", ""}})));
    run([&] { order().Vd_PromocaoComb(); });
    // 300 joins the promotion 900 that its listing names, and takes the group of the line already
    // tagged 900.
    EXPECT_EQ(column(data().cdsVenda, "CDPRODPROMOCAO"), QStringList({"900", "900"}));
    EXPECT_EQ(column(data().cdsVenda, "NRSEQPRODCOMIT"), QStringList({"002", "002"}));
}

// ---- observation products ------------------------------------------------------------------

struct ObservationCase
{
    const char *name;
    // "S" or "N" for the parent line's IDPESAPROD.
    QString parentWeighed;
    QString parentQuantity;
    QString product;        // "400" weighed, "500" not
    QString quantity;
};

class ObservationItems : public ItemKinds, public ::testing::WithParamInterface<ObservationCase>
{
};

TEST_P(ObservationItems, QuantityUnderTheParent)
{
    const ObservationCase &c = GetParam();
    PreenchePedidoArgs parent = item(QStringLiteral("200"), QStringLiteral("HAMBURGUER"), QStringLiteral("5"),
                                     c.parentQuantity);
    parent.IDPESAPROD = c.parentWeighed;
    run([&] { sell(parent); });
    state().road.stPedidoAux4 = QStringLiteral("001");
    form().context().setCaption(QStringLiteral("lblBuffer"), c.product);
    run([&] {
        // The first argument, 2, is the quantity given for the observation item.
        order().AdicionaItemObs(2, 0, 0, QString(), QString(), QString(), QStringLiteral("N"), QString(), QString());
    });
    EXPECT_EQ(field("002", "CDPRODUTO"), c.product);
    EXPECT_EQ(field("002", "QTPRODCOMVEN"), c.quantity);
}

// A weighed item under a weighed parent takes the parent's 0,35. A unit item under a weighed
// parent counts 1. Under a unit parent, the given 2 is kept.
INSTANTIATE_TEST_SUITE_P(
    Cases, ObservationItems,
    ::testing::Values(ObservationCase{"WeighedUnderWeighedTakesTheWeight", "S", "0,35", "400", "0,35"},
                      ObservationCase{"UnitUnderWeighedCountsOne", "S", "0,35", "500", "1"},
                      ObservationCase{"UnderAUnitParentTheGivenQuantity", "N", "1", "500", "2"}),
    [](const ::testing::TestParamInfo<ObservationCase> &info) { return std::string(info.param.name); });

TEST_F(ItemKinds, AComponentKeepsItsOwnAdditionOverThePriceFunctions)
{
    // The price function offers a discount of 0,2 and an addition of 0,9.
    prices.insert(QStringLiteral("500"), Price{3.0, 0.2, 0.9});
    run([&] { sell(item(QStringLiteral("200"), QStringLiteral("HAMBURGUER"), QStringLiteral("5"))); });
    state().road.stPedidoAux4 = QStringLiteral("001");
    form().context().setCaption(QStringLiteral("lblBuffer"), QStringLiteral("500"));
    run([&] {
        // The third argument, 0,5, is the component's own addition.
        order().AdicionaItemObs(1, 0, 0.5, QString(), QString(), QString(), QStringLiteral("S"), QStringLiteral("002"),
                                QString());
    });
    // The line keeps the passed 0,5 instead of the price function's 0,9, and the price function's
    // 0,2 discount is not applied. The tab's addition total is the same 0,5.
    EXPECT_EQ(field("002", "VRACRCOMVEN"), "0,5");
    EXPECT_EQ(field("002", "VRDESCCOMVEN"), "0");
    EXPECT_DOUBLE_EQ(state().totals.doVrAcrComanda, 0.5);
}

TEST_F(ItemKinds, AnObservationProductThePriceFunctionRefusesIsNotRegistered)
{
    // This refusal carries no failure value, so it is told as a refusal of the product.
    prices.insert(QStringLiteral("500"), Price{0, 0, 0, QStringLiteral("BLOQUEADO")});
    run([&] { sell(item(QStringLiteral("200"), QStringLiteral("HAMBURGUER"), QStringLiteral("5"))); });
    state().road.stPedidoAux4 = QStringLiteral("001");
    form().context().setCaption(QStringLiteral("lblBuffer"), QStringLiteral("500"));
    run([&] {
        order().AdicionaItemObs(1, 0, 0, QString(), QString(), QString(), QStringLiteral("N"), QString(), QString());
    });
    EXPECT_EQ(column(data().cdsItems, "CDPRODUTO"), QStringList({"200"}));
    // Only the parent line remains, and the last message is the refusal's key.
    EXPECT_EQ(shown().last(), Msg(QStringLiteral("Prod_bloqueado")));
}

// A price function that could not reach the base is told as the base's failure, by its kind,
// not as a refusal of the product; the item is not registered either way.
TEST_F(ItemKinds, AnObservationProductWhosePriceTheBaseDidNotAnswerIsToldAsTheBase)
{
    // Both failure kinds are checked in one body; SCOPED_TRACE names the kind in any failure.
    for (FailureKind kind : {FailureKind::BaseUnreachable, FailureKind::SessionEnded}) {
        SCOPED_TRACE(int(kind));
        const QString text = QStringLiteral("[DBNETLIB] O servidor de banco de dados não responde [hostPrecoCliente]");
        // The refusal text and the failure value carry the same words; the expected message
        // depends only on the kind.
        prices.insert(QStringLiteral("500"), Price{0, 0, 0, text, Variant::failure(text, kind)});
        data().cdsItems.EmptyDataSet();
        run([&] { sell(item(QStringLiteral("200"), QStringLiteral("HAMBURGUER"), QStringLiteral("5"))); });
        state().road.stPedidoAux4 = QStringLiteral("001");
        form().context().setCaption(QStringLiteral("lblBuffer"), QStringLiteral("500"));
        run([&] {
            order().AdicionaItemObs(1, 0, 0, QString(), QString(), QString(), QStringLiteral("N"), QString(), QString());
        });
        EXPECT_EQ(column(data().cdsItems, "CDPRODUTO"), QStringList({"200"}));
        // The message is the base-failure wording for the kind, not a product refusal key.
        EXPECT_EQ(shown().last(), Ravuvozozod::BaseFailureEpisode::words(kind));
    }
}

// ---- combined products ---------------------------------------------------------------------------

class Combined : public ItemKinds
{
protected:
    // Components: product, quantity, own extra value (VRCOMISVENDE).
    void chooseParts(const QList<QList<Variant>> &parts)
    {
        // Each part row holds code, name "PARTE <code>", tree "A", not weighed, family "F1", unit
        // "UN", then its quantity, a price of 1,0 and its own extra.
        DataPacket packet = packetOf({"CDPRODUTO", "NMPRODUTO", "CDARVPROD", "IDPESAPROD", "CDFAMILISALD", "SGUNIDADE"},
                                     {});
        packet.fields.append(FieldDef{QStringLiteral("VRQUANT"), FieldType::Double, 0});
        packet.fields.append(FieldDef{QStringLiteral("VRPRECO"), FieldType::Double, 0});
        packet.fields.append(FieldDef{QStringLiteral("VRCOMISVENDE"), FieldType::Double, 0});
        for (const auto &p : parts)
            packet.rows.append({p.at(0), QStringLiteral("PARTE ") + p.at(0).toString(), QStringLiteral("A"), "N",
                                "F1", "UN", p.at(1), 1.0, p.at(2)});
        // Scripted as the answer to the combined-product call.
        host->script(&Pkg_Hrk00002::ProdCombinado, CombinedProductAnswer{packet, QString()});
    }
    void press()
    {
        // The handler is given the spbProdCombinado button found on the form as its sender.
        run([&] { order().spbProdCombinadoClick(form().findChild<QObject *>(QStringLiteral("spbProdCombinado"))); });
    }
};

// The base answers group 004 and the sale already has group 006. The new line takes 007, one above
// the higher of the two.
TEST_F(Combined, NewGroupIsOneAboveTheBaseAndTheSale)
{
    state().host.stNRVENDAREST = QStringLiteral("V1");
    state().host.stNRCOMANDA = QStringLiteral("C1");
    groupAnswer = Variant(QStringLiteral("004"));
    PreenchePedidoArgs earlier = item(QStringLiteral("300"), QStringLiteral("BATATA"), QStringLiteral("4"));
    earlier.NRSEQPRODCOM = QStringLiteral("006");
    run([&] { sell(earlier); });
    chooseParts({{"200", 1.0, 0.0}});
    press();
    EXPECT_EQ(column(data().cdsItems, "NRSEQPRODCOM"), QStringList({"006", "007"}));
    // The tab and the sale by name.
    EXPECT_EQ(serverCalls.filter("getAgrupProd"), QStringList({"getAgrupProd 0001 C1 V1"}));
    // The cancel flag is clear after the combination is done.
    EXPECT_FALSE(state().busy.boCancCupomAux1);
}

TEST_F(Combined, APartChosenTwiceIsOneLineWithTheSummedAddition)
{
    // Product 200 is priced 10 with an addition of 0,3 a unit.
    prices.insert(QStringLiteral("200"), Price{10.0, 0, 0.3});
    // Part 200 is chosen twice, with quantity 2 and an extra of 1,5 each time, around one part
    // 300.
    chooseParts({{"200", 2.0, 1.5}, {"300", 1.0, 0.0}, {"200", 2.0, 1.5}});
    press();
    EXPECT_EQ(column(data().cdsItems, "CDPRODUTO"), QStringList({"200", "300"}));
    EXPECT_EQ(field("001", "QTPRODCOMVEN"), "4");
    EXPECT_EQ(field("001", "VRACRCOMVEN"), "4,2"); // (0,60 + 1,50) twice
    EXPECT_DOUBLE_EQ(state().totals.doVrAcrComanda, 4.2);
    // The order sends each line's quantity, price, discount and addition; the receipt shows
    // the same total: the second part's extra value is not lost in the merge.
    double sent = 0;
    ClientDataSet &items = data().cdsItems;
    for (items.First(); !items.Eof(); items.Next()) {
        auto value = [&items](const char *name) { return SaleMoney::number(items.FieldByName(QString::fromLatin1(name)).AsString(), true); };
        // Rebuilds each line's order value from its stored fields, as the order sends it.
        sent += value("QTPRODCOMVEN") * value("VRPRECCOMVEN") - value("VRDESCCOMVEN") + value("VRACRCOMVEN");
    }
    EXPECT_DOUBLE_EQ(sent, 54.2); // 2 x (20,00 + 0,60 + 1,50) + 10,00
    EXPECT_EQ(caption("lblVrTotal"), "54,20");
    const auto logs = host->requests(&Pkg_Hrk00002::LogControleAcess);
    // One access-log entry for the whole combination.
    ASSERT_EQ(logs.size(), 1);
}

// A personal-credit sale takes each line from its balance family as the sale charges it: a
// part's extra beside the item's own addition.
TEST_F(Combined, APersonalCreditSaleTakesAPartsExtraFromItsFamily)
{
    // In a personal-credit sale the line is charged to its balance family.
    state().flags.boCreditoPessoal = true;
    prices.insert(QStringLiteral("200"), Price{10.0, 0, 0.3});
    chooseParts({{"200", 2.0, 1.5}});
    press();
    ClientDataSet &families = data().cdsFamiliaSaldo;
    ASSERT_TRUE(families.Locate(QStringLiteral("CDFAMILISALD"), QStringLiteral("F1")));
    // The F1 family is charged 2 x 10 + 2 x 0,3 + 1,5, the item's addition and the part's extra
    // side by side.
    EXPECT_DOUBLE_EQ(families.FieldByName(QStringLiteral("VRSALDCONFAM")).AsFloat(), 22.10); // 20,00 + 0,60 + 1,50
    EXPECT_EQ(caption("lblVrTotal"), "22,10");
}

TEST_F(Combined, AFailedGroupLookupStopsBeforeAnyPart)
{
    // The group lookup itself fails.
    groupAnswer = Variant::failure(QStringLiteral("conexão perdida"));
    chooseParts({{"200", 1.0, 0.0}});
    press();
    EXPECT_EQ(data().cdsItems.RecordCount(), 0);
    EXPECT_FALSE(shown().isEmpty());
    // Nothing is registered, a message is shown, and no addition reaches the tab total.
    EXPECT_DOUBLE_EQ(state().totals.doVrAcrComanda, 0);
}

TEST_F(Combined, APartOfNoQuantityRefusesTheWholeCombination)
{
    // The second part has quantity 0; even the valid first part is not registered.
    chooseParts({{"200", 1.0, 0.0}, {"300", 0.0, 0.0}});
    press();
    EXPECT_EQ(data().cdsItems.RecordCount(), 0);
    EXPECT_EQ(shown().size(), 1);
    // The cancel flag is left clear after the refusal.
    EXPECT_FALSE(state().busy.boCancCupomAux1);
}

TEST_F(Combined, APriceRefusalKeepsThePartsBeforeIt)
{
    prices.insert(QStringLiteral("300"), Price{0, 0, 0, QStringLiteral("PRECNCAD")});
    // Three parts, with the middle one refused by the price function.
    chooseParts({{"200", 1.0, 0.0}, {"300", 1.0, 0.0}, {"400", 1.0, 0.0}});
    press();
    EXPECT_EQ(column(data().cdsItems, "CDPRODUTO"), QStringList({"200"}));
    EXPECT_EQ(shown(), QStringList{Msg(QStringLiteral("Preco_deve"))});
    // 200, registered before the refusal, stays; 400 is not attempted; the combination's auxiliary
    // total is left at 0.
    EXPECT_DOUBLE_EQ(state().totals.doProdCombAux2, 0);
}

TEST_F(Combined, NothingChosenOnlyLogs)
{
    // An empty answer means no part was chosen.
    host->script(&Pkg_Hrk00002::ProdCombinado, CombinedProductAnswer{});
    press();
    EXPECT_EQ(data().cdsItems.RecordCount(), 0);
    // Even with nothing chosen, the access log is written once.
    EXPECT_EQ(host->requests(&Pkg_Hrk00002::LogControleAcess).size(), 1);
}

} // namespace
