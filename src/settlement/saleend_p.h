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

#include <functional>
#include <optional>

class SaleContext;
struct SaleState;

// One paper of an order's end, as the print service takes it.
struct EndPaper
{
    QString step;             // its mark: Receipt or Tickets below
    QString kind;             // the print kind: the till's document kind, "CUPOM" or "PEDIDO"
    bool withTickets = false; // the production tickets go with it
    bool withSale = false;    // the sale's rows and its tax summary go with it
    bool card = false;        // the card charge is confirmed before it and its receipt follows
    DataPacket parameters;    // its print parameter record, filled when the papers are prepared

    static constexpr const char *Receipt = "RECIBO";
    static constexpr const char *Tickets = "VIAS";
};

// The papers of each desk kind at an order's end (saleend_desks.cpp): the one place that says
// which papers a desk prints. `receiptInHand`: the sale's receipt can be printed here (false at
// a start whose host printed it, or could not hand it over); the tickets that would ride on it
// then go alone.
namespace EndPapers {
QList<EndPaper> of(const SaleState &state, bool hasTickets, bool receiptInHand = true);
}

// The papers of one sale as kept in its folder (saleend_kept.cpp).
struct KeptPapers
{
    QList<EndPaper> papers;
    Variant tickets; // cdsImprimePedido; empty when the dataset was closed
    Variant sale;    // cdsVenda
    Variant taxes;   // cdsImpImposto
    QString stVendeProdAux1;

    // Written whole, the list of papers last: a folder without it holds no kept papers.
    bool save(const QDir &folder, QString *error) const;
    static std::optional<KeptPapers> load(const QDir &folder);
    static bool done(const QDir &folder, const QString &step);
    static void markDone(const QDir &folder, const QString &step);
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
    // The papers of the order whose tickets are built (cdsImprimePedido), printed at once; kept
    // and marked when a sale's end runs.
    void printPapers(const QString &NrSeqVenda, const QString &VendaRealizada, const QString &NrNaoFiscal,
                     bool receiptInHand = true);

    // Test seam: asked before each paper (its step); true stands for the till stopping there,
    // before that paper and every one after it.
    using StopPoint = std::function<bool(const QString &step)>;
    static void setStopPoint(StopPoint point);

private:
    KeptPapers prepare(const QList<EndPaper> &papers, const QString &NrSeqVenda, const QString &VendaRealizada,
                       const QString &NrNaoFiscal);
    double totalPaid();
    void printKept(const KeptPapers &kept, const std::optional<QDir> &folder, bool cardSession);
    void print(const KeptPapers &kept, const EndPaper &paper, bool cardSession);
    void confirmCard();
    void cardReceipt();

    SaleContext &m_context;
};
