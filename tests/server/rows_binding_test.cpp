#include <support/databasefixture.h>

#include <outside/qub_movrela_db.h>
#include <server/servercall.h>
#include <server/trdmvendacons.h>

#include <QDateTime>

#include <algorithm>
#include <ctime>
#include <vector>

namespace {

using Qub_movrela::DbConnection;
using Qub_movrela::DbError;
using Qub_movrela::Params;

const QString insertItem = QStringLiteral(
    "INSERT INTO ITCOMANDAVEN (CDFILIAL, NRVENDAREST, NRCOMANDA, NRPRODCOMVEN, CDPRODUTO, QTPRODCOMVEN, VRPRECCOMVEN, "
    "TXPRODCOMVEN, DTHRINCOMVEN, NRATRAPRODCOVE) VALUES (:CDFILIAL, :NRVENDAREST, :NRCOMANDA, :NRPRODCOMVEN, "
    ":CDPRODUTO, :QTPRODCOMVEN, :VRPRECCOMVEN, :TXPRODCOMVEN, :DTHRINCOMVEN, :NRATRAPRODCOVE)");

// One item row of tab `tab`, its parameters named as the statement writes them, in its order.
Params itemRow(const QString &tab, int n)
{
    return {{"CDFILIAL", "1"},
            {"NRVENDAREST", tab},
            {"NRCOMANDA", tab},
            {"NRPRODCOMVEN", QString::number(n)},
            {"CDPRODUTO", QStringLiteral("P%1").arg(n)},
            {"QTPRODCOMVEN", 1.0 + n / 4.0},
            {"VRPRECCOMVEN", n % 3 ? Variant(12.9 * n) : Variant::null()},
            {"TXPRODCOMVEN", n % 2 ? QStringLiteral("sem cebola %1").arg(n) : QString()},
            {"DTHRINCOMVEN", QDateTime(QDate(2026, 4, 10), QTime(20, n % 60, 30))},
            {"NRATRAPRODCOVE", n}};
}

Params lowerCase(Params row)
{
    for (Qub_movrela::Param &param : row)
        param.name = param.name.toLower();
    return row;
}

Params reversed(Params row)
{
    std::reverse(row.begin(), row.end());
    return row;
}

// Every other letter in lower case, the first parameter moved to the end.
Params mixed(Params row)
{
    for (Qub_movrela::Param &param : row) {
        for (qsizetype i = 1; i < param.name.size(); i += 2)
            param.name[i] = param.name.at(i).toLower();
    }
    row.append(row.takeFirst());
    return row;
}

struct NamingCase
{
    const char *name;
    // The parameters of row `n` as the case names them.
    std::function<Params(const Params &row, int n)> naming;
};

const QList<NamingCase> namingCases{
    {"the statement's own names", [](const Params &row, int) { return row; }},
    {"in lower case", [](const Params &row, int) { return lowerCase(row); }},
    {"in reverse order", [](const Params &row, int) { return reversed(row); }},
    {"in another case and order", [](const Params &row, int) { return mixed(row); }},
    {"each row its own way", [](const Params &row, int n) {
         switch (n % 4) {
         case 0: return row;
         case 1: return lowerCase(row);
         case 2: return reversed(row);
         default: return mixed(row);
         }
     }},
    {"the first row its own way", [](const Params &row, int n) { return n == 0 ? mixed(row) : row; }},
};

constexpr int rowCount = 9;

class RowsBinding : public DatabaseTest
{
protected:
    QList<QList<QVariant>> itemsOf(const QString &tab)
    {
        return rows("SELECT NRPRODCOMVEN, CDPRODUTO, QTPRODCOMVEN, VRPRECCOMVEN, TXPRODCOMVEN, DTHRINCOMVEN, "
                    "NRATRAPRODCOVE FROM ITCOMANDAVEN WHERE NRVENDAREST = :T ORDER BY NRPRODCOMVEN",
                    {{"T", tab}});
    }

    QList<Params> rowsOf(const QString &tab, const NamingCase &naming)
    {
        QList<Params> written;
        for (int n = 0; n < rowCount; ++n)
            written.append(naming.naming(itemRow(tab, n), n));
        return written;
    }
};

// Rows whose parameters are named in another case or order are stored as the same rows named as
// the statement names them, each written alone, whether written together or table by table.
TEST_P(RowsBinding, RowsNamedInAnotherCaseOrOrderAreStoredAsTheStatementsOwnNames)
{
    ServerCall call;
    DbConnection &session = call.session();
    for (int n = 0; n < rowCount; ++n)
        ASSERT_TRUE(session.execute(QStringLiteral("alone"), insertItem, itemRow(QStringLiteral("ALONE"), n)))
            << session.lastError().databaseText.toStdString();
    const auto alone = itemsOf(QStringLiteral("ALONE"));
    ASSERT_EQ(alone.size(), rowCount);
    for (const NamingCase &naming : namingCases) {
        SCOPED_TRACE(naming.name);
        exec("DELETE FROM ITCOMANDAVEN WHERE NRVENDAREST <> 'ALONE'");
        ASSERT_TRUE(session.executeRows(QStringLiteral("together"), insertItem, rowsOf(QStringLiteral("ROWS"), naming)))
            << session.lastError().databaseText.toStdString();
        EXPECT_EQ(itemsOf(QStringLiteral("ROWS")), alone);
        ASSERT_TRUE(session.executeTables(QStringLiteral("tables"),
                                          {{insertItem, rowsOf(QStringLiteral("TABLES"), naming)},
                                           {insertItem, rowsOf(QStringLiteral("TABLES2"), naming)}}))
            << session.lastError().databaseText.toStdString();
        EXPECT_EQ(itemsOf(QStringLiteral("TABLES")), alone);
        EXPECT_EQ(itemsOf(QStringLiteral("TABLES2")), alone);
    }
}

// A row without a value for one placeholder, or with a parameter the statement does not have,
// is refused as that row written alone is, wherever it stands among rows named alike, and
// nothing of the rows is stored.
TEST_P(RowsBinding, ARowMissingOrAddingAParameterIsRefusedAsWrittenAlone)
{
    struct Fault
    {
        const char *name;
        std::function<void(Params &row)> spoil;
    };
    const QList<Fault> faults{
        {"a value missing", [](Params &row) { row.removeAt(7); }},
        {"the last value missing", [](Params &row) { row.removeLast(); }},
        {"a parameter the statement lacks", [](Params &row) { row.append({QStringLiteral("CDOUTRO"), "X"}); }},
        {"a parameter renamed", [](Params &row) { row[3].name = QStringLiteral("NRPRODCOM"); }},
    };
    ServerCall call;
    DbConnection &session = call.session();
    for (const Fault &fault : faults) {
        for (const int at : {0, 4, rowCount - 1}) {
            SCOPED_TRACE(std::string(fault.name) + ", row " + std::to_string(at));
            QList<Params> written = rowsOf(QStringLiteral("T"), namingCases.first());
            fault.spoil(written[at]);
            ASSERT_FALSE(session.execute(QStringLiteral("together"), insertItem, written.at(at)));
            const DbError alone = session.lastError();
            ASSERT_EQ(alone.cause, DbError::Cause::Parameters);
            for (const bool tables : {false, true}) {
                SCOPED_TRACE(tables ? "tables" : "rows");
                const bool ok = tables ? session.executeTables(QStringLiteral("together"),
                                                               {{insertItem, written}, {insertItem, written}})
                                       : session.executeRows(QStringLiteral("together"), insertItem, written);
                EXPECT_FALSE(ok);
                EXPECT_EQ(session.lastError().cause, alone.cause);
                EXPECT_EQ(session.lastError().databaseText, alone.databaseText);
                // SQLite writes row by row outside a transaction: the rows before the refused one stand.
                if (kind() == DatabaseKind::PostgreSql) {
                    EXPECT_TRUE(itemsOf(QStringLiteral("T")).isEmpty());
                }
                exec("DELETE FROM ITCOMANDAVEN");
            }
        }
    }
}

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// A row's parameters are matched with the statement's placeholders once for rows named alike,
// not once a row, each name against every other: writing rows of 20 times the parameters costs
// about 20 times as much, not 400 times. The thread's CPU time, the median of a few writes.
TEST_P(RowsBinding, WritingRowsCostsInProportionToTheirParametersNotTheirSquare)
{
    const auto wideTable = [](int columns) {
        QStringList names;
        for (int c = 0; c < columns; ++c)
            names << QStringLiteral("C%1").arg(c, 4, 10, QLatin1Char('0'));
        return names;
    };
    constexpr int few = 25;
    constexpr int many = 500;
    constexpr int rowsWritten = 40;
    const QStringList columns = wideTable(many);
    exec(QStringLiteral("CREATE TABLE WIDEROWS (%1 VARCHAR(12))").arg(columns.join(QStringLiteral(" VARCHAR(12), "))));
    ServerCall call;
    DbConnection &session = call.session();
    const auto costOf = [&](int width) {
        const QStringList used = columns.mid(0, width);
        const QString sql = QStringLiteral("INSERT INTO WIDEROWS (%1) VALUES (:%2)")
                                .arg(used.join(QStringLiteral(", ")), used.join(QStringLiteral(", :")));
        QList<Params> written;
        for (int r = 0; r < rowsWritten; ++r) {
            Params row;
            for (const QString &column : used)
                row.append({column, QStringLiteral("%1-%2").arg(column).arg(r)});
            written.append(row);
        }
        std::vector<double> costs;
        for (int turn = 0; turn < 5; ++turn) {
            const double before = threadCpuMs();
            EXPECT_TRUE(session.executeRows(QStringLiteral("wide"), sql, written))
                << session.lastError().databaseText.toStdString();
            costs.push_back(threadCpuMs() - before);
            exec(QStringLiteral("DELETE FROM WIDEROWS"));
        }
        std::sort(costs.begin(), costs.end());
        return costs.at(costs.size() / 2);
    };
    costOf(many); // the statements prepared and the session warm
    const double fewMs = costOf(few);
    const double manyMs = costOf(many);
    ASSERT_GT(fewMs, 0.0);
    RecordProperty("ratio", std::to_string(manyMs / fewMs));
    // Three times the proportion leaves room for what a write costs whatever its width.
    EXPECT_LT(manyMs / fewMs, 3.0 * many / few) << fewMs << " ms for " << few << " parameters a row, " << manyMs
                                                 << " ms for " << many;
}

VENDACONS_DATABASE_KINDS(RowsBinding);

} // namespace
