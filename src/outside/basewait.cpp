#include "basewait.h"

#include <runtime/clock.h>

#include <QDateTime>
#include <QDebug>
#include <QHash>
#include <QMutex>
#include <QSet>

namespace {

constexpr qint64 answeredLatelyMs = 120000;

// When each base last answered this process, by its connection string, on the real clock: a
// base that answered a moment ago and now refuses is taken for one that restarts.
QMutex &answeredLock()
{
    static QMutex lock;
    return lock;
}

QHash<QString, qint64> &answeredAt()
{
    static QHash<QString, qint64> times;
    return times;
}

bool answeredLately(const QString &connection)
{
    QMutexLocker lock(&answeredLock());
    const auto found = answeredAt().constFind(connection);
    return found != answeredAt().constEnd() && QDateTime::currentMSecsSinceEpoch() - *found < answeredLatelyMs;
}

void forgetAnswered(const QString &connection)
{
    QMutexLocker lock(&answeredLock());
    answeredAt().remove(connection);
}

// The bases given up as silent and not heard from since, by their connection strings.
QSet<QString> &silentBases()
{
    static QSet<QString> bases;
    return bases;
}

// The open action of this thread: its depth, and what it has waited so far. Only the pauses
// count: an action may also hold a dialog open for minutes between two calls, which is no wait
// for the base.
struct ActionState
{
    int depth = 0;
    qint64 waitedMs = 0;
    bool spent = false;
    QSet<QString> gaveUp{}; // the bases this action found silent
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

bool pause(const QString &connection)
{
    ActionState &state = action();
    if (state.spent || !answeredLately(connection))
        return false;
    if (waited(state) + pauseMs > budgetMs) {
        state.spent = true;
        forgetAnswered(connection);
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
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QMutexLocker lock(&answeredLock());
    answeredAt().insert(connection, now);
    if (silentBases().remove(connection))
        qInfo().noquote() << "BaseWait: the base answers again";
}

int remainingMs(const QString &connection)
{
    const ActionState &state = action();
    const int left = state.depth == 0 ? budgetMs : qMax(statementFloorMs, budgetMs - waited(state));
    return silence(connection) == Silence::Lately ? qMin(left, silentConnectSeconds * 1000) : left;
}

void gaveUp(const QString &connection, qint64 ms)
{
    ActionState &state = action();
    if (state.depth > 0) {
        state.waitedMs += ms;
        state.gaveUp.insert(connection);
    }
    QMutexLocker lock(&answeredLock());
    if (!silentBases().contains(connection))
        qInfo().noquote() << "BaseWait: the base held a call" << ms << "ms without an answer; it counts as silent until it answers";
    silentBases().insert(connection);
}

Silence silence(const QString &connection)
{
    if (action().depth > 0 && action().gaveUp.contains(connection))
        return Silence::ThisAction;
    QMutexLocker lock(&answeredLock());
    return silentBases().contains(connection) ? Silence::Lately : Silence::None;
}

} // namespace BaseWait
