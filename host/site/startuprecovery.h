#pragma once

#include <outside/pkg_hrk00002.h>

#include <QString>

#include <functional>

// Before the first sale: a counter sale that the till was killed in the middle of leaves its
// receipt open on the fiscal printer and its lines in the recovery files (cdsVenda.cds,
// cdsItensCancelados.cds in the folder DSDIRCAD), and the printer refuses every new receipt
// while that one is open. The host ends it here, telling the operator what it does:
// - the sale was stored already (the till stopped between the save and the end of the
//   receipt): the receipt is closed with the stored payments;
// - otherwise the receipt is cancelled on the printer and the sale recorded as cancelled with
//   the recovery files' lines (the printer's own lines when the files are gone).
// A desk without a fiscal printer (NFC-e, SAT, plain receipts) finds the interrupted sale by
// its recovery files, and asks the base whether it holds that sale: each save of a counter
// sale first notes, beside the files, the desk's last sale key (SetConcluiFechamento below),
// so a sale of the desk after that key is this one. Stored with its document, nothing is left
// to do; stored without its CF-e, it is the customer's, paid, and is finished as Receber
// finishes it (the CF-e the SAT issued for it, or issues now, recorded on it and its extract
// printed), and marked cancelled only when the SAT refuses the CF-e or cancelled it; stored
// without its NFC-e (or with one in contingency the settlement had not undone), it is marked
// cancelled; recorded cancelled already, or its cancelled record waiting in the
// till's queue of records the base did not take (RegistrosPendentes, found by the number the
// sale took, which the note names), nothing either; otherwise it is recorded
// as cancelled with the files' lines. An NFC-e the sale had when the till stopped decides
// too: the note names it before it is asked for, and the stand-in authority is asked whether it
// exists (by key and number; one whose authorised XML the till keeps exists whatever the
// authority says); one that stands is cancelled there, its cancellation filed as the receipt
// cancellation files one (the cancellation XML in the till's folder, its protocol on the sale),
// and the sale recorded cancelled with it, and one its authority does not cancel is kept with
// its sale, the operator told. A base that does not answer the start is waited for before the
// screen opens, and asked again once it answers. Every card charge the till left unsettled
// is then confirmed or undone by whether a standing sale holds it (a SAT sale stored without its
// CF-e holds its charges pending until it is finished); a card program that does not
// take a request up or answer it is waited for once, the charges left pending for the next start
// and the operator told once. A stored sale the start finishes standing (nada a refazer, its CF-e,
// its coupon closed) whose files were still there never reached the end of its sale: its lines
// are handed to the screen, which sends their production tickets at its start; a stored sale
// whose SAT does not answer is kept aside, out of the way of the next sale, for a later start.
// Every standing sale of the desk then posts what its save left to post (salecompletion.h).
// Never by the clock, which may be set wrong. Cancelled records carry the till's
// movement day (Dados/Cadastros/DataMovimento.cds), as every sale does.
// The recovery files are removed once the sale is accounted for. A cancelled record the base
// refuses (a rule, a constraint, a lock: it answered) keeps the sale the start's: its files go
// aside (VendasMantidas), out of the way of the next sale, with what the record needs (the
// document the start cancelled: the coupon and the lines the tape cancelled, the NFC-e and its
// cancellation), and every later start records it once the base takes it; the operator is told.
// A stored sale the start ends records what was given up in it (F8) as its Receber does, once.
namespace StartupRecovery {

struct Outcome
{
    enum class Kind { Nothing, Cancelled, Closed, Failed };
    Kind kind = Kind::Nothing;
    QString coupon;  // the receipt's COO
    QString saleKey; // the cancelled record's key, or the stored sale's
    QString message; // what the operator was told last
    bool baseSilent = false; // the base never answered what the start had to ask; nothing was settled
};

// The host's sale saving (SaleSaving) as the sale screen calls it. Before a sale is stored it
// notes, beside the open counter sale's recovery file (when there is one), which file it is and
// the desk's last sale key. A note that cannot be made, the base not giving that key, refuses
// the save: nothing is stored and the sale stays on the screen, since a sale stored without its
// note would be taken by the next start for one never saved. (A note the disk does not take is
// logged and the save goes on.) The keys the saving answers keep that last key known, so a save
// does not ask the base for it.
ClosingAnswer SetConcluiFechamento(const ClosingHeader &header, ClosingDatasets &datasets);
CancellationAnswer IncluiVendaCan(const CancelledSaleRecord &record);

// Runs on the current site (its parameter file, printer and base); `tell` shows the operator
// a warning. A base that does not answer is waited for: the screen must not take a new sale
// while the interrupted one is unsettled (its files would be taken, its coupon still open).
// `ask` asks the operator, every few minutes of that wait, whether to go on waiting; answered
// no, the outcome says the base stayed silent and the screen must not open.
Outcome recoverOpenReceipt(const std::function<void(const QString &)> &tell,
                           const std::function<bool(const QString &)> &ask = {});

// Test seam: told the path of each file the start's clean-up of a sale's recovery files is about
// to delete, or to copy or move aside, before it does (a test stops the till there). Empty
// function: nothing told.
using CleanUpStop = std::function<void(const QString &path)>;
void setCleanUpStop(CleanUpStop stop);

} // namespace StartupRecovery
