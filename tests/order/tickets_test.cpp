// Production tickets: the printers of each ticket, the four kinds of ticket, the prints of an
// order, and the print parameter record.
#include "orderfixture.h"

#include <order/orderentry.h>
#include <order/tickets.h>
#include <sale/saledatasets.h>
#include <sale/salestate.h>

#include <runtime/clientdataset.h>
#include <runtime/clock.h>

#include <support/golden.h>

#include <QTimer>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace {

using Row = QList<std::pair<const char *, Variant>>;

// Creates the dataset on first use, so a test needs only field definitions. Each SetValue is
// checked and names the field if it fails.
void append(ClientDataSet &dataset, const Row &row)
{
    if (!dataset.Active())
        dataset.CreateDataSet();
    dataset.Append();
    for (const auto &[field, value] : row)
        EXPECT_TRUE(dataset.FieldByName(QString::fromLatin1(field)).SetValue(value)) << field;
    dataset.Post();
}

// ---- printer choice -------------------------------------------------------------------------

struct PrinterCase
{
    const char *name;
    Row store;          // the store row of product "P1" at store "01"; empty: none
    Row room;           // the room row of "P1" in room "S1"; empty: none
    QString secondSequence; // the till's stNRSEQIMPRLOJA2
    // The expected ports and models of the main, second and pull printers.
    const char *port, *model, *port2, *model2, *pullPort, *pullModel;
    // The expected addresses, found in the backup rows by each printer's sequence.
    const char *address, *address2, *pullAddress;
};

// A store row with all three printers and sequences 11, 12 and 13, each of which has a backup row.
const Row fullStore{{"CDLOJA", "01"}, {"CDPRODUTO", "P1"}, {"CDPORIMPPROD", "cups:Cozinha"}, {"MODELOPROD", "07"},
                    {"CDPORIMPPROD2", "cups:Bar"}, {"MODELOPROD2", "08"}, {"PORTAPUXA", "cups:Expedicao"},
                    {"MODELOPUXA", "09"}, {"NRSEQIMPRPROD", "11"}, {"NRSEQIMPRPROD2", "12"},
                    {"NRSEQIMPRPUXA", "13"}};
// A store row naming no printer, so the lookup moves on to the room.
const Row emptyStore{{"CDLOJA", "01"}, {"CDPRODUTO", "P1"}};
// Room S1's printer for P1: sequence 21, model 05, port Salao.
const Row room{{"CDPRODUTO", "P1"}, {"CDAMBIENTE", "S1"}, {"NRSEQIMPRLOJA", "21"}, {"IDMODEIMPRES", "05"},
               {"CDPORTAIMPR", "cups:Salao"}};

class PrinterChoiceTest : public ::testing::TestWithParam<PrinterCase>
{
protected:
    // Named and shaped like the sale's own datasets; SetUp copies their field definitions from a
    // fresh SaleDatasets.
    ClientDataSet stores{QStringLiteral("cdsPortaProd")};
    ClientDataSet rooms{QStringLiteral("cdsProdAmbiente")};
    ClientDataSet backups{QStringLiteral("cdsImpBackup")};

    void SetUp() override
    {
        SaleDatasets defs;
        for (auto [target, source] : {std::pair{&stores, &defs.cdsPortaProd}, {&rooms, &defs.cdsProdAmbiente},
                                      {&backups, &defs.cdsImpBackup}}) {
            for (int i = 0; i < source->FieldDefs().Count(); ++i) {
                const FieldDef &def = source->FieldDefs().at(i).def;
                target->FieldDefs().Add(def.name, def.type, def.size);
            }
            target->CreateDataSet();
        }
        // Each sequence used by the cases has a backup address of "END" plus the sequence. 99 has
        // none, which NoStoreRowNoTicketAndNoBackupRowNoAddress relies on.
        for (const char *sequence : {"1", "2", "5", "11", "12", "13", "21"})
            append(backups, {{"NRSEQIMPRLOJA", sequence}, {"DSENDPORTA", QStringLiteral("END") + sequence}});
    }
};

// The till's printers: primary sequence 1 and pull sequence 5. The second sequence varies by case.
Tickets::TillPrinters till(const QString &secondSequence)
{
    Tickets::TillPrinters t;
    t.primaryPort = "cups:Caixa1";
    t.primaryModel = "01";
    t.secondaryPort = "cups:Caixa5";
    t.secondaryModel = "05";
    t.pullPort = "cups:Caixa2";
    t.pullModel = "02";
    t.primarySequence = "1";
    t.secondarySequence = secondSequence;
    t.pullSequence = "5";
    return t;
}

TEST_P(PrinterChoiceTest, FallsBackFromStoreToRoomToTill)
{
    const PrinterCase &c = GetParam();
    if (!c.store.isEmpty())
        append(stores, c.store);
    if (!c.room.isEmpty())
        append(rooms, c.room);
    // The room "s1" and, below, the product "p1" are lowercase while the rows say "S1" and "P1",
    // and the lookup still finds them.
    Tickets::PrinterLookup lookup(stores, rooms, backups, till(c.secondSequence), "s1");
    const auto choice = lookup.choose("01", "p1");
    ASSERT_TRUE(choice.has_value());
    EXPECT_EQ(choice->CDPORIMPPROD, c.port);
    EXPECT_EQ(choice->IDMODEIMPRES, c.model);
    EXPECT_EQ(choice->CDPORIMPPROD2, c.port2);
    EXPECT_EQ(choice->IDMODEIMPRES2, c.model2);
    EXPECT_EQ(choice->PORTAPUXA, c.pullPort);
    EXPECT_EQ(choice->MODELOPUXA, c.pullModel);
    EXPECT_EQ(choice->DSENDPORTA, c.address);
    EXPECT_EQ(choice->DSENDPORTA2, c.address2);
    EXPECT_EQ(choice->DSENDPORTAPUXA, c.pullAddress);
}

// StoreRowWins takes every value from the store row. With an empty store row, the room supplies
// the main printer and address END21, the till the second printer, and the pull address comes from
// till sequence 5. Without a room row, the till's primary printer is used. When the till's second
// sequence is set, the till's pull printer replaces the store's, and END2 becomes the second
// address.
INSTANTIATE_TEST_SUITE_P(
    Tickets, PrinterChoiceTest,
    ::testing::Values(
        PrinterCase{"StoreRowWins", fullStore, room, "", "cups:Cozinha", "07", "cups:Bar", "08", "cups:Expedicao",
                    "09", "END11", "END12", "END13"},
        PrinterCase{"RoomRowForAnEmptyStoreRow", emptyStore, room, "", "cups:Salao", "05", "cups:Caixa5", "05", "",
                    "", "END21", "", "END5"},
        PrinterCase{"TillDefaultsWithoutRoomRow", emptyStore, {}, "", "cups:Caixa1", "01", "cups:Caixa5", "05", "", "",
                    "END1", "", "END5"},
        PrinterCase{"TillSecondSequenceTakesEveryPullPrinter", fullStore, {}, "2", "cups:Cozinha", "07", "cups:Bar",
                    "08", "cups:Caixa2", "02", "END11", "END12", "END13"},
        PrinterCase{"TillSequencesGiveTheAddresses", emptyStore, {}, "2", "cups:Caixa1", "01", "cups:Caixa5", "05",
                    "cups:Caixa2", "02", "END1", "END2", "END5"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(PrinterChoiceTest, NoStoreRowNoTicketAndNoBackupRowNoAddress)
{
    // Sequence 99 has no backup row, so the address stays empty. Another store or another product
    // finds no row, and so no printer choice at all.
    append(stores, {{"CDLOJA", "01"}, {"CDPRODUTO", "P1"}, {"NRSEQIMPRPROD", "99"}});
    Tickets::PrinterLookup lookup(stores, rooms, backups, till(""), "");
    EXPECT_FALSE(lookup.choose("02", "P1").has_value());
    EXPECT_FALSE(lookup.choose("01", "P2").has_value());
    EXPECT_EQ(lookup.choose("01", "P1")->DSENDPORTA, "");
}

// ---- the tickets of an order ----------------------------------------------------------------

class TicketsTest : public OrderTest
{
protected:
    void SetUp() override
    {
        OrderTest::SetUp();
        SaleState &s = state();
        // Tab, table, seller, shown tab and order password, which the tickets and print records
        // copy.
        s.host.stNRCOMANDA = "0000000123";
        s.host.stNRMESA = "0012";
        s.host.stCDVENDEDOR = "0007";
        s.host.stNrComandaExib = "123";
        s.settlement.stSenhaPedido = "042";
        // An empty promotion list and a product list with names, which the combined-group parent
        // ticket reads.
        data().cdsItPromoComb.CreateDataSet();
        ClientDataSet &products = data().cdsProdutos;
        products.FieldDefs().Add("CDPRODUTO", FieldType::String, 20);
        products.FieldDefs().Add("NMPRODUTO", FieldType::String, 50);
        products.FieldDefs().Add("CDARVPROD", FieldType::String, 20);
        products.CreateDataSet();
        // Records each pause with the number of host calls made before it, so a test can see where
        // a wait falls in the print road.
        Clock::setSleeper([this](int ms) { sleeps << QStringLiteral("%1 after %2").arg(ms).arg(host->calls().size()); });
    }
    void TearDown() override
    {
        // Removes the sleeper that captures this fixture, since the fixture ends here.
        Clock::setSleeper({});
        OrderTest::TearDown();
    }

    void store(const QString &product, const Row &more = {})
    {
        Row row{{"CDLOJA", "01"}, {"CDPRODUTO", product}, {"CDARVPROD", "ARV" + product},
                {"CDPORIMPPROD", "cups:Cozinha"}};
        // Extra fields are appended after the defaults. append sets fields in order, so a repeated
        // name keeps its later value.
        row += more;
        append(data().cdsPortaProd, row);
    }
    void line(const QString &seq, const QString &product, const QString &name, const Row &more = {})
    {
        Row row{{"NRSEQ", seq}, {"CDPRODUTO", product}, {"NMPRODUTO", name}, {"CDLOJA", "01"}, {"CDLOJAIT", "01"},
                {"QTPRODCOMVEN", "1"}, {"VRPRECCOMVEN", 10.0}, {"VRDESCCOMVEN", 0.5}, {"CDPRODPROMOCAO", product},
                {"IDPROMOCAO", "N"}, {"IDOBSERVACAO", "N"}, {"STOBSPEDIDO", "sem sal"}, {"NRLUGARMESA", "01"},
                {"DTINCLUSAO", Clock::now()}};
        for (const auto &[field, value] : more) {
            // The names are compared by content, because each const char * may point to a
            // different copy of the same literal.
            auto same = std::find_if(row.begin(), row.end(), [&](const auto &p) { return qstrcmp(p.first, field) == 0; });
            if (same != row.end())
                same->second = value;
            else
                row.append({field, value});
        }
        append(data().cdsItems, row);
    }
    OrderEntry::TicketContext context() const
    {
        // Seller name, consumer name, room, sale number and two more values. Tickets show JOAO and
        // ANA, and the parameter record shows sale number 000123.
        return {"JOAO", "ANA", "S1", "000123", "A", "77"};
    }
    void build()
    {
        const auto ticketContext = context();
        // Fills cdsImprimePedido without sending anything to the host.
        Tickets::TicketBuilder(form().context(), ticketContext).build();
    }
    void print()
    {
        // The full print road, which sends its requests to the host.
        order().ImprimeProducao(context());
    }
    // Tickets in the order they were written (numbered down from 999).
    QStringList tickets(const char *field) const
    {
        QList<std::pair<int, QString>> rows;
        // data() is not const, hence the cast; only a copy of the packet is read.
        const DataPacket packet = const_cast<TicketsTest *>(this)->data().cdsImprimePedido.Data();
        for (int r = 0; r < packet.rows.size(); ++r)
            rows.append({packet.value(r, "NRSEQITEM").toInt(), packet.value(r, field).toString()});
        // Sorted by descending number, so the first ticket written, 999, comes first.
        std::sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
        QStringList values;
        for (const auto &row : rows)
            values << row.second;
        return values;
    }
    QStringList kinds() const
    {
        QStringList found;
        for (const NonFiscalPrintRequest &r : host->requests(&Pkg_Hrk00002::DisparaImpressaoNaoFiscal))
            found << r.kind;
        return found;
    }
    QStringList sleeps;
};

// P2 has no store row, so it gets no ticket, and the numbers stay consecutive at 999 and 998.
TEST_F(TicketsTest, PlainLinesGiveLineTicketsNumberedWithoutGaps)
{
    store("P1");
    store("P3");
    line("001", "P1", "Prato feito");
    line("002", "P2", "Sem impressora");
    // A quantity of -2 prints as 2 in QTPRODCOMVEN and keeps its sign in QTPRODCOMBO.
    line("003", "P3", "Suco", {{"QTPRODCOMVEN", "-2"}});
    build();
    EXPECT_EQ(tickets("NMPRODUTO"), QStringList({"Prato feito", "Suco"}));
    EXPECT_EQ(tickets("NRSEQITEM"), QStringList({"999", "998"}));
    EXPECT_EQ(tickets("QTPRODCOMVEN"), QStringList({"1", "2"}));
    EXPECT_EQ(tickets("QTPRODCOMBO"), QStringList({"1", "-2"}));
    EXPECT_EQ(tickets("DSOBSERVACAO"), QStringList({"sem sal", "sem sal"}));
    EXPECT_EQ(tickets("VRDESCCOMVEN"), QStringList({"0,5", "0,5"}));
    EXPECT_EQ(tickets("NMVENDEDOR"), QStringList({"JOAO", "JOAO"}));
    EXPECT_EQ(tickets("NMCONSVEND"), QStringList({"ANA", "ANA"}));
    EXPECT_EQ(tickets("IDCOMANDA"), QStringList({"2", "2"}));
    EXPECT_EQ(tickets("SENHACUPOM"), QStringList({"042", "042"}));
    // The seller code "0007" is padded to twelve digits.
    EXPECT_EQ(tickets("CDOPERADOR"), QStringList({"000000000007", "000000000007"}));
}

TEST_F(TicketsTest, ChildLinesGetTicketsOnlyAsObservationItems)
{
    store("P1");
    store("OBS");
    line("001", "P1", "Prato");
    // A child line gets a ticket only when it is an observation item, and that ticket carries its
    // parent's number. The plain component "003" gets none.
    line("002", "OBS", "Bem passado", {{"NRSEQPRODPAI", "001"}, {"IDOBSERVACAO", "S"}});
    line("003", "P1", "Componente", {{"NRSEQPRODPAI", "001"}});
    build();
    EXPECT_EQ(tickets("NMPRODUTO"), QStringList({"Prato", "Bem passado"}));
    EXPECT_EQ(tickets("NRSEQPRODPAI"), QStringList({"", "001"}));
}

TEST_F(TicketsTest, CombinedGroupGivesOneParentTicket)
{
    store("PAI");
    store("A");
    store("B");
    append(data().cdsProdutos, {{"CDPRODUTO", "PAI"}, {"NMPRODUTO", "Combinado da casa"}});
    // Two halves of combined group "001", each with quantity 0,5 and promotion code PAI.
    line("001", "A", "Metade A", {{"CDPRODPROMOCAO", "PAI"}, {"NRSEQPRODCOM", "001"}, {"QTPRODCOMVEN", "0,5"}});
    line("002", "B", "Metade B", {{"CDPRODPROMOCAO", "PAI"}, {"NRSEQPRODCOM", "001"}, {"QTPRODCOMVEN", "0,5"}});
    build();
    // One parent ticket comes first, named from cdsProdutos. It has no NRSEQ, price or observation
    // and marks IDPROMOCAO "N"; the halves follow with their own values.
    EXPECT_EQ(tickets("NMPRODUTO"), QStringList({"Combinado da casa", "Metade A", "Metade B"}));
    EXPECT_EQ(tickets("CDPRODUTO"), QStringList({"PAI", "A", "B"}));
    EXPECT_EQ(tickets("IDPROMOCAO"), QStringList({"N", "", ""}));
    EXPECT_EQ(tickets("NRSEQ"), QStringList({"", "001", "002"}));
    EXPECT_EQ(tickets("NRSEQPRODCOM"), QStringList({"001", "001", "001"}));
    EXPECT_EQ(tickets("DSOBSERVACAO"), QStringList({"", "sem sal", "sem sal"}));
    EXPECT_EQ(tickets("VRPRECCOMVEN"), QStringList({"", "10", "10"}));
}

struct PromotionCase
{
    const char *name;
    const char *model;        // MODELOPROD of the promotion's store row
    const char *position;     // stIDPOSOBSPED
    QStringList products;     // tickets written
    QStringList observations; // their DSOBSERVACAO
};

class PromotionTest : public TicketsTest, public ::testing::WithParamInterface<PromotionCase>
{
};

TEST_P(PromotionTest, HeaderOnModel12AndComponentsInTheirOrder)
{
    const PromotionCase &c = GetParam();
    state().editParams().stIDPOSOBSPED = c.position;
    store("COMBO", {{"MODELOPROD", c.model}});
    store("X");
    store("Y");
    line("001", "COMBO", "Combo", {{"IDPROMOCAO", "S"}, {"STOBSPEDIDO", "viagem"}});
    // The components are listed out of order (2, 1, 3) and are printed by NRORDITEM. Z has no
    // store row and gets no ticket.
    for (const Row &component :
         {Row{{"NRORDITEM", 2}, {"CDPRODUTO", "Y"}, {"NMPRODUTO", "Refri"}, {"TXPRODCOMVENEST", "gelo"}},
          Row{{"NRORDITEM", 1}, {"CDPRODUTO", "X"}, {"NMPRODUTO", "Lanche"}, {"TXPRODCOMVENEST", ""}},
          Row{{"NRORDITEM", 3}, {"CDPRODUTO", "Z"}, {"NMPRODUTO", "Sem impressora"}}}) {
        Row row{{"NRSEQ", "001"}, {"CDPRODVENDA", "COMBO"}, {"QTPRODVEND", 1.0}};
        append(data().cdsItPromoComb, row + component);
    }
    // This row belongs to line "002", so it must not print with line "001".
    append(data().cdsItPromoComb, {{"NRSEQ", "002"}, {"CDPRODVENDA", "COMBO"}, {"CDPRODUTO", "X"}, {"NRORDITEM", 1}});
    build();
    EXPECT_EQ(tickets("NMPRODUTO"), c.products);
    EXPECT_EQ(tickets("DSOBSERVACAO"), c.observations);
    // The last two tickets are the components. Each carries the promotion line's observation and
    // name as its parent's.
    const int components = 2;
    EXPECT_EQ(tickets("DSOBSPRODPAI").mid(c.products.size() - components), QStringList({"viagem", "viagem"}));
    EXPECT_EQ(tickets("NOMEPRODPAI").mid(c.products.size() - components), QStringList({"Combo", "Combo"}));
    const ClientDataSet &list = data().cdsItPromoComb;
    // The build leaves the promotion list without index or filter, with all four rows.
    EXPECT_EQ(list.IndexName(), "");
    EXPECT_FALSE(list.Filtered());
    EXPECT_FALSE(list.HasFilter());
    EXPECT_EQ(list.RecordCount(), 4);
}

// A header ticket for the promotion appears only with model 12. Its observation "viagem" is
// printed with position "A" or "D" and left out with "N"; the component's own "gelo" always
// prints.
INSTANTIATE_TEST_SUITE_P(
    Tickets, PromotionTest,
    ::testing::Values(
        PromotionCase{"ObservationAhead", "12", "A", {"Combo", "Lanche", "Refri"}, {"viagem", "", "gelo"}},
        PromotionCase{"ObservationWhenOneLine", "12", "D", {"Combo", "Lanche", "Refri"}, {"viagem", "", "gelo"}},
        PromotionCase{"NoObservationOtherwise", "12", "N", {"Combo", "Lanche", "Refri"}, {"", "", "gelo"}},
        PromotionCase{"NoHeaderWithoutModel12", "07", "A", {"Lanche", "Refri"}, {"", "gelo"}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(TicketsTest, PromotionHeaderCarriesOnlyModel12AndNoPullPrinter)
{
    // Model 12 with a second model and a pull printer set, so the header can be seen to drop both.
    store("COMBO", {{"MODELOPROD", "12"}, {"MODELOPROD2", "08"}, {"PORTAPUXA", "cups:Puxa"}, {"MODELOPUXA", "03"}});
    line("001", "COMBO", "Combo", {{"IDPROMOCAO", "S"}});
    build();
    EXPECT_EQ(tickets("IDMODEIMPRES"), QStringList({"12"}));
    EXPECT_EQ(tickets("IDMODEIMPRES2"), QStringList({""}));
    EXPECT_EQ(tickets("PORTAPUXA"), QStringList({""}));
}

// ---- the prints of an order -----------------------------------------------------------------

TEST_F(TicketsTest, CounterPrintsReceiptWithTicketsThenTheTicketsAlone)
{
    state().editParams().stIDIMPPEDPROD = "S";
    state().startup.stInicializaAux1 = "CUPOM_PEDIDO";
    data().cdsVenda.CreateDataSet();
    data().cdsImpImposto.CreateDataSet();
    // Payment rows: TOTALPAGO 42,5 = 30 ("E") + 12,5 ("T"). The "S" row of 99 is left out.
    append(data().cdsMovCaixa, {{"VRMOVIVEND", 30.0}, {"IDTIPOMOVIVE", "E"}});
    append(data().cdsMovCaixa, {{"VRMOVIVEND", 12.5}, {"IDTIPOMOVIVE", "T"}});
    append(data().cdsMovCaixa, {{"VRMOVIVEND", 99.0}, {"IDTIPOMOVIVE", "S"}});
    store("P1");
    line("001", "P1", "Prato");
    print();
    // The receipt of kind CUPOM_PEDIDO goes first, then the tickets alone as PEDIDO.
    EXPECT_EQ(kinds(), QStringList({"CUPOM_PEDIDO", "PEDIDO"}));
    const auto requests = host->requests(&Pkg_Hrk00002::DisparaImpressaoNaoFiscal);
    // The receipt is a paper of its own: its printer refusing is told apart from the tickets'.
    EXPECT_FALSE(requests.at(0).tickets.isPacket());
    EXPECT_TRUE(requests.at(0).sale.isPacket());
    EXPECT_TRUE(requests.at(1).tickets.isPacket());
    EXPECT_FALSE(requests.at(1).sale.isPacket());
    EXPECT_EQ(requests.at(1).parameters.value(0, "TOTALPAGO").toDouble(), 42.5);
    // The sale number comes from the ticket context.
    EXPECT_EQ(requests.at(1).parameters.value(0, "NRSEQVENDA").toString(), "000123");
    EXPECT_TRUE(sleeps.isEmpty()) << sleeps.join(", ").toStdString(); // no card receipt follows: no pause
    EXPECT_EQ(host->count(&Pkg_Hrk00001::FinalizaTransTef), 0);
}

TEST_F(TicketsTest, CardTransactionConfirmedBeforeTheReceiptAndItsReceiptAfter)
{
    // A card amount of 10,00 with TEF on, whose receipt goes to the third non-fiscal port.
    state().settlement.stCompraCredAux2 = "10,00";
    state().editParams().stIDUTILTEF = "T";
    state().editParams().stCDPORTIMPNF3 = "cups:Caixa3";
    append(data().cdsMovCaixa, {{"VRMOVIVEND", 10.0}, {"IDTIPOMOVIVE", "T"}});
    store("P1");
    line("001", "P1", "Prato");
    print();
    // The tickets that ride on the receipt's kind are a paper of their own, after the card's.
    EXPECT_EQ(host->routines(), QStringList({"FinalizaTransTef", "DisparaImpressaoNaoFiscal", "ImprimeCupomTef",
                                             "DisparaImpressaoNaoFiscal"}));
    // One pause of 1000 ms, after the confirmation and the receipt's request.
    EXPECT_EQ(sleeps, QStringList({"1000 after 2"}));
    EXPECT_TRUE(host->last(&Pkg_Hrk00001::FinalizaTransTef).confirm);
    const TefReceiptRequest card = host->last(&Pkg_Hrk00001::ImprimeCupomTef);
    EXPECT_EQ(card.port, "cups:Caixa3");
    // The card receipt is sent with the fiscal flag "N" and one payment row.
    EXPECT_EQ(card.fiscalFlag, "N");
    EXPECT_EQ(card.paymentRows, 1);
}

struct PrintCase
{
    const char *name;
    // The sale mode, whether P1 has a store row (and so a ticket), the fiscal-printer and NFC-e
    // settings, the receipt confirmation, the shown tab, the till's own-tickets parameter, and the
    // print kinds expected in order.
    const char *mode;
    bool withTicket;
    bool fiscalPrinter;
    bool nfce;
    const char *confirmed;
    const char *shownTab;
    const char *ownTickets; // stIDIMPPEDPROD
    QStringList kinds;
};

class PrintRoadTest : public TicketsTest, public ::testing::WithParamInterface<PrintCase>
{
};

TEST_P(PrintRoadTest, PrintsWhatTheModeAsks)
{
    const PrintCase &c = GetParam();
    state().host.stModoVenda = c.mode;
    state().editParams().boUTILIZAIMPFIS = c.fiscalPrinter;
    state().editParams().boSISTEMAQUBNFCE = c.nfce;
    state().startup.stInicializaAux1 = c.nfce ? "VENDA_NFCe" : "";
    state().settlement.stConfRecebimento = c.confirmed;
    state().host.stNrComandaExib = c.shownTab;
    state().editParams().stIDIMPPEDPROD = c.ownTickets;
    if (c.withTicket)
        store("P1");
    line("001", "P1", "Prato");
    print();
    EXPECT_EQ(kinds(), c.kinds);
}

// At the counter, a receipt is printed unless a fiscal printer is used or the electronic receipt
// is confirmed, and tickets follow whenever there are any. A table prints tickets only when the
// till prints its own. A tab shown as "ENC55" prints none.
INSTANTIATE_TEST_SUITE_P(
    Tickets, PrintRoadTest,
    ::testing::Values(
        PrintCase{"CounterReceiptWithoutTickets", "B", false, false, false, "", "", "S", {"CUPOM"}},
        PrintCase{"CounterElectronicReceipt", "B", false, false, true, "", "", "S", {"VENDA_NFCe"}},
        PrintCase{"CounterElectronicConfirmed", "B", false, false, true, "S", "", "S", {}},
        PrintCase{"CounterFiscalPrinterNoTickets", "B", false, true, false, "", "", "S", {}},
        PrintCase{"CounterFiscalPrinterTickets", "B", true, true, false, "", "", "S", {"PEDIDO"}},
        PrintCase{"CounterConfirmedTickets", "B", true, false, false, "S", "", "S", {"PEDIDO"}},
        PrintCase{"TableTickets", "M", true, false, false, "", "12", "S", {"PEDIDO"}},
        PrintCase{"TableTicketsNotOwn", "M", true, false, false, "", "12", "N", {}},
        PrintCase{"TableWithoutTickets", "M", false, false, false, "", "12", "S", {}},
        PrintCase{"TabTicketsForEnc", "C", true, false, false, "", "ENC55", "S", {}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(TicketsTest, AFailedReceiptStillLetsTheTicketsPrintAndNothingEscapes)
{
    state().editParams().stIDIMPPEDPROD = "S";
    store("P1");
    line("001", "P1", "Prato");
    int calls = 0;
    // The first print request, the receipt, throws; the second, the tickets, succeeds.
    host->handle(&Pkg_Hrk00002::DisparaImpressaoNaoFiscal, [&calls](const NonFiscalPrintRequest &) -> HostResult {
        if (++calls == 1)
            throw std::runtime_error("impressora desligada");
        return HostResult::done();
    });
    // print catches the receipt's failure, and the tickets are still requested.
    EXPECT_NO_THROW(print());
    // The receipt's kind is empty because stInicializaAux1 is not set in this test.
    EXPECT_EQ(kinds(), QStringList({"", "PEDIDO"}));
}

TEST_F(TicketsTest, FailoverTimerIsOffWhileTicketsPrint)
{
    QTimer *timer = form().findChild<QTimer *>("timImpressoraBackup");
    ASSERT_NE(timer, nullptr);
    // A running failover timer must be stopped while the tickets print.
    timer->start(30000);
    print();
    EXPECT_FALSE(timer->isActive());
    // The print road leaves an array in vaRetorno.
    EXPECT_TRUE(state().results.vaRetorno.isArray());
}

// ---- the print parameter record -------------------------------------------------------------

TEST_F(TicketsTest, ParameterRecordCopiesTheSaleAndTheTill)
{
    SaleState &s = state();
    s.consumer.stNrCracha = "CRACHA1";
    s.fiscal.stNomeNota = "COMPRADOR";
    s.totals.doVrTxServico = 1.234;
    s.editParams().stIDTIPOIMPNF1 = "07";
    s.editParams().stCDPORTIMPNF1 = "cups:Caixa1";
    s.editParams().stCDPORTIMPNF3 = "cups:Caixa3";
    s.editParams().stIDPOSOBSPED = "A";
    s.settlement.stRecebAux17 = "CHAVE";
    // 9000 characters, of which the record keeps 8000 in QRCODENFCe.
    s.settlement.stRecebAux18 = QString(9000, 'q');
    s.figures.doRecebAux2 = 55.5;
    s.host.stIDRETBALLOJA = "S";
    // The arguments are kind, non-fiscal number, sale result, sale number and total paid; each is
    // checked by name below.
    order().PreencheParamImpCupNF("PEDIDO", "NF1", "C", "SEQ9", 12.345);
    const DataPacket record = data().cdsParamImpCupNF.Data();
    ASSERT_EQ(record.rows.size(), 1);
    auto text = [&](const char *field) { return record.value(0, field).toString(); };
    // The record always has 60 fields, including those left empty below.
    EXPECT_EQ(record.fields.size(), 60);
    EXPECT_EQ(text("CDIDCONSUMID"), "CRACHA1");
    EXPECT_EQ(text("NMCONSUMIDOR"), "COMPRADOR");
    EXPECT_EQ(text("NRSEQVENDA"), "SEQ9");
    EXPECT_EQ(text("NRNAOFISCAL"), "NF1");
    EXPECT_EQ(text("VENDAREALIZADA"), "C");
    EXPECT_EQ(record.value(0, "TOTALPAGO").toDouble(), 12.345);
    EXPECT_EQ(record.value(0, "DOVALACR").toDouble(), 1.234);
    EXPECT_EQ(record.value(0, "BOIMPREDZEPSON").toBool(), false);
    EXPECT_EQ(text("stIdTipoImpNF1"), "07");
    EXPECT_EQ(text("stCdPortImpNF1"), "cups:Caixa1");
    EXPECT_EQ(text("stCdPortImpNF3"), "cups:Caixa3");
    EXPECT_EQ(text("STIMPPOSOBS"), "A");
    // TIPOVENDA is the sale mode, "B" unless a test changes it.
    EXPECT_EQ(text("TIPOVENDA"), "B");
    // The order password set in SetUp.
    EXPECT_EQ(text("SENHACUPOM"), "042");
    EXPECT_EQ(text("CHAVEACESSONFCe"), "CHAVE");
    EXPECT_EQ(text("QRCODENFCe").size(), 8000);
    EXPECT_EQ(record.value(0, "VRTOTCONSUMODIA").toDouble(), 55.5);
    EXPECT_EQ(text("IDRETBALLOJA"), "S");
    for (const char *field : {"DSCOMANDA", "CDPRODCOUVER", "CDPRODCONSUM", "NRMESA", "NMVENDEDOR", "CDCLIENTE",
                              "NRPESSOAS", "stNrSerieECF"})
        EXPECT_EQ(text(field), "") << field;
    for (const char *field : {"VRCOUVERT", "VRCONSUMACA", "VRTXSERVICO", "VRBASECONSUM"})
        EXPECT_EQ(record.value(0, field).toDouble(), 0.0) << field;
}

TEST_F(TicketsTest, ParameterRecordTakesTheConsumerFromThePaymentRowAndKeepsOneRow)
{
    append(data().cdsMovCaixa, {{"CDIDCONSUMID", "PAGADOR1"}, {"NMCONSUMIDOR", "QUEM PAGOU"}});
    // The payment row supplies the consumer when the state has none.
    order().PreencheParamImpCupNF("CUPOM", "1", "A", "1", 1);
    // A second call replaces the record's single row instead of adding one, so the later number
    // and result are kept.
    order().PreencheParamImpCupNF("CUPOM", "2", "D", "2", 2);
    const DataPacket record = data().cdsParamImpCupNF.Data();
    ASSERT_EQ(record.rows.size(), 1);
    EXPECT_EQ(record.value(0, "CDIDCONSUMID").toString(), "PAGADOR1");
    EXPECT_EQ(record.value(0, "NMCONSUMIDOR").toString(), "QUEM PAGOU");
    EXPECT_EQ(record.value(0, "NRNAOFISCAL").toString(), "2");
    EXPECT_EQ(record.value(0, "VENDAREALIZADA").toString(), "D");
}

// The service fee the lines add up to is the sale's charge only where the sale charges it: a
// sale to a badge's personal credit or payroll debit carries none, and prints none.
struct ChargeCase
{
    const char *name;
    bool personalCredit;
    bool debit;
    double printed;
};

// gtest calls this to print a case in failure messages, showing only its name.
void PrintTo(const ChargeCase &row, std::ostream *out)
{
    *out << row.name;
}

class PrintedServiceCharge : public TicketsTest, public ::testing::WithParamInterface<ChargeCase>
{
};

TEST_P(PrintedServiceCharge, IsTheSalesOwnChargeNoneOnABadgeBalanceSale)
{
    const ChargeCase &row = GetParam();
    // The sale's own charge is 2,06. It is printed only for a counter sale, and as 0 on a
    // personal-credit or payroll-debit sale.
    state().totals.doVrTxServico = 2.06;
    state().flags.boCreditoPessoal = row.personalCredit;
    state().flags.boVendaDebito = row.debit;
    order().PreencheParamImpCupNF("CUPOM", "1", "S", "1", 20.61);
    EXPECT_EQ(data().cdsParamImpCupNF.Data().value(0, "DOVALACR").toDouble(), row.printed);
}

const ChargeCase chargeCases[] = {
    {"CounterSale", false, false, 2.06},
    {"PersonalCreditSale", true, false, 0.0},
    {"PayrollDebitSale", false, true, 0.0},
};

INSTANTIATE_TEST_SUITE_P(Tickets, PrintedServiceCharge, ::testing::ValuesIn(chargeCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Every ticket in the order it was written (numbered down from 999), one "FIELD=value" line
// per field that holds a value, a blank line between tickets.
QString describeTickets(const DataPacket &packet)
{
    QList<int> order;
    for (int r = 0; r < packet.rows.size(); ++r)
        order.append(r);
    // Sorted by descending NRSEQITEM, so the golden file lists tickets in the order they were
    // written.
    std::sort(order.begin(), order.end(), [&packet](int a, int b) {
        return packet.value(a, "NRSEQITEM").toInt() > packet.value(b, "NRSEQITEM").toInt();
    });
    QString text;
    for (int r : order) {
        for (int f = 0; f < packet.fields.size(); ++f) {
            const QString value = packet.value(r, packet.fields.at(f).name).toString();
            // Empty values are skipped, so the golden file lists only fields that hold something.
            if (!value.isEmpty())
                text += packet.fields.at(f).name + QLatin1Char('=') + value + QLatin1Char('\n');
        }
        text += QLatin1Char('\n');
    }
    return text;
}

// The kitchen and bar tickets of a table order, compared whole with their golden file.
TEST_F(TicketsTest, TableOrderTicketsMatchTheirGoldenFile)
{
    state().host.stModoVenda = "M";
    store("P1", {{"MODELOPROD", "07"}});
    store("P2", {{"CDPORIMPPROD", "cups:Bar"}, {"MODELOPROD", "07"}});
    store("P3", {{"MODELOPROD", "07"}});
    // Fields shared by every line of the table order: no discount, seat 02.
    const Row table{{"VRDESCCOMVEN", 0.0}, {"NRLUGARMESA", "02"}};
    line("001", "P1", "Prato feito", table + Row{{"VRPRECCOMVEN", 25.9}});
    line("002", "P2", "Suco de laranja",
         table + Row{{"QTPRODCOMVEN", "2"}, {"VRPRECCOMVEN", 7.5}, {"STOBSPEDIDO", "sem gelo"}});
    line("003", "P3", "Pudim", table + Row{{"VRPRECCOMVEN", 8.0}, {"STOBSPEDIDO", ""}});

    build();

    // The whole text must equal the golden file, so any change in a ticket field shows as a diff.
    expectMatchesGolden("order_tickets_table_order", describeTickets(data().cdsImprimePedido.Data()));
}

} // namespace
