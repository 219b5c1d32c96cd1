#pragma once

#include <vendacons_export.h>

#include <runtime/datapacket.h>
#include <runtime/variant.h>

#include <QList>

// What the sale screen expects of the till's local files, for whoever writes or reads them (the
// stand-in host's demo site and its start-up recovery): the layout of the parameter file, the
// key of the values the files keep enciphered, and the names of the files an open sale leaves.
namespace TillFiles {

// The key of the values the local files store enciphered (Criptografa): the SAT activation
// code of AberturaCaixa.cds and the checksum of LUMBERA.CDS.
inline constexpr int CipherKey = 51000;

// The recovery files of an open counter sale, in the folder of parameter DSDIRCAD: its lines
// and the lines cancelled in it; and the folder beside them where the settlement keeps the
// cancellation records the base could not take yet, one data-packet file each.
inline constexpr const char *SaleLines = "cdsVenda.cds";
inline constexpr const char *CancelledLines = "cdsItensCancelados.cds";
inline constexpr const char *PendingRecords = "RegistrosPendentes";
// The stored sales whose end (production tickets, papers) has not run whole: a folder a sale
// (named by its key) beside the recovery files. The screen keeps there the papers of each end
// it runs until they are printed; the start-up hands there a sale the till stopped before its
// end: the sale's lines, with its promotions' components and its lines' observations as its save
// sent them; its receipt's rows and its payments when the screen is to print the receipt; and,
// written last, the sale (its key and order password; its document's number, key, QR code,
// authorisation and date, and its approximate taxes, as its receipt prints them).
inline constexpr const char *HandedOverSales = "VendasAConcluir";
inline constexpr const char *HandedOverLines = "cdsItems.cds";
inline constexpr const char *HandedOverComponents = "cdsItPromoComb.cds";
inline constexpr const char *HandedOverObservations = "cdsObsItens.cds";
inline constexpr const char *HandedOverReceipt = "cdsVenda.cds";
inline constexpr const char *HandedOverPayments = "cdsMovCaixa.cds";
inline constexpr const char *HandedOverSale = "Venda.cds";
// The consumer's voucher of a badge sale, made before its save: beside the recovery files until
// the sale's end takes it, handed over with a stored sale the till stopped before its end.
inline constexpr const char *SaleVoucher = "ComprovanteVenda.cds";

// One column of the parameter file (PARAMETROSQUB.CDS): its field, and the value it holds when
// nothing is set ("" for texts, "N" for flags, 0 for numbers, null for dates).
struct ParameterColumn
{
    FieldDef field;
    Variant empty;
};

// The parameter file's columns in file order, as the start-up reads them.
VENDACONS_EXPORT QList<ParameterColumn> parameterColumns();

} // namespace TillFiles
