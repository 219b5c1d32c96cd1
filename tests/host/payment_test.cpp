/*
 * Tests the payment rules at three levels: Payment::Session on its own, applying each case's
 * payments to a due total; the PaymentDialog, driven through its named widgets; and the
 * Recebimento routine, run against a base of receipt types with keypad answers queued through
 * ScriptedAnswers. The routine tests pass twelve ClientDataSets and check the cash-movement rows
 * written into cdsMovCaixa. The fiscal-desk variant first opens a receipt with one item on the
 * site's fiscal printer, then reads the printer's tape file. The database fixtures reset
 * HostDatabase and the queued answers on teardown, so answers do not carry over between tests.
 */
#include <host/ground/hostdatabase.h>
#include <host/site/hostschema.h>
#include <host/devices/fiscalprinter.h>
#include <host/dialogs/payment.h>
#include <host/ground/scriptedanswers.h>

#include <support/databasefixture.h>

#include <runtime/clientdataset.h>
#include <runtime/clock.h>

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// The first field is the receipt type code (cdTipoRece) that ends up in CDTIPORECE. The card's
// "BC1" and "02" come back as CDBANCARTCR and CDFPIMPFIS in the PaymentRows test.
const Payment::Means cash{"001", "Dinheiro", "1", "001", "1", "DINHEIRO", "", "01"};
const Payment::Means card{"002", "Cartão de crédito", "2", "", "", "CARTAO", "BC1", "02"};
const Payment::Means voucher{"004", "Vale-refeição", "5", "", "", "VALE", "", "04"};

struct PaymentCase
{
    const char *name;
    double due;
    QList<std::pair<Payment::Means, double>> payments;
    int refused;      // how many of the payments are refused
    // Paid is the amount credited against the due total, capped at it: in CashWithChange 100 is
    // handed over but paid is 62.47 and change is 37.53.
    double paid;
    double change;
    bool complete;
};

class PaymentRules : public ::testing::TestWithParam<PaymentCase>
{
};

TEST_P(PaymentRules, SessionAppliesTheRulesOfTheScreen)
{
    Payment::Session session(GetParam().due);
    int refused = 0;
    // add returns an empty string when it accepts a payment and a message when it refuses one, so
    // each non-empty result counts as one refusal.
    for (const auto &[means, value] : GetParam().payments)
        refused += session.add(means, value).isEmpty() ? 0 : 1;
    EXPECT_EQ(refused, GetParam().refused);
    EXPECT_DOUBLE_EQ(session.paid(), GetParam().paid);
    EXPECT_DOUBLE_EQ(session.change(), GetParam().change);
    EXPECT_EQ(session.complete(), GetParam().complete);
}

// In CardAndCash the card's 50 leaves 12.47, and cash 20 covers it with 7.53 change. A card above
// what is left is refused whole, and once complete any further payment is refused. The large cases
// check that cents survive: 10010000 − 10009009.89 = 990.11, 12346000 − 12345678.91 = 321.09, and
// 10000000000000 − 9999999999999.99 = 0.01.
INSTANTIATE_TEST_SUITE_P(
    Cases, PaymentRules,
    ::testing::Values(PaymentCase{"CashExact", 62.47, {{cash, 62.47}}, 0, 62.47, 0, true},
                      PaymentCase{"CashWithChange", 62.47, {{cash, 100}}, 0, 62.47, 37.53, true},
                      PaymentCase{"CardAndCash", 62.47, {{card, 50}, {cash, 20}}, 0, 62.47, 7.53, true},
                      PaymentCase{"CardMayNotPassTheTotal", 62.47, {{card, 70}}, 1, 0, 0, false},
                      PaymentCase{"VoucherThenCard", 30.00, {{voucher, 18.90}, {card, 11.10}}, 0, 30.00, 0, true},
                      PaymentCase{"LessThanTheTotalIsNotComplete", 62.47, {{cash, 60}}, 0, 60, 0, false},
                      PaymentCase{"ZeroIsRefused", 10, {{cash, 0}}, 1, 0, 0, false},
                      PaymentCase{"NothingMoreOncePaid", 10, {{cash, 10}, {card, 1}}, 1, 10, 0, true},
                      PaymentCase{"CentsAreExact", 0.29, {{card, 0.1}, {card, 0.19}}, 0, 0.29, 0, true},
                      PaymentCase{"ChangeAtTenMillion", 10009009.89, {{cash, 10010000}}, 0, 10009009.89, 990.11, true},
                      PaymentCase{"CardThenCashAtTwelveMillion", 12345678.91, {{card, 12345000}, {cash, 1000}}, 0,
                                  12345678.91, 321.09, true},
                      PaymentCase{"ChangeOfACentAtTheLargestTotal", 9999999999999.99, {{cash, 10000000000000}}, 0,
                                  9999999999999.99, 0.01, true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(PaymentRows, OneRowPerPaymentWithItsReceiptType)
{
    Payment::Session session(62.47);
    ASSERT_TRUE(session.add(card, 50).isEmpty());
    ASSERT_TRUE(session.add(cash, 20).isEmpty());
    ClientDataSet movCaixa("cdsMovCaixa");
    movCaixa.FieldDefs().Add("VRMOVIVEND", FieldType::Double); // the sale's own columns stay
    const QDateTime now(QDate(2024, 3, 5), QTime(12, 0));
    Payment::fillMovCaixa(movCaixa, session, {"0001", "000001", "", "CC01", now});

    // One row per accepted payment, in the order added, so the card's row comes first.
    ASSERT_EQ(movCaixa.RecordCount(), 2);
    movCaixa.First();
    EXPECT_EQ(movCaixa.FieldByName("CDTIPORECE").AsString(), "002");
    EXPECT_EQ(movCaixa.FieldByName("IDTIPOMOVIVE").AsString(), "E");
    EXPECT_DOUBLE_EQ(movCaixa.FieldByName("VRMOVIVEND").AsFloat(), 50);
    EXPECT_EQ(movCaixa.FieldByName("CDBANCARTCR").AsString(), "BC1");
    EXPECT_EQ(movCaixa.FieldByName("CDFPIMPFIS").AsString(), "02");
    EXPECT_EQ(movCaixa.FieldByName("CDCCUSCLIE").AsString(), "CC01");
    EXPECT_EQ(movCaixa.FieldByName("QTPARCRECEB").AsString(), "1");
    movCaixa.Next();
    // The cash row records only the 12.47 still owed after the card's 50. The other 7.53 of the 20
    // handed over goes to VRTROCO.
    EXPECT_DOUBLE_EQ(movCaixa.FieldByName("VRMOVIVEND").AsFloat(), 12.47);
    EXPECT_DOUBLE_EQ(movCaixa.FieldByName("VRTROCO").AsFloat(), 7.53);
    // The movement date keeps only the day of `now`; its time becomes midnight.
    EXPECT_EQ(movCaixa.FieldByName("DTMOVIMCAIXA").AsDateTime(), QDateTime(QDate(2024, 3, 5), QTime(0, 0)));
}

class PaymentScreen : public ::testing::Test
{
protected:
    // The dialog is offered cash and card against 62,47. Its means buttons are named btnMeio plus
    // the means code.
    Payment::PaymentDialog dialog{{cash, card}, 62.47};

    void type(const QString &value) { dialog.findChild<QLineEdit *>("edtValor")->setText(value); }
    void click(const QString &name) { dialog.findChild<QPushButton *>(name)->click(); }
    QString caption(const QString &name) { return dialog.findChild<QLabel *>(name)->text(); }
};

TEST_F(PaymentScreen, PayingLessThanTheTotalIsRefused)
{
    type("50,00");
    click("btnMeio002");
    click("btnOK");
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    // 62,47 owed less the 50,00 entered on the card leaves 12,47.
    EXPECT_EQ(caption("lblMensagem"), "Falta pagar R$ 12,47.");
    EXPECT_EQ(caption("lblFalta"), "Falta: R$ 12,47");
}

TEST_F(PaymentScreen, SeveralMeansPayTheTotalWithChange)
{
    type("50,00");
    click("btnMeio002");
    type("20");
    click("btnMeio001");
    EXPECT_EQ(caption("lblTroco"), "Troco: R$ 7,53");
    EXPECT_EQ(dialog.findChild<QListWidget *>("lstPagamentos")->count(), 2);
    click("btnOK");
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(PaymentScreen, AMeansWithoutAValuePaysWhatIsLeft)
{
    // With no value typed, clicking a means pays whatever is left, here the whole 62,47.
    click("btnMeio002");
    EXPECT_TRUE(dialog.session().complete());
    EXPECT_DOUBLE_EQ(dialog.session().entries().first().amount, 62.47);
}

TEST_F(PaymentScreen, RemovingAPaymentOwesItAgain)
{
    click("btnMeio001");
    click("btnRemove");
    EXPECT_FALSE(dialog.session().complete());
    EXPECT_EQ(caption("lblFalta"), "Falta: R$ 62,47");
}

TEST_F(PaymentScreen, CardAboveWhatIsLeftShowsTheRefusal)
{
    type("70");
    click("btnMeio002");
    EXPECT_TRUE(dialog.session().entries().isEmpty());
    // The card's 70 is above the 62,47 left, so no entry is kept and the refusal is shown in
    // lblMensagem.
    EXPECT_TRUE(caption("lblMensagem").startsWith("Em Cartão de crédito o valor não pode passar"));
}

// The routine on a till whose base shows cash, a card and the personal-credit type; a script
// (queued keypad answers) stands for the person at the screen.
class PaymentRoutine : public DatabaseTest
{
protected:
    void SetUp() override
    {
        HostSchema::registerTables();
        HostDatabase::reset();
        DatabaseTest::SetUp();
        // The fixture may skip or fail for a database kind; returning here keeps the inserts from
        // running without a usable base.
        if (IsSkipped() || HasFatalFailure())
            return;
        // All three types are marked shown ('S'). Type 009 is the one
        // MeansAreTheBasesShownTypesButTheBalanceOnes expects availableMeans to leave out.
        for (const QStringList &t : {QStringList{"001", "Dinheiro", "1"}, QStringList{"002", "Cartão", "2"},
                                     QStringList{"009", "Crédito pessoal", "9"}})
            exec("INSERT INTO TIPORECE (CDTIPORECE, NMTIPORECE, IDTIPORECE, IDMOSTRARECE) VALUES (:P_C, :P_N, :P_I, 'S')",
                 {{"P_C", t[0]}, {"P_N", t[1]}, {"P_I", t[2]}});
        // One sale line of 2 × 12,35, so each routine test owes 24,70.
        venda.FieldDefs().Add("CDFILIAL", FieldType::String, 4);
        venda.FieldDefs().Add("QTPRODCOMVEN", FieldType::Double);
        venda.FieldDefs().Add("VRPRECCOMVEN", FieldType::Double);
        venda.CreateDataSet();
        venda.Append();
        venda.FieldByName("CDFILIAL").SetAsString("0001");
        venda.FieldByName("QTPRODCOMVEN").SetAsFloat(2);
        venda.FieldByName("VRPRECCOMVEN").SetAsFloat(12.35);
        venda.Post();
    }
    void TearDown() override
    {
        // Clears queued answers so one left unused does not answer the next test.
        ScriptedAnswers::clear();
        HostDatabase::reset();
        DatabaseTest::TearDown();
    }
    PaymentAnswer pay(const PaymentRequest &request = {})
    {
        // Aggregate initialisation is positional, so this order must match the order of
        // PaymentDatasets' members.
        PaymentDatasets datasets{parametros, venda, cancelada, movCaixa, familias, emprestimos, cliente,
                                 aliquotas, tipos, ecf, fidelidade, promocoes};
        return Payment::Recebimento(request, datasets);
    }

    ClientDataSet parametros, venda, cancelada, movCaixa{"cdsMovCaixa"}, familias, emprestimos, cliente, aliquotas,
        tipos, ecf, fidelidade, promocoes;
};

TEST_P(PaymentRoutine, MeansAreTheBasesShownTypesButTheBalanceOnes)
{
    QStringList codes;
    for (const Payment::Means &means : Payment::availableMeans(tipos))
        codes << means.cdTipoRece;
    EXPECT_EQ(codes, QStringList({"001", "002"}));
}

TEST_P(PaymentRoutine, PaidSaleFillsTheMovementsAndPassesTheValuesThrough)
{
    // A false flag lets the typed amount stand. LeavingTheScreenLeavesNothingPaid pushes true to
    // leave the screen instead.
    ScriptedAnswers::push(ScriptedAnswers::Kind::Keypad, {false, "30,00"});
    PaymentRequest request;
    request.documentNumber = "000321";
    request.stConfRecebimento = "N";
    const PaymentAnswer answer = pay(request);
    EXPECT_TRUE(answer.paid);
    EXPECT_EQ(answer.documentNumber, "000321");
    EXPECT_EQ(answer.stConfRecebimento, "N");
    ASSERT_EQ(movCaixa.RecordCount(), 1);
    // 30,00 in cash against 24,70: the movement carries 24,70 and the change is 5,30.
    EXPECT_DOUBLE_EQ(movCaixa.FieldByName("VRMOVIVEND").AsFloat(), 24.70);
    EXPECT_DOUBLE_EQ(movCaixa.FieldByName("VRTROCO").AsFloat(), 5.30);
    EXPECT_EQ(movCaixa.FieldByName("CDFILIAL").AsString(), "0001");
}

TEST_P(PaymentRoutine, LeavingTheScreenLeavesNothingPaid)
{
    ScriptedAnswers::push(ScriptedAnswers::Kind::Keypad, {false, "30,00"});
    ASSERT_TRUE(pay().paid);
    ScriptedAnswers::push(ScriptedAnswers::Kind::Keypad, {true, ""});
    EXPECT_FALSE(pay().paid);
    // After the second call leaves the screen, no rows remain, including the row from the earlier
    // paid call.
    EXPECT_EQ(movCaixa.RecordCount(), 0);
}

TEST_P(PaymentRoutine, LessThanTheTotalPaysNothing)
{
    // 20,00 is short of the 24,70 owed, so the sale stays unpaid and no row is written.
    ScriptedAnswers::push(ScriptedAnswers::Kind::Keypad, {false, "20,00"});
    EXPECT_FALSE(pay().paid);
    EXPECT_EQ(movCaixa.RecordCount(), 0);
}

TEST_P(PaymentRoutine, WhatWasPaidBeforeIsNotAskedAgain)
{
    ScriptedAnswers::push(ScriptedAnswers::Kind::Keypad, {false, "4,70"});
    PaymentRequest request;
    // 20,00 already credited leaves 24,70 − 20,00 = 4,70, which is all the keypad answer supplies.
    request.amountPaid = 20.0; // an exchange credit
    EXPECT_TRUE(pay(request).paid);
    EXPECT_DOUBLE_EQ(movCaixa.FieldByName("VRMOVIVEND").AsFloat(), 4.70);
}

// On a desk with a fiscal printer the counter sale's receipt is open while it is paid.
class FiscalDeskPayment : public PaymentRoutine
{
protected:
    void SetUp() override
    {
        PaymentRoutine::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        parametros.FieldDefs().Add("UTILIZAIMPFIS", FieldType::String, 1);
        parametros.CreateDataSet();
        parametros.Append();
        parametros.FieldByName("UTILIZAIMPFIS").SetAsString("S");
        parametros.Post();
        FiscalPrinter &printer = FiscalPrinter::forSite();
        // Opens a receipt and sells the same 2 × 12,35, so the receipt's total matches the sale's
        // 24,70 before payment.
        ASSERT_TRUE(printer.AbreCupom({}).ok);
        ItemSaleRequest item;
        item.itemCode = "01001";
        item.description = "PRATO FEITO";
        item.quantity = 2;
        item.price = 12.35;
        ASSERT_TRUE(printer.VendaItem(item).ok);
    }
    QString tape() const
    {
        // The tape is one file per date, taken from Clock::now.
        QFile file(FiscalPrinter::forSite().tapePath(Clock::now().date()));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // The amount of the tape's last line that starts with `label` ("TOTAL R$"), as printed.
    QString lastAmountOf(const QString &label) const
    {
        // Multiline mode anchors the pattern at each line: the label, then spaces, then the last
        // non-blank token. The loop keeps the last match, so "TOTAL R$      20,00" yields "20,00".
        const QRegularExpression line(QStringLiteral("^") + QRegularExpression::escape(label) + QStringLiteral(" +(\\S+)$"),
                                      QRegularExpression::MultilineOption);
        QString amount;
        for (QRegularExpressionMatchIterator it = line.globalMatch(tape()); it.hasNext();)
            amount = it.next().captured(1);
        return amount;
    }
};

TEST_P(FiscalDeskPayment, PaymentsGoOnTheOpenReceiptWhichWaitsForTheSave)
{
    ScriptedAnswers::push(ScriptedAnswers::Kind::Keypad, {false, "30,00"});
    ASSERT_TRUE(pay().paid);
    const FiscalPrinter &printer = FiscalPrinter::forSite();
    EXPECT_TRUE(printer.receiptOpen());
    EXPECT_TRUE(printer.paymentsRegistered());
    const QString text = tape();
    for (const char *expected : {"TOTAL R$", "24,70", "Dinheiro", "30,00", "TROCO R$", "5,30"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
    // The receipt must still be open after payment, because closing it waits for the sale's save.
    EXPECT_FALSE(text.contains("CUPOM FISCAL FECHADO")) << text.toStdString();
}

TEST_P(FiscalDeskPayment, ReceiptThatRefusesThePaymentsLeavesTheSaleUnpaid)
{
    ScriptedAnswers::push(ScriptedAnswers::Kind::Keypad, {false, "30,00"});
    ASSERT_TRUE(pay().paid);
    ScriptedAnswers::push(ScriptedAnswers::Kind::Keypad, {false, "30,00"});
    // The first call left payments registered on the open receipt, so the second payment is
    // refused and no movement row is written.
    EXPECT_FALSE(pay().paid); // the receipt's payments are registered already
    EXPECT_EQ(movCaixa.RecordCount(), 0);
}

// A sale-wide discount (a cashback, loyalty points) rides on every line of the sale as
// VRDESCOMANDA, once: the screen asks 24,70 less 4,70, and the receipt takes the same 4,70 off
// its subtotal, so its total is what was paid.
TEST_P(FiscalDeskPayment, TheSalesOwnDiscountComesOffTheReceiptsTotal)
{
    DataPacket sale;
    sale.fields = {{"CDFILIAL", FieldType::String, 4},
                   {"QTPRODCOMVEN", FieldType::Double, 0},
                   {"VRPRECCOMVEN", FieldType::Double, 0},
                   {"VRDESCOMANDA", FieldType::Double, 0}};
    // SetData replaces the sale with one line carrying VRDESCOMANDA 4,70: 2 × 12,35 = 24,70, less
    // 4,70, is 20,00. That is paid exactly, so the tape has no TROCO line.
    sale.rows = {{QStringLiteral("0001"), 2.0, 12.35, 4.70}};
    ASSERT_TRUE(venda.SetData(sale));
    ScriptedAnswers::push(ScriptedAnswers::Kind::Keypad, {false, "20,00"});

    ASSERT_TRUE(pay().paid);

    EXPECT_DOUBLE_EQ(movCaixa.FieldByName("VRMOVIVEND").AsFloat(), 20.00);
    EXPECT_EQ(lastAmountOf("DESCONTO R$").toStdString(), "-4,70") << tape().toStdString();
    EXPECT_EQ(lastAmountOf("TOTAL R$").toStdString(), "20,00") << tape().toStdString();
    EXPECT_FALSE(tape().contains("TROCO R$")) << tape().toStdString();
}

// Instantiates both parameterized fixtures through the VENDACONS_DATABASE_KINDS macro, which the
// TEST_P cases above rely on.
VENDACONS_DATABASE_KINDS(PaymentRoutine);
VENDACONS_DATABASE_KINDS(FiscalDeskPayment);

} // namespace
