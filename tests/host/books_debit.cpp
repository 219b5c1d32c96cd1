// Who pays a badge consumer's payroll debit, read from every place that says it: the items the
// sale kept (the company's part of each), the movements of the consumer's account (the company's
// rows and the consumer's own), the consumer's debit voucher and the sale's receipt.
#include "books_p.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include <algorithm>
#include <cmath>

namespace Books::detail {

namespace {

double cut(double value)
{
    return std::trunc(std::round(value * 1000000.0) / 10000.0) / 100.0;
}

QList<QList<QVariant>> rowsOf(QSqlDatabase &base, const QString &statement, const QStringList &key)
{
    QSqlQuery query(base);
    query.prepare(statement);
    query.bindValue(QStringLiteral(":F"), key.value(0));
    query.bindValue(QStringLiteral(":C"), key.value(1));
    query.bindValue(QStringLiteral(":V"), key.value(2));
    QList<QList<QVariant>> rows;
    if (!query.exec())
        return rows;
    while (query.next()) {
        QList<QVariant> row;
        for (int column = 0; column < query.record().count(); ++column)
            row << query.value(column);
        rows << row;
    }
    return rows;
}

// The sale a debit paper names: its pager, or for a receipt its number.
const Sale *saleNamed(const QList<Sale> &sales, const QString &saleNumber, const QString &pager)
{
    for (const Sale &sale : sales)
        if (!saleNumber.isEmpty() ? number(sale.number) == saleNumber : (!pager.isEmpty() && sale.pager == pager))
            return &sale;
    return nullptr;
}

void checkVoucher(const Voucher &voucher, const Sale &sale, const DebitBooking &booked, QStringList &found)
{
    const QString name = nameOf(sale);
    if (voucher.subsidyShown && !same(voucher.subsidy, booked.companyRows))
        found << QStringLiteral("%1: a empresa pagou %2 no MOVICLIE, mas o %3 mostra Subsídio %4")
                     .arg(name, money(booked.companyRows), voucher.name, money(voucher.subsidy));
    // A cancellation carries the consumer's balance on past the sale: the balance the voucher
    // printed is that of a standing sale.
    if (voucher.balanceShown && !sale.cancelled && (!booked.consumerRow || !same(voucher.balance, booked.balance)))
        found << QStringLiteral("%1: o saldo do consumidor no MOVICLIE é %2, mas o %3 mostra Saldo %4")
                     .arg(name, booked.consumerRow ? money(booked.balance) : QStringLiteral("nenhum"), voucher.name,
                          money(voucher.balance));
}

} // namespace

DebitBookings debitBookingsOf(QSqlDatabase &base, const QList<Sale> &sales)
{
    DebitBookings bookings;
    for (const Sale &sale : sales) {
        const QStringList key = sale.key.split(QLatin1Char('|'));
        const QList<QList<QVariant>> movements = rowsOf(
            base,
            // A cancelled sale's movements are marked "X": they are still what its papers printed.
            QStringLiteral("SELECT COALESCE(CDCONSUMIDOR, ''), VRMOVCLI, VRSALDOCONS FROM MOVICLIE WHERE CDFILIAL = :F "
                           "AND CDCAIXA = :C AND NRSEQVENDA = :V AND IDTIPMOCVLI IN ('D', 'X')"),
            key);
        if (movements.isEmpty() && !sale.paidByKind.contains(QStringLiteral("A")))
            continue;
        DebitBooking booking;
        for (const QList<QVariant> &row : movements) {
            if (row.at(0).toString().trimmed().isEmpty()) {
                booking.companyRows += row.at(1).toDouble();
            } else {
                booking.consumerRows += row.at(1).toDouble();
                booking.consumerRow = true;
                booking.balance = row.at(2).toDouble();
            }
        }
        // Worked out from the rule: each line's company part is its client price times its
        // quantity, cut to the cent. The sale's own discount (points, cashback) is the consumer's
        // money: it takes the consumer's part of the lines (each line's value less the company's
        // part) first, and the company's part only for what it leaves.
        double consumerPart = 0;
        double ownDiscount = 0;
        for (const QList<QVariant> &line :
             rowsOf(base,
                    QStringLiteral("SELECT QTPRODCOMVEN, VRPRECCOMVEN, VRUNITVENDCL, VRDESCCOMVEN, VRACRCOMVEN, "
                                   "VRRATDESCVEN FROM ITEMVENDA WHERE CDFILIAL = :F AND CDCAIXA = :C AND NRSEQVENDA = :V"),
                    key)) {
            const double quantity = line.at(0).toDouble();
            const double company = cut(quantity * line.at(2).toDouble());
            const double worth = cut(quantity * (line.at(1).toDouble() + line.at(2).toDouble())) - line.at(3).toDouble()
                + line.at(4).toDouble();
            booking.itemsCompany += company;
            consumerPart += worth - company;
            ownDiscount += line.at(5).toDouble();
        }
        const double leftOver = std::round((ownDiscount - consumerPart) * 100.0) / 100.0;
        if (leftOver > 0)
            booking.itemsCompany = std::max(0.0, booking.itemsCompany - leftOver);
        bookings.insert(sale.key, booking);
    }
    return bookings;
}

void checkDebitBookings(const DebitBookings &bookings, const QList<Sale> &sales, const Papers &papers,
                        QStringList &found)
{
    for (const Sale &sale : sales) {
        const auto booking = bookings.constFind(sale.key);
        if (sale.cancelled || booking == bookings.cend())
            continue;
        const DebitBooking &booked = *booking;
        const QString name = nameOf(sale);
        if (!same(booked.itemsCompany, booked.companyRows))
            found << QStringLiteral("%1: a parte da empresa nos itens (VRUNITVENDCL) é %2, mas a empresa pagou %3 no MOVICLIE")
                         .arg(name, money(booked.itemsCompany), money(booked.companyRows));
        const double debited = sale.paidByKind.value(QStringLiteral("A"));
        if (!same(booked.companyRows + booked.consumerRows, debited))
            found << QStringLiteral("%1: débito do consumidor %2 no MOVCAIXA, mas o MOVICLIE lança %3 ao consumidor + %4 à "
                                    "empresa = %5")
                         .arg(name, money(debited), money(booked.consumerRows), money(booked.companyRows),
                              money(booked.consumerRows + booked.companyRows));
    }
    for (const Voucher &voucher : papers.vouchers) {
        if (voucher.kind != QLatin1String("A"))
            continue;
        const Sale *sale = saleNamed(sales, QString(), voucher.pager);
        const auto booking = sale ? bookings.constFind(sale->key) : bookings.cend();
        if (booking != bookings.cend())
            checkVoucher(voucher, *sale, *booking, found);
    }
    for (const Document &receipt : papers.receipts) {
        if (!receipt.finalBalanceShown)
            continue;
        const Sale *sale = saleNamed(sales, receipt.sale, receipt.pager);
        if (sale && sale->cancelled)
            continue;
        const auto booking = sale ? bookings.constFind(sale->key) : bookings.cend();
        const bool booked = booking != bookings.cend() && booking->consumerRow;
        if (booked && same(booking->balance, receipt.finalBalance))
            continue;
        found << QStringLiteral("%1: o saldo do consumidor no MOVICLIE é %2, mas o %3 mostra Saldo Final %4")
                     .arg(sale ? nameOf(*sale) : QStringLiteral("venda não encontrada"),
                          booked ? money(booking->balance) : QStringLiteral("nenhum"), receipt.name,
                          money(receipt.finalBalance));
    }
}

} // namespace Books::detail
