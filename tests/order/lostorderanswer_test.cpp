// An order whose COMMIT's answer was lost: each door that takes it up ends it as the same order
// sent with no fault; meanwhile the screen refuses what would change it.
#include "ordersendingfixture.h"

#include <order/recoveryfiles.h>
#include <settlement/settlement.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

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

// F7 while the order awaits its outcome: cancelling the sale might leave in the base an order
// the cashier believes cancelled. The press is refused in words that send the cashier to Enter,
// and the order still awaits, whole.
TEST_P(LostOrderAnswer, F7IsRefusedInWordsWhileTheOrderAwaitsItsOutcome)
{
    arrangeOrder(lostAnswerCases[1]);
    {
        const ScopedTable<ServerSeams> lost = losingTheFirstAnswer(false);
        pressVender();
    }
    ASSERT_TRUE(order().orderAwaitsItsOutcome());
    messages->clear();
    m_form->context().settlement().spbCancelaCupomClick(nullptr);
    EXPECT_EQ(messages->texts(),
              QStringList{"O pedido enviado pode ter sido gravado: ele aguarda a resposta do servidor de banco de dados. "
                          "Pressione Enter para confirmá-lo antes de cancelar a venda."});
    EXPECT_EQ(host->count(&Pkg_Hrk00002::VerificaAcesso), 0);
    EXPECT_TRUE(order().orderAwaitsItsOutcome());
}

// The disk refuses to mark the kept order written: the steps after the write are made all the
// same, and the order ends as the same order sent with no fault, the screen left and nothing
// kept to be made again.
TEST_P(LostOrderAnswer, AStageMarkTheDiskRefusesEndsTheOrderAsWithNoFault)
{
    arrangeOrder(lostAnswerCases[1]);
    pressVender();
    const OrderFigures noFault = figures();
    const QStringList noFaultMessages = messages->texts();
    const qsizetype noFaultLog = logTexts().size();

    arrangeOrder(lostAnswerCases[1]);
    const QString header = QDir(RecoveryFiles::path(state().params.stDSDIRCAD, "PedidoEnviado")).filePath("Pedido.cds");
    ServerSeams table = ServerSeams::current();
    bool staged = false;
    table.orders.getGeraPedido = [header, &staged](const QString &a, const QString &b, const QString &c, const QString &d,
                                          const QString &e, const Variant &f, const Variant &g, const QString &h,
                                          const QString &i, const QString &j, const QString &k, const Variant &l,
                                          const Variant &m, const QString &n, const QString &key) {
        const Variant written = Srv_Kal51000::getGeraPedido(a, b, c, d, e, f, g, h, i, j, k, l, m, n, key);
        // From here on the kept order's header cannot be written: a folder stands in its place.
        staged = QFile::remove(header) && QDir().mkpath(header) && QFileInfo(header).isDir();
        return written;
    };
    {
        const ScopedTable<ServerSeams> refusing(table);
        pressVender();
    }
    // The fault really happened: the header stood as a folder while the order was written.
    ASSERT_TRUE(staged);
    EXPECT_EQ(figures().text(), noFault.text());
    EXPECT_EQ(messages->texts(), noFaultMessages);
    EXPECT_EQ(logTexts().mid(noFaultLog), logTexts().mid(0, noFaultLog));
    EXPECT_FALSE(QFileInfo::exists(header));
    EXPECT_FALSE(order().orderAwaitsItsOutcome());
}

VENDACONS_DATABASE_KINDS(LostOrderAnswer);

} // namespace
