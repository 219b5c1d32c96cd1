#pragma once

#include "qub_movrela_db.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

#include <optional>

namespace Qub_movrela {

// One statement a session prepared, by its text.
struct DbConnection::Prepared
{
    // The driver's statement: SQLite's, and PostgreSQL's on a session that runs its statements
    // the driver's way (setDriverStatements).
    std::optional<QSqlQuery> query;
    QString text;      // with a placeholder ("?" for the driver, "$n" for the server) for each ":NAME"
    QStringList names; // in order of appearance
    bool read = false; // a read: made again on a fresh session when the old one was ended
    // A statement the session prepared on its PostgreSQL server itself: its name there (empty
    // for a text without parameters, which runs as it is), the type the server gave each
    // parameter, and the columns of its answer as the callers read them.
    QByteArray serverName;
    QList<unsigned> parameterTypes;
    QStringList columns;
    QList<QMetaType> columnTypes;
};

} // namespace Qub_movrela
