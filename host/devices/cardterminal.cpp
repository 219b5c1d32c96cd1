/*
 * Carries out the till's side of the card exchange. Each public call builds a request, and
 * exchange clears both folders and writes it atomically. It then waits up to TakeUpMs for the card
 * program to remove the request, and polls every PollMs for an approved or cancelled answer within
 * the site's limit. Any receipt that shows up meanwhile is kept and its print confirmed. On
 * approval, pay stores the NSU and receipt in process-wide pending state and adds the NSU to the
 * unsettled file. finish and reverse take the NSU off that file when they succeed.
 * FinalizaTransTef and CriaDedicado clear the pending NSU when it is the one they settled.
 */
#include "cardterminal.h"

#include <host/ground/hostlog.h>
#include "nonfiscal.h"

#include <outside/chartfiles.h>
#include <runtime/clock.h>
#include <runtime/money.h>
#include <runtime/ptbr.h>
#include <runtime/sitepaths.h>

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QSaveFile>

namespace CardTerminal {

namespace {

constexpr int PollMs = 50;
constexpr int TakeUpMs = 5000;

struct Pending
{
    QString nsu;
    QString receipt;
};

// There is one static state per process, shared by pay, FinalizaTransTef, ImprimeCupomTef and
// CriaDedicado. Clearing the NSU leaves the receipt in place, so it can still be printed.
Pending &pending()
{
    static Pending state;
    return state;
}

QString inRequests(const char *name)
{
    return QDir(ChartFiles::requestFolder()).filePath(QString::fromLatin1(name));
}

QString inAnswers(const char *name)
{
    return QDir(ChartFiles::answerFolder()).filePath(QString::fromLatin1(name));
}

int answerLimitMs()
{
    QFile file(SitePaths::resolve(QStringLiteral("Dados\\TefChart.txt")));
    if (file.open(QIODevice::ReadOnly)) {
        for (const QByteArray &raw : file.readAll().split('\n')) {
            const QString line = QString::fromUtf8(raw).trimmed();
            // mid(12) skips the 12 characters of "TEMPOLIMITE=". For example, "TEMPOLIMITE=90"
            // gives 90000 ms. A zero, negative or non-numeric value is passed over for later
            // lines, and the default is 60000.
            if (line.startsWith(QLatin1String("TEMPOLIMITE="), Qt::CaseInsensitive) && line.mid(12).toInt() > 0)
                return line.mid(12).toInt() * 1000;
        }
    }
    return 60000;
}

QString unsettledFile()
{
    return SitePaths::resolve(QStringLiteral("Dados\\TefPendentes.txt"));
}

void writeUnsettled(const QStringList &nsus)
{
    QSaveFile file(unsettledFile());
    // The list is rewritten whole. An empty list writes a lone newline, which unsettledCharges
    // reads back as no charges.
    if (!file.open(QIODevice::WriteOnly) || file.write((nsus.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8()) < 0
        || !file.commit())
        HostLog::write(QStringLiteral("ERRO cartão: %1 não gravado").arg(unsettledFile()));
}

void chargeTaken(const QString &nsu)
{
    // An NSU already listed is not added again, so a repeated approval leaves one line.
    QStringList nsus = unsettledCharges();
    if (!nsus.contains(nsu))
        writeUnsettled(nsus << nsu);
}

void chargeSettled(const QString &nsu)
{
    QStringList nsus = unsettledCharges();
    // The file is rewritten only when the NSU was actually listed.
    if (nsus.removeAll(nsu) > 0)
        writeUnsettled(nsus);
}

void clean()
{
    // Each folder is created if missing and all its files removed, so no stale request, receipt or
    // answer from an earlier exchange can be mistaken for this one.
    for (const QString &folder : {ChartFiles::requestFolder(), ChartFiles::answerFolder()}) {
        QDir dir(folder);
        dir.mkpath(QStringLiteral("."));
        for (const QString &file : dir.entryList(QDir::Files))
            dir.remove(file);
    }
}

bool send(const QStringList &lines)
{
    QSaveFile file(inRequests(ChartFiles::RequestTemp));
    const QByteArray text = (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toLatin1();
    // The request is written in Latin-1 with CRLF lines under a temporary name. It is renamed only
    // when complete, so the program never reads half a request.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        return false;
    // Any old request is removed first because QFile::rename does not overwrite an existing file.
    QFile::remove(inRequests(ChartFiles::Request));
    return QFile::rename(inRequests(ChartFiles::RequestTemp), inRequests(ChartFiles::Request));
}

bool readable(const QByteArray &content)
{
    for (const char c : content) {
        const auto byte = static_cast<unsigned char>(c);
        // Any control byte other than tab, CR and LF makes the answer unreadable, and so does
        // 0x7F. Bytes from 0x80 up pass.
        if ((byte < 0x20 && byte != '\t' && byte != '\r' && byte != '\n') || byte == 0x7F)
            return false;
    }
    return true;
}

// The value of `key` in an answer's "KEY=value" lines.
QString valueOf(const QByteArray &answer, const char *key)
{
    const QString prefix = QString::fromLatin1(key) + QLatin1Char('=');
    for (const QString &line : QString::fromUtf8(answer).split(QLatin1Char('\n'))) {
        // Unlike the card program's reader, this match is case-sensitive, and the first line that
        // matches wins.
        if (line.trimmed().startsWith(prefix))
            return line.trimmed().mid(prefix.size());
    }
    return QString();
}

// One request and its answer; a receipt that comes is kept and its print confirmed.
Result exchange(const QStringList &lines)
{
    Result result;
    clean();
    if (!send(lines)) {
        result.failure = QStringLiteral("pedido ao programa de cartões não gravado");
        return result;
    }
    int waited = 0;
    // The request file vanishing is the only sign that the program took it up.
    while (QFile::exists(inRequests(ChartFiles::Request)) && waited < TakeUpMs) {
        Clock::wait(PollMs);
        waited += PollMs;
    }
    // A request nobody took up is cleared so the program cannot act on it later. Nothing was done,
    // so the result is unanswered but not unclear.
    if (QFile::exists(inRequests(ChartFiles::Request))) {
        clean();
        result.failure = QStringLiteral("o programa de cartões não está em execução");
        result.unanswered = true;
        return result;
    }
    const int limit = answerLimitMs();
    waited = 0;
    while (!QFile::exists(inAnswers(ChartFiles::Approved)) && !QFile::exists(inAnswers(ChartFiles::Cancelled))) {
        // A request that was taken up but got no answer may have been acted on, so this result is
        // both unanswered and unclear.
        if (waited >= limit) {
            clean();
            result.failure = QStringLiteral("o programa de cartões não respondeu");
            result.unanswered = true;
            result.unclear = true;
            return result;
        }
        QFile receipt(inAnswers(ChartFiles::Receipt));
        // The receipt is taken once and removed, then an "IMP" request is sent. The card program
        // in this document writes its payment answer only after that request.
        if (receipt.exists() && receipt.open(QIODevice::ReadOnly)) {
            result.receipt = QString::fromLatin1(receipt.readAll());
            receipt.close();
            QFile::remove(receipt.fileName());
            send({QStringLiteral("[PARAMETROS]"), QStringLiteral("TIPOTRANSACAO=IMP")});
        }
        Clock::wait(PollMs);
        waited += PollMs;
    }
    QFile approved(inAnswers(ChartFiles::Approved));
    // If both answers exist, the approval is read first. Its content must pass readable before it
    // counts.
    if (approved.open(QIODevice::ReadOnly)) {
        const QByteArray content = approved.readAll();
        if (!readable(content)) {
            result.failure = QStringLiteral("resposta ilegível do programa de cartões");
            result.unclear = true;
        } else {
            result.ok = true;
            result.nsu = valueOf(content, "NSU");
        }
    } else {
        result.failure = QStringLiteral("transação negada pelo programa de cartões");
        QFile cancelled(inAnswers(ChartFiles::Cancelled));
        // The program's reason is appended when there is one, for example "transação negada pelo
        // programa de cartões: transação NSU 000007 desconhecida".
        const QString why = cancelled.open(QIODevice::ReadOnly) ? valueOf(cancelled.readAll(), "MENSAGEM") : QString();
        if (!why.isEmpty())
            result.failure += QStringLiteral(": ") + why;
    }
    // Clearing the folders after a finished exchange leaves nothing for the next exchange to
    // misread.
    clean();
    return result;
}

QStringList request(const QString &kind)
{
    // The key is built from the current time to the second.
    return {QStringLiteral("[PARAMETROS]"), QStringLiteral("TIPOTRANSACAO=") + kind,
            QStringLiteral("CHAVETRANSACAO=Lumbera_") + Clock::now().toString(QStringLiteral("yyyyMMddHHmmss"))};
}

void log(const QString &what, const Result &result)
{
    HostLog::write(result.ok ? QStringLiteral("cartão: %1 aprovado, NSU %2").arg(what, result.nsu)
                             : QStringLiteral("cartão: %1 não feito: %2").arg(what, result.failure));
}

} // namespace

Result pay(double amount)
{
    QStringList lines = request(QStringLiteral("PAGAMENTO"));
    // In cents, as the card program reads an amount: 12,34 is "1234".
    lines.insert(2, QStringLiteral("VALORTRANSACAO=")
                        + PtBr::FormatFloat(QStringLiteral("0.00"), Money::Trunc2(amount)).remove(QLatin1Char(',')));
    Result result = exchange(lines);
    // A payment the program took and did not answer clearly may have charged the card.
    if (result.unclear)
        result.failure += QStringLiteral("; confira nele se houve cobrança");
    log(QStringLiteral("pagamento de ") + PtBr::FormatCurr(amount), result);
    // The NSU goes into the unsettled file before pay returns, so a till stopped after this point
    // finds the charge at its next start.
    if (result.ok) {
        pending() = {result.nsu, result.receipt};
        chargeTaken(result.nsu);
    }
    return result;
}

Result finish(bool confirm, const QString &nsu)
{
    QStringList lines = request(confirm ? QStringLiteral("CONFIRMA") : QStringLiteral("DESFAZ"));
    lines << QStringLiteral("NSU=") + nsu;
    const Result result = exchange(lines);
    log((confirm ? QStringLiteral("confirmação do NSU ") : QStringLiteral("desfazimento do NSU ")) + nsu, result);
    // A failed confirmation or undo leaves the NSU listed as unsettled.
    if (result.ok)
        chargeSettled(nsu);
    return result;
}

Result reverse(const QString &nsu)
{
    QStringList lines = request(QStringLiteral("ESTORNO"));
    lines << QStringLiteral("NSU=") + nsu;
    const Result result = exchange(lines);
    log(QStringLiteral("estorno do NSU ") + nsu, result);
    if (result.ok)
        chargeSettled(nsu);
    return result;
}

QStringList unsettledCharges()
{
    QFile file(unsettledFile());
    QStringList nsus;
    if (file.open(QIODevice::ReadOnly)) {
        // Blank lines are skipped. Order follows the file, which chargeTaken appends to.
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (!line.trimmed().isEmpty())
                nsus << QString::fromUtf8(line.trimmed());
        }
    }
    return nsus;
}

QString pendingNsu()
{
    return pending().nsu;
}

QString lastReceipt()
{
    return pending().receipt;
}

HostResult FinalizaTransTef(const TefFinishRequest &request)
{
    // An empty NSU in the request falls back to the payment still pending.
    const QString nsu = request.nsu.isEmpty() ? pending().nsu : request.nsu;
    // No card payment waiting: nothing to confirm or undo.
    if (nsu.isEmpty())
        return HostResult::done();
    const Result result = finish(request.confirm, nsu);
    if (!result.ok)
        return {false, result.failure};
    // The pending NSU is cleared only when it is the one just settled. Settling another NSU leaves
    // the pending payment in place.
    if (nsu == pending().nsu)
        pending().nsu.clear();
    return HostResult::done();
}

HostResult ImprimeCupomTef(const TefReceiptRequest &request, ClientDataSet &)
{
    // With no receipt kept, nothing is printed and the call still succeeds.
    if (pending().receipt.isEmpty())
        return HostResult::done();
    return NonFiscal::printText(request.port, QStringLiteral("VendaCons cartão"), pending().receipt);
}

DedicatedTefAnswer CriaDedicado(const DedicatedTefRequest &request)
{
    DedicatedTefAnswer answer;
    const QString nsu = request.controlNumber.isEmpty() ? pending().nsu : request.controlNumber;
    if (nsu.isEmpty()) {
        answer.failure = QStringLiteral("nenhuma transação de cartão para estornar");
        return answer;
    }
    const Result result = reverse(nsu);
    answer.ok = result.ok;
    answer.failure = result.failure;
    answer.controlNumber = nsu;
    // As in FinalizaTransTef, the pending payment is cleared only when its own NSU was reversed.
    if (result.ok && nsu == pending().nsu)
        pending().nsu.clear();
    return answer;
}

} // namespace CardTerminal
