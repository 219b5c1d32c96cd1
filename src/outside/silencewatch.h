#pragma once

#include <QtGlobal>

// Gives up a database session whose server stays silent past a bound. A statement waits on its
// socket for as long as the server takes to answer, and a server cut off without a refusal (a
// network gone quiet, a stalled machine) never answers; neither the driver nor TCP ends that
// wait soon enough for a key press. While a SilenceWatch lives, a thread of its own shuts the
// socket down once the bound passes, so the call blocked on it returns at once with its
// connection lost; the session is then dropped and made afresh by the next call.
//
// The socket is only shut down, never closed, and only while its owner is still inside the
// watched call (it stops watching under the same lock before it can close the socket), so a
// descriptor number reused by another file is never touched.
namespace Qub_movrela {

class SilenceWatch
{
public:
    // Watches `socket` for `boundMs`; a negative socket or a bound of zero watches nothing.
    SilenceWatch(int socket, int boundMs);
    ~SilenceWatch();
    SilenceWatch(const SilenceWatch &) = delete;
    SilenceWatch &operator=(const SilenceWatch &) = delete;

    // Stops watching (call it as soon as the watched call returns): whether the bound passed
    // and the socket was shut down. Later calls answer the same.
    bool finish();
    // How long the call has been watched, in milliseconds.
    qint64 elapsedMs() const;

private:
    quint64 m_id = 0;
    qint64 m_started = 0;
    bool m_finished = false;
    bool m_gaveUp = false;
};

} // namespace Qub_movrela
