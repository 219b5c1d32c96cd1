/*
 * Finds the site folder and maps Windows-style paths onto the disk below it. home() takes, in
 * turn, the process-wide override from setHome, then VENDACONS_HOME made absolute, then the
 * executable's folder. resolve and namedWithinSite both start from home(), so an override moves
 * them too.
 */
#include "sitepaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

QString &homeOverride()
{
    static QString folder;
    return folder;
}

// Returns the spelling found on disk: an exact hit first, else the first listed entry equal to
// `name` ignoring case, else `name` unchanged. For example, "DADOS" beside a folder "Dados" gives
// "Dados".
QString matchEntry(const QDir &dir, const QString &name)
{
    if (dir.exists(name))
        return name;
    const QStringList entries = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return entry;
    }
    return name;
}

} // namespace

namespace SitePaths {

QString home()
{
    if (!homeOverride().isEmpty())
        return homeOverride();
    const QString fromEnvironment = qEnvironmentVariable("VENDACONS_HOME");
    if (!fromEnvironment.isEmpty())
        return QDir(fromEnvironment).absolutePath();
    // applicationDirPath needs an application object, so without one the current folder stands in.
    return QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
}

void setHome(const QString &folder)
{
    homeOverride() = folder.isEmpty() ? QString() : QDir(folder).absolutePath();
}

QString namedWithinSite(const QString &text)
{
    QString named = text;
    const QString site = QDir(home()).absolutePath();
    // Strips both the canonical form (links resolved; empty when the folder is missing) and the
    // absolute form; "/" is skipped so a site at the root keeps every slash.
    for (const QString &folder : {QDir(site).canonicalPath(), site})
        if (!folder.isEmpty() && folder != QLatin1String("/"))
            named.replace(folder + QLatin1Char('/'), QString());
    return named;
}

QString resolve(const QString &windowsPath)
{
    QString path = windowsPath;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const bool absolute = path.startsWith(QLatin1Char('/'));
    QDir dir(absolute ? QStringLiteral("/") : home());
    QString result = dir.absolutePath();
    // Stays true only while each name so far is an existing folder: with site "/s" holding
    // "Dados", ".\DADOS\novo\a.cds" gives "/s/Dados/novo/a.cds", and names from "novo" on are kept
    // as written.
    bool onDisk = true;
    for (const QString &name : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (name == QLatin1String("."))
            continue; // ".\Dados" is the site's own Dados
        const QString entry = onDisk ? matchEntry(dir, name) : name;
        result = QDir(result).filePath(entry);
        onDisk = onDisk && QFileInfo(result).isDir();
        if (onDisk)
            dir.setPath(result);
    }
    return result;
}

} // namespace SitePaths
