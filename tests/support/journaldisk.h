#pragma once

#include <runtime/cdsfile_p.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <unistd.h>

// A disk whose journal flushes (done by the journals' worker thread) do not end until the test
// lets them: each flush waits to be released, then flushes for real. The flushes still held
// are let go, and waited for, when it goes.
class HeldJournalDisk
{
public:
    HeldJournalDisk()
    {
        m_previous = CdsFile::detail::replaceSyncFunction([this](int fd) { return flush(fd); });
    }
    ~HeldJournalDisk()
    {
        release();
        CdsFile::detail::waitForSyncs();
        CdsFile::detail::replaceSyncFunction(m_previous);
    }
    HeldJournalDisk(const HeldJournalDisk &) = delete;
    HeldJournalDisk &operator=(const HeldJournalDisk &) = delete;

    // Returns once the worker is in a flush, held.
    void waitUntilAFlushIsHeld()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_held > 0; });
    }
    void release()
    {
        const std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }
    int flushesDone()
    {
        const std::lock_guard lock(m_mutex);
        return m_done;
    }

private:
    int flush(int fd)
    {
        {
            std::unique_lock lock(m_mutex);
            ++m_held;
            m_changed.notify_all();
            m_changed.wait(lock, [&] { return m_released; });
        }
        const int answer = ::fdatasync(fd);
        const std::lock_guard lock(m_mutex);
        ++m_done;
        return answer;
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_held = 0;
    int m_done = 0;
    bool m_released = false;
    CdsFile::detail::SyncFunction m_previous;
};

// A disk that refuses every journal flush with an input/output error, until it goes.
class RefusingJournalDisk
{
public:
    RefusingJournalDisk()
    {
        m_previous = CdsFile::detail::replaceSyncFunction([](int) {
            errno = EIO;
            return -1;
        });
    }
    ~RefusingJournalDisk()
    {
        CdsFile::detail::waitForSyncs();
        CdsFile::detail::replaceSyncFunction(m_previous);
    }
    RefusingJournalDisk(const RefusingJournalDisk &) = delete;
    RefusingJournalDisk &operator=(const RefusingJournalDisk &) = delete;

private:
    CdsFile::detail::SyncFunction m_previous;
};
