/*
 * Writes the daily cancellation log, formats money for the partners, and answers a cancellation
 * request. writeCancellation records the cancellation, and its result and outcome decide which log
 * line is written. Only a cancellation that was actually committed goes on to concluiCancelamento,
 * whose texts come back in the answer's told list. getVendaNFisc keeps only the item rows.
 */
#include "srv_salecancel.h"
#include "srv_salecancel_p.h"

#include <runtime/clock.h>
#include <runtime/sitepaths.h>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

namespace SaleCancellation {

void logCancel(const QString &text)
{
    const QDateTime now = Clock::now();
    // The date in the name gives one file per day, and every call on that day appends to it. Each
    // line carries the full time of the entry.
    const QString path = SitePaths::resolve(QStringLiteral("Dados\\logCancVenda\\logCancVenda_%1.txt")
                                                .arg(now.toString(QStringLiteral("yyyyMMdd"))));
    // The folder is created before the first line of the day; without it, open would fail.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A file that cannot be opened only raises a warning, so logging never stops a cancellation.
    if (!file.open(QIODevice::Append | QIODevice::Text)) {
        qWarning().noquote() << "logCancVenda: cannot write" << path << file.errorString();
        return;
    }
    QTextStream out(&file);
    out << now.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")) << " - " << text << '\n';
}

QString pointMoney(double value)
{
    // Fixed point with two decimals and a point as separator: 12.5 gives "12.50", and 3.456 gives
    // "3.46".
    return QString::number(value, 'f', 2);
}

} // namespace SaleCancellation

namespace Srv_Kal51000 {

Variant getVendaNFisc(const SaleCancelRequest &request)
{
    return getVendaNFiscAnswer(request).items;
}

SaleCancelAnswer getVendaNFiscAnswer(const SaleCancelRequest &request)
{
    using namespace SaleCancellation;
    DataPacket items;
    Outcome outcome;
    const QString what = QStringLiteral("filial %1, caixa %2, documento %3, tipo \"%4\"")
                             .arg(request.CDFILIAL, request.CDCAIXA, request.number, request.kind);
    const Variant written = writeCancellation(request, items, outcome);
    // A failed write answers the failure itself, with nothing to tell the cashier.
    if (written.isFailure()) {
        logCancel(QStringLiteral("cancelamento não gravado (%1): %2").arg(what, written.failureText()));
        return {written, {}};
    }
    // Kind "I" only asks for the items of a sale that is already cancelled, so finding no open
    // sale is expected there and is not logged.
    if (!outcome.cancelled) {
        if (request.kind != QLatin1String("I"))
            logCancel(QStringLiteral("nenhuma venda aberta encontrada: ") + what);
        return {Variant(items), {}};
    }
    logCancel(QStringLiteral("venda %1 cancelada: %2").arg(outcome.sale.NRSEQVENDA, what));
    // The cancellation stands from here on: what follows is logged and told, never answered as a
    // failure.
    const QStringList told = Srv_Kal51000::concluiCancelamento(request, outcome.sale.CDFILIAL, outcome.sale.CDCAIXA,
                                                               outcome.sale.NRSEQVENDA);
    return {Variant(items), told};
}

} // namespace Srv_Kal51000
