#include "partnerservices.h"

#include <host/ground/hostdatabase.h>
#include <host/ground/hostlog.h>

#include <outside/qub_requisicaohttp.h>
#include <runtime/money.h>

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <optional>

namespace PartnerServices {

namespace {

namespace Http = Qub_requisicaohttp;

const QString FourAll = QStringLiteral("4ALL");
const QString Uds = QStringLiteral("UDS");
const QString TimeoutSeconds = QStringLiteral("15");

// The partner's answer when it is the protocol's JSON object with its "error" flag; false for
// anything else (no connection, an HTTP error, garbage).
bool post(const QString &url, const QString &operation, const QJsonObject &body, QJsonObject &answer)
{
    const Http::HttpAnswer reply = Http::send(url + operation, QStringLiteral("JSON"), QStringLiteral("POST"), QString(),
                                              QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact)),
                                              TimeoutSeconds);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(reply.text.toUtf8(), &error);
    answer = document.object();
    const bool usable = reply.ok() && error.error == QJsonParseError::NoError && document.isObject()
        && answer.value(QStringLiteral("error")).isBool();
    if (!usable)
        HostLog::write(QStringLiteral("parceiro %1%2 sem resposta válida: %3 %4")
                           .arg(url, operation)
                           .arg(reply.status)
                           .arg(reply.text.left(120)));
    return usable;
}

DataPacket promotionsOf(const QJsonArray &list)
{
    DataPacket packet;
    packet.fields = {{QStringLiteral("CDPROMOCAO"), FieldType::String, 50},
                     {QStringLiteral("DSPROMOCAO"), FieldType::String, 50},
                     {QStringLiteral("DTVALPROMO"), FieldType::DateTime},
                     {QStringLiteral("DSTIPPROMO"), FieldType::String, 50},
                     {QStringLiteral("VRPROMOCAO"), FieldType::Double}};
    for (const QJsonValue &value : list) {
        const QJsonObject p = value.toObject();
        packet.rows.append({Variant(p.value(QStringLiteral("code")).toString()),
                            Variant(p.value(QStringLiteral("description")).toString()),
                            Variant(QDateTime::fromString(p.value(QStringLiteral("valid")).toString(), Qt::ISODate)),
                            Variant(p.value(QStringLiteral("type")).toString()),
                            Variant(p.value(QStringLiteral("value")).toDouble())});
    }
    return packet;
}

QJsonObject saleKey(const QString &branch, const QString &desk, const QString &sale)
{
    return {{QStringLiteral("branch"), branch}, {QStringLiteral("desk"), desk}, {QStringLiteral("sale"), sale}};
}

double numberAt(const DataPacket &rows, int row, const char *field)
{
    return rows.value(row, QString::fromLatin1(field)).toDouble();
}

QString textAt(const DataPacket &rows, int row, const char *field)
{
    return rows.value(row, QString::fromLatin1(field)).toString();
}

// ---- uses waiting for their posting --------------------------------------------------------
// A saved sale's use waits among its sale's end steps (ETAPAVENDA, not done: the partner refused
// it or did not answer, or the till stopped before it) until the partner takes it. Meanwhile the
// partner still counts it in the customer's balance, so this till does not offer that money
// again; and a cancellation has nothing to undo at the partner, unless the answer of the use's
// last sending was lost.

// What this till's standing sales used of the customer's cashback at `partner` that the partner
// has not taken yet; nothing when `cdCaixa` names no till; empty when the base could not tell.
std::optional<double> waitingUses(const QString &partner, const QString &cdFilial, const QString &cdCaixa,
                                  const QString &cpf)
{
    if (cdCaixa.isEmpty())
        return 0.0;
    const HostDatabase::Rows rows = HostDatabase::query(
        QStringLiteral("hostCashbackAguardando"),
        QStringLiteral("SELECT COALESCE(SUM(E.VRETAPA), 0) FROM ETAPAVENDA E JOIN VENDA V ON V.CDFILIAL = E.CDFILIAL "
                       "AND V.CDCAIXA = E.CDCAIXA AND V.NRSEQVENDA = E.NRSEQVENDA WHERE E.CDFILIAL = :P_CDFILIAL "
                       "AND E.CDCAIXA = :P_CDCAIXA AND E.DSETAPA = :P_DSETAPA AND E.NRCPF = :P_NRCPF "
                       "AND E.IDFEITA = 'N' AND V.IDSITUVENDA = 'O'"),
        {{QStringLiteral("P_CDFILIAL"), cdFilial}, {QStringLiteral("P_CDCAIXA"), cdCaixa},
         {QStringLiteral("P_DSETAPA"), partner}, {QStringLiteral("P_NRCPF"), cpf}});
    if (!rows.ok()) {
        HostLog::write(QStringLiteral("cashback %1 do CPF %2: usos aguardando lançamento não lidos: %3")
                           .arg(partner, cpf, rows.error));
        return std::nullopt;
    }
    return rows.rows.value(0).value(0).toDouble();
}

// The customer's balance as this till may offer it: the partner's less the uses still waiting.
// A balance whose waiting uses could not be read is not offered (no answer).
template <class Answer>
void lessWaitingUses(Answer &result, const QString &partner, const QString &cdFilial, const QString &cdCaixa,
                     const QString &cpf)
{
    if (!result.answered || result.balance <= 0)
        return;
    const std::optional<double> waiting = waitingUses(partner, cdFilial, cdCaixa, cpf);
    if (!waiting) {
        result = Answer{};
        return;
    }
    if (*waiting <= 0)
        return;
    HostLog::write(QStringLiteral("cashback %1 do CPF %2: %3 aguardando lançamento neste caixa")
                       .arg(partner, cpf, QString::number(*waiting, 'f', 2)));
    result.balance = std::max(0.0, Money::RoundDec(result.balance - *waiting, 2));
}

// The sale's use still waiting (or closed already) instead of done is closed ("C"), as a
// cancelled sale's unsent steps are, never to be posted. True when the partner never took it
// (never sent, or refused at its last sending): nothing to tell it. False when the partner took
// it, its last sending got no answer (it may have been taken: the partner, keyed by the sale,
// cancels it safely either way), the sale has no such step, or the base could not tell: the
// partner is then told of the cancellation.
bool closedUntakenUse(const QString &partner, const QString &cdFilial, const QString &cdCaixa,
                      const QString &nrSeqVenda)
{
    const Qub_movrela::Params params{{QStringLiteral("P_CDFILIAL"), cdFilial},
                                     {QStringLiteral("P_CDCAIXA"), cdCaixa},
                                     {QStringLiteral("P_NRSEQVENDA"), nrSeqVenda},
                                     {QStringLiteral("P_DSETAPA"), partner}};
    const HostDatabase::Rows step = HostDatabase::query(
        QStringLiteral("hostEtapaCashbackCancelada"),
        QStringLiteral("SELECT IDFEITA, IDRECUSADA FROM ETAPAVENDA WHERE CDFILIAL = :P_CDFILIAL "
                       "AND CDCAIXA = :P_CDCAIXA AND NRSEQVENDA = :P_NRSEQVENDA AND DSETAPA = :P_DSETAPA"),
        params);
    if (!step.ok() || step.rows.isEmpty())
        return false;
    const QString done = step.rows.first().value(0).toString().trimmed();
    if (done != QLatin1String("N") && done != QLatin1String("C"))
        return false;
    const bool mayBeTaken = step.rows.first().value(1).toString().trimmed() == QLatin1String("N");
    if (done == QLatin1String("N")) {
        const HostDatabase::Rows closed = HostDatabase::query(
            QStringLiteral("hostEtapaCashbackFechada"),
            QStringLiteral("UPDATE ETAPAVENDA SET IDFEITA = 'C' WHERE CDFILIAL = :P_CDFILIAL AND CDCAIXA = :P_CDCAIXA "
                           "AND NRSEQVENDA = :P_NRSEQVENDA AND DSETAPA = :P_DSETAPA AND IDFEITA = 'N'"),
            params);
        if (!closed.ok()) {
            HostLog::write(QStringLiteral("cancelamento da venda %1: etapa %2 não fechada: %3")
                               .arg(nrSeqVenda, partner, closed.error));
            return false;
        }
    }
    if (mayBeTaken) {
        HostLog::write(QStringLiteral("cancelamento da venda %1: uso de cashback %2 enviado sem resposta; etapa "
                                      "fechada e o parceiro avisado do cancelamento")
                           .arg(nrSeqVenda, partner));
        return false;
    }
    HostLog::write(QStringLiteral("cancelamento da venda %1: uso de cashback %2 nunca lançado no parceiro, nada a "
                                  "estornar; etapa fechada")
                       .arg(nrSeqVenda, partner));
    return true;
}

// What the sale's use at `partner` spent of the customer's cashback, as its step keeps it; 0 when
// the sale has no such step or the base could not tell.
double useValue(const QString &partner, const QString &cdFilial, const QString &cdCaixa, const QString &nrSeqVenda)
{
    const HostDatabase::Rows step = HostDatabase::query(
        QStringLiteral("hostEtapaCashbackValor"),
        QStringLiteral("SELECT VRETAPA FROM ETAPAVENDA WHERE CDFILIAL = :P_CDFILIAL AND CDCAIXA = :P_CDCAIXA "
                       "AND NRSEQVENDA = :P_NRSEQVENDA AND DSETAPA = :P_DSETAPA"),
        {{QStringLiteral("P_CDFILIAL"), cdFilial}, {QStringLiteral("P_CDCAIXA"), cdCaixa},
         {QStringLiteral("P_NRSEQVENDA"), nrSeqVenda}, {QStringLiteral("P_DSETAPA"), partner}});
    return step.ok() ? step.rows.value(0).value(0).toDouble() : 0.0;
}

} // namespace

QString &lastAddress(const QString &partner)
{
    static QHash<QString, QString> addresses;
    return addresses[partner];
}

Fid4AllAnswer IntegracaoFid4All(const Fid4AllRequest &request)
{
    Fid4AllAnswer result;
    QJsonObject answer;
    if (request.operation == QLatin1String("VENDA_CANC")) {
        result.balance = useValue(FourAll, request.cdFilial, request.cdCaixa, request.nrSeqVenda);
        if (closedUntakenUse(FourAll, request.cdFilial, request.cdCaixa, request.nrSeqVenda)) {
            result.answered = true;
            result.refused = true; // element 0: done, nothing to send
            return result;
        }
        result.answered = post(request.url, QStringLiteral("/venda_canc"),
                               saleKey(request.cdFilial, request.cdCaixa, request.nrSeqVenda), answer);
        result.refused = result.answered && !answer.value(QStringLiteral("error")).toBool(); // element 0: sent
        return result;
    }
    QJsonObject body{{QStringLiteral("cpf"), request.cpf}};
    const bool code = request.operation == QLatin1String("VALIDA_PROMOCODE");
    if (code) {
        body.insert(QStringLiteral("code"), request.promoCode);
        body.insert(QStringLiteral("cnpj"), request.nrInsJurFili);
        body.insert(QStringLiteral("total"), request.totalText);
        body.insert(QStringLiteral("lines"), int(request.items.rows.size()));
    }
    lastAddress(FourAll) = request.url;
    result.answered = post(request.url, code ? QStringLiteral("/promocode") : QStringLiteral("/consulta"), body, answer);
    if (!result.answered)
        return result;
    result.refused = answer.value(QStringLiteral("error")).toBool();
    result.message = answer.value(QStringLiteral("message")).toString();
    result.name = answer.value(QStringLiteral("name")).toString();
    result.balance = answer.value(QStringLiteral("balance")).toDouble();
    if (!code) {
        result.promotions = promotionsOf(answer.value(QStringLiteral("promotions")).toArray());
        lessWaitingUses(result, FourAll, request.cdFilial, request.cdCaixa, request.cpf);
    }
    return result;
}

UdsAnswer IntegracaoFidUds(const UdsRequest &request)
{
    UdsAnswer result;
    QJsonObject answer;
    if (request.operation == QLatin1String("VENDA_CANC")) {
        if (closedUntakenUse(Uds, request.cdFilial, request.cdCaixa, request.nrSeqVenda)) {
            result.answered = true;
            return result;
        }
        result.answered = post(request.url, QStringLiteral("/venda_canc"),
                               saleKey(request.cdFilial, request.cdCaixa, request.nrSeqVenda), answer);
        result.error = !result.answered || answer.value(QStringLiteral("error")).toBool();
        return result;
    }
    lastAddress(Uds) = request.url;
    const QJsonObject body{{QStringLiteral("cpf"), request.cpf}, {QStringLiteral("branch"), request.cdFilial},
                           {QStringLiteral("total"), request.total}, {QStringLiteral("origin"), request.origin},
                           {QStringLiteral("client"), request.cdCliente}, {QStringLiteral("type"), request.cdTipoCons}};
    result.answered = post(request.url, QStringLiteral("/consulta"), body, answer);
    if (!result.answered)
        return result;
    result.error = answer.value(QStringLiteral("error")).toBool();
    result.message = answer.value(QStringLiteral("message")).toString();
    result.name = answer.value(QStringLiteral("name")).toString();
    result.balance = answer.value(QStringLiteral("balance")).toDouble();
    result.blocked = answer.value(QStringLiteral("blocked")).toBool();
    lessWaitingUses(result, Uds, request.cdFilial, request.cdCaixa, request.cpf);
    return result;
}

QList<CashbackUse> cashbackUses(const DataPacket &saleRows)
{
    QList<CashbackUse> uses;
    if (saleRows.rows.isEmpty())
        return uses;
    const CashbackUse candidates[] = {
        {FourAll, lastAddress(FourAll), textAt(saleRows, 0, "NRCPFFID4ALL"),
         numberAt(saleRows, 0, "VRDESCCASH4ALL") + numberAt(saleRows, 0, "VRDESCPROMO4ALL")},
        {Uds, lastAddress(Uds), textAt(saleRows, 0, "NRCPFFIDUDS"), numberAt(saleRows, 0, "VRDESCCASHUDS")}};
    for (const CashbackUse &use : candidates) {
        if (!use.cpf.isEmpty() && use.value > 0 && !use.address.isEmpty())
            uses << use;
    }
    return uses;
}

Posting postCashbackUse(const CashbackUse &use, const QString &cdFilial, const QString &cdCaixa,
                        const QString &nrSeqVenda)
{
    QJsonObject body = saleKey(cdFilial, cdCaixa, nrSeqVenda);
    body.insert(QStringLiteral("cpf"), use.cpf);
    body.insert(QStringLiteral("value"), use.value);
    QJsonObject answer;
    if (!post(use.address, QStringLiteral("/venda"), body, answer)) {
        HostLog::write(QStringLiteral("uso de cashback %1 da venda %2 sem resposta do parceiro").arg(use.partner, nrSeqVenda));
        return Posting::NoAnswer;
    }
    if (!answer.value(QStringLiteral("error")).toBool())
        return Posting::Taken;
    HostLog::write(QStringLiteral("uso de cashback %1 da venda %2 recusado pelo parceiro").arg(use.partner, nrSeqVenda));
    return Posting::Refused;
}

} // namespace PartnerServices
