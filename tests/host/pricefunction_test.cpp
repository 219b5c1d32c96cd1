/*
 * Tests the host's price quote for product, client, store 01 and consumer type at branch 0001,
 * with the clock fixed on Wednesday 6 March 2024 at 12:30. SetUp seeds one branch default table
 * 001, open from 1 January 2024, that prices product 0101 at 22.90. Each test then adds client,
 * store, table, price, weekday and consumer-type rows through exec, table and price before calling
 * quote. It checks the price, the day's price, the refusal code, or the names of the round trips a
 * hook records on each database kind. The table-driven tests call TearDown then SetUp before every
 * case, so each case starts from that same seed.
 */
#include <host/ground/hostdatabase.h>
#include <host/site/hostschema.h>
#include <host/site/pricefunction.h>
#include <host/site/saleservices.h>

#include <outside/pressreads.h>

#include <support/databasefixture.h>
#include <support/sessioncut.h>

#include <runtime/clientdataset.h>
#include <runtime/clock.h>

namespace {

// Wednesday 6 March 2024, 12:30.
const QDateTime Today(QDate(2024, 3, 6), QTime(12, 30));

// Every test is run once per database kind, and tests compare results against kind() where the
// reads differ.
class PriceFunctionTest : public DatabaseTest
{
public:
    // The cases below arrange rows through these.
    using DatabaseTest::exec;

protected:
    // The schema is registered and the host database reset before the base fixture sets up; the
    // seed rows are written only after it.
    void SetUp() override
    {
        HostSchema::registerTables();
        HostDatabase::reset();
        DatabaseTest::SetUp();
        // A skipped or fatally failed base setup leaves no base to write into, so seeding stops
        // here.
        if (IsSkipped() || HasFatalFailure())
            return;
        // A fixed clock makes every date window and the weekday (4, Wednesday) the same on every
        // run.
        Clock::setNow([] { return Today; });
        // Branch 0001 points at default table 001, the last level of the chain.
        exec("INSERT INTO PARAVEND (CDFILIAL, CDTABEPREC) VALUES ('0001', '001')");
        // An empty QVariant becomes a NULL end date, so table 001 never expires.
        table("001", "2024-01-01 00:00:00", {});
        // This is the baseline price every test can reach through the branch table: 22.90, not
        // variable.
        price("001", "0101", 22.90);
    }
    // The host database is reset before the base is torn down, mirroring SetUp, so a following
    // SetUp in the same test starts clean.
    void TearDown() override
    {
        HostDatabase::reset();
        DatabaseTest::TearDown();
    }

public:
    // An invalid to gives a NULL end, which is open-ended; a valid one is bound as text. For
    // example, an end of 2024-02-29 is before Today and makes the table out of date.
    void table(const QString &code, const QString &from, const QVariant &to)
    {
        exec("INSERT INTO TABEVEND (CDTABEPREC, NMTABEPREC, DTINIVIGTABE, DTFINVIGTABE) VALUES "
             "(:P_T, 'Tabela', :P_INI, :P_FIM)",
             {{"P_T", code}, {"P_INI", from},
              {"P_FIM", to.isValid() ? Variant(to.toString()) : Variant::null()}});
    }
    // An empty to gives a NULL end, which is open-ended. The start defaults to 1 January 2024 and
    // IDPRECVARIA to "N", so most callers pass only table, product and value.
    void price(const QString &table, const QString &product, double value, const QString &variable = "N",
               const QString &from = "2024-01-01 00:00:00", const QString &to = QString())
    {
        exec("INSERT INTO ITEMPRECO (CDTABEPREC, CDPRODUTO, DTINIVALPREC, DTFINVALPREC, VRPRECITEM, IDPRECVARIA) "
             "VALUES (:P_T, :P_P, :P_INI, :P_FIM, :P_V, :P_VAR)",
             {{"P_T", table}, {"P_P", product}, {"P_INI", from}, {"P_FIM", to.isEmpty() ? Variant::null() : Variant(to)},
              {"P_V", value}, {"P_VAR", variable}});
    }

    // Branch 0001 and store "01" are fixed. An empty type means no consumer type, so only rows for
    // every type ('T') apply.
    static PriceFunction::Quote quote(const QString &product, const QString &client = "000001",
                                      const QString &type = QString(), const QString &hora = "1230")
    {
        return PriceFunction::quote({"0001", client, product, "01", type, hora}, Today);
    }
};

TEST_P(PriceFunctionTest, PricesFromTheBranchTable)
{
    const PriceFunction::Quote q = quote("0101");
    ASSERT_TRUE(q.ok()) << q.refusal.toStdString();
    EXPECT_DOUBLE_EQ(q.vrPreco, 22.90);
    // With no weekday row, the day's price equals the price and the discount stays zero.
    EXPECT_DOUBLE_EQ(q.vrPrecoDia, 22.90);
    EXPECT_DOUBLE_EQ(q.vrDesconto, 0.0);
    EXPECT_EQ(q.idPrecVaria, "N");
}

TEST_P(PriceFunctionTest, RefusalCodes)
{
    // Each case lists its arrangement, its quote inputs and the refusal code it must return.
    struct Case
    {
        const char *name;
        std::function<void(PriceFunctionTest &)> arrange;
        QString product;
        QString client;
        QString type;
        QString hora;
        QString expected;
    };
    const QList<Case> cases{
        {"product without price", [](PriceFunctionTest &) {}, "9999", "000001", "", "1230", "PRECNCAD"},
        {"zero price", [](PriceFunctionTest &t) { t.price("001", "0102", 0.0); }, "0102", "000001", "", "1230", "PRECZERO"},
        {"price expired yesterday",
         [](PriceFunctionTest &t) { t.price("001", "0103", 5.0, "N", "2024-01-01 00:00:00", "2024-03-05 00:00:00"); },
         "0103", "000001", "", "1230", "PRECNCAD"},
        {"price from tomorrow",
         [](PriceFunctionTest &t) { t.price("001", "0104", 5.0, "N", "2024-03-07 00:00:00"); }, "0104", "000001", "",
         "1230", "PRECNCAD"},
        {"default table out of date",
         [](PriceFunctionTest &t) { t.exec("UPDATE TABEVEND SET DTFINVIGTABE = '2024-02-29 00:00:00'"); }, "0101",
         "000001", "", "1230", "DTPAR"},
        {"default table not registered",
         [](PriceFunctionTest &t) { t.exec("DELETE FROM TABEVEND"); }, "0101", "000001", "", "1230", "TABENCAD"},
        {"no table at all", [](PriceFunctionTest &t) { t.exec("DELETE FROM PARAVEND"); }, "0101", "000001", "", "1230",
         "TABENCAD"},
        {"client table out of date",
         [](PriceFunctionTest &t) {
             // Client 000002 points at table 002 rather than at the branch default.
             t.exec("INSERT INTO CLIENTE (CDCLIENTE, CDTABEPREC) VALUES ('000002', '002')");
             // Table 002 ended on 31 December 2023, before Today, so DTCLI is returned even though
             // table 001 still prices 0101.
             t.table("002", "2023-01-01 00:00:00", "2023-12-31 00:00:00");
         },
         "0101", "000002", "", "1230", "DTCLI"},
        {"store table out of date",
         [](PriceFunctionTest &t) {
             // Store 01 of branch 0001 gets table 003.
             t.exec("INSERT INTO LOJA (CDFILIAL, CDLOJA, CDTABEPREC) VALUES ('0001', '01', '003')");
             // Table 003 starts on 1 April 2024, after Today, so DTLOJ is returned.
             t.table("003", "2024-04-01 00:00:00", {});
         },
         "0101", "000001", "", "1230", "DTLOJ"},
        {"blocked for the consumer type",
         [](PriceFunctionTest &t) {
             // IDBLOQPROD 'S' blocks 0101 only for consumer type 01, which is why this case passes
             // type "01".
             t.exec("INSERT INTO TIPOSALDOPROD (CDFILIAL, CDTIPOCONS, CDPRODUTO, IDBLOQPROD) VALUES ('0001', '01', '0101', 'S')");
         },
         "0101", "000001", "01", "1230", "BLOQUEADO"},
        {"outside the consumer type's hours",
         [](PriceFunctionTest &t) {
             // The window 0600–1000 does not hold hora 1230, so the product is refused as FORAHORA
             // although it is not blocked.
             t.exec("INSERT INTO TIPOSALDOPROD (CDFILIAL, CDTIPOCONS, CDPRODUTO, HRINICIAL, HRFINAL, IDBLOQPROD) "
                    "VALUES ('0001', '01', '0101', '0600', '1000', 'N')");
         },
         "0101", "000001", "01", "1230", "FORAHORA"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Resetting to the seed keeps rows from earlier cases out of this one; without it, for
        // example, the deleted PARAVEND would stay deleted.
        TearDown();
        SetUp();
        c.arrange(*this);
        // Only the refusal is compared; an accepted quote has an empty refusal, which would fail
        // against every expected code.
        EXPECT_EQ(quote(c.product, c.client, c.type, c.hora).refusal, c.expected);
    }
}

TEST_P(PriceFunctionTest, ClientTableWinsAndFallsBackToTheDefault)
{
    exec("INSERT INTO CLIENTE (CDCLIENTE, CDTABEPREC) VALUES ('000002', '002')");
    table("002", "2024-01-01 00:00:00", {});
    price("002", "0101", 20.61);
    price("001", "0201", 6.50);
    EXPECT_DOUBLE_EQ(quote("0101", "000002").vrPreco, 20.61);
    // Product 0201 is priced only in the branch's table 001, so the client's table 002 falls back
    // to the default.
    EXPECT_DOUBLE_EQ(quote("0201", "000002").vrPreco, 6.50); // not in the client's table
    EXPECT_DOUBLE_EQ(quote("0101", "000001").vrPreco, 22.90);
}

// Each level of the chain present or absent, in the order the chain asks them: the client's
// table, the store's, the branch's; each table's dates before its price; the consumer type's
// rule before any table; the weekday price of the consumer type before the one for every type.
TEST_P(PriceFunctionTest, TheFirstLevelThatPricesAnswersInTheChainsOrder)
{
    struct Case
    {
        const char *name;
        std::function<void(PriceFunctionTest &)> arrange;
        QString client;
        QString type;
        QString expected; // the price and the day's price, or the refusal
    };
    // An empty to leaves the client's table 002 open-ended; a date passed here closes it.
    const auto clientTable = [](PriceFunctionTest &t, const QString &to = QString()) {
        t.exec("INSERT INTO CLIENTE (CDCLIENTE, CDTABEPREC) VALUES ('000002', '002')");
        t.table("002", "2024-01-01 00:00:00", to.isEmpty() ? QVariant() : QVariant(to));
    };
    const auto storeTable = [](PriceFunctionTest &t, const QString &to = QString()) {
        t.exec("INSERT INTO LOJA (CDFILIAL, CDLOJA, CDTABEPREC) VALUES ('0001', '01', '003')");
        t.table("003", "2024-01-01 00:00:00", to.isEmpty() ? QVariant() : QVariant(to));
    };
    // Each call adds a weekday-4 (today) day price for 0101 that takes off a fixed value ('V',
    // 'D'). Type "T" applies to every consumer type.
    const auto dayPrice = [](PriceFunctionTest &t, const QString &type, double off) {
        t.exec("INSERT INTO ITEMPRECODIA (CDFILIAL, CDPRODUTO, NRDIASEMANPR, CDTIPOCONSPD, DTINIVALPREC, IDPERCVALOR, "
               "IDACREDESC, VRDESCACREDIA) VALUES ('0001', '0101', '4', :P_T, '2024-01-01 00:00:00', 'V', 'D', :P_V)",
               {{"P_T", type}, {"P_V", off}});
    };
    const QList<Case> cases{
        {"branch table alone", [](PriceFunctionTest &) {}, "000002", "", "22.90/22.90"},
        {"client table first",
         [&](PriceFunctionTest &t) {
             // Both the client and store tables price 0101, and the client's 20.61 must win.
             clientTable(t);
             t.price("002", "0101", 20.61);
             storeTable(t);
             t.price("003", "0101", 21.00);
         },
         "000002", "", "20.61/20.61"},
        {"store table before the branch's",
         [&](PriceFunctionTest &t) {
             storeTable(t);
             t.price("003", "0101", 21.00);
         },
         "000002", "", "21.00/21.00"},
        {"client table without the product falls to the store's",
         [&](PriceFunctionTest &t) {
             clientTable(t);
             // Table 002 prices only 0999, so 0101 must come from the store's 21.00.
             t.price("002", "0999", 1.00);
             storeTable(t);
             t.price("003", "0101", 21.00);
         },
         "000002", "", "21.00/21.00"},
        {"store table without the product falls to the branch's",
         [&](PriceFunctionTest &t) { storeTable(t); }, "000002", "", "22.90/22.90"},
        {"another client's table is not asked",
         [&](PriceFunctionTest &t) {
             clientTable(t);
             t.price("002", "0101", 20.61);
         },
         "000001", "", "22.90/22.90"},
        {"client table out of date refuses before the store's prices",
         [&](PriceFunctionTest &t) {
             // The client's table is dated out before the store's price is ever read, so DTCLI is
             // returned.
             clientTable(t, "2023-12-31 00:00:00");
             storeTable(t);
             t.price("003", "0101", 21.00);
         },
         "000002", "", "DTCLI"},
        {"store table out of date is never reached when the client's prices",
         [&](PriceFunctionTest &t) {
             clientTable(t);
             t.price("002", "0101", 20.61);
             // The store's table is out of date, but the client's table answers first, so its
             // dates are never checked.
             storeTable(t, "2023-12-31 00:00:00");
         },
         "000002", "", "20.61/20.61"},
        {"store table out of date refuses before the branch's prices",
         [&](PriceFunctionTest &t) { storeTable(t, "2023-12-31 00:00:00"); }, "000002", "", "DTLOJ"},
        {"client table not registered",
         [](PriceFunctionTest &t) { t.exec("INSERT INTO CLIENTE (CDCLIENTE, CDTABEPREC) VALUES ('000002', '009')"); },
         "000002", "", "TABENCAD"},
        {"price of a table out of its own dates is no price",
         [&](PriceFunctionTest &t) {
             clientTable(t);
             // This price row ended on 1 March 2024, before Today, so table 002 has no price and
             // the chain falls to the branch's 22.90.
             t.price("002", "0101", 20.61, "N", "2024-01-01 00:00:00", "2024-03-01 00:00:00");
         },
         "000002", "", "22.90/22.90"},
        {"the latest start wins within a table",
         [](PriceFunctionTest &t) { t.price("001", "0101", 23.50, "N", "2024-03-01 00:00:00"); }, "000002", "",
         "23.50/23.50"},
        {"consumer type's rule before the tables",
         [&](PriceFunctionTest &t) {
             // The client's table is out of date, but the block for type 01 is checked before any
             // table, so BLOQUEADO is returned, not DTCLI.
             clientTable(t, "2023-12-31 00:00:00");
             t.exec("INSERT INTO TIPOSALDOPROD (CDFILIAL, CDTIPOCONS, CDPRODUTO, IDBLOQPROD) VALUES ('0001', '01', '0101', 'S')");
         },
         "000002", "01", "BLOQUEADO"},
        {"another consumer type's rule does not apply",
         [](PriceFunctionTest &t) {
             // The rule is for type 02, so a quote for type 01 ignores it.
             t.exec("INSERT INTO TIPOSALDOPROD (CDFILIAL, CDTIPOCONS, CDPRODUTO, IDBLOQPROD) VALUES ('0001', '02', '0101', 'S')");
         },
         "000002", "01", "22.90/22.90"},
        {"weekday price of the consumer type before the one for every type",
         [&](PriceFunctionTest &t) {
             // Type 01's own row (1.00 off) must be preferred over the every-type row (2.00 off):
             // 22.90 − 1.00 = 21.90.
             dayPrice(t, "T", 2.00);
             dayPrice(t, "01", 1.00);
         },
         "000002", "01", "22.90/21.90"},
        {"weekday price for every type without a consumer type",
         [&](PriceFunctionTest &t) {
             // With no consumer type only the "T" row applies: 22.90 − 2.00 = 20.90.
             dayPrice(t, "T", 2.00);
             dayPrice(t, "01", 1.00);
         },
         "000002", "", "22.90/20.90"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        c.arrange(*this);
        // Product 0101 is always quoted, so each case differs only in the rows it arranges.
        const PriceFunction::Quote q = quote("0101", c.client, c.type);
        // Two decimals make the result comparable as text, for example 22.9 becomes "22.90/22.90";
        // a refusal is compared by its code.
        const QString answer = q.ok() ? QString::number(q.vrPreco, 'f', 2) + "/" + QString::number(q.vrPrecoDia, 'f', 2)
                                      : q.refusal;
        EXPECT_EQ(answer.toStdString(), c.expected.toStdString());
    }
}

// The press that prices an item asks its fiscal codes next: on a base across the network they
// come with the price and are kept for the press, as their own read answers them; on the
// till's own SQLite base they are read on their own, once a press. A later press reads them
// anew.
TEST_P(PriceFunctionTest, ThePricedProductsFiscalCodesAreReadOnceAPress)
{
    // The product carries the classification 21069090 and the second code 0300100 that the
    // fiscal-code read returns.
    exec("INSERT INTO PRODUTO (CDPRODUTO, NMPRODUTO, CDCLASFISC, CDCEST) VALUES ('0101', 'Suco', '21069090', '0300100')");
    // Read outside any press scope, this answer gives the reference values the kept answers are
    // checked against.
    const FiscalCodeAnswer alone = SaleServices::getProdCodCestNcm({"0101"});
    EXPECT_EQ(alone.classification.toStdString(), "21069090");
    EXPECT_EQ(alone.secondCode.toStdString(), "0300100");
    QStringList sent;
    {
        const PressReads::Scope press;
        // The quote has to run inside the press scope so that its fiscal codes can be kept for
        // that press.
        ASSERT_TRUE(quote("0101").ok());
        // The hook is set only after the quote, so it counts just the round trips of the two
        // fiscal-code reads.
        Qub_movrela::setRoundTripHook([&sent](const QString &name) { sent.append(name); });
        const FiscalCodeAnswer kept = SaleServices::getProdCodCestNcm({"0101"});
        const FiscalCodeAnswer again = SaleServices::getProdCodCestNcm({"0101"});
        Qub_movrela::setRoundTripHook({});
        EXPECT_EQ(kept.classification, alone.classification);
        EXPECT_EQ(kept.secondCode, alone.secondCode);
        EXPECT_TRUE(kept.failure.isEmpty());
        EXPECT_EQ(again.secondCode, alone.secondCode);
        // PostgreSQL needs no round trip because the codes came with the price. SQLite makes one
        // hostCodFiscal read that serves both calls.
        const QStringList expected = kind() == DatabaseKind::PostgreSql ? QStringList{} : QStringList{"hostCodFiscal"};
        EXPECT_EQ(sent, expected) << sent.join(' ').toStdString();
        // The change happens while the first press still holds its kept codes; the read in the
        // next press must see 0300200.
        exec("UPDATE PRODUTO SET CDCEST = '0300200'");
    }
    const PressReads::Scope next;
    EXPECT_EQ(SaleServices::getProdCodCestNcm({"0101"}).secondCode.toStdString(), "0300200");
}

// A quote reads a base across the network in one round trip; the till's own SQLite base, where
// a round trip costs nothing, level by level and only as far as the chain goes, which costs it
// less than the statement that joins every level.
TEST_P(PriceFunctionTest, OnlyABaseAcrossTheNetworkIsReadAtOnceForAQuote)
{
    // This first quote opens the session and prepares its statements, so the counted quote records
    // only its reads.
    ASSERT_TRUE(quote("0101").ok()); // the session open and its statements prepared
    QStringList sent;
    Qub_movrela::setRoundTripHook([&sent](const QString &name) { sent.append(name); });
    const PriceFunction::Quote q = quote("0101");
    Qub_movrela::setRoundTripHook({});
    ASSERT_TRUE(q.ok()) << q.refusal.toStdString();
    EXPECT_DOUBLE_EQ(q.vrPreco, 22.90);
    // PostgreSQL answers in one joined read. SQLite reads six levels, one table and one item read,
    // because table 001 prices at once.
    const QStringList expected = kind() == DatabaseKind::PostgreSql
                                     ? QStringList{"hostPreco"}
                                     : QStringList{"hostPrecoCliente", "hostPrecoLoja", "hostPrecoFilial", "hostPrecoTabela",
                                                   "hostPrecoItem", "hostPrecoDia"};
    EXPECT_EQ(sent, expected) << sent.join(' ').toStdString();
}

TEST_P(PriceFunctionTest, ASQLiteTillReadsTheTableAndPriceLevelsForEachTableTheChainReaches)
{
    // The client's table does not price the product: the chain goes on to the branch's.
    exec("INSERT INTO CLIENTE (CDCLIENTE, CDTABEPREC) VALUES ('000002', '002')");
    // Table 002 is open but has no price for 0101.
    table("002", "2024-01-01 00:00:00", {});
    ASSERT_TRUE(quote("0101", "000002").ok()); // the session open and its statements prepared
    QStringList sent;
    Qub_movrela::setRoundTripHook([&sent](const QString &name) { sent.append(name); });
    const PriceFunction::Quote q = quote("0101", "000002");
    Qub_movrela::setRoundTripHook({});
    ASSERT_TRUE(q.ok()) << q.refusal.toStdString();
    EXPECT_DOUBLE_EQ(q.vrPreco, 22.90);
    // SQLite reads table and item twice, first for the client's 002 and then for the branch's 001,
    // before the day price.
    const QStringList expected =
        kind() == DatabaseKind::PostgreSql
            ? QStringList{"hostPreco"}
            : QStringList{"hostPrecoCliente", "hostPrecoLoja", "hostPrecoFilial", "hostPrecoTabela", "hostPrecoItem",
                          "hostPrecoTabela", "hostPrecoItem", "hostPrecoDia"};
    EXPECT_EQ(sent, expected) << sent.join(' ').toStdString();
}

TEST_P(PriceFunctionTest, TypedPriceProductMayCostZero)
{
    // A zero price is accepted when IDPRECVARIA is "S", unlike the PRECZERO case, where it is "N".
    price("001", "0105", 0.0, "S");
    const PriceFunction::Quote q = quote("0105");
    ASSERT_TRUE(q.ok()) << q.refusal.toStdString();
    EXPECT_EQ(q.idPrecVaria, "S");
}

TEST_P(PriceFunctionTest, WeekdayDiscountAndSurcharge)
{
    // 6 March 2024 is a Wednesday: weekday 4.
    exec("INSERT INTO ITEMPRECODIA (CDFILIAL, CDPRODUTO, NRDIASEMANPR, CDTIPOCONSPD, DTINIVALPREC, IDPERCVALOR, "
         "IDACREDESC, VRDESCACREDIA) VALUES ('0001', '0101', '4', 'T', '2024-01-01 00:00:00', 'P', 'D', 10)");
    // A value surcharge ('V', 'A') of 1.5 on 9.90 gives 11.40.
    price("001", "0201", 9.90);
    exec("INSERT INTO ITEMPRECODIA (CDFILIAL, CDPRODUTO, NRDIASEMANPR, CDTIPOCONSPD, DTINIVALPREC, IDPERCVALOR, "
         "IDACREDESC, VRDESCACREDIA) VALUES ('0001', '0201', '4', 'T', '2024-01-01 00:00:00', 'V', 'A', 1.5)");
    // The 0301 row is for weekday 5, so today's quote ignores it.
    price("001", "0301", 7.00);
    exec("INSERT INTO ITEMPRECODIA (CDFILIAL, CDPRODUTO, NRDIASEMANPR, CDTIPOCONSPD, DTINIVALPREC, IDPERCVALOR, "
         "IDACREDESC, VRDESCACREDIA) VALUES ('0001', '0301', '5', 'T', '2024-01-01 00:00:00', 'V', 'D', 1)");

    const PriceFunction::Quote discount = quote("0101");
    // 10% of 22.90 is 2.29, so the day's price is 22.90 − 2.29 = 20.61.
    EXPECT_DOUBLE_EQ(discount.vrDesconto, 2.29); // 10% of 22,90, cut to cents
    EXPECT_DOUBLE_EQ(discount.vrPrecoDia, 20.61);
    EXPECT_EQ(discount.idPercValor, "P");
    EXPECT_EQ(discount.idAcreDesc, "D");
    const PriceFunction::Quote surcharge = quote("0201");
    EXPECT_DOUBLE_EQ(surcharge.vrAcrescimo, 1.5);
    EXPECT_DOUBLE_EQ(surcharge.vrPrecoDia, 11.40);
    const PriceFunction::Quote otherDay = quote("0301");
    EXPECT_DOUBLE_EQ(otherDay.vrDesconto, 0.0); // Thursday's row
    EXPECT_DOUBLE_EQ(otherDay.vrPrecoDia, 7.00);
}

TEST_P(PriceFunctionTest, HostRoutineFillsThePriceRowOrRefusesWithTheCode)
{
    ClientDataSet cdsRetornaPreco("cdsRetornaPreco");
    PriceRequest request;
    request.cdFilial = "0001";
    request.cdClienteVenda = "000001";
    request.cdProduto = "0101";
    request.cdLoja = "01";
    request.hora = "1230";
    // An accepted answer writes exactly one row into the dataset it is given.
    const PriceAnswer ok = PriceFunction::ChamaFuncaoGetRetornaPreco(request, cdsRetornaPreco);
    ASSERT_TRUE(ok.ok);
    EXPECT_FALSE(ok.result.isFailure());
    ASSERT_EQ(cdsRetornaPreco.RecordCount(), 1);
    EXPECT_DOUBLE_EQ(cdsRetornaPreco.FieldByName("VRPRECO").AsFloat(), 22.90);
    EXPECT_EQ(cdsRetornaPreco.FieldByName("IDPRECVARIA").AsString(), "N");

    // The same dataset is reused, so the refusal must also leave it empty (RecordCount 0), not
    // holding the row for 0101.
    request.cdProduto = "9999";
    const PriceAnswer refused = PriceFunction::ChamaFuncaoGetRetornaPreco(request, cdsRetornaPreco);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.refusal, "PRECNCAD");
    // The refusal code is given both in the answer and as the failure text of its result.
    EXPECT_EQ(refused.result.failureText(), "PRECNCAD");
    EXPECT_EQ(cdsRetornaPreco.RecordCount(), 0);

    PriceTextRequest text{"0001", "000001", "0101", "01", "", "B"};
    // The text routine formats the price with a decimal comma and returns the bare refusal code
    // when it refuses.
    EXPECT_EQ(PriceFunction::ChamaFuncaoRetornaPreco(text).text, "22,90");
    text.cdProduto = "9999";
    EXPECT_EQ(PriceFunction::ChamaFuncaoRetornaPreco(text).text, "PRECNCAD");
}

// The server ends the host's session while it reads the client's table (twice: the read and
// its one more try), then answers the other reads of the quote: the refusal is the session that
// ended, by its kind, not a plain database text because the reads after it went through.
TEST_P(PriceFunctionTest, ASessionEndedDuringAQuoteIsAnsweredByItsKind)
{
    if (kind() != DatabaseKind::PostgreSql)
        GTEST_SKIP() << "only a server ends a session";
    PriceRequest request;
    request.cdFilial = "0001";
    request.cdClienteVenda = "000001";
    request.cdProduto = "0101";
    request.cdLoja = "01";
    request.hora = "1230";
    PriceTextRequest text{"0001", "000001", "0101", "01", "", "B"};
    // Another session holds this lock, so the quote's read of CLIENTE waits until that session is
    // ended.
    const QString holdClients = "LOCK TABLE CLIENTE IN ACCESS EXCLUSIVE MODE";
    ClientDataSet warm("warm");
    // Opening the session first means the cut below ends a session that is already running.
    ASSERT_TRUE(PriceFunction::ChamaFuncaoGetRetornaPreco(request, warm).ok); // the session is open

    ClientDataSet cdsRetornaPreco("cdsRetornaPreco");
    PriceAnswer answer;
    // The count of 2 covers the read and its one more try. An empty returned text means the cut
    // happened as arranged.
    QString cut = SessionCut::endWhoWaits(base().connectionString(), holdClients, 2, [&] {
        answer = PriceFunction::ChamaFuncaoGetRetornaPreco(request, cdsRetornaPreco);
    });
    ASSERT_TRUE(cut.isEmpty()) << cut.toStdString();
    EXPECT_FALSE(answer.ok);
    // The failure must be classed by its kind, SessionEnded, even though the quote's later reads
    // went through.
    EXPECT_EQ(answer.result.failureKind(), FailureKind::SessionEnded) << answer.result.failureText().toStdString();

    PriceTextAnswer textAnswer;
    // The text routine must report the same kind through its own failure fields.
    cut = SessionCut::endWhoWaits(base().connectionString(), holdClients, 2,
                                  [&] { textAnswer = PriceFunction::ChamaFuncaoRetornaPreco(text); });
    ASSERT_TRUE(cut.isEmpty()) << cut.toStdString();
    EXPECT_FALSE(textAnswer.failure.isEmpty());
    EXPECT_EQ(textAnswer.failureKind, FailureKind::SessionEnded) << textAnswer.failure.toStdString();
}

// Instantiates every test above once for each database kind.
VENDACONS_DATABASE_KINDS(PriceFunctionTest);

} // namespace
