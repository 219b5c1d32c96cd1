#include "salecompletion.h"

#include <host/ground/hostdatabase.h>
#include <host/ground/hostlog.h>
#include <host/partners/partnerservices.h>

#include <runtime/ptbr.h>

namespace SaleCompletion {

namespace {

StopPoint &stopPoint()
{
    static StopPoint point;
    return point;
}

Qub_movrela::Params saleParams(const QString &cdFilial, const QString &cdCaixa, const QString &nrSeqVenda)
{
    return {{QStringLiteral("P_CDFILIAL"), cdFilial},
            {QStringLiteral("P_CDCAIXA"), cdCaixa},
            {QStringLiteral("P_NRSEQVENDA"), nrSeqVenda}};
}

QList<Step> stepsLeft(const QString &cdFilial, const QString &cdCaixa, const QString &nrSeqVenda)
{
    const HostDatabase::Rows rows = HostDatabase::query(
        QStringLiteral("hostEtapasDaVenda"),
        QStringLiteral("SELECT DSETAPA, DSENDERECO, NRCPF, VRETAPA FROM ETAPAVENDA WHERE CDFILIAL = :P_CDFILIAL "
                       "AND CDCAIXA = :P_CDCAIXA AND NRSEQVENDA = :P_NRSEQVENDA AND IDFEITA = 'N' ORDER BY DSETAPA"),
        saleParams(cdFilial, cdCaixa, nrSeqVenda));
    if (!rows.ok())
        HostLog::write(QStringLiteral("conclusão da venda %1: etapas não lidas: %2").arg(nrSeqVenda, rows.error));
    QList<Step> steps;
    for (const QList<QVariant> &row : rows.rows)
        steps << Step{row.value(0).toString().trimmed(), row.value(1).toString().trimmed(),
                      row.value(2).toString().trimmed(), row.value(3).toDouble()};
    return steps;
}

bool run(const Step &step, const QString &cdFilial, const QString &cdCaixa, const QString &nrSeqVenda)
{
    return PartnerServices::postCashbackUse({step.name, step.address, step.cpf, step.value}, cdFilial, cdCaixa,
                                            nrSeqVenda);
}

void markDone(const Step &step, const QString &cdFilial, const QString &cdCaixa, const QString &nrSeqVenda)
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
}

} // namespace

QList<Step> stepsOf(const DataPacket &saleRows)
{
    QList<Step> steps;
    for (const PartnerServices::CashbackUse &use : PartnerServices::cashbackUses(saleRows))
        steps << Step{use.partner, use.address, use.cpf, use.value};
    return steps;
}

QStringList finish(const QString &cdFilial, const QString &cdCaixa, const QString &nrSeqVenda)
{
    QStringList told;
    for (const Step &step : stepsLeft(cdFilial, cdCaixa, nrSeqVenda)) {
        if (stopPoint() && stopPoint()(step.name))
            return told;
        if (run(step, cdFilial, cdCaixa, nrSeqVenda)) {
            markDone(step, cdFilial, cdCaixa, nrSeqVenda);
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
    return told;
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
    QStringList told;
    for (const QList<QVariant> &row : rows.rows) {
        const QString sale = row.value(0).toString().trimmed();
        if (sale == except)
            continue;
        const QStringList left = finish(cdFilial, cdCaixa, sale);
        told << left;
        if (!left.isEmpty())
            break;
    }
    return told;
}

void setStopPoint(StopPoint point)
{
    stopPoint() = std::move(point);
}

} // namespace SaleCompletion
