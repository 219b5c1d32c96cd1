/*
 * Holds the badge sale's stateless rules: choosing an account letter, finding and writing the
 * payroll period start, turning a one-digit code into allowed payment kinds, and testing a clock
 * time against a service window. Each function reads only its arguments, plus PayrollPeriod for
 * the dates.
 */
#include "badgesale_p.h"

#include <runtime/payrollperiod.h>

#include <algorithm>

// Pure rules of the badge sale, kept apart so that each is checked on its own table of cases.

namespace BadgeSaleRules {

QString accountLetter(const QString &IDTPVENDATPCONS, const QString &IDTPVENDACONS)
{
    // A non-empty first argument wins. Otherwise codes 4 and 7 give A, 5 gives D and 6 gives C.
    // Any other code, empty included, gives an empty string.
    if (!IDTPVENDATPCONS.isEmpty())
        return IDTPVENDATPCONS;
    if (IDTPVENDACONS == QLatin1String("4") || IDTPVENDACONS == QLatin1String("7"))
        return QStringLiteral("A");
    if (IDTPVENDACONS == QLatin1String("5"))
        return QStringLiteral("D");
    if (IDTPVENDACONS == QLatin1String("6"))
        return QStringLiteral("C");
    return QString();
}

QDate payrollPeriodStart(const QDate &today, const QString &closingDay, QString *text)
{
    const QDate start = PayrollPeriod::start(today, closingDay);
    // The text is optional; with a null pointer only the date is computed. When the start day
    // equals the parsed closing day, the closing-day text is used trimmed, so " 05" is written
    // "05"; any other day is written unpadded.
    if (text) {
        // The current month is written "MM", the month before as a plain number, as the central
        // base has always been given them.
        const bool current = start.month() == today.month() && start.year() == today.year();
        const QString dayText =
            start.day() == PayrollPeriod::closingDay(closingDay) ? closingDay.trimmed() : QString::number(start.day());
        const QString monthText = current ? QStringLiteral("%1").arg(start.month(), 2, 10, QLatin1Char('0'))
                                          : QString::number(start.month());
        *text = dayText + QLatin1Char('/') + monthText + QLatin1Char('/') + QString::number(start.year());
    }
    return start;
}

AllowedKinds allowedKinds(const QString &code)
{
    static const char *table[] = {"100", "010", "001", "110", "101", "011", "111"};
    AllowedKinds kinds;
    // Only a single character from 1 to 7 is valid; anything else returns default kinds with valid
    // unset. The digit indexes the table, so "5" picks "101": debit and cash, no credit.
    if (code.size() != 1 || code.at(0) < QLatin1Char('1') || code.at(0) > QLatin1Char('7'))
        return kinds;
    const char *row = table[code.at(0).unicode() - '1'];
    kinds.debit = row[0] == '1';
    kinds.credit = row[1] == '1';
    kinds.cash = row[2] == '1';
    kinds.valid = true;
    return kinds;
}

bool serviceOpen(const QString &now, const QString &start, const QString &end)
{
    // Times are compared as text, so all three must share one fixed form such as "HHmm". A start
    // after the end wraps past midnight: for 2200 to 0600, 2330 is open and 1200 is closed. Equal
    // bounds, both empty included, are always closed.
    if (start < end)
        return now >= start && now <= end;
    if (start > end)
        return !(now < start && now > end);
    return false;
}

bool cashServiceOpen(const QString &now, const QString &start, const QString &end)
{
    // The end is excluded, and a window that wraps midnight can never be open.
    return now >= start && now < end;
}

QDateTime PrimeiroDiaMes(const QDateTime &date)
{
    // Keeps only the year and month, giving midnight of day 1.
    return QDateTime(QDate(date.date().year(), date.date().month(), 1), QTime(0, 0));
}

} // namespace BadgeSaleRules
