/*
 * Builds the text of credit-load vouchers and of cancelled-load vouchers, and sends it to a
 * printer. Both kinds share one body. heading gives the consumer, the family, the deposit and the
 * voucher number. tenderLines adds one line for each payment row plus a total. nonFiscalText
 * frames these lines with the branch lines, a title and a timestamp for the non-fiscal port.
 * printLoadReturn chooses the fiscal printer's voucher or the cdPortImpNf3 port by the desk's
 * kind. Imp_Compr_Cred prints only on cdPortImpNf3.
 */
#include "creditpurchase.h"

#include <host/ground/hostdatabase.h>
#include <host/ground/hostlog.h>
#include <host/devices/fiscalprinter.h>
#include <host/devices/nonfiscal.h>

#include <outside/ravuvozozod.h>
#include <runtime/clock.h>
#include <runtime/money.h>
#include <runtime/ptbr.h>

namespace CreditPurchaseHost {

namespace {

// Every two-column line is fitted to this width, and each rule is this many characters.
constexpr int Width = 48;

QString columns(const QString &left, const QString &right)
{
    return NonFiscal::twoColumns(left, right, Width);
}

// Shared by the fiscal printer's voucher and the non-fiscal text, so a cancelled load has the same
// title on both.
const QString returnTitle = QStringLiteral("CANCELAMENTO DE CARGA DE CRÉDITO");

QStringList heading(const QString &consumer, const QString &family, const QString &deposit, const QString &voucherNumber)
{
    QStringList lines{QStringLiteral("Consumidor: ") + consumer};
    // The family and voucher-number lines are dropped when empty. The consumer and deposit lines
    // are always printed, even when blank.
    if (!family.isEmpty())
        lines << QStringLiteral("Família: ") + family;
    lines << QStringLiteral("Depósito: ") + deposit;
    if (!voucherNumber.isEmpty())
        lines << QStringLiteral("Comprovante: ") + voucherNumber;
    lines << QString(Width, QLatin1Char('-'));
    return lines;
}

// A line a tender and the tenders' sum under `totalLabel`.
QStringList tenderLines(const DataPacket &payments, const QString &totalLabel)
{
    QStringList lines;
    const int name = payments.fieldIndex(QStringLiteral("NMTIPORECE"));
    const int amount = payments.fieldIndex(QStringLiteral("VRMOVIVEND"));
    double total = 0;
    // If the VRMOVIVEND column is missing, no tender lines are printed, but the total line still
    // appears with 0. If NMTIPORECE is missing, every row is labelled "Pagamento". The sum goes
    // through Money::Trunc2 after each addition, not once at the end.
    for (int row = 0; amount >= 0 && row < payments.rows.size(); ++row) {
        const double value = payments.rows.at(row).at(amount).toDouble();
        total = Money::Trunc2(total + value);
        lines << columns(name >= 0 ? payments.rows.at(row).at(name).toString() : QStringLiteral("Pagamento"),
                         PtBr::FormatCurr(value));
    }
    lines << columns(totalLabel, PtBr::FormatCurr(total));
    return lines;
}

// The non-fiscal printer's form of a load's voucher: the branch, the desk, the title and the
// moment over `body`, the till's closing words under it.
QString nonFiscalText(const QStringList &branch, const QString &title, const QDateTime &moment, const QStringList &body,
                      const QString &dsObsCupFis)
{
    const QString rule(Width, QLatin1Char('-'));
    QStringList lines = branch;
    // The dsObsCupFis line is added only when non-empty. The final empty entry makes join end the
    // text with a newline.
    lines << rule << title << PtBr::DateTimeToStr(moment) << rule << body << rule;
    if (!dsObsCupFis.isEmpty())
        lines << dsObsCupFis;
    lines << QString();
    return lines.join(QLatin1Char('\n'));
}

} // namespace

QStringList loadLines(const QString &consumer, const QString &family, const QString &deposit,
                      const QString &voucherNumber, const DataPacket &payments)
{
    return heading(consumer, family, deposit, voucherNumber) + tenderLines(payments, QStringLiteral("TOTAL DA CARGA"));
}

QString voucherText(const CreditPurchaseVoucherRequest &request)
{
    return nonFiscalText({request.nmFilial, request.dsEndeFili, request.nmMunicipioFili, request.nmCaixa},
                         QStringLiteral("COMPROVANTE DE COMPRA DE CRÉDITO"),
                         request.loadTime.isValid() ? request.loadTime : Clock::now(),
                         loadLines(request.nmConsumidor, request.familyName, request.depositNumber,
                                   request.voucherNumber, request.payments),
                         request.dsObsCupFis);
}

QStringList returnLines(const QString &consumer, const QString &family, const QString &deposit,
                        const DataPacket &payments)
{
    // An empty voucher number is passed, so a cancelled load never prints a "Comprovante" line. It
    // is also always dated now.
    return heading(consumer, family, deposit, QString()) + tenderLines(payments, QStringLiteral("TOTAL DEVOLVIDO"));
}

QString returnVoucherText(const LoadReturnVoucher &voucher)
{
    return nonFiscalText({voucher.nmFilial, voucher.dsEndeFili, voucher.nmMunicipioFili, voucher.nmCaixa}, returnTitle,
                         Clock::now(), returnLines(voucher.consumer, voucher.family, voucher.deposit, voucher.payments),
                         voucher.dsObsCupFis);
}

QString printLoadReturn(const LoadReturnVoucher &voucher)
{
    // A non-electronic desk prints on the fiscal printer's voucher, and that printer's refusal
    // string is returned unchanged (empty when printed).
    if (!voucher.electronicDesk) {
        return FiscalPrinter::forSite().printVoucher(
            returnTitle, returnLines(voucher.consumer, voucher.family, voucher.deposit, voucher.payments));
    }
    const HostResult printed =
        NonFiscal::printText(voucher.cdPortImpNf3, QStringLiteral("VendaCons CANC"), returnVoucherText(voucher));
    if (printed.ok)
        return {};
    // A failed print with no message still returns a non-empty refusal, because the caller reads
    // an empty string as printed.
    return printed.failure.isEmpty() ? QStringLiteral("impressora não fiscal não respondeu") : printed.failure;
}

HostResult Imp_Compr_Cred(const CreditPurchaseVoucherRequest &request)
{
    return NonFiscal::printText(request.cdPortImpNf3, QStringLiteral("VendaCons COMP"), voucherText(request));
}

} // namespace CreditPurchaseHost
