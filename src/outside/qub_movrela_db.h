#pragma once

#include <vendacons_export.h>

#include "basewait.h"
#include "geralqub.h"

#include <runtime/variant.h>

#include <QHash>
#include <QList>
#include <QMetaType>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

class QSqlError;
class QSqlQuery;
class QThread;
struct pg_conn;
struct pg_result;

namespace BaseWait {
struct BaseState;
}

// The database routines of the utility unit Qub_movrela: one database session
// (`DbConnection`, what an ADO connection was), its session settings and the error text of a
// failed request. The server layer and the next-number service build on these; business code
// never sees a query object.
namespace Qub_movrela VENDACONS_EXPORT {

class SilenceWatch;

// One named parameter: `name` as written in the statement after the colon ("P_CDFILIAL").
struct Param
{
    QString name;
    Variant value;
};
using Params = QList<Param>;

// What went wrong in one request. Never holds a password or a parameter value.
struct DbError
{
    enum class Cause {
        None,
        Unreachable,   // the server does not answer (refused, time-out, unknown host, lost)
        ConnectFailed, // reached but refused us (login, missing base, unreadable file)
        Busy,          // another session holds the lock (SQLite busy, PostgreSQL serialization)
        Statement,     // the database refused the statement (missing table, constraint, ...)
        Parameters,    // the statement's parameters do not match what was given
    };

    Cause cause = Cause::None;
    QString statement;    // the statement's name, "" for a connect
    QString databaseText; // the database's own words
    QString code;         // the database's code (SQLite result code, PostgreSQL SQLSTATE)
    QString routine;      // PostgreSQL: the server's routine that raised it, where known
    // What became of a call the base did not answer (with Unreachable), one of four kinds.
    enum class Loss {
        None,
        SessionEnded,    // the server ended the open session under the call
        Silent,          // the base held the call past its bound and it was given up: it did not
                         // answer, it ended nothing; no session was dropped (a connect, a call not
                         // asked once the base fell silent, a SQLite lock another program held)
        SilentDropped,   // the same, and the session was dropped as an ended one is
        WriteUnanswered, // the same for a write or a COMMIT that the server may still make, its
                         // answer never having come
    };
    Loss loss = Loss::None;
    // A statement of the open transaction was prepared before a table it reads changed on the
    // server, and its refusal aborted the transaction (this failure is that refusal, or one that
    // followed it): the session's statements are prepared afresh, so the transaction's work made
    // again from its start runs.
    bool planChanged = false;
    // The session is gone: the server ended it, or it was dropped with the call given up.
    bool lost() const { return loss == Loss::SessionEnded || loss == Loss::SilentDropped || writeUnanswered(); }
    // The base held the call past its bound.
    bool silent() const { return loss == Loss::Silent || loss == Loss::SilentDropped || writeUnanswered(); }
    bool writeUnanswered() const { return loss == Loss::WriteUnanswered; }

    bool isError() const { return cause != Cause::None; }
    bool unreachable() const { return cause == Cause::Unreachable; }
    // The failure's kind, as the callers above decide by it: a session the server ended under
    // the call, a base that did not answer, a base that would not let the till in, or a
    // statement (or its parameters, or a lock) that failed.
    FailureKind kind() const;
    // A later attempt may succeed: a lock or a serialization conflict.
    bool retryable() const { return cause == Cause::Busy; }
};

// The rows a statement answered. Column names are upper case whatever the database did with
// them (PostgreSQL folds unquoted names to lower case).
struct QueryRows
{
    QStringList columns;
    QList<QMetaType> types; // as the driver reported each column
    QList<QList<QVariant>> rows;
    int rowsAffected = -1;
};

// How long a session of the till (the data module's, the host's, the next-number service's)
// waits for a server to let it in: a base cut off the network is told within seconds, not after
// the system's TCP time-out of minutes, with a key press standing still all the while.
inline constexpr int tillConnectTimeoutSeconds = 6;

// One database session on the base that _GetStringConexQub names. Not thread-safe: use it
// from the thread that made it (each thread that needs the base makes its own).
class DbConnection
{
public:
    // `role` names the session in logs ("adcVendaCons"); `connectTimeoutSeconds` bounds a
    // connect to a server (0: the driver's default).
    explicit DbConnection(const QString &role, int connectTimeoutSeconds = 0);
    ~DbConnection();
    DbConnection(const DbConnection &) = delete;
    DbConnection &operator=(const DbConnection &) = delete;

    // Connects to the base `text` names instead of the one _GetStringConexQub answers (the
    // test fixtures' administration sessions, the benchmark); empty restores the default.
    void useConnectionString(const QString &text) { m_fixedString = text; }

    // Takes the connection string afresh (before-connect), connects, then applies the session
    // settings (after-connect, SetADODBSession). False with lastError() when it fails.
    bool open();
    void close();
    // Closes the session when the connection string in force is no longer the one it was
    // opened with (a session kept for later use must not talk to another base).
    void closeIfStale();
    bool isOpen() const;

    const QString &role() const { return m_role; }
    int connectTimeoutSeconds() const { return m_connectTimeout; }
    // The settings of the last open (of the string in force before the first one).
    Geralqub::ConnectionSettings settings() const;
    DatabaseKind kind() const { return settings().kind; }
    // How long, at most, a SQLite statement waits for a lock another session or program holds
    // before it fails; never past what is left of the cashier action's bound (BaseWait), as a
    // silent PostgreSQL server is not waited for past it. A lock still held then gives the base
    // up for the rest of the action (its later calls fail at once): the press ends with one
    // message instead of waiting again at each call. Default: the whole bound.
    void setBusyTimeout(int milliseconds) { m_busyTimeout = milliseconds; }
    int busyTimeout() const { return m_busyTimeout; }

    // A transaction on this session. On SQLite it takes the write lock at once, so two
    // sessions never deadlock upgrading a read lock. False with lastError() on failure.
    bool begin();
    bool commit();
    bool rollback();
    bool inTransaction() const { return m_inTransaction; }

    // A session the server ends (restart, an administrator's kill, a network cut) fails the
    // call in flight with an Unreachable error marked `lost`, and drops its prepared
    // statements with it; the next call connects afresh. A transaction open at that moment is
    // gone: every statement of it and its commit fail until it is rolled back.
    // Outside a transaction, a session the server has already ended (its goodbye waits on the
    // socket) is replaced before the statement is sent. A read (SELECT) or a statement the
    // server never got to run is made once more on a fresh session before the loss is
    // reported, and so is a BEGIN; a write that may have run is not repeated. A connect the
    // server cut off half-way (the session ended before its settings were applied) is made
    // once more; cut off again, it fails `lost` (the next attempt may get through); one the
    // server refused does not. A server that refuses connections as one restarting does (down,
    // shutting down or starting up) is waited for as BaseWait decides (basewait.h), then the
    // connect fails as before.
    // A PostgreSQL server that stays silent (no answer, no refusal) holds no call past what is
    // left of the cashier action's bound (BaseWait::remainingMs): the statement or connect is
    // given up and fails Unreachable marked `lost` and `silent`, the session is dropped as a
    // lost one is, and the action's later calls on that base fail at once (BaseWait::silence).
    // A statement waiting for a lock another session holds is bounded the same way there. Once
    // an action gave a base up, no session asks it anything more in that action: each call fails
    // at once and an open session on it is dropped. Closing a session waits for a silent server
    // a short bound at most, and not at all once the base was found silent.
    //
    // A PostgreSQL server refuses to run a statement prepared before a table it reads changed
    // under it (a column's type altered by a back office's upgrade while the tills sell). The
    // session's statements are then all prepared afresh, and the refused one is run once more
    // where its refusal cost nothing, outside a transaction; inside one the refusal has aborted
    // the server's transaction, so the statement fails there as any does, in words, and the
    // owner's next attempt finds fresh statements.
    //
    // Runs one statement, connecting first when closed. Each ":NAME" of `sql` takes the value
    // of the parameter of that name (a name written twice takes it twice); a parameter the
    // text lacks, or a name with no parameter, is refused. Rows the statement answers go into
    // `rows` when given. False with lastError() on failure; `name` labels the failure.
    bool execute(const QString &name, const QString &sql, const Params &params,
                 QueryRows *rows = nullptr);
    // Runs the one-row INSERT `sql` ("INSERT INTO T (...) VALUES (:A, ...)", maybe with a
    // clause after its values) once for each of `rows`, in order, as execute() does, and stops
    // at the first that fails. On PostgreSQL every row goes in one statement, one round trip,
    // each value written as the driver writes a bound one; on SQLite, which has no round trips
    // to save, row by row.
    bool executeRows(const QString &name, const QString &sql, const QList<Params> &rows);
    // The rows of several tables, as executeRows takes each table's, none needing another's
    // answer, in order; a table's statement may also be an UPDATE or a DELETE with one row of
    // values. On PostgreSQL all in one statement, one round trip (each a step of one WITH), which
    // a refused row fails whole without saying which; on SQLite, table by table.
    struct TableRows
    {
        QString sql;
        QList<Params> rows;
    };
    bool executeTables(const QString &name, const QList<TableRows> &tables);
    const DbError &lastError() const { return m_error; }
    // Has the database check a statement without running it (the catalogue's test).
    bool check(const QString &name, const QString &sql);

    // The session of this thread that holds an open transaction on the SQLite file `file`,
    // or null. SQLite has one writer per file, so the next-number service must draw through
    // that session instead of waiting for a lock its own thread holds.
    static DbConnection *openSqliteTransactionOn(const QString &file);

    struct Prepared;

private:
    bool fail(DbError::Cause cause, const QString &name, const QString &text, const QString &code = QString());
    // The session can carry no more calls: closed under us, or its connection broken.
    bool sessionOver() const;
    bool failWith(const QString &name, const QSqlError &error, const QString &routine = QString());
    void dropSession();
    bool runPlain(const QString &name, const QString &sql, bool leavesWork = false);
    bool openOnce(bool *restarting);
    QString postgresOptions() const;
    int connectSeconds() const;
    // A connect that failed this close to its time-out ran it out.
    static constexpr int timedOutSlackMs = 250;
    bool whyNotConnected(qint64 tookMs);
    bool endedWhileIdle() const;
    bool readsOnly(const QString &sql) const;
    int socket() const;
    int watchedSocket() const;
    bool givenUp(const QString &name);
    bool heldPast(const QString &name, qint64 ms, bool answered, const QSqlError &error, bool mayHaveRun = false);
    // SQLite, a statement answered busy after the session's short first wait (qub_movrela_lock.cpp).
    // The first wait, after which a lock is told in the log and waited for within the bound.
    static constexpr int lockSliceMs = 200;
    enum class LockWait { Ran, Failed, GaveUp };
    LockWait waitForLock(const QString &name, const std::function<bool(QSqlError *)> &run, QSqlError *error);
    bool lockedOut(const QSqlError &error) const;
    void setSqliteBusyTimeout(int milliseconds);
    // PostgreSQL: the session's lock_timeout made what the thread's BaseWait::LockBound asks.
    bool boundLocks(const QString &name);
    bool executeOnce(const QString &name, const QString &sql, const Params &params, QueryRows *rows, bool *ran);
    bool driverValues(const QString &name, const QStringList &names, const Params &params, QList<QVariant> *values);
    bool rowsText(const QString &name, const QString &sql, const QList<Params> &rows, QString *text);
    bool readyForRows(const QString &name, const QString &sql, const Params &row);
    void endTransaction();
    Prepared *prepare(const QString &name, const QString &sql);
    Prepared *preparedFor(const QString &sql) const;
    void forgetQueries();
    // A statement prepared before a table it reads changed on the server (qub_movrela_pg.cpp).
    bool planRefused() const;
    bool afterPlanRefused(const QString &name, const QString &sql, const Params &params, QueryRows *rows,
                          bool inTransaction);
    // PostgreSQL, the session's own statements through libpq (qub_movrela_pg.cpp).
    static bool usesDriverStatements();
    bool preparePostgres(Prepared &prepared, QSqlError *error, QString *routine);
    bool executePostgres(const QString &name, const Prepared &prepared, const QList<QVariant> &values,
                         QueryRows *rows, bool leavesWork);
    bool runPostgres(const QString &name, const QString &sql, bool leavesWork);
    bool answeredPostgres(const QString &name, SilenceWatch &watch, const pg_result *answer, bool asked,
                          QueryRows *rows, const Prepared *prepared, bool leavesWork);

    QString m_role;
    QString m_connectionName;
    QString m_fixedString;
    QString m_openedString; // the connection string of the open session
    int m_connectTimeout = 0;
    int m_busyTimeout = BaseWait::budgetMs;
    int m_busyTimeoutSet = 0; // the one the open SQLite session has
    // The lock_timeout the open PostgreSQL session has, as BaseWait::LockBound asks it (0: none;
    // -1: unknown, a transaction that set it ended and may have taken it back).
    int m_lockTimeoutSet = 0;
    bool m_lockTimeoutInTransaction = false;
    bool m_inTransaction = false;
    bool m_transactionSpoiled = false; // a statement failed inside the open transaction
    bool m_transactionLost = false;    // the server ended the session inside the transaction
    bool m_transactionReplanned = false; // a statement's plan was refused inside the transaction
    bool m_opening = false;            // open() is applying the session settings
    QThread *m_transactionThread = nullptr;
    Geralqub::ConnectionSettings m_settings;
    bool m_settingsTaken = false;
    DbError m_error;
    QHash<QString, std::shared_ptr<Prepared>> m_prepared;
    mutable QString m_lastSql; // the text last found in m_prepared, kept so its address stays its own
    mutable Prepared *m_lastPrepared = nullptr;
    // What each statement's guard needs, taken when the session connects and dropped when it
    // closes: the session itself (no lookup by name), libpq's handle of a PostgreSQL one (its
    // socket is asked of it each time: libpq closes the socket of a session it finds lost), and
    // the base's wait state.
    QSqlDatabase m_db;
    pg_conn *m_pg = nullptr;
    BaseWait::BaseState *m_base = nullptr;
    // A PostgreSQL session runs its statements through libpq itself, on the driver's connection:
    // prepared on the server once (named by a count of the session's), each run sent with its
    // values as text, one wait on the socket for each answer.
    bool m_ownStatements = false;
    quint64 m_statements = 0;
};

// The error text of a failed request, for the operator and the logs: the database's words
// and the statement's name, with `extra` after them. A server that does not answer gives a
// text that starts with "[DBNETLIB]" and says so plainly; callers decide by the error's kind,
// never by the text.
QString ADOExceptionMessage(const DbError &error, const DbConnection &connection, const QString &extra);
// The failure answer of the last request that failed on `connection`: the error text
// (ADOExceptionMessage) with the error's kind.
Variant failureOf(const DbConnection &connection, const QString &extra = QString());

// For tests: runs on every session just connected, before its session settings (where a
// test ends the session, as a server restarting at that moment does). Empty removes it.
void setConnectedHook(std::function<void()> hook);

// For tests: PostgreSQL sessions opened from now on run their statements as the Qt driver runs
// its prepared ones (the text `EXECUTE name (values)` with each value written into it) instead of
// through libpq's own protocol, so that a test can compare what each stores. Off by default.
void setDriverStatements(bool on);

// For benchmarks: runs for every request a session sends to its server and waits for (a
// statement, a prepare, BEGIN, COMMIT, ROLLBACK), with the request's name; empty removes it.
void setRoundTripHook(std::function<void(const QString &name)> hook);

// Session settings applied after every connect: SQLite shares its file with other processes
// (WAL journal, busy time-out, foreign keys); PostgreSQL talks UTF-8 with ISO dates.
bool SetADODBSession(DbConnection &connection);

} // namespace Qub_movrela
