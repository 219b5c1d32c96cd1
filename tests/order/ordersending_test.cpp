// Sending a table, tab or delivery order from the sale form into the base, and the keyword the
// order button hands back.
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

namespace {

// A base out of reach is told in words, without asking for a restart: the next try reconnects.
const char *const connectionFailed = "O pedido não foi gravado: a conexão com o servidor de banco de dados falhou.\nNenhum "
                                     "item do pedido ficou gravado; a venda continua na tela para ser enviada de novo.";

struct Line
{
    QString NRSEQ;
    QString CDPRODUTO;
    double VRACRCOMVEN = 0;
    QString IDPRODREFIL = QStringLiteral("N");
};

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
    void SetUp() override
    {
        DatabaseTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Clock::setNow([] { return QDateTime(QDate(2026, 4, 10), QTime(20, 15)); });
        host = std::make_unique<FakeHost>();
        messages = std::make_unique<FakeMessages>();
        host->setDefault(&Pkg_Hrk00002::LogControleAcess, HostResult::done());
        ServerSeams access = ServerSeams::current();
        access.lookupsTills.getCartaoCHART = [] { return Variant(false); };
        accessServer = std::make_unique<ScopedTable<ServerSeams>>(std::move(access));
        tickets = std::make_unique<ScopedTicketStep>([this](OrderEntry &, const OrderEntry::TicketContext &c) {
            ticketContexts.append(c);
        });
        Srv_Kal51000::setOrderRowPriceFunction([this](const Srv_Kal51000::OrderRowPriceRequest &r) {
            return prices.value(r.CDPRODUTO, OrderRowPrice::price(10));
        });
        arrangeBase();
        m_form = std::make_unique<TfrmVendaCons>();
        arrangeSale(QStringLiteral("M"));
    }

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
        data().cdsGarcom.SetData(textPacket({"CDVENDEDOR", "NMFANVEN", "CDOPERADOR"}, {{"0005", "JOAO", ""}}));
        data().cdsMesaSala.SetData(textPacket({"NRMESA", "CDSALA"}, {{"0012", "S2"}, {"0013", "S3"}}));
        data().cdsItems.CreateDataSet();
        data().cdsItPromoComb.CreateDataSet();
        data().cdsObsItens.CreateDataSet();
        data().cdsObsItensEst.CreateDataSet();
        data().cdsItensCancelados.CreateDataSet();
    }

    // Four lines: A with a surcharge, B a combined product of two parts, C with an observation, D.
    void fourItems()
    {
        const QList<Line> lines{{"001", "A", 0.5}, {"002", "B"}, {"003", "C"}, {"004", "D"}};
        for (int i = 0; i < lines.size(); ++i)
            addLine(lines[i], i);
        addPart("002", "P1");
        addPart("002", "P2");
        ClientDataSet &obs = data().cdsObsItens;
        obs.Append();
        set(obs, "NRSEQ", "003");
        set(obs, "CDPRODUTO", "C");
        set(obs, "CDGRPOCOR", "G1");
        set(obs, "CDOCORR", "01");
        obs.Post();
    }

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

    void giveUp(const QString &product)
    {
        ClientDataSet &cancelled = data().cdsItensCancelados;
        cancelled.Append();
        set(cancelled, "CDPRODUTO", product);
        set(cancelled, "QTPRODCOMVEN", "1");
        set(cancelled, "VRPRECCOMVEN", "10");
        set(cancelled, "DSOBSCANITE", "DESISTIU");
        cancelled.Post();
    }

    static void set(ClientDataSet &dataset, const char *field, const QString &value)
    {
        dataset.FieldByName(QString::fromLatin1(field)).SetAsString(value);
    }

    // One line sent while a session of the base ends: at the pager's draw before the order is
    // written, else at the tab's surcharge after it.
    void sendWhileTheBaseFails(bool beforeTheOrder)
    {
        const Variant ended = Variant::failure("[DBNETLIB] A conexão com o servidor de banco de dados caiu (127.0.0.1)",
                                               FailureKind::SessionEnded);
        ServerSeams table = ServerSeams::current();
        if (beforeTheOrder) {
            state().editParams().stIDSENHACUP = QStringLiteral("S");
            state().settlement.stSenhaPedido.clear();
            table.passwords.getSenhaCupom = [ended](const QString &, const QDateTime &) { return ended; };
        } else {
            table.tabs.getAcresMesa = [ended](const QString &, const QString &, const QString &, const QString &) {
                return ended;
            };
        }
        ScopedTable<ServerSeams> failing(table);
        addLine({"001", "A"}, 0);
        clickOrderButton();
    }

    void clickOrderButton()
    {
        auto *button = m_form->findChild<QAbstractButton *>(QStringLiteral("spbVender"));
        ASSERT_NE(button, nullptr);
        button->click();
    }

    int count(const QString &table) { return rows("SELECT COUNT(*) FROM " + table).first().first().toInt(); }
    double tabSurcharge()
    {
        return rows("SELECT VRACRCOMANDA FROM COMANDAVEN WHERE NRCOMANDA = '7'").first().first().toDouble();
    }
    QStringList logTexts() const
    {
        QStringList texts;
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
    QList<OrderEntry::TicketContext> ticketContexts;
    QHash<QString, OrderRowPrice> prices;
    std::unique_ptr<TfrmVendaCons> m_form;
};

TEST_P(OrderSendingTest, ATableOrderLeavesTheScreenWithItsRowsTicketsAndKeyword)
{
    fourItems();
    clickOrderButton();

    EXPECT_EQ(messages->texts(), QStringList{Msg("Desej_Vend")});
    EXPECT_EQ(count("ITCOMANDAVEN"), 4);
    EXPECT_EQ(count("ITCOMANDAEST"), 2);
    EXPECT_EQ(count("OBSITCOMANDAVEN"), 1);
    EXPECT_EQ(rows("SELECT DISTINCT CDSENHAPED FROM ITCOMANDAVEN").first().first().toString(), "12");
    EXPECT_DOUBLE_EQ(tabSurcharge(), 2.0); // 1.5 on the tab + 0.5 of line A
    EXPECT_EQ(logTexts(), (QStringList{"PED_MES|" + Msg("PED_MES") + " para a Mesa: 0012",
                                       "PED_MES|" + Msg("PED_MES") + "0012 produtos: A;B;C;D;"}));

    ASSERT_EQ(ticketContexts.size(), 1);
    EXPECT_EQ(ticketContexts[0].WaiterName, "JOAO");
    EXPECT_EQ(ticketContexts[0].ConsumerName, "BEATRIZ");
    EXPECT_EQ(ticketContexts[0].Room, "S2");
    EXPECT_EQ(ticketContexts[0].NrSeqVenda, "");

    EXPECT_EQ(state().host.stRetornoVenda, "VENDA_MESA");
    EXPECT_EQ(state().settlement.stSenhaPedido, "");
    EXPECT_TRUE(state().busy.boVenderAux1); // a second press does nothing until the next call
}

// The supervisor who authorised the last customer's payment went with that sale: the table's
// order that follows logs no authoriser.
TEST_P(OrderSendingTest, ATableOrderAfterASaleWhosePaymentNeededAnAuthoriserLogsNoAuthoriser)
{
    state().access.stRetAcesso = QStringLiteral("0099"); // the payment screen's supervisor
    m_form->context().screen().LimpaVariaveis();
    arrangeSale(QStringLiteral("M"));
    fourItems();

    clickOrderButton();

    const QList<AccessLogRequest> logs = host->requests(&Pkg_Hrk00002::LogControleAcess);
    ASSERT_EQ(logs.size(), 2);
    for (const AccessLogRequest &log : logs)
        EXPECT_EQ(log.stRetAcesso, QString()) << log.action.toStdString();
}

TEST_P(OrderSendingTest, AnOrderSentAgainAfterAFailedWriteIsNotDoubled)
{
    fourItems();
    prices.insert("C", OrderRowPrice::failed("[DBNETLIB] conexão perdida", FailureKind::SessionEnded));
    clickOrderButton();

    EXPECT_EQ(messages->texts(), (QStringList{Msg("Desej_Vend"), QString::fromUtf8(connectionFailed)}));
    EXPECT_EQ(count("ITCOMANDAVEN"), 0);
    EXPECT_DOUBLE_EQ(tabSurcharge(), 1.5);
    EXPECT_TRUE(ticketContexts.isEmpty());
    // The sale stays on screen for another try.
    EXPECT_EQ(state().host.stRetornoVenda, "");
    EXPECT_FALSE(state().busy.boVenderAux1);
    EXPECT_EQ(data().cdsItems.RecordCount(), 4);
    EXPECT_EQ(state().settlement.stSenhaPedido, "12");

    prices.remove("C");
    clickOrderButton();
    EXPECT_EQ(count("ITCOMANDAVEN"), 4);
    EXPECT_EQ(count("ITCOMANDAEST"), 2);
    EXPECT_EQ(count("OBSITCOMANDAVEN"), 1);
    EXPECT_DOUBLE_EQ(tabSurcharge(), 2.0);
    EXPECT_EQ(state().host.stRetornoVenda, "VENDA_MESA");
}

TEST_P(OrderSendingTest, RefillLinesCarryNoSurcharge)
{
    addLine({"001", "A", 0.5, "S"}, 0);
    addLine({"002", "B", 0.25, ""}, 1);
    addLine({"003", "C", 0.75, "N"}, 2);
    ASSERT_TRUE(order().VendeProduto({}, {}, {}));
    EXPECT_DOUBLE_EQ(tabSurcharge(), 2.25);
}

TEST_P(OrderSendingTest, ACounterSaleRecordsItsGiveUpsAndWritesNoOrder)
{
    arrangeSale(QStringLiteral("B"));
    addLine({"001", "A"}, 0);
    giveUp("X");
    exec("UPDATE MESA SET IDSTMESAAUX = 'R'");

    EXPECT_TRUE(order().VendeProduto("000123", "A", "55"));
    EXPECT_TRUE(messages->texts().isEmpty());
    EXPECT_EQ(count("ITCOMANDAVEN"), 0);
    EXPECT_DOUBLE_EQ(tabSurcharge(), 1.5);
    EXPECT_TRUE(logTexts().isEmpty());
    EXPECT_EQ(count("ITCOMANDAVENDES"), 1);
    EXPECT_TRUE(data().cdsItensCancelados.IsEmpty());
    ASSERT_EQ(ticketContexts.size(), 1);
    EXPECT_EQ(ticketContexts[0].NrSeqVenda, "000123");
    EXPECT_EQ(ticketContexts[0].VendaRealizada, "A");
    EXPECT_EQ(ticketContexts[0].NrNaoFiscal, "55");
}

TEST_P(OrderSendingTest, TheOrderButtonDoesNothingAtTheCounter)
{
    arrangeSale(QStringLiteral("B"));
    addLine({"001", "A"}, 0);
    clickOrderButton();
    EXPECT_TRUE(messages->texts().isEmpty());
    EXPECT_TRUE(ticketContexts.isEmpty());
    EXPECT_EQ(state().host.stRetornoVenda, "");
}

TEST_P(OrderSendingTest, ATableBeingSettledElsewhereTakesNoOrder)
{
    exec("UPDATE MESA SET IDSTMESAAUX = 'R'");
    fourItems();
    giveUp("X");
    clickOrderButton();

    EXPECT_EQ(messages->texts(), (QStringList{Msg("Desej_Vend"), Msg("Mes_Err")}));
    EXPECT_EQ(count("ITCOMANDAVEN"), 0);
    EXPECT_EQ(count("ITCOMANDAVENDES"), 0);
    EXPECT_DOUBLE_EQ(tabSurcharge(), 1.5);
    EXPECT_TRUE(logTexts().isEmpty());
    EXPECT_TRUE(ticketContexts.isEmpty());
    EXPECT_EQ(data().cdsItensCancelados.RecordCount(), 1);
    EXPECT_EQ(data().cdsItems.RecordCount(), 4);
    EXPECT_EQ(state().host.stRetornoVenda, "");
    EXPECT_FALSE(state().busy.boVenderAux1);
}

// The base could not answer the table check: the cashier is told the base failed, once, and not
// that another till is settling the table; nothing is written and the sale stays.
TEST_P(OrderSendingTest, ATableCheckTheBaseCouldNotAnswerIsNotBlamedOnAnotherTill)
{
    ServerSeams table = ServerSeams::current();
    table.tabs.getValidaMesa = [](const QString &, const QString &, const QString &) {
        return Variant::failure("[DBNETLIB] O servidor de banco de dados não responde (127.0.0.1): connection refused "
                                "[adqValidaMesa]",
                                FailureKind::BaseUnreachable);
    };
    ScopedTable<ServerSeams> unanswered(table);
    fourItems();
    clickOrderButton();

    EXPECT_EQ(messages->texts(), (QStringList{Msg("Desej_Vend"), QString::fromUtf8(connectionFailed)}));
    EXPECT_EQ(count("ITCOMANDAVEN"), 0);
    EXPECT_EQ(data().cdsItems.RecordCount(), 4);
    EXPECT_EQ(state().host.stRetornoVenda, "");
}

TEST_P(OrderSendingTest, ATabOrderIgnoresTheTableAndLogsTheShownTab)
{
    arrangeSale(QStringLiteral("C"));
    state().host.stNRMESA.clear();
    state().host.stNrComandaExib = QStringLiteral("C-7");
    exec("UPDATE MESA SET IDSTMESAAUX = 'R'");
    addLine({"001", "A"}, 0);
    clickOrderButton();
    EXPECT_EQ(count("ITCOMANDAVEN"), 1);
    EXPECT_EQ(logTexts().first(), "PED_CMD|" + Msg("PED_CMD") + " para a Comanda: C-7");
    EXPECT_EQ(state().host.stRetornoVenda, "VENDA_COMANDA");
}

TEST_P(OrderSendingTest, AnEmptyOrderIsRefused)
{
    clickOrderButton();
    EXPECT_EQ(messages->texts(), QStringList{Msg("Prod_N_Vend")});
    EXPECT_TRUE(ticketContexts.isEmpty());
    EXPECT_EQ(state().host.stRetornoVenda, "");
}

TEST_P(OrderSendingTest, DecliningTheQuestionSendsNothingAndTheButtonWorksAgain)
{
    addLine({"001", "A"}, 0);
    messages->script({false});
    clickOrderButton();
    EXPECT_EQ(count("ITCOMANDAVEN"), 0);
    EXPECT_FALSE(state().busy.boVenderAux1);
    EXPECT_EQ(state().host.stRetornoVenda, "");
    clickOrderButton();
    EXPECT_EQ(count("ITCOMANDAVEN"), 1);
    EXPECT_EQ(state().host.stRetornoVenda, "VENDA_MESA");
}

TEST_P(OrderSendingTest, ADeclinedStoreMessageStopsOnlyTheFirstPress)
{
    data().cdsParametrosQub.SetData(textPacket({"IDEXIBEMENSOP", "DSMENSOPERLOJA"}, {{"S", "Confira a bandeja"}}));
    addLine({"001", "A"}, 0);
    messages->script({false});
    clickOrderButton();
    EXPECT_EQ(messages->texts(), QStringList{"Confira a bandeja"});
    EXPECT_TRUE(state().busy.boProcessando);
    EXPECT_EQ(count("ITCOMANDAVEN"), 0);
    messages->clear();
    clickOrderButton();
    EXPECT_EQ(messages->texts(), QStringList{Msg("Desej_Vend")});
    EXPECT_FALSE(state().busy.boProcessando);
    EXPECT_EQ(count("ITCOMANDAVEN"), 1);
}

// Once the order is written the sale must not be sent again, whatever fails after it.
TEST_P(OrderSendingTest, AFailureAfterTheWriteIsShownAndTheScreenStillLeaves)
{
    ScopedTicketStep failing([](OrderEntry &, const OrderEntry::TicketContext &) {
        throw std::runtime_error("ticket dataset unusable");
    });
    addLine({"001", "A"}, 0);
    clickOrderButton();
    EXPECT_EQ(messages->texts(), (QStringList{Msg("Desej_Vend"), "ticket dataset unusable"}));
    EXPECT_EQ(count("ITCOMANDAVEN"), 1);
    EXPECT_EQ(state().host.stRetornoVenda, "VENDA_MESA");
}

// The base fails during an order that is written all the same: the one message says the order
// was written, and when the base failed, before the order (the pager's draw) or after it (the
// tab's surcharge): never that it failed after an order it failed before.
TEST_P(OrderSendingTest, AnOrderWrittenAfterTheBaseFailedBeforeItSaysSo)
{
    sendWhileTheBaseFails(true);
    EXPECT_EQ(messages->texts(), (QStringList{Msg("Desej_Vend"), "O pedido foi gravado. Antes dele, a conexão com o "
                                                                 "servidor de banco de dados caiu durante uma consulta, "
                                                                 "que não foi concluída."}));
    EXPECT_EQ(count("ITCOMANDAVEN"), 1);
    EXPECT_EQ(state().host.stRetornoVenda, "VENDA_MESA");
}

TEST_P(OrderSendingTest, AnOrderTheBaseFailedAfterSaysItFailedAfterIt)
{
    sendWhileTheBaseFails(false);
    EXPECT_EQ(messages->texts(), (QStringList{Msg("Desej_Vend"), "O pedido foi gravado. A conexão com o servidor de banco "
                                                                 "de dados caiu depois dele; confira as vias de "
                                                                 "produção."}));
    EXPECT_EQ(count("ITCOMANDAVEN"), 1);
    EXPECT_EQ(state().host.stRetornoVenda, "VENDA_MESA");
}

// Each answer of the order write, one sale each: the message shown and what is left undone.
struct ResultCase
{
    const char *name;
    OrderRowPrice answer;
    const char *messageKey; // null: the message is `message`
    const char *message = nullptr;
};

TEST_P(OrderSendingTest, EachOrderWriteResultShowsItsMessage)
{
    const QList<ResultCase> cases{
        {"PRECNCAD", OrderRowPrice::refused("PRECNCAD"), "Preco_deve"},
        {"TABENCAD", OrderRowPrice::refused("TABENCAD"), "TabePrec"},
        {"DTCLI", OrderRowPrice::refused("DTCLI"), "VigenciaCli"},
        {"DTPAR", OrderRowPrice::refused("DTPAR"), "VigenciaPar"},
        {"DTLOJ", OrderRowPrice::refused("DTLOJ"), "VigenciaLoj"},
        {"PRECZERO", OrderRowPrice::refused("PRECZERO"), "Preco_Zero"},
        {"FORAHORA", OrderRowPrice::refused("FORAHORA"), "prod_fora_hora"},
        {"lost connection", OrderRowPrice::failed("[DBNETLIB] O servidor de banco de dados não responde", FailureKind::BaseUnreachable), nullptr,
         connectionFailed},
        {"refused row", OrderRowPrice::failed("NOT NULL constraint failed: ITCOMANDAVEN.NRVENDAREST"), nullptr,
         "O pedido não foi gravado: NOT NULL constraint failed: ITCOMANDAVEN.NRVENDAREST\nNenhum item do pedido "
         "ficou gravado; a venda continua na tela para ser enviada de novo."},
    };
    addLine({"001", "Z"}, 0);
    giveUp("X");
    for (const ResultCase &c : cases) {
        SCOPED_TRACE(c.name);
        messages->clear();
        host->clear();
        prices.insert("Z", c.answer);
        EXPECT_FALSE(order().VendeProduto({}, {}, {}));
        EXPECT_EQ(messages->texts(), QStringList{c.messageKey ? Msg(c.messageKey) : QString::fromUtf8(c.message)});
        // The first log entry is written, the product list is not; nothing further runs.
        EXPECT_EQ(logTexts(), QStringList{"PED_MES|" + Msg("PED_MES") + " para a Mesa: 0012"});
        EXPECT_EQ(data().cdsItensCancelados.RecordCount(), 1);
        EXPECT_TRUE(ticketContexts.isEmpty());
    }
    EXPECT_EQ(count("ITCOMANDAVEN"), 0);
    EXPECT_EQ(count("ITCOMANDAVENDES"), 0);
    EXPECT_DOUBLE_EQ(tabSurcharge(), 1.5);
}

// The session ended once the order's COMMIT was out, and the base could not be asked afterwards
// whether the order was written: the cashier is not told that nothing was written, nor sent to
// check a table the screen cannot show, but told to press Enter, which looks the order up under
// its key; the sale stays.
TEST_P(OrderSendingTest, AnOrderWhoseCommitOutcomeIsUnknownTellsTheCashierToPressEnterToConfirmIt)
{
    ServerSeams table = ServerSeams::current();
    table.orders.getGeraPedido = [](const QString &, const QString &, const QString &, const QString &, const QString &,
                                    const Variant &, const Variant &, const QString &, const QString &, const QString &,
                                    const QString &, const Variant &, const Variant &, const QString &, const QString &) {
        return Variant::failure("[DBNETLIB] A conexão com o servidor de banco de dados caiu (127.0.0.1): "
                                "server closed the connection unexpectedly [COMMIT]",
                                FailureKind::OutcomeUnknown);
    };
    ScopedTable<ServerSeams> unknown(table);
    addLine({"001", "A"}, 0);
    EXPECT_FALSE(order().VendeProduto({}, {}, {}));
    ASSERT_EQ(messages->texts().size(), 1);
    const QString shown = messages->texts().first();
    EXPECT_TRUE(shown.contains("pode ter sido gravado")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("Pressione Enter para confirmá-lo")) << shown.toStdString();
    EXPECT_FALSE(shown.contains("Confira")) << shown.toStdString();
    EXPECT_FALSE(shown.contains("não foi gravado")) << shown.toStdString();
    EXPECT_FALSE(shown.contains("Nenhum item")) << shown.toStdString();
    EXPECT_TRUE(ticketContexts.isEmpty());
    EXPECT_EQ(data().cdsItems.RecordCount(), 1);
}

// ---- an order whose COMMIT's answer was lost ---------------------------------------------------

// How the first send's answer is lost, and which door takes the order up again.
enum class Door { VenderAgain, Menu, StopAndStart };

struct LostAnswerCase
{
    const char *name;
    const char *mode;   // "M" table, "C" tab, "D" delivery
    bool baseHolds;     // the COMMIT went through before its answer was lost
    bool secondTill;    // another till orders to the same sale meanwhile
    Door door;
};

const LostAnswerCase lostAnswerCases[] = {
    {"TableStoredVenderAgain", "M", true, false, Door::VenderAgain},
    {"TableNotStoredVenderAgain", "M", false, false, Door::VenderAgain},
    {"TableStoredSecondTillVenderAgain", "M", true, true, Door::VenderAgain},
    {"TableNotStoredSecondTillVenderAgain", "M", false, true, Door::VenderAgain},
    {"TableStoredTableMenu", "M", true, false, Door::Menu},
    {"TableNotStoredTableMenu", "M", false, false, Door::Menu},
    {"TableStoredStopAndStart", "M", true, false, Door::StopAndStart},
    {"TableNotStoredStopAndStart", "M", false, false, Door::StopAndStart},
    {"TabStoredVenderAgain", "C", true, false, Door::VenderAgain},
    {"TabNotStoredTabMenu", "C", false, false, Door::Menu},
    {"TabStoredStopAndStart", "C", true, true, Door::StopAndStart},
    {"DeliveryStoredDeliveryMenu", "D", true, false, Door::Menu},
    {"DeliveryNotStoredVenderAgain", "D", false, false, Door::VenderAgain},
    {"DeliveryStoredStopAndStart", "D", true, false, Door::StopAndStart},
};

// What an order left, to be compared with the same order sent with no fault.
struct OrderFigures
{
    QStringList items;     // this till's rows: product and quantity
    QStringList others;    // another till's rows
    double bill = 0;       // the sale's running total
    double surcharge = 0;  // the tab's surcharge
    int giveUps = 0;
    QStringList tickets;   // per ticket step: the products handed to it
    QString keyword;

    QString text() const
    {
        return QStringLiteral("items %1 | others %2 | bill %3 | surcharge %4 | give-ups %5 | tickets %6 | %7")
            .arg(items.join(','), others.join(','))
            .arg(bill)
            .arg(surcharge)
            .arg(giveUps)
            .arg(tickets.join(" / "), keyword);
    }
};

class LostOrderAnswer : public OrderSendingTest
{
protected:
    // The order of the case's mode: two lines, one with a surcharge, a combined product's parts
    // and an observation, and a line given up.
    void arrangeOrder(const LostAnswerCase &c)
    {
        exec("DELETE FROM ITCOMANDAVEN");
        exec("DELETE FROM ITCOMANDAEST");
        exec("DELETE FROM OBSITCOMANDAVEN");
        exec("DELETE FROM ITCOMANDAVENDES");
        exec("DELETE FROM REGISTROMESA");
        exec("UPDATE COMANDAVEN SET VRACRCOMANDA = 1.5");
        ticketContexts.clear();
        ticketProducts.clear();
        messages->clear();
        m_form = std::make_unique<TfrmVendaCons>();
        arrangeSale(QString::fromLatin1(c.mode));
        fourItems();
        giveUp("X");
    }

    void pressVender()
    {
        state().busy.boVenderAux1 = false;
        clickOrderButton();
    }

    void pressMenu(const QString &mode)
    {
        ScreenShell &shell = m_form->context().shell();
        if (mode == "M")
            shell.spbMenuMesaClick(nullptr);
        else if (mode == "C")
            shell.spbComandaClick(nullptr);
        else
            shell.spbDeliveryClick(nullptr);
    }

    // The program stops and starts again on another screen (the counter): the start finishes
    // the order it kept.
    void stopAndStart(const LostAnswerCase &c)
    {
        m_form = std::make_unique<TfrmVendaCons>();
        arrangeSale(QString::fromLatin1(c.mode));
        state().host = HostArguments{};
        state().host.stModoVenda = QStringLiteral("B");
        state().settlement.stSenhaPedido.clear();
        EXPECT_EQ(order().finishKeptOrder(), Variant());
        EXPECT_EQ(data().cdsItems.RecordCount(), 0);
    }

    static QString keywordOf(const char *mode)
    {
        return QString::fromLatin1(*mode == 'M' ? "VENDA_MESA" : *mode == 'C' ? "VENDA_COMANDA" : "VENDA_DELIVERY");
    }

    // Another till's order of one product to the same sale.
    void secondTillOrders()
    {
        DataPacket items = textPacket({"NRSEQ", "CDPRODUTO", "QTPRODCOMVEN", "NRLUGARMESA", "CDLOJA"},
                                      {{"001", "Z", "1", "01", "01"}});
        ASSERT_EQ(Srv_Kal51000::getGeraPedido("1", "01", "CLI", "7", "500", Variant(items), Variant(), "", "003", "",
                                              "", Variant(), Variant(), "M", "outro-caixa"),
                  Variant());
    }

    OrderFigures figures()
    {
        OrderFigures f;
        for (const auto &row : rows("SELECT CDPRODUTO, QTPRODCOMVEN, CDCAIXACOLETOR FROM ITCOMANDAVEN "
                                    "ORDER BY CDPRODUTO, NRPRODCOMVEN"))
            (row[2].toString() == "002" ? f.items : f.others) << row[0].toString() + "x" + row[1].toString();
        const auto bill = rows("SELECT VRTOTAL FROM REGISTROMESA WHERE NRVENDAREST = '500'");
        f.bill = bill.isEmpty() ? -1 : bill.first().first().toDouble();
        f.surcharge = tabSurcharge();
        f.giveUps = count("ITCOMANDAVENDES");
        f.tickets = ticketProducts;
        f.keyword = state().host.stRetornoVenda;
        return f;
    }

    // The first send's answer is lost: the base holds the order or not, the till cannot tell.
    // Every later send goes to the base as it is.
    ScopedTable<ServerSeams> losingTheFirstAnswer(bool baseHolds)
    {
        ServerSeams table = ServerSeams::current();
        auto sends = std::make_shared<int>(0);
        table.orders.getGeraPedido = [sends, baseHolds](const QString &a, const QString &b, const QString &c,
                                                        const QString &d, const QString &e, const Variant &f,
                                                        const Variant &g, const QString &h, const QString &i,
                                                        const QString &j, const QString &k, const Variant &l,
                                                        const Variant &m, const QString &n, const QString &key) {
            if (++*sends > 1 || baseHolds) {
                const Variant written = Srv_Kal51000::getGeraPedido(a, b, c, d, e, f, g, h, i, j, k, l, m, n, key);
                if (*sends > 1 || written.isFailure())
                    return written;
            }
            return Variant::failure("[DBNETLIB] O servidor de banco de dados não responde (127.0.0.1): o servidor não "
                                    "respondeu em 15 s; a sessão foi abandonada [COMMIT]",
                                    FailureKind::OutcomeUnknown);
        };
        return ScopedTable<ServerSeams>(table);
    }

    void SetUp() override
    {
        OrderSendingTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        tickets.reset(); // the fixture's step goes first, so that this one is not undone by it
        tickets = std::make_unique<ScopedTicketStep>([this](OrderEntry &, const OrderEntry::TicketContext &c) {
            ticketContexts.append(c);
            QStringList products;
            ClientDataSet &items = data().cdsItems;
            for (items.First(); !items.Eof(); items.Next())
                products << items.FieldByName("CDPRODUTO").AsString();
            ticketProducts << products.join(',');
        });
    }

    QStringList ticketProducts;
};

// A send whose COMMIT's answer was lost is looked up under its key by the door that takes it up
// (Enter again, the table's, tab's or delivery's menu, the start after a stop): it ends with each
// item once, the sale's bill, the tab's surcharge and the give-ups as the same order sent with no
// fault leaves them, its tickets printed once, and the cashier told it went; meanwhile the order
// on the screen takes no other item.
TEST_P(LostOrderAnswer, EndsAsTheSameOrderSentWithNoFaultWhateverDoorTakesItUp)
{
    for (const LostAnswerCase &c : lostAnswerCases) {
        SCOPED_TRACE(c.name);
        arrangeOrder(c);
        pressVender();
        const OrderFigures noFault = figures();
        ASSERT_EQ(noFault.tickets.size(), 1);

        arrangeOrder(c);
        {
            const ScopedTable<ServerSeams> lost = losingTheFirstAnswer(c.baseHolds);
            pressVender();
            ASSERT_EQ(messages->texts().size(), 2) << messages->texts().join('\n').toStdString();
            const QString told = messages->texts().last();
            EXPECT_TRUE(told.contains("pode ter sido gravado")) << told.toStdString();
            EXPECT_TRUE(told.contains("Pressione Enter")) << told.toStdString();
            EXPECT_FALSE(told.contains("Confira")) << told.toStdString();
            EXPECT_TRUE(ticketProducts.isEmpty());
            EXPECT_EQ(state().host.stRetornoVenda, "");
            EXPECT_TRUE(order().orderAwaitsItsOutcome());
            if (c.secondTill)
                secondTillOrders();
            messages->clear();
            if (c.door == Door::VenderAgain) {
                data().cdsItems.EmptyDataSet(); // lines taken off meanwhile: the order goes as it was sent
                pressVender();
            }
            else if (c.door == Door::Menu)
                pressMenu(QString::fromLatin1(c.mode));
            else
                stopAndStart(c);
        }
        OrderFigures after = figures();
        EXPECT_EQ(after.others, c.secondTill ? QStringList{"Zx1"} : QStringList{});
        if (c.secondTill) {
            after.others.clear();
            after.bill -= 10; // the other till's item
        }
        if (c.door == Door::StopAndStart)
            after.keyword = keywordOf(c.mode); // the start has no screen of the sale to leave
        EXPECT_EQ(after.text(), noFault.text());
        ASSERT_FALSE(messages->texts().isEmpty());
        EXPECT_TRUE(messages->texts().last().contains("está gravado, uma única vez")) << messages->texts().join('\n').toStdString();
        EXPECT_FALSE(order().orderAwaitsItsOutcome());
    }
}

// The table of an order kept with its outcome unknown is being settled by another till when the
// program starts again: the start tells why the order goes no further and opens, instead of
// waiting for a base that answers.
TEST_P(LostOrderAnswer, AKeptOrderOfATableBeingSettledMeanwhileDoesNotHoldTheStart)
{
    const LostAnswerCase &table = lostAnswerCases[1];
    arrangeOrder(table);
    {
        const ScopedTable<ServerSeams> lost = losingTheFirstAnswer(false);
        pressVender();
    }
    ASSERT_TRUE(order().orderAwaitsItsOutcome());
    exec("UPDATE MESA SET IDSTMESAAUX = 'R' WHERE NRMESA = '0012'");
    messages->clear();
    m_form = std::make_unique<TfrmVendaCons>();
    arrangeSale(QStringLiteral("B"));
    EXPECT_EQ(order().finishKeptOrder(), Variant());
    EXPECT_EQ(messages->texts(), QStringList{Msg("Mes_Err")});
    EXPECT_EQ(count("ITCOMANDAVEN"), 0);
    EXPECT_TRUE(ticketProducts.isEmpty());
    EXPECT_EQ(order().finishKeptOrder(), Variant()); // nothing kept any longer
    EXPECT_EQ(messages->texts().size(), 1);
}

VENDACONS_DATABASE_KINDS(LostOrderAnswer);

// A row the base refuses is not a lost connection: the operator is told what the base said
// and is not sent to restart the till.
TEST_P(OrderSendingTest, ARowTheBaseRefusesIsToldApartFromALostConnection)
{
    addLine({"001", "A"}, 0);
    state().host.stNRVENDAREST.clear(); // a sale nobody opened
    EXPECT_FALSE(order().VendeProduto({}, {}, {}));
    ASSERT_EQ(messages->texts().size(), 1);
    EXPECT_TRUE(messages->texts().first().startsWith("O pedido não foi gravado: ")) << messages->texts().first().toStdString();
    EXPECT_NE(messages->texts().first(), Msg("Err_conex"));
    EXPECT_EQ(count("ITCOMANDAVEN"), 0);
}

TEST_P(OrderSendingTest, TheConsumerNameFallsBackToTheFirstLine)
{
    state().host.stCdConsumidorVenda = QStringLiteral("NOBODY");
    addLine({"001", "A"}, 0);
    ASSERT_TRUE(order().VendeProduto({}, {}, {}));
    state().host.stCdConsumidorVenda.clear();
    state().host.stNRMESA = QStringLiteral("0099"); // no room of its own
    ASSERT_TRUE(order().VendeProduto({}, {}, {}));
    ASSERT_EQ(ticketContexts.size(), 2);
    EXPECT_EQ(ticketContexts[0].ConsumerName, "ANA");
    EXPECT_EQ(ticketContexts[1].ConsumerName, "ANA");
    EXPECT_EQ(ticketContexts[1].Room, "");
}


// ---- the automatic tab and the take-away marks ------------------------------------------------

TEST_P(OrderSendingTest, TakeAwayMarksAreWrittenWithTheOrder)
{
    addLine({"001", "A"}, 0);
    addLine({"002", "B"}, 1);
    ClientDataSet &items = data().cdsItems;
    ASSERT_TRUE(items.Locate("NRSEQ", "002"));
    items.Edit();
    set(items, "IDPARAVIAGEM", "S");
    set(items, "IDORIGEMVENDA", "TGO_MES");
    items.Post();
    ASSERT_TRUE(order().VendeProduto({}, {}, {}));
    const auto written = rows("SELECT COALESCE(IDORIGEMVENDA, '') FROM ITCOMANDAVEN ORDER BY NRPRODCOMVEN");
    ASSERT_EQ(written.size(), 2);
    EXPECT_EQ(written[0][0].toString(), "");
    EXPECT_EQ(written[1][0].toString(), "TGO_MES");
}

// A base made when the origin held one character is widened when the schema is brought up to
// date, so a take-away order is not refused whole.
TEST_P(OrderSendingTest, AnOlderBaseIsWidenedForTheTakeAwayOrigin)
{
    if (kind() == DatabaseKind::PostgreSql)
        exec("ALTER TABLE ITCOMANDAVEN ALTER COLUMN IDORIGEMVENDA TYPE VARCHAR(1)");
    ASSERT_FALSE(Schema::upgrade(m_form->context().module().adcVendaCons()).isFailure());
    addLine({"001", "A"}, 0);
    data().cdsItems.Edit();
    set(data().cdsItems, "IDORIGEMVENDA", "TGO_MES");
    data().cdsItems.Post();
    ASSERT_TRUE(order().VendeProduto({}, {}, {}));
    EXPECT_EQ(rows("SELECT IDORIGEMVENDA FROM ITCOMANDAVEN").first().first().toString(), "TGO_MES");
}

class AutomaticTabSending : public OrderSendingTest
{
protected:
    void SetUp() override
    {
        OrderSendingTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        arrangeSale(QStringLiteral("C"));
        state().editParams().stIdTpTelaVe = QStringLiteral("A");
    }
    QTimer *tick() { return m_form->findChild<QTimer *>(QStringLiteral("timComandaAuto")); }
    void fire() { m_form->dispatch([this] { order().timComandaAutoTimer(tick()); }); }
};

TEST_P(AutomaticTabSending, TheTickSendsTheOrderOnceAndLeavesForTheNextTab)
{
    addLine({"001", "A"}, 0);
    tick()->start();
    fire();
    EXPECT_FALSE(tick()->isActive());
    EXPECT_EQ(count("ITCOMANDAVEN"), 1);
    EXPECT_EQ(state().host.stRetornoVenda, "VENDA_COMANDA");
    EXPECT_TRUE(messages->texts().isEmpty());
}

TEST_P(AutomaticTabSending, ATickWithoutLinesWaitsForTheNext)
{
    tick()->start();
    fire();
    EXPECT_TRUE(tick()->isActive());
    EXPECT_EQ(count("ITCOMANDAVEN"), 0);
    EXPECT_EQ(state().host.stRetornoVenda, "");
}

TEST_P(AutomaticTabSending, AFailedSendKeepsTheLinesForTheOrderButtonToSendOnce)
{
    addLine({"001", "A"}, 0);
    prices.insert("A", OrderRowPrice::failed("[DBNETLIB] conexão perdida", FailureKind::SessionEnded));
    tick()->start();
    fire();
    EXPECT_FALSE(tick()->isActive());
    EXPECT_EQ(count("ITCOMANDAVEN"), 0);
    EXPECT_EQ(state().host.stRetornoVenda, "");
    EXPECT_EQ(data().cdsItems.RecordCount(), 1);
    EXPECT_TRUE(m_form->findChild<QWidget *>(QStringLiteral("spbVender"))->isEnabled());
    EXPECT_EQ(messages->texts(), QStringList{QString::fromUtf8(connectionFailed)});

    prices.remove("A");
    clickOrderButton();
    EXPECT_EQ(count("ITCOMANDAVEN"), 1);
    EXPECT_EQ(state().host.stRetornoVenda, "VENDA_COMANDA");
}

VENDACONS_DATABASE_KINDS(AutomaticTabSending);

} // namespace

VENDACONS_DATABASE_KINDS(OrderSendingTest);
