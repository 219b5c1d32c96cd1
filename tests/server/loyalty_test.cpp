/*
 * Exercises the loyalty services of Srv_Kal51000 against a real database, once for each database
 * kind that VENDACONS_DATABASE_KINDS lists. Each test fills the campaign, benefit and sale tables
 * through the Loyalty fixture's helpers, calls the services, and checks both the answers and the
 * rows left behind. The clock is pinned, so every validity window is measured from the same moment
 * as the helpers' `now.addDays` offsets. Most tests end by renaming a table away so the next call
 * fails, then renaming it back. This checks the failure answer, that nothing was half-written, and
 * that no transaction was left open. SaleBinding adds a saved sale for the tests that bind
 * reservations to it.
 */
#include <support/databasefixture.h>

#include <server/srv_loyalty.h>
#include <server/trdmvendacons.h>

#include <runtime/clock.h>
#include <runtime/datapacket.h>

namespace {

using namespace Srv_Kal51000;

// 10 April 2026 is a Friday: the sixth day counting from Sunday.
const QDateTime now(QDate(2026, 4, 10), QTime(15, 30));

// Fixture whose helpers write through the same database session as the services, with customer CLI
// and consumer CONS on branch 1 wherever an argument is fixed.
class Loyalty : public DatabaseTest
{
protected:
    void SetUp() override
    {
        // When the base fixture skips or fails, the clock is left alone and the test body does not
        // run its setup.
        DatabaseTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Every service call and every `now.addDays` offset in the helpers then share one instant,
        // so "today" means the same day to both.
        Clock::setNow([] { return now; });
    }

    // Takes the first column of each row as text, in the order the query returns them. A query
    // with no rows gives an empty list.
    QStringList column(const QString &sql)
    {
        QStringList out;
        for (const auto &row : rows(sql))
            out.append(row.first().toString());
        return out;
    }
    // Writes a CAMPANHA row with the given status, valid from `now + fromDays` to `now + toDays`,
    // and links it to one branch in FILICAMPANHA. By default the campaign is in branch 1 and open
    // ten days on either side of now. For example, campaign("OLD", "S", "1", -20, -1) ended the
    // day before now.
    void campaign(const char *code, const char *status, const char *branch = "1", int fromDays = -10, int toDays = 10)
    {
        exec("INSERT INTO CAMPANHA (CDCAMPANHA, IDCAMPANHA, DTINIVIGCAMP, DTFIMVIGCAMP) VALUES (:C, :S, :I, :F)",
             {{"C", code}, {"S", status}, {"I", now.addDays(fromDays)}, {"F", now.addDays(toDays)}});
        exec("INSERT INTO FILICAMPANHA (CDCAMPANHA, CDFILIAL) VALUES (:C, :F)", {{"C", code}, {"F", branch}});
    }
    // Grants CLI/CONS a benefit of the given campaign with `uses` uses, valid from `now +
    // fromDays` to `now + toDays` (a day either side by default). An empty Variant is the success
    // answer. Because ASSERT_EQ sits in a void helper, a failed grant returns only from the
    // helper, not from the test.
    void grant(const char *campaign, const char *benefit, int uses, int fromDays = -1, int toDays = 1)
    {
        ASSERT_EQ(setMovFidelidade("", campaign, "1", benefit, "CLI", "CONS", "V", now.addDays(fromDays),
                                   now.addDays(toDays), 2.5, uses),
                  Variant());
    }
    // Reads QTDEBENEFICIO, the uses left, of one benefit number. It takes the first row unchecked,
    // so the benefit must have been granted first.
    int usesLeft(const char *benefit)
    {
        return rows("SELECT QTDEBENEFICIO FROM MOVBENEFICIOCTR WHERE NRSEQBENEFICIO = :B", {{"B", benefit}})
            .first().first().toInt();
    }
    // Reserves one use on branch 1, till 002, for CLI/CONS, tagged with the receipt order of the
    // line it is for. The tests that need till 003 spell the call out in full.
    Variant reserve(const char *campaign, const char *benefit, const char *receiptOrder)
    {
        return setMovBeneficio("1", "002", campaign, "1", benefit, "CLI", "CONS", "", "", "", "", receiptOrder);
    }
};

// The loyalty campaigns of several products read at once answer, for each product, exactly the
// rows of its own read, in the same order: campaigns of other kinds and of other branches stay
// out, a product in two campaigns keeps both, a product in none has none, and a code that holds
// the characters of the list's own writing is still one product.
TEST_P(Loyalty, TheCampaignsOfSeveralProductsInOneReadAreEachProductsOwn)
{
    // Campaigns C2 and C1 have status C, S1 has status S, and O1 belongs to branch 2 only; just
    // the first two may appear in branch 1's answer.
    campaign("C2", "C");
    campaign("C1", "C");
    campaign("S1", "S");
    campaign("O1", "C", "2");
    // Product x is in C1 but is never asked for, so none of its rows may leak into the answer for
    // the code x","y, which contains quote-comma-quote characters.
    exec("INSERT INTO PRODCAMPANHA (CDCAMPANHA, NRSEQPRODCAMP, CDPRODUTO) VALUES ('C2', '2', 'A'), ('C1', '7', 'A'), "
         "('C1', '3', 'B'), ('S1', '1', 'B'), ('O1', '1', 'C'), ('C1', '4', 'x\",\"y'), ('C1', '5', 'x')");
    const QStringList products{"A", "B", "C", "D", "x\",\"y"};
    // One read for all five products. Its rows are then split by product and compared with five
    // single reads.
    const Variant all = getProdPromoFidelidadeLista("1", products);
    ASSERT_TRUE(all.isPacket()) << describe(all).toStdString();
    for (const QString &product : products) {
        SCOPED_TRACE(product.toStdString());
        // Keeps the combined answer's field list and only the rows whose first column is this
        // product. The equality below therefore demands the same fields, the same rows and the
        // same order as the single read.
        DataPacket own{all.packet().fields, {}};
        for (const QList<Variant> &row : all.packet().rows) {
            if (row.first().toString() == product)
                own.rows.append(row);
        }
        EXPECT_EQ(own, getProdPromoFidelidade("1", product).packet());
    }
    // Four rows in all: A twice (C2 and C1), B once (C1, since S1 is excluded), x","y once, and
    // none for C or D.
    EXPECT_EQ(all.packet().rows.size(), 4);
    // With CAMPANHA renamed away, the query cannot run and the read must answer a failure rather
    // than an empty packet.
    exec("ALTER TABLE CAMPANHA RENAME TO GONE");
    EXPECT_TRUE(getProdPromoFidelidadeLista("1", products).isFailure());
    exec("ALTER TABLE GONE RENAME TO CAMPANHA");
}

TEST_P(Loyalty, CampaignProductsAndTheirBenefitsOfTheBranch)
{
    campaign("C1", "C");
    // Both campaigns hold product A, but only C1's status C makes it count as a loyalty campaign.
    campaign("C2", "S");
    exec("INSERT INTO PRODCAMPANHA (CDCAMPANHA, NRSEQPRODCAMP, CDPRODUTO) VALUES ('C1', '1', 'A'), ('C2', '1', 'A')");
    exec("INSERT INTO BENEFICIOCAMP (CDCAMPANHA, NRSEQPRODCAMP, NRSEQBENEFICIO, IDTPBENEFICIO, QTBENEFICIOCAMP, "
         "VRBENEFICIO) VALUES ('C1', '1', '1', 'D', 3, 1.5)");
    const Variant products = getProdPromoFidelidade("1", "A");
    ASSERT_TRUE(products.isPacket()) << describe(products).toStdString();
    ASSERT_EQ(products.packet().rows.size(), 1); // only the loyalty campaign
    EXPECT_EQ(products.packet().value(0, "NRSEQPRODCAMP"), Variant("1"));
    // getCamposPromoFidelidade must give exactly the same packet as getProdPromoFidelidade for the
    // same branch and product.
    EXPECT_EQ(getCamposPromoFidelidade("1", "A"), products);
    // Branch 2 has no FILICAMPANHA link, so it sees no campaign at all.
    EXPECT_TRUE(getProdPromoFidelidade("2", "A").packet().isEmpty());
    const Variant benefits = getMovFidelidade("1", "1", "A");
    ASSERT_EQ(benefits.packet().rows.size(), 1);
    EXPECT_EQ(benefits.packet().value(0, "QTBENEFICIOCAMP"), Variant(3));
    // The benefit row carries the campaign's start date, which is ten days before now under the
    // helper's defaults.
    EXPECT_EQ(benefits.packet().value(0, "DTINIVIGCAMP"), Variant(now.addDays(-10)));
    EXPECT_TRUE(getMovFidelidade("1", "1", "B").packet().isEmpty());
    exec("ALTER TABLE CAMPANHA RENAME TO GONE");
    EXPECT_TRUE(getProdPromoFidelidade("1", "A").isFailure());
    EXPECT_TRUE(getMovFidelidade("1", "1", "A").isFailure());
    exec("ALTER TABLE GONE RENAME TO CAMPANHA");
}

TEST_P(Loyalty, BenefitChecksAnswerTheirBooleansAndFalseOnFailure)
{
    // With no MOVBENEFICIOCTR row at all this check answers true. Once benefits exist it answers
    // false, even when one of them is used up.
    EXPECT_TRUE(getCadBeneficio("CLI", "CONS")); // no benefit at all
    grant("C1", "1", 0);
    grant("C1", "2", 2);
    EXPECT_FALSE(getCadBeneficio("CLI", "CONS"));
    // Product A has benefits 1 and 2 of the campaign's product 1. Product B has only benefit 1,
    // which was granted with zero uses.
    exec("INSERT INTO PRODBENECAMP (CDCAMPANHA, NRSEQPRODCAMP, NRSEQBENECAMP, CDPRODUTO) "
         "VALUES ('C1', '1', '1', 'A'), ('C1', '1', '2', 'A'), ('C1', '1', '1', 'B')");
    EXPECT_TRUE(getMovBeneFidelidade("CLI", "CONS", "A"));  // the benefit with uses left comes first
    EXPECT_FALSE(getMovBeneFidelidade("CLI", "CONS", "B")); // its only benefit is used up
    EXPECT_FALSE(getMovBeneFidelidade("CLI", "CONS", "Z"));
    // True only because the exact row (C1, 1, 2, A) exists. B is linked to benefit 1 alone.
    EXPECT_TRUE(getValProdBeneficio("C1", "1", "2", "A"));
    EXPECT_FALSE(getValProdBeneficio("C1", "1", "2", "B"));
    exec("ALTER TABLE MOVBENEFICIOCTR RENAME TO GONE");
    exec("ALTER TABLE PRODBENECAMP RENAME TO GONE2");
    // Consumer OUTRO has no benefits, so it would normally answer true. Here the false can only
    // come from the missing table, which shows that a failed check answers false.
    EXPECT_FALSE(getCadBeneficio("CLI", "OUTRO"));
    EXPECT_FALSE(getMovBeneFidelidade("CLI", "CONS", "A"));
    EXPECT_FALSE(getValProdBeneficio("C1", "1", "2", "A"));
    // The writing service, unlike the boolean checks, reports the missing table as a failure.
    EXPECT_TRUE(setMovFidelidade("", "C9", "1", "1", "CLI", "CONS", "V", now, now, 1, 1).isFailure());
    exec("ALTER TABLE GONE RENAME TO MOVBENEFICIOCTR");
    exec("ALTER TABLE GONE2 RENAME TO PRODBENECAMP");
}

TEST_P(Loyalty, TheListHoldsTheBenefitsUsableToday)
{
    // The CONSUMIDOR row supplies the CDIDCONSUMID that the list joins onto each benefit.
    exec("INSERT INTO CONSUMIDOR (CDCLIENTE, CDCONSUMIDOR, CDIDCONSUMID) VALUES ('CLI', 'CONS', '0000123')");
    // A window from now to now still counts as today, whatever the time of day.
    grant("C1", "1", 2, 0, 0); // valid today only
    grant("C1", "2", 0);       // used up
    grant("C1", "3", 1, -5, -1); // expired yesterday
    grant("C1", "4", 1, 1, 5);   // starts tomorrow
    const Variant list = getListaBeneficio("CLI", "CONS");
    ASSERT_TRUE(list.isPacket()) << describe(list).toStdString();
    ASSERT_EQ(list.packet().rows.size(), 1);
    EXPECT_EQ(list.packet().value(0, "NRSEQBENEFICIO"), Variant("1"));
    EXPECT_EQ(list.packet().value(0, "CDIDCONSUMID"), Variant("0000123"));
    // An unknown consumer gets an empty packet, not a failure.
    EXPECT_TRUE(getListaBeneficio("CLI", "OUTRO").packet().isEmpty());
}

TEST_P(Loyalty, AReservationTakesOneUseAndRecordsItForTheOpenSale)
{
    grant("C1", "1", 2);
    // The reservation is for the line of receipt order 003 at till 002.
    ASSERT_EQ(reserve("C1", "1", "003"), Variant());
    // Two uses were granted and one was reserved, leaving one.
    EXPECT_EQ(usesLeft("1"), 1);
    const auto use = rows("SELECT NRSEQBENECONS, NRSEQVENDA, NRSEQUITVEND, IDIMPTMOV, CDFILIAL, CDCAIXA, DTUTBENECONS "
                          "FROM MOVBENEFICIOCONS");
    ASSERT_EQ(use.size(), 1);
    EXPECT_EQ(use[0][0].toString(), "1");
    // The use stays on sale number 9999999 until setVendaBeneficioBalcao binds it to a saved sale,
    // as the SaleBinding tests show.
    EXPECT_EQ(use[0][1].toString(), "9999999");
    // The receipt order passed to the reservation is what ends up in NRSEQUITVEND.
    EXPECT_EQ(use[0][2].toString(), "003");
    EXPECT_EQ(use[0][3].toString(), "I");
    EXPECT_EQ(use[0][6].toDateTime(), now);
    // The number draw for branch 1 now answers 2, because the reservation drew 1 for
    // NRSEQBENECONS.
    EXPECT_EQ(PrxFidelidade("1", 1), Variant("2"));

    exec("ALTER TABLE MOVBENEFICIOCONS RENAME TO GONE");
    // The use's counter was already decremented when the insert into the missing MOVBENEFICIOCONS
    // fails.
    EXPECT_TRUE(reserve("C1", "1", "004").isFailure());
    exec("ALTER TABLE GONE RENAME TO MOVBENEFICIOCONS");
    EXPECT_EQ(usesLeft("1"), 1); // rolled back with the failed insert
    // A failed reservation must not leave the data module inside a transaction for the next call.
    EXPECT_FALSE(rdmVendaCons().InTransaction());
}

// Adds one saved sale on top of the Loyalty fixture for the tests that bind reserved uses to it.
class SaleBinding : public Loyalty
{
protected:
    // Sale 77 of desk 002: items 10 and 11 on receipt orders 1 and 2; the second was cancelled.
    void saveSale()
    {
        // The receipt orders are stored five digits wide (00001, 00002), while reservations carry
        // them three wide (001, 002). Binding matches them all the same, as the next test shows.
        exec("INSERT INTO ITEMVENDA (CDFILIAL, CDCAIXA, NRSEQVENDA, NRSEQUITVEND, CDPRODUTO, NRORDITCUPFIS) "
             "VALUES ('1', '002', '77', '010', 'A', '00001'), ('1', '002', '77', '011', 'B', '00002')");
        // Item 011, receipt order 00002, is cancelled, so a use reserved for receipt order 002
        // must be given back.
        exec("INSERT INTO ITVENDACAN (CDFILIAL, CDCAIXA, NRSEQVENDA, NRSEQITVENDC, NRORDITCUPFISCA) "
             "VALUES ('1', '002', '77', '011', '00002')");
    }
};

TEST_P(SaleBinding, UsesAreBoundToTheSaleAndTheCancelledItemsUseIsGivenBack)
{
    grant("C1", "1", 5);
    saveSale();
    ASSERT_EQ(reserve("C1", "1", "001"), Variant());
    ASSERT_EQ(reserve("C1", "1", "002"), Variant());
    // Five granted minus two reserved leaves three.
    EXPECT_EQ(usesLeft("1"), 3);
    // Binds the reservations of till 002 on branch 1 to sale 77.
    ASSERT_EQ(setVendaBeneficioBalcao("77", "1", "002"), Variant());
    const auto uses = rows("SELECT NRSEQVENDA, NRSEQUITVEND FROM MOVBENEFICIOCONS");
    ASSERT_EQ(uses.size(), 1);
    EXPECT_EQ(uses[0][0].toString(), "77");
    // The surviving use now points at item 010 of sale 77 instead of receipt order 001.
    EXPECT_EQ(uses[0][1].toString(), "010");
    // The use of the cancelled item came back: three plus one.
    EXPECT_EQ(usesLeft("1"), 4);
}

TEST_P(SaleBinding, ASaleWithoutReservationsWritesNothing)
{
    grant("C1", "1", 5);
    saveSale();
    // No reservation to bind is still a success, with no rows written and no uses moved.
    EXPECT_EQ(setVendaBeneficioBalcao("77", "1", "002"), Variant());
    EXPECT_TRUE(rows("SELECT NRSEQBENECONS FROM MOVBENEFICIOCONS").isEmpty());
    EXPECT_EQ(usesLeft("1"), 5);
}

TEST_P(SaleBinding, AFailureLeavesEveryUseReservedAsItWas)
{
    grant("C1", "1", 5);
    saveSale();
    ASSERT_EQ(reserve("C1", "1", "001"), Variant());
    // Without ITVENDACAN the cancelled items cannot be read, so the binding must fail.
    exec("ALTER TABLE ITVENDACAN RENAME TO GONE");
    EXPECT_TRUE(setVendaBeneficioBalcao("77", "1", "002").isFailure());
    exec("ALTER TABLE GONE RENAME TO ITVENDACAN");
    // The reservation still holds the open-sale number and its receipt order, so the binding was
    // undone as a whole.
    EXPECT_EQ(column("SELECT NRSEQVENDA FROM MOVBENEFICIOCONS"), QStringList{"9999999"});
    EXPECT_EQ(column("SELECT NRSEQUITVEND FROM MOVBENEFICIOCONS"), QStringList{"001"});
}

// The check and the take of two tills interleave: both see the last use, only one takes it.
TEST_P(Loyalty, TwoTillsCannotBothTakeALastUse)
{
    // A single use, so only one of the two reservations below can succeed.
    grant("C1", "1", 1);
    exec("INSERT INTO PRODBENECAMP (CDCAMPANHA, NRSEQPRODCAMP, NRSEQBENECAMP, CDPRODUTO) VALUES ('C1', '1', '1', 'P1')");
    // Both checks run before either till takes the use; a check alone reserves nothing.
    ASSERT_TRUE(getMovBeneFidelidade("CLI", "CONS", "P1")); // till 002 sees the use
    ASSERT_TRUE(getMovBeneFidelidade("CLI", "CONS", "P1")); // so does till 003
    EXPECT_EQ(reserve("C1", "1", "001"), Variant());
    // Till 003 asks for the same benefit and the same receipt order after till 002 has taken the
    // last use.
    const Variant second = setMovBeneficio("1", "003", "C1", "1", "1", "CLI", "CONS", "", "", "", "", "001");
    ASSERT_TRUE(second.isFailure());
    // The refusal is recognised by this fragment of its text.
    EXPECT_TRUE(second.failureText().contains("sem uso disponível")) << second.failureText().toStdString();
    EXPECT_EQ(usesLeft("1"), 0);
    // Only till 002's use was recorded; the refused attempt left no row.
    EXPECT_EQ(column("SELECT CDCAIXA FROM MOVBENEFICIOCONS"), QStringList{"002"});
    EXPECT_FALSE(rdmVendaCons().InTransaction());
}

TEST_P(Loyalty, GivingBackALinesReservationReturnsThatOneUseOnly)
{
    grant("C1", "1", 5);
    ASSERT_EQ(reserve("C1", "1", "001"), Variant());
    ASSERT_EQ(reserve("C1", "1", "002"), Variant());
    // Till 003 reserves for receipt order 002 as well, so two tills hold a reservation for the
    // same line number.
    ASSERT_EQ(setMovBeneficio("1", "003", "C1", "1", "1", "CLI", "CONS", "", "", "", "", "002"), Variant());
    // Five granted minus three reserved leaves two.
    EXPECT_EQ(usesLeft("1"), 2);
    // Gives back only the reservation of branch 1, till 002, receipt order 002. Till 003's
    // reservation for the same order stays.
    ASSERT_EQ(setDevolveBeneficioItem("1", "002", "002"), Variant());
    EXPECT_EQ(usesLeft("1"), 3);
    EXPECT_EQ(column("SELECT NRSEQUITVEND FROM MOVBENEFICIOCONS WHERE CDCAIXA = '002'"), QStringList{"001"});
    EXPECT_EQ(column("SELECT NRSEQUITVEND FROM MOVBENEFICIOCONS WHERE CDCAIXA = '003'"), QStringList{"002"});
    // A line without a reservation, or one already bound to a saved sale, gives nothing back.
    EXPECT_EQ(setDevolveBeneficioItem("1", "002", "009"), Variant());
    // Bound to sale 77 by hand, as setVendaBeneficioBalcao would do.
    exec("UPDATE MOVBENEFICIOCONS SET NRSEQVENDA = '77' WHERE CDCAIXA = '002'");
    EXPECT_EQ(setDevolveBeneficioItem("1", "002", "001"), Variant());
    // Neither call returned a use: the count stays at three.
    EXPECT_EQ(usesLeft("1"), 3);
    exec("ALTER TABLE MOVBENEFICIOCTR RENAME TO GONE");
    // Without MOVBENEFICIOCTR the use cannot be returned, so the call fails and leaves the
    // reservation in place.
    EXPECT_TRUE(setDevolveBeneficioItem("1", "003", "002").isFailure());
    exec("ALTER TABLE GONE RENAME TO MOVBENEFICIOCTR");
    EXPECT_EQ(column("SELECT NRSEQUITVEND FROM MOVBENEFICIOCONS WHERE CDCAIXA = '003'"), QStringList{"002"});
    EXPECT_FALSE(rdmVendaCons().InTransaction());
}

TEST_P(Loyalty, GivingBackReturnsOnlyTheNamedBenefitsReservations)
{
    grant("C1", "1", 5);
    grant("C1", "2", 5);
    // Two reservations of benefit 1 and one of benefit 2.
    ASSERT_EQ(reserve("C1", "1", "001"), Variant());
    ASSERT_EQ(reserve("C1", "1", "002"), Variant());
    ASSERT_EQ(reserve("C1", "2", "003"), Variant());
    // Every reservation of benefit 1 for CLI/CONS in campaign C1 is given back at once, restoring
    // both uses.
    ASSERT_EQ(setApagaBeneficio("CLI", "CONS", "C1", "1", "1"), Variant());
    EXPECT_EQ(usesLeft("1"), 5);
    // Benefit 2 keeps its one reserved use.
    EXPECT_EQ(usesLeft("2"), 4);
    EXPECT_EQ(column("SELECT NRSEQBENEFICIO FROM MOVBENEFICIOCONS"), QStringList{"2"});
    EXPECT_EQ(setApagaBeneficio("CLI", "CONS", "C1", "1", "1"), Variant()); // nothing left to give back
    EXPECT_EQ(usesLeft("1"), 5);
    exec("ALTER TABLE MOVBENEFICIOCTR RENAME TO GONE");
    EXPECT_TRUE(setApagaBeneficio("CLI", "CONS", "C1", "1", "2").isFailure());
    exec("ALTER TABLE GONE RENAME TO MOVBENEFICIOCTR");
    EXPECT_EQ(column("SELECT NRSEQBENEFICIO FROM MOVBENEFICIOCONS"), QStringList{"2"});
}

TEST_P(Loyalty, PointsAreReversedAfterTheSalesHighestItem)
{
    // Sale 77 has points on items 005 and 007, with 007 as its highest item number.
    exec("INSERT INTO ITFIDELIDADE (CDFILIAL, CDCAIXA, NRSEQVENDA, NRSEQUITVEND, DTVENDA, CDPRODUTO, QTPRODVEND, "
         "CDCLIENTE, CDCONSUMIDOR, IDTPOPERITFIDEL, IDATUSERVIDOR, CDCAMPANHA, VRPONTOBRINDE) VALUES "
         "('1', '002', '77', '005', :D, 'A', 2, 'CLI', 'CONS', 'V', 'S', 'C1', 3), "
         "('1', '002', '77', '007', :D, 'B', 1, 'CLI', 'CONS', 'V', 'S', 'C1', 1.5)",
         {{"D", now}});
    // A sale with no ITFIDELIDADE rows is still a success and writes nothing.
    EXPECT_EQ(AtualizaPontuacao("1", "002", "88"), Variant()); // a sale without points
    ASSERT_EQ(AtualizaPontuacao("1", "002", "77"), Variant());
    // The reversing rows are the ones of operation C.
    const auto added = rows("SELECT NRSEQUITVEND, NRSEQUITORIG, CDPRODUTO, IDTPOPERITFIDEL, IDATUSERVIDOR, "
                            "VRPONTOBRINDE FROM ITFIDELIDADE WHERE IDTPOPERITFIDEL = 'C' ORDER BY NRSEQUITVEND");
    ASSERT_EQ(added.size(), 2);
    // Reversals are numbered after the sale's highest item, 007: item 005 is reversed as 008 and
    // item 007 as 009.
    EXPECT_EQ(added[0][0].toString(), "008");
    EXPECT_EQ(added[0][1].toString(), "005");
    EXPECT_EQ(added[1][0].toString(), "009");
    EXPECT_EQ(added[1][1].toString(), "007");
    // The originals carry S in IDATUSERVIDOR, and the reversals are written with N.
    EXPECT_EQ(added[1][4].toString(), "N");
    // The points are copied as stored, 1.5 for item 007.
    EXPECT_DOUBLE_EQ(added[1][5].toDouble(), 1.5);
    exec("ALTER TABLE ITFIDELIDADE RENAME TO GONE");
    EXPECT_TRUE(AtualizaPontuacao("1", "002", "77").isFailure());
    exec("ALTER TABLE GONE RENAME TO ITFIDELIDADE");
}

TEST_P(Loyalty, BuyAndWinCampaignsValidTodayWithTodaysWeekdayFlag)
{
    exec("INSERT INTO CAMPCOMPGANHE (CDCAMPCOMPGANHE, DSCAMPCOMPGANHE, QTCOMPGANHE) VALUES ('CG', 'Compre 3', 3)");
    // Two validity windows. The first holds only the day of now, with its weekday string flagged S
    // at the sixth position. The second is all S but ended before now, so it must be left out.
    exec("INSERT INTO VGCAMPCOMPGANHE (CDCAMPCOMPGANHE, DTINIVGCAMPCG, DTFIMVGCAMPCG, IDDIASEMANA) VALUES "
         "('CG', :I1, :F1, 'NNNNNSN'), ('CG', :I2, :F2, 'SSSSSSS')",
         {{"I1", QDateTime(QDate(2026, 4, 10), QTime(0, 0))}, {"F1", QDateTime(QDate(2026, 4, 10), QTime(0, 0))},
          {"I2", QDateTime(QDate(2026, 1, 1), QTime(0, 0))}, {"F2", QDateTime(QDate(2026, 3, 31), QTime(0, 0))}});
    exec("INSERT INTO PRCAMPCOMPGANHE (CDCAMPCOMPGANHE, CDPRODUTO) VALUES ('CG', 'A')");
    exec("INSERT INTO PRODUTO (CDPRODUTO, NMPRODUTO, IDTIPOCOMPPROD) VALUES ('BR', 'Brinde', '1')");
    // The prize is keyed by the start of the current window, which is how getBrCampCompGanhe finds
    // it below.
    exec("INSERT INTO BRCAMPCOMPGANHE (CDCAMPCOMPGANHE, DTINIVGCAMPCG, CDPRODUTO) VALUES ('CG', :I, 'BR')",
         {{"I", QDateTime(QDate(2026, 4, 10), QTime(0, 0))}});
    const Variant campaigns = getCampCompGanhe("A");
    ASSERT_TRUE(campaigns.isPacket()) << describe(campaigns).toStdString();
    ASSERT_EQ(campaigns.packet().rows.size(), 1);
    // IDDIAUTIL is the character of today's weekday position in the current window's IDDIASEMANA:
    // the sixth of NNNNNSN is S.
    EXPECT_EQ(campaigns.packet().value(0, "IDDIAUTIL"), Variant("S")); // Friday
    EXPECT_EQ(campaigns.packet().value(0, "QTCOMPGANHE"), Variant(3));
    EXPECT_TRUE(getCampCompGanhe("B").packet().isEmpty());
    const Variant prizes = getBrCampCompGanhe("CG", QDateTime(QDate(2026, 4, 10), QTime(0, 0)));
    ASSERT_EQ(prizes.packet().rows.size(), 1);
    EXPECT_EQ(prizes.packet().value(0, "NMPRODUTO"), Variant("Brinde"));
    // The earlier window's start has no prize rows.
    EXPECT_TRUE(getBrCampCompGanhe("CG", QDateTime(QDate(2026, 1, 1), QTime(0, 0))).packet().isEmpty());
    exec("ALTER TABLE CAMPCOMPGANHE RENAME TO GONE");
    EXPECT_TRUE(getCampCompGanhe("A").isFailure());
    exec("ALTER TABLE GONE RENAME TO CAMPCOMPGANHE");
}

// One case of a campaign table setup: the campaigns to create, all in branch 1 with the default
// window, and the answer expected.
struct CampaignCase
{
    const char *name;
    QList<QPair<const char *, const char *>> campaigns; // code, status
    bool expected;
};

TEST_P(Loyalty, TheBranchCampaignCheck)
{
    // Statuses E and C leave the answer true. Otherwise it turns on C1, the first campaign: P
    // keeps it true and S makes it false, so swapping the two statuses flips the result.
    const CampaignCase cases[] = {
        {"None", {}, true},
        {"OnlyClosedAndLoyalty", {{"C1", "E"}, {"C2", "C"}}, true},
        {"FirstPending", {{"C1", "P"}, {"C2", "S"}}, true},
        {"FirstActive", {{"C1", "S"}, {"C2", "P"}}, false},
    };
    for (const CampaignCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Both tables are emptied between cases, so each case sees only its own campaigns.
        exec("DELETE FROM CAMPANHA");
        exec("DELETE FROM FILICAMPANHA");
        for (const auto &[code, status] : c.campaigns)
            campaign(code, status);
        EXPECT_EQ(getCampanha(QStringLiteral("1")), c.expected);
    }
    exec("ALTER TABLE CAMPANHA RENAME TO GONE");
    // The boolean overload answers false when its query fails.
    EXPECT_FALSE(getCampanha(QStringLiteral("1")));
    exec("ALTER TABLE GONE RENAME TO CAMPANHA");
}

TEST_P(Loyalty, TheBranchLoyaltyFlagIsSetByAnyCampaignButPointsAndClosed)
{
    // The same setups as the check above. This flag is false when there are no campaigns or only E
    // and C ones, and true as soon as a P or S campaign exists, in either order.
    const CampaignCase cases[] = {
        {"None", {}, false},
        {"OnlyClosedAndLoyalty", {{"C1", "E"}, {"C2", "C"}}, false},
        {"FirstPending", {{"C1", "P"}, {"C2", "S"}}, true},
        {"FirstActive", {{"C1", "S"}, {"C2", "P"}}, true},
    };
    for (const CampaignCase &c : cases) {
        SCOPED_TRACE(c.name);
        exec("DELETE FROM CAMPANHA");
        exec("DELETE FROM FILICAMPANHA");
        for (const auto &[code, status] : c.campaigns)
            campaign(code, status);
        // The flag comes back as a boolean Variant.
        EXPECT_EQ(getCampanhaFilial(QStringLiteral("1")), Variant(c.expected));
    }
    exec("ALTER TABLE CAMPANHA RENAME TO GONE");
    // Unlike getCampanha, this service reports the failed query as a failure.
    EXPECT_TRUE(getCampanhaFilial(QStringLiteral("1")).isFailure());
    exec("ALTER TABLE GONE RENAME TO CAMPANHA");
}

TEST_P(Loyalty, TheActiveCampaignIsTheOneValidToday)
{
    // This overload takes the data module and answers the campaign code as text.
    TrdmVendaCons &module = rdmVendaCons();
    // No campaign answers an empty code, not a failure.
    EXPECT_EQ(getCampanha(module, "1"), Variant(""));
    campaign("OLD", "S", "1", -20, -1);
    campaign("OTHER", "S", "2");
    // OLD ended yesterday and OTHER is in branch 2, so branch 1 still has no valid campaign.
    EXPECT_EQ(getCampanha(module, "1"), Variant(""));
    // A window from now to now is valid today.
    campaign("NOW", "S", "1", 0, 0);
    EXPECT_EQ(getCampanha(module, "1"), Variant("NOW"));
    exec("ALTER TABLE CAMPANHA RENAME TO GONE");
    EXPECT_TRUE(getCampanha(module, "1").isFailure());
    exec("ALTER TABLE GONE RENAME TO CAMPANHA");
}

TEST_P(Loyalty, PartnerPostingFlagsKeepAnImportedSaleImported)
{
    struct Case
    {
        const char *name;
        Variant IDIMPVENDA;
        bool posted;
        const char *flag;
        const char *imported;
    };
    const Case cases[] = {
        {"PostedImported", "I", true, "N", "I"},
        {"NotPostedImported", "I", false, "S", "I"},
        {"PostedOther", "X", true, "N", "A"},
        {"NotPostedNull", Variant::null(), false, "S", "A"},
    };
    TrdmVendaCons &module = rdmVendaCons();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a single sale row.
        exec("DELETE FROM VENDA");
        exec("INSERT INTO VENDA (CDFILIAL, CDCAIXA, NRSEQVENDA, IDIMPVENDA) VALUES ('1', '002', '77', :I)",
             {{"I", c.IDIMPVENDA}});
        ASSERT_EQ(setEnvioFid4ALL(module, "1", "002", "77", c.posted), Variant());
        const auto sale = rows("SELECT IDENVIOFID4ALL, IDIMPVENDA FROM VENDA");
        EXPECT_EQ(sale[0][0].toString(), c.flag);
        EXPECT_EQ(sale[0][1].toString(), c.imported);
        // IDIMPVENDA is reset to the case's value so that setEnvioFidUDS starts from the same
        // state as setEnvioFid4ALL did.
        exec("UPDATE VENDA SET IDIMPVENDA = :I", {{"I", c.IDIMPVENDA}});
        ASSERT_EQ(setEnvioFidUDS(module, "1", "002", "77"), Variant());
        // setEnvioFidUDS always writes C, with the same rule for IDIMPVENDA.
        EXPECT_EQ(column("SELECT IDENVIOFIDUDS FROM VENDA"), QStringList{"C"});
        EXPECT_EQ(column("SELECT IDIMPVENDA FROM VENDA"), QStringList{c.imported});
    }
    exec("ALTER TABLE VENDA RENAME TO GONE");
    EXPECT_TRUE(setEnvioFid4ALL(module, "1", "002", "77", true).isFailure());
    EXPECT_TRUE(setEnvioFidUDS(module, "1", "002", "77").isFailure());
    exec("ALTER TABLE GONE RENAME TO VENDA");
}

// Runs every Loyalty and SaleBinding test once per supported database kind.
VENDACONS_DATABASE_KINDS(Loyalty);
VENDACONS_DATABASE_KINDS(SaleBinding);

} // namespace
