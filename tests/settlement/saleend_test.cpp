// The papers of a stored counter sale at every door the screen runs: the first Receber, Receber
// again under the key of a save whose answer was lost, and the start after the till stopped in
// the middle of the sale's end (before its receipt, before its tickets alone, between the
// kitchen's tickets and the bar's), then a second start. Each desk kind, with the tickets printed apart and riding
// on the receipt. Every paper the print service got is compared, figure by figure (its kind,
// its tickets, the sale's rows, its print parameter record), with the same sale ended by its
// first Receber with no stop: each paper printed once, none twice.
#include "settlefixture.h"

#include <settlement/saleend_p.h>

#include <outside/pkg_hrk00002.h>
#include <runtime/cdsfile.h>
#include <runtime/clientdataset.h>

#include <QFile>

namespace {

enum class Desk { FiscalPrinter, Nfce, Sat, NoDocument };
// The door that saves the sale: the first Receber, or Receber again after the save's answer was lost.
enum class Door { FirstReceber, ReceberAgain };

struct EndCase
{
    const char *name;
    Desk desk;
    bool ticketsApart;      // IDIMPPEDPROD "S": the tickets are printed apart from the receipt
    const char *stopBefore; // the paper the till stops before (EndPaper's step); null: no stop
    Door door = Door::FirstReceber;
    bool barToo = false; // the pudding's tickets go to the bar's printer, the plate's to the kitchen's
    // The stopped end's papers as the first version of the kept papers left them (the tickets one
    // paper of every printer's), for a till updated before its next start.
    bool keptByAnEarlierVersion = false;
};

void PrintTo(const EndCase &c, std::ostream *out)
{
    *out << c.name;
}

SatAnswer satAccepted()
{
    SatAnswer answer;
    answer.accepted = true;
    answer.answer = NameValueList({"EEEEE=06000", "chaveConsulta=CFe35240312345678000195590009000000011234567890",
                                   "timeStamp=20240305143015", "valorTotalCFe=48.90", "CPFCNPJValue=",
                                   "assinaturaQRCODE=abc=",
                                   "arqxmlnfce=<CFe><infCFe><ide><nserieSAT>900000001</nserieSAT><nCFe>000012</nCFe>"
                                   "</ide></infCFe></CFe>"});
    return answer;
}

// A packet's rows, each as its fields' values (every field when `fields` is empty).
QString rowsOf(const Variant &packet, const QStringList &fields = {})
{
    if (!packet.isPacket())
        return QStringLiteral("(nenhum)");
    const DataPacket &rows = packet.packet();
    QStringList names = fields;
    if (names.isEmpty()) {
        for (const FieldDef &field : rows.fields)
            names << field.name;
    }
    QStringList text;
    for (int row = 0; row < rows.rows.size(); ++row) {
        QStringList values;
        for (const QString &name : names)
            values << name + QLatin1Char('=') + rows.value(row, name).toString();
        text << values.join(QLatin1Char(' '));
    }
    return text.join(QStringLiteral(" | "));
}

class StoredSaleEndTest : public SettleTest, public ::testing::WithParamInterface<EndCase>
{
protected:
    // The papers kept in `folder` written again as the first version kept them: a packet file for
    // the list, for each paper's record and for the tickets, the sale and its taxes; the tickets'
    // papers one paper ("VIAS"), marked done when they all were.
    static void keepAsAnEarlierVersionDid(const QDir &folder)
    {
        const std::optional<KeptPapers> kept = KeptPapers::load(folder);
        ASSERT_TRUE(kept.has_value());
        DataPacket list;
        list.fields = {{"ETAPA", FieldType::String, 10}, {"TIPO", FieldType::String, 20}, {"VIAS", FieldType::String, 1},
                       {"VENDA", FieldType::String, 1},  {"CARTAO", FieldType::String, 1},
                       {"VENDEPRODAUX1", FieldType::String, 2000}};
        const auto flag = [](bool on) { return Variant(on ? "S" : "N"); };
        bool ticketsDone = true;
        bool ticketsListed = false;
        for (const EndPaper &paper : kept->papers) {
            const bool tickets = paper.step.startsWith(QLatin1String("VIAS-"));
            const QString step = tickets ? QStringLiteral("VIAS") : paper.step;
            if (tickets) {
                ticketsDone = ticketsDone && QFile::remove(folder.filePath(paper.step + ".feito"));
                if (ticketsListed)
                    continue;
                ticketsListed = true;
            }
            list.rows.append({Variant(step), Variant(paper.kind), flag(paper.withTickets), flag(paper.withSale),
                              flag(paper.card), Variant(kept->stVendeProdAux1)});
            ASSERT_TRUE(CdsFile::save(folder.filePath(QStringLiteral("Papel-%1-Registro.cds").arg(step)), paper.parameters));
        }
        if (ticketsListed && ticketsDone) {
            QFile mark(folder.filePath("VIAS.feito"));
            ASSERT_TRUE(mark.open(QIODevice::WriteOnly));
        }
        for (const auto &[name, packet] : {std::pair{"Papel-Vias.cds", kept->tickets}, std::pair{"Papel-Venda.cds", kept->sale},
                                            std::pair{"Papel-Impostos.cds", kept->taxes}}) {
            if (packet.isPacket()) {
                ASSERT_TRUE(CdsFile::save(folder.filePath(QString::fromLatin1(name)), packet.packet()));
            }
        }
        ASSERT_TRUE(CdsFile::save(folder.filePath("Papeis.cds"), list));
        ASSERT_TRUE(QFile::remove(folder.filePath("Papeis.dat")));
    }

    void SetUp() override
    {
        SettleTest::SetUp();
        if (HasFatalFailure())
            return;
        const EndCase &c = GetParam();
        SaleState &s = state();
        switch (c.desk) {
        case Desk::FiscalPrinter:
            useFiscalPrinter();
            break;
        case Desk::Nfce:
            s.editParams().boSISTEMAQUBNFCE = true;
            s.startup.stInicializaAux1 = "VENDA_NFCe";
            break;
        case Desk::Sat:
            s.editParams().boSISTEMAQUBSAT = true;
            s.startup.stInicializaAux1 = "EXTRATO_SAT";
            host->setDefault(&Pkg_Hrk00002::SATOnline, satAccepted());
            break;
        case Desk::NoDocument:
            break;
        }
        s.editParams().stIDIMPPEDPROD = c.ticketsApart ? "S" : "N";
        host->setDefault(&Pkg_Hrk00002::DisparaImpressaoNaoFiscal, HostResult::done());
        for (const char *product : {"000101", "000303"}) {
            ClientDataSet &stores = data().cdsPortaProd;
            if (!stores.Active())
                stores.CreateDataSet();
            stores.Append();
            stores.FieldByName("CDLOJA").SetAsString("01");
            stores.FieldByName("CDPRODUTO").SetAsString(product);
            stores.FieldByName("CDARVPROD").SetAsString(QStringLiteral("ARV") + product);
            stores.FieldByName("CDPORIMPPROD").SetAsString(c.barToo && QLatin1String(product) == QLatin1String("000303")
                                                               ? "BAR"
                                                               : "COZINHA");
            stores.Post();
        }
        atTheStore();
    }

    void TearDown() override
    {
        StoredSaleEnd::setStopPoint({});
        SettleTest::TearDown();
    }

    // The lines' store, which chooses their tickets' printers.
    void atTheStore()
    {
        ClientDataSet &items = data().cdsItems;
        for (items.First(); !items.Eof(); items.Next()) {
            items.Edit();
            items.FieldByName("CDLOJA").SetAsString("01");
            items.FieldByName("CDLOJAIT").SetAsString("01");
            items.FieldByName("STOBSPEDIDO").SetAsString("sem cebola");
            items.Post();
        }
    }

    // The same sale on the screen again, after the last one ended.
    void theSameSaleAgain()
    {
        addItem("001", "000101", "PRATO FEITO", "1", 25.90);
        addItem("002", "000202", "SUCO DE LARANJA", "2", 7.50);
        addItem("003", "000303", "PUDIM", "1", 8.00);
        atTheStore();
        state().totals.doTotalVenda = 48.90;
    }

    // Each paper the print service got: its kind, the tickets, the sale's rows, its record.
    QStringList papers() const
    {
        QStringList printed;
        for (const NonFiscalPrintRequest &r : host->requests(&Pkg_Hrk00002::DisparaImpressaoNaoFiscal))
            printed << QStringLiteral("%1\n vias: %2\n venda: %3\n registro: %4")
                           .arg(r.kind,
                                rowsOf(r.tickets, {"NMPRODUTO", "QTPRODCOMVEN", "DSOBSERVACAO", "CDPORIMPPROD", "SENHACUPOM"}),
                                rowsOf(r.sale, {"NMPRODUTO", "QTPRODCOMVEN", "VRPRECCOMVEN"}), rowsOf(Variant(r.parameters)));
        return printed;
    }
};

TEST_P(StoredSaleEndTest, EachPaperIsPrintedOnceAsTheSameSalesFirstReceberPrintsIt)
{
    const EndCase &c = GetParam();
    settle();
    ASSERT_TRUE(sold()) << shown().toStdString();
    const QStringList firstReceber = papers();
    ASSERT_FALSE(firstReceber.isEmpty());

    host->clear();
    theSameSaleAgain();
    if (c.door == Door::ReceberAgain) {
        ClosingAnswer unanswered = failedSave("o servidor não respondeu", FailureKind::OutcomeUnknown);
        unanswered.unsettledSaleKey = "0000000042";
        host->script(&Pkg_Hrk00002::SetConcluiFechamento, unanswered);
        settle();
        ASSERT_EQ(roadEnd().kind, RoadEnd::Kind::Unsettled) << shown().toStdString();
        // The fault really happened: the sale awaits its outcome, nothing printed.
        ASSERT_TRUE(papers().isEmpty()) << papers().join('\n').toStdString();
    }
    if (c.stopBefore)
        StoredSaleEnd::setStopPoint([&c](const QString &step) { return step == QLatin1String(c.stopBefore); });
    settle();
    StoredSaleEnd::setStopPoint({});
    ASSERT_TRUE(sold()) << shown().toStdString();
    // The fault really happened: the stop left papers of the sale for the start.
    if (c.stopBefore) {
        ASSERT_LT(papers().size(), firstReceber.size()) << papers().join('\n').toStdString();
    }
    if (c.keptByAnEarlierVersion) {
        ASSERT_NO_FATAL_FAILURE(keepAsAnEarlierVersionDid(StoredSaleEnd(context()).folderOf("0000000042")));
    }

    EXPECT_EQ(settlement().finishHandedOverSales(), c.stopBefore != nullptr);
    EXPECT_FALSE(settlement().finishHandedOverSales());

    EXPECT_EQ(papers().join("\n\n").toStdString(), firstReceber.join("\n\n").toStdString());
}

// A card sale stopped before its receipt: the start prints the receipt, but the card receipt is
// the card program's text of the charge, gone with the till that stopped; the cashier is told to
// have it reprinted there, naming the sale.
class StoredCardSaleEndTest : public StoredSaleEndTest
{
};

TEST_P(StoredCardSaleEndTest, TheStartTellsTheCashierTheCardReceiptDidNotPrint)
{
    state().editParams().stIDUTILTEF = "T";
    payment.stCompraCredAux2 = "000123";
    host->setDefault(&Pkg_Hrk00001::ImprimeCupomTef, HostResult::done());
    StoredSaleEnd::setStopPoint([](const QString &step) { return step == QLatin1String(EndPaper::Receipt); });
    settle();
    StoredSaleEnd::setStopPoint({});
    ASSERT_TRUE(sold()) << shown().toStdString();
    ASSERT_EQ(host->count(&Pkg_Hrk00001::ImprimeCupomTef), 0);

    ASSERT_TRUE(settlement().finishHandedOverSales());

    EXPECT_EQ(host->count(&Pkg_Hrk00001::ImprimeCupomTef), 0);
    EXPECT_TRUE(shown().contains(QStringLiteral("comprovante do cartão da venda 0000000042 não foi impresso")))
        << shown().toStdString();
}

// A refused paper is marked done once the cashier was told of it: the till stopping before that
// (here before the tickets that follow the refused receipt) leaves it to the start, which prints
// it as the sale's first Receber printed it.
class RefusedPaperStopTest : public StoredSaleEndTest
{
};

TEST_P(RefusedPaperStopTest, ARefusedReceiptTheCashierWasNotToldOfIsPrintedAtTheStart)
{
    settle();
    ASSERT_TRUE(sold()) << shown().toStdString();
    const QStringList firstReceber = papers();
    ASSERT_EQ(firstReceber.size(), 2);

    host->clear();
    messages->clear();
    theSameSaleAgain();
    host->script(&Pkg_Hrk00002::DisparaImpressaoNaoFiscal, HostResult{false, "impressora sem papel"});
    StoredSaleEnd::setStopPoint([](const QString &step) { return step == EndPaper::ticketsStep(1); });
    settle();
    StoredSaleEnd::setStopPoint({});
    ASSERT_TRUE(sold()) << shown().toStdString();
    // The fault really happened: the receipt was refused and the till stopped before telling it.
    ASSERT_EQ(papers().size(), 1);
    ASSERT_FALSE(shown().contains("impressora sem papel")) << shown().toStdString();

    ASSERT_TRUE(settlement().finishHandedOverSales());

    EXPECT_EQ(papers().mid(1).join("\n\n").toStdString(), firstReceber.join("\n\n").toStdString());
}

INSTANTIATE_TEST_SUITE_P(NoDocument, RefusedPaperStopTest,
                         ::testing::Values(EndCase{"TicketsApart", Desk::NoDocument, true, nullptr}),
                         [](const ::testing::TestParamInfo<EndCase> &info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Nfce, StoredCardSaleEndTest,
                         ::testing::Values(EndCase{"StartAfterAStopBeforeTheReceipt", Desk::Nfce, true, EndPaper::Receipt}),
                         [](const ::testing::TestParamInfo<EndCase> &info) { return std::string(info.param.name); });

constexpr const char *Receipt = EndPaper::Receipt;
constexpr const char *Tickets = "VIAS-1";
constexpr const char *BarTickets = "VIAS-2";

INSTANTIATE_TEST_SUITE_P(
    DoorByDesk, StoredSaleEndTest,
    ::testing::Values(EndCase{"FiscalPrinter_FirstReceber", Desk::FiscalPrinter, true, nullptr},
                      EndCase{"FiscalPrinter_StartAfterAStopBeforeTheTickets", Desk::FiscalPrinter, true, Tickets},
                      EndCase{"Nfce_TicketsApart_FirstReceber", Desk::Nfce, true, nullptr},
                      EndCase{"Nfce_TicketsApart_StartAfterAStopBeforeTheReceipt", Desk::Nfce, true, Receipt},
                      EndCase{"Nfce_TicketsApart_StartAfterAStopBeforeTheTickets", Desk::Nfce, true, Tickets},
                      EndCase{"Nfce_TicketsOnTheReceipt_FirstReceber", Desk::Nfce, false, nullptr},
                      EndCase{"Nfce_TicketsOnTheReceipt_StartAfterAStopBeforeTheReceipt", Desk::Nfce, false, Receipt},
                      EndCase{"Sat_TicketsApart_StartAfterAStopBeforeTheReceipt", Desk::Sat, true, Receipt},
                      EndCase{"Sat_TicketsApart_StartAfterAStopBeforeTheTickets", Desk::Sat, true, Tickets},
                      EndCase{"Sat_TicketsOnTheReceipt_StartAfterAStopBeforeTheReceipt", Desk::Sat, false, Receipt},
                      EndCase{"NoDocument_TicketsApart_StartAfterAStopBeforeTheReceipt", Desk::NoDocument, true, Receipt},
                      EndCase{"NoDocument_TicketsApart_StartAfterAStopBeforeTheTickets", Desk::NoDocument, true, Tickets},
                      EndCase{"NoDocument_TicketsOnTheReceipt_FirstReceber", Desk::NoDocument, false, nullptr},
                      EndCase{"NoDocument_TicketsOnTheReceipt_StartAfterAStopBeforeTheReceipt", Desk::NoDocument, false,
                              Receipt},
                      EndCase{"FiscalPrinter_ReceberAgain", Desk::FiscalPrinter, true, nullptr, Door::ReceberAgain},
                      EndCase{"Nfce_TicketsApart_ReceberAgain", Desk::Nfce, true, nullptr, Door::ReceberAgain},
                      EndCase{"Sat_TicketsOnTheReceipt_ReceberAgain", Desk::Sat, false, nullptr, Door::ReceberAgain},
                      EndCase{"NoDocument_TicketsApart_ReceberAgainThenAStopBeforeTheTickets", Desk::NoDocument, true,
                              Tickets, Door::ReceberAgain},
                      EndCase{"Nfce_TicketsApart_StartAfterAStopBetweenTheKitchensAndTheBarsTickets", Desk::Nfce, true,
                              BarTickets, Door::FirstReceber, true},
                      EndCase{"NoDocument_TicketsOnTheReceipt_StartAfterAStopBetweenTheKitchensAndTheBarsTickets",
                              Desk::NoDocument, false, BarTickets, Door::FirstReceber, true},
                      EndCase{"FiscalPrinter_StartAfterAStopBetweenTheKitchensAndTheBarsTickets", Desk::FiscalPrinter, true,
                              BarTickets, Door::FirstReceber, true},
                      EndCase{"Nfce_TicketsApart_StartOfAnUpdatedTillAfterAStopBeforeTheReceipt", Desk::Nfce, true, Receipt,
                              Door::FirstReceber, false, true},
                      EndCase{"NoDocument_TicketsApart_StartOfAnUpdatedTillAfterAStopBeforeTheTickets", Desk::NoDocument,
                              true, Tickets, Door::FirstReceber, false, true}),
    [](const ::testing::TestParamInfo<EndCase> &info) { return std::string(info.param.name); });

} // namespace
