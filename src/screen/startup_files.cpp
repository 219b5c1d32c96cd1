/*
 * Raises EStartup for file loads and turns server answers into values through the StartupIo
 * helpers. Each server helper first checks for a failure answer and keeps its failure kind, so a
 * caller can tell a base that did not answer from other errors. packetOf and booleanOf also refuse
 * answers of the wrong kind, while textOf takes any non-failure answer as text.
 */
#include "startup.h"

#include <runtime/clientdataset.h>
#include <runtime/sitepaths.h>

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

EStartup::EStartup(const QString &text, FailureKind kind)
    : std::runtime_error(text.toStdString()), m_text(text), m_kind(kind)
{
}

namespace StartupIo {

void loadFile(ClientDataSet &dataset, const QString &path)
{
    QString error;
    // The cashier reads the file by its name within the site, not where the site lies.
    if (!dataset.LoadFromFile(path, &error))
        throw EStartup(SitePaths::namedWithinSite(error.contains(path) ? error : QStringLiteral("%1: %2").arg(path, error)));
}

namespace {

[[noreturn]] void refuse(const QString &function, const QString &reason,
                         FailureKind kind = FailureKind::StatementError)
{
    // For example, getCampanha failing with reason "x" gives "Falha ao iniciar a venda em
    // getCampanha: x".
    throw EStartup(QStringLiteral("Falha ao iniciar a venda em %1: %2").arg(function, reason), kind);
}

void checkFailure(const Variant &result, const QString &function)
{
    if (result.isFailure())
        refuse(function, result.failureText(), result.failureKind());
}

} // namespace

DataPacket packetOf(const Variant &result, const QString &function)
{
    checkFailure(result, function);
    if (result.isPacket())
        return result.packet();
    if (!result.isBlank())
        refuse(function, QStringLiteral("resposta inesperada %1").arg(describe(result)));
    return {};
}

bool booleanOf(const Variant &result, const QString &function)
{
    checkFailure(result, function);
    bool ok = false;
    const bool value = result.toBool(&ok);
    if (!ok)
        refuse(function, QStringLiteral("resposta inesperada %1").arg(describe(result)));
    return value;
}

QString textOf(const Variant &result, const QString &function)
{
    checkFailure(result, function);
    return result.toString();
}

int purgeOldTexts(const QString &folder, const QDate &today)
{
    int removed = 0;
    // With today the 10th, lastDay is the 9th: files last changed on the 9th or earlier go, and
    // those changed on the 10th stay.
    const QDate lastDay = today.addDays(-1);
    QDirIterator files(folder, {QStringLiteral("*.txt")}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QFileInfo file(files.next());
        // A file that cannot be removed is neither counted nor reported.
        if (file.lastModified().date() <= lastDay && QFile::remove(file.filePath()))
            ++removed;
    }
    return removed;
}

} // namespace StartupIo
