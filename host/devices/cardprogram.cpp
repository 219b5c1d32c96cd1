/*
 * Simulates the card program on the far side of the file exchange. serveOnce looks for a request
 * in the request folder, reads it, removes it, and hands it to serve, which acts on its
 * TIPOTRANSACAO. A payment gets the next NSU, a ledger line and a receipt. The later "IMP" request
 * gets the approved or cancelled answer, and the NSU and amount are held in members between those
 * two calls. CONFIRMA, DESFAZ and ESTORNO append a new state for a known NSU. The first line of
 * Dados/CartaoChart.txt picks a mode that can refuse, stay silent, hold confirmations or answer
 * junk. With ownThread, a thread runs serveOnce every 50 ms until destruction.
 */
#include "cardprogram.h"

#include <host/ground/hostlog.h>

#include <outside/chartfiles.h>
#include <runtime/sitepaths.h>

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <chrono>

namespace {

QString inRequests(const char *name)
{
    return QDir(ChartFiles::requestFolder()).filePath(QString::fromLatin1(name));
}

QString inAnswers(const char *name)
{
    return QDir(ChartFiles::answerFolder()).filePath(QString::fromLatin1(name));
}

// The file is read again on every call, so editing it changes behaviour between requests and even
// within one serve. A missing file or an empty first line means "APROVA".
QString mode()
{
    QFile file(SitePaths::resolve(QStringLiteral("Dados\\CartaoChart.txt")));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("APROVA");
    const QString first = QString::fromUtf8(file.readLine()).trimmed().toUpper();
    return first.isEmpty() ? QStringLiteral("APROVA") : first;
}

// The first trimmed line that starts with "key=" wins, and the key is matched case-insensitively.
// For example, "valortransacao=1234" gives "1234". An absent key and an empty value both return an
// empty string.
QString valueOf(const QString &request, const QString &key)
{
    for (const QString &line : request.split(QLatin1Char('\n'))) {
        if (line.trimmed().startsWith(key + QLatin1Char('='), Qt::CaseInsensitive))
            return line.trimmed().mid(key.size() + 1);
    }
    return QString();
}

// Written whole under a temporary name, so the till never reads half an answer.
void writeWhole(const QString &path, const QByteArray &content)
{
    QSaveFile file(path);
    // The folder is created before opening because the answer folder may not exist yet. Any
    // failure is only logged and no answer appears, so the till keeps waiting until its own limit.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !file.open(QIODevice::WriteOnly) || file.write(content) < 0
        || !file.commit())
        HostLog::write(QStringLiteral("ERRO programa de cartões: %1 não gravado").arg(path));
}

} // namespace

CardProgram::CardProgram(bool ownThread)
{
    if (!ownThread)
        return;
    // The loop checks m_stop before each poll, so the thread stops within about one poll and one
    // 50 ms sleep after the flag is set.
    m_thread = std::thread([this] {
        while (!m_stop) {
            serveOnce();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
}

CardProgram::~CardProgram()
{
    // The flag is set before the join so the thread leaves its loop and never runs serveOnce on a
    // destroyed object.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

QString CardProgram::ledgerFile()
{
    return SitePaths::resolve(QStringLiteral("Dados\\Cartao\\transacoes.txt"));
}

void CardProgram::serveOnce()
{
    const QString request = inRequests(ChartFiles::Request);
    // In NAO_PEGA mode the request stays in place, so the till sees that it was never taken up.
    if (!QFile::exists(request) || mode() == QLatin1String("NAO_PEGA"))
        return;
    QFile file(request);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QString text = QString::fromLatin1(file.readAll());
    file.close();
    // A program stuck after the charge: the confirmation is left where the till put it.
    if (mode() == QLatin1String("NAO_CONFIRMA")
        && valueOf(text, QStringLiteral("TIPOTRANSACAO")).compare(QLatin1String("CONFIRMA"), Qt::CaseInsensitive) == 0)
        return;
    // Removing the request file is the signal the till's take-up wait watches for, and it happens
    // before any answer is written.
    QFile::remove(request); // taken up
    serve(text);
}

void CardProgram::serve(const QString &request)
{
    const QString kind = valueOf(request, QStringLiteral("TIPOTRANSACAO")).toUpper();
    // In NAO_RESPONDE mode the request has already been removed but nothing is answered, so the
    // till times out on a request that was taken up.
    if (mode() == QLatin1String("NAO_RESPONDE"))
        return;
    if (kind == QLatin1String("COMPRACREDITO") || kind == QLatin1String("PAGAMENTO")) {
        // The NSU is assigned before the refusal check, so a refused payment also gets a ledger
        // line. That line carries the amount, and nextNsu counts it.
        m_pendingNsu = nextNsu();
        m_pendingAmount = valueOf(request, QStringLiteral("VALORTRANSACAO"));
        const bool refused = mode() == QLatin1String("RECUSA");
        record(m_pendingNsu, m_pendingAmount, refused ? QStringLiteral("RECUSADA") : QStringLiteral("PENDENTE"));
        const QString receipt = QStringLiteral("CARTAO SIMULADO\r\n%1\r\nVALOR %2\r\nNSU %3\r\n%4\r\n")
                                    .arg(kind, m_pendingAmount, m_pendingNsu,
                                         refused ? QStringLiteral("TRANSACAO NEGADA") : QStringLiteral("APROVADA"));
        // Only the receipt is written here. The approval waits for the till's "IMP" request, which
        // arrives once the receipt has been read.
        writeWhole(inAnswers(ChartFiles::Receipt), receipt.toLatin1());
        return;
    }
    if (kind == QLatin1String("IMP")) {
        // The answer goes to the payment last served, with its NSU. It is an approval unless the
        // mode is RECUSA.
        QFile::remove(inAnswers(ChartFiles::Receipt));
        answer(mode() != QLatin1String("RECUSA"), m_pendingNsu);
        return;
    }
    const QString nsu = valueOf(request, QStringLiteral("NSU"));
    const QHash<QString, QString> states{{"CONFIRMA", "CONFIRMADA"}, {"DESFAZ", "DESFEITA"}, {"ESTORNO", "ESTORNADA"}};
    // An unknown kind, a missing NSU or RECUSA mode gets a cancelled answer with no message.
    if (!states.contains(kind) || nsu.isEmpty() || mode() == QLatin1String("RECUSA")) {
        answer(false, nsu);
        return;
    }
    const QString now = stateOf(nsu);
    const QString wanted = states.value(kind);
    // An NSU the ledger never held, or one that was refused, cannot change state.
    if (now.isEmpty() || now == QLatin1String("RECUSADA")) {
        answer(false, nsu, QStringLiteral("transação NSU %1 desconhecida").arg(nsu));
        return;
    }
    // An undone charge took no money: there is nothing left to confirm.
    if (wanted == QLatin1String("CONFIRMADA") && now != QLatin1String("PENDENTE") && now != wanted) {
        // For example, an NSU whose last state is DESFEITA, when asked to CONFIRMA, gets
        // "transação NSU 000003 já DESFEITA". DESFAZ and ESTORNO are not limited this way.
        answer(false, nsu, QStringLiteral("transação NSU %1 já %2").arg(nsu, now));
        return;
    }
    // Asked again for the state it is in (a till that did not hear the first answer): the
    // same answer, and the ledger keeps one line for it.
    if (now != wanted)
        record(nsu, QString(), wanted);
    // The same approval is given whether the state was just written or was already in place.
    answer(true, nsu);
}

void CardProgram::answer(bool approved, const QString &nsu, const QString &why)
{
    // LIXO mode overrides both approval and refusal: the fixed bytes are always written under the
    // approved name.
    if (mode() == QLatin1String("LIXO")) {
        writeWhole(inAnswers(ChartFiles::Approved), QByteArray("\x00\x13\xff\x7f\x01", 5));
        return;
    }
    // The answer's file name tells approved from cancelled. The content carries the NSU and, only
    // when a reason is given, a MENSAGEM line.
    QString text = QStringLiteral("NSU=") + nsu + QStringLiteral("\r\n");
    if (!why.isEmpty())
        text += QStringLiteral("MENSAGEM=") + why + QStringLiteral("\r\n");
    writeWhole(inAnswers(approved ? ChartFiles::Approved : ChartFiles::Cancelled), text.toUtf8());
}

// The last state the ledger holds for `nsu`; empty for a transaction it never had.
QString CardProgram::stateOf(const QString &nsu)
{
    // The whole ledger is read on each call. Lines have the form "nsu;amount;state", lines without
    // exactly three fields are skipped, and the last matching line gives the state.
    QFile ledger(ledgerFile());
    QString state;
    if (ledger.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : ledger.readAll().split('\n')) {
            const QList<QByteArray> fields = line.trimmed().split(';');
            if (fields.size() == 3 && QString::fromUtf8(fields.at(0)) == nsu)
                state = QString::fromUtf8(fields.at(2));
        }
    }
    return state;
}

void CardProgram::record(const QString &nsu, const QString &amount, const QString &state)
{
    QFile ledger(ledgerFile());
    // Each call appends exactly one line. If the folder or file cannot be opened, nothing is
    // recorded and nothing is reported.
    if (!QDir().mkpath(QFileInfo(ledger.fileName()).absolutePath()) || !ledger.open(QIODevice::Append))
        return;
    ledger.write(QStringLiteral("%1;%2;%3\n").arg(nsu, amount, state).toUtf8());
}

QString CardProgram::nextNsu()
{
    QFile ledger(ledgerFile());
    int count = 0;
    // For example, the lines "000001;1234;PENDENTE" and "000001;;CONFIRMADA" count as 1, so the
    // next NSU is "000002", zero-padded to six digits.
    if (ledger.open(QIODevice::ReadOnly)) {
        // A transaction's first line carries its amount; the lines after it only its state.
        for (const QByteArray &line : ledger.readAll().split('\n'))
            count += line.split(';').value(1).isEmpty() ? 0 : 1;
    }
    return QStringLiteral("%1").arg(count + 1, 6, 10, QLatin1Char('0'));
}
