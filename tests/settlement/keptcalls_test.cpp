// The partner calls a cancellation kept, sent again at start-up and between sales while the
// partner stalls: the screen goes on answering, and no call is sent twice at once.
#include "nfcepartnersfixture.h"

#include <sale/saledatasets.h>

#include <outside/qub_requisicaohttp.h>

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>

#include <functional>
#include <optional>

namespace {

using Partner = FakePartners::Partner;
using Behaviour = FakePartners::Behaviour;

class KeptCalls : public NfcePartners
{
protected:
    // A cancellation with the wallet and the platform stalled: the refund it sent and the
    // cashback it did not send are both kept on the till.
    void keepRefundAndCashback()
    {
        waits.setBehaviourForAll(partners, Behaviour::Silent);
        cancel();
        ASSERT_EQ(keptCalls(), 2) << shown().toStdString();
        ASSERT_TRUE(untried());
    }

    // From here on a stalled partner holds its request longer than the test lasts: only the
    // test's end (the form closing) ends the pass's wait.
    void stallForGood() { m_stall.emplace(Qub_requisicaohttp::HttpLimits{10 * 60 * 1000, 256 * 1024}); }

    qsizetype requestsTo(Partner partner) const { return partners.requests(partner).size(); }

    // The kept calls a pass has tried and left kept.
    int triedCalls() const
    {
        int tried = 0;
        const QDir folder(SitePaths::resolve("Dados\\PendentesParceiros"));
        for (const QString &name : folder.entryList({"*.json"}, QDir::Files)) {
            QFile file(folder.filePath(name));
            if (file.open(QIODevice::ReadOnly)
                && QJsonDocument::fromJson(file.readAll()).object().contains(QStringLiteral("tried")))
                ++tried;
        }
        return tried;
    }
    // No kept call has been tried by a pass yet.
    bool untried() const { return triedCalls() == 0; }

    QString buffer() const { return form->findChild<QLabel *>(QStringLiteral("lblBuffer"))->text(); }

    // Runs the test thread's events until `reached` holds. The deadline only keeps a broken
    // build from hanging the suite; nothing is asserted about time.
    static void runUntil(const std::function<bool()> &reached)
    {
        bool expired = false;
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, [&] { expired = true; });
        deadline.start(5 * 60 * 1000);
        while (!reached() && !expired)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        ASSERT_FALSE(expired) << "the awaited event never came";
    }

    // A key as the cashier presses it: queued behind whatever the screen's thread is doing.
    void pressKey(Qt::Key key, const QString &text)
    {
        QCoreApplication::postEvent(form.get(), new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
    }

private:
    std::optional<Qub_requisicaohttp::ScopedHttpLimits> m_stall;
};

struct PassStart
{
    const char *name;
    std::function<void(ConsumerSale &)> start;
};

void PrintTo(const PassStart &start, std::ostream *out)
{
    *out << start.name;
}

class KeptCallsWhileStalled : public KeptCalls, public ::testing::WithParamInterface<PassStart>
{
};

// The pass holds the wallet's request open while the cashier types: the key is answered at
// once, and the pass is still waiting for the wallet when it is.
TEST_P(KeptCallsWhileStalled, TheScreenAnswersAKeyPressWhileThePartnerStalls)
{
    keepRefundAndCashback();
    stallForGood();
    const qsizetype asked = requestsTo(Partner::Ame);
    now = now.addSecs(5 * 60);
    GetParam().start(context().consumer());
    runUntil([&] { return requestsTo(Partner::Ame) > asked; });

    pressKey(Qt::Key_7, QStringLiteral("7"));
    runUntil([&] { return buffer() == QStringLiteral("7"); });
    EXPECT_TRUE(untried()) << "the key waited for the pass to end";
    EXPECT_EQ(requestsTo(Partner::Ame), asked + 1);
    EXPECT_EQ(requestsTo(Partner::Gcom), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Pass, KeptCallsWhileStalled,
    ::testing::Values(PassStart{"AtStartUp", [](ConsumerSale &consumer) { consumer.retryPartnerCalls(); }},
                      PassStart{"BetweenSales", [](ConsumerSale &consumer) { consumer.retryPartnerCallsBetweenSales(); }}),
    [](const auto &info) { return std::string(info.param.name); });

// While a pass sends a kept refund, a second pass sends nothing and the cancellation pressed
// again leaves that refund to the pass: the wallet gets the refund once at a time, and the
// cashier is told it stays kept.
TEST_F(KeptCalls, APassAndTheCancellationNeverSendOneCallAtOnce)
{
    keepRefundAndCashback();
    stallForGood();
    partners.setBehaviour(Partner::Gcom, Behaviour::Answer);
    const qsizetype asked = requestsTo(Partner::Ame);
    now = now.addSecs(5 * 60);
    context().consumer().retryPartnerCallsBetweenSales();
    runUntil([&] { return requestsTo(Partner::Ame) > asked; });
    ASSERT_TRUE(context().consumer().partnerCallsSending());

    context().consumer().retryPartnerCalls();
    context().consumer().retryPartnerCallsBetweenSales();
    messages->clear();
    cancel();
    EXPECT_EQ(requestsTo(Partner::Ame), asked + 1);
    EXPECT_TRUE(messages->texts().join("\n").contains("O estorno AME do pagamento PAG-1, guardado neste caixa, está "
                                                      "sendo reenviado agora; o resultado é mostrado entre vendas."))
        << shown().toStdString();
    EXPECT_TRUE(partners.applied(Partner::Ame).isEmpty());
    EXPECT_EQ(keptCalls(), 2);
    EXPECT_TRUE(context().consumer().partnerCallsSending());
}

// The till closing while the pass waits on a stalled partner ends the wait at once: the calls
// stay kept, each tried, for the next start-up.
TEST_F(KeptCalls, ClosingTheScreenEndsAStalledPassAndKeepsItsCalls)
{
    keepRefundAndCashback();
    stallForGood();
    const qsizetype asked = requestsTo(Partner::Ame);
    now = now.addSecs(5 * 60);
    context().consumer().retryPartnerCallsBetweenSales();
    runUntil([&] { return requestsTo(Partner::Ame) > asked; });

    form = std::make_unique<TfrmVendaCons>(); // the old screen closed, a new one opened
    EXPECT_EQ(keptCalls(), 2);
    EXPECT_EQ(triedCalls(), 2);
    EXPECT_EQ(requestsTo(Partner::Ame), asked + 1);
    EXPECT_EQ(requestsTo(Partner::Gcom), 0);
    EXPECT_TRUE(partners.applied(Partner::Ame).isEmpty());
}

// The partner answers after all: the pass confirms the refund and the cashback, and the cashier
// reads it between sales; nothing is applied twice.
TEST_F(KeptCalls, APassThatEndsIsToldBetweenSalesAndAppliesEachCallOnce)
{
    keepRefundAndCashback();
    waits.setBehaviourForAll(partners, Behaviour::Answer);
    messages->clear();
    now = now.addSecs(5 * 60);
    context().consumer().retryPartnerCallsBetweenSales();
    waitForKeptCallsPass(context().consumer());
    EXPECT_EQ(messages->texts(), QStringList({"Confirmado agora: estorno AME PAG-1; cancelamento do cashback GCOM da "
                                              "venda 0000000042."}));
    EXPECT_EQ(partners.applied(Partner::Ame), QStringList({"refund:PAG-1"}));
    EXPECT_EQ(partners.applied(Partner::Gcom), QStringList({"cancel:12345678000199/45"}));
    EXPECT_EQ(keptCalls(), 0);
}

// A pass that ends while a sale is on the screen does not break into it: the cashier reads
// its outcome once the sale is over.
TEST_F(KeptCalls, APassEndingDuringASaleIsToldAfterIt)
{
    keepRefundAndCashback();
    waits.setBehaviourForAll(partners, Behaviour::Answer);
    messages->clear();
    now = now.addSecs(5 * 60);
    context().consumer().retryPartnerCallsBetweenSales();
    state().flags.boCupomAberto = true;
    waitForKeptCallsPass(context().consumer());
    EXPECT_EQ(messages->count(), 0);
    context().consumer().retryPartnerCallsBetweenSales();
    EXPECT_EQ(messages->count(), 0);

    state().flags.boCupomAberto = false;
    context().consumer().retryPartnerCallsBetweenSales();
    ASSERT_EQ(messages->count(), 1);
    EXPECT_TRUE(messages->texts().first().startsWith("Confirmado agora: ")) << shown().toStdString();
    context().consumer().retryPartnerCallsBetweenSales();
    EXPECT_EQ(messages->count(), 1);
}

} // namespace
