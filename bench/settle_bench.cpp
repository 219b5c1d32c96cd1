// Settling a 10-item counter sale (and a 200-item one, on the desks where so large a sale needs
// no buyer named: a settle should grow with its lines, no faster; and a 1,000-item one on the
// desk without a document) on a demo site with the stand-in host's own services: the
// payment screen paying in cash (a queued keypad answer, no person at the screen), the
// document of the desk, the host's sale save writing VENDA, ITEMVENDA and MOVCAIXA into the
// SQLite base, and the end of the settlement. Time is the settle button's cost per sale.
//
// `_per_line` runs settle a 10-line and a 200-line sale in turn on one site, and give each
// size's median CPU time of the benchmark thread under the settle button (`cpu_10_ms`,
// `cpu_200_ms`), their ratio (`ratio_200_10`) and what a line adds (`cpu_per_line_ms`: the
// 200-line settle less the 10-line one, over 190).
//
// One run per kind of desk:
//   no_document     a counter desk without a fiscal document (a non-fiscal number and the
//                   pager from the base); the lines are put straight on the receipt
//   fiscal_printer  the demo desk: the simulated fiscal printer closes the coupon with its
//                   payments and total
//   nfce, sat       the simulated NFC-e authority or SAT issues the document and the receipt
//                   is printed
// On the three fiscal desks the lines are typed as a cashier types them (so the printer's
// coupon is opened and its items sold), outside the timing.
//
//   ./build/bin/settle_bench
// On PostgreSQL, with VENDACONS_DB naming an empty base of a cluster (the site's rows are written
// into it): one benchmark a run, each on a base of its own.
#include <host/site/demomenu.h>
#include <host/site/demosite.h>
#include <host/devices/fiscalprinter.h>
#include <host/ground/hostdatabase.h>
#include <host/program/hostpackages.h>
#include <host/ground/scriptedanswers.h>

#include <runtime/clientdataset.h>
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
#include <QtMath>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "demosale.h"
#include "median.h"

#include <algorithm>
#include <ctime>
#include <map>
#include <optional>
#include <vector>

namespace {

// The lines written straight into the receipt, as the desk without a document allows.
void putLines(TfrmVendaCons &form, int count)
{
    SaleDatasets &data = form.context().data();
    ClientDataSet &items = data.cdsItems;
    items.Close();
    items.CreateDataSet();
    double total = 0;
    int n = 0;
    for (const DemoMenu::Product &product : DemoSale::saleProducts(count)) {
        items.Append();
        items.FieldByName("NRSEQ").SetAsString(QStringLiteral("%1").arg(++n, 3, 10, QLatin1Char('0')));
        items.FieldByName("CDPRODUTO").SetAsString(product.code);
        items.FieldByName("NMPRODUTO").SetAsString(product.name);
        items.FieldByName("QTPRODCOMVEN").SetAsString(QStringLiteral("1"));
        items.FieldByName("VRPRECCOMVEN").SetAsFloat(product.price);
        items.FieldByName("VRUNITVENDCL").SetAsFloat(product.price);
        items.FieldByName("DTINCLUSAO").SetAsDateTime(Clock::now());
        items.Post();
        total += product.price;
    }
    form.context().state().totals.doTotalVenda = total;
}

// The lines typed on the form, each code and Enter, as a cashier rings them up.
void typeLines(TfrmVendaCons &form, int count)
{
    for (const DemoMenu::Product &product : DemoSale::saleProducts(count)) {
        for (QChar c : product.code) {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(&form, &key);
        }
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QApplication::sendEvent(&form, &enter);
    }
}

// A counter desk without the fiscal printer, NFC-e or SAT, so each sale takes a non-fiscal number.
void withoutDocument(TfrmVendaCons &form)
{
    Parameters &p = form.context().state().editParams();
    p.boUTILIZAIMPFIS = false;
    p.boSISTEMAQUBNFCE = false;
    p.boSISTEMAQUBSAT = false;
    p.stIDUTLINTFACELE = QStringLiteral("N");
    p.stIDINFVENBAL = QStringLiteral("N");
    p.stIDSENHACUP = QStringLiteral("S");
    form.context().state().rights.stCdVendedorOperador = QStringLiteral("0001"); // a waiter of the demo copy
}

// CPU time of the calling thread, in milliseconds.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// What a line adds to a settle, from the thread CPU of the sales of each size.
void perLineCounters(benchmark::State &bench, const std::map<int, std::vector<double>> &cpu)
{
    if (cpu.size() != 2)
        return;
    const auto small = cpu.begin();
    const auto large = std::next(small);
    const double smallMs = median(small->second);
    const double largeMs = median(large->second);
    bench.counters["cpu_" + std::to_string(small->first) + "_ms"] = smallMs;
    bench.counters["cpu_" + std::to_string(large->first) + "_ms"] = largeMs;
    bench.counters["ratio_" + std::to_string(large->first) + "_" + std::to_string(small->first)] =
        smallMs > 0 ? largeMs / smallMs : 0;
    bench.counters["cpu_per_line_ms"] = (largeMs - smallMs) / (large->first - small->first);
}

// Settles one sale after another, each of the next size of `sizes` in turn.
void settleSales(benchmark::State &bench, TfrmVendaCons &form, bool document, const QList<int> &sizes)
{
    if (!document)
        withoutDocument(form);
    QAbstractButton *button = form.findChild<QAbstractButton *>(QString(FormName::spbReceb));
    if (!button) {
        bench.SkipWithError("no settle button");
        return;
    }
    const bool printer = document && form.context().state().params.boUTILIZAIMPFIS;
    int sold = 0;
    int leftOpen = 0;
    std::map<int, std::vector<double>> cpu; // by sale size
    for (auto _ : bench) {
        const int itemsPerSale = sizes.at(sold % sizes.size());
        bench.PauseTiming();
        // Each sale starts on a printer without an open coupon. One the last sold sale left
        // open (the coupon was never closed with its payments) is cancelled here, outside the
        // timing, and counted: "left_open" above 0 means the settlement did not close it.
        if (printer && FiscalPrinter::forSite().receiptOpen()) {
            ++leftOpen;
            FiscalPrinter::forSite().Cancela_Cupom_Imp(CouponCancelRequest{});
        }
        if (document)
            typeLines(form, itemsPerSale);
        else
            putLines(form, itemsPerSale);
        const int lines = form.context().data().cdsItems.RecordCount();
        form.context().state().flags.boRecebendo = false;
        // Cash in whole thousands, well above the sale's lines (and what the desk adds to them, which
        // half as much again did not cover on a 1,000-line sale).
        const int paid = 1000 * qMax(1, qCeil(form.context().state().totals.doTotalVenda * 15 / 1000));
        ScriptedAnswers::push(ScriptedAnswers::Kind::Keypad, {false, QStringLiteral("%1,00").arg(paid)});
        button->setEnabled(true);
        bench.ResumeTiming();
        if (lines != itemsPerSale) {
            const std::string text = "sale " + std::to_string(sold + 1) + " registered " + std::to_string(lines)
                                     + " of its " + std::to_string(itemsPerSale) + " lines";
            bench.SkipWithError(text.c_str());
            break;
        }
        const double before = threadCpuMs();
        button->click();
        cpu[itemsPerSale].push_back(threadCpuMs() - before);
        // A sold sale ends with the screen reset; a press the desk refused before the road
        // began leaves the lines (and the last road's end) as they were.
        const Settlement &settlement = form.context().settlement();
        if (!settlement.lastRoadSold() || form.context().data().cdsItems.RecordCount() != 0) {
            const QString reason = settlement.lastRoadReason();
            const std::string text = "sale " + std::to_string(sold + 1) + " was not sold"
                                     + (reason.isEmpty() ? std::string() : ": " + reason.toStdString());
            bench.SkipWithError(text.c_str());
            break;
        }
        ++sold;
    }
    bench.counters["sold"] = sold;
    perLineCounters(bench, cpu);
    if (printer && FiscalPrinter::forSite().receiptOpen())
        ++leftOpen;
    if (printer)
        bench.counters["left_open"] = leftOpen;
}

void SettleCounterSale(benchmark::State &bench, std::optional<DemoSite::Till> till, QList<int> sizes)
{
    QTemporaryDir site;
    // A desk of its own each time the benchmark runs: on a base of a server the desks of the
    // earlier runs stand.
    static int runs = 0;
    const QString desk = QStringLiteral("%1").arg(++runs, 3, 10, QLatin1Char('0'));
    const DemoSite::Report report =
        DemoSite::write(site.path(), Clock::now(), till.value_or(DemoSite::Till::FiscalPrinter), DemoSite::DefaultPartnersPort, desk);
    if (!report.ok()) {
        bench.SkipWithError(report.error.toStdString().c_str());
        return;
    }
    HostPackages::install();
    HostPackages::installUnattendedMessages();
    ScriptedAnswers::setUnattended(true);
    bool ran = false;
    VendaConsEntry::setModalRunner([&bench, &ran, &till, &sizes](TfrmVendaCons &form) {
        ran = true;
        settleSales(bench, form, till.has_value(), sizes);
    });
    const Variant ret = DemoSale::openCounterScreen();
    if (!ran)
        bench.SkipWithError(("the sale screen did not start: " + ret.at(0).toString()).toStdString().c_str());
    VendaConsEntry::setModalRunner({});
    VendaConsEntry::reset();
    HostDatabase::reset();
    setRdmVendaCons(nullptr);
}

const QList<int> ten{10};
const QList<int> twoHundred{200};
const QList<int> tenThenTwoHundred{10, 200};
const QList<int> thousand{1000};

BENCHMARK_CAPTURE(SettleCounterSale, no_document, std::nullopt, ten)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SettleCounterSale, fiscal_printer, DemoSite::Till::FiscalPrinter, ten)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SettleCounterSale, nfce, DemoSite::Till::Nfce, ten)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SettleCounterSale, sat, DemoSite::Till::Sat, ten)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SettleCounterSale, no_document_200, std::nullopt, twoHundred)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SettleCounterSale, fiscal_printer_200, DemoSite::Till::FiscalPrinter, twoHundred)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SettleCounterSale, no_document_1000, std::nullopt, thousand)->Unit(benchmark::kMillisecond);
// Ten sales of each size, in turn.
BENCHMARK_CAPTURE(SettleCounterSale, no_document_per_line, std::nullopt, tenThenTwoHundred)
    ->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(SettleCounterSale, fiscal_printer_per_line, DemoSite::Till::FiscalPrinter, tenThenTwoHundred)
    ->Unit(benchmark::kMillisecond)->Iterations(20);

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
