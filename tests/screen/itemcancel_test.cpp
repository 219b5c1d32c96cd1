// Item cancellation (F8) through the form's button: the guards, the host's dialog, and what the
// screen clears after it: observation texts and combo parts of the cancelled lines, refills
// counted in the open order or on the server (the test's base), the surcharge, and a sale
// whose last line went.
#include <support/saleformfixture.h>

#include <sale/formnames.h>
#include <sale/salecontext.h>
#include <sale/saledatasets.h>
#include <sale/salestate.h>
#include <sale/serverseams.h>
#include <screen/itemcancel_p.h>
#include <screen/screenshell.h>
#include <screen/tfrmvendacons.h>

#include <outside/qub_movrela_db.h>
#include <runtime/clientdataset.h>
#include <runtime/datapacket.h>

#include <QAbstractButton>
#include <QLabel>

#include <memory>

namespace {

// One row of cdsItems as addLine writes it; brace order is nrSeq, product, parent, comboPart,
// refill, seat, quantity, surcharge. The defaults make an ordinary line at seat "01" with quantity
// 1 and no surcharge.
struct Line
{
    QString nrSeq;
    QString product;
    // Written to NRSEQPRODPAI: the NRSEQ of the line this one hangs under, as the observation item
    // "900" under "001" does; empty for none.
    QString parent = {};
    // Written to NRSEQITCANC and matched against the combo rows' NRSEQITCANC.
    QString comboPart = {};
    // "S" marks the line as a refill in IDPRODREFIL.
    QString refill = QStringLiteral("N");
    QString seat = QStringLiteral("01");
    double quantity = 1;
    // Written to VRACRCOMANDA; the fake dialog sums it over the lines it cancels and returns it in
    // the answer.
    double surcharge = 0;
};

} // namespace

// SaleFormTest with a counter sale in mode "B", branch and store "1" and an open receipt. The
// host's CancelaPedido is answered by a fake driven by `toCancel` and `reason`.
class ItemCancelTest : public SaleFormTest
{
protected:
    void SetUp() override
    {
        SaleFormTest::SetUp();
        if (HasFatalFailure())
            return;
        // Tests on tables and tabs switch this to "M" or "C" before pressing F8.
        state().host.stModoVenda = QStringLiteral("B");
        state().editParams().stCDFILIAL = QStringLiteral("1");
        state().editParams().stCDLOJA = QStringLiteral("1");
        state().flags.boCupomAberto = true;
        // The dialog cancels the lines queued in `toCancel`, as the host's dialog does.
        host->handle(&Pkg_Hrk00002::CancelaPedido, [this](const OrderCancelRequest &, OrderCancelDatasets &sets) {
            double surcharge = 0;
            for (const QString &nrSeq : toCancel) {
                if (!sets.cdsItems.Locate(QStringLiteral("NRSEQ"), nrSeq))
                    continue;
                sets.cdsItensCancelados.Append();
                for (const char *column : {"NRSEQ", "CDPRODUTO", "NRSEQPRODPAI", "NRSEQITCANC", "QTPRODCOMVEN",
                                           "NRLUGARMESA", "IDPRODREFIL"})
                    copy(sets.cdsItensCancelados, sets.cdsItems, column);
                if (!reason.isEmpty())
                    sets.cdsItensCancelados.FieldByName(QStringLiteral("DSOBSCANITE")).SetAsString(reason);
                sets.cdsItensCancelados.Post();
                surcharge += sets.cdsItems.FieldByName(QStringLiteral("VRACRCOMANDA")).AsFloat();
                sets.cdsItems.Delete();
            }
            // The cursor on the first row added, as the dialog leaves it; none added: the last.
            ClientDataSet &cancelled = sets.cdsItensCancelados;
            // Last, then one Prior per extra queued line: with two lines cancelled, this is Last
            // and one Prior, landing on the first of the two.
            cancelled.Last();
            for (int i = 1; i < toCancel.size(); ++i)
                cancelled.Prior();
            return OrderCancelAnswer{surcharge};
        });
    }
    void TearDown() override
    {
        // Tests that never call openBase leave `helper` null, and reset on a null unique_ptr does
        // nothing.
        helper.reset();
        SaleFormTest::TearDown();
    }

    // Copies one column as text between two datasets that name it alike.
    static void copy(ClientDataSet &to, const ClientDataSet &from, const char *column)
    {
        to.FieldByName(QString::fromLatin1(column)).SetAsString(from.FieldByName(QString::fromLatin1(column)).AsString());
    }

    // Creates the dataset on first use. The price is fixed at 10, so SOMA is 10 × quantity:
    // quantity 2 gives 20. Discount, per-line surcharge, client unit price and refill count start
    // at 0.
    void addLine(const Line &line)
    {
        ClientDataSet &items = data().cdsItems;
        if (!items.Active())
            items.CreateDataSet();
        items.Append();
        auto set = [&items](const char *column, const QString &value) {
            items.FieldByName(QString::fromLatin1(column)).SetAsString(value);
        };
        set("NRSEQ", line.nrSeq);
        set("CDPRODUTO", line.product);
        set("NMPRODUTO", QStringLiteral("PRODUTO ") + line.product);
        set("NRSEQPRODPAI", line.parent);
        set("NRSEQITCANC", line.comboPart);
        set("IDPRODREFIL", line.refill);
        set("NRLUGARMESA", line.seat);
        items.FieldByName(QStringLiteral("QTPRODCOMVEN")).SetAsFloat(line.quantity);
        items.FieldByName(QStringLiteral("VRPRECCOMVEN")).SetAsFloat(10);
        for (const char *zero : {"VRDESCCOMVEN", "VRACRCOMVEN", "VRUNITVENDCL", "QTITEMREFIL"})
            items.FieldByName(QString::fromLatin1(zero)).SetAsFloat(0);
        items.FieldByName(QStringLiteral("VRACRCOMANDA")).SetAsFloat(line.surcharge);
        items.FieldByName(QStringLiteral("SOMA")).SetAsFloat(10 * line.quantity);
        items.Post();
    }
    // Moves the cursor to the line; "<sem linha>" when no row has that NRSEQ, which lets a test
    // assert that a cancelled line is gone.
    QString lineText(const QString &nrSeq, const char *column)
    {
        ClientDataSet &items = data().cdsItems;
        return items.Locate(QStringLiteral("NRSEQ"), nrSeq) ? items.FieldByName(QString::fromLatin1(column)).AsString()
                                                              : QStringLiteral("<sem linha>");
    }
    // A failed ASSERT here returns only from this helper, not from the calling test, so the test
    // goes on with the line unchanged.
    void setLineText(const QString &nrSeq, const char *column, const QString &value)
    {
        ClientDataSet &items = data().cdsItems;
        ASSERT_TRUE(items.Locate(QStringLiteral("NRSEQ"), nrSeq));
        items.Edit();
        items.FieldByName(QString::fromLatin1(column)).SetAsString(value);
        items.Post();
    }
    // Adds a row to any dataset, creating it first, with every value set as text.
    static void addRow(ClientDataSet &rows, const QList<std::pair<const char *, QString>> &values)
    {
        if (!rows.Active())
            rows.CreateDataSet();
        rows.Append();
        for (const auto &[column, value] : values)
            rows.FieldByName(QString::fromLatin1(column)).SetAsString(value);
        rows.Post();
    }
    // The button is enabled before click() because a disabled QAbstractButton ignores click(); the
    // guards tested are therefore the handler's own, not the button's state.
    void pressF8()
    {
        auto *button = form->findChild<QAbstractButton *>(FormName::spbCancProd);
        ASSERT_NE(button, nullptr);
        button->setEnabled(true);
        button->click();
    }
    // A fiscal printer of `model` in use, whose date and serial check out.
    void printerInUse(int model)
    {
        state().editParams().boUTILIZAIMPFIS = true;
        state().editParams().inIDTIPOIMPFIS = model;
        DateCheckAnswer date;
        date.ok = true;
        host->setDefault(&Pkg_Hrk00001::VerificaData, date);
        host->setDefault(&Pkg_Hrk00001::VerificaSerialImp, HostResult::done());
    }
    // How many times the fake dialog has been opened so far in this test.
    int dialogCalls() const { return host->count(&Pkg_Hrk00002::CancelaPedido); }
    QWidget *panel() { return form->findChild<QWidget *>(FormName::panBalcao); }
    QString caption(QLatin1StringView name) { return form->findChild<QLabel *>(name)->text(); }

    // The tab's order lines on the test's base.
    void openBase()
    {
        // A second connection to the test's base, used to seed and read ITCOMANDAVEN and
        // ITCOMANDAVENDES directly.
        helper = std::make_unique<Qub_movrela::DbConnection>(QStringLiteral("itemCancelHelper"));
        helper->useConnectionString(m_base->connectionString());
    }
    void exec(const QString &sql)
    {
        // On failure the base's own error text is printed with the statement.
        ASSERT_TRUE(helper->execute(QStringLiteral("test"), sql, {})) << helper->lastError().databaseText.toStdString();
    }
    // QTITEMREFIL of one order line, with a null count read as 0; -1 when no row matches, so a
    // missing row is told apart from a zero count.
    double refillCount(const QString &line)
    {
        Qub_movrela::QueryRows rows;
        EXPECT_TRUE(helper->execute(QStringLiteral("test"),
                                    QStringLiteral("SELECT COALESCE(QTITEMREFIL, 0) FROM ITCOMANDAVEN WHERE "
                                                   "NRPRODCOMVEN = '") + line + QLatin1Char('\''),
                                    {}, &rows));
        return rows.rows.isEmpty() ? -1 : rows.rows.first().first().toDouble();
    }

    // NRSEQs the fake dialog cancels, in order; left empty, the dialog cancels nothing.
    QStringList toCancel;
    QString reason; // the reason the dialog records; empty: none
    std::unique_ptr<Qub_movrela::DbConnection> helper;
};

// ---- the guards ------------------------------------------------------------------------------

TEST_F(ItemCancelTest, EmptyReceiptIsRefusedWithProdNVendAndTheDialogNeverOpens)
{
    // With no lines, F8 shows only Prod_N_Vend, never opens the dialog and leaves the busy flag
    // cleared.
    pressF8();
    EXPECT_EQ(messages->texts(), QStringList{context().Msg(QStringLiteral("Prod_N_Vend"))});
    EXPECT_EQ(dialogCalls(), 0);
    EXPECT_FALSE(state().busy.boCancCupomAux1);
}

TEST_F(ItemCancelTest, WhileAnotherHandlerIsBusyF8DoesNothing)
{
    addLine({"001", "100"});
    // Busy flag already set: F8 must return silently without clearing it.
    state().busy.boCancCupomAux1 = true;
    pressF8();
    EXPECT_EQ(dialogCalls(), 0);
    EXPECT_TRUE(messages->texts().isEmpty());
    EXPECT_TRUE(state().busy.boCancCupomAux1) << "the flag belongs to the handler that set it";
}

// Each case sets boImprimindoCompCred and stIDCOLETOR, and `key` names the single message
// expected.
struct RefusalCase
{
    const char *name;
    bool creditVoucherPrinting;
    const char *collector;
    const char *key;
};

class ItemCancelRefusal : public ItemCancelTest, public ::testing::WithParamInterface<RefusalCase>
{
};

// A line is ready to cancel, so only the guard can stop it. The message appears once, the dialog
// never opens and the line stays. The busy flag is released and the panel is enabled again.
TEST_P(ItemCancelRefusal, IsShownLeavesTheSaleAndGivesFlagAndPanelBack)
{
    const RefusalCase c = GetParam();
    addLine({"001", "100"});
    toCancel = {QStringLiteral("001")};
    state().busy.boImprimindoCompCred = c.creditVoucherPrinting;
    state().editParams().stIDCOLETOR = QString::fromLatin1(c.collector);
    pressF8();
    EXPECT_EQ(messages->texts(), QStringList{context().Msg(QString::fromLatin1(c.key))});
    EXPECT_EQ(dialogCalls(), 0);
    EXPECT_EQ(lineText("001", "CDPRODUTO"), QStringLiteral("100"));
    EXPECT_FALSE(state().busy.boCancCupomAux1);
    EXPECT_TRUE(panel()->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(F8, ItemCancelRefusal,
                         ::testing::Values(RefusalCase{"CreditVoucherStillPrinting", true, "N", "OPE_COMP_CRED"},
                                           RefusalCase{"CollectorTillAtTheCounter", false, "C", "Ope_Col"}),
                         [](const ::testing::TestParamInfo<RefusalCase> &info) { return std::string(info.param.name); });

// The request carries the debit-sale flag, table, stRecebAux5 and mode, with creditoPessoal false
// since nothing set it. The datasets are checked by address and in order, so the dialog works on
// the form's own items, cancelled lines and family balance.
TEST_F(ItemCancelTest, DialogGetsTheSaleKindTableBuyerAndModeWithTheThreeDatasets)
{
    addLine({"001", "100"});
    addLine({"002", "200"});
    state().flags.boVendaDebito = true;
    state().host.stNRMESA = QStringLiteral("0007");
    state().fiscal.stRecebAux5 = QStringLiteral("DNI");
    pressF8();
    ASSERT_EQ(dialogCalls(), 1);
    const OrderCancelRequest request = host->last(&Pkg_Hrk00002::CancelaPedido);
    EXPECT_TRUE(request.vendaDebito);
    EXPECT_FALSE(request.creditoPessoal);
    EXPECT_EQ(request.nrMesa, QStringLiteral("0007"));
    EXPECT_EQ(request.stRecebAux5, QStringLiteral("DNI"));
    EXPECT_EQ(request.modoVenda, QStringLiteral("B"));
    const QList<const ClientDataSet *> sets = host->lastDatasets(&Pkg_Hrk00002::CancelaPedido);
    EXPECT_EQ(sets, (QList<const ClientDataSet *>{&data().cdsItems, &data().cdsItensCancelados,
                                                  &data().cdsFamiliaSaldo}));
}

// ---- traces of the cancelled lines -------------------------------------------------------------

struct ObservationCase
{
    const char *name;
    const char *before;
    const char *occurrence;
    const char *after;
};

class ObservationText : public ItemCancelTest, public ::testing::WithParamInterface<ObservationCase>
{
};

// Cancelling the observation item "900" under "001" removes its occurrence text from the parent's
// STOBSPEDIDO, while the occurrence row in cdsObsItens stays.
TEST_P(ObservationText, CancelledObservationItemTakesItsTextOffTheParentLine)
{
    const ObservationCase c = GetParam();
    addLine({"001", "100"});
    addLine({"002", "900", "001"});
    setLineText("001", "STOBSPEDIDO", QString::fromUtf8(c.before));
    addRow(data().cdsObsItens, {{"NRSEQ", "001"}, {"CDPRODUTO", "100"}, {"CDPRODOBS", "900"},
                                {"DSOCORR", QString::fromUtf8(c.occurrence)}});
    toCancel = {QStringLiteral("002")};
    pressF8();
    EXPECT_EQ(lineText("001", "STOBSPEDIDO"), QString::fromUtf8(c.after));
    EXPECT_EQ(data().cdsObsItens.RecordCount(), 1) << "the occurrence row stays";
}

// Entries end with ";" and are compared with blanks trimmed. Only the first of equal entries goes:
// " BACON; Sem sal; BACON;" minus "BACON" leaves " Sem sal; BACON;".
INSTANTIATE_TEST_SUITE_P(
    F8, ObservationText,
    ::testing::Values(ObservationCase{"OnlyEntryLeavesNothing", " BACON EXTRA;", "BACON EXTRA", ""},
                      ObservationCase{"ComparedWithoutBlanks", " Sem sal; BACON EXTRA ; Bem passado;", " BACON EXTRA",
                                      " Sem sal; Bem passado;"},
                      ObservationCase{"OnlyTheFirstOfTwoEqualEntries", " BACON; Sem sal; BACON;", "BACON",
                                      " Sem sal; BACON;"},
                      ObservationCase{"OtherTextStays", " Sem sal;", "BACON", " Sem sal;"}),
    [](const ::testing::TestParamInfo<ObservationCase> &info) { return std::string(info.param.name); });

// Each remaining entry is rebuilt as one blank, its text and ";". Repeated calls therefore add no
// blanks, and empty entries are dropped: ";;A;;" without "Z" gives " A;".
TEST(ItemCancelEntries, RewritingTheRemainingEntriesDoesNotGrowTheirBlanks)
{
    QString text = QStringLiteral(" A; B; C;");
    text = ItemCancelText::withoutEntry(text, QStringLiteral("X"));
    text = ItemCancelText::withoutEntry(text, QStringLiteral("B"));
    EXPECT_EQ(text, QStringLiteral(" A; C;"));
    EXPECT_EQ(ItemCancelText::withoutEntry(QStringLiteral(";;A;;"), QStringLiteral("Z")), QStringLiteral(" A;"));
}

TEST_F(ItemCancelTest, CancelledComboPartLeavesTheComboAndItsObservationText)
{
    addLine({"001", "11001"});
    addLine({"002", "05001", "001", "002"});
    addLine({"003", "900", "001"});
    addRow(data().cdsItPromoComb, {{"NRSEQ", "001"}, {"NRSEQORIG", "001"}, {"NRSEQITCANC", "002"}, {"CDPRODUTO", "05001"}});
    addRow(data().cdsItPromoComb, {{"NRSEQ", "001"}, {"NRSEQORIG", "002"}, {"NRSEQITCANC", "004"}, {"CDPRODUTO", "07001"},
                                   {"TXPRODCOMVENEST", " Sem gelo; Com limão;"}});
    addRow(data().cdsObsItensEst, {{"NRSEQ", "001"}, {"NRSEQORIG", "002"}, {"CDPRODOBS", "900"}, {"DSOCORR", "Com limão"}});
    toCancel = {QStringLiteral("002"), QStringLiteral("003")};
    pressF8();
    ClientDataSet &combo = data().cdsItPromoComb;
    ASSERT_EQ(combo.RecordCount(), 1);
    combo.First();
    EXPECT_EQ(combo.FieldByName(QStringLiteral("CDPRODUTO")).AsString(), QStringLiteral("07001"));
    EXPECT_EQ(combo.FieldByName(QStringLiteral("TXPRODCOMVENEST")).AsString(), QStringLiteral(" Sem gelo;"));
    EXPECT_EQ(lineText("001", "CDPRODUTO"), QStringLiteral("11001"));
}

TEST_F(ItemCancelTest, LineWithoutParentTouchesNoComboRowWithEmptyKeys)
{
    addLine({"001", "100"});
    addLine({"002", "200"});
    addRow(data().cdsItPromoComb, {{"NRSEQ", ""}, {"NRSEQITCANC", ""}, {"CDPRODUTO", "07001"}});
    toCancel = {QStringLiteral("002")};
    pressF8();
    EXPECT_EQ(data().cdsItPromoComb.RecordCount(), 1);
}

// ---- refills -----------------------------------------------------------------------------------

TEST_F(ItemCancelTest, RefillCancelledAtATableLowersTheCountOfTheOrdinaryLineInTheOpenOrder)
{
    state().host.stModoVenda = QStringLiteral("M");
    addLine({"001", "07006"});
    setLineText("001", "QTITEMREFIL", QStringLiteral("3"));
    addLine({"002", "07006", {}, {}, QStringLiteral("S"), QStringLiteral("01"), 2});
    toCancel = {QStringLiteral("002")};
    ServerSeams seams = ServerSeams::current();
    QStringList serverCalls;
    seams.tabs.getProdRefil = [&serverCalls](const QString &, const QString &, const QString &, const QString &,
                                             const QString &) {
        serverCalls.append(QStringLiteral("getProdRefil"));
        return Variant();
    };
    ScopedTable<ServerSeams> scoped(seams);
    pressF8();
    EXPECT_DOUBLE_EQ(data().cdsItems.Locate(QStringLiteral("NRSEQ"), QStringLiteral("001"))
                         ? data().cdsItems.FieldByName(QStringLiteral("QTITEMREFIL")).AsFloat()
                         : -1,
                     1);
    EXPECT_TRUE(serverCalls.isEmpty());
}

TEST_F(ItemCancelTest, RefillWhoseLineWentInAnEarlierOrderIsGivenBackOnTheServer)
{
    // Order lines for sale 100, tab 12: 000003 at seat 01 with count 2, 000004 at seat 02, and
    // 000005 at seat 01 with status '6'. The refill at seat 01 with quantity 1 must bring only
    // 000003 from 2 to 1.
    openBase();
    exec(QStringLiteral("INSERT INTO ITCOMANDAVEN (CDFILIAL, NRVENDAREST, NRCOMANDA, NRPRODCOMVEN, CDPRODUTO, "
                        "NRLUGARMESA, IDPRODREFIL, IDSTPRCOMVEN, QTITEMREFIL) VALUES "
                        "('1', '100', '12', '000003', '07006', '01', 'N', '3', 2), "
                        "('1', '100', '12', '000004', '07006', '02', 'N', '3', 1), "
                        "('1', '100', '12', '000005', '07006', '01', 'N', '6', 4)"));
    state().host.stModoVenda = QStringLiteral("C");
    state().host.stNRVENDAREST = QStringLiteral("100");
    state().host.stNRCOMANDA = QStringLiteral("12");
    addLine({"001", "05001"});
    addLine({"002", "07006", {}, {}, QStringLiteral("S"), QStringLiteral("01"), 1});
    toCancel = {QStringLiteral("002")};
    pressF8();
    EXPECT_DOUBLE_EQ(refillCount(QStringLiteral("000003")), 1);
    EXPECT_DOUBLE_EQ(refillCount(QStringLiteral("000004")), 1) << "another seat";
    EXPECT_DOUBLE_EQ(refillCount(QStringLiteral("000005")), 4) << "a cancelled line";
    EXPECT_TRUE(messages->texts().isEmpty());
}

TEST_F(ItemCancelTest, RefillAtTheCounterIsNotUndone)
{
    addLine({"001", "07006"});
    addLine({"002", "07006", {}, {}, QStringLiteral("S")});
    setLineText("001", "QTITEMREFIL", QStringLiteral("1"));
    toCancel = {QStringLiteral("002")};
    pressF8();
    EXPECT_EQ(lineText("001", "QTITEMREFIL"), QStringLiteral("1"));
}

TEST_F(ItemCancelTest, RefusedBaseIsShownOnceAndTheCancellationEndsCleanly)
{
    openBase();
    // With ITCOMANDAVEN dropped, the server step for the refill fails, yet the line is still
    // removed and the flag and panel are given back.
    exec(QStringLiteral("DROP TABLE ITCOMANDAVEN"));
    state().host.stModoVenda = QStringLiteral("C");
    state().host.stNRVENDAREST = QStringLiteral("100");
    state().host.stNRCOMANDA = QStringLiteral("12");
    addLine({"001", "05001"});
    addLine({"002", "07006", {}, {}, QStringLiteral("S")});
    toCancel = {QStringLiteral("002")};
    pressF8();
    EXPECT_EQ(messages->count(), 1);
    EXPECT_EQ(lineText("002", "CDPRODUTO"), QStringLiteral("<sem linha>"));
    EXPECT_FALSE(state().busy.boCancCupomAux1);
    EXPECT_TRUE(panel()->isEnabled());
}

TEST_F(ItemCancelTest, CancellingNothingDoesNotUndoTheRefillsOfEarlierCancellationsAgain)
{
    openBase();
    exec(QStringLiteral("INSERT INTO ITCOMANDAVEN (CDFILIAL, NRVENDAREST, NRCOMANDA, NRPRODCOMVEN, CDPRODUTO, "
                        "NRLUGARMESA, IDPRODREFIL, IDSTPRCOMVEN, QTITEMREFIL) VALUES "
                        "('1', '100', '12', '000003', '07006', '01', 'N', '3', 2)"));
    state().host.stModoVenda = QStringLiteral("C");
    state().host.stNRVENDAREST = QStringLiteral("100");
    state().host.stNRCOMANDA = QStringLiteral("12");
    addLine({"001", "05001"});
    addLine({"002", "07006", {}, {}, QStringLiteral("S")});
    toCancel = {QStringLiteral("002")};
    // The first F8 brings 000003 to 1. The second cancels nothing, and the count must not drop
    // again.
    pressF8();
    ASSERT_DOUBLE_EQ(refillCount(QStringLiteral("000003")), 1);
    toCancel.clear();
    pressF8();
    EXPECT_DOUBLE_EQ(refillCount(QStringLiteral("000003")), 1);
    EXPECT_EQ(dialogCalls(), 2);
}

// A reason holding a NUL would have its give-up refused by the base when the give-ups are
// written: the NUL goes, and the give-up is written with the rest of its reason, as the same
// give-up with that reason typed without it.
TEST_F(ItemCancelTest, AGiveUpWhoseReasonHoldsANulIsWrittenAsTheSameGiveUpWithoutIt)
{
    openBase();
    // Two lines of one product, each given up in turn; a third keeps the sale open.
    addLine({"001", "05001"});
    addLine({"002", "05001"});
    addLine({"003", "07006"});
    // Empties the cancelled lines so each run writes only its own give-up. It cancels one line
    // with the typed reason and writes the give-ups for `sale`, then returns each written row as
    // "product|reason|quantity".
    const auto written = [this](const QString &sale, const QString &line, const QString &typed) {
        if (data().cdsItensCancelados.Active())
            data().cdsItensCancelados.EmptyDataSet();
        toCancel = {line};
        reason = typed;
        pressF8();
        const Variant answer = context().server().tabs.setGeraDesistencia(QStringLiteral("1"), QStringLiteral("001"), sale,
                                                                          data().cdsItensCancelados);
        EXPECT_FALSE(answer.isFailure()) << answer.failureText().toStdString();
        Qub_movrela::QueryRows rows;
        EXPECT_TRUE(helper->execute(QStringLiteral("test"),
                                    QStringLiteral("SELECT CDPRODUTO, DSOBSCANITE, QTPRODITCOMVENDES FROM ITCOMANDAVENDES "
                                                   "WHERE NRVENDAREST = '") + sale + QLatin1Char('\''),
                                    {}, &rows));
        QStringList found;
        for (const auto &row : std::as_const(rows.rows))
            found << row.at(0).toString() + QLatin1Char('|') + row.at(1).toString() + QLatin1Char('|')
                         + QString::number(row.at(2).toDouble());
        return found;
    };
    const QStringList plain = written(QStringLiteral("SEMFALHA"), QStringLiteral("001"), QStringLiteral("Cliente desistiu"));
    ASSERT_EQ(plain, QStringList{"05001|Cliente desistiu|1"});
    // With the NUL dropped, "Cliente " and "desistiu" join into "Cliente desistiu", so the rows
    // must equal the plain run's.
    EXPECT_EQ(written(QStringLiteral("COMNUL"), QStringLiteral("002"), QStringLiteral("Cliente ") + QChar(0) + QStringLiteral("desistiu")),
              plain);
}

// ---- totals and the end of the sale ------------------------------------------------------------

TEST_F(ItemCancelTest, SurchargeOfTheCancelledLinesComesOffTheTabSurcharge)
{
    // Tab surcharge 5, with line surcharges 2 and 3: cancelling 002 takes 3 off, leaving 2, and
    // the product caption is reset to a single blank.
    state().host.stModoVenda = QStringLiteral("C");
    state().totals.doVrAcrComanda = 5;
    addLine({"001", "100", {}, {}, QStringLiteral("N"), QStringLiteral("01"), 1, 2});
    addLine({"002", "200", {}, {}, QStringLiteral("N"), QStringLiteral("01"), 1, 3});
    toCancel = {QStringLiteral("002")};
    pressF8();
    EXPECT_DOUBLE_EQ(state().totals.doVrAcrComanda, 2);
    EXPECT_EQ(caption(FormName::lblProduto), QStringLiteral(" "));
}

TEST_F(ItemCancelTest, LastLineCancelledAtTheCounterWithoutPrinterFreesTheTill)
{
    // Cancelling the only line at the counter with no fiscal printer closes the receipt and zeroes
    // the sale total.
    addLine({"001", "100"});
    toCancel = {QStringLiteral("001")};
    pressF8();
    EXPECT_FALSE(state().flags.boCupomAberto);
    EXPECT_TRUE(data().cdsItems.IsEmpty());
    EXPECT_TRUE(!data().cdsItensCancelados.Active() || data().cdsItensCancelados.IsEmpty())
        << "the sale is gone with its cancelled lines";
    EXPECT_DOUBLE_EQ(state().totals.doTotalVenda, 0);
}

TEST_F(ItemCancelTest, LineLeftAtTheCounterKeepsTheSaleOpen)
{
    // One line left: the receipt stays open with one cancelled row.
    addLine({"001", "100"});
    addLine({"002", "200"});
    toCancel = {QStringLiteral("001")};
    pressF8();
    EXPECT_TRUE(state().flags.boCupomAberto);
    EXPECT_EQ(data().cdsItensCancelados.RecordCount(), 1);
    EXPECT_EQ(lineText("002", "CDPRODUTO"), QStringLiteral("200"));
}

// `model` goes to inIDTIPOIMPFIS and `badgeMode` to boModoCartao before F8; the last two members
// are the expected flags afterwards.
struct PrinterCase
{
    const char *name;
    int model;
    bool badgeMode;
    bool receiptStaysOpen;
    bool badgeModeAfter;
};

class LastLineWithPrinter : public ItemCancelTest, public ::testing::WithParamInterface<PrinterCase>
{
};

// Model 1 keeps the receipt open after its last line goes; models 16 and 30 close the sale and
// leave badge mode.
TEST_P(LastLineWithPrinter, ClosesTheSaleOnlyWhereTheReceiptIsIssuedAtTheClose)
{
    const PrinterCase c = GetParam();
    printerInUse(c.model);
    state().flags.boModoCartao = c.badgeMode;
    addLine({"001", "100"});
    toCancel = {QStringLiteral("001")};
    pressF8();
    EXPECT_EQ(state().flags.boCupomAberto, c.receiptStaysOpen);
    EXPECT_EQ(state().flags.boModoCartao, c.badgeModeAfter);
}

INSTANTIATE_TEST_SUITE_P(F8, LastLineWithPrinter,
                         ::testing::Values(PrinterCase{"ItemByItemPrinterKeepsItsReceipt", 1, false, true, false},
                                           PrinterCase{"Model16LeavesBadgeMode", 16, true, false, false},
                                           PrinterCase{"Model30LeavesBadgeMode", 30, true, false, false},
                                           PrinterCase{"Model30WithoutBadge", 30, false, false, false}),
                         [](const ::testing::TestParamInfo<PrinterCase> &info) { return std::string(info.param.name); });

// Model 26 with a line left writes Cupom_Aberto on the cashier label.
TEST_F(ItemCancelTest, Model26WritesCupomAbertoOnTheCashierLine)
{
    printerInUse(26);
    addLine({"001", "100"});
    addLine({"002", "200"});
    toCancel = {QStringLiteral("002")};
    pressF8();
    EXPECT_EQ(caption(FormName::lblMensagemCaixa), context().Msg(QStringLiteral("Cupom_Aberto")));
}

// The second F8 reaches the dialog again, which shows the first left the busy flag released even
// though nothing was cancelled.
TEST_F(ItemCancelTest, LineTheDialogKeptStaysAndTheNextF8Runs)
{
    addLine({"001", "100"});
    pressF8(); // the dialog cancels nothing (a printer that refused, or the operator left)
    EXPECT_EQ(lineText("001", "CDPRODUTO"), QStringLiteral("100"));
    EXPECT_TRUE(state().flags.boCupomAberto);
    toCancel = {QStringLiteral("001")};
    pressF8();
    EXPECT_EQ(dialogCalls(), 2);
    EXPECT_TRUE(data().cdsItems.IsEmpty());
}
