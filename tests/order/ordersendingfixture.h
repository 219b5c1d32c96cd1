// The order sending fixture: a table sale of branch 1 on the sale form, its base, and the
// helpers that add lines, parts and give-ups and read what the base holds.
#pragma once

#include <support/databasefixture.h>
#include <support/fakehost.h>
#include <support/fakemessages.h>

#include <order/orderentry.h>
#include <order/ordersending.h>
#include <sale/saledatasets.h>
#include <sale/salecontext.h>
#include <sale/saleshell.h>
#include <sale/salestate.h>
#include <sale/serverseams.h>
#include <screen/screenshell.h>
#include <screen/tfrmvendacons.h>
#include <server/schema.h>
#include <server/srv_orders.h>
#include <server/trdmvendacons.h>

#include <runtime/clientdataset.h>
#include <runtime/clock.h>
#include <runtime/datapacket.h>

#include <QAbstractButton>
#include <QTimer>
#include <QHash>

#include <memory>
#include <stdexcept>

using Srv_Kal51000::OrderRowPrice;

// Private to each test file that includes it.
namespace {

// A base out of reach is told in words, without asking for a restart: the next try reconnects.
const char *const connectionFailed = "O pedido não foi gravado: a conexão com o servidor de banco de dados falhou.\nNenhum "
                                     "item do pedido ficou gravado; a venda continua na tela para ser enviada de novo.";

// One item line as addLine writes it; only the sequence, product, surcharge and refill flag vary
// between lines, and a line built from two values gets no surcharge and refill flag "N".
struct Line
{
    QString NRSEQ;
    QString CDPRODUTO;
    double VRACRCOMVEN = 0;
    QString IDPRODREFIL = QStringLiteral("N");
};

// Builds a packet in which every field is declared as a string of width 50 and each cell is stored
// as text. SetData on the waiter and room datasets can therefore load rows without a typed schema,
// such as the single waiter row in arrangeSale.
DataPacket textPacket(const QStringList &fields, const QList<QStringList> &rows)
{
    DataPacket packet;
    for (const QString &field : fields)
        packet.fields.append({field, FieldType::String, 50, false});
    for (const QStringList &row : rows) {
        QList<Variant> values;
        for (const QString &value : row)
            values.append(value);
        packet.rows.append(values);
    }
    return packet;
}

// Branch 1, store 01, restaurant sale 500, tab 7 at table 0012 (room S2), waiter 0005 (JOAO),
// consumer C9 of client CLI (BEATRIZ), surcharge 1.5 already on the tab.
class OrderSendingTest : public DatabaseTest
{
protected:
    // The base rows are written before the form exists, and the form is built before arrangeSale
    // because state() and data() reach the sale through m_form. A skipped or fatally failed base
    // setup returns early, leaving the fakes unset.
    void SetUp() override
    {
        DatabaseTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // A fixed clock makes opening and inclusion times, and anything derived from now, the same
        // on every run.
        Clock::setNow([] { return QDateTime(QDate(2026, 4, 10), QTime(20, 15)); });
        host = std::make_unique<FakeHost>();
        messages = std::make_unique<FakeMessages>();
        host->setDefault(&Pkg_Hrk00002::LogControleAcess, HostResult::done());
        ServerSeams access = ServerSeams::current();
        access.lookupsTills.getCartaoCHART = [] { return Variant(false); };
        accessServer = std::make_unique<ScopedTable<ServerSeams>>(std::move(access));
        // Ticket printing is replaced by recording each ticket context, so tests read
        // ticketContexts instead of printed output.
        tickets = std::make_unique<ScopedTicketStep>([this](OrderEntry &, const OrderEntry::TicketContext &c) {
            ticketContexts.append(c);
        });
        // Each order row is priced from prices by product code; a product absent from prices costs
        // 10, the same price addLine writes on the line.
        Srv_Kal51000::setOrderRowPriceFunction([this](const Srv_Kal51000::OrderRowPriceRequest &r) {
            return prices.value(r.CDPRODUTO, OrderRowPrice::price(10));
        });
        arrangeBase();
        m_form = std::make_unique<TfrmVendaCons>();
        arrangeSale(QStringLiteral("M"));
    }

    // Teardown runs in reverse order: the form goes first, while the price function, ticket step,
    // seams and clock it may still use are in place.
    void TearDown() override
    {
        m_form.reset();
        Srv_Kal51000::setOrderRowPriceFunction({});
        tickets.reset();
        accessServer.reset();
        messages.reset();
        host.reset();
        Clock::setNow({});
        DatabaseTest::TearDown();
    }

    void arrangeBase()
    {
        exec("INSERT INTO VENDAREST (CDFILIAL, CDLOJA, NRVENDAREST, NRMESA, DTHRABERMESA) "
             "VALUES ('1', '01', '500', '0012', :D)",
             {{"D", QDateTime(QDate(2026, 4, 10), QTime(19, 0))}});
        exec("INSERT INTO COMANDAVEN (CDFILIAL, NRVENDAREST, NRCOMANDA, CDLOJA, DSCOMANDA, VRACRCOMANDA) "
             "VALUES ('1', '500', '7', '01', '7', 1.5)");
        exec("INSERT INTO MESA (CDFILIAL, CDLOJA, NRMESA, IDSTMESAAUX) VALUES ('1', '01', '0012', 'O')");
        // A consumer the branch may sell to (its client is linked to the branch, its type searchable).
        exec("INSERT INTO CONSUMIDOR (CDCLIENTE, CDCONSUMIDOR, NMCONSUMIDOR, IDSITCONSUMI, CDTIPOCONS) "
             "VALUES ('CLI', 'C9', 'BEATRIZ', '1', 'T1')");
        exec("INSERT INTO CLIENFILIAL (CDCLIENTE, CDFILIAL, IDPERMVENDAQUB) VALUES ('CLI', '1', 'S')");
        exec("INSERT INTO TIPOCONS (CDTIPOCONS, IDDESABPESQCON) VALUES ('T1', 'N')");
    }

    void arrangeSale(const QString &mode)
    {
        SaleState &s = state();
        s.host.stModoVenda = mode;
        s.host.stNRVENDAREST = QStringLiteral("500");
        s.host.stNRCOMANDA = QStringLiteral("7");
        s.host.stNrComandaExib = QStringLiteral("7");
        s.host.stNRMESA = QStringLiteral("0012");
        s.host.stCDVENDEDOR = QStringLiteral("0005");
        s.host.stCdClienteVenda = QStringLiteral("CLI");
        s.host.stCdConsumidorVenda = QStringLiteral("C9");
        s.editParams().stCDFILIAL = QStringLiteral("1");
        s.editParams().stCDLOJA = QStringLiteral("01");
        s.editParams().stCDCAIXA = QStringLiteral("002");
        s.rights.stCDOPERADOR = QStringLiteral("000000000007");
        s.rights.stNMOPERADOR = QStringLiteral("MARIA");
        s.settlement.stSenhaPedido = QStringLiteral("12"); // set by the tab's history: kept
        // Waiter 0005 has no operator code; table 0012 sits in room S2, and 0013 in S3 gives a
        // second table that is not the sale's.
        data().cdsGarcom.SetData(textPacket({"CDVENDEDOR", "NMFANVEN", "CDOPERADOR"}, {{"0005", "JOAO", ""}}));
        data().cdsMesaSala.SetData(textPacket({"NRMESA", "CDSALA"}, {{"0012", "S2"}, {"0013", "S3"}}));
        // The line, part, observation and give-up datasets start empty; the helpers below append
        // to them.
        data().cdsItems.CreateDataSet();
        data().cdsItPromoComb.CreateDataSet();
        data().cdsObsItens.CreateDataSet();
        data().cdsObsItensEst.CreateDataSet();
        data().cdsItensCancelados.CreateDataSet();
    }

    // Four lines: A with a surcharge, B a combined product of two parts, C with an observation, D.
    void fourItems()
    {
        // The loop index becomes the inclusion second, so A to D are stamped 20:00:00 to 20:00:03
        // and their inclusion order is the list order.
        const QList<Line> lines{{"001", "A", 0.5}, {"002", "B"}, {"003", "C"}, {"004", "D"}};
        for (int i = 0; i < lines.size(); ++i)
            addLine(lines[i], i);
        // Parts join their line by NRSEQ, so P1 and P2 both belong to B (002).
        addPart("002", "P1");
        addPart("002", "P2");
        // The observation is keyed like a line (NRSEQ 003, product C), with occurrence 01 of group
        // G1.
        ClientDataSet &obs = data().cdsObsItens;
        obs.Append();
        set(obs, "NRSEQ", "003");
        set(obs, "CDPRODUTO", "C");
        set(obs, "CDGRPOCOR", "G1");
        set(obs, "CDOCORR", "01");
        obs.Post();
    }

    // Every line has quantity 1, price 10, no discount and a client unit value of 0, seat 01,
    // store 01 and consumer name ANA. With A's surcharge of 0.5, the four lines hold 0.5 in line
    // surcharge against the tab's 1.5.
    void addLine(const Line &line, int order)
    {
        ClientDataSet &items = data().cdsItems;
        items.Append();
        set(items, "NRSEQ", line.NRSEQ);
        set(items, "CDPRODUTO", line.CDPRODUTO);
        set(items, "NMPRODUTO", "PRODUTO " + line.CDPRODUTO);
        set(items, "QTPRODCOMVEN", "1");
        items.FieldByName("VRPRECCOMVEN").SetValue(10.0);
        items.FieldByName("VRDESCCOMVEN").SetValue(0.0);
        items.FieldByName("VRACRCOMVEN").SetValue(line.VRACRCOMVEN);
        items.FieldByName("VRUNITVENDCL").SetValue(0.0);
        items.FieldByName("DTINCLUSAO").SetValue(QDateTime(QDate(2026, 4, 10), QTime(20, 0, order)));
        set(items, "NRLUGARMESA", "01");
        set(items, "CDLOJA", "01");
        set(items, "IDPRODREFIL", line.IDPRODREFIL);
        set(items, "NMCONSVEND", "ANA");
        items.Post();
    }

    // Each part has quantity 1 and zero unit value, discount and surcharge.
    void addPart(const QString &NRSEQ, const QString &product)
    {
        ClientDataSet &parts = data().cdsItPromoComb;
        parts.Append();
        set(parts, "NRSEQ", NRSEQ);
        set(parts, "CDPRODUTO", product);
        parts.FieldByName("QTPRODVEND").SetValue(1.0);
        parts.FieldByName("VRUNVENDAEST").SetValue(0.0);
        parts.FieldByName("VRDESITVENDAEST").SetValue(0.0);
        parts.FieldByName("VRACRITVENDAEST").SetValue(0.0);
        parts.Post();
    }

    // A given-up item has one unit at 10, the reason DESISTIU and supervisor 0007; it carries no
    // NRSEQ, so it is tied to no line.
    void giveUp(const QString &product)
    {
        ClientDataSet &cancelled = data().cdsItensCancelados;
        cancelled.Append();
        set(cancelled, "CDPRODUTO", product);
        set(cancelled, "QTPRODCOMVEN", "1");
        set(cancelled, "VRPRECCOMVEN", "10");
        set(cancelled, "DSOBSCANITE", "DESISTIU");
        set(cancelled, "CDSUPERVISOR", "0007");
        cancelled.Post();
    }

    // Field names are given as Latin-1 literals, and every value is written through SetAsString.
    static void set(ClientDataSet &dataset, const char *field, const QString &value)
    {
        dataset.FieldByName(QString::fromLatin1(field)).SetAsString(value);
    }

    // One line sent while a session of the base ends: at the pager's draw before the order is
    // written, else at the tab's surcharge after it.
    void sendWhileTheBaseFails(bool beforeTheOrder)
    {
        // A session-ended failure, as opposed to an unreachable base, is what both seams answer
        // here.
        const Variant ended = Variant::failure("[DBNETLIB] A conexão com o servidor de banco de dados caiu (127.0.0.1)",
                                               FailureKind::SessionEnded);
        ServerSeams table = ServerSeams::current();
        // Clearing the pager number kept from arrangeSale while enabling pager numbers makes the
        // send ask getSenhaCupom, which fails.
        if (beforeTheOrder) {
            state().editParams().stIDSENHACUP = QStringLiteral("S");
            state().settlement.stSenhaPedido.clear();
            table.passwords.getSenhaCupom = [ended](const QString &, const QDateTime &) { return ended; };
        } else {
            table.tabs.getAcresMesa = [ended](const QString &, const QString &, const QString &, const QString &) {
                return ended;
            };
        }
        // The failing table is held only within this function, so one line and one click run
        // against it; the click happens inside that scope.
        ScopedTable<ServerSeams> failing(table);
        addLine({"001", "A"}, 0);
        clickOrderButton();
    }

    void clickOrderButton()
    {
        // The order is sent through the form's button, as a user would send it. If the button is
        // missing, ASSERT_NE ends only this helper, and the calling test goes on unless it checks
        // HasFatalFailure.
        auto *button = m_form->findChild<QAbstractButton *>(QStringLiteral("spbVender"));
        ASSERT_NE(button, nullptr);
        button->click();
    }

    // Reads the first column of the first row; the table name is pasted into the query text.
    int count(const QString &table) { return rows("SELECT COUNT(*) FROM " + table).first().first().toInt(); }
    double tabSurcharge()
    {
        // The tab is found by NRCOMANDA 7 alone, which is the only tab arrangeBase inserts.
        return rows("SELECT VRACRCOMANDA FROM COMANDAVEN WHERE NRCOMANDA = '7'").first().first().toDouble();
    }
    QStringList logTexts() const
    {
        QStringList texts;
        // Entries come in request order as "action|text", so tests can compare the whole access
        // log in one list.
        for (const AccessLogRequest &r : host->requests(&Pkg_Hrk00002::LogControleAcess))
            texts << r.action + "|" + r.text;
        return texts;
    }
    QString Msg(const char *key) { return m_form->context().Msg(QString::fromLatin1(key)); }

    SaleState &state() { return m_form->state(); }
    SaleDatasets &data() { return m_form->datasets(); }
    OrderEntry &order() { return m_form->context().order(); }

    std::unique_ptr<FakeHost> host;
    std::unique_ptr<FakeMessages> messages;
    std::unique_ptr<ScopedTable<ServerSeams>> accessServer;
    std::unique_ptr<ScopedTicketStep> tickets;
    // Appended by the ticket step installed in SetUp, one entry per ticket the send asks for.
    QList<OrderEntry::TicketContext> ticketContexts;
    // Price overrides per product code; any product missing here falls back to 10.
    QHash<QString, OrderRowPrice> prices;
    std::unique_ptr<TfrmVendaCons> m_form;
};

} // namespace
