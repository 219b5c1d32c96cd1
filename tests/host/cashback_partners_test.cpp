#include "hostbasefixture.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScopeGuard>

#include <host/partners/fakepartners.h>
#include <host/ground/hostdatabase.h>
#include <host/site/hostschema.h>
#include <host/partners/partnerservices.h>
#include <host/site/salecompletion.h>
#include <host/site/startuprecovery.h>
#include <host/site/salesaving.h>

#include <support/databasefixture.h>
#include <support/partnerwaits.h>

#include <outside/qub_movrela_db.h>
#include <outside/qub_proximocodigo.h>
#include <outside/qub_requisicaohttp.h>
#include <runtime/cdsfile.h>
#include <runtime/clientdataset.h>
#include <runtime/sitepaths.h>
#include <runtime/clock.h>

#include <ostream>

namespace {

using Behaviour = FakePartners::Behaviour;
using Partner = FakePartners::Partner;

const QDateTime opening(QDate(2024, 3, 5), QTime(6, 0));

void define(ClientDataSet &dataset, const QList<FieldDef> &fields)
{
    for (const FieldDef &field : fields)
        dataset.FieldDefs().Add(field.name, field.type, field.size);
    dataset.CreateDataSet();
}

// A counter sale of 30.00 on which 4ALL granted 30.00 of cashback and 29.96 came off; a fourth
// item of 3.00 was sold afterwards; the customer paid the 3.04 left.
struct CashbackSale
{
    // The partner whose cashback the sale used: 4ALL by default, else UDS.
    bool uds = false;
    // False: the same items at their full prices, no cashback used (nothing to post).
    bool cashback = true;

    ClientDataSet venda{"cdsVenda"}, movCaixa{"cdsMovCaixa"}, vendaCancelada{"cdsVendaCancelada"},
        familias{"cdsFamiliaSaldo"}, emprestimos{"cdsEmprestimoFam"}, promoComb{"cdsItPromoComb"},
        devolucao{"cdsDevolucao"}, vazio{"cdsVazio"}, obs{"cdsObsItens"}, obsEst{"cdsObsItensEst"},
        cancelados{"cdsItensCancelados"}, fidelidade{"cdsExtConsFid"}, promoComanda{"cdsPromoComanda"};

    explicit CashbackSale(bool byUds = false, bool withCashback = true) : uds(byUds), cashback(withCashback)
    {
        const FieldType S = FieldType::String, D = FieldType::Double;
        define(venda, {{"CDFILIAL", S, 4}, {"CDLOJA", S, 10}, {"CDPRODUTO", S, 10}, {"NMPRODUTO", S, 50},
                       {"QTPRODCOMVEN", D}, {"VRPRECCOMVEN", D}, {"VRDESCCOMVEN", D}, {"NRSEQ", S, 3},
                       {"CDIMPOSTO", S, 2}, {"CDCLIENTE", S, 21}, {"CDOPERADOR", S, 12}, {"VRDESCOMANDA", D},
                       {"NRCPFFID4ALL", S, 20}, {"VRDESCCASH4ALL", D}, {"VRDESCPROMO4ALL", D},
                       {"NRCPFFIDUDS", S, 20}, {"VRDESCCASHUDS", D}});
        define(movCaixa, {{"CDTIPORECE", S, 3}, {"NMTIPORECE", S, 40}, {"IDTIPORECE", S, 2}, {"IDTIPOMOVIVE", S, 1},
                          {"VRMOVIVEND", D}, {"VRTROCO", D}});
        define(vendaCancelada, {{"CDPRODUTO", S, 10}});
        for (ClientDataSet *empty : {&familias, &emprestimos, &promoComb, &devolucao, &vazio, &obs, &obsEst, &cancelados,
                                     &fidelidade, &promoComanda})
            define(*empty, {{"X", S, 1}});
        item("10", 2, 10.0, "001", true);
        item("11", 1, 5.0, "002", true);
        item("12", 1, 5.0, "003", true);
        item("13", 1, 3.0, "004", false);
        movCaixa.Append();
        movCaixa.FieldByName("CDTIPORECE").SetAsString("001");
        movCaixa.FieldByName("NMTIPORECE").SetAsString("Dinheiro");
        movCaixa.FieldByName("IDTIPORECE").SetAsString("1");
        movCaixa.FieldByName("IDTIPOMOVIVE").SetAsString("V");
        movCaixa.FieldByName("VRMOVIVEND").SetAsFloat(3.04);
        movCaixa.Post();
    }

    void item(const QString &code, double quantity, double price, const QString &seq, bool discounted)
    {
        venda.Append();
        venda.FieldByName("CDFILIAL").SetAsString("0001");
        venda.FieldByName("CDLOJA").SetAsString("01");
        venda.FieldByName("CDPRODUTO").SetAsString(code);
        venda.FieldByName("NMPRODUTO").SetAsString("ITEM " + code);
        venda.FieldByName("QTPRODCOMVEN").SetAsFloat(quantity);
        venda.FieldByName("VRPRECCOMVEN").SetAsFloat(price);
        venda.FieldByName("NRSEQ").SetAsString(seq);
        venda.FieldByName("CDIMPOSTO").SetAsString("01");
        venda.FieldByName("CDCLIENTE").SetAsString("000001");
        venda.FieldByName("CDOPERADOR").SetAsString("0001");
        if (discounted && cashback) {
            venda.FieldByName("VRDESCOMANDA").SetAsFloat(29.96);
            venda.FieldByName(uds ? "NRCPFFIDUDS" : "NRCPFFID4ALL").SetAsString("12345678901");
            venda.FieldByName(uds ? "VRDESCCASHUDS" : "VRDESCCASH4ALL").SetAsFloat(30.0);
        }
        venda.Post();
    }

    ClosingDatasets closing()
    {
        return {venda, movCaixa, vendaCancelada, familias, emprestimos, promoComb, devolucao,
                vazio, obs, obsEst, cancelados, fidelidade, promoComanda};
    }
};

class CashbackPartnersTest : public HostBaseTest
{
protected:
    void SetUp() override
    {
        HostBaseTest::SetUp();
        ASSERT_TRUE(partners.start());
        FakePartners::CashbackAccount maria{"12345678901", "MARIA", 50.0, false,
                                            {{"PROMO10", "Dez reais", "reais", 10.0}}};
        partners.settings().fourAll = {maria};
        partners.settings().uds = {FakePartners::CashbackAccount{"12345678901", "MARIA", 7.5, true, {}}};
    }

    Fid4AllAnswer consult(const QString &cpf = "12345678901")
    {
        Fid4AllRequest request;
        request.operation = "CONSULTA";
        request.url = partners.baseUrl(Partner::FourAll);
        request.cpf = cpf;
        return PartnerServices::IntegracaoFid4All(request);
    }

    // `unsettledKey`: the key of a save of the sale whose answer was lost (Receber again).
    ClosingAnswer save(CashbackSale &sale, const QString &unsettledKey = {})
    {
        ClosingHeader header;
        header.unsettledSaleKey = unsettledKey;
        header.cdCaixa = "001";
        header.dtAberCaix = opening;
        header.cdEmpresa = "01";
        header.documentNumber = "000321";
        header.cdFilial = "0001";
        header.cdLoja = "01";
        header.stRecebAux20 = "E";
        ClosingDatasets datasets = sale.closing();
        return SaleSaving::SetConcluiFechamento(header, datasets);
    }

    PartnerWaits waits;
    FakePartners partners;
};

TEST_P(CashbackPartnersTest, FourAllConsultOverHttpGivesBalanceAndPromotions)
{
    const Fid4AllAnswer answer = consult();
    EXPECT_TRUE(answer.answered);
    EXPECT_FALSE(answer.refused);
    EXPECT_EQ(answer.name, QStringLiteral("MARIA"));
    EXPECT_DOUBLE_EQ(answer.balance, 50.0);
    ASSERT_EQ(answer.promotions.rows.size(), 1);
    EXPECT_EQ(answer.promotions.value(0, "CDPROMOCAO").toString(), QStringLiteral("PROMO10"));
    EXPECT_TRUE(consult("000").refused);
}

TEST_P(CashbackPartnersTest, UdsConsultReadsTheBlockedFlag)
{
    UdsRequest request;
    request.operation = "CONSULTA";
    request.url = partners.baseUrl(Partner::Uds);
    request.cpf = "12345678901";
    const UdsAnswer answer = PartnerServices::IntegracaoFidUds(request);
    EXPECT_TRUE(answer.answered);
    EXPECT_TRUE(answer.blocked);
    EXPECT_DOUBLE_EQ(answer.balance, 7.5);
}

struct Failure
{
    const char *name;
    Behaviour behaviour;
};

// The base fixture runs on each database kind already, so the failures are a table here.
TEST_P(CashbackPartnersTest, FailingPartnerIsNoAnswer)
{
    const QList<Failure> failures{{"Refused", Behaviour::Refuse},       {"Silent", Behaviour::Silent},
                                  {"Garbage", Behaviour::Garbage},      {"Oversized", Behaviour::Oversized},
                                  {"Unauthorized", Behaviour::Unauthorized}, {"ServerError", Behaviour::ServerError}};
    for (const Failure &failure : failures) {
        SCOPED_TRACE(failure.name);
        waits.setBehaviourForAll(partners, failure.behaviour);
        EXPECT_FALSE(consult().answered);
        UdsRequest request;
        request.operation = "CONSULTA";
        request.url = partners.baseUrl(Partner::Uds);
        EXPECT_FALSE(PartnerServices::IntegracaoFidUds(request).answered);
    }
}

TEST_P(CashbackPartnersTest, SavedSaleTotalsItsPaymentsStoresTheCpfAndPostsTheUseOnce)
{
    ASSERT_TRUE(consult().answered); // the till consulted 4ALL at its address
    CashbackSale sale;
    const ClosingAnswer answer = save(sale);
    ASSERT_FALSE(answer.savedSaleKey.isFailure()) << answer.savedSaleKey.failureText().toStdString();
    const auto header = rows("SELECT VRTOTVENDA, NRCPFFID4ALL, NRSEQVENDA FROM VENDA");
    ASSERT_EQ(header.size(), 1);
    const double paid = rows("SELECT SUM(VRMOVIVEND) FROM MOVCAIXA").first().first().toDouble();
    EXPECT_DOUBLE_EQ(header[0][0].toDouble(), 3.04);
    EXPECT_DOUBLE_EQ(header[0][0].toDouble(), paid);
    EXPECT_EQ(header[0][1].toString(), QStringLiteral("12345678901"));
    const QString key = "sale:0001/001/" + header[0][2].toString();
    EXPECT_EQ(partners.applied(Partner::FourAll), QStringList({key}));
    SaleCompletion::finish("0001", "001", header[0][2].toString());
    EXPECT_EQ(partners.applied(Partner::FourAll), QStringList({key}));
    EXPECT_DOUBLE_EQ(partners.settings().fourAll.first().balance, 20.0);
}

// The doors that end a cashback sale standing, each as one row: the first Receber; Receber again
// under the key of a save whose answer was lost (the sale found stored); the start after the
// till stopped between the save's commit and the posting; the start after the partner did not
// answer the posting; the end of the desk's next sale after the partner refused the posting at
// the sale's own end (the cashier told of it then). Each posts the use once, as the first Receber
// does, and a second start posts nothing more. Both partners.
enum class Door { FirstReceber, ReceberAgain, StartAfterAStop, StartAfterThePartnerFailed, NextSaleEndAfterARefusal };

struct DoorCase
{
    const char *name;
    Door door;
};

class CashbackDoors : public CashbackPartnersTest
{
protected:
    // The site's parameters as the start reads them: a desk of plain receipts.
    void writeParameters()
    {
        DataPacket parameters;
        parameters.fields = {{"UTILIZAIMPFIS", FieldType::String, 1}, {"CDFILIAL", FieldType::String, 4},
                             {"CDCAIXA", FieldType::String, 3}, {"DSDIRCAD", FieldType::String, 60}};
        parameters.rows = {{QStringLiteral("N"), QStringLiteral("0001"), QStringLiteral("001"),
                            QStringLiteral("Dados\\Cadastros\\")}};
        QString error;
        ASSERT_TRUE(CdsFile::save(SitePaths::resolve(QStringLiteral("PARAMETROSQUB.CDS")), parameters, &error))
            << error.toStdString();
    }

    void consultPartner(Partner partner)
    {
        if (partner == Partner::FourAll) {
            ASSERT_TRUE(consult().answered);
            return;
        }
        UdsRequest request;
        request.operation = "CONSULTA";
        request.url = partners.baseUrl(Partner::Uds);
        request.cpf = "12345678901";
        ASSERT_TRUE(PartnerServices::IntegracaoFidUds(request).answered);
    }

    double balance(Partner partner)
    {
        return (partner == Partner::FourAll ? partners.settings().fourAll : partners.settings().uds).first().balance;
    }

    // The postings of sale `key` the partner received.
    int postings(Partner partner, const QString &key) const
    {
        int count = 0;
        for (const FakePartners::Request &request : partners.requests(partner)) {
            const QJsonObject body = QJsonDocument::fromJson(request.body).object();
            if (request.path == QLatin1String("/venda") && body.value(QStringLiteral("sale")).toString() == key)
                ++count;
        }
        return count;
    }

    // Ends one sale through `door`; its key.
    QString endThrough(Door door, Partner partner)
    {
        CashbackSale sale(partner == Partner::Uds);
        if (door == Door::StartAfterAStop)
            SaleCompletion::setStopPoint([](const QString &) { return true; });
        if (door == Door::StartAfterThePartnerFailed || door == Door::NextSaleEndAfterARefusal)
            waits.setBehaviour(partners, partner, Behaviour::Refuse);
        const ClosingAnswer first = save(sale);
        SaleCompletion::setStopPoint({});
        waits.setBehaviour(partners, partner, Behaviour::Answer);
        EXPECT_FALSE(first.savedSaleKey.isFailure()) << first.savedSaleKey.failureText().toStdString();
        const QString key = first.savedSaleKey.toString();
        // The sale stands without its posting: the cashier reads so, naming the sale.
        EXPECT_EQ(first.told.join(QString()).contains(key), door == Door::StartAfterThePartnerFailed
                                                                || door == Door::NextSaleEndAfterARefusal)
            << first.told.join(QStringLiteral(" | ")).toStdString();
        if (door == Door::NextSaleEndAfterARefusal) {
            EXPECT_FALSE(partners.applied(partner).contains("sale:0001/001/" + key)) << key.toStdString();
            m_unanswered = postings(partner, key);
            CashbackSale next(partner == Partner::Uds, false);
            const ClosingAnswer nextAnswer = save(next);
            EXPECT_FALSE(nextAnswer.savedSaleKey.isFailure()) << nextAnswer.savedSaleKey.failureText().toStdString();
            EXPECT_TRUE(nextAnswer.told.isEmpty()) << nextAnswer.told.join(QStringLiteral(" | ")).toStdString();
        }
        if (door == Door::ReceberAgain) {
            CashbackSale again(partner == Partner::Uds);
            EXPECT_EQ(save(again, key).savedSaleKey.toString(), key);
        }
        if (door == Door::StartAfterAStop || door == Door::StartAfterThePartnerFailed) {
            // The fault really happened: nothing reached the partner before the start.
            EXPECT_FALSE(partners.applied(partner).contains("sale:0001/001/" + key)) << key.toStdString();
            m_unanswered = postings(partner, key);
            StartupRecovery::recoverOpenReceipt({});
            StartupRecovery::recoverOpenReceipt({});
        }
        return key;
    }

    int m_unanswered = 0; // the postings of the sale the partner did not take
};

TEST_P(CashbackDoors, EveryDoorPostsTheSalesCashbackUseOnceAsTheFirstReceberDoes)
{
    ASSERT_NO_FATAL_FAILURE(writeParameters());
    const DoorCase doors[] = {{"FirstReceber", Door::FirstReceber},
                              {"ReceberAgainUnderItsKey", Door::ReceberAgain},
                              {"StartAfterAStopBeforeThePosting", Door::StartAfterAStop},
                              {"StartAfterThePartnerDidNotAnswer", Door::StartAfterThePartnerFailed},
                              {"NextSaleEndAfterThePartnerRefused", Door::NextSaleEndAfterARefusal}};
    for (const Partner partner : {Partner::FourAll, Partner::Uds}) {
        for (const DoorCase &door : doors) {
            SCOPED_TRACE(std::string(partner == Partner::FourAll ? "4ALL " : "UDS ") + door.name);
            // A fresh desk for each: the base holds this sale only, the customer's balance is whole.
            exec("DELETE FROM VENDA");
            exec("DELETE FROM ETAPAVENDA");
            partners.settings().fourAll = {FakePartners::CashbackAccount{"12345678901", "MARIA", 50.0, false, {}}};
            partners.settings().uds = {FakePartners::CashbackAccount{"12345678901", "MARIA", 50.0, false, {}}};
            ASSERT_NO_FATAL_FAILURE(consultPartner(partner));
            m_unanswered = 0;
            const QString key = endThrough(door.door, partner);
            EXPECT_EQ(partners.applied(partner).count("sale:0001/001/" + key), 1);
            EXPECT_EQ(postings(partner, key) - m_unanswered, 1);
            EXPECT_DOUBLE_EQ(balance(partner), 20.0);
        }
    }
}

// A sale whose posting the partner refused at its end, cancelled before the posting went: the
// posting is never made after the cancellation (not at the next sale's end, not at the start),
// and it is not left pending for good. Both partners.
TEST_P(CashbackDoors, ACancelledSalesPostingNotMadeIsNeverMadeAfterAndNotLeftPending)
{
    ASSERT_NO_FATAL_FAILURE(writeParameters());
    for (const Partner partner : {Partner::FourAll, Partner::Uds}) {
        SCOPED_TRACE(partner == Partner::FourAll ? "4ALL" : "UDS");
        exec("DELETE FROM VENDA");
        exec("DELETE FROM ETAPAVENDA");
        ASSERT_NO_FATAL_FAILURE(consultPartner(partner));
        waits.setBehaviour(partners, partner, Behaviour::Refuse);
        CashbackSale sale(partner == Partner::Uds);
        const QString key = save(sale).savedSaleKey.toString();
        waits.setBehaviour(partners, partner, Behaviour::Answer);
        ASSERT_FALSE(key.isEmpty());
        ASSERT_EQ(rows("SELECT COUNT(*) FROM ETAPAVENDA WHERE IDFEITA = 'N'").first().first().toInt(), 1)
            << "the posting went: the case could not fail";
        CancelledStatusChange change;
        change.saleKey = key;
        change.cdFilial = "0001";
        change.cdCaixa = "001";
        change.dtMovimento = opening;
        change.kind = "SAT";
        const CancellationAnswer cancelled = SaleSaving::AlteraVendaCan(change);
        ASSERT_FALSE(cancelled.result.isFailure()) << cancelled.result.failureText().toStdString();
        CashbackSale next(partner == Partner::Uds, false);
        EXPECT_FALSE(save(next).savedSaleKey.isFailure());
        StartupRecovery::recoverOpenReceipt({});
        EXPECT_FALSE(partners.applied(partner).contains("sale:0001/001/" + key));
        EXPECT_EQ(rows("SELECT COUNT(*) FROM ETAPAVENDA WHERE IDFEITA = 'N'").first().first().toInt(), 0);
    }
}

// A sale's end asks the base for the desk's postings left undone only when the till may have
// left one: after the start's pass found none, a sale's end asks nothing; after a sale's posting
// the partner refused, the next sale's end asks, posts it once (as the first Receber posts a use
// the partner takes) and tells the cashier nothing; the end after that asks nothing again. Both
// partners.
TEST_P(CashbackDoors, ASaleEndAsksForTheDesksPostingsLeftOnlyAfterOneWasLeftUndone)
{
    ASSERT_NO_FATAL_FAILURE(writeParameters());
    const QString question = QStringLiteral("hostVendasComEtapas");
    QStringList sent;
    Qub_movrela::setRoundTripHook([&sent](const QString &name) { sent.append(name); });
    const auto unhook = qScopeGuard([] { Qub_movrela::setRoundTripHook({}); });
    const auto sellWithoutCashback = [&](Partner partner) {
        sent.clear();
        CashbackSale plain(partner == Partner::Uds, false);
        const ClosingAnswer answer = save(plain);
        EXPECT_FALSE(answer.savedSaleKey.isFailure()) << answer.savedSaleKey.failureText().toStdString();
        EXPECT_TRUE(answer.told.isEmpty()) << answer.told.join(QStringLiteral(" | ")).toStdString();
        return sent.count(question);
    };
    for (const Partner partner : {Partner::FourAll, Partner::Uds}) {
        SCOPED_TRACE(partner == Partner::FourAll ? "4ALL" : "UDS");
        exec("DELETE FROM VENDA");
        exec("DELETE FROM ETAPAVENDA");
        partners.settings().fourAll = {FakePartners::CashbackAccount{"12345678901", "MARIA", 50.0, false, {}}};
        partners.settings().uds = {FakePartners::CashbackAccount{"12345678901", "MARIA", 50.0, false, {}}};
        ASSERT_NO_FATAL_FAILURE(consultPartner(partner));
        sent.clear();
        StartupRecovery::recoverOpenReceipt({});
        EXPECT_EQ(sent.count(question), 1) << "the start asks";
        EXPECT_EQ(sellWithoutCashback(partner), 0) << "nothing was left undone since the start's pass";

        waits.setBehaviour(partners, partner, Behaviour::Refuse);
        CashbackSale refused(partner == Partner::Uds);
        const ClosingAnswer first = save(refused);
        waits.setBehaviour(partners, partner, Behaviour::Answer);
        const QString key = first.savedSaleKey.toString();
        ASSERT_FALSE(first.savedSaleKey.isFailure()) << first.savedSaleKey.failureText().toStdString();
        // The fault really happened: the cashier was told and the partner holds nothing of it.
        ASSERT_TRUE(first.told.join(QString()).contains(key)) << first.told.join(QStringLiteral(" | ")).toStdString();
        ASSERT_FALSE(partners.applied(partner).contains("sale:0001/001/" + key));

        EXPECT_EQ(sellWithoutCashback(partner), 1) << "the posting left undone is looked for";
        EXPECT_EQ(partners.applied(partner).count("sale:0001/001/" + key), 1);
        EXPECT_DOUBLE_EQ(balance(partner), 20.0);
        EXPECT_EQ(rows("SELECT COUNT(*) FROM ETAPAVENDA WHERE IDFEITA = 'N'").first().first().toInt(), 0);
        EXPECT_EQ(sellWithoutCashback(partner), 0) << "the last pass found nothing left";
        EXPECT_EQ(partners.applied(partner).count("sale:0001/001/" + key), 1);
    }
}

// What the partner holds of one customer after a road of sales, as the till's runs compare it: the
// balance the till offered at each consult, the customer's balance at the partner, and each use
// the partner took still standing (taken and not cancelled), by amount; a cancellation of a use
// never taken is listed on its own, as it has nothing to stand for.
struct PartnerOutcome
{
    QList<double> offered;
    double balance = 0;
    QStringList standing;
    QStringList cancelledUntaken;

    bool operator==(const PartnerOutcome &) const = default;
};

[[maybe_unused]] void PrintTo(const PartnerOutcome &outcome, std::ostream *out)
{
    QStringList offered;
    for (double value : outcome.offered)
        offered << QString::number(value, 'f', 2);
    *out << "offered [" << offered.join(", ").toStdString() << "] balance " << outcome.balance << " standing ["
         << outcome.standing.join(", ").toStdString() << "] cancelled untaken ["
         << outcome.cancelledUntaken.join(", ").toStdString() << "]";
}

class CashbackWaiting : public CashbackDoors
{
protected:
    // The balance the till offers the customer as its cashback button consults the partner.
    double offered(Partner partner)
    {
        if (partner == Partner::FourAll) {
            Fid4AllRequest request;
            request.operation = "CONSULTA";
            request.url = partners.baseUrl(Partner::FourAll);
            request.cpf = "12345678901";
            request.cdFilial = "0001";
            request.cdCaixa = "001";
            const Fid4AllAnswer answer = PartnerServices::IntegracaoFid4All(request);
            EXPECT_TRUE(answer.answered);
            return answer.balance;
        }
        UdsRequest request;
        request.operation = "CONSULTA";
        request.url = partners.baseUrl(Partner::Uds);
        request.cpf = "12345678901";
        request.cdFilial = "0001";
        request.cdCaixa = "001";
        const UdsAnswer answer = PartnerServices::IntegracaoFidUds(request);
        EXPECT_TRUE(answer.answered);
        return answer.balance;
    }

    // The server's cancellation telling the partner of the cancelled sale, as it asks the host.
    void tellCancelled(Partner partner, const QString &key)
    {
        if (partner == Partner::FourAll) {
            Fid4AllRequest request;
            request.operation = "VENDA_CANC";
            request.url = partners.baseUrl(Partner::FourAll);
            request.cdFilial = "0001";
            request.cdCaixa = "001";
            request.nrSeqVenda = key;
            const Fid4AllAnswer answer = PartnerServices::IntegracaoFid4All(request);
            EXPECT_TRUE(answer.answered && answer.refused) << "the cancellation was not confirmed";
            return;
        }
        UdsRequest request;
        request.operation = "VENDA_CANC";
        request.url = partners.baseUrl(Partner::Uds);
        request.cdFilial = "0001";
        request.cdCaixa = "001";
        request.nrSeqVenda = key;
        const UdsAnswer answer = PartnerServices::IntegracaoFidUds(request);
        EXPECT_TRUE(answer.answered && !answer.error) << "the cancellation was not confirmed";
    }

    void freshDesk(Partner partner)
    {
        exec("DELETE FROM VENDA");
        exec("DELETE FROM ETAPAVENDA");
        partners.settings().fourAll = {FakePartners::CashbackAccount{"12345678901", "MARIA", 50.0, false, {}}};
        partners.settings().uds = {FakePartners::CashbackAccount{"12345678901", "MARIA", 50.0, false, {}}};
        m_offered.clear();
        m_firstLedger = partners.applied(partner).size();
        ASSERT_NO_FATAL_FAILURE(consultPartner(partner));
    }

    // What the partner does with the posting at the sale's end.
    enum class PostingFault { None, Dropped, Declined, AnswerLost };

    // The cashback sale saved, its posting met by `fault`: the connection dropped with no answer,
    // a refusal answered, or the use taken and its answer lost.
    QString saveCashbackSale(Partner partner, PostingFault fault)
    {
        if (fault == PostingFault::Dropped)
            waits.setBehaviour(partners, partner, Behaviour::Refuse);
        if (fault == PostingFault::Declined)
            waits.setBehaviour(partners, partner, Behaviour::Decline);
        if (fault == PostingFault::AnswerLost)
            partners.loseAnswerOnce(partner, "/venda");
        CashbackSale sale(partner == Partner::Uds);
        const ClosingAnswer answer = save(sale);
        waits.setBehaviour(partners, partner, Behaviour::Answer);
        EXPECT_FALSE(answer.savedSaleKey.isFailure()) << answer.savedSaleKey.failureText().toStdString();
        const QString key = answer.savedSaleKey.toString();
        // The fault really happened, or really did not: the partner took the use or not, and the
        // step is left waiting when an answer was missing.
        const bool taken = fault == PostingFault::None || fault == PostingFault::AnswerLost;
        EXPECT_EQ(partners.applied(partner).contains("sale:0001/001/" + key), taken) << key.toStdString();
        EXPECT_EQ(rows("SELECT IDFEITA FROM ETAPAVENDA WHERE NRSEQVENDA = :P_NRSEQVENDA", {{"P_NRSEQVENDA", key}})
                      .value(0)
                      .value(0)
                      .toString(),
                  QString(fault == PostingFault::None ? "S" : "N"));
        return key;
    }

    // The saved sale cancelled at F7 (its status changed, the partner told as the server's
    // cancellation tells it).
    void cancelSale(Partner partner, const QString &key)
    {
        CancelledStatusChange change;
        change.saleKey = key;
        change.cdFilial = "0001";
        change.cdCaixa = "001";
        change.dtMovimento = opening;
        change.kind = "SAT";
        const CancellationAnswer cancelled = SaleSaving::AlteraVendaCan(change);
        ASSERT_FALSE(cancelled.result.isFailure()) << cancelled.result.failureText().toStdString();
        tellCancelled(partner, key);
    }

    // The desk's next sale, without cashback, ends.
    void saveNextSale(Partner partner)
    {
        CashbackSale next(partner == Partner::Uds, false);
        const ClosingAnswer answer = save(next);
        EXPECT_FALSE(answer.savedSaleKey.isFailure()) << answer.savedSaleKey.failureText().toStdString();
    }

    PartnerOutcome outcome(Partner partner)
    {
        PartnerOutcome result;
        result.offered = m_offered;
        result.balance = balance(partner);
        // The ledger's lines of this run, in the order the partner took them.
        const QStringList ids = partners.applied(partner).mid(m_firstLedger);
        for (const QString &id : ids) {
            if (id.startsWith("sale:") && !ids.contains("cancel:" + id.mid(5)))
                result.standing << QString::number(30.0, 'f', 2);
            if (id.startsWith("cancel:") && !ids.contains("sale:" + id.mid(7)))
                result.cancelledUntaken << id;
        }
        return result;
    }

    QList<double> m_offered;
    qsizetype m_firstLedger = 0;
};

// A use the partner refused at its sale's end waits for the end of the desk's next sale; the
// customer comes back meanwhile. The till offers what it offers when the partner took the use at
// once (the balance less that use), and once the next sale's end posts it the partner holds what
// it holds then: one use, the same balance. Both partners.
TEST_P(CashbackWaiting, AUseWaitingForItsPostingCountsAgainstTheBalanceOfferedAsATakenOneDoes)
{
    ASSERT_NO_FATAL_FAILURE(writeParameters());
    for (const Partner partner : {Partner::FourAll, Partner::Uds}) {
        SCOPED_TRACE(partner == Partner::FourAll ? "4ALL" : "UDS");
        PartnerOutcome runs[2];
        for (const bool refused : {false, true}) {
            SCOPED_TRACE(refused ? "posting refused" : "no fault");
            ASSERT_NO_FATAL_FAILURE(freshDesk(partner));
            saveCashbackSale(partner, refused ? PostingFault::Dropped : PostingFault::None);
            m_offered << offered(partner);
            saveNextSale(partner);
            m_offered << offered(partner);
            runs[refused] = outcome(partner);
        }
        EXPECT_EQ(runs[1], runs[0]);
        EXPECT_EQ(runs[0].standing.size(), 1); // the case could not fail without a use
    }
}

// F7 of a sale whose use the partner answered with a refusal at its end: the partner is not told
// to cancel a use it never took, and the waiting step is closed, never to be posted (not at the
// next sale's end, not at the start). The partner ends as when its use was taken and then
// cancelled: nothing standing, the customer's balance whole. Both partners.
TEST_P(CashbackWaiting, TheCancellationOfASaleWhoseUseThePartnerRefusedTellsItNothingAndClosesTheStep)
{
    ASSERT_NO_FATAL_FAILURE(writeParameters());
    for (const Partner partner : {Partner::FourAll, Partner::Uds}) {
        SCOPED_TRACE(partner == Partner::FourAll ? "4ALL" : "UDS");
        PartnerOutcome runs[2];
        for (const bool refused : {false, true}) {
            SCOPED_TRACE(refused ? "posting refused" : "no fault");
            ASSERT_NO_FATAL_FAILURE(freshDesk(partner));
            const QString key = saveCashbackSale(partner, refused ? PostingFault::Declined : PostingFault::None);
            ASSERT_NO_FATAL_FAILURE(cancelSale(partner, key));
            EXPECT_EQ(rows("SELECT IDFEITA FROM ETAPAVENDA WHERE NRSEQVENDA = :P_NRSEQVENDA", {{"P_NRSEQVENDA", key}})
                          .value(0)
                          .value(0)
                          .toString(),
                      QString(refused ? "C" : "S"));
            saveNextSale(partner);
            StartupRecovery::recoverOpenReceipt({});
            m_offered << offered(partner);
            runs[refused] = outcome(partner);
        }
        EXPECT_EQ(runs[1], runs[0]);
    }
}

// F7 of a sale whose posting got no answer at its end (the partner took the use and its answer
// was lost, or the connection dropped after the request went): the partner may hold the use, so
// it is told of the cancellation, and the waiting step is closed, never to be posted. The partner
// ends as when its use was taken at once and then cancelled: nothing standing, the customer's
// balance whole, the offers the same. Both partners.
TEST_P(CashbackWaiting, TheCancellationOfASaleWhosePostingGotNoAnswerGivesTheUseBackAsWhenItWasTaken)
{
    ASSERT_NO_FATAL_FAILURE(writeParameters());
    for (const Partner partner : {Partner::FourAll, Partner::Uds}) {
        SCOPED_TRACE(partner == Partner::FourAll ? "4ALL" : "UDS");
        PartnerOutcome noFault;
        for (const PostingFault fault : {PostingFault::None, PostingFault::AnswerLost, PostingFault::Dropped}) {
            SCOPED_TRACE(fault == PostingFault::None ? "no fault"
                                                     : (fault == PostingFault::AnswerLost ? "answer lost" : "dropped"));
            ASSERT_NO_FATAL_FAILURE(freshDesk(partner));
            const QString key = saveCashbackSale(partner, fault);
            ASSERT_NO_FATAL_FAILURE(cancelSale(partner, key));
            EXPECT_EQ(rows("SELECT IDFEITA FROM ETAPAVENDA WHERE NRSEQVENDA = :P_NRSEQVENDA", {{"P_NRSEQVENDA", key}})
                          .value(0)
                          .value(0)
                          .toString(),
                      QString(fault == PostingFault::None ? "S" : "C"));
            saveNextSale(partner);
            StartupRecovery::recoverOpenReceipt({});
            m_offered << offered(partner);
            PartnerOutcome run = outcome(partner);
            if (fault == PostingFault::None) {
                noFault = run;
                continue;
            }
            // A cancellation of a use the partner never took moves nothing there: only the
            // figures and what stands are compared with the sale with no fault.
            if (fault == PostingFault::Dropped) {
                EXPECT_EQ(run.cancelledUntaken.size(), 1) << "the partner was told of the cancellation";
                run.cancelledUntaken.clear();
            }
            EXPECT_EQ(run, noFault);
        }
        EXPECT_DOUBLE_EQ(noFault.balance, 50.0); // the case could not fail without the use given back
    }
}

// The stand-in's own "/saldo": a script of a cashback plays again from the balance it was
// written for; a CPF it does not know is refused and nothing changes.
TEST_P(CashbackPartnersTest, TheStandInSetsACustomersBalanceOnRequest)
{
    const auto post = [this](const QByteArray &body) {
        QNetworkAccessManager network;
        QNetworkRequest request(QUrl(partners.baseUrl(Partner::FourAll) + QStringLiteral("/saldo")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        request.setTransferTimeout(20000);
        QNetworkReply *reply = network.post(request, body);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
        reply->deleteLater();
        return answer.value(QStringLiteral("error"));
    };
    EXPECT_EQ(post(R"({"cpf":"12345678901","balance":25.0})"), QJsonValue(false));
    EXPECT_DOUBLE_EQ(consult().balance, 25.0);
    EXPECT_EQ(post(R"({"cpf":"000","balance":99.0})"), QJsonValue(true));
    EXPECT_DOUBLE_EQ(consult().balance, 25.0);
}

TEST_P(CashbackPartnersTest, UnreachablePartnerLeavesTheSaleSaved)
{
    ASSERT_TRUE(consult().answered);
    waits.setBehaviour(partners, Partner::FourAll, Behaviour::Refuse);
    CashbackSale sale;
    EXPECT_FALSE(save(sale).savedSaleKey.isFailure());
    EXPECT_EQ(rows("SELECT COUNT(*) FROM VENDA").first().first().toInt(), 1);
    EXPECT_TRUE(partners.applied(Partner::FourAll).isEmpty());
}

VENDACONS_DATABASE_KINDS(CashbackPartnersTest);
VENDACONS_DATABASE_KINDS(CashbackDoors);
VENDACONS_DATABASE_KINDS(CashbackWaiting);

} // namespace
