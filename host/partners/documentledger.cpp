#include "documentledger.h"

#include <host/program/hostlog.h>

#include <runtime/clock.h>
#include <runtime/sitepaths.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <functional>

namespace DocumentLedger {

namespace {

constexpr qint64 CancellationWindowSecs = 30 * 60;

QString holdFile()
{
    return SitePaths::resolve(QStringLiteral("Dados\\Autoridade\\segura-documento.txt"));
}

// The word the site's Autoridade.txt gives `name` ("NFCE_CANCELAMENTO"), upper case.
QString settingOf(const QString &name)
{
    QFile control(SitePaths::resolve(QStringLiteral("Dados\\Autoridade.txt")));
    if (!control.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    for (const QByteArray &raw : control.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq > 0 && line.left(eq).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1).trimmed().toUpper();
    }
    return {};
}

QString lineOf(const Document &document)
{
    return QStringList{document.kind, document.key, document.number, document.series, document.session, document.state,
                       document.issuedAt.toString(Qt::ISODate)}
        .join(QLatin1Char(';'));
}

void append(const Document &document)
{
    QFile ledger(file());
    if (!QDir().mkpath(QFileInfo(ledger.fileName()).absolutePath()) || !ledger.open(QIODevice::Append)) {
        HostLog::write(QStringLiteral("ERRO autoridade simulada: %1 não gravado").arg(ledger.fileName()));
        return;
    }
    ledger.write((lineOf(document) + QLatin1Char('\n')).toUtf8());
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

// `name` is how the words name the document ("a NFC-e 1", "o CF-e 000001").
Cancellation cancel(const Document &document, const QString &authority, const QString &name)
{
    Cancellation answer;
    const QString setting = settingOf(authority + QStringLiteral("_CANCELAMENTO"));
    if (!document.standing()) {
        answer.outcome = Cancellation::Outcome::Refused;
        answer.words = QStringLiteral("%1 não consta como emitido na autoridade").arg(name);
    } else if (setting.startsWith(QLatin1String("TEMPO"))) {
        answer.words = QStringLiteral("tempo esgotado no pedido de cancelamento: a autoridade não respondeu");
    } else if (setting.startsWith(QLatin1String("RECUS"))) {
        answer.outcome = Cancellation::Outcome::Refused;
        answer.words = QStringLiteral("cancelamento rejeitado pela autoridade");
    } else if (document.issuedAt.isValid() && document.issuedAt.secsTo(Clock::now()) > CancellationWindowSecs) {
        answer.outcome = Cancellation::Outcome::Refused;
        answer.words = QStringLiteral("o prazo de cancelamento, de 30 minutos desde a emissão, passou");
    } else {
        answer.outcome = Cancellation::Outcome::Cancelled;
        cancelled(document.kind, document.key);
        answer.words = QStringLiteral("cancelamento homologado");
    }
    HostLog::write(QStringLiteral("autoridade simulada: %1: %2").arg(name, answer.words));
    return answer;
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

void issued(const Document &document)
{
    append(document);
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

void cancelled(const QString &kind, const QString &key)
{
    if (key.isEmpty())
        return;
    Document line;
    line.kind = kind;
    line.key = key;
    line.state = QStringLiteral("CANCELADA");
    line.issuedAt = Clock::now();
    append(line);
}

Cancellation cancelNfce(const Document &document)
{
    return cancel(document, QStringLiteral("NFCE"), QStringLiteral("a NFC-e ") + document.number);
}

Cancellation cancelCfe(const Document &document)
{
    return cancel(document, QStringLiteral("SAT"), QStringLiteral("o CF-e ") + document.number);
}

void holdAfterIssue(const QString &authority, const QString &what)
{
    QFile control(holdFile());
    if (!control.open(QIODevice::ReadOnly))
        return;
    const QString named = QString::fromUtf8(control.readAll()).trimmed();
    control.close();
    if (!named.isEmpty() && named.compare(authority, Qt::CaseInsensitive) != 0)
        return;
    HostLog::write(QStringLiteral("autoridade simulada: documento %1 emitido; parada até que segura-documento.txt seja apagado").arg(what));
    QDeadlineTimer limit(120000);
    while (control.exists() && !limit.hasExpired())
        QThread::msleep(10);
}

} // namespace DocumentLedger
