// The base falls silent under a till (a network gone quiet, a stalled server): the proxy of the
// test carries nothing either way for 40 s, and refuses and ends nothing. Whatever the press (a
// badge consumer's settlement, the badge's lookup, a code typed after an order gave the base
// up), it stands still for the base no longer than the bound, the cashier reads one message that
// says the base did not answer, and once the base speaks the work is done once. Played by the
// real host on a PostgreSQL base of its own.

#include "proxiedbasetest.h"
#include "proxiedtill.h"

#include <host/site/demosite.h>
#include <host/ground/hostdatabase.h>
#include <host/site/hostschema.h>
#include <host/partners/fakepartners.h>
#include <host/partners/walletpayment.h>

#include <outside/basewait.h>
#include <outside/geralqub.h>
#include <outside/qub_proximocodigo.h>
#include <runtime/clock.h>
#include <runtime/sitepaths.h>
#include <server/trdmvendacons.h>

#include <support/databasefixture.h>
#include <support/tcpproxy.h>

#include <QScopeGuard>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace {

using ProxiedTill::messagesBetween;
using ProxiedTill::saysBaseUnreachable;
using ProxiedTill::stoodBetween;

constexpr int SilenceMs = 40000;
// A generous margin over the till's 15 s, and far short of the silence.
constexpr int PressBoundMs = 20000;
// A press after the base was given up asks it with a short connect only.
constexpr int BriefPressMs = (BaseWait::silentConnectSeconds + 3) * 1000;

class SilentBase : public ProxiedBaseTest
{
protected:
    // A non-fiscal till `desk` on the base behind the proxy; its folder.
    QString writeSite(const QString &desk) { return ProxiedBaseTest::writeSite(DemoSite::Till::NonFiscal, desk); }

    QString sync(int n) const { return QStringLiteral("sync %1/%2").arg(m_work.filePath(QStringLiteral("marcas"))).arg(n); }

    // Plays `script` on a fresh site of the till `desk`: the base falls silent at mark 0 and
    // speaks again at mark `speaksAt`; the sales it holds as sold are counted at each mark. A run
    // that failed fails the test (its output stays in m_output).
    void playSilent(const QStringList &script, int speaksAt, const QString &desk = QStringLiteral("001"))
    {
        const QString site = writeSite(desk);
        m_output.clear();
        m_salesAt.clear();
        const auto reached = [&](int mark) {
            m_salesAt << openSales();
            if (mark == 0)
                m_proxy->silentFor(SilenceMs);
            else if (mark == speaksAt)
                m_proxy->setSilent(false);
        };
        const bool played = ProxiedTill::play(m_work.path(), site, script, m_work.filePath(QStringLiteral("marcas")),
                                              reached, m_output);
        m_proxy->setSilent(false);
        EXPECT_TRUE(played) << m_output.toStdString();
    }

    qint64 openSales() { return rows("SELECT COUNT(*) FROM VENDA WHERE IDSITUVENDA = 'O'").first().first().toLongLong(); }

    // Each step between the marks stood still less than `boundMs`.
    void expectStoodLessThan(int from, int to, int boundMs)
    {
        for (int ms : stoodBetween(m_output, from, to))
            EXPECT_LT(ms, boundMs) << m_output.toStdString();
    }

    QString m_output;                  // the host's output of the last run played
    QList<qint64> m_salesAt;           // the sales sold at each mark of the last run
};

// A badge consumer's sale is settled as the base falls silent, on payroll debit and on personal
// credit: the settlement first asks whether the server answers, on a session that prepared the
// consumer's statements before. The press stands still within the bound, the cashier reads one
// message that the base did not answer, the sale stays on the screen, and the press after the
// base speaks again saves it once.
TEST_P(SilentBase, ABadgeSettleUnderASilentBaseIsToldOnceWithinTheBoundAndSavedOnceAfter)
{
    const struct
    {
        const char *name;
        const char *desk; // a till of its own
        const char *roadKey;
        QStringList atSettle; // the answers each settle press asks for
    } roads[] = {
        {"payroll debit", "001", "key Alt+V", {}},
        {"personal credit", "002", "key Alt+R", {"answer yesno S"}},
    };
    for (const auto &road : roads) {
        SCOPED_TRACE(road.name);
        QStringList script{"wait-form", "expect lblMensagemCaixa CAIXA LIVRE", "answer badge 1001", "key Alt+P",
                           "wait 500", road.roadKey, "wait 500", "expect lblMensagemCaixa CUPOM ABERTO",
                           "expect lblVrTotal 20,61", sync(0)};
        script << road.atSettle << "click spbReceb" << "expect lblVrTotal 20,61" << sync(1) << road.atSettle
               << "click spbReceb" << "expect lblMensagemCaixa CAIXA LIVRE" << sync(2) << "quit";
        playSilent(script, 1, QString::fromLatin1(road.desk));
        const QStringList shown = messagesBetween(m_output, 0, 1);
        ASSERT_EQ(shown.size(), 1) << m_output.toStdString();
        EXPECT_TRUE(saysBaseUnreachable(shown.first())) << shown.first().toStdString();
        ASSERT_FALSE(stoodBetween(m_output, 0, 1).isEmpty()) << m_output.toStdString();
        expectStoodLessThan(0, 1, PressBoundMs);
        EXPECT_TRUE(messagesBetween(m_output, 1, 2).isEmpty()) << m_output.toStdString();
        EXPECT_EQ(m_salesAt, (QList<qint64>{m_salesAt.value(0), m_salesAt.value(0), m_salesAt.value(0) + 1}));
    }
}

// A badge passed while the base is silent could not be looked up: the cashier reads that the
// base did not answer, never that no consumer carries the badge.
TEST_P(SilentBase, ABadgeLookedUpUnderASilentBaseIsToldThatTheBaseDidNotAnswer)
{
    playSilent({"wait-form", "expect lblMensagemCaixa CAIXA LIVRE", sync(0), "answer badge 1001", "key Alt+P",
                "wait 500", "expect lblMensagemCaixa CAIXA LIVRE", sync(1), "quit"},
               1);
    const QStringList shown = messagesBetween(m_output, 0, 1);
    ASSERT_EQ(shown.size(), 1) << m_output.toStdString();
    EXPECT_TRUE(saysBaseUnreachable(shown.first())) << shown.first().toStdString();
    EXPECT_FALSE(shown.first().contains(QStringLiteral("não encontrado"))) << shown.first().toStdString();
    expectStoodLessThan(0, 1, PressBoundMs);
}

// A table's order gave the silent base up: the presses after it, whatever they are, ask the base
// briefly on every session of the till (the price's included, still open from before the
// silence), and each is told at once in one message (a code typed, that the base did not answer;
// a product's button, that the server is out); the order stays on the screen.
TEST_P(SilentBase, AfterAnOrderGaveTheBaseUpTheNextPressesAskItBriefly)
{
    playSilent({"wait-form", "expect lblMensagemCaixa CAIXA LIVRE", "answer keypad 7", "click spbMenuMesa", "wait-form",
                "expect lblMensagemCaixa VENDA MESA", "type 01001", "key Enter", "expect lblVrTotal 22,90", sync(0),
                "answer yesno S", "answer keypad cancel", "click spbVender", sync(1), "type 01001", "key Enter",
                "expect lblVrTotal 22,90", sync(2), "click tcbGrupo01", "click tcbBalcao01", "expect lblVrTotal 22,90",
                sync(3), "quit"},
               3);
    ASSERT_EQ(messagesBetween(m_output, 0, 1).size(), 1) << m_output.toStdString();
    expectStoodLessThan(0, 1, PressBoundMs);
    const struct
    {
        const char *press;
        int mark;
        const char *told;
    } presses[] = {
        {"a code typed", 1, "O servidor de banco de dados não responde agora"},
        {"a product's button", 2, "Servidor fora do ar"},
    };
    for (const auto &one : presses) {
        SCOPED_TRACE(one.press);
        const QStringList shown = messagesBetween(m_output, one.mark, one.mark + 1);
        ASSERT_EQ(shown.size(), 1) << m_output.toStdString();
        EXPECT_TRUE(shown.first().contains(QString::fromUtf8(one.told))) << shown.first().toStdString();
        expectStoodLessThan(one.mark, one.mark + 1, BriefPressMs);
    }
}

// A wallet payment the payment screen took for a sale never stored is refunded by its own id, at
// once or at the next start. A base that does not answer for the branch's AME parameters leaves
// the refund pending, nothing sent and nothing given up (asked again, it may go); once the base
// answers, the refund is made, once.
TEST_P(SilentBase, AWalletRefundWhoseBaseDoesNotAnswerForTheAmeParametersStaysPendingAndIsMadeOnceItAnswers)
{
    const QString site = writeSite(QStringLiteral("001"));
    SitePaths::setHome(site);
    const auto home = qScopeGuard([] { SitePaths::setHome(QString()); });
    FakePartners partners;
    ASSERT_TRUE(partners.start());
    exec("UPDATE PARAVEND SET DSURLSERVAME = :P_URL", {{"P_URL", partners.baseUrl(FakePartners::Partner::Ame)}});
    const QString branch = rows("SELECT CDFILIAL FROM PARAVEND").first().first().toString().trimmed();
    const WalletPayment::Result paid = WalletPayment::pay(branch, 10.0);
    ASSERT_TRUE(paid.ok) << paid.failure.toStdString();
    ASSERT_EQ(WalletPayment::pending().size(), 1);
    const WalletPayment::Taken taken = WalletPayment::pending().first();
    const auto refunds = [&partners] {
        return partners.applied(FakePartners::Partner::Ame).filter(QStringLiteral("refund:"));
    };

    ASSERT_TRUE(m_proxy->setDown(true));
    QString told;
    EXPECT_EQ(WalletPayment::refund(taken, &told), WalletPayment::Refund::Unanswered);
    ASSERT_TRUE(m_proxy->setDown(false));
    ASSERT_EQ(WalletPayment::pending().size(), 1) << "a refund the base could not be asked for was given up";
    EXPECT_EQ(WalletPayment::pending().first().paymentId, paid.paymentId);
    EXPECT_TRUE(refunds().isEmpty());
    EXPECT_TRUE(told.contains(paid.paymentId)) << told.toStdString();

    EXPECT_EQ(WalletPayment::refund(taken), WalletPayment::Refund::Done);
    EXPECT_TRUE(WalletPayment::pending().isEmpty());
    EXPECT_EQ(refunds(), QStringList{QStringLiteral("refund:") + paid.paymentId});
}

INSTANTIATE_TEST_SUITE_P(PostgreSql, SilentBase, ::testing::Values(DatabaseKind::PostgreSql), databaseKindName);

} // namespace
