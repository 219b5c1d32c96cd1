/*
 * Tests the buyer dialog: which typed CPF or CNPJ entries pass, how the additional-data dialog
 * takes an entry or rejects it, and how the PinPad CPF request answers. documentProblem returns an
 * empty string for an accepted entry and a message otherwise. The dialog shows that message in
 * lblMensagem and stays Rejected until the fields are valid. CriaInfAdicional and DigitaCpfPinpad
 * read queued ScriptedAnswers, so every test starts and ends with an empty queue.
 */
#include <host/dialogs/buyerdialog.h>
#include <host/ground/scriptedanswers.h>

#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

class BuyerDialogTest : public ::testing::Test
{
protected:
    // Unattended mode means a call with no queued answer returns at once instead of waiting for a
    // person.
    void SetUp() override
    {
        ScriptedAnswers::clear();
        ScriptedAnswers::setUnattended(true);
    }
    void TearDown() override
    {
        ScriptedAnswers::clear();
        ScriptedAnswers::setUnattended(false);
    }
};

// One documentProblem case: name becomes the test's name, and an empty problem means the entry is
// accepted.
struct DocumentCase
{
    const char *name;
    const char *typed;
    const char *problem;
};

class TypedDocument : public BuyerDialogTest, public ::testing::WithParamInterface<DocumentCase>
{
};

TEST_P(TypedDocument, OnlyAValidCpfOrCnpjOrNothingIsTaken)
{
    EXPECT_EQ(BuyerDialog::documentProblem(QString::fromUtf8(GetParam().typed)), QString::fromUtf8(GetParam().problem));
}

// Blank and masked entries are accepted. Check digits are verified, and all-equal digits are
// refused even for CPF and CNPJ alike. Letters are reported as an invalid CPF.
INSTANTIATE_TEST_SUITE_P(
    Cases, TypedDocument,
    ::testing::Values(DocumentCase{"Nothing", "", ""}, DocumentCase{"Blanks", "   ", ""},
                      DocumentCase{"Cpf", "52998224725", ""}, DocumentCase{"CpfMasked", "529.982.247-25", ""},
                      DocumentCase{"Cnpj", "11.222.333/0001-81", ""},
                      DocumentCase{"CpfWrongDigit", "52998224726", "CPF inválido."},
                      DocumentCase{"CpfAllEqual", "22222222222", "CPF inválido."},
                      DocumentCase{"CnpjWrongDigit", "11222333000180", "CNPJ inválido."},
                      DocumentCase{"CnpjAllEqual", "00000000000000", "CNPJ inválido."},
                      DocumentCase{"Letters", "ABC", "CPF inválido."}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(BuyerDialogTest, DialogStaysOpenOnAnInvalidNumberAndHandsBackDigits)
{
    AdditionalDataRequest request;
    request.valueCount = 16;
    request.askNameAddress = "S";
    BuyerDialog::AdditionalDataDialog dialog(request);
    auto *document = dialog.findChild<QLineEdit *>("edtCpfCnpj");
    document->setText("529.982.247-26");
    // The last check digit is wrong (6 instead of 5), so confirm leaves the dialog open with the
    // CPF message.
    dialog.confirm();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(dialog.findChild<QLabel *>("lblMensagem")->text(), "CPF inválido.");

    document->setText("529.982.247-25");
    dialog.findChild<QLineEdit *>("edtNome")->setText(" Ana ");
    dialog.findChild<QLineEdit *>("edtIdEstrangeiro")->setText("P123");
    dialog.confirm();
    const AdditionalDataAnswer answer = dialog.answer();
    EXPECT_TRUE(answer.confirmed);
    // The dots and dash of the mask are stripped, and the name is trimmed.
    EXPECT_EQ(answer.document, "52998224725");
    EXPECT_EQ(answer.name, "Ana");
    EXPECT_EQ(answer.foreignId, "P123");
}

TEST_F(BuyerDialogTest, ScriptedAnswerFillsTheFieldsAndUnattendedCancels)
{
    // The script's text is split on ';' into document, name, address and foreign id, in that
    // order, and the document is reduced to digits.
    ScriptedAnswers::push(ScriptedAnswers::Kind::Keypad, {false, "529.982.247-25;Ana;Rua A;P1"});
    const AdditionalDataAnswer scripted = BuyerDialog::CriaInfAdicional({});
    EXPECT_TRUE(scripted.confirmed);
    EXPECT_EQ(scripted.document, "52998224725");
    EXPECT_EQ(scripted.address, "Rua A");
    EXPECT_EQ(scripted.foreignId, "P1");
    // The queue is now empty and the mode unattended, so the second call comes back unconfirmed.
    EXPECT_FALSE(BuyerDialog::CriaInfAdicional({}).confirmed);
}

// The buyer's name and address take no more than the columns that store them hold, typed or
// scripted: the sale that carries them can always be saved.
TEST_F(BuyerDialogTest, TheAddressTakesNoMoreThanItsColumnHolds)
{
    // 90 characters, 30 more than the 60 the address keeps.
    const QString address(90, QLatin1Char('R'));
    AdditionalDataRequest request;
    request.askNameAddress = QStringLiteral("S");
    request.valueCount = AdditionalDataRequest::MaxValues;
    BuyerDialog::AdditionalDataDialog dialog(request);
    auto *typed = dialog.findChild<QLineEdit *>(QStringLiteral("edtEndereco"));
    ASSERT_NE(typed, nullptr);
    typed->setText(address);
    // answer() truncates even without confirm; the scripted path below truncates the same way.
    EXPECT_EQ(dialog.answer().address, address.left(60));

    ScriptedAnswers::push(ScriptedAnswers::Kind::Keypad, {false, "52998224725;Ana;" + address});
    EXPECT_EQ(BuyerDialog::CriaInfAdicional({}).address, address.left(60));
}

// The width is counted in characters, as the base counts it: an emoji at the last place is kept
// whole, typed or scripted, never cut in half.
TEST_F(BuyerDialogTest, AnEmojiAtTheAddresssLastPlaceIsKeptWhole)
{
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    // The 59 letters and the emoji make 60 characters, with the emoji at the last place. The
    // trailing "S" is the 61st and is dropped.
    const QString address = QString(59, QLatin1Char('R')) + emoji + QStringLiteral("S");
    AdditionalDataRequest request;
    request.askNameAddress = QStringLiteral("S");
    request.valueCount = AdditionalDataRequest::MaxValues;
    BuyerDialog::AdditionalDataDialog dialog(request);
    auto *typed = dialog.findChild<QLineEdit *>(QStringLiteral("edtEndereco"));
    ASSERT_NE(typed, nullptr);
    typed->setText(address);
    // Cutting by UTF-16 units at 60 would split the emoji; the expected value keeps it whole.
    const QString kept = QString(59, QLatin1Char('R')) + emoji;
    EXPECT_EQ(dialog.answer().address, kept);

    ScriptedAnswers::push(ScriptedAnswers::Kind::Keypad, {false, "52998224725;Ana;" + address});
    EXPECT_EQ(BuyerDialog::CriaInfAdicional({}).address, kept);
}

// A NUL (pasted into a field) is no text a base keeps: the dialog names the field in words and
// stays open for the cashier to correct it.
TEST_F(BuyerDialogTest, ANulInTheAddressIsToldInWordsAndTheDialogStaysOpen)
{
    AdditionalDataRequest request;
    request.askNameAddress = QStringLiteral("S");
    request.valueCount = AdditionalDataRequest::MaxValues;
    BuyerDialog::AdditionalDataDialog dialog(request);
    dialog.findChild<QLineEdit *>(QStringLiteral("edtCpfCnpj"))->setText(QStringLiteral("529.982.247-25"));
    auto *address = dialog.findChild<QLineEdit *>(QStringLiteral("edtEndereco"));
    // An embedded NUL character between "Rua A" and "10".
    address->setText(QStringLiteral("Rua A") + QChar(0) + QStringLiteral("10"));
    dialog.confirm();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(dialog.findChild<QLabel *>(QStringLiteral("lblMensagem"))->text(),
              QStringLiteral("O endereço do comprador contém um caractere inválido; corrija-o."));

    address->setText(QStringLiteral("Rua A 10"));
    dialog.confirm();
    // Once the NUL is removed, the same dialog accepts on the next confirm.
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.answer().address, QStringLiteral("Rua A 10"));
}

TEST_F(BuyerDialogTest, PinpadAnswersTheTerminalsCodes)
{
    const PinpadCpfRequest configured{"10.0.0.5", "00000001", "SW000001", "1", "11222333000181", 0};
    // A request missing its first field answers 1, and one missing its second field answers 2,
    // before any PinPad is asked.
    EXPECT_EQ(BuyerDialog::DigitaCpfPinpad({"", "00000001", "", "", "", 0}).returnCode, 1);
    EXPECT_EQ(BuyerDialog::DigitaCpfPinpad({"10.0.0.5", "", "", "", "", 0}).returnCode, 2);
    // With every field set and no queued answer, the unattended call returns -2.
    EXPECT_EQ(BuyerDialog::DigitaCpfPinpad(configured).returnCode, -2) << "nobody at the PinPad";

    ScriptedAnswers::push(ScriptedAnswers::Kind::Keypad, {false, "52998224725"});
    const PinpadCpfAnswer typed = BuyerDialog::DigitaCpfPinpad(configured);
    // The queued digits come back as the answer's document, with both codes 0.
    EXPECT_EQ(typed, (PinpadCpfAnswer{0, 0, "52998224725", {}}));
}

} // namespace
