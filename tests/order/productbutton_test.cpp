// The product button through clicks on the form: the re-entry guard, units of a day price,
// the special products, the quantity and value checks, the server probe, page turns and the
// replacement of a promotion sold again.
#include "productbuttonfixture.h"

#include <outside/pkg_hrk00001.h>
#include <outside/pkg_hrk00002.h>

#include <runtime/clock.h>

#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>

namespace {

// Group "01" with one product page that holds COXINHA (product 100), SALADA KG (200, weighed "S"),
// a button 03 with product 300 and no caption, COMBO (400, composition "3") and button 36 of type
// "9". Page 2 holds PASTEL and button 31 of type "A". The page table gives group button 01 on
// group page 1 two product pages.
class ProductButtonRoad : public ButtonTest
{
protected:
    // The base SetUp must run first, since it writes empty page tables that the setPages call here
    // replaces. drawGrid comes last because it reads every table written before it.
    void SetUp() override
    {
        ButtonTest::SetUp();
        setGroups({{"01", "1", "2", "LANCHES", "", "0", "16777215"}});
        setButtons({{"01", "01", "1", "1", "1", "COXINHA", "100"},
                    {"02", "01", "1", "1", "1", "SALADA KG", "200", "S"},
                    {"03", "01", "1", "1", "1", "", "300"},
                    {"04", "01", "1", "1", "1", "COMBO", "400", "N", "3"},
                    {"36", "01", "1", "1", "9", "", ""},
                    {"01", "01", "2", "1", "1", "PASTEL", "500"},
                    {"31", "01", "2", "1", "A", "", ""}});
        setPages({"1"}, {{"01", "1", "2"}});
        drawGrid();
    }

    // Counts the entries equal to routine in the host's routine record; the count covers the whole
    // test, not a single click.
    int hostCalls(const char *routine) const { return host->routines().count(QString::fromLatin1(routine)); }
};

TEST_F(ProductButtonRoad, APressDuringAPressIsIgnored)
{
    int priceCalls = 0;
    // The first price lookup re-clicks the same button. If the guard failed, the nested press
    // would reach the price lookup a second time.
    host->handle(&Pkg_Hrk00002::ChamaFuncaoGetRetornaPreco, [this, &priceCalls](const PriceRequest &r, ClientDataSet &cds) {
        // The operator taps again while the first press waits on the price.
        if (++priceCalls == 1)
            click(QStringLiteral("tcbBalcao01"));
        return answerPrice(r, cds);
    });
    click(QStringLiteral("tcbBalcao01"));
    // A single lookup shows that the nested press stopped before the price step.
    EXPECT_EQ(priceCalls, 1);
    ASSERT_EQ(registered.size(), 1);
    EXPECT_EQ(registered[0].CDPRODUTO, QStringLiteral("100"));
    EXPECT_FALSE(state().busy.boBalcaoAux3);
    // One pause of 100 means only the outer press reached the wait.
    EXPECT_EQ(slept, QList<int>{100});
    click(QStringLiteral("tcbBalcao01"));
    EXPECT_EQ(registered.size(), 2);
}

// A tap that the touch screen queued while the press waited its 100 ms is dropped with the
// other queued mouse input: delivered after the press, it would sell the product again.
TEST_F(ProductButtonRoad, TapsQueuedDuringThePressWaitAreDropped)
{
    QPushButton *button = grid(QStringLiteral("tcbBalcao01"));
    ASSERT_NE(button, nullptr);
    const QPointF centre = QRectF(button->rect()).center();
    // The sleeper stands in for the pause: instead of waiting, it posts a press and a release at
    // the button's centre, as a touch screen queues taps.
    Clock::setSleeper([button, centre](int) {
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
            QCoreApplication::postEvent(button, new QMouseEvent(type, centre, button->mapToGlobal(centre), Qt::LeftButton,
                                                                type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                                                Qt::NoModifier));
    });
    click(QStringLiteral("tcbBalcao01"));
    // Cleared before the posted events run, so any pause they cause posts nothing more.
    Clock::setSleeper({});
    // Delivers whatever is still queued. If the press had not dropped the taps, they would click
    // the button here and a second line would appear.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();

    ASSERT_EQ(registered.size(), 1);
    EXPECT_EQ(registered[0].CDPRODUTO, QStringLiteral("100"));
}

// One press case. It holds the quantity preset in the totals, whether products 100 and 200 are put
// on the day-price list, and the QTPRODCOMVEN expected for each registered line.
struct UnitCase
{
    const char *name;
    const char *button;
    double quantity;
    bool dayPrice;
    QStringList lines;
};

// GoogleTest calls PrintTo to describe a parameter, so failures show only the case name.
void PrintTo(const UnitCase &c, std::ostream *out)
{
    *out << c.name;
}

class ProductButtonUnits : public ProductButtonRoad, public ::testing::WithParamInterface<UnitCase>
{
};

TEST_P(ProductButtonUnits, ADayPriceSellsOneUnitALine)
{
    const UnitCase &c = GetParam();
    // Lists products 100 and 200 so that the day-price lookup answers "S" for them.
    if (c.dayPrice)
        dayPrice = {QStringLiteral("100"), QStringLiteral("200")};
    state().totals.doQuantidade = c.quantity;
    click(QString::fromLatin1(c.button));
    EXPECT_EQ(quantities(), c.lines);
    // Whatever the quantity, it is back to 1 after the press.
    EXPECT_EQ(state().totals.doQuantidade, 1.0);
}

// With a day price, 3 gives three lines of "1". Without one it stays a single line of "3". The
// weighed 2.5 gives "1", "1" and "0,5", with a comma decimal.
INSTANTIATE_TEST_SUITE_P(
    Quantities, ProductButtonUnits,
    ::testing::Values(UnitCase{"DayPriceThree", "tcbBalcao01", 3, true, {"1", "1", "1"}},
                      UnitCase{"NoDayPriceThree", "tcbBalcao01", 3, false, {"3"}},
                      UnitCase{"DayPriceOne", "tcbBalcao01", 1, true, {"1"}},
                      // The fraction left over is a line of its own, never a whole unit more.
                      UnitCase{"DayPriceWeighedTwoAndAHalf", "tcbBalcao02", 2.5, true, {"1", "1", "0,5"}}),
    [](const auto &info) { return std::string(info.param.name); });

// The list must hold exactly one entry, so the weekday is asked once per press, not once per unit,
// even with a quantity of 2.
TEST_F(ProductButtonRoad, TheDayPriceIsAskedForTodaysWeekday)
{
    state().totals.doQuantidade = 2;
    click(QStringLiteral("tcbBalcao01"));
    // 5 March 2024 is a Tuesday: Sunday is 1.
    EXPECT_EQ(weekdaysAsked, QStringList{QStringLiteral("3")});
}

// mode is written to stModoVenda; sold says whether one line is expected.
struct ModeCase
{
    const char *name;
    const char *mode;
    bool sold;
};

void PrintTo(const ModeCase &c, std::ostream *out)
{
    *out << c.name;
}

class ProductButtonServiceFee : public ProductButtonRoad, public ::testing::WithParamInterface<ModeCase>
{
};

TEST_P(ProductButtonServiceFee, RefusedAtATableOrTabSoldAtTheCounter)
{
    // The fee lookup answers "100" for any product, so product 100 counts as having a service fee.
    serviceFee = QStringLiteral("100");
    state().host.stModoVenda = QString::fromLatin1(GetParam().mode);
    click(QStringLiteral("tcbBalcao01"));
    EXPECT_EQ(registered.size(), GetParam().sold ? 1 : 0);
    if (!GetParam().sold) {
        EXPECT_EQ(lastMessage(), Msg("PROD_TX_SERV"));
        EXPECT_EQ(messages->calls().last().kind, 3);
    }
    // The busy flag is cleared on a refusal as well as on a sale.
    EXPECT_FALSE(state().busy.boBalcaoAux3);
}

// Table "M" and tab "C" refuse the product; counter "B" sells it.
INSTANTIATE_TEST_SUITE_P(Modes, ProductButtonServiceFee,
                         ::testing::Values(ModeCase{"Table", "M", false}, ModeCase{"Tab", "C", false},
                                           ModeCase{"Counter", "B", true}),
                         [](const auto &info) { return std::string(info.param.name); });

// Button 01 is not weighed, so 1.5 is a fraction of a unit. boBalcaoAux1 is set first to show that
// the refusal clears it.
TEST_F(ProductButtonRoad, AFractionOfAUnitProductIsRefusedAndTheQuantityIsOneAgain)
{
    state().totals.doQuantidade = 1.5;
    state().flags.boBalcaoAux1 = true;
    click(QStringLiteral("tcbBalcao01"));
    EXPECT_TRUE(registered.isEmpty());
    ASSERT_EQ(messages->count(), 1);
    EXPECT_EQ(lastMessage(), Msg("PROD_FRAC"));
    EXPECT_EQ(messages->calls().last().kind, 3);
    EXPECT_EQ(state().totals.doQuantidade, 1.0);
    EXPECT_FALSE(state().flags.boBalcaoAux1);
}

TEST_F(ProductButtonRoad, AWholeQuantityIsNoFraction)
{
    state().totals.doQuantidade = 2;
    click(QStringLiteral("tcbBalcao01"));
    EXPECT_EQ(quantities(), QStringList{QStringLiteral("2")});
    EXPECT_EQ(messages->count(), 0);
}

// A failure of kind BaseUnreachable makes the press call CriaRegVenda on the host instead of
// registering the line, and sets boBalcaoAux2.
TEST_F(ProductButtonRoad, AnUnreachableServerHandsTheSaleToTheHostUntilItAnswersAgain)
{
    probeFailure = Variant::failure(QStringLiteral("O servidor de banco de dados não responde"),
                                    FailureKind::BaseUnreachable);
    click(QStringLiteral("tcbBalcao01"));
    EXPECT_TRUE(registered.isEmpty());
    EXPECT_EQ(hostCalls("CriaRegVenda"), 1);
    EXPECT_TRUE(state().till.boBalcaoAux2);

    // With the probe answering again, the line is registered locally. The host count stays 1
    // because it counts the whole test, and the flag is cleared.
    probeFailure = Variant();
    click(QStringLiteral("tcbBalcao01"));
    EXPECT_EQ(registered.size(), 1);
    EXPECT_EQ(hostCalls("CriaRegVenda"), 1);
    EXPECT_FALSE(state().till.boBalcaoAux2);
}

TEST_F(ProductButtonRoad, AnyOtherProbeFailureSellsAsUsual)
{
    // A probe that failed otherwise (its text even carrying the old mark) is no base away.
    probeFailure = Variant::failure(QStringLiteral("[DBNETLIB] A base de dados está ocupada por outro processo"));
    click(QStringLiteral("tcbBalcao01"));
    EXPECT_EQ(registered.size(), 1);
    EXPECT_EQ(hostCalls("CriaRegVenda"), 0);
}

// total goes into doTotalVenda, and totalCaption into the lblVrTotal label, before the press.
struct LimitCase
{
    const char *name;
    double total;
    const char *totalCaption;
    bool sold;
};

void PrintTo(const LimitCase &c, std::ostream *out)
{
    *out << c.name;
}

class ProductButtonSaleLimit : public ProductButtonRoad, public ::testing::WithParamInterface<LimitCase>
{
};

// The limit is on the sale's own total, whatever the total label happens to show.
TEST_P(ProductButtonSaleLimit, TheSaleTotalIsTheNumberNotTheCaption)
{
    const LimitCase &c = GetParam();
    // The number and the caption disagree on purpose, so the result shows which one the limit
    // reads.
    state().totals.doTotalVenda = c.total;
    form->findChild<QLabel *>(QStringLiteral("lblVrTotal"))->setText(QString::fromUtf8(c.totalCaption));
    click(QStringLiteral("tcbBalcao01"));
    EXPECT_EQ(registered.size(), c.sold ? 1 : 0);
    if (!c.sold) {
        EXPECT_EQ(lastMessage(), Msg("Lim_Pag"));
    }
}

// The limit falls between the first two totals. In the third case only the caption shows a large
// amount, and the product is still sold.
INSTANTIATE_TEST_SUITE_P(
    Totals, ProductButtonSaleLimit,
    ::testing::Values(LimitCase{"PastTheLimit", 999995.0, "0,00", false},
                      LimitCase{"UpToTheLimit", 999989.0, "0,00", true},
                      LimitCase{"CaptionWithThousandsIsNotRead", 100.0, "999.999,00", true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ProductButtonRoad, AZeroPriceIsRefused)
{
    // A price row of 0 for product 100; the refusal comes after the lookup, so nothing is
    // registered.
    prices.insert(QStringLiteral("100"), PriceRow{0});
    click(QStringLiteral("tcbBalcao01"));
    EXPECT_TRUE(registered.isEmpty());
    EXPECT_EQ(lastMessage(), Msg("Valor_zerado"));
}

TEST_F(ProductButtonRoad, ALoyaltyProductAtTheCounterNeedsAConsumer)
{
    // Product 100 gets a row from the loyalty lookup. With no consumer on the sale, the press is
    // refused and boFidelidade is left set.
    loyalty = {QStringLiteral("100")};
    click(QStringLiteral("tcbBalcao01"));
    EXPECT_TRUE(registered.isEmpty());
    EXPECT_EQ(lastMessage(), Msg("CONS_N_INF2"));
    EXPECT_TRUE(state().loyalty.boFidelidade);

    // Once a consumer code is on the sale, the same product is sold.
    state().host.stCdConsumidorVenda = QStringLiteral("000123");
    click(QStringLiteral("tcbBalcao01"));
    EXPECT_EQ(registered.size(), 1);
}

TEST_F(ProductButtonRoad, PageButtonsTurnPagesSellNothingAndStillLogWithoutAPrinter)
{
    // Button 36 turns to page 2, where only PASTEL and the back button (shown as "<<") are
    // visible.
    click(QStringLiteral("tcbBalcao36"));
    EXPECT_EQ(state().screen.inPaginaProduto, 2);
    EXPECT_EQ(shown("tcbBalcao", 36), (QStringList{"1:PASTEL", "31:<<"}));
    EXPECT_TRUE(registered.isEmpty());
    // A page turn still writes the log once; only the prefix is checked, since no product goes
    // into it.
    EXPECT_EQ(hostCalls("LogImpNFiscal"), 1);
    EXPECT_TRUE(host->last(&Pkg_Hrk00002::LogImpNFiscal).text.startsWith(QStringLiteral("Venda ---  Código Arv: ")));

    // Button 31 turns back, and page 1 shows again with button 03 blank and 36 as ">>".
    click(QStringLiteral("tcbBalcao31"));
    EXPECT_EQ(state().screen.inPaginaProduto, 1);
    EXPECT_EQ(shown("tcbBalcao", 36), (QStringList{"1:COXINHA", "2:SALADA KG", "3:", "4:COMBO", "36:>>"}));
    EXPECT_TRUE(registered.isEmpty());
}

TEST_F(ProductButtonRoad, TheSoldLineIsLoggedWithItsProductAndDesk)
{
    // The desk number in the log comes from stCDCAIXA. The tree code, name and quantity come from
    // the button row setButtons wrote for product 100.
    state().editParams().stCDCAIXA = QStringLiteral("003");
    click(QStringLiteral("tcbBalcao01"));
    ASSERT_EQ(registered.size(), 1);
    EXPECT_EQ(host->last(&Pkg_Hrk00002::LogImpNFiscal).text,
              QStringLiteral("Venda ---  Código Arv: 1.100 Nome do Produto: PRODUTO 100 Preço: 10 Qtde: 1 "
                             "Filial: 0001 Caixa: 003 Loja: 01"));
}

TEST_F(ProductButtonRoad, AButtonWithoutCaptionSellsNothing)
{
    // Button 03 carries product 300 but no caption; it sells nothing and shows no message.
    click(QStringLiteral("tcbBalcao03"));
    EXPECT_TRUE(registered.isEmpty());
    EXPECT_EQ(messages->count(), 0);
}

TEST_F(ProductButtonRoad, AButtonWithoutRowDoesNothing)
{
    // No row was written for button 20. The press reaches no host routine at all, not even the
    // log.
    click(QStringLiteral("tcbBalcao20"));
    EXPECT_TRUE(host->routines().isEmpty());
    EXPECT_TRUE(registered.isEmpty());
}

TEST_F(ProductButtonRoad, ADeskOpenedInTheFutureIsRefused)
{
    // A desk opening date of tomorrow is refused with message kind 0.
    state().editParams().dtDTABERCAIX = now.addDays(1);
    click(QStringLiteral("tcbBalcao01"));
    EXPECT_TRUE(registered.isEmpty());
    EXPECT_EQ(lastMessage(), Msg("FECH_CAIX_SAT"));
    EXPECT_EQ(messages->calls().last().kind, 0);
}

TEST_F(ProductButtonRoad, ADeskOfYesterdayMustBeClosedWhenTheSiteSaysSo)
{
    // With the site flag "S", a desk opened yesterday has to be closed before selling.
    state().editParams().stIDOBRIGFECHCAIX = QStringLiteral("S");
    state().editParams().dtDTABERCAIX = now.addDays(-1);
    click(QStringLiteral("tcbBalcao01"));
    EXPECT_TRUE(registered.isEmpty());
    EXPECT_EQ(lastMessage(), Msg("FECH_CAIX_SAT"));
}

TEST_F(ProductButtonRoad, ADeclinedPromotionSellsNothingAndEndsTheUnitQuietly)
{
    // The host declines the promotion for the COMBO button (composition "3"). Nothing is sold or
    // shown, and the log is still written once.
    host->setDefault(&Pkg_Hrk00002::CriaPromocaoInteligente, false);
    click(QStringLiteral("tcbBalcao04"));
    EXPECT_TRUE(registered.isEmpty());
    EXPECT_EQ(messages->count(), 0);
    EXPECT_EQ(hostCalls("LogImpNFiscal"), 1);
}

TEST_F(ProductButtonRoad, APromotionSoldAgainReplacesItsEarlierLines)
{
    ClientDataSet &items = data().cdsItems;
    // The dataset is used if it is open, or created otherwise, so that Append works.
    ASSERT_TRUE(items.Active() || items.CreateDataSet());
    // Sequences 001 and 002 are promotion 400 with combination 001. 003 is a plain product, and
    // 004 is promotion 400 with combination 002.
    const QList<QStringList> lines = {{"401", "400", "001", "001"}, {"402", "400", "001", "002"},
                                      {"100", "100", "", "003"}, {"401", "400", "002", "004"}};
    for (const QStringList &line : lines) {
        items.Append();
        items.FieldByName(QStringLiteral("CDPRODUTO")).SetAsString(line[0]);
        items.FieldByName(QStringLiteral("CDPRODPROMOCAO")).SetAsString(line[1]);
        items.FieldByName(QStringLiteral("NRSEQPRODCOM")).SetAsString(line[2]);
        items.FieldByName(QStringLiteral("NRSEQ")).SetAsString(line[3]);
        items.Post();
    }
    host->setDefault(&Pkg_Hrk00002::CriaPromocaoInteligente, true);
    // Marks promotion 400, combination 001, as the one being sold again.
    state().road.stBalcaoAux2 = QStringLiteral("400");
    state().road.stBalcaoAux3 = QStringLiteral("001");
    click(QStringLiteral("tcbBalcao01"));
    QStringList left;
    for (items.First(); !items.Eof(); items.Next())
        left.append(items.FieldByName(QStringLiteral("NRSEQ")).AsString());
    EXPECT_EQ(left, (QStringList{"003", "004"}));
    ASSERT_EQ(registered.size(), 1);
    // The registered line carries the promotion's code, not the code of the pressed button, and
    // both road fields are cleared.
    EXPECT_EQ(registered[0].CDPRODUTO, QStringLiteral("400"));
    EXPECT_TRUE(state().road.stBalcaoAux2.isEmpty());
    EXPECT_TRUE(state().road.stBalcaoAux3.isEmpty());
}

} // namespace

namespace {

// Turns the fiscal printer on, with the host's date and serial checks passing. The grid and
// function buttons are enabled first, so that a disabled button after a press shows the press
// changed it.
class ProductButtonPrinter : public ProductButtonRoad
{
protected:
    void SetUp() override
    {
        ProductButtonRoad::SetUp();
        host->setDefault(&Pkg_Hrk00001::VerificaData, DateCheckAnswer{true});
        host->setDefault(&Pkg_Hrk00001::VerificaSerialImp, HostResult::done());
        state().editParams().boUTILIZAIMPFIS = true;
        state().editParams().stIDCOLETOR = QStringLiteral("N");
        for (const char *name : {"spbCancProd", "spbFuncoes", "tcbBalcao01"})
            button(name)->setEnabled(true);
    }
};

TEST_F(ProductButtonPrinter, ADeskOpenedYesterdayAsksForTheDayEndAndLocksTheGrid)
{
    // Opened yesterday, but without the site flag of the earlier test: with the printer on, it
    // asks for EmiteZ and then CloseCaixa.
    state().editParams().dtDTABERCAIX = now.addDays(-1);
    click(QStringLiteral("tcbBalcao01"));
    EXPECT_TRUE(registered.isEmpty());
    ASSERT_EQ(messages->count(), 2);
    EXPECT_EQ(messages->calls()[0].text, Msg("EmiteZ"));
    EXPECT_EQ(messages->calls()[1].text, Msg("CloseCaixa"));
    // The printer error flag is set and button 01 is disabled, while the busy flag is still
    // cleared.
    EXPECT_TRUE(state().params.boBOERROIMPRESSORA);
    EXPECT_FALSE(button("tcbBalcao01")->isEnabled());
    EXPECT_FALSE(state().busy.boBalcaoAux3);
}

// The item's lock on the other buttons never outlives a refusal.
TEST_F(ProductButtonPrinter, ARefusalGivesTheButtonsBack)
{
    // The zero price refusal must leave button 01 and spbFuncoes enabled.
    prices.insert(QStringLiteral("100"), PriceRow{0});
    click(QStringLiteral("tcbBalcao01"));
    EXPECT_EQ(lastMessage(), Msg("Valor_zerado"));
    EXPECT_TRUE(button("tcbBalcao01")->isEnabled());
    EXPECT_TRUE(button("spbFuncoes")->isEnabled());
}

} // namespace
