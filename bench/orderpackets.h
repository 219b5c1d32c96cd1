/*
 * Builds the four packets of a table order, as getGeraPedido takes them: one item row and one
 * option row per item, and for every third item three part rows, each with its own part option.
 * Part and part-option rows carry their item's three-digit line in NRSEQ, which ties them to it.
 */
#pragma once

#include <runtime/datapacket.h>

#include <QString>

// The packets of a table order of `itemsPerOrder` items, as the sale screen sends them to
// getGeraPedido, for the benchmarks that write orders.
namespace BenchOrder {

inline FieldDef field(const char *name, FieldType type = FieldType::String, int size = 20)
{
    // Only string fields keep a size; every other type gets 0.
    return {QString::fromLatin1(name), type, type == FieldType::String ? size : 0, false};
}

inline QString line(int n)
{
    // Pads to three digits, so 7 gives "007".
    return QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0'));
}

// Every third item is a combined product of three parts, one of them repeated.
struct OrderPackets
{
    DataPacket items;
    DataPacket parts;
    DataPacket options;
    DataPacket partOptions;
};

inline OrderPackets makeOrder(int itemsPerOrder)
{
    OrderPackets o;
    o.items.fields = {field("NRSEQ", FieldType::String, 3), field("CDPRODUTO"), field("QTPRODCOMVEN"),
                      field("VRPRECCOMVEN", FieldType::Double), field("VRDESCCOMVEN", FieldType::Double),
                      field("VRACRCOMVEN", FieldType::Double), field("NRLUGARMESA", FieldType::String, 2),
                      field("CDLOJA"), field("STOBSPEDIDO", FieldType::String, 200)};
    o.parts.fields = {field("NRSEQ", FieldType::String, 3), field("CDPRODUTO"), field("QTPRODVEND", FieldType::Double),
                      field("VRUNVENDAEST", FieldType::Double), field("VRDESITVENDAEST", FieldType::Double),
                      field("VRACRITVENDAEST", FieldType::Double), field("TXPRODCOMVENEST", FieldType::String, 200),
                      field("NRSEQORIG"), field("NRSEQITEMADD", FieldType::Integer)};
    o.options.fields = {field("NRSEQ", FieldType::String, 3), field("CDPRODUTO"), field("CDGRPOCOR"), field("CDOCORR")};
    // Part options share the item options' layout.
    o.partOptions.fields = o.options.fields;
    for (int n = 1; n <= itemsPerOrder; ++n) {
        // Products cycle through P0 to P6, so item 7 sells "P0" again.
        const QString product = QStringLiteral("P%1").arg(n % 7);
        o.items.rows.append({line(n), product, "1", 12.9, 0.0, 0.0, "1", "01", "sem cebola"});
        o.options.rows.append({line(n), product, "G1", "O1"});
        // With 30 items, items 3, 6, …, 30 are combined: 10 items, 30 part rows.
        if (n % 3 != 0)
            continue;
        for (const char *part : {"C1", "C2", "C1"}) {
            o.parts.rows.append({line(n), part, 1.0, 0.0, 0.0, 0.0, "ponto", "1", 1});
            o.partOptions.rows.append({line(n), part, "G2", "O2"});
        }
    }
    return o;
}

} // namespace BenchOrder
