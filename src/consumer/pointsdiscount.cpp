/*
 * Offers a loyalty customer a discount on the sale paid with points, and applies it once accepted.
 * run loads the offer from the server into cdsDescVendaFid, asks the operator, caps the discount
 * so every unit keeps a cent, then usePoints lowers the total, adds the discount to the loyalty
 * cashback and to each sale row, and records the points spent. With the boCreditoPessoal flag set,
 * lowerFamiliesByShare also takes the discount from the family balances, split in whole cents.
 * state.loyalty.pointsDiscountApplied ends every later run on the same sale.
 */
#include "pointsdiscount_p.h"

#include <sale/formnames.h>
#include <sale/salecontext.h>
#include <sale/saledatasets.h>
#include <sale/salestate.h>
#include <sale/serverseams.h>

#include <outside/ravuvozozod.h>
#include <runtime/clientdataset.h>
#include <runtime/messages.h>
#include <runtime/money.h>
#include <runtime/ptbr.h>

#include <algorithm>
#include <cmath>

namespace {

// Reads the field from the dataset's current row.
double number(const ClientDataSet &data, const char *field)
{
    return data.FindField(QString::fromLatin1(field)).AsFloat();
}

// Integral points in the plain form the question shows them ("250", "12,5").
QString plain(double value)
{
    return PtBr::FloatToStr(value);
}

} // namespace

PointsDiscount::PointsDiscount(SaleContext &context)
    : m_context(context)
{
}

void PointsDiscount::run()
{
    SaleState &state = m_context.state();
    // Settlement may pass here again on the same sale: the total already carries the discount.
    if (state.loyalty.pointsDiscountApplied || !loadOffer())
        return;
    const ClientDataSet &offer = m_context.data().cdsDescVendaFid;
    // The campaign code is recorded before the question and cleared again when the operator
    // declines or the cap leaves nothing to grant.
    state.settlement.stRecebAux13 = offer.FindField(QStringLiteral("CDCAMPANHA")).AsString();
    const double discount = Money::Trunc2(number(offer, "VRDESCONTO"));
    if (discount <= 0)
        return;
    if (!accepted()) {
        state.settlement.stRecebAux13.clear();
        return;
    }
    const double granted = capped(discount);
    // A sale worth no more than a cent a unit has nothing left to discount.
    if (granted <= 0) {
        state.settlement.stRecebAux13.clear();
        return;
    }
    usePoints(granted);
}

bool PointsDiscount::loadOffer()
{
    SaleState &state = m_context.state();
    const QString &client = state.host.stCdClienteVenda;
    const QString &consumer = state.consumer.stCDCONSUMIDOR;
    // The server is asked for the offer of this sale's client and consumer; checkedValue also gets
    // the call's name and the "client-consumer" pair.
    const Variant answer = m_context.checkedValue(m_context.server().consumers.getDescVendaFid(client, consumer),
                                                  QStringLiteral("getDescVendaFid"),
                                                  client + QLatin1Char('-') + consumer);
    ClientDataSet &offer = m_context.data().cdsDescVendaFid;
    // An answer that does not load leaves the offer closed, so no stale offer from an earlier sale
    // is read.
    if (!offer.SetData(answer.packet())) {
        offer.Close();
        return false;
    }
    offer.First();
    return !offer.IsEmpty();
}

bool PointsDiscount::accepted()
{
    const ClientDataSet &offer = m_context.data().cdsDescVendaFid;
    // The question's four values are the points per block, the block's value with two decimals,
    // the consumer's name and the consumer's balance.
    const QString text = m_context.messages().Msg(
        QStringLiteral("DESC_VENDA_FID"),
        {plain(number(offer, "VRPONTOGERADESC")), PtBr::FormatFloat(QStringLiteral("0.00"), number(offer, "VRDESCVENDA")),
         offer.FindField(QStringLiteral("NMCONSUMIDOR")).AsString(), plain(number(offer, "VRSALDOCONS"))});
    return Ravuvozozod::Mensagem(text, QString(), QStringLiteral("N"), QStringLiteral("S"), Ravuvozozod::Question,
                                 QString(), m_context.state().params.stIDESQUEMA, 0);
}

// Every unit keeps at least a cent, and the discount is never negative.
double PointsDiscount::capped(double discount) const
{
    ClientDataSet &rows = m_context.data().cdsVenda;
    double units = 0;
    if (rows.Active()) {
        // Moves the cursor of cdsVenda through all its rows and leaves it past the last one.
        for (rows.First(); !rows.Eof(); rows.Next())
            units += rows.FindField(QStringLiteral("QTPRODCOMVEN")).AsFloat();
    }
    const double total = m_context.state().totals.doTotalVenda;
    // Total 10.00 over 3 units: a discount of 9.99 passes as it is, while 12.00 becomes 10.00 −
    // 0.03 = 9.97.
    if (discount < total)
        return discount;
    return qMax(0.0, Money::RoundDec(total - 0.01 * units, 2));
}

void PointsDiscount::usePoints(double discount)
{
    SaleState &state = m_context.state();
    const ClientDataSet &offer = m_context.data().cdsDescVendaFid;
    state.settlement.stRecebAux12 = QStringLiteral("E");
    const double block = number(offer, "VRDESCVENDA");
    // Points are charged in proportion to the block: 2.50 off at 100 points per 5.00 block costs
    // 50 points. A block of zero charges no points.
    const double points = block > 0 ? discount * number(offer, "VRPONTOGERADESC") / block : 0.0;
    // Rounded to a millionth first, so 7.97 x 100 / 5 is 159 and not 158.
    state.settlement.stRecebAux14 = QString::number(static_cast<qint64>(std::trunc(Money::RoundDec(points, 6))));
    const double totalBefore = state.totals.doTotalVenda;
    state.totals.doTotalVenda = Money::RoundDec(totalBefore - discount, 2);
    m_context.setCaption(FormName::lblVrTotal, PtBr::FormatFloat(QStringLiteral("#,##0.00"), state.totals.doTotalVenda));
    // A cashback granted before is kept: the points add to it, on the sale and on every row.
    state.loyalty.doFidelidadeAux1 = Money::RoundDec(state.loyalty.doFidelidadeAux1 + discount, 2);
    ClientDataSet &rows = m_context.data().cdsVenda;
    if (rows.Active()) {
        // Each row gains the whole discount in VRDESCOMANDA, not a share of it.
        for (rows.First(); !rows.Eof(); rows.Next()) {
            rows.Edit();
            Field field = rows.FieldByName(QStringLiteral("VRDESCOMANDA"));
            field.SetAsFloat(Money::RoundDec(field.AsFloat() + discount, 2));
            rows.Post();
        }
    }
    // totalBefore must be positive, since the families' share is the discount times consumed over
    // totalBefore.
    if (state.flags.boCreditoPessoal && totalBefore > 0)
        lowerFamilies(discount, totalBefore);
    state.loyalty.pointsDiscountApplied = true;
}

void PointsDiscount::lowerFamilies(double discount, double totalBefore)
{
    lowerFamiliesByShare(m_context.data().cdsFamiliaSaldo, discount, totalBefore);
}

// Spreads the families' part of the discount over their VRSALDCONFAM balances by largest
// remainder, so the cents taken add up exactly to that part.
void lowerFamiliesByShare(ClientDataSet &families, double discount, double totalBefore)
{
    if (!families.Active() || families.IsEmpty() || totalBefore <= 0 || discount <= 0)
        return;
    const QString column = QStringLiteral("VRSALDCONFAM");
    QList<double> values;
    double consumed = 0;
    for (families.First(); !families.Eof(); families.Next()) {
        values << families.FieldByName(column).AsFloat();
        consumed += values.last();
    }
    if (consumed <= 0)
        return;
    // What falls on the families, in cents, then each family's exact share of it.
    const qint64 cents = Money::cents(std::min(discount, discount * consumed / totalBefore), Money::CentsRounding::Rounded);
    QList<qint64> shares;
    QList<std::pair<double, qsizetype>> remainders;
    qint64 given = 0;
    for (qsizetype i = 0; i < values.size(); ++i) {
        // Rounded to a millionth so that float noise does not change a floor. A negative balance
        // takes no share. Shares of 10 and 20 in 50 cents are 16.666667 and 33.333333.
        const double exact = Money::RoundDec(std::max(0.0, values[i]) * double(cents) / consumed, 6);
        shares << qint64(std::floor(exact));
        given += shares.last();
        remainders.append({exact - std::floor(exact), i});
    }
    std::stable_sort(remainders.begin(), remainders.end(),
                     [](const auto &a, const auto &b) { return a.first > b.first; });
    // The cents left go to the largest remainders first, with ties kept in row order. In the
    // example 49 cents were given, so the first family gets the last one: 17 and 33, leaving 9.83
    // and 19.67.
    for (qsizetype k = 0; given < cents && k < remainders.size(); ++k, ++given)
        ++shares[remainders[k].second];
    qsizetype i = 0;
    // Rows are walked in the same order they were read, so values[i] and shares[i] match the row.
    for (families.First(); !families.Eof(); families.Next(), ++i) {
        families.Edit();
        families.FieldByName(column).SetAsFloat(Money::RoundDec(values[i] - double(shares[i]) / 100.0, 2));
        families.Post();
    }
}
