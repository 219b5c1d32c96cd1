/*
 * Runs a local HTTP server that stands in for the till's partner services, each reached under its
 * own first path segment. Every request to a known partner is recorded, then handle decides, in
 * order, whether it is held, refused by file, or given the partner's configured behaviour (with a
 * one-shot lost answer taking precedence). Answered requests go through work to one method per
 * partner family, which checks credentials against the shared Settings and records effects through
 * apply, which tests read back with applied(). start must have bound a port before port() and
 * baseUrl give anything but 0.
 */
#include "fakepartners.h"

#include <QAbstractHttpServer>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QXmlStreamReader>

#include <algorithm>

namespace {

using Partner = FakePartners::Partner;

// Maps each partner to its path segment; handle, nameOf and setBehaviourForAll all walk this list,
// so a partner missing here is neither routed nor named.
const QList<QPair<Partner, QString>> &partnerPaths()
{
    static const QList<QPair<Partner, QString>> paths{{Partner::Ame, QStringLiteral("ame")},
                                                      {Partner::ClubPetro, QStringLiteral("clubpetro")},
                                                      {Partner::Gcom, QStringLiteral("gcom")},
                                                      {Partner::FourAll, QStringLiteral("4all")},
                                                      {Partner::Uds, QStringLiteral("uds")},
                                                      {Partner::OnlineLoyalty, QStringLiteral("fidonline")},
                                                      {Partner::GiftVoucher, QStringLiteral("valepresente")},
                                                      {Partner::CoreBanking, QStringLiteral("corebanc")},
                                                      {Partner::Vimo, QStringLiteral("vimo")},
                                                      {Partner::FixeCrm, QStringLiteral("fixecrm")},
                                                      {Partner::CrmBonus, QStringLiteral("crmbonus")},
                                                      {Partner::OnlineStatement, QStringLiteral("extrato")},
                                                      {Partner::CentralBalance, QStringLiteral("central")}};
    return paths;
}

// Compact, so answers carry no whitespace.
QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// A body that is not a JSON object parses to an empty object, so callers see missing fields as
// empty strings or non-numbers.
QJsonObject jsonBody(const QByteArray &body)
{
    return QJsonDocument::fromJson(body).object();
}

// The texts of the children of an XML document's elements, by element name.
QHash<QString, QString> xmlTexts(const QByteArray &body, bool *wellFormed)
{
    // A later element of the same name replaces an earlier one. The "root" and "data" wrappers are
    // skipped because readElementText on an element with children stops with an error; any other
    // wrapper would mark the document not well formed.
    QHash<QString, QString> texts;
    QXmlStreamReader reader(body);
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement) {
            const QString name = reader.name().toString();
            if (name != QLatin1String("root") && name != QLatin1String("data"))
                texts.insert(name, reader.readElementText());
        }
    }
    *wellFormed = !reader.hasError();
    // Both maps and the well-formed flag come from one pass over the body.
    return texts;
}

} // namespace

// Hands every request to the owning FakePartners, which owns this server and so outlives the
// reference it keeps.
class FakePartners::Server : public QAbstractHttpServer
{
public:
    explicit Server(FakePartners &owner) : m_owner(owner) {}
    using QAbstractHttpServer::makeResponder;

protected:
    // Returning true takes the request even when handle sends nothing, as for a silent or held
    // partner.
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        m_owner.handle(request, socket, *this);
        return true;
    }
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        // Answers 404 with no body.
        makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
    }

private:
    FakePartners &m_owner;
};

// Header names are matched case-insensitively and the first match wins; an absent header gives an
// empty value, which fails every credential comparison.
QByteArray FakePartners::Request::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return QByteArray();
}

FakePartners::FakePartners() : m_server(std::make_unique<Server>(*this)) {}

FakePartners::~FakePartners() = default;

// The listener is made here rather than by the HTTP server, which reports every refused port
// as a critical error: a host retries a taken port quietly until it is free. A failed start
// leaves nothing behind, so the next one may succeed; a started server stays on its port.
bool FakePartners::start(quint16 port)
{
    // An already listening server accepts port 0 or its own port as success and refuses any other
    // without rebinding.
    if (!m_server->servers().isEmpty())
        return port == 0 || port == this->port();
    auto listener = std::make_unique<QTcpServer>();
    // Bound to the loopback address only; port 0 lets the system choose, read back by port().
    if (!listener->listen(QHostAddress::LocalHost, port))
        return false;
    // Released only after a successful listen, so a failed one frees its listener when the pointer
    // goes out of scope.
    m_server->bind(listener.release()); // the HTTP server takes it as its child
    return true;
}

quint16 FakePartners::port() const
{
    // Zero before start, so baseUrl then names port 0.
    const QList<quint16> ports = m_server->serverPorts();
    return ports.isEmpty() ? 0 : ports.first();
}

QString FakePartners::baseUrl(Partner partner) const
{
    return QStringLiteral("http://127.0.0.1:%1/%2").arg(port()).arg(nameOf(partner));
}

QString FakePartners::nameOf(Partner partner)
{
    for (const auto &[known, name] : partnerPaths())
        if (known == partner)
            return name;
    // Empty for a partner absent from the table.
    return QString();
}

FakePartners::Settings &FakePartners::settings()
{
    return m_settings;
}

void FakePartners::setBehaviour(Partner partner, Behaviour behaviour)
{
    // Replaces any earlier behaviour; a partner never set is answered normally.
    m_behaviour.insert(int(partner), behaviour);
}

void FakePartners::setBehaviourForAll(Behaviour behaviour)
{
    for (const auto &pair : partnerPaths())
        setBehaviour(pair.first, behaviour);
}

void FakePartners::setHandler(Partner partner, Handler handler)
{
    // Only OnlineStatement and CentralBalance consult these handlers in work.
    m_handlers.insert(int(partner), std::move(handler));
}

void FakePartners::loseAnswerOnce(Partner partner, const QString &path)
{
    // One path per partner: a second call replaces the first before it is used.
    m_loseOnce.insert(int(partner), path);
}

QList<FakePartners::Request> FakePartners::requests(Partner partner) const
{
    // In arrival order, including requests that were later held, refused or lost.
    QList<Request> of;
    std::copy_if(m_requests.cbegin(), m_requests.cend(), std::back_inserter(of),
                 [partner](const Request &r) { return r.partner == partner; });
    return of;
}

QStringList FakePartners::applied(Partner partner) const
{
    // Empty for a partner with nothing recorded.
    return m_applied.value(int(partner));
}


void FakePartners::handle(const QHttpServerRequest &http, QTcpSocket *socket, Server &server)
{
    const QString path = http.url().path();
    // "/gcom/cancelBalance" gives "gcom" here and "/cancelBalance" as the request's path; "/gcom"
    // alone gives an empty path.
    const QString first = path.section(QLatin1Char('/'), 1, 1);
    const auto known = std::find_if(partnerPaths().cbegin(), partnerPaths().cend(),
                                    [&first](const auto &pair) { return pair.second == first; });
    using Status = QHttpServerResponder::StatusCode;
    // Made only when an answer goes out: a silent partner must leave the connection alone.
    auto respond = [&](const QByteArray &body, const QByteArray &type, Status status) {
        server.makeResponder(http, socket).write(body, type, status);
    };
    // An unknown partner gets 404 and is not recorded among the requests.
    if (known == partnerPaths().cend()) {
        respond(QByteArray(), "text/plain", Status::NotFound);
        return;
    }
    Request request{known->first, QString(), path.mid(first.size() + 1), http.headers(), http.body()};
    // Any method other than POST or GET is recorded as "OTHER", which cancellation treats like
    // POST.
    request.method = http.method() == QHttpServerRequest::Method::Post  ? QStringLiteral("POST")
        : http.method() == QHttpServerRequest::Method::Get               ? QStringLiteral("GET")
                                                                         : QStringLiteral("OTHER");
    // Recorded before any behaviour, so a refused, silent or lost request still shows in
    // requests().
    m_requests.append(request);
    followLedger();
    // A request heldByFile takes is left without any answer from here.
    if (heldByFile(request))
        return;
    if (refusedByFile(request)) {
        // 422 with a JSON error, before the configured behaviour is consulted.
        respond(json({{QStringLiteral("error"), QStringLiteral("recusado pelo parceiro")}}), "application/json",
                Status::UnprocessableEntity);
        return;
    }
    // A partner without a set behaviour is answered normally.
    Behaviour behaviour = m_behaviour.value(int(request.partner), Behaviour::Answer);
    // Only a loss asked for: a request to the partner's base itself has an empty path too.
    if (m_loseOnce.contains(int(request.partner)) && m_loseOnce.value(int(request.partner)) == request.path) {
        m_loseOnce.remove(int(request.partner));
        behaviour = Behaviour::AnswerLost;
    }
    switch (behaviour) {
    case Behaviour::Refuse:
        // Resets the connection without any response bytes.
        socket->abort();
        return;
    case Behaviour::Silent:
        return; // the responder goes away unanswered; the client waits until its time-out
    case Behaviour::Garbage:
        // Status 200 with a body that is not valid JSON.
        respond(QByteArray("\x01<<not an answer>>{\"unterminated", 30), "application/json", Status::Ok);
        return;
    case Behaviour::Oversized:
        // 4 * 1024 * 1024 = 4194304 bytes of 'x', labelled as JSON.
        respond(QByteArray(4 * 1024 * 1024, 'x'), "application/json", Status::Ok);
        return;
    case Behaviour::Unauthorized:
        respond(QByteArray("{\"error\":\"unauthorized\"}"), "application/json", Status::Unauthorized);
        return;
    case Behaviour::ServerError:
        respond(QByteArray("{\"error\":\"internal\"}"), "application/json", Status::InternalServerError);
        return;
    case Behaviour::AnswerLost:
        // The answer breaks off after its first bytes: a connection closed before any byte
        // would be sent again by the client's HTTP stack, which is not a lost answer.
        work(request);
        // The partner's effect was applied by work just before, then the header promises 64 bytes
        // but only 5 follow before the connection closes, so the client sees a broken answer to a
        // request that took effect.
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 64\r\n\r\n{\"sta");
        socket->flush();
        socket->disconnectFromHost();
        return;
    case Behaviour::Decline:
        // A refusal inside a successful answer: status 200 with error true.
        respond(json({{QStringLiteral("error"), true}, {QStringLiteral("message"), QStringLiteral("recusado pelo parceiro")}}),
                "application/json", Status::Ok);
        return;
    case Behaviour::Answer:
        break;
    }
    // The reply's numeric status is passed on unchanged as the responder's status code.
    const Reply reply = work(request);
    respond(reply.body, reply.type, static_cast<Status>(reply.status));
}

FakePartners::Reply FakePartners::work(const Request &request)
{
    // FourAll and Uds share one cashback method, and five notice partners share cancellation.
    switch (request.partner) {
    case Partner::Ame:
        return ame(request);
    case Partner::ClubPetro:
        return clubPetro(request);
    case Partner::Gcom:
        return gcom(request);
    case Partner::FourAll:
    case Partner::Uds:
        return cashback(request);
    case Partner::OnlineLoyalty:
    case Partner::GiftVoucher:
    case Partner::CoreBanking:
    case Partner::Vimo:
    case Partner::FixeCrm:
        return cancellation(request);
    case Partner::CrmBonus:
        return crmBonus(request);
    case Partner::OnlineStatement:
    case Partner::CentralBalance:
        // Without a handler set, these two answer 404.
        if (const Handler handler = m_handlers.value(int(request.partner))) {
            const HandlerReply reply = handler(request);
            return Reply{reply.status, reply.body};
        }
        return Reply{404, QByteArray()};
    }
    // Reached only for a value outside the partner enum.
    return Reply{404, QByteArray()};
}

// Token by Basic credentials of the environment named in x-api-mode ("P" production), then
// payments and refunds by bearer token; the body is percent-encoded JSON, amounts in cents.
FakePartners::Reply FakePartners::ame(const Request &request)
{
    const Reply unauthorised{401, json({{QStringLiteral("error"), QStringLiteral("unauthorized")}})};
    if (request.path == QLatin1String("/auth/oauth/token")) {
        // Production only when the header is exactly "P"; any other value or none selects the
        // homologation credentials.
        const bool production = request.header("x-api-mode") == "P";
        const QString pair = production ? m_settings.ameLogin + QLatin1Char(':') + m_settings.amePassword
                                        : m_settings.ameLoginHom + QLatin1Char(':') + m_settings.amePasswordHom;
        // Login "a" with password "b" must arrive as "Basic YTpi", the Base64 of "a:b".
        if (request.header("Authorization") != "Basic " + pair.toUtf8().toBase64())
            return unauthorised;
        return Reply{200, json({{QStringLiteral("access_token"), m_settings.ameToken},
                                {QStringLiteral("token_type"), QStringLiteral("bearer")}})};
    }
    if (request.path != QLatin1String("/refund") && request.path != QLatin1String("/payment"))
        return Reply{404, QByteArray()};
    // Payments and refunds need the token the token path hands out.
    if (request.header("Authorization") != "Bearer " + m_settings.ameToken.toUtf8())
        return unauthorised;
    // The body is percent-decoded before parsing; amount must be a JSON number, in cents, so 2290
    // becomes 22.90.
    const QJsonObject body = jsonBody(QUrl::fromPercentEncoding(request.body).toUtf8());
    if (!body.value(QStringLiteral("amount")).isDouble())
        return Reply{400, json({{QStringLiteral("error"), QStringLiteral("invalid amount")}})};
    const double amount = body.value(QStringLiteral("amount")).toDouble() / 100.0;
    if (request.path == QLatin1String("/payment"))
        return amePayment(amount);
    const QString refundId = body.value(QStringLiteral("refundId")).toString();
    if (refundId.isEmpty())
        return Reply{400, json({{QStringLiteral("error"), QStringLiteral("invalid refund")}})};
    // A refundId that apply reports as already seen answers ALREADY_REFUNDED instead of REFUNDED,
    // still with status 200.
    const bool first = apply(Partner::Ame, QStringLiteral("refund:") + refundId, amount);
    return Reply{200, json({{QStringLiteral("refundId"), refundId},
                            {QStringLiteral("status"), first ? QStringLiteral("REFUNDED") : QStringLiteral("ALREADY_REFUNDED")}})};
}

// A payment the customer made in the wallet's app, numbered in the order the ledger holds them:
// the payment's id (what a refund names) and its capture's.
FakePartners::Reply FakePartners::amePayment(double amount)
{
    // Counts the "payment:" entries recorded so far: with two earlier payments the next is
    // "000003", giving "AME-PGTO-000003" and "AME-CAPT-000003".
    const QStringList &applied = m_applied[int(Partner::Ame)];
    const qsizetype made = std::count_if(applied.cbegin(), applied.cend(),
                                         [](const QString &id) { return id.startsWith(QLatin1String("payment:")); });
    const QString number = QStringLiteral("%1").arg(made + 1, 6, 10, QLatin1Char('0'));
    const QString paymentId = QStringLiteral("AME-PGTO-") + number;
    apply(Partner::Ame, QStringLiteral("payment:") + paymentId, amount);
    return Reply{200, json({{QStringLiteral("paymentId"), paymentId},
                            {QStringLiteral("orderId"), QStringLiteral("AME-CAPT-") + number},
                            {QStringLiteral("status"), QStringLiteral("AUTHORIZED")}})};
}

FakePartners::Reply FakePartners::clubPetro(const Request &request)
{
    const Reply unauthorised{401, json({{QStringLiteral("error"), QStringLiteral("unauthorized")}})};
    // The token request's body is percent-encoded JSON; both client id and secret must match the
    // settings.
    if (request.path == QLatin1String("/token.php")) {
        const QJsonObject body = jsonBody(QUrl::fromPercentEncoding(request.body).toUtf8());
        if (body.value(QStringLiteral("client_id")).toString() != m_settings.clubId
            || body.value(QStringLiteral("client_secret")).toString() != m_settings.clubSecret)
            return unauthorised;
        // The programme writes its address with escaped slashes.
        QString point = QStringLiteral("http://127.0.0.1:%1/clubpetro/api/").arg(port());
        point.replace(QLatin1Char('/'), QStringLiteral("\\/"));
        // Written by hand because QJsonDocument would escape the backslashes again.
        return Reply{200, QStringLiteral("{\"access_token\":\"%1\",\"access_point\":\"%2\"}")
                              .arg(m_settings.clubToken, point).toUtf8()};
    }
    if (request.path != QLatin1String("/api/sale"))
        return Reply{404, QByteArray()};
    if (request.header("token") != m_settings.clubToken.toUtf8())
        return unauthorised;
    const QJsonObject body = jsonBody(request.body);
    // A body with "resgate" is a redemption: it needs id_consumo_ponto and always reports the same
    // balance.
    if (body.contains(QStringLiteral("resgate"))) {
        const QJsonObject redeem = body.value(QStringLiteral("resgate")).toObject();
        const QString id = redeem.value(QStringLiteral("id_consumo_ponto")).toString();
        if (id.isEmpty())
            return Reply{400, json({{QStringLiteral("status_retorno"), false},
                                    {QStringLiteral("mensagem"), QStringLiteral("id_consumo_ponto ausente")}})};
        apply(Partner::ClubPetro, QStringLiteral("redeem:") + id);
        return Reply{200, json({{QStringLiteral("autorizacao"), QStringLiteral("AUT-") + id},
                                {QStringLiteral("saldo"), QStringLiteral("84.50")}})};
    }
    const QJsonObject customer = body.value(QStringLiteral("cliente")).toObject();
    // A "dni" in the customer object takes precedence over "cpf"; the customer must match both
    // document and kind.
    const QString kind = customer.contains(QStringLiteral("dni")) ? QStringLiteral("dni") : QStringLiteral("cpf");
    const QString document = customer.value(kind).toString();
    const auto found = std::find_if(m_settings.clubCustomers.cbegin(), m_settings.clubCustomers.cend(),
                                    [&](const ClubCustomer &c) { return c.document == document && c.kind == kind; });
    // An unknown customer is still status 200, with status_retorno false.
    if (found == m_settings.clubCustomers.cend())
        return Reply{200, json({{QStringLiteral("status_retorno"), false},
                                {QStringLiteral("mensagem"), QStringLiteral("cliente não encontrado")}})};
    QJsonObject answer{{QStringLiteral("status_retorno"), true},
                       {QStringLiteral("cod_cliente"), QStringLiteral("C-") + document},
                       {QStringLiteral("cartao"), QStringLiteral("CARD-") + document},
                       {QStringLiteral("telcelular"), QStringLiteral("11999990000")},
                       {QStringLiteral("saldopontos_dalvira"), found->points},
                       {QStringLiteral("cpf_ativo"), found->cpfActive},
                       {QStringLiteral("senha_resgate"), QStringLiteral("0000")},
                       {QStringLiteral("grupo"), found->group},
                       {QStringLiteral("bloqueado"), found->blocked},
                       {QStringLiteral("flg_status_cliente"), found->status}};
    // Adds aceita_sms false only when the settings ask for it.
    if (m_settings.clubFalseElsewhere)
        answer.insert(QStringLiteral("aceita_sms"), false);
    return Reply{200, json(answer)};
}

// cancelBalance by bearer token; the sale is known by its CNPJ and fiscal number.
FakePartners::Reply FakePartners::gcom(const Request &request)
{
    // Every gcom answer except the 401 is status 200 XML, with the outcome in its error flag and
    // the message HTML-escaped.
    auto answer = [](bool error, const QString &message) {
        return Reply{200, QStringLiteral("<root><error>%1</error><message>%2</message></root>")
                              .arg(error ? QStringLiteral("true") : QStringLiteral("false"), message.toHtmlEscaped())
                              .toUtf8(),
                     "application/xml"};
    };
    if (request.path != QLatin1String("/cancelBalance"))
        return Reply{404, QByteArray()};
    if (request.header("Authorization") != "Bearer " + m_settings.gcomToken.toUtf8())
        return Reply{401, "<root><error>true</error><message>unauthorized</message></root>", "application/xml"};
    bool wellFormed = false;
    const QHash<QString, QString> texts = xmlTexts(request.body, &wellFormed);
    // Malformed XML or an empty saleCode is refused with error true but status 200.
    if (!wellFormed || texts.value(QStringLiteral("saleCode")).isEmpty())
        return answer(true, QStringLiteral("documento inválido"));
    // A cancellation is keyed by CNPJ and saleCode, so repeating it answers "ja cancelado".
    const bool first = apply(Partner::Gcom, QStringLiteral("cancel:%1/%2").arg(texts.value(QStringLiteral("cnpj")),
                                                                             texts.value(QStringLiteral("saleCode"))));
    return answer(false, first ? QStringLiteral("ok") : QStringLiteral("ja cancelado"));
}

// 4ALL and UDS: "/consulta", "/promocode" (4ALL), "/venda" (the use of a saved sale),
// "/venda_canc", and the stand-in's "/saldo". JSON in, JSON out (host/README.md).
FakePartners::Reply FakePartners::cashback(const Request &request)
{
    const bool fourAll = request.partner == Partner::FourAll;
    // A reference into the settings, so this partner's accounts are read as currently configured.
    QList<CashbackAccount> &accounts = fourAll ? m_settings.fourAll : m_settings.uds;
    const QJsonObject body = jsonBody(request.body);
    const QString cpf = body.value(QStringLiteral("cpf")).toString();
    // May be end(); the paths that answer per customer check it, while "/venda" and "/venda_canc"
    // do not need an account.
    auto account = std::find_if(accounts.begin(), accounts.end(), [&cpf](const CashbackAccount &a) { return a.cpf == cpf; });
    // Branch 1, desk 2 and sale 345 give "1/2/345"; missing fields leave empty parts, as in "//".
    const QString saleKey = QStringLiteral("%1/%2/%3").arg(body.value(QStringLiteral("branch")).toString(),
                                                           body.value(QStringLiteral("desk")).toString(),
                                                           body.value(QStringLiteral("sale")).toString());
    if (request.path == QLatin1String("/consulta")) {
        if (account == accounts.end())
            return Reply{200, json({{QStringLiteral("error"), true},
                                    {QStringLiteral("message"), QStringLiteral("CPF não cadastrado.")}})};
        QJsonArray promotions;
        for (const Promotion &p : account->promotions)
            promotions.append(QJsonObject{{QStringLiteral("code"), p.code},
                                          {QStringLiteral("description"), p.description},
                                          {QStringLiteral("valid"), QStringLiteral("2099-12-31T00:00:00")},
                                          {QStringLiteral("type"), p.type},
                                          {QStringLiteral("value"), p.value}});
        return Reply{200, json({{QStringLiteral("error"), false}, {QStringLiteral("message"), QString()},
                                {QStringLiteral("name"), account->name}, {QStringLiteral("balance"), account->balance},
                                {QStringLiteral("blocked"), account->blocked}, {QStringLiteral("promotions"), promotions}})};
    }
    // Codes match case-insensitively; an unknown CPF or code answers error true.
    if (request.path == QLatin1String("/promocode")) {
        const QString code = body.value(QStringLiteral("code")).toString();
        const bool known = account != accounts.end()
            && std::any_of(account->promotions.cbegin(), account->promotions.cend(),
                           [&code](const Promotion &p) { return p.code.compare(code, Qt::CaseInsensitive) == 0; });
        return Reply{200, json({{QStringLiteral("error"), !known},
                                {QStringLiteral("message"), known ? QString() : QStringLiteral("código desconhecido")}})};
    }
    if (request.path == QLatin1String("/venda")) {
        // Records the sale's value and CPF whether or not the CPF has an account.
        apply(request.partner, QStringLiteral("sale:") + saleKey, body.value(QStringLiteral("value")).toDouble(), cpf);
        return Reply{200, json({{QStringLiteral("error"), false}})};
    }
    // The use the sale posted goes back to its customer.
    if (request.path == QLatin1String("/venda_canc")) {
        // Looked up as, for 4ALL, "4all|1/2/345"; a sale with no recorded use gives a
        // default-constructed Use.
        const Use use = m_uses.value(nameOf(request.partner) + QLatin1Char('|') + saleKey);
        apply(request.partner, QStringLiteral("cancel:") + saleKey, use.amount, use.account);
        return Reply{200, json({{QStringLiteral("error"), false}})};
    }
    // The stand-in's own: a customer's balance set anew, so that a script of a cashback can be
    // played again from the balance it was written for.
    if (request.path == QLatin1String("/saldo")) {
        // Needs a known account and a numeric balance, else error true with status 200.
        if (account == accounts.end() || !body.value(QStringLiteral("balance")).isDouble())
            return Reply{200, json({{QStringLiteral("error"), true}})};
        setBalance(request.partner, cpf, body.value(QStringLiteral("balance")).toDouble());
        return Reply{200, json({{QStringLiteral("error"), false}})};
    }
    return Reply{404, QByteArray()};
}

// The cancellation notices, JSON in and out: online loyalty "/cancela_saldo", gift voucher and
// core banking "/canc-resgate" (the gift voucher's GET asks how the cancellation stands),
// Vimo "/canc_cupom", FixeCRM "/cancelar_trans".
FakePartners::Reply FakePartners::cancellation(const Request &request)
{
    // An empty or non-JSON body is refused with 400.
    const QJsonObject body = jsonBody(request.body);
    if (body.isEmpty())
        return Reply{400, json({{QStringLiteral("error"), true}, {QStringLiteral("message"), QStringLiteral("corpo inválido")}})};
    const QString saleKey = QStringLiteral("%1/%2/%3").arg(body.value(QStringLiteral("branch")).toString(),
                                                           body.value(QStringLiteral("desk")).toString(),
                                                           body.value(QStringLiteral("sale")).toString());
    // Each partner answers only its own path; the gift voucher and core banking share one.
    const QHash<int, QString> paths{{int(Partner::OnlineLoyalty), QStringLiteral("/cancela_saldo")},
                                    {int(Partner::GiftVoucher), QStringLiteral("/canc-resgate")},
                                    {int(Partner::CoreBanking), QStringLiteral("/canc-resgate")},
                                    {int(Partner::Vimo), QStringLiteral("/canc_cupom")},
                                    {int(Partner::FixeCrm), QStringLiteral("/cancelar_trans")}};
    if (request.path != paths.value(int(request.partner)))
        return Reply{404, QByteArray()};
    // The cancelled id is the sale key for online loyalty and FixeCRM, the "request" field for the
    // gift voucher and core banking, and the "coupon" field for Vimo.
    QString id = saleKey;
    if (request.partner == Partner::GiftVoucher || request.partner == Partner::CoreBanking)
        id = body.value(QStringLiteral("request")).toString();
    else if (request.partner == Partner::Vimo)
        id = body.value(QStringLiteral("coupon")).toString();
    // A GET only asks how the cancellation stands and records nothing; any other method records
    // it.
    if (request.method != QLatin1String("GET"))
        apply(request.partner, QStringLiteral("cancel:") + id);
    return Reply{200, json({{QStringLiteral("error"), false}, {QStringLiteral("message"), QString()}})};
}

// CRM Bonus: "/cancelBonus", an XML document with the company code, the authorisation and the
// order's bonus id and NFC-e code.
FakePartners::Reply FakePartners::crmBonus(const Request &request)
{
    if (request.path != QLatin1String("/cancelBonus"))
        return Reply{404, QByteArray()};
    QHash<QString, QString> texts;
    QXmlStreamReader reader(request.body);
    // Only these four elements are read, so their wrappers are never passed to readElementText.
    const QStringList leaves{QStringLiteral("companyCode"), QStringLiteral("authorization"), QStringLiteral("bonusId"),
                             QStringLiteral("nfceCode")};
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && leaves.contains(reader.name().toString())) {
            const QString name = reader.name().toString();
            texts.insert(name, reader.readElementText());
        }
    }
    const QString bonus = texts.value(QStringLiteral("bonusId"));
    // Malformed XML or a missing bonusId answers 400.
    if (reader.hasError() || bonus.isEmpty())
        return Reply{400, QByteArray("<result><error>documento inválido</error></result>"), "application/xml"};
    // Recorded under the bonus id alone, so the other three fields do not affect it.
    apply(Partner::CrmBonus, QStringLiteral("bonus:") + bonus);
    return Reply{200, QByteArray("<result><status>cancelled</status></result>"), "application/xml"};
}
