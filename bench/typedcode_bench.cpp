// A typed code on a till that sells on its own SQLite base, with every read real: the demo
// site's fiscal-printer desk, the server layer's reads on the site's base and the stand-in
// host's price function and fiscal codes on its own session. (entry_bench times the screen's
// own cost with in-memory answers; this one adds what the base costs a till that has no
// network between it and its base.)
//
// Each iteration rings up one sale of 500 lines, code by code, timing every entry on its own,
// then settles it in cash outside the timing. "cpu_p50" and "cpu_p99" are the median entry and
// the entry that 99 in 100 beat, in microseconds of the benchmark thread's CPU (steadier than
// wall time on a shared machine), over every line of every sale of the run; "p50" and "p99"
// the same in wall time. "Time" is one sale's entries, wall time.
//
//   ./build/bin/typedcode_bench
#include "demosale.h"
#include "median.h"

#include <host/devices/fiscalprinter.h>
#include <host/ground/hostdatabase.h>
#include <host/ground/scriptedanswers.h>
#include <host/program/hostpackages.h>
#include <host/site/demosite.h>

#include <runtime/clock.h>
#include <sale/formnames.h>
#include <sale/salecontext.h>
#include <sale/saledatasets.h>
#include <sale/salestate.h>
#include <screen/tfrmvendacons.h>
#include <screen/vendacons.h>
#include <server/trdmvendacons.h>
#include <settlement/settlement.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QtMath>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <vector>

namespace {

constexpr int SaleLines = 500;

// CPU time of the calling thread, in seconds.
double threadCpu()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// The nearest-rank percentile of sorted times.
double percentile(const std::vector<double> &sorted, double fraction)
{
    if (sorted.empty())
        return 0;
    const auto rank = static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(sorted.size())));
    return sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1];
}

void typeCode(TfrmVendaCons &form, const QString &code)
{
    for (QChar c : code) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(&form, &key);
    }
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(&form, &enter);
}

// Settles the sale in cash, as the settle benchmark does; false when it was not sold.
bool settle(TfrmVendaCons &form)
{
    QAbstractButton *button = form.findChild<QAbstractButton *>(QString(FormName::spbReceb));
    if (!button)
        return false;
    form.context().state().flags.boRecebendo = false;
    const int paid = 1000 * qMax(1, qCeil(form.context().state().totals.doTotalVenda * 1.5 / 1000));
    ScriptedAnswers::push(ScriptedAnswers::Kind::Keypad, {false, QStringLiteral("%1,00").arg(paid)});
    button->setEnabled(true);
    button->click();
    return form.context().settlement().lastRoadSold() && form.context().data().cdsItems.RecordCount() == 0;
}

void sell(benchmark::State &bench, TfrmVendaCons &form)
{
    using Wall = std::chrono::steady_clock;
    const QList<DemoMenu::Product> products = DemoSale::saleProducts(SaleLines);
    // The sessions open and their statements prepared, as on a till that has been working.
    for (int n = 0; n < 10; ++n)
        typeCode(form, products.at(n).code);
    if (!settle(form)) {
        bench.SkipWithError("the warm-up sale was not sold");
        return;
    }
    std::vector<double> cpu;
    std::vector<double> wall;
    for (auto _ : bench) {
        double sale = 0;
        for (const DemoMenu::Product &product : products) {
            const int before = form.context().data().cdsItems.RecordCount();
            const Wall::time_point start = Wall::now();
            const double startCpu = threadCpu();
            typeCode(form, product.code);
            cpu.push_back(threadCpu() - startCpu);
            const double took = std::chrono::duration<double>(Wall::now() - start).count();
            wall.push_back(took);
            sale += took;
            if (form.context().data().cdsItems.RecordCount() != before + 1) {
                bench.SkipWithError("an entry did not register its line");
                return;
            }
        }
        bench.SetIterationTime(sale);
        bench.PauseTiming();
        const bool sold = settle(form);
        bench.ResumeTiming();
        if (!sold) {
            bench.SkipWithError(("the sale was not sold: " + form.context().settlement().lastRoadReason()).toStdString().c_str());
            return;
        }
    }
    std::sort(cpu.begin(), cpu.end());
    std::sort(wall.begin(), wall.end());
    bench.counters["cpu_p50"] = percentile(cpu, 0.50) * 1e6;
    bench.counters["cpu_p99"] = percentile(cpu, 0.99) * 1e6;
    bench.counters["p50"] = percentile(wall, 0.50) * 1e6;
    bench.counters["p99"] = percentile(wall, 0.99) * 1e6;
    bench.counters["lines"] = static_cast<double>(cpu.size());
}

void TypedCodeOnSqliteTill(benchmark::State &bench)
{
    QTemporaryDir site;
    const DemoSite::Report report = DemoSite::write(site.path(), Clock::now(), DemoSite::Till::FiscalPrinter);
    if (!report.ok()) {
        bench.SkipWithError(report.error.toStdString().c_str());
        return;
    }
    qunsetenv("VENDACONS_DB"); // the site's own SQLite base
    HostPackages::install();
    HostPackages::installUnattendedMessages();
    ScriptedAnswers::setUnattended(true);
    bool ran = false;
    VendaConsEntry::setModalRunner([&bench, &ran](TfrmVendaCons &form) {
        ran = true;
        sell(bench, form);
    });
    const Variant ret = DemoSale::openCounterScreen();
    if (!ran)
        bench.SkipWithError(("the sale screen did not start: " + ret.at(0).toString()).toStdString().c_str());
    VendaConsEntry::setModalRunner({});
    VendaConsEntry::reset();
    HostDatabase::reset();
    setRdmVendaCons(nullptr);
}

BENCHMARK(TypedCodeOnSqliteTill)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
