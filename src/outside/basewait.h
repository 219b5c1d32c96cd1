#pragma once

#include <vendacons_export.h>

#include <QString>

// Whether, and how long, the till waits for a base that restarts: decided here and nowhere else.
//
// A base that answered this process within the last two minutes and now refuses connections as
// a restarting server does (down, shutting down, starting up) is waited for, a pause at a time,
// so that the call in hand goes through once it is back instead of failing in the cashier's
// face. One cashier action (a key press, a click, the screen's start-up: an Action) waits at
// most budgetMs in all, however many calls it makes and on whichever sessions (the host's own
// included): a base away longer is told after one bounded wait, not after one wait per call.
// Once an action's wait ran out, its later calls and later actions fail at once, until the base
// answers again. A session's connect is an action of its own, so a call made with no action
// open on its thread gets a budget to itself.
//
// The wait is counted by the clock (runtime/clock.h), pause by pause: what each pause asked of
// the sleeper or what Clock::now() saw go by during it, whichever is more, so tests bound it
// without really waiting. Time between the pauses (a dialog the action holds open) is no wait.
namespace BaseWait VENDACONS_EXPORT {

inline constexpr int pauseMs = 500;
inline constexpr int budgetMs = 15000;

// One cashier action on the calling thread. Actions nest: an inner one joins the outermost,
// whose budget the whole action shares.
class VENDACONS_EXPORT Action
{
public:
    Action();
    ~Action();
    Action(const Action &) = delete;
    Action &operator=(const Action &) = delete;

    // How long the action has waited for the base so far, in milliseconds.
    static int waitedMs();
};

// Called, inside an action, by a session that the base of `connection` (its connection string) refused as a
// restarting server does. Sleeps one pause and answers true when it is worth another attempt;
// answers false, without sleeping, when the base has not answered lately or the action's
// budget is spent (the base then counts as away until it answers).
bool pause(const QString &connection);

// The base of `connection` answered a request.
void answered(const QString &connection);

// A base can also fall silent without refusing (a network gone quiet, a stalled server): a
// statement sent to it waits for an answer that does not come. Each statement and connect of an
// action is therefore given up once it has waited what is left of the action's bound, and the
// base then counts as silent: the action's later calls on it fail at once, and until it answers
// again a connect of a later action to it is short, so the later presses do not wait for it.

// The shortest time a statement is given, however little is left of the action's bound.
inline constexpr int statementFloorMs = 2000;
// How long a statement or connect may wait for a base found silent by an earlier action.
inline constexpr int silentConnectSeconds = 2;

// How long a statement or connect of the current action on the base of `connection` may wait
// for it before it is given up: what is left of the action's bound, never less than
// statementFloorMs; silentConnectSeconds for a base that an earlier action found silent and that
// has not answered since (the call only asks whether it answers again). A call made with no
// action open on its thread has the whole bound.
int remainingMs(const QString &connection);

// A call on the base of `connection` was given up after the base held it `ms` without an
// answer: that time counts as the action's wait, and the base counts as silent until it answers.
void gaveUp(const QString &connection, qint64 ms);

// A lock another session or program holds is waited for within the action's bound, as a silent
// base is, and then the base is given up for the action. Work that must not cost the action in
// hand (records the till kept earlier, sent before a sale's own) waits for a lock at most
// `ms` while a LockBound of this thread lives: a PostgreSQL session then sets its lock_timeout
// (the server answers SQLSTATE 55P03), and a SQLite base still locked answers busy. Either is a
// refusal of that statement, not a silent base: the action's later calls go on as usual.
// LockBounds nest; the innermost holds.
class VENDACONS_EXPORT LockBound
{
public:
    explicit LockBound(int ms);
    ~LockBound();
    LockBound(const LockBound &) = delete;
    LockBound &operator=(const LockBound &) = delete;

    // Whether a statement ran into the bound while this one was the innermost; cleared by
    // resetting, between two pieces of work.
    bool ranOut() const { return m_ranOut; }
    void reset() { m_ranOut = false; }

    // The innermost bound of this thread in milliseconds; 0 when none is set.
    static int currentMs();
    // Said by a session whose statement was refused for a lock while a bound was set.
    static void noteRanOut();

private:
    int m_ms;
    bool m_ranOut = false;
    LockBound *m_outer;
};

// The lock-wait of a LockBound for work that must not hold the action in hand.
inline constexpr int lockBoundMs = statementFloorMs;

enum class Silence {
    None,
    ThisAction, // the current action gave the base up: its calls fail at once
    Lately,     // an earlier action did, and the base has not answered since
};
Silence silence(const QString &connection);

// One base's shared state (when it last answered, whether it counts as silent), by its
// connection string. A session takes it once, when it connects, so that each statement asks it
// with neither a lookup by name nor a lock; it lives as long as the process. The calls above
// each find it by the string, and mean the same as these.
struct BaseState;
BaseState &stateOf(const QString &connection);
int remainingMs(const BaseState &base);
void answered(BaseState &base);
Silence silence(const BaseState &base);

} // namespace BaseWait
