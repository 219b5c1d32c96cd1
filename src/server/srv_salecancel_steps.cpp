// The steps a cancelled sale owes outside the base, kept with the cancellation as an outbox: the
// transaction that turns the sale cancelled files each step due ("P"), and each is marked done
// ("F") once the statement server, the central base or the partner took it. Every door that
// records a sale cancelled (F7, the host's record of a sale whose document failed, the start-up)
// ends through the same steps, and a stop between them leaves the ones still "P" for the next pass.
#include "srv_salecancel_p.h"

#include "servercall.h"
#include "srv_consumers_p.h"
#include "statement.h"

#include <QHash>

#include <functional>

namespace {

using namespace SaleCancellation;
using Srv_Kal51000::SaleCancelRequest;

bool yes(const QString &flag)
{
    return flag == QLatin1String("S");
}

// One step: whether the sale owes it (decided as the cancellation is written, when its give-back
// knows whether statement lines were reversed) and how it is done (true once it is).
struct Step
{
    const char *code;
    std::function<bool(const SaleCancelRequest &, const Outcome &)> due;
    std::function<bool(const SaleCancelRequest &, const CancelledSale &)> send;
};

// The senders the till registers for the partners its own clients reach.
QHash<QString, Srv_Kal51000::CancelStepSender> &tillSenders()
{
    static QHash<QString, Srv_Kal51000::CancelStepSender> senders;
    return senders;
}

// A step the till's client sends; without one registered it stays pending.
bool sendByTill(const char *code, const CancelledSale &sale)
{
    const auto sender = tillSenders().constFind(QString::fromLatin1(code));
    if (sender == tillSenders().constEnd() || !*sender) {
        logCancel(QStringLiteral("passo %1 da venda %2 sem quem o envie").arg(QString::fromLatin1(code), sale.NRSEQVENDA));
        return false;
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
         mirrorDebit},
        {"EXTRATO", [](const auto &in, const Outcome &out) { return yes(in.IDEXTCONSONLINE) && out.statementLines; },
         exportStatement},
        {"SALDOCENTRAL", [](const auto &in, const Outcome &out) { return yes(in.IDEXTCONSCENTRAL) && out.statementLines; },
         refreshCentralBalance},
        {"4ALL", [](const auto &in, const Outcome &out) { return yes(in.IDUTILFID4ALL) && !out.sale.NRCPFFID4ALL.isEmpty(); },
         notify4All},
        {"UDS",
         [](const auto &in, const Outcome &out) {
             return yes(in.IDUTILFIDUDS)
                 && (!out.sale.NRCPFFIDUDS.isEmpty() || !out.sale.NRINSCRCONS.isEmpty() || out.statementLines);
         },
         notifyUds},
        {"PROMO", [](const auto &in, const Outcome &out) { return yes(in.IDUTILINTEPROMO) && !out.sale.IDPEDINTEPROMO.isEmpty(); },
         notifyPromo},
        {"FIDONLINE",
         [](const auto &in, const Outcome &out) { return !out.sale.CDCONSUMIDOR.isEmpty() && !in.CDURLFIDONLINE.isEmpty(); },
         notifyOnlineLoyalty},
        {"VALEPRESENTE", [](const auto &in, const Outcome &out) { return yes(in.IDUTILINTVALPRE) && !out.sale.IDREQVALPRE.isEmpty(); },
         notifyGiftVoucher},
        {"COREBANC", [](const auto &in, const Outcome &out) { return yes(in.IDUTICOREBANC) && !out.sale.IDREQCOREBANC.isEmpty(); },
         notifyCoreBanking},
        {"VIMO", [](const auto &in, const Outcome &out) { return yes(in.IDUTILINTVIMO) && out.sale.IDBENEFVIMO == QLatin1String("D"); },
         notifyVimo},
        {"FIXECRM", [](const auto &in, const Outcome &out) { return yes(in.IDUTILFIXECRM) && !out.sale.NRCPFFIXECRM.isEmpty(); },
         notifyFixeCrm},
        {"CRMBONUS", [](const auto &in, const Outcome &out) { return yes(in.IDCRMBONUS) && !out.sale.NRIDBONUSCRM.isEmpty(); },
         notifyCrmBonus},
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

// The steps of one sale still "P", each done and marked in turn. A step not done stays for the
// next pass; it never stops the ones after it.
void runPending(const SaleCancelRequest &till, const QString &branch, const QString &desk, const QString &saleNumber)
{
    ServerCall call;
    const Variant pending = call.packet(adqAvisosCancVenda, lookupOf(branch, desk, saleNumber));
    if (pending.isFailure() || pending.packet().isEmpty()) {
        if (pending.isFailure())
            logCancel(QStringLiteral("passos pendentes da venda %1 não lidos: %2").arg(saleNumber, pending.failureText()));
        return;
    }
    const Variant row = call.packet(adqVendaAvisos, lookupOf(branch, desk, saleNumber));
    if (row.isFailure() || row.packet().isEmpty())
        return;
    const CancelledSale sale = CancelledSale::fromRow(row.packet());
    QStringList due;
    for (int i = 0; i < pending.packet().rows.size(); ++i)
        due << pending.packet().value(i, QStringLiteral("CDAVISO")).toString().trimmed();
    for (const Step &step : steps()) {
        const QString code = QString::fromLatin1(step.code);
        if (!due.contains(code) || !step.send(till, sale))
            continue;
        const Variant marked = call.write(acmAvisoCancFeito, {{"CDFILIAL", branch}, {"CDCAIXA", desk},
                                                              {"NRSEQVENDA", saleNumber}, {"CDAVISO", code}});
        if (marked.isFailure())
            logCancel(QStringLiteral("passo %1 da venda %2 feito, mas não marcado: %3").arg(code, saleNumber, marked.failureText()));
    }
}

} // namespace

namespace SaleCancellation {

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

void concluiCancelamento(const SaleCancelRequest &till, const QString &CDFILIAL, const QString &CDCAIXA,
                         const QString &NRSEQVENDA)
{
    runPending(till, CDFILIAL, CDCAIXA, NRSEQVENDA);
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

void concluiCancelamentosPendentes(const SaleCancelRequest &till)
{
    const Variant sales = ServerCall().packet(adqVendasAvisoPendente, {{"P_CDFILIAL", till.CDFILIAL},
                                                                       {"P_CDCAIXA", till.CDCAIXA}});
    if (sales.isFailure()) {
        logCancel(QStringLiteral("vendas canceladas com passos pendentes não lidas: ") + sales.failureText());
        return;
    }
    for (int row = 0; row < sales.packet().rows.size(); ++row)
        runPending(till, till.CDFILIAL, till.CDCAIXA, sales.packet().value(row, QStringLiteral("NRSEQVENDA")).toString());
}

} // namespace Srv_Kal51000
