/*
 * Sends a promotion request to the promotions service as one JSON POST, waits in place for the
 * answer and reads that answer into packets for the caller. The request's fields go through
 * bodyOf, and its item rows through rowsOf and jsonOf. The answer goes through readAnswer, which
 * fills three packets by packetOf. A bad address, the size or time limit, an HTTP error or an
 * answer outside the protocol is logged by failed and returned with its reason, and only a fully
 * read answer is marked answered. The timeout is one process-wide value, and setTimeoutMs changes
 * it for every later exchange.
 */
#include "promotions.h"

#include <host/ground/hostlog.h>
#include "promodemo.h"

#include <runtime/datapacket.h>

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

namespace Promotions {

namespace {

// Held in a function-local static, so every call of IntegracaoPromo, setTimeoutMs and timeoutMs
// shares one value: 15000 ms until changed. It bounds both the transfer and the whole wait.
int &timeout()
{
    static int value = 15000;
    return value;
}

// Integers go out as JSON numbers by way of double, dates as ISO 8601 text, empty and null as JSON
// null, and every other kind as its string.
QJsonValue jsonOf(const Variant &value)
{
    switch (value.kind()) {
    case Variant::Kind::Boolean:
        return value.toBool();
    case Variant::Kind::Integer:
    case Variant::Kind::Double:
        return value.toDouble();
    case Variant::Kind::DateTime:
        return value.toDateTime().toString(Qt::ISODate);
    case Variant::Kind::Empty:
    case Variant::Kind::Null:
        return QJsonValue::Null;
    default:
        return value.toString();
    }
}

// Each row becomes one object keyed by the packet's field names, in field order; a row shorter
// than the fields gets QList's default-constructed Variant for the missing cells.
QJsonArray rowsOf(const DataPacket &packet)
{
    QJsonArray rows;
    for (const QList<Variant> &row : packet.rows) {
        QJsonObject line;
        for (int field = 0; field < packet.fields.size(); ++field)
            line.insert(packet.fields.at(field).name, jsonOf(row.value(field)));
        rows.append(line);
    }
    return rows;
}

QJsonObject bodyOf(const PromoRequest &request)
{
    // The nine fixed keys are always sent, even when empty; "dataHora" is sent only when the
    // request time is a date and time, and "itens" only when the items hold a packet.
    QJsonObject body{{"operacao", request.operation}, {"cpf", request.cpf}, {"origem", request.origin},
                     {"idPedido", request.orderId}, {"filial", request.cdFilial}, {"caixa", request.cdCaixa},
                     {"venda", request.nrSeqVenda}, {"loja", request.cdLoja}, {"codigoPromocao", request.promoCode}};
    if (request.when.kind() == Variant::Kind::DateTime)
        body.insert("dataHora", jsonOf(request.when));
    if (request.items.isPacket())
        body.insert("itens", rowsOf(request.items.packet()));
    return body;
}

// One expected column of an answer list: its JSON key, which is also the packet field's name, the
// kind its values must have, and the field size.
struct Column
{
    const char *name;
    FieldType type;
    int size;
};

// A list of the answer as a packet of the given columns; false when it is not a list of
// objects or a value has the wrong kind.
bool packetOf(const QJsonValue &value, std::initializer_list<Column> columns, DataPacket &packet)
{
    // The packet is reset and its fields are set before any check, so a false return or an absent
    // list still leaves the columns in place.
    packet = DataPacket();
    for (const Column &c : columns)
        packet.fields.append({QString::fromLatin1(c.name), c.type, c.size});
    // An absent or null list is an empty packet, not a fault.
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isArray())
        return false;
    for (const QJsonValue &entry : value.toArray()) {
        if (!entry.isObject())
            return false;
        const QJsonObject object = entry.toObject();
        QList<Variant> row;
        for (const Column &c : columns) {
            const QJsonValue cell = object.value(QString::fromLatin1(c.name));
            // A missing or null key gives a null cell. A text column also takes a number in its
            // QString::number form, so 12 becomes "12". Any other mismatch, such as a boolean in a
            // number column, fails the whole list. Keys that are not among the columns are
            // ignored.
            if (cell.isUndefined() || cell.isNull())
                row.append(Variant::null());
            else if (c.type == FieldType::Double && cell.isDouble())
                row.append(Variant(cell.toDouble()));
            else if (c.type == FieldType::String && (cell.isString() || cell.isDouble()))
                row.append(Variant(cell.isString() ? cell.toString() : QString::number(cell.toDouble())));
            else
                return false;
        }
        packet.rows.append(row);
    }
    return true;
}

constexpr FieldType Text = FieldType::String;
constexpr FieldType Number = FieldType::Double;

bool readAnswer(const QByteArray &body, PromoAnswer &answer)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    // The answer must be a JSON object whose "erro" is a boolean; "idPedido" may be absent or
    // null, which gives an empty order id, but otherwise must be text. The three lists are read in
    // order, and the first that fails stops the rest, which keep what the answer held before.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    const QJsonObject object = document.object();
    if (!object.value("erro").isBool())
        return false;
    answer.error = object.value("erro").toBool();
    const QJsonValue order = object.value("idPedido");
    if (!order.isUndefined() && !order.isNull() && !order.isString())
        return false;
    answer.orderId = order.toString();
    return packetOf(object.value("promocoes"),
                    {{"IDPROMOCAO", Text, 37}, {"NMPROMOCAO", Text, 100}, {"DSPROMOCAO", Text, 256},
                     {"IDTPPROMOCAO", Text, 1}, {"IDTPDESCPROMO", Text, 1}, {"VRDESCPROMO", Number, 0},
                     {"VRVENDAPROMO", Number, 0}},
                    answer.promotions)
        && packetOf(object.value("produtos"),
                    {{"IDPROMOCAO", Text, 37}, {"CDPRODUTO", Text, 10}, {"QTPRODCOMVEN", Number, 0},
                     {"VRPRECCOMVEN", Number, 0}, {"NRPRODCOMVEN", Text, 6}, {"INCLUIDO", Text, 5}},
                    answer.products)
        && packetOf(object.value("erros"), {{"CDERRO", Text, 20}, {"DSERROCONS", Text, 255}}, answer.errors);
}

PromoAnswer failed(const PromoRequest &request, const QString &reason)
{
    // Logs the operation with the reason, so every failed exchange leaves a trace, and returns an
    // answer carrying only that reason.
    HostLog::write(QStringLiteral("promoções %1: %2").arg(request.operation, reason));
    PromoAnswer answer;
    answer.failure = reason;
    return answer;
}

} // namespace

void setTimeoutMs(int milliseconds)
{
    timeout() = milliseconds;
}

int timeoutMs()
{
    return timeout();
}

QString resolvedUrl(const QString &url)
{
    // " demo " in any letter case stands for the demo service's address; any other text is only
    // trimmed.
    if (url.trimmed().compare(QLatin1String("demo"), Qt::CaseInsensitive) == 0)
        return PromoDemo::url();
    return url.trimmed();
}

PromoAnswer IntegracaoPromo(const PromoRequest &request)
{
    const QUrl url(resolvedUrl(request.url));
    // Only an http or https address is tried; the logged reason quotes the address as the request
    // gave it, before trimming.
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        return failed(request, QStringLiteral("endereço do serviço de promoções inválido: \"%1\"").arg(request.url));
    QNetworkAccessManager network;
    QNetworkRequest post(url);
    post.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    post.setTransferTimeout(timeout());
    QNetworkReply *reply = network.post(post, QJsonDocument(bodyOf(request)).toJson(QJsonDocument::Compact));
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    // Records that the size guard aborted the reply, because an aborted reply otherwise looks like
    // any other network error.
    bool tooBig = false;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The limit timer aborts a reply still running after timeout(), so the wait below ends even if
    // the transfer timeout does not fire.
    QObject::connect(&limit, &QTimer::timeout, reply, &QNetworkReply::abort);
    // Checked as data arrives: once more than MaxAnswerBytes have come in, the reply is aborted
    // instead of being read further.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, &tooBig](qint64 received, qint64) {
        if (received > MaxAnswerBytes) {
            tooBig = true;
            reply->abort();
        }
    });
    limit.start(timeout());
    // Only the network is served while the exchange runs: the operator waits on the screen.
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    // A single-shot timer is no longer active once it has fired, so an inactive limit means the
    // wait ended through the limit's abort. The timer is then stopped so that it cannot fire
    // later.
    const bool timedOut = !limit.isActive();
    limit.stop();
    reply->deleteLater();
    // The size check comes first because the abort it caused also shows as a reply error.
    if (tooBig)
        return failed(request, QStringLiteral("resposta maior que o limite"));
    if (reply->error() != QNetworkReply::NoError)
        return failed(request, timedOut ? QStringLiteral("sem resposta no tempo limite") : reply->errorString());
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Only status 200 is accepted; any other code, a redirect included, fails with that code.
    if (status != 200)
        return failed(request, QStringLiteral("resposta HTTP %1").arg(status));
    PromoAnswer answer;
    if (!readAnswer(reply->readAll(), answer))
        return failed(request, QStringLiteral("resposta fora do protocolo"));
    // The answer is marked answered only here, after the body has passed readAnswer.
    answer.answered = true;
    return answer;
}

} // namespace Promotions
