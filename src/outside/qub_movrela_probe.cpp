// Why a connect to a PostgreSQL server failed, told by codes: libpq's ping answer, a session's
// status, a socket's error number. The driver's words for a failed connect come in the language
// of the till (and of the server), and carry no SQLSTATE, so they decide nothing here.
#include "qub_movrela_probe.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <libpq-fe.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace Qub_movrela {

namespace {

// libpq's shortest connect time-out, in seconds: it takes less as two.
constexpr int shortestConnectSeconds = 2;
// A bare connect is answered within a round trip when anything answers at all.
constexpr int bareConnectBoundMs = 1000;
// Where Debian's libpq looks for a server's socket when no host is named.
constexpr const char *defaultSocketFolder = "/var/run/postgresql";

// The parameters the driver connects with, as libpq takes them by keyword.
class ConnectParameters
{
public:
    explicit ConnectParameters(const Geralqub::ConnectionSettings &settings)
    {
        if (!settings.host.isEmpty())
            add("host", settings.host.toUtf8());
        if (settings.port > 0)
            add("port", QByteArray::number(settings.port));
        add("dbname", settings.database.toUtf8());
        if (!settings.user.isEmpty())
            add("user", settings.user.toUtf8());
        if (!settings.password.isEmpty())
            add("password", settings.password.toUtf8());
        add("connect_timeout", QByteArray::number(shortestConnectSeconds));
        for (qsizetype i = 0; i < m_keys.size(); ++i) {
            m_keyPointers.append(m_keys.at(i).constData());
            m_valuePointers.append(m_values.at(i).constData());
        }
        m_keyPointers.append(nullptr);
        m_valuePointers.append(nullptr);
    }
    const char *const *keys() const { return m_keyPointers.constData(); }
    const char *const *values() const { return m_valuePointers.constData(); }

private:
    void add(const char *key, const QByteArray &value)
    {
        m_keys.append(QByteArray(key));
        m_values.append(value);
    }
    QList<QByteArray> m_keys;
    QList<QByteArray> m_values;
    QList<const char *> m_keyPointers;
    QList<const char *> m_valuePointers;
};

enum class Reach {
    Listening,     // a connect was taken
    NobodyListens, // refused, or no socket file: the server is down
    NoAnswer,      // nothing answered in time, no route, no such host
};

int openSocket(int family)
{
    return ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
}

// The error number of a non-blocking connect of `descriptor` to `address`, waiting `waitMs` at
// most for it to be taken; ETIMEDOUT when nothing answered.
int connectError(int descriptor, const sockaddr *address, socklen_t length, int waitMs)
{
    if (::connect(descriptor, address, length) == 0)
        return 0;
    if (errno != EINPROGRESS && errno != EAGAIN)
        return errno;
    pollfd waiting{descriptor, POLLOUT, 0};
    int ready = 0;
    do
        ready = ::poll(&waiting, 1, qMax(waitMs, 0));
    while (ready < 0 && errno == EINTR);
    if (ready <= 0)
        return ETIMEDOUT;
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(descriptor, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
        return errno;
    return error;
}

Reach reachOfSocketFile(const QString &folder, int port)
{
    const QByteArray path = (folder.isEmpty() ? QByteArray(defaultSocketFolder) : folder.toUtf8())
        + "/.s.PGSQL." + QByteArray::number(port > 0 ? port : 5432);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= qsizetype(sizeof address.sun_path))
        return Reach::NoAnswer;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int descriptor = openSocket(AF_UNIX);
    if (descriptor < 0)
        return Reach::NoAnswer;
    const int error = connectError(descriptor, reinterpret_cast<const sockaddr *>(&address), sizeof address,
                                   bareConnectBoundMs);
    ::close(descriptor);
    if (error == 0)
        return Reach::Listening;
    return error == ECONNREFUSED || error == ENOENT ? Reach::NobodyListens : Reach::NoAnswer;
}

// A bare connect to each address of the server: one taken says something listens; refused says
// nobody does (a restart's down time); a time-out, no route or no network says no answer.
Reach reachOf(const QString &host, int port, int boundMs)
{
    if (host.isEmpty() || host.startsWith(QLatin1Char('/')))
        return reachOfSocketFile(host, port);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    const QByteArray service = QByteArray::number(port > 0 ? port : 5432);
    if (::getaddrinfo(host.toUtf8().constData(), service.constData(), &hints, &found) != 0 || !found)
        return Reach::NoAnswer;
    QElapsedTimer took;
    took.start();
    bool refused = false;
    bool taken = false;
    for (const addrinfo *one = found; one && !taken; one = one->ai_next) {
        const int descriptor = openSocket(one->ai_family);
        if (descriptor < 0)
            continue;
        const int error = connectError(descriptor, one->ai_addr, one->ai_addrlen, boundMs - int(took.elapsed()));
        ::close(descriptor);
        taken = error == 0;
        refused = refused || error == ECONNREFUSED;
    }
    ::freeaddrinfo(found);
    if (taken)
        return Reach::Listening;
    return refused ? Reach::NobodyListens : Reach::NoAnswer;
}

} // namespace

ConnectVerdict probeFailedConnect(const Geralqub::ConnectionSettings &settings, int boundMs)
{
    const ConnectParameters parameters(settings);
    switch (PQpingParams(parameters.keys(), parameters.values(), 0)) {
    case PQPING_REJECT:
        return ConnectVerdict::Restarting;
    case PQPING_NO_ATTEMPT:
        return ConnectVerdict::Refused;
    case PQPING_OK: {
        // The server is up and talks: it either refuses us for good or has just come back (or
        // let another connect in where ours was ended). A connect of our own tells which.
        PGconn *own = PQconnectdbParams(parameters.keys(), parameters.values(), 0);
        const bool letIn = own && PQstatus(own) == CONNECTION_OK;
        PQfinish(own);
        return letIn ? ConnectVerdict::CutHalfWay : ConnectVerdict::Refused;
    }
    case PQPING_NO_RESPONSE:
        break;
    }
    switch (reachOf(settings.host, settings.port, qBound(1, boundMs, bareConnectBoundMs))) {
    case Reach::NobodyListens:
        return ConnectVerdict::Restarting;
    case Reach::Listening:
        return ConnectVerdict::CutHalfWay;
    case Reach::NoAnswer:
        break;
    }
    return ConnectVerdict::Unreachable;
}

} // namespace Qub_movrela
