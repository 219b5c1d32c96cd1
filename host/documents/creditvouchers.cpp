/*
 * Prints the personal-credit sale voucher and writes the returned-items file for the sale screen.
 * voucherLines builds one body from the request: the company, the consumer, the items, the
 * subtotals, the means' amount, the sale total worked out from the rows, the company's part and,
 * optionally, the family balances. That body goes onto the fiscal printer's tape through
 * Imp_CompVenCred. For the cdPortImpNf3 port, ImpCompVenCredNFCeSAT frames it with a title and a
 * timestamp first. Balances are shown as after the sale when a consumption packet with fields is
 * passed, and as before the sale otherwise. writeReturnedItems turns a space-separated list of
 * amounts into a dataset file in the till's cadastre folder.
 */
#include "creditvouchers.h"

#include <host/devices/fiscalprinter.h>
#include <host/devices/nonfiscal.h>
#include <host/ground/hostlog.h>
#include <host/ground/salevalue.h>

#include <runtime/cdsfile.h>
#include <runtime/clientdataset.h>
#include <runtime/clock.h>
#include <runtime/money.h>
#include <runtime/ptbr.h>
#include <runtime/sitepaths.h>

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <cmath>

namespace {

constexpr int Width = 48;

QString columns(const QString &left, const QString &right)
{
    return NonFiscal::twoColumns(left, right, Width);
}

// A blank value gives an empty string rather than the Variant's own string form. Any other value
// is trimmed.
QString textOf(const DataPacket &packet, int row, const char *field)
{
    const Variant value = packet.value(row, QString::fromLatin1(field));
    return value.isBlank() ? QString() : value.toString().trimmed();
}

double numberOf(const DataPacket &packet, int row, const char *field)
{
    return packet.value(row, QString::fromLatin1(field)).toDouble();
}

// Each line's amount comes from SaleValue::lineOf, the same source that SaleValue::saleTotal
// totals, printed with two decimals.
QStringList itemLines(const DataPacket &sale)
{
    QStringList lines;
    for (int row = 0; row < sale.rows.size(); ++row) {
        const SaleValue::Line line = SaleValue::lineOf(sale, row);
        lines << columns(QStringLiteral("%1 x %2").arg(PtBr::FloatToStr(line.quantity), textOf(sale, row, "NMPRODUTO")),
                         PtBr::FloatToStrFixed(line.value(), 2));
    }
    return lines;
}

// What the sale took from a family (cdsFamiliaSaldo), 0 when it took nothing.
double consumedFrom(const DataPacket &consumption, const QString &family)
{
    double consumed = 0;
    for (int row = 0; row < consumption.rows.size(); ++row) {
        if (textOf(consumption, row, "CDFAMILISALD").compare(family, Qt::CaseInsensitive) == 0)
            consumed = Money::Trunc2(consumed + numberOf(consumption, row, "VRSALDCONFAM"));
    }
    return consumed;
}

QStringList balanceLines(const CreditVoucherRequest &r)
{
    const DataPacket &balances = r.cdsConsultaSaldo;
    // Any field defined in cdsFamiliaSaldo switches the heading and figures to "after the sale",
    // even when it has no rows. In that case every family's consumption is 0 and the figures equal
    // the balances before.
    const bool after = !r.cdsFamiliaSaldo.fields.isEmpty();
    QStringList lines{after ? QStringLiteral("Saldos após a venda") : QStringLiteral("Saldos antes da venda")};
    for (int row = 0; row < balances.rows.size(); ++row) {
        const QString family = textOf(balances, row, "CDFAMILISALD");
        const double before = numberOf(balances, row, "VRSALDCONFAM");
        // For example, a balance of 20.00 before and 5.50 consumed prints 14.50.
        const double value = after ? Money::Trunc2(before - consumedFrom(r.cdsFamiliaSaldo, family)) : before;
        const QString name = textOf(balances, row, "NMFAMILISALD");
        lines << columns(QStringLiteral("  ") + (name.isEmpty() ? family : name), PtBr::FormatCurr(value));
    }
    // With no balance rows the voucher gets no balance section at all, not a lone heading.
    return balances.rows.isEmpty() ? QStringList() : lines;
}

HostResult printOnTape(const CreditVoucherRequest &r)
{
    const QString refusal = FiscalPrinter::forSite().printVoucher(CreditVouchers::voucherTitle(), CreditVouchers::voucherLines(r));
    // The printer answers with an empty string when it printed. Any other text becomes the
    // result's failure.
    return refusal.isEmpty() ? HostResult::done() : HostResult{false, refusal};
}

} // namespace

namespace CreditVouchers {

QString voucherTitle()
{
    return QStringLiteral("COMPROVANTE DE VENDA CRÉDITO PESSOAL");
}

// The sale's total is worked out from the sale's rows: the figure the road passes as its total
// is the client company's part of the sale (quantity times the company's unit value), nothing
// on most personal-credit sales, and is shown apart only when there is one.
QStringList voucherLines(const CreditVoucherRequest &r)
{
    const QString rule(Width, QLatin1Char('-'));
    QStringList lines{QStringLiteral("Empresa: ") + r.cdCliente + QLatin1Char(' ') + r.nmFantClie,
                      QStringLiteral("Consumidor: ") + r.cdConsumidor + QLatin1Char(' ') + r.nmConsumidor};
    if (!r.stSenhaPedido.isEmpty())
        lines << QStringLiteral("Senha: ") + r.stSenhaPedido;
    lines << rule << itemLines(r.cdsVenda) << rule << NonFiscal::subtotalLines(r.cdsVenda, Width)
          << columns(r.dsImpFiscal.isEmpty() ? QStringLiteral("CRÉDITO PESSOAL") : r.dsImpFiscal, PtBr::FormatCurr(r.vrMoviVend))
          << columns(QStringLiteral("TOTAL DA VENDA"), PtBr::FormatCurr(SaleValue::saleTotal(r.cdsVenda)));
    // Amounts under half a cent, of either sign, count as none. So 0.004 prints no "Parte da
    // empresa" line, while -0.01 does.
    if (std::abs(r.saleTotal) >= 0.005)
        lines << columns(QStringLiteral("Parte da empresa"), PtBr::FormatCurr(r.saleTotal));
    // IDIMPSALDOCUPOM "2" removes the balances. The comparison is made after trimming, so " 2"
    // does too.
    if (r.idImpSaldoCupom.trimmed() != QLatin1String("2"))
        lines << balanceLines(r);
    lines << rule << QString() << QStringLiteral("Assinatura: ______________________________");
    return lines;
}

QString nonFiscalVoucherText(const CreditVoucherRequest &request)
{
    const QString rule(Width, QLatin1Char('='));
    QStringList lines{rule, voucherTitle(), PtBr::DateTimeToStr(Clock::now())};
    lines << voucherLines(request) << rule << QString() << QString();
    return lines.join(QLatin1Char('\n'));
}

HostResult Imp_CompVenCred(const CreditVoucherRequest &request)
{
    // Both printing entry points call NonFiscal::holdAtPrint with the same key before printing.
    NonFiscal::holdAtPrint(QStringLiteral("CREDITO"));
    return printOnTape(request);
}

HostResult ImpCompVenCredNFCeSAT(const CreditVoucherRequest &request)
{
    NonFiscal::holdAtPrint(QStringLiteral("CREDITO"));
    return NonFiscal::printText(request.cdPortImpNf3, QStringLiteral("VendaCons credito pessoal"),
                                nonFiscalVoucherText(request));
}

QString writeReturnedItems(const QString &values)
{
    ClientDataSet items(QStringLiteral("cdsItensDevolv"));
    FieldDefList &defs = items.FieldDefs();
    // The code fields are all strings of length 30 and the amounts are doubles. Every definition
    // must be added before CreateDataSet.
    for (const char *name : {"CDSUPERVISOR", "CDPRODUTO", "QTPRODVEND", "NMPRODUTO", "CDORDALIQIMPR", "CDFAMILISALD",
                             "CDPRODPROMOCAO"})
        defs.Add(QString::fromLatin1(name), FieldType::String, 30);
    for (const char *name : {"VALOR", "VRALIQIMPR", "VRUNITVENDCL", "VRUNITVEND"})
        defs.Add(QString::fromLatin1(name), FieldType::Double);
    items.CreateDataSet();
    // Splitting on single spaces with empty parts skipped means repeated spaces do not create
    // rows. Each remaining token becomes one item row.
    const QStringList lines = values.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        bool ok = false;
        const double value = PtBr::StrToFloat(line, &ok);
        // The first unreadable token returns an error before anything is saved, so rows appended
        // so far never reach the file.
        if (!ok)
            return QStringLiteral("valor de item devolvido ilegível: %1").arg(line);
        items.Append();
        items.FieldByName(QStringLiteral("VALOR")).SetValue(value);
        // Each row gets the same fixed supervisor, product, quantity and name. The amount goes
        // into both VALOR and VRUNITVEND, and the other fields stay unset.
        items.FieldByName(QStringLiteral("CDSUPERVISOR")).SetAsString(QStringLiteral("0001"));
        items.FieldByName(QStringLiteral("CDPRODUTO")).SetAsString(QStringLiteral("04001"));
        items.FieldByName(QStringLiteral("QTPRODVEND")).SetAsString(QStringLiteral("1"));
        items.FieldByName(QStringLiteral("NMPRODUTO")).SetAsString(QStringLiteral("ITEM DEVOLVIDO"));
        items.FieldByName(QStringLiteral("VRUNITVEND")).SetValue(value);
        items.Post();
    }
    // The sale screen looks for the file in the till's cadastre folder (DSDIRCAD) only.
    DataPacket parameters;
    QString error;
    // The till's parameter file must load, because the target folder comes from its first row's
    // DSDIRCAD.
    if (!CdsFile::load(SitePaths::resolve(QStringLiteral("PARAMETROSQUB.CDS")), &parameters, &error))
        return QStringLiteral("parâmetros do caixa ilegíveis: %1").arg(error);
    const Variant folderValue = parameters.value(0, QStringLiteral("DSDIRCAD"));
    // A blank DSDIRCAD is handed to SitePaths::resolve as an empty folder.
    const QString folder = SitePaths::resolve(folderValue.isBlank() ? QString() : folderValue.toString().trimmed());
    const QString path = SitePaths::resolve(QDir(folder).filePath(QStringLiteral("ITENSDEVOLVIDOS.CDS")));
    // Creating the missing folders first keeps SaveToFile from failing on a fresh site.
    QDir().mkpath(QFileInfo(path).path());
    if (!items.SaveToFile(path, &error))
        return error;
    // An empty return means the file was written.
    HostLog::write(QStringLiteral("itens devolvidos gravados: %1").arg(path));
    return {};
}

} // namespace CreditVouchers
