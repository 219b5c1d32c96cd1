// What the partner clients share: their daily logs, secrets kept out of them, and reading
// the partners' JSON answers.
#include "partners_p.h"

#include <runtime/clientdataset.h>
#include <runtime/clock.h>
#include <runtime/sitepaths.h>

#include <QDebug>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QSaveFile>
#include <QSet>
#include <QTextStream>

#include <algorithm>
#include <mutex>

namespace PartnerClients {

QString loggableAnswer(const QString &text, const QStringList &secrets)
{
    constexpr int kept = 2000;
    const QString hidden = redacted(text, secrets);
    QString line;
    for (const QChar c : QStringView(hidden).left(kept)) {
        const char16_t code = c.unicode();
        if (code < 0x20 || code == 0x7F || (code >= 0x80 && code < 0xA0))
            line += QStringLiteral("\\x%1").arg(int(code), 2, 16, QLatin1Char('0'));
        else if (code == 0xFFFD || !c.isPrint())
            line += QStringLiteral("\\u{%1}").arg(int(code), 4, 16, QLatin1Char('0'));
        else
            line += c;
    }
    // The count reported is the size of the redacted text, not of the answer as received.
    if (hidden.size() > kept)
        line += QStringLiteral("... (%1 caracteres)").arg(hidden.size());
    return line;
}

// Reads the time from Clock, not the system clock, so the log stamps follow whatever time Clock
// gives.
QString stamp()
{
    return Clock::now().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
}

// The Windows-style path is resolved through SitePaths and its folder is created before appending.
// If the file does not open, a warning is printed and the lines are dropped. Every line of one
// call gets the same stamp.
void appendLog(const QString &windowsPath, const QStringList &lines, bool stamped)
{
    // The screen and the pass of kept calls on its worker write the same daily logs.
    static std::mutex writing;
    // The lock is held from resolving the path to closing the file, so the lines of one call are
    // never mixed with another writer's.
    const std::lock_guard locked(writing);
    const QString path = SitePaths::resolve(windowsPath);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::Append | QIODevice::Text)) {
        qWarning().noquote() << "log de parceiro não gravado:" << path << file.errorString();
        return;
    }
    QTextStream out(&file);
    const QString when = stamp();
    for (const QString &line : lines)
        out << (stamped ? when + QStringLiteral(" - ") + line : line) << '\n';
}

// Secrets are replaced one after another, and empty ones are skipped. Because of this order, with
// secrets {"ab", "abc"} the text "abc" becomes "***c": the longer secret no longer matches once
// the shorter one has been replaced.
QString redacted(QString text, const QStringList &secrets)
{
    for (const QString &secret : secrets)
        if (!secret.isEmpty())
            text.replace(secret, QStringLiteral("***"));
    return text;
}

namespace {

// Arrays are rebuilt item by item and objects member by member, at any depth. A member whose key
// is listed becomes "***" whatever it held, even a whole object. Strings, numbers, booleans and
// null come back unchanged.
QJsonValue hidden(const QJsonValue &value, const QStringList &keys)
{
    if (value.isArray()) {
        QJsonArray items;
        for (const QJsonValue &item : value.toArray())
            items.append(hidden(item, keys));
        return items;
    }
    if (!value.isObject())
        return value;
    QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it)
        it.value() = keys.contains(it.key()) ? QJsonValue(QStringLiteral("***")) : hidden(it.value(), keys);
    return object;
}

} // namespace

// Text that does not parse, or that is a bare scalar, is returned as given. Otherwise the result
// is compact JSON, so its spacing can differ from the input.
QString withMembersHidden(const QString &json, const QStringList &keys)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !(document.isObject() || document.isArray()))
        return json;
    const QJsonValue shown = hidden(document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array()), keys);
    const QJsonDocument out = shown.isObject() ? QJsonDocument(shown.toObject()) : QJsonDocument(shown.toArray());
    return QString::fromUtf8(out.toJson(QJsonDocument::Compact));
}

// True only for text that parses and is an object; arrays and scalars give false.
bool isJsonObject(const QString &answer)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(answer.toUtf8(), &error);
    return error.error == QJsonParseError::NoError && document.isObject();
}

// Text that does not parse gives an empty object, so the result is empty. Null, arrays, objects
// and missing members also give an empty string, the same as an empty string value. Numbers keep
// 15 significant digits: 12.5 gives "12.5".
QString jsonMember(const QString &answer, const QString &key)
{
    const QJsonValue value = QJsonDocument::fromJson(answer.toUtf8()).object().value(key);
    if (value.isString())
        return value.toString();
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 15);
    return QString();
}

// Builds a quoted, escaped JSON string literal by serialising {"v":text} compactly and cutting the
// five-character prefix and the closing brace. For example, a"b becomes {"v":"a\"b"}, which yields
// "a\"b".
QString jsonString(const QString &text)
{
    const QString pair = QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("v"), text}}).toJson(QJsonDocument::Compact));
    return pair.mid(5, pair.size() - 6); // {"v":<literal>}
}

// A failure variant reports its own text, a non-packet variant gets a fixed message, and otherwise
// SetData loads the packet and fills in the error.
bool loadPacket(ClientDataSet &dataset, const Variant &answer, QString &error)
{
    if (answer.isFailure()) {
        error = answer.failureText();
        return false;
    }
    if (!answer.isPacket()) {
        error = QStringLiteral("resposta do servidor sem dados");
        return false;
    }
    return dataset.SetData(answer.packet(), &error);
}

// Controls and unprintable units become spaces, and simplified() then collapses the runs and trims
// the ends. For example, "a\r\n\tb " gives "a b".
QString shownText(const QString &text)
{
    QString shown;
    shown.reserve(text.size());
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        const bool control = code < 0x20 || code == 0x7F || (code >= 0x80 && code < 0xA0);
        shown += control || code == 0xFFFD || !c.isPrint() ? QLatin1Char(' ') : c;
    }
    return shown.simplified();
}

// Only the first 120 characters of the cleaned text are kept. Status 999 is reported as no answer,
// and as a timeout when the text is empty. Other non-200 statuses read like "HTTP 503 …", trimmed
// when there is no text.
QString answeredText(int status, const QString &text, bool unreadable, const QStringList &secrets)
{
    const QString start = redacted(shownText(text).left(120), secrets);
    if (status == 999)
        return QStringLiteral("sem resposta (%1)").arg(start.isEmpty() ? QStringLiteral("tempo esgotado") : start);
    if (status != 200)
        return QStringLiteral("HTTP %1 %2").arg(status).arg(start).trimmed();
    if (unreadable)
        return QStringLiteral("resposta que não se lê (%1)").arg(start);
    return start;
}

namespace {

QString pendingFolder()
{
    return SitePaths::resolve(QStringLiteral("Dados\\PendentesParceiros"));
}

QString doneFolder()
{
    return SitePaths::resolve(QStringLiteral("Dados\\ConcluidosParceiros"));
}

// One file a key: the key's hash, so the same call keeps the same name.
QString fileName(const QString &partner, const QString &key, const char *extension)
{
    // The name is the partner, "_", the first 16 hex digits of the SHA-1 of the key's UTF-8 bytes,
    // and the extension. The partner prefix keeps equal keys of different partners apart.
    return partner + QLatin1Char('_')
        + QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex().left(16))
        + QString::fromLatin1(extension);
}

// A pass of the kept calls waits this long after the last one that found a partner silent.
constexpr int retryPauseSeconds = 5 * 60;
// A call done is remembered while a cancellation of its sale can still be pressed again.
constexpr int doneKeptDays = 30;

} // namespace

// Before writing, each .done file whose stored ISO time plus 30 days is before now is deleted; a
// file that will not open is left alone. QSaveFile makes the new record appear only once it is
// complete. A failure is logged as a warning and returns false.
bool rememberDone(const QString &partner, const QString &key)
{
    QDir().mkpath(doneFolder());
    const QDateTime now = Clock::now();
    const QDir folder(doneFolder());
    for (const QFileInfo &info : folder.entryInfoList({QStringLiteral("*.done")}, QDir::Files)) {
        QFile old(info.absoluteFilePath());
        if (old.open(QIODevice::ReadOnly)
            && QDateTime::fromString(QString::fromUtf8(old.readAll()).trimmed(), Qt::ISODate).addDays(doneKeptDays) < now)
            QFile::remove(info.absoluteFilePath());
    }
    QSaveFile file(folder.filePath(fileName(partner, key, ".done")));
    if (!file.open(QIODevice::WriteOnly) || file.write(now.toString(Qt::ISODate).toUtf8()) < 0 || !file.commit()) {
        qWarning().noquote() << "chamada concluída de parceiro não registrada:" << partner << key << file.errorString();
        return false;
    }
    return true;
}

// This text is hashed into the file name, so whoever keeps the call and whoever checks it must
// build the very same string.
QString fourAllGiveBackKey(const QString &CDFILIAL, const QString &CDCAIXA, const QString &NRSEQVENDA)
{
    return QStringLiteral("cancelamento do cashback 4ALL da venda %1/%2/%3").arg(CDFILIAL, CDCAIXA, NRSEQVENDA);
}

// Only checks whether the file exists; how old it is matters only to the pruning in rememberDone.
bool doneBefore(const QString &partner, const QString &key)
{
    return QFileInfo::exists(QDir(doneFolder()).filePath(fileName(partner, key, ".done")));
}

// A call just kept was tried by the cancellation that kept it: it waits its turn too.
bool dueForRetry(const PendingCall &call)
{
    // Uses the last try, or the keeping time when there has been no try. A missing or unreadable
    // time makes the call due at once. For example, kept at 10:00:00.000 means not due at 10:04
    // and due from 10:05.
    QString last = call.values.value(QStringLiteral("tried")).toString();
    if (last.isEmpty())
        last = call.values.value(QStringLiteral("kept")).toString();
    const QDateTime tried = QDateTime::fromString(last, Qt::ISODateWithMs);
    return !tried.isValid() || tried.addSecs(retryPauseSeconds) <= Clock::now();
}

// partner, key and kept are taken out because keepPending writes them again. Passing the old kept
// time on keeps the call's place in the order, and the same file name makes the write replace the
// record.
void markTried(const PendingCall &call)
{
    QJsonObject values = call.values;
    values.remove(QStringLiteral("partner"));
    values.remove(QStringLiteral("key"));
    const QString kept = values.take(QStringLiteral("kept")).toString();
    values.insert(QStringLiteral("tried"), Clock::now().toString(Qt::ISODateWithMs));
    keepPending(call.partner, call.key, values, kept);
}

// An empty kept gives the call the current time, which places it last.
bool keepPending(const QString &partner, const QString &key, const QJsonObject &values, const QString &kept)
{
    QDir().mkpath(pendingFolder());
    // The name comes from the key, so keeping a call again replaces it; the time orders them.
    const QString name = fileName(partner, key, ".json");
    QJsonObject record = values;
    record.insert(QStringLiteral("partner"), partner);
    record.insert(QStringLiteral("key"), key);
    record.insert(QStringLiteral("kept"), kept.isEmpty() ? Clock::now().toString(Qt::ISODateWithMs) : kept);
    QSaveFile file(QDir(pendingFolder()).filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(record).toJson()) < 0 || !file.commit()) {
        qWarning().noquote() << "chamada pendente de parceiro não guardada:" << partner << key << file.errorString();
        return false;
    }
    return true;
}

// Files that will not open are skipped silently; records that do not parse, or that are empty, are
// skipped with a warning. A missing folder gives an empty list.
QList<PendingCall> pendingCalls()
{
    QList<PendingCall> calls;
    const QDir folder(pendingFolder());
    for (const QFileInfo &info : folder.entryInfoList({QStringLiteral("*.json")}, QDir::Files)) {
        QFile file(info.absoluteFilePath());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QJsonObject record = QJsonDocument::fromJson(file.readAll()).object();
        if (record.isEmpty()) {
            qWarning().noquote() << "chamada pendente de parceiro ilegível:" << info.absoluteFilePath();
            continue;
        }
        calls.append({record.value(QStringLiteral("partner")).toString(), record.value(QStringLiteral("key")).toString(),
                      record, info.absoluteFilePath()});
    }
    // The kept times are compared as text, and ISO times of one format sort in time order that
    // way. stable_sort leaves ties in the order the folder listed them.
    std::stable_sort(calls.begin(), calls.end(), [](const PendingCall &a, const PendingCall &b) {
        return a.values.value(QStringLiteral("kept")).toString() < b.values.value(QStringLiteral("kept")).toString();
    });
    return calls;
}

void dropPending(const PendingCall &call)
{
    // Deletes by the path stored when the call was read, not by rebuilding the name from its key.
    QFile::remove(call.file);
}

namespace {

// Function-local statics are created on first use, and C++ makes that first creation thread-safe.
std::mutex &claimsLock()
{
    static std::mutex lock;
    return lock;
}

QSet<QString> &claims()
{
    static QSet<QString> held;
    return held;
}

} // namespace

// The claim lives in one in-memory set for this process. A second claim on the same partner and
// key, made while the first is alive, is not held. Nothing is held across processes.
CallClaim::CallClaim(const QString &partner, const QString &key) : m_name(partner + QLatin1Char('\n') + key)
{
    const std::lock_guard locked(claimsLock());
    if (claims().contains(m_name))
        return;
    claims().insert(m_name);
    m_held = true;
}

// Only the claim that holds the name removes it, so destroying a losing claim never frees the
// winner's.
CallClaim::~CallClaim()
{
    if (!m_held)
        return;
    const std::lock_guard locked(claimsLock());
    claims().remove(m_name);
}

} // namespace PartnerClients
