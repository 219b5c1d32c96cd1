/*
 * Drives the badge consumer sale through the real sale form with key presses and direct calls,
 * then checks the sale state, the statement grid and the cashier label. The BadgeSale fixture sets
 * till parameters and receipt kinds, installs scripted consumer and till seam tables, and enables
 * the badge button. Tests script the host's consumer search and press Alt+P. Chooser tests post a
 * zero-delay timer before calling SelecionarTipoVenda, so the inspection or click runs while the
 * chooser waits. ServiceProducts tests fill the service and product copies and run
 * ServiceProductsRun with a recorder that logs each product it is handed.
 */
#include <support/saleformfixture.h>

#include <consumer/badgesale_p.h>
#include <consumer/consumersale.h>
#include <order/itemargs.h>
#include <outside/basefailureepisode.h>
#include <outside/pkg_hrk0000_common.h>
#include <outside/pkg_hrk00002.h>
#include <runtime/clientdataset.h>
#include <runtime/clock.h>
#include <runtime/sitepaths.h>
#include <sale/formnames.h>
#include <sale/salecontext.h>
#include <sale/saledatasets.h>
#include <sale/salestate.h>
#include <sale/serverseams.h>
#include <screen/tfrmvendacons.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>

#include <memory>

// The badge consumer sale through the sale form: badge, chooser, kind set-up, balance lines
// and the service's products; the host's search and statement services are fakes, the
// server functions the test's base or scripted seams.

namespace {

// One field of a packet built by packet(): its name as Latin-1 text and its field type.
struct Column
{
    const char *name;
    FieldType type;
};

// Builds an in-memory data set from the column list, appends each row and returns its data packet,
// so seams and data sets can be loaded without a database. Each row's values are matched to the
// columns by position. String fields get width 30 and all other types size 0. An empty row list
// yields a packet with the fields and no records, as SetUp uses for the movement-date answer.
DataPacket packet(const QList<Column> &columns, const QList<QList<Variant>> &rows)
{
    ClientDataSet set;
    for (const Column &c : columns)
        set.FieldDefs().Add(QString::fromLatin1(c.name), c.type, c.type == FieldType::String ? 30 : 0);
    set.CreateDataSet();
    // Each row is appended and posted before the next one, so records keep the order given.
    for (const QList<Variant> &row : rows) {
        set.Append();
        for (int i = 0; i < row.size(); ++i)
            set.FieldByName(QString::fromLatin1(columns[i].name)).SetValue(row[i]);
        set.Post();
    }
    return set.Data();
}

// Builds a found search answer for badge 1001. The kinds argument goes into stCartaoAux2: tests
// pass "2" instead of the default "1" to reach the personal-credit path rather than the debit one.
ConsumerSearchAnswer consumer1001(const QString &kinds = QStringLiteral("1"))
{
    ConsumerSearchAnswer a;
    a.found = true;
    a.stCDCONSUMIDOR = QStringLiteral("000101");
    a.stNmConsumidor = QStringLiteral("JOSÉ CARLOS OLIVEIRA");
    a.stCdClienteVenda = QStringLiteral("000002");
    a.stNrCracha = QStringLiteral("1001");
    a.stCDTIPOCONS = QStringLiteral("01");
    a.stCartaoAux2 = kinds;
    return a;
}

} // namespace

class BadgeSale : public SaleFormTest
{
protected:
    // The seam tables are held in members so they stay installed for the whole test. getConsumidor
    // and getBloqFimSemana capture this and read released and weekendBlocked when they are called,
    // so a test may change those fields after SetUp and before pressing the badge.
    void SetUp() override
    {
        SaleFormTest::SetUp();
        Parameters &p = state().editParams();
        p.stCDFILIAL = QStringLiteral("0001");
        p.stCDLOJA = QStringLiteral("01");
        p.stCDCAIXA = QStringLiteral("001");
        p.stIDSALDEXTDEBCON = QStringLiteral("N");
        state().host.stModoVenda = QStringLiteral("B");
        state().startup.stTipoVendaAux1 = QStringLiteral("N");
        // DebitWithoutADebitReceiptKindIsRefused keeps only the second row and expects the debit
        // to be refused, so the debit path depends on the first row.
        receiptKinds({{"010", "A", "07", "S"}, {"009", "9", "06", "S"}});
        Seam::Consumers consumers;
        consumers.getGastCons = [](auto &&...) { return Variant(0.0); };
        consumers.getGastConsLoja = [](auto &&...) { return Variant(0.0); };
        consumers.getGastoConsMes = [](auto &&...) { return Variant(0.0); };
        // One balance row of 12,50, which the debit test reads back as doSaldoCons.
        consumers.getSaldoCons = [](auto &&...) {
            return Variant(packet({{"VRSALDOCONS", FieldType::Double}}, {{Variant(12.5)}}));
        };
        // The two subsidy seams answer 5,00 and 15,00; the debit test expects a remaining-subsidy
        // line of 10,00, their difference.
        consumers.getVrSubsBasicoCons = [](auto &&...) { return Variant(5.0); };
        consumers.getVrSubsBasico = [](auto &&...) { return Variant(15.0); };
        consumers.getConsumidor = [this](auto &&...) { return Variant(released); };
        consumers.GetNmTipoCons = [](auto &&...) { return QStringLiteral("FUNCIONÁRIO"); };
        consumers.setAtualizaDebCons = [](auto &&...) { return Variant(); };
        // Two family balances, LAN at 45,50 and REF at 180,00, which the credit test expects on
        // the statement in this order.
        consumers.getConsSaldFam = [](auto &&...) {
            return Variant(packet({{"CDFAMILISALD", FieldType::String}, {"NMFAMILISALD", FieldType::String},
                                   {"VRSALDCONFAM", FieldType::Double}},
                                  {{Variant(QStringLiteral("LAN")), Variant(QStringLiteral("LANCHES E BEBIDAS")), Variant(45.5)},
                                   {Variant(QStringLiteral("REF")), Variant(QStringLiteral("REFEIÇÃO")), Variant(180.0)}}));
        };
        consumers.getSaldoCred = [](auto &&...) {
            return Variant(packet({{"VRSALDCONFAM", FieldType::Double}}, {{Variant(180.0)}}));
        };
        // No rows here. The session-ended test swaps in one row and also sets EvoluiSaldo, which
        // this table leaves unset.
        consumers.getMinDtMovExtCons = [](auto &&...) {
            return Variant(packet({{"DTMOVEXTCONS", FieldType::DateTime}}, {}));
        };
        m_consumers = std::make_unique<ScopedTable<Seam::Consumers>>(consumers);
        Seam::LookupsTills tills;
        tills.getBloqFimSemana = [this](auto &&...) { return weekendBlocked; };
        m_tills = std::make_unique<ScopedTable<Seam::LookupsTills>>(tills);
        // The badge button is enabled only when the form has a button by that name; otherwise this
        // step is skipped.
        if (QAbstractButton *badge = context().button(FormName::spbCartao))
            badge->setEnabled(true);
    }

    // Releases the till table, then the consumer table, the reverse of SetUp's order, before the
    // base fixture tears down.
    void TearDown() override
    {
        m_tills.reset();
        m_consumers.reset();
        SaleFormTest::TearDown();
    }

    // Replaces the receipt-kind configuration with one record per row. The four given strings fill
    // the first four columns in order, and IDHABVENDAMAN is N in every record.
    void receiptKinds(const QList<QStringList> &rows)
    {
        QList<QList<Variant>> values;
        for (const QStringList &r : rows)
            values.append({Variant(r[0]), Variant(r[1]), Variant(r[2]), Variant(r[3]), Variant(QStringLiteral("N"))});
        data().cdsConfTipoRece.SetData(packet({{"CDTIPORECE", FieldType::String}, {"IDTIPORECE", FieldType::String},
                                               {"CDFPIMPFIS", FieldType::String}, {"IDMOSTRARECE", FieldType::String},
                                               {"IDHABVENDAMAN", FieldType::String}},
                                              values));
    }

    // sendEvent delivers synchronously, so the key press is fully handled by the form before this
    // returns. Alt+P is the badge press the tests use.
    void altKey(int key)
    {
        QKeyEvent event(QEvent::KeyPress, key, Qt::AltModifier, QString());
        QApplication::sendEvent(form.get(), &event);
    }

    // Clicks a chooser button once the chooser waits.
    void chooseLater(QLatin1StringView button)
    {
        // A zero-delay timer fires only when an event loop next runs, which is the chooser's wait.
        // The click is skipped if no button has that name.
        QTimer::singleShot(0, form.get(), [this, button] {
            if (QAbstractButton *b = context().button(button))
                b->click();
        });
    }

    // Collects DSITEM from each statement row, first to last, which leaves the grid's cursor at
    // its end. An inactive grid gives an empty list.
    QStringList receiptLines()
    {
        QStringList lines;
        ClientDataSet &grid = data().cdsExtratoTemp;
        if (!grid.Active())
            return lines;
        for (grid.First(); !grid.Eof(); grid.Next())
            lines << grid.FieldByName(QStringLiteral("DSITEM")).AsString();
        return lines;
    }

    // Gives an empty string when the form has no cashier message label.
    QString cashierLine() { return context().label(FormName::lblMensagemCaixa) ? context().label(FormName::lblMensagemCaixa)->text() : QString(); }

    // getConsumidor answers this at call time; a test sets it to N to make the consumer not
    // released.
    QString released = QStringLiteral("S");
    // getBloqFimSemana answers this at call time; the weekend table sets it for each case.
    QString weekendBlocked = QStringLiteral("N");
    std::unique_ptr<ScopedTable<Seam::Consumers>> m_consumers;
    std::unique_ptr<ScopedTable<Seam::LookupsTills>> m_tills;
};

// A debit badge sale with kinds "1". The flags, kind, consumer code and balance come from
// consumer1001 and the seams; the statement holds the subsidy line and a 35-dash rule.
TEST_F(BadgeSale, DebitSaleShowsTheSubsidyLineAndTheDebitCashierLine)
{
    host->setDefault(&Pkg_Hrk00002::PesqConsumidor, consumer1001());
    altKey(Qt::Key_P);
    const SaleState &s = state();
    EXPECT_TRUE(s.flags.boVendaDebito);
    EXPECT_TRUE(s.flags.boModoCartao);
    EXPECT_EQ(s.consumer.stTipoVendaCons, QStringLiteral("1"));
    EXPECT_EQ(s.host.stCdConsumidorVenda, QStringLiteral("000101"));
    EXPECT_EQ(s.figures.doSaldoCons, 12.5);
    const QStringList lines = receiptLines();
    // Asserted so that lines[0] and lines[1] are read only when both exist.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringLiteral("Subsídio Restante   10,00"));
    EXPECT_EQ(lines[1], QString(35, QLatin1Char('-')));
    EXPECT_EQ(cashierLine(), QStringLiteral("DÉBITO CONSUMIDOR"));
    EXPECT_EQ(host->last(&Pkg_Hrk00002::PesqConsumidor).prompt, QStringLiteral("Passe o crachá"));
}

// Pressing the badge again while debit mode is on and no receipt has started clears the consumer
// and both modes.
TEST_F(BadgeSale, SecondPressWithoutAReceiptFreesTheTill)
{
    host->setDefault(&Pkg_Hrk00002::PesqConsumidor, consumer1001());
    altKey(Qt::Key_P);
    ASSERT_TRUE(state().flags.boVendaDebito);
    altKey(Qt::Key_P);
    EXPECT_FALSE(state().flags.boVendaDebito);
    EXPECT_FALSE(state().flags.boModoCartao);
    EXPECT_EQ(cashierLine(), QStringLiteral("CAIXA LIVRE"));
    EXPECT_TRUE(state().consumer.stCDCONSUMIDOR.isEmpty());
}

TEST_F(BadgeSale, UnknownBadgeLeavesAFreeTillWithNothingSet)
{
    // A default-constructed answer sets none of the fields consumer1001 fills. The press must then
    // leave no sale kind and no consumer.
    host->setDefault(&Pkg_Hrk00002::PesqConsumidor, ConsumerSearchAnswer{});
    altKey(Qt::Key_P);
    EXPECT_FALSE(state().flags.boModoCartao);
    EXPECT_FALSE(state().flags.boVendaDebito || state().flags.boCreditoPessoal || state().flags.boVendaVista);
    EXPECT_TRUE(state().consumer.stCDCONSUMIDOR.isEmpty());
    EXPECT_EQ(cashierLine(), QStringLiteral("CAIXA LIVRE"));
}

TEST_F(BadgeSale, ConsumerNotReleasedIsRefusedAndTheSaleReset)
{
    // The parameter turns the release check on, and released makes getConsumidor answer N, so the
    // consumer is refused with one message.
    state().editParams().stIDUTCONFCADCONS = QStringLiteral("S");
    released = QStringLiteral("N");
    host->setDefault(&Pkg_Hrk00002::PesqConsumidor, consumer1001());
    altKey(Qt::Key_P);
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Consumidor não está liberado para o consumo.")});
    EXPECT_FALSE(state().flags.boModoCartao);
    EXPECT_FALSE(state().flags.boVendaDebito);
}

TEST_F(BadgeSale, DebitWithoutADebitReceiptKindIsRefused)
{
    // Only the second receipt kind remains, so the debit sale is refused with the configuration
    // message.
    receiptKinds({{"009", "9", "06", "S"}});
    host->setDefault(&Pkg_Hrk00002::PesqConsumidor, consumer1001());
    altKey(Qt::Key_P);
    EXPECT_EQ(messages->texts(),
              QStringList{QStringLiteral("Operação bloqueada. Tipo de recebimento débito consumidor não parametrizado no "
                                         "sistema Zmq ou não cadastrado na impressora fiscal.")});
    EXPECT_FALSE(state().flags.boVendaDebito);
    EXPECT_FALSE(state().flags.boModoCartao);
}

TEST_F(BadgeSale, CreditSaleShowsTheFamilyLines)
{
    // Kinds "2" selects personal credit. The statement then has four lines, and the last one is
    // not checked here.
    host->setDefault(&Pkg_Hrk00002::PesqConsumidor, consumer1001(QStringLiteral("2")));
    altKey(Qt::Key_P);
    EXPECT_TRUE(state().flags.boCreditoPessoal);
    const QStringList lines = receiptLines();
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], QStringLiteral("Saldo"));
    // A 17-character name: its first 15, then the amount filled to 25 - 17.
    EXPECT_EQ(lines[1], QStringLiteral("LANCHES E BEBID   45,50"));
    EXPECT_EQ(lines[2], QStringLiteral("REFEIÇÃO") + QString(18, QLatin1Char(' ')) + QStringLiteral("180,00"));
    EXPECT_EQ(cashierLine(), QStringLiteral("CRÉDITO PESSOAL"));
}

// The server ends the session as the consumer's balances are rolled forward at the badge: the
// sale goes on with the balances it has, and the cashier is told once, when the press ends, that
// the connection dropped, in words that say nothing of the sale staying on the screen.
TEST_F(BadgeSale, ASessionEndedAsTheBalancesRollForwardIsToldOnceAndTheSaleGoesOn)
{
    // Starts from the installed consumer table and changes two entries. The earliest movement date
    // now answers one row, and EvoluiSaldo counts its calls and fails with a session-ended
    // failure.
    Seam::Consumers consumers = Seam::Consumers::current();
    consumers.getMinDtMovExtCons = [](auto &&...) {
        return Variant(packet({{"DTMOVEXTCONS", FieldType::DateTime}}, {{Variant(QDateTime(QDate(2024, 3, 1), QTime(0, 0)))}}));
    };
    int rolled = 0;
    consumers.EvoluiSaldo = [&rolled](auto &&...) {
        ++rolled;
        return Variant::failure(QStringLiteral("[DBNETLIB] A conexão com o servidor de banco de dados caiu (127.0.0.1): "
                                               "terminating connection [adsAtuSaldo]"),
                                FailureKind::SessionEnded);
    };
    // The changed table is held in a scoped object for the rest of this test.
    ScopedTable<Seam::Consumers> ending(consumers);
    host->setDefault(&Pkg_Hrk00002::PesqConsumidor, consumer1001(QStringLiteral("2")));
    altKey(Qt::Key_P);
    // The roll-forward is tried exactly once, and the credit sale still goes on.
    EXPECT_EQ(rolled, 1);
    EXPECT_TRUE(state().flags.boCreditoPessoal);
    EXPECT_EQ(cashierLine(), QStringLiteral("CRÉDITO PESSOAL"));
    // Joining every text into the failure output shows any extra messages when the count is wrong.
    ASSERT_EQ(messages->count(), 1) << messages->texts().join('\n').toStdString();
    const QString told = messages->calls().first().text;
    // The text must carry the server's words but not "na tela". The bracketed tag is checked in
    // the call's detail instead.
    EXPECT_TRUE(told.contains(QStringLiteral("A conexão com o servidor de banco de dados caiu"))) << told.toStdString();
    EXPECT_FALSE(told.contains(QStringLiteral("na tela"))) << told.toStdString();
    EXPECT_TRUE(messages->calls().first().detail.contains(QStringLiteral("adsAtuSaldo")));
}

TEST_F(BadgeSale, CreditWithTheOnlineServiceDownFreesTheTill)
{
    // With stIDEXTCONSONLINE set to S, the credit statement is asked of ExtratoConsOnline. Its
    // scripted answer has false as its first field, and the test expects the connection message
    // and a free till.
    state().editParams().stIDEXTCONSONLINE = QStringLiteral("S");
    host->setDefault(&Pkg_Hrk00002::ExtratoConsOnline, StatementAnswer{false, {}, {}});
    host->setDefault(&Pkg_Hrk00002::PesqConsumidor, consumer1001(QStringLiteral("2")));
    altKey(Qt::Key_P);
    EXPECT_EQ(messages->texts(),
              QStringList{QStringLiteral("Atenção! Não foi possível estabelecer uma conexão com o servidor. Tente novamente.")});
    EXPECT_FALSE(state().flags.boCreditoPessoal);
    EXPECT_FALSE(state().flags.boModoCartao);
    EXPECT_EQ(cashierLine(), QStringLiteral("CAIXA LIVRE"));
}

// day sets the clock, blocked is what getBloqFimSemana answers, answer is the cashier's scripted
// reply, asked says whether one question is expected, and kind is the expected sale kind.
struct WeekendCase
{
    QDate day;
    const char *blocked;
    bool answer;
    bool asked;
    const char *kind; // "" when the sale was reset
};

class BadgeSaleWeekend : public BadgeSale, public ::testing::WithParamInterface<WeekendCase>
{
};

TEST_P(BadgeSaleWeekend, BlockedWeekendsOfferCashInstead)
{
    const WeekendCase &c = GetParam();
    // The clock is set to noon of the case's day. The scripted reply answers the one question if
    // it is asked.
    now = QDateTime(c.day, QTime(12, 0));
    weekendBlocked = QString::fromLatin1(c.blocked);
    messages->script({c.answer});
    host->setDefault(&Pkg_Hrk00002::PesqConsumidor, consumer1001());
    altKey(Qt::Key_P);
    EXPECT_EQ(messages->count(), c.asked ? 1 : 0);
    const QString kind = QString::fromLatin1(c.kind);
    // Kind "1" expects the debit flag, "3" the cash flag, and "" neither.
    EXPECT_EQ(state().flags.boVendaDebito, kind == QLatin1String("1"));
    EXPECT_EQ(state().flags.boVendaVista, kind == QLatin1String("3"));
    if (kind == QLatin1String("3")) {
        EXPECT_EQ(cashierLine(), QStringLiteral("A VISTA CONSUMIDOR"));
    }
}

// The first two rows are weekend days with weekends blocked: accepting turns the sale to cash and
// refusing resets it. The third is the same weekend day unblocked, and the fourth a weekday
// blocked; neither asks, and the debit sale stands.
INSTANTIATE_TEST_SUITE_P(Table, BadgeSaleWeekend,
                         ::testing::Values(WeekendCase{QDate(2024, 3, 9), "S", true, true, "3"},
                                           WeekendCase{QDate(2024, 3, 10), "S", false, true, ""},
                                           WeekendCase{QDate(2024, 3, 9), "N", true, false, "1"},
                                           WeekendCase{QDate(2024, 3, 6), "S", true, false, "1"}));

// ---- the chooser -------------------------------------------------------------------------------

struct ChooserCase
{
    // code goes to SelecionarTipoVenda and loyalty to stTipoVendaAux1. panel says whether the
    // chooser panel shows, and the last three say which of the debit, credit and cash buttons are
    // enabled.
    const char *code;
    const char *loyalty;
    bool panel;
    bool debit, credit, cash;
};

class SaleKinds : public BadgeSale, public ::testing::WithParamInterface<ChooserCase>
{
};

TEST_P(SaleKinds, ThePanelOffersTheKindsOfTheCode)
{
    const ChooserCase &c = GetParam();
    state().startup.stTipoVendaAux1 = QString::fromLatin1(c.loyalty);
    bool shown = false;
    bool enabled[3] = {};
    // Runs inside the chooser's wait: it records the panel's visibility and the three buttons'
    // states, then cancels so that SelecionarTipoVenda returns.
    QTimer::singleShot(0, form.get(), [&] {
        shown = context().widget(FormName::panEscolheVenda)->isVisibleTo(form.get());
        enabled[0] = context().button(FormName::spbVendaDeb)->isEnabled();
        enabled[1] = context().button(FormName::spbCredPessoal)->isEnabled();
        enabled[2] = context().button(FormName::spbVendaVis)->isEnabled();
        context().button(FormName::spbCancEscolhe)->click();
    });
    context().consumer().SelecionarTipoVenda(QString::fromLatin1(c.code));
    // In every case the call ends with no kind selected and the exit label enabled.
    EXPECT_FALSE(state().flags.boTipoVendaSelecionado);
    EXPECT_TRUE(context().widget(FormName::lblSair)->isEnabled());
    // Without a panel, the code itself becomes the sale kind at once.
    if (!c.panel) {
        EXPECT_EQ(state().consumer.stTipoVendaCons, QString::fromLatin1(c.code));
        return;
    }
    EXPECT_TRUE(shown);
    EXPECT_EQ(enabled[0], c.debit);
    EXPECT_EQ(enabled[1], c.credit);
    EXPECT_EQ(enabled[2], c.cash);
    // Cancelling leaves kind 0 and hides the panel again.
    EXPECT_EQ(state().consumer.stTipoVendaCons, QStringLiteral("0"));
    EXPECT_FALSE(context().widget(FormName::panEscolheVenda)->isVisibleTo(form.get()));
}

// Codes 1 to 3 with loyalty N set the kind directly; with S they show the panel with only their
// own button. Codes 4 to 6 show it with N and 7 with S: 4 enables debit and credit, 5 debit and
// cash, 6 credit and cash, and 7 all three.
INSTANTIATE_TEST_SUITE_P(
    Table, SaleKinds,
    ::testing::Values(ChooserCase{"1", "N", false, false, false, false}, ChooserCase{"2", "N", false, false, false, false},
                      ChooserCase{"3", "N", false, false, false, false}, ChooserCase{"1", "S", true, true, false, false},
                      ChooserCase{"2", "S", true, false, true, false}, ChooserCase{"3", "S", true, false, false, true},
                      ChooserCase{"4", "N", true, true, true, false}, ChooserCase{"5", "N", true, true, false, true},
                      ChooserCase{"6", "N", true, false, true, true}, ChooserCase{"7", "S", true, true, true, true}));

// A code outside the table gets one message and kind 0 with no chooser wait, so no timer is
// posted.
TEST_F(BadgeSale, ACodeOutsideOneToSevenGoesBackAtOnceWithAMessage)
{
    context().consumer().SelecionarTipoVenda(QStringLiteral("9"));
    EXPECT_EQ(state().consumer.stTipoVendaCons, QStringLiteral("0"));
    EXPECT_EQ(messages->count(), 1);
    EXPECT_FALSE(state().flags.boTipoVendaSelecionado);
}

TEST_F(BadgeSale, ReturningWithBadgeInformationAReleasesTheBadgeButton)
{
    // With stIDTIPINFCONS set to A and badge mode on, cancelling the chooser for code 7 also turns
    // badge mode off.
    state().editParams().stIDTIPINFCONS = QStringLiteral("A");
    state().flags.boModoCartao = true;
    chooseLater(FormName::spbCancEscolhe);
    context().consumer().SelecionarTipoVenda(QStringLiteral("7"));
    EXPECT_FALSE(state().flags.boModoCartao);
}

TEST_F(BadgeSale, ChooserShortcutsWorkOnlyWhileItWaits)
{
    // Before any chooser waits, Alt+V changes nothing: the kind stays empty or 0. During code 5's
    // wait, which offers debit and cash, the posted Alt+V picks kind 1.
    altKey(Qt::Key_V);
    EXPECT_TRUE(state().consumer.stTipoVendaCons.isEmpty() || state().consumer.stTipoVendaCons == QLatin1String("0"));
    QTimer::singleShot(0, form.get(), [this] { altKey(Qt::Key_V); });
    context().consumer().SelecionarTipoVenda(QStringLiteral("5"));
    EXPECT_EQ(state().consumer.stTipoVendaCons, QStringLiteral("1"));
}

// ---- the service's products -------------------------------------------------------------------

class ServiceProducts : public BadgeSale
{
protected:
    // Loads two service products, 01001 and 99999, that share the given hours and auto-print flag.
    // It also adds their names to the product copy and a price handler that fills a 22,90 price
    // row and answers success for any request.
    void services(const char *start, const char *end, const char *autoPrint)
    {
        data().cdsProdServ.SetData(packet({{"CDSERVFILI", FieldType::String}, {"CDPRODUTO", FieldType::String},
                                            {"IDCARGAUTOPR", FieldType::String}, {"HRINISERTUR", FieldType::String},
                                            {"HRFINSERTUR", FieldType::String}, {"IDIMPCUPOMAUT", FieldType::String}},
                                           {{Variant(QStringLiteral("01")), Variant(QStringLiteral("01001")), Variant(QStringLiteral("S")),
                                             Variant(QString::fromLatin1(start)), Variant(QString::fromLatin1(end)),
                                             Variant(QString::fromLatin1(autoPrint))},
                                            {Variant(QStringLiteral("01")), Variant(QStringLiteral("99999")), Variant(QStringLiteral("S")),
                                             Variant(QString::fromLatin1(start)), Variant(QString::fromLatin1(end)),
                                             Variant(QString::fromLatin1(autoPrint))}}));
        data().cdsValidaProd.SetData(packet({{"CDPRODUTO", FieldType::String}, {"NMPRODUTO", FieldType::String}},
                                            {{Variant(QStringLiteral("01001")), Variant(QStringLiteral("PF Frango"))},
                                             {Variant(QStringLiteral("99999")), Variant(QStringLiteral("Suco"))}}));
        host->handle(&Pkg_Hrk00002::ChamaFuncaoGetRetornaPreco, [](const PriceRequest &, ClientDataSet &row) {
            row.SetData(packet({{"VRPRECO", FieldType::Double}, {"VRPRECOCLIE", FieldType::Double}},
                               {{Variant(22.9), Variant(0.0)}}));
            return PriceAnswer{true, QString(), Variant(true)};
        });
    }

    // Product codes handed to the recorder, in call order; refuse makes the recorder report
    // failure.
    QStringList registered;
    bool refuse = false;
    // Returns a Register callback that logs each item's CDPRODUTO and returns the opposite of
    // refuse.
    ServiceProductsRun::Register recorder()
    {
        return [this](const PreenchePedidoArgs &item) {
            registered << item.CDPRODUTO;
            return !refuse;
        };
    }
};

// The clock time, the service hours as HHMM text, the sale kind passed to the run, and whether
// both products load.
struct LoadCase
{
    QTime time;
    const char *start, *end, *kind;
    bool loaded;
};

class ServiceWindows : public ServiceProducts, public ::testing::WithParamInterface<LoadCase>
{
};

TEST_P(ServiceWindows, LoadTheServiceProductsInsideTheHours)
{
    const LoadCase &c = GetParam();
    // stCDTIPOCONS is set to 01, the same consumer kind as consumer1001.
    now = QDateTime(QDate(2024, 3, 5), c.time);
    services(c.start, c.end, "N");
    state().consumer.stCDTIPOCONS = QStringLiteral("01");
    EXPECT_TRUE(ServiceProductsRun(context(), QString::fromLatin1(c.kind), recorder()).run());
    EXPECT_EQ(registered, c.loaded ? QStringList({"01001", "99999"}) : QStringList());
}

// 14:00 loads with hours 1100 to 1400, so the end minute counts, while 14:01 does not. Kind 3
// loads nothing even inside the hours. Hours 2200 to 0200 wrap past midnight, so 01:30 loads with
// kind 1 but not with kind 3.
INSTANTIATE_TEST_SUITE_P(Table, ServiceWindows,
                         ::testing::Values(LoadCase{QTime(14, 0), "1100", "1400", "1", true},
                                           LoadCase{QTime(14, 1), "1100", "1400", "1", false},
                                           LoadCase{QTime(14, 0), "1100", "1400", "3", false},
                                           LoadCase{QTime(1, 30), "2200", "0200", "1", true},
                                           LoadCase{QTime(1, 30), "2200", "0200", "3", false}));

// Once 99999 is removed from the product copy, the run still succeeds, registers only 01001 and
// shows one message.
TEST_F(ServiceProducts, AProductMissingFromTheCopyIsReportedAndTheOthersLoad)
{
    services("0000", "2359", "N");
    data().cdsValidaProd.Locate(QStringLiteral("CDPRODUTO"), QStringLiteral("99999"));
    data().cdsValidaProd.Delete();
    EXPECT_TRUE(ServiceProductsRun(context(), QStringLiteral("1"), recorder()).run());
    EXPECT_EQ(registered, QStringList{"01001"});
    EXPECT_EQ(messages->count(), 1);
}

// With auto-print S and the recorder refusing, the run stops after the first product and returns
// false. It also clears debit mode and frees the till.
TEST_F(ServiceProducts, ARefusedProductInAnAutoPrintedServiceStopsAndFreesTheTill)
{
    services("0000", "2359", "S");
    refuse = true;
    state().flags.boVendaDebito = true;
    EXPECT_FALSE(ServiceProductsRun(context(), QStringLiteral("1"), recorder()).run());
    EXPECT_EQ(registered, QStringList{"01001"});
    EXPECT_FALSE(state().flags.boVendaDebito);
    EXPECT_EQ(cashierLine(), QStringLiteral("CAIXA LIVRE"));
}

// A price the base did not answer is told as the base's failure, by its kind, not as the
// price function's refusal of the product.
class ServicePriceFailure : public ServiceProducts, public ::testing::WithParamInterface<FailureKind>
{
};

// Every price call fails with the given kind. The run still returns true and registers nothing,
// and the first message is the base-failure wording for that kind.
TEST_P(ServicePriceFailure, APriceTheBaseDidNotAnswerIsToldByItsKind)
{
    const FailureKind kind = GetParam();
    services("0000", "2359", "N");
    const QString text = QStringLiteral("[DBNETLIB] O servidor de banco de dados não responde [hostPrecoCliente]");
    host->handle(&Pkg_Hrk00002::ChamaFuncaoGetRetornaPreco, [&](const PriceRequest &, ClientDataSet &) {
        return PriceAnswer{false, text, Variant::failure(text, kind)};
    });
    EXPECT_TRUE(ServiceProductsRun(context(), QStringLiteral("1"), recorder()).run());
    EXPECT_TRUE(registered.isEmpty());
    ASSERT_FALSE(messages->texts().isEmpty());
    EXPECT_EQ(messages->texts().first(), Ravuvozozod::BaseFailureEpisode::words(kind));
}

// The name generator gives each failure kind a readable test name.
INSTANTIATE_TEST_SUITE_P(Kinds, ServicePriceFailure,
                         ::testing::Values(FailureKind::BaseUnreachable, FailureKind::SessionEnded),
                         [](const auto &info) {
                             return std::string(info.param == FailureKind::BaseUnreachable ? "BaseAway" : "SessionEnded");
                         });

// With auto-print N, a refusal only skips the product, so both are still offered and the run
// returns true.
TEST_F(ServiceProducts, ARefusedProductInAServiceThatDoesNotPrintIsSkipped)
{
    services("0000", "2359", "N");
    refuse = true;
    EXPECT_TRUE(ServiceProductsRun(context(), QStringLiteral("1"), recorder()).run());
    EXPECT_EQ(registered, QStringList({"01001", "99999"}));
}
