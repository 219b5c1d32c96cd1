/*
 * Values sale lines and whole sales from a DataPacket's rows, cutting to the cent with
 * Money::Trunc2 at each step so that every caller gets the same figures. lineOf reads one row into
 * a Line whose value is its gross less its discount plus its addition. saleTotal adds those values
 * to the first row's service charge and subtracts the sale-wide discount, taken once.
 * discountShares spreads that discount over the lines in whole cents, and companyShare uses those
 * shares to work out the client company's part of a badge sale.
 */
#include "salevalue.h"

#include <runtime/money.h>

#include <algorithm>
#include <cmath>

namespace SaleValue {

namespace {

double numberOf(const DataPacket &rows, int row, const char *field)
{
    return rows.value(row, QString::fromLatin1(field)).toDouble();
}

} // namespace

double lineValue(double quantity, double unitPrice, double discount, double addition)
{
    // The gross is cut before the discount and the addition apply, as in lineOf, so both overloads
    // give the same value for the same figures.
    return Line{quantity, unitPrice, Money::Trunc2(quantity * unitPrice), discount, addition}.value();
}

double Line::value() const
{
    return Money::Trunc2(gross - discount + addition);
}

// A subsidised line keeps the consumer's part in VRPRECCOMVEN and the client company's part in
// VRUNITVENDCL: the line is worth both, as on the screen and in the payments.
Line lineOf(const DataPacket &rows, int row)
{
    Line line;
    line.quantity = numberOf(rows, row, "QTPRODCOMVEN");
    // The consumer's part and the company's part are summed and cut first, then multiplied by the
    // quantity, so the gross is a single cut of the whole price.
    line.unitPrice = Money::Trunc2(numberOf(rows, row, "VRPRECCOMVEN") + numberOf(rows, row, "VRUNITVENDCL"));
    line.gross = Money::Trunc2(line.quantity * line.unitPrice);
    line.discount = numberOf(rows, row, "VRDESCCOMVEN");
    line.addition = numberOf(rows, row, "VRACRCOMVEN");
    return line;
}

double lineValue(const DataPacket &rows, int row)
{
    return lineOf(rows, row).value();
}

double serviceCharge(const DataPacket &rows)
{
    return rows.rows.isEmpty() ? 0.0 : Money::Trunc2(numberOf(rows, 0, "VRTXSERVICO"));
}

double saleDiscount(const DataPacket &rows)
{
    double discount = 0;
    // Takes the largest value, not the sum, because the same discount is repeated on each line:
    // rows holding 2.00, 2.00 and 0 give 2.00.
    for (int row = 0; row < rows.rows.size(); ++row)
        discount = std::max(discount, numberOf(rows, row, "VRDESCOMANDA"));
    return Money::Trunc2(discount);
}

QList<double> discountShares(const DataPacket &rows)
{
    const int count = int(rows.rows.size());
    QList<double> shares(count, 0.0);
    if (rows.fieldIndex(QString::fromLatin1(ShareColumn)) >= 0) {
        for (int row = 0; row < count; ++row)
            shares[row] = Money::Trunc2(numberOf(rows, row, ShareColumn));
        return shares;
    }
    // Whole cents, so that the parts add up exactly.
    const auto cents = [](double value) { return Money::cents(value, Money::CentsRounding::Truncated); };
    QList<qint64> worth(count, 0);
    qint64 total = 0;
    for (int row = 0; row < count; ++row) {
        worth[row] = std::max<qint64>(0, cents(lineValue(rows, row)));
        total += worth[row];
    }
    // The discount is capped at the lines' worth. With no rows or no discount the function returns
    // here with every share at zero, so total is never zero in the division below.
    const qint64 discount = std::min(cents(saleDiscount(rows)), total);
    if (discount <= 0)
        return shares;
    QList<qint64> parts(count, 0);
    qint64 given = 0;
    // Worked example: lines worth 1000, 500 and 1 cents and a 300-cent discount give 199 and 99 by
    // integer division, which leaves 2 cents for the last line. That line holds only 1, so the
    // extra cent moves up and the shares are 1.99, 1.00 and 0.01.
    for (int row = 0; row + 1 < count; ++row) {
        parts[row] = discount * worth[row] / total;
        given += parts[row];
    }
    parts[count - 1] = discount - given;
    // The cents left may be more than the last line is worth: they go back up the lines with room.
    for (int row = count - 1; row > 0 && parts[row] > worth[row]; --row) {
        parts[row - 1] += parts[row] - worth[row];
        parts[row] = worth[row];
    }
    for (int row = 0; row < count; ++row)
        shares[row] = double(parts[row]) / 100.0;
    return shares;
}

double companyShare(const DataPacket &rows)
{
    const auto cents = [](double value) { return Money::cents(value, Money::CentsRounding::Truncated); };
    qint64 company = 0;
    qint64 lines = 0;
    qint64 own = 0;
    const QList<double> shares = discountShares(rows);
    for (int row = 0; row < rows.rows.size(); ++row) {
        company += cents(numberOf(rows, row, "QTPRODCOMVEN") * numberOf(rows, row, "VRUNITVENDCL"));
        lines += cents(lineValue(rows, row));
        // Shares are already whole cents, so rounding to the nearest cent only undoes
        // floating-point drift.
        own += Money::cents(shares.value(row), Money::CentsRounding::Nearest);
    }
    // Example: company parts of 6.00, lines of 10.00 and the sale's own discount shares of 5.00
    // give a consumer part of 4.00, a relief of 1.00 and a company share of 5.00.
    const qint64 consumer = std::max<qint64>(0, lines - company);
    const qint64 relief = std::max<qint64>(0, own - consumer);
    return double(std::max<qint64>(0, company - relief)) / 100.0;
}

double saleTotal(const DataPacket &rows)
{
    double total = 0;
    for (int row = 0; row < rows.rows.size(); ++row)
        total = Money::Trunc2(total + lineValue(rows, row));
    return Money::Trunc2(total + serviceCharge(rows) - saleDiscount(rows));
}

} // namespace SaleValue
