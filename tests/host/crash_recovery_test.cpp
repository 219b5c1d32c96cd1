// A host killed (SIGKILL) in the middle of a counter sale, right after its third line is
// registered, on every kind of desk: the next start records the interrupted sale as cancelled,
// with every line, the till's client, opening and movement day, and tells the operator; the
// till is free for the next sale. Played twice in a row. Then the instants that matter: the
// printer holding an item the journal has not got yet, a till whose clock runs ahead, and a
// sale stored just before the till stopped.
#include "books.h"
#include "hostprogram.h"

#include <runtime/cdsfile.h>
#include <runtime/datapacket.h>
#include <runtime/ptbr.h>

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

struct Desk
{
    const char *name;
    const char *till;
    bool ticketsOnTheReceipt = false; // IDIMPPEDPROD "N": the production tickets ride on the sale's receipt
};

void PrintTo(const Desk &desk, std::ostream *out)
{
    *out << desk.name;
}

QString script(const char *name)
{
    return QStringLiteral(VENDACONS_SOURCE_DIR "/host/scripts/") + QString::fromLatin1(name);
}

struct CancelledSale
{
    QStringList products;
    QDate movementDay;
    QString client;
    QDateTime opening;
    bool operator==(const CancelledSale &) const = default;
};

void PrintTo(const CancelledSale &sale, std::ostream *out)
{
    *out << sale.products.join(QLatin1Char(',')).toStdString() << " "
         << sale.movementDay.toString(Qt::ISODate).toStdString() << " client " << sale.client.toStdString()
         << " opened " << sale.opening.toString(Qt::ISODate).toStdString();
}

// The approximate taxes a receipt prints after its total: their heading and a line each.
bool taxLine(const QString &line)
{
    return line.startsWith(QLatin1String("Tributos aproximados")) || line.startsWith(QLatin1String("  federais"))
        || line.startsWith(QLatin1String("  estaduais"));
}

// The text of a site folder's files matching `pattern`, in their names' order, one after another.
QString filesText(const QString &site, const char *folder, const QString &pattern)
{
    QString text;
    const QDir dir(QDir(site).filePath(QString::fromLatin1(folder)));
    for (const QString &name : dir.entryList({pattern}, QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(file.readAll());
    }
    return text;
}

// The coupons the fiscal printer closed (its tapes), each as its title, its items, its discount
// and its total, and what it prints on closing; what names the coupon, its moment and its
// payments left aside. A coupon cancelled on the tape is not a receipt.
QStringList fiscalCoupons(const QString &site)
{
    QStringList coupons;
    QStringList coupon;
    enum { Outside, Heading, Items, Payments } where = Outside;
    const QString tapes = filesText(site, "Dados/ImpressoraFiscal", QStringLiteral("fita-*.txt"));
    for (const QString &line : tapes.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("CUPOM FISCAL   "))) {
            coupon = QStringList{QStringLiteral("CUPOM FISCAL")};
            where = Heading;
        } else if (where == Heading && line.startsWith(QLatin1String("     QTD x VL UNIT"))) {
            where = Items;
        } else if (where == Items && !line.startsWith(QLatin1String("-----"))) {
            coupon << line;
            if (line.startsWith(QLatin1String("TOTAL R$")))
                where = Payments;
        } else if (where == Payments && line.startsWith(QLatin1String("CUPOM FISCAL FECHADO"))) {
            coupons << coupon.join(QLatin1Char('\n'));
            where = Outside;
        } else if (line.startsWith(QLatin1String("CUPOM FISCAL CANCELADO"))) {
            where = Outside;
        }
    }
    return coupons;
}

// The sale receipts the desk printed (the non-fiscal printers' files, then the fiscal printer's
// closed coupons), each as its title and the figures it prints, its items, its total and its
// approximate taxes; what names the sale, its moment and its payments left aside.
QStringList saleReceipts(const QString &site)
{
    static const QStringList titles{QStringLiteral("CUPOM NÃO FISCAL"), QStringLiteral("DANFE NFC-e"),
                                    QStringLiteral("EXTRATO CF-e SAT")};
    QStringList receipts;
    const QDir folder(QDir(site).filePath(QStringLiteral("Dados/ImpressoraNaoFiscal")));
    for (const QString &name : folder.entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name)) {
        QFile printer(folder.filePath(name));
        if (!printer.open(QIODevice::ReadOnly))
            continue;
        QStringList receipt;
        bool figures = false;
        bool totalled = false;
        for (const QString &line : QString::fromUtf8(printer.readAll()).split(QLatin1Char('\n'))) {
            const auto title = std::find_if(titles.begin(), titles.end(), [&line](const QString &t) { return line.startsWith(t); });
            if (title != titles.end()) {
                receipt = QStringList{*title};
                figures = totalled = false;
            } else if (totalled && line.startsWith(QLatin1String("====="))) {
                receipts << receipt.join(QLatin1Char('\n'));
                receipt.clear();
                totalled = false;
            } else if (totalled) {
                if (taxLine(line))
                    receipt << line;
            } else if (!receipt.isEmpty() && line.startsWith(QLatin1String("-----"))) {
                figures = true;
            } else if (figures) {
                receipt << line;
                totalled = line.startsWith(QLatin1String("TOTAL R$"));
                figures = !totalled;
            }
        }
    }
    return receipts + fiscalCoupons(site);
}

// The production tickets on the receipt: the till prints none apart from it.
void ticketsOnTheReceipt(const QString &site)
{
    const QString file = QDir(site).filePath(QStringLiteral("PARAMETROSQUB.CDS"));
    DataPacket parameters;
    ASSERT_TRUE(CdsFile::load(file, &parameters));
    parameters.rows[0][parameters.fieldIndex(QStringLiteral("IDIMPPEDPROD"))] = QStringLiteral("N");
    ASSERT_TRUE(CdsFile::save(file, parameters));
}

// A printer's production tickets (its file in the printers' folder), as kitchenTickets reads the kitchen's.
QStringList ticketsOf(const QString &site, const char *printer)
{
    QFile file(QDir(site).filePath(QStringLiteral("Dados/ImpressoraNaoFiscal/") + QString::fromLatin1(printer)));
    QStringList tickets;
    if (!file.open(QIODevice::ReadOnly))
        return tickets;
    const QRegularExpression moment(QStringLiteral("^\\d\\d/\\d\\d/\\d{4}.*$|^SENHA: .*$|^=+$"),
                                    QRegularExpression::MultilineOption);
    for (QString ticket : QString::fromUtf8(file.readAll()).split(QStringLiteral("PEDIDO\n"), Qt::SkipEmptyParts)) {
        if (ticket.contains(QStringLiteral(" x ")))
            tickets << ticket.remove(moment).trimmed();
    }
    return tickets;
}

// What is left in the site's folders of the open sale's files and of the sales handed over to
// the screen's end.
QStringList saleLeftovers(const QString &site)
{
    QStringList left = QDir(site).entryList({QStringLiteral("cdsVenda.cds*"), QStringLiteral("cdsItensCancelados.cds*")},
                                            QDir::Files, QDir::Name);
    const QDir handedOver(QDir(site).filePath(QStringLiteral("VendasAConcluir")));
    QDirIterator each(handedOver.path(), QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (each.hasNext())
        left << handedOver.relativeFilePath(each.next());
    return left;
}

QDateTime dateTimeOf(const QVariant &value)
{
    if (value.metaType().id() == QMetaType::QDateTime)
        return value.toDateTime();
    QDateTime moment = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
    return moment.isValid() ? moment : QDateTime::fromString(value.toString(), Qt::ISODate);
}

// The lines of a counter sale as the screen takes them, and the total they come to.
struct SoldLines
{
    QByteArray steps;
    QByteArray total;
};

// A demo site of one desk kind and the host run on it.
class Site
{
public:
    bool init(const char *till)
    {
        path = work.filePath(QStringLiteral("site"));
        return runHost({"--init-site", path, "--till", QString::fromLatin1(till)}, work.path(), output);
    }

    // Runs the host on a sale and kills it once the script stands still with the plates on the
    // receipt: the last line registered, nothing else done after it.
    bool killMidSale() { return killWhen(script("venda-interrompida.txt"), QStringLiteral(": sync ")); }

    // Runs the host on `script` and kills it once its output says `text`.
    bool killWhen(const QString &script, const QString &text)
    {
        return killWhen(script, [&text](const QString &seen) { return seen.contains(text); });
    }

    // Runs the host on `script` and kills it once `reached` holds, given the output so far.
    bool killWhen(const QString &script, const std::function<bool(const QString &)> &reached)
    {
        QProcess host;
        host.setProcessEnvironment(hostEnvironment());
        host.setWorkingDirectory(work.path());
        host.setProcessChannelMode(QProcess::MergedChannels);
        host.start(hostProgram(), {"--site", path, "--script", script});
        QString seen;
        while (!reached(seen) && host.state() != QProcess::NotRunning) {
            host.waitForReadyRead(100);
            seen += QString::fromUtf8(host.readAll());
        }
        const bool killed = reached(seen);
        output += seen;
        host.kill();
        host.waitForFinished();
        return killed;
    }

    // A script of the host's steps, in the test's folder.
    QString scriptOf(const QString &name, const QByteArray &steps)
    {
        const QString file = work.filePath(name);
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(steps);
        return file;
    }

    QString tape() const { return filesText(path, "Dados/ImpressoraFiscal", QStringLiteral("fita-*.txt")); }

    QVariant value(const char *sql) const { return siteBaseValue(path, QString::fromLatin1(sql)); }

    bool restart() { return run(script("caixa-livre.txt")); }

    // The plate sold by its Receber, paid in cash (`more`: what the script does after it).
    bool sellThePlate(const QByteArray &more = "expect lblMensagemCaixa CAIXA LIVRE\n") { return sell(plate(), more); }
    // The sale of `lines` sold by its Receber, paid in cash.
    bool sell(const SoldLines &lines, const QByteArray &more = "expect lblMensagemCaixa CAIXA LIVRE\n")
    {
        QFile mode(QDir(path).filePath(QStringLiteral("Dados/CartaoChart.txt")));
        mode.remove();
        return run(scriptOf(QStringLiteral("prato.txt"), saleScript(lines) + more));
    }
    static SoldLines plate() { return {"type 01001\nkey Enter\n", "22,90"}; }
    static QByteArray plateScript() { return saleScript(plate()); }
    // The steps of a counter sale of `lines` up to its Receber, paid with `means` (cash when empty).
    static QByteArray saleScript(const SoldLines &lines, const QByteArray &means = {})
    {
        return "wait-form\nexpect lblMensagemCaixa CAIXA LIVRE\n" + lines.steps + "expect lblVrTotal " + lines.total
            + "\nanswer keypad " + means + lines.total + "\nclick spbReceb\n";
    }

    // Runs the host on `steps` to their end; true when every step passed.
    bool run(const QString &steps)
    {
        output.clear();
        return runHost({"--site", path, "--script", steps}, work.path(), output);
    }

    QList<CancelledSale> cancelledSales() const
    {
        QList<CancelledSale> sales;
        const QString connection = QUuid::createUuid().toString();
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
            db.setDatabaseName(QDir(path).filePath(QStringLiteral("Dados/VendaCons.db")));
            EXPECT_TRUE(db.open());
            QSqlQuery query(db);
            EXPECT_TRUE(query.exec(QStringLiteral(
                "SELECT V.NRSEQVENDA, I.CDPRODUTO, V.DTMOVIMENTO, V.CDCLIENTE, V.DTABERTUR FROM VENDA V "
                "JOIN ITEMVENDA I ON I.CDFILIAL = V.CDFILIAL AND I.CDCAIXA = V.CDCAIXA AND I.NRSEQVENDA = V.NRSEQVENDA "
                "WHERE V.IDSITUVENDA = 'C' ORDER BY V.NRSEQVENDA, I.NRSEQUITVEND")));
            QString sale;
            while (query.next()) {
                if (query.value(0).toString() != sale) {
                    sale = query.value(0).toString();
                    sales.append({{}, dateTimeOf(query.value(2)).date(), query.value(3).toString().trimmed(),
                                  dateTimeOf(query.value(4))});
                }
                sales.last().products.append(query.value(1).toString());
            }
        }
        QSqlDatabase::removeDatabase(connection);
        return sales;
    }

    // The till's client and opening, as its parameter file holds them.
    QString parameter(const char *name) const
    {
        DataPacket parameters;
        EXPECT_TRUE(CdsFile::load(QDir(path).filePath(QStringLiteral("PARAMETROSQUB.CDS")), &parameters));
        return parameters.value(0, QString::fromLatin1(name)).toString().trimmed();
    }
    QDateTime opening() const
    {
        DataPacket parameters;
        EXPECT_TRUE(CdsFile::load(QDir(path).filePath(QStringLiteral("PARAMETROSQUB.CDS")), &parameters));
        return parameters.value(0, QStringLiteral("DTABERCAIX")).toDateTime();
    }

    QTemporaryDir work;
    QString path;
    QString output;
};

class CrashRecovery : public ::testing::TestWithParam<Desk>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFile::exists(hostProgram())) << hostProgram().toStdString();
        ASSERT_TRUE(site.init(GetParam().till)) << site.output.toStdString();
    }
    Site site;
};

// Each line is on the disk once it is registered: the third line, the last before the kill,
// is in the record as well as the first.
TEST_P(CrashRecovery, TheInterruptedSaleIsRecordedCancelledWithItsLastLineAndTheOperatorTold)
{
    for (int round = 1; round <= 2; ++round) {
        ASSERT_TRUE(site.killMidSale()) << site.output.toStdString();
        ASSERT_TRUE(site.restart()) << site.output.toStdString();
        EXPECT_TRUE(site.output.contains(QStringLiteral("recuperação: Uma venda foi interrompida"))) << site.output.toStdString();
    }
    const CancelledSale plates{{QStringLiteral("01001"), QStringLiteral("01002"), QStringLiteral("01004")},
                               QDate::currentDate(), site.parameter("CDCLIENTE"), site.opening()};
    ASSERT_FALSE(plates.client.isEmpty());
    ASSERT_TRUE(plates.opening.isValid());
    ASSERT_NE(plates.opening.time(), QTime(0, 0));
    EXPECT_EQ(site.cancelledSales(), QList<CancelledSale>({plates, plates}));
}

INSTANTIATE_TEST_SUITE_P(EveryDesk, CrashRecovery,
                         ::testing::Values(Desk{"FiscalPrinter", "ecf"}, Desk{"Nfce", "nfce"}, Desk{"Sat", "sat"},
                                           Desk{"NonFiscal", "nf"}),
                         [](const ::testing::TestParamInfo<Desk> &info) { return std::string(info.param.name); });

// The fiscal-printer desk has the printer's own lines when the recovery file cannot be read:
// the record keeps the product's code, not the code printed on the receipt.
TEST(CrashRecoveryFiscalPrinter, AnUnreadableRecoveryFileRecordsTheProductsOwnCode)
{
    Site site;
    ASSERT_TRUE(site.init("ecf")) << site.output.toStdString();
    ASSERT_TRUE(site.killMidSale()) << site.output.toStdString();
    QFile recovery(QDir(site.path).filePath(QStringLiteral("cdsVenda.cds")));
    ASSERT_TRUE(recovery.exists());
    ASSERT_TRUE(recovery.open(QIODevice::WriteOnly | QIODevice::Truncate));
    recovery.write("<DATAPACKET Version=\"2.0\"><METADATA><FIE");
    recovery.close();

    ASSERT_TRUE(site.restart()) << site.output.toStdString();

    const QList<CancelledSale> sales = site.cancelledSales();
    ASSERT_EQ(sales.size(), 1);
    EXPECT_EQ(sales.first().products,
              QStringList({QStringLiteral("01001"), QStringLiteral("01002"), QStringLiteral("01004")}));
}

// The till stopped the instant the printer took the 30th item, before the sale's journal got
// its line (the printer holds there, told by segura-item.txt, and the host is killed): the
// printer holds 30 items and the journal 29. The next start cancels the receipt, and the sale
// it records cancelled is what the tape cancels, line for line and to the cent.
TEST(CrashRecoveryFiscalPrinter, ALineThePrinterTookBeforeTheJournalIsRecordedAsTheTapeCancelsIt)
{
    Site site;
    ASSERT_TRUE(site.init("ecf")) << site.output.toStdString();
    const QStringList cycle{"01001", "06001", "07003", "01004", "08001"};
    QStringList sold;
    QByteArray steps("wait-form\nexpect lblMensagemCaixa CAIXA LIVRE\n");
    for (int line = 0; line < 30; ++line) {
        sold << cycle.at(line % cycle.size());
        steps += "type " + sold.last().toLatin1() + "\nkey Enter\n";
    }
    const QString script = site.scriptOf(QStringLiteral("trinta-itens.txt"), steps);
    const QString printer = QDir(site.path).filePath(QStringLiteral("Dados/ImpressoraFiscal"));
    QFile hold(QDir(printer).filePath(QStringLiteral("segura-item.txt")));
    ASSERT_TRUE(hold.open(QIODevice::WriteOnly));
    hold.write("30\n");
    hold.close();

    ASSERT_TRUE(site.killWhen(script, QStringLiteral("item 030 registrado; parada"))) << site.output.toStdString();

    // The fault really happened: the printer has the 30th item, the journal stops at the 29th.
    DataPacket journal;
    ASSERT_TRUE(CdsFile::loadJournaled(QDir(site.path).filePath(QStringLiteral("cdsVenda.cds")), &journal));
    EXPECT_EQ(journal.rows.size(), 29);
    QFile state(QDir(printer).filePath(QStringLiteral("estado.txt")));
    ASSERT_TRUE(state.open(QIODevice::ReadOnly));
    EXPECT_EQ(state.readAll().count("ITEM="), 30);
    ASSERT_TRUE(hold.remove());

    ASSERT_TRUE(site.restart()) << site.output.toStdString();

    const QList<CancelledSale> sales = site.cancelledSales();
    ASSERT_EQ(sales.size(), 1) << site.output.toStdString();
    EXPECT_EQ(sales.first().products.join(QLatin1Char(',')).toStdString(), sold.join(QLatin1Char(',')).toStdString());
    const QRegularExpression cancelled(QStringLiteral("CUPOM FISCAL CANCELADO  COO: \\d+ +([0-9.]+,\\d\\d)"));
    const QRegularExpressionMatch onTape = cancelled.match(site.tape());
    ASSERT_TRUE(onTape.hasMatch()) << site.tape().toStdString();
    EXPECT_EQ(site.value("SELECT VRTOTVENDA FROM VENDA WHERE IDSITUVENDA = 'C'").toDouble(),
              PtBr::StrToFloat(onTape.captured(1).remove(QLatin1Char('.'))));
    // Each line with its own discount and addition, as the tape counts it (a campaign of the day
    // takes a line's discount).
    EXPECT_EQ(site.value("SELECT ROUND(SUM(QTPRODCOMVEN * VRPRECCOMVEN - COALESCE(VRDESCCOMVEN, 0) "
                         "+ COALESCE(VRACRCOMVEN, 0)), 2) FROM ITEMVENDA")
                  .toDouble(),
              PtBr::StrToFloat(onTape.captured(1).remove(QLatin1Char('.'))));
    // The journal's 29 lines are the printer's first 29 items; only the 30th is the printer's own.
    EXPECT_EQ(site.output.count(QStringLiteral("não está no arquivo de recuperação")), 1) << site.output.toStdString();
    EXPECT_TRUE(site.output.contains(QStringLiteral("o item 030 ("))) << site.output.toStdString();
    EXPECT_EQ(site.value("SELECT NMPRODUTO FROM ITEMVENDA WHERE NRSEQUITVEND = '030'").toString(),
              QStringLiteral("Suco de laranja 300 ml"));
    EXPECT_FALSE(site.output.contains(QStringLiteral("não está no cupom"))) << site.output.toStdString();
}

// A demo site of the desk, its production tickets riding on the receipt when asked.
void readySite(Site &site, const char *till, bool ticketsRideOnTheReceipt)
{
    ASSERT_TRUE(QFile::exists(hostProgram())) << hostProgram().toStdString();
    ASSERT_TRUE(site.init(till)) << site.output.toStdString();
    if (ticketsRideOnTheReceipt) {
        ASSERT_NO_FATAL_FAILURE(ticketsOnTheReceipt(site.path));
    }
}

// The desks without a fiscal printer ask the base whether it holds the interrupted sale, never
// the clock: a till whose clock runs ahead (a cash sale stored ten minutes "later" than the
// recovery file of the next one) still records the next, unsaved sale as cancelled; and a sale
// stored just before the till stopped (the card program never takes the charge's confirmation,
// which follows the save) is not recorded a second time, and the next start ends it as its
// Receber does, once: its plate reaches the kitchen on the ticket its Receber prints (apart, or
// riding on the receipt), and the customer's receipt prints the figures and approximate taxes its
// Receber's prints; so does a sale with a promotion combo or a line's observation.
class CrashRecoveryBySale : public ::testing::TestWithParam<Desk>
{
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(readySite(site, GetParam().till, GetParam().ticketsOnTheReceipt)); }

    void expectStoredSaleEndedAsItsReceber(const SoldLines &lines);

    int sales(const char *situation) const
    {
        return siteBaseValue(site.path, QStringLiteral("SELECT COUNT(*) FROM VENDA WHERE IDSITUVENDA = '%1'")
                                            .arg(QLatin1String(situation)))
            .toInt();
    }

    Site site;
};

TEST_P(CrashRecoveryBySale, AnUnsavedSaleIsRecordedCancelledWhateverTheClockSays)
{
    const QString script = site.scriptOf(
        QStringLiteral("relogio-adiantado.txt"),
        "wait-form\nexpect lblMensagemCaixa CAIXA LIVRE\nclock +600\ntype 01001\nkey Enter\nexpect lblVrTotal 22,90\n"
        "answer keypad 22,90\nclick spbReceb\nwait 1000\nexpect lblMensagemCaixa CAIXA LIVRE\ntype 01002\nkey Enter\n"
        "expect lblVrTotal 24,90\nsync interrompida.marca\n");
    ASSERT_TRUE(site.killWhen(script, QStringLiteral(": sync "))) << site.output.toStdString();
    ASSERT_EQ(sales("O"), 1);

    ASSERT_TRUE(site.restart()) << site.output.toStdString();

    EXPECT_TRUE(site.output.contains(QStringLiteral("recuperação: Uma venda foi interrompida"))) << site.output.toStdString();
    EXPECT_FALSE(site.output.contains(QStringLiteral("foi gravada"))) << site.output.toStdString();
    const QList<CancelledSale> cancelled = site.cancelledSales();
    ASSERT_EQ(cancelled.size(), 1);
    EXPECT_EQ(cancelled.first().products, QStringList({QStringLiteral("01002")}));
    EXPECT_FALSE(QFile::exists(QDir(site.path).filePath(QStringLiteral("cdsVenda.cds"))));
}

// The sale of `lines` paid by card, stored just before the till stopped, is ended by the next
// start once, as the same sale's Receber with no stop ends it: its tickets and its receipt.
void CrashRecoveryBySale::expectStoredSaleEndedAsItsReceber(const SoldLines &lines)
{
    QFile mode(QDir(site.path).filePath(QStringLiteral("Dados/CartaoChart.txt")));
    ASSERT_TRUE(mode.open(QIODevice::WriteOnly));
    mode.write("NAO_CONFIRMA");
    mode.close();
    const QString script = site.scriptOf(QStringLiteral("cartao.txt"), Site::saleScript(lines, "CARTAO ") + "wait 3000\n");
    QFile request(QDir(site.path).filePath(QStringLiteral("Teftx/tefchart.ini")));
    const auto confirming = [&request](const QString &) {
        const bool open = request.open(QIODevice::ReadOnly);
        const bool asked = open && request.readAll().contains("TIPOTRANSACAO=CONFIRMA");
        if (open)
            request.close();
        return asked;
    };
    ASSERT_TRUE(site.killWhen(script, confirming)) << site.output.toStdString();
    ASSERT_EQ(sales("O"), 1);
    ASSERT_TRUE(QFile::exists(QDir(site.path).filePath(QStringLiteral("cdsVenda.cds"))));

    // The fault really happened: the kitchen has no paper of the sale, nor the customer but on the
    // fiscal printer, whose coupon closed before the charge was confirmed.
    const bool couponClosed = QLatin1String(GetParam().till) == QLatin1String("ecf");
    ASSERT_TRUE(kitchenTickets(site.path).isEmpty()) << kitchenTickets(site.path).join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(saleReceipts(site.path).size(), couponClosed ? 1 : 0) << saleReceipts(site.path).join(QLatin1Char('\n')).toStdString();

    ASSERT_TRUE(site.restart()) << site.output.toStdString();
    ASSERT_TRUE(site.restart()) << site.output.toStdString();

    EXPECT_TRUE(site.output.contains(QStringLiteral("CAIXA LIVRE"))) << site.output.toStdString();
    EXPECT_EQ(sales("O"), 1);
    EXPECT_EQ(sales("C"), 0);
    EXPECT_FALSE(QFile::exists(QDir(site.path).filePath(QStringLiteral("cdsVenda.cds"))));
    // The sale's tickets reached the kitchen once, as the same sale's Receber prints them.
    const QStringList afterTheStop = kitchenTickets(site.path);
    const QStringList receiptsAfterTheStop = saleReceipts(site.path);
    ASSERT_TRUE(site.sell(lines)) << site.output.toStdString();
    const QStringList both = kitchenTickets(site.path);
    ASSERT_FALSE(afterTheStop.isEmpty());
    ASSERT_EQ(both.size(), 2 * afterTheStop.size()) << both.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(afterTheStop.join(QLatin1Char('\n')).toStdString(), both.mid(afterTheStop.size()).join(QLatin1Char('\n')).toStdString());
    // The customer's receipt, once, with the figures and taxes of the same sale's receipt at Receber.
    const QStringList receipts = saleReceipts(site.path);
    ASSERT_EQ(receiptsAfterTheStop.size(), 1) << receiptsAfterTheStop.join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(receipts.size(), 2) << receipts.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(receipts.first().toStdString(), receipts.last().toStdString());
}

TEST_P(CrashRecoveryBySale, ASaleStoredBeforeTheTillStoppedIsNotRecordedAgainAndItsPlateReachesTheKitchenOnce)
{
    expectStoredSaleEndedAsItsReceber(Site::plate());
}

// A promotion combo (a sandwich and a drink): the kitchen gets each component's ticket at the
// start as at Receber.
TEST_P(CrashRecoveryBySale, AStoredPromotionComboReachesTheKitchenWithItsComponentsOnce)
{
    expectStoredSaleEndedAsItsReceber({"answer promotion 05001;07003\ntype 11001\nkey Enter\n", "26,40"});
}

// A line's observation: its ticket at the start says what the one at Receber says.
TEST_P(CrashRecoveryBySale, AStoredSaleWithAnObservationReachesTheKitchenWithItOnce)
{
    expectStoredSaleEndedAsItsReceber({"type 01001\nkey Enter\nanswer observation Sem cebola;10;;;N\nkey F10\n", "22,90"});
}

// The till stopped in the middle of a stored sale's papers at its Receber, before the screen was
// free: killed as a paper reached the printer, before it printed (the receipt, or the tickets
// printed apart from it once the receipt printed, or the bar's ticket once the kitchen's printed;
// where the payment screen confirmed the document, the host's electronic receipt of it, or the
// tickets after it).
// The next start prints what was not printed, once, and a second start nothing: one ticket at each
// printer and one receipt, each as the same sale's Receber with no stop prints it.
struct PapersStop
{
    const char *name;
    const char *till;
    const char *heldAt;       // the print kind, or the production printer, the till is killed at
    bool ticketsOnTheReceipt; // IDIMPPEDPROD "N"
    bool withTheCola = false; // a cola beside the plate: a ticket for the bar besides the kitchen's
    bool confirmed = false;   // the payment kinds are sold by hand (IDHABVENDAMAN "S"): the payment
                              // screen confirms the document, whose receipt the host prints
};

void PrintTo(const PapersStop &c, std::ostream *out)
{
    *out << c.name;
}

class StoppedInThePapers : public ::testing::TestWithParam<PapersStop>
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(readySite(site, GetParam().till, GetParam().ticketsOnTheReceipt));
        if (GetParam().confirmed) {
            const QString kinds = QDir(site.path).filePath(QStringLiteral("Dados/Cadastros/ConfTipoRece.cds"));
            DataPacket rows;
            ASSERT_TRUE(CdsFile::load(kinds, &rows));
            const int byHand = rows.fieldIndex(QStringLiteral("IDHABVENDAMAN"));
            ASSERT_GE(byHand, 0);
            for (QList<Variant> &row : rows.rows)
                row[byHand] = QStringLiteral("S");
            ASSERT_TRUE(CdsFile::save(kinds, rows));
        }
    }
    SoldLines soldLines() const
    {
        return GetParam().withTheCola ? SoldLines{"type 01001\nkey Enter\ntype 07003\nkey Enter\n", "29,40"}
                                      : Site::plate();
    }

    // The till killed as the case's paper reaches the printer, before it prints.
    void killAtThePaper(const SoldLines &lines)
    {
        QDir(site.path).mkpath(QStringLiteral("Dados/ImpressoraNaoFiscal"));
        QFile hold(QDir(site.path).filePath(QStringLiteral("Dados/ImpressoraNaoFiscal/segura-impressao.txt")));
        ASSERT_TRUE(hold.open(QIODevice::WriteOnly));
        hold.write(GetParam().heldAt);
        hold.close();
        const QString script = site.scriptOf(QStringLiteral("prato-parado.txt"), Site::saleScript(lines) + "wait 120000\n");
        ASSERT_TRUE(site.killWhen(script, QStringLiteral("parada até que segura-impressao.txt seja apagado")))
            << site.output.toStdString();
        ASSERT_TRUE(hold.remove());
    }

    Site site;
};

TEST_P(StoppedInThePapers, TheNextStartPrintsWhatWasNotPrintedOnceAsReceberPrintsIt)
{
    const PapersStop &c = GetParam();
    const SoldLines lines = soldLines();
    ASSERT_NO_FATAL_FAILURE(killAtThePaper(lines));
    // The fault really happened: the till stopped with the sale stored and its papers not all printed.
    const QString bar = QStringLiteral("BAR");
    ASSERT_TRUE(QFile::exists(QDir(site.path).filePath(QStringLiteral("cdsVenda.cds"))));
    ASSERT_TRUE(productionTickets(site.path, bar).isEmpty());
    ASSERT_EQ(kitchenTickets(site.path).size(), c.heldAt == bar ? 1 : 0);

    ASSERT_TRUE(site.restart()) << site.output.toStdString();
    ASSERT_TRUE(site.restart()) << site.output.toStdString();

    const QStringList kitchen = kitchenTickets(site.path);
    const QStringList atTheBar = productionTickets(site.path, bar);
    const QStringList receipts = saleReceipts(site.path);
    ASSERT_TRUE(site.sell(lines)) << site.output.toStdString();
    const QStringList bothKitchen = kitchenTickets(site.path);
    const QStringList bothAtTheBar = productionTickets(site.path, bar);
    const QStringList bothReceipts = saleReceipts(site.path);
    ASSERT_EQ(kitchen.size(), 1) << kitchen.join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(atTheBar.size(), c.withTheCola ? 1 : 0) << atTheBar.join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(receipts.size(), 1) << receipts.join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(bothKitchen.size(), 2);
    ASSERT_EQ(bothAtTheBar.size(), 2 * atTheBar.size());
    ASSERT_EQ(bothReceipts.size(), 2);
    EXPECT_EQ(bothKitchen.first().toStdString(), bothKitchen.last().toStdString());
    EXPECT_EQ(bothAtTheBar.mid(atTheBar.size()), atTheBar);
    EXPECT_EQ(bothReceipts.first().toStdString(), bothReceipts.last().toStdString());
}

// What a stop leaves of a sale that ended: its papers' folder in part (its removal cut short once
// the folder took its ended name, the papers' list there without the marks that it printed) and
// its recovery file's note alone (the file gone before it). The next start takes them away and
// prints nothing of them.
TEST_P(StoppedInThePapers, WhatAStopLeftOfTheEndedSaleIsGoneAfterTheNextStart)
{
    ASSERT_NO_FATAL_FAILURE(killAtThePaper(soldLines()));
    // The sale's papers as its end keeps them, and its recovery file's note.
    const QDir handedOver(QDir(site.path).filePath(QStringLiteral("VendasAConcluir")));
    const QStringList keys = handedOver.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(keys.size(), 1);
    const QDir folder(handedOver.filePath(keys.first()));
    QFile list(folder.filePath(QStringLiteral("Papeis.dat")));
    ASSERT_TRUE(list.open(QIODevice::ReadOnly)) << folder.entryList(QDir::Files).join(QLatin1Char(' ')).toStdString();
    const QByteArray papers = list.readAll();
    list.close();
    QFile note(QDir(site.path).filePath(QStringLiteral("cdsVenda.cds.nota")));
    ASSERT_TRUE(note.open(QIODevice::ReadOnly));
    const QByteArray noteText = note.readAll();
    note.close();
    ASSERT_TRUE(site.restart()) << site.output.toStdString();
    ASSERT_EQ(saleLeftovers(site.path), QStringList());
    const QStringList tickets = kitchenTickets(site.path);
    const QStringList atTheBar = productionTickets(site.path, QStringLiteral("BAR"));
    const QStringList receipts = saleReceipts(site.path);
    ASSERT_EQ(tickets.size(), 1);
    ASSERT_EQ(receipts.size(), 1);
    // What the stops left.
    const QDir ended(folder.path() + QStringLiteral(".concluida"));
    ASSERT_TRUE(QDir().mkpath(ended.path()));
    QFile kept(ended.filePath(QStringLiteral("Papeis.dat")));
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.write(papers);
    kept.close();
    ASSERT_TRUE(note.open(QIODevice::WriteOnly));
    note.write(noteText);
    note.close();

    ASSERT_TRUE(site.restart()) << site.output.toStdString();

    EXPECT_EQ(saleLeftovers(site.path), QStringList());
    EXPECT_EQ(kitchenTickets(site.path), tickets);
    EXPECT_EQ(productionTickets(site.path, QStringLiteral("BAR")), atTheBar);
    EXPECT_EQ(saleReceipts(site.path), receipts);
}

INSTANTIATE_TEST_SUITE_P(
    DesksWithoutPrinter, StoppedInThePapers,
    ::testing::Values(PapersStop{"NfceBeforeTheTicketsAfterTheReceipt", "nfce", "PEDIDO", false},
                      PapersStop{"SatBeforeTheTicketsAfterTheExtract", "sat", "PEDIDO", false},
                      PapersStop{"NonFiscalBeforeTheTicketsAfterTheReceipt", "nf", "PEDIDO", false},
                      PapersStop{"NfceBeforeTheReceiptWithItsTickets", "nfce", "VENDA_NFCe", true},
                      PapersStop{"SatBeforeTheExtractWithItsTickets", "sat", "EXTRATO_SAT", true},
                      PapersStop{"NfceBeforeTheBarsTicketAfterTheKitchens", "nfce", "BAR", false, true},
                      PapersStop{"SatBeforeTheBarsTicketAfterTheKitchens", "sat", "BAR", false, true},
                      PapersStop{"NonFiscalBeforeTheBarsTicketOnTheReceiptAfterTheKitchens", "nf", "BAR", true, true},
                      PapersStop{"NfceConfirmedBeforeTheHostsReceipt", "nfce", "Imp_Extrato_SAT_Ger", false, false, true},
                      PapersStop{"NfceConfirmedBeforeTheTicketsAfterTheHostsReceipt", "nfce", "PEDIDO", false, false, true},
                      PapersStop{"SatConfirmedBeforeTheHostsExtract", "sat", "Imp_Extrato_SAT_Ger", false, false, true},
                      PapersStop{"SatConfirmedBeforeTheTicketsAfterTheHostsExtract", "sat", "PEDIDO", false, false, true}),
    [](const ::testing::TestParamInfo<PapersStop> &info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(FiscalPrinter, StoppedInThePapers,
                         ::testing::Values(PapersStop{"FiscalPrinterBeforeTheTickets", "ecf", "PEDIDO", false},
                                           PapersStop{"FiscalPrinterBeforeTheBarsTicketAfterTheKitchens", "ecf", "BAR",
                                                      false, true}),
                         [](const ::testing::TestParamInfo<PapersStop> &info) { return std::string(info.param.name); });

// An NFC-e the authority refused: the settlement recorded the sale cancelled and left it on the
// screen to be settled again, and the till stopped there. The start finds that record and
// makes no second one.
TEST(CrashRecoveryNfce, ASaleTheSettlementRecordedCancelledIsNotRecordedAgain)
{
    Site site;
    ASSERT_TRUE(site.init("nfce")) << site.output.toStdString();
    QFile refusal(QDir(site.path).filePath(QStringLiteral("Dados/Autoridade.txt")));
    ASSERT_TRUE(refusal.open(QIODevice::WriteOnly));
    refusal.write("NFCE=RECUSA\n");
    refusal.close();
    const QString script = site.scriptOf(
        QStringLiteral("recusada.txt"),
        "wait-form\nexpect lblMensagemCaixa CAIXA LIVRE\ntype 01001\nkey Enter\nexpect lblVrTotal 22,90\n"
        "answer keypad 22,90\nclick spbReceb\nwait 1000\nexpect lblVrTotal 22,90\nsync recusada.marca\n");
    ASSERT_TRUE(site.killWhen(script, QStringLiteral(": sync "))) << site.output.toStdString();
    const auto cancelledRecords = [&site] {
        return siteBaseValue(site.path, QStringLiteral("SELECT COUNT(*) FROM VENDA WHERE IDSITUVENDA = 'C'")).toInt();
    };
    ASSERT_EQ(cancelledRecords(), 1) << site.output.toStdString();
    ASSERT_TRUE(refusal.remove());

    ASSERT_TRUE(site.restart()) << site.output.toStdString();

    EXPECT_TRUE(site.output.contains(QStringLiteral("já está registrada como cancelada"))) << site.output.toStdString();
    EXPECT_EQ(cancelledRecords(), 1);
    EXPECT_FALSE(QFile::exists(QDir(site.path).filePath(QStringLiteral("cdsVenda.cds"))));
}

INSTANTIATE_TEST_SUITE_P(DesksWithoutPrinter, CrashRecoveryBySale,
                         ::testing::Values(Desk{"Nfce", "nfce"}, Desk{"Sat", "sat"}, Desk{"NonFiscal", "nf"},
                                           Desk{"NfceTicketsOnTheReceipt", "nfce", true},
                                           Desk{"SatTicketsOnTheReceipt", "sat", true},
                                           Desk{"NonFiscalTicketsOnTheReceipt", "nf", true}),
                         [](const ::testing::TestParamInfo<Desk> &info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(FiscalPrinter, CrashRecoveryBySale, ::testing::Values(Desk{"FiscalPrinter", "ecf"}),
                         [](const ::testing::TestParamInfo<Desk> &info) { return std::string(info.param.name); });

// The card takes its part of the payment and the wallet then refuses the rest (the branch has no
// AME address): the payment screen ends unpaid and undoes the card charge at once, not at the next
// start; the sale, paid in cash after it, prints no card receipt.
TEST(PaymentScreenLeftUnpaid, UndoesTheCardChargeItTookAtOnce)
{
    for (const char *till : {"ecf", "nfce"}) {
        SCOPED_TRACE(till);
        Site site;
        ASSERT_NO_FATAL_FAILURE(readySite(site, till, false));
        siteBaseValue(site.path, QStringLiteral("UPDATE PARAVEND SET DSURLSERVAME = ''"));

        ASSERT_TRUE(site.run(site.scriptOf(
            QStringLiteral("cartao-ame.txt"),
            "wait-form\nexpect lblMensagemCaixa CAIXA LIVRE\ntype 01001\nkey Enter\nexpect lblVrTotal 22,90\n"
            "answer keypad CARTAO 12,90 + AME 10,00\nclick spbReceb\nwait 1500\nexpect lblVrTotal 22,90\n"
            "answer keypad 22,90\nclick spbReceb\nwait 1500\nexpect lblMensagemCaixa CAIXA LIVRE\n")))
            << site.output.toStdString();

        QFile ledger(QDir(site.path).filePath(QStringLiteral("Dados/Cartao/transacoes.txt")));
        ASSERT_TRUE(ledger.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = ledger.readAll().trimmed().split('\n');
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_TRUE(lines.first().endsWith(";PENDENTE")) << lines.first().toStdString();
        EXPECT_TRUE(lines.last().endsWith(";DESFEITA")) << lines.last().toStdString();
        EXPECT_EQ(site.value("SELECT COUNT(*) FROM VENDA WHERE IDSITUVENDA = 'O'").toInt(), 1);
        const QString printed = filesText(site.path, "Dados/ImpressoraNaoFiscal", QStringLiteral("*.txt"));
        EXPECT_FALSE(printed.contains(QStringLiteral("CARTAO SIMULADO"))) << printed.toStdString();
    }
}

// The kitchen's printer refuses the plate's ticket at the sale's end (its file printer cannot be
// written): the sale stands, and the cashier is told, in words naming the printer, that the ticket
// did not come out, instead of reading a free screen as if it had.
TEST(PaperRefusedAtTheSalesEnd, TheCashierIsToldWhichPaperDidNotComeOut)
{
    for (const char *till : {"ecf", "nfce", "sat", "nf"}) {
        SCOPED_TRACE(till);
        Site site;
        ASSERT_NO_FATAL_FAILURE(readySite(site, till, false));
        ASSERT_TRUE(QDir(site.path).mkpath(QStringLiteral("Dados/ImpressoraNaoFiscal/COZINHA.txt")));

        ASSERT_TRUE(site.sellThePlate()) << site.output.toStdString();

        EXPECT_EQ(site.value("SELECT COUNT(*) FROM VENDA WHERE IDSITUVENDA = 'O'").toInt(), 1);
        const qsizetype told = site.output.indexOf(QStringLiteral("o pedido de produção não saiu na impressora"));
        ASSERT_GE(told, 0) << site.output.toStdString();
        const QString message = site.output.mid(told, site.output.indexOf(QLatin1Char('\n'), told) - told);
        EXPECT_TRUE(message.contains(QStringLiteral("COZINHA"))) << message.toStdString();
        EXPECT_FALSE(message.contains(site.path)) << message.toStdString();
    }
}

// The receipt's printer refuses the receipt (its file printer cannot be written) and the kitchen's
// prints the ticket: the cashier reads that the receipt did not come out, and nothing that sends
// the kitchen to cook the plate again.
TEST(PaperRefusedAtTheSalesEnd, ARefusedReceiptIsToldAsTheReceiptAloneWhenTheTicketsPrinted)
{
    for (const char *till : {"nfce", "sat", "nf"}) {
        SCOPED_TRACE(till);
        Site site;
        ASSERT_NO_FATAL_FAILURE(readySite(site, till, false));
        ASSERT_TRUE(QDir(site.path).mkpath(QStringLiteral("Dados/ImpressoraNaoFiscal/padrao.txt")));

        ASSERT_TRUE(site.sellThePlate()) << site.output.toStdString();

        EXPECT_EQ(site.value("SELECT COUNT(*) FROM VENDA WHERE IDSITUVENDA = 'O'").toInt(), 1);
        EXPECT_EQ(kitchenTickets(site.path).size(), 1);
        const qsizetype told = site.output.indexOf(QStringLiteral("está gravada, mas"));
        ASSERT_GE(told, 0) << site.output.toStdString();
        const QString message = site.output.mid(told, site.output.indexOf(QLatin1Char('\n'), told) - told);
        EXPECT_TRUE(message.contains(QStringLiteral("mas o comprovante não saiu na impressora"))) << message.toStdString();
        EXPECT_FALSE(message.contains(QStringLiteral("produção"))) << message.toStdString();
    }
}

// A badge sale stored just before the till stopped: killed as its 4ALL or UDS cashback use
// reached the partner, left unanswered and not posted, or, a payroll debit with the day's subsidy
// having no partner, as its kitchen ticket reached the printer, or as the consumer's voucher
// reached it. The next start ends it once, and a second start does nothing more: the consumer's
// voucher, the kitchen tickets, the receipt and the partner's postings are those of the same
// sale's first Receber with no stop (the cashback use posted once, not twice, not never; the
// voucher printed once, with the balances the sale left), and the books balance.
struct BadgeStop
{
    const char *name;
    const char *till;
    const char *script;  // of host/scripts
    const char *partner; // the cashback's partner, as the parameters name it; empty on the debit
    const char *heldAt = nullptr; // the print the till is killed at instead (the consumer's voucher)
    // The file the first start is killed before deleting, in its clean-up of the sale's recovery
    // files (after it handed the sale over); empty: the first start runs whole.
    const char *cleanUpStop = "";
};

// The consumer's vouchers a site printed (non-fiscal printers, fiscal tape), each from its title
// to the line the consumer signs, without the moment it was printed and its order password
// (drawn anew for each sale).
QStringList consumerVouchers(const QString &site)
{
    static const QStringList titles{QStringLiteral("COMPROVANTE DE VENDA DÉBITO CONSUMIDOR"),
                                    QStringLiteral("COMPROVANTE DE VENDA CRÉDITO PESSOAL")};
    const QRegularExpression moment(QStringLiteral("^\\d\\d/\\d\\d/\\d{4}|^Senha: "));
    const QString printed = filesText(site, "Dados/ImpressoraNaoFiscal", QStringLiteral("*.txt"))
        + filesText(site, "Dados/ImpressoraFiscal", QStringLiteral("fita-*.txt"));
    QStringList vouchers;
    QStringList voucher;
    for (const QString &line : printed.split(QLatin1Char('\n'))) {
        if (titles.contains(line.trimmed()))
            voucher = QStringList{line.trimmed()};
        else if (!voucher.isEmpty() && !moment.match(line).hasMatch())
            voucher << line;
        if (!voucher.isEmpty() && line.startsWith(QLatin1String("Assinatura:"))) {
            vouchers << voucher.join(QLatin1Char('\n'));
            voucher.clear();
        }
    }
    return vouchers;
}

void PrintTo(const BadgeStop &c, std::ostream *out)
{
    *out << c.name;
}

class StoredBadgeSaleStop : public ::testing::TestWithParam<BadgeStop>
{
protected:
    void SetUp() override
    {
        for (Site *each : {&site, &receber}) {
            ASSERT_NO_FATAL_FAILURE(readySite(*each, GetParam().till, false));
            if (cashback()) {
                ASSERT_TRUE(offerCashback(each->path, QString::fromLatin1(GetParam().partner)));
            }
        }
    }

    bool cashback() const { return *GetParam().partner != '\0'; }

    // The partner holds the sale's use unanswered; with no partner, the printer holds the kitchen
    // ticket, or the consumer's voucher where the case says. Either way the sale is stored.
    void killAfterTheSave()
    {
        QDir(site.path).mkpath(QStringLiteral("Dados/Parceiros"));
        QDir(site.path).mkpath(QStringLiteral("Dados/ImpressoraNaoFiscal"));
        const QString partner = QString::fromLatin1(GetParam().partner).toLower();
        const bool atThePartner = cashback() && !GetParam().heldAt;
        QFile hold(QDir(site.path).filePath(atThePartner ? QStringLiteral("Dados/Parceiros/segura-parceiro.txt")
                                                         : QStringLiteral("Dados/ImpressoraNaoFiscal/segura-impressao.txt")));
        ASSERT_TRUE(hold.open(QIODevice::WriteOnly));
        hold.write(atThePartner ? (partner + QStringLiteral("/venda")).toUtf8()
                                : QByteArray(GetParam().heldAt ? GetParam().heldAt : "PEDIDO"));
        hold.close();
        const QString held = atThePartner ? QStringLiteral("retido até que segura-parceiro.txt seja apagado")
                                          : QStringLiteral("parada até que segura-impressao.txt seja apagado");
        ASSERT_TRUE(site.killWhen(script(GetParam().script), held)) << site.output.toStdString();
        ASSERT_TRUE(hold.remove());
    }

    int sales(const char *situation) const
    {
        return siteBaseValue(site.path, QStringLiteral("SELECT COUNT(*) FROM VENDA WHERE IDSITUVENDA = '%1'")
                                            .arg(QLatin1String(situation)))
            .toInt();
    }

    // The start killed by itself the instant before its clean-up deletes the row's file.
    void killInTheCleanUp()
    {
        const QString name = QString::fromLatin1(GetParam().cleanUpStop);
        QFile stop(QDir(site.path).filePath(QStringLiteral("Dados/para-na-limpeza.txt")));
        ASSERT_TRUE(stop.open(QIODevice::WriteOnly));
        stop.write(name.toUtf8());
        stop.close();
        ASSERT_TRUE(site.killWhen(script("caixa-livre.txt"), QStringLiteral("parada antes de apagar ") + name))
            << site.output.toStdString();
        ASSERT_TRUE(stop.remove());
    }

    Site site;    // the sale stopped after its save
    Site receber; // the same sale with no stop
};


// The cashback uses a site's partners' ledger holds (lines "partner;sale:<sale>;amount;customer").
QStringList partnerUses(const QString &site)
{
    QStringList uses;
    for (const QString &line : filesText(site, "Dados/Parceiros", QStringLiteral("lancamentos.txt")).split(QLatin1Char('\n')))
        if (line.section(QLatin1Char(';'), 1, 1).startsWith(QLatin1String("sale:")))
            uses << line.trimmed();
    return uses;
}

TEST_P(StoredBadgeSaleStop, TheStartEndsItOnceAsItsFirstReceberWithItsCashbackUsePostedOnce)
{
    ASSERT_TRUE(receber.run(script(GetParam().script))) << receber.output.toStdString();
    const Books::Opening opening = Books::openBooks(site.path);
    ASSERT_NO_FATAL_FAILURE(killAfterTheSave());
    // The fault really happened: the sale is stored, and neither the kitchen nor the partner heard of it.
    ASSERT_EQ(sales("O"), 1) << site.output.toStdString();
    ASSERT_TRUE(kitchenTickets(site.path).isEmpty()) << kitchenTickets(site.path).join(QLatin1Char('\n')).toStdString();
    if (!GetParam().heldAt) {
        ASSERT_TRUE(partnerUses(site.path).isEmpty()) << partnerUses(site.path).join(QLatin1Char('\n')).toStdString();
    }
    if (GetParam().heldAt || cashback()) {
        ASSERT_TRUE(consumerVouchers(site.path).isEmpty()) << consumerVouchers(site.path).join(QLatin1Char('\n')).toStdString();
    }
    if (*GetParam().cleanUpStop != '\0') {
        ASSERT_NO_FATAL_FAILURE(killInTheCleanUp());
    }

    ASSERT_TRUE(site.restart()) << site.output.toStdString();
    ASSERT_TRUE(site.restart()) << site.output.toStdString();

    EXPECT_EQ(sales("O"), 1);
    EXPECT_EQ(sales("C"), 0);
    ASSERT_FALSE(kitchenTickets(receber.path).isEmpty());
    EXPECT_EQ(kitchenTickets(site.path).join(QLatin1Char('\n')).toStdString(),
              kitchenTickets(receber.path).join(QLatin1Char('\n')).toStdString());
    EXPECT_EQ(ticketsOf(site.path, "BAR.txt").join(QLatin1Char('\n')).toStdString(),
              ticketsOf(receber.path, "BAR.txt").join(QLatin1Char('\n')).toStdString());
    EXPECT_EQ(saleLeftovers(site.path), QStringList());
    ASSERT_EQ(saleReceipts(receber.path).size(), 1);
    EXPECT_EQ(saleReceipts(site.path).join(QLatin1Char('\n')).toStdString(),
              saleReceipts(receber.path).first().toStdString());
    ASSERT_EQ(partnerUses(receber.path).size(), cashback() ? 1 : 0);
    EXPECT_EQ(partnerUses(site.path), partnerUses(receber.path));
    // The consumer's voucher, once, with the figures and the line to sign of the same sale's.
    ASSERT_EQ(consumerVouchers(receber.path).size(), 1);
    EXPECT_EQ(consumerVouchers(site.path).join(QLatin1Char('\n')).toStdString(),
              consumerVouchers(receber.path).first().toStdString());
    EXPECT_TRUE(Books::disagreements(opening, site.path).isEmpty())
        << Books::disagreements(opening, site.path).join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    DesksWithoutPrinter, StoredBadgeSaleStop,
    ::testing::Values(BadgeStop{"NfceDebitWithSubsidy", "nfce", "venda-debito-subsidio.txt", ""},
                      BadgeStop{"SatDebitWithSubsidy", "sat", "venda-debito-subsidio.txt", ""},
                      BadgeStop{"NonFiscalDebitWithSubsidy", "nf", "venda-debito-subsidio.txt", ""},
                      BadgeStop{"NfceCreditWith4allCashback", "nfce", "venda-credito-cashback.txt", "4ALL"},
                      BadgeStop{"SatCreditWith4allCashback", "sat", "venda-credito-cashback.txt", "4ALL"},
                      BadgeStop{"NonFiscalCreditWith4allCashback", "nf", "venda-credito-cashback.txt", "4ALL"},
                      BadgeStop{"NfceCreditWithUdsCashback", "nfce", "venda-credito-cashback-uds.txt", "UDS"},
                      BadgeStop{"SatCreditWithUdsCashback", "sat", "venda-credito-cashback-uds.txt", "UDS"},
                      BadgeStop{"NonFiscalCreditWithUdsCashback", "nf", "venda-credito-cashback-uds.txt", "UDS"},
                      BadgeStop{"NfceDebitAtItsVoucher", "nfce", "venda-debito-subsidio.txt", "", "DEBITO"},
                      BadgeStop{"SatDebitAtItsVoucher", "sat", "venda-debito-subsidio.txt", "", "DEBITO"},
                      BadgeStop{"NonFiscalDebitAtItsVoucher", "nf", "venda-debito-subsidio.txt", "", "DEBITO"},
                      BadgeStop{"NfceCreditAtItsVoucher", "nfce", "venda-credito-cashback.txt", "4ALL", "CREDITO"},
                      BadgeStop{"SatCreditAtItsVoucher", "sat", "venda-credito-cashback.txt", "4ALL", "CREDITO"},
                      BadgeStop{"NonFiscalCreditAtItsVoucher", "nf", "venda-credito-cashback.txt", "4ALL", "CREDITO"}),
    [](const ::testing::TestParamInfo<BadgeStop> &info) { return std::string(info.param.name); });

// The first start killed in its clean-up of the sale's recovery files, after it handed the sale
// over, before each file it deletes: the next start ends the sale as its first Receber does.
INSTANTIATE_TEST_SUITE_P(
    StartStoppedInItsCleanUp, StoredBadgeSaleStop,
    ::testing::Values(
        BadgeStop{"NfceBeforeTheSalesFile", "nfce", "venda-credito-cashback.txt", "4ALL", nullptr, "cdsVenda.cds"},
        BadgeStop{"NfceBeforeItsJournal", "nfce", "venda-credito-cashback.txt", "4ALL", nullptr, "cdsVenda.cds.jnl"},
        BadgeStop{"NfceBeforeItsNote", "nfce", "venda-credito-cashback.txt", "4ALL", nullptr, "cdsVenda.cds.nota"},
        BadgeStop{"SatBeforeTheSalesFile", "sat", "venda-credito-cashback.txt", "4ALL", nullptr, "cdsVenda.cds"},
        BadgeStop{"SatBeforeItsJournal", "sat", "venda-credito-cashback.txt", "4ALL", nullptr, "cdsVenda.cds.jnl"},
        BadgeStop{"SatBeforeItsNote", "sat", "venda-credito-cashback.txt", "4ALL", nullptr, "cdsVenda.cds.nota"},
        BadgeStop{"NonFiscalBeforeTheSalesFile", "nf", "venda-credito-cashback.txt", "4ALL", nullptr, "cdsVenda.cds"},
        BadgeStop{"NonFiscalBeforeItsJournal", "nf", "venda-credito-cashback.txt", "4ALL", nullptr, "cdsVenda.cds.jnl"},
        BadgeStop{"NonFiscalBeforeItsNote", "nf", "venda-credito-cashback.txt", "4ALL", nullptr, "cdsVenda.cds.nota"},
        BadgeStop{"FiscalPrinterBeforeTheSalesFile", "ecf", "venda-credito-cashback.txt", "4ALL", nullptr, "cdsVenda.cds"},
        BadgeStop{"FiscalPrinterBeforeItsJournal", "ecf", "venda-credito-cashback.txt", "4ALL", nullptr, "cdsVenda.cds.jnl"},
        BadgeStop{"FiscalPrinterBeforeItsNote", "ecf", "venda-credito-cashback.txt", "4ALL", nullptr, "cdsVenda.cds.nota"}),
    [](const ::testing::TestParamInfo<BadgeStop> &info) { return std::string(info.param.name); });

// The fiscal printer's coupon closes before the sale's partner posting and its tickets: the
// start finds no coupon open, and ends the stored sale by its save's note.
INSTANTIATE_TEST_SUITE_P(
    FiscalPrinter, StoredBadgeSaleStop,
    ::testing::Values(BadgeStop{"DebitWithSubsidy", "ecf", "venda-debito-subsidio.txt", ""},
                      BadgeStop{"CreditWith4allCashback", "ecf", "venda-credito-cashback.txt", "4ALL"},
                      BadgeStop{"CreditWithUdsCashback", "ecf", "venda-credito-cashback-uds.txt", "UDS"},
                      BadgeStop{"DebitAtItsVoucher", "ecf", "venda-debito-subsidio.txt", "", "DEBITO"},
                      BadgeStop{"CreditAtItsVoucher", "ecf", "venda-credito-cashback.txt", "4ALL", "CREDITO"}),
    [](const ::testing::TestParamInfo<BadgeStop> &info) { return std::string(info.param.name); });

// A sale paid part in the AME wallet and part by card, the wallet's part taken first: the card
// program then refuses its part (the payment screen ends unpaid, and the sale is paid in cash), or
// never takes the request and the till is killed waiting for it, before the sale's save. The
// customer's wallet payment goes back once: at once when the screen ends unpaid, at the next start
// when the till stopped; the partners' ledger then agrees with the books.
struct WalletThenCard
{
    const char *name;
    const char *till;
    const char *cardMode; // Dados/CartaoChart.txt
    bool stop;            // killed waiting for the card program
    bool refundUnanswered = false; // the first start's refund goes unanswered (the stand-in holds it)
};

void PrintTo(const WalletThenCard &c, std::ostream *out)
{
    *out << c.name;
}

class WalletPaymentOfAnUnsavedSale : public ::testing::TestWithParam<WalletThenCard>
{
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(readySite(site, GetParam().till, false)); }

    // The wallet's lines of the partners' ledger: "ame;payment:<id>;<amount>;", "ame;refund:<id>;<amount>;".
    QStringList walletLines() const
    {
        QStringList lines;
        for (const QString &line :
             filesText(site.path, "Dados/Parceiros", QStringLiteral("lancamentos.txt")).split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1String("ame;")))
                lines << line.section(QLatin1Char(';'), 0, 2);
        return lines;
    }

    Site site;
};

TEST_P(WalletPaymentOfAnUnsavedSale, IsRefundedOnceAndTheBooksAgree)
{
    const WalletThenCard &c = GetParam();
    const Books::Opening opening = Books::openBooks(site.path);
    QFile mode(QDir(site.path).filePath(QStringLiteral("Dados/CartaoChart.txt")));
    ASSERT_TRUE(mode.open(QIODevice::WriteOnly));
    mode.write(c.cardMode);
    mode.close();
    const QByteArray paid = "wait-form\nexpect lblMensagemCaixa CAIXA LIVRE\ntype 01001\nkey Enter\nexpect lblVrTotal 22,90\n"
                            "answer keypad AME 10,00 + CARTAO 12,90\nclick spbReceb\n";
    if (c.stop) {
        QFile request(QDir(site.path).filePath(QStringLiteral("Teftx/tefchart.ini")));
        const auto charging = [&request](const QString &) {
            const bool open = request.open(QIODevice::ReadOnly);
            const bool asked = open && request.readAll().contains("VALORTRANSACAO");
            if (open)
                request.close();
            return asked;
        };
        ASSERT_TRUE(site.killWhen(site.scriptOf(QStringLiteral("ame-cartao.txt"), paid + "wait 120000\n"), charging))
            << site.output.toStdString();
        // The fault really happened: the wallet took its part of a sale the base does not hold.
        ASSERT_EQ(walletLines(), QStringList{QStringLiteral("ame;payment:AME-PGTO-000001;10.00")});
        ASSERT_EQ(site.value("SELECT COUNT(*) FROM VENDA").toInt(), 0);
        mode.remove();
        if (c.refundUnanswered) {
            QFile hold(QDir(site.path).filePath(QStringLiteral("Dados/Parceiros/segura-parceiro.txt")));
            ASSERT_TRUE(hold.open(QIODevice::WriteOnly));
            hold.write("ame/refund");
            hold.close();
            ASSERT_TRUE(site.restart()) << site.output.toStdString();
            ASSERT_TRUE(hold.remove());
            EXPECT_TRUE(site.output.contains(QStringLiteral("não foi respondido"))) << site.output.toStdString();
            ASSERT_EQ(walletLines(), QStringList{QStringLiteral("ame;payment:AME-PGTO-000001;10.00")});
        }
        ASSERT_TRUE(site.restart()) << site.output.toStdString();
        EXPECT_TRUE(site.output.contains(QStringLiteral("AME-PGTO-000001"))) << site.output.toStdString();
        ASSERT_TRUE(site.restart()) << site.output.toStdString();
    } else {
        ASSERT_TRUE(site.run(site.scriptOf(QStringLiteral("ame-cartao.txt"),
                                           paid + "wait 1500\nexpect lblVrTotal 22,90\nanswer keypad 22,90\n"
                                                  "click spbReceb\nwait 1500\nexpect lblMensagemCaixa CAIXA LIVRE\n")))
            << site.output.toStdString();
        EXPECT_EQ(site.value("SELECT COUNT(*) FROM VENDA WHERE IDSITUVENDA = 'O'").toInt(), 1);
        ASSERT_TRUE(site.restart()) << site.output.toStdString();
    }
    EXPECT_EQ(walletLines(), (QStringList{QStringLiteral("ame;payment:AME-PGTO-000001;10.00"),
                                          QStringLiteral("ame;refund:AME-PGTO-000001;10.00")}));
    EXPECT_TRUE(Books::disagreements(opening, site.path).isEmpty())
        << Books::disagreements(opening, site.path).join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    EveryDesk, WalletPaymentOfAnUnsavedSale,
    ::testing::Values(WalletThenCard{"FiscalPrinterCardRefused", "ecf", "RECUSA", false},
                      WalletThenCard{"NfceCardRefused", "nfce", "RECUSA", false},
                      WalletThenCard{"SatCardRefused", "sat", "RECUSA", false},
                      WalletThenCard{"NonFiscalCardRefused", "nf", "RECUSA", false},
                      WalletThenCard{"FiscalPrinterStoppedAtTheCard", "ecf", "NAO_PEGA", true},
                      WalletThenCard{"NfceStoppedAtTheCard", "nfce", "NAO_PEGA", true},
                      WalletThenCard{"SatStoppedAtTheCard", "sat", "NAO_PEGA", true},
                      WalletThenCard{"NonFiscalStoppedAtTheCard", "nf", "NAO_PEGA", true},
                      WalletThenCard{"NfceStoppedAtTheCardRefundUnansweredOnce", "nfce", "NAO_PEGA", true, true}),
    [](const ::testing::TestParamInfo<WalletThenCard> &info) { return std::string(info.param.name); });

// A desk without a printer to fall back on is told of a damaged journal, named within the site,
// and keeps it.
TEST(CrashRecoveryNfce, ADamagedJournalIsReportedAndKeptNotSkipped)
{
    Site site;
    ASSERT_TRUE(site.init("nfce")) << site.output.toStdString();
    ASSERT_TRUE(site.killMidSale()) << site.output.toStdString();
    QFile journal(QDir(site.path).filePath(QStringLiteral("cdsVenda.cds.jnl")));
    ASSERT_TRUE(journal.open(QIODevice::ReadWrite));
    QByteArray bytes = journal.readAll();
    const qsizetype firstRecord = bytes.indexOf('\n', bytes.indexOf('\n') + 1) + 1;
    ASSERT_GT(firstRecord, 0);
    bytes[firstRecord + 40] = bytes[firstRecord + 40] == 'x' ? 'y' : 'x';
    journal.seek(0);
    journal.write(bytes);
    journal.close();

    ASSERT_TRUE(site.restart()) << site.output.toStdString();

    const qsizetype told = site.output.indexOf(QStringLiteral("arquivo de recuperação está ilegível"));
    ASSERT_GE(told, 0) << site.output.toStdString();
    // The file is named by its name within the site, not by where the site lies on the machine.
    const QString message = site.output.mid(told, site.output.indexOf(QLatin1Char('\n'), told) - told);
    EXPECT_TRUE(message.contains(QStringLiteral("Diário \"cdsVenda.cds.jnl\" corrompido"))) << message.toStdString();
    EXPECT_FALSE(message.contains(site.path)) << message.toStdString();
    EXPECT_TRUE(site.cancelledSales().isEmpty());
    EXPECT_TRUE(QFile::exists(QDir(site.path).filePath(QStringLiteral("cdsVenda.cds.jnl.ilegivel"))));
}

// The till killed the instant its document stands: the stand-in authority has authorised the
// NFC-e (or the SAT has issued the CF-e) and holds there (Dados/Autoridade/segura-documento.txt),
// before the till recorded the document on its sale; paid in cash and by card. The next start
// finds the NFC-e at its authority, cancels it there and records the sale cancelled with it:
// no document stands for a sale the base does not hold with it, no authorised number waits to
// be voided, no card charge stays pending, and the cashier gets one message naming the document.
struct DocumentCrash
{
    const char *name;
    const char *till;
    const char *authority;   // the hold file's word
    const char *payment;     // the keypad's answer to the payment screen
    const char *document;    // how the message names the document
    const char *refusal = ""; // the authority's answer to the cancellation ("RECUSA", "TEMPO")
    // The recovery file the start that keeps the sale aside is killed before moving; empty: none.
    const char *stopBefore = "";
};

void PrintTo(const DocumentCrash &crash, std::ostream *out)
{
    *out << crash.name;
}

// One event of the authorities' ledger: kind, key, number, series, session, state.
struct LedgerDocument
{
    QString kind, key, number, state;
};

class DocumentCrashRecovery : public ::testing::TestWithParam<DocumentCrash>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFile::exists(hostProgram())) << hostProgram().toStdString();
        ASSERT_TRUE(site.init(GetParam().till)) << site.output.toStdString();
    }

    QString sitePath(const char *relative) const { return QDir(site.path).filePath(QString::fromLatin1(relative)); }

    void write(const char *relative, const QByteArray &text)
    {
        QDir().mkpath(QFileInfo(sitePath(relative)).absolutePath());
        QFile file(sitePath(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    // Sells 01001 and kills the host where the authority holds with the sale's document.
    void killAtTheDocument()
    {
        write("Dados/Autoridade/segura-documento.txt", GetParam().authority);
        const QString script = site.scriptOf(
            QStringLiteral("documento.txt"),
            QByteArray("wait-form\nexpect lblMensagemCaixa CAIXA LIVRE\ntype 01001\nkey Enter\nexpect lblVrTotal 22,90\n"
                       "answer keypad ")
                + GetParam().payment + "\nclick spbReceb\nwait 3000\nexpect lblMensagemCaixa CAIXA LIVRE\n");
        ASSERT_TRUE(site.killWhen(script, QStringLiteral("parada até que segura-documento.txt seja apagado")))
            << site.output.toStdString();
        ASSERT_TRUE(QFile::remove(sitePath("Dados/Autoridade/segura-documento.txt")));
        // The fault really happened: the document stands and the base does not hold it.
        ASSERT_EQ(standingDocuments().size(), 1) << site.output.toStdString();
        ASSERT_EQ(siteBaseValue(site.path, QStringLiteral("SELECT COUNT(*) FROM VENDA WHERE NRACESSONFCE = '%1'")
                                               .arg(standingDocuments().first().key))
                      .toInt(),
                  0);
    }

    // The documents each key's last line of the ledger leaves standing.
    QList<LedgerDocument> standingDocuments() const
    {
        QFile ledger(sitePath("Dados/Autoridade/documentos.txt"));
        QList<LedgerDocument> documents;
        if (!ledger.open(QIODevice::ReadOnly))
            return documents;
        for (const QByteArray &raw : ledger.readAll().split('\n')) {
            const QStringList fields = QString::fromUtf8(raw).split(QLatin1Char(';'));
            if (fields.size() < 6)
                continue;
            auto known = std::find_if(documents.begin(), documents.end(),
                                      [&](const LedgerDocument &d) { return d.key == fields.at(1); });
            if (known == documents.end())
                documents.append({fields.at(0), fields.at(1), fields.at(2), fields.at(5)});
            else
                known->state = fields.at(5);
        }
        documents.removeIf([](const LedgerDocument &d) { return d.state == QLatin1String("CANCELADA"); });
        return documents;
    }

    // Each card transaction's last state in the card program's ledger.
    QStringList cardStates() const
    {
        QFile ledger(sitePath("Dados/Cartao/transacoes.txt"));
        QMap<QString, QString> states;
        if (ledger.open(QIODevice::ReadOnly)) {
            for (const QByteArray &raw : ledger.readAll().split('\n')) {
                const QStringList fields = QString::fromUtf8(raw).trimmed().split(QLatin1Char(';'));
                if (fields.size() == 3)
                    states[fields.at(0)] = fields.at(2);
            }
        }
        return states.values();
    }

    QStringList messages() const
    {
        QStringList told;
        for (const QString &line : site.output.split(QLatin1Char('\n'))) {
            if (line.contains(QStringLiteral("mensagem [")))
                told << line;
        }
        return told;
    }

    int count(const QString &sql) const { return siteBaseValue(site.path, sql).toInt(); }

    Site site;
};

TEST_P(DocumentCrashRecovery, TheDocumentIsCancelledWithTheSaleAndNothingStaysPendingOrFiledToBeVoided)
{
    ASSERT_NO_FATAL_FAILURE(killAtTheDocument());
    const LedgerDocument issued = standingDocuments().first();

    ASSERT_TRUE(site.restart()) << site.output.toStdString();

    EXPECT_TRUE(standingDocuments().isEmpty()) << site.output.toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM VENDA WHERE IDSITUVENDA = 'C' AND NRACESSONFCE = '%1'").arg(issued.key)), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM VENDA WHERE IDSITUVENDA = 'O'")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM INUTILIZANFCE")), 0);
    EXPECT_FALSE(cardStates().contains(QStringLiteral("PENDENTE"))) << cardStates().join(QLatin1Char(',')).toStdString();
    const QStringList told = messages();
    ASSERT_EQ(told.size(), 1) << site.output.toStdString();
    EXPECT_TRUE(told.first().contains(QString::fromLatin1(GetParam().document))) << told.first().toStdString();
    EXPECT_TRUE(told.first().contains(QStringLiteral("cancelad"))) << told.first().toStdString();
    EXPECT_FALSE(told.first().contains(QStringLiteral("antes de emitir"))) << told.first().toStdString();
}

// The SAT desk stores its sale before the SAT issues its CF-e: killed there, the sale is stored
// with its payments, the customer's. The start finishes it as Receber does, never undoes it: the
// CF-e the SAT issued is recorded on it, its extract printed, its card charge confirmed, and the
// cashier is told so, once.
class StoredSatSaleCrash : public DocumentCrashRecovery
{
};

TEST_P(StoredSatSaleCrash, TheCfeTheSatIssuedIsRecordedOnTheStoredSaleWhichIsFinishedAndItsPlateReachesTheKitchen)
{
    ASSERT_NO_FATAL_FAILURE(killAtTheDocument());
    const LedgerDocument issued = standingDocuments().first();

    ASSERT_TRUE(site.restart()) << site.output.toStdString();

    ASSERT_EQ(standingDocuments().size(), 1) << site.output.toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM VENDA WHERE IDSITUVENDA = 'O' AND NRACESSONFCE = '%1'").arg(issued.key)),
              1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM VENDA WHERE IDSITUVENDA = 'C'")), 0);
    EXPECT_FALSE(cardStates().contains(QStringLiteral("PENDENTE"))) << cardStates().join(QLatin1Char(',')).toStdString();
    EXPECT_FALSE(cardStates().contains(QStringLiteral("DESFEITA"))) << cardStates().join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(printedPapers(site.path).contains(QStringLiteral("EXTRATO CF-e SAT No ") + issued.number))
        << printedPapers(site.path).toStdString();
    // The paid plate reached the kitchen, once.
    EXPECT_EQ(kitchenTickets(site.path).size(), 1) << kitchenTickets(site.path).join(QLatin1Char('\n')).toStdString();
    const QStringList told = messages();
    ASSERT_EQ(told.size(), 1) << site.output.toStdString();
    EXPECT_TRUE(told.first().contains(QString::fromLatin1(GetParam().document))) << told.first().toStdString();
    EXPECT_TRUE(told.first().contains(QStringLiteral("concluída"))) << told.first().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Sat, StoredSatSaleCrash,
                         ::testing::Values(DocumentCrash{"SatCash", "sat", "SAT", "50,00", "CF-e 000001"},
                                           DocumentCrash{"SatCard", "sat", "SAT", "CARTAO 22,90", "CF-e 000001"}),
                         [](const ::testing::TestParamInfo<DocumentCrash> &info) { return std::string(info.param.name); });

// The authority refuses the cancellation, or does not answer it: the NFC-e stands, and so does
// its sale, in the till's recovery files, to be asked again at the next start; its card charge
// is confirmed, the number is not filed to be voided, and the cashier is told so, once.
class DocumentCancellationRefused : public DocumentCrashRecovery
{
protected:
    // The authority refuses or leaves unanswered the cancellations ("RECUSA", "TEMPO"), or the
    // document was issued longer ago than its cancellation window ("PRAZO": its ledger line
    // says it was issued an hour before).
    void refuseCancellations()
    {
        if (QByteArray(GetParam().refusal) != "PRAZO") {
            write("Dados/Autoridade.txt", QByteArray(GetParam().authority) + "_CANCELAMENTO=" + GetParam().refusal + "\n");
            return;
        }
        QFile ledger(sitePath("Dados/Autoridade/documentos.txt"));
        ASSERT_TRUE(ledger.open(QIODevice::ReadOnly));
        QStringList lines = QString::fromUtf8(ledger.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ledger.close();
        for (QString &line : lines) {
            QStringList fields = line.split(QLatin1Char(';'));
            ASSERT_EQ(fields.size(), 7) << line.toStdString();
            fields[6] = QDateTime::fromString(fields.at(6), Qt::ISODate).addSecs(-3600).toString(Qt::ISODate);
            line = fields.join(QLatin1Char(';'));
        }
        write("Dados/Autoridade/documentos.txt", (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    }
};

TEST_P(DocumentCancellationRefused, TheSaleAndItsDocumentAreKeptAndTheCashierTold)
{
    ASSERT_NO_FATAL_FAILURE(killAtTheDocument());
    const LedgerDocument issued = standingDocuments().first();
    refuseCancellations();

    ASSERT_TRUE(site.restart()) << site.output.toStdString();

    ASSERT_EQ(standingDocuments().size(), 1) << site.output.toStdString();
    EXPECT_EQ(standingDocuments().first().key, issued.key);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM VENDA WHERE IDSITUVENDA = 'C'")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM INUTILIZANFCE")), 0);
    EXPECT_FALSE(cardStates().contains(QStringLiteral("PENDENTE"))) << cardStates().join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(QFile::exists(sitePath("VendasMantidas/NFCe-1/cdsVenda.cds")));
    const QStringList told = messages();
    ASSERT_EQ(told.size(), 1) << site.output.toStdString();
    EXPECT_TRUE(told.first().contains(QString::fromLatin1(GetParam().document))) << told.first().toStdString();
    EXPECT_TRUE(told.first().contains(QStringLiteral("mantida"))) << told.first().toStdString();
}

// The NFC-e the authority would not cancel is asked again at each start; a sale is made while
// the authority still refuses, and the start after that finds it answering: the NFC-e is
// cancelled there and its sale recorded cancelled with it, once, and the card charge
// confirmed while it stood is reversed; the sale made meanwhile stands.
TEST_P(DocumentCancellationRefused, AnNfceKeptIsCancelledAtALaterStartWhenTheAuthorityAnswers)
{
    if (QByteArray(GetParam().refusal) == "PRAZO")
        GTEST_SKIP() << "a window that passed does not come back";
    ASSERT_NO_FATAL_FAILURE(killAtTheDocument());
    const LedgerDocument issued = standingDocuments().first();
    refuseCancellations();
    ASSERT_TRUE(site.restart()) << site.output.toStdString();
    const QString sale = site.scriptOf(QStringLiteral("outra.txt"),
                                       "wait-form\nexpect lblMensagemCaixa CAIXA LIVRE\ntype 01002\nkey Enter\n"
                                       "expect lblVrTotal 24,90\nanswer keypad 24,90\nclick spbReceb\nwait 1000\n"
                                       "expect lblMensagemCaixa CAIXA LIVRE\n");
    QString output;
    ASSERT_TRUE(runHost({"--site", site.path, "--script", sale}, site.work.path(), output)) << output.toStdString();
    ASSERT_EQ(standingDocuments().size(), 2) << output.toStdString();
    ASSERT_TRUE(QFile::remove(sitePath("Dados/Autoridade.txt")));

    ASSERT_TRUE(site.restart()) << site.output.toStdString();

    const QList<LedgerDocument> standing = standingDocuments();
    ASSERT_EQ(standing.size(), 1) << site.output.toStdString();
    EXPECT_NE(standing.first().key, issued.key);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM VENDA WHERE IDSITUVENDA = 'O' AND NRACESSONFCE = '%1'")
                        .arg(standing.first().key)),
              1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM VENDA WHERE IDSITUVENDA = 'C' AND NRACESSONFCE = '%1'").arg(issued.key)), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM VENDA WHERE IDSITUVENDA = 'C'")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM INUTILIZANFCE")), 0);
    EXPECT_FALSE(cardStates().contains(QStringLiteral("PENDENTE"))) << cardStates().join(QLatin1Char(',')).toStdString();
    if (QByteArray(GetParam().payment).startsWith("CARTAO")) {
        EXPECT_TRUE(cardStates().contains(QStringLiteral("ESTORNADA"))) << cardStates().join(QLatin1Char(',')).toStdString();
    }
    EXPECT_FALSE(QDir(sitePath("VendasMantidas/NFCe-1")).exists());
    const QStringList told = messages();
    ASSERT_EQ(told.size(), 1) << site.output.toStdString();
    EXPECT_TRUE(told.first().contains(QStringLiteral("A NFC-e 1 foi cancelada na autoridade"))) << told.first().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    NfceAndSat, DocumentCancellationRefused,
    ::testing::Values(DocumentCrash{"NfceRefused", "nfce", "NFCE", "CARTAO 22,90", "NFC-e 1 ", "RECUSA"},
                      DocumentCrash{"NfceUnanswered", "nfce", "NFCE", "50,00", "NFC-e 1 ", "TEMPO"},
                      DocumentCrash{"NfceWindowPassed", "nfce", "NFCE", "CARTAO 22,90", "NFC-e 1 ", "PRAZO"}),
    [](const ::testing::TestParamInfo<DocumentCrash> &info) { return std::string(info.param.name); });

// The start that keeps the sale and its NFC-e aside is killed in the middle of moving its files:
// the sale is whole in one of the two places all the same, and the next start, the authority
// answering, cancels its NFC-e and records it cancelled, once, and leaves nothing of it behind.
class NfceKeptAsideStop : public DocumentCancellationRefused
{
};

TEST_P(NfceKeptAsideStop, TheNextStartCancelsItsNfceOnceAndLeavesNothingOfIt)
{
    ASSERT_NO_FATAL_FAILURE(killAtTheDocument());
    const LedgerDocument issued = standingDocuments().first();
    refuseCancellations();
    const QString file = QString::fromLatin1(GetParam().stopBefore);
    write("Dados/para-na-limpeza.txt", file.toUtf8());
    ASSERT_TRUE(site.killWhen(script("caixa-livre.txt"), QStringLiteral("parada antes de apagar ") + file))
        << site.output.toStdString();
    ASSERT_TRUE(QFile::remove(sitePath("Dados/para-na-limpeza.txt")));
    ASSERT_TRUE(QFile::remove(sitePath("Dados/Autoridade.txt")));

    ASSERT_TRUE(site.restart()) << site.output.toStdString();

    EXPECT_TRUE(standingDocuments().isEmpty()) << site.output.toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM VENDA WHERE IDSITUVENDA = 'C' AND NRACESSONFCE = '%1'").arg(issued.key)), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM VENDA")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM INUTILIZANFCE")), 0);
    EXPECT_FALSE(QDir(sitePath("VendasMantidas/NFCe-1")).exists());
    EXPECT_EQ(saleLeftovers(site.path), QStringList());
    const QStringList told = messages();
    ASSERT_FALSE(told.isEmpty()) << site.output.toStdString();
    EXPECT_TRUE(told.last().contains(QStringLiteral("A NFC-e 1 foi cancelada na autoridade"))) << told.last().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Nfce, NfceKeptAsideStop,
    ::testing::Values(DocumentCrash{"BeforeTheJournal", "nfce", "NFCE", "50,00", "NFC-e 1 ", "TEMPO", "cdsVenda.cds.jnl"},
                      DocumentCrash{"BeforeTheNote", "nfce", "NFCE", "50,00", "NFC-e 1 ", "TEMPO", "cdsVenda.cds.nota"},
                      DocumentCrash{"BeforeTheSaleFile", "nfce", "NFCE", "50,00", "NFC-e 1 ", "TEMPO", "cdsVenda.cds"}),
    [](const ::testing::TestParamInfo<DocumentCrash> &info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    NfceAndSat, DocumentCrashRecovery,
    ::testing::Values(DocumentCrash{"NfceCash", "nfce", "NFCE", "50,00", "NFC-e 1 "},
                      DocumentCrash{"NfceCard", "nfce", "NFCE", "CARTAO 22,90", "NFC-e 1 "}),
    [](const ::testing::TestParamInfo<DocumentCrash> &info) { return std::string(info.param.name); });

// A paid QR code on the SAT desk, the till killed once the SAT issued its CF-e, or as the SAT
// took the request, before it issued anything: the next start ends the stored sale as it ends
// every stored SAT sale, with its CF-e (the one the SAT issued, or one it issues now) recorded on
// it, so the cancellation by number finds it, its plate sent to the kitchen once, and says so.
struct QrCodeStop
{
    const char *name;
    const char *hold;    // what the stand-in SAT is told to hold at (segura-documento.txt)
    const char *killAt;  // what it says as it holds
};

void PrintTo(const QrCodeStop &c, std::ostream *out)
{
    *out << c.name;
}

class DocumentCrashRecoveryQrCode : public ::testing::TestWithParam<QrCodeStop>
{
};

TEST_P(DocumentCrashRecoveryQrCode, TheStoredSaleIsFinishedWithItsCfeAndItsPlateReachesTheKitchenOnce)
{
    Site site;
    ASSERT_TRUE(site.init("sat")) << site.output.toStdString();
    QDir(site.path).mkpath(QStringLiteral("Dados/Autoridade"));
    QFile hold(QDir(site.path).filePath(QStringLiteral("Dados/Autoridade/segura-documento.txt")));
    ASSERT_TRUE(hold.open(QIODevice::WriteOnly));
    hold.write(GetParam().hold);
    hold.close();
    const QString script = site.scriptOf(
        QStringLiteral("qrcode.txt"),
        "wait-form\nexpect lblMensagemCaixa CAIXA LIVRE\nclick spbLerQrCode\n"
        "type <fil$0001,nvr$7701,ncd$31,clie$000002,cons$000101,nsu$884411,prods$(cdp$01001,qt$1,vr$22.90,impprod$s,"
        "TXPRODCOMVEN$,obs$(),promo$()),rec$(cdtrec$002,idtrec$2,vrt$22.90)>\nkey Enter\n"
        "expect lblMensagemCaixa CAIXA LIVRE\n");
    ASSERT_TRUE(site.killWhen(script, QString::fromUtf8(GetParam().killAt))) << site.output.toStdString();
    ASSERT_TRUE(hold.remove());
    ASSERT_EQ(site.value("SELECT COUNT(*) FROM VENDA WHERE IDSITUVENDA = 'O' AND COALESCE(NRACESSONFCE, '') = ''").toInt(), 1);
    ASSERT_TRUE(kitchenTickets(site.path).isEmpty());

    ASSERT_TRUE(site.restart()) << site.output.toStdString();
    ASSERT_TRUE(site.restart()) << site.output.toStdString();

    EXPECT_EQ(site.value("SELECT NRNOTAFISCALCE FROM VENDA WHERE IDSITUVENDA = 'O'").toString(), QStringLiteral("000001"));
    EXPECT_EQ(site.value("SELECT LENGTH(NRACESSONFCE) FROM VENDA WHERE IDSITUVENDA = 'O'").toInt(), 44);
    EXPECT_EQ(kitchenTickets(site.path).size(), 1) << kitchenTickets(site.path).join(QLatin1Char('\n')).toStdString();

    // F7 finds the sale by its CF-e's number, and cancels both.
    const QString cancel = site.scriptOf(QStringLiteral("cancela.txt"),
                                         "wait-form\nexpect lblMensagemCaixa CAIXA LIVRE\nanswer keypad 1\nkey F7\n"
                                         "wait 1000\nexpect lblMensagemCaixa CAIXA LIVRE\n");
    QString output;
    ASSERT_TRUE(runHost({"--site", site.path, "--script", cancel}, site.work.path(), output)) << output.toStdString();
    EXPECT_EQ(site.value("SELECT IDSITUVENDA FROM VENDA").toString(), QStringLiteral("C")) << output.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Sat, DocumentCrashRecoveryQrCode,
    ::testing::Values(QrCodeStop{"StoppedOnceTheSatIssuedItsCfe", "SAT", "parada até que segura-documento.txt seja apagado"},
                      QrCodeStop{"StoppedBeforeTheSatIssuedItsCfe", "SAT PEDIDO", "nada emitido; parada até que"}),
    [](const ::testing::TestParamInfo<QrCodeStop> &info) { return std::string(info.param.name); });

// The SAT issues the CF-e, but its answer's document carries neither the CF-e number nor the
// SAT's serial (Dados/Autoridade.txt "SAT_RETORNO=SEM_NUMERO"): the till reads both from the
// CF-e's key, on the typed-code sale and on the QR-code sale. The sale stands with its CF-e, its
// number is the CF-e's, and F7 finds it by that number and cancels both.
struct UnreadCfeNumber
{
    const char *name;
    const char *steps; // sells one 01001 and ends with the till free
};

void PrintTo(const UnreadCfeNumber &road, std::ostream *out)
{
    *out << road.name;
}

class CfeNumberFromTheKey : public ::testing::TestWithParam<UnreadCfeNumber>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFile::exists(hostProgram())) << hostProgram().toStdString();
        ASSERT_TRUE(site.init("sat")) << site.output.toStdString();
    }
    Site site;
};

TEST_P(CfeNumberFromTheKey, TheSaleKeepsTheCfeNumberItsKeyCarriesAndF7FindsIt)
{
    QFile unread(QDir(site.path).filePath(QStringLiteral("Dados/Autoridade.txt")));
    ASSERT_TRUE(unread.open(QIODevice::WriteOnly));
    unread.write("SAT_RETORNO=SEM_NUMERO\n");
    unread.close();
    const QString sale = site.scriptOf(QStringLiteral("venda.txt"), GetParam().steps);
    QString output;
    ASSERT_TRUE(runHost({"--site", site.path, "--script", sale}, site.work.path(), output)) << output.toStdString();
    // The fault really was staged: the SAT's answer did not name the CF-e's number.
    ASSERT_TRUE(output.contains(QStringLiteral("SAT: CF-e 000001 respondido sem o número"))) << output.toStdString();

    EXPECT_EQ(site.value("SELECT COUNT(*) FROM VENDA").toInt(), 1) << output.toStdString();
    EXPECT_EQ(site.value("SELECT IDSITUVENDA FROM VENDA").toString(), QStringLiteral("O")) << output.toStdString();
    EXPECT_EQ(site.value("SELECT NRNOTAFISCALCE FROM VENDA").toString(), QStringLiteral("000001"));
    EXPECT_EQ(site.value("SELECT LENGTH(NRACESSONFCE) FROM VENDA").toInt(), 44);

    const QString cancel = site.scriptOf(QStringLiteral("cancela.txt"),
                                         "wait-form\nexpect lblMensagemCaixa CAIXA LIVRE\nanswer keypad 1\nkey F7\n"
                                         "wait 1000\nexpect lblMensagemCaixa CAIXA LIVRE\n");
    ASSERT_TRUE(runHost({"--site", site.path, "--script", cancel}, site.work.path(), output)) << output.toStdString();
    EXPECT_EQ(site.value("SELECT IDSITUVENDA FROM VENDA").toString(), QStringLiteral("C")) << output.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    TypedAndQrCode, CfeNumberFromTheKey,
    ::testing::Values(
        UnreadCfeNumber{"TypedCode", "wait-form\nexpect lblMensagemCaixa CAIXA LIVRE\ntype 01001\nkey Enter\n"
                                     "expect lblVrTotal 22,90\nanswer keypad 50,00\nclick spbReceb\nwait 3000\n"
                                     "expect lblMensagemCaixa CAIXA LIVRE\n"},
        UnreadCfeNumber{"QrCode", "wait-form\nexpect lblMensagemCaixa CAIXA LIVRE\nclick spbLerQrCode\n"
                                  "type <fil$0001,nvr$7701,ncd$31,clie$000002,cons$000101,nsu$884411,prods$(cdp$01001,"
                                  "qt$1,vr$22.90,impprod$s,TXPRODCOMVEN$,obs$(),promo$()),rec$(cdtrec$002,idtrec$2,"
                                  "vrt$22.90)>\nkey Enter\nexpect lblMensagemCaixa CAIXA LIVRE\n"}),
    [](const ::testing::TestParamInfo<UnreadCfeNumber> &info) { return std::string(info.param.name); });

} // namespace
