/*
 * Tests the loyalty-programme step of the product button against a fake partner service. The
 * fixture starts the fake, draws one group with one button, points the programme's token URL at
 * the fake, stubs the server lookups the step reads, and registers one normal customer and one
 * blocked customer. Each test sets a CPF on the consumer, presses the single button, and then
 * checks the recorded registration, the sale state and the messages shown. A derived fixture
 * drives a whole cash sale through the host fakes to check that a CPF does not carry over, and
 * consultedDocuments reads back the documents the fake received.
 */
#include "productbuttonfixture.h"

#include <consumer/consumersale.h>
#include <host/partners/fakepartners.h>
#include <support/partnerwaits.h>
#include <support/paymentrows.h>

#include <sale/saledatasets.h>
#include <sale/salestate.h>

#include <outside/basefailureepisode.h>
#include <outside/qub_requisicaohttp.h>
#include <runtime/clientdataset.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

namespace {

using Behaviour = FakePartners::Behaviour;
using Partner = FakePartners::Partner;

// The fuel-station loyalty step of the product button: a consumer's CPF held by the sale is
// consulted at the programme before the item; the item is sold whatever the programme says.
class ClubPetroButton : public ButtonTest
{
protected:
    void SetUp() override
    {
        ButtonTest::SetUp();
        // If the fake service does not start, the fatal assertion ends SetUp, and gtest then skips
        // the test body.
        ASSERT_TRUE(partners.start());
        setGroups({{"01", "1", "2", "LANCHES", "", "0", "16777215"}});
        setButtons({{"01", "01", "1", "1", "1", "COXINHA", "100"}});
        setPages({"1"}, {{"01", "1", "2"}});
        drawGrid();
        // The step reads its token URL from this ini file under the site, so token requests reach
        // the fake service rather than a real one.
        QSettings(site.filePath("Dados/ClubPetro.ini"), QSettings::IniFormat)
            .setValue("token_url", partners.baseUrl(Partner::ClubPetro) + "/token.php");
        ASSERT_TRUE(data().cdsDadosResgSaldo.SetData(texts({"DSIDRESGS", "DSSENHARESGS"}, {{"club-id", "club-secret"}})));
        ServerSeams &table = server->table();
        // The credentials lookup answers with the dataset loaded just above, so the step and the
        // sale see the same id and secret.
        table.startupLookups.getDadosResgSaldo = [this](const QString &) { return Variant(data().cdsDadosResgSaldo.Data()); };
        table.consumers.getCNPJFil = [](const QString &) { return Variant("12345678000199"); };
        // The lookup echoes back whatever group it is asked about, always with consumer type 07;
        // that is why a matched customer ends with stCDTIPOCONS 07.
        table.consumers.GetTipoConsFiliClubPetro = [](const QString &group) {
            return Variant(texts({"NMGRUPOSEGPETRO", "CDTIPOCONS"}, {{group, "07"}}));
        };
        FakePartners::ClubCustomer customer;
        customer.document = "12345678901";
        // The blocked customer is a copy of the first, so the document and the blocked flag are
        // the only differences.
        FakePartners::ClubCustomer blocked = customer;
        blocked.document = "22222222222";
        blocked.blocked = "1";
        partners.settings().clubCustomers = {customer, blocked};
    }

    void pressWithCpf(const QString &cpf)
    {
        // The CPF is set on the consumer directly, skipping the dialog; tcbBalcao01 is the one
        // button drawn in SetUp.
        context().consumer().setClubPetroCpf(cpf);
        click(QStringLiteral("tcbBalcao01"));
    }
    void click(const QString &name) { form->findChild<QAbstractButton *>(name)->click(); }

    PartnerWaits waits;
    FakePartners partners;
};

TEST_F(ClubPetroButton, CustomerOfTheProgrammeGetsTheSegmentsConsumerType)
{
    pressWithCpf("12345678901");
    // The size is asserted before the state is read, so a press that sold nothing stops here.
    ASSERT_EQ(registered.size(), 1);
    EXPECT_EQ(state().road.stNMGRUPOSEGPETRO, QStringLiteral("OURO"));
    EXPECT_EQ(state().consumer.stCDTIPOCONS, QStringLiteral("07"));
    EXPECT_EQ(messages->count(), 0);
}

TEST_F(ClubPetroButton, BlockedCustomerIsToldWhyAndTheItemIsSold)
{
    pressWithCpf("22222222222");
    EXPECT_EQ(messages->texts(), QStringList({Msg("CLICLUBPET_BLOQ")}));
    EXPECT_EQ(registered.size(), 1);
    EXPECT_TRUE(state().consumer.stCDTIPOCONS.isEmpty());
}

TEST_F(ClubPetroButton, SilentProgrammeIsReportedAndTheItemIsSold)
{
    // A silent service never answers, so the step's wait runs out, the failure is reported, and
    // the item is still sold.
    waits.setBehaviour(partners, Partner::ClubPetro, Behaviour::Silent);
    pressWithCpf("12345678901");
    EXPECT_EQ(messages->texts(), QStringList({Msg("IMPCONAPI_CLUBPETRO")}));
    EXPECT_EQ(registered.size(), 1);
}

// The segment's price the base did not answer is told as the base's failure, by its kind, and
// the item waits for a press that can price it.
TEST_F(ClubPetroButton, ASegmentPriceTheBaseDidNotAnswerIsToldByItsKind)
{
    const QString text = QStringLiteral("[DBNETLIB] O servidor de banco de dados não responde [hostPrecoCliente]");
    // Every price request answers as failed, with an unreachable-base failure. The expected
    // message is whatever words BaseFailureEpisode gives that kind, and nothing is registered.
    host->handle(&Pkg_Hrk00002::ChamaFuncaoGetRetornaPreco, [&](const PriceRequest &, ClientDataSet &) {
        return PriceAnswer{false, text, Variant::failure(text, FailureKind::BaseUnreachable)};
    });
    pressWithCpf("12345678901");
    EXPECT_EQ(messages->texts(), QStringList({Ravuvozozod::BaseFailureEpisode::words(FailureKind::BaseUnreachable)}));
    EXPECT_TRUE(registered.isEmpty());
}

// The documents the programme was consulted with, in order.
QStringList consultedDocuments(const FakePartners &partners)
{
    QStringList documents;
    for (const auto &request : partners.requests(Partner::ClubPetro)) {
        // Requests whose body has no "cliente" object, such as token requests, are skipped; a
        // customer holding "dni" is read by that key, and any other by "cpf".
        const QJsonObject customer = QJsonDocument::fromJson(request.body).object().value("cliente").toObject();
        if (!customer.isEmpty())
            documents.append(customer.value(customer.contains("dni") ? "dni" : "cpf").toString());
    }
    return documents;
}

// A CPF is the customer's: the buttons of the sale that named it consult the programme with
// it, the next customer's buttons do not, whichever way the sale ended.
class ClubPetroNextSale : public ClubPetroButton
{
protected:
    void SetUp() override
    {
        ClubPetroButton::SetUp();
        // The buyer's dialog names the CPF; the payment screen pays in cash; the save stores.
        AdditionalDataAnswer buyer;
        buyer.confirmed = true;
        buyer.document = "12345678901";
        host->setDefault(&Pkg_Hrk00002::CriaInfAdicional, buyer);
        // Payment puts the whole 1.00 in cash, matching the 1.00 line and total set by
        // lineOnTheReceipt, and echoes the request's document number.
        host->handle(&Pkg_Hrk00002::Recebimento, [](const PaymentRequest &request, PaymentDatasets &datasets) {
            PaymentRows::payAllInCash(datasets.cdsMovCaixa, 1.00);
            PaymentAnswer answer;
            answer.paid = true;
            answer.documentNumber = request.documentNumber;
            return answer;
        });
        ClosingAnswer stored;
        stored.savedSaleKey = "0000000042";
        host->setDefault(&Pkg_Hrk00002::SetConcluiFechamento, stored);
        host->setDefault(&Pkg_Hrk00002::LogControleAcess, HostResult::done());
        ServerSeams &table = server->table();
        table.counters.setNrVendaNFisc = [](const QString &, const QString &, const QString &) {
            return Variant(QString("000123"));
        };
        table.consumers.setGravaConsumidor = [](const QStringList &) { return Variant(QString()); };
        state().host.stCdClienteVenda = "000001";
        state().editParams().stCDCLIENTE = "000001";
        state().editParams().stIDUTLINTFACELE = "N";
        data().cdsItems.CreateDataSet();
    }

    // The line the button sold, on the receipt (the fixture records the registration instead).
    void lineOnTheReceipt()
    {
        ClientDataSet &items = data().cdsItems;
        items.Append();
        items.FieldByName("NRSEQ").SetAsString("001");
        items.FieldByName("CDPRODUTO").SetAsString("100");
        items.FieldByName("NMPRODUTO").SetAsString("COXINHA");
        items.FieldByName("QTPRODCOMVEN").SetAsString("1");
        items.FieldByName("VRPRECCOMVEN").SetAsFloat(1.00);
        items.FieldByName("VRUNITVENDCL").SetAsFloat(1.00);
        items.Post();
        state().totals.doTotalVenda = 1.00;
    }
    // The button is enabled before the click, because QAbstractButton::click does nothing on a
    // disabled button.
    void pressEnabled(const char *name)
    {
        QAbstractButton *button = form->findChild<QAbstractButton *>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr);
        button->setEnabled(true);
        button->click();
    }
};

TEST_F(ClubPetroNextSale, TheNextCustomersButtonsConsultNoCpfOfTheSaleBefore)
{
    pressEnabled("spbIncluiCpf");
    ASSERT_EQ(context().consumer().clubPetroCpf(), QStringLiteral("12345678901"));
    click(QStringLiteral("tcbBalcao01"));
    ASSERT_EQ(consultedDocuments(partners), QStringList({"12345678901"}));
    lineOnTheReceipt();

    pressEnabled("spbReceb");
    // An empty items dataset shows that the sale closed; if it did not, the messages shown are
    // joined into the failure text.
    ASSERT_TRUE(data().cdsItems.IsEmpty()) << messages->texts().join(" | ").toStdString();
    click(QStringLiteral("tcbBalcao01"));

    EXPECT_EQ(registered.size(), 2);
    // Still exactly one consulted document after the second press: the new customer's button sold
    // without asking the programme.
    EXPECT_EQ(consultedDocuments(partners), QStringList({"12345678901"}));
    EXPECT_TRUE(state().consumer.stCDTIPOCONS.isEmpty());
}

// With no CPF, neither a token request nor a consultation is made, and the item is still sold.
TEST_F(ClubPetroButton, WithoutACpfTheProgrammeIsNotAsked)
{
    pressWithCpf(QString());
    EXPECT_TRUE(partners.requests(Partner::ClubPetro).isEmpty());
    EXPECT_EQ(registered.size(), 1);
}

} // namespace
