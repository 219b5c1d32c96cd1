#include <support/databasefixture.h>
#include <support/sessioncut.h>

#include <server/servercall.h>
#include <server/srv_passwords.h>
#include <server/trdmvendacons.h>

#include <runtime/clock.h>

#include <QMutex>
#include <QSet>

#include <atomic>
#include <thread>

namespace {

using namespace Srv_Kal51000;

const QDateTime now(QDate(2026, 3, 4), QTime(12, 0, 0));

const Statement testInsVendaSenha{"testInsVendaSenha",
    "INSERT INTO VENDA (CDFILIAL, CDCAIXA, NRSEQVENDA, CDSENHAPED, DTENTRVENDA) "
    "VALUES (:CDFILIAL, :CDCAIXA, :NRSEQVENDA, :CDSENHAPED, :DTENTRVENDA)"};
const Statement testInsLogSenha{"testInsLogSenha",
    "INSERT INTO LOGACESSO (CDOPERADOR, DTHRACESSO, DSSISTEMA) VALUES (:CDOPERADOR, :DTHRACESSO, :DSSISTEMA)"};

// Order passwords: the daily counter and the check of random ones.
class OrderPasswords : public DatabaseTest
{
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        Clock::setNow([] { return now; });
    }
    void TearDown() override
    {
        Clock::setNow({});
        DatabaseTest::TearDown();
    }

    void addSale(const QString &branch, const QString &desk, const QString &sequence, const QString &password,
                 const QDateTime &date = now)
    {
        exec("INSERT INTO VENDA (CDFILIAL, CDCAIXA, NRSEQVENDA, CDSENHAPED, DTENTRVENDA) VALUES (:F, :C, :S, :P, :D)",
             {{"F", branch}, {"C", desk}, {"S", sequence}, {"P", password}, {"D", date}});
    }
};

TEST_P(OrderPasswords, SenhaCupomCountsPerBranchAndDay)
{
    EXPECT_EQ(getSenhaCupom("1", now), Variant("1"));
    EXPECT_EQ(getSenhaCupom("1", now), Variant("2"));
    EXPECT_EQ(getSenhaCupom("2", now), Variant("1"));
    EXPECT_EQ(getSenhaCupom("1", now.addDays(1)), Variant("1"));
    EXPECT_EQ(rows("SELECT NRSEQUENCIAL FROM NOVOCODIGO WHERE CDCONTADOR = 'VENDADIA104/03/2026'").size(), 1);
}

TEST_P(OrderPasswords, SenhaCupomFailureIsAFailure)
{
    exec("DROP TABLE NOVOCODIGO");
    EXPECT_TRUE(getSenhaCupom("1", now).isFailure());
}

TEST_P(OrderPasswords, ReiniciaSenhaCupomRestartsTheDaysCounter)
{
    getSenhaCupom("1", now);
    getSenhaCupom("1", now);
    getSenhaCupom("1", now.addDays(1));
    getSenhaCupom("2", now);
    EXPECT_EQ(ReiniciaSenhaCupom("1", "04/03/2026"), Variant());
    EXPECT_EQ(getSenhaCupom("1", now), Variant("1"));
    EXPECT_EQ(getSenhaCupom("1", now.addDays(1)), Variant("2")) << "another day is kept";
    EXPECT_EQ(getSenhaCupom("2", now), Variant("2")) << "another branch is kept";
}

TEST_P(OrderPasswords, ReiniciaSenhaCupomOfADayWithoutCounterDeletesNothing)
{
    getSenhaCupom("1", now);
    EXPECT_EQ(ReiniciaSenhaCupom("1", "05/03/2026"), Variant());
    EXPECT_EQ(getSenhaCupom("1", now), Variant("2"));
}

TEST_P(OrderPasswords, ReiniciaSenhaCupomRefusesABadDateAndReportsFailures)
{
    EXPECT_TRUE(ReiniciaSenhaCupom("1", "31/02/2026").isFailure());
    EXPECT_TRUE(ReiniciaSenhaCupom("1", "").isFailure());
    exec("DROP TABLE NOVOCODIGO");
    EXPECT_TRUE(ReiniciaSenhaCupom("1", "04/03/2026").isFailure());
}

// The restart never ends a transaction that its caller opened.
TEST_P(OrderPasswords, ReiniciaSenhaCupomLeavesTheCallersTransactionOpen)
{
    getSenhaCupom("1", now);
    TrdmVendaCons &module = rdmVendaCons();
    ServerCall call;
    ASSERT_TRUE(module.StartTrans());
    ASSERT_EQ(call.write(testInsLogSenha, {{"CDOPERADOR", "OP"}, {"DTHRACESSO", now}, {"DSSISTEMA", "Zmq"}}), Variant());
    EXPECT_EQ(ReiniciaSenhaCupom("1", "04/03/2026"), Variant());
    EXPECT_TRUE(module.InTransaction());
    EXPECT_TRUE(rows("SELECT CDOPERADOR FROM LOGACESSO").isEmpty()) << "the caller's write is not committed";
    EXPECT_EQ(getSenhaCupom("1", now), Variant("1"));
    EXPECT_TRUE(module.RollbackTrans());
    EXPECT_TRUE(rows("SELECT CDOPERADOR FROM LOGACESSO").isEmpty());
}

// Takes the one password `number` for the desk, as a range of one: the password when it is now
// the desk's, "" when a sale or another desk has it.
Variant takeOne(const char *branch, const char *desk, int number)
{
    return setSenhaPedLivre(QString::fromLatin1(branch), QString::fromLatin1(desk), number, number, number);
}

struct TakenCase
{
    const char *name;
    const char *branch;
    const char *desk;
    const char *password;
    bool taken;
};

TEST_P(OrderPasswords, SenhaRandonExistLooksAtTheWholeBranchToday)
{
    addSale("1", "01", "1", "00042");
    addSale("1", "01", "2", "00043", now.addDays(-1));
    addSale("2", "01", "3", "00044");
    exec("INSERT INTO VENDAREST (CDFILIAL, CDLOJA, NRVENDAREST, DTHRFECHMESA) VALUES ('1', '1', '100', NULL), "
         "('1', '1', '101', '2026-03-04 10:00:00')");
    exec("INSERT INTO ITCOMANDAVEN (CDFILIAL, NRVENDAREST, NRCOMANDA, NRPRODCOMVEN, CDSENHAPED) VALUES "
         "('1', '100', '12', '000001', '00050'), ('1', '101', '13', '000001', '00051')");
    const QList<TakenCase> cases{
        {"same desk today", "1", "01", "00042", true},
        {"another desk of the branch today", "1", "02", "00042", true},
        {"yesterday", "1", "01", "00043", false},
        {"another branch", "1", "01", "00044", false},
        {"open table order", "1", "02", "00050", true},
        {"closed table order", "1", "02", "00051", false},
        {"never used", "1", "01", "00099", false},
    };
    for (const TakenCase &c : cases)
        EXPECT_EQ(getSenhaRandonExist(c.branch, c.desk, c.password), Variant(c.taken)) << c.name;
    exec("DROP TABLE VENDA");
    EXPECT_TRUE(getSenhaRandonExist("1", "01", "00042").isFailure());
}

// Two desks draw from a small range as the screen does (draw again while taken), each sale
// keeping its password: no password is handed out twice in the branch.
TEST_P(OrderPasswords, RandomPasswordsStayUniqueInTheBranch)
{
    quint32 seed = 7;
    const auto draw = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return QStringLiteral("%1").arg((seed >> 16) % 6 + 1, 5, 10, QLatin1Char('0'));
    };
    QSet<QString> handedOut;
    for (int sale = 1; sale <= 6; ++sale) {
        const QString desk = sale % 2 ? QStringLiteral("01") : QStringLiteral("02");
        QString password = draw();
        for (int tries = 0; getSenhaRandonExist("1", desk, password) == Variant(true); ++tries) {
            ASSERT_LT(tries, 1000);
            password = draw();
        }
        EXPECT_FALSE(handedOut.contains(password)) << password.toStdString();
        handedOut.insert(password);
        addSale("1", desk, QString::number(sale), password);
    }
    EXPECT_EQ(handedOut.size(), 6);
}

// Taking a password is its check and its use in one step: a desk keeps what it took (a sale it
// did not save may use it again), any other desk and any number a sale uses are refused.
TEST_P(OrderPasswords, ATakenPasswordIsTheDesksOwnForTheDay)
{
    addSale("1", "01", "1", "00042");
    EXPECT_EQ(takeOne("1", "01", 123), Variant("00123"));
    EXPECT_EQ(takeOne("1", "02", 123), Variant(""));
    EXPECT_EQ(takeOne("1", "01", 123), Variant("00123"));
    EXPECT_EQ(takeOne("1", "02", 42), Variant(""));
    EXPECT_EQ(takeOne("2", "02", 123), Variant("00123")) << "another branch";
    Clock::setNow([] { return now.addDays(1); });
    EXPECT_EQ(takeOne("1", "02", 123), Variant("00123")) << "the next day";
}

// The first password free from the start, round the range, is taken for the desk: passwords of
// today's sales, of another desk and of open tables are passed over, the desk's own unsaved one
// serves it again, and a full range answers none.
TEST_P(OrderPasswords, TheFirstFreePasswordFromTheStartIsTakenRoundTheRange)
{
    addSale("1", "01", "1", "00990");
    addSale("1", "01", "2", "00991");
    addSale("1", "01", "3", "00992", now.addDays(-1));
    addSale("2", "01", "4", "00993");
    ASSERT_EQ(takeOne("1", "02", 994), Variant("00994"));
    exec("INSERT INTO VENDAREST (CDFILIAL, CDLOJA, NRVENDAREST, DTHRFECHMESA) VALUES ('1', '1', '100', NULL), "
         "('1', '1', '101', '2026-03-04 10:00:00')");
    exec("INSERT INTO ITCOMANDAVEN (CDFILIAL, NRVENDAREST, NRCOMANDA, NRPRODCOMVEN, CDSENHAPED) VALUES "
         "('1', '100', '12', '000001', '00995'), ('1', '101', '13', '000001', '00996')");
    EXPECT_EQ(setSenhaPedLivre("1", "01", 990, 998, 990), Variant("00992")) << "yesterday's sale";
    EXPECT_EQ(setSenhaPedLivre("1", "01", 990, 998, 993), Variant("00993")) << "another branch's sale";
    EXPECT_EQ(setSenhaPedLivre("1", "01", 990, 998, 994), Variant("00996")) << "a closed table's";
    EXPECT_EQ(setSenhaPedLivre("1", "02", 990, 998, 994), Variant("00994")) << "the desk's own, unsaved";
    for (int n = 997; n <= 998; ++n)
        ASSERT_EQ(setSenhaPedLivre("1", "03", n, n, n), Variant(QStringLiteral("00%1").arg(n)));
    EXPECT_EQ(setSenhaPedLivre("1", "01", 990, 998, 997), Variant("00992")) << "round the end of the range";
    EXPECT_EQ(setSenhaPedLivre("1", "04", 990, 998, 990), Variant("")) << "every one in use";
    EXPECT_EQ(rows("SELECT CDCAIXA FROM SENHAPEDRESERVA WHERE CDFILIAL = '1' AND CDSENHAPED = '00992'").size(), 1);
    EXPECT_TRUE(setSenhaPedLivre("1", "01", 999, 990, 990).isFailure()) << "no range";
}

// The server ends the till's session while its reservation waits for the row's table (as a
// restart at rush hour does): the reservation is made again on a fresh session, the number is
// the desk's once, and no failure reaches the cashier.
TEST_P(OrderPasswords, AReservationCutByAnEndedSessionTakesTheNumberOnceWithoutAFailure)
{
    if (GetParam() == DatabaseKind::SQLite)
        GTEST_SKIP() << "a SQLite session has no server to end it";
    // The session has its statements prepared: the cut meets the reservation as it runs.
    ASSERT_EQ(takeOne("1", "01", 122), Variant("00122"));
    Variant taken;
    const QString cutError = SessionCut::endWhoWaits(base().connectionString(),
                                                     QStringLiteral("LOCK TABLE SENHAPEDRESERVA IN SHARE MODE"), 1,
                                                     [&] { taken = takeOne("1", "01", 123); });
    ASSERT_TRUE(cutError.isEmpty()) << cutError.toStdString();
    EXPECT_EQ(taken, Variant("00123"));
    const auto reserved = rows("SELECT CDCAIXA FROM SENHAPEDRESERVA WHERE CDFILIAL = '1' AND CDSENHAPED = '00123'");
    ASSERT_EQ(reserved.size(), 1);
    EXPECT_EQ(reserved.first().first().toString(), QStringLiteral("01"));
    EXPECT_EQ(takeOne("1", "02", 123), Variant("")) << "another desk";
}

// Two tills, each on sessions of its own, take free passwords of one range at the same moment, as
// the screen does (from the same start, each sale saving its password): a till that loses a number
// to the other goes past it, so every answer is a password of its own until the range is full.
TEST_P(OrderPasswords, TwoTillsTakingFreePasswordsAtOnceEachGetOneOfTheirOwnUntilTheRangeIsFull)
{
    constexpr int count = 60;
    std::atomic<int> ready = 0;
    QList<QStringList> got(2);
    QStringList errors;
    QMutex lock;
    const auto till = [&](int index, const QString &desk) {
        TrdmVendaCons module;
        ++ready;
        while (ready < 2)
            std::this_thread::yield();
        for (int sale = 1; sale <= count / 2; ++sale) {
            const Variant taken = PagerReservation::takeFree(module, "1", desk, 1, count, 1);
            Variant saved;
            if (!taken.isFailure() && !taken.toString().isEmpty())
                saved = ServerCall(module).write(testInsVendaSenha, {{"CDFILIAL", "1"}, {"CDCAIXA", desk},
                                                                     {"NRSEQVENDA", QString::number(sale)},
                                                                     {"CDSENHAPED", taken.toString()}, {"DTENTRVENDA", now}});
            QMutexLocker locked(&lock);
            if (taken.isFailure() || saved.isFailure())
                errors << taken.failureText() + saved.failureText();
            else if (taken.toString().isEmpty())
                errors << QStringLiteral("caixa %1, venda %2: nenhuma senha livre").arg(desk).arg(sale);
            else
                got[index] << taken.toString();
        }
    };
    std::thread first(till, 0, QStringLiteral("01"));
    std::thread second(till, 1, QStringLiteral("02"));
    first.join();
    second.join();
    EXPECT_EQ(errors, QStringList());
    const QStringList all = got[0] + got[1];
    EXPECT_EQ(QSet<QString>(all.begin(), all.end()).size(), count) << all.join(' ').toStdString();
    EXPECT_EQ(setSenhaPedLivre("1", "03", 1, count, 1), Variant("")) << "the range is full";
}

VENDACONS_DATABASE_KINDS(OrderPasswords);

} // namespace
