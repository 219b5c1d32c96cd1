// The partner calls of cancelled sales that did not complete, sent again away from the
// cancellation that kept them: at start-up, and between sales. Each partner applies a call's id
// once (AME its refund id, GCOM the sale's CNPJ and fiscal number), so a call whose first answer
// was lost is answered as it was and pays or cancels nothing a second time.
//
// What a pass needs from the base (the partners' settings, the sale's data) is read on the
// screen's thread, whose session it is; the requests go on a worker thread, so that a partner
// that stalls holds neither a key press nor the start-up.
#include "consumersale.h"
#include "partners_p.h"

#include <sale/salecontext.h>
#include <sale/saledatasets.h>
#include <sale/salestate.h>

#include <runtime/clientdataset.h>

#include <QScopeGuard>
#include <QThread>

#include <mutex>

using namespace PartnerClients;

namespace {

// One kept call of a pass: decided already on the screen's thread, or a request to send.
struct Job
{
    enum class Kind { Decided, Ame, Gcom };
    PendingCall call;
    Kind kind = Kind::Decided;
    PartnerCall::Outcome decided = PartnerCall::Outcome::Pending;
    QString answered;
    AmeClient::Settings ame;
    GcomRequest gcom;
};

QString text(const PendingCall &call, const char *name)
{
    return call.values.value(QString::fromLatin1(name)).toString();
}

// The till has no sale on the screen and no cancellation or settlement running.
bool idle(SaleContext &context)
{
    const SaleState &state = context.state();
    const ClientDataSet &items = context.data().cdsItems;
    return !(state.flags.boCupomAberto || state.flags.boRecebendo || state.busy.boCancCupomAux1
             || (items.Active() && !items.IsEmpty()));
}

Job prepare(SaleContext &context, const PendingCall &call)
{
    Job job;
    job.call = call;
    if (call.partner == QLatin1String("AME")) {
        if (AmeRefund(context).loadSettings(text(call, "CDFILIAL"), job.ame))
            job.kind = Job::Kind::Ame;
        else
            job.answered = QStringLiteral("parâmetros AME da filial não lidos");
    } else if (call.partner == QLatin1String("GCOM")) {
        if (GcomCancellation(context).build(text(call, "CDFILIAL"), text(call, "CDLOJA"), text(call, "CDCAIXA"),
                                            text(call, "NRSEQVENDA"), job.gcom, job.decided, job.answered))
            job.kind = Job::Kind::Gcom;
    }
    return job;
}

} // namespace

struct KeptCallsPass::Work
{
    QList<Job> jobs; // set before the worker starts, read-only after
    // What the worker found, handed to the screen under the lock: its taking orders every
    // step of the worker before it for whoever reads after.
    std::mutex lock;
    QStringList done;
    QStringList refused;

    // On the worker. The first call a partner leaves unanswered ends the sending: the calls
    // after it stay kept untried, and every call still kept is marked tried, so the next pass
    // between sales waits a while. A call a cancellation is sending now is left to it.
    void send()
    {
        QStringList confirmed, refusedNow;
        sendAll(confirmed, refusedNow);
        const std::lock_guard handed(lock);
        done = confirmed;
        refused = refusedNow;
    }

    void sendAll(QStringList &confirmed, QStringList &refusedNow) const
    {
        bool silent = false;
        for (const Job &job : std::as_const(jobs)) {
            const CallClaim claim(job.call.partner, job.call.key);
            if (!claim.held())
                continue;
            if (silent || QThread::currentThread()->isInterruptionRequested()) {
                markTried(job.call);
                continue;
            }
            QString answered = job.answered;
            const PartnerCall::Outcome outcome = sendOne(job, answered, silent);
            if (outcome == PartnerCall::Outcome::Pending) {
                markTried(job.call); // still kept; the operator was told when it was kept
                continue;
            }
            dropPending(job.call);
            if (outcome == PartnerCall::Outcome::Done)
                confirmed << job.call.key;
            else
                refusedNow << QStringLiteral("%1 (%2)").arg(job.call.key, answered);
        }
    }

    static PartnerCall::Outcome sendOne(const Job &job, QString &answered, bool &silent)
    {
        switch (job.kind) {
        case Job::Kind::Decided:
            return job.decided;
        case Job::Kind::Gcom:
            return job.gcom.send(answered, silent);
        case Job::Kind::Ame:
            break;
        }
        const QString paymentId = text(job.call, "paymentId");
        // Refunded since it was kept, by a later press of the cancellation.
        if (doneBefore(QStringLiteral("AME"), job.call.key))
            return PartnerCall::Outcome::Done;
        AmeClient client(job.ame);
        const PartnerCall::Outcome outcome
            = client.refund(text(job.call, "captureId"), paymentId, job.call.values.value(QStringLiteral("amount")).toDouble());
        if (outcome == PartnerCall::Outcome::Done)
            rememberDone(QStringLiteral("AME"), job.call.key);
        answered = client.answered();
        silent = client.unanswered();
        return outcome;
    }
};

KeptCallsPass::KeptCallsPass(SaleContext &context) : m_context(context)
{
}

KeptCallsPass::~KeptCallsPass()
{
    if (!m_worker)
        return;
    // Ends the wait of the request in flight (every event loop of the worker stops) and the
    // sending after it; what was not confirmed stays kept.
    m_worker->requestInterruption();
    m_worker->quit();
    m_worker->wait();
    delete m_worker;
    // The worker's last step took this lock: whatever it touched is the screen's again.
    const std::lock_guard ended(m_work->lock);
}

void KeptCallsPass::start(bool dueOnly)
{
    // Reading the base may wait for it, and the clock's ticks run meanwhile: the pass they
    // would start must not start inside this one.
    if (m_worker || m_starting)
        return;
    m_starting = true;
    const auto started = qScopeGuard([this] { m_starting = false; });
    auto work = std::make_shared<Work>();
    for (const PendingCall &call : pendingCalls())
        if (!dueOnly || dueForRetry(call))
            work->jobs.append(prepare(m_context, call));
    if (work->jobs.isEmpty())
        return;
    m_work = work;
    m_worker = QThread::create([work] { work->send(); });
    connect(m_worker, &QThread::finished, this, [this] { finished(); });
    m_worker->start();
}

void KeptCallsPass::finished()
{
    m_worker->wait();
    delete m_worker;
    m_worker = nullptr;
    const std::shared_ptr<Work> work = std::move(m_work);
    QStringList done, refused;
    {
        const std::lock_guard handed(work->lock);
        done = work->done;
        refused = work->refused;
    }
    if (!done.isEmpty())
        m_untold << QStringLiteral("Confirmado agora: %1.").arg(done.join(QStringLiteral("; ")));
    if (!refused.isEmpty())
        m_untold << QStringLiteral("Recusado pelo parceiro, resolva com ele: %1.").arg(refused.join(QStringLiteral("; ")));
    // A sale begun meanwhile is not interrupted: the cashier is told between sales.
    if (idle(m_context))
        tellOutcome();
    const QList<std::function<void()>> waiting = std::exchange(m_waiting, {});
    for (const std::function<void()> &call : waiting)
        call();
}

void KeptCallsPass::whenFinished(std::function<void()> finished)
{
    if (m_worker)
        m_waiting.append(std::move(finished));
    else
        finished();
}

void KeptCallsPass::tellOutcome()
{
    if (m_untold.isEmpty())
        return;
    const QString text = std::exchange(m_untold, {}).join(QStringLiteral("\r\n"));
    m_context.message(text, 3);
}

void ConsumerSale::retryPartnerCalls()
{
    m_keptCalls->start(false);
}

void ConsumerSale::retryPartnerCallsBetweenSales()
{
    if (!idle(m_context))
        return;
    m_keptCalls->tellOutcome();
    m_keptCalls->start(true);
}

bool ConsumerSale::partnerCallsSending() const
{
    return m_keptCalls->sending();
}

void ConsumerSale::whenPartnerCallsSent(std::function<void()> finished)
{
    m_keptCalls->whenFinished(std::move(finished));
}
