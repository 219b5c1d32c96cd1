#include "settlementfixture.h"

#include <sale/serverseams.h>
#include <server/servercall.h>
#include <server/srv_passwords.h>

#include <QSet>
#include <QSqlDatabase>
#include <QSqlDriver>

#include <dlfcn.h>
#include <sqlite3.h>

namespace {

// The branch's pager numbers in an in-memory "server": the day's counter, the numbers open
// orders use, and the random draws the test chooses.
class PagerTest : public SettlementTest
{
protected:
    void SetUp() override
    {
        SettlementTest::SetUp();
        state().editParams().stCDFILIAL = "0001";
        state().editParams().stCDCAIXA = "001";
        ServerSeams table = ServerSeams::current();
        table.passwords.getSenhaCupom = [this](const QString &, const QDateTime &) { return Variant(QString::number(++counter)); };
        table.lookupsTills.getSenhaUtil = [this](const QString &, const QString &number, const QString &, const QDateTime &) {
            return inUse.contains(number) ? number : QString();
        };
        table.passwords.getSenhaRandonExist = [this](const QString &, const QString &, const QString &number) {
            asked << number;
            return Variant(inUse.contains(number));
        };
        // The base's walk is the base's (PagerOnItsBase): here it is asked, and answers what the
        // test scripts, none by default.
        table.passwords.setSenhaPedLivre = [this](const QString &, const QString &, int lowest, int highest, int start) {
            starts << start;
            ranges << std::pair{lowest, highest};
            return answers.isEmpty() ? Variant(QString()) : answers.takeFirst();
        };
        table.passwords.ReiniciaSenhaCupom = [this](const QString &, const QString &date) {
            restarts << date;
            counter = 0;
            return Variant(QString());
        };
        table.passwords.random = [this](int bound) {
            bounds << bound;
            return draws.isEmpty() ? 0 : qMin(draws.takeFirst(), bound - 1);
        };
        server = std::make_unique<ScopedTable<ServerSeams>>(table);
    }
    void TearDown() override
    {
        server.reset();
        SettlementTest::TearDown();
    }

    // An order takes the number: it is in use from now on.
    QString take(const QString &mode, int lowest = 0)
    {
        const QString number = settlement().GeraSenhaCupom(mode, lowest);
        if (!number.isEmpty())
            inUse.insert(number);
        return number;
    }

    int counter = 0;
    QSet<QString> inUse;
    QStringList asked;
    QList<int> starts; // one a random number asked of the base
    QList<std::pair<int, int>> ranges; // the range of each
    QList<Variant> answers; // the base's answers, in turn
    QStringList restarts;
    QList<int> draws;
    QList<int> bounds;
    std::unique_ptr<ScopedTable<ServerSeams>> server;
};

TEST_F(PagerTest, SequentialTakesTheDaysNextNumber)
{
    EXPECT_EQ(take("S"), "1");
    EXPECT_EQ(take("S"), "2");
}

TEST_F(PagerTest, SequentialSkipsEveryNumberAnOpenOrderUses)
{
    inUse = {"1", "2", "3"};
    EXPECT_EQ(take("S"), "4");
}

struct LimitCase
{
    const char *name;
    const char *maximum;
    int counterBefore;
    const char *expected;
    int restarts;
};

class PagerLimits : public PagerTest, public ::testing::WithParamInterface<LimitCase>
{
};

TEST_P(PagerLimits, HighestNumberIsComparedAsANumber)
{
    state().editParams().stNRMAXSENHAPED = GetParam().maximum;
    counter = GetParam().counterBefore;
    EXPECT_EQ(take("S"), GetParam().expected);
    EXPECT_EQ(restarts.size(), GetParam().restarts);
}

INSTANTIATE_TEST_SUITE_P(Cases, PagerLimits,
                         ::testing::Values(LimitCase{"NoLimit", "", 1000, "1001", 0},
                                           LimitCase{"BelowLimit", "999", 10, "11", 0},
                                           LimitCase{"AtLimit", "999", 998, "999", 0},
                                           LimitCase{"ThousandIsAboveNineHundredNinetyNine", "999", 999, "1", 1},
                                           LimitCase{"FarAbove", "999", 9990, "1", 1}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(PagerTest, RestartNamesTheDay)
{
    state().editParams().stNRMAXSENHAPED = "5";
    counter = 5;
    take("S");
    EXPECT_EQ(restarts, QStringList{"05/03/2024"});
}

TEST_F(PagerTest, RandomFiveDigitsIsDrawnFromLowestUp)
{
    draws = {41};
    take("A", 100);
    EXPECT_EQ(bounds.first(), 99998 - 100 + 1);
    EXPECT_EQ(starts, QList<int>({141}));
    EXPECT_EQ(ranges, (QList<std::pair<int, int>>{{100, 99998}}));
}

// The draw is where the base starts looking, in one request of the base; the number it answers
// is the sale's as it stands.
TEST_F(PagerTest, RandomAsksTheBaseOnceFromTheDrawAndTakesItsAnswer)
{
    draws = {5};
    answers = {Variant("00007")};
    EXPECT_EQ(take("A"), "00007");
    EXPECT_EQ(starts, QList<int>({5}));
    EXPECT_TRUE(messages->texts().isEmpty());
}

TEST_F(PagerTest, LowestAtTheTopAsksForThatNumberAlone)
{
    draws = {12345};
    take("A", 99998);
    EXPECT_EQ(starts, QList<int>({99998}));
    EXPECT_EQ(ranges, (QList<std::pair<int, int>>{{99998, 99998}}));
}

TEST_F(PagerTest, OtherModesDrawThreeDigits)
{
    draws = {997};
    take("X");
    EXPECT_EQ(bounds.first(), 999);
    EXPECT_EQ(starts, QList<int>({997}));
    EXPECT_EQ(ranges, (QList<std::pair<int, int>>{{0, 998}}));
}

// Every number of the range in use: each sale asks the base once, and the desk's cashier is told
// once that day, also after the till program is started again; the next day is told again.
TEST_F(PagerTest, AFullRangeIsToldOnceADayPerDeskAcrossRestarts)
{
    // The base answers no number: every one of the range is in use.
    for (int sale = 0; sale < 2; ++sale)
        EXPECT_EQ(take("X", 990), "");
    EXPECT_EQ(messages->count(), 1);

    form = std::make_unique<TfrmVendaCons>(); // the till program started again
    state().editParams().stCDFILIAL = "0001";
    state().editParams().stCDCAIXA = "001";
    EXPECT_EQ(take("X", 990), "");
    EXPECT_EQ(messages->count(), 1);
    EXPECT_EQ(starts.size(), 3);

    now = now.addDays(1);
    EXPECT_EQ(take("X", 990), "");
    EXPECT_EQ(messages->count(), 2);
}

TEST_F(PagerTest, ABaseThatFailsGivesNoNumberAndSaysWhy)
{
    ServerSeams::current().passwords.setSenhaPedLivre = [](const QString &, const QString &, int, int, int) {
        return Variant::failure("[DBNETLIB] servidor fora");
    };
    EXPECT_EQ(take("A"), "");
    EXPECT_EQ(messages->count(), 1);
}

TEST_F(PagerTest, TypedNumberComesFromTheKeypadUnchanged)
{
    host->script(&Pkg_Hrk00002::TecladoNumerico, KeypadAnswer{true, "77"});
    EXPECT_EQ(take("D"), "77");
    const KeypadRequest request = host->last(&Pkg_Hrk00002::TecladoNumerico);
    EXPECT_EQ(request.title, "Senha/Pager do cupom");
    EXPECT_EQ(request.prompt, "Informe a senha/pager do cupom.");
    EXPECT_EQ(request.emptyMessage, "Senha/Pager deve ser informada.");
    EXPECT_EQ(request.maxLength, 5);
    EXPECT_EQ(state().settlement.stNotaManualAux1, "77");
}

TEST_F(PagerTest, LeavingTheKeypadAsksAgain)
{
    host->script(&Pkg_Hrk00002::TecladoNumerico, KeypadAnswer{false, ""});
    host->script(&Pkg_Hrk00002::TecladoNumerico, KeypadAnswer{true, "12"});
    EXPECT_EQ(take("D"), "12");
    EXPECT_EQ(host->count(&Pkg_Hrk00002::TecladoNumerico), 2);
}

TEST_F(PagerTest, TypedNumberInUseIsRefusedAndAskedAgain)
{
    inUse = {"12"};
    host->script(&Pkg_Hrk00002::TecladoNumerico, KeypadAnswer{true, "12"});
    host->script(&Pkg_Hrk00002::TecladoNumerico, KeypadAnswer{true, "13"});
    EXPECT_EQ(take("D"), "13");
    EXPECT_EQ(messages->count(), 1);
    EXPECT_EQ(host->last(&Pkg_Hrk00002::TecladoNumerico).value, "12"); // the kept value is shown again
}

TEST_F(PagerTest, NobodyAtTheKeypadEndsWithoutANumberInsteadOfHanging)
{
    // The fake keypad is always left.
    EXPECT_EQ(take("D"), "");
    EXPECT_EQ(host->count(&Pkg_Hrk00002::TecladoNumerico), 10);
}

} // namespace

// ---- on the till's own base -----------------------------------------------------------------

namespace {

// Counts the statements the till's SQLite sessions run, by SQLite's own trace: what a draw costs
// the base, whatever function asks. (The Qt driver loaded the library; its trace hook is found
// there.)
class StatementCount
{
public:
    StatementCount()
    {
        using Trace = int (*)(sqlite3 *, unsigned, int (*)(unsigned, void *, void *, void *), void *);
        void *library = dlopen("libsqlite3.so.0", RTLD_NOW | RTLD_NOLOAD);
        m_trace = library ? reinterpret_cast<Trace>(dlsym(library, "sqlite3_trace_v2")) : nullptr;
        if (!m_trace)
            return;
        for (const QString &name : QSqlDatabase::connectionNames()) {
            const QVariant handle = QSqlDatabase::database(name, false).driver()->handle();
            if (qstrcmp(handle.typeName(), "sqlite3*") != 0)
                continue;
            sqlite3 *session = *static_cast<sqlite3 *const *>(handle.constData());
            if (session && m_trace(session, SQLITE_TRACE_STMT, &StatementCount::started, &m_count) == SQLITE_OK)
                m_sessions.append(session);
        }
    }
    ~StatementCount()
    {
        for (sqlite3 *session : std::as_const(m_sessions))
            m_trace(session, 0, nullptr, nullptr);
    }
    StatementCount(const StatementCount &) = delete;
    StatementCount &operator=(const StatementCount &) = delete;

    bool watching() const { return !m_sessions.isEmpty(); }
    int count() const { return m_count; }

private:
    // A statement begins; a trigger's own statements come as comments and are not counted.
    static int started(unsigned, void *context, void *, void *text)
    {
        if (!QByteArray(static_cast<const char *>(text)).startsWith("--"))
            ++*static_cast<int *>(context);
        return 0;
    }

    int (*m_trace)(sqlite3 *, unsigned, int (*)(unsigned, void *, void *, void *), void *) = nullptr;
    QList<sqlite3 *> m_sessions;
    int m_count = 0;
};

struct RangeCase
{
    const char *name;
    int takenFrom, takenTo; // numbers of the range 990..998 another desk has taken today
    int draw;               // where the search starts
    const char *expected;   // the number the sale gets; "" when none
};

void PrintTo(const RangeCase &range, std::ostream *out)
{
    *out << range.name;
}

// Desk 001 of branch 0001 on the till's own SQLite base, the server functions its own.
const Statement testInsVendaSenha{"testInsVendaSenha",
    "INSERT INTO VENDA (CDFILIAL, CDCAIXA, NRSEQVENDA, CDSENHAPED, DTENTRVENDA) "
    "VALUES (:CDFILIAL, :CDCAIXA, :NRSEQVENDA, :CDSENHAPED, :DTENTRVENDA)"};

class PagerOnItsBase : public SettlementTest
{
protected:
    void SetUp() override
    {
        SettlementTest::SetUp();
        state().editParams().stCDFILIAL = "0001";
        state().editParams().stCDCAIXA = "001";
    }
};

class PagerOnTheBase : public PagerOnItsBase, public ::testing::WithParamInterface<RangeCase>
{
};

// However full the range, a sale's random pager number costs the base one statement: with one
// number left it is found and taken in it, with none left that is known in it.
TEST_P(PagerOnTheBase, ARandomNumberCostsOneStatementHoweverFullTheRange)
{
    for (int n = GetParam().takenFrom; n <= GetParam().takenTo; ++n)
        ASSERT_EQ(Srv_Kal51000::setSenhaPedLivre("0001", "002", n, n, n), Variant(QStringLiteral("00%1").arg(n)));
    ServerSeams table = ServerSeams::current();
    table.passwords.random = [draw = GetParam().draw](int) { return draw - 990; };
    const ScopedTable<ServerSeams> drawing(table);
    const StatementCount statements;
    ASSERT_TRUE(statements.watching());
    EXPECT_EQ(settlement().GeraSenhaCupom("X", 990), GetParam().expected);
    EXPECT_EQ(statements.count(), 1);
}

INSTANTIATE_TEST_SUITE_P(Range, PagerOnTheBase,
                         ::testing::Values(RangeCase{"AllFree", 1, 0, 994, "00994"},
                                           RangeCase{"OneLeftAfterTheDraw", 990, 997, 993, "00998"},
                                           RangeCase{"OneLeftBeforeTheDraw", 991, 998, 995, "00990"},
                                           RangeCase{"Full", 990, 998, 992, ""}),
                         [](const auto &info) { return std::string(info.param.name); });

// A tiny range (lowest 990 of three digits: 990..998) and a generator that keeps answering its
// lowest number: every order on the till's base still gets a number no open order has, five wide,
// and the tenth finds none left and says so.
TEST_F(PagerOnItsBase, RandomNumbersAreNeverRepeatedAmongOpenOrders)
{
    ServerSeams table = ServerSeams::current();
    table.passwords.random = [](int) { return 0; };
    const ScopedTable<ServerSeams> drawing(table);
    QSet<QString> given;
    for (int order = 1; order <= 9; ++order) {
        const QString number = settlement().GeraSenhaCupom("X", 990);
        ASSERT_EQ(number.size(), 5) << "order " << order << ": \"" << number.toStdString() << '"';
        EXPECT_FALSE(given.contains(number)) << number.toStdString();
        given.insert(number);
        // The order's sale keeps the number.
        ASSERT_EQ(ServerCall().write(testInsVendaSenha, {{"CDFILIAL", "0001"}, {"CDCAIXA", "001"},
                                                         {"NRSEQVENDA", QString::number(order)},
                                                         {"CDSENHAPED", number}, {"DTENTRVENDA", now}}),
                  Variant());
    }
    EXPECT_EQ(settlement().GeraSenhaCupom("X", 990), "");
    EXPECT_EQ(messages->count(), 1);
}

// The range full on the till's base: the desk's cashier is told once that day, also after the
// till program is started again.
TEST_F(PagerOnItsBase, AFullRangeIsToldOnceADayAlsoAfterARestart)
{
    for (int n = 990; n <= 998; ++n)
        ASSERT_EQ(Srv_Kal51000::setSenhaPedLivre("0001", "002", n, n, n), Variant(QStringLiteral("00%1").arg(n)));
    EXPECT_EQ(settlement().GeraSenhaCupom("X", 990), "");
    EXPECT_EQ(settlement().GeraSenhaCupom("X", 990), "");
    EXPECT_EQ(messages->texts(), QStringList({"Não foi possível gerar a senha/pager do cupom: todas estão em uso."}));

    form = std::make_unique<TfrmVendaCons>(); // the till program started again
    state().editParams().stCDFILIAL = "0001";
    state().editParams().stCDCAIXA = "001";
    EXPECT_EQ(settlement().GeraSenhaCupom("X", 990), "");
    EXPECT_EQ(messages->count(), 1);
}

} // namespace
