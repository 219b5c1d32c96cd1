/*
 * Takes AME wallet payments, keeps each taken payment in a pending file until the base holds it,
 * and refunds pending payments. pay and refund both read the branch's provider parameters from
 * PARAVEND through providerOf, ask for a bearer token with tokenOf, then post to the provider
 * through Http::send with a ten-second timeout. pay adds each taken payment to the file through
 * keepPending. held removes those the base now holds, and refund removes one once it is done or
 * refused for good. Every change rewrites the whole file through writePending, and pending reads
 * it back.
 */
#include "walletpayment.h"

#include <host/ground/hostdatabase.h>
#include <host/ground/hostlog.h>

#include <outside/qub_requisicaohttp.h>
#include <runtime/money.h>
#include <runtime/ptbr.h>
#include <runtime/sitepaths.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace WalletPayment {

namespace {

namespace Http = Qub_requisicaohttp;

// Passed as text to every Http::send in this file, in seconds.
const QString TimeoutSeconds = QStringLiteral("10");

struct Provider
{
    QString url;
    QString mode; // "P" production, anything else homologation
    QString login;
    QString password;
};

// False with `failure`, and `baseSilent` when the base did not answer for the parameters.
bool providerOf(const QString &cdFilial, Provider &provider, QString &failure, bool *baseSilent = nullptr)
{
    // One row of the branch's parameters sets the provider: column 0 is the mode, columns 1 and 2
    // the production login and password, columns 3 and 4 the homologation ones, and column 5 the
    // address.
    const HostDatabase::Rows found = HostDatabase::query(
        QStringLiteral("hostParametrosAme"),
        QStringLiteral("SELECT IDAMBIENTEAME, DSLOGINAME, DSSENHAAME, DSLOGINAMEHOM, DSSENHAAMEHOM, DSURLSERVAME "
                       "FROM PARAVEND WHERE CDFILIAL = :P_CDFILIAL"),
        {{QStringLiteral("P_CDFILIAL"), cdFilial}});
    // A failed query gives its error and sets baseSilent; a query with no row gives a plain reason
    // and clears it. An empty address, checked below, fails without touching baseSilent.
    if (!found.ok() || found.rows.isEmpty()) {
        failure = found.ok() ? QStringLiteral("a filial não tem os parâmetros da AME") : found.error;
        if (baseSilent)
            *baseSilent = !found.ok();
        return false;
    }
    const QList<QVariant> &row = found.rows.first();
    auto text = [&row](int column) { return row.value(column).toString().trimmed(); };
    provider.mode = text(0);
    // Only a trimmed "P" picks the production credentials; any other mode, empty included, picks
    // the homologation ones. The mode is sent as it stands in x-api-mode.
    const bool production = provider.mode == QLatin1String("P");
    provider.login = text(production ? 1 : 3);
    provider.password = text(production ? 2 : 4);
    provider.url = text(5);
    // The comma expression sets the failure and yields false in one return.
    return !provider.url.isEmpty() || (failure = QStringLiteral("a filial não tem o endereço da AME"), false);
}

QJsonObject answerOf(const Http::HttpAnswer &answer)
{
    // A failed exchange and a body that is not a JSON object both give an empty object, so every
    // key read from it is empty text.
    return answer.ok() ? QJsonDocument::fromJson(answer.text.toUtf8()).object() : QJsonObject();
}

QString failureOf(const char *what, const Http::HttpAnswer &answer)
{
    // The reason names the step, the HTTP status and at most the first 120 characters of the body.
    return QStringLiteral("%1: AME respondeu %2 %3").arg(QString::fromLatin1(what)).arg(answer.status).arg(answer.text.left(120));
}

QString pendingFile()
{
    return SitePaths::resolve(QStringLiteral("Dados\\AmePendentes.txt"));
}

void writePending(const QList<Taken> &payments)
{
    // Each payment is one line, "paymentId;captureId;amount;cdFilial", with the amount at two
    // decimals, in the order pending reads back. QSaveFile replaces the old file only on commit,
    // so a failed write leaves the previous list whole; such a failure is only logged. An empty
    // list writes an empty file.
    QByteArray text;
    for (const Taken &payment : payments)
        text += QStringList{payment.paymentId, payment.captureId, QString::number(payment.amount, 'f', 2), payment.cdFilial}
                    .join(QLatin1Char(';'))
                    .toUtf8()
            + '\n';
    QSaveFile file(pendingFile());
    if (!QDir().mkpath(QFileInfo(pendingFile()).absolutePath()) || !file.open(QIODevice::WriteOnly)
        || file.write(text) < 0 || !file.commit())
        HostLog::write(QStringLiteral("ERRO AME: %1 não gravado").arg(SitePaths::namedWithinSite(pendingFile())));
}

void keepPending(const Taken &payment)
{
    // Read, append and rewrite: the new payment joins those already pending, with no check for one
    // already listed.
    QList<Taken> payments = pending();
    payments << payment;
    writePending(payments);
}

// The provider's token, asked by the branch's credentials; empty with `failure` when not given.
QString tokenOf(const Provider &provider, QString &failure, bool &unanswered)
{
    // The token is asked for with Basic credentials, "login:password" in base64, and an empty
    // body.
    const Http::HttpAnswer token = Http::send(
        provider.url + QStringLiteral("/auth/oauth/token"), QStringLiteral("URLENCODED"), QStringLiteral("POST"),
        QStringLiteral("Authorization:Basic %1;Content-Type:application/json;x-api-mode:%2;")
            .arg(Http::encodeBase64(provider.login + QLatin1Char(':') + provider.password), provider.mode),
        QString(), TimeoutSeconds);
    const QString bearer = answerOf(token).value(QStringLiteral("access_token")).toString();
    if (bearer.isEmpty()) {
        failure = failureOf("token", token);
        // Set only when no token came. No completed exchange, or a 5xx status, counts as
        // unanswered, so refund keeps the payment pending; a 4xx does not.
        unanswered = token.status == Http::NotCompleted || token.status >= 500;
    }
    return bearer;
}

} // namespace

QList<Taken> pending()
{
    QList<Taken> payments;
    QFile file(pendingFile());
    // A file that does not exist or cannot be opened means nothing is pending.
    if (!file.open(QIODevice::ReadOnly))
        return payments;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QStringList fields = QString::fromUtf8(line).trimmed().split(QLatin1Char(';'));
        // Lines that do not split into exactly four fields, or that have no payment id, are
        // skipped; the empty line after the last newline is one of these. An amount that does not
        // parse reads as 0.
        if (fields.size() == 4 && !fields.at(0).isEmpty())
            payments << Taken{fields.at(3), fields.at(0), fields.at(1), fields.at(2).toDouble()};
    }
    return payments;
}

void held(const QStringList &paymentIds)
{
    QList<Taken> payments = pending();
    const qsizetype before = payments.size();
    payments.removeIf([&paymentIds](const Taken &payment) { return paymentIds.contains(payment.paymentId); });
    // The file is rewritten only when some id matched, so ids that are not pending cost no write.
    if (payments.size() != before)
        writePending(payments);
}

Refund refund(const Taken &payment, QString *told)
{
    Provider provider;
    QString failure;
    bool unanswered = false;
    // Unanswered is the outcome whenever no later step decides it; providerOf sets unanswered when
    // the base query failed, and tokenOf sets it when the provider gave no usable token answer.
    Refund outcome = Refund::Unanswered;
    // A base or a provider that did not answer leaves the refund pending: asked again, it may go.
    const QString bearer =
        providerOf(payment.cdFilial, provider, failure, &unanswered) ? tokenOf(provider, failure, unanswered) : QString();
    if (!bearer.isEmpty()) {
        // The refund names the capture as orderId and the payment as refundId, with the amount in
        // cents, so 12.50 goes as 1250.
        const QString body = QStringLiteral("{\"amount\":%1,\"orderId\":\"%2\",\"refundId\":\"%3\"}")
                                 .arg(Money::cents(payment.amount, Money::CentsRounding::Rounded))
                                 .arg(payment.captureId, payment.paymentId);
        const Http::HttpAnswer refunded = Http::send(
            provider.url + QStringLiteral("/refund"), QStringLiteral("URLENCODED"), QStringLiteral("POST"),
            QStringLiteral("Authorization:Bearer %1;x-api-mode:%2;").arg(bearer, provider.mode), Http::URLEncode(body),
            TimeoutSeconds);
        // A 4xx answer is a refusal for good, except 408 (request timeout) and 429 (too many
        // requests), which leave the refund unanswered like a 5xx or no answer.
        const bool refused = refunded.status >= 400 && refunded.status < 500 && refunded.status != 408
            && refunded.status != 429;
        outcome = refunded.ok() ? Refund::Done : refused ? Refund::Refused : Refund::Unanswered;
        if (!refunded.ok())
            failure = failureOf("estorno", refunded);
    } else if (!unanswered) {
        // No credentials, no token for them: asking again will not give one.
        outcome = Refund::Refused;
    }
    const QString paid = QStringLiteral("pagamento AME %1 de %2").arg(payment.paymentId, QString::number(payment.amount, 'f', 2));
    // Done and Refused take the payment out of the pending file; Unanswered leaves it there for
    // the next try.
    switch (outcome) {
    case Refund::Done:
        HostLog::write(QStringLiteral("%1 estornado").arg(paid));
        held({payment.paymentId});
        break;
    case Refund::Refused:
        HostLog::write(QStringLiteral("ERRO AME: o estorno do %1 foi recusado (%2); resolva-o com a AME").arg(paid, failure));
        held({payment.paymentId});
        break;
    case Refund::Unanswered:
        HostLog::write(QStringLiteral("AME: o estorno do %1 não foi respondido (%2); fica pendente").arg(paid, failure));
        break;
    }
    // The operator's text is set for Refused and Unanswered and is empty for Done.
    if (told) {
        const QString amount = PtBr::FormatCurr(payment.amount);
        *told = outcome == Refund::Refused
            ? QStringLiteral("A AME recusou o estorno do pagamento %1 de %2 (%3). O estorno não foi feito: resolva-o "
                             "com a AME.")
                  .arg(payment.paymentId, amount, failure)
            : outcome == Refund::Unanswered
            ? QStringLiteral("O estorno AME do pagamento %1 de %2 não foi respondido (%3). Ele fica pendente neste caixa "
                             "e será reenviado no próximo início do sistema: não faça o estorno por fora.")
                  .arg(payment.paymentId, amount, failure)
            : QString();
    }
    return outcome;
}

Result pay(const QString &cdFilial, double amount)
{
    Result result;
    Provider provider;
    // pay passes no baseSilent: a payment that is not taken leaves nothing pending, whatever the
    // cause.
    if (!providerOf(cdFilial, provider, result.failure))
        return result;
    bool unanswered = false;
    const QString bearer = tokenOf(provider, result.failure, unanswered);
    if (bearer.isEmpty())
        return result;
    const QString body = QStringLiteral("{\"amount\":%1}").arg(Money::cents(amount, Money::CentsRounding::Rounded));
    const Http::HttpAnswer paid = Http::send(provider.url + QStringLiteral("/payment"), QStringLiteral("URLENCODED"),
                                             QStringLiteral("POST"),
                                             QStringLiteral("Authorization:Bearer %1;x-api-mode:%2;").arg(bearer, provider.mode),
                                             Http::URLEncode(body), TimeoutSeconds);
    const QJsonObject answer = answerOf(paid);
    // The provider's orderId is kept as the capture id; the payment counts as taken only when both
    // ids came back.
    result.paymentId = answer.value(QStringLiteral("paymentId")).toString();
    result.captureId = answer.value(QStringLiteral("orderId")).toString();
    result.ok = !result.paymentId.isEmpty() && !result.captureId.isEmpty();
    if (!result.ok)
        result.failure = failureOf("pagamento", paid);
    else
        keepPending({cdFilial, result.paymentId, result.captureId, amount});
    HostLog::write(result.ok ? QStringLiteral("pagamento AME %1 (captura %2) de %3")
                                   .arg(result.paymentId, result.captureId, QString::number(amount, 'f', 2))
                             : QStringLiteral("pagamento AME não feito: ") + result.failure);
    return result;
}

} // namespace WalletPayment
