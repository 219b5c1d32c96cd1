#include "cdsfile_p.h"

#include <QHash>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <unistd.h>

// One worker thread of the process flushes the journals to the disk. Requests for a journal
// that arrive while the worker is busy are joined into one flush: the latest descriptor
// stands for the journal, the older ones are closed unflushed (a flush of the file covers
// every write made to it before, through any descriptor).
namespace CdsFile::detail {

namespace {

class JournalSyncer
{
public:
    JournalSyncer() = default;
    JournalSyncer(const JournalSyncer &) = delete;
    JournalSyncer &operator=(const JournalSyncer &) = delete;

    // The process's end: the worker flushes what it was handed and stops.
    ~JournalSyncer()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
        for (const int fd : std::as_const(m_pending))
            ::close(fd);
    }

    void request(const QString &journal, int fd)
    {
        std::unique_lock lock(m_mutex);
        if (!startWorker()) {
            // No thread to be had: the caller waits for the disk, as before there was one.
            const SyncFunction sync = m_sync;
            lock.unlock();
            const QString failure = flush(sync, fd);
            lock.lock();
            if (!failure.isEmpty())
                m_failures.insert(journal, failure);
            return;
        }
        const auto older = m_pending.constFind(journal);
        if (older != m_pending.cend())
            ::close(*older);
        m_pending.insert(journal, fd);
        ++m_requested;
        lock.unlock();
        m_wake.notify_one();
    }

    void wait()
    {
        std::unique_lock lock(m_mutex);
        const quint64 target = m_requested;
        m_done.wait(lock, [&] { return m_completed >= target; });
    }

    QString failure(const QString &journal)
    {
        const std::lock_guard lock(m_mutex);
        return m_failures.value(journal);
    }

    void forget(const QString &journal)
    {
        const std::lock_guard lock(m_mutex);
        m_failures.remove(journal);
    }

    SyncFunction replaceSync(SyncFunction sync)
    {
        const std::lock_guard lock(m_mutex);
        std::swap(m_sync, sync);
        return sync;
    }

private:
    // Under the lock.
    bool startWorker()
    {
        if (m_thread.joinable())
            return true;
        try {
            m_thread = std::thread([this] { run(); });
        } catch (const std::system_error &) {
            return false;
        }
        return true;
    }

    static QString flush(const SyncFunction &sync, int fd)
    {
        QString failure;
        if (sync(fd) != 0)
            failure = QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        return failure;
    }

    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [&] { return m_stop || !m_pending.isEmpty(); });
            if (m_pending.isEmpty())
                return;
            const QHash<QString, int> taken = std::exchange(m_pending, {});
            const quint64 upTo = m_requested;
            const SyncFunction sync = m_sync;
            lock.unlock();
            QHash<QString, QString> failures;
            for (auto it = taken.cbegin(); it != taken.cend(); ++it) {
                const QString failure = flush(sync, it.value());
                if (!failure.isEmpty())
                    failures.insert(it.key(), failure);
            }
            lock.lock();
            m_failures.insert(failures);
            m_completed = upTo;
            m_done.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    QHash<QString, int> m_pending;     // journal -> descriptor to flush and close
    QHash<QString, QString> m_failures; // journal -> why its last failed flush failed
    quint64 m_requested = 0;
    quint64 m_completed = 0;
    bool m_stop = false;
    SyncFunction m_sync = [](int fd) { return ::fdatasync(fd); };
    std::thread m_thread; // started by the first request
};

JournalSyncer &syncer()
{
    static JournalSyncer instance;
    return instance;
}

} // namespace

void syncLater(const QString &journal, int fd)
{
    syncer().request(journal, fd);
}

void waitForSyncs()
{
    syncer().wait();
}

QString syncFailure(const QString &journal)
{
    return syncer().failure(journal);
}

void forgetSyncFailure(const QString &journal)
{
    syncer().forget(journal);
}

SyncFunction replaceSyncFunction(SyncFunction sync)
{
    return syncer().replaceSync(std::move(sync));
}

} // namespace CdsFile::detail
