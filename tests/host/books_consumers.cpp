// What a consumer and the consumer's company have booked: each balance family, the payroll debit
// of each and the points of each campaign, against what they held before the script ran.
#include "books_p.h"

#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include <algorithm>
#include <functional>

namespace Books::detail {

namespace {

// A statement line lowers the family's balance (a sale, a debit) or raises it (a load, a
// cancellation's credit).
int lineDirection(const QString &kind)
{
    if (kind == QLatin1String("V") || kind == QLatin1String("D") || kind == QLatin1String("E"))
        return -1;
    if (kind == QLatin1String("C") || kind == QLatin1String("F"))
        return 1;
    return 0;
}

// Each row of `statement` as (account, sale key, amount): the first column names the account,
// the next three the sale (blank when the row is of no sale), the last is the amount.
void addRows(QSqlDatabase &base, const QString &statement, Accounts &accounts,
             const std::function<double(const QSqlQuery &)> &amountOf)
{
    QSqlQuery query(base);
    if (!query.exec(statement))
        return;
    while (query.next()) {
        const QString account = query.value(0).toString();
        const double value = amountOf(query);
        accounts.rows[account] += value;
        const QString sale = query.value(3).toString().trimmed();
        if (!sale.isEmpty())
            accounts.bySale[query.value(1).toString().trimmed() + QLatin1Char('|') + query.value(2).toString().trimmed()
                            + QLatin1Char('|') + sale][account] += value;
    }
}

} // namespace

Accounts accountsOf(QSqlDatabase &base)
{
    Accounts accounts;
    {
        QSqlQuery query(base);
        if (query.exec(QStringLiteral("SELECT 'saldo ' || TRIM(CDCLIENTE) || '|' || TRIM(CDCONSUMIDOR) || '|' || "
                                      "TRIM(CDFAMILISALD), VRSALDCONFAM FROM SALDOCONS")))
            while (query.next())
                accounts.held[query.value(0).toString()] += query.value(1).toDouble();
    }
    addRows(base,
            QStringLiteral("SELECT 'saldo ' || TRIM(CDCLIENTE) || '|' || TRIM(CDCONSUMIDOR) || '|' || TRIM(CDFAMILISALD), "
                           "CDFILIAL, CDCAIXA, NRSEQVENDA, VRMOVEXTCONS, IDTPMOVEXT FROM EXTRATOCONS"),
            accounts, [](const QSqlQuery &row) { return lineDirection(row.value(5).toString().trimmed()) * row.value(4).toDouble(); });
    // The payroll debit stands in the rows not marked cancelled; the company's rows carry no consumer.
    addRows(base,
            QStringLiteral("SELECT CASE WHEN COALESCE(TRIM(CDCONSUMIDOR), '') = '' THEN 'débito da empresa ' || "
                           "TRIM(CDCLIENTE) ELSE 'débito ' || TRIM(CDCLIENTE) || '|' || TRIM(CDCONSUMIDOR) END, "
                           "CDFILIAL, CDCAIXA, NRSEQVENDA, CASE WHEN COALESCE(IDTIPMOCVLI, '') = 'X' THEN 0 "
                           "ELSE VRMOVCLI END FROM MOVICLIE"),
            accounts, [](const QSqlQuery &row) { return row.value(4).toDouble(); });
    addRows(base,
            QStringLiteral("SELECT 'pontos ' || TRIM(CDCLIENTE) || '|' || TRIM(CDCONSUMIDOR) || '|' || TRIM(CDCAMPANHA), "
                           "CDFILIAL, CDCAIXA, NRSEQVENDA, VRSALDOCONS FROM MOVPONTOCONS"),
            accounts, [](const QSqlQuery &row) { return row.value(4).toDouble(); });
    // A debit's and the points' account holds what its rows add up to.
    for (auto it = accounts.rows.cbegin(); it != accounts.rows.cend(); ++it)
        if (!it.key().startsWith(QLatin1String("saldo ")))
            accounts.held[it.key()] = it.value();
    return accounts;
}

void checkAccounts(const Accounts &before, const Accounts &after, const QList<Sale> &sales, QStringList &found)
{
    QSet<QString> names;
    for (auto it = before.held.cbegin(); it != before.held.cend(); ++it)
        names.insert(it.key());
    for (auto it = after.held.cbegin(); it != after.held.cend(); ++it)
        names.insert(it.key());
    QList<QString> ordered(names.cbegin(), names.cend());
    std::sort(ordered.begin(), ordered.end());
    for (const QString &account : ordered) {
        // What the rows of no sale the script saved moved, and what each of its sales moved.
        double loose = after.rows.value(account) - before.rows.value(account);
        double expected = before.held.value(account);
        QStringList cancelledMoving;
        for (const Sale &sale : sales) {
            const double now = after.bySale.value(sale.key).value(account);
            const double then = before.bySale.value(sale.key).value(account);
            loose -= now - then;
            expected += (sale.cancelled ? 0 : now) - then;
            if (sale.cancelled && !same(now, 0))
                cancelledMoving << QStringLiteral("%1 (%2)").arg(nameOf(sale), money(now));
        }
        expected += loose;
        const double held = after.held.value(account);
        if (!same(expected, held))
            found << QStringLiteral("%1: tinha %2 antes; com o que as vendas de pé e os lançamentos sem venda moveram, "
                                    "teria %3, mas tem %4%5")
                         .arg(account, money(before.held.value(account)), money(expected), money(held),
                              cancelledMoving.isEmpty()
                                  ? QString()
                                  : QStringLiteral("; a venda cancelada ainda lança ") + cancelledMoving.join(QStringLiteral(", ")));
    }
}

} // namespace Books::detail
