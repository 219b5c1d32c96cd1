// Sending a table, tab or delivery order from the sale form into the base, and the keyword the
// order button hands back.
#include "ordersendingfixture.h"

namespace {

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

// The counter has no restaurant sale: its give-ups are kept under the stored sale's key, with
// the reason and the supervisor typed at F8.
TEST_P(OrderSendingTest, ACounterSaleRecordsItsGiveUpsAndWritesNoOrder)
{
    arrangeSale(QStringLiteral("B"));
    state().host.stNRVENDAREST.clear();
    addLine({"001", "A"}, 0);
    giveUp("X");
    exec("UPDATE MESA SET IDSTMESAAUX = 'R'");

    EXPECT_TRUE(order().VendeProduto("000123", "A", "55"));
    EXPECT_TRUE(messages->texts().isEmpty());
    EXPECT_EQ(count("ITCOMANDAVEN"), 0);
    EXPECT_DOUBLE_EQ(tabSurcharge(), 1.5);
    EXPECT_TRUE(logTexts().isEmpty());
    const auto giveUps = rows("SELECT NRVENDAREST, CDPRODUTO, DSOBSCANITE, CDSUPERVISOR, NRSEQITCOMVENDES "
                              "FROM ITCOMANDAVENDES");
    ASSERT_EQ(giveUps.size(), 1);
    EXPECT_EQ(giveUps[0][0].toString(), "000123");
    EXPECT_EQ(giveUps[0][1].toString(), "X");
    EXPECT_EQ(giveUps[0][2].toString(), "DESISTIU");
    EXPECT_EQ(giveUps[0][3].toString(), "0007");
    EXPECT_EQ(giveUps[0][4].toString(), "001");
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
