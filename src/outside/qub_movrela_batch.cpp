// Rows of one table written together: on a base across a network each statement costs a round
// trip, so the rows a call writes without waiting for each other's answers go in one statement.
#include "qub_movrela_binding.h"
#include "qub_movrela_db.h"
#include "qub_movrela_sql.h"

#include <QSqlDriver>
#include <QSqlField>

namespace Qub_movrela {

namespace {

// Where the row of a one-row INSERT starts and ends: the parenthesis after VALUES and its
// closing one, outside quoted text. False when the text has no such row.
bool findRow(const QString &sql, qsizetype *open, qsizetype *close)
{
    const qsizetype values = sql.indexOf(QLatin1String("VALUES"), 0, Qt::CaseInsensitive);
    *open = values < 0 ? -1 : sql.indexOf(QLatin1Char('('), values);
    if (*open < 0)
        return false;
    int depth = 0;
    QChar quote;
    for (qsizetype i = *open; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        } else if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')') && --depth == 0) {
            *close = i;
            return true;
        }
    }
    return false;
}

} // namespace

// The INSERT of every row: its row's text once per row, each placeholder replaced by its value
// written as the driver writes a bound value into the statement it runs. A statement that is not
// a one-row INSERT (an UPDATE, a DELETE) is written once, for its one row of values.
bool DbConnection::rowsText(const QString &name, const QString &sql, const QList<Params> &rows, QString *text)
{
    qsizetype open = 0;
    qsizetype close = 0;
    if (!findRow(sql, &open, &close)) {
        // Any other statement goes whole, for the values of one row.
        if (rows.size() != 1)
            return fail(DbError::Cause::Parameters, name, QStringLiteral("o comando não é uma inclusão de uma linha"));
        open = 0;
        close = sql.size() - 1;
    }
    QStringList names;
    const QStringList pieces = toPositional(sql.mid(open, close - open + 1), &names).split(QLatin1Char('?'));
    *text = sql.left(open);
    // The placeholders are matched with the first row's parameters once; a row that names its
    // parameters otherwise is matched on its own.
    ParamBinding binding;
    QString error;
    if (!rows.isEmpty() && !binding.resolve(names, rows.first(), &error))
        return fail(DbError::Cause::Parameters, name, error);
    QList<QVariant> values;
    for (const Params &row : rows) {
        if (!binding.fits(names, row)) {
            if (!driverValues(name, names, row, &values))
                return false;
        } else if (!binding.values(row, &values, &error)) {
            return fail(DbError::Cause::Parameters, name, error);
        }
        if (&row != &rows.first())
            *text += QLatin1String(", ");
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            *text += pieces.at(i);
            if (i == values.size())
                continue;
            QSqlField field(QString(), values.at(i).metaType());
            if (values.at(i).isNull())
                field.clear();
            else
                field.setValue(values.at(i));
            *text += m_db.driver()->formatValue(field);
        }
    }
    *text += sql.mid(close + 1);
    return true;
}

bool DbConnection::executeRows(const QString &name, const QString &sql, const QList<Params> &rows)
{
    if (rows.size() < 2 || kind() != DatabaseKind::PostgreSql) {
        for (const Params &row : rows) {
            if (!execute(name, sql, row))
                return false;
        }
        return true;
    }
    QString text;
    return readyForRows(name, sql, rows.first()) && rowsText(name, sql, rows, &text)
        && runPlain(name, text, !m_inTransaction);
}

bool DbConnection::executeTables(const QString &name, const QList<TableRows> &tables)
{
    QList<TableRows> written;
    for (const TableRows &table : tables) {
        if (!table.rows.isEmpty())
            written.append(table);
    }
    if (written.size() < 2 || kind() != DatabaseKind::PostgreSql) {
        for (const TableRows &table : written) {
            if (!executeRows(name, table.sql, table.rows))
                return false;
        }
        return true;
    }
    if (!readyForRows(name, written.first().sql, written.first().rows.first()))
        return false;
    QStringList steps;
    QString text;
    for (qsizetype i = 0; i < written.size(); ++i) {
        if (!rowsText(name, written.at(i).sql, written.at(i).rows, &text))
            return false;
        steps << (i + 1 < written.size() ? QStringLiteral("linhas%1 AS (%2)").arg(i).arg(text) : text);
    }
    const QString last = steps.takeLast();
    return runPlain(name, QStringLiteral("WITH ") + steps.join(QStringLiteral(", ")) + QLatin1Char(' ') + last,
                    !m_inTransaction);
}

// As execute() does before a write: nothing runs in a transaction the server lost (`sql` with
// `row` then fails as execute() fails it), and a session it ended while idle is replaced.
bool DbConnection::readyForRows(const QString &name, const QString &sql, const Params &row)
{
    m_error = DbError{};
    if (m_transactionLost) {
        execute(name, sql, row); // fails with the lost transaction's error, as every call in it does
        return false;
    }
    if (!m_inTransaction && endedWhileIdle())
        close();
    if (!isOpen() && !open()) {
        m_error.statement = name;
        return false;
    }
    return boundLocks(name);
}

} // namespace Qub_movrela
