#pragma once

// The end of a stored counter sale, whatever door ends it: the first Receber, Receber again
// under the key of a save whose answer was lost, and the start after a stop. Its steps on this
// side of the till are papers: the desk's receipt (with the production tickets riding on it
// where the till does not print them apart) and the tickets alone. What the host does for the
// sale outside (its document, its card charge, its partners) it does for every door as well.
//
// The papers are kept with the sale before the first one goes out, in the sale's own folder of
// the hand-over (TillFiles::HandedOverSales), each marked done there as it is done. A stop in
// the middle leaves the folder to the next start, which prints what is not marked, once, from
// what was kept: the same papers with the same figures. Files, not a table of the base: the
// papers are this till's, the base may be away when they print, and the start's hand-over of a
// sale the till stopped before its end is already such a folder. The folder goes once the
// screen is free, so a stop before that finds every paper marked and prints nothing again.
//
// Private to the settlement subsystem.

#include "settlement_p.h"

#include <runtime/datapacket.h>
#include <runtime/variant.h>

#include <QDir>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class SaleContext;
struct SaleState;

// One paper of an order's end, as the print service takes it: the sale's receipt, or the
// production tickets of one printer. Each is marked on its own, so a stop between two printers'
// tickets prints only those of the printer not reached.
struct EndPaper
{
    QString step;             // its mark: Receipt, or Tickets with the printer's place (ticketsStep)
    QString kind;             // the print kind: the till's document kind, "CUPOM" or "PEDIDO"
    bool withTickets = false; // production tickets go with it (those of `printer`)
    bool withSale = false;    // the sale's rows and its tax summary go with it
    bool card = false;        // the card charge is confirmed before it and its receipt follows
    DataPacket parameters;    // its print parameter record, filled when the papers are prepared
    QString printer;          // withTickets: the tickets whose primary printer this is (empty: all)

    static constexpr const char *Voucher = "COMPROVANTE"; // the badge consumer's voucher (SaleVoucher)
    static constexpr const char *Receipt = "RECIBO";
    // The electronic receipt the host prints for a document the payment screen issued (its
    // service's own print): its record holds the document's values, the sale's payments are kept.
    static constexpr const char *Extract = "EXTRATO";
    static constexpr const char *Tickets = "VIAS";
    // The mark of the tickets of the `place`-th printer (from 1) the order's tickets reach.
    static QString ticketsStep(int place) { return QStringLiteral("%1-%2").arg(QLatin1String(Tickets)).arg(place); }
};

// The papers of each desk kind at an order's end (saleend_desks.cpp): the one place that says
// which papers a desk prints. `ticketPrinters`: the primary printers of the order's tickets, in
// the order the tickets reach them (ticketPrintersOf); each printer's tickets are a paper of their
// own. `receiptInHand`: the sale's receipt can be printed here (false at a start whose host
// printed it, or could not hand it over); the tickets that would ride on it then go alone.
// `voucherKind`: the badge sale's voucher the road made ("DEBITO", "CREDITO"), first of all.
namespace EndPapers {
QList<EndPaper> of(const SaleState &state, const QStringList &ticketPrinters, bool receiptInHand = true,
                   const QString &voucherKind = {});
// The primary printers of the tickets (cdsImprimePedido's packet), first reached first.
QStringList ticketPrintersOf(const Variant &tickets);
// The tickets of `printer` alone (all of them when it is empty).
Variant ticketsOf(const Variant &tickets, const QString &printer);
}

// The consumer's voucher of a badge sale (saleend_voucher.cpp): made by its road before the save,
// kept beside the open sale's files until the sale's end takes it.
namespace SaleVoucher {
struct Contents
{
    QString kind; // "D" the payroll debit's, "C" the personal credit's
    DataPacket sale, balances, families, monthFigures;
    double vrMoviVend = 0, doSaldoCons = 0, saleTotal = 0;
    QString dsImpFiscal, cdConsumidor, nmConsumidor, cdCliente, nmFantClie, pager, vrMaxDebCons, vrMeSubCons,
        document, observation;
};
DataPacket make(const Contents &contents);
// Kept for the sale about to be saved; a sale without a voucher discards any kept before.
void keep(SaleContext &context, const DataPacket &voucher);
void discard(SaleContext &context);
// The voucher kept for the sale on the screen (its payment's consumer, kind and value).
std::optional<DataPacket> pending(SaleContext &context);
// The voucher the start handed over with a stored sale.
std::optional<DataPacket> handedOver(const QDir &folder);
QString kindOf(const DataPacket &voucher);
// What the base booked for the debit of `saleKey` (getDebitoVenda), as the road read it after the
// save: the voucher printed at that sale's end takes it instead of asking again.
void noteBooked(const QString &saleKey, const DataPacket &booked);
// The consumer's balance before the sale and the subsidy, from the debit the base booked (its first
// row); `unbooked` is the balance before when the base gives no balance after the sale.
struct BookedFigures
{
    double balanceBefore = 0;
    double subsidy = 0;
};
BookedFigures bookedFigures(const DataPacket &booked, double unbooked);
}

// The papers of one sale as kept in its folder (saleend_kept.cpp): one file, written once before
// the first paper goes out; a paper done is marked by an empty file of its own beside it.
struct KeptPapers
{
    QList<EndPaper> papers;
    Variant tickets; // cdsImprimePedido; empty when the dataset was closed
    Variant sale;    // cdsVenda
    Variant taxes;   // cdsImpImposto
    Variant voucher; // the consumer's voucher (SaleVoucher); empty when the sale has none
    Variant payments; // cdsMovCaixa, for the extract; empty when the sale has none
    QString stVendeProdAux1;

    // Written whole or not at all: a folder without it holds no kept papers.
    bool save(const QDir &folder, QString *error) const;
    static std::optional<KeptPapers> load(const QDir &folder);
    static bool done(const QDir &folder, const QString &step);
    static void markDone(const QDir &folder, const QString &step);
    // The list goes first, so what is left of the folder keeps no papers to print.
    static void forget(const QDir &folder);
};

class StoredSaleEnd
{
public:
    explicit StoredSaleEnd(SaleContext &context) : m_context(context) {}

    // The end of the sale on the screen: VendeProduto hands it to the order operation, whose
    // papers are kept and marked in the sale's folder; `freeScreen` then resets the screen, and
    // the folder goes. A failure of the order operation is shown; the screen is freed all the same.
    void complete(const SoldSale &sold, const std::function<void()> &freeScreen);
    // The start: the papers kept in a sale's folder and not marked done, printed; the folder
    // then goes. False when the folder keeps no papers (a hand-over of the host's).
    bool resumeKept(const QDir &folder);
    // Runs `papers` as the end of the sale of `folder` (its papers kept and marked there), then
    // `freeScreen` (when given); the folder goes unless a stop was staged in the middle.
    void endInFolder(const QDir &folder, const std::function<void()> &papers, const std::function<void()> &freeScreen);
    QDir folderOf(const QString &saleKey) const;
    // The folder of a sale whose end ran whole goes; one found under the name it takes on the way
    // (`isEnded`) is what a stop left of such a folder, to be removed and never printed from.
    static void dropEnded(const QDir &folder);
    static bool isEnded(const QString &folderName);
    static constexpr const char *EndedSuffix = ".concluida";
    // The papers of the order whose tickets are built (cdsImprimePedido), printed at once; kept
    // and marked when a sale's end runs.
    void printPapers(const QString &NrSeqVenda, const QString &VendaRealizada, const QString &NrNaoFiscal,
                     bool receiptInHand = true);

    // Test seam: asked before each paper (its step); true stands for the till stopping there,
    // before that paper and every one after it.
    using StopPoint = std::function<bool(const QString &step)>;
    static void setStopPoint(StopPoint point);

private:
    KeptPapers prepare(bool receiptInHand, const QString &NrSeqVenda, const QString &VendaRealizada,
                       const QString &NrNaoFiscal);
    double totalPaid();
    void printKept(const KeptPapers &kept, const std::optional<QDir> &folder, bool cardSession);
    // The print service's refusal of the paper; empty when it printed.
    QString print(const KeptPapers &kept, const EndPaper &paper, bool cardSession);
    QString printExtract(const KeptPapers &kept, const EndPaper &paper);
    void tellRefused(const QString &sale, const QStringList &receipt, const QStringList &tickets);
    QString printVoucher(const DataPacket &voucher, const QString &saleKey);
    void confirmCard();
    void cardReceipt();

    SaleContext &m_context;
};
