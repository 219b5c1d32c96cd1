// The server restarts under a till: for a second or two every session is cut and every
// connect refused. A base that answered a moment ago is waited for, a pause at a time, so the
// call in hand goes through once it is back; one that stays away fails after a bounded wait.
// Played through a proxy of the test, which goes down and up as the server would.

#include <outside/basewait.h>
#include <outside/geralqub.h>
#include <outside/qub_movrela_db.h>
#include <runtime/clock.h>

#include <support/databasefixture.h>
#include <support/lockwaits.h>
#include <support/tcpproxy.h>

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstring>
#include <string>
#include <condition_variable>
#include <mutex>
#include <numeric>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using Qub_movrela::DbConnection;

// The C library's and libpq's words in the till's own language while it lives, as a Brazilian
// till has them: Qt hands the C library the locale of LANG at start-up. Numbers keep the
// locale they had.
class TillLanguage
{
public:
    TillLanguage()
        : m_type(std::setlocale(LC_CTYPE, nullptr)),
          m_messages(std::setlocale(LC_MESSAGES, nullptr))
    {
        std::setlocale(LC_MESSAGES, "C");
        const std::string english = std::strerror(ECONNREFUSED);
        m_made = std::setlocale(LC_CTYPE, "pt_BR.UTF-8") && std::setlocale(LC_MESSAGES, "pt_BR.UTF-8")
            && english != std::strerror(ECONNREFUSED);
    }
    ~TillLanguage()
    {
        std::setlocale(LC_MESSAGES, m_messages.c_str());
        std::setlocale(LC_CTYPE, m_type.c_str());
    }
    TillLanguage(const TillLanguage &) = delete;
    TillLanguage &operator=(const TillLanguage &) = delete;
    bool made() const { return m_made; }

private:
    std::string m_type;
    std::string m_messages;
    bool m_made = false;
};

constexpr const char *noTillLanguage = "the C library does not speak pt_BR.UTF-8 here: make the locale "
                                       "(scripts/pg-test-cluster locale pt_BR.UTF-8) and install libc-l10n";

class ServerRestart : public DatabaseTest
{
protected:
    void SetUp() override
    {
        if (GetParam() == DatabaseKind::SQLite)
            GTEST_SKIP() << "a SQLite base has no server to restart";
        DatabaseTest::SetUp();
        // No cluster named: the base fixture skipped the test, and there is no base to reach.
        if (IsSkipped())
            return;
        const Geralqub::ConnectionSettings cluster = Geralqub::parseConnectionString(base().connectionString());
        m_proxy = std::make_unique<TcpProxy>(cluster.host, quint16(cluster.port));
        ASSERT_NE(m_proxy->port(), 0);
        m_through = QStringLiteral("Provider=POSTGRESQL;Host=127.0.0.1;Port=%1;Database=%2;User=%3")
                        .arg(m_proxy->port())
                        .arg(cluster.database, cluster.user);
        if (!cluster.password.isEmpty())
            m_through += QStringLiteral(";Password=") + cluster.password;
    }
    void TearDown() override
    {
        Qub_movrela::setConnectedHook({});
        Clock::setSleeper({});
        Clock::setNow({});
        m_proxy.reset();
        DatabaseTest::TearDown();
    }

    // The server comes back at the pause `backAt` of the till's wait (never, for 0).
    void restartUntilPause(int backAt)
    {
        ASSERT_TRUE(m_proxy->setDown(true));
        Clock::setSleeper([this, backAt](int milliseconds) {
            m_pauses << milliseconds;
            if (m_pauses.size() == backAt)
                m_proxy->setDown(false);
        });
    }

    std::unique_ptr<TcpProxy> m_proxy;
    QString m_through;
    QList<int> m_pauses;
};

TEST_P(ServerRestart, AReadAfterTheRestartWaitsForTheServerAndGoesThrough)
{
    DbConnection till(QStringLiteral("testTill"), 10);
    till.useConnectionString(m_through);
    ASSERT_TRUE(till.execute(QStringLiteral("before"), QStringLiteral("SELECT 1 AS N"), {}))
        << till.lastError().databaseText.toStdString();

    restartUntilPause(3);
    Qub_movrela::QueryRows rows;
    EXPECT_TRUE(till.execute(QStringLiteral("after"), QStringLiteral("SELECT 2 AS N"), {}, &rows))
        << till.lastError().databaseText.toStdString();
    EXPECT_EQ(rows.rows.value(0).value(0).toInt(), 2);
    EXPECT_EQ(m_pauses, QList<int>(3, BaseWait::pauseMs));
}

TEST_P(ServerRestart, AWriteOnAFreshSessionWaitsForTheServerAndIsWrittenOnce)
{
    DbConnection till(QStringLiteral("testTill"), 10);
    till.useConnectionString(m_through);
    ASSERT_TRUE(till.execute(QStringLiteral("before"), QStringLiteral("SELECT 1 AS N"), {}));
    till.close();

    restartUntilPause(2);
    EXPECT_TRUE(till.execute(QStringLiteral("write"),
                             QStringLiteral("INSERT INTO LOGACESSO (CDOPERADOR, DTHRACESSO, DSSISTEMA) "
                                            "VALUES ('0001', '2026-03-04 10:00:00', 'Zmq')"),
                             {}))
        << till.lastError().databaseText.toStdString();
    EXPECT_EQ(rows("SELECT COUNT(*) FROM LOGACESSO").first().first().toInt(), 1);
}

TEST_P(ServerRestart, AServerThatStaysAwayFailsAfterABoundedWaitAndSaysItDoesNotAnswer)
{
    DbConnection till(QStringLiteral("testTill"), 10);
    till.useConnectionString(m_through);
    ASSERT_TRUE(till.execute(QStringLiteral("before"), QStringLiteral("SELECT 1 AS N"), {}));

    restartUntilPause(0);
    EXPECT_FALSE(till.execute(QStringLiteral("after"), QStringLiteral("SELECT 2 AS N"), {}));
    EXPECT_TRUE(till.lastError().unreachable());
    EXPECT_EQ(m_pauses.size(), BaseWait::budgetMs / BaseWait::pauseMs);
    EXPECT_EQ(till.lastError().kind(), FailureKind::BaseUnreachable);
    const QString text = Qub_movrela::ADOExceptionMessage(till.lastError(), till, QString());
    EXPECT_TRUE(text.contains(QLatin1String("[DBNETLIB]"))) << text.toStdString();
}

// A key press makes several calls, each on a session the restart cut: the press waits for the
// base once, within the bound, and the calls after that wait fail at once. The till's clock
// moves with each pause, so the bound holds by the clock as well as by the pauses.
TEST_P(ServerRestart, OneActionWaitsForTheBaseOnceWithinTheBoundWhateverItsCalls)
{
    DbConnection till(QStringLiteral("testTill"), 10);
    DbConnection host(QStringLiteral("testHost"), 10);
    till.useConnectionString(m_through);
    host.useConnectionString(m_through);
    ASSERT_TRUE(till.execute(QStringLiteral("before"), QStringLiteral("SELECT 1 AS N"), {}));
    ASSERT_TRUE(host.execute(QStringLiteral("before"), QStringLiteral("SELECT 1 AS N"), {}));

    restartUntilPause(0);
    QDateTime now(QDate(2026, 3, 4), QTime(10, 0));
    Clock::setNow([&now] { return now; });
    Clock::setSleeper([&](int milliseconds) {
        m_pauses << milliseconds;
        now = now.addMSecs(milliseconds);
    });
    const QDateTime pressed = now;
    QList<int> pausesPerCall;
    {
        const BaseWait::Action press;
        for (int call = 0; call < 4; ++call) {
            DbConnection &session = call % 2 == 0 ? till : host;
            const qsizetype before = m_pauses.size();
            EXPECT_FALSE(session.execute(QStringLiteral("during"), QStringLiteral("SELECT 2 AS N"), {}));
            EXPECT_TRUE(baseDidNotAnswer(session.lastError().kind()));
            pausesPerCall << int(m_pauses.size() - before);
        }
        EXPECT_LE(BaseWait::Action::waitedMs(), BaseWait::budgetMs);
        EXPECT_EQ(BaseWait::Action::waitedMs(), BaseWait::budgetMs);
    }
    Clock::setNow({});
    EXPECT_LE(pressed.msecsTo(now), BaseWait::budgetMs);
    EXPECT_EQ(std::accumulate(m_pauses.begin(), m_pauses.end(), 0), BaseWait::budgetMs);
    // The first call waits the whole bound; each call after the wait ran out fails without a pause.
    EXPECT_EQ(pausesPerCall, (QList<int>{BaseWait::budgetMs / BaseWait::pauseMs, 0, 0, 0}));
}

// Only the pauses count toward the bound: a press that holds a dialog open for minutes between
// two calls has not waited for the base meanwhile, and still waits for a restart after it.
TEST_P(ServerRestart, TimeAnActionSpendsBetweenItsWaitsIsNoWaitForTheBase)
{
    DbConnection till(QStringLiteral("testTill"), 10);
    till.useConnectionString(m_through);
    ASSERT_TRUE(till.execute(QStringLiteral("before"), QStringLiteral("SELECT 1 AS N"), {}));
    QDateTime now(QDate(2026, 3, 4), QTime(10, 0));
    Clock::setNow([&now] { return now; });
    const BaseWait::Action press;
    for (int restart = 0; restart < 2; ++restart) {
        m_pauses.clear();
        restartUntilPause(3);
        EXPECT_TRUE(till.execute(QStringLiteral("after"), QStringLiteral("SELECT 2 AS N"), {}))
            << till.lastError().databaseText.toStdString();
        EXPECT_EQ(m_pauses.size(), 3);
        now = now.addSecs(600); // the cashier in a dialog
    }
    EXPECT_EQ(BaseWait::Action::waitedMs(), 6 * BaseWait::pauseMs);
}

// A wait that ran out leaves the base counted as away: the next press fails at once instead
// of standing still again, and once the base answers, a later restart is waited for again.
TEST_P(ServerRestart, AfterAWaitRanOutTheNextActionFailsAtOnceUntilTheBaseAnswers)
{
    DbConnection till(QStringLiteral("testTill"), 10);
    till.useConnectionString(m_through);
    ASSERT_TRUE(till.execute(QStringLiteral("before"), QStringLiteral("SELECT 1 AS N"), {}));

    restartUntilPause(0);
    {
        const BaseWait::Action first;
        EXPECT_FALSE(till.execute(QStringLiteral("first"), QStringLiteral("SELECT 2 AS N"), {}));
    }
    const qsizetype waited = m_pauses.size();
    EXPECT_EQ(waited, BaseWait::budgetMs / BaseWait::pauseMs);
    {
        const BaseWait::Action second;
        EXPECT_FALSE(till.execute(QStringLiteral("second"), QStringLiteral("SELECT 3 AS N"), {}));
    }
    EXPECT_EQ(m_pauses.size(), waited);

    ASSERT_TRUE(m_proxy->setDown(false));
    ASSERT_TRUE(till.execute(QStringLiteral("back"), QStringLiteral("SELECT 4 AS N"), {}))
        << till.lastError().databaseText.toStdString();
    m_pauses.clear();
    restartUntilPause(2);
    const BaseWait::Action third;
    EXPECT_TRUE(till.execute(QStringLiteral("third"), QStringLiteral("SELECT 5 AS N"), {}))
        << till.lastError().databaseText.toStdString();
    EXPECT_EQ(m_pauses.size(), 2);
}

// A restart caught just as a session connects: the server lets it in and goes down before its
// settings are applied, then refuses the connect made again while it shuts down. That refusal
// is a restart's like any other, and is waited for.
TEST_P(ServerRestart, AConnectEndedHalfWayAndThenRefusedByTheRestartWaitsForTheServer)
{
    DbConnection till(QStringLiteral("testTill"), 10);
    till.useConnectionString(m_through);
    ASSERT_TRUE(till.execute(QStringLiteral("before"), QStringLiteral("SELECT 1 AS N"), {}));
    till.close();

    int connects = 0;
    Qub_movrela::setConnectedHook([&] {
        if (++connects == 1)
            restartUntilPause(2);
    });
    Qub_movrela::QueryRows rows;
    EXPECT_TRUE(till.execute(QStringLiteral("after"), QStringLiteral("SELECT 2 AS N"), {}, &rows))
        << till.lastError().databaseText.toStdString();
    EXPECT_EQ(rows.rows.value(0).value(0).toInt(), 2);
    EXPECT_EQ(connects, 2);
    EXPECT_EQ(m_pauses, QList<int>(2, BaseWait::pauseMs));
}

// The restart closes a connect before it is let in, without a word, and then refuses the one
// made again: nothing of the caller's ran, and the refusal is waited for.
TEST_P(ServerRestart, AConnectClosedBeforeItWasLetInAndThenRefusedByTheRestartWaitsForTheServer)
{
    DbConnection till(QStringLiteral("testTill"), 10);
    till.useConnectionString(m_through);
    ASSERT_TRUE(till.execute(QStringLiteral("before"), QStringLiteral("SELECT 1 AS N"), {}));
    till.close();

    m_proxy->closeNextAndGoDown();
    Clock::setSleeper([this](int milliseconds) {
        m_pauses << milliseconds;
        if (m_pauses.size() == 2)
            m_proxy->setDown(false);
    });
    // A transaction's start, which its owner could not make again once it ran.
    ASSERT_TRUE(till.begin()) << till.lastError().databaseText.toStdString();
    Qub_movrela::QueryRows rows;
    EXPECT_TRUE(till.execute(QStringLiteral("after"), QStringLiteral("SELECT 2 AS N"), {}, &rows))
        << till.lastError().databaseText.toStdString();
    EXPECT_TRUE(till.commit()) << till.lastError().databaseText.toStdString();
    EXPECT_EQ(rows.rows.value(0).value(0).toInt(), 2);
    EXPECT_EQ(m_pauses, QList<int>(2, BaseWait::pauseMs));
}

TEST_P(ServerRestart, ABaseThatNeverAnsweredThisProcessIsNotWaitedFor)
{
    restartUntilPause(0);
    DbConnection till(QStringLiteral("testTill"), 10);
    // The same server under another name: a base this process never reached.
    till.useConnectionString(QString(m_through).replace(QLatin1String("127.0.0.1"), QLatin1String("localhost")));
    EXPECT_FALSE(till.open());
    EXPECT_TRUE(till.lastError().unreachable());
    EXPECT_TRUE(m_pauses.isEmpty());
}

// The till speaks Portuguese, so the C library tells a refused connect as "Conexão recusada":
// the restart is still told by what the server and the socket answer, and waited for.
TEST_P(ServerRestart, ARestartInTheTillsOwnLanguageIsWaitedForAndTheReadGoesThrough)
{
    const TillLanguage portuguese;
    ASSERT_TRUE(portuguese.made()) << noTillLanguage;
    DbConnection till(QStringLiteral("testTill"), 10);
    till.useConnectionString(m_through);
    ASSERT_TRUE(till.execute(QStringLiteral("before"), QStringLiteral("SELECT 1 AS N"), {}))
        << till.lastError().databaseText.toStdString();
    till.close();

    restartUntilPause(3);
    Qub_movrela::QueryRows rows;
    EXPECT_TRUE(till.execute(QStringLiteral("after"), QStringLiteral("SELECT 2 AS N"), {}, &rows))
        << till.lastError().databaseText.toStdString();
    EXPECT_EQ(rows.rows.value(0).value(0).toInt(), 2);
    EXPECT_EQ(m_pauses, QList<int>(3, BaseWait::pauseMs));
}

// A server that answers and will not let the till in (a base it does not hold) refuses it: the
// till does not wait for it as for a restart, nor tell it as a base that does not answer.
TEST_P(ServerRestart, ABaseTheAnsweringServerDoesNotHoldIsRefusedAndNotWaitedFor)
{
    const TillLanguage portuguese;
    ASSERT_TRUE(portuguese.made()) << noTillLanguage;
    DbConnection till(QStringLiteral("testTill"), 10);
    till.useConnectionString(m_through);
    ASSERT_TRUE(till.execute(QStringLiteral("before"), QStringLiteral("SELECT 1 AS N"), {}));
    Clock::setSleeper([this](int milliseconds) { m_pauses << milliseconds; });

    DbConnection missing(QStringLiteral("testTill"), 10);
    missing.useConnectionString(QString(m_through).replace(QRegularExpression(QStringLiteral("Database=[^;]*")),
                                                           QStringLiteral("Database=vendacons_nenhuma")));
    EXPECT_FALSE(missing.open());
    EXPECT_EQ(missing.lastError().cause, Qub_movrela::DbError::Cause::ConnectFailed)
        << missing.lastError().databaseText.toStdString();
    EXPECT_EQ(missing.lastError().kind(), FailureKind::Refused);
    EXPECT_TRUE(m_pauses.isEmpty());
}

VENDACONS_DATABASE_KINDS(ServerRestart);

// A server on this machine, reached by its socket file, restarting: while it is down its socket
// file is gone, or left behind with nobody listening on it. Either is a restart, told by the
// socket's error number, and waited for as one when the base answered a moment ago.
TEST(LocalServer, ASocketFileGoneOrLeftBehindByARestartingServerIsWaitedForAsARestart)
{
    for (const bool leftBehind : {false, true}) {
        SCOPED_TRACE(leftBehind ? "socket file left behind" : "socket file gone");
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        if (leftBehind) {
            // Bound and closed without being removed, as a server that stopped short leaves it.
            const int descriptor = ::socket(AF_UNIX, SOCK_STREAM, 0);
            ASSERT_GE(descriptor, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            const QByteArray path = folder.filePath(QStringLiteral(".s.PGSQL.5432")).toUtf8();
            ASSERT_LT(size_t(path.size()), sizeof address.sun_path);
            std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
            ASSERT_EQ(::bind(descriptor, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
            ::close(descriptor);
        }
        const QString base =
            QStringLiteral("Provider=POSTGRESQL;Host=%1;Port=5432;Database=postgres;User=postgres").arg(folder.path());
        BaseWait::answered(base); // it answered the till a moment ago
        QList<int> pauses;
        Clock::setSleeper([&pauses](int milliseconds) { pauses << milliseconds; });
        DbConnection till(QStringLiteral("testTill"), 10);
        till.useConnectionString(base);
        EXPECT_FALSE(till.open());
        Clock::setSleeper({});
        EXPECT_EQ(till.lastError().kind(), FailureKind::BaseUnreachable) << till.lastError().databaseText.toStdString();
        EXPECT_EQ(pauses, QList<int>(BaseWait::budgetMs / BaseWait::pauseMs, BaseWait::pauseMs));
    }
}

// A base given up as silent: the action that gave it up asks it nothing more; later actions
// give it a short time only, until it answers again; the wait counts toward the action's bound.
TEST(BaseSilence, AGivenUpBaseIsNotAskedAgainInTheActionAndBrieflyInTheNextUntilItAnswers)
{
    const QString base = QStringLiteral("Provider=POSTGRESQL;Host=10.0.0.9;Database=silent");
    const QString other = QStringLiteral("Provider=POSTGRESQL;Host=10.0.0.8;Database=other");
    EXPECT_EQ(BaseWait::remainingMs(base), 15000);
    {
        const BaseWait::Action press;
        BaseWait::gaveUp(base, 12000);
        EXPECT_EQ(BaseWait::silence(base), BaseWait::Silence::ThisAction);
        EXPECT_EQ(BaseWait::silence(other), BaseWait::Silence::None);
        EXPECT_EQ(BaseWait::Action::waitedMs(), 12000);
        EXPECT_EQ(BaseWait::remainingMs(other), 3000);
    }
    {
        const BaseWait::Action next;
        EXPECT_EQ(BaseWait::silence(base), BaseWait::Silence::Lately);
        EXPECT_EQ(BaseWait::remainingMs(base), 2000);
        EXPECT_EQ(BaseWait::remainingMs(other), 15000);
    }
    BaseWait::answered(base);
    EXPECT_EQ(BaseWait::silence(base), BaseWait::Silence::None);
    EXPECT_EQ(BaseWait::remainingMs(base), 15000);
}

// The server falls silent instead of refusing (a network gone quiet, a stalled machine): the
// proxy carries nothing either way for 40 s, and refuses and ends nothing. A press must not
// stand still for it: each of its calls is given up within the bound, the calls after fail at
// once, and the next press asks the base with a short connect only.
class SilentServer : public ServerRestart
{
protected:
    static constexpr int SilenceMs = 40000;
    static constexpr int PressBoundMs = 20000;
};

TEST_P(SilentServer, AReadTheServerNeverAnswersIsGivenUpWithinTheBoundAndTheCallsAfterItDoNotWait)
{
    DbConnection till(QStringLiteral("testTill"), Qub_movrela::tillConnectTimeoutSeconds);
    till.useConnectionString(m_through);
    ASSERT_TRUE(till.execute(QStringLiteral("before"), QStringLiteral("SELECT 1 AS N"), {}));

    m_proxy->silentFor(SilenceMs);
    QElapsedTimer press;
    press.start();
    qint64 secondCallMs = -1;
    {
        const BaseWait::Action action;
        EXPECT_FALSE(till.execute(QStringLiteral("during"), QStringLiteral("SELECT 2 AS N"), {}));
        EXPECT_EQ(till.lastError().kind(), FailureKind::BaseUnreachable);
        QElapsedTimer second;
        second.start();
        EXPECT_FALSE(till.execute(QStringLiteral("after"), QStringLiteral("SELECT 3 AS N"), {}));
        secondCallMs = second.elapsed();
        EXPECT_EQ(till.lastError().kind(), FailureKind::BaseUnreachable);
    }
    EXPECT_LT(press.elapsed(), PressBoundMs);
    // No connect was even tried: the shortest one libpq makes takes two seconds.
    EXPECT_LT(secondCallMs, 1000);
    const QString text = Qub_movrela::ADOExceptionMessage(till.lastError(), till, QString());
    EXPECT_TRUE(text.contains(QStringLiteral("não responde"))) << text.toStdString();

    // The next press asks with a short connect, once, and is told at once too.
    QElapsedTimer next;
    next.start();
    {
        const BaseWait::Action action;
        EXPECT_FALSE(till.execute(QStringLiteral("next"), QStringLiteral("SELECT 4 AS N"), {}));
        EXPECT_FALSE(till.execute(QStringLiteral("next"), QStringLiteral("SELECT 5 AS N"), {}));
        EXPECT_TRUE(baseDidNotAnswer(till.lastError().kind()));
    }
    EXPECT_LT(next.elapsed(), (BaseWait::silentConnectSeconds + 2) * 1000);

    m_proxy->setSilent(false);
    const BaseWait::Action back;
    Qub_movrela::QueryRows rows;
    ASSERT_TRUE(till.execute(QStringLiteral("back"), QStringLiteral("SELECT 6 AS N"), {}, &rows))
        << till.lastError().databaseText.toStdString();
    EXPECT_EQ(rows.rows.value(0).value(0).toInt(), 6);
}

// The silence catches writes: one inside a transaction goes with the transaction (the server
// rolls it back once it finds the session gone) and is told as not done; a COMMIT whose answer
// the silence held may still be made, and is told as an outcome unknown. Neither is made again
// by the session, and once the server speaks the committed work stands once.
TEST_P(SilentServer, AWriteCaughtBySilenceIsNeverMadeTwiceAndACommitItHeldIsAnUnknownOutcome)
{
    const QString insert = QStringLiteral("INSERT INTO LOGACESSO (CDOPERADOR, DTHRACESSO, DSSISTEMA) "
                                          "VALUES (:P_CDOPERADOR, '2026-03-04 10:00:00', 'Zmq')");
    const struct
    {
        const char *name;
        QByteArray silentAt; // what the till sends when the proxy falls silent
        FailureKind told;
        int stored; // rows of the operator once the server speaks again
    } cases[] = {
        {"a write inside a transaction", "INSERT INTO LOGACESSO", FailureKind::BaseUnreachable, 0},
        {"its COMMIT", "COMMIT", FailureKind::OutcomeUnknown, 1},
    };
    int operatorCode = 0;
    for (const auto &one : cases) {
        SCOPED_TRACE(one.name);
        const QString code = QStringLiteral("%1").arg(++operatorCode, 4, 10, QLatin1Char('0'));
        DbConnection till(QStringLiteral("testTill"), Qub_movrela::tillConnectTimeoutSeconds);
        till.useConnectionString(m_through);
        ASSERT_TRUE(till.execute(QStringLiteral("before"), QStringLiteral("SELECT 1 AS N"), {}));
        m_proxy->silentAfter(one.silentAt, SilenceMs);
        QElapsedTimer press;
        press.start();
        bool written = false;
        {
            const BaseWait::Action action;
            ASSERT_TRUE(till.begin());
            written = till.execute(QStringLiteral("write"), insert, {{QStringLiteral("P_CDOPERADOR"), code}})
                && till.commit();
            if (!written)
                till.rollback();
        }
        EXPECT_LT(press.elapsed(), PressBoundMs);
        EXPECT_FALSE(written);
        EXPECT_EQ(till.lastError().kind(), one.told);
        ASSERT_TRUE(m_proxy->silent());
        m_proxy->setSilent(false);
        // What the proxy held reaches the server now; the session it came on is over.
        const auto stored = [&] {
            return rows("SELECT COUNT(*) FROM LOGACESSO WHERE CDOPERADOR = :P_C", {{QStringLiteral("P_C"), code}})
                .first().first().toInt();
        };
        for (int tries = 0; tries < 500 && stored() != one.stored; ++tries)
            QThread::msleep(10);
        EXPECT_EQ(stored(), one.stored);
        const BaseWait::Action back;
        EXPECT_TRUE(till.execute(QStringLiteral("back"), QStringLiteral("SELECT 1 AS N"), {}))
            << till.lastError().databaseText.toStdString();
    }
}

// Another session holds the row a write needs, for 30 s: the till's statement waits for it no
// longer than the bound, as for a silent base, and its transaction goes with the session it was
// given up on; once the row is let go the till writes on a fresh session.
TEST_P(SilentServer, AWriteWaitingForARowAnotherSessionHoldsIsGivenUpWithinTheBound)
{
    exec(QStringLiteral("INSERT INTO LOGACESSO (CDOPERADOR, DTHRACESSO, DSSISTEMA) "
                        "VALUES ('0009', '2026-03-04 10:00:00', 'Zmq')"));
    const QString update = QStringLiteral("UPDATE LOGACESSO SET DSSISTEMA = :P_S WHERE CDOPERADOR = '0009'");
    // Another till holds the row for 30 s, or until this test is done with it.
    LockHolder holder(base().connectionString(), update, {{QStringLiteral("P_S"), QStringLiteral("Hld")}});
    const QString holderError = holder.error();
    ASSERT_TRUE(holderError.isEmpty()) << holderError.toStdString();

    DbConnection till(QStringLiteral("testTill"), Qub_movrela::tillConnectTimeoutSeconds);
    till.useConnectionString(m_through);
    QElapsedTimer press;
    press.start();
    bool updated = true;
    {
        const BaseWait::Action action;
        ASSERT_TRUE(till.begin());
        updated = till.execute(QStringLiteral("update"), update, {{QStringLiteral("P_S"), QStringLiteral("Til")}});
        till.rollback();
    }
    const qint64 waited = press.elapsed();
    holder.letGo();
    EXPECT_FALSE(updated);
    EXPECT_EQ(till.lastError().kind(), FailureKind::BaseUnreachable) << till.lastError().databaseText.toStdString();
    EXPECT_LT(waited, PressBoundMs);
    const BaseWait::Action again;
    EXPECT_TRUE(till.execute(QStringLiteral("again"), update, {{QStringLiteral("P_S"), QStringLiteral("Til")}}))
        << till.lastError().databaseText.toStdString();
    EXPECT_EQ(rows(QStringLiteral("SELECT DSSISTEMA FROM LOGACESSO WHERE CDOPERADOR = '0009'")).first().first().toString(),
              QStringLiteral("Til"));
}

// One session of the till gave the silent base up: another one, still open on it from before
// the silence (the host's, say), asks it nothing more in the same action and fails at once,
// rather than wait for it again with what is left of the bound; once the server speaks it
// serves again.
TEST_P(SilentServer, ASessionStillOpenAsksNothingOfABaseTheActionGaveUp)
{
    DbConnection first(QStringLiteral("testTill"), Qub_movrela::tillConnectTimeoutSeconds);
    DbConnection second(QStringLiteral("testHost"), Qub_movrela::tillConnectTimeoutSeconds);
    for (DbConnection *session : {&first, &second}) {
        session->useConnectionString(m_through);
        ASSERT_TRUE(session->execute(QStringLiteral("before"), QStringLiteral("SELECT 1 AS N"), {}));
    }
    m_proxy->silentFor(SilenceMs);
    qint64 secondMs = -1;
    {
        const BaseWait::Action action;
        EXPECT_FALSE(first.execute(QStringLiteral("during"), QStringLiteral("SELECT 2 AS N"), {}));
        QElapsedTimer asked;
        asked.start();
        EXPECT_FALSE(second.execute(QStringLiteral("after"), QStringLiteral("SELECT 3 AS N"), {}));
        secondMs = asked.elapsed();
        EXPECT_EQ(second.lastError().kind(), FailureKind::BaseUnreachable);
    }
    // Not even the shortest wait the session would give the base: two seconds.
    EXPECT_LT(secondMs, 1000);
    EXPECT_FALSE(second.isOpen());
    m_proxy->setSilent(false);
    const BaseWait::Action back;
    EXPECT_TRUE(second.execute(QStringLiteral("back"), QStringLiteral("SELECT 4 AS N"), {}))
        << second.lastError().databaseText.toStdString();
}

// A session frees the statements it prepared on the server as it is closed, waiting for each
// answer; a silent server would hold the close, and so the reconnect that replaces the session,
// for the whole silence. Closed or replaced under a silent server, the session lets go within a
// short bound, the replacement is told as the base not answering, and once the server speaks
// the session serves again.
TEST_P(SilentServer, ASessionClosedOrReplacedUnderASilentServerLetsGoWithinAShortBound)
{
    constexpr int LetGoBoundMs = BaseWait::statementFloorMs + 3000;
    // A session lets go of the server asking it nothing; one replaced then connects afresh, and
    // that connect is bounded as every connect to a base not yet found silent is.
    constexpr int ReplacedBoundMs = Qub_movrela::tillConnectTimeoutSeconds * 1000 + 3000;
    const QString prepared = QStringLiteral("SELECT COUNT(*) AS N FROM LOGACESSO WHERE CDOPERADOR = :P_C");
    const struct
    {
        const char *name;
        bool replaced; // opened again, rather than closed
    } cases[] = {{"closed", false}, {"replaced", true}};
    for (const auto &one : cases) {
        SCOPED_TRACE(one.name);
        DbConnection till(QStringLiteral("testTill"), Qub_movrela::tillConnectTimeoutSeconds);
        till.useConnectionString(m_through);
        ASSERT_TRUE(till.execute(QStringLiteral("before"), prepared, {{QStringLiteral("P_C"), QStringLiteral("0001")}}))
            << till.lastError().databaseText.toStdString();
        m_proxy->silentFor(SilenceMs);
        QElapsedTimer press;
        press.start();
        {
            const BaseWait::Action action;
            if (one.replaced) {
                EXPECT_FALSE(till.open());
                EXPECT_EQ(till.lastError().kind(), FailureKind::BaseUnreachable);
            } else {
                till.close();
            }
        }
        EXPECT_LT(press.elapsed(), one.replaced ? ReplacedBoundMs : LetGoBoundMs);
        EXPECT_FALSE(till.isOpen());
        ASSERT_TRUE(m_proxy->silent());
        m_proxy->setSilent(false);
        const BaseWait::Action back;
        EXPECT_TRUE(till.execute(QStringLiteral("back"), prepared, {{QStringLiteral("P_C"), QStringLiteral("0001")}}))
            << till.lastError().databaseText.toStdString();
    }
}

VENDACONS_DATABASE_KINDS(SilentServer);

} // namespace
