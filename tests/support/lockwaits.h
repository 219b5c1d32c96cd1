#pragma once

#include <outside/qub_movrela_db.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// Whether another session of the base waits on a lock the session of `holder` holds, asked on
// that session itself (inside its open transaction: pg_locks is read afresh each time, unlike
// the activity view). PostgreSQL only. A test holds a consumer's lock this way and lets go once
// the till it plays against has come to wait behind it: an event, not a time.
inline bool someoneWaitsOn(Qub_movrela::DbConnection &holder)
{
    Qub_movrela::QueryRows waiting;
    return holder.execute(QStringLiteral("someoneWaitsOn"),
                          QStringLiteral("SELECT COUNT(*) FROM pg_locks WHERE NOT granted "
                                         "AND pg_backend_pid() = ANY(pg_blocking_pids(pid))"),
                          {}, &waiting)
        && waiting.rows.value(0).value(0).toInt() > 0;
}

// Another till's session holding a lock: `hold` is run in a transaction of its own on a thread,
// which keeps it until letGo() (or 30 s, or the holder's end) and then rolls it back. The
// constructor returns once the lock is held, or the statement failed (error() says why).
class LockHolder
{
public:
    LockHolder(const QString &connectionString, const QString &hold, const Qub_movrela::Params &params = {})
    {
        m_thread = std::thread([this, connectionString, hold, params] {
            Qub_movrela::DbConnection session(QStringLiteral("testHolder"), Qub_movrela::tillConnectTimeoutSeconds);
            session.useConnectionString(connectionString);
            const bool ok = session.begin() && session.execute(QStringLiteral("hold"), hold, params);
            std::unique_lock lock(m_mutex);
            m_error = ok ? QString() : session.lastError().databaseText;
            m_held = true;
            m_changed.notify_all();
            m_changed.wait_for(lock, std::chrono::seconds(30), [this] { return m_release; });
            lock.unlock();
            session.rollback();
        });
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_held; });
    }
    ~LockHolder() { letGo(); }
    LockHolder(const LockHolder &) = delete;
    LockHolder &operator=(const LockHolder &) = delete;

    QString error() const
    {
        const std::lock_guard lock(m_mutex);
        return m_error;
    }

    void letGo()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_release = true;
        }
        m_changed.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_held = false;
    bool m_release = false;
    QString m_error;
    std::thread m_thread;
};
