/*
 * Tests how the sale form's shell writes receipt lines to the grid dataset and, when the customer
 * display is on, to the display's dataset. They also cover how the shell fills the footer labels
 * and what closing the form clears. Each test gets a fresh TfrmVendaCons in sale mode "B".
 * useDisplay creates the display form and switches it on. currentItem supplies the current
 * cdsItems row whose inclusion time and seat show up in LinhaEx2's lines. Expectations compare
 * whole columns, so row order and row count are checked together.
 */
#include "screenfixture.h"

#include <sale/saledatasets.h>
#include <sale/salecontext.h>
#include <sale/salestate.h>
#include <screen/screenshell.h>
#include <screen/tfrmvendacons.h>
#include <screen/tfrmvisualiza.h>

#include <QLabel>

#include <stdexcept>

namespace {

// Collects one field of every row, in row order, as strings. An empty dataset gives an empty list,
// so comparing lists also checks the number of rows.
QStringList column(ClientDataSet &dataset, const char *field)
{
    QStringList values;
    // Takes the packet once and reads every row from that copy.
    const DataPacket packet = dataset.Data();
    for (int row = 0; row < packet.rows.size(); ++row)
        values << packet.value(row, QString::fromLatin1(field)).toString();
    return values;
}

} // namespace

class ReceiptLines : public ScreenTest
{
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        // A new form for each test, so grid rows, labels and state never carry over between tests.
        m_form = std::make_unique<TfrmVendaCons>();
        // Counter mode is the baseline. The table-mode test switches to "M", which adds the seat
        // position to the time line.
        state().host.stModoVenda = QStringLiteral("B");
    }
    void TearDown() override
    {
        // The form is destroyed before the base fixture tears down, while everything the form was
        // built against still exists.
        m_form.reset();
        ScreenTest::TearDown();
    }

    SaleState &state() { return m_form->state(); }
    ScreenShell &shell() { return m_form->context().shell(); }
    ClientDataSet &grid() { return m_form->datasets().cdsExtratoTemp; }
    QString label(const char *name) { return m_form->findChild<QLabel *>(QString::fromLatin1(name))->text(); }

    TfrmVisualiza &useDisplay()
    {
        TfrmVisualiza &display = createFrmVisualiza();
        // Without this flag the display form exists but receives nothing, as
        // FreeLineWithoutDisplayTouchesOnlyTheGrid checks.
        state().startup.boExibeVisualiza = true;
        return display;
    }

    // One line of cdsItems as the receipt refresh leaves it current.
    void currentItem(const QString &promotion, const QString &weighed, const QString &seat)
    {
        ClientDataSet &items = m_form->datasets().cdsItems;
        items.Close();
        items.CreateDataSet();
        items.Append();
        items.FieldByName(QStringLiteral("CDPRODPROMOCAO")).SetAsString(promotion);
        items.FieldByName(QStringLiteral("IDPESAPROD")).SetAsString(weighed);
        items.FieldByName(QStringLiteral("NRLUGARMESA")).SetAsString(seat);
        // Fixed inclusion time, which the receipt shows as "Horário: 09:07:03".
        items.FieldByName(QStringLiteral("DTINCLUSAO")).SetAsDateTime(QDateTime(QDate(2024, 3, 5), QTime(9, 7, 3)));
        items.Post();
    }

    std::unique_ptr<TfrmVendaCons> m_form;
};

// One free line is cut to 35 characters on the grid and to 25 on the display.
TEST_F(ReceiptLines, FreeLineIsCutFor35OnTheGridAnd25OnTheDisplay)
{
    TfrmVisualiza &display = useDisplay();
    const QString text = QStringLiteral("TOTAL DO PEDIDO DA MESA 12 COM SERVIÇO");
    shell().Linha(text);
    EXPECT_EQ(column(grid(), "DSITEM"), QStringList{text.left(35)});
    EXPECT_EQ(column(display.cdsExtratoVisualiza, "DSITEM"), QStringList{text.left(25)});
}

TEST_F(ReceiptLines, FreeLineWithoutDisplayTouchesOnlyTheGrid)
{
    TfrmVisualiza &display = createFrmVisualiza();
    shell().Linha(QStringLiteral("PEDIDOS REALIZADOS"));
    EXPECT_EQ(grid().RecordCount(), 1);
    // The display dataset is never even opened when the display is off.
    EXPECT_FALSE(display.cdsExtratoVisualiza.Active());
}

struct ItemCase
{
    const char *name;
    const char *promotion;
    const char *unitShown;
};

class ItemBlocks : public ReceiptLines, public ::testing::WithParamInterface<ItemCase>
{
};

// Two units at 10 with 1,00 off cost 2 × 10 − 1 = 19,00. The Plain case shows the unit as 19 / 2 =
// 9,50. The Promotion case keeps the list price of 10,00.
TEST_P(ItemBlocks, TwoAtTenWithOneOffShowsUnitAndTotal)
{
    TfrmVisualiza &display = useDisplay();
    currentItem(QString::fromLatin1(GetParam().promotion), QStringLiteral("N"), QStringLiteral("2"));
    shell().LinhaEx1(QStringLiteral("1.01.005"), QStringLiteral("REFRIGERANTE LATA 350ML GELADO"),
                     QStringLiteral("001"), QString(), QStringLiteral("2"), QStringLiteral("10"),
                     QStringLiteral("0"));
    shell().LinhaEx2(QStringLiteral("2"), QStringLiteral("10"), QStringLiteral("0"), QStringLiteral("001"),
                     true, QStringLiteral("2"), QStringLiteral("UN"), 1.0, 0.0,
                     QStringLiteral("SEM GELO E COM LIMÃO, POR FAVOR, BEM GELADO"));

    const QString unit = QString::fromLatin1(GetParam().unitShown);
    // Rows, in order: code, description cut to 25, the quantity line padded to the total, the time
    // line without a seat in mode "B", the observation cut to 30, then a 43-dash separator.
    EXPECT_EQ(column(grid(), "DSITEM"),
              QStringList({QStringLiteral("1.01.005"), QStringLiteral("REFRIGERANTE LATA 350ML G"),
                           QStringLiteral("UN - 00002 X ") + unit + QStringLiteral("            19,00"),
                           QStringLiteral("Horário: 09:07:03 "),
                           QStringLiteral("SEM GELO E COM LIMÃO, POR FAVO"), QString(43, QLatin1Char('-'))}));
    // All six rows carry the item's sequence "001", tying the block to one item.
    EXPECT_EQ(column(grid(), "NRSEQ"), QStringList(6, QStringLiteral("001")));
    EXPECT_EQ(column(grid(), "STVALOR").at(2), QStringLiteral("10"));
    EXPECT_EQ(column(grid(), "STQTDE").at(0), QStringLiteral("2"));
    // The display line shows quantity and unit price, here 2 X 10,00, undiscounted even though the
    // grid's unit depends on the promotion.
    EXPECT_EQ(column(display.cdsExtratoVisualiza, "DSITEM2").at(0), QStringLiteral("2 X 10,00"));
    // The customer sees what the line costs, as the receipt shows it: its discount off.
    EXPECT_EQ(column(display.cdsExtratoVisualiza, "DSITEM3").at(0), QStringLiteral("19,00"));
    // The display separates items with 25 dashes, matching its narrower width.
    EXPECT_EQ(column(display.cdsExtratoVisualiza, "DSITEM").at(1), QString(25, QLatin1Char('-')));
}

// The plate of 22,90 with its 2,00 addition (a day's surcharge, a combined product's extra) costs
// the customer 24,90: the display says so, as the receipt does.
TEST_F(ReceiptLines, DisplayShowsTheLineWithItsAddition)
{
    TfrmVisualiza &display = useDisplay();
    currentItem(QString(), QStringLiteral("N"), QStringLiteral("1"));
    shell().LinhaEx1(QStringLiteral("1.01.001"), QStringLiteral("PRATO FEITO"), QStringLiteral("001"), QString(),
                     QStringLiteral("1"), QStringLiteral("22,9"), QStringLiteral("0"));
    shell().LinhaEx2(QStringLiteral("1"), QStringLiteral("22,9"), QStringLiteral("0"), QStringLiteral("001"), false,
                     QString(), QStringLiteral("UN"), 0.0, 2.0, QString());

    // 22,90 + 2,00 addition = 24,90, the value the display's DSITEM3 and the grid's quantity line
    // both end with.
    EXPECT_EQ(column(display.cdsExtratoVisualiza, "DSITEM2").at(0), QStringLiteral("1 X 22,90"));
    EXPECT_EQ(column(display.cdsExtratoVisualiza, "DSITEM3").at(0), QStringLiteral("24,90"));
    EXPECT_EQ(column(grid(), "DSITEM").at(2).right(5), QStringLiteral("24,90"));
}

// Each case's name becomes the test's name suffix.
INSTANTIATE_TEST_SUITE_P(Items, ItemBlocks,
                         ::testing::Values(ItemCase{"Plain", "", "9,50"}, ItemCase{"Promotion", "0900", "10,00"}),
                         [](const auto &info) { return std::string(info.param.name); });

// Only LinhaEx2 is called, so the block has three rows and no code or description rows.
TEST_F(ReceiptLines, TableModeAddsTheSeatAndAnEmptyObservationWritesNoLine)
{
    state().host.stModoVenda = QStringLiteral("M");
    currentItem(QString(), QStringLiteral("N"), QStringLiteral("3"));
    shell().LinhaEx2(QStringLiteral("1"), QStringLiteral("5,5"), QStringLiteral("0"), QStringLiteral("002"),
                     false, QStringLiteral("3"), QStringLiteral("UN"), 0.0, 0.0, QString());
    // With no discount, the unit 5,50 equals the total. Mode "M" appends "Posição: 3" from the
    // current item's seat. The empty observation writes no row, so the separator follows the time
    // line directly.
    EXPECT_EQ(column(grid(), "DSITEM"),
              QStringList({QStringLiteral("UN - 00001 X 5,50             5,50"),
                           QStringLiteral("Horário: 09:07:03 Posição: 3"), QString(43, QLatin1Char('-'))}));
}

// "dois" does not parse as a quantity, and LinhaEx1 throws std::invalid_argument.
TEST_F(ReceiptLines, QuantityThatIsNoNumberIsRefused)
{
    currentItem(QString(), QStringLiteral("N"), QString());
    EXPECT_THROW(shell().LinhaEx1(QStringLiteral("1"), QStringLiteral("X"), QStringLiteral("001"), QString(),
                                  QStringLiteral("dois"), QStringLiteral("1"), QStringLiteral("0")),
                 std::invalid_argument);
}

struct TicketCase
{
    const char *name;
    const char *answer;
    const char *average;
    const char *count;
};

class TicketAverage : public ReceiptLines, public ::testing::WithParamInterface<TicketCase>
{
};

TEST_P(TicketAverage, StandardFooterShowsTheHostsFigures)
{
    // "S" turns on the ticket-average labels, which the test then expects to be visible.
    state().editParams().stIDEXIBTICCUP = QStringLiteral("S");
    // "antes" marks a label the host's answer left untouched.
    m_form->findChild<QLabel *>(QStringLiteral("lblValTicketMedio"))->setText(QStringLiteral("antes"));
    m_form->findChild<QLabel *>(QStringLiteral("lblValQuantCupom"))->setText(QStringLiteral("antes"));
    // The host answers "average-count". A missing piece leaves its label as it was.
    host->setDefault(&Pkg_Hrk00002::CalcTicketMedio, TextAnswer{true, QString::fromLatin1(GetParam().answer), {}});
    shell().RestauraRodape(QStringLiteral("1"), QString());
    EXPECT_EQ(label("lblValTicketMedio"), QString::fromUtf8(GetParam().average));
    EXPECT_EQ(label("lblValQuantCupom"), QString::fromUtf8(GetParam().count));
    EXPECT_TRUE(m_form->findChild<QLabel *>(QStringLiteral("lblTicketMedio"))->isVisibleTo(m_form.get()));
}

// "25,5-12" fills both labels. "12" without a dash is read as the count only. "-7" gives only the
// count. "30-" gives only the average.
INSTANTIATE_TEST_SUITE_P(Texts, TicketAverage,
                         ::testing::Values(TicketCase{"Both", "25,5-12", "R$ 25,50", "12,000"},
                                           TicketCase{"NoDash", "12", "antes", "12,000"},
                                           TicketCase{"NoAverage", "-7", "antes", "7,000"},
                                           TicketCase{"NoCount", "30-", "R$ 30,00", "antes"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ReceiptLines, StandardFooterNamesBranchStoreDeskAndOperator)
{
    // Every field that the branch, store, till and company labels are built from.
    Parameters &params = state().editParams();
    params.stCDFILIAL = QStringLiteral("0001");
    params.stNMFILIAL = QStringLiteral("Centro");
    params.stCDLOJA = QStringLiteral("01");
    params.stCDCAIXA = QStringLiteral("003");
    params.stCDEMPRESA = QStringLiteral("10");
    params.stNMRAZSOCEMPR = QStringLiteral("Cantina Boa Ltda");
    state().rights.stNMOPERADOR = QStringLiteral("MARIA");
    // Footer mode "1" is the standard footer built from the parameters and the operator.
    shell().RestauraRodape(QStringLiteral("1"), QString());
    EXPECT_EQ(label("lblFilialCaixa"), QStringLiteral("Filial: 0001 Centro - Loja: 01 - Caixa: 003 - MARIA"));
    EXPECT_EQ(label("lblEmpresa"), QStringLiteral("Empresa: 10 Cantina Boa Ltda"));
    EXPECT_TRUE(label("lblCodTela").startsWith(QStringLiteral("KAL51000")));
    // Without stIDEXIBTICCUP set to "S", the ticket-average labels stay hidden, as does the free
    // footer.
    EXPECT_FALSE(m_form->findChild<QLabel *>(QStringLiteral("lblRodape"))->isVisibleTo(m_form.get()));
    EXPECT_FALSE(m_form->findChild<QLabel *>(QStringLiteral("lblTicketMedio"))->isVisibleTo(m_form.get()));
}

TEST_F(ReceiptLines, FreeFooterHidesTheStandardLabels)
{
    // Footer mode "2" shows the given text as is and hides the standard labels.
    shell().RestauraRodape(QStringLiteral("2"), QStringLiteral("Consumidor 4455 - JOSE"));
    EXPECT_EQ(label("lblRodape"), QStringLiteral("Consumidor 4455 - JOSE"));
    EXPECT_TRUE(m_form->findChild<QLabel *>(QStringLiteral("lblRodape"))->isVisibleTo(m_form.get()));
    EXPECT_FALSE(m_form->findChild<QLabel *>(QStringLiteral("lblFilialCaixa"))->isVisibleTo(m_form.get()));
}

// With the display on, closing empties the grid and the display dataset and resets the display
// total to "0,00".
TEST_F(ReceiptLines, ClosingTheFormEmptiesReceiptAndDisplay)
{
    TfrmVisualiza &display = useDisplay();
    display.show();
    shell().Linha(QStringLiteral("X"));
    display.findChild<QLabel *>(QStringLiteral("lblVrTotal"))->setText(QStringLiteral("12,00"));
    m_form->Close();
    EXPECT_FALSE(grid().Active());
    EXPECT_FALSE(display.cdsExtratoVisualiza.Active());
    EXPECT_EQ(display.findChild<QLabel *>(QStringLiteral("lblVrTotal"))->text(), QStringLiteral("0,00"));
}

// With the display off, closing leaves the display's open dataset and its total untouched.
TEST_F(ReceiptLines, ClosingWithTheDisplayOffLeavesTheDisplayAlone)
{
    TfrmVisualiza &display = createFrmVisualiza();
    display.cdsExtratoVisualiza.CreateDataSet();
    display.findChild<QLabel *>(QStringLiteral("lblVrTotal"))->setText(QStringLiteral("12,00"));
    m_form->Close();
    EXPECT_TRUE(display.cdsExtratoVisualiza.Active());
    EXPECT_EQ(display.findChild<QLabel *>(QStringLiteral("lblVrTotal"))->text(), QStringLiteral("12,00"));
}
