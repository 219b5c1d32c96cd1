/*
 * Composes and prints the consumer-debit receipt. booked works out the subsidy and the balance
 * after the sale from the request's value, subsidy and balance before. fiscalReceipt, or the
 * non-fiscal path directly, copies these figures into a DebitReceipt, which receiptLines lays out
 * on 48 columns. Comp_DebitoCons prints on the fiscal printer's voucher and refuses while a coupon
 * is open. Comp_DebitoCons_Bematech_NaoFiscal adds a branch heading and prints on port
 * cdPortImpNf1.
 */
#include "debitreceipt.h"

#include <host/devices/fiscalprinter.h>
#include <host/ground/hostlog.h>
#include <host/devices/nonfiscal.h>

#include <runtime/clock.h>
#include <runtime/money.h>
#include <runtime/ptbr.h>

namespace DebitReceiptHost {

namespace {

constexpr int Width = 48;

QString columns(const QString &left, const QString &right)
{
    return NonFiscal::twoColumns(left, right, Width);
}

} // namespace

QString receiptTitle()
{
    return QStringLiteral("COMPROVANTE DE VENDA DÉBITO CONSUMIDOR");
}

QStringList receiptLines(const DebitReceipt &receipt)
{
    const QString rule(Width, QLatin1Char('-'));
    QStringList lines{QStringLiteral("Empresa: ") + receipt.clientName,
                      QStringLiteral("Consumidor: ") + receipt.consumer + QLatin1Char(' ') + receipt.consumerName};
    // The pager line is printed only when a pager was given.
    if (!receipt.pager.isEmpty())
        lines << QStringLiteral("Senha: ") + receipt.pager;
    lines << rule
          << columns(receipt.receiptName.isEmpty() ? QStringLiteral("DÉBITO") : receipt.receiptName,
                     PtBr::FormatCurr(receipt.value))
          << columns(QStringLiteral("Subsídio"), PtBr::FormatCurr(receipt.subsidy));
    // The same IDIMPSALDOCUPOM "2" rule as the credit voucher: it is compared after trimming and
    // hides only the balance line.
    if (receipt.idImpSaldoCupom.trimmed() != QLatin1String("2"))
        lines << columns(QStringLiteral("Saldo"), PtBr::FormatCurr(receipt.balance));
    if (!receipt.observation.isEmpty())
        lines << receipt.observation;
    lines << rule << QString() << QStringLiteral("Assinatura: ______________________________");
    return lines;
}

// Brace initialisation follows DebitReceipt's field order. Reordering that struct's fields would
// shift values between lines without any compiler error.
DebitReceipt fiscalReceipt(const DebitVoucherRequest &request, const Booked &booked)
{
    return {request.dsImpFiscal, request.vrMoviVend, request.cdConsumidor, request.nmConsumidor, request.nmFantClie,
            request.stSenhaPedido, booked.balanceAfter, booked.subsidy, request.observation, request.idImpSaldoCupom};
}

QString nonFiscalText(const DebitVoucherNonFiscalRequest &request, const Booked &booked)
{
    const QString rule(Width, QLatin1Char('-'));
    QStringList lines{request.cdFilial + QLatin1Char(' ') + request.nmRazSocFili, request.dsEndeFili,
                      request.nmCaixa + QStringLiteral("  Nº ") + request.stRecebAux9, rule, receiptTitle(),
                      PtBr::DateTimeToStr(Clock::now()), rule};
    // The observation is passed empty here, so the non-fiscal receipt never prints an observation
    // line.
    lines << receiptLines({request.dsImpFiscal, request.vrMoviVend, request.cdConsumidor, request.nmConsumidor,
                           request.nmFantClie, request.stSenhaPedido, booked.balanceAfter, booked.subsidy, QString(),
                           request.idImpSaldoCupom})
          << QString() << QString();
    return lines.join(QLatin1Char('\n'));
}

Booked booked(double value, double balanceBefore, double subsidy)
{
    // The charge (value minus subsidy) is rounded before it is taken from the balance, and the
    // subsidy is rounded on its own. For example, value 30.00, subsidy 10.00 and balance 100.00
    // give a subsidy of 10.00 and a balance after of 80.00. The first member is the subsidy,
    // matching Booked's field order.
    return {Money::RoundDec(subsidy, 2), Money::RoundDec(balanceBefore - Money::RoundDec(value - subsidy, 2), 2)};
}

HostResult Comp_DebitoCons(const DebitVoucherRequest &request)
{
    NonFiscal::holdAtPrint(QStringLiteral("DEBITO"));
    FiscalPrinter &printer = FiscalPrinter::forSite();
    // The check comes before any figure is worked out. When it fails, the failure text is logged
    // and returned, and nothing is printed.
    if (printer.receiptOpen()) {
        HostResult result;
        result.failure = QStringLiteral("Há um cupom fiscal aberto na impressora: o comprovante não foi impresso.");
        HostLog::write(QStringLiteral("impressora fiscal: ") + result.failure);
        return result;
    }
    const Booked figures = booked(request.vrMoviVend, request.doSaldoCons, request.subsidy);
    const QString refusal = printer.printVoucher(receiptTitle(), receiptLines(fiscalReceipt(request, figures)));
    return refusal.isEmpty() ? HostResult::done() : HostResult{false, refusal};
}

HostResult Comp_DebitoCons_Bematech_NaoFiscal(const DebitVoucherNonFiscalRequest &request)
{
    NonFiscal::holdAtPrint(QStringLiteral("DEBITO"));
    // This path makes no open-coupon check, unlike the fiscal printer's.
    const Booked figures = booked(request.vrMoviVend, request.doSaldoCons, request.subsidy);
    return NonFiscal::printText(request.cdPortImpNf1, QStringLiteral("VendaCons DEBITO"), nonFiscalText(request, figures));
}

} // namespace DebitReceiptHost
