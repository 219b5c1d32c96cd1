// The sale rows after the subsidy split, in whole cents: money is stored as the documents print
// it, so every base keeps the same figures and a document built from the stored rows adds up.
#include "limits_p.h"

#include <sale/saledatasets.h>

#include <runtime/clientdataset.h>
#include <runtime/datapacket.h>

#include <cmath>

namespace Limits {

namespace {

// The columns that belong to the row as a whole, not to each unit: they go with one of the two
// parts only.
const char *const wholeRowColumns[] = {"VRDESCCOMVEN", "VRACRCOMVEN", "ACRESITEM"};

qint64 cents(double value)
{
    return Money::cents(value, Money::CentsRounding::Nearest);
}

bool inCents(double value)
{
    return std::abs(value * 100.0 - double(cents(value))) < 1e-6;
}

double number(const DataPacket &rows, int row, const char *field)
{
    return rows.value(row, QString::fromLatin1(field)).toDouble();
}

void set(QList<Variant> &row, const DataPacket &rows, const char *field, const Variant &value)
{
    const int column = rows.fieldIndex(QString::fromLatin1(field));
    if (column >= 0)
        row[column] = value;
}

// A row of a whole number of units whose company part does not share among them in whole cents:
// the units that carry one cent more become a row of their own, beside the row they came from;
// the part with more units keeps the row's own discount and addition. Both rows keep the unit
// price, and their company parts add up to the row's.
QList<QList<Variant>> cutInCents(const DataPacket &rows, int row)
{
    const qint64 units = std::llround(number(rows, row, "QTPRODCOMVEN"));
    const qint64 price = cents(number(rows, row, "VRPRECCOMVEN") + number(rows, row, "VRUNITVENDCL"));
    const qint64 company = cents(double(units) * number(rows, row, "VRUNITVENDCL"));
    const qint64 share = company / units;
    const qint64 more = company % units;
    QList<Variant> plain = rows.rows.at(row);
    set(plain, rows, "QTPRODCOMVEN", double(units - more));
    set(plain, rows, "VRUNITVENDCL", double(share) / 100.0);
    set(plain, rows, "VRPRECCOMVEN", double(price - share) / 100.0);
    if (more == 0)
        return {plain};
    QList<Variant> carrying = rows.rows.at(row);
    set(carrying, rows, "QTPRODCOMVEN", double(more));
    set(carrying, rows, "VRUNITVENDCL", double(share + 1) / 100.0);
    set(carrying, rows, "VRPRECCOMVEN", double(price - share - 1) / 100.0);
    QList<Variant> &bare = units - more >= more ? carrying : plain;
    for (const char *column : wholeRowColumns)
        set(bare, rows, column, 0.0);
    return {plain, carrying};
}

bool needsCutting(const DataPacket &rows, int row)
{
    const double quantity = number(rows, row, "QTPRODCOMVEN");
    return quantity >= 2.0 && quantity == std::floor(quantity)
           && !(inCents(number(rows, row, "VRUNITVENDCL")) && inCents(number(rows, row, "VRPRECCOMVEN")));
}

} // namespace

void Subsidy::wholeCentRows()
{
    ClientDataSet &sale = data().cdsVenda;
    if (!sale.Active())
        return;
    const DataPacket rows = sale.Data();
    DataPacket kept = rows;
    kept.rows.clear();
    bool cut = false;
    for (int row = 0; row < rows.rows.size(); ++row) {
        if (!needsCutting(rows, row)) {
            kept.rows.append(rows.rows.at(row));
            continue;
        }
        kept.rows.append(cutInCents(rows, row));
        cut = true;
    }
    if (!cut)
        return;
    const QString order = sale.IndexFieldNames();
    sale.SetData(kept);
    sale.SetIndexFieldNames(order);
    sale.First();
}

} // namespace Limits
