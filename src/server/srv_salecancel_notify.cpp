/*
 * Carries out what a committed cancellation owes outside the base. Each step function reads what
 * it needs and calls one host service inside guarded, so an exception is logged instead of
 * escaping. It logs the outcome with logCancel and returns true only when the step can count as
 * done. mirrorDebit and exportStatement then set the sale's done flag (IDEXPDEBCENT,
 * IDEXPEXTCANC). On failure they leave the flag unset and pass a pending notice to
 * Ravuvozozod::Mensagem. criaOrdemCRMBONUS posts its XML itself and keeps a separate daily log
 * with the authorisation masked.
 */
#include "srv_salecancel_p.h"

#include "servercall.h"
#include "srv_consumers_p.h"
#include "srv_loyalty.h"
#include "statement.h"
#include "trdmvendacons.h"

#include <outside/qub_requisicaohttp.h>
#include <outside/ravuvozozod.h>
#include <runtime/clientdataset.h>
#include <runtime/clock.h>
#include <runtime/money.h>
#include <runtime/sitepaths.h>

#include <QRegularExpression>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <QXmlStreamWriter>

#include <exception>
#include <functional>

namespace {

using namespace SaleCancellation;
using Srv_Kal51000::SaleCancelRequest;

// Only movement types C and F, ordered by date, family and sequence: exactly the lines
// exportStatement sends as the reversal.
const Statement adqExtratoConsCanc{"adqExtratoConsCanc",
    "SELECT CDCLIENTE, CDCONSUMIDOR, CDFAMILISALD, DTMOVEXTCONS, NRSEQMOVEXT, CDTIPORECE, CDFILIAL, CDCAIXA, "
    "DSOPEEXTCONS, VRMOVEXTCONS, VRSALDCONEXT, IDTPMOVEXT, NRDEPOSICONS, NRSEQMOVCAIXA FROM EXTRATOCONS "
    "WHERE CDFILIAL = :P_CDFILIAL AND CDCAIXA = :P_CDCAIXA AND NRSEQVENDA = :P_NRSEQVENDA "
    "AND IDTPMOVEXT IN ('C', 'F') ORDER BY DTMOVEXTCONS, CDFAMILISALD, NRSEQMOVEXT"};
// Written only after the statement server answered, so an unset flag means the export is still
// owed.
const Statement acmExpExtCancFeito{"acmExpExtCancFeito",
    "UPDATE VENDA SET IDEXPEXTCANC = 'S' WHERE CDFILIAL = :CDFILIAL AND CDCAIXA = :CDCAIXA AND NRSEQVENDA = :NRSEQVENDA"};

// Runs one outside call; a host that raises is logged with the call's name and the work goes
// on with the next call.
bool guarded(const QString &name, const std::function<void()> &call)
{
    // Returns false when the call threw. Callers mostly rely instead on a flag set inside the
    // lambda, which stays false when the call throws before setting it.
    try {
        call();
        return true;
    } catch (const std::exception &error) {
        // The exception text comes as local 8-bit bytes and is decoded as such.
        logCancel(QStringLiteral("%1: exceção: %2").arg(name, QString::fromLocal8Bit(error.what())));
    } catch (...) {
        logCancel(QStringLiteral("%1: exceção desconhecida").arg(name));
    }
    return false;
}

// The answer's outcome as one log line.
QString outcomeText(bool answered, const QString &failure, const QString &element0)
{
    // A failure wins over the answered flag. Answered with failure "timeout" gives "falhou:
    // timeout"; not answered and no failure gives "sem resposta".
    if (!failure.isEmpty())
        return QStringLiteral("falhou: ") + failure;
    if (!answered)
        return QStringLiteral("sem resposta");
    return QStringLiteral("respondeu ") + element0;
}

QString element0Text(const Variant &value)
{
    // A blank value shows "(vazio)", so the log line never ends in nothing.
    return value.isBlank() ? QStringLiteral("(vazio)") : value.toString();
}

void logDbOutcome(const QString &name, const Variant &written)
{
    // Success writes nothing. A failed flag write is only logged and never changes the step's own
    // result.
    if (written.isFailure())
        logCancel(QStringLiteral("%1 não gravado: %2").arg(name, written.failureText()));
}

// The sale's debit movements as its cancellation left them (marked "X", balances given back).
const Statement adqMoviClieEspelho{"adqMoviClieEspelho",
    "SELECT CDCLIENTE, CDCONSUMIDOR, VRSALDOCONS, NRSEQMOVCLI FROM MOVICLIE "
    "WHERE CDFILIAL = :P_CDFILIAL AND CDCAIXA = :P_CDCAIXA AND NRSEQVENDA = :P_NRSEQVENDA ORDER BY NRSEQMOVCLI"};
// Set only once every central update succeeded.
const Statement acmExpDebCentFeito{"acmExpDebCentFeito",
    "UPDATE VENDA SET IDEXPDEBCENT = 'S' WHERE CDFILIAL = :CDFILIAL AND CDCAIXA = :CDCAIXA AND NRSEQVENDA = :NRSEQVENDA"};

void tellDebitMirrorPending()
{
    Ravuvozozod::Mensagem(QStringLiteral("Atenção! Não foi possível avisar a base central do débito cancelado. A venda "
                                         "foi cancelada e o estorno do débito ficou marcado como pendente de envio à "
                                         "base central."),
                          QString(), QString(), QStringLiteral("N"), Ravuvozozod::Error, QString(), QString(), 0);
}

// The data module's stock line for this event (FALHA_CONEXAO_SRV_CANC) promises an export
// once the connection is back, which nothing here performs: the cashier is told what stands,
// a cancelled sale whose reversal is marked as still owed to the statement server.
void tellExportPending()
{
    Ravuvozozod::Mensagem(QStringLiteral("Atenção! Não foi possível estabelecer uma conexão com o servidor de extrato. "
                                         "A venda foi cancelada e o estorno do extrato ficou marcado como pendente de "
                                         "exportação."),
                          QString(), QString(), QStringLiteral("N"), Ravuvozozod::Error, QString(), QString(), 0);
}

// The branch's campaign is asked only for a sale online loyalty could be told of.
QString activeCampaign(const CancelledSale &sale)
{
    // Stays empty when the call throws or fails. notifyOnlineLoyalty then treats the branch as
    // having no campaign and counts the step done.
    QString campaign;
    guarded(QStringLiteral("getCampanha"), [&] {
        // Passes the legacy module rdmVendaCons() and the sale's branch to getCampanha; the result
        // is read as campaign text.
        const Variant active = Srv_Kal51000::getCampanha(rdmVendaCons(), sale.CDFILIAL);
        if (active.isFailure())
            logCancel(QStringLiteral("getCampanha falhou: ") + active.failureText());
        else
            campaign = active.toString().trimmed();
    });
    return campaign;
}

// What of the online loyalty partner's answer may be shown to the cashier: its words on one
// line, at most 200 characters; a page or a data structure (an error page, a stack trace in
// JSON) is no message for the cashier and stays in the log only.
constexpr int PartnerWordsLimit = 200;

QString cashierWords(const QString &answer)
{
    QString text;
    // Control characters become spaces before simplified collapses runs of spaces, so "Saldo\r\n
    // cancelado" becomes "Saldo cancelado".
    for (const QChar c : answer)
        text += c.isPrint() ? c : QLatin1Char(' ');
    text = text.simplified();
    // The pattern is a '<' followed by a letter, '/', '!' or '?' and running up to '>'. It matches
    // "<html>", "</p>" and "<!DOCTYPE html>", but not "a < b".
    static const QRegularExpression markup(QStringLiteral("<[A-Za-z/!?][^>]*>"));
    if (text.contains(markup) || text.startsWith(QLatin1Char('{')) || text.startsWith(QLatin1Char('[')))
        return {};
    // A text of 250 characters becomes its first 197 plus "...", exactly 200 characters.
    if (text.size() > PartnerWordsLimit)
        text = text.left(PartnerWordsLimit - 3) + QStringLiteral("...");
    return text;
}

} // namespace

namespace SaleCancellation {

// The central base keeps the cancelled debit until every change reaches it: the sale's rows
// marked cancelled, and each consumer movement's balance as the give-back left it (read from the
// base, so a start after a stop sends what the cancellation committed). Until then the sale
// keeps its pending mark and the cashier is told.
bool mirrorDebit(const SaleCancelRequest &, const CancelledSale &sale)
{
    // Read after the commit on a fresh call, so the balances sent are the committed ones.
    const Variant moves = ServerCall().packet(adqMoviClieEspelho, {{"P_CDFILIAL", sale.CDFILIAL},
                                                                   {"P_CDCAIXA", sale.CDCAIXA},
                                                                   {"P_NRSEQVENDA", sale.NRSEQVENDA}});
    if (moves.isFailure()) {
        logCancel(QStringLiteral("estorno do débito na base central pendente: movimentos não lidos: ") + moves.failureText());
        return false;
    }
    // The list starts with one UPD_ULT_MOVICLIE update keyed by the branch, desk and sale, with a
    // zero amount. The loop below then adds one UPD_SALDO_MOVICLIE update per movement.
    QList<CentralMovementUpdate> updates{{sale.CDFILIAL, sale.CDCAIXA, {}, {}, sale.NRSEQVENDA, {},
                                          QStringLiteral("UPD_ULT_MOVICLIE"), 0}};
    const DataPacket &rows = moves.packet();
    for (int row = 0; row < rows.rows.size(); ++row) {
        const QString consumer = rows.value(row, QStringLiteral("CDCONSUMIDOR")).toString().trimmed();
        // A movement without a consumer has no balance to send and is skipped.
        if (!consumer.isEmpty())
            updates.append({{}, {}, rows.value(row, QStringLiteral("CDCLIENTE")).toString(), consumer, sale.NRSEQVENDA,
                            rows.value(row, QStringLiteral("NRSEQMOVCLI")).toString(), QStringLiteral("UPD_SALDO_MOVICLIE"),
                            Money::RoundDec(ConsumerAccounts::money(rows.value(row, QStringLiteral("VRSALDOCONS"))), 2)});
    }
    bool allDone = true;
    // Every update is tried even after one fails. allDone ends true only if each of them
    // succeeded.
    for (const CentralMovementUpdate &update : updates) {
        bool done = false;
        guarded(QStringLiteral("UpdMoviclieCentral ") + update.operation, [&] {
            const HostResult answer = hostServices().UpdMoviclieCentral(update);
            done = answer.ok;
            logCancel(QStringLiteral("UpdMoviclieCentral %1 %2: %3")
                          .arg(update.operation, update.nrSeqMovCli, answer.ok ? QStringLiteral("feito") : answer.failure));
        });
        // done stays false when guarded caught an exception.
        allDone = allDone && done;
    }
    // The flag is not written, so the sale still shows the debit as owed to the central base.
    if (!allDone) {
        logCancel(QStringLiteral("estorno do débito da venda %1 pendente na base central").arg(sale.NRSEQVENDA));
        tellDebitMirrorPending();
        return false;
    }
    // Returns true even when the flag write fails; that failure is only logged.
    logDbOutcome(QStringLiteral("estorno do débito na base central"),
                 ServerCall().write(acmExpDebCentFeito, {{"CDFILIAL", sale.CDFILIAL}, {"CDCAIXA", sale.CDCAIXA},
                                                         {"NRSEQVENDA", sale.NRSEQVENDA}}));
    return true;
}

// The reversal lines go to the online statement server; until it takes them the sale keeps
// its pending mark, so the export can be made later.
bool exportStatement(const SaleCancelRequest &request, const CancelledSale &sale)
{
    const Variant lines = ServerCall().packet(adqExtratoConsCanc, {{"P_CDFILIAL", sale.CDFILIAL},
                                                                   {"P_CDCAIXA", sale.CDCAIXA},
                                                                   {"P_NRSEQVENDA", sale.NRSEQVENDA}});
    // A sale without reversal lines is also left pending, since an empty packet gives the server
    // nothing to take.
    if (lines.isFailure() || lines.packet().isEmpty()) {
        logCancel(QStringLiteral("exportação VENDA_CANC pendente: linhas não lidas ")
                  + (lines.isFailure() ? lines.failureText() : QString()));
        tellExportPending();
        return false;
    }
    bool sent = false;
    guarded(QStringLiteral("ExtratoConsOnline VENDA_CANC"), [&] {
        ClientDataSet dataset;
        dataset.SetData(lines.packet());
        OnlineStatementRequest call;
        call.cdFilial = sale.CDFILIAL;
        call.url = request.CDURLWSEXTCONS;
        call.operation = QStringLiteral("VENDA_CANC");
        call.cdCaixa = sale.CDCAIXA;
        call.nrVenda = sale.NRSEQVENDA;
        // Only whether the server answered is checked, not what it answered.
        sent = hostServices().ExtratoConsOnline(call, dataset).answered;
    });
    if (!sent) {
        logCancel(QStringLiteral("exportação VENDA_CANC da venda %1 pendente: servidor de extrato sem resposta")
                      .arg(sale.NRSEQVENDA));
        tellExportPending();
        return false;
    }
    logDbOutcome(QStringLiteral("exportação VENDA_CANC"),
                 ServerCall().write(acmExpExtCancFeito, {{"CDFILIAL", sale.CDFILIAL}, {"CDCAIXA", sale.CDCAIXA},
                                                         {"NRSEQVENDA", sale.NRSEQVENDA}}));
    logCancel(QStringLiteral("exportação VENDA_CANC da venda %1 feita").arg(sale.NRSEQVENDA));
    return true;
}

bool refreshCentralBalance(const SaleCancelRequest &request, const CancelledSale &sale)
{
    bool refreshed = false;
    guarded(QStringLiteral("AtuSaldoExtCons"), [&] {
        // The request's branch goes with the sale's customer and consumer, not the sale's branch.
        // No flag is written here; the result alone tells the caller.
        const HostResult done = hostServices().AtuSaldoExtCons({request.CDFILIAL, sale.CDCLIENTE, sale.CDCONSUMIDOR});
        refreshed = done.ok;
        logCancel(QStringLiteral("AtuSaldoExtCons: ") + (done.ok ? QStringLiteral("feito") : done.failure));
    });
    return refreshed;
}

// ---- partners -------------------------------------------------------------------------------

bool notify4All(const SaleCancelRequest &request, const CancelledSale &sale)
{
    // Only a confirmed answer counts as posted: anything else stays to send. The till gave the
    // cashback back itself while the record waited: told once, it is not told again.
    bool posted = doneByTill("4ALL", sale);
    // posted starts from doneByTill's answer; when true, no call is made below.
    if (posted)
        logCancel(QStringLiteral("IntegracaoFid4All VENDA_CANC da venda %1 já feita pelo caixa").arg(sale.NRSEQVENDA));
    const auto tell = [&] {
        Fid4AllRequest call;
        call.operation = QStringLiteral("VENDA_CANC");
        call.url = request.CDURLWSFID4ALL;
        call.cdFilial = sale.CDFILIAL;
        call.cdCaixa = sale.CDCAIXA;
        call.nrSeqVenda = sale.NRSEQVENDA;
        const Fid4AllAnswer answer = hostServices().IntegracaoFid4All(call);
        // posted needs an answer, no failure text and the answer's refused flag set to true. Any
        // other answer leaves the step to send again.
        posted = answer.answered && answer.failure.isEmpty() && answer.refused;
        logCancel(QStringLiteral("IntegracaoFid4All VENDA_CANC: ")
                  + outcomeText(answer.answered, answer.failure, answer.refused ? QStringLiteral("True")
                                                                                 : QStringLiteral("False")));
    };
    if (!posted)
        guarded(QStringLiteral("IntegracaoFid4All"), tell);
    // Called on every path, with posted as the last argument, whether or not a call was made.
    logDbOutcome(QStringLiteral("setEnvioFid4ALL"),
                 Srv_Kal51000::setEnvioFid4ALL(rdmVendaCons(), sale.CDFILIAL, sale.CDCAIXA, sale.NRSEQVENDA, posted));
    return posted;
}

bool notifyUds(const SaleCancelRequest &request, const CancelledSale &sale)
{
    bool cancelled = false;
    guarded(QStringLiteral("IntegracaoFidUds"), [&] {
        UdsRequest call;
        call.operation = QStringLiteral("VENDA_CANC");
        call.url = request.CDURLWSFIDUDS;
        call.cdFilial = sale.CDFILIAL;
        call.cdCaixa = sale.CDCAIXA;
        call.nrSeqVenda = sale.NRSEQVENDA;
        const UdsAnswer answer = hostServices().IntegracaoFidUds(call);
        // Here the error flag must be false, unlike the flag the step above checks.
        cancelled = answer.answered && answer.failure.isEmpty() && !answer.error;
        logCancel(QStringLiteral("IntegracaoFidUds VENDA_CANC: ")
                  + outcomeText(answer.answered, answer.failure, answer.error ? QStringLiteral("erro") : QStringLiteral("ok")));
    });
    // Written only on success; a failed call writes nothing.
    if (cancelled)
        logDbOutcome(QStringLiteral("setEnvioFidUDS"),
                     Srv_Kal51000::setEnvioFidUDS(rdmVendaCons(), sale.CDFILIAL, sale.CDCAIXA, sale.NRSEQVENDA));
    return cancelled;
}

bool notifyPromo(const SaleCancelRequest &request, const CancelledSale &sale)
{
    bool answered = false;
    guarded(QStringLiteral("IntegracaoPromo"), [&] {
        PromoRequest call;
        call.operation = QStringLiteral("ABANDONA_CARRINHO");
        call.url = request.CDURLINTEPROMO;
        // An ABANDONA_CARRINHO call for the sale's partner order id, with zero for when and null
        // items.
        call.when = 0;
        call.items = Variant::null();
        call.orderId = sale.IDPEDINTEPROMO;
        call.cdFilial = sale.CDFILIAL;
        call.cdCaixa = sale.CDCAIXA;
        call.nrSeqVenda = sale.NRSEQVENDA;
        const PromoAnswer answer = hostServices().IntegracaoPromo(call);
        // answer.error does not change the result; it only sets the log text.
        answered = answer.answered && answer.failure.isEmpty();
        logCancel(QStringLiteral("IntegracaoPromo ABANDONA_CARRINHO: ")
                  + outcomeText(answer.answered, answer.failure, answer.error ? QStringLiteral("erro") : QStringLiteral("ok")));
    });
    return answered;
}

// No active campaign: nothing the partner could be owed.
bool notifyOnlineLoyalty(const SaleCancelRequest &request, const CancelledSale &sale)
{
    // No campaign: nothing is sent and the step counts as done.
    if (activeCampaign(sale).isEmpty())
        return true;
    bool answered = false;
    guarded(QStringLiteral("FidelidadeOnline"), [&] {
        OnlineLoyaltyNotice call;
        call.url = request.CDURLFIDONLINE;
        call.cdCliente = sale.CDCLIENTE;
        call.cdConsumidor = sale.CDCONSUMIDOR;
        call.cdFilial = sale.CDFILIAL;
        call.cdCaixa = sale.CDCAIXA;
        call.nrSeqVenda = sale.NRSEQVENDA;
        call.dtAbertur = sale.DTABERTUR;
        const PartnerAnswer answer = hostServices().FidelidadeOnline(call);
        answered = answer.answered && answer.failure.isEmpty();
        logCancel(QStringLiteral("FidelidadeOnline CANCELA_SALDO: ")
                  + outcomeText(answer.answered, answer.failure, element0Text(answer.value)));
        // The partner's words reach the cashier only if the call was answered without failure and
        // cashierWords leaves some text.
        const QString text = answer.value.isBlank() ? QString() : cashierWords(answer.value.toString());
        if (answer.answered && answer.failure.isEmpty() && !text.isEmpty())
            Ravuvozozod::Mensagem(text, QString(), QString(), QStringLiteral("N"), 0, QString(), QString(), 0);
    });
    return answered;
}

bool notifyGiftVoucher(const SaleCancelRequest &request, const CancelledSale &sale)
{
    GiftVoucherNotice call;
    call.url = request.CDURLINTVALPRE;
    call.timeout = request.NRSEGREQVALPRE;
    call.cdFilial = sale.CDFILIAL;
    call.cdLoja = sale.CDLOJA;
    call.cdCaixa = sale.CDCAIXA;
    call.idReqValPre = sale.IDREQVALPRE;
    call.nrComandaVnd = sale.NRCOMANDAVND;
    bool confirmed = false;
    guarded(QStringLiteral("ValePresente POST"), [&] {
        const PartnerAnswer answer = hostServices().ValePresente(call);
        // The POST must answer true; anything else ends the step as not done, and no GET is sent.
        confirmed = answer.answered && answer.failure.isEmpty() && answer.value.toBool();
        logCancel(QStringLiteral("ValePresente CANC-RESGATE POST: ")
                  + outcomeText(answer.answered, answer.failure, element0Text(answer.value)));
    });
    if (!confirmed)
        return false;
    // The same call is repeated as a GET. Its outcome is only logged, and the step returns true
    // whatever it answers.
    call.method = QStringLiteral("GET");
    guarded(QStringLiteral("ValePresente GET"), [&] {
        const PartnerAnswer answer = hostServices().ValePresente(call);
        logCancel(QStringLiteral("ValePresente CANC-RESGATE GET: ")
                  + outcomeText(answer.answered, answer.failure, element0Text(answer.value)));
    });
    return true;
}

bool notifyCoreBanking(const SaleCancelRequest &request, const CancelledSale &sale)
{
    CoreBankingNotice call;
    call.url = request.CDURLCOREBANC;
    call.timeout = request.NRTEMPOCOREBANC;
    call.nrCpfCoreBanc = sale.NRCPFCOREBANC;
    call.idReqCoreBanc = sale.IDREQCOREBANC;
    call.cdFilial = sale.CDFILIAL;
    call.cdLoja = sale.CDLOJA;
    call.cdCaixa = sale.CDCAIXA;
    call.nrSeqVenda = sale.NRSEQVENDA;
    bool done = false;
    // At most two tries, the second only if the first did not come back true. A refusal and then a
    // true answer gives done.
    for (int attempt = 1; attempt <= 2 && !done; ++attempt) {
        guarded(QStringLiteral("CoreBancario"), [&] {
            const PartnerAnswer answer = hostServices().CoreBancario(call);
            done = answer.answered && answer.failure.isEmpty() && answer.value.toBool();
            logCancel(QStringLiteral("CoreBancario CANC-RESGATE tentativa %1: ").arg(attempt)
                      + outcomeText(answer.answered, answer.failure, element0Text(answer.value)));
        });
    }
    return done;
}

bool notifyVimo(const SaleCancelRequest &request, const CancelledSale &sale)
{
    bool answered = false;
    guarded(QStringLiteral("FidelidadeVimo"), [&] {
        VimoNotice call;
        call.url = request.CDURLINTVIMO;
        call.cdFilial = sale.CDFILIAL;
        call.cdCaixa = sale.CDCAIXA;
        // Amounts go out as text through pointMoney, so 15.5 is sent as "15.50".
        call.vrTotVimo = pointMoney(sale.VRTOTVIMO);
        call.idCupomVimo = sale.IDCUPOMVIMO;
        call.nrTelVimo = sale.NRTELVIMO;
        call.nrSeqVenda = sale.NRSEQVENDA;
        const PartnerAnswer answer = hostServices().FidelidadeVimo(call);
        answered = answer.answered && answer.failure.isEmpty();
        logCancel(QStringLiteral("FidelidadeVimo CANC_CUPOM: ")
                  + outcomeText(answer.answered, answer.failure, element0Text(answer.value)));
    });
    return answered;
}

bool notifyFixeCrm(const SaleCancelRequest &request, const CancelledSale &sale)
{
    bool answered = false;
    guarded(QStringLiteral("FixeCRM"), [&] {
        FixeCrmNotice call;
        call.url = request.CDURLFIXECRM;
        call.cdFilial = sale.CDFILIAL;
        call.cdCaixa = sale.CDCAIXA;
        // Same formatting as above, two decimals with a point.
        call.vrResgFixeCrm = pointMoney(sale.VRRESGFIXECRM);
        call.nrCpfFixeCrm = sale.NRCPFFIXECRM;
        call.cdLoja = sale.CDLOJA;
        call.nrSeqVenda = sale.NRSEQVENDA;
        const PartnerAnswer answer = hostServices().FixeCRM(call);
        answered = answer.answered && answer.failure.isEmpty();
        logCancel(QStringLiteral("FixeCRM CANCELAR_TRANS: ")
                  + outcomeText(answer.answered, answer.failure, element0Text(answer.value)));
    });
    return answered;
}

bool notifyCrmBonus(const SaleCancelRequest &request, const CancelledSale &sale)
{
    bool sent = false;
    guarded(QStringLiteral("criaOrdemCRMBONUS"), [&] {
        sent = Srv_Kal51000::criaOrdemCRMBONUS(request.CDURLCRMBONUS, request.CDAUTHCRMBONUS,
                                                          request.CDCODECRMBONUS, sale.NRIDBONUSCRM,
                                                          sale.NRNFCECRMBONUS);
        logCancel(QStringLiteral("criaOrdemCRMBONUS: ") + (sent ? QStringLiteral("aceito") : QStringLiteral("recusado")));
    });
    return sent;
}

} // namespace SaleCancellation

namespace {

// The CRM Bonus log keeps the document without its authorisation value.
void logCrmBonus(const QString &text)
{
    // Same layout as logCancel, in its own folder. A file that cannot be opened drops the line
    // without any warning.
    const QDateTime now = Clock::now();
    const QString path = SitePaths::resolve(QStringLiteral("Dados\\logApiCRMBONUS\\logApiCRMBONUS_%1.txt")
                                                .arg(now.toString(QStringLiteral("yyyyMMdd"))));
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::Append | QIODevice::Text))
        return;
    QTextStream out(&file);
    out << now.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")) << " - " << text << '\n';
}

QString cancelBonusXml(const QString &company, const QString &authorisation, const QString &bonusId,
                       const QString &nfceCode)
{
    QString xml;
    QXmlStreamWriter writer(&xml);
    writer.writeStartDocument();
    writer.writeStartElement(QStringLiteral("root"));
    writer.writeStartElement(QStringLiteral("data"));
    writer.writeTextElement(QStringLiteral("companyCode"), company);
    writer.writeTextElement(QStringLiteral("authorization"), authorisation);
    writer.writeStartElement(QStringLiteral("order"));
    // Only the first nine characters are sent, so "ABCDEFGHIJK" becomes "ABCDEFGHI".
    writer.writeTextElement(QStringLiteral("bonusId"), bonusId.left(9));
    writer.writeTextElement(QStringLiteral("nfceCode"), nfceCode);
    writer.writeEndElement();
    writer.writeEndElement();
    writer.writeEndElement();
    writer.writeEndDocument();
    // Every line break is removed, including any inside the values, so the body and its log entry
    // each stay on one line.
    return xml.remove(QStringLiteral("\r\n")).remove(QLatin1Char('\n'));
}

} // namespace

namespace Srv_Kal51000 {

bool criaOrdemCRMBONUS(const QString &CDURLCRMBONUS, const QString &CDAUTHCRMBONUS, const QString &CDCODECRMBONUS,
                       const QString &NRIDBONUSCRM, const QString &NRNFCECRMBONUS)
{
    const QString url = CDURLCRMBONUS + QStringLiteral("/cancelBonus");
    const QString body = cancelBonusXml(CDCODECRMBONUS, CDAUTHCRMBONUS, NRIDBONUSCRM, NRNFCECRMBONUS);
    // The logged document is built with the authorisation left out, not cut out of the sent
    // one: there it may stand escaped.
    logCrmBonus(QStringLiteral("POST ") + url + QStringLiteral(" ")
                + cancelBonusXml(CDCODECRMBONUS, QStringLiteral("***"), NRIDBONUSCRM, NRNFCECRMBONUS));
    const Qub_requisicaohttp::HttpAnswer answer =
        Qub_requisicaohttp::sendAuthorised(url, body, QStringLiteral("POST"), QString(), QStringLiteral("50"),
                                           QStringLiteral("xml"));
    // The logged answer is cut to 2000 characters.
    QString answered = answer.text.left(2000);
    if (!CDAUTHCRMBONUS.isEmpty()) {
        // The authorisation is masked both raw and HTML-escaped, as the answer may echo it either
        // way. An empty authorisation is skipped, since replacing an empty string would insert the
        // mask between every character.
        answered.replace(CDAUTHCRMBONUS, QStringLiteral("***"));
        answered.replace(CDAUTHCRMBONUS.toHtmlEscaped(), QStringLiteral("***"));
    }
    logCrmBonus(QStringLiteral("resposta %1: %2").arg(answer.status).arg(answered));
    // The result is the HTTP answer's ok(), independent of anything logged above.
    return answer.ok();
}

} // namespace Srv_Kal51000
