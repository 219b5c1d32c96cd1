// The GCOM cashback cancellation of a cancelled sale: an XML "cancelBalance" with the bearer
// token of the installation, judged on the answer's real HTTP status and its error element.
// The platform knows a sale by its CNPJ and fiscal number, so a cancellation sent again after a
// lost answer cancels nothing twice.
#include "consumersale.h"
#include "partners_p.h"

#include <sale/salecontext.h>
#include <sale/saledatasets.h>
#include <sale/serverseams.h>

#include <outside/qub_requisicaohttp.h>
#include <runtime/clientdataset.h>
#include <runtime/clock.h>

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

using namespace PartnerClients;
namespace Http = Qub_requisicaohttp;

namespace {

const QString CancelBalance = QStringLiteral("cancelBalance");

QString field(const ClientDataSet &dataset, const char *name)
{
    return dataset.FieldByName(QString::fromLatin1(name)).AsString();
}

// The children of the answer's document element, by name; false when it does not parse.
bool readAnswer(const QString &fragment, QString &error, QString &message)
{
    QXmlStreamReader reader(fragment);
    int depth = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement && ++depth == 2) {
            const QString name = reader.name().toString();
            const QString text = reader.readElementText(QXmlStreamReader::IncludeChildElements);
            --depth;
            if (name == QLatin1String("error"))
                error = text;
            else if (name == QLatin1String("message"))
                message = text;
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    return !reader.hasError();
}

// Accepted only with status 200 and an answer document whose error reads "false"; an answer
// without its document is no acceptance. `failed` is the outcome of any other answer; an error
// the document states is a refusal, and its message is what the platform answered.
PartnerCall::Outcome judge(int status, const QString &answer, PartnerCall::Outcome failed, QString &answered)
{
    if (status != 200)
        return failed;
    const int start = answer.indexOf(QLatin1String("<root>"));
    const int end = answer.indexOf(QLatin1String("</root>"), start);
    if (start < 0 || end < 0)
        return failed;
    QString error;
    QString message;
    if (!readAnswer(answer.mid(start, end + 7 - start), error, message)) {
        GcomCancellation::LogGCOM(QStringLiteral("Exception: resposta da GCOM ilegível"));
        return failed;
    }
    GcomCancellation::LogGCOM(QStringLiteral("message: ") + loggableAnswer(message, {}));
    if (error == QLatin1String("false"))
        return PartnerCall::Outcome::Done;
    answered = message.isEmpty() ? QStringLiteral("erro sem mensagem") : shownText(message);
    return PartnerCall::Outcome::Refused;
}

} // namespace

bool ConsumerSale::CancelaCashBackGCOM(const QString &Endpoint, const QString &CDFILIAL, const QString &CDCAIXA,
                                       const QString &NRSEQVENDA)
{
    return GcomCancellation(m_context).run(Endpoint, CDFILIAL, CDCAIXA, NRSEQVENDA);
}

// One try within the request's time-out: the till is not held while a stalled platform is
// asked again. A cancellation that did not complete is kept with the sale's key and sent again
// later (the platform cancels a sale once); the operator is told once what the platform said.
PartnerCall ConsumerSale::cancelGcomCashback(const QString &CDFILIAL, const QString &CDLOJA, const QString &CDCAIXA,
                                             const QString &NRSEQVENDA, bool send)
{
    QString answered;
    GcomCancellation gcom(m_context);
    const PartnerCall::Outcome outcome = gcom.cancel(CDFILIAL, CDLOJA, CDCAIXA, NRSEQVENDA, answered, send);
    if (outcome == PartnerCall::Outcome::Done)
        return {};
    PartnerCall call{outcome, QString(), gcom.unanswered()};
    if (outcome == PartnerCall::Outcome::Refused) {
        call.text = QStringLiteral("A GCOM recusou o cancelamento do cashback da venda %1. A GCOM respondeu: %2.")
                        .arg(NRSEQVENDA, answered);
    } else if (gcom.sentElsewhere()) {
        call.text = QStringLiteral("O cancelamento do cashback GCOM da venda %1, guardado neste caixa, está sendo "
                                   "reenviado agora; o resultado é mostrado entre vendas.")
                        .arg(NRSEQVENDA);
    } else {
        call.text = QStringLiteral("O cancelamento do cashback GCOM da venda %1 não foi confirmado. A GCOM respondeu: %2. "
                                   "Ele fica guardado neste caixa e será reenviado.")
                        .arg(NRSEQVENDA, answered);
    }
    GcomCancellation::LogGCOM(QStringLiteral("Cancelamento de cashback pendente na GCOM. Filial: %1 Caixa: %2 "
                                             "Sequencial Venda: %3")
                                  .arg(CDFILIAL, CDCAIXA, NRSEQVENDA));
    m_context.message(call.text, 3);
    return call;
}

PartnerCall::Outcome GcomCancellation::cancel(const QString &CDFILIAL, const QString &CDLOJA, const QString &CDCAIXA,
                                              const QString &NRSEQVENDA, QString &answered, bool send)
{
    GcomRequest request;
    PartnerCall::Outcome outcome = PartnerCall::Outcome::Done;
    if (build(CDFILIAL, CDLOJA, CDCAIXA, NRSEQVENDA, request, outcome, answered)) {
        if (send) {
            outcome = sendOnce(request, NRSEQVENDA, answered, m_unanswered, m_sentElsewhere);
            // The pass of kept calls is sending this very cancellation now: it stays kept as it is.
            if (m_sentElsewhere)
                return outcome;
        } else {
            answered = QStringLiteral("não consultada: um parceiro desta operação não respondeu a tempo");
            LogGCOM(QStringLiteral("Exception: não enviado agora: um parceiro desta operação não respondeu a tempo"));
            outcome = PartnerCall::Outcome::Pending;
        }
    }
    if (outcome == PartnerCall::Outcome::Pending)
        keepPending(QStringLiteral("GCOM"), keyOf(NRSEQVENDA),
                    {{QStringLiteral("CDFILIAL"), CDFILIAL}, {QStringLiteral("CDLOJA"), CDLOJA},
                     {QStringLiteral("CDCAIXA"), CDCAIXA}, {QStringLiteral("NRSEQVENDA"), NRSEQVENDA}});
    return outcome;
}

// A cancellation the platform took is remembered: whichever door or pass tells it again finds
// it done and sends nothing.
PartnerCall::Outcome GcomCancellation::sendOnce(const GcomRequest &request, const QString &NRSEQVENDA,
                                                QString &answered, bool &unanswered, bool &elsewhere)
{
    const CallClaim claim(QStringLiteral("GCOM"), keyOf(NRSEQVENDA));
    elsewhere = !claim.held();
    if (elsewhere)
        return PartnerCall::Outcome::Pending;
    if (doneBefore(QStringLiteral("GCOM"), keyOf(NRSEQVENDA)))
        return PartnerCall::Outcome::Done;
    const PartnerCall::Outcome outcome = request.send(answered, unanswered);
    if (outcome == PartnerCall::Outcome::Done)
        rememberDone(QStringLiteral("GCOM"), keyOf(NRSEQVENDA));
    return outcome;
}

QString GcomCancellation::keyOf(const QString &NRSEQVENDA)
{
    return QStringLiteral("cancelamento do cashback GCOM da venda %1").arg(NRSEQVENDA);
}

bool GcomCancellation::build(const QString &CDFILIAL, const QString &CDLOJA, const QString &CDCAIXA,
                             const QString &NRSEQVENDA, GcomRequest &request, PartnerCall::Outcome &outcome,
                             QString &answered)
{
    return buildFrom(m_context.data().cdsDadosGCOM, m_context.server().partners.getDadosGCOM(CDFILIAL, CDLOJA),
                     m_context.server().partners.getVendaGCOM(CDFILIAL, CDCAIXA, NRSEQVENDA), NRSEQVENDA, request,
                     outcome, answered);
}

bool GcomCancellation::buildFrom(ClientDataSet &settings, const Variant &settingsAnswer, const Variant &saleAnswer,
                                 const QString &NRSEQVENDA, GcomRequest &request, PartnerCall::Outcome &outcome,
                                 QString &answered)
{
    QString error;
    outcome = PartnerCall::Outcome::Pending;
    if (!loadPacket(settings, settingsAnswer, error)) {
        LogGCOM(QStringLiteral("Exception: ") + error);
        answered = QStringLiteral("parâmetros GCOM da loja não lidos: ") + error;
        return false;
    }
    outcome = PartnerCall::Outcome::Done;
    if (settings.IsEmpty() || field(settings, "IDUTLINTEGCOM") != QLatin1String("S"))
        return false;
    switch (buildRequest(settings, CancelBalance, saleAnswer, NRSEQVENDA, request, answered)) {
    case Built::Nothing:
        return false;
    case Built::Failed:
        outcome = PartnerCall::Outcome::Pending;
        return false;
    case Built::Request:
        break;
    }
    return true;
}

bool GcomCancellation::run(const QString &Endpoint, const QString &CDFILIAL, const QString &CDCAIXA,
                           const QString &NRSEQVENDA)
{
    GcomRequest request;
    const Built built = buildRequest(m_context.data().cdsDadosGCOM, Endpoint,
                                     m_context.server().partners.getVendaGCOM(CDFILIAL, CDCAIXA, NRSEQVENDA),
                                     NRSEQVENDA, request, m_answered);
    if (built != Built::Request)
        return built == Built::Nothing;
    return request.send(m_answered, m_unanswered) == PartnerCall::Outcome::Done;
}

// The request of the sale's cancellation from the loaded settings and the sale's data: Nothing
// when the platform has nothing of it (another endpoint, a sale unknown there or without the
// customer's phone); Failed (logged, `answered`) when the base did not give the sale.
GcomCancellation::Built GcomCancellation::buildRequest(const ClientDataSet &settings, const QString &Endpoint,
                                                       const Variant &saleAnswer, const QString &NRSEQVENDA,
                                                       GcomRequest &request, QString &answered)
{
    LogGCOM(QStringLiteral(" "));
    LogGCOM(QStringLiteral(" "));
    LogGCOM(QStringLiteral("Função: CancelaCashBackGCOM"));
    const QString url = field(settings, "CDURLGCOM");
    ClientDataSet cdsVendaGCOM(QStringLiteral("cdsVendaGCOM"));
    QString error;
    if (!loadPacket(cdsVendaGCOM, saleAnswer, error)) {
        answered = QStringLiteral("venda não lida da base: ") + error;
        LogGCOM(QStringLiteral("Exception: ") + error);
        return Built::Failed;
    }
    LogGCOM(QStringLiteral("Endpoint: ") + Endpoint);
    LogGCOM(QStringLiteral("URL Api: ") + url);
    LogGCOM(QStringLiteral("Sequencial Venda: ") + NRSEQVENDA);
    const bool found = !cdsVendaGCOM.IsEmpty();
    if (Endpoint != CancelBalance || !found || field(cdsVendaGCOM, "NRTELGCOM").trimmed().isEmpty())
        return Built::Nothing;
    request.body = montaXmlCancelBalance(field(settings, "CDBRANDIDGCOM"), field(cdsVendaGCOM, "NRINSJURIEST"),
                                         field(cdsVendaGCOM, "NRNOTAFISCALCE"), field(cdsVendaGCOM, "NRCOMANDAEXT"));
    request.url = url + QLatin1Char('/') + Endpoint;
    request.token = field(settings, "IDTOKENAPIGCOM");
    LogGCOM(QStringLiteral("Xml Body: ") + request.body);
    return Built::Request;
}

PartnerCall::Outcome GcomRequest::send(QString &answered, bool &unanswered) const
{
    const Http::HttpAnswer answer = Http::sendAuthorised(url, body, QStringLiteral("POST"),
                                                         QStringLiteral("Bearer ") + token, QStringLiteral("15"),
                                                         QStringLiteral("xml"));
    // The platform's answer is logged as text a person can read: it may hold anything.
    GcomCancellation::LogGCOM(
        QStringLiteral("Response: %1 %2").arg(answer.status).arg(loggableAnswer(answer.text, {token})));
    unanswered = answer.status == Http::NotCompleted;
    answered = answeredText(answer.status, answer.text, answer.ok(), {token});
    // A refusal the platform answered in words (or an authorisation it refused) is final; any
    // other failure may have cancelled the sale there without the answer reaching the till.
    const bool refused = answer.status >= 400 && answer.status < 500 && answer.status != 408 && answer.status != 429;
    return judge(answer.status, answer.text,
                 refused ? PartnerCall::Outcome::Refused : PartnerCall::Outcome::Pending, answered);
}

QString GcomCancellation::montaXmlCancelBalance(const QString &brandId, const QString &cnpj, const QString &saleCode,
                                                const QString &saleExtCode)
{
    QString body;
    QXmlStreamWriter xml(&body);
    xml.writeStartElement(QStringLiteral("root"));
    xml.writeStartElement(QStringLiteral("data"));
    xml.writeTextElement(QStringLiteral("brandId"), brandId);
    xml.writeTextElement(QStringLiteral("cnpj"), cnpj);
    xml.writeTextElement(QStringLiteral("saleCode"), saleCode);
    xml.writeTextElement(QStringLiteral("saleExtCode"), saleExtCode.isEmpty() ? QStringLiteral("null") : saleExtCode);
    xml.writeEndElement();
    xml.writeEndElement();
    return body.remove(QStringLiteral("\r\n"));
}

// The token travels only in the authorisation value: no line written here carries it.
void GcomCancellation::LogGCOM(const QString &text)
{
    const QDateTime now = Clock::now();
    appendLog(QStringLiteral("Dados\\logApiGCOM\\%1\\%2\\logApiGCOM_%3.txt")
                  .arg(now.toString(QStringLiteral("yyyy")), now.toString(QStringLiteral("MM")),
                       now.toString(QStringLiteral("dd"))),
              {text});
}
