#include "salecompletion.h"

#include <host/ground/hostdatabase.h>
#include <host/ground/hostlog.h>
#include <host/partners/partnerservices.h>

#include <runtime/ptbr.h>

#include <QSet>

namespace SaleCompletion {

namespace {

StopPoint &stopPoint()
{
    static StopPoint point;
    return point;
}

// The desks this till knows have no step left undone on their base: a pass over the desk found
// none, and no end of its sales has left one since. The ETAPAVENDA rows stay the record of what
// is left; this only spares a sale's end the question when the answer is known to be none. A
// desk not known so (after the till starts, after an end that left a step undone or could not
// tell) is asked about at its next sale's end.
QSet<QString> &desksKnownDone()
{
    static QSet<QString> desks;
    return desks;
}

// A desk on its base: a till that changes site or base knows nothing of the new one's steps.
QString deskOf(const QString &cdFilial, const QString &cdCaixa)
{
    const Geralqub::ConnectionSettings base = HostDatabase::session().settings();
    return QStringList{QString::number(int(base.kind)), base.host, QString::number(base.port), base.database,
                       cdFilial, cdCaixa}
        .join(QLatin1Char('|'));
}

void leftUndone(const QString &cdFilial, const QString &cdCaixa)
{
    desksKnownDone().remove(deskOf(cdFilial, cdCaixa));
}

Qub_movrela::Params saleParams(const QString &cdFilial, const QString &cdCaixa, const QString &nrSeqVenda)
{
    return {{QStringLiteral("P_CDFILIAL"), cdFilial},
            {QStringLiteral("P_CDCAIXA"), cdCaixa},
            {QStringLiteral("P_NRSEQVENDA"), nrSeqVenda}};
}

// The steps of the sale not done yet; `read` false when the base did not tell.
QList<Step> stepsLeft(const QString &cdFilial, const QString &cdCaixa, const QString &nrSeqVenda, bool *read)
{
    const HostDatabase::Rows rows = HostDatabase::query(
        QStringLiteral("hostEtapasDaVenda"),
        QStringLiteral("SELECT DSETAPA, DSENDERECO, NRCPF, VRETAPA FROM ETAPAVENDA WHERE CDFILIAL = :P_CDFILIAL "
                       "AND CDCAIXA = :P_CDCAIXA AND NRSEQVENDA = :P_NRSEQVENDA AND IDFEITA = 'N' ORDER BY DSETAPA"),
        saleParams(cdFilial, cdCaixa, nrSeqVenda));
    *read = rows.ok();
    if (!rows.ok())
        HostLog::write(QStringLiteral("conclusão da venda %1: etapas não lidas: %2").arg(nrSeqVenda, rows.error));
    QList<Step> steps;
    for (const QList<QVariant> &row : rows.rows)
        steps << Step{row.value(0).toString().trimmed(), row.value(1).toString().trimmed(),
                      row.value(2).toString().trimmed(), row.value(3).toDouble()};
    return steps;
}

// What the step's last sending came to, on its row (IDRECUSADA): "N" before it goes, so a use
// whose answer is lost, or whose till stops while it is out, is known as one the partner may have
// taken; "S" once the partner answered with a refusal.
bool markSending(const Step &step, const QString &cdFilial, const QString &cdCaixa, const QString &nrSeqVenda,
                 const QString &refused)
{
    Qub_movrela::Params params = saleParams(cdFilial, cdCaixa, nrSeqVenda);
    params.append({QStringLiteral("P_DSETAPA"), step.name});
    params.append({QStringLiteral("P_IDRECUSADA"), refused});
    const HostDatabase::Rows marked = HostDatabase::query(
        QStringLiteral("hostEtapaEnvio"),
        QStringLiteral("UPDATE ETAPAVENDA SET IDRECUSADA = :P_IDRECUSADA WHERE CDFILIAL = :P_CDFILIAL "
                       "AND CDCAIXA = :P_CDCAIXA AND NRSEQVENDA = :P_NRSEQVENDA AND DSETAPA = :P_DSETAPA"),
        params);
    if (!marked.ok())
        HostLog::write(QStringLiteral("conclusão da venda %1: envio da etapa %2 não marcado: %3")
                           .arg(nrSeqVenda, step.name, marked.error));
    return marked.ok();
}

enum class Ran { Done, NotDone, NotSent };

Ran run(const Step &step, const QString &cdFilial, const QString &cdCaixa, const QString &nrSeqVenda)
{
    // A sending the row does not know of could be taken by the partner and then thought never
    // sent by a cancellation: it waits for a pass that can mark it.
    if (!markSending(step, cdFilial, cdCaixa, nrSeqVenda, QStringLiteral("N")))
        return Ran::NotSent;
    const PartnerServices::Posting posting = PartnerServices::postCashbackUse(
        {step.name, step.address, step.cpf, step.value}, cdFilial, cdCaixa, nrSeqVenda);
    if (posting == PartnerServices::Posting::Taken)
        return Ran::Done;
    // Left "N" when the mark fails: the cancellation then tells the partner, which is safe.
    if (posting == PartnerServices::Posting::Refused)
        markSending(step, cdFilial, cdCaixa, nrSeqVenda, QStringLiteral("S"));
    return Ran::NotDone;
}

// False when the step, done, was left not marked so: the next pass does it again, and its
// partner, keyed by the sale, applies it once.
bool markDone(const Step &step, const QString &cdFilial, const QString &cdCaixa, const QString &nrSeqVenda)
{
    Qub_movrela::Params params = saleParams(cdFilial, cdCaixa, nrSeqVenda);
    params.append({QStringLiteral("P_DSETAPA"), step.name});
    const HostDatabase::Rows marked = HostDatabase::query(
        QStringLiteral("hostEtapaFeita"),
        QStringLiteral("UPDATE ETAPAVENDA SET IDFEITA = 'S' WHERE CDFILIAL = :P_CDFILIAL AND CDCAIXA = :P_CDCAIXA "
                       "AND NRSEQVENDA = :P_NRSEQVENDA AND DSETAPA = :P_DSETAPA"),
        params);
    if (!marked.ok())
        HostLog::write(QStringLiteral("conclusão da venda %1: a etapa %2 foi feita e não marcada: %3")
                           .arg(nrSeqVenda, step.name, marked.error));
    return marked.ok();
}

} // namespace

QList<Step> stepsOf(const DataPacket &saleRows)
{
    QList<Step> steps;
    for (const PartnerServices::CashbackUse &use : PartnerServices::cashbackUses(saleRows))
        steps << Step{use.partner, use.address, use.cpf, use.value};
    return steps;
}

namespace {

struct Finished
{
    QStringList told;
    bool allDone = true; // every step of the sale done and marked so
};

Finished finishSale(const QString &cdFilial, const QString &cdCaixa, const QString &nrSeqVenda)
{
    Finished finished;
    QStringList &told = finished.told;
    const QList<Step> steps = stepsLeft(cdFilial, cdCaixa, nrSeqVenda, &finished.allDone);
    for (const Step &step : steps) {
        if (stopPoint() && stopPoint()(step.name)) {
            finished.allDone = false;
            break;
        }
        const Ran ran = run(step, cdFilial, cdCaixa, nrSeqVenda);
        if (ran == Ran::Done) {
            finished.allDone = markDone(step, cdFilial, cdCaixa, nrSeqVenda) && finished.allDone;
            continue;
        }
        finished.allDone = false;
        if (ran == Ran::NotSent) {
            told << QStringLiteral("O uso de cashback %1 de %2 da venda %3 não foi enviado ao parceiro: a base de dados "
                                   "não registrou o envio. O lançamento fica pendente e é enviado no fim da próxima venda "
                                   "deste caixa ou no próximo início do sistema; até lá o saldo do cliente no parceiro "
                                   "não foi baixado.")
                        .arg(step.name, PtBr::FormatCurr(step.value), nrSeqVenda);
            HostLog::write(QStringLiteral("conclusão da venda %1: etapa %2 não enviada, fica pendente").arg(nrSeqVenda, step.name));
            continue;
        }
        // The customer's cashback stays spendable at the partner until the use is posted.
        told << QStringLiteral("O uso de cashback %1 de %2 da venda %3 não foi lançado: o parceiro recusou ou não "
                               "respondeu. O lançamento fica pendente e é enviado de novo no fim da próxima venda "
                               "deste caixa ou no próximo início do sistema; até lá o saldo do cliente no parceiro "
                               "não foi baixado.")
                    .arg(step.name, PtBr::FormatCurr(step.value), nrSeqVenda);
        HostLog::write(QStringLiteral("conclusão da venda %1: etapa %2 não feita, fica pendente").arg(nrSeqVenda, step.name));
    }
    if (!finished.allDone)
        leftUndone(cdFilial, cdCaixa);
    return finished;
}

} // namespace

QStringList finish(const QString &cdFilial, const QString &cdCaixa, const QString &nrSeqVenda)
{
    return finishSale(cdFilial, cdCaixa, nrSeqVenda).told;
}

void mayHaveLeft(const QString &cdFilial, const QString &cdCaixa)
{
    leftUndone(cdFilial, cdCaixa);
}

namespace {

// A sale cancelled before its postings were made never makes them: its uses are for the
// cancellation to undo at the partners. Closed ("C"), they are left for no door to send.
void closeCancelledSalesSteps(const QString &cdFilial, const QString &cdCaixa)
{
    const HostDatabase::Rows closed = HostDatabase::query(
        QStringLiteral("hostEtapasDeVendaCancelada"),
        QStringLiteral("UPDATE ETAPAVENDA SET IDFEITA = 'C' WHERE CDFILIAL = :P_CDFILIAL AND CDCAIXA = :P_CDCAIXA "
                       "AND IDFEITA = 'N' AND EXISTS (SELECT 1 FROM VENDA V WHERE V.CDFILIAL = ETAPAVENDA.CDFILIAL "
                       "AND V.CDCAIXA = ETAPAVENDA.CDCAIXA AND V.NRSEQVENDA = ETAPAVENDA.NRSEQVENDA "
                       "AND V.IDSITUVENDA = 'C')"),
        {{QStringLiteral("P_CDFILIAL"), cdFilial}, {QStringLiteral("P_CDCAIXA"), cdCaixa}});
    if (!closed.ok())
        HostLog::write(QStringLiteral("conclusão das vendas do caixa %1: etapas de vendas canceladas não fechadas: %2")
                           .arg(cdCaixa, closed.error));
}

} // namespace

QStringList finishDesk(const QString &cdFilial, const QString &cdCaixa, const QString &except)
{
    // A sale's end asks only when the till does not know the desk has nothing left; the start
    // always asks (a till stopped with steps left knows nothing of them).
    const QString desk = deskOf(cdFilial, cdCaixa);
    if (!except.isEmpty() && desksKnownDone().contains(desk))
        return {};
    // Closed at the start only, so a sale's end writes nothing more: meanwhile such a step is
    // never sent, as only standing sales' steps are.
    if (except.isEmpty())
        closeCancelledSalesSteps(cdFilial, cdCaixa);
    const HostDatabase::Rows rows = HostDatabase::query(
        QStringLiteral("hostVendasComEtapas"),
        QStringLiteral("SELECT DISTINCT E.NRSEQVENDA FROM ETAPAVENDA E JOIN VENDA V ON V.CDFILIAL = E.CDFILIAL "
                       "AND V.CDCAIXA = E.CDCAIXA AND V.NRSEQVENDA = E.NRSEQVENDA WHERE E.CDFILIAL = :P_CDFILIAL "
                       "AND E.CDCAIXA = :P_CDCAIXA AND E.IDFEITA = 'N' AND V.IDSITUVENDA = 'O' ORDER BY E.NRSEQVENDA"),
        {{QStringLiteral("P_CDFILIAL"), cdFilial}, {QStringLiteral("P_CDCAIXA"), cdCaixa}});
    if (!rows.ok())
        HostLog::write(QStringLiteral("conclusão das vendas do caixa %1: não consultada: %2").arg(cdCaixa, rows.error));
    bool allDone = rows.ok();
    QStringList told;
    for (const QList<QVariant> &row : rows.rows) {
        const QString sale = row.value(0).toString().trimmed();
        // The sale whose end runs this pass has run its own steps; one still listed is left.
        if (sale == except) {
            allDone = false;
            continue;
        }
        const Finished finished = finishSale(cdFilial, cdCaixa, sale);
        allDone = allDone && finished.allDone;
        told << finished.told;
        if (!finished.told.isEmpty())
            break;
    }
    if (allDone)
        desksKnownDone().insert(desk);
    else
        desksKnownDone().remove(desk);
    return told;
}

void setStopPoint(StopPoint point)
{
    stopPoint() = std::move(point);
}

} // namespace SaleCompletion
