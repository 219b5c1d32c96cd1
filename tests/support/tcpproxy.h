#pragma once

#include <QString>
#include <QThread>

#include <atomic>

// A TCP proxy of a test's own on 127.0.0.1, on a free port, in front of a server (the test
// cluster): what a program sends through it goes to the target and back. It runs on a thread
// of its own, so it keeps forwarding while the test blocks waiting for a program it started.
//
// Refusing, it takes each new connection and closes it at once, as a server that has gone
// away does; the connections already through carry on, so a program's open sessions stay up
// while any session it opens now fails.
class TcpProxy
{
public:
    TcpProxy(const QString &targetHost, quint16 targetPort);
    ~TcpProxy();
    TcpProxy(const TcpProxy &) = delete;
    TcpProxy &operator=(const TcpProxy &) = delete;

    // Zero when it could not listen.
    quint16 port() const { return m_port; }
    void setRefusing(bool refusing) { m_refusing = refusing; }
    // Down, it is a server restarting: every connection through it is cut, and a new one is
    // refused (nothing listens on the port); up again, it listens on the same port. False when
    // it could not listen again.
    bool setDown(bool down);
    // Down now, and up again after `milliseconds` (a restart of a known length).
    void downFor(int milliseconds);
    // A restart that catches a connect half-way: the next connection is let in and, once it has
    // sent its start-up, closed without a word, as a server going down ends a session it was
    // letting in; the proxy is down from then on, as setDown(true) leaves it.
    void closeNextAndGoDown();
    // Cuts the server away right after it answered one request: once a connection has sent
    // `clientMark` and then been handed an answer carrying `answerMark`, every connection is
    // cut (that one once the answer is written to it) and new ones are turned away, as
    // setRefusing(true) does. `cutMade()` tells whether it happened.
    void cutAfterAnswer(const QByteArray &clientMark, const QByteArray &answerMark);
    bool cutMade() const { return m_cutMade; }
    // Silent, it is a network gone quiet or a stalled server: it refuses nothing and ends
    // nothing, but carries nothing either way. What either side sends meanwhile is held, and new
    // connections are taken and held unanswered; speaking again, it carries what it held, in
    // order, and an end either side made meanwhile after it.
    void setSilent(bool silent);
    // Silent now, and speaking again after `milliseconds` (a silence of a known length).
    void silentFor(int milliseconds);
    // Goes silent as soon as a connection sends `clientMark` (that data is held too), and speaks
    // again after `milliseconds` (0: when told).
    void silentAfter(const QByteArray &clientMark, int milliseconds = 0);
    // Goes silent as a connection that has sent `armMark` sends `clientMark` after it (one
    // transaction's COMMIT, say). With `passOn` that data still reaches the target, which does
    // the work while its answer is held; else it is held too. Speaks again when told.
    void silentAt(const QByteArray &armMark, const QByteArray &clientMark, bool passOn);
    bool silent() const { return m_silent; }
    // Every piece of data either way is carried `milliseconds` late, as a link across town
    // delays each packet (0: at once).
    void setDelay(int milliseconds) { m_delayMs = milliseconds; }
    // The connections let through, and turned away, so far.
    int forwarded() const { return m_forwarded; }
    int refused() const { return m_refused; }

private:
    class Worker;
    friend class Worker;

    QThread m_thread;
    Worker *m_worker = nullptr;
    quint16 m_port = 0;
    std::atomic<bool> m_refusing{false};
    std::atomic<int> m_forwarded{0};
    std::atomic<int> m_refused{0};
    std::atomic<bool> m_cutMade{false};
    std::atomic<bool> m_silent{false};
    std::atomic<int> m_delayMs{0};
};
