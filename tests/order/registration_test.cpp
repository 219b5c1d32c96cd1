/*
 * Tests how an order entry registers a sale line: how lines are numbered, the labels and totals a
 * registered line sets, how discounts, negative and fractional quantities are stored, and the
 * checks that refuse a line. Each test calls the fixture's sell helper, then reads the items
 * dataset, the road, totals and flag state, the shown messages or the host requests. Refusal tests
 * take a snapshot before the refused entry and compare it afterwards, so any partial write to the
 * items, the line counter or the total label fails them. The pole-display test runs once per
 * price, quantity, discount and addition case.
 */
#include "orderfixture.h"

#include <order/orderentry.h>
#include <sale/saledatasets.h>
#include <sale/salestate.h>

#include <runtime/clientdataset.h>
#include <runtime/clock.h>
#include <runtime/messages.h>

// Adds a comparable snapshot of the sale and a helper that puts the sale under one debit-account
// balance rule for the product.
class Registration : public OrderTest
{
protected:
    // Everything of the sale a refusal must leave as it was.
    struct Snapshot
    {
        DataPacket items;
        QString lastLine;
        QString total;
        // The defaulted equality compares all three members, so a change to the items packet, the
        // last line number or the total caption fails the comparison.
        bool operator==(const Snapshot &) const = default;
    };
    // Tests take it after one accepted line, so the baseline holds a real line, a counter of "001"
    // and a non-empty total.
    Snapshot snapshot() { return {data().cdsItems.Data(), state().road.stNRSEQ, caption("lblVrTotal")}; }

    // A debit-account consumer with a balance rule for the product.
    void debitConsumerRule(const QString &basic, const QString &from, const QString &to)
    {
        // The tests below expect the balance rule to be checked only once both this parameter and
        // the debit-sale flag are set.
        state().editParams().stIDSALDEXTDEBCON = QStringLiteral("S");
        state().flags.boVendaDebito = true;
        // The rule is rebuilt on each call, so a test that calls this in a loop still has a single
        // row.
        balanceRule = DataPacket{};
        // Every field is a four-character string, enough for hours written as "1100".
        for (const char *name : {"IDTIPOSALDO", "IDBLOQPROD", "HRINICIAL", "HRFINAL"})
            balanceRule.fields.append(FieldDef{QString::fromLatin1(name), FieldType::String, 4});
        // One row: balance kind "B", the basic-product mark, then the start and end of the
        // consumption window. The basic-product cases pass empty hours.
        balanceRule.rows.append({Variant(QStringLiteral("B")), Variant(basic), Variant(from), Variant(to)});
    }
};

// Cancelling "002" does not rewind stNRSEQ, so the next line gets "003" and a cancelled number is
// never given again.
TEST_F(Registration, LinesAreNumberedFromOneAndCancelledNumbersAreNotGivenAgain)
{
    sell(item("10", "SUCO", "5,00"));
    sell(item("11", "PÃO", "1,50"));
    cancelLine(QStringLiteral("002"));
    sell(item("12", "CAFÉ", "3,00"));
    EXPECT_EQ(column(data().cdsItems, "NRSEQ"), QStringList({"001", "003"}));
    EXPECT_EQ(state().road.stNRSEQ, QStringLiteral("003"));
    EXPECT_EQ(column(data().cdsItems, "NMPRODUTO"), QStringList({"SUCO", "CAFÉ"}));
}

TEST_F(Registration, ARegisteredLineShowsOnTheProductLabelAndOpensTheSale)
{
    // Quantity 2 at 5,00 gives 10,00. The product label puts the quantity before the name as "2x
    // -SUCO".
    EXPECT_TRUE(sell(item("10", "SUCO", "5,00", "2")));
    EXPECT_TRUE(order().lastItemRegistered());
    EXPECT_EQ(caption("lblProduto"), QStringLiteral("2x -SUCO"));
    EXPECT_EQ(caption("lblVrTotal"), QStringLiteral("10,00"));
    EXPECT_EQ(caption("lblTotVenda"), QStringLiteral("R$10,00"));
    EXPECT_EQ(caption("lblQtdeTotal"), QStringLiteral("2,000"));
    EXPECT_TRUE(state().flags.boCupomAberto);
    EXPECT_EQ(caption("lblMensagemCaixa"), Msg("Cupom_Aberto"));
    // The multiplier that the next entry starts from is back at 1 once the line is registered.
    EXPECT_EQ(state().totals.doQuantidade, 1.0);
}

TEST_F(Registration, AWholeValueDiscountLeavesTheLineAtOneCent)
{
    PreenchePedidoArgs sold = item("10", "SUCO", "5,00", "2");
    // A discount of 10 on a 2 × 5,00 line equals the whole value. The line keeps a unit price of
    // 0,01 with no discount, so SOMA is 2 × 0,01 = 0,02.
    sold.VRDESCONTO = QStringLiteral("10");
    sell(sold);
    ClientDataSet &items = data().cdsItems;
    items.First();
    EXPECT_DOUBLE_EQ(items.FieldByName("VRPRECCOMVEN").AsFloat(), 0.01);
    EXPECT_DOUBLE_EQ(items.FieldByName("VRDESCCOMVEN").AsFloat(), 0.0);
    EXPECT_EQ(items.FieldByName("QTPRODCOMVEN").AsString(), QStringLiteral("2"));
    EXPECT_DOUBLE_EQ(items.FieldByName("SOMA").AsFloat(), 0.02);
}

TEST_F(Registration, ANegativeQuantityIsStoredWithoutItsSign)
{
    // The quantity -2 is stored as 2, and the sum is the positive 2 × 5,00 = 10,00.
    sell(item("10", "SUCO", "5,00", "-2"));
    ClientDataSet &items = data().cdsItems;
    items.First();
    EXPECT_EQ(items.FieldByName("QTPRODCOMVEN").AsString(), QStringLiteral("2"));
    EXPECT_DOUBLE_EQ(items.FieldByName("SOMA").AsFloat(), 10.0);
}

// ---- refusals: each shows its own message and leaves the sale as it was ------------------------

// Without today's count of the basic product the once-a-day rule cannot be kept: the failure is
// shown and the item is not sold.
TEST_F(Registration, BasicProductIsRefusedWhenTodaysCountFails)
{
    sell(item("01", "ÁGUA", "2,00"));
    const Snapshot before = snapshot();
    messages->clear();
    debitConsumerRule(QStringLiteral("S"), QString(), QString());
    // A failed count carries the database's text, which must reach the cashier.
    basicSoldToday = Variant::failure(QStringLiteral("sem conexão com a base"));
    // sell still returns true. The refusal shows only through lastItemRegistered, the message and
    // the unchanged snapshot.
    EXPECT_TRUE(sell(item("10", "SUCO", "5,00")));
    EXPECT_FALSE(order().lastItemRegistered());
    // Exactly one message: the failure is not followed by a second refusal message.
    ASSERT_EQ(messages->count(), 1);
    EXPECT_TRUE(shown().join("").contains("sem conexão com a base")) << shown().join("|").toStdString();
    EXPECT_TRUE(snapshot() == before);
}

TEST_F(Registration, EachCheckRefusesWithItsMessageAndLeavesTheSaleUnchanged)
{
    // arrange changes the entry or the state so that one check fails. resetsQuantity says whether
    // that refusal puts the multiplier back to 1.
    struct Case
    {
        const char *name;
        std::function<void(PreenchePedidoArgs &)> arrange;
        QString expected;
        bool resetsQuantity;
    };
    const QList<Case> cases = {
        {"fractional quantity", [](PreenchePedidoArgs &a) { a.QTPRODCOMVEN = QStringLiteral("1,5"); },
         Msg("PROD_FRAC"), true},
        {"personal credit without family",
         [this](PreenchePedidoArgs &) {
             state().editParams().stIDPREVDSALDO = QStringLiteral("S");
             state().host.stModoVenda = QStringLiteral("C");
             state().host.stCdClienteVenda = QStringLiteral("000099");
             state().consumer.stCDCONSUMIDOR = QStringLiteral("42");
             state().flags.boCreditoPessoal = true;
         },
         Msg("Ope_Fam"), false},
        {"basic product already sold today",
         [this](PreenchePedidoArgs &) {
             debitConsumerRule(QStringLiteral("S"), QString(), QString());
             // A count of 1 means the basic product was already sold once today.
             basicSoldToday = 1;
         },
         Lvm_msg::Format(Msg("PROD_UMAVEZ"), {QStringLiteral("10")}), false},
        {"outside the consumption hours",
         [this](PreenchePedidoArgs &) { debitConsumerRule(QStringLiteral("N"), "1100", "1400"); },
         Lvm_msg::Format(Msg("Tp_Sald_Prod_Fora_Hora"), {QStringLiteral("11:00"), QStringLiteral("14:00")}), true},
        {"zero value", [](PreenchePedidoArgs &a) { a.VRPRECO = QStringLiteral("0"); }, Msg("PROD_ZERADO"), false},
        {"tiny quantity",
         [](PreenchePedidoArgs &a) {
             // 0,001 of a weighed product at 1,00 is worth less than a cent, so it gets the same
             // message as a zero price.
             a.QTPRODCOMVEN = QStringLiteral("0,001");
             a.IDPESAPROD = QStringLiteral("S");
             a.VRPRECO = QStringLiteral("1,00");
         },
         Msg("PROD_ZERADO"), false},
    };
    // Each case runs in a fresh fixture. TearDown and SetUp are called by hand so that parameters,
    // flags or a balance rule from the previous case do not leak into this one.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        sell(item("01", "ÁGUA", "2,00"));
        const Snapshot before = snapshot();
        messages->clear();
        // Preset to 3 so the test can tell whether the refusal reset the multiplier to 1 or left
        // it alone.
        state().totals.doQuantidade = 3.0;
        PreenchePedidoArgs refused = item("10", "SUCO", "5,00");
        c.arrange(refused);
        EXPECT_TRUE(sell(refused));
        EXPECT_FALSE(order().lastItemRegistered());
        EXPECT_EQ(shown(), QStringList{c.expected});
        ASSERT_EQ(messages->count(), 1);
        // Every refusal in this table uses the same message kind.
        EXPECT_EQ(messages->calls().first().kind, 3);
        EXPECT_TRUE(snapshot() == before);
        EXPECT_EQ(state().totals.doQuantidade, c.resetsQuantity ? 1.0 : 3.0);
        // A refusal must not leave this busy flag set.
        EXPECT_FALSE(state().busy.boDigitacaoAux1);
    }
}

// The window is "1100" to "1400" and only minutes count: 11:00:59 and 14:00:30 are inside, while
// 14:01 and 10:59 are outside.
TEST_F(Registration, TheConsumptionWindowIncludesBothEnds)
{
    const struct
    {
        QTime now;
        bool accepted;
    } cases[] = {{QTime(11, 0, 59), true}, {QTime(14, 0, 30), true}, {QTime(14, 1), false}, {QTime(10, 59), false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.now.toString().toStdString());
        // The clock is pinned to a fixed date at the case's time. Each case replaces the previous
        // now function.
        Clock::setNow([t = c.now] { return QDateTime(QDate(2024, 3, 5), t); });
        debitConsumerRule(QStringLiteral("N"), "1100", "1400");
        // Emptied on each pass, so RecordCount shows only this case's line.
        data().cdsItems.EmptyDataSet();
        sell(item("10", "SUCO", "5,00"));
        EXPECT_EQ(data().cdsItems.RecordCount(), c.accepted ? 1 : 0);
    }
}

TEST_F(Registration, AFractionalQuantityPassesForAWeighedProductOrAScaleLabel)
{
    // Marked as weighed, 0,5 passes the fractional-quantity check.
    PreenchePedidoArgs weighed = item("10", "QUEIJO", "40,00", "0,5");
    weighed.IDPESAPROD = QStringLiteral("S");
    sell(weighed);
    // A quantity from a scale label lets 0,25 pass for a product that is not marked as weighed.
    // The label is used up by that line, as the last expectation shows.
    state().road.stQtdeCodBarra = QStringLiteral("0,250");
    sell(item("11", "PRESUNTO", "30,00", "0,25"));
    EXPECT_EQ(column(data().cdsItems, "QTPRODCOMVEN"), QStringList({"0,5", "0,25"}));
    EXPECT_TRUE(state().road.stQtdeCodBarra.isEmpty());
}

TEST_F(Registration, TheRefillMarkEndsWithTheEntryThatSetIt)
{
    // A pending tab surcharge of 5,00 and the refill mark are set before the entry.
    state().totals.doVrAcrComanda = 5.0;
    state().road.stAddProdAux3 = QStringLiteral("S");
    PreenchePedidoArgs refill = item("10", "REFRI", "6,00");
    // The refill line's SOMA is its addition cut to two places, 1,999 → 1,99. Its price and its
    // addition field are 0, and the tab's pending surcharge drops by the full 1,999.
    refill.VRACRESCIMO = QStringLiteral("1,999");
    sell(refill);
    // The mark is cleared by the refill entry, so this next line is plain, with IDPRODREFIL "N"
    // and a sum of 4,00.
    sell(item("11", "PASTEL", "4,00"));
    ClientDataSet &items = data().cdsItems;
    items.First();
    EXPECT_EQ(items.FieldByName("IDPRODREFIL").AsString(), QStringLiteral("S"));
    EXPECT_DOUBLE_EQ(items.FieldByName("VRPRECCOMVEN").AsFloat(), 0.0);
    EXPECT_DOUBLE_EQ(items.FieldByName("VRACRCOMVEN").AsFloat(), 0.0);
    EXPECT_DOUBLE_EQ(items.FieldByName("SOMA").AsFloat(), 1.99);
    EXPECT_DOUBLE_EQ(state().totals.doVrAcrComanda, 5.0 - 1.999);
    items.Next();
    EXPECT_EQ(items.FieldByName("IDPRODREFIL").AsString(), QStringLiteral("N"));
    EXPECT_DOUBLE_EQ(items.FieldByName("SOMA").AsFloat(), 4.0);
    EXPECT_TRUE(state().road.stAddProdAux3.isEmpty());
}

TEST_F(Registration, TheThousandthLineIsRefusedInsteadOfNumberedTwice)
{
    // The next number is 999. The one after would need 1000, which three digits cannot hold, so
    // that line is refused with one message and the counter stays at 999.
    state().road.stNRSEQ = QStringLiteral("998");
    sell(item("10", "SUCO", "5,00"));
    sell(item("11", "PÃO", "1,50"));
    EXPECT_EQ(column(data().cdsItems, "NRSEQ"), QStringList{"999"});
    EXPECT_EQ(state().road.stNRSEQ, QStringLiteral("999"));
    ASSERT_EQ(messages->count(), 1);
    EXPECT_EQ(messages->calls().first().kind, 3);
}

// The cashier reads words, not the database's text (which goes to the message's detail).
TEST_F(Registration, AFailedPrintLocationLookupAddsNoLineAndIsToldInWords)
{
    // A leading "E" makes the lookup result an error. The detail keeps the text after it, while
    // the cashier gets a sentence in words.
    printLocation = QStringLiteral("Eno such column: IDSOLLOCIMP [adqVerifImpVar]");
    sell(item("10", "SUCO", "5,00"));
    EXPECT_TRUE(data().cdsItems.IsEmpty());
    EXPECT_EQ(shown(), QStringList{"Não foi possível ler no banco de dados onde o produto é impresso; o item não foi "
                                   "registrado. Tente de novo."});
    ASSERT_EQ(messages->calls().size(), 1);
    EXPECT_TRUE(messages->calls().first().detail.contains(QStringLiteral("no such column: IDSOLLOCIMP [adqVerifImpVar]")))
        << messages->calls().first().detail.toStdString();
    // A refused line takes no number, and the items dataset is back in Browse, not left
    // mid-insert.
    EXPECT_TRUE(state().road.stNRSEQ.isEmpty());
    EXPECT_EQ(data().cdsItems.State(), DataSetState::Browse);
}

TEST_F(Registration, TheOperatorPicksThePrintStoreAwayFromTheCounter)
{
    // Product 10 is printed in two stores, 05 and 07. With printLocation "S", the store has to be
    // chosen.
    ClientDataSet &stores = data().cdsPortaProd;
    stores.CreateDataSet();
    for (const char *store : {"05", "07"}) {
        stores.Append();
        stores.FieldByName("CDLOJA").SetAsString(QString::fromLatin1(store));
        stores.FieldByName("CDPRODUTO").SetAsString(QStringLiteral("10"));
        stores.Post();
    }
    printLocation = QStringLiteral("S");
    // Stands in for the operator: the handler moves to the last row, store 07, and accepts.
    host->handle(&Pkg_Hrk00002::Pesquisa, [](const SearchRequest &, ClientDataSet &rows) {
        rows.Last();
        return true;
    });
    // The counter line takes 05 without opening the search. The table line opens it once and gets
    // 07, and one Local_Imp_Deve message is shown.
    sell(item("10", "SUCO", "5,00"));
    state().host.stModoVenda = QStringLiteral("M");
    sell(item("10", "SUCO", "5,00"));
    EXPECT_EQ(column(data().cdsItems, "CDLOJAIT"), QStringList({"05", "07"}));
    EXPECT_EQ(host->count(&Pkg_Hrk00002::Pesquisa), 1);
    EXPECT_EQ(shown(), QStringList{Msg("Local_Imp_Deve")});
    // The filter used to pick the stores is removed afterwards.
    EXPECT_FALSE(stores.Filtered());
}

// The pole display: the quantity and name on line 1, the unit price and what the line is
// charged on line 2 (its discount and its addition, such as a day surcharge, in it).
struct PoleCase
{
    const char *name;
    const char *price, *quantity, *discount, *addition;
    // The whole expected second display line, padded to the 20-character width.
    const char *line2;
};

class PoleDisplay : public Registration, public ::testing::WithParamInterface<PoleCase>
{
};

TEST_P(PoleDisplay, ShowsTheItemAndWhatItsLineIsCharged)
{
    const PoleCase &c = GetParam();
    state().editParams().boDISPLAYOK = true;
    state().editParams().inTAMDISPLAY = 20;
    PreenchePedidoArgs sold = item("10", "SUCO DE LARANJA NATURAL", QString::fromLatin1(c.price), QString::fromLatin1(c.quantity));
    sold.VRDESCONTO = QString::fromLatin1(c.discount);
    sold.VRACRESCIMO = QString::fromLatin1(c.addition);
    sell(sold);
    const auto sent = host->requests(&Pkg_Hrk00001::DisplayEnviaTexto);
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent.at(0).text, QString::fromLatin1(c.quantity) + QStringLiteral("x SUCO DE LARANJA N"));
    EXPECT_EQ(sent.at(0).line, 1);
    EXPECT_EQ(sent.at(1).text, QString::fromLatin1(c.line2));
    EXPECT_EQ(sent.at(1).line, 2);
    // The display is cleared once before the two lines are sent.
    EXPECT_EQ(host->count(&Pkg_Hrk00001::LimpaDisplay), 1);
}

// Charges: 3 × 3,99 = 11,97; 22,90 + 2 = 24,90; 2 × 10,00 − 1,50 = 18,50.
INSTANTIATE_TEST_SUITE_P(Registration, PoleDisplay,
                         ::testing::Values(PoleCase{"PlainLine", "3,99", "3", "0", "0", "3,99           11,97"},
                                           PoleCase{"DaySurcharge", "22,90", "1", "0", "2", "22,90          24,90"},
                                           PoleCase{"Discount", "10,00", "2", "1,50", "0", "10,00          18,50"}),
                         [](const auto &info) { return std::string(info.param.name); });

// A promotion's component printed as its own line: its observations move onto the line, but
// only when the promotion line itself was registered.
TEST_F(Registration, PromotionComponentObservationsFollowOnlyARegisteredLine)
{
    // Component 55 of promotion line "001" is marked to print as its own line, and one observation
    // for it is pending.
    ClientDataSet &components = data().cdsItPromoComb;
    components.CreateDataSet();
    components.Append();
    components.FieldByName("CDPRODUTO").SetAsString(QStringLiteral("55"));
    components.FieldByName("IDIMPGRPROMO").SetAsString(QStringLiteral("S"));
    components.FieldByName("NRSEQORIG").SetAsString(QStringLiteral("001"));
    components.Post();
    ClientDataSet &pending = data().cdsObsItensEst;
    pending.CreateDataSet();
    pending.Append();
    pending.FieldByName("CDPRODUTO").SetAsString(QStringLiteral("55"));
    pending.FieldByName("CDGRPOCOR").SetAsString(QStringLiteral("01"));
    pending.FieldByName("CDOCORR").SetAsString(QStringLiteral("07"));
    pending.FieldByName("NRSEQORIG").SetAsString(QStringLiteral("001"));
    pending.Post();
    data().cdsObsItens.CreateDataSet();

    // With a zero price the promotion line is refused, so the pending observation and the
    // components are left untouched.
    PreenchePedidoArgs refused = item("50", "COMBO", "0");
    refused.IDPROMOCAO = QStringLiteral("S");
    sell(refused);
    EXPECT_EQ(pending.RecordCount(), 1);
    EXPECT_TRUE(data().cdsObsItens.IsEmpty());

    // Registered as "001", the line takes its component's pending observation: it moves into
    // cdsObsItens and leaves the pending list empty.
    PreenchePedidoArgs combo = item("50", "COMBO", "20,00");
    combo.IDPROMOCAO = QStringLiteral("S");
    sell(combo);
    EXPECT_EQ(column(components, "NRSEQ"), QStringList{"001"});
    EXPECT_TRUE(pending.IsEmpty());
    EXPECT_EQ(column(data().cdsObsItens, "NRSEQ"), QStringList{"001"});
    EXPECT_EQ(column(data().cdsObsItens, "DSOCORR"), QStringList{"OBS 07"});
    EXPECT_FALSE(components.Filtered());
    EXPECT_TRUE(state().road.stPedidoAux4.isEmpty());
    // The promotion group is fetched once, for the registered line only, and its result G1 lands
    // on the line.
    EXPECT_EQ(serverCalls.filter(QStringLiteral("getCdGruPromoc")), QStringList{"getCdGruPromoc 50 50"});
    EXPECT_EQ(column(data().cdsItems, "CDGRUPROMOC"), QStringList{"G1"});
}
