#include "qub_movrela_db.h"
#include "qub_movrela_prepared.h"
#include "qub_movrela_probe.h"
#include "qub_movrela_sql.h"

#include "basewait.h"
#include "silencewatch.h"

#include <runtime/clock.h>

#include <QAtomicInteger>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMutex>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>

#include <utility>

#include <libpq-fe.h>
#include <poll.h>
#include <sys/socket.h>

namespace Qub_movrela {

namespace {

using Cause = DbError::Cause;

// SQLSTATEs of a session the server ended or never let in: connection exceptions (class 08)
// and an operator's intervention (an administrator's kill, a shutdown, a restart).
bool isLostState(const QString &state)
{
    return state.startsWith(QLatin1String("08")) || state == QLatin1String("57P01")
        || state == QLatin1String("57P02") || state == QLatin1String("57P03");
}

// SQLite's result code, as the driver gives it (the extended codes carry the primary one in their
// low byte): the base is locked by another connection (SQLITE_BUSY) or by this one (SQLITE_LOCKED).
bool isSqliteLocked(const QString &code)
{
    bool ok = false;
    const int primary = code.toInt(&ok) & 0xff;
    return ok && (primary == 5 || primary == 6);
}

// The failure's cause by its code: a session the server ended (SQLSTATE class 08, 57P01-03),
// a conflict a later attempt may not meet (serialization, deadlock, a lock not available, a SQLite
// lock), else the statement's own. A session found broken under a failed statement is told by
// its status where the call fails (failWith), and a failed connect by asking the server
// (probeFailedConnect): the driver gives neither a code.
Cause causeOf(const QSqlError &error, DatabaseKind kind)
{
    const QString code = error.nativeErrorCode();
    if (kind == DatabaseKind::PostgreSql) {
        if (isLostState(code))
            return Cause::Unreachable;
        if (code == QLatin1String("40001") || code == QLatin1String("40P01") || code == QLatin1String("55P03"))
            return Cause::Busy;
    } else if (isSqliteLocked(code)) {
        return Cause::Busy;
    }
    // A failed connect is told apart where the base is opened: SQLite's driver files every failed
    // step of a statement on an open base (a constraint's or a trigger's refusal) as a
    // connection error.
    return Cause::Statement;
}

// The database's own message, without the echo of the statement that PostgreSQL adds on
// the lines after it ("LINE 1: PREPARE ...") and without its "ERROR:" label.
QString wordsOf(const QSqlError &error)
{
    QString text = error.databaseText().section(QLatin1Char('\n'), 0, 0).trimmed();
    if (text.startsWith(QLatin1String("ERROR:")))
        text = text.mid(6).trimmed();
    if (text.isEmpty())
        text = error.driverText().trimmed();
    return text.simplified();
}

// libpq's handle of an open PostgreSQL session: it stays the driver's until the session is
// closed. Null when the driver has none.
PGconn *libpqHandle(const QSqlDatabase &db)
{
    const QVariant handle = db.driver()->handle();
    // The driver names the handle by libpq's struct or by its typedef.
    if (qstrcmp(handle.typeName(), "pg_conn*") != 0 && qstrcmp(handle.typeName(), "PGconn*") != 0)
        return nullptr;
    return *static_cast<PGconn *const *>(handle.constData());
}

struct OpeningGuard
{
    explicit OpeningGuard(bool &flag) : m_flag(flag) { m_flag = true; }
    ~OpeningGuard() { m_flag = false; }
    bool &m_flag;
};

QMutex &registryLock()
{
    static QMutex lock;
    return lock;
}

QList<DbConnection *> &openTransactions()
{
    static QList<DbConnection *> list;
    return list;
}

QAtomicInteger<quint64> connectionCounter;

// How long a session being closed may wait for the server to free its prepared statements.
constexpr int closeBoundMs = BaseWait::statementFloorMs;

const QString sessionOverText = QStringLiteral("a sessão com o servidor já estava encerrada");
const QString notAskedText = QStringLiteral("o servidor não respondeu há pouco; nada foi pedido a ele");

const QString lostTransactionText = QStringLiteral(
    "a conexão com o servidor de banco de dados caiu durante a transação; nada dela foi gravado");

// The driver frees each statement a session prepared on the server as the session is closed,
// one request at a time, waiting for each answer: a server fallen silent would hold the close,
// and so the reconnect that replaces the session, for as long as the silence lasts. Nothing of
// the session outlives it on the server, so no answer is needed. While a LettingGo lives, a
// session on a base already found silent has its socket shut down at once, so the clean-up fails
// at once; any other gets a short bound, past which its socket is shut down the same way and the
// base counts as silent. It ends before the driver closes the socket.
class LettingGo
{
public:
    LettingGo(int socket, const QString &connection, bool prepared)
        : m_connection(connection),
          m_watch(socket, !prepared || shutIfSilent(socket, connection)
                              ? 0
                              : qMin(BaseWait::remainingMs(connection), closeBoundMs))
    {
    }
    ~LettingGo()
    {
        if (m_watch.finish())
            BaseWait::gaveUp(m_connection, m_watch.elapsedMs());
    }
    LettingGo(const LettingGo &) = delete;
    LettingGo &operator=(const LettingGo &) = delete;

private:
    // Shuts the socket down when its base was found silent: true then.
    static bool shutIfSilent(int socket, const QString &connection)
    {
        if (socket < 0 || BaseWait::silence(connection) == BaseWait::Silence::None)
            return false;
        ::shutdown(socket, SHUT_RDWR);
        return true;
    }

    QString m_connection;
    SilenceWatch m_watch;
};

} // namespace

DbConnection::DbConnection(const QString &role, int connectTimeoutSeconds)
    : m_role(role),
      m_connectionName(QStringLiteral("%1#%2").arg(role).arg(++connectionCounter)),
      m_connectTimeout(connectTimeoutSeconds)
{
}

DbConnection::~DbConnection()
{
    close();
}

Geralqub::ConnectionSettings DbConnection::settings() const
{
    if (m_settingsTaken)
        return m_settings;
    return Geralqub::parseConnectionString(Geralqub::_GetStringConexQub(m_fixedString));
}

bool DbConnection::fail(DbError::Cause cause, const QString &name, const QString &text, const QString &code)
{
    m_error = DbError{cause, name, text, code};
    m_error.planChanged = m_inTransaction && m_transactionReplanned;
    return false;
}

bool DbConnection::sessionOver() const
{
    return !m_db.isOpen() || (m_pg && PQstatus(m_pg) == CONNECTION_BAD);
}

// Callers hand over the error only once they are done with the query that failed: a lost
// connection drops the session, and with it every query made on it.
bool DbConnection::failWith(const QString &name, const QSqlError &error, const QString &routine)
{
    fail(causeOf(error, m_settings.kind), name, wordsOf(error), error.nativeErrorCode());
    m_error.routine = routine;
    if (m_error.cause == Cause::Busy && BaseWait::LockBound::currentMs() > 0)
        BaseWait::LockBound::noteRanOut();
    // A call whose session is over (closed under us, or libpq found its connection broken: the
    // server closed it, reset it, or it could not be written) is a session lost, not a statement,
    // whatever words came with it. A call on a session already over comes with none at all.
    if (m_error.cause == Cause::Statement && sessionOver()) {
        m_error.cause = Cause::Unreachable;
        if (m_error.databaseText.isEmpty())
            m_error.databaseText = sessionOverText;
    }
    // Both kinds refuse to commit after this, so a function behaves the same on each: a
    // PostgreSQL transaction cannot go on after a failed statement.
    if (m_inTransaction)
        m_transactionSpoiled = true;
    if (m_error.unreachable()) { // the driver may already call the session closed
        m_error.loss = DbError::Loss::SessionEnded;
        dropSession();
    }
    return false;
}

// The server ended the session (restart, an administrator's kill, a network cut): its
// prepared statements died with it. An open transaction is gone on the server too; it stays
// open here, spoiled, so that nothing more runs in it and its commit fails, until the owner
// ends it; the next call after that connects afresh.
void DbConnection::dropSession()
{
    const bool wasInTransaction = m_inTransaction;
    const DbError error = m_error;
    close();
    m_error = error;
    if (!wasInTransaction)
        return;
    m_inTransaction = true;
    m_transactionSpoiled = true;
    m_transactionLost = true;
    QMutexLocker lock(&registryLock());
    openTransactions().append(this);
}

static std::function<void()> &connectedHook()
{
    static std::function<void()> hook;
    return hook;
}

void setConnectedHook(std::function<void()> hook)
{
    connectedHook() = std::move(hook);
}

static std::function<void(const QString &)> &roundTripHook()
{
    static std::function<void(const QString &)> hook;
    return hook;
}

void setRoundTripHook(std::function<void(const QString &name)> hook)
{
    roundTripHook() = std::move(hook);
}

static void noteRoundTrip(const QString &name)
{
    if (roundTripHook())
        roundTripHook()(name);
}

bool DbConnection::open()
{
    // Reconnecting now would let the rest of a transaction the server lost run and commit
    // piecemeal; its owner must end it first.
    if (m_transactionLost) {
        fail(Cause::Unreachable, QString(), lostTransactionText);
        m_error.loss = DbError::Loss::SessionEnded;
        return false;
    }
    bool restarting = false;
    bool endedOnce = false;
    // A connect is a cashier's action of its own when no action is open on this thread.
    const BaseWait::Action action;
    bool toldRestarting = false;
    const QString connection = Geralqub::_GetStringConexQub(m_fixedString);
    // The session it replaces goes first: letting it go may find the base silent.
    close();
    if (BaseWait::silence(connection) == BaseWait::Silence::ThisAction) {
        fail(Cause::Unreachable, QString(), notAskedText);
        m_error.loss = DbError::Loss::Silent;
        return false;
    }
    for (;;) {
        QElapsedTimer took;
        took.start();
        if (openOnce(&restarting))
            return true;
        if (m_error.silent()) // its settings were given up: the base fell silent as it let us in
            return false;
        // A connect the server held until its time-out ran out (it let the socket in and said
        // nothing) is the base falling silent: the action does not try it again.
        if (m_error.unreachable() && !m_error.lost() && !restarting && took.elapsed() >= 1000) {
            m_error.loss = DbError::Loss::Silent;
            BaseWait::gaveUp(connection, took.elapsed());
            return false;
        }
        // The server cut the connect off, before letting the session in or before its settings
        // were applied (a restart, or an administrator ending every session, just as this one
        // connected): nothing of the caller's ran on it, so a second connect cannot do anything
        // twice. A server on its way down refuses that second connect as a restarting one, and
        // is waited for like any other.
        if (m_error.lost() && !endedOnce) {
            endedOnce = true;
            qInfo().noquote() << "DbConnection:" << m_role << "session ended by the server while connecting; connecting again";
            continue;
        }
        // Whether a base that refuses us as a restarting one does is waited for, and how long,
        // is BaseWait's to say. A connect the server refused or cut off otherwise is the
        // caller's to try again.
        if (!restarting)
            return false;
        if (!std::exchange(toldRestarting, true))
            qInfo().noquote() << "DbConnection:" << m_role << "the server refuses connections, as while it restarts";
        if (!BaseWait::pause(m_openedString))
            return false;
    }
}

bool DbConnection::openOnce(bool *restarting)
{
    *restarting = false;
    close();
    m_error = DbError{};
    const OpeningGuard opening(m_opening);
    m_openedString = Geralqub::_GetStringConexQub(m_fixedString);
    m_base = &BaseWait::stateOf(m_openedString);
    m_settings = Geralqub::parseConnectionString(m_openedString);
    m_settingsTaken = true;
    if (!m_settings.isValid())
        return fail(Cause::ConnectFailed, QString(), m_settings.error);
    const bool sqlite = m_settings.kind == DatabaseKind::SQLite;
    const QString driver = sqlite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL");
    if (!QSqlDatabase::isDriverAvailable(driver))
        return fail(Cause::ConnectFailed, QString(), QStringLiteral("o driver %1 não está instalado").arg(driver));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(driver, m_connectionName);
        db.setDatabaseName(m_settings.database);
        if (sqlite) {
            QDir().mkpath(QFileInfo(m_settings.database).absolutePath());
            m_busyTimeoutSet = qMin(m_busyTimeout, lockSliceMs);
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(m_busyTimeoutSet));
        } else {
            db.setHostName(m_settings.host);
            db.setPort(m_settings.port);
            db.setUserName(m_settings.user);
            db.setPassword(m_settings.password);
            db.setConnectOptions(postgresOptions());
        }
        QElapsedTimer took;
        took.start();
        if (!db.open()) {
            const QSqlError error = db.lastError();
            const qint64 tookMs = took.elapsed();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_connectionName);
            fail(causeOf(error, m_settings.kind), QString(), wordsOf(error), error.nativeErrorCode());
            if (m_error.cause == Cause::Statement)
                m_error.cause = Cause::ConnectFailed;
            if (!sqlite)
                *restarting = whyNotConnected(tookMs);
            return false;
        }
        m_db = db;
        m_pg = sqlite ? nullptr : libpqHandle(db);
        m_ownStatements = m_pg && !usesDriverStatements();
    }
    if (connectedHook())
        connectedHook()();
    if (!SetADODBSession(*this)) {
        const DbError error = m_error;
        close();
        m_error = error;
        return false;
    }
    BaseWait::answered(*m_base);
    return true;
}

// A connect is bounded by the session's time-out and by what is left of the action's bound
// (a base found silent lately gets a short one: the press only asks whether it answers again).
// An idle session whose network goes quiet is found out by TCP keep-alive, and data the server
// never acknowledges ends the session after the action's bound, where the network says so.
QString DbConnection::postgresOptions() const
{
    QStringList options;
    if (const int seconds = connectSeconds(); seconds > 0)
        options << QStringLiteral("connect_timeout=%1").arg(seconds);
    options << QStringLiteral("keepalives=1") << QStringLiteral("keepalives_idle=10")
            << QStringLiteral("keepalives_interval=2") << QStringLiteral("keepalives_count=3")
            << QStringLiteral("tcp_user_timeout=%1").arg(BaseWait::budgetMs);
    return options.join(QLatin1Char(';'));
}

// The connect time-out a PostgreSQL connect is given now, in seconds (0: none).
int DbConnection::connectSeconds() const
{
    if (m_connectTimeout <= 0)
        return 0;
    // libpq takes less than two seconds as two.
    return qMax(qMin(m_connectTimeout, BaseWait::remainingMs(m_openedString) / 1000), 2);
}

// A PostgreSQL connect failed after `tookMs`: the driver tells why in words only, so the server
// is asked (probeFailedConnect), unless the connect ran out its time-out: nothing answered it
// then, and asking again would only wait as long once more. Sets the error's cause and loss;
// true when the server refuses connections as one restarting does.
bool DbConnection::whyNotConnected(qint64 tookMs)
{
    const int seconds = connectSeconds();
    if (seconds > 0 && tookMs >= seconds * 1000 - timedOutSlackMs) {
        m_error.cause = Cause::Unreachable;
        return false;
    }
    switch (probeFailedConnect(m_settings, BaseWait::remainingMs(*m_base))) {
    case ConnectVerdict::Refused:
        m_error.cause = Cause::ConnectFailed;
        return false;
    case ConnectVerdict::Restarting:
        m_error.cause = Cause::Unreachable;
        return true;
    case ConnectVerdict::CutHalfWay:
        m_error.cause = Cause::Unreachable;
        m_error.loss = DbError::Loss::SessionEnded;
        return false;
    case ConnectVerdict::Unreachable:
        m_error.cause = Cause::Unreachable;
        return false;
    }
    return false;
}

void DbConnection::closeIfStale()
{
    if (isOpen() && Geralqub::_GetStringConexQub(m_fixedString) != m_openedString)
        close();
}

void DbConnection::forgetQueries()
{
    m_lastPrepared = nullptr;
    m_lastSql.clear();
    m_prepared.clear();
}

void DbConnection::close()
{
    if (m_inTransaction) {
        QMutexLocker lock(&registryLock());
        openTransactions().removeAll(this);
    }
    m_inTransaction = false;
    m_transactionSpoiled = false;
    m_transactionLost = false;
    m_transactionReplanned = false;
    const int watched = watchedSocket();
    m_settingsTaken = false; // the next open, or settings(), reads the string in force again
    {
        // Statements the session prepared itself end with it on the server: nothing to wait for.
        const LettingGo lettingGo(watched, m_openedString, !m_ownStatements && !m_prepared.isEmpty());
        forgetQueries();
    }
    m_pg = nullptr;
    m_ownStatements = false;
    m_lockTimeoutSet = 0;
    m_lockTimeoutInTransaction = false;
    if (!m_db.isValid())
        return;
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
}

bool DbConnection::isOpen() const
{
    return m_db.isOpen();
}

bool DbConnection::runPlain(const QString &name, const QString &sql, bool leavesWork)
{
    if (givenUp(name))
        return false;
    noteRoundTrip(name);
    // A COMMIT, or a write outside a transaction (`leavesWork`), leaves work behind that the
    // server may still make.
    if (m_ownStatements)
        return runPostgres(name, sql, leavesWork || name == QLatin1String("COMMIT"));
    QSqlError error;
    bool ok = false;
    SilenceWatch watch(watchedSocket(), BaseWait::remainingMs(*m_base));
    {
        QSqlQuery query(m_db);
        const auto run = [&query, &sql](QSqlError *failure) {
            const bool ran = query.exec(sql);
            if (!ran)
                *failure = query.lastError();
            return ran;
        };
        ok = run(&error);
        if (!ok && lockedOut(error)) {
            const LockWait waited = waitForLock(name, run, &error);
            if (waited == LockWait::GaveUp)
                return false;
            ok = waited == LockWait::Ran;
        }
    }
    if (watch.finish())
        return heldPast(name, watch.elapsedMs(), ok, error, leavesWork || name == QLatin1String("COMMIT"));
    return ok || failWith(name, error);
}

bool DbConnection::begin()
{
    if (m_inTransaction)
        return true;
    if (!isOpen() && !open())
        return false;
    const bool sqlite = m_settings.kind == DatabaseKind::SQLite;
    const QString beginText = sqlite ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN");
    // Nothing is written before BEGIN: a session the server ended while idle is replaced once.
    if (!runPlain(QStringLiteral("BEGIN"), beginText)
        && !(m_error.lost() && open() && runPlain(QStringLiteral("BEGIN"), beginText)))
        return false;
    m_inTransaction = true;
    m_transactionSpoiled = false;
    m_transactionReplanned = false;
    m_transactionThread = QThread::currentThread();
    QMutexLocker lock(&registryLock());
    openTransactions().append(this);
    return true;
}

void DbConnection::endTransaction()
{
    // A lock_timeout set inside the transaction went with it if it did not commit.
    if (m_lockTimeoutInTransaction)
        m_lockTimeoutSet = -1;
    m_lockTimeoutInTransaction = false;
    m_inTransaction = false;
    m_transactionSpoiled = false;
    m_transactionLost = false;
    m_transactionReplanned = false;
    QMutexLocker lock(&registryLock());
    openTransactions().removeAll(this);
}

bool DbConnection::commit()
{
    if (!m_inTransaction)
        return true;
    // PostgreSQL answers COMMIT of a transaction spoiled by a failed statement with a silent
    // rollback; say so instead of reporting the work as saved (on both kinds, alike).
    if (m_transactionSpoiled) {
        const bool lost = m_transactionLost;
        const bool replanned = m_transactionReplanned;
        const DbError cause = m_error;
        rollback();
        if (lost) {
            fail(Cause::Unreachable, QStringLiteral("COMMIT"), lostTransactionText);
            m_error.loss = DbError::Loss::SessionEnded;
            return false;
        }
        fail(Cause::Statement, QStringLiteral("COMMIT"),
             QStringLiteral("a transação foi desfeita porque um comando falhou antes (%1: %2)")
                 .arg(cause.statement, cause.databaseText));
        m_error.planChanged = replanned;
        return false;
    }
    const bool ok = runPlain(QStringLiteral("COMMIT"), QStringLiteral("COMMIT"));
    if (!ok) {
        const DbError error = m_error;
        rollback();
        m_error = error;
    }
    endTransaction();
    return ok;
}

bool DbConnection::rollback()
{
    if (!m_inTransaction)
        return true;
    const bool ok = !isOpen() || runPlain(QStringLiteral("ROLLBACK"), QStringLiteral("ROLLBACK"));
    endTransaction();
    return ok;
}

static bool isRead(const QString &sql);

// The statement prepared for `sql`, or null. A caller asks for the same text twice a call (whether
// it reads, then to run it), mostly the very same string: that one is known without hashing it.
DbConnection::Prepared *DbConnection::preparedFor(const QString &sql) const
{
    if (m_lastPrepared && sql.constData() == m_lastSql.constData() && sql.size() == m_lastSql.size())
        return m_lastPrepared;
    const auto found = m_prepared.constFind(sql);
    if (found == m_prepared.cend())
        return nullptr;
    m_lastSql = sql;
    m_lastPrepared = found->get();
    return m_lastPrepared;
}

DbConnection::Prepared *DbConnection::prepare(const QString &name, const QString &sql)
{
    if (Prepared *found = preparedFor(sql))
        return found;
    auto prepared = std::make_shared<Prepared>();
    prepared->text = toPositional(sql, &prepared->names, m_ownStatements);
    prepared->read = isRead(sql);
    if (!m_ownStatements) {
        prepared->query.emplace(m_db);
        prepared->query->setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
    }
    // PostgreSQL prepares only queries and row changes; a text without parameters (DDL,
    // session settings) runs as it is.
    if (!prepared->names.isEmpty()) {
        noteRoundTrip(name + QStringLiteral(" (prepare)"));
        SilenceWatch watch(watchedSocket(), BaseWait::remainingMs(*m_base));
        QSqlError error;
        QString routine;
        const bool ok = m_ownStatements ? preparePostgres(*prepared, &error, &routine)
                                        : prepared->query->prepare(prepared->text);
        if (!ok && !m_ownStatements)
            error = prepared->query->lastError();
        if (watch.finish()) {
            prepared.reset();
            heldPast(name, watch.elapsedMs(), false, error); // a statement prepared on a dead session is of no use
            return nullptr;
        }
        if (!ok) {
            prepared.reset();
            failWith(name, error, routine);
            return nullptr;
        }
    }
    m_prepared.insert(sql, prepared);
    return prepared.get();
}

// A read changes nothing, so running it again on a fresh session cannot do anything twice.
static bool isRead(const QString &sql)
{
    return sql.trimmed().startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive)
        && !sql.contains(QLatin1String("FOR UPDATE"), Qt::CaseInsensitive);
}

// Whether `sql` is a read, as the statement prepared for it says when there is one.
bool DbConnection::readsOnly(const QString &sql) const
{
    const Prepared *found = preparedFor(sql);
    return found ? found->read : isRead(sql);
}

// A session the server ended while it sat idle (a restart, an administrator's kill) is found
// out only by the next request. When that request could not have done anything (a read, or
// a statement the server never got to run) and no transaction of this session depends on the
// old session, it is made once more on a fresh session instead of failing: the operator never
// sees the loss of a session nobody was using. Only a write is worth a look at the socket before
// it is sent (a read is made again anyway): a read waits on its socket once, for its answer.
bool DbConnection::execute(const QString &name, const QString &sql, const Params &params, QueryRows *rows)
{
    const bool inTransaction = m_inTransaction;
    if (!m_opening && !readsOnly(sql) && endedWhileIdle()) {
        qInfo().noquote() << "DbConnection:" << m_role << "session ended by the server while idle; connecting again for"
                          << name;
        close();
    }
    bool ran = false;
    if (executeOnce(name, sql, params, rows, &ran))
        return true;
    if (planRefused())
        return afterPlanRefused(name, sql, params, rows, inTransaction);
    if (!m_error.lost() || inTransaction || m_opening || (ran && !isRead(sql)))
        return false;
    qInfo().noquote() << "DbConnection:" << m_role << "session ended by the server; trying" << name
                      << "again on a fresh one";
    return executeOnce(name, sql, params, rows, &ran);
}

// A PostgreSQL server that ends a session sends its goodbye at once, while the session sits
// idle: a socket with something to read when no request is in flight belongs to a session that
// is over. Seen before a statement is sent, the session is replaced and the statement runs once,
// on the fresh one; a write sent into the ended session could not be made again safely, since
// nothing would tell it from a write whose answer was lost. (Anything else the server might send
// unasked only costs a reconnect.)
bool DbConnection::endedWhileIdle() const
{
    if (m_inTransaction || !m_settingsTaken || m_settings.kind != DatabaseKind::PostgreSql || !isOpen())
        return false;
    const int descriptor = socket();
    if (descriptor == -2)
        return false;
    if (descriptor < 0)
        return true;
    pollfd waiting{descriptor, POLLIN, 0};
    return ::poll(&waiting, 1, 0) > 0;
}

// The socket of the open PostgreSQL session; -1 when libpq has none (the session is over), -2
// when there is no PostgreSQL session to ask.
int DbConnection::socket() const
{
    if (!m_pg || !isOpen())
        return -2;
    return PQsocket(m_pg);
}

// The socket to watch for silence while a call waits on it: a PostgreSQL session's (SQLite
// has no server to fall silent, and bounds a lock by its busy time-out), else none.
int DbConnection::watchedSocket() const
{
    return m_settingsTaken && m_settings.kind == DatabaseKind::PostgreSql ? socket() : -1;
}

// A base this cashier action gave up is asked nothing more in the action, on any session: a
// session still open on it since before (another session found the base silent) would otherwise
// wait for it again with what is left of the action's bound. The call `name` fails at once, as
// the base not answering, and the session is dropped as a lost one is, so the server ends a
// transaction open on it with it. True when so.
bool DbConnection::givenUp(const QString &name)
{
    if (!isOpen() || BaseWait::silence(*m_base) != BaseWait::Silence::ThisAction)
        return false;
    fail(Cause::Unreachable, name, notAskedText);
    m_error.loss = DbError::Loss::SilentDropped;
    if (m_inTransaction)
        m_transactionSpoiled = true;
    dropSession();
    return true;
}

// The call `name` was given up after the server held it `ms` without an answer, and its
// socket shut down. Answered all the same at the last moment, its answer stands, but the session
// cannot serve another call; else it fails as the base not answering, on a session that is
// dropped as a lost one is (a transaction open on it is lost whole).
bool DbConnection::heldPast(const QString &name, qint64 ms, bool answered, const QSqlError &error, bool mayHaveRun)
{
    if (answered) {
        const DbError none = m_error;
        dropSession();
        m_error = none;
        return true;
    }
    failWith(name, error);
    if (isOpen())
        dropSession();
    m_error = DbError{Cause::Unreachable, name,
                      QStringLiteral("o servidor não respondeu em %1 s; a sessão foi abandonada").arg((ms + 500) / 1000)};
    m_error.loss = mayHaveRun ? DbError::Loss::WriteUnanswered : DbError::Loss::SilentDropped;
    BaseWait::gaveUp(m_openedString, ms);
    return false;
}

// Set only when it changes, so that a session with no bound asked pays no round trip.
bool DbConnection::boundLocks(const QString &name)
{
    if (m_settings.kind != DatabaseKind::PostgreSql)
        return true;
    const int wanted = BaseWait::LockBound::currentMs();
    if (wanted == m_lockTimeoutSet)
        return true;
    if (!runPlain(name, QStringLiteral("SET lock_timeout = %1").arg(wanted)))
        return false;
    m_lockTimeoutSet = wanted;
    if (m_inTransaction)
        m_lockTimeoutInTransaction = true;
    return true;
}

// Another session or program holds the SQLite base's lock.
bool DbConnection::lockedOut(const QSqlError &error) const
{
    return m_settings.kind == DatabaseKind::SQLite && causeOf(error, DatabaseKind::SQLite) == Cause::Busy;
}

bool DbConnection::executeOnce(const QString &name, const QString &sql, const Params &params, QueryRows *rows,
                               bool *ran)
{
    *ran = false;
    m_error = DbError{};
    if (m_transactionLost) {
        fail(Cause::Unreachable, name, lostTransactionText);
        m_error.loss = DbError::Loss::SessionEnded;
        return false;
    }
    if (givenUp(name))
        return false;
    if (!isOpen() && !open()) {
        m_error.statement = name;
        return false;
    }
    if (!boundLocks(name))
        return false;
    Prepared *prepared = prepare(name, sql);
    if (!prepared)
        return false;
    QList<QVariant> values;
    if (!driverValues(name, prepared->names, params, &values))
        return false;
    *ran = true;
    const bool inTransaction = m_inTransaction;
    noteRoundTrip(name);
    // A write outside a transaction may still be made by the server once given up; one inside
    // goes with the transaction, which the server rolls back once it finds the session gone.
    const bool leavesWork = !inTransaction && !prepared->read;
    if (m_ownStatements)
        return executePostgres(name, *prepared, values, rows, leavesWork);
    QSqlQuery &query = *prepared->query;
    for (int i = 0; i < values.size(); ++i)
        query.bindValue(i, values.at(i));
    SilenceWatch watch(watchedSocket(), BaseWait::remainingMs(*m_base));
    const auto run = [&query, prepared](QSqlError *failure) {
        const bool ran = prepared->names.isEmpty() ? query.exec(prepared->text) : query.exec();
        if (!ran)
            *failure = query.lastError();
        return ran;
    };
    QSqlError error;
    bool ok = run(&error);
    if (!ok && lockedOut(error)) {
        const LockWait waited = waitForLock(name, run, &error);
        if (waited == LockWait::GaveUp) {
            query.finish();
            return false;
        }
        ok = waited == LockWait::Ran;
    }
    const bool silent = watch.finish();
    if (!ok) {
        query.finish();
        if (silent)
            return heldPast(name, watch.elapsedMs(), false, error, leavesWork);
        return failWith(name, error); // may drop the session, `query` included
    }
    if (rows) {
        *rows = QueryRows{};
        const QSqlRecord record = query.record();
        for (int c = 0; c < record.count(); ++c) {
            rows->columns.append(record.fieldName(c).toUpper());
            rows->types.append(record.field(c).metaType());
        }
        while (query.next()) {
            QList<QVariant> row;
            row.reserve(record.count());
            for (int c = 0; c < record.count(); ++c)
                row.append(query.value(c));
            rows->rows.append(row);
        }
        rows->rowsAffected = query.numRowsAffected();
    }
    query.finish();
    if (silent) // the rows came in as the session was given up: they stand, the session does not
        return heldPast(name, watch.elapsedMs(), true, QSqlError());
    BaseWait::answered(*m_base);
    return true;
}

bool DbConnection::check(const QString &name, const QString &sql)
{
    m_error = DbError{};
    if (!isOpen() && !open())
        return false;
    QStringList names;
    QSqlError error;
    {
        QSqlQuery query(m_db);
        if (query.prepare(toPositional(sql, &names)))
            return true;
        error = query.lastError();
    }
    return failWith(name, error);
}

DbConnection *DbConnection::openSqliteTransactionOn(const QString &file)
{
    QMutexLocker lock(&registryLock());
    for (DbConnection *connection : openTransactions()) {
        if (connection->m_transactionThread == QThread::currentThread()
            && connection->m_settings.kind == DatabaseKind::SQLite
            && QFileInfo(connection->m_settings.database) == QFileInfo(file))
            return connection;
    }
    return nullptr;
}

bool SetADODBSession(DbConnection &connection)
{
    const QStringList settings = connection.kind() == DatabaseKind::SQLite
        ? QStringList{QStringLiteral("PRAGMA journal_mode=WAL"), QStringLiteral("PRAGMA synchronous=NORMAL"),
                      QStringLiteral("PRAGMA foreign_keys=ON")}
        : QStringList{QStringLiteral("SET client_encoding TO 'UTF8'"), QStringLiteral("SET datestyle TO 'ISO, DMY'")};
    for (const QString &setting : settings) {
        if (!connection.execute(QStringLiteral("SetADODBSession"), setting, {}))
            return false;
    }
    return true;
}

} // namespace Qub_movrela
