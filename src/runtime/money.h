#pragma once

#include <vendacons_export.h>

#include <QtGlobal>

// Money and measures are plain doubles, as the sale fields are declared, but every cut to a
// number of decimals goes through here. The cut works on the decimal digits of the value, never
// on `x * 100` of a binary double: 0.29 * 100 is 28.999... in binary, and 4.35 * 100 is
// 434.99999999999994, so a naive floor would lose a cent.
//
// How a value is read: first as its nearest decimal of 15 significant digits (all that a double
// carries faithfully; what lies beyond is noise of the binary arithmetic), then cut or rounded
// on those digits, and the result is the double nearest to that decimal. A negative zero comes
// back as 0. NaN and infinities come back unchanged.
namespace Money VENDACONS_EXPORT {

// Cut toward zero to `decimals` decimals: 1.995 -> 1.99, -1.999 -> -1.99.
double TruncDec(double value, int decimals);

// Money is cut, never rounded, at every step: 0.5 * 3.99 -> 1.99, 1.00 / 3 -> 0.33.
double Trunc2(double value);
// Quantities and weights cut to three decimals.
double Trunc3(double value);

// Rounded to `decimals` decimals, ties away from zero (the rule of money: 1.005 -> 1.01,
// -1.005 -> -1.01, 2.5 -> 3 with no decimals). A negative count of decimals counts as 0.
double RoundDec(double value, int decimals);

// A value in whole cents, for sums and comparisons that must not drift. The rounding is named
// at each call, as each caller's value asks for it:
//  - Nearest: a value that is a whole number of cents already, whatever noise its binary
//    arithmetic left (22.9 -> 2290);
//  - Rounded: rounded to the cent first, ties away from zero (RoundDec: 1.005 -> 101);
//  - Truncated: cut to the cent first (Trunc2: 1.999 -> 199).
enum class CentsRounding { Nearest, Rounded, Truncated };
qint64 cents(double value, CentsRounding rounding);

// The double nearest to `cents` hundredths: back from whole cents to a field's value. A cut reads
// fifteen significant digits and drops what lies below the ninth decimal as noise, which holds for
// a value and for a sum or a difference of small ones. The difference of two amounts of millions
// carries noise above the ninth decimal (10010000.00 - 10009009.89 is 990.109999999404 in binary)
// that no cut can tell from a real digit: such a difference (change, what is left to pay) is
// figured in whole cents, `fromCents(cents(a) - cents(b))`.
double fromCents(qint64 cents);

} // namespace Money
