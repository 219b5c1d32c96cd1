/*
 * Tests how the settlement screen identifies the buyer: the buyer button and Alt+F, the
 * additional-data dialog, the PinPad panel, and SolicitaCpf's choice among the client company, the
 * badge consumer and the consumer register. Each test sets till parameters and item lines, scripts
 * the host routines' answers through host->script, and acts as the operator would. It then reads
 * the result back from the fiscal texts, every line's buyer columns, the footer label and the
 * messages shown. Panel tests click their choice from a zero-delay timer, which can only run once
 * the panel's own loop is waiting.
 */
#include "settlementfixture.h"

#include <consumer/consumersale.h>
#include <sale/serverseams.h>
#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>

#include <functional>

namespace {

// A CPF and a CNPJ whose check digits are valid. Other tests use numbers with wrong digits to show
// that the dialog's answer is stored unchecked.
const QString validCpf = QStringLiteral("52998224725");
const QString validCnpj = QStringLiteral("11222333000181");

// Builds a confirmed dialog answer carrying the four buyer fields as typed.
AdditionalDataAnswer typed(const QString &cpf, const QString &name = {}, const QString &address = {},
                           const QString &foreignId = {})
{
    AdditionalDataAnswer answer;
    answer.confirmed = true;
    answer.document = cpf;
    answer.name = name;
    answer.address = address;
    answer.foreignId = foreignId;
    return answer;
}

// A default-constructed answer, which the abandon test expects to change nothing.
AdditionalDataAnswer abandoned()
{
    return {};
}

// An open counter sale with lines on the screen and the buyer button at hand.
class BuyerTest : public SettlementTest
{
protected:
    // Counter mode B, scheme 07 and name/address flag N are the starting point of every test. The
    // items dataset must be created before line() appends to it.
    void SetUp() override
    {
        SettlementTest::SetUp();
        state().host.stModoVenda = "B";
        state().editParams().stIDESQUEMA = "07";
        state().editParams().stIDINFNOMEEND = "N";
        data().cdsItems.CreateDataSet();
    }

    // Appends and posts one line. A non-empty cashbackCpf stores the CPF already given in the
    // cashback query on that line.
    void line(const QString &product, const QString &cashbackCpf = {})
    {
        ClientDataSet &items = data().cdsItems;
        items.Append();
        items.FieldByName("CDPRODUTO").SetAsString(product);
        items.FieldByName("NRCPFFIDUDS").SetAsString(cashbackCpf);
        items.Post();
    }

    // The buyer columns of every line, "cpf|name|address|foreign id" each.
    QStringList lineBuyers()
    {
        QStringList buyers;
        ClientDataSet &items = data().cdsItems;
        for (items.First(); !items.Eof(); items.Next()) {
            buyers << QStringList{items.FieldByName("NRINSCRCONS").AsString(),
                                  items.FieldByName("NMCONSVEND").AsString(),
                                  items.FieldByName("DSENDEVENDA").AsString(),
                                  items.FieldByName("NRIDESTRANGEIRA").AsString()}
                          .join('|');
        }
        return buyers;
    }

    // Joins the four fiscal texts with '|' in the same order lineBuyers uses, so each comparison
    // is a single string.
    QString buyer() const
    {
        const FiscalTexts &f = form->context().state().fiscal;
        return QStringList{f.stCpfCnpjNota, f.stNomeNota, f.stEnderecoNota, f.stIdEstrangeiroNota}.join('|');
    }

    void setBuyer(const QString &cpf, const QString &name, const QString &address, const QString &foreignId = {})
    {
        FiscalTexts &f = state().fiscal;
        f.stCpfCnpjNota = cpf;
        f.stNomeNota = name;
        f.stEnderecoNota = address;
        f.stIdEstrangeiroNota = foreignId;
    }

    // The buyer button, clicked as the operator does.
    void pressBuyerButton()
    {
        QAbstractButton *button = context().button("spbIncluiCpf");
        ASSERT_NE(button, nullptr);
        // Enabled first because QAbstractButton::click does nothing on a disabled button.
        button->setEnabled(true);
        button->click();
    }

    QString footer() { return context().label("lblRodape")->text(); }

    // The PinPad is offered: the panel shows and `choice` is clicked once its loop waits;
    // `whileWaiting` looks at the screen first.
    void answerPanel(const char *choice, std::function<void()> whileWaiting = {})
    {
        // The PinPad CPF flag S and TEF type T are what these tests set to make the button show
        // the panel.
        state().editParams().stIDINFOCPFPINPAD = "S";
        state().editParams().stIDUTILTEF = "T";
        // A zero-delay single shot only runs when an event loop takes control, which during
        // pressBuyerButton is the panel's waiting loop. The choice button is looked up by object
        // name at that moment.
        QTimer::singleShot(0, form.get(), [this, choice, whileWaiting] {
            if (whileWaiting)
                whileWaiting();
            context().button(QString::fromLatin1(choice))->click();
        });
    }

    // Number of calls the scripted host received for the dialog routine.
    int dialogs() const { return host->count(&Pkg_Hrk00002::CriaInfAdicional); }
    AdditionalDataRequest dialogRequest() const { return host->last(&Pkg_Hrk00002::CriaInfAdicional); }
};

// ---- the dialog road ---------------------------------------------------------------------------

TEST_F(BuyerTest, DialogBuyerGoesToTheFieldsEveryLineAndTheFooter)
{
    line("01001");
    line("01002");
    // The dialog answers in mixed case. Name and address are upper-cased on the fiscal texts and
    // on every line. The footer joins CPF, name and address with '-'.
    host->script(&Pkg_Hrk00002::CriaInfAdicional, typed(validCpf, "José da Silva", "Rua das Flores, 10"));
    pressBuyerButton();

    EXPECT_EQ(buyer(), validCpf + "|JOSÉ DA SILVA|RUA DAS FLORES, 10|");
    EXPECT_EQ(lineBuyers(), QStringList(2, validCpf + "|JOSÉ DA SILVA|RUA DAS FLORES, 10|"));
    EXPECT_EQ(footer(), validCpf + "-JOSÉ DA SILVA-RUA DAS FLORES, 10");
    // The dialog's CPF is also handed to the consumer's loyalty CPF.
    EXPECT_EQ(context().consumer().clubPetroCpf(), validCpf);
    EXPECT_TRUE(messages->texts().isEmpty());
}

TEST_F(BuyerTest, DialogIsAskedInItsCpfFormWithTheTillsSettings)
{
    state().editParams().stIDINTRESGSALDO = "S";
    host->script(&Pkg_Hrk00002::CriaInfAdicional, typed(validCpf));
    pressBuyerButton();

    // The request has 16 values. The seventh carries scheme 07 and the eighth the N set in SetUp,
    // and the tenth carries the S set just above.
    const AdditionalDataRequest asked = dialogRequest();
    EXPECT_EQ(asked.valueCount, 16);
    EXPECT_EQ(asked.toArray(), (QList<Variant>{"", "", "", "", "", "", "07", "N", "", "S", "N", "N", "", "N",
                                               "N", "S"}));
}

TEST_F(BuyerTest, ForeignBuyerKeepsItsIdentifierAsTyped)
{
    line("01001");
    host->script(&Pkg_Hrk00002::CriaInfAdicional, typed("", "John Smith", "", "us-P1234567"));
    pressBuyerButton();

    // The foreign identifier keeps its lower case while the name is upper-cased. The footer shows
    // an empty CPF slot and no identifier.
    EXPECT_EQ(buyer(), "|JOHN SMITH||us-P1234567");
    EXPECT_EQ(lineBuyers(), QStringList{"|JOHN SMITH||us-P1234567"});
    EXPECT_EQ(footer(), "-JOHN SMITH-");
}

TEST_F(BuyerTest, AbandonedDialogLeavesTheBuyerAsItWas)
{
    line("01001");
    setBuyer(validCnpj, "PADARIA BOM PÃO", "AV. CENTRAL, 5", "X1");
    context().consumer().setClubPetroCpf(validCnpj);
    data().cdsItems.Edit();
    data().cdsItems.FieldByName("NMCONSVEND").SetAsString("PADARIA BOM PÃO");
    data().cdsItems.Post();
    context().label("lblRodape")->setText("rodapé anterior");
    host->script(&Pkg_Hrk00002::CriaInfAdicional, abandoned());
    // Buyer, loyalty CPF, the line's name and the footer are all set beforehand, and a default
    // answer must leave every one of them untouched.
    pressBuyerButton();

    EXPECT_EQ(dialogs(), 1);
    EXPECT_EQ(buyer(), validCnpj + "|PADARIA BOM PÃO|AV. CENTRAL, 5|X1");
    EXPECT_EQ(context().consumer().clubPetroCpf(), validCnpj);
    EXPECT_EQ(lineBuyers(), QStringList{"|PADARIA BOM PÃO||"});
    EXPECT_EQ(footer(), "rodapé anterior");
}

// An address holding a NUL is kept by no base: the cashier is told which field it is in, in
// words, and the buyer stays as it was (the lines too), so no Receber carries it to the base.
TEST_F(BuyerTest, ANulInTheAddressIsToldInWordsAndTheBuyerStaysAsItWas)
{
    line("01001");
    setBuyer(validCnpj, "PADARIA BOM PÃO", "AV. CENTRAL, 5");
    context().label("lblRodape")->setText("rodapé anterior");
    host->script(&Pkg_Hrk00002::CriaInfAdicional, typed(validCpf, "Ana", QStringLiteral("Rua A") + QChar(0) + "10"));
    pressBuyerButton();

    // The address holds QChar(0). One message is shown and the lines keep their empty buyer
    // columns.
    EXPECT_EQ(messages->texts(), QStringList{"O endereço do comprador contém um caractere inválido; corrija-o."});
    EXPECT_EQ(buyer(), validCnpj + "|PADARIA BOM PÃO|AV. CENTRAL, 5|");
    EXPECT_EQ(lineBuyers(), QStringList{"|||"});
    EXPECT_EQ(footer(), "rodapé anterior");

    // A second press with a clean address is applied normally, so the refusal left nothing stuck.
    host->script(&Pkg_Hrk00002::CriaInfAdicional, typed(validCpf, "Ana", "Rua A 10"));
    pressBuyerButton();
    EXPECT_EQ(buyer(), validCpf + "|ANA|RUA A 10|");
    EXPECT_EQ(lineBuyers(), QStringList{validCpf + "|ANA|RUA A 10|"});
}

TEST_F(BuyerTest, ZeroAsCpfNamesNobodyButKeepsTheAddress)
{
    line("01001");
    context().label("lblRodape")->setText("rodapé anterior");
    // A CPF of 0 clears both CPF and name but keeps the address. The footer keeps its old text
    // because there is no CPF or name to show.
    host->script(&Pkg_Hrk00002::CriaInfAdicional, typed("0", "Maria", "Rua A"));
    pressBuyerButton();

    EXPECT_EQ(buyer(), "||RUA A|");
    EXPECT_EQ(lineBuyers(), QStringList{"||RUA A|"});
    EXPECT_EQ(context().consumer().clubPetroCpf(), "") << "no CPF reaches the loyalty programme";
    EXPECT_EQ(footer(), "rodapé anterior") << "only an address is not shown";
}

TEST_F(BuyerTest, NumbersComeBackUncheckedAndWithoutLinesTheFieldsAreStillSet)
{
    // 52998224700 fails the check digits and is still stored. With no lines, the fiscal texts and
    // footer are set while lineBuyers stays empty.
    host->script(&Pkg_Hrk00002::CriaInfAdicional, typed("52998224700", "Ana"));
    pressBuyerButton();

    EXPECT_EQ(buyer(), "52998224700|ANA||");
    EXPECT_TRUE(lineBuyers().isEmpty());
    EXPECT_EQ(footer(), "52998224700-ANA-");
}

TEST_F(BuyerTest, AltFAsksForTheBuyer)
{
    line("01001");
    context().button("spbIncluiCpf")->setEnabled(true);
    host->script(&Pkg_Hrk00002::CriaInfAdicional, typed(validCpf, "Rui"));
    // Alt+F is sent to the form itself rather than the button. It must open the dialog exactly
    // once.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_F, Qt::AltModifier);
    QApplication::sendEvent(form.get(), &key);

    EXPECT_EQ(dialogs(), 1);
    EXPECT_EQ(lineBuyers(), QStringList{validCpf + "|RUI||"});
}

// ---- mandatory identification and the cashback CPF ----------------------------------------------

struct MandatoryCase
{
    const char *name;
    double threshold;
    double total;
    bool nfce;
    const char *collector;
    const char *mode;
    bool mandatory;
};

class MandatoryRule : public BuyerTest, public ::testing::WithParamInterface<MandatoryCase>
{
};

TEST_P(MandatoryRule, RaisesNameAndAddressOnlyWhenTheBuyerMustBeNamed)
{
    const MandatoryCase &c = GetParam();
    // The buyer is mandatory only with a positive threshold, a total at or above it, an electronic
    // document, no collector till and counter mode B.
    state().editParams().doVROBRIGCPFNOTA = c.threshold;
    state().totals.doTotalVenda = c.total;
    state().editParams().boSISTEMAQUBNFCE = c.nfce;
    state().editParams().stIDCOLETOR = c.collector;
    state().host.stModoVenda = c.mode;
    EXPECT_EQ(buyerIdentification().mandatory(), c.mandatory);

    host->script(&Pkg_Hrk00002::CriaInfAdicional, typed(validCpf));
    // Calls the click handler directly with no sender. askNameAddress must be S exactly when the
    // rule says mandatory.
    settlement().spbIncluiCpfClick(nullptr);
    EXPECT_EQ(dialogRequest().askNameAddress, c.mandatory ? "S" : "N");
}

// In TotalMadeOfCents, 0.7 + 0.1 in doubles is 0.7999999999999999, just below 0.8, yet the buyer
// must be mandatory, so the comparison tolerates that rounding.
INSTANTIATE_TEST_SUITE_P(
    Cases, MandatoryRule,
    ::testing::Values(MandatoryCase{"ZeroSwitchesTheRuleOff", 0, 500, true, "", "B", false},
                      MandatoryCase{"TotalEqualToTheValue", 200, 200, true, "", "B", true},
                      MandatoryCase{"TotalMadeOfCents", 0.8, 0.7 + 0.1, true, "", "B", true},
                      MandatoryCase{"TotalBelow", 200, 199.99, true, "", "B", false},
                      MandatoryCase{"NoElectronicDocument", 200, 300, false, "", "B", false},
                      MandatoryCase{"CollectorTill", 200, 300, true, "C", "B", false},
                      MandatoryCase{"TableSale", 200, 300, true, "", "M", false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(BuyerTest, CashbackCpfAlreadyGivenRefusesAndChangesNothing)
{
    // The line holds the cashback CPF and the fiscal CPF is the same. The button refuses with a
    // kind 3 message, opens no dialog and changes nothing.
    line("01001", "12345678909");
    setBuyer("12345678909", "ANA", "RUA B");
    pressBuyerButton();

    EXPECT_EQ(dialogs(), 0);
    EXPECT_EQ(messages->texts(), QStringList{"Operação bloqueada. O CPF da nota fiscal já foi informado na "
                                             "consulta de cashback."});
    EXPECT_EQ(messages->calls().first().kind, 3);
    EXPECT_EQ(buyer(), "12345678909|ANA|RUA B|");
}

TEST_F(BuyerTest, MandatoryIdentificationWithCashbackCpfKeepsThatCpf)
{
    line("01001", "12345678909");
    line("01002", "12345678909");
    setBuyer("12345678909", "ANA", "");
    // A SAT system with a total of 150 over the threshold of 100 makes identification mandatory.
    // The dialog is still asked, with noCashbackCpf N. Name and address come from the dialog, but
    // its CPF is dropped for the cashback CPF, and the till's name/address flag becomes S.
    state().editParams().boSISTEMAQUBSAT = true;
    state().editParams().doVROBRIGCPFNOTA = 100;
    state().totals.doTotalVenda = 150;
    host->script(&Pkg_Hrk00002::CriaInfAdicional, typed(validCpf, "Ana Souza", "Rua C"));
    pressBuyerButton();

    EXPECT_EQ(dialogRequest().noCashbackCpf, "N");
    EXPECT_EQ(buyer(), "12345678909|ANA SOUZA|RUA C|");
    EXPECT_EQ(lineBuyers(), QStringList(2, "12345678909|ANA SOUZA|RUA C|"));
    EXPECT_EQ(state().params.stIDINFNOMEEND, "S");
}

// ---- the panel and the PinPad ------------------------------------------------------------------

TEST_F(BuyerTest, PanelTakesTheControlsAwayAndGivesThemBack)
{
    QAbstractButton *cancelCoupon = context().button("spbCancelaCupom");
    QAbstractButton *functions = context().button("spbFuncoes");
    // Cancel-coupon starts disabled and functions enabled, to show each control gets back its own
    // earlier state rather than being enabled wholesale.
    cancelCoupon->setEnabled(false);
    functions->setEnabled(true);
    context().button("spbReceb")->setEnabled(false);
    QWidget *panel = nullptr;
    QStringList enabledWhileWaiting;
    // Checked from inside the panel's loop, when every listed control must be disabled.
    answerPanel("btnSairCPF", [&] {
        panel = form->findChild<QWidget *>("panCPFPinPad");
        for (const char *name : {"tcbBalcao01", "tcbGrupo01", "spbReceb", "lblSair", "spbIncluiCpf", "spbFuncoes"}) {
            if (context().widget(name)->isEnabled())
                enabledWhileWaiting << name;
        }
    });
    pressBuyerButton();

    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->geometry(), QRect(175, 238, 525, 125)) << "half of 600 - 125, a half to the even";
    EXPECT_TRUE(enabledWhileWaiting.isEmpty()) << enabledWhileWaiting.join(' ').toStdString();
    EXPECT_FALSE(panel->isVisible());
    for (const char *name : {"tcbBalcao01", "tcbGrupo01", "spbReceb", "lblSair", "spbFuncoes"})
        EXPECT_TRUE(context().widget(name)->isEnabled()) << name;
    EXPECT_FALSE(cancelCoupon->isEnabled()) << "a key keeps the state it had";
}

TEST_F(BuyerTest, NotInformingClearsTheBuyerEverywhereButTheFooter)
{
    line("01001");
    line("01002");
    setBuyer(validCpf, "ANA", "RUA B", "X1");
    data().cdsItems.First();
    data().cdsItems.Edit();
    data().cdsItems.FieldByName("NRINSCRCONS").SetAsString(validCpf);
    data().cdsItems.Post();
    context().label("lblRodape")->setText("rodapé anterior");
    // btnSairCPF clears CPF, name, address and foreign ID on the fiscal texts and on every line.
    // No dialog opens and the footer keeps its text.
    answerPanel("btnSairCPF");
    pressBuyerButton();

    EXPECT_EQ(dialogs(), 0);
    EXPECT_EQ(buyer(), "|||");
    EXPECT_EQ(lineBuyers(), QStringList(2, "|||"));
    EXPECT_EQ(footer(), "rodapé anterior");
}

TEST_F(BuyerTest, SystemChoiceOpensTheDialogWithoutACpf)
{
    // The system choice never calls the PinPad routine and opens the dialog with an empty
    // document.
    answerPanel("btnCPFSistema");
    host->script(&Pkg_Hrk00002::CriaInfAdicional, typed(validCnpj, "Empresa X"));
    pressBuyerButton();

    EXPECT_EQ(host->count(&Pkg_Hrk00001::DigitaCpfPinpad), 0);
    EXPECT_EQ(dialogRequest().document, "");
    EXPECT_EQ(buyer(), validCnpj + "|EMPRESA X||");
}

TEST_F(BuyerTest, PinpadIsAskedWithTheTerminalSettingsUnderAWaitWindow)
{
    Parameters &p = state().editParams();
    p.stDSENDIPSITEF = "10.0.0.5";
    p.stCDLOJATEF = "00000001";
    p.stCDTERTEF = "SW000001";
    p.stIDTPTEF = "1";
    p.stNRINSJURFILI = validCnpj;
    answerPanel("btnCPFPinPad");
    host->script(&Pkg_Hrk00001::DigitaCpfPinpad, PinpadCpfAnswer{0, 0, validCpf, {}});
    host->script(&Pkg_Hrk00002::CriaInfAdicional, typed("11144477735", "Rui"));
    pressBuyerButton();

    // Order matters: the wait window opens, the PinPad is asked, the window closes and then the
    // dialog opens. The request carries the TEF address, store, terminal, type and branch CNPJ
    // from the parameters. The buyer stored is the dialog's answer, not the PinPad's CPF.
    EXPECT_EQ(host->routines(), (QStringList{"AtivaProcesso", "DigitaCpfPinpad", "DesativaProcesso",
                                             "CriaInfAdicional"}));
    EXPECT_EQ(host->last(&Pkg_Hrk00002::AtivaProcesso).text, "        Aguardando CPF no PinPad.");
    EXPECT_EQ(host->last(&Pkg_Hrk00001::DigitaCpfPinpad),
              (PinpadCpfRequest{"10.0.0.5", "00000001", "SW000001", "1", validCnpj, 0}));
    EXPECT_EQ(dialogRequest().document, validCpf);
    EXPECT_EQ(buyer(), "11144477735|RUI||") << "what the dialog returns is kept";
}

struct PinpadCase
{
    const char *name;
    int returnCode;
    int secondCode;
    const char *message; // empty: none
    bool typedCpfInDialog;
};

class PinpadAnswers : public BuyerTest, public ::testing::WithParamInterface<PinpadCase>
{
};

TEST_P(PinpadAnswers, MessageThenTheDialog)
{
    const PinpadCase &c = GetParam();
    answerPanel("btnCPFPinPad");
    host->script(&Pkg_Hrk00001::DigitaCpfPinpad, PinpadCpfAnswer{c.returnCode, c.secondCode, validCpf, {}});
    host->script(&Pkg_Hrk00002::CriaInfAdicional, typed(validCpf, "Rui"));
    pressBuyerButton();

    // An empty message field means no message at all. Any message shown must be kind 3 with an
    // empty scheme.
    EXPECT_EQ(messages->texts(), c.message[0] ? QStringList{QString::fromUtf8(c.message)} : QStringList{});
    if (messages->count() > 0) {
        EXPECT_EQ(messages->calls().first().kind, 3);
        EXPECT_EQ(messages->calls().first().scheme, "");
    }
    EXPECT_EQ(dialogs(), 1);
    EXPECT_EQ(dialogRequest().document, c.typedCpfInDialog ? validCpf : "");
    EXPECT_EQ(buyer(), validCpf + "|RUI||") << "the terminal's codes never become buyer data";
}

// Return 0 with second code 0 or 7 passes the CPF to the dialog. Return 0 with -43, and returns 1,
// 2, 3, 6, 7, 8 and 10, show their message and open the dialog without a CPF. Returns 4, 9, 11 and
// -2 show nothing and pass the CPF.
INSTANTIATE_TEST_SUITE_P(
    Cases, PinpadAnswers,
    ::testing::Values(PinpadCase{"Typed", 0, 0, "", true},
                      PinpadCase{"TcpIpStart", 0, -43, "Erro na inicialização do Tcp/Ip.", false},
                      PinpadCase{"SuccessWithAnUnknownSecondCode", 0, 7, "", true},
                      PinpadCase{"InvalidAddress", 1, 0, "Endereço IP inválido ou não resolvido.", false},
                      PinpadCase{"InvalidStore2", 2, 0, "Código da loja inválido.", false},
                      PinpadCase{"InvalidStore3", 3, 0, "Código da loja inválido.", false},
                      PinpadCase{"TcpIp6", 6, 0, "Erro na inicialização do Tcp/Ip.", false},
                      PinpadCase{"TcpIp7", 7, 0, "Erro na inicialização do Tcp/Ip.", false},
                      PinpadCase{"NoLibrary", 8, 0, "Não encontrou a dll CliSiTef ou ela está com problemas.", false},
                      PinpadCase{"NotConfigured", 10, 0,
                                 "O PinPad não está devidamente configurado no arquivo CliSiTef.ini.", false},
                      PinpadCase{"Code4", 4, 0, "", true},
                      PinpadCase{"Code9", 9, 0, "", true},
                      PinpadCase{"Above10", 11, 0, "", true},
                      PinpadCase{"Negative", -2, 0, "", true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(BuyerTest, UnreachablePinpadSaysWhyAndLetsTheOperatorType)
{
    answerPanel("btnCPFPinPad");
    // A -1 return with error text shows that text. The wait window is still closed once, and the
    // dialog's CPF is kept.
    host->script(&Pkg_Hrk00001::DigitaCpfPinpad, PinpadCpfAnswer{-1, 0, "", "serviço não instalado: DigitaCpfPinpad"});
    host->script(&Pkg_Hrk00002::CriaInfAdicional, typed(validCpf));
    pressBuyerButton();

    EXPECT_EQ(messages->texts(), QStringList{"serviço não instalado: DigitaCpfPinpad"});
    EXPECT_EQ(host->count(&Pkg_Hrk00002::DesativaProcesso), 1);
    EXPECT_EQ(buyer(), validCpf + "|||");
}

// ---- the buyer of an item ------------------------------------------------------------------------

// A counter sale on consumer debit whose client company may be the buyer.
class ItemBuyerTest : public BuyerTest
{
protected:
    // Client CNPJ printing on, badge flag N, debit sale and client 000042: the set-up under which
    // SolicitaCpf reads the client register.
    void SetUp() override
    {
        BuyerTest::SetUp();
        state().editParams().stIDIMPCNPJCLIE = "S";
        state().consumer.stCpfAux1 = "N";
        state().flags.boVendaDebito = true;
        state().host.stCdClienteVenda = "000042";
    }

    // Rebuilds cdsCliente with one row for client 000042 holding the given number. Close and Clear
    // let a test call it more than once.
    void client(const QString &number)
    {
        ClientDataSet &clients = data().cdsCliente;
        clients.Close();
        clients.FieldDefs().Clear();
        clients.FieldDefs().Add("CDCLIENTE", FieldType::String, 15);
        clients.FieldDefs().Add("NMFANTCLIE", FieldType::String, 60);
        clients.FieldDefs().Add("NRINSJURCLIE", FieldType::String, 20);
        clients.CreateDataSet();
        clients.Append();
        clients.FieldByName("CDCLIENTE").SetAsString("000042");
        clients.FieldByName("NMFANTCLIE").SetAsString("Metalúrgica Sul");
        clients.FieldByName("NRINSJURCLIE").SetAsString(number);
        clients.Post();
    }
};

struct DocumentCase
{
    const char *name;
    const char *number;
    bool valid;
};

class ClientDocument : public ItemBuyerTest, public ::testing::WithParamInterface<DocumentCase>
{
};

TEST_P(ClientDocument, AValidCpfOrCnpjNamesTheCompanyElseTheBuyerIsAsked)
{
    const DocumentCase &c = GetParam();
    state().editParams().stIDSOLICITACPF = "S";
    client(c.number);
    host->script(&Pkg_Hrk00002::CriaInfAdicional, typed(validCpf, "Comprador"));
    // A valid CPF or CNPJ, punctuated or not, becomes the buyer as stored, with the client's name
    // in its own case, and no dialog opens. Any invalid number makes the till ask, and the typed
    // name is upper-cased.
    settlement().SolicitaCpf();

    EXPECT_EQ(dialogs(), c.valid ? 0 : 1);
    EXPECT_EQ(buyer(), c.valid ? QString::fromUtf8(c.number) + "|Metalúrgica Sul||" : validCpf + "|COMPRADOR||");
}

// 11144477735 covers a CPF whose check digit computes to zero. All-equal digits, wrong lengths, a
// letter and an empty number are all refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClientDocument,
    ::testing::Values(DocumentCase{"Cpf", "52998224725", true},
                      DocumentCase{"CpfWithPunctuation", "529.982.247-25", true},
                      DocumentCase{"CpfCheckDigitZero", "11144477735", true},
                      DocumentCase{"Cnpj", "11222333000181", true},
                      DocumentCase{"CnpjWithPunctuation", "11.222.333/0001-81", true},
                      DocumentCase{"CpfFirstDigitWrong", "52998224735", false},
                      DocumentCase{"CpfSecondDigitWrong", "52998224726", false},
                      DocumentCase{"CnpjFirstDigitWrong", "11222333000191", false},
                      DocumentCase{"CnpjSecondDigitWrong", "11222333000182", false},
                      DocumentCase{"CpfAllEqual", "11111111111", false},
                      DocumentCase{"CpfAllZero", "00000000000", false},
                      DocumentCase{"CnpjAllEqual", "99999999999999", false},
                      DocumentCase{"TooShort", "5299822472", false},
                      DocumentCase{"TwelveDigits", "529982247250", false},
                      DocumentCase{"Letters", "5299822472A", false},
                      DocumentCase{"Empty", "", false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ItemBuyerTest, InvalidCompanyNumberStaysWhenTheTillDoesNotAsk)
{
    state().editParams().stIDSOLICITACPF = "N";
    client("123");
    // With asking off, the invalid number 123 still becomes the buyer, with no dialog and no
    // message.
    settlement().SolicitaCpf();

    EXPECT_EQ(dialogs(), 0);
    EXPECT_TRUE(messages->texts().isEmpty());
    EXPECT_EQ(buyer(), "123|Metalúrgica Sul||");
}

TEST_F(ItemBuyerTest, ClientNotInTheRegisterChangesNothing)
{
    state().editParams().stIDSOLICITACPF = "S";
    client(validCnpj);
    state().host.stCdClienteVenda = "000099";
    setBuyer("1", "2", "3");
    // Sale client 000099 is not in cdsCliente, so the earlier buyer 1|2|3 remains and nothing is
    // asked.
    settlement().SolicitaCpf();

    EXPECT_EQ(dialogs(), 0);
    EXPECT_EQ(buyer(), "1|2|3|");
}

TEST_F(ItemBuyerTest, FiscalPrinterModels16And30TakeNoBuyer)
{
    state().editParams().stIDSOLICITACPF = "S";
    client("123");
    // Printer models 16 and 30 end with an empty buyer and no dialog, although the client has a
    // number.
    for (int model : {16, 30}) {
        state().editParams().inIDTIPOIMPFIS = model;
        settlement().SolicitaCpf();
    }
    EXPECT_EQ(buyer(), "|||");
    EXPECT_EQ(dialogs(), 0);
}

struct ConsumerCase
{
    const char *name;
    const char *askForCpf;
    const char *number;
    const char *expected;
    int dialogs;
};

class BadgeConsumer : public ItemBuyerTest, public ::testing::WithParamInterface<ConsumerCase>
{
};

TEST_P(BadgeConsumer, RegistrationNumberIsTheBuyersCpf)
{
    const ConsumerCase &c = GetParam();
    state().consumer.stCpfAux1 = "S";
    state().editParams().stIDSOLICITACPF = c.askForCpf;
    state().consumer.stNrInscrConsVenda = c.number;
    state().consumer.stNmConsumidor = "CARLOS";
    state().consumer.stInicializaAux2 = "RUA D, 4";
    setBuyer("", "", "ENDEREÇO ANTERIOR");
    host->script(&Pkg_Hrk00002::CriaInfAdicional, typed(validCpf));
    settlement().SolicitaCpf();

    EXPECT_EQ(dialogs(), c.dialogs);
    EXPECT_EQ(buyer(), QString::fromUtf8(c.expected));
}

// With the badge flag S, a registration number becomes the CPF with the name CARLOS. When the till
// asks, the earlier address stays; when it does not, RUA D, 4 replaces it. With no number, asking
// opens the dialog and its answer empties the address, while not asking keeps only the earlier
// address.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadgeConsumer,
    ::testing::Values(ConsumerCase{"AskedWithoutNumber", "S", "", "52998224725|||", 1},
                      ConsumerCase{"AskedWithNumber", "S", "11144477735", "11144477735|CARLOS|ENDEREÇO ANTERIOR|", 0},
                      ConsumerCase{"NotAskedWithNumber", "N", "11144477735", "11144477735|CARLOS|RUA D, 4|", 0},
                      ConsumerCase{"NotAskedWithoutNumber", "N", "", "||ENDEREÇO ANTERIOR|", 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ItemBuyerTest, CounterSaleWithoutConsumerAsksWhenTheTillSaysSo)
{
    state().consumer.stCpfAux1.clear();
    state().editParams().stIDSOLICITACPF = "S";
    host->script(&Pkg_Hrk00002::CriaInfAdicional, typed(validCpf));
    // With the badge flag cleared on a counter sale, asking S opens the dialog once.
    settlement().SolicitaCpf();
    EXPECT_EQ(dialogs(), 1);
    EXPECT_EQ(buyer(), validCpf + "|||");
}

// Table and tab sales, or an open coupon: the consumer register names the buyer.
class RegisteredConsumer : public BuyerTest
{
protected:
    void SetUp() override
    {
        BuyerTest::SetUp();
        state().host.stModoVenda = "M";
        state().host.stCdClienteVenda = "000042";
        state().host.stCdConsumidorVenda = "0007";
        state().editParams().stCDFILIAL = "0001";
        state().editParams().stIDEXCONSATFIL = "S";
        state().editParams().stIDEXCONSATGER = "N";
        // ServerSeams::current() is copied and its two consumer look-ups are replaced by lambdas
        // that log each call in asked and return the answer the test set. The copy is held in a
        // ScopedTable, and TearDown resets that before the base fixture's own teardown.
        ServerSeams table = ServerSeams::current();
        table.consumers.getCadConsumidor = [this](const QString &branch, const QString &client, const QString &consumer,
                                        const QString &atBranch, const QString &overall) {
            // Logged as branch-client-consumer-atBranch-overall, for example 0001-000042-0007-S-N
            // with the SetUp values.
            asked << QStringList{branch, client, consumer, atBranch, overall}.join('-');
            return registerAnswer;
        };
        table.consumers.getNomeCons = [this](const QString &client, const QString &consumer) {
            asked << "nome " + client + "-" + consumer;
            return nameAnswer;
        };
        server = std::make_unique<ScopedTable<ServerSeams>>(table);
        setBuyer("00011122233", "ANTERIOR", "RUA E");
    }
    void TearDown() override
    {
        server.reset();
        BuyerTest::TearDown();
    }

    // Builds a string-only packet with width 60 per field. A test can answer with any set of
    // columns, even without NRCPFRESPCON.
    static DataPacket rows(const QStringList &fields, const QList<QStringList> &values)
    {
        DataPacket packet;
        for (const QString &field : fields)
            packet.fields.append(FieldDef{field, FieldType::String, 60});
        for (const QStringList &row : values) {
            QList<Variant> line;
            for (const QString &value : row)
                line << Variant(value);
            packet.rows << line;
        }
        return packet;
    }

    // Every look-up call in order, so tests can check which look-ups ran and with what arguments.
    QStringList asked;
    // Answer of the register look-up, left default until a test sets it.
    Variant registerAnswer;
    // Answer of the name look-up, used only when the register gives no row.
    Variant nameAnswer;
    std::unique_ptr<ScopedTable<ServerSeams>> server;
};

TEST_F(RegisteredConsumer, RegisterRowNamesTheBuyerAndItsResponsiblesCpf)
{
    registerAnswer = rows({"NMCONSUMIDOR", "NRCPFRESPCON"}, {{"LUCIA", validCpf}});
    settlement().SolicitaCpf();
    // The register row replaces name and CPF with LUCIA and the responsible's CPF. The address RUA
    // E stays.
    EXPECT_EQ(asked, QStringList{"0001-000042-0007-S-N"});
    EXPECT_EQ(buyer(), validCpf + "|LUCIA|RUA E|");
}

TEST_F(RegisteredConsumer, RegisterWithoutTheCpfColumnKeepsTheCpf)
{
    registerAnswer = rows({"NMCONSUMIDOR"}, {{"LUCIA"}});
    // Without NRCPFRESPCON only the name changes, and the earlier CPF stays.
    settlement().SolicitaCpf();
    EXPECT_EQ(buyer(), "00011122233|LUCIA|RUA E|");
}

TEST_F(RegisteredConsumer, NoRegisterRowAsksTheConsumersName)
{
    registerAnswer = rows({"NMCONSUMIDOR", "NRCPFRESPCON"}, {});
    nameAnswer = Variant("PEDRO");
    // An empty register answer falls back to the name look-up, which takes client and consumer
    // only.
    settlement().SolicitaCpf();
    EXPECT_EQ(asked, (QStringList{"0001-000042-0007-S-N", "nome 000042-0007"}));
    EXPECT_EQ(buyer(), "00011122233|PEDRO|RUA E|");
}

TEST_F(RegisteredConsumer, FailedRegisterIsReportedAndChangesNothing)
{
    registerAnswer = Variant::failure("ORA-03113: fim de arquivo no canal");
    settlement().SolicitaCpf();
    // The failure is shown once, the name look-up is never tried, and the buyer stays as it was.
    EXPECT_EQ(messages->count(), 1);
    EXPECT_EQ(asked.size(), 1);
    EXPECT_EQ(buyer(), "00011122233|ANTERIOR|RUA E|");
}

TEST_F(RegisteredConsumer, OpenCounterCouponAndNoConsumerChangeNothing)
{
    state().host.stModoVenda = "B";
    state().flags.boCupomAberto = true;
    state().host.stCdConsumidorVenda.clear();
    state().editParams().stIDSOLICITACPF = "S";
    // Counter mode with an open coupon and no consumer uses neither look-up nor the dialog, even
    // with asking on.
    settlement().SolicitaCpf();
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(dialogs(), 0);
    EXPECT_EQ(buyer(), "00011122233|ANTERIOR|RUA E|");
}

} // namespace
