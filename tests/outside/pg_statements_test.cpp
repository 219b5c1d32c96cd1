// A PostgreSQL session runs its statements through libpq itself: what it reads is what the Qt
// driver reads, value for value and type for type, and a statement that fails fails as before.

#include <outside/geralqub.h>
#include <outside/qub_movrela_db.h>

#include <support/databasefixture.h>

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include <gtest/gtest.h>

namespace {

using Qub_movrela::DbConnection;

QString clusterString()
{
    return qEnvironmentVariable("VENDACONS_TEST_PG");
}

// One value of an answer, by the SQL expression that gives it.
struct ReadCase
{
    const char *name;
    const char *expression;
};

void PrintTo(const ReadCase &c, std::ostream *out)
{
    *out << c.name;
}

class AnswerValues : public ::testing::TestWithParam<ReadCase>
{
protected:
    void SetUp() override
    {
        if (clusterString().isEmpty())
            GTEST_SKIP() << "VENDACONS_TEST_PG is not set";
        m_session.useConnectionString(clusterString());
        ASSERT_TRUE(m_session.open()) << m_session.lastError().databaseText.toStdString();
        const Geralqub::ConnectionSettings cluster = Geralqub::parseConnectionString(clusterString());
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("driverOnly"));
        db.setHostName(cluster.host);
        db.setPort(cluster.port);
        db.setDatabaseName(cluster.database);
        db.setUserName(cluster.user);
        db.setPassword(cluster.password);
        ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
        QSqlQuery settings(db);
        // The session settings every session of the till makes.
        ASSERT_TRUE(settings.exec(QStringLiteral("SET client_encoding TO 'UTF8'")));
        ASSERT_TRUE(settings.exec(QStringLiteral("SET datestyle TO 'ISO, DMY'")));
    }
    void TearDown() override
    {
        m_session.close();
        QSqlDatabase::removeDatabase(QStringLiteral("driverOnly"));
    }

    // The value and type the driver reads for the first column of `sql`'s one row.
    QVariant driverRead(const QString &sql, const QList<QVariant> &bound = {})
    {
        QSqlQuery query(QSqlDatabase::database(QStringLiteral("driverOnly"), false));
        query.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
        EXPECT_TRUE(query.prepare(sql)) << query.lastError().text().toStdString();
        for (int i = 0; i < bound.size(); ++i)
            query.bindValue(i, bound.at(i));
        EXPECT_TRUE(query.exec()) << query.lastError().text().toStdString();
        EXPECT_TRUE(query.next());
        m_driverType = query.record().field(0).metaType();
        return query.value(0);
    }

    DbConnection m_session{QStringLiteral("testSession"), Qub_movrela::tillConnectTimeoutSeconds};
    QMetaType m_driverType;
};

TEST_P(AnswerValues, AreReadAsTheDriverReadsThemWithAndWithoutParameters)
{
    const QString expression = QString::fromUtf8(GetParam().expression);
    const QVariant expected = driverRead(QStringLiteral("SELECT ") + expression + QStringLiteral(" AS V"));
    // A text without parameters runs as it is; with one, it is prepared on the server.
    for (const QString &sql : {QStringLiteral("SELECT %1 AS V").arg(expression),
                               QStringLiteral("SELECT %1 AS V WHERE CAST(:P_ONE AS INTEGER) = 1").arg(expression)}) {
        Qub_movrela::QueryRows rows;
        const Qub_movrela::Params params = sql.contains(QLatin1String(":P_ONE"))
            ? Qub_movrela::Params{{QStringLiteral("P_ONE"), 1}}
            : Qub_movrela::Params{};
        ASSERT_TRUE(m_session.execute(QStringLiteral("testRead"), sql, params, &rows))
            << m_session.lastError().databaseText.toStdString();
        ASSERT_EQ(rows.columns, QStringList{QStringLiteral("V")});
        ASSERT_EQ(rows.rows.size(), 1);
        EXPECT_EQ(rows.types.first(), m_driverType) << sql.toStdString();
        const QVariant read = rows.rows.first().first();
        EXPECT_EQ(read.metaType(), expected.metaType()) << sql.toStdString();
        EXPECT_EQ(read.isNull(), expected.isNull()) << sql.toStdString();
        EXPECT_EQ(read, expected) << sql.toStdString() << ": " << read.toString().toStdString() << " against "
                                  << expected.toString().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, AnswerValues,
    ::testing::Values(ReadCase{"Integer", "CAST(-7 AS INTEGER)"}, ReadCase{"SmallInteger", "CAST(12 AS SMALLINT)"},
                      ReadCase{"BigPositive", "CAST(9000000000 AS BIGINT)"}, ReadCase{"BigNegative", "CAST(-9000000000 AS BIGINT)"},
                      ReadCase{"Count", "(SELECT COUNT(*) FROM pg_class WHERE relname = 'pg_class')"},
                      ReadCase{"Numeric", "CAST(12.345 AS NUMERIC(15,3))"}, ReadCase{"NegativeNumeric", "CAST(-0.10 AS NUMERIC(15,2))"},
                      ReadCase{"Sum", "(SELECT SUM(CAST(x AS NUMERIC(15,2))) FROM (VALUES (1.5), (2.25)) AS t(x))"},
                      ReadCase{"Double", "CAST(0.1 AS DOUBLE PRECISION)"}, ReadCase{"Real", "CAST(2.5 AS REAL)"},
                      ReadCase{"Infinity", "CAST('Infinity' AS DOUBLE PRECISION)"},
                      ReadCase{"Text", "CAST('ação ''x'' \\ y' AS VARCHAR(20))"}, ReadCase{"EmptyText", "CAST('' AS TEXT)"},
                      ReadCase{"PaddedText", "CAST('ab' AS CHAR(4))"}, ReadCase{"True", "TRUE"}, ReadCase{"False", "FALSE"},
                      ReadCase{"Date", "CAST('2026-04-10' AS DATE)"}, ReadCase{"Time", "CAST('20:15:30' AS TIME)"},
                      ReadCase{"Timestamp", "CAST('2026-04-10 20:15:30' AS TIMESTAMP)"},
                      ReadCase{"TimestampWithMilliseconds", "CAST('2026-12-31 23:59:59.123' AS TIMESTAMP)"},
                      ReadCase{"TimestampWithZone", "CAST('2026-04-10 20:15:30+02' AS TIMESTAMPTZ)"},
                      ReadCase{"Bytes", "decode('00ff41', 'hex')"}, ReadCase{"ObjectId", "CAST(1 AS OID)"},
                      ReadCase{"Interval", "CAST('1 day 02:00' AS INTERVAL)"},
                      ReadCase{"NullInteger", "CAST(NULL AS INTEGER)"}, ReadCase{"NullBig", "CAST(NULL AS BIGINT)"},
                      ReadCase{"NullNumeric", "CAST(NULL AS NUMERIC(15,2))"}, ReadCase{"NullText", "CAST(NULL AS VARCHAR(5))"},
                      ReadCase{"NullTimestamp", "CAST(NULL AS TIMESTAMP)"}, ReadCase{"NullBoolean", "CAST(NULL AS BOOLEAN)"}),
    [](const ::testing::TestParamInfo<ReadCase> &info) { return std::string(info.param.name); });

} // namespace

namespace {

using Cause = Qub_movrela::DbError::Cause;

// A statement the base refuses, its parameters, and how the refusal is told.
struct RefusedCase
{
    const char *name;
    const char *sql;
    Qub_movrela::Params params;
    Qub_movrela::DbError::Cause cause;
};

void PrintTo(const RefusedCase &c, std::ostream *out)
{
    *out << c.name;
}

class RefusedStatements : public ::testing::TestWithParam<RefusedCase>
{
protected:
    void SetUp() override
    {
        if (clusterString().isEmpty())
            GTEST_SKIP() << "VENDACONS_TEST_PG is not set";
    }
    void TearDown() override { Qub_movrela::setDriverStatements(false); }

    // The failure of the case on a session of its own, run as the driver runs statements or not.
    Qub_movrela::DbError failureOf(bool driver)
    {
        Qub_movrela::setDriverStatements(driver);
        DbConnection session(QStringLiteral("testSession"), Qub_movrela::tillConnectTimeoutSeconds);
        session.useConnectionString(clusterString());
        EXPECT_TRUE(session.execute(QStringLiteral("testTable"),
                                    QStringLiteral("CREATE TEMPORARY TABLE T (K INTEGER PRIMARY KEY, N NUMERIC(5,2))"), {}));
        EXPECT_TRUE(session.execute(QStringLiteral("testRow"), QStringLiteral("INSERT INTO T (K) VALUES (:K)"),
                                    {{QStringLiteral("K"), 1}}));
        // A refusal of any SQLSTATE, as a server under contention or going down answers.
        EXPECT_TRUE(session.execute(QStringLiteral("testRefusal"),
                                    QStringLiteral("CREATE FUNCTION pg_temp.refuse(code TEXT) RETURNS INTEGER LANGUAGE "
                                                   "plpgsql AS 'BEGIN RAISE EXCEPTION ''recusado'' USING ERRCODE = code; END'"),
                                    {}));
        EXPECT_FALSE(session.execute(QStringLiteral("testRefused"), QString::fromUtf8(GetParam().sql), GetParam().params));
        const Qub_movrela::DbError error = session.lastError();
        if (error.lost())
            return error;
        // The session goes on: its next statement runs on it.
        Qub_movrela::QueryRows rows;
        EXPECT_TRUE(session.execute(QStringLiteral("testAfter"), QStringLiteral("SELECT COUNT(*) FROM T WHERE K = :K"),
                                    {{QStringLiteral("K"), 1}}, &rows));
        EXPECT_EQ(rows.rows, (QList<QList<QVariant>>{{QVariant(qulonglong(1))}}));
        return error;
    }
};

TEST_P(RefusedStatements, AreToldInTheDriversWordsWithItsCodeAndKind)
{
    const Qub_movrela::DbError driver = failureOf(true);
    const Qub_movrela::DbError own = failureOf(false);
    EXPECT_FALSE(driver.code.isEmpty());
    EXPECT_EQ(own.code, driver.code);
    EXPECT_EQ(own.databaseText, driver.databaseText);
    EXPECT_EQ(int(own.cause), int(driver.cause));
    EXPECT_EQ(int(own.loss), int(driver.loss));
    EXPECT_EQ(own.statement, driver.statement);
    EXPECT_EQ(int(own.cause), int(GetParam().cause));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedStatements,
    ::testing::Values(RefusedCase{"DuplicateKey", "INSERT INTO T (K) VALUES (:K)", {{"K", 1}}, Cause::Statement},
                      RefusedCase{"Syntax", "SELEC K FROM T WHERE K = :K", {{"K", 1}}, Cause::Statement},
                      RefusedCase{"UnknownTable", "SELECT K FROM NADA WHERE K = :K", {{"K", 1}}, Cause::Statement},
                      RefusedCase{"TextForANumber", "SELECT K FROM T WHERE K = :K", {{"K", "um"}}, Cause::Statement},
                      RefusedCase{"NumberTooLarge", "UPDATE T SET N = :N WHERE K = 1", {{"N", 123456.5}}, Cause::Statement},
                      RefusedCase{"DivisionWithoutParameters", "SELECT 1 / (SELECT COUNT(*) - 1 FROM T)", {}, Cause::Statement},
                      RefusedCase{"SerializationConflict", "SELECT pg_temp.refuse(:C)", {{"C", "40001"}}, Cause::Busy},
                      RefusedCase{"Deadlock", "SELECT pg_temp.refuse(:C)", {{"C", "40P01"}}, Cause::Busy},
                      RefusedCase{"LockNotAvailable", "SELECT pg_temp.refuse(:C)", {{"C", "55P03"}}, Cause::Busy},
                      RefusedCase{"EndedByAnAdministrator", "UPDATE T SET N = pg_temp.refuse(:C)", {{"C", "57P01"}}, Cause::Unreachable}),
    [](const ::testing::TestParamInfo<RefusedCase> &info) { return std::string(info.param.name); });

} // namespace

namespace {

// How the session runs its statements, and the language its server answers in (lc_messages,
// as a server set up in another country has it; empty: as the cluster has it).
struct PlanCase
{
    bool driver;
    const char *language;
    const char *name;
};

void PrintTo(const PlanCase &c, std::ostream *out)
{
    *out << c.name;
}

// A column's type altered on the server while a session keeps a statement that reads it
// prepared (a back office's upgrade while the tills sell): the server refuses the old plan.
class ChangedPlans : public ::testing::TestWithParam<PlanCase>
{
protected:
    void SetUp() override
    {
        if (clusterString().isEmpty())
            GTEST_SKIP() << "VENDACONS_TEST_PG is not set";
        Qub_movrela::setDriverStatements(GetParam().driver);
        m_session.useConnectionString(clusterString());
        if (*GetParam().language) {
            ASSERT_NO_FATAL_FAILURE(answerIn(QString::fromLatin1(GetParam().language)));
        }
        ASSERT_TRUE(m_session.execute(QStringLiteral("testTable"),
                                      QStringLiteral("CREATE TEMPORARY TABLE P (K INTEGER PRIMARY KEY, V NUMERIC(15,2))"), {}));
        ASSERT_TRUE(m_session.execute(QStringLiteral("testRow"), QStringLiteral("INSERT INTO P (K, V) VALUES (1, 22.90)"), {}));
        ASSERT_EQ(price(), QVariant(22.90)) << m_session.lastError().databaseText.toStdString();
        ASSERT_TRUE(m_session.execute(QStringLiteral("testWiden"),
                                      QStringLiteral("ALTER TABLE P ALTER COLUMN V TYPE NUMERIC(17,2)"), {}));
    }
    void TearDown() override
    {
        m_session.close();
        Qub_movrela::setDriverStatements(false);
    }

    // The session's server answers in `language` from now on: its words for a division by zero
    // are no longer the ones it gave before, so the refusal below really comes in other words.
    void answerIn(const QString &language)
    {
        const auto dividedByZero = [this] {
            EXPECT_FALSE(m_session.execute(QStringLiteral("testWords"), QStringLiteral("SELECT 1 / 0"), {}));
            return m_session.lastError().databaseText;
        };
        ASSERT_TRUE(m_session.execute(QStringLiteral("testLanguage"), QStringLiteral("SET lc_messages TO 'C'"), {}))
            << m_session.lastError().databaseText.toStdString();
        const QString before = dividedByZero();
        ASSERT_TRUE(m_session.execute(QStringLiteral("testLanguage"), QStringLiteral("SET lc_messages TO '%1'").arg(language), {}))
            << "the server needs the locale " << language.toStdString() << " (scripts/pg-test-cluster locale "
            << language.toStdString() << "): " << m_session.lastError().databaseText.toStdString();
        const QString after = dividedByZero();
        ASSERT_NE(after, before) << "the server has no words in " << language.toStdString();
    }

    // The price read by the statement the session prepared at its first read; invalid on failure.
    QVariant price()
    {
        Qub_movrela::QueryRows rows;
        if (!m_session.execute(QStringLiteral("testPrice"), QStringLiteral("SELECT V FROM P WHERE K = :K"),
                               {{QStringLiteral("K"), 1}}, &rows)
            || rows.rows.size() != 1)
            return QVariant();
        return rows.rows.first().first();
    }

    DbConnection m_session{QStringLiteral("testSession"), Qub_movrela::tillConnectTimeoutSeconds};
};

TEST_P(ChangedPlans, AReadPreparedBeforeItsColumnWasWidenedIsPreparedAgainAndAnswers)
{
    EXPECT_EQ(price(), QVariant(22.90)) << m_session.lastError().databaseText.toStdString();
    EXPECT_EQ(price(), QVariant(22.90)) << m_session.lastError().databaseText.toStdString();
    if (GetParam().driver)
        return; // the driver frees its own statements
    // The server let go of the statement it refused: only the one prepared again is left there.
    Qub_movrela::QueryRows kept;
    ASSERT_TRUE(m_session.execute(QStringLiteral("testKept"), QStringLiteral("SELECT COUNT(*) FROM pg_prepared_statements"),
                                  {}, &kept));
    EXPECT_EQ(kept.rows.first().first().toLongLong(), 1);
}

// Inside a transaction the refusal has aborted it: the read fails in words and the transaction
// cannot commit; made again from its start, the work runs on statements prepared afresh.
TEST_P(ChangedPlans, InsideATransactionTheReadFailsInWordsAndTheTransactionMadeAgainRuns)
{
    ASSERT_TRUE(m_session.begin());
    EXPECT_FALSE(price().isValid());
    const Qub_movrela::DbError refused = m_session.lastError();
    EXPECT_TRUE(refused.planChanged);
    EXPECT_NE(refused.databaseText.indexOf(QStringLiteral("mudou no servidor")), -1) << refused.databaseText.toStdString();
    EXPECT_FALSE(m_session.commit());
    ASSERT_TRUE(m_session.begin());
    EXPECT_EQ(price(), QVariant(22.90)) << m_session.lastError().databaseText.toStdString();
    EXPECT_TRUE(m_session.commit());
}

INSTANTIATE_TEST_SUITE_P(Statements, ChangedPlans,
                         ::testing::Values(PlanCase{false, "", "TheSessionsOwn"}, PlanCase{true, "", "TheDriversWay"},
                                           PlanCase{false, "es_ES.UTF-8", "TheSessionsOwnInSpanish"},
                                           PlanCase{true, "de_DE.UTF-8", "TheDriversWayInGerman"}),
                         [](const ::testing::TestParamInfo<PlanCase> &info) { return std::string(info.param.name); });

// A statement the server refuses as not supported for a reason of its own, in words that
// happen to speak of a cached plan, is not taken for a changed plan: it is told as the server
// gave it, never as a table that changed, and the transaction around it is not made again.
TEST(UnsupportedStatements, AreToldAsTheServerGaveThemAndNotAsAChangedPlan)
{
    if (clusterString().isEmpty())
        GTEST_SKIP() << "VENDACONS_TEST_PG is not set";
    for (const bool driver : {false, true}) {
        SCOPED_TRACE(driver ? "the driver's way" : "the session's own");
        Qub_movrela::setDriverStatements(driver);
        DbConnection session(QStringLiteral("testSession"), Qub_movrela::tillConnectTimeoutSeconds);
        session.useConnectionString(clusterString());
        ASSERT_TRUE(session.execute(QStringLiteral("testRefusal"),
                                    QStringLiteral("CREATE FUNCTION pg_temp.refuse(code TEXT) RETURNS INTEGER LANGUAGE "
                                                   "plpgsql AS 'BEGIN RAISE EXCEPTION ''cached plan recusado'' "
                                                   "USING ERRCODE = code; END'"),
                                    {}));
        EXPECT_FALSE(session.execute(QStringLiteral("testUnsupported"), QStringLiteral("SELECT pg_temp.refuse(:C)"),
                                     {{QStringLiteral("C"), QStringLiteral("0A000")}}));
        const Qub_movrela::DbError refused = session.lastError();
        EXPECT_EQ(refused.code, QStringLiteral("0A000"));
        EXPECT_EQ(int(refused.cause), int(Qub_movrela::DbError::Cause::Statement));
        EXPECT_FALSE(refused.planChanged);
        EXPECT_TRUE(refused.databaseText.endsWith(QStringLiteral("cached plan recusado"))) << refused.databaseText.toStdString();
        EXPECT_FALSE(refused.databaseText.contains(QStringLiteral("mudou"))) << refused.databaseText.toStdString();
    }
    Qub_movrela::setDriverStatements(false);
}

} // namespace
