/*
 * Drives the ClubPetro consumer against a fake partner service through the token request, the
 * customer consult by document, the points redemption and the reset of its state. SetUp points the
 * token URL in the site's ClubPetro.ini at the fake service. It replaces the credential and branch
 * CNPJ lookups with scoped tables and seeds five customers. A consult needs token() first, because
 * it sends the token that the token call stored on the link. Requests recorded by the fake service
 * are parsed back to see which document kind each consult sent.
 */
#include "partnersfixture.h"

#include <sale/saledatasets.h>
#include <consumer/clubpetro_p.h>
#include <sale/salestate.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

namespace {

class ClubPetroTest : public PartnersTest
{
protected:
    // The base SetUp must run first so that site and partners exist, and the ini must name the
    // token URL before any token call reads it.
    void SetUp() override
    {
        PartnersTest::SetUp();
        QSettings(site.filePath("Dados/ClubPetro.ini"), QSettings::IniFormat)
            .setValue("token_url", partners.baseUrl(Partner::ClubPetro) + "/token.php");
        Seam::StartupLookups lookups;
        // The lambda reads clientId and clientSecret through this at call time, so a test that
        // changes them before token() is answered with the new values.
        lookups.getDadosResgSaldo = [this](const QString &) {
            return Variant(packetOf({"DSIDRESGS", "DSSENHARESGS"}, {{clientId, clientSecret}}));
        };
        Seam::Consumers consumers;
        consumers.getCNPJFil = [](const QString &) { return Variant("12345678000199"); };
        // The replacements stay in force for the whole test because the fixture's members own the
        // scoped tables.
        lookupScope = std::make_unique<ScopedTable<Seam::StartupLookups>>(lookups);
        consumerScope = std::make_unique<ScopedTable<Seam::Consumers>>(consumers);
        // Every other customer is a copy of byCpf that differs in its document plus one field:
        // kind "dni", blocked "1", status "0" or points "vazio".
        FakePartners::ClubCustomer byCpf;
        byCpf.document = "12345678901";
        FakePartners::ClubCustomer byDni = byCpf;
        byDni.document = "AR-778899";
        byDni.kind = "dni";
        FakePartners::ClubCustomer blocked = byCpf;
        blocked.document = "22222222222";
        blocked.blocked = "1";
        FakePartners::ClubCustomer refused = byCpf;
        refused.document = "33333333333";
        refused.status = "0";
        FakePartners::ClubCustomer empty = byCpf;
        empty.document = "44444444444";
        empty.points = "vazio";
        partners.settings().clubCustomers = {byCpf, byDni, blocked, refused, empty};
    }

    ClubPetroLink &link() { return state().clubPetro; }
    ClubPetroCustomer &club() { return clubPetroCustomerOf(state()); }
    bool token() { return consumer().buscaTokenResgate("1"); }
    // The && short-circuits, so a failed token sends no consult request at all.
    bool consult(const QString &document)
    {
        return token() && consumer().buscaDadosConsClubPetro(link().stTokenApiClubPetro, document, "N");
    }
    // Reads the named column of the consult dataset's current record as a string.
    QString current(const char *column) { return data().cdsConsClubPetro.FieldByName(column).AsString(); }
    // Each recorded request is taken in order. Token requests carry no "cliente" object and are
    // skipped, so there is one entry per consult: "dni" when the object has a dni key, "cpf"
    // otherwise. A CPF miss retried as DNI gives {"cpf", "dni"}.
    QStringList sentKinds()
    {
        QStringList kinds;
        for (const auto &request : partners.requests(Partner::ClubPetro)) {
            const QJsonObject customer = QJsonDocument::fromJson(request.body).object().value("cliente").toObject();
            if (!customer.isEmpty())
                kinds.append(customer.contains("dni") ? "dni" : "cpf");
        }
        return kinds;
    }

    QString clientId = QStringLiteral("club-id");
    QString clientSecret = QStringLiteral("club-secret");
    std::unique_ptr<ScopedTable<Seam::StartupLookups>> lookupScope;
    std::unique_ptr<ScopedTable<Seam::Consumers>> consumerScope;
};

TEST_F(ClubPetroTest, TokenAnswerNamesTheSaleApiWithoutBackslashes)
{
    ASSERT_TRUE(token());
    EXPECT_EQ(link().UrlRaizAPIClubPetro, partners.baseUrl(Partner::ClubPetro) + "/api/sale");
    EXPECT_EQ(link().stTokenApiClubPetro, QStringLiteral("club-token-456"));
    expectNoSecret();
}

// A secret holding characters that JSON and the URL encoding rewrite reaches the log in none of
// its forms: the logged request is built with the secret already replaced.
TEST_F(ClubPetroTest, ASecretJsonEscapesReachesTheLogInNoForm)
{
    // The secret holds a quote, a backslash and a space, so its JSON-escaped and URL-encoded forms
    // each differ from the raw text.
    clientSecret = QStringLiteral("cl\"ub\\se cret");
    partners.settings().clubSecret = clientSecret;
    ASSERT_TRUE(token());
    QString escaped = clientSecret;
    // Backslashes are doubled before quotes are escaped, so the backslash added before the quote
    // is not doubled again: cl"ub\se cret becomes cl\"ub\\se cret.
    escaped.replace("\\", "\\\\").replace("\"", "\\\"");
    const QString logs = allLogs();
    ASSERT_TRUE(logs.contains("client_secret")) << logs.toStdString();
    // The fragment "se cret" and its encoded form "se%20cret" are included so that a partly
    // rewritten secret is caught as well.
    for (const QString &form : {clientSecret, escaped, Qub_requisicaohttp::URLEncode(clientSecret),
                                Qub_requisicaohttp::URLEncode(escaped), QString("se cret"), QString("se%20cret")})
        EXPECT_FALSE(logs.contains(form)) << form.toStdString();
    EXPECT_FALSE(logs.contains(partners.settings().clubToken));
}

TEST_F(ClubPetroTest, CustomerFoundByCpfGetsARowWithNormalisedPoints)
{
    ASSERT_TRUE(consult("12345678901"));
    EXPECT_EQ(sentKinds(), QStringList({"cpf"}));
    EXPECT_EQ(current("SALDOPONTOS"), QStringLiteral("1234,5000"));
    EXPECT_EQ(current("CDCONSRESGSALDO"), QStringLiteral("12345678901"));
    EXPECT_EQ(current("CPF_ATIVO"), QStringLiteral("SIM"));
    EXPECT_EQ(club().stGrupoConsClubPetro, QStringLiteral("OURO"));
    EXPECT_TRUE(club().boCliClubPetroExiste);
    expectNoSecret();
}

TEST_F(ClubPetroTest, CpfNotFoundIsAskedAgainAsDniAndFound)
{
    ASSERT_TRUE(consult("AR-778899"));
    EXPECT_EQ(sentKinds(), QStringList({"cpf", "dni"}));
    EXPECT_EQ(current("CDCONSRESGSALDO"), QStringLiteral("AR-778899"));
}

// One refusal case: the document to consult, the message key expected and the number of consult
// requests expected.
struct RefusedCustomer
{
    const char *name;
    const char *document;
    const char *key;
    int consults;
};

class ClubPetroRefusalTest : public ClubPetroTest, public ::testing::WithParamInterface<RefusedCustomer>
{
};

TEST_P(ClubPetroRefusalTest, CustomerRefusedLeavesTheMessageAndNoRow)
{
    EXPECT_FALSE(consult(GetParam().document));
    EXPECT_EQ(club().stMensagemClubPetro, context().Msg(GetParam().key));
    EXPECT_FALSE(club().boCliClubPetroExiste);
    EXPECT_EQ(sentKinds().size(), GetParam().consults);
    EXPECT_TRUE(data().cdsConsClubPetro.IsEmpty());
}

// 99999999999 is none of the seeded documents, so it is asked as cpf and then as dni, which makes
// two consults. The blocked and refused customers end the search after the first answer.
INSTANTIATE_TEST_SUITE_P(Customer, ClubPetroRefusalTest,
                         ::testing::Values(RefusedCustomer{"NotFound", "99999999999", "CLICLUBPETRO_NAO", 2},
                                           RefusedCustomer{"Blocked", "22222222222", "CLICLUBPET_BLOQ", 1},
                                           RefusedCustomer{"NotAccepted", "33333333333", "CLICLUBPET_NACEIT", 1}),
                         [](const auto &info) { return std::string(info.param.name); });

// The fake service is set to put a false value in another member of its answer, and the consult
// must still find the customer and keep the points text exactly as sent.
TEST_F(ClubPetroTest, FalseInAnotherMemberIsNoNotFoundAndVazioStaysAsSent)
{
    partners.settings().clubFalseElsewhere = true;
    ASSERT_TRUE(consult("44444444444"));
    EXPECT_EQ(current("SALDOPONTOS"), QStringLiteral("vazio"));
}

TEST_F(ClubPetroTest, DocumentIsEscapedInTheConsult)
{
    // No customer has this document, so the consult fails after trying it as cpf and then as dni.
    // The last request's dni member must hold the raw string, which shows the quotes were escaped
    // and added no cpf member.
    EXPECT_FALSE(consult("1\",\"cpf\":\"12345678901"));
    const auto sent = partners.requests(Partner::ClubPetro);
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_EQ(QJsonDocument::fromJson(sent.last().body).object().value("cliente").toObject().value("dni").toString(),
              QStringLiteral("1\",\"cpf\":\"12345678901"));
}

TEST_F(ClubPetroTest, MissingCredentialsSendNothingAndFailTheRedemption)
{
    // The lookup now answers with an empty id, and the token call must refuse with PARAMRESGSALDO
    // before sending or logging anything.
    clientId.clear();
    EXPECT_FALSE(token());
    EXPECT_EQ(club().stMensagemClubPetro, context().Msg("PARAMRESGSALDO"));
    EXPECT_EQ(club().stIDTIPORESGATE, QStringLiteral("F"));
    EXPECT_TRUE(partners.requests(Partner::ClubPetro).isEmpty());
    EXPECT_TRUE(allLogs().isEmpty());
}

// Names one behaviour of the fake service so the suite's instances get readable names.
struct ProgrammeFailure
{
    const char *name;
    Behaviour behaviour;
};

class ClubPetroFailureTest : public ClubPetroTest, public ::testing::WithParamInterface<ProgrammeFailure>
{
};

TEST_P(ClubPetroFailureTest, FailingTokenRequestTakesTheClientOffline)
{
    // Under any of the six behaviours the token call fails, marks the link offline with "N" and
    // sets the redemption type to "F". The message is then logged so the logs can be searched for
    // the secret.
    waits.setBehaviour(partners, Partner::ClubPetro, GetParam().behaviour);
    EXPECT_FALSE(token());
    EXPECT_EQ(link().stClubPetroOnline, QStringLiteral("N"));
    EXPECT_EQ(club().stIDTIPORESGATE, QStringLiteral("F"));
    EXPECT_TRUE(club().stMensagemClubPetro.startsWith("Erro na requisição"));
    consumer().logClubPetro(club().stMensagemClubPetro, "N", "S");
    expectNoSecret();
}

TEST_P(ClubPetroFailureTest, FailingConsultLeavesTheErrorMessage)
{
    // The token is fetched while the service still behaves normally, so only the consult meets the
    // failure.
    ASSERT_TRUE(token());
    waits.setBehaviour(partners, Partner::ClubPetro, GetParam().behaviour);
    EXPECT_FALSE(consumer().buscaDadosConsClubPetro(link().stTokenApiClubPetro, "12345678901", "N"));
    EXPECT_EQ(club().stMensagemClubPetro, context().Msg("ERROCLUBPETRO"));
    EXPECT_EQ(link().stClubPetroOnline, QStringLiteral("N"));
    EXPECT_TRUE(data().cdsConsClubPetro.IsEmpty());
    consumer().logClubPetro(club().stMensagemClubPetro, "N", "S");
    expectNoSecret();
}

INSTANTIATE_TEST_SUITE_P(Programme, ClubPetroFailureTest,
                         ::testing::Values(ProgrammeFailure{"Refused", Behaviour::Refuse},
                                           ProgrammeFailure{"Silent", Behaviour::Silent},
                                           ProgrammeFailure{"Garbage", Behaviour::Garbage},
                                           ProgrammeFailure{"Oversized", Behaviour::Oversized},
                                           ProgrammeFailure{"Unauthorized", Behaviour::Unauthorized},
                                           ProgrammeFailure{"ServerError", Behaviour::ServerError}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ClubPetroTest, RedemptionSendsAKeptIdAndIsTakenOnceAfterALostAnswer)
{
    ASSERT_TRUE(consult("12345678901"));
    // The answer to the next sale request is dropped once, so the first redemption returns false
    // but keeps its unique id.
    partners.loseAnswerOnce(Partner::ClubPetro, "/api/sale");
    const QDateTime moment(QDate(2024, 3, 5), QTime(14, 5, 9));
    EXPECT_FALSE(consumer().resgatePontoClubPetro(link().stTokenApiClubPetro, 150, moment));
    const QString id = club().stIdUnicoClubPetro;
    ASSERT_FALSE(id.isEmpty());
    // The retry with the same moment resends the kept id, and the service applies it only once.
    // 150 is sent as "150.00" and 14:05:09 as "14-05-09".
    EXPECT_TRUE(consumer().resgatePontoClubPetro(link().stTokenApiClubPetro, 150, moment));
    EXPECT_EQ(partners.applied(Partner::ClubPetro), QStringList({"redeem:" + id}));
    const QJsonObject sent = QJsonDocument::fromJson(partners.requests(Partner::ClubPetro).last().body).object()
                                 .value("resgate").toObject();
    EXPECT_EQ(sent.value("pontostotal").toString(), QStringLiteral("150.00"));
    EXPECT_EQ(sent.value("hora").toString(), QStringLiteral("14-05-09"));
    EXPECT_EQ(sent.value("id_consumo_ponto").toString(), id);
    EXPECT_EQ(club().stIDTIPORESGATE, QStringLiteral("O"));
    EXPECT_EQ(club().stCDINTRESGSALDO, "AUT-" + id);
}

TEST_F(ClubPetroTest, ResetTakesTheRegistrationNumberCutToACpf)
{
    // The 15-character registration number is cut to its first 11 characters, 12345678901. The
    // reset also empties the API root, and an empty number gives an empty CPF.
    state().consumer.stNrInscrConsVenda = "123456789012345";
    link().UrlRaizAPIClubPetro = "x";
    consumer().inicializaVarClubPetro();
    EXPECT_EQ(club().stCpfClubPetro, QStringLiteral("12345678901"));
    EXPECT_TRUE(link().UrlRaizAPIClubPetro.isEmpty());
    state().consumer.stNrInscrConsVenda.clear();
    consumer().inicializaVarClubPetro();
    EXPECT_TRUE(club().stCpfClubPetro.isEmpty());
}

} // namespace
