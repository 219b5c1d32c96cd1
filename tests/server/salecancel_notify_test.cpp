/*
 * Tests how cancelling a sale through getVendaNFisc tells the sale's partners and logs their
 * failures. Recorder stands in for the host's partner callbacks: install replaces each one in the
 * host table with a lambda that appends the partner's name to calls and answers from the
 * recorder's fields or its answers map, so tests set answers before cancelling and read calls
 * afterwards. SetUp starts the fake HTTP partners, installs the recorder, saves a cash sale and
 * fills every partner column on it, along with a campaign in force for the branch. everyPartner
 * builds a request that turns every partner on and points CRM Bonus at the fake server, and logs
 * gathers every file under the site home so the tests can check what was logged.
 */
#include "salecancel_fixture.h"

#include <support/fakemessages.h>

#include <host/partners/fakepartners.h>
#include <support/partnerwaits.h>

#include <outside/qub_requisicaohttp.h>
#include <runtime/sitepaths.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <stdexcept>

namespace {

using Partner = FakePartners::Partner;
using Behaviour = FakePartners::Behaviour;

// Sent to CRM Bonus in the request body; the tests check it is there but never in any log file.
const char *authorisation = "crm-auth-segredo-42";

// Every partner of the sale recorded in call order; each answers as its slot says.
struct Recorder
{
    QStringList calls;
    QMap<QString, std::function<PartnerAnswer()>> answers;
    // Default outcomes for 4ALL and UDS, replaced by tests that need another one.
    Fid4AllAnswer fourAll{true, {}, true};
    UdsAnswer uds{true};
    // When set, the 4ALL callback raises only after recording the call and its request, so the
    // call still counts.
    bool fourAllThrows = false;
    Fid4AllRequest fourAllRequest;
    VimoNotice vimo;
    FixeCrmNotice fixe;

    // Records the partner's name, then gives the answer the test set for that name, or a success
    // carrying true when none is set.
    PartnerAnswer answer(const QString &name)
    {
        calls << name;
        const auto found = answers.find(name);
        return found == answers.end() ? PartnerAnswer{true, {}, Variant(true)} : (*found)();
    }

    void install(Pkg_Hrk00002 &t)
    {
        // The request is kept so tests can check the operation and the sale number sent to 4ALL.
        t.IntegracaoFid4All = [this](const Fid4AllRequest &r) {
            calls << "4ALL";
            fourAllRequest = r;
            if (fourAllThrows)
                throw std::runtime_error("4ALL caiu");
            return fourAll;
        };
        t.IntegracaoFidUds = [this](const UdsRequest &) {
            calls << "UDS";
            return uds;
        };
        t.IntegracaoPromo = [this](const PromoRequest &) {
            calls << "PROMO";
            return PromoAnswer{true};
        };
        t.FidelidadeOnline = [this](const OnlineLoyaltyNotice &) { return answer("FIDONLINE"); };
        // The name carries the notice's method, so the POST and the GET to the gift voucher
        // partner show as separate calls.
        t.ValePresente = [this](const GiftVoucherNotice &n) { return answer("VALEPRESENTE " + n.method); };
        t.CoreBancario = [this](const CoreBankingNotice &) { return answer("COREBANC"); };
        // The Vimo and Fixe notices are kept so tests can check how their amounts are formatted.
        t.FidelidadeVimo = [this](const VimoNotice &n) {
            vimo = n;
            return answer("VIMO");
        };
        t.FixeCRM = [this](const FixeCrmNotice &n) {
            fixe = n;
            return answer("FIXECRM");
        };
    }
};

class CancelNotify : public SaleCancelTest
{
protected:
    void SetUp() override
    {
        SaleCancelTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The fake partners must be listening before everyPartner asks for their base URL.
        ASSERT_TRUE(partners.start());
        recorder.install(host.table());
        saveCashSale("0000000005", "", "", "000000777");
        // R, 36 letters, serves as both the gift voucher and the core banking request ids, and N
        // is a 25-digit NFC-e number for the CRM bonus.
        exec("UPDATE VENDA SET NRCPFFID4ALL = '111', NRCPFFIDUDS = '222', IDPEDINTEPROMO = 'PED-1', "
             "IDREQVALPRE = :R, IDREQCOREBANC = :R, NRCPFCOREBANC = '33344455566', IDCUPOMVIMO = 'CUPOM-VIMO-7', "
             "IDBENEFVIMO = 'D', NRTELVIMO = '11999990000', VRTOTVIMO = 12.5, NRCPFFIXECRM = '44455566677', "
             "VRRESGFIXECRM = 3, NRIDBONUSCRM = 'BONUS1234567', NRNFCECRMBONUS = :N, CDCONSUMIDOR = 'K1'",
             {{"R", QString(36, QLatin1Char('a'))}, {"N", QString(25, QLatin1Char('5'))}});
        // The campaign runs from a day before the fixture's now to a day after and is linked to
        // branch 01, so it is in force during the test.
        exec("INSERT INTO CAMPANHA (CDCAMPANHA, IDCAMPANHA, DTINIVIGCAMP, DTFIMVIGCAMP) VALUES ('CP1', 'S', :I, :F)",
             {{"I", now.addDays(-1)}, {"F", now.addDays(1)}});
        exec("INSERT INTO FILICAMPANHA (CDCAMPANHA, CDFILIAL) VALUES ('CP1', '01')");
    }

    SaleCancelRequest everyPartner()
    {
        SaleCancelRequest r = request("000000777", "NFCe");
        r.IDUTILFID4ALL = r.IDUTILFIDUDS = r.IDUTILINTEPROMO = r.IDUTILINTVALPRE = r.IDUTICOREBANC = "S";
        r.IDUTILINTVIMO = r.IDUTILFIXECRM = r.IDCRMBONUS = "S";
        r.CDURLFIDONLINE = "http://127.0.0.1:1/fid";
        r.CDURLCRMBONUS = partners.baseUrl(Partner::CrmBonus);
        r.CDAUTHCRMBONUS = authorisation;
        r.CDCODECRMBONUS = "EMP9";
        return r;
    }

    // Walks every subdirectory and reads each file as UTF-8, so the checks see every log whatever
    // its file name.
    QString logs()
    {
        QString all;
        QDirIterator it(SitePaths::home(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (file.open(QIODevice::ReadOnly))
                all += QString::fromUtf8(file.readAll());
        }
        return all;
    }

    FakePartners partners;
    PartnerWaits waits;
    ScopedHostServices host{Pkg_Hrk00002()};
    Recorder recorder;
    FakeMessages messages;
};

TEST_P(CancelNotify, EveryPartnerOfTheSaleIsToldAfterTheCommitInOrder)
{
    recorder.answers["FIDONLINE"] = [] { return PartnerAnswer{true, {}, Variant("Pontos estornados")}; };
    const Variant answer = getVendaNFisc(everyPartner());
    ASSERT_EQ(answer.packet().rows.size(), 2) << describe(answer).toStdString();
    // The three integrations come first, then the notices in a fixed order; the gift voucher
    // partner is asked twice, POST before GET.
    EXPECT_EQ(recorder.calls, (QStringList{"4ALL", "UDS", "PROMO", "FIDONLINE", "VALEPRESENTE POST",
                                           "VALEPRESENTE GET", "COREBANC", "VIMO", "FIXECRM"}));
    EXPECT_EQ(recorder.fourAllRequest.operation, "VENDA_CANC");
    EXPECT_EQ(recorder.fourAllRequest.nrSeqVenda, "0000000005");
    // The stored 12.5 and 3 reach the partners with two decimals.
    EXPECT_EQ(recorder.vimo.vrTotVimo, "12.50");
    EXPECT_EQ(recorder.fixe.vrResgFixeCrm, "3.00");
    EXPECT_EQ(messages.texts(), QStringList{"Pontos estornados"});
    // CRM Bonus over HTTP: the bonus id's first 9 characters.
    EXPECT_EQ(partners.applied(Partner::CrmBonus), QStringList{"bonus:BONUS1234"});
    const QByteArray sent = partners.requests(Partner::CrmBonus).value(0).body;
    EXPECT_TRUE(sent.contains("<companyCode>EMP9</companyCode><authorization>crm-auth-segredo-42</authorization>"))
        << sent.toStdString();
    // With 4ALL confirming, its flag reads 'N' and UDS's reads 'C', joined as "NC".
    EXPECT_EQ(text("SELECT IDENVIOFID4ALL || IDENVIOFIDUDS FROM VENDA WHERE NRSEQVENDA = '0000000005'"), "NC");
    EXPECT_FALSE(logs().contains(authorisation));
}

// The online loyalty partner's answer reaches the cashier as words on one line, cut to 200
// characters; an error page or a data structure is not shown at all.
TEST_P(CancelNotify, TheLoyaltyPartnersAnswerReachesTheCashierOnlyAsPlainWords)
{
    const QString longWords = QString(250, QLatin1Char('a'));
    // Control characters and line breaks become single spaces; 250 letters are cut to 197 plus
    // three dots, 200 in all.
    const struct
    {
        const char *name;
        QString answer;
        QStringList shown;
    } cases[] = {
        {"plain words", QStringLiteral("Pontos estornados"), {QStringLiteral("Pontos estornados")}},
        {"lines and controls", QStringLiteral("Pontos\r\n\testornados\x07"), {QStringLiteral("Pontos estornados")}},
        {"an error page", QStringLiteral("<html><body><h1>500 Internal Server Error</h1></body></html>"), {}},
        {"a data structure", QStringLiteral("{\"trace\": \"java.lang.NullPointerException at ...\"}"), {}},
        {"a long text", longWords, {QString(197, QLatin1Char('a')) + QStringLiteral("...")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The same sale stands again for each answer.
        exec("UPDATE VENDA SET IDSITUVENDA = 'O' WHERE NRSEQVENDA = '0000000005'");
        const QString answer = c.answer;
        // The answer is captured by value, so the stored callback does not depend on the loop
        // variable.
        recorder.answers["FIDONLINE"] = [answer] { return PartnerAnswer{true, {}, Variant(answer)}; };
        messages.clear();
        getVendaNFisc(everyPartner());
        EXPECT_EQ(messages.texts(), c.shown);
    }
}

// A partner that raises, fails or does not answer is logged; the others are still told and
// the committed cancellation answers its items.
TEST_P(CancelNotify, PartnerFailuresAreLoggedAndTheOthersStillTold)
{
    recorder.fourAllThrows = true;
    recorder.answers["VALEPRESENTE POST"] = [] { return PartnerAnswer{false}; };
    recorder.answers["COREBANC"] = []() -> PartnerAnswer { throw std::runtime_error("core fora"); };
    recorder.answers["VIMO"] = [] { return PartnerAnswer{false, "host caiu"}; };
    waits.setBehaviour(partners, Partner::CrmBonus, Behaviour::Refuse);
    const Variant answer = getVendaNFisc(everyPartner());
    ASSERT_EQ(answer.packet().rows.size(), 2) << describe(answer).toStdString();
    // UDS and the rest are still told after 4ALL raises; the gift voucher GET is not sent after
    // the failed POST, and core banking is asked a second time after raising.
    EXPECT_EQ(recorder.calls, (QStringList{"4ALL", "UDS", "PROMO", "FIDONLINE", "VALEPRESENTE POST", "COREBANC",
                                           "COREBANC", "VIMO", "FIXECRM"}));
    EXPECT_EQ(text("SELECT IDSITUVENDA FROM VENDA WHERE NRSEQVENDA = '0000000005'"), "C");
    // 4ALL did not confirm: its cancellation stays to send.
    EXPECT_EQ(text("SELECT IDENVIOFID4ALL FROM VENDA WHERE NRSEQVENDA = '0000000005'"), "S");
    const QString log = logs();
    for (const char *line : {"IntegracaoFid4All: exceção: 4ALL caiu", "ValePresente CANC-RESGATE POST: sem resposta",
                             "CoreBancario: exceção: core fora", "FidelidadeVimo CANC_CUPOM: falhou: host caiu",
                             "criaOrdemCRMBONUS: recusado"})
        EXPECT_TRUE(log.contains(QString::fromUtf8(line))) << line;
    EXPECT_FALSE(log.contains(authorisation));
}

// An authorisation the document must escape is kept out of the log in either form.
TEST_P(CancelNotify, AnAuthorisationWithMarkupNeverReachesTheLog)
{
    const QString secret = QStringLiteral("tok&en<42>");
    // Called directly with an authorisation holding '&', '<' and '>', so it differs from its
    // escaped form and both forms can be looked for in the log.
    Srv_Kal51000::criaOrdemCRMBONUS(partners.baseUrl(Partner::CrmBonus), secret, QStringLiteral("EMP9"),
                                    QStringLiteral("B1"), QStringLiteral("NF1"));
    ASSERT_FALSE(partners.requests(Partner::CrmBonus).isEmpty());
    const QString log = logs();
    EXPECT_TRUE(log.contains(QStringLiteral("cancelBonus"))) << log.toStdString();
    EXPECT_FALSE(log.contains(secret)) << log.toStdString();
    EXPECT_FALSE(log.contains(secret.toHtmlEscaped())) << log.toStdString();
}

TEST_P(CancelNotify, FourAllWithoutAnAnswerStaysToSend)
{
    recorder.fourAll = Fid4AllAnswer{false};
    ASSERT_EQ(getVendaNFisc(everyPartner()).packet().rows.size(), 2);
    EXPECT_EQ(text("SELECT IDENVIOFID4ALL FROM VENDA WHERE NRSEQVENDA = '0000000005'"), "S");
}

TEST_P(CancelNotify, CoreBankingIsAskedOnceWhenItConfirmsAndTwiceWhenNot)
{
    // A success whose value is false does not confirm, so core banking is asked again.
    recorder.answers["COREBANC"] = [] { return PartnerAnswer{true, {}, Variant(false)}; };
    ASSERT_EQ(getVendaNFisc(everyPartner()).packet().rows.size(), 2);
    EXPECT_EQ(recorder.calls.count("COREBANC"), 2);
}

// CRM Bonus over real HTTP: whatever the service does, the cancellation is committed once and
// the outcome logged.
TEST_P(CancelNotify, CrmBonusThatStallsRefusesAnswersGarbageOrClosesLeavesTheCancellationCommitted)
{
    const QList<QPair<Behaviour, const char *>> cases{{Behaviour::Silent, "stalled"},
                                                       {Behaviour::Refuse, "refused"},
                                                       {Behaviour::Garbage, "garbage"},
                                                       {Behaviour::AnswerLost, "closed"}};
    // Each case saves a fresh sale, 11 to 14, numbered "0000009" followed by that sequence, for
    // example "000000911".
    int sale = 10;
    for (const auto &[behaviour, name] : cases) {
        SCOPED_TRACE(name);
        const QString seq = QString::number(++sale);
        const QString number = QStringLiteral("0000009%1").arg(sale);
        saveCashSale(seq, "", "", number);
        exec("UPDATE VENDA SET NRIDBONUSCRM = :B WHERE NRSEQVENDA = :S", {{"B", "B" + seq}, {"S", seq}});
        waits.setBehaviour(partners, Partner::CrmBonus, behaviour);
        SaleCancelRequest r = everyPartner();
        r.number = number;
        const Variant answer = getVendaNFisc(r);
        ASSERT_EQ(answer.packet().rows.size(), 2) << describe(answer).toStdString();
        EXPECT_EQ(text("SELECT IDSITUVENDA FROM VENDA WHERE NRSEQVENDA = '" + seq + "'"), "C");
        // Cancelling the same number again finds no open sale, so the cancellation was committed
        // only once.
        EXPECT_TRUE(getVendaNFisc(r).packet().isEmpty());
    }
    // A refused connection may be tried again by the HTTP stack: at least one request a case.
    EXPECT_GE(partners.requests(Partner::CrmBonus).size(), 4);
    EXPECT_EQ(partners.applied(Partner::CrmBonus).size(), 1); // the closed answer was applied, never read
    // Only the garbage came back with a status 200; the others are logged as refused.
    EXPECT_EQ(logs().count("criaOrdemCRMBONUS: recusado"), 3);
    EXPECT_FALSE(logs().contains(authorisation));
}

TEST_P(CancelNotify, SaleWithoutPartnerColumnsCallsNoPartner)
{
    // A sale saved without partner columns, cancelled by a request with an empty kind, so none of
    // the partner switches set by everyPartner are on.
    saveCashSale("0000000006", "55", "");
    ASSERT_EQ(getVendaNFisc(request("55", "")).packet().rows.size(), 2);
    EXPECT_TRUE(recorder.calls.isEmpty());
}

VENDACONS_DATABASE_KINDS(CancelNotify);

} // namespace
