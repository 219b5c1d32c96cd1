#include "basewait.h"

#include <runtime/clock.h>

#include <QDateTime>
#include <QDebug>
#include <QHash>
#include <QMutex>
#include <QSet>

#include <atomic>
#include <limits>
#include <memory>

namespace BaseWait {

struct BaseState
{
    // When the base last answered this process, on the real clock: a base that answered a
    // moment ago and now refuses is taken for one that restarts.
    std::atomic<qint64> answeredAt{std::numeric_limits<qint64>::min()};
    // Given up as silent and not heard from since.
    std::atomic<bool> silent{false};
};

} // namespace BaseWait

namespace {

using BaseWait::BaseState;

constexpr qint64 answeredLatelyMs = 120000;
constexpr qint64 neverAnswered = std::numeric_limits<qint64>::min();

// Every base this process has talked to, by its connection string; never shrinks, so a
// session may keep its base's state for as long as it lives.
QMutex &basesLock()
{
    static QMutex lock;
    return lock;
}

QHash<QString, std::shared_ptr<BaseState>> &bases()
{
    static QHash<QString, std::shared_ptr<BaseState>> states;
    return states;
}

bool answeredLately(const BaseState &base)
{
    const qint64 at = base.answeredAt.load(std::memory_order_relaxed);
    return at != neverAnswered && QDateTime::currentMSecsSinceEpoch() - at < answeredLatelyMs;
}

// The open action of this thread: its depth, and what it has waited so far. Only the pauses
// count: an action may also hold a dialog open for minutes between two calls, which is no wait
// for the base.
struct ActionState
{
    int depth = 0;
    qint64 waitedMs = 0;
    bool spent = false;
    QSet<const BaseState *> gaveUp{}; // the bases this action found silent
};

ActionState &action()
{
    thread_local ActionState state;
    return state;
}

int waited(const ActionState &state)
{
    return int(state.waitedMs);
}

} // namespace

namespace BaseWait {

Action::Action()
{
    if (action().depth++ == 0)
        action() = ActionState{1};
}

Action::~Action()
{
    if (--action().depth > 0)
        return;
    if (action().waitedMs > 0)
        qInfo().noquote() << "BaseWait: the action waited" << waited(action()) << "ms for the base";
    action() = ActionState{};
}

int Action::waitedMs()
{
    return waited(action());
}

namespace {

LockBound *&innermostLockBound()
{
    thread_local LockBound *bound = nullptr;
    return bound;
}

} // namespace

LockBound::LockBound(int ms) : m_ms(qMax(ms, 1)), m_outer(innermostLockBound())
{
    innermostLockBound() = this;
}

LockBound::~LockBound()
{
    innermostLockBound() = m_outer;
}

int LockBound::currentMs()
{
    const LockBound *bound = innermostLockBound();
    return bound ? bound->m_ms : 0;
}

void LockBound::noteRanOut()
{
    if (LockBound *bound = innermostLockBound())
        bound->m_ranOut = true;
}

BaseState &stateOf(const QString &connection)
{
    QMutexLocker lock(&basesLock());
    std::shared_ptr<BaseState> &state = bases()[connection];
    if (!state)
        state = std::make_shared<BaseState>();
    return *state;
}

bool pause(const QString &connection)
{
    BaseState &base = stateOf(connection);
    ActionState &state = action();
    if (state.spent || !answeredLately(base))
        return false;
    if (waited(state) + pauseMs > budgetMs) {
        state.spent = true;
        base.answeredAt.store(neverAnswered, std::memory_order_relaxed);
        qInfo().noquote() << "BaseWait: the base did not come back within" << budgetMs / 1000
                          << "s; it counts as away until it answers";
        return false;
    }
    // A pause counts what it asked or what the clock saw go by, whichever is more.
    const QDateTime before = Clock::now();
    Clock::sleep(pauseMs);
    state.waitedMs += qMax<qint64>(pauseMs, before.msecsTo(Clock::now()));
    return true;
}

void answered(const QString &connection)
{
    answered(stateOf(connection));
}

void answered(BaseState &base)
{
    base.answeredAt.store(QDateTime::currentMSecsSinceEpoch(), std::memory_order_relaxed);
    // Read first: a base that was not silent costs no write shared with the other sessions.
    if (base.silent.load(std::memory_order_relaxed) && base.silent.exchange(false))
        qInfo().noquote() << "BaseWait: the base answers again";
}

int remainingMs(const QString &connection)
{
    return remainingMs(stateOf(connection));
}

int remainingMs(const BaseState &base)
{
    const ActionState &state = action();
    const int left = state.depth == 0 ? budgetMs : qMax(statementFloorMs, budgetMs - waited(state));
    return silence(base) == Silence::Lately ? qMin(left, silentConnectSeconds * 1000) : left;
}

void gaveUp(const QString &connection, qint64 ms)
{
    BaseState &base = stateOf(connection);
    ActionState &state = action();
    if (state.depth > 0) {
        // The call was bounded by what was left of the action's wait: what it took past that is
        // the moment the watch took to wake, not a wait of the till's.
        state.waitedMs = qMin<qint64>(state.waitedMs + ms, qMax<qint64>(state.waitedMs, budgetMs));
        state.gaveUp.insert(&base);
    }
    if (!base.silent.exchange(true))
        qInfo().noquote() << "BaseWait: the base held a call" << ms << "ms without an answer; it counts as silent until it answers";
}

Silence silence(const QString &connection)
{
    return silence(stateOf(connection));
}

Silence silence(const BaseState &base)
{
    if (action().depth > 0 && action().gaveUp.contains(&base))
        return Silence::ThisAction;
    return base.silent.load(std::memory_order_relaxed) ? Silence::Lately : Silence::None;
}

} // namespace BaseWait
