// One statement on a PostgreSQL session, prepared once and run again and again, each answering
// one row: what every server call pays before its own work (the driver, the round trip, the
// bound on a silent server). Beside it, the same SQL prepared and run through libpq alone, in
// the same process: the round trip no session can go below.
//
//   OnePostgresCall  the session's call (µs a call)
//   OneLibpqCall     the bare libpq round trip (µs a call)
//   CallBesideLibpq  the two in turn, blocks of 200 calls each: `call_us` and `libpq_us` (the
//                    median block's wall time a call), `call_cpu_us` and `libpq_cpu_us` (the
//                    same in the benchmark thread's CPU), `ratio` and `ratio_cpu` (the median of
//                    the blocks' call / libpq ratios)
//
// Needs VENDACONS_TEST_PG naming a server, as scripts/pg-test-cluster prints it. Run by hand:
// ./build/bin/pgcall_bench
#include <outside/geralqub.h>
#include <outside/qub_movrela_db.h>

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include "median.h"
#include <libpq-fe.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace {

const QString callSql = QStringLiteral("SELECT CAST(:P_N AS INTEGER) + 1 AS NEXT");
const char *const libpqSql = "SELECT CAST($1 AS INTEGER) + 1 AS NEXT";

QString testBase()
{
    return qEnvironmentVariable("VENDACONS_TEST_PG");
}

// The session's call, prepared by its first run.
class SessionCall
{
public:
    SessionCall() : m_session(QStringLiteral("benchCall"), Qub_movrela::tillConnectTimeoutSeconds)
    {
        m_session.useConnectionString(testBase());
    }
    bool run(int n)
    {
        m_rows = {};
        return m_session.execute(QStringLiteral("benchCall"), callSql, {{QStringLiteral("P_N"), n}}, &m_rows)
            && m_rows.rows.size() == 1;
    }
    std::string error() const { return m_session.lastError().databaseText.toStdString(); }

private:
    Qub_movrela::DbConnection m_session;
    Qub_movrela::QueryRows m_rows;
};

// The same statement through libpq alone: prepared once, run with its one parameter as text.
class LibpqCall
{
public:
    LibpqCall()
    {
        const Geralqub::ConnectionSettings settings = Geralqub::parseConnectionString(testBase());
        const std::string info = QStringLiteral("host=%1 port=%2 dbname=%3 user=%4 password=%5")
                                     .arg(settings.host)
                                     .arg(settings.port)
                                     .arg(settings.database, settings.user, settings.password)
                                     .toStdString();
        m_connection.reset(PQconnectdb(info.c_str()));
        if (PQstatus(m_connection.get()) != CONNECTION_OK)
            return;
        PGresult *prepared = PQprepare(m_connection.get(), "benchCall", libpqSql, 1, nullptr);
        m_ready = PQresultStatus(prepared) == PGRES_COMMAND_OK;
        PQclear(prepared);
    }
    bool ready() const { return m_ready; }
    bool run(int n)
    {
        const std::string value = std::to_string(n);
        const char *values[] = {value.c_str()};
        PGresult *result = PQexecPrepared(m_connection.get(), "benchCall", 1, values, nullptr, nullptr, 0);
        const bool ok = PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) == 1
            && std::stoi(PQgetvalue(result, 0, 0)) == n + 1;
        PQclear(result);
        return ok;
    }
    std::string error() const { return PQerrorMessage(m_connection.get()); }

private:
    struct Finish
    {
        void operator()(PGconn *connection) const { PQfinish(connection); }
    };
    std::unique_ptr<PGconn, Finish> m_connection;
    bool m_ready = false;
};

bool haveBase(benchmark::State &state)
{
    if (testBase().isEmpty())
        state.SkipWithError("VENDACONS_TEST_PG is not set");
    return !testBase().isEmpty();
}

void BM_OnePostgresCall(benchmark::State &state)
{
    if (!haveBase(state))
        return;
    SessionCall call;
    if (!call.run(0)) {
        state.SkipWithError(call.error().c_str());
        return;
    }
    int n = 0;
    for (auto _ : state) {
        if (!call.run(++n)) {
            state.SkipWithError("the call failed or answered no row");
            break;
        }
    }
}

void BM_OneLibpqCall(benchmark::State &state)
{
    if (!haveBase(state))
        return;
    LibpqCall call;
    if (!call.ready() || !call.run(0)) {
        state.SkipWithError(call.error().c_str());
        return;
    }
    int n = 0;
    for (auto _ : state) {
        if (!call.run(++n)) {
            state.SkipWithError("the libpq call failed or answered no row");
            break;
        }
    }
}

double threadCpuUs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e6 + double(now.tv_nsec) / 1e3;
}

double wallUs()
{
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Block
{
    double wall = 0; // µs a call
    double cpu = 0;
};

template <typename Call>
bool timeBlock(Call &call, int calls, int &n, Block *block)
{
    const double wallBefore = wallUs();
    const double cpuBefore = threadCpuUs();
    for (int i = 0; i < calls; ++i) {
        if (!call.run(++n))
            return false;
    }
    block->cpu = (threadCpuUs() - cpuBefore) / calls;
    block->wall = (wallUs() - wallBefore) / calls;
    return true;
}

// Each iteration is one block of the session's calls then one of libpq's, so that both see the
// same moment of a machine whose load changes.
void BM_CallBesideLibpq(benchmark::State &state)
{
    constexpr int callsPerBlock = 200;
    if (!haveBase(state))
        return;
    SessionCall session;
    LibpqCall libpq;
    if (!session.run(0) || !libpq.ready() || !libpq.run(0)) {
        state.SkipWithError((session.error() + libpq.error()).c_str());
        return;
    }
    std::vector<double> callWall, callCpu, libpqWall, libpqCpu, ratio, ratioCpu;
    int n = 0;
    for (auto _ : state) {
        Block own, bare;
        if (!timeBlock(session, callsPerBlock, n, &own) || !timeBlock(libpq, callsPerBlock, n, &bare)) {
            state.SkipWithError("a call failed or answered no row");
            break;
        }
        callWall.push_back(own.wall);
        callCpu.push_back(own.cpu);
        libpqWall.push_back(bare.wall);
        libpqCpu.push_back(bare.cpu);
        ratio.push_back(own.wall / bare.wall);
        ratioCpu.push_back(own.cpu / bare.cpu);
    }
    state.counters["call_us"] = median(callWall);
    state.counters["libpq_us"] = median(libpqWall);
    state.counters["call_cpu_us"] = median(callCpu);
    state.counters["libpq_cpu_us"] = median(libpqCpu);
    state.counters["ratio"] = median(ratio);
    state.counters["ratio_cpu"] = median(ratioCpu);
}

BENCHMARK(BM_OnePostgresCall)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_OneLibpqCall)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_CallBesideLibpq)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(15);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
