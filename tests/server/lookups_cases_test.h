/*
 * Holds the shared machinery for table-driven lookup tests. A Fixture opens a fresh TestBase,
 * fixes the clock and keeps a helper connection of its own for arranging rows and dropping tables
 * apart from the service under test. KindCases crosses every case with both database kinds,
 * Cases::runCase drives one case, and LOOKUP_CASES instantiates a suite with names built from kind
 * and case. The render overloads turn answers, packets and failures into strings, so all
 * expectations compare as text.
 */
#pragma once

#include <support/databasefixture.h>

#include <outside/qub_movrela_db.h>
#include <server/trdmvendacons.h>

#include <runtime/clock.h>
#include <runtime/datapacket.h>
#include <runtime/variant.h>

#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <tuple>

// Table-driven checks of the lookups: each case runs on a fresh base of each kind, first
// without rows (its "missing" answer), then with the rows it arranges (its "found" answer),
// then with the table it reads dropped (its "failed" answer). The clock stands at
// 2026-03-04 10:00 (a Wednesday).
namespace LookupsTest {

// Failure answers that carry the database's error text, which differs by kind; the text must
// name the dropped table.
inline const QString failure = QStringLiteral("@failure");          // Variant::failure
inline const QString failureWithE = QStringLiteral("@failureE");    // Variant::failure, text "E..."
inline const QString errorText = QStringLiteral("@error");          // the error text as a plain answer

// One lookup: the SQL run before the "found" call, the call itself, and its three expected
// answers.
struct Case
{
    std::string name;
    QStringList arrange;
    // Must return the rendered answer; it is compared as std::string so gtest prints both sides.
    std::function<QString()> call;
    QString found;
    QString missing;
    // Dropped before the last call, and the name the failure text must contain.
    QString table;
    // Either an exact text or one of the markers above.
    QString failed;
};

inline QDateTime now()
{
    return QDateTime(QDate(2026, 3, 4), QTime(10, 0));
}

// A failure becomes "FAILURE " plus its text; a packet becomes its rows, cells joined by | and
// rows by "; ", so rows (1,a) and (2,b) give "1|a; 2|b" and an empty packet gives "".
inline QString render(const Variant &value)
{
    if (value.isFailure())
        return QStringLiteral("FAILURE ") + value.failureText();
    if (!value.isPacket())
        return value.toString();
    QStringList rows;
    for (const QList<Variant> &row : value.packet().rows) {
        QStringList cells;
        for (const Variant &cell : row)
            cells.append(cell.toString());
        rows.append(cells.join(QLatin1Char('|')));
    }
    return rows.join(QStringLiteral("; "));
}

// Lets a call render a bool or a string the same way as a Variant.
inline QString render(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

inline QString render(const QString &value)
{
    return value;
}

// Some columns of a packet, in the order given.
inline QString renderColumns(const Variant &value, const QStringList &columns)
{
    // A failure or plain value is rendered whole, so failures still show.
    if (!value.isPacket())
        return render(value);
    QStringList rows;
    const DataPacket &packet = value.packet();
    for (int r = 0; r < packet.rows.size(); ++r) {
        QStringList cells;
        for (const QString &column : columns)
            cells.append(packet.value(r, column).toString());
        rows.append(cells.join(QLatin1Char('|')));
    }
    return rows.join(QStringLiteral("; "));
}

class Fixture
{
public:
    bool open(DatabaseKind kind, std::string *why)
    {
        // Each open replaces any earlier base with a new one.
        m_base = std::make_unique<TestBase>(kind);
        if (!m_base->ok()) {
            *why = m_base->error().toStdString();
            return false;
        }
        Clock::setNow([] { return now(); });
        // A second connection to the same base, used only by exec and count.
        m_helper = std::make_unique<Qub_movrela::DbConnection>(QStringLiteral("lookupsHelper"));
        m_helper->useConnectionString(m_base->connectionString());
        return true;
    }

    void close()
    {
        // The helper is released before the base it is connected to.
        m_helper.reset();
        m_base.reset();
    }

    ::testing::AssertionResult exec(const QString &sql)
    {
        // An AssertionResult lets ASSERT_TRUE report the database text and the SQL.
        if (m_helper->execute(QStringLiteral("lookupsTest"), sql, {}))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << m_helper->lastError().databaseText.toStdString() << " in "
                                             << sql.toStdString();
    }

    qsizetype count(const QString &sql)
    {
        Qub_movrela::QueryRows rows;
        // A failing query is reported here and then counts as zero rows.
        EXPECT_TRUE(m_helper->execute(QStringLiteral("lookupsTest"), sql, {}, &rows)) << sql.toStdString();
        return rows.rows.size();
    }

private:
    std::unique_ptr<TestBase> m_base;
    std::unique_ptr<Qub_movrela::DbConnection> m_helper;
};

inline void expectFailedAnswer(const QString &actual, const Case &c)
{
    // Matched case-insensitively, so either spelling of the table name in the error text passes.
    const auto namesTable = [&](const QString &text) { return text.contains(c.table, Qt::CaseInsensitive); };
    if (c.failed == failure) {
        EXPECT_TRUE(actual.startsWith(QStringLiteral("FAILURE ")) && namesTable(actual)) << actual.toStdString();
    } else if (c.failed == failureWithE) {
        EXPECT_TRUE(actual.startsWith(QStringLiteral("FAILURE E")) && namesTable(actual)) << actual.toStdString();
    } else if (c.failed == errorText) {
        // The error arrives as a plain answer, not a failure, yet must still name the table.
        EXPECT_TRUE(!actual.startsWith(QStringLiteral("FAILURE")) && namesTable(actual)) << actual.toStdString();
    } else {
        EXPECT_EQ(actual.toStdString(), c.failed.toStdString());
    }
}

// A table of cases of any kind run on a fresh base of each kind.
template <typename CaseType>
class KindCases : public ::testing::TestWithParam<std::tuple<DatabaseKind, CaseType>>
{
protected:
    void SetUp() override
    {
        // Only PostgreSQL is skipped when unconfigured; SQLite always runs.
        if (kind() == DatabaseKind::PostgreSql && !TestBase::postgresConfigured())
            GTEST_SKIP() << "PostgreSQL tests need VENDACONS_TEST_PG";
        std::string why;
        ASSERT_TRUE(m_fixture.open(kind(), &why)) << why;
    }
    void TearDown() override { m_fixture.close(); }

    DatabaseKind kind() const { return std::get<0>(this->GetParam()); }
    const CaseType &theCase() const { return std::get<1>(this->GetParam()); }

    Fixture m_fixture;
};

class Cases : public KindCases<Case>
{
protected:
    const Case &lookup() const { return theCase(); }

    void runCase()
    {
        const Case &c = lookup();
        // Run first, on the empty base, before anything is arranged.
        EXPECT_EQ(c.call().toStdString(), c.missing.toStdString()) << "without rows";
        for (const QString &sql : c.arrange)
            ASSERT_TRUE(m_fixture.exec(sql));
        EXPECT_EQ(c.call().toStdString(), c.found.toStdString()) << "with rows";
        // The table goes only after the found answer is checked.
        ASSERT_TRUE(m_fixture.exec(QStringLiteral("DROP TABLE ") + c.table));
        expectFailedAnswer(c.call(), c);
    }
};

inline std::string caseName(const ::testing::TestParamInfo<std::tuple<DatabaseKind, Case>> &info)
{
    // Names come out as "SQLite_<case>" or "PostgreSQL_<case>", so case names must be unique and
    // valid in a test name.
    const char *kind = std::get<0>(info.param) == DatabaseKind::SQLite ? "SQLite" : "PostgreSQL";
    return std::string(kind) + "_" + std::get<1>(info.param).name;
}

// Makes gtest print a case by its name.
inline void PrintTo(const Case &c, std::ostream *out)
{
    *out << c.name;
}

} // namespace LookupsTest

// Instantiates Suite over every case of table crossed with both kinds.
#define LOOKUP_CASES(Suite, table)                                                                             \
    INSTANTIATE_TEST_SUITE_P(Kinds, Suite,                                                                     \
                             ::testing::Combine(::testing::Values(DatabaseKind::SQLite, DatabaseKind::PostgreSql), \
                                                ::testing::ValuesIn(table)),                                   \
                             LookupsTest::caseName)
