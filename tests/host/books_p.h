#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

class QSqlDatabase;

// What the parts of the books check share (books.cpp: the base, the tape, the XML and the
// screen; books_papers.cpp: the non-fiscal printer's receipts and the consumer's vouchers):
// the figures of a stored sale and of a document, and how printed amounts are read.
namespace Books::detail {

// Amounts are compared in whole cents: what a document prints and a base keeps to the cent.
qint64 cents(double value);
bool same(double a, double b);
QString money(double value);
// "1.234,56" (a printed amount, maybe signed) as a number; false when the text is not one.
bool printedAmount(const QString &text, double &value);
// The amount a printed line ends with ("TOTAL R$   24,90", "acréscimo  +2,00"); false when it
// ends with none.
bool lastAmount(const QString &line, double &value);
double lastAmount(const QString &line);
// A running number as printed or stored ("000123", "123"): the same number either way.
QString number(const QString &text);

// One sale of the base with what its lines and payments come to.
struct Sale
{
    QString key;
    QString number; // NRSEQVENDA
    QString pager;  // CDSENHAPED, printed on its receipt and vouchers
    bool cancelled = false;
    QString coupon;   // NRCUPOMFIS
    QString document; // NRNOTAFISCALCE
    QString access;   // NRACESSONFCE
    QString nfceStatus; // IDSTATUSNFCE: "A" authorised, "C" cancelled at the authority, "P" in contingency
    double total = 0;
    double serviceCharge = 0; // VRTXSERVICO: the part of the total no line holds
    int lines = 0;
    double gross = 0;
    double discounts = 0; // the lines' own discounts and their shares of the sale's own discount
    double ownDiscount = 0; // the lines' shares alone (VRRATDESCVEN)
    double additions = 0; // the lines' additions (VRACRCOMVEN), each once
    int payments = 0;
    int paymentsStanding = 0; // payment rows not marked cancelled
    double tendered = 0;
    double change = 0;
    QMap<QString, double> paidByKind; // IDTIPORECE -> what the rows of that kind took
    QMap<QString, double> cards;      // NSU -> value the sale kept
};

QString nameOf(const Sale &sale);

// One document the script issued, of any kind, reduced to its figures.
struct Document
{
    QString kind;     // "cupom", "NFC-e", "CF-e", "recibo"
    QString name;     // how a report names it
    QString number;   // COO, nNF, nCFe, the receipt's number
    QString key;      // the access key's digits (NFC-e, CF-e)
    QString sale;     // the sale number a receipt prints ("Venda: ...")
    QString pager;    // the pager a receipt prints ("SENHA: ...")
    bool closed = false;
    bool cancelled = false;
    bool contingency = false; // an NFC-e issued in contingency (tpEmis 9): the authority never had it
    double total = 0;
    double gross = 0;
    double discounts = 0;
    double others = 0;    // the items' additions (the tape's and the receipt's "acréscimo" lines, the items' vOutro)
    double withdrawn = 0; // items cancelled on the tape
    double saleDiscount = 0;
    double saleAddition = 0; // the sale's own charge: the tape's addition on the subtotal, the total's vOutro, the receipt's service-charge line
    bool finalBalanceShown = false; // a receipt's "Saldo Final:" (the consumer's debit balance after the sale)
    double finalBalance = 0;
    double tendered = 0;
    double change = 0;
    // The XML's total group: the items' sums it repeats (vProd, vDesc), when it holds them, and
    // its vOutro (the items' additions and the sale's own charge).
    bool totalSums = false;
    double totalGross = 0;
    double totalDiscounts = 0;
    double totalOthers = 0;
};

// The equations a closed document holds by itself: its items give its total, and so do its
// payments less the change.
void checkDocument(const Document &document, QStringList &found);
// What a document of `sale` says against the base: its total, its items' additions and the
// sale's own charge.
void checkAgainstSale(const Sale &sale, const Document &document, QStringList &found);
// The sale's own discount (points, cashback) as the base keeps it, spread over its lines: the
// document's discounts are the lines' (their own and their shares), on the items of the XML and
// the printed receipt, on the items or the subtotal of the tape.
void checkDiscounts(const Sale &sale, const Document &document, QStringList &found);
// The XML's total group repeats its items' sums (vProd and vDesc), and its own vProd - vDesc +
// vOutro is the document's total.
void checkTotalSums(const Document &document, QStringList &found);

// A consumer's voucher of a badge sale: the personal-credit voucher or the consumer-debit one.
struct Voucher
{
    QString kind; // the payment kind it shows (IDTIPORECE): "9" personal credit, "A" consumer debit
    QString name;
    QString pager;       // "Senha: ..."
    double paid = 0;     // its payment line (CRÉDITO PESSOAL, DÉBITO)
    bool totalled = false;
    double total = 0;    // TOTAL DA VENDA
    int items = 0;
    double itemsValue = 0;
    double companyPart = 0; // "Parte da empresa": already inside the items' values, printed apart
    double saleDiscount = 0; // the sale's own discount and charge, between its items and its money
    double saleAddition = 0;
    bool subsidyShown = false; // the debit voucher's "Subsídio" (what the company paid)
    double subsidy = 0;
    bool balanceShown = false; // the debit voucher's "Saldo" (the consumer's balance after)
    double balance = 0;
};

// The papers of a printer's new text: the sale receipts of a non-fiscal printer and the
// consumer's vouchers (on a non-fiscal printer or on the fiscal tape).
struct Papers
{
    QList<Document> receipts;
    QList<Voucher> vouchers;
};

Papers papersOf(const QString &text, const QString &file);

// Each receipt and voucher against the sale it names (its number, else its pager); one that
// names no sale the script saved is reported.
void checkPapers(const Papers &papers, const QList<Sale> &sales, QStringList &found);

// The payroll debit of each sale the script saved, as the base booked it (books_debit.cpp).
struct DebitBooking
{
    double itemsCompany = 0;  // the items' company part: VRUNITVENDCL x quantity, cut to the cent, each line,
                              // less what the sale's own discount leaves after the consumer's part
    double companyRows = 0;   // MOVICLIE rows of the sale without consumer
    double consumerRows = 0;  // MOVICLIE rows of the sale of the consumer
    bool consumerRow = false; // the consumer has a row of the sale
    double balance = 0;       // VRSALDOCONS of the consumer's row: the balance after the sale
};
// Keyed by the sale's key; only sales with a consumer-debit payment or a debit movement.
using DebitBookings = QMap<QString, DebitBooking>;
DebitBookings debitBookingsOf(QSqlDatabase &base, const QList<Sale> &sales);

// Who pays each debit is one answer everywhere: the items' company part = the company's rows =
// the voucher's "Subsídio"; the two rows make the debit the sale's payments took; and the
// voucher's "Saldo" = the receipt's "Saldo Final" = the consumer's balance the base booked.
void checkDebitBookings(const DebitBookings &bookings, const QList<Sale> &sales, const Papers &papers,
                        QStringList &found);

// The consumers' and companies' accounts as the base holds them (books_consumers.cpp): what
// each holds (a family's SALDOCONS, a debit's or the points' sum of rows), what its rows add
// up to, and what each sale's own rows add to it.
struct Accounts
{
    QMap<QString, double> held;
    QMap<QString, double> rows;
    QMap<QString, QMap<QString, double>> bySale;
};
Accounts accountsOf(QSqlDatabase &base);

// Each account holds what it held at the opening, moved by the standing sales' own rows and by
// rows of no sale the script saved; a sale left cancelled moves none.
void checkAccounts(const Accounts &before, const Accounts &after, const QList<Sale> &sales, QStringList &found);

// The cashback partners' ledger (the stand-ins' Dados/Parceiros/lancamentos.txt) against the
// base (books_partners.cpp): a use the partner holds stands on a standing sale, and the use of a
// cancelled sale is cancelled at the partner.
inline const QString PartnerLedgerFile = QStringLiteral("Dados/Parceiros/lancamentos.txt");
void checkPartnerLedger(QSqlDatabase &base, const QByteArray &ledger, QStringList &found);

} // namespace Books::detail
