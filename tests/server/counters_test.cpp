/*
 * Checks the server's counter services against a database of each kind: the ranged sale number
 * kept per branch, desk and prefix, the first receipt of the day, plain and cash sale numbers, and
 * NFC-e numbers with their voiding records. The fixture fixes the clock and swaps the process
 * launcher for a recorder, so tests can read counters back from NOVOCODIGO by key and count
 * launched programs. Each test arranges rows with exec, calls a service, then compares its answer
 * and the stored value.
 */
#include <support/databasefixture.h>

#include <server/srv_counters.h>

#include <outside/processlauncher.h>

#include <runtime/clock.h>

namespace {

// One row of the table below: the NOVOCODIGO and VENDA rows to arrange, the range start..end to
// ask for, the expected answer and the counter's text afterwards.
struct ColombiaCase
{
    const char *name;
    const char *counter;    // stored NOVOCODIGO value, nullptr: no row
    const char *highestExt; // NRVENDAEXT of an earlier sale, nullptr: none
    const char *start;
    const char *end;
    // With no counter row and an earlier sale 0000001500, the expected answer is 0000001501 and
    // the new row holds 1501 padded to 20 digits; with counter 999 the answer is 1000 and 1000 is
    // stored as is.
    const char *answer;
    const char *storedAfter;
};

const ColombiaCase colombiaCases[] = {
    {"FirstUseStartsAtTheRangeStart", nullptr, nullptr, "1000", "2000", "1000", "00000000000000001000"},
    {"FirstUseFollowsEarlierSales", nullptr, "0000001500", "1000", "2000", "0000001501", "00000000000000001501"},
    {"FirstUseBelowTheRangeTakesTheStart", nullptr, "0000000010", "1000", "2000", "1000", "00000000000000001000"},
    {"FirstUseAboveTheRangeRefuses", nullptr, "0000002000", "1000", "2000", "CUPINV", "00000000000000002000"},
    {"TheRangeStartIsAnsweredAsIs", "999", nullptr, "1000", "2000", "1000", "1000"},
    {"TheRangeEndIsAnsweredAsIs", "1999", nullptr, "1000", "2000", "2000", "2000"},
    {"PastTheEndRefusesAndUndoesTheStep", "2000", nullptr, "1000", "2000", "CUPINV", "2000"},
    {"BelowTheStartMovesToTheStart", "5", nullptr, "1000", "2000", "1000", "1000"},
};


class Counters : public DatabaseTest
{
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // The fixed day is why the daily keys below end in 08/07/2026.
        Clock::setNow([] { return QDateTime(QDate(2026, 7, 8), QTime(9, 30)); });
        // The recorder starts nothing: it keeps "program arguments" joined by spaces and reports
        // success, so a test can count the launches.
        ProcessLauncher::setLauncher([this](const QString &program, const QStringList &arguments) {
            launched.append(program + " " + arguments.join(' '));
            return true;
        });
    }
    void TearDown() override
    {
        // The recorder captures this fixture and its list, so it is cleared before the fixture
        // goes away.
        ProcessLauncher::setLauncher({});
        DatabaseTest::TearDown();
    }
    QString stored(const QString &key)
    {
        const auto found = rows("SELECT NRSEQUENCIAL FROM NOVOCODIGO WHERE CDCONTADOR = :K", {{"K", key}});
        return found.isEmpty() ? QString("<none>") : found.first().first().toString();
    }
    void colombia(const ColombiaCase &c)
    {
        // Without a counter row the service meets the key for the first time.
        if (c.counter)
            exec("INSERT INTO NOVOCODIGO (CDCONTADOR, NRSEQUENCIAL) VALUES ('VENDACOLOMBIA12PX', :V)", {{"V", c.counter}});
        if (c.highestExt) {
            exec("INSERT INTO VENDA (CDFILIAL, CDCAIXA, NRSEQVENDA, NRVENDAEXT, CDPREFINTGCOLVEN) VALUES ('1', '2', '1', :E, 'PX')",
                 {{"E", c.highestExt}});
            // A sale of another prefix with a higher number, 9999: the expected 0000001501 shows
            // that only PX sales feed the first number.
            exec("INSERT INTO VENDA (CDFILIAL, CDCAIXA, NRSEQVENDA, NRVENDAEXT, CDPREFINTGCOLVEN) VALUES ('1', '2', '2', '0000009999', 'OTRO')");
        }
        EXPECT_EQ(Srv_Kal51000::getPrxVendaColombia("1", "2", "PX", c.start, c.end), Variant(c.answer));
        EXPECT_EQ(stored("VENDACOLOMBIA12PX"), c.storedAfter);
    }
    QStringList launched;
};

TEST_P(Counters, ColombianRangeOnEveryRoad)
{
    // Tables are emptied before each case so no case sees another's rows; SCOPED_TRACE names the
    // case that fails.
    for (const ColombiaCase &c : colombiaCases) {
        SCOPED_TRACE(c.name);
        exec("DELETE FROM NOVOCODIGO");
        exec("DELETE FROM VENDA");
        colombia(c);
    }
}

TEST_P(Counters, ColombianRangeRefusesAgainAfterTheEnd)
{
    exec("INSERT INTO NOVOCODIGO (CDCONTADOR, NRSEQUENCIAL) VALUES ('VENDACOLOMBIA12PX', '2000')");
    // Three refusals in a row leave the counter at 2000, so a refusal never moves it.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Srv_Kal51000::getPrxVendaColombia("1", "2", "PX", "1000", "2000"), Variant("CUPINV"));
    EXPECT_EQ(stored("VENDACOLOMBIA12PX"), "2000");
}

TEST_P(Counters, ColombianRangeThatIsNotANumberIsAFailure)
{
    // A start that is not a number is a failure, not a CUPINV answer.
    EXPECT_TRUE(Srv_Kal51000::getPrxVendaColombia("1", "2", "PX", "mil", "2000").isFailure());
}

TEST_P(Counters, FirstReceiptOfTheDayIsRecordedOnceAndStartsTheStockProgramOnce)
{
    const QDateTime day(QDate(2026, 7, 8), QTime(0, 0));
    // " 123 " is stored as 0000000123; the second call of the day, with 124, leaves it and
    // launches nothing more.
    EXPECT_EQ(Srv_Kal51000::setGravaCupomInicial("1", "2", " 123 ", day), Variant());
    EXPECT_EQ(Srv_Kal51000::setGravaCupomInicial("1", "2", "124", day), Variant());
    ASSERT_EQ(launched.size(), 1);
    EXPECT_TRUE(launched.first().endsWith("/QubTab.exe ESTOQUE_1_2_")) << launched.first().toStdString();
    // The key joins the branch, the desk and the day as dd/MM/yyyy.
    EXPECT_EQ(stored("CUPINICIAL1208/07/2026"), "0000000123");
}

TEST_P(Counters, AnErrorReceiptNumberRecordsTheNextOneOfTheSales)
{
    // The receipt numbers are text, '41' and '9': the expected 42 shows they are compared as
    // numbers, where a text maximum would be '9'.
    exec("INSERT INTO VENDA (CDFILIAL, CDCAIXA, NRSEQVENDA, NRCUPOMFIS) VALUES ('1', '2', '1', '41')");
    exec("INSERT INTO VENDA (CDFILIAL, CDCAIXA, NRSEQVENDA, NRCUPOMFIS) VALUES ('1', '2', '2', '9')");
    EXPECT_EQ(Srv_Kal51000::setGravaCupomInicial("1", "2", " ERRO ", QDateTime(QDate(2026, 7, 8), QTime())), Variant());
    EXPECT_EQ(stored("CUPINICIAL1208/07/2026"), "0000000042");
}

TEST_P(Counters, ConsumerSaleNumbersWriteNoFirstOfTheDayMarker)
{
    // Kind "C" counts 1, 2 without any first-of-the-day row, where kind "V" records its first
    // number.
    EXPECT_EQ(Srv_Kal51000::setNrVendaNFisc("1", "2", "C"), Variant("1"));
    EXPECT_EQ(Srv_Kal51000::setNrVendaNFisc("1", "2", "C"), Variant("2"));
    EXPECT_EQ(stored("VENDAVISTAPRIM1208/07/2026"), "<none>");
}

TEST_P(Counters, CashSaleNumbersRecordTheFirstOfTheDayOnce)
{
    EXPECT_EQ(Srv_Kal51000::setNrVendaNFisc("1", "2", "V"), Variant("1"));
    EXPECT_EQ(Srv_Kal51000::setNrVendaNFisc("1", "2", "V"), Variant("2"));
    EXPECT_EQ(stored("VENDAVISTAPRIM1208/07/2026"), "1");
    // After two cash sales the next number answered is 3.
    EXPECT_EQ(Srv_Kal51000::getPrxVendaVista("1", "2"), Variant("3"));
}

TEST_P(Counters, NfceNumbersRecordTheFirstOfTheDayAndFileForVoidingOnlyWhenAsked)
{
    // The branch's registration is copied into the voiding record.
    exec("INSERT INTO FILIAL (CDFILIAL, NRINSJURFILI) VALUES ('1', '12345678000199')");
    // With false nothing is filed for voiding.
    EXPECT_EQ(Srv_Kal51000::setNumeroNFCe("1", "2", "5", "2", false), Variant("1"));
    EXPECT_EQ(rows("SELECT COUNT(*) FROM INUTILIZANFCE").first().first().toInt(), 0);
    EXPECT_EQ(Srv_Kal51000::setNumeroNFCe("1", "2", "5", "2", true), Variant("2"));
    // The key holds series 5, the day and environment 2.
    EXPECT_EQ(stored("NFCEPRIM_15-08/07/2026_AMB2"), "1");
    const auto filed = rows("SELECT CDFILIAL, CDCAIXA, NRNOTAFISCALCE, CDSERIENFCE, IDTPAMBNFCE, IDSTATUSNFCE, "
                            "NRINSJURFILI FROM INUTILIZANFCE");
    ASSERT_EQ(filed.size(), 1);
    QStringList values;
    for (const QVariant &v : filed.first())
        values.append(v.toString());
    // The filed row carries number 2, series 5, environment 2, status P and the branch's
    // registration.
    EXPECT_EQ(values, QStringList({"1", "2", "2", "5", "2", "P", "12345678000199"}));
    EXPECT_EQ(Srv_Kal51000::getNumeroNFCe("1", "5", "2"), Variant("3"));
}

// The branch's registration is read in the draw's transaction: a failure there takes no number.
TEST_P(Counters, AnNfceNumberWhoseBranchCannotBeReadIsNotDrawn)
{
    exec("DROP TABLE FILIAL");
    EXPECT_TRUE(Srv_Kal51000::setNumeroNFCe("1", "2", "5", "2", true).isFailure());
    // The next number is still 1, so the failed draw moved no counter.
    EXPECT_EQ(Srv_Kal51000::getNumeroNFCe("1", "5", "2"), Variant("1"));
}

// A number is filed for voiding in the draw's own transaction: when its filing fails, nothing
// is drawn, so no number leaves the service unfiled.
TEST_P(Counters, AnNfceNumberWhoseFilingFailsIsNotDrawn)
{
    exec("INSERT INTO FILIAL (CDFILIAL, NRINSJURFILI) VALUES ('1', '12345678000199')");
    exec("DROP TABLE INUTILIZANFCE");
    EXPECT_TRUE(Srv_Kal51000::setNumeroNFCe("1", "2", "5", "2", true).isFailure());
    EXPECT_EQ(Srv_Kal51000::getNumeroNFCe("1", "5", "2"), Variant("1"));
}

TEST_P(Counters, AFailureOfTheServiceReachesTheCallerAsAFailure)
{
    // Without the counter table each of the three services answers a failure.
    exec("DROP TABLE NOVOCODIGO");
    EXPECT_TRUE(Srv_Kal51000::setNrVendaNFisc("1", "2", "V").isFailure());
    EXPECT_TRUE(Srv_Kal51000::setNumeroNFCe("1", "2", "5", "2", true).isFailure());
    EXPECT_TRUE(Srv_Kal51000::getPrxVendaColombia("1", "2", "PX", "1", "9").isFailure());
}

// Runs every test of the suite on each database kind.
VENDACONS_DATABASE_KINDS(Counters);

} // namespace
