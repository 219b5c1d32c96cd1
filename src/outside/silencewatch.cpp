#include "silencewatch.h"

#include <QDebug>

#include <chrono>
#include <condition_variable>
#include <limits>
#include <vector>
#include <mutex>
#include <system_error>
#include <thread>

#include <sys/socket.h>

namespace Qub_movrela {

namespace {

using SteadyClock = std::chrono::steady_clock;

qint64 nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now().time_since_epoch()).count();
}

// One thread for every watched call of the process; it sleeps until the nearest deadline.
// Every call is bound by about the same few seconds, so a new call's deadline almost always
// falls after the one the thread sleeps towards: the thread is woken only when it does not,
// and a call pays for no system call of its own (an uncontended lock is none). A call that
// ends first leaves its deadline behind; the thread wakes for it, finds nothing due, and
// sleeps towards the next.
class Watcher
{
public:
    ~Watcher()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_one();
        if (m_thread.joinable())
            m_thread.join();
    }

    // 0 when the thread could not be started (the call then goes unwatched); else the call's
    // slot, counted from 1. A slot is taken again once its call ends, so a call allocates
    // nothing once as many calls as ever ran at once have run.
    quint64 watch(int socket, qint64 deadline)
    {
        const std::lock_guard lock(m_mutex);
        if (!startThread())
            return 0;
        std::size_t slot = m_watched.size();
        if (m_free.empty()) {
            m_watched.push_back(Watched{socket, deadline, false, true});
        } else {
            slot = m_free.back();
            m_free.pop_back();
            m_watched[slot] = Watched{socket, deadline, false, true};
        }
        const quint64 id = slot + 1;
        if (deadline < m_sleepsUntil) {
            m_sleepsUntil = deadline;
            m_wake.notify_one();
        }
        return id;
    }

    // Stops watching `id`: whether its socket was shut down.
    bool forget(quint64 id)
    {
        const std::lock_guard lock(m_mutex);
        Watched &watched = m_watched.at(id - 1);
        watched.inUse = false;
        m_free.push_back(id - 1);
        return watched.gaveUp;
    }

private:
    struct Watched
    {
        int socket;
        qint64 deadline;
        bool gaveUp;
        bool inUse;
    };

    // Under the lock.
    bool startThread()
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

    void run()
    {
        std::unique_lock lock(m_mutex);
        while (!m_stop) {
            qint64 nearest = -1;
            const qint64 now = nowMs();
            for (Watched &watched : m_watched) {
                if (!watched.inUse || watched.gaveUp)
                    continue;
                if (watched.deadline <= now) {
                    // The owner is still inside its call (it forgets the socket under this
                    // lock before closing it): shutting it down only ends that call's wait.
                    ::shutdown(watched.socket, SHUT_RDWR);
                    watched.gaveUp = true;
                    qWarning().noquote() << "SilenceWatch: the database server did not answer in time; its session is given up";
                } else if (nearest < 0 || watched.deadline < nearest) {
                    nearest = watched.deadline;
                }
            }
            // Set under the lock the wait releases: a call made from now on sees it.
            m_sleepsUntil = nearest < 0 ? Forever : nearest;
            if (nearest < 0)
                m_wake.wait(lock);
            else
                m_wake.wait_for(lock, std::chrono::milliseconds(nearest - now));
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<Watched> m_watched;  // by slot
    std::vector<std::size_t> m_free; // slots of ended calls
    static constexpr qint64 Forever = std::numeric_limits<qint64>::max();
    // The deadline the thread sleeps towards (Forever: none); before it first sleeps, the
    // earliest deadline it was told of.
    qint64 m_sleepsUntil = Forever;
    bool m_stop = false;
    std::thread m_thread; // started by the first watched call
};

Watcher &watcher()
{
    static Watcher instance;
    return instance;
}

} // namespace

SilenceWatch::SilenceWatch(int socket, int boundMs)
    : m_started(nowMs())
{
    if (socket >= 0 && boundMs > 0)
        m_id = watcher().watch(socket, m_started + boundMs);
}

SilenceWatch::~SilenceWatch()
{
    finish();
}

bool SilenceWatch::finish()
{
    if (m_id != 0 && !m_finished)
        m_gaveUp = watcher().forget(m_id);
    m_finished = true;
    return m_gaveUp;
}

qint64 SilenceWatch::elapsedMs() const
{
    return nowMs() - m_started;
}

} // namespace Qub_movrela
