// One statement on a PostgreSQL session, prepared once and run again and again, each answering
// one row: what every server call pays before its own work (the driver, the round trip, the
// bound on a silent server). Needs VENDACONS_TEST_PG naming a server, as
// scripts/pg-test-cluster prints it. Run by hand: ./build/bin/pgcall_bench
#include <outside/qub_movrela_db.h>

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

void BM_OnePostgresCall(benchmark::State &state)
{
    const QString base = qEnvironmentVariable("VENDACONS_TEST_PG");
    if (base.isEmpty()) {
        state.SkipWithError("VENDACONS_TEST_PG is not set");
        return;
    }
    Qub_movrela::DbConnection session(QStringLiteral("benchCall"), Qub_movrela::tillConnectTimeoutSeconds);
    session.useConnectionString(base);
    const QString sql = QStringLiteral("SELECT CAST(:P_N AS INTEGER) + 1 AS NEXT");
    Qub_movrela::QueryRows rows;
    if (!session.execute(QStringLiteral("benchCall"), sql, {{QStringLiteral("P_N"), 0}}, &rows)) {
        state.SkipWithError(session.lastError().databaseText.toStdString().c_str());
        return;
    }
    int n = 0;
    for (auto _ : state) {
        rows = {};
        if (!session.execute(QStringLiteral("benchCall"), sql, {{QStringLiteral("P_N"), ++n}}, &rows)
            || rows.rows.size() != 1) {
            state.SkipWithError("the call failed or answered no row");
            break;
        }
    }
}

BENCHMARK(BM_OnePostgresCall)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
