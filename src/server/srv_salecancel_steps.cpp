// The steps a cancelled sale owes outside the base, kept with the cancellation as an outbox: the
// transaction that turns the sale cancelled files each step due ("P"), and each is marked done
// ("F") once the statement server, the central base or the partner took it. Every door that
// records a sale cancelled (F7, the host's record of a sale whose document failed, the start-up)
// ends through the same steps, and a stop between them leaves the ones still "P" for the next pass.
// A step the partner refused for good is marked "R": not done, never sent again by itself, kept
// for a person to settle with the partner, and told to the cashier by the door that cancelled.
#include "srv_salecancel_p.h"

#include "servercall.h"
#include "srv_consumers_p.h"
#include "srv_startup_lookups.h"
#include "statement.h"

#include <QHash>

#include <functional>

namespace {

using namespace SaleCancellation;
using Srv_Kal51000::CancelStepResult;
using Srv_Kal51000::SaleCancelRequest;

bool yes(const QString &flag)
{
    return flag == QLatin1String("S");
}

using Sender = std::function<CancelStepResult(const SaleCancelRequest &, const CancelledSale &)>;

// One step: whether the sale owes it (decided as the cancellation is written, when its give-back
// knows whether statement lines were reversed) and how it is done.
struct Step
{
    const char *code;
    std::function<bool(const SaleCancelRequest &, const Outcome &)> due;
    Sender send;
};

// A step the server sends itself: done once it is, else pending.
Sender doneOrPending(bool (*send)(const SaleCancelRequest &, const CancelledSale &))
{
    return [send](const SaleCancelRequest &till, const CancelledSale &sale) {
        return CancelStepResult{send(till, sale) ? CancelStepResult::Outcome::Done : CancelStepResult::Outcome::Pending, {}};
    };
}

// The senders the till registers for the partners its own clients reach.
QHash<QString, Srv_Kal51000::CancelStepSender> &tillSenders()
{
    static QHash<QString, Srv_Kal51000::CancelStepSender> senders;
    return senders;
}

QHash<QString, Srv_Kal51000::CancelStepDoneCheck> &tillDoneChecks()
{
    static QHash<QString, Srv_Kal51000::CancelStepDoneCheck> checks;
    return checks;
}

// A step the till's client sends; without one registered it stays pending.
CancelStepResult sendByTill(const char *code, const CancelledSale &sale)
{
    const auto sender = tillSenders().constFind(QString::fromLatin1(code));
    if (sender == tillSenders().constEnd() || !*sender) {
        logCancel(QStringLiteral("passo %1 da venda %2 sem quem o envie").arg(QString::fromLatin1(code), sale.NRSEQVENDA));
        return {};
    }
    return (*sender)({sale.CDFILIAL, sale.CDCAIXA, sale.NRSEQVENDA, sale.CDLOJA, sale.DTABERTUR});
}

// In the order the cashier's screen has always told them: the central base's debit, the
// statement server and the central balance first, then the partners the server tells, then
// those the till's own clients reach.
const QList<Step> &steps()
{
    static const QList<Step> all{
        {"DEBCENTRAL", [](const auto &in, const Outcome &out) { return yes(in.IDDEBCONSCENTRAL) && out.debitMovements; },
         doneOrPending(mirrorDebit)},
        {"EXTRATO", [](const auto &in, const Outcome &out) { return yes(in.IDEXTCONSONLINE) && out.statementLines; },
         doneOrPending(exportStatement)},
        {"SALDOCENTRAL", [](const auto &in, const Outcome &out) { return yes(in.IDEXTCONSCENTRAL) && out.statementLines; },
         doneOrPending(refreshCentralBalance)},
        {"4ALL", [](const auto &in, const Outcome &out) { return yes(in.IDUTILFID4ALL) && !out.sale.NRCPFFID4ALL.isEmpty(); },
         doneOrPending(notify4All)},
        {"UDS",
         [](const auto &in, const Outcome &out) {
             return yes(in.IDUTILFIDUDS)
                 && (!out.sale.NRCPFFIDUDS.isEmpty() || !out.sale.NRINSCRCONS.isEmpty() || out.statementLines);
         },
         doneOrPending(notifyUds)},
        {"PROMO", [](const auto &in, const Outcome &out) { return yes(in.IDUTILINTEPROMO) && !out.sale.IDPEDINTEPROMO.isEmpty(); },
         doneOrPending(notifyPromo)},
        {"FIDONLINE",
         [](const auto &in, const Outcome &out) { return !out.sale.CDCONSUMIDOR.isEmpty() && !in.CDURLFIDONLINE.isEmpty(); },
         doneOrPending(notifyOnlineLoyalty)},
        {"VALEPRESENTE", [](const auto &in, const Outcome &out) { return yes(in.IDUTILINTVALPRE) && !out.sale.IDREQVALPRE.isEmpty(); },
         doneOrPending(notifyGiftVoucher)},
        {"COREBANC", [](const auto &in, const Outcome &out) { return yes(in.IDUTICOREBANC) && !out.sale.IDREQCOREBANC.isEmpty(); },
         doneOrPending(notifyCoreBanking)},
        {"VIMO", [](const auto &in, const Outcome &out) { return yes(in.IDUTILINTVIMO) && out.sale.IDBENEFVIMO == QLatin1String("D"); },
         doneOrPending(notifyVimo)},
        {"FIXECRM", [](const auto &in, const Outcome &out) { return yes(in.IDUTILFIXECRM) && !out.sale.NRCPFFIXECRM.isEmpty(); },
         doneOrPending(notifyFixeCrm)},
        {"CRMBONUS", [](const auto &in, const Outcome &out) { return yes(in.IDCRMBONUS) && !out.sale.NRIDBONUSCRM.isEmpty(); },
         doneOrPending(notifyCrmBonus)},
        {"AME", [](const auto &, const Outcome &out) { return out.sale.walletPayments > 0; },
         [](const auto &, const CancelledSale &sale) { return sendByTill("AME", sale); }},
        {"GCOM", [](const auto &, const Outcome &out) { return !out.sale.NRTELGCOM.isEmpty(); },
         [](const auto &, const CancelledSale &sale) { return sendByTill("GCOM", sale); }},
    };
    return all;
}

// A sale that stood again and is cancelled anew owes its steps anew.
const Statement acmDelAvisoCanc{"acmDelAvisoCanc",
    "DELETE FROM AVISOCANCVENDA WHERE CDFILIAL = :CDFILIAL AND CDCAIXA = :CDCAIXA AND NRSEQVENDA = :NRSEQVENDA "
    "AND CDAVISO = :CDAVISO"};
const Statement acmInsAvisoCanc{"acmInsAvisoCanc",
    "INSERT INTO AVISOCANCVENDA (CDFILIAL, CDCAIXA, NRSEQVENDA, CDAVISO, IDSITUAVISO) "
    "VALUES (:CDFILIAL, :CDCAIXA, :NRSEQVENDA, :CDAVISO, 'P')"};
const Statement acmAvisoCancFeito{"acmAvisoCancFeito",
    "UPDATE AVISOCANCVENDA SET IDSITUAVISO = 'F' WHERE CDFILIAL = :CDFILIAL AND CDCAIXA = :CDCAIXA "
    "AND NRSEQVENDA = :NRSEQVENDA AND CDAVISO = :CDAVISO"};
const Statement acmAvisoCancRecusado{"acmAvisoCancRecusado",
    "UPDATE AVISOCANCVENDA SET IDSITUAVISO = 'R' WHERE CDFILIAL = :CDFILIAL AND CDCAIXA = :CDCAIXA "
    "AND NRSEQVENDA = :NRSEQVENDA AND CDAVISO = :CDAVISO"};
const Statement adqAvisosCancVenda{"adqAvisosCancVenda",
    "SELECT CDAVISO FROM AVISOCANCVENDA WHERE CDFILIAL = :P_CDFILIAL AND CDCAIXA = :P_CDCAIXA "
    "AND NRSEQVENDA = :P_NRSEQVENDA AND IDSITUAVISO = 'P'"};
const Statement adqVendasAvisoPendente{"adqVendasAvisoPendente",
    "SELECT DISTINCT NRSEQVENDA FROM AVISOCANCVENDA WHERE CDFILIAL = :P_CDFILIAL AND CDCAIXA = :P_CDCAIXA "
    "AND IDSITUAVISO = 'P' ORDER BY NRSEQVENDA"};
// The sale's own columns the steps read: whoever cancels it, the partners it took part with are
// the ones its row names.
const Statement adqVendaAvisos{"adqVendaAvisos",
    "SELECT CDFILIAL, CDCAIXA, NRSEQVENDA, CDCLIENTE, CDCONSUMIDOR, CDLOJA, DTABERTUR, NRVENDAREST, NRCOMANDAVND, "
    "NRCPFFID4ALL, NRCPFFIDUDS, IDPEDINTEPROMO, NRINSCRCONS, IDREQVALPRE, IDREQCOREBANC, NRCPFCOREBANC, IDCUPOMVIMO, "
    "IDBENEFVIMO, NRTELVIMO, VRTOTVIMO, NRCPFFIXECRM, VRRESGFIXECRM, NRIDBONUSCRM, NRNFCECRMBONUS, NRTELGCOM, "
    "(SELECT COUNT(*) FROM MOVCAIXA M WHERE M.CDFILIAL = VENDA.CDFILIAL AND M.CDCAIXA = VENDA.CDCAIXA "
    "AND M.NRSEQVENDA = VENDA.NRSEQVENDA AND COALESCE(M.IDTRANSAME, '') <> '') AS QTPAGTOAME FROM VENDA "
    "WHERE CDFILIAL = :P_CDFILIAL AND CDCAIXA = :P_CDCAIXA AND NRSEQVENDA = :P_NRSEQVENDA"};

Params lookupOf(const QString &branch, const QString &desk, const QString &sale)
{
    return {{"P_CDFILIAL", branch}, {"P_CDCAIXA", desk}, {"P_NRSEQVENDA", sale}};
}

// The steps of one sale still "P", each done and marked in turn ("F" done, "R" refused for
// good). A step not done stays for the next pass; it never stops the ones after it. Answers
// what the cashier must be told.
QStringList runPending(const SaleCancelRequest &till, const QString &branch, const QString &desk,
                       const QString &saleNumber)
{
    ServerCall call;
    const Variant pending = call.packet(adqAvisosCancVenda, lookupOf(branch, desk, saleNumber));
    if (pending.isFailure() || pending.packet().isEmpty()) {
        if (pending.isFailure())
            logCancel(QStringLiteral("passos pendentes da venda %1 não lidos: %2").arg(saleNumber, pending.failureText()));
        return {};
    }
    const Variant row = call.packet(adqVendaAvisos, lookupOf(branch, desk, saleNumber));
    if (row.isFailure() || row.packet().isEmpty())
        return {};
    const CancelledSale sale = CancelledSale::fromRow(row.packet());
    QStringList due;
    for (int i = 0; i < pending.packet().rows.size(); ++i)
        due << pending.packet().value(i, QStringLiteral("CDAVISO")).toString().trimmed();
    QStringList told;
    for (const Step &step : steps()) {
        const QString code = QString::fromLatin1(step.code);
        if (!due.contains(code))
            continue;
        const CancelStepResult result = step.send(till, sale);
        if (!result.told.isEmpty())
            told << result.told;
        if (result.outcome == CancelStepResult::Outcome::Pending)
            continue;
        const bool done = result.outcome == CancelStepResult::Outcome::Done;
        if (!done)
            logCancel(QStringLiteral("passo %1 da venda %2 recusado pelo parceiro: %3").arg(code, saleNumber, result.told));
        const Variant marked = call.write(done ? acmAvisoCancFeito : acmAvisoCancRecusado,
                                          {{"CDFILIAL", branch}, {"CDCAIXA", desk}, {"NRSEQVENDA", saleNumber},
                                           {"CDAVISO", code}});
        if (marked.isFailure())
            logCancel(QStringLiteral("passo %1 da venda %2 %3, mas não marcado: %4")
                          .arg(code, saleNumber, done ? QStringLiteral("feito") : QStringLiteral("recusado"),
                               marked.failureText()));
    }
    return told;
}

} // namespace

namespace SaleCancellation {

bool doneByTill(const char *code, const CancelledSale &sale)
{
    const auto check = tillDoneChecks().constFind(QString::fromLatin1(code));
    return check != tillDoneChecks().constEnd() && *check
        && (*check)({sale.CDFILIAL, sale.CDCAIXA, sale.NRSEQVENDA, sale.CDLOJA, sale.DTABERTUR});
}

bool fileSteps(ConsumerAccounts::Session &db, const SaleCancelRequest &till, const Outcome &outcome,
               const QStringList &only)
{
    // Whichever lookup found the sale, the partners it took part with are those its own row names.
    Outcome owed = outcome;
    DataPacket row;
    if (!saleRow(db, outcome.sale.CDFILIAL, outcome.sale.CDCAIXA, outcome.sale.NRSEQVENDA, row))
        return false;
    if (!row.isEmpty())
        owed.sale = CancelledSale::fromRow(row);
    const CancelledSale &sale = outcome.sale;
    for (const Step &step : steps()) {
        if ((!only.isEmpty() && !only.contains(QString::fromLatin1(step.code))) || !step.due(till, owed))
            continue;
        const Params key{{"CDFILIAL", sale.CDFILIAL}, {"CDCAIXA", sale.CDCAIXA}, {"NRSEQVENDA", sale.NRSEQVENDA},
                         {"CDAVISO", QString::fromLatin1(step.code)}};
        if (!db.run(acmDelAvisoCanc, key) || !db.run(acmInsAvisoCanc, key))
            return false;
    }
    return true;
}

bool saleRow(ConsumerAccounts::Session &db, const QString &branch, const QString &desk, const QString &saleNumber,
             DataPacket &row)
{
    return db.packet(adqVendaAvisos, lookupOf(branch, desk, saleNumber), row);
}

} // namespace SaleCancellation

namespace Srv_Kal51000 {

QStringList concluiCancelamento(const SaleCancelRequest &till, const QString &CDFILIAL, const QString &CDCAIXA,
                                const QString &NRSEQVENDA)
{
    return runPending(till, CDFILIAL, CDCAIXA, NRSEQVENDA);
}

Variant arquivaPassosVendaNaoGravada(Qub_movrela::DbConnection &connection, const QString &CDFILIAL,
                                     const QString &CDCAIXA, const QString &NRSEQVENDA)
{
    ConsumerAccounts::Session db(connection);
    Outcome record;
    record.sale.CDFILIAL = CDFILIAL;
    record.sale.CDCAIXA = CDCAIXA;
    record.sale.NRSEQVENDA = NRSEQVENDA;
    if (!fileSteps(db, SaleCancelRequest(), record, {QStringLiteral("AME"), QStringLiteral("GCOM")}))
        return db.failure();
    return Variant();
}

void setCancelStepSender(const QString &step, CancelStepSender sender)
{
    tillSenders().insert(step, std::move(sender));
}

void setCancelStepDoneCheck(const QString &step, CancelStepDoneCheck check)
{
    tillDoneChecks().insert(step, std::move(check));
}

QStringList concluiCancelamentosPendentes(const SaleCancelRequest &till)
{
    const Variant sales = ServerCall().packet(adqVendasAvisoPendente, {{"P_CDFILIAL", till.CDFILIAL},
                                                                       {"P_CDCAIXA", till.CDCAIXA}});
    if (sales.isFailure()) {
        logCancel(QStringLiteral("vendas canceladas com passos pendentes não lidas: ") + sales.failureText());
        return {};
    }
    QStringList told;
    for (int row = 0; row < sales.packet().rows.size(); ++row)
        told << runPending(till, till.CDFILIAL, till.CDCAIXA,
                           sales.packet().value(row, QStringLiteral("NRSEQVENDA")).toString());
    return told;
}

void fillTillCancelSettings(SaleCancelRequest &request, const DataPacket &parameters, const DataPacket &crmBonus)
{
    auto from = [](const DataPacket &packet, const char *name) {
        return packet.rows.isEmpty() ? QString() : packet.value(0, QString::fromLatin1(name)).toString().trimmed();
    };
    if (!parameters.rows.isEmpty()) {
        const std::pair<QString *, const char *> keys[] = {
            {&request.IDEXTCONSONLINE, "IDEXTCONSONLINE"}, {&request.CDURLWSEXTCONS, "CDURLWSEXTCONS"},
            {&request.IDUTILFID4ALL, "IDUTILFID4ALL"},     {&request.CDURLWSFID4ALL, "CDURLWSFID4ALL"},
            {&request.IDUTILFIDUDS, "IDUTILFIDUDS"},       {&request.CDURLWSFIDUDS, "CDURLWSFIDUDS"},
            {&request.IDUTILINTEPROMO, "IDUTILINTEPROMO"}, {&request.CDURLINTEPROMO, "CDURLINTEPROMO"},
            {&request.IDDEBCONSCENTRAL, "IDDEBCONSCENTRAL"}, {&request.IDEXTCONSCENTRAL, "IDEXTCONSCENTRAL"},
            {&request.CDURLFIDONLINE, "CDURLFIDONLINE"},   {&request.IDUTILINTVALPRE, "IDUTILINTVALPRE"},
            {&request.CDURLINTVALPRE, "CDURLINTVALPRE"},   {&request.NRSEGREQVALPRE, "NRSEGREQVALPRE"},
            {&request.IDUTICOREBANC, "IDUTICOREBANC"},     {&request.CDURLCOREBANC, "CDURLCOREBANC"},
            {&request.NRTEMPOCOREBANC, "NRTEMPOCOREBANC"}, {&request.IDUTILINTVIMO, "IDUTILINTVIMO"},
            {&request.CDURLINTVIMO, "CDURLINTVIMO"},       {&request.IDUTILFIXECRM, "IDUTILFIXECRM"},
            {&request.CDURLFIXECRM, "CDURLFIXECRM"}};
        for (const auto &[member, key] : keys)
            *member = from(parameters, key);
        if (request.CDFILIAL.isEmpty())
            request.CDFILIAL = from(parameters, "CDFILIAL");
        if (request.CDCAIXA.isEmpty())
            request.CDCAIXA = from(parameters, "CDCAIXA");
    }
    if (!crmBonus.rows.isEmpty()) {
        request.IDCRMBONUS = from(crmBonus, "IDCRMBONUS");
        request.CDURLCRMBONUS = from(crmBonus, "CDURLCRMBONUS");
        request.CDAUTHCRMBONUS = from(crmBonus, "CDAUTHCRMBONUS");
        request.CDCODECRMBONUS = from(crmBonus, "CDCODECRMBONUS");
    }
}

void fillTillCancelSettingsFromBase(SaleCancelRequest &request, const DataPacket &parameters)
{
    auto parameter = [&parameters](const char *name) {
        return parameters.rows.isEmpty() ? QString() : parameters.value(0, QString::fromLatin1(name)).toString().trimmed();
    };
    DataPacket crmBonus;
    if (!parameters.rows.isEmpty()) {
        const Variant store = getDadosCRMBONUS(parameter("CDFILIAL"), parameter("CDLOJA"));
        if (store.isPacket())
            crmBonus = store.packet();
        else
            logCancel(QStringLiteral("parâmetros CRM Bonus da loja %1 não lidos: %2")
                          .arg(parameter("CDLOJA"), store.isFailure() ? store.failureText() : QStringLiteral("sem resposta")));
    }
    fillTillCancelSettings(request, parameters, crmBonus);
}

} // namespace Srv_Kal51000
