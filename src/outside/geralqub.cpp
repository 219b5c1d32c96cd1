/*
 * Finds the connection string in force and reads it into ConnectionSettings. _GetStringConexQub
 * tries the argument, the environment, the site file and then a default SQLite file, in that
 * order. parseConnectionString splits the text into pairs, hands each one to setKey and stops at
 * the first error. After that it checks the keys that are required and resolves a relative SQLite
 * path against the site.
 */
#include "geralqub.h"

#include <runtime/sitepaths.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

namespace {

QString fromSiteFile()
{
    QFile file(SitePaths::resolve(QStringLiteral("Dados\\Conexao.txt")));
    // A missing or unreadable file yields an empty text, so the caller falls through to the
    // default SQLite file.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        // The line is trimmed before the "#" test, so an indented comment is skipped as well.
        if (!line.isEmpty() && !line.startsWith(QLatin1Char('#')))
            return line;
    }
    return QString();
}

QString siteFile(const QString &path)
{
    return QDir::isAbsolutePath(path) ? path : SitePaths::resolve(path);
}

bool setKey(Geralqub::ConnectionSettings &s, const QString &key, const QString &value)
{
    if (key == QLatin1String("provider")) {
        // An unknown provider still returns true: the error names the value, not an unrecognized
        // key.
        if (!Srv_registro::kindFromName(value, &s.kind))
            s.error = QStringLiteral("tipo de base desconhecido: \"%1\"").arg(value);
    } else if (key == QLatin1String("database")) {
        s.database = value;
    } else if (key == QLatin1String("host")) {
        s.host = value;
    } else if (key == QLatin1String("port")) {
        bool ok = false;
        // "abc" fails the conversion and "0" fails the range check; either error then stops the
        // parse.
        s.port = value.toInt(&ok);
        if (!ok || s.port <= 0)
            s.error = QStringLiteral("porta inválida: \"%1\"").arg(value);
    } else if (key == QLatin1String("user")) {
        s.user = value;
    } else if (key == QLatin1String("password")) {
        s.password = value;
    } else {
        // False means the key is unknown; the caller words that error.
        return false;
    }
    return true;
}

// A SQLite file as its texts name it: by its path within the site ("Dados/VendaCons.db"), or by
// its name alone when it lies elsewhere, never by where it lies on the machine.
QString sqliteFileNamed(const QString &file)
{
    const QString named = SitePaths::namedWithinSite(file);
    // When the site-relative form is still absolute, the file lies outside the site and only its
    // name is kept.
    return QDir::isAbsolutePath(named) ? QFileInfo(named).fileName() : named;
}

} // namespace

namespace Geralqub {

QString ConnectionSettings::describe() const
{
    if (kind == DatabaseKind::SQLite)
        return QStringLiteral("SQLITE %1").arg(sqliteFileNamed(database));
    return QStringLiteral("POSTGRESQL %1@%2:%3/%4").arg(user, host).arg(port).arg(database);
}

QString _GetStringConexQub(const QString &argument)
{
    if (!argument.trimmed().isEmpty())
        return argument.trimmed();
    const QString fromEnvironment = qEnvironmentVariable("VENDACONS_DB").trimmed();
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    const QString fromFile = fromSiteFile();
    if (!fromFile.isEmpty())
        return fromFile;
    return sqliteConnectionString(SitePaths::resolve(QStringLiteral("Dados\\VendaCons.db")));
}

ConnectionSettings parseConnectionString(const QString &text)
{
    ConnectionSettings s;
    bool providerGiven = false;
    // A key given twice keeps its last value, since setKey simply overwrites the field.
    for (const QString &pair : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        if (pair.trimmed().isEmpty())
            continue;
        const qsizetype equals = pair.indexOf(QLatin1Char('='));
        const QString key = pair.left(equals).trimmed().toLower();
        const QString value = equals < 0 ? QString() : pair.mid(equals + 1).trimmed();
        // A pair without "=" has equals at -1; left(-1) returns the whole pair, and the error is
        // set whatever that key is.
        if (equals < 0 || !setKey(s, key, value))
            s.error = QStringLiteral("item não reconhecido na conexão: \"%1\"").arg(pair.trimmed().section(QLatin1Char('='), 0, 0));
        providerGiven = providerGiven || key == QLatin1String("provider");
        // Returning at once means the error reported is always the first bad pair's.
        if (!s.isValid())
            return s;
    }
    // Checked in this order, so only the first missing item is named. The host is required only
    // for PostgreSQL.
    if (!providerGiven)
        s.error = QStringLiteral("a conexão não diz o tipo de base (Provider=SQLITE ou POSTGRESQL)");
    else if (s.database.isEmpty())
        s.error = QStringLiteral("a conexão não diz a base (Database=...)");
    else if (s.kind == DatabaseKind::SQLite)
        s.database = siteFile(s.database);
    else if (s.host.isEmpty())
        s.error = QStringLiteral("a conexão não diz o servidor (Host=...)");
    return s;
}

QString sqliteConnectionString(const QString &file)
{
    return QStringLiteral("Provider=SQLITE;Database=%1").arg(file);
}

} // namespace Geralqub
