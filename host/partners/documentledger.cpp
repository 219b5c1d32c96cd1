#include "documentledger.h"

#include <host/ground/hostlog.h>

#include <runtime/clock.h>
#include <runtime/sitepaths.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <functional>

#include <fcntl.h>
#include <unistd.h>

namespace DocumentLedger {

namespace {

QString holdFile()
{
    return SitePaths::resolve(QStringLiteral("Dados\\Autoridade\\segura-documento.txt"));
}

// A file just made in `folder` is found after a power cut only once the folder is synced too.
void syncFolder(const QString &folder)
{
    const int handle = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (handle < 0)
        return;
    ::fsync(handle);
    ::close(handle);
}

QString lineOf(const Document &document)
{
    return QStringList{document.kind, document.key, document.number, document.series, document.session, document.state,
                       document.issuedAt.toString(Qt::ISODate)}
        .join(QLatin1Char(';'));
}

// The line is on the disk before the authority answers: a real authority or SAT has recorded a
// document before its answer leaves it, so a till stopped at any instant after the answer finds
// the document there. False when the line could not be written and synced.
bool append(const Document &document)
{
    QFile ledger(file());
    const bool created = !ledger.exists();
    const QString folder = QFileInfo(ledger.fileName()).absolutePath();
    const QByteArray line = (lineOf(document) + QLatin1Char('\n')).toUtf8();
    const bool written = QDir().mkpath(folder) && ledger.open(QIODevice::Append) && ledger.write(line) == line.size()
        && ledger.flush() && ::fsync(ledger.handle()) == 0;
    if (written && created)
        syncFolder(folder);
    if (!written)
        HostLog::write(QStringLiteral("ERRO autoridade simulada: %1 não gravado").arg(ledger.fileName()));
    return written;
}

// The document as its last line holds it, among those `matches` takes.
Document find(const std::function<bool(const Document &)> &matches)
{
    QFile ledger(file());
    Document found;
    if (!ledger.open(QIODevice::ReadOnly))
        return found;
    for (const QByteArray &raw : ledger.readAll().split('\n')) {
        const QStringList fields = QString::fromUtf8(raw).trimmed().split(QLatin1Char(';'));
        if (fields.size() != 7)
            continue;
        Document document{true,         fields.at(0), fields.at(1), fields.at(2), fields.at(3), fields.at(4), fields.at(5),
                          QDateTime::fromString(fields.at(6), Qt::ISODate)};
        // A cancellation's line names the document by its key only.
        if (found.found && document.key == found.key) {
            found.state = document.state;
            continue;
        }
        if (matches(document))
            found = document;
    }
    return found;
}

} // namespace

QString file()
{
    return SitePaths::resolve(QStringLiteral("Dados\\Autoridade\\documentos.txt"));
}

QString satSession(const QString &cdFilial, const QString &cdCaixa, const QString &saleKey)
{
    return QStringList{cdFilial.trimmed(), cdCaixa.trimmed(), saleKey.trimmed()}.join(QLatin1Char('-'));
}

bool issued(const Document &document)
{
    return append(document);
}

Document findNfce(const QString &key, const QString &number, const QString &series)
{
    const Document byKey = key.isEmpty() ? Document{}
                                         : find([&](const Document &d) { return d.kind == QLatin1String("NFCE") && d.key == key; });
    if (byKey.found)
        return byKey;
    return find([&](const Document &d) {
        return d.kind == QLatin1String("NFCE") && d.number == number && d.series == series && !d.number.isEmpty();
    });
}

Document findCfe(const QString &session)
{
    return find([&](const Document &d) { return d.kind == QLatin1String("CFE") && d.session == session; });
}

Document findByKey(const QString &key)
{
    const QString bare = key.startsWith(QLatin1String("CFe")) ? key.mid(3) : key;
    if (bare.isEmpty())
        return {};
    return find([&](const Document &d) { return d.key == bare; });
}

bool cancelled(const QString &kind, const QString &key)
{
    if (key.isEmpty())
        return true;
    Document line;
    line.kind = kind;
    line.key = key;
    line.state = QStringLiteral("CANCELADA");
    line.issuedAt = Clock::now();
    return append(line);
}

namespace {

// Whether the hold file asks the authority to hold at this instant: it names the authority (or
// none: both), and "PEDIDO" after it asks for the instant the request arrives, before anything
// is issued, "ANTES" the instant before the log line that tells the document issued, none the
// instant after it.
bool holdAsked(const QString &authority, const QString &moment)
{
    QFile control(holdFile());
    if (!control.open(QIODevice::ReadOnly))
        return false;
    const QStringList words = QString::fromUtf8(control.readAll()).simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QString asked = words.contains(QStringLiteral("PEDIDO"), Qt::CaseInsensitive) ? QStringLiteral("PEDIDO")
        : words.contains(QStringLiteral("ANTES"), Qt::CaseInsensitive)                  ? QStringLiteral("ANTES")
                                                                                         : QString();
    const bool named = words.isEmpty() || words.first().compare(authority, Qt::CaseInsensitive) == 0
        || words.first().compare(QLatin1String("ANTES"), Qt::CaseInsensitive) == 0
        || words.first().compare(QLatin1String("PEDIDO"), Qt::CaseInsensitive) == 0;
    return named && asked == moment;
}

void holdWhileAsked(const QString &said)
{
    HostLog::write(said);
    QFile control(holdFile());
    QDeadlineTimer limit(120000);
    while (control.exists() && !limit.hasExpired())
        QThread::msleep(10);
}

} // namespace

void holdAfterIssue(const QString &authority, const QString &what)
{
    if (holdAsked(authority, QString()))
        holdWhileAsked(QStringLiteral("autoridade simulada: documento %1 emitido; parada até que segura-documento.txt seja apagado")
                           .arg(what));
}

void holdBeforeTelling(const QString &authority, const QString &what)
{
    if (holdAsked(authority, QStringLiteral("ANTES")))
        holdWhileAsked(QStringLiteral("autoridade simulada: documento %1 guardado, antes da linha que o dá por emitido; "
                                      "parada até que segura-documento.txt seja apagado")
                           .arg(what));
}

void holdAtRequest(const QString &authority, const QString &what)
{
    if (holdAsked(authority, QStringLiteral("PEDIDO")))
        holdWhileAsked(QStringLiteral("autoridade simulada: pedido %1 recebido, nada emitido; parada até que "
                                      "segura-documento.txt seja apagado")
                           .arg(what));
}

} // namespace DocumentLedger
