// Rows of one table written together: on a base across a network each statement costs a round
// trip, so the rows a call writes without waiting for each other's answers go in one statement.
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
// written as the driver writes a bound value into the statement it runs.
bool DbConnection::rowsText(const QString &name, const QString &sql, const QList<Params> &rows, QString *text)
{
    qsizetype open = 0;
    qsizetype close = 0;
    if (!findRow(sql, &open, &close))
        return fail(DbError::Cause::Parameters, name, QStringLiteral("o comando não é uma inclusão de uma linha"));
    QStringList names;
    const QStringList pieces = toPositional(sql.mid(open, close - open + 1), &names).split(QLatin1Char('?'));
    *text = sql.left(open);
    QList<QVariant> values;
    for (const Params &row : rows) {
        if (!driverValues(name, names, row, &values))
            return false;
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
    m_error = DbError{};
    // As execute() does: nothing runs in a transaction the server lost, and a session it ended
    // while idle is replaced before a write is sent into it.
    if (m_transactionLost)
        return execute(name, sql, rows.first());
    if (!m_inTransaction && endedWhileIdle())
        close();
    if (!isOpen() && !open()) {
        m_error.statement = name;
        return false;
    }
    QString text;
    return rowsText(name, sql, rows, &text) && runPlain(name, text, !m_inTransaction);
}

} // namespace Qub_movrela
