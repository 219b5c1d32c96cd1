// A host killed (SIGKILL) in the middle of a counter sale, right after its third line is
// registered, on every kind of desk: the next start records the interrupted sale as cancelled,
// with every line, the till's client, opening and movement day, and tells the operator; the
// till is free for the next sale. Played twice in a row. Then the instants that matter: the
// printer holding an item the journal has not got yet, a till whose clock runs ahead, and a
// sale stored just before the till stopped.
#include "books.h"
#include "crashsite.h"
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

using namespace CrashSite;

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
            ASSERT_TRUE(editFile(QDir(site.path).filePath(QStringLiteral("Dados/Cadastros/ConfTipoRece.cds")), QString(),
                                 QString(), QStringLiteral("IDHABVENDAMAN"), QStringLiteral("S")));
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
    EXPECT_EQ(productionTickets(site.path, QStringLiteral("BAR")).join(QLatin1Char('\n')).toStdString(),
              productionTickets(receber.path, QStringLiteral("BAR")).join(QLatin1Char('\n')).toStdString());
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

} // namespace
