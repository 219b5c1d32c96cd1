#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

// The books of a site: whether the sales a script saved and the documents and papers it issued
// agree, to the cent. The figures are worked out from the money rules, never as the host works
// them out. For each sale the script saved (`VENDA` rows new or changed since `Books::openBooks`):
// - its lines make `VRTOTVENDA` with its service charge (`VRTXSERVICO`): each line is its unit
//   value (`VRPRECCOMVEN` + `VRUNITVENDCL`, cut to the cent) times `QTPRODCOMVEN`, cut to the
//   cent, less its discount, plus its addition once (`VRACRCOMVEN`; `ACRESITEM` is a copy of its
//   typed part, no more money);
// - its payment rows (`MOVCAIXA`), each tendered value less its change, make the same total;
// - its document gives the same total, its items (less their discounts, plus their additions) and
//   the sale's own charge give it and its payments less the change give it: the fiscal printer's
//   coupon on the tape (`TOTAL R$`, item `acréscimo`, `ACRÉSCIMO R$`), the NFC-e (`vNF`, `vProd`,
//   `vDesc`, items' and total's `vOutro`, `vPag`, `vTroco`) or the CF-e (`vCFe`, `vMP`); the
//   items' additions on it are the lines' additions, the sale's own charge (the tape's
//   `ACRÉSCIMO R$`, what the total's `vOutro` holds beyond the items') is its service charge;
//   the XML's total group states its own sums (its `vProd` - `vDesc` + `vOutro` is `vNF` or
//   `vCFe`); and the base names the document the authority issued;
// - the receipt the NFC-e, SAT and non-fiscal desks print (any file of the non-fiscal printers;
//   the one that prints "Venda: <its number>", else its pager) holds the same equations: items,
//   their `desconto` and `acréscimo` lines and the sale's charge line (`ACRÉSCIMO R$`, "Taxa de
//   serviço") make its `TOTAL R$`, its payments less `TROCO R$` make it, and it is the sale's
//   total, additions and service charge;
// - the consumer's voucher of a badge sale (personal credit, consumer debit; on a non-fiscal
//   printer or the tape, the one that prints the sale's pager) shows what the sale's payments of
//   that kind took, its `TOTAL DA VENDA` is the sale's total and its items make that total;
// - a payroll debit's company part on the items is the company's MOVICLIE rows and the debit
//   voucher's `Subsídio`, both rows make the debit, and the voucher's `Saldo` and the receipt's
//   `Saldo Final` are the consumer's booked balance (books_debit.cpp);
// - a cancelled sale is cancelled in the base (the sale and its payments), on its document and in
//   the card program's ledger; a standing one is cancelled in none of them; but a sale recorded
//   cancelled with an NFC-e issued in contingency is cancelled in the system only: it keeps its
//   key and "P", and the folder its XML, for the routine that sends contingency documents;
// - a sale the script left cancelled leaves nothing of the consumer's or the company's booked:
//   every account of a consumer (each balance family in SALDOCONS, the payroll debit of the
//   consumer and of the company in MOVICLIE, the points of each campaign in MOVPONTOCONS) holds
//   what it held before, moved only by what the standing sales and the bookings of no sale
//   took (books_consumers.cpp);
// - the cashback partners' ledger (4ALL, UDS) holds a use only for a sale the base holds, a use of
//   a standing sale is not cancelled there and a cancelled sale's use is (books_partners.cpp);
// and each consumer balance family the script moved: its new statement lines follow each other
// from the balance before to the balance after, and a sale's lines debit what its personal-credit
// payments took; and each NFC-e number the desk drew (its counter in NOVOCODIGO) is either on a
// stored sale that issued it or filed for voiding (INUTILIZANFCE, "P"), never neither, never both.
// The total the screen showed as each sale was settled is compared after the run
// (`screenDisagreements`).
namespace Books {

// What the site held as the script began: what it gains afterwards is the script's.
struct Opening
{
    QMap<QString, QString> sales;          // VENDA key -> the row as text
    QMap<QString, qint64> documentSizes;   // documents' files (relative) -> size
    QMap<QString, double> balances;        // "client|consumer|family" -> SALDOCONS
    QSet<QString> statementLines;          // EXTRATOCONS keys
    QByteArray ledger;                     // the card program's ledger
    QMap<QString, qint64> nfceCounters;    // NOVOCODIGO key of an NFC-e numbering -> last number drawn
    // The consumers' and companies' accounts: what each holds, what the rows booked to it add
    // up to, and what each sale's own rows add to it (sale key -> account -> amount).
    QMap<QString, double> accounts;
    QMap<QString, double> accountRows;
    QMap<QString, QMap<QString, double>> accountsBySale;
};

Opening openBooks(const QString &site);

// Every disagreement between what the site gained since `opening` was taken, one line each,
// naming the sale (its number in the base), the equation and both figures. Empty when the books
// balance.
QStringList disagreements(const Opening &opening, const QString &site);

// What each consumer's and company's account holds now ("saldo client|consumer|family",
// "débito client|consumer", "débito da empresa client", "pontos client|consumer|campaign").
QMap<QString, double> accountsHeld(const QString &site);

// A sale the script saved, as the base keeps it: what the checks made after the run compare.
struct StoredSale
{
    QString number; // NRSEQVENDA
    double total = 0;
    double serviceCharge = 0;
    double ownDiscount = 0; // the sale's own discount (points, cashback): its lines' shares (VRRATDESCVEN)
};

QList<StoredSale> storedSales(const Opening &opening, const QString &site);

// The total the screen showed as each sale was settled against what the base kept: the run's
// log holds the caption of lblVrTotal logged ("log lblVrTotal") before each settling step, and
// the host's line for each sale it saved; the last caption before a sale's line is the one
// the cashier settled. The screen shows the lines, so that caption plus the sale's service
// charge is its stored total; points the cashier took as the sale was settled (the points
// question answered yes after the caption) come off it too. A sale settled with no caption
// logged before it is not compared.
QStringList screenDisagreements(const QList<StoredSale> &sales, const QString &log);

} // namespace Books
