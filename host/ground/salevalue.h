#pragma once

#include <runtime/datapacket.h>

// What a sale comes to, worked out in one place for every part of the host that values a sale:
// the save (VENDA, ITEMVENDA), the payment screen's amount due, the fiscal printer, the
// electronic documents and every printed receipt and voucher.
//
// A line's addition is VRACRCOMVEN, counted once: it already holds the item's addition (the
// day's surcharge, a prize's or an observation item's addition), a combined product's extra
// and a QR code's surcharge. ACRESITEM repeats the item's addition alone and is never added
// to it. The sale's service charge and a sale-wide discount are the sale's own, apart from
// the lines.
namespace SaleValue {

// Value of one line: Trunc2(quantity x unit price) less its discount plus its addition, cut.
double lineValue(double quantity, double unitPrice, double discount, double addition);

// The figures of one stored sale line (a row of cdsVenda, ITEMVENDA or the open sale's lines).
struct Line
{
    double quantity = 0;
    double unitPrice = 0; // VRPRECCOMVEN plus the client company's VRUNITVENDCL
    double gross = 0;     // Trunc2(quantity x unit price)
    double discount = 0;  // VRDESCCOMVEN
    double addition = 0;  // VRACRCOMVEN
    double value() const;
};
Line lineOf(const DataPacket &rows, int row);
double lineValue(const DataPacket &rows, int row);

// The service charge of the sale (its first row's, the whole sale's), cut to the cent.
double serviceCharge(const DataPacket &rows);
// A sale-wide discount (cashback, points) rides whole on every line it was granted on: it
// counts once.
double saleDiscount(const DataPacket &rows);
// What the sale comes to: its lines, plus the service charge, less the sale-wide discount.
double saleTotal(const DataPacket &rows);

// The stored line's share of the sale-wide discount (ITEMVENDA): with it the stored lines
// make the sale's total again, and the CF-e gives each item the discount the NFC-e gives it.
inline constexpr const char *ShareColumn = "VRRATDESCVEN";

// The sale-wide discount spread over the lines, one share a row: each line its part in
// proportion to its value, cut to the cent, and the cents left on the last line; no line is
// given more than it is worth. The shares add up to the discount (to the lines' value at most).
// Rows that keep their share (ShareColumn, a stored sale's lines) are read as kept.
QList<double> discountShares(const DataPacket &rows);

// What the client company pays of a badge sale: its lines' company parts (VRUNITVENDCL times the
// quantity, cut to the cent) less what the sale's own discount (points, cashback: the consumer's
// money) leaves over once it has taken the consumer's whole part of the lines. Never below zero.
double companyShare(const DataPacket &rows);

} // namespace SaleValue
