/*
 * Answers host service requests from the sale flow, either by reading the base or by working over
 * the sale's rows. The tax estimate applies two fixed rates to the sale total and truncates each
 * result to cents. The ticket average runs two queries over one shared sale filter: a count of the
 * day's sales and the sum of their payments. The fiscal-code read exposes its name and parameters
 * so the same read can be kept and reused within the press.
 */
#include "saleservices.h"

#include <host/ground/hostdatabase.h>
#include <host/ground/salevalue.h>

#include <runtime/clientdataset.h>
#include <runtime/clock.h>
#include <runtime/money.h>
#include <runtime/ptbr.h>

namespace SaleServices {

namespace {

// Percentages applied to the sale total; element 1 of the answer takes no rate and is always zero.
constexpr double federalRate = 13.45;
constexpr double stateRate = 18.00;

} // namespace

TaxEstimateAnswer CalculoIcmsDFederal(const TaxEstimateRequest &, ClientDataSet &cdsVenda)
{
    const double value = SaleValue::saleTotal(cdsVenda.Data());
    TaxEstimateAnswer answer;
    answer.ok = true;
    // Truncated rather than rounded: a total of 10,00 gives 1.345 and is written as "1,34".
    answer.tax0 = PtBr::FloatToStrFixed(Money::Trunc2(value * federalRate / 100.0), 2);
    answer.tax1 = PtBr::FloatToStrFixed(0, 2);
    answer.tax2 = PtBr::FloatToStrFixed(Money::Trunc2(value * stateRate / 100.0), 2);
    return answer;
}

TextAnswer CalcTicketMedio(const TicketAverageRequest &request)
{
    // An invalid opening moment falls back to today's date from the clock.
    const QDate day = request.dtAberCaix.isValid() ? request.dtAberCaix.date() : Clock::now().date();
    // The day is the half-open range from its start to the next day's start, so a sale stamped
    // exactly at midnight falls in only one day.
    const Qub_movrela::Params params{{QStringLiteral("P_CDFILIAL"), request.cdFilial},
                                     {QStringLiteral("P_CDLOJA"), request.cdLoja},
                                     {QStringLiteral("P_DIA"), day.startOfDay()},
                                     {QStringLiteral("P_DIASEGUINTE"), day.addDays(1).startOfDay()}};
    // COALESCE makes a sale with a null situation count as not cancelled.
    const QString sales = QStringLiteral(
        "FROM VENDA V WHERE V.CDFILIAL = :P_CDFILIAL AND V.CDLOJA = :P_CDLOJA AND V.DTENTRVENDA >= :P_DIA "
        "AND V.DTENTRVENDA < :P_DIASEGUINTE AND COALESCE(V.IDSITUVENDA, 'F') <> 'C'");
    const HostDatabase::Rows count = HostDatabase::query(QStringLiteral("hostTicketQtde"), QStringLiteral("SELECT COUNT(*) ") + sales, params);
    // Adds up only the payments whose sale matches the same filter, joined by till, sequence and
    // branch.
    const HostDatabase::Rows total = HostDatabase::query(
        QStringLiteral("hostTicketTotal"),
        QStringLiteral("SELECT SUM(M.VRMOVIVEND) FROM MOVCAIXA M WHERE EXISTS (SELECT 1 ") + sales
            + QStringLiteral(" AND V.CDCAIXA = M.CDCAIXA AND V.NRSEQVENDA = M.NRSEQVENDA AND V.CDFILIAL = M.CDFILIAL)"),
        params);
    TextAnswer answer;
    if (!count.ok() || !total.ok()) {
        // When both queries fail, the count's error is the one reported.
        answer.failure = count.ok() ? total.error : count.error;
        return answer;
    }
    const qint64 sold = count.rows.isEmpty() ? 0 : count.rows.first().value(0).toLongLong();
    answer.ok = true;
    // With no sales the answer is "0-0", so nothing is divided by zero.
    if (sold <= 0) {
        answer.text = QStringLiteral("0-0");
        return answer;
    }
    const double sum = total.rows.isEmpty() ? 0 : total.rows.first().value(0).toDouble();
    // For example, a sum of 281,40 over 12 sales gives 23,45 and the text "23,45-12".
    answer.text = PtBr::FloatToStrFixed(Money::RoundDec(sum / double(sold), 2), 2) + QLatin1Char('-') + QString::number(sold);
    return answer;
}

Variant Vd_VrMinMaxSangria(const CashLimitRequest &)
{
    return false;
}

QString fiscalCodesName()
{
    return QStringLiteral("hostCodFiscal");
}

Qub_movrela::Params fiscalCodesParams(const QString &cdProduto)
{
    return {{QStringLiteral("P_CDPRODUTO"), cdProduto}};
}

FiscalCodeAnswer getProdCodCestNcm(const FiscalCodeRequest &request)
{
    // Asked for the line and again for the printer's description in the same press.
    const HostDatabase::Rows rows = HostDatabase::queryKeptForPress(
        fiscalCodesName(), QStringLiteral(SALESERVICES_CODFISCAL_SQL), fiscalCodesParams(request.cdProduto));
    FiscalCodeAnswer answer;
    if (!rows.ok()) {
        answer.failure = rows.error;
        return answer;
    }
    // An unknown product leaves both codes empty and sets no failure.
    if (!rows.rows.isEmpty()) {
        answer.classification = rows.rows.first().value(0).toString().trimmed();
        answer.secondCode = rows.rows.first().value(1).toString().trimmed();
    }
    return answer;
}

} // namespace SaleServices
