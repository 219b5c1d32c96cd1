#include "walletpayment.h"

#include <host/ground/hostdatabase.h>
#include <host/ground/hostlog.h>

#include <outside/qub_requisicaohttp.h>
#include <runtime/money.h>

#include <QJsonDocument>
#include <QJsonObject>

namespace WalletPayment {

namespace {

namespace Http = Qub_requisicaohttp;

const QString TimeoutSeconds = QStringLiteral("10");

struct Provider
{
    QString url;
    QString mode; // "P" production, anything else homologation
    QString login;
    QString password;
};

bool providerOf(const QString &cdFilial, Provider &provider, QString &failure)
{
    const HostDatabase::Rows found = HostDatabase::query(
        QStringLiteral("hostParametrosAme"),
        QStringLiteral("SELECT IDAMBIENTEAME, DSLOGINAME, DSSENHAAME, DSLOGINAMEHOM, DSSENHAAMEHOM, DSURLSERVAME "
                       "FROM PARAVEND WHERE CDFILIAL = :P_CDFILIAL"),
        {{QStringLiteral("P_CDFILIAL"), cdFilial}});
    if (!found.ok() || found.rows.isEmpty()) {
        failure = found.ok() ? QStringLiteral("a filial não tem os parâmetros da AME") : found.error;
        return false;
    }
    const QList<QVariant> &row = found.rows.first();
    auto text = [&row](int column) { return row.value(column).toString().trimmed(); };
    provider.mode = text(0);
    const bool production = provider.mode == QLatin1String("P");
    provider.login = text(production ? 1 : 3);
    provider.password = text(production ? 2 : 4);
    provider.url = text(5);
    return !provider.url.isEmpty() || (failure = QStringLiteral("a filial não tem o endereço da AME"), false);
}

QJsonObject answerOf(const Http::HttpAnswer &answer)
{
    return answer.ok() ? QJsonDocument::fromJson(answer.text.toUtf8()).object() : QJsonObject();
}

QString failureOf(const char *what, const Http::HttpAnswer &answer)
{
    return QStringLiteral("%1: AME respondeu %2 %3").arg(QString::fromLatin1(what)).arg(answer.status).arg(answer.text.left(120));
}

} // namespace

Result pay(const QString &cdFilial, double amount)
{
    Result result;
    Provider provider;
    if (!providerOf(cdFilial, provider, result.failure))
        return result;
    const Http::HttpAnswer token = Http::send(
        provider.url + QStringLiteral("/auth/oauth/token"), QStringLiteral("URLENCODED"), QStringLiteral("POST"),
        QStringLiteral("Authorization:Basic %1;Content-Type:application/json;x-api-mode:%2;")
            .arg(Http::encodeBase64(provider.login + QLatin1Char(':') + provider.password), provider.mode),
        QString(), TimeoutSeconds);
    const QString bearer = answerOf(token).value(QStringLiteral("access_token")).toString();
    if (bearer.isEmpty()) {
        result.failure = failureOf("token", token);
        return result;
    }
    const QString body = QStringLiteral("{\"amount\":%1}").arg(Money::cents(amount, Money::CentsRounding::Rounded));
    const Http::HttpAnswer paid = Http::send(provider.url + QStringLiteral("/payment"), QStringLiteral("URLENCODED"),
                                             QStringLiteral("POST"),
                                             QStringLiteral("Authorization:Bearer %1;x-api-mode:%2;").arg(bearer, provider.mode),
                                             Http::URLEncode(body), TimeoutSeconds);
    const QJsonObject answer = answerOf(paid);
    result.paymentId = answer.value(QStringLiteral("paymentId")).toString();
    result.captureId = answer.value(QStringLiteral("orderId")).toString();
    result.ok = !result.paymentId.isEmpty() && !result.captureId.isEmpty();
    if (!result.ok)
        result.failure = failureOf("pagamento", paid);
    HostLog::write(result.ok ? QStringLiteral("pagamento AME %1 (captura %2) de %3")
                                   .arg(result.paymentId, result.captureId, QString::number(amount, 'f', 2))
                             : QStringLiteral("pagamento AME não feito: ") + result.failure);
    return result;
}

} // namespace WalletPayment
