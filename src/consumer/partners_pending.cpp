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

#include <QCoreApplication>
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

    // What the worker and the screen share, under the lock: whether the screen asked it to
    // stop, the Qt thread whose event loops then stop (while it sends), and what it found.
    std::mutex lock;
    bool stop = false;
    QThread *sending = nullptr;
    QStringList done;
    QStringList refused;

    // On the worker. The first call a partner leaves unanswered ends the sending: the calls
    // after it stay kept untried, and every call still kept is marked tried, so the next pass
    // between sales waits a while. A call a cancellation is sending now is left to it.
    void send()
    {
        {
            const std::lock_guard locked(lock);
            sending = QThread::currentThread();
        }
        QStringList confirmed, refusedNow;
        sendAll(confirmed, refusedNow);
        const std::lock_guard locked(lock);
        sending = nullptr;
        done = confirmed;
        refused = refusedNow;
    }

    // On the screen: the request in flight is abandoned (every event loop of the worker
    // stops, also one it has yet to enter) and nothing more is sent.
    void interrupt()
    {
        const std::lock_guard locked(lock);
        stop = true;
        if (sending)
            sending->quit();
    }

    bool stopped()
    {
        const std::lock_guard locked(lock);
        return stop;
    }

    void sendAll(QStringList &confirmed, QStringList &refusedNow)
    {
        bool silent = false;
        for (const Job &job : std::as_const(jobs)) {
            const CallClaim claim(job.call.partner, job.call.key);
            if (!claim.held())
                continue;
            if (silent || stopped()) {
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
        if (job.kind == Job::Kind::Decided)
            return job.decided;
        // Done since it was kept, by a later press of the cancellation or by the cancelled
        // sale's own steps.
        if (doneBefore(job.call.partner, job.call.key))
            return PartnerCall::Outcome::Done;
        const PartnerCall::Outcome outcome =
            job.kind == Job::Kind::Gcom ? job.gcom.send(answered, silent) : refundAme(job, answered, silent);
        if (outcome == PartnerCall::Outcome::Done)
            rememberDone(job.call.partner, job.call.key);
        return outcome;
    }

    static PartnerCall::Outcome refundAme(const Job &job, QString &answered, bool &silent)
    {
        AmeClient client(job.ame);
        const PartnerCall::Outcome outcome = client.refund(text(job.call, "captureId"), text(job.call, "paymentId"),
                                                           job.call.values.value(QStringLiteral("amount")).toDouble());
        answered = client.answered();
        silent = client.unanswered();
        return outcome;
    }
};

namespace {

// The passes alive, all on the screen's thread. The sale form outlives the host's calls and
// may never be deleted: its pass is ended when the application goes, while Qt still stands.
QList<KeptCallsPass *> &livePasses()
{
    static QList<KeptCallsPass *> passes;
    return passes;
}

void stopLivePasses()
{
    for (KeptCallsPass *pass : std::as_const(livePasses()))
        pass->stop();
}

} // namespace

KeptCallsPass::KeptCallsPass(SaleContext &context) : m_context(context)
{
    static const bool routine = [] {
        qAddPostRoutine(stopLivePasses);
        return true;
    }();
    Q_UNUSED(routine);
    livePasses().append(this);
}

KeptCallsPass::~KeptCallsPass()
{
    livePasses().removeOne(this);
    stop();
}

void KeptCallsPass::stop()
{
    if (!m_worker.joinable())
        return;
    // What was not confirmed stays kept; the outcome the worker posts is dropped with this.
    m_work->interrupt();
    m_worker.join();
    m_work.reset();
}

void KeptCallsPass::start(bool dueOnly)
{
    // Reading the base may wait for it, and the clock's ticks run meanwhile: the pass they
    // would start must not start inside this one.
    if (m_worker.joinable() || m_starting)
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
    // The screen joins the worker before this object goes, so the worker may post to it.
    m_worker = std::thread([this, work] {
        work->send();
        QMetaObject::invokeMethod(this, [this, work] { finished(work); }, Qt::QueuedConnection);
    });
}

void KeptCallsPass::finished(const std::shared_ptr<Work> &work)
{
    // A pass stopped meanwhile has been joined already, and told nothing.
    if (work != m_work)
        return;
    m_worker.join();
    m_work.reset();
    if (!work->done.isEmpty())
        m_untold << QStringLiteral("Confirmado agora: %1.").arg(work->done.join(QStringLiteral("; ")));
    if (!work->refused.isEmpty())
        m_untold << QStringLiteral("Recusado pelo parceiro, resolva com ele: %1.")
                        .arg(work->refused.join(QStringLiteral("; ")));
    // A sale begun meanwhile is not interrupted: the cashier is told between sales.
    if (idle(m_context))
        tellOutcome();
    const QList<std::function<void()>> waiting = std::exchange(m_waiting, {});
    for (const std::function<void()> &call : waiting)
        call();
}

void KeptCallsPass::whenFinished(std::function<void()> finished)
{
    if (m_worker.joinable())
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
