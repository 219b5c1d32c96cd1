/*
 * Keeps one lazily opened database connection for the host packages and runs named queries on it.
 * A failed statement comes back as a Rows value carrying the error text and its kind rather than
 * as a thrown error. queryKeptForPress puts the PressReads store in front of query. Two helpers
 * read date-time columns and test a day against optional bounds.
 */
#include "hostdatabase.h"

#include <outside/pressreads.h>

#include <memory>

namespace HostDatabase {

namespace {

// A function-local static, so the connection is built on the first call and both session and reset
// reach the same pointer.
std::unique_ptr<Qub_movrela::DbConnection> &holder()
{
    static std::unique_ptr<Qub_movrela::DbConnection> connection;
    return connection;
}

} // namespace

Qub_movrela::DbConnection &session()
{
    auto &connection = holder();
    // Created only when absent, so every caller shares one connection until reset destroys it and
    // the next call opens a new one.
    if (!connection)
        connection = std::make_unique<Qub_movrela::DbConnection>(QStringLiteral("hostPackages"),
                                                                 Qub_movrela::tillConnectTimeoutSeconds);
    return *connection;
}

void reset()
{
    holder().reset();
}

Rows query(const QString &name, const QString &sql, const Qub_movrela::Params &params)
{
    Rows result;
    Qub_movrela::QueryRows rows;
    Qub_movrela::DbConnection &db = session();
    // On failure the rows stay empty; the message and the kind are both read back from the
    // connection's last error.
    if (!db.execute(name, sql, params, &rows)) {
        result.error = Qub_movrela::ADOExceptionMessage(db.lastError(), db, QString());
        result.kind = db.lastError().kind();
        return result;
    }
    result.rows = rows.rows;
    return result;
}

Rows queryKeptForPress(const QString &name, const QString &sql, const Qub_movrela::Params &params)
{
    Qub_movrela::QueryRows kept;
    if (PressReads::find(name, params, &kept)) {
        Rows result;
        result.rows = kept.rows;
        return result;
    }
    Rows result = query(name, sql, params);
    // Only a successful result is kept, so a failed read is tried again on the next call instead
    // of being answered from the store.
    if (result.ok())
        PressReads::keep(name, params, {{}, {}, result.rows, -1});
    return result;
}

QDateTime dateTimeOf(const QVariant &value)
{
    if (value.isNull())
        return {};
    if (value.metaType().id() == QMetaType::QDateTime)
        return value.toDateTime();
    if (value.metaType().id() == QMetaType::QDate)
        return value.toDate().startOfDay();
    const QString text = value.toString().trimmed();
    // Tried in order and the first valid parse wins, since fromString must match the whole text: a
    // text with milliseconds matches only the third format, a bare date only the last.
    for (const char *format : {"yyyy-MM-dd hh:mm:ss", "yyyy-MM-ddThh:mm:ss", "yyyy-MM-dd hh:mm:ss.zzz",
                               "yyyy-MM-dd"}) {
        const QDateTime moment = QDateTime::fromString(text, QLatin1String(format));
        if (moment.isValid())
            return moment;
    }
    return {};
}

bool withinDays(const QDateTime &start, const QDateTime &end, const QDate &day)
{
    if (start.isValid() && day < start.date())
        return false;
    if (end.isValid() && day > end.date())
        return false;
    return true;
}

} // namespace HostDatabase
