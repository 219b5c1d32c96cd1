#pragma once

#include <QList>
#include <QString>
#include <QVariant>

// What the standing sales of a base booked, without their keys, numbers, dates or times: each
// sale's total and charge, its lines with their share of the sale's own discount and the
// company's part, its payments, the consumer's and the company's debit rows, the statement
// lines of personal credit; and the consumers' points and balances after them. Two runs of the
// same scenario that stored the same sales give the same lines, whichever base kind they ran on.
namespace SaleFigures {

struct Statement
{
    QString what; // how its lines are labelled
    QString sql;  // portable: SQLite and PostgreSQL take it as it is
};

const QList<Statement> &statements();

// One row of a statement as a line: numbers to the cent, texts trimmed, joined by "|".
QString line(const QString &what, const QList<QVariant> &row);

} // namespace SaleFigures
