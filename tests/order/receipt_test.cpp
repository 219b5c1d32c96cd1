/*
 * Each test sells lines through OrderTest's sell and checks what the receipt shows. That is the
 * DSITEM column of cdsExtratoTemp, the dbgCupom grid read after pending events run, and the total,
 * quantity and balance captions. Some tests call AtualizaExtrato to rebuild the receipt. Others
 * compare a receipt built line by line with one built after closing cdsExtratoTemp. Paging and
 * seat cases press the form's buttons by name. ReceiptGridRules calls ReceiptGrid's static running
 * total and seat rules directly.
 */
#include "orderfixture.h"

#include <order/orderentry.h>
#include <screen/datasetmodel.h>
#include <screen/receiptgrid.h>
#include <sale/saledatasets.h>
#include <sale/salecontext.h>
#include <sale/salestate.h>
#include <screen/screenshell.h>

#include <runtime/clientdataset.h>
#include <runtime/datapacket.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QTableView>

#include <functional>
#include <stdexcept>

class Receipt : public OrderTest
{
protected:
    QStringList gridLines()
    {
        // Pending events are processed first, so the view's model reflects updates that are still
        // queued; only column 0 of each row is read.
        QCoreApplication::processEvents();
        auto *grid = form().findChild<QTableView *>(QStringLiteral("dbgCupom"));
        QStringList lines;
        for (int row = 0; row < grid->model()->rowCount(); ++row)
            lines << grid->model()->index(row, 0).data().toString();
        return lines;
    }
    // The view's row is 0-based, while RecNo is 1-based: record 7 is row 6.
    int gridCurrentRow()
    {
        QCoreApplication::processEvents();
        return form().findChild<QTableView *>(QStringLiteral("dbgCupom"))->currentIndex().row();
    }
    void click(const char *button) { form().findChild<QAbstractButton *>(QString::fromLatin1(button))->click(); }
    // A weighed product, so fractional quantities pass.
    static PreenchePedidoArgs weighed(const QString &code, const QString &price, const QString &quantity)
    {
        PreenchePedidoArgs a = item(code, QStringLiteral("GRANEL ") + code, price, quantity);
        a.IDPESAPROD = QStringLiteral("S");
        a.SGUNIDADE = QStringLiteral("KG");
        return a;
    }
};

TEST_F(Receipt, TheGridShowsTheBlockOfEachLine)
{
    sell(item("10", "SUCO DE LARANJA", "5,00", "2"));
    PreenchePedidoArgs withObs = item("11", "PASTEL", "4,50");
    withObs.STOBSPEDIDO = QStringLiteral("SEM CEBOLA");
    sell(withObs);
    // Every block ends with a line of 43 dashes.
    const QString separator(43, QLatin1Char('-'));
    const QStringList expected = {
        "A10", "SUCO DE LARANJA", "UN - 00002 X 5,00            10,00", "Horário: 14:30:15 ", separator,
        "A11", "PASTEL", "UN - 00001 X 4,50             4,50", "Horário: 14:30:15 ", "SEM CEBOLA", separator};
    // Two blocks: 2 × 5,00 = 10,00 and 1 × 4,50, with the observation after the time line. The
    // total is 14,50.
    EXPECT_EQ(column(data().cdsExtratoTemp, "DSITEM"), expected);
    EXPECT_EQ(gridLines(), expected);
    // Only the quantity line carries the unit price, unpadded ("5", "4,5"); every other row is
    // empty.
    EXPECT_EQ(column(data().cdsExtratoTemp, "STVALOR"),
              QStringList({"", "", "5", "", "", "", "", "4,5", "", "", ""}));
    EXPECT_EQ(caption("lblVrTotal"), QStringLiteral("14,50"));
}

TEST_F(Receipt, TotalsAreCutAtEachCountedLine)
{
    // Each line's total is cut, not rounded. 0,5 × 3,99 = 1,995 gives 1,99, and each 0,5 × 0,99 =
    // 0,495 gives 0,49, so the two halves sum to 0,98. Quantities show three decimals.
    const struct
    {
        const char *name;
        QList<std::pair<QString, QString>> lines; // price, quantity
        QString total;
        QString quantity;
    } cases[] = {
        {"half of 3,99", {{"3,99", "0,5"}}, "1,99", "0,500"},
        {"two halves of 0,99", {{"0,99", "0,5"}, {"0,99", "0,5"}}, "0,98", "1,000"},
        {"thousands", {{"1234,5", "1"}}, "1.234,50", "1,000"},
        {"empty sale", {}, "0,00", "0,000"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The items and the sequence are reset, so each case starts from an empty sale rather than
        // adding to the previous one.
        data().cdsItems.EmptyDataSet();
        state().road.stNRSEQ.clear();
        int n = 0;
        for (const auto &[price, quantity] : c.lines)
            sell(weighed(QString::number(++n), price, quantity));
        order().AtualizaExtrato();
        EXPECT_EQ(caption("lblVrTotal"), c.total);
        EXPECT_EQ(caption("lblTotVenda"), QStringLiteral("R$") + c.total);
        EXPECT_EQ(caption("lblQtdeTotal"), c.quantity);
        EXPECT_EQ(caption("lblQtdeTotal2"), c.quantity);
    }
}

TEST_F(Receipt, TheExchangeBalanceIsTheCreditLessTheTotal)
{
    // With no lines, the balance is the credit: 20,00. After 1234,50 it is 20 - 1234,50 =
    // -1214,50, shown without a thousands separator.
    state().exchange.doRecebAux1 = 20.0;
    order().AtualizaExtrato();
    EXPECT_EQ(caption("lblValSaldDisp"), QStringLiteral("20,00"));
    sell(item("10", "SUCO", "1234,50"));
    EXPECT_EQ(caption("lblValSaldDisp"), QStringLiteral("-1214,50"));
}

TEST_F(Receipt, ServiceFeeIsSummedFromTheLinesEachTime)
{
    state().editParams().stIDACRIMPOSTO = QStringLiteral("S");
    // The tax row gives product 10 a rate of 10, so 3,33 gives a fee of 0,333.
    taxRows({{"10", "01", "10"}});
    sell(item("10", "SUCO", "3,33"));
    // The registration refuses a product without its tax row; a line added directly (as the
    // roads of combined parts do) may still lack one.
    form().dispatch([&] {
        order().AddProduto({"99", "99", "SEM IMPOSTO", {}, {}, "1", "UN", "5,00", "0", "0", "A99", "0"});
    });
    // The line without a tax row adds a fee of 0.
    EXPECT_DOUBLE_EQ(state().totals.doVrTxServico, 0.333);
    EXPECT_EQ(column(data().cdsItems, "VRTXSERVICO"), QStringList({"0,333", "0"}));
    cancelLine(QStringLiteral("001"));
    order().AtualizaExtrato();
    EXPECT_DOUBLE_EQ(state().totals.doVrTxServico, 0.0);
}

// A line whose post fails is not in the sale, and neither is its fee: the sale's service fee is
// the fees of the lines it holds, also before the receipt is rebuilt.
TEST_F(Receipt, ALineThatFailsToPostLeavesTheSalesServiceFeeAsItWas)
{
    const struct
    {
        const char *name;
        // Each case makes the next post fail in one way: by throwing from BeforePost, or by making
        // STPEDESC required while it is left empty.
        std::function<void(ClientDataSet &)> failPosts;
    } cases[] = {
        {"a post that raises",
         [](ClientDataSet &items) { items.BeforePost = [](ClientDataSet &) { throw std::runtime_error("disco cheio"); }; }},
        {"a post refused for a field left empty",
         [](ClientDataSet &items) {
             DataPacket rows = items.Data();
             rows.fields[rows.fieldIndex(QStringLiteral("STPEDESC"))].required = true;
             ASSERT_TRUE(items.SetData(rows));
         }},
    };
    state().editParams().stIDACRIMPOSTO = QStringLiteral("S");
    taxRows({{"10", "01", "10"}, {"11", "01", "10"}});
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The dataset is closed and the hook cleared, so each case starts without the previous
        // case's failure.
        data().cdsItems.Close();
        data().cdsItems.BeforePost = {};
        state().road.stNRSEQ.clear();
        state().totals.doVrTxServico = 0.0;
        ASSERT_TRUE(sell(item("10", "SUCO", "3,33")));
        ASSERT_DOUBLE_EQ(state().totals.doVrTxServico, 0.333);
        c.failPosts(data().cdsItems);

        // sell reports the failure by returning false.
        EXPECT_FALSE(sell(item("11", "PAO", "5,00")));

        EXPECT_EQ(column(data().cdsItems, "CDPRODUTO"), QStringList{"10"});
        EXPECT_DOUBLE_EQ(state().totals.doVrTxServico, 0.333);
    }
    // The hook lives on the shared dataset, so it is cleared to keep it out of later tests.
    data().cdsItems.BeforePost = {};
}

TEST_F(Receipt, PagingMovesSixRowsFromTheFirstAndFiveAfterwards)
{
    // Four lines of five receipt rows each make 20 rows.
    for (int n = 1; n <= 4; ++n)
        sell(item(QString::number(n), QStringLiteral("ITEM"), QStringLiteral("1,00")));
    ClientDataSet &rows = data().cdsExtratoTemp;
    rows.First();
    // From row 1 the first step moves 6 rows, to 7; later steps move 5, to 12 and back to 7. Two
    // steps up from 7 stop at 1, and a step down from the last row stays at 20.
    click("spbGridBaixo");
    EXPECT_EQ(rows.RecNo(), 7);
    EXPECT_EQ(gridCurrentRow(), 6);
    click("spbGridBaixo");
    EXPECT_EQ(rows.RecNo(), 12);
    click("spbGridAcima");
    EXPECT_EQ(rows.RecNo(), 7);
    click("spbGridAcima");
    click("spbGridAcima");
    EXPECT_EQ(rows.RecNo(), 1);
    rows.Last();
    click("spbGridBaixo");
    EXPECT_EQ(rows.RecNo(), 20);
}

TEST_F(Receipt, SeatButtonsCycleOnlyWhileTheSeatIsShown)
{
    // Three seats. While the stPosicao label is hidden, the button leaves the seat at 1.
    state().table.inExtratoAux1 = 3;
    click("spbPosAcima");
    EXPECT_EQ(state().table.inPosicaoGrid, 1);
    form().findChild<QLabel *>(QStringLiteral("stPosicao"))->show();
    QStringList seen;
    for (int n = 0; n < 4; ++n) {
        click("spbPosAcima");
        seen << caption("stPosicao");
    }
    // Shown, the seats run 2, 3, then wrap back to 1; down from 1 wraps to 3.
    EXPECT_EQ(seen, QStringList({"2", "3", "1", "2"}));
    state().table.inPosicaoGrid = 1;
    click("spbPosAbaixo");
    EXPECT_EQ(caption("stPosicao"), QStringLiteral("3"));
    sell(item("10", "SUCO", "5,00"));
    // The seat shown goes onto the sold line as two digits.
    EXPECT_EQ(column(data().cdsItems, "NRLUGARMESA"), QStringList{"03"});
}

TEST_F(Receipt, CounterLinesCarrySeatOne)
{
    sell(item("10", "SUCO", "5,00"));
    EXPECT_EQ(column(data().cdsItems, "NRLUGARMESA"), QStringList{"01"});
}

TEST_F(Receipt, ADescriptiveRowRewritesTheTotalWithoutChangingIt)
{
    sell(item("10", "SUCO", "5,00"));
    // A descriptive row rewrites the receipt, but the total stays 5,00 in both the state and the
    // caption.
    form().context().shell().Linha(QStringLiteral("PEDIDOS REALIZADOS"));
    EXPECT_DOUBLE_EQ(state().totals.doTotalVenda, 5.0);
    EXPECT_EQ(caption("lblVrTotal"), QStringLiteral("5,00"));
}

TEST(ReceiptGridRules, RunningTotalAndSeats)
{
    // The first and third checks match the cut totals above: 0,49 plus 0,5 × 0,99 = 0,98, and 0,5
    // × 3,99 = 1,99.
    EXPECT_DOUBLE_EQ(ReceiptGrid::runningTotal(0.49, 0.5, 0.99, 0, 0), 0.98);
    EXPECT_DOUBLE_EQ(ReceiptGrid::runningTotal(0, 2, 10, 1.009, 0.509), 19.5);
    EXPECT_DOUBLE_EQ(ReceiptGrid::runningTotal(0, 0.5, 3.99, 0, 0), 1.99);
    // With 3 as the count, +1 from 3 wraps to 1 and -1 from 1 wraps to 3; with a count of 0 the
    // seat stays 1.
    EXPECT_EQ(ReceiptGrid::nextSeat(3, 3, +1), 1);
    EXPECT_EQ(ReceiptGrid::nextSeat(1, 3, -1), 3);
    EXPECT_EQ(ReceiptGrid::nextSeat(1, 0, -1), 1);
}

// A line added at the end writes its own receipt lines only; any other change to the sale or
// to the receipt writes it again. Either way the receipt is the one a fresh build gives.
TEST_F(Receipt, LinesAddedOneByOneGiveTheReceiptAFreshBuildGives)
{
    // Gives the receipt and caption as a full rebuild makes them, to compare with what was built
    // step by step.
    auto freshBuild = [&] {
        data().cdsExtratoTemp.Close(); // a touched receipt is always written again
        order().AtualizaExtrato();
        return std::pair(column(data().cdsExtratoTemp, "DSITEM"), caption("lblVrTotal"));
    };
    auto onScreen = [&] { return std::pair(column(data().cdsExtratoTemp, "DSITEM"), caption("lblVrTotal")); };

    sell(item("10", "SUCO", "5,00", "2"));
    sell(item("11", "PASTEL", "4,50"));
    sell(item("12", "CAFE", "3,25", "3"));
    const auto added = onScreen();
    // 2 × 5,00 + 4,50 + 3 × 3,25 = 24,25.
    EXPECT_EQ(added.second, QStringLiteral("24,25"));
    EXPECT_EQ(freshBuild(), added);

    const struct
    {
        const char *name;
        std::function<void()> change;
        QString total;
    } changes[] = {
        {"a middle line edited", [&] {
             ClientDataSet &items = data().cdsItems;
             items.SetRecNo(2);
             items.Edit();
             items.FieldByName(QStringLiteral("QTPRODCOMVEN")).SetAsString(QStringLiteral("2"));
             items.Post();
         }, "28,75"},
        {"the first line deleted", [&] {
             data().cdsItems.First();
             data().cdsItems.Delete();
         }, "18,75"},
        {"the receipt touched by another road", [&] { form().context().shell().Linha(QStringLiteral("AVISO")); }, "18,75"},
        {"another line added", [&] { sell(item("13", "AGUA", "2,00")); }, "20,75"},
    };
    for (const auto &c : changes) {
        SCOPED_TRACE(c.name);
        c.change();
        order().AtualizaExtrato();
        const auto now = onScreen();
        EXPECT_EQ(now.second, c.total);
        // Each change must leave the screen the same as a fresh build would.
        EXPECT_EQ(freshBuild(), now);
    }
}
