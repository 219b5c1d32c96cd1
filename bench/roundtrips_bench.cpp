// The round trips each key press makes to a shared PostgreSQL base, named, and the press's time
// when the base is across the room or across town: every press runs on the demo tills of one
// base reached through a proxy that carries each packet at once, 1 ms late and 20 ms late (a
// round trip then costs twice that).
//
// The presses: a typed code (the code's keys and Enter), the quantity key (2x), the Receber of a
// 10-line sale paid in cash on each desk (fiscal printer, NFC-e, SAT, no document), a table's
// opening, a 30-item table order into it, and a badge look-up. For each press and delay it
// prints the round trips (the median press) and the median time; with --names, the requests of
// one press at no delay, by name, in the order sent. Each till sells a sale, and the table
// presses are made once, before the presses measured, so that the sessions are open and their
// statements prepared, as on a till that has been working.
//
// Needs VENDACONS_TEST_PG naming a cluster, as scripts/pg-test-cluster prints it. Run by hand:
//   ./build/bin/roundtrips_bench [--names] [--delays 0,1,20]
#include "demosale.h"
#include "median.h"
#include "orderpackets.h"

#include <host/ground/hostdatabase.h>
#include <host/ground/scriptedanswers.h>
#include <host/program/hostpackages.h>
#include <host/site/demomenu.h>
#include <host/site/demosite.h>
#include <host/site/tablesales.h>

#include <outside/geralqub.h>
#include <outside/qub_movrela_db.h>
#include <outside/qub_proximocodigo.h>
#include <runtime/clock.h>
#include <runtime/sitepaths.h>
#include <sale/formnames.h>
#include <sale/salecontext.h>
#include <sale/saledatasets.h>
#include <sale/salestate.h>
#include <screen/tfrmvendacons.h>
#include <screen/vendacons.h>
#include <server/srv_consumers.h>
#include <server/srv_orders.h>
#include <server/trdmvendacons.h>
#include <settlement/settlement.h>
#include <support/tcpproxy.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMutex>
#include <QTemporaryDir>
#include <QtMath>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

namespace {

// The requests sent since the last take().
class Trips
{
public:
    Trips()
    {
        Qub_movrela::setRoundTripHook([this](const QString &name) {
            QMutexLocker lock(&m_lock);
            m_names.append(name);
        });
    }
    ~Trips() { Qub_movrela::setRoundTripHook({}); }
    QStringList take()
    {
        QMutexLocker lock(&m_lock);
        return std::exchange(m_names, {});
    }

private:
    QMutex m_lock;
    QStringList m_names;
};

struct Sample
{
    int trips = 0;
    double ms = 0;
};

// Every press of a kind at one delay.
struct Measured
{
    std::vector<Sample> samples;
    QStringList firstNames; // the requests of its first press at no delay
};

// press name -> delay -> samples
std::map<QString, std::map<int, Measured>> results;
Trips *trips = nullptr;
bool showNames = false;
int currentDelay = 0;
bool recording = false; // false for the warm-up presses that prepare the sessions' statements

template <typename Press>
bool measure(const QString &press, Press run)
{
    trips->take();
    QElapsedTimer clock;
    clock.start();
    const bool ok = run();
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    const QStringList names = trips->take();
    if (!recording)
        return ok;
    Measured &m = results[press][currentDelay];
    if (m.samples.empty() && currentDelay == 0)
        m.firstNames = names;
    m.samples.push_back({int(names.size()), ms});
    if (!ok)
        std::fprintf(stderr, "%s failed\n", qPrintable(press));
    return ok;
}

void press(QWidget &form, int key, const QString &text)
{
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(&form, &event);
}

void typeCode(TfrmVendaCons &form, const QString &code)
{
    for (QChar c : code)
        press(form, Qt::Key_unknown, QString(c));
    press(form, Qt::Key_Return, QStringLiteral("\r"));
}

bool clickButton(TfrmVendaCons &form, QLatin1StringView name)
{
    QAbstractButton *button = form.findChild<QAbstractButton *>(QString(name));
    if (!button)
        return false;
    button->setEnabled(true);
    button->click();
    return true;
}

// A 10-line sale typed code by code, the quantity key once, then its Receber in cash.
void sellOnDesk(TfrmVendaCons &form, const QString &desk)
{
    const int before = form.context().data().cdsItems.RecordCount();
    for (const DemoMenu::Product &product : DemoSale::saleProducts(10))
        measure(QStringLiteral("typed code"), [&] { typeCode(form, product.code); return true; });
    measure(QStringLiteral("quantity key (2x)"), [&] { return clickButton(form, FormName::spbQtde2); });
    form.context().state().totals.doQuantidade = 1.0;
    const int lines = form.context().data().cdsItems.RecordCount() - before;
    form.context().state().flags.boRecebendo = false;
    const int paid = 1000 * qMax(1, qCeil(form.context().state().totals.doTotalVenda * 1.5 / 1000));
    ScriptedAnswers::push(ScriptedAnswers::Kind::Keypad, {false, QStringLiteral("%1,00").arg(paid)});
    measure(QStringLiteral("Receber, 10 lines, ") + desk, [&] {
        clickButton(form, FormName::spbReceb);
        return lines == 10 && form.context().settlement().lastRoadSold();
    });
}

bool runScreen(const QString &desk)
{
    bool ran = false;
    VendaConsEntry::setModalRunner([&](TfrmVendaCons &form) {
        ran = true;
        recording = false;
        sellOnDesk(form, desk);
        recording = true;
        sellOnDesk(form, desk);
    });
    const Variant ret = DemoSale::openCounterScreen();
    VendaConsEntry::setModalRunner({});
    VendaConsEntry::reset();
    if (!ran)
        std::fprintf(stderr, "the sale screen of %s did not start: %s\n", qPrintable(desk), qPrintable(ret.at(0).toString()));
    return ran;
}

// A table opened, a 30-item order sent to it, and a badge looked up, on the first till's data module.
void tablePresses(int round)
{
    Srv_Kal51000::setOrderRowPriceFunction([](const Srv_Kal51000::OrderRowPriceRequest &) {
        return Srv_Kal51000::OrderRowPrice::price(12.9);
    });
    TableSales::OpenSale sale;
    const TableSales::Place place{DemoSite::CDFILIAL, DemoSite::CDLOJA, QStringLiteral("000001"), QStringLiteral("M"),
                                  QString::number(40 + round)};
    measure(QStringLiteral("table opening"), [&] {
        sale = TableSales::findOrOpen(place, Clock::now());
        return sale.ok() && sale.opened;
    });
    const BenchOrder::OrderPackets order = BenchOrder::makeOrder(30);
    measure(QStringLiteral("30-item table order"), [&] {
        return Srv_Kal51000::getGeraPedido(DemoSite::CDFILIAL, DemoSite::CDLOJA, QStringLiteral("000001"), sale.NRCOMANDA,
                                           sale.NRVENDAREST, order.items, order.parts, "", "001", "0005", "",
                                           order.options, order.partOptions, "M")
            .isEmpty();
    });
    measure(QStringLiteral("badge look-up"), [&] {
        const Variant found = Srv_Kal51000::getCadConsumidor(DemoSite::CDFILIAL, "000002", "000101", "S", "S");
        return found.isPacket() && !found.packet().isEmpty();
    });
    Srv_Kal51000::setOrderRowPriceFunction({});
}

struct Desk
{
    QString name;
    DemoSite::Till till;
    QString code;
    QString folder;
};

QString throughProxy(const Geralqub::ConnectionSettings &s, const QString &database, quint16 port)
{
    QString text = QStringLiteral("Provider=POSTGRESQL;Host=127.0.0.1;Port=%1;Database=%2;User=%3").arg(port).arg(database, s.user);
    if (!s.password.isEmpty())
        text += QStringLiteral(";Password=") + s.password;
    return text;
}

bool admin(const QString &sql)
{
    Qub_movrela::DbConnection session(QStringLiteral("benchAdmin"), 10);
    session.useConnectionString(qEnvironmentVariable("VENDACONS_TEST_PG"));
    if (session.execute(QStringLiteral("benchAdmin"), sql, {}))
        return true;
    std::fprintf(stderr, "%s\n", qPrintable(Qub_movrela::ADOExceptionMessage(session.lastError(), session, sql)));
    return false;
}

void printNames(const QString &press, const QStringList &names)
{
    std::printf("\n%s: %lld requests\n", qPrintable(press), qlonglong(names.size()));
    for (int i = 0; i < names.size();) {
        int n = 1;
        while (i + n < names.size() && names.at(i + n) == names.at(i))
            ++n;
        std::printf("  %s%s\n", qPrintable(names.at(i)), n > 1 ? qPrintable(QStringLiteral(" x%1").arg(n)) : "");
        i += n;
    }
}

void printTable(const QList<int> &delays)
{
    std::printf("\n| press | round trips |");
    for (int delay : delays)
        std::printf(" %d ms a packet |", delay);
    std::printf("\n|---|---|");
    for (int i = 0; i < delays.size(); ++i)
        std::printf("---|");
    std::printf("\n");
    for (const auto &[press, byDelay] : results) {
        std::vector<double> counts;
        for (const Sample &s : byDelay.begin()->second.samples)
            counts.push_back(s.trips);
        std::printf("| %s | %g |", qPrintable(press), median(counts));
        for (int delay : delays) {
            std::vector<double> ms;
            if (const auto found = byDelay.find(delay); found != byDelay.end()) {
                for (const Sample &s : found->second.samples)
                    ms.push_back(s.ms);
            }
            std::printf(" %.1f ms |", median(ms));
        }
        std::printf("\n");
    }
    if (!showNames)
        return;
    for (const auto &[press, byDelay] : results) {
        if (const auto found = byDelay.find(0); found != byDelay.end())
            printNames(press, found->second.firstNames);
    }
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QList<int> delays{0, 1, 20};
    const QStringList args = app.arguments();
    showNames = args.contains(QStringLiteral("--names"));
    if (const qsizetype at = args.indexOf(QStringLiteral("--delays")); at >= 0 && at + 1 < args.size()) {
        delays.clear();
        for (const QString &d : args.at(at + 1).split(QLatin1Char(',')))
            delays << d.toInt();
    }
    const Geralqub::ConnectionSettings cluster = Geralqub::parseConnectionString(qEnvironmentVariable("VENDACONS_TEST_PG"));
    if (!cluster.isValid()) {
        std::fprintf(stderr, "VENDACONS_TEST_PG does not name a cluster\n");
        return 1;
    }
    const QString database = QStringLiteral("vc_trips_%1").arg(QCoreApplication::applicationPid());
    if (!admin(QStringLiteral("CREATE DATABASE %1").arg(database)))
        return 1;
    int status = 0;
    {
        TcpProxy proxy(cluster.host, quint16(cluster.port));
        qputenv("VENDACONS_DB", throughProxy(cluster, database, proxy.port()).toUtf8());
        QTemporaryDir work;
        QList<Desk> desks{{QStringLiteral("fiscal printer"), DemoSite::Till::FiscalPrinter, QStringLiteral("001"), {}},
                          {QStringLiteral("NFC-e"), DemoSite::Till::Nfce, QStringLiteral("002"), {}},
                          {QStringLiteral("SAT"), DemoSite::Till::Sat, QStringLiteral("003"), {}},
                          {QStringLiteral("no document"), DemoSite::Till::NonFiscal, QStringLiteral("004"), {}}};
        HostPackages::install();
        HostPackages::installUnattendedMessages();
        ScriptedAnswers::setUnattended(true);
        for (Desk &desk : desks) {
            desk.folder = work.filePath(QStringLiteral("caixa") + desk.code);
            const DemoSite::Report written =
                DemoSite::write(desk.folder, Clock::now(), desk.till, DemoSite::DefaultPartnersPort, desk.code);
            if (!written.ok()) {
                std::fprintf(stderr, "%s: %s\n", qPrintable(desk.name), qPrintable(written.error));
                status = 1;
                break;
            }
            HostDatabase::reset();
            setRdmVendaCons(nullptr);
        }
        Trips counted;
        trips = &counted;
        int round = 0;
        for (int delay : delays) {
            if (status != 0)
                break;
            currentDelay = delay;
            proxy.setDelay(delay);
            for (const Desk &desk : desks) {
                SitePaths::setHome(desk.folder);
                if (!runScreen(desk.name))
                    status = 1;
                HostDatabase::reset();
                setRdmVendaCons(nullptr);
                Qub_proximocodigo::releaseIdleSession();
            }
            SitePaths::setHome(desks.first().folder);
            setRdmVendaCons(std::make_unique<TrdmVendaCons>());
            recording = false;
            tablePresses(++round);
            recording = true;
            tablePresses(++round);
            setRdmVendaCons(nullptr);
            HostDatabase::reset();
            Qub_proximocodigo::releaseIdleSession();
        }
        trips = nullptr;
        proxy.setDelay(0);
        printTable(delays);
        SitePaths::setHome(QString());
    }
    admin(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(database));
    return status;
}
