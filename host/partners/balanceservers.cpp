/*
 * Carries the till's balance and consumption queries and its balance updates to remote servers as
 * JSON posts, and answers those same posts locally from the site's own base. On the calling side,
 * each public function builds a flat body whose "operation" member names the question, sends it
 * through `post`, and reads the returned "value" and optional "value1" members back into Variants.
 * On the serving side, `serve` installs two handlers that dispatch on the operation, and on the
 * path for the central server, then wrap the result with `answerWith`. `encoded` and `decoded` are
 * the shared format that both sides rely on.
 */
#include "balanceservers.h"

#include "fakepartners.h"
#include <host/ground/hostdatabase.h>
#include <host/ground/hostlog.h>

#include <outside/qub_requisicaohttp.h>
#include <runtime/cdsfile.h>
#include <runtime/clientdataset.h>
#include <runtime/clock.h>
#include <runtime/ptbr.h>
#include <runtime/sitepaths.h>
#include <server/srv_consumers.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

namespace BalanceServers {

namespace {

namespace Http = Qub_requisicaohttp;

// Passed to the HTTP call as text; every post in this file waits this long.
const QString TimeoutSeconds = QStringLiteral("15");

// A figure, a text or a data packet (in its file form) as the answer's "value".
QJsonValue encoded(const Variant &value)
{
    // A packet is written in its file form and wrapped as {"packet": text}, so a JSON object
    // always means a packet to `decoded`.
    if (value.isPacket()) {
        QByteArray xml;
        CdsFile::write(value.packet(), &xml);
        return QJsonObject{{QStringLiteral("packet"), QString::fromUtf8(xml)}};
    }
    if (value.kind() == Variant::Kind::Boolean)
        return value.toBool();
    if (value.isNumber())
        return value.toDouble();
    return value.toString();
}

// Reverses `encoded`: any object is read as a packet, and anything that is not a bool or number
// becomes text. A missing member (undefined) therefore comes back as an empty string.
Variant decoded(const QJsonValue &value)
{
    if (value.isObject()) {
        DataPacket packet;
        CdsFile::read(value.toObject().value(QStringLiteral("packet")).toString().toUtf8(), &packet);
        return Variant(packet);
    }
    if (value.isBool())
        return Variant(value.toBool());
    if (value.isDouble())
        return Variant(value.toDouble());
    return Variant(value.toString());
}

// The server's answer object, or nothing when it was not reached or gave no answer.
std::optional<QJsonObject> post(const QString &url, const QJsonObject &body)
{
    // An empty address gives no network call at all, only a log line naming the operation. Callers
    // see this the same way as an unreachable server.
    if (url.trimmed().isEmpty()) {
        HostLog::write(QStringLiteral("servidor de saldos sem endereço: %1").arg(body.value(QStringLiteral("operation")).toString()));
        return std::nullopt;
    }
    // The body is sent as compact JSON. The two empty pieces are passed as empty QStrings, and the
    // timeout is the fixed value above.
    const Http::HttpAnswer reply = Http::send(url, QStringLiteral("JSON"), QStringLiteral("POST"), QString(),
                                              QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact)),
                                              TimeoutSeconds);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(reply.text.toUtf8(), &error);
    // Four conditions must hold before the answer counts: the transport reports success, the text
    // parses, the document is an object, and it has a "value" member. An error reply from
    // `answerWith` carries only "error", so it always falls through to the log.
    if (reply.ok() && error.error == QJsonParseError::NoError && document.isObject()
        && document.object().contains(QStringLiteral("value")))
        return document.object();
    HostLog::write(QStringLiteral("servidor de saldos %1 (%2) sem resposta válida: %3 %4")
                       .arg(url, body.value(QStringLiteral("operation")).toString())
                       .arg(reply.status)
                       .arg(reply.text.left(120)));
    return std::nullopt;
}

// A statement left at its defaults (answered false) stands for "no answer". Callers must check
// `answered` before reading the values.
StatementAnswer statementOf(const std::optional<QJsonObject> &answer)
{
    StatementAnswer statement;
    if (!answer)
        return statement;
    statement.answered = true;
    statement.value = decoded(answer->value(QStringLiteral("value")));
    // "value1" is sent only when the server had a second result. Without it this decodes to an
    // empty string, not a failure.
    statement.value1 = decoded(answer->value(QStringLiteral("value1")));
    return statement;
}

HostResult updateOf(const QString &what, const std::optional<QJsonObject> &answer)
{
    // The update succeeds only when the server answered. The content of the answer is not
    // examined.
    return answer ? HostResult::done() : HostResult{false, QStringLiteral("servidor central sem resposta: ") + what};
}

QString central(const char *path)
{
    // With no configured address the result is empty, which `post` treats as "no address". For
    // example, the path "/saldo" on a blank address gives an empty URL.
    const QString address = centralAddress();
    return address.isEmpty() ? QString() : address + QString::fromLatin1(path);
}

QString dayText(const QDateTime &moment)
{
    // An invalid date is sent as an empty string. On the serving side `dayOf` turns that back into
    // an invalid QDateTime.
    return moment.isValid() ? PtBr::DateToStr(moment.date()) : QString();
}

// ---- the servers ---------------------------------------------------------------------------

using Reply = FakePartners::HandlerReply;

Reply answerWith(const Variant &value, const Variant &value1 = Variant())
{
    // A failed Variant becomes status 500 with only an "error" member. The client's `post` then
    // rejects it, because it has no "value".
    if (value.isFailure())
        return {500, QJsonDocument(QJsonObject{{QStringLiteral("error"), value.failureText()}}).toJson(QJsonDocument::Compact)};
    QJsonObject body{{QStringLiteral("value"), encoded(value)}};
    // An empty second value is left out of the body. This is why the client can get an empty
    // string for "value1".
    if (!value1.isEmpty())
        body.insert(QStringLiteral("value1"), encoded(value1));
    return {200, QJsonDocument(body).toJson(QJsonDocument::Compact)};
}

Reply notServed(const QString &operation)
{
    // An unknown operation or path is answered with status 400 and names what was asked, so the
    // client's log shows the rejected operation.
    return {400, QJsonDocument(QJsonObject{{QStringLiteral("error"), QStringLiteral("operação não atendida: ") + operation}})
                     .toJson(QJsonDocument::Compact)};
}

QString field(const QJsonObject &body, const char *name)
{
    // Members that are missing or not strings read as empty text, which then reaches the queries
    // as an empty code.
    return body.value(QString::fromLatin1(name)).toString();
}

QDateTime dayOf(const QString &text)
{
    // Only the dd/MM/yyyy form is accepted. "31/12/2023" becomes midnight of that day, while an
    // empty or other text becomes an invalid QDateTime.
    const QDate day = QDate::fromString(text, QStringLiteral("dd/MM/yyyy"));
    return day.isValid() ? day.startOfDay() : QDateTime();
}

// A packet of text and number columns from one query of the site's base.
Variant packetOf(const QString &name, const QString &sql, const QJsonObject &b, const QList<FieldDef> &fields,
                 const Qub_movrela::Params &more = {})
{
    // The client and consumer codes are always bound. Extra parameters are appended to them, as
    // `familySpending` does with its day bounds.
    const HostDatabase::Rows rows = HostDatabase::query(
        name, sql,
        Qub_movrela::Params{{QStringLiteral("P_CDCLIENTE"), field(b, "cdCliente")},
                            {QStringLiteral("P_CDCONSUMIDOR"), field(b, "cdConsumidor")}}
            + more);
    // A failed query becomes a failure Variant, so `answerWith` turns it into an error reply.
    if (!rows.ok())
        return Variant::failure(rows.error);
    DataPacket packet;
    packet.fields = fields;
    for (const QList<QVariant> &row : rows.rows) {
        QList<Variant> values;
        // Each row is read up to the declared field count and converted by the field's type. A row
        // shorter than the fields yields empty text or 0 for the missing columns.
        for (int column = 0; column < fields.size(); ++column)
            values << (fields.at(column).type == FieldType::Double ? Variant(row.value(column).toDouble())
                                                                   : Variant(row.value(column).toString()));
        packet.rows.append(values);
    }
    return Variant(packet);
}

// Every family's balance of the consumer, as the credit checks read it.
Variant allBalances(const QJsonObject &b)
{
    return packetOf(QStringLiteral("centralSaldoTodos"),
                    QStringLiteral("SELECT S.CDFAMILISALD, F.NMFAMILISALD, S.VRSALDCONFAM FROM SALDOCONS S "
                                   "JOIN FAMILIASALDO F ON F.CDFAMILISALD = S.CDFAMILISALD "
                                   "WHERE S.CDCLIENTE = :P_CDCLIENTE AND S.CDCONSUMIDOR = :P_CDCONSUMIDOR"),
                    b,
                    {{"CDFAMILISALD", FieldType::String, 3}, {"NMFAMILISALD", FieldType::String, 30},
                     {"VRSALDCONFAM", FieldType::Double, 0}});
}

// Today's credit spending of each family (sales less their cancellations).
Variant familySpending(const QJsonObject &b)
{
    // The day runs from today's midnight up to, but not including, tomorrow's. With sales of 30
    // and 20 and a cancelled sale of 20 in one family, the sum is 30. A cancellation without a
    // sale number is not counted.
    const QDateTime today = Clock::now().date().startOfDay();
    return packetOf(QStringLiteral("centralConsumoFamilia"),
                    QStringLiteral("SELECT CDFAMILISALD, SUM(CASE WHEN IDTPMOVEXT = 'V' THEN VRMOVEXTCONS ELSE -VRMOVEXTCONS END) "
                                   "FROM EXTRATOCONS WHERE CDCLIENTE = :P_CDCLIENTE AND CDCONSUMIDOR = :P_CDCONSUMIDOR "
                                   "AND (IDTPMOVEXT = 'V' OR (IDTPMOVEXT = 'C' AND COALESCE(NRSEQVENDA, '') <> '')) "
                                   "AND DTMOVEXTCONS >= :P_HOJE AND DTMOVEXTCONS < :P_AMANHA GROUP BY CDFAMILISALD"),
                    b, {{"CDFAMILISALD", FieldType::String, 3}, {"SOMA", FieldType::Double, 0}},
                    {{QStringLiteral("P_HOJE"), today}, {QStringLiteral("P_AMANHA"), today.addDays(1)}});
}

// One element of the family order the till works out locally: 1 the families that may lend,
// 2 the family's spending today.
Variant familyOrder(const QJsonObject &b, int element)
{
    const Variant order = Srv_Kal51000::getOrdemFamilia(field(b, "cdFilial"), field(b, "cdFamiliSald"), field(b, "cdCliente"),
                                                        field(b, "cdConsumidor"), QStringLiteral("N"));
    // A failure is passed on whole. Otherwise only the element at index 1 or 2 of the order result
    // is returned.
    return order.isFailure() ? order : order.at(element);
}

// The family balances without a family, one family's balance with one.
Variant balances(const QJsonObject &b)
{
    const QString family = field(b, "cdFamiliSald");
    // With an empty family code, every family's balances for the branch are returned. Otherwise
    // only that family's credit balance is returned.
    return family.isEmpty() ? Srv_Kal51000::getConsSaldFam(field(b, "cdFilial"), field(b, "cdCliente"), field(b, "cdConsumidor"))
                            : Srv_Kal51000::getSaldoCred(field(b, "cdCliente"), field(b, "cdConsumidor"), family);
}

// The consumer's spending of the kind ("1" debit, "2" credit).
Variant spending(const QJsonObject &b, const char *kind)
{
    return Srv_Kal51000::getGastCons(field(b, "cdCliente"), field(b, "cdConsumidor"), QString::fromLatin1(kind));
}

// A figure of the first row of a packet answer (a failure stays one).
Variant figureOf(const Variant &packet, const char *column)
{
    // Anything that is not a packet, a failure included, is returned unchanged.
    if (packet.isFailure() || !packet.isPacket())
        return packet;
    const Variant value = packet.packet().value(0, QString::fromLatin1(column));
    // Only the first row is read. A blank cell, as from an empty packet, becomes 0.0 rather than a
    // failure.
    return value.isBlank() ? Variant(0.0) : Variant(value.toDouble());
}

// The central base's debit movements: the figures the till reads from its own base otherwise.
Reply debitMovement(const QJsonObject &b)
{
    const QString operation = field(b, "operation");
    const QString client = field(b, "cdCliente"), consumer = field(b, "cdConsumidor");
    const QDate today = Clock::now().date();
    if (operation == QLatin1String("CONSUMO_SALDO_EXTRA"))
        return answerWith(Srv_Kal51000::getGtTotConsSaldExtra(client, consumer, dayOf(field(b, "dateText"))));
    if (operation == QLatin1String("CONSULTA_CONSUMO"))
        return answerWith(spending(b, "1"));
    // The suffix chooses the period: "CONSUMO_LOJA_DIA" passes "D" and "CONSUMO_LOJA_MES" passes
    // "M". Both pass "1" as the kind.
    if (operation == QLatin1String("CONSUMO_LOJA_DIA") || operation == QLatin1String("CONSUMO_LOJA_MES"))
        return answerWith(Srv_Kal51000::getGastConsLoja(field(b, "cdFilial"), field(b, "cdLoja"), client, consumer,
                                                        QStringLiteral("1"),
                                                        operation.endsWith(QLatin1String("DIA")) ? QStringLiteral("D")
                                                                                                  : QStringLiteral("M")));
    if (operation == QLatin1String("CONSUMO_MES"))
        return answerWith(Srv_Kal51000::getGastoConsMes(client, consumer, QDate(today.year(), today.month(), 1).startOfDay(),
                                                        QDate(today.year(), today.month(), today.daysInMonth()).startOfDay()));
    if (operation == QLatin1String("CONSULTA_SALDO"))
        return answerWith(figureOf(Srv_Kal51000::getSaldoCons(client, consumer), "VRSALDOCONS"));
    if (operation == QLatin1String("SUBSIDIO_BASICO_EMP"))
        return answerWith(Srv_Kal51000::getVrSubsBasicoCons(client, consumer));
    if (operation == QLatin1String("PROD_CONSUMI")) {
        const Variant consumed = Srv_Kal51000::getVerifProdConsumi(client, consumer, field(b, "cdProduto"));
        // On success "value" is true and the query's result goes in "value1". The client must read
        // the second value to get the answer.
        return consumed.isFailure() ? answerWith(consumed) : answerWith(Variant(true), consumed);
    }
    if (operation == QLatin1String("SALDO_EXCEDE")) {
        const Variant spent = Srv_Kal51000::getSaldoExcedente(field(b, "cdFilial"), client, consumer, dayOf(field(b, "dateText")));
        return spent.isFailure() ? answerWith(spent) : answerWith(Variant(true), spent);
    }
    return notServed(operation);
}

// Handles the online statement partner, whose path is ignored. Only the operations below are
// answered, and the "lines" the client may send are not read.
Reply onlineStatement(const QJsonObject &b)
{
    const QString operation = field(b, "operation");
    if (operation == QLatin1String("CONSULTA_SALDO"))
        return answerWith(balances(b));
    if (operation == QLatin1String("CONSULTA_CONSUMO"))
        return answerWith(spending(b, "2"));
    if (operation == QLatin1String("CONSULTA_CONSUMO_FAMILIA"))
        return answerWith(familySpending(b));
    // The loads and cancellations are this base's own rows already: the server takes them.
    if (operation == QLatin1String("CARGA_CRED") || operation == QLatin1String("VENDA_CANC"))
        return answerWith(Variant(true));
    return notServed(operation);
}

// The central server picks its questions by path first and then by operation. "/movimento" is
// handed whole to `debitMovement`.
Reply centralBalance(const QString &path, const QJsonObject &b)
{
    const QString operation = field(b, "operation");
    if (path == QLatin1String("/saldo")) {
        if (operation == QLatin1String("CONSULTA_SALDO_FAM"))
            return answerWith(Srv_Kal51000::getConsSaldFam(field(b, "cdFilial"), field(b, "cdCliente"), field(b, "cdConsumidor")));
        if (operation == QLatin1String("CONSULTA_SALDO"))
            return answerWith(balances(b));
        if (operation == QLatin1String("CONSULTA_CONSUMO"))
            return answerWith(spending(b, "2"));
        if (operation == QLatin1String("CONSULTA_SALDO_TODOS"))
            return answerWith(allBalances(b));
        if (operation == QLatin1String("CONSULTA_CONSUMO_FAMILIA"))
            return answerWith(familySpending(b));
        if (operation == QLatin1String("CONSULTA_ORDEM_FAMILIA") || operation == QLatin1String("CONSUMO_FAM"))
            return answerWith(familyOrder(b, operation == QLatin1String("CONSUMO_FAM") ? 2 : 1));
        if (operation == QLatin1String("SALDO_BONUS"))
            return answerWith(Srv_Kal51000::GetSaldoConsBonus(field(b, "cdCliente"), field(b, "cdConsumidor"), field(b, "cdFamiliSald")));
        return notServed(operation);
    }
    if (path == QLatin1String("/movimento"))
        return debitMovement(b);
    if (path == QLatin1String("/cargabonus")) {
        // The call fills `count` and returns the last load. The reply gives the count as "value"
        // and that last load as "value1", or the failure alone.
        int count = 0;
        const Variant last = Srv_Kal51000::GetCargaCredito(field(b, "cdCliente"), field(b, "cdConsumidor"), field(b, "cdFamiliSald"),
                                                           dayOf(field(b, "firstDay")), dayOf(field(b, "lastDay")), count);
        return answerWith(last.isFailure() ? last : Variant(count), last);
    }
    // The central base is the site's own: a refresh or a mirrored movement has nothing to copy.
    if (path == QLatin1String("/atualiza"))
        return answerWith(Variant(true));
    return notServed(path);
}

} // namespace

// Read from the site's partner ini file on every call, with spaces trimmed. A missing key gives an
// empty address, which `central` turns into an empty URL.
QString centralAddress()
{
    return QSettings(SitePaths::resolve(QStringLiteral("Dados\\Parceiros.ini")), QSettings::IniFormat)
        .value(QStringLiteral("central/endereco"))
        .toString()
        .trimmed();
}

StatementAnswer ExtratoConsOnline(const OnlineStatementRequest &r, ClientDataSet &dataset)
{
    QJsonObject body{{"operation", r.operation}, {"cdFilial", r.cdFilial},         {"cdCliente", r.cdCliente},
                     {"cdConsumidor", r.cdConsumidor}, {"cdFamiliSald", r.cdFamiliSald}, {"dateText", r.dateText},
                     {"cdCaixa", r.cdCaixa},           {"nrVenda", r.nrVenda}};
    // The dataset's rows go only when it is open and holds rows. They are sent as an encoded
    // packet under "lines".
    if (dataset.Active() && !dataset.IsEmpty())
        body.insert(QStringLiteral("lines"), encoded(Variant(dataset.Data())));
    return statementOf(post(r.url, body));
}

StatementAnswer ExtratoConsCentral(const CentralStatementRequest &r)
{
    // Every central statement goes to "/saldo". The server then chooses the query from the
    // operation member.
    return statementOf(post(central("/saldo"), {{"operation", r.operation}, {"cdFilial", r.cdFilial}, {"cdCliente", r.cdCliente},
                                                {"cdConsumidor", r.cdConsumidor}, {"cdFamiliSald", r.cdFamiliSald},
                                                {"dateText", r.dateText}}));
}

StatementAnswer MoviclieCentral(const CentralMovementRequest &r)
{
    // `kind` is sent along, but the serving side chooses only by operation.
    return statementOf(post(central("/movimento"), {{"operation", r.operation}, {"kind", r.kind}, {"cdFilial", r.cdFilial},
                                                    {"cdLoja", r.cdLoja}, {"cdCliente", r.cdCliente},
                                                    {"cdConsumidor", r.cdConsumidor}, {"dateText", r.dateText},
                                                    {"cdProduto", r.cdProduto}}));
}

HostResult AtuSaldoExtCons(const ConsumerKey &r)
{
    // The operation text is fixed here, and the central server accepts any operation on
    // "/atualiza".
    return updateOf(QStringLiteral("AtuSaldoExtCons"),
                    post(central("/atualiza"), {{"operation", "ATU_SALDO_EXT"}, {"cdFilial", r.cdFilial},
                                                {"cdCliente", r.cdCliente}, {"cdConsumidor", r.cdConsumidor}}));
}

HostResult AtuSaldoDebCons(const DebitBalanceRefreshRequest &r)
{
    return updateOf(QStringLiteral("AtuSaldoDebCons"),
                    post(central("/atualiza"), {{"operation", "ATU_SALDO_DEB"}, {"cdFilial", r.cdFilial},
                                                {"cdCliente", r.cdCliente}, {"cdConsumidor", r.cdConsumidor},
                                                {"cdOperador", r.cdOperador}, {"startDate", dayText(r.startDate)}}));
}

HostResult UpdMoviclieCentral(const CentralMovementUpdate &r)
{
    // The caller's operation names both the request and the failure message, such as "servidor
    // central sem resposta: " followed by that operation.
    return updateOf(r.operation, post(central("/atualiza"), {{"operation", r.operation}, {"cdFilial", r.cdFilial},
                                                             {"cdCaixa", r.cdCaixa}, {"cdCliente", r.cdCliente},
                                                             {"cdConsumidor", r.cdConsumidor}, {"nrSeqVenda", r.nrSeqVenda},
                                                             {"nrSeqMovCli", r.nrSeqMovCli}, {"value", r.value}}));
}

BonusLoadAnswer CargaCreditoBonus(const BonusLoadRequest &r)
{
    BonusLoadAnswer answer;
    const auto reply = post(central("/cargabonus"), {{"operation", "CARGA_CREDITO_BONUS"}, {"cdFilial", r.cdFilial},
                                                     {"cdCliente", r.cdCliente}, {"cdConsumidor", r.cdConsumidor},
                                                     {"cdFamiliSald", r.cdFamiliSald}, {"firstDay", dayText(r.firstDay)},
                                                     {"lastDay", dayText(r.lastDay)}});
    // Without an answer, `answered` stays false and the count and date stay at their defaults.
    if (!reply)
        return answer;
    answer.answered = true;
    // The count arrives as a JSON number and is read as an int. The last load date is read from
    // "value1" as text, so a value1 sent as a number reads as empty here.
    answer.count = reply->value(QStringLiteral("value")).toInt();
    answer.lastLoadDate = reply->value(QStringLiteral("value1")).toString();
    return answer;
}

void serve(FakePartners &partners)
{
    // A body that is not a JSON object parses to an empty object. Its empty operation is then
    // answered with 400.
    partners.setHandler(FakePartners::Partner::OnlineStatement, [](const FakePartners::Request &request) {
        return onlineStatement(QJsonDocument::fromJson(request.body).object());
    });
    partners.setHandler(FakePartners::Partner::CentralBalance, [](const FakePartners::Request &request) {
        return centralBalance(request.path, QJsonDocument::fromJson(request.body).object());
    });
}

} // namespace BalanceServers
