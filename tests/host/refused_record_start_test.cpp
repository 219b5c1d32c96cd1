// Faults that meet at a till's start: a till stopped in the middle of a sale whose cancelled
// record the base refuses at the next start (a back office's rule: a trigger that raises), a till
// stopped after a sale's save whose end the start makes, and a consumer's voucher whose file does
// not survive the save. Each is played beside the same sale with no fault, on a fresh site of the
// same desk kind, and both end with the same base rows, documents and papers: only the words the
// cashier reads and the moment things happen differ.
#include "crashsite.h"
#include "hostprogram.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

using namespace CrashSite;

// Runs `sql` on the site's base, on a connection of its own.
bool execOnSite(const QString &site, const QString &sql)
{
    const QString connection = QUuid::createUuid().toString();
    bool done = false;
    {
        QSqlDatabase base = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        base.setDatabaseName(QDir(site).filePath(QStringLiteral("Dados/VendaCons.db")));
        if (base.open()) {
            QSqlQuery query(base);
            done = query.exec(sql);
            EXPECT_TRUE(done) << sql.toStdString() << ": " << query.lastError().text().toStdString();
        }
    }
    QSqlDatabase::removeDatabase(connection);
    return done;
}

// The back office's rule that refuses every sale recorded cancelled.
bool refuseCancelledRecords(const QString &site)
{
    return execOnSite(site, QStringLiteral("CREATE TRIGGER RETAGUARDARECUSA BEFORE INSERT ON VENDA "
                                           "WHEN NEW.IDSITUVENDA = 'C' BEGIN "
                                           "SELECT RAISE(ABORT, 'regra da retaguarda: venda cancelada recusada'); END"));
}

bool acceptCancelledRecords(const QString &site)
{
    return execOnSite(site, QStringLiteral("DROP TRIGGER RETAGUARDARECUSA"));
}

// Columns whose values a run draws anew (keys, moments, the order password) or names by them.
bool drawnAnew(const QString &column)
{
    static const QStringList drawn{"NRSEQVENDA", "NRVENDAREST", "CDSENHAPED", "NRSEQUMOVI", "DSARQXMLCANCNFCE",
                                   "NRACESSOCANC", "DSQRCODEVENDA"};
    return drawn.contains(column) || column.startsWith(QLatin1String("DT")) || column.startsWith(QLatin1String("HR"));
}

// The rows of `table` the site's base holds, each as its values but those drawn anew, sorted: what
// two runs of one scenario hold alike whatever their keys and moments. An NRVENDAREST that names a
// sale of the desk is shown as that sale's state and total, so a give-up is known by its sale.
QStringList tableRows(const QString &site, const QString &table)
{
    QStringList rows;
    const QString connection = QUuid::createUuid().toString();
    {
        QSqlDatabase base = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        base.setDatabaseName(QDir(site).filePath(QStringLiteral("Dados/VendaCons.db")));
        EXPECT_TRUE(base.open());
        QSqlQuery query(base);
        EXPECT_TRUE(query.exec(QStringLiteral("SELECT * FROM %1").arg(table))) << query.lastError().text().toStdString();
        while (query.next()) {
            const QSqlRecord record = query.record();
            QStringList values;
            for (int column = 0; column < record.count(); ++column) {
                const QString name = record.fieldName(column).toUpper();
                if (name == QLatin1String("NRVENDAREST")) {
                    QSqlQuery sale(base);
                    sale.prepare(QStringLiteral("SELECT IDSITUVENDA, VRTOTVENDA FROM VENDA WHERE NRSEQVENDA = :KEY"));
                    sale.bindValue(QStringLiteral(":KEY"), query.value(column));
                    values << (sale.exec() && sale.next()
                                   ? QStringLiteral("venda %1 %2").arg(sale.value(0).toString(), sale.value(1).toString())
                                   : QStringLiteral("venda ausente"));
                } else if (name == QLatin1String("NRACESSONFCE")) {
                    // A CF-e's key carries a code the SAT draws anew: its presence is what counts.
                    values << name + QLatin1Char('=')
                            + (query.value(column).toString().trimmed().isEmpty() ? QString() : QStringLiteral("chave"));
                } else if (!drawnAnew(name)) {
                    values << name + QLatin1Char('=') + query.value(column).toString().trimmed();
                }
            }
            rows << values.join(QLatin1Char('|'));
        }
    }
    QSqlDatabase::removeDatabase(connection);
    rows.sort();
    return rows;
}

// What the site's base, documents and papers hold that a fault must not change.
struct Outcome
{
    QMap<QString, QStringList> tables;
    QStringList receipts;
    QStringList tapeCancellations;
    QStringList kitchen;
    QStringList authorityStates;
    QStringList leftovers;
};

QStringList tapeCancellations(const QString &site)
{
    QStringList cancelled;
    for (const QString &line : filesText(site, "Dados/ImpressoraFiscal", QStringLiteral("fita-*.txt")).split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("CUPOM FISCAL CANCELADO")))
            cancelled << line.simplified();
    return cancelled;
}

// Each document's last state at the stand-in authorities: kind, number, series, state.
QStringList authorityStates(const QString &site)
{
    QFile ledger(QDir(site).filePath(QStringLiteral("Dados/Autoridade/documentos.txt")));
    QMap<QString, QString> states;
    if (ledger.open(QIODevice::ReadOnly)) {
        for (const QByteArray &raw : ledger.readAll().split('\n')) {
            const QStringList fields = QString::fromUtf8(raw).split(QLatin1Char(';'));
            if (fields.size() >= 6)
                states[fields.at(1)] = QStringList{fields.at(0), fields.at(2), fields.at(3), fields.at(5)}.join(QLatin1Char(';'));
        }
    }
    return states.values();
}

Outcome outcomeOf(const QString &site)
{
    Outcome outcome;
    for (const char *table : {"VENDA", "ITEMVENDA", "ITVENDACAN", "MOVCAIXA", "INUTILIZANFCE", "ITCOMANDAVENDES"})
        outcome.tables[QString::fromLatin1(table)] = tableRows(site, QString::fromLatin1(table));
    outcome.receipts = saleReceipts(site);
    outcome.tapeCancellations = tapeCancellations(site);
    outcome.kitchen = kitchenTickets(site);
    outcome.authorityStates = authorityStates(site);
    outcome.leftovers = saleLeftovers(site);
    const QDir kept(QDir(site).filePath(QStringLiteral("VendasMantidas")));
    for (const QString &name : kept.entryList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot))
        outcome.leftovers << QStringLiteral("VendasMantidas/") + name;
    return outcome;
}

void expectSameOutcome(const Outcome &faulted, const Outcome &noFault)
{
    for (auto table = noFault.tables.cbegin(); table != noFault.tables.cend(); ++table)
        EXPECT_EQ(faulted.tables.value(table.key()).join(QLatin1Char('\n')).toStdString(),
                  table.value().join(QLatin1Char('\n')).toStdString())
            << table.key().toStdString();
    EXPECT_EQ(faulted.receipts.join(QLatin1String("\n--\n")).toStdString(),
              noFault.receipts.join(QLatin1String("\n--\n")).toStdString());
    EXPECT_EQ(faulted.tapeCancellations, noFault.tapeCancellations);
    EXPECT_EQ(faulted.kitchen.join(QLatin1String("\n--\n")).toStdString(),
              noFault.kitchen.join(QLatin1String("\n--\n")).toStdString());
    EXPECT_EQ(faulted.authorityStates, noFault.authorityStates);
    EXPECT_EQ(faulted.leftovers, noFault.leftovers);
}

// Writes a file of the site's, `relative` to it.
void writeSiteFile(const Site &site, const char *relative, const QByteArray &text)
{
    const QString path = QDir(site.path).filePath(QString::fromLatin1(relative));
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// Three plates, the second given up with F8 (on the fiscal printer's receipt too), and the till
// standing still with the other two on the receipt.
QByteArray interruptedSale()
{
    return "wait-form\nexpect lblMensagemCaixa CAIXA LIVRE\ntype 01001\nkey Enter\ntype 01002\nkey Enter\n"
           "type 01004\nkey Enter\nexpect lblVrTotal 71,70\nanswer cancelitem 002 Cliente desistiu\nkey F8\n"
           "expect lblVrTotal 46,80\nsync interrompida.marca\n";
}

// ---- a sale the start cannot record ----

struct RefusedCase
{
    const char *name;
    const char *till;
    bool saleBetween; // a counter sale before the start that records it
};

void PrintTo(const RefusedCase &c, std::ostream *out)
{
    *out << c.name;
}

class RefusedInterruptedRecord : public ::testing::TestWithParam<RefusedCase>
{
protected:
    // The till stopped mid-sale on `site`; with `fault`, the start after it finds the base refusing
    // the cancelled record, and the base takes it again only before the last start.
    void play(Site &site, bool fault, const std::function<void(Site &)> &stop)
    {
        ASSERT_NO_FATAL_FAILURE(readySite(site, GetParam().till, false));
        ASSERT_NO_FATAL_FAILURE(stop(site));
        if (fault) {
            ASSERT_TRUE(refuseCancelledRecords(site.path));
        }
        ASSERT_TRUE(site.restart()) << site.output.toStdString();
        if (fault) {
            // The fault really happened: the base holds no cancelled sale, and the cashier read it.
            ASSERT_EQ(site.value("SELECT COUNT(*) FROM VENDA WHERE IDSITUVENDA = 'C'").toInt(), 0)
                << site.output.toStdString();
            EXPECT_TRUE(site.output.contains(QStringLiteral("quando a base aceitar o registro"))) << site.output.toStdString();
        }
        if (GetParam().saleBetween) {
            ASSERT_TRUE(site.sellThePlate()) << site.output.toStdString();
        }
        if (fault) {
            ASSERT_TRUE(acceptCancelledRecords(site.path));
        }
        ASSERT_TRUE(site.restart()) << site.output.toStdString();
        // A later start finds nothing more to record.
        ASSERT_TRUE(site.restart()) << site.output.toStdString();
    }

    static void stopMidSale(Site &site)
    {
        ASSERT_TRUE(site.killWhen(site.scriptOf(QStringLiteral("interrompida.txt"), interruptedSale()),
                                  QStringLiteral(": sync ")))
            << site.output.toStdString();
    }
};

TEST_P(RefusedInterruptedRecord, TheSaleIsRecordedOnceTheBaseTakesItAsWithNoRefusal)
{
    Site faulted, noFault;
    ASSERT_NO_FATAL_FAILURE(play(faulted, true, stopMidSale));
    ASSERT_NO_FATAL_FAILURE(play(noFault, false, stopMidSale));
    const QList<CancelledSale> cancelled = noFault.cancelledSales();
    ASSERT_EQ(cancelled.size(), 1) << noFault.output.toStdString();
    EXPECT_EQ(faulted.cancelledSales(), cancelled) << faulted.output.toStdString();
    expectSameOutcome(outcomeOf(faulted.path), outcomeOf(noFault.path));
}

INSTANTIATE_TEST_SUITE_P(
    EveryDesk, RefusedInterruptedRecord,
    ::testing::Values(RefusedCase{"FiscalPrinterSaleBetween", "ecf", true}, RefusedCase{"FiscalPrinter", "ecf", false},
                      RefusedCase{"NfceSaleBetween", "nfce", true}, RefusedCase{"SatSaleBetween", "sat", true},
                      RefusedCase{"NonFiscalSaleBetween", "nf", true}),
    [](const ::testing::TestParamInfo<RefusedCase> &info) { return std::string(info.param.name); });

// The start that sets the refused sale aside is killed the instant before it moves the sale's file
// (its coupon cancelled on the tape already); the start after it, the base taking the record again,
// records the sale as the start with no refusal did.
TEST(RefusedRecordStoppedAside, TheCouponsSaleIsRecordedAtTheNextStartAsWithNoRefusal)
{
    Site faulted, noFault;
    ASSERT_NO_FATAL_FAILURE(readySite(faulted, "ecf", false));
    ASSERT_NO_FATAL_FAILURE(readySite(noFault, "ecf", false));
    for (Site *site : {&faulted, &noFault})
        ASSERT_TRUE(site->killWhen(site->scriptOf(QStringLiteral("interrompida.txt"), interruptedSale()),
                                   QStringLiteral(": sync ")))
            << site->output.toStdString();
    ASSERT_TRUE(refuseCancelledRecords(faulted.path));
    ASSERT_NO_FATAL_FAILURE(writeSiteFile(faulted, "Dados/para-na-limpeza.txt", "cdsVenda.cds"));
    faulted.restart();
    // The fault really happened: killed before the move, the tape's cancellation done, no record.
    ASSERT_TRUE(faulted.output.contains(QStringLiteral("parada antes de apagar cdsVenda.cds"))) << faulted.output.toStdString();
    ASSERT_EQ(tapeCancellations(faulted.path).size(), 1) << faulted.output.toStdString();
    ASSERT_EQ(faulted.value("SELECT COUNT(*) FROM VENDA").toInt(), 0);
    ASSERT_TRUE(QFile::remove(QDir(faulted.path).filePath(QStringLiteral("Dados/para-na-limpeza.txt"))));
    ASSERT_TRUE(acceptCancelledRecords(faulted.path));
    for (Site *site : {&faulted, &noFault}) {
        ASSERT_TRUE(site->restart()) << site->output.toStdString();
        ASSERT_TRUE(site->sellThePlate()) << site->output.toStdString();
        ASSERT_TRUE(site->restart()) << site->output.toStdString();
    }
    ASSERT_EQ(noFault.cancelledSales().size(), 1) << noFault.output.toStdString();
    EXPECT_EQ(faulted.cancelledSales(), noFault.cancelledSales()) << faulted.output.toStdString();
    expectSameOutcome(outcomeOf(faulted.path), outcomeOf(noFault.path));
}

// The till stopped the instant its NFC-e was authorised, before its sale was stored: the start
// cancels the NFC-e at the authority, and the base refuses the sale's cancelled record. The start
// that records it records it with that NFC-e (its number, key and state), and the number never
// waits to be voided.
class RefusedRecordWithItsNfce : public RefusedInterruptedRecord
{
protected:
    static void stopAtTheNfce(Site &site)
    {
        const QString hold = QDir(site.path).filePath(QStringLiteral("Dados/Autoridade/segura-documento.txt"));
        QDir().mkpath(QFileInfo(hold).absolutePath());
        QFile file(hold);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("NFCE");
        file.close();
        const QString script = site.scriptOf(
            QStringLiteral("documento.txt"),
            "wait-form\nexpect lblMensagemCaixa CAIXA LIVRE\ntype 01001\nkey Enter\nexpect lblVrTotal 22,90\n"
            "answer keypad 50,00\nclick spbReceb\nwait 3000\nexpect lblMensagemCaixa CAIXA LIVRE\n");
        ASSERT_TRUE(site.killWhen(script, QStringLiteral("parada até que segura-documento.txt seja apagado")))
            << site.output.toStdString();
        ASSERT_TRUE(QFile::remove(hold));
    }
};

TEST_P(RefusedRecordWithItsNfce, TheSaleIsRecordedWithTheCancelledNfceAsWithNoRefusal)
{
    Site faulted, noFault;
    ASSERT_NO_FATAL_FAILURE(play(faulted, true, stopAtTheNfce));
    ASSERT_NO_FATAL_FAILURE(play(noFault, false, stopAtTheNfce));
    ASSERT_EQ(noFault.value("SELECT COUNT(*) FROM VENDA WHERE IDSITUVENDA = 'C' AND NRNOTAFISCALCE = '1' "
                            "AND IDSTATUSNFCE = 'C' AND NRACESSONFCE <> ''")
                  .toInt(),
              1)
        << noFault.output.toStdString();
    EXPECT_EQ(faulted.value("SELECT COUNT(*) FROM VENDA WHERE IDSITUVENDA = 'C' AND NRNOTAFISCALCE = '1' "
                            "AND IDSTATUSNFCE = 'C' AND NRACESSOCANC <> ''")
                  .toInt(),
              noFault.value("SELECT COUNT(*) FROM VENDA WHERE IDSITUVENDA = 'C' AND NRNOTAFISCALCE = '1' "
                            "AND IDSTATUSNFCE = 'C' AND NRACESSOCANC <> ''")
                  .toInt())
        << faulted.output.toStdString();
    expectSameOutcome(outcomeOf(faulted.path), outcomeOf(noFault.path));
}

INSTANTIATE_TEST_SUITE_P(Nfce, RefusedRecordWithItsNfce,
                         ::testing::Values(RefusedCase{"SaleBetween", "nfce", true}, RefusedCase{"NoSaleBetween", "nfce", false}),
                         [](const ::testing::TestParamInfo<RefusedCase> &info) { return std::string(info.param.name); });

// Sells the plate in cash; `screenUp` runs once the screen is up, after the start.
void sellOnceTheScreenIsUp(Site &site, const std::function<void()> &screenUp)
{
    const QString mark = site.work.filePath(QStringLiteral("tela.marca"));
    const QString script = site.scriptOf(QStringLiteral("depois-do-inicio.txt"),
                                         "wait-form\nexpect lblMensagemCaixa CAIXA LIVRE\nsync tela.marca\n"
                                             + Site::plateScript() + "expect lblMensagemCaixa CAIXA LIVRE\n");
    QProcess host;
    host.setProcessEnvironment(hostEnvironment());
    host.setWorkingDirectory(site.work.path());
    host.setProcessChannelMode(QProcess::MergedChannels);
    host.start(hostProgram(), {"--site", site.path, "--script", script});
    while (!QFile::exists(mark) && host.state() != QProcess::NotRunning)
        host.waitForReadyRead(100);
    const bool reached = QFile::exists(mark);
    if (reached) {
        screenUp();
        QFile::remove(mark);
    }
    host.waitForFinished(180000);
    site.output = QString::fromUtf8(host.readAll());
    ASSERT_TRUE(reached) << site.output.toStdString();
    ASSERT_EQ(host.exitCode(), 0) << site.output.toStdString();
}

// A SAT desk's sale stored just before the till stopped, at its CF-e's request; at the next start
// the SAT refuses the CF-e, so the sale is to be marked cancelled, and the base refuses that too.
// A counter sale follows; the start after it, the base taking the mark again, marks the stored sale
// cancelled as the start with no refusal did.
void playRefusedMark(Site &site, bool fault)
{
    ASSERT_NO_FATAL_FAILURE(readySite(site, "sat", false));
    ASSERT_NO_FATAL_FAILURE(writeSiteFile(site, "Dados/Autoridade/segura-documento.txt", "SAT PEDIDO"));
    ASSERT_TRUE(site.killWhen(site.scriptOf(QStringLiteral("prato.txt"), Site::plateScript() + "wait 3000\n"),
                              QStringLiteral("pedido do CF-e da venda")))
        << site.output.toStdString();
    ASSERT_TRUE(QFile::remove(QDir(site.path).filePath(QStringLiteral("Dados/Autoridade/segura-documento.txt"))));
    ASSERT_EQ(site.value("SELECT COUNT(*) FROM VENDA WHERE IDSITUVENDA = 'O'").toInt(), 1);
    ASSERT_NO_FATAL_FAILURE(writeSiteFile(site, "Dados/Autoridade.txt", "SAT=RECUSA\n"));
    if (fault) {
        ASSERT_TRUE(execOnSite(site.path, QStringLiteral("CREATE TRIGGER RETAGUARDARECUSA BEFORE UPDATE ON VENDA "
                                                         "WHEN NEW.IDSITUVENDA = 'C' AND OLD.IDSITUVENDA = 'O' BEGIN "
                                                         "SELECT RAISE(ABORT, 'regra da retaguarda: cancelamento recusado'); END")));
    }
    ASSERT_TRUE(site.restart()) << site.output.toStdString();
    if (fault) {
        // The fault really happened: the stored sale still stands in the base.
        ASSERT_EQ(site.value("SELECT COUNT(*) FROM VENDA WHERE IDSITUVENDA = 'C'").toInt(), 0) << site.output.toStdString();
        EXPECT_TRUE(site.output.contains(QStringLiteral("quando a base aceitar o registro"))) << site.output.toStdString();
    }
    // A counter sale follows: its start still finds the SAT refusing, its own CF-e is issued.
    ASSERT_NO_FATAL_FAILURE(sellOnceTheScreenIsUp(site, [&site] {
        QFile::remove(QDir(site.path).filePath(QStringLiteral("Dados/Autoridade.txt")));
    }));
    ASSERT_NO_FATAL_FAILURE(writeSiteFile(site, "Dados/Autoridade.txt", "SAT=RECUSA\n"));
    if (fault) {
        ASSERT_TRUE(acceptCancelledRecords(site.path));
    }
    ASSERT_TRUE(site.restart()) << site.output.toStdString();
    ASSERT_TRUE(site.restart()) << site.output.toStdString();
}

TEST(RefusedStoredSaleMark, TheStoredSaleIsMarkedCancelledOnceTheBaseTakesItAsWithNoRefusal)
{
    Site faulted, noFault;
    ASSERT_NO_FATAL_FAILURE(playRefusedMark(faulted, true));
    ASSERT_NO_FATAL_FAILURE(playRefusedMark(noFault, false));
    ASSERT_EQ(noFault.value("SELECT COUNT(*) FROM VENDA WHERE IDSITUVENDA = 'C'").toInt(), 1) << noFault.output.toStdString();
    expectSameOutcome(outcomeOf(faulted.path), outcomeOf(noFault.path));
}

// ---- the give-ups of a sale the start ends ----

// Three plates, the second given up with F8, the other two paid by card; the card program never
// takes the charge's confirmation, which follows the save: the till is killed there, between the
// sale's save and its end. The next start ends the sale and records what was given up in it, as
// its Receber does, once.
class GiveUpsAtTheStart : public ::testing::TestWithParam<Desk>
{
protected:
    static SoldLines lines()
    {
        return {"type 01001\nkey Enter\ntype 01002\nkey Enter\ntype 01006\nkey Enter\nexpect lblVrTotal 66,70\n"
                "answer cancelitem 002 Cliente desistiu\nkey F8\n",
                "41,80"};
    }
};

TEST_P(GiveUpsAtTheStart, AreRecordedOnceAsReceberRecordsThem)
{
    Site faulted, noFault;
    ASSERT_NO_FATAL_FAILURE(readySite(faulted, GetParam().till, false));
    ASSERT_NO_FATAL_FAILURE(readySite(noFault, GetParam().till, false));

    ASSERT_TRUE(noFault.run(noFault.scriptOf(QStringLiteral("cartao.txt"), Site::saleScript(lines(), "CARTAO ")
                                                                                + "wait 3000\nexpect lblMensagemCaixa CAIXA LIVRE\n")))
        << noFault.output.toStdString();
    ASSERT_TRUE(noFault.restart()) << noFault.output.toStdString();
    ASSERT_EQ(noFault.value("SELECT COUNT(*) FROM ITCOMANDAVENDES").toInt(), 1) << noFault.output.toStdString();

    QFile mode(QDir(faulted.path).filePath(QStringLiteral("Dados/CartaoChart.txt")));
    ASSERT_TRUE(mode.open(QIODevice::WriteOnly));
    mode.write("NAO_CONFIRMA");
    mode.close();
    const QString script =
        faulted.scriptOf(QStringLiteral("cartao.txt"), Site::saleScript(lines(), "CARTAO ") + "wait 3000\n");
    QFile request(QDir(faulted.path).filePath(QStringLiteral("Teftx/tefchart.ini")));
    const auto confirming = [&request](const QString &) {
        const bool open = request.open(QIODevice::ReadOnly);
        const bool asked = open && request.readAll().contains("TIPOTRANSACAO=CONFIRMA");
        if (open)
            request.close();
        return asked;
    };
    ASSERT_TRUE(faulted.killWhen(script, confirming)) << faulted.output.toStdString();
    // The fault really happened: the sale is stored and its end never ran.
    ASSERT_EQ(faulted.value("SELECT COUNT(*) FROM VENDA WHERE IDSITUVENDA = 'O'").toInt(), 1);
    ASSERT_TRUE(kitchenTickets(faulted.path).isEmpty());
    ASSERT_TRUE(mode.remove());

    ASSERT_TRUE(faulted.restart()) << faulted.output.toStdString();
    ASSERT_TRUE(faulted.restart()) << faulted.output.toStdString();

    EXPECT_EQ(tableRows(faulted.path, QStringLiteral("ITCOMANDAVENDES")),
              tableRows(noFault.path, QStringLiteral("ITCOMANDAVENDES")))
        << faulted.output.toStdString();
    const Outcome faultedOutcome = outcomeOf(faulted.path);
    const Outcome noFaultOutcome = outcomeOf(noFault.path);
    for (const char *table : {"VENDA", "ITEMVENDA", "ITVENDACAN", "ITCOMANDAVENDES"})
        EXPECT_EQ(faultedOutcome.tables.value(QString::fromLatin1(table)), noFaultOutcome.tables.value(QString::fromLatin1(table)))
            << table;
    EXPECT_EQ(faultedOutcome.kitchen, noFaultOutcome.kitchen);
    EXPECT_EQ(cardTransactionStates(faulted.path), cardTransactionStates(noFault.path));
}

INSTANTIATE_TEST_SUITE_P(EveryDesk, GiveUpsAtTheStart,
                         ::testing::Values(Desk{"FiscalPrinter", "ecf"}, Desk{"Nfce", "nfce"}, Desk{"Sat", "sat"},
                                           Desk{"NonFiscal", "nf"}),
                         [](const ::testing::TestParamInfo<Desk> &info) { return std::string(info.param.name); });

// ---- a consumer's voucher whose file does not survive the save ----

// Badge 1001 pays on personal credit; the voucher's file beside the sale's cannot be written (a
// folder stands in its place). The sale's end prints the voucher all the same, and the cashier is
// told in one line; the papers and the base are the no-fault sale's.
class VoucherFileLost : public ::testing::TestWithParam<Desk>
{
};

QStringList warnings(const QString &output)
{
    QStringList told;
    for (const QString &line : output.split(QLatin1Char('\n')))
        if (line.contains(QStringLiteral("mensagem [")))
            told << line;
    return told;
}

// The consumer's vouchers the site's printers hold, each from its heading to its signature line,
// without the order password drawn anew for each sale and the moment it was printed.
QStringList vouchers(const QString &site)
{
    static const QRegularExpression moment(QStringLiteral("^\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d"));
    QStringList found;
    QStringList voucher;
    bool inside = false;
    for (const QString &line : printedPapers(site).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("COMPROVANTE DE VENDA")))
            inside = true;
        if (!inside || line.startsWith(QLatin1String("Senha:")) || line.contains(moment))
            continue;
        voucher << line;
        if (line.startsWith(QLatin1String("Assinatura"))) {
            found << voucher.join(QLatin1Char('\n'));
            voucher.clear();
            inside = false;
        }
    }
    return found;
}

TEST_P(VoucherFileLost, TheVoucherPrintsAndTheCashierIsToldInOneLine)
{
    Site faulted, noFault;
    ASSERT_NO_FATAL_FAILURE(readySite(faulted, GetParam().till, false));
    ASSERT_NO_FATAL_FAILURE(readySite(noFault, GetParam().till, false));
    ASSERT_TRUE(noFault.run(script("venda-credito.txt"))) << noFault.output.toStdString();
    ASSERT_TRUE(QDir(faulted.path).mkpath(QStringLiteral("ComprovanteVenda.cds")));
    ASSERT_TRUE(faulted.run(script("venda-credito.txt"))) << faulted.output.toStdString();

    const QStringList extra = [&] {
        QStringList told = warnings(faulted.output);
        for (const QString &line : warnings(noFault.output))
            told.removeOne(line);
        return told;
    }();
    ASSERT_EQ(extra.size(), 1) << faulted.output.toStdString();
    EXPECT_TRUE(extra.first().contains(QStringLiteral("comprovante do consumidor"))) << extra.first().toStdString();
    const QStringList printed = vouchers(noFault.path);
    ASSERT_EQ(printed.size(), 1) << printedPapers(noFault.path).toStdString();
    EXPECT_EQ(vouchers(faulted.path).join(QLatin1String("\n--\n")).toStdString(), printed.first().toStdString());
    EXPECT_EQ(saleReceipts(faulted.path), saleReceipts(noFault.path));
    EXPECT_EQ(kitchenTickets(faulted.path), kitchenTickets(noFault.path));
    for (const char *table : {"VENDA", "ITEMVENDA", "MOVCAIXA"})
        EXPECT_EQ(tableRows(faulted.path, QString::fromLatin1(table)), tableRows(noFault.path, QString::fromLatin1(table)))
            << table;
}

INSTANTIATE_TEST_SUITE_P(EveryDesk, VoucherFileLost,
                         ::testing::Values(Desk{"FiscalPrinter", "ecf"}, Desk{"Nfce", "nfce"}, Desk{"Sat", "sat"},
                                           Desk{"NonFiscal", "nf"}),
                         [](const ::testing::TestParamInfo<Desk> &info) { return std::string(info.param.name); });

} // namespace
