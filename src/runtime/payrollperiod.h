#pragma once

#include <QDate>
#include <QString>

#include <algorithm>

// The payroll period a consumer's debit is counted in for the extra balance of its type: the
// till reads what the period carried so far, and the save reads it again under the consumer's
// lock, so both take the period's first day from this one rule.
namespace PayrollPeriod {

// The closing day as a number; one that is not a number, or not above zero, counts as the 1st.
// "5" and "05" are the same day.
inline int closingDay(const QString &text)
{
    bool ok = false;
    const int day = text.trimmed().toInt(&ok);
    return ok && day > 0 ? day : 1;
}

// The first day of the period `today` falls in: the closing day of this month when today is
// past it, else that of the month before, cut to the month's last day.
inline QDate start(const QDate &today, const QString &closingDayText)
{
    const int closing = closingDay(closingDayText);
    QDate month(today.year(), today.month(), 1);
    if (today.day() <= closing)
        month = month.addMonths(-1);
    return QDate(month.year(), month.month(), std::min(closing, month.daysInMonth()));
}

} // namespace PayrollPeriod
