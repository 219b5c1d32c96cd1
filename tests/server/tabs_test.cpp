/*
 * Tests the server's restaurant look-ups of sales, tabs, tab items and tables against each
 * database kind the fixture provides. Each test seeds VENDAREST, COMANDAVEN and ITCOMANDAVEN rows
 * through the fixture's insert helpers, calls one look-up and checks the packet or value it
 * answers. It then drops a table the look-up reads, so the same call must report a failure rather
 * than an empty answer. One test freezes the clock, and TearDown gives it back after every test so
 * the frozen time never reaches a later test.
 */
#include <support/databasefixture.h>

#include <server/srv_tabs.h>

#include <runtime/clock.h>
#include <runtime/datapacket.h>

namespace {

using namespace Srv_Kal51000;

// Opening time of every sale addSale inserts. Closed sales close 3600 seconds later, and the tests
// compare DTHRABERMESA against this exact value.
const QDateTime opened(QDate(2026, 3, 4), QTime(19, 30, 0));

// Look-ups of restaurant sales, tabs and tables.
class TabLookups : public DatabaseTest
{
protected:
    // Passing an empty function to Clock::setNow restores the real clock. This runs after every
    // test, not only the one that freezes it.
    void TearDown() override
    {
        Clock::setNow({});
        DatabaseTest::TearDown();
    }

    // Inserts one VENDAREST row with waiter W1, two people, client C1, consumer K1 and seat
    // position 3. A closed sale gets a closing time one hour after opening and an open one gets
    // NULL, which is how tests build the old sales a look-up must skip.
    void addSale(const QString &sale, const QString &table, const QString &store = "1", bool closed = false,
                 const QString &branch = "1")
    {
        exec("INSERT INTO VENDAREST (CDFILIAL, CDLOJA, NRVENDAREST, NRMESA, CDVENDEDOR, NRPESMESAVEN, CDCLIENTE, "
             "CDCONSUMIDOR, NRPOSICAOMESA, DTHRABERMESA, DTHRFECHMESA) VALUES (:F, :L, :V, :M, 'W1', 2, 'C1', 'K1', 3, "
             ":A, :X)",
             {{"F", branch}, {"L", store}, {"V", sale}, {"M", table}, {"A", opened},
              {"X", closed ? Variant(opened.addSecs(3600)) : Variant::null()}});
    }
    // Inserts one COMANDAVEN row, always in store 1. The status defaults to 1, and tests pass 4
    // for a released tab the look-ups must leave out.
    void addTab(const QString &sale, const QString &tab, const QString &label, double surcharge = 0,
                const QString &status = "1", const QString &branch = "1")
    {
        exec("INSERT INTO COMANDAVEN (CDFILIAL, NRVENDAREST, NRCOMANDA, CDLOJA, DSCOMANDA, IDSTCOMANDA, VRACRCOMANDA) "
             "VALUES (:F, :V, :C, '1', :D, :S, :A)",
             {{"F", branch}, {"V", sale}, {"C", tab}, {"D", label}, {"S", status}, {"A", surcharge}});
    }
    // Inserts one item with quantity 1, price 10, seat 01 and refill flag N. Status 3 is the
    // default; tests pass 6 and 7 for items the look-ups must skip.
    void addItem(const QString &sale, const QString &tab, const QString &item, const QString &status = "3",
                 const QString &product = "P1", const QString &branch = "1")
    {
        exec("INSERT INTO ITCOMANDAVEN (CDFILIAL, NRVENDAREST, NRCOMANDA, NRPRODCOMVEN, CDPRODUTO, QTPRODCOMVEN, "
             "VRPRECCOMVEN, IDSTPRCOMVEN, NRLUGARMESA, IDPRODREFIL) VALUES (:F, :V, :C, :I, :P, 1, 10, :S, '01', 'N')",
             {{"F", branch}, {"V", sale}, {"C", tab}, {"I", item}, {"P", product}, {"S", status}});
    }
    // After a DROP, every query on that table fails. This is how each test proves a failed query
    // comes back as a failure and never as an empty packet.
    void breakTable(const char *table) { exec(QStringLiteral("DROP TABLE %1").arg(QLatin1String(table))); }

    // Collects one column as strings in row order, so a test can check both the content and the
    // order of a result with one list. Callers must pass a packet answer.
    static QStringList column(const Variant &answer, const char *name)
    {
        QStringList values;
        for (int row = 0; row < answer.packet().rows.size(); ++row)
            values.append(answer.packet().value(row, name).toString());
        return values;
    }
};

// Stops the test when the answer is not a packet and prints what it was, so packet() is never read
// from a failure.
#define ASSERT_PACKET(answer) ASSERT_TRUE((answer).isPacket()) << describe(answer).toStdString()

TEST_P(TabLookups, AcresMesaReadsTheTabsSurcharge)
{
    addSale("100", "5");
    addTab("100", "12", "MESA", 3.5);
    const Variant found = getAcresMesa("1", "1", "12", "100");
    ASSERT_PACKET(found);
    EXPECT_EQ(found.packet().value(0, "VRACRCOMANDA"), Variant(3.5));
    const Variant none = getAcresMesa("1", "1", "13", "100");
    ASSERT_PACKET(none);
    EXPECT_TRUE(none.packet().rows.isEmpty());
    breakTable("COMANDAVEN");
    EXPECT_TRUE(getAcresMesa("1", "1", "12", "100").isFailure());
}

TEST_P(TabLookups, GravaAcrescimoStoresTheValueGiven)
{
    addSale("100", "5");
    addTab("100", "12", "MESA", 3.5);
    EXPECT_EQ(setGravaAcrescimo("1", "1", "12", "100", 7.25), Variant());
    EXPECT_EQ(getAcresMesa("1", "1", "12", "100").packet().value(0, "VRACRCOMANDA"), Variant(7.25));
    breakTable("COMANDAVEN");
    EXPECT_TRUE(setGravaAcrescimo("1", "1", "12", "100", 1).isFailure());
}

TEST_P(TabLookups, AcrescimoSumsEachOpenTabOfTheJunctionOnce)
{
    // MESAJUNCAO points table 5 at junction J1, while JUNCAOMESA lists every table of J1,
    // including 5 itself.
    exec("INSERT INTO MESAJUNCAO (CDFILIAL, CDLOJA, NRMESA, NRJUNMESA) VALUES ('1', '1', '5', 'J1')");
    exec("INSERT INTO JUNCAOMESA (CDFILIAL, CDLOJA, NRJUNMESA, NRMESA) VALUES ('1', '1', 'J1', '5'), "
         "('1', '1', 'J1', '6')");
    addSale("100", "5");
    addTab("100", "12", "MESA", 1.0);
    addItem("100", "12", "000001");
    addItem("100", "12", "000002"); // two items: the tab still counts once
    addSale("101", "6");             // the joined table
    addTab("101", "13", "MESA", 2.0);
    addItem("101", "13", "000001");
    addTab("101", "14", "MESA", 40.0, "4"); // released tab
    addItem("101", "14", "000001");
    addTab("101", "15", "MESA", 80.0); // only cancelled items
    addItem("101", "15", "000001", "6");
    addSale("102", "7"); // a table outside the junction
    addTab("102", "16", "MESA", 100.0);
    addItem("102", "16", "000001");
    addSale("103", "5", "1", true); // closed sale of the same table
    addTab("103", "17", "MESA", 200.0);
    addItem("103", "17", "000001");

    // Expected 3.0 = 1.0 from tab 12 on table 5 (counted once despite two items) + 2.0 from tab 13
    // on joined table 6. Nothing is added by the released tab 14 (40), tab 15 with only a status-6
    // item (80), table 7 outside J1 (100) or the closed sale 103 (200).
    const Variant sum = getAcrescimo("1", "1", "5");
    ASSERT_PACKET(sum);
    ASSERT_EQ(sum.packet().rows.size(), 1);
    EXPECT_EQ(sum.packet().value(0, "VRACRCOMANDA").toDouble(), 3.0);
    // A table with no junction and no sale still answers one row holding 0, not an empty packet.
    EXPECT_EQ(getAcrescimo("1", "1", "99").packet().value(0, "VRACRCOMANDA").toDouble(), 0.0);
    breakTable("MESAJUNCAO");
    EXPECT_TRUE(getAcrescimo("1", "1", "5").isFailure());
}

TEST_P(TabLookups, BuscaComandasListsReservedAndPreBookedTabsOfTheJunction)
{
    exec("INSERT INTO MESAJUNCAO (CDFILIAL, CDLOJA, NRMESA, NRJUNMESA) VALUES ('1', '1', '5', 'J1')");
    exec("INSERT INTO JUNCAOMESA (CDFILIAL, CDLOJA, NRJUNMESA, NRMESA) VALUES ('1', '1', 'J1', '6')");
    exec("INSERT INTO VENDEDOR (CDVENDEDOR, NMFANVEN) VALUES ('W1', 'Ana')");
    addSale("101", "6");
    addTab("101", "22", "RES_JOAO");
    addSale("100", "5");
    addTab("100", "21", "PKR_MARIA");
    addTab("100", "20", "DLV_ENTREGA"); // another prefix
    addTab("100", "23", "RES_SOLTA", 0, "4");
    addSale("102", "5", "2"); // another store
    addTab("102", "24", "RES_OUTRA");

    // Only tabs labelled RES_ or PKR_ on tables of J1 in store 1 and not released come back. 22
    // was inserted before 21, yet 21 must come first.
    const Variant tabs = getBuscaComandas("1", "1", "5", "");
    ASSERT_PACKET(tabs);
    EXPECT_EQ(column(tabs, "NRCOMANDA"), (QStringList{"21", "22"}));
    EXPECT_EQ(tabs.packet().value(0, "NMFANVEN"), Variant("Ana"));
    EXPECT_EQ(tabs.packet().value(0, "NRPESMESAVEN").toInt(), 2);
    // Exactly 12 columns, so any change to the select list shows here.
    EXPECT_EQ(tabs.packet().fields.size(), 12);
    EXPECT_TRUE(getBuscaComandas("1", "1", "99").packet().rows.isEmpty());
    // VENDEDOR only supplies the waiter's name, yet its absence must still fail the whole call.
    breakTable("VENDEDOR");
    EXPECT_TRUE(getBuscaComandas("1", "1", "5").isFailure());
}

// Tab 12 exists on open sale 100 and on closed sale 90, and only sale 100 must come back. W1 has
// no VENDEDOR row, so the row must still come back with a null NMFANVEN.
TEST_P(TabLookups, DadosComandaReadsTheOpenTabEvenWithoutAWaiter)
{
    addSale("100", "5");
    addTab("100", "12", "BALCAO", 1.5);
    addSale("90", "5", "1", true);
    addTab("90", "12", "ANTIGA");

    const Variant tab = getDadosComanda("1", "12");
    ASSERT_PACKET(tab);
    EXPECT_EQ(column(tab, "NRVENDAREST"), QStringList{"100"});
    EXPECT_TRUE(tab.packet().value(0, "NMFANVEN").isNull());
    EXPECT_TRUE(getDadosComanda("1", "13").packet().rows.isEmpty());
    breakTable("VENDAREST");
    EXPECT_TRUE(getDadosComanda("1", "12").isFailure());
}

struct TabListCase
{
    const char *name;
    const char *list;
    QStringList tabs;
};

TEST_P(TabLookups, BuscaItComandaMatchesTabsAsWholeNumbers)
{
    // Each item number equals its tab number, so NRPRODCOMVEN names the tabs matched. Lists may be
    // wrapped in or split by underscores, commas or semicolons, padded with blanks, or be one bare
    // number. The tab 1 must never match 12, 13 or 123 as a substring, and an empty list matches
    // nothing.
    const QList<TabListCase> cases{
        {"screen list of one", "_1_", {"1"}},
        {"screen list of two", "_12_13_", {"12", "13"}},
        {"comma list", "12,13", {"12", "13"}},
        {"bare number", "123", {"123"}},
        {"blanks around", " 12 ; 123 ", {"12", "123"}},
        {"empty", "", {}},
    };
    addSale("100", "5");
    for (const char *tab : {"1", "12", "13", "123"})
        addItem("100", tab, tab); // the item number tells the tab
    for (const TabListCase &c : cases) {
        const Variant items = getBuscaItComanda("1", c.list);
        ASSERT_PACKET(items);
        QStringList tabs = column(items, "NRPRODCOMVEN");
        // Sorted because the look-up's row order is not what this test checks.
        tabs.sort();
        EXPECT_EQ(tabs, c.tabs) << c.name;
    }
}

TEST_P(TabLookups, BuscaItComandaLeavesOutCancelledItemsAndNamesTheProduct)
{
    exec("INSERT INTO PRODUTO (CDPRODUTO, NMPRODUTO, NMPRODIMPFIS, CDARVPROD) VALUES "
         "('P1', 'Suco', 'SUCO LARANJA', 'A1'), ('P2', 'Agua', '', 'A2')");
    addSale("100", "5");
    addItem("100", "12", "000001", "3", "P1");
    addItem("100", "12", "000002", "3", "P2");
    addItem("100", "12", "000003", "6", "P1");
    addItem("100", "12", "000004", "7", "P1");
    addItem("100", "12", "000005", "3", "P9"); // product not registered: still on the bill
    addItem("100", "12", "000006", "3", "P1", "2"); // another branch

    // Expected items 000001, 000002 and 000005. Items in states 6 and 7 are left out, P9 with no
    // PRODUTO row stays with an empty name, and branch 2's item is not read. The name comes from
    // NMPRODIMPFIS when filled (SUCO LARANJA) and from NMPRODUTO when empty (Agua).
    const Variant items = getBuscaItComanda("1", "_12_");
    ASSERT_PACKET(items);
    EXPECT_EQ(column(items, "NRPRODCOMVEN"), (QStringList{"000001", "000002", "000005"}));
    EXPECT_EQ(column(items, "NMPRODUTO"), (QStringList{"SUCO LARANJA", "Agua", ""}));
    // VRPRECCLCOMVEN answers 0 even though VRPRECCOMVEN was inserted as 10.
    EXPECT_EQ(items.packet().value(0, "VRPRECCLCOMVEN").toDouble(), 0.0);
    EXPECT_EQ(items.packet().fields.size(), 14);
    breakTable("ITCOMANDAVEN");
    EXPECT_TRUE(getBuscaItComanda("1", "_12_").isFailure());
}

struct TableStateCase
{
    const char *name;
    const char *state; // nullptr: the table is not registered
    bool mayOrder;
};

// Only states S, D and R refuse a table; L, a blank state and a table with no MESA row may take
// orders. Each case gets a fresh table number from 1 to 6, so earlier rows never match it.
TEST_P(TabLookups, ValidaMesaRefusesTablesBeingClosed)
{
    const QList<TableStateCase> cases{
        {"being received", "S", false}, {"closed", "D", false}, {"reserved", "R", false},
        {"free", "L", true},            {"blank", "", true},    {"not registered", nullptr, true},
    };
    int table = 0;
    for (const TableStateCase &c : cases) {
        const QString number = QString::number(++table);
        if (c.state)
            exec("INSERT INTO MESA (CDFILIAL, CDLOJA, NRMESA, IDSTMESAAUX) VALUES ('1', '1', :M, :S)",
                 {{"M", number}, {"S", c.state}});
        EXPECT_EQ(getValidaMesa("1", "1", number), Variant(c.mayOrder)) << c.name;
    }
    // Table 6 had no row and answered true. With MESA dropped, the same call must now fail
    // instead.
    breakTable("MESA");
    EXPECT_TRUE(getValidaMesa("1", "1", "6").isFailure()) << "a failure is told as one, never as a table that is taken";
}

TEST_P(TabLookups, LugarMesaIsBlockedByAnyItemNotInStateO)
{
    addSale("100", "5");
    EXPECT_TRUE(verificaIDSTLUGARMESA("1", "100", "01")) << "no item";
    // Seat 01 has an O item in branch 1 and a C item only in branch 2, so it stays free. Seat 02
    // has a C item and is blocked. With no items at all the seat is free, and a failed query
    // answers false.
    exec("INSERT INTO ITCOMANDAVEN (CDFILIAL, NRVENDAREST, NRCOMANDA, NRPRODCOMVEN, NRLUGARMESA, IDSTLUGARMESA) "
         "VALUES ('1', '100', '12', '000001', '01', 'O'), ('1', '100', '12', '000002', '02', 'C'), "
         "('2', '100', '12', '000003', '01', 'C')");
    EXPECT_TRUE(verificaIDSTLUGARMESA("1", "100", "01"));
    EXPECT_FALSE(verificaIDSTLUGARMESA("1", "100", "02"));
    breakTable("ITCOMANDAVEN");
    EXPECT_FALSE(verificaIDSTLUGARMESA("1", "100", "01"));
}

TEST_P(TabLookups, NrPesMesaReadsTheBranchMaximum)
{
    exec("INSERT INTO PARAVEND (CDFILIAL, NRMAXPESMES) VALUES ('1', 8)");
    const Variant found = getNrPesMesa("1");
    ASSERT_PACKET(found);
    EXPECT_EQ(found.packet().value(0, "NRMAXPESMES").toInt(), 8);
    // A branch with no PARAVEND row answers an empty packet, not zero.
    EXPECT_TRUE(getNrPesMesa("2").packet().rows.isEmpty());
    breakTable("PARAVEND");
    EXPECT_TRUE(getNrPesMesa("1").isFailure());
}

TEST_P(TabLookups, DtHrAberMesaAnswersNowWhenTheOpeningTimeIsUnknown)
{
    const QDateTime now(QDate(2026, 3, 4), QTime(21, 0, 0));
    // Now is frozen at 21:00 so the fallback can be compared. An unknown sale, a NULL opening
    // time, another branch and a failed query all answer now, never a null.
    Clock::setNow([now] { return now; });
    addSale("100", "5");
    // Sale 101 is inserted without DTHRABERMESA.
    exec("INSERT INTO VENDAREST (CDFILIAL, CDLOJA, NRVENDAREST, NRMESA) VALUES ('1', '1', '101', '6')");
    EXPECT_EQ(GetDtHrAberMesa("1", "100"), Variant(opened));
    EXPECT_EQ(GetDtHrAberMesa("1", "999"), Variant(now)) << "not found: the time limit counts from now";
    EXPECT_EQ(GetDtHrAberMesa("1", "101"), Variant(now)) << "no opening time";
    EXPECT_EQ(GetDtHrAberMesa("2", "100"), Variant(now)) << "another branch";
    breakTable("VENDAREST");
    EXPECT_EQ(GetDtHrAberMesa("1", "100"), Variant(now));
}

TEST_P(TabLookups, PedidoReadsTheSaleWithItsTabsAndConsumer)
{
    exec("INSERT INTO CONSUMIDOR (CDCLIENTE, CDCONSUMIDOR, NMCONSUMIDOR) VALUES ('C1', 'K1', 'Maria')");
    addSale("100", "5");
    addTab("100", "13", "A");
    addTab("100", "12", "B");
    exec("INSERT INTO VENDAREST (CDFILIAL, CDLOJA, NRVENDAREST, CDCLIENTE, CDCONSUMIDOR) VALUES "
         "('1', '1', '101', 'C1', 'K9')");
    addTab("101", "14", "C");

    const Variant sale = getPedido("1", "1", "100");
    ASSERT_PACKET(sale);
    // Tabs come back as 12 then 13 although 13 was inserted first. Sale 101 names consumer K9,
    // which has no CONSUMIDOR row, and must still answer with a null name.
    EXPECT_EQ(column(sale, "NRCOMANDA"), (QStringList{"12", "13"}));
    EXPECT_EQ(sale.packet().value(0, "NMCONSUMIDOR"), Variant("Maria"));
    EXPECT_EQ(sale.packet().value(0, "DTHRABERMESA"), Variant(opened));
    const Variant unknownConsumer = getPedido("1", "1", "101");
    ASSERT_PACKET(unknownConsumer);
    EXPECT_TRUE(unknownConsumer.packet().value(0, "NMCONSUMIDOR").isNull());
    // Store 2 has no sale 100, so the answer is an empty packet.
    EXPECT_TRUE(getPedido("1", "2", "100").packet().rows.isEmpty());
    breakTable("CONSUMIDOR");
    EXPECT_TRUE(getPedido("1", "1", "100").isFailure());
}

TEST_P(TabLookups, OcorPedOffersTheStoreGroupOptionsOfTheProduct)
{
    exec("INSERT INTO LOJA (CDFILIAL, CDLOJA, CDGRPOCORPED) VALUES ('1', '1', 'G1'), ('1', '2', 'G2')");
    exec("INSERT INTO OCORRENCIA (CDGRPOCOR, CDOCORR, DSOCORR, CDTIPRISCO, IDCONTROLAOBS) VALUES "
         "('G1', '02', 'SEM GELO', '', 'N'), ('G1', '01', 'SEM ACUCAR', '', 'S'), ('G1', '03', 'QUENTE', '', 'N'), "
         "('G2', '01', 'OUTRO GRUPO', '', 'N')");
    exec("INSERT INTO PRODOCORRE (CDPRODUTO, CDGRPOCOR, CDOCORR) VALUES ('P1', 'G1', '01'), ('P1', 'G1', '02'), "
         "('P1', 'G2', '01'), ('P2', 'G1', '03')");
    // Store 1 uses group G1. P1 links options 01 and 02 of G1 and 01 of G2, so only SEM ACUCAR and
    // SEM GELO come back, in code order rather than insertion order. P2's link to 03 and G2's
    // option are left out.
    const Variant options = getOcorPed("1", "1", "P1");
    ASSERT_PACKET(options);
    EXPECT_EQ(column(options, "DSOCORR"), (QStringList{"SEM ACUCAR", "SEM GELO"}));
    EXPECT_EQ(options.packet().fields.size(), 6);
    EXPECT_TRUE(getOcorPed("1", "1", "P3").packet().rows.isEmpty());
    breakTable("PRODOCORRE");
    EXPECT_TRUE(getOcorPed("1", "1", "P1").isFailure());
}

TEST_P(TabLookups, SenhaPedReadsTheTabsPasswordAndNeverFails)
{
    addSale("100", "5");
    exec("INSERT INTO ITCOMANDAVEN (CDFILIAL, NRVENDAREST, NRCOMANDA, NRPRODCOMVEN, CDSENHAPED) VALUES "
         "('1', '100', '12', '000001', NULL), ('1', '100', '12', '000002', '0042'), ('1', '100', '13', '000001', '0043')");
    // The NULL password of item 000001 is passed over, and tab 12 answers 0042 from its second
    // item. An unknown tab and a failed query both answer an empty string, never a failure.
    EXPECT_EQ(getSenhaPed("1", "12", "100"), "0042");
    EXPECT_EQ(getSenhaPed("1", "14", "100"), "");
    breakTable("ITCOMANDAVEN");
    EXPECT_EQ(getSenhaPed("1", "12", "100"), "");
}

TEST_P(TabLookups, ProdRefilCountsFromANullCounter)
{
    addSale("100", "5");
    addItem("100", "12", "000001");
    addItem("100", "12", "000002");
    // QTITEMREFIL starts NULL: adding 2 and then -0.5 leaves 1.5. So NULL counts as zero and a
    // negative amount subtracts.
    EXPECT_EQ(setProdRefil("1", "100", "12", "000001", 2), Variant());
    EXPECT_EQ(setProdRefil("1", "100", "12", "000001", -0.5), Variant());
    const auto counts = rows("SELECT NRPRODCOMVEN, QTITEMREFIL FROM ITCOMANDAVEN ORDER BY NRPRODCOMVEN");
    ASSERT_EQ(counts.size(), 2);
    EXPECT_DOUBLE_EQ(counts.at(0).at(1).toDouble(), 1.5);
    EXPECT_TRUE(counts.at(1).at(1).isNull()) << "only the item named";
    breakTable("ITCOMANDAVEN");
    EXPECT_TRUE(setProdRefil("1", "100", "12", "000001", 1).isFailure());
}

TEST_P(TabLookups, ProdRefilFindsTheOrdinaryLiveItemsOfProductAndSeat)
{
    addSale("100", "5");
    exec("INSERT INTO ITCOMANDAVEN (CDFILIAL, NRVENDAREST, NRCOMANDA, NRPRODCOMVEN, CDPRODUTO, NRLUGARMESA, "
         "IDPRODREFIL, IDSTPRCOMVEN) VALUES "
         "('1', '100', '12', '000004', 'P1', '01', 'N', '3'), ('1', '100', '12', '000002', 'P1', '01', 'N', '1'), "
         "('1', '100', '12', '000003', 'P1', '01', 'S', '3'), ('1', '100', '12', '000005', 'P1', '01', 'N', '6'), "
         "('1', '100', '12', '000006', 'P1', '02', 'N', '3'), ('1', '100', '12', '000007', 'P2', '01', 'N', '3')");
    // Only P1 items on seat 01 with refill flag N and a status other than 6 come back, ordered by
    // item number: 000002 (status 1) and 000004. Left out are 000003 (a refill), 000005 (status
    // 6), 000006 (seat 02) and 000007 (product P2).
    const Variant found = getProdRefil("1", "100", "12", "P1", "01");
    ASSERT_PACKET(found);
    EXPECT_EQ(column(found, "NRPRODCOMVEN"), (QStringList{"000002", "000004"}));
    EXPECT_TRUE(getProdRefil("1", "100", "12", "P9", "01").packet().rows.isEmpty());
    breakTable("ITCOMANDAVEN");
    EXPECT_TRUE(getProdRefil("1", "100", "12", "P1", "01").isFailure());
}

// Instantiates every TEST_P above once for each database kind the macro lists.
VENDACONS_DATABASE_KINDS(TabLookups);

} // namespace
