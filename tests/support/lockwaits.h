#pragma once

#include <outside/qub_movrela_db.h>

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
