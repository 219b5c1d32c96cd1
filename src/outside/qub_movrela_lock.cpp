// A SQLite base whose write lock another session or program holds: waited for within the
// cashier action's bound, as a silent PostgreSQL server is, and then given up for the action.
#include "qub_movrela_db.h"

#include "basewait.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>

namespace Qub_movrela {

void DbConnection::setSqliteBusyTimeout(int milliseconds)
{
    if (milliseconds == m_busyTimeoutSet || !isOpen())
        return;
    QSqlQuery query(m_db);
    if (query.exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(milliseconds)))
        m_busyTimeoutSet = milliseconds;
}

// The statement `name` was answered busy after the session's short first wait. It was not run
// (SQLite runs nothing of a statement it cannot lock), so it is run again, told in the log once,
// waiting at most what is left of the action's bound (the session's own busy time-out, if
// shorter). Still locked then: the base is given up for the rest of the action, as one that did
// not answer, so the press's later calls fail at once and the cashier is told once, the sale
// kept as it was. `error` is the statement's own when it failed otherwise.
DbConnection::LockWait DbConnection::waitForLock(const QString &name, const std::function<bool(QSqlError *)> &run,
                                                 QSqlError *error)
{
    QElapsedTimer took;
    took.start();
    // Work that must not cost the action in hand waits only its own bound, and a lock still
    // held then refuses that statement alone (busy), without giving the base up.
    const int lockBound = BaseWait::LockBound::currentMs();
    int bound = qMin(m_busyTimeout, BaseWait::remainingMs(m_openedString));
    if (lockBound > 0)
        bound = qMin(bound, lockBound);
    if (bound > m_busyTimeoutSet && BaseWait::silence(m_openedString) != BaseWait::Silence::ThisAction) {
        qInfo().noquote() << "DbConnection:" << m_role << "the SQLite base is locked by another session or program;"
                          << name << "waits for it up to" << (bound + 500) / 1000 << "s";
        const int first = m_busyTimeoutSet;
        setSqliteBusyTimeout(bound - first);
        const bool ran = run(error);
        setSqliteBusyTimeout(first);
        if (ran)
            return LockWait::Ran;
        if (!lockedOut(*error))
            return LockWait::Failed;
    }
    const qint64 waited = took.elapsed() + m_busyTimeoutSet;
    if (lockBound > 0) {
        qWarning().noquote() << "DbConnection:" << m_role << "the SQLite base stayed locked;" << name << "refused after"
                             << (waited + 500) / 1000 << "s, within its own bound";
        return LockWait::Failed;
    }
    qWarning().noquote() << "DbConnection:" << m_role << "the SQLite base stayed locked;" << name << "given up after"
                         << (waited + 500) / 1000 << "s";
    fail(DbError::Cause::Unreachable, name,
         QStringLiteral("a base de dados está ocupada por outro processo e não foi liberada em %1 s; nada foi gravado")
             .arg((waited + 500) / 1000),
         error->nativeErrorCode());
    m_error.loss = DbError::Loss::Silent;
    if (m_inTransaction)
        m_transactionSpoiled = true;
    BaseWait::gaveUp(m_openedString, waited);
    return LockWait::GaveUp;
}

} // namespace Qub_movrela
