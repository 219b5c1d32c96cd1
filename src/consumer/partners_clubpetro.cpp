// The ClubPetro loyalty client: a client-credentials token whose answer names the programme's
// sale API, the customer consult by CPF with one retry by DNI, and the points redemption. The
// token, the address and the online switch are the till's (ClubPetroLink); the customer, the
// messages and the redemption are the sale's (ClubPetroCustomer), so nothing of one customer
// reaches the next. Failures leave the operator message and its detail there for the caller.
// The client secret and the tokens never reach the log.
#include "consumersale.h"
#include "clubpetro_p.h"
#include "partners_p.h"

#include <sale/salecontext.h>
#include <sale/saledatasets.h>
#include <sale/salestate.h>
#include <sale/serverseams.h>

#include <outside/qub_requisicaohttp.h>
#include <runtime/clientdataset.h>
#include <runtime/clock.h>
#include <runtime/ptbr.h>
#include <runtime/sitepaths.h>

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QUuid>

using namespace PartnerClients;
namespace Http = Qub_requisicaohttp;

namespace {

// The same timeout text goes with the token, consult and redemption requests.
const QString TimeoutSeconds = QStringLiteral("30");
// These are the flag values logClubPetro compares. "S" is also the Tipo that makes the consult ask
// by DNI.
const QString Separator = QStringLiteral("S");
const QString Plain = QStringLiteral("N");

// One log file per day, named from the clock's ddMMyyyy date under the relative Dados folder.
QString logPath()
{
    return QStringLiteral("Dados\\logClubPetro51000\\logClubPetro51000%1.txt")
        .arg(Clock::now().toString(QStringLiteral("ddMMyyyy")));
}

// The programme's points as the screen keeps them: thousands commas dropped, the decimal point
// turned into a comma; "" and "VAZIO" kept as they are, anything else written "0,0000".
QString normalisedPoints(const QString &points, bool *converted)
{
    // Example: "1,234.5" becomes "1234,5" here, parses as 1234.5 and is written back with four
    // decimals. Text that does not parse is returned after the swap, with converted left false.
    QString text = points;
    text.remove(QLatin1Char(',')).replace(QLatin1Char('.'), QLatin1Char(','));
    *converted = false;
    if (text.isEmpty() || text.compare(QLatin1String("VAZIO"), Qt::CaseInsensitive) == 0)
        return text;
    bool ok = false;
    const double value = PtBr::StrToFloat(text, &ok);
    if (!ok)
        return text;
    *converted = true;
    return PtBr::FormatFloat(QStringLiteral("0.0000"), value);
}

// The detail shown to the operator: header, a CRLF, the body, then a "?" before the extra text.
QString detailOf(const QString &header, const QString &body, const QString &extra)
{
    return QStringLiteral("Header: ") + header + QStringLiteral("\r\nBody: ") + body + QStringLiteral("?") + extra;
}

} // namespace

// The customer belongs to the sale record, which is why each sale starts without the previous
// customer's data.
ClubPetroCustomer &clubPetroCustomerOf(SaleRecord &sale)
{
    return sale.clubPetroCustomer.get();
}

const ClubPetroCustomer &clubPetroCustomerOf(const SaleRecord &sale)
{
    return sale.clubPetroCustomer.get();
}

// Read and written through the current sale's customer. inicializaVarClubPetro may replace it from
// the consumer's registration or the foreign id.
QString ConsumerSale::clubPetroCpf() const
{
    return clubPetroCustomerOf(m_context.state()).stCpfClubPetro;
}

void ConsumerSale::setClubPetroCpf(const QString &cpf)
{
    clubPetroCustomerOf(m_context.state()).stCpfClubPetro = cpf;
}

// Kept from the last accepted consult that carried a non-empty group.
QString ConsumerSale::clubPetroSegmentGroup() const
{
    return clubPetroCustomerOf(m_context.state()).stGrupoConsClubPetro;
}

// The operator message left by the last failed token, consult or redemption. It is cleared at the
// start of each of them.
QString ConsumerSale::clubPetroFailure() const
{
    return clubPetroCustomerOf(m_context.state()).stMensagemClubPetro;
}

// The token endpoint of the programme: a setting of the site ("Dados\ClubPetro.ini", key
// token_url), never an address written into the program.
QString ConsumerSale::clubPetroTokenUrl()
{
    // With no settings file, the URL is empty and the token request goes to an empty address.
    const QString path = SitePaths::resolve(QStringLiteral("Dados\\ClubPetro.ini"));
    if (!QFileInfo::exists(path))
        return QString();
    return QSettings(path, QSettings::IniFormat).value(QStringLiteral("token_url")).toString();
}

// The sale's document: the consumer's registration number when there is one, else the
// foreign id; cut to a CPF's 11 digits unless a foreign id is held.
void ConsumerSale::inicializaVarClubPetro()
{
    // Resets the redemption state for a new sale. The API root is cleared, so a token must be
    // fetched again before any consult or redemption.
    SaleState &state = m_context.state();
    ClubPetroLink &link = state.clubPetro;
    ClubPetroCustomer &club = clubPetroCustomerOf(state);
    link.UrlRaizAPIClubPetro.clear();
    club.stCDCNPJRESGSALDO.clear();
    club.stCDINTRESGSALDO.clear();
    // A customer counts as existing until a consult says otherwise; the redemption type goes back
    // to "N", apart from "F" on failure and "O" on success.
    club.boCliClubPetroExiste = true;
    club.stIDTIPORESGATE = QStringLiteral("N");
    club.doSaldoRest = 0.0;
    const QString &registration = state.consumer.stNrInscrConsVenda;
    const QString &foreignId = state.fiscal.stIdEstrangeiroNota;
    // With no registration, any earlier CPF is dropped and the foreign id takes its place; with a
    // registration, a CPF already set is kept.
    if (registration.isEmpty())
        club.stCpfClubPetro.clear();
    if (club.stCpfClubPetro.isEmpty())
        club.stCpfClubPetro = !registration.isEmpty() ? registration : foreignId;
    // Example: a 14-character "12345678000199" becomes "12345678000" when the foreign id is empty
    // or "S"; any other foreign id keeps the document whole.
    if ((foreignId.isEmpty() || foreignId == QLatin1String("S")) && club.stCpfClubPetro.size() > 11)
        club.stCpfClubPetro.truncate(11);
}

// Called at the start of each request, so a message from an earlier failure never sits beside a
// new result.
void ConsumerSale::desalocaVariaveisClubPetro()
{
    ClubPetroCustomer &club = clubPetroCustomerOf(m_context.state());
    club.stMensagemClubPetro.clear();
    club.stMensagemClubPetroAux.clear();
}

void ConsumerSale::logClubPetro(const QString &Text, const QString &SeparatorOnly, const QString &WithDetail)
{
    const ClubPetroLink &link = m_context.state().clubPetro;
    const ClubPetroCustomer &club = clubPetroCustomerOf(m_context.state());
    const ClientDataSet &credentials = m_context.data().cdsDadosResgSaldo;
    // The secret is read from the credentials dataset only while it is active; otherwise an empty
    // secret is in the list.
    const QString secret = credentials.Active() ? credentials.FindField(QStringLiteral("DSSENHARESGS")).AsString() : QString();
    // The raw secret, its URL-encoded form and the till's token are all hidden in every text
    // written.
    const QStringList secrets{secret, Http::URLEncode(secret), link.stTokenApiClubPetro};
    const QString separator = stamp() + QString(36, QLatin1Char('-'));
    // With the separator flag, only the stamp and 36 dashes are written, and Text is ignored.
    if (SeparatorOnly == Separator) {
        appendLog(logPath(), {separator}, false);
        return;
    }
    appendLog(logPath(), {redacted(Text, secrets)});
    // The operator detail is written only when asked for and present, followed by a separator.
    if (WithDetail == Separator && !club.stMensagemClubPetroAux.isEmpty()) {
        appendLog(logPath(), {redacted(club.stMensagemClubPetroAux, secrets)});
        appendLog(logPath(), {separator}, false);
    }
}

// The mark of a redemption that cannot go on: no CNPJ, no authorisation, type "F", and no balance
// left.
void ConsumerSale::failClubPetroRedemption()
{
    ClubPetroCustomer &club = clubPetroCustomerOf(m_context.state());
    club.stCDCNPJRESGSALDO.clear();
    club.stCDINTRESGSALDO.clear();
    club.stIDTIPORESGATE = QStringLiteral("F");
    club.doSaldoRest = 0.0;
}

// Needs the branch's redemption credentials. On success it sets the till's token and the API root
// that the consult and redemption post to; on failure it turns the online switch off.
bool ConsumerSale::buscaTokenResgate(const QString &CDFILIAL)
{
    ClubPetroLink &link = m_context.state().clubPetro;
    ClubPetroCustomer &club = clubPetroCustomerOf(m_context.state());
    desalocaVariaveisClubPetro();
    ClientDataSet &credentials = m_context.data().cdsDadosResgSaldo;
    QString error;
    // The load result is not checked. A failed or empty load shows up in the next check as a
    // missing id or secret.
    loadPacket(credentials, m_context.server().startupLookups.getDadosResgSaldo(CDFILIAL), error);
    const QString id = credentials.Active() ? credentials.FindField(QStringLiteral("DSIDRESGS")).AsString() : QString();
    const QString secret = credentials.Active() ? credentials.FindField(QStringLiteral("DSSENHARESGS")).AsString() : QString();
    // Without both values, no request is sent, and the parameters message is left for the caller.
    if (id.isEmpty() || secret.isEmpty()) {
        club.stMensagemClubPetro = m_context.Msg(QStringLiteral("PARAMRESGSALDO"));
        failClubPetroRedemption();
        return false;
    }
    // One builder makes both the real request and the logged one, so the two differ only in the
    // secret.
    const auto tokenRequest = [&id](const QString &secretText) {
        return Http::retornaJSON({QStringLiteral("grant_type=client_credentials"), QStringLiteral("client_id=") + id,
                                  QStringLiteral("client_secret=") + secretText});
    };
    // The real, unmasked request body is kept on the sale's customer; only the masked copy reaches
    // the log.
    club.JSONBody = tokenRequest(secret);
    const QString body = Http::URLEncode(club.JSONBody);
    // The log gets the request built with the secret already replaced: a secret the JSON or
    // the URL encoding rewrote ('"', '\\') would slip past a search for its raw text.
    const QString loggedRequest = tokenRequest(QStringLiteral("***"));
    const QString loggedBody = Http::URLEncode(loggedRequest);
    logClubPetro(QString(), Separator, Plain);
    logClubPetro(QStringLiteral("-------> Token"), Plain, Plain);
    logClubPetro(QStringLiteral("Request: ") + loggedRequest, Plain, Plain);
    logClubPetro(QStringLiteral("Header: "), Plain, Plain);
    logClubPetro(QStringLiteral("Body: ") + loggedBody, Plain, Plain);
    const Http::HttpAnswer answer
        = Http::send(clubPetroTokenUrl(), QStringLiteral("JSON"), QStringLiteral("POST"), QString(), body, TimeoutSeconds);
    // Status and text of this request are kept for the caller, replacing those of the previous
    // request.
    club.arResultClubPetro = Variant(QList<Variant>{Variant(answer.status), Variant(answer.text)});
    // The answer must name both a token and an access point; either one missing fails the whole
    // token request.
    const QString token = answer.ok() ? jsonMember(answer.text, QStringLiteral("access_token")) : QString();
    QString point = answer.ok() ? jsonMember(answer.text, QStringLiteral("access_point")) : QString();
    if (!token.isEmpty() && !point.isEmpty()) {
        link.stTokenApiClubPetro = token;
        logClubPetro(QStringLiteral("Response: ") + withMembersHidden(answer.text, {QStringLiteral("access_token")}),
                     Plain, Plain);
        // Backslashes are dropped from the access point, and "sale" is appended after a single
        // slash. For example, "api/v1" and "api/v1/" both become "api/v1/sale".
        point.remove(QLatin1Char('\\'));
        link.UrlRaizAPIClubPetro = point + (point.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/"))
            + QStringLiteral("sale");
        // A new token discards the previous consult's answer.
        club.stClubPetroResult.clear();
        logClubPetro(QStringLiteral("-------> Fim Token"), Plain, Plain);
        return true;
    }
    // A 200 without a usable token is garbage, and garbage is no answer.
    club.stErroRequisicao = answer.ok() ? QStringLiteral("resposta sem token: ") + answer.text.left(200) : answer.text;
    // A request that never completed gets the generic text; any other failure shows its status and
    // the readable part of the error.
    club.stMensagemClubPetro = answer.status == Http::NotCompleted
        ? QStringLiteral("Erro na requisição: Desconhecido -> buscaTokenResgate. ")
        : QStringLiteral("Erro na requisição: %1 - %2").arg(answer.status).arg(shownText(club.stErroRequisicao));
    // The detail holds the masked body, not the real one, so the secret cannot reach the
    // operator's screen.
    club.stMensagemClubPetroAux = detailOf(QString(), loggedBody, QStringLiteral("Adicional: ") + club.stErroRequisicao);
    failClubPetroRedemption();
    // Only failures turn the till's online switch off; this success path does not turn it back on.
    link.stClubPetroOnline = QStringLiteral("N");
    logClubPetro(QStringLiteral("-------> Fim Token"), Plain, Plain);
    return false;
}

bool ConsumerSale::buscaDadosConsClubPetro(const QString &Token, const QString &Documento, const QString &Tipo)
{
    ClubPetroLink &link = m_context.state().clubPetro;
    ClubPetroCustomer &club = clubPetroCustomerOf(m_context.state());
    desalocaVariaveisClubPetro();
    // The store code sent in the body is the branch CNPJ read from the server, checked by the
    // context before use.
    club.stCNPJFil = m_context.checkedValue(m_context.server().consumers.getCNPJFil(m_context.state().params.stCDFILIAL),
                                            QStringLiteral("getCNPJFil"), m_context.state().params.stCDFILIAL)
                         .toString();
    // Tipo "N" asks by CPF; any other value asks by DNI and is not retried.
    const bool byCpf = Tipo == Plain;
    const QString header = QStringLiteral("token:") + Token + QStringLiteral(";");
    // The document and the store code are JSON-quoted, so characters in them cannot break the
    // body.
    const QString body = QStringLiteral("{\"cliente\":{\"operacao\":\"Consulta\",\"%1\":%2,\"cod_loja\":%3}}")
                             .arg(byCpf ? QStringLiteral("cpf") : QStringLiteral("dni"), jsonString(Documento),
                                  jsonString(club.stCNPJFil));
    logClubPetro(QString(), Separator, Plain);
    logClubPetro(QStringLiteral("------->Consulta"), Plain, Plain);
    logClubPetro(QStringLiteral("Request: ") + body, Plain, Plain);
    logClubPetro(QStringLiteral("Header: ") + Http::redactedHeader(header), Plain, Plain);
    logClubPetro(QStringLiteral("Body: ") + body, Plain, Plain);
    const Http::HttpAnswer answer = Http::send(link.UrlRaizAPIClubPetro, QStringLiteral("JSON"), QStringLiteral("POST"),
                                               header, body, TimeoutSeconds);
    club.arResultClubPetro = Variant(QList<Variant>{Variant(answer.status), Variant(answer.text)});
    // Reset before the answer is read, so only a not-found or refused answer below leaves it
    // false.
    club.boCliClubPetroExiste = true;
    const QString detail = detailOf(Http::redactedHeader(header), body, QString());
    // A failed request, or a 200 whose text is not a JSON object, turns the switch off and leaves
    // the generic programme error.
    if (!answer.ok() || !isJsonObject(answer.text)) {
        link.stClubPetroOnline = QStringLiteral("N");
        club.stErroRequisicao = answer.ok() ? QStringLiteral("resposta ilegível: ") + answer.text.left(200) : answer.text;
        logClubPetro(QString(), Separator, Plain);
        logClubPetro(answer.status == Http::NotCompleted
                         ? QStringLiteral("Erro na requisição: Erro desconhecido -> buscaDadosConsClubPetro")
                         : QStringLiteral("Erro na requisição: %1").arg(answer.status),
                     Plain, Plain);
        club.stMensagemClubPetro = m_context.Msg(QStringLiteral("ERROCLUBPETRO"));
        club.stMensagemClubPetroAux = detail + QStringLiteral("Adicional: ") + club.stErroRequisicao;
        return false;
    }
    club.stClubPetroResult = answer.text;
    // The redemption password in the answer is hidden in the log, though the answer is kept whole
    // in stClubPetroResult.
    logClubPetro(QStringLiteral("Response: ") + withMembersHidden(answer.text, {QStringLiteral("senha_resgate")}), Plain,
                 Plain);
    // Not found is what the member says, not a "false" anywhere in the answer.
    if (jsonMember(answer.text, QStringLiteral("status_retorno")) == QLatin1String("false")) {
        // A CPF not found is tried once more as a DNI. The inner call cannot retry again, and its
        // own messages are replaced here when it also fails.
        if (byCpf && buscaDadosConsClubPetro(Token, Documento, QStringLiteral("S")))
            return true;
        club.boCliClubPetroExiste = false;
        club.stMensagemClubPetro = m_context.Msg(QStringLiteral("CLICLUBPETRO_NAO"));
        club.stMensagemClubPetroAux = detail;
        return false;
    }
    return acceptClubPetroCustomer(answer.text, Documento, detail);
}

bool ConsumerSale::acceptClubPetroCustomer(const QString &answer, const QString &Documento, const QString &detail)
{
    ClubPetroCustomer &club = clubPetroCustomerOf(m_context.state());
    const QString blocked = jsonMember(answer, QStringLiteral("bloqueado"));
    const QString status = jsonMember(answer, QStringLiteral("flg_status_cliente"));
    logClubPetro(QStringLiteral("bloqueado:") + blocked, Plain, Plain);
    logClubPetro(QStringLiteral("flg_status_cliente:") + status, Plain, Plain);
    // A blocked customer is refused before the status is looked at; status "0" refuses only an
    // unblocked one.
    const QString refusal = blocked == QLatin1String("1") ? QStringLiteral("CLICLUBPET_BLOQ")
        : status == QLatin1String("0")                   ? QStringLiteral("CLICLUBPET_NACEIT")
                                                          : QString();
    if (!refusal.isEmpty()) {
        club.boCliClubPetroExiste = false;
        club.stMensagemClubPetro = m_context.Msg(refusal);
        club.stMensagemClubPetroAux = detail;
        return false;
    }
    ClientDataSet &customers = m_context.data().cdsConsClubPetro;
    // The dataset is created on first use. Each accepted consult appends a row, and the redemption
    // reads the current row.
    if (!customers.Active())
        customers.CreateDataSet();
    customers.Append();
    auto set = [&customers](const char *name, const QString &value) {
        customers.FieldByName(QString::fromLatin1(name)).SetAsString(value);
    };
    set("COD_CLIENTE", jsonMember(answer, QStringLiteral("cod_cliente")));
    set("CARTAO", jsonMember(answer, QStringLiteral("cartao")));
    set("TELCELULAR", jsonMember(answer, QStringLiteral("telcelular")));
    set("CPF_ATIVO", jsonMember(answer, QStringLiteral("cpf_ativo")));
    set("CDCONSRESGSALDO", Documento);
    set("SENHARESGATE", jsonMember(answer, QStringLiteral("senha_resgate")));
    const QString group = jsonMember(answer, QStringLiteral("grupo"));
    set("GRUPOCONS", group);
    bool converted = false;
    const QString rawPoints = jsonMember(answer, QStringLiteral("saldopontos_dalvira"));
    set("SALDOPONTOS", normalisedPoints(rawPoints, &converted));
    if (converted)
        logClubPetro(QStringLiteral("Converteu o Saldo."), Plain, Plain);
    // An empty group in the answer keeps the group of an earlier customer.
    if (!group.isEmpty())
        club.stGrupoConsClubPetro = group;
    customers.Post();
    // A customer who passed the checks is marked as existing, after the row is posted.
    club.boCliClubPetroExiste = true;
    logClubPetro(QStringLiteral("------->Fim Consulta"), Plain, Plain);
    logClubPetro(QString(), Separator, Plain);
    return true;
}

// The redemption carries an id of its own, made once and kept until the programme answers, so
// a redemption sent again after a lost answer is known and not taken twice.
bool ConsumerSale::resgatePontoClubPetro(const QString &Token, double Pontos, const QDateTime &Momento)
{
    // Posts the points redemption for the consulted customer. On success it records the CNPJ, the
    // programme's authorisation, type "O" and the balance left; otherwise it leaves the error
    // message and detail.
    ClubPetroLink &link = m_context.state().clubPetro;
    ClubPetroCustomer &club = clubPetroCustomerOf(m_context.state());
    desalocaVariaveisClubPetro();
    const QString cnpj = m_context.checkedValue(m_context.server().consumers.getCNPJFil(m_context.state().params.stCDFILIAL),
                                                QStringLiteral("getCNPJFil"), m_context.state().params.stCDFILIAL)
                             .toString();
    // The id is made only when none is held, and is cleared only on success, so every retry after
    // a failure carries the same id.
    if (club.stIdUnicoClubPetro.isEmpty())
        club.stIdUnicoClubPetro = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString header = QStringLiteral("token:") + Token + QStringLiteral(";");
    logClubPetro(QString(), Separator, Plain);
    logClubPetro(QStringLiteral("------->Resgate"), Plain, Plain);
    // For example, 1234.5 points are written "1234,50" and sent as "1234.50".
    const QString points = PtBr::FormatFloat(QStringLiteral("0.00"), Pontos).replace(QLatin1Char(','), QLatin1Char('.'));
    logClubPetro(QStringLiteral("Conversão OK: ") + points, Plain, Plain);
    const ClientDataSet &customers = m_context.data().cdsConsClubPetro;
    // Customer fields come from the current row of the consult dataset; they are empty when no
    // consult was accepted.
    auto current = [&customers](const char *name) {
        return customers.Active() ? customers.FindField(QString::fromLatin1(name)).AsString() : QString();
    };
    const QList<QPair<QString, QString>> members{
        {QStringLiteral("operacao"), QStringLiteral("consumo_ponto")}, {QStringLiteral("cod_loja"), cnpj},
        {QStringLiteral("cod_cliente"), current("COD_CLIENTE")}, {QStringLiteral("num_tel_celular"), current("TELCELULAR")},
        {QStringLiteral("cartao"), current("CARTAO")}, {QStringLiteral("pontostotal"), points},
        {QStringLiteral("atendente"), m_context.state().rights.stNMOPERADOR},
        {QStringLiteral("descricao"), QStringLiteral("Vendas Lumbera - Movrela - ONLINE")},
        {QStringLiteral("data"), Momento.toString(QStringLiteral("yyyy-MM-dd"))},
        {QStringLiteral("hora"), Momento.toString(QStringLiteral("hh-mm-ss"))},
        {QStringLiteral("id_consumo_ponto"), club.stIdUnicoClubPetro}};
    QStringList texts;
    // Every member, the points included, goes out as a JSON string.
    for (const auto &[name, value] : members)
        texts.append(jsonString(name) + QLatin1Char(':') + jsonString(value));
    const QString body = QStringLiteral("{\"resgate\":{") + texts.join(QLatin1Char(',')) + QStringLiteral("}}");
    logClubPetro(QStringLiteral("Request: ") + body, Plain, Plain);
    logClubPetro(QStringLiteral("Header: ") + Http::redactedHeader(header), Plain, Plain);
    logClubPetro(QStringLiteral("Body: ") + body, Plain, Plain);
    const Http::HttpAnswer answer = Http::send(link.UrlRaizAPIClubPetro, QStringLiteral("JSON"), QStringLiteral("POST"),
                                               header, body, TimeoutSeconds);
    club.arResultClubPetro = Variant(QList<Variant>{Variant(answer.status), Variant(answer.text)});
    const QString authorisation = answer.ok() ? jsonMember(answer.text, QStringLiteral("autorizacao")) : QString();
    // Success means a completed answer with a non-empty authorisation; anything else, a 200
    // included, counts as failure.
    bool done = !authorisation.isEmpty();
    if (done) {
        logClubPetro(QStringLiteral("Response: ") + answer.text, Plain, Plain);
        club.stCDCNPJRESGSALDO = cnpj;
        club.stCDINTRESGSALDO = authorisation;
        club.stIDTIPORESGATE = QStringLiteral("O");
        bool ok = false;
        // The balance left is read with its decimal point turned into a comma; a value that does
        // not parse is stored as 0.
        const double left = PtBr::StrToFloat(jsonMember(answer.text, QStringLiteral("saldo")).replace(QLatin1Char('.'), QLatin1Char(',')), &ok);
        club.doSaldoRest = ok ? left : 0.0;
        logClubPetro(QStringLiteral("Saldo Restante: ") + PtBr::FloatToStr(club.doSaldoRest), Plain, Plain);
        club.stIdUnicoClubPetro.clear();
    } else {
        // The failed redemption keeps its id, leaves the earlier redemption fields as they were,
        // and sets the programme error for the caller.
        club.stErroRequisicao = answer.ok() ? QStringLiteral("resposta sem autorização: ") + answer.text.left(200) : answer.text;
        logClubPetro(answer.status == Http::NotCompleted
                         ? QStringLiteral("Erro na requisição: Erro desconhecido -> resgatePontoClubPetro")
                         : QStringLiteral("Erro na requisição: %1").arg(answer.status),
                     Plain, Plain);
        club.stMensagemClubPetro = m_context.Msg(QStringLiteral("ERROCLUBPETRO"));
        club.stMensagemClubPetroAux = detailOf(Http::redactedHeader(header), body, QStringLiteral("Adicional: ") + club.stErroRequisicao);
    }
    logClubPetro(QStringLiteral("------->Fim Resgate"), Plain, Plain);
    logClubPetro(QString(), Separator, Plain);
    // Written at the end of every redemption, whether it succeeded or not.
    logClubPetro(QStringLiteral("RESGATE UTILIZADO NA VENDA"), Plain, Plain);
    return done;
}
