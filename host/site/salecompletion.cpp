#include "salecompletion.h"

#include <host/ground/hostdatabase.h>
#include <host/ground/hostlog.h>
#include <host/partners/partnerservices.h>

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

void finish(const QString &cdFilial, const QString &cdCaixa, const QString &nrSeqVenda)
{
    for (const Step &step : stepsLeft(cdFilial, cdCaixa, nrSeqVenda)) {
        if (stopPoint() && stopPoint()(step.name))
            return;
        if (run(step, cdFilial, cdCaixa, nrSeqVenda))
            markDone(step, cdFilial, cdCaixa, nrSeqVenda);
    }
}

void finishDesk(const QString &cdFilial, const QString &cdCaixa)
{
    const HostDatabase::Rows rows = HostDatabase::query(
        QStringLiteral("hostVendasComEtapas"),
        QStringLiteral("SELECT DISTINCT E.NRSEQVENDA FROM ETAPAVENDA E JOIN VENDA V ON V.CDFILIAL = E.CDFILIAL "
                       "AND V.CDCAIXA = E.CDCAIXA AND V.NRSEQVENDA = E.NRSEQVENDA WHERE E.CDFILIAL = :P_CDFILIAL "
                       "AND E.CDCAIXA = :P_CDCAIXA AND E.IDFEITA = 'N' AND V.IDSITUVENDA = 'O' ORDER BY E.NRSEQVENDA"),
        {{QStringLiteral("P_CDFILIAL"), cdFilial}, {QStringLiteral("P_CDCAIXA"), cdCaixa}});
    if (!rows.ok())
        HostLog::write(QStringLiteral("conclusão das vendas do caixa %1: não consultada: %2").arg(cdCaixa, rows.error));
    for (const QList<QVariant> &row : rows.rows)
        finish(cdFilial, cdCaixa, row.value(0).toString().trimmed());
}

void setStopPoint(StopPoint point)
{
    stopPoint() = std::move(point);
}

} // namespace SaleCompletion
