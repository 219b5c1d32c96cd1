/*
 * Checks, after a test script has driven the till, that a site's database, printer tapes, fiscal
 * XML files and card-program ledger agree with one another. openBooks takes a snapshot before the
 * script runs: sale rows as text, family balances, statement line keys, NFC-e counters, account
 * data, file sizes and ledger bytes. disagreements then reads only what changed since that
 * snapshot, turns it into Sale and Document records, and runs checks that each append Portuguese
 * messages to one list. Documents are matched to sales by COO, access key or number, and any
 * closed document that no sale claims is reported. The Opening passed to disagreements and
 * storedSales must come from openBooks on the same site.
 */
#include "books.h"
#include "books_p.h"

#include <outside/geralqub.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>
#include <QVariant>
#include <QXmlStreamReader>

#include <cmath>
#include <functional>
#include <optional>

namespace Books {

namespace detail {

qint64 cents(double value)
{
    return std::llround(value * 100.0);
}

// Two amounts count as equal when they round to the same cent, so 10.004 and 9.996 both become
// 1000 and match; every money comparison in the checks goes through here.
bool same(double a, double b)
{
    return cents(a) == cents(b);
}

QString money(double value)
{
    // Rounds through cents first so the text agrees with same(), and uses a comma with no
    // thousands grouping: 1234.5 becomes "1234,50".
    return QString::number(double(cents(value)) / 100.0, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','));
}

bool printedAmount(const QString &text, double &value)
{
    // Accepts an optional sign, an integer part either plain or grouped in threes by dots, a comma
    // and exactly two decimals; "12,3" and "1,234.56" do not match, and then value is left
    // untouched.
    static const QRegularExpression amount(QStringLiteral("^[-+]?(\\d{1,3}(?:\\.\\d{3})*|\\d+),(\\d{2})$"));
    const QRegularExpressionMatch match = amount.match(text.trimmed());
    if (!match.hasMatch())
        return false;
    // Dots here are grouping marks, so they are stripped before conversion: "1.234,56" gives 1234
    // + 56 / 100 = 1234.56.
    value = QString(match.captured(1)).remove(QLatin1Char('.')).toDouble() + match.captured(2).toDouble() / 100.0;
    return true;
}

bool lastAmount(const QString &line, double &value)
{
    // Only the last space-separated word of the trimmed line is parsed, so "TOTAL R$ 15,90" yields
    // 15.90; a line ending in a word that is not an amount gives false.
    return printedAmount(line.trimmed().section(QLatin1Char(' '), -1), value);
}

double lastAmount(const QString &line)
{
    // Starts at 0 so a line without a trailing amount adds nothing when callers sum the result.
    double value = 0;
    lastAmount(line, value);
    return value;
}

QString number(const QString &text)
{
    // Leading zeros are stripped but one digit is always kept, so "000123" becomes "123" and "000"
    // becomes "0". COOs, NSUs and note numbers written with different padding then compare equal.
    // Non-digits are left in place.
    QString digits = text.trimmed();
    while (digits.size() > 1 && digits.startsWith(QLatin1Char('0')))
        digits.remove(0, 1);
    return digits;
}

QString nameOf(const Sale &sale)
{
    // Prefix of every message about a sale, built from its sequence number.
    return QStringLiteral("venda %1").arg(sale.number);
}

} // namespace detail

namespace {

using namespace detail;

// Every path here is relative to the site folder handed to the public functions and is joined with
// QDir::filePath.
const QString BaseFile = QStringLiteral("Dados/VendaCons.db");
const QString TapeFolder = QStringLiteral("Dados/ImpressoraFiscal");
const QString DocumentFolder = QStringLiteral("Dados/XML_NFCe_Sat");
const QString NonFiscalFolder = QStringLiteral("Dados/ImpressoraNaoFiscal");
const QString LedgerFile = QStringLiteral("Dados/Cartao/transacoes.txt");

// Down to the cent, as a line's value is cut (x 100 of a binary double is not exact).
double trunc2(double value)
{
    // Scaling by 100 can land a hair under the true cent count, so a result within 1e-6 of a whole
    // number is kept and anything else is floored. For example, 1.15 * 100 is just under 115 and
    // stays 1.15, while 1.157 * 100 is about 115.7 and floors to 1.15.
    const double scaled = value * 100.0;
    const double nearest = std::round(scaled);
    return (std::fabs(scaled - nearest) < 1e-6 ? nearest : std::floor(scaled)) / 100.0;
}

// A document key without its kind ("NFe", "CFe").
QString keyDigits(const QString &text)
{
    // Removes every character that is not a digit, so a prefixed Id attribute and a bare key
    // compare as equal. documentsOf also applies it to the first 44 characters of contingency file
    // names.
    return QString(text).remove(QRegularExpression(QStringLiteral("[^0-9]")));
}

// The PostgreSQL base a site was made for (its Dados/Conexao.txt); none for the site's own SQLite file.
std::optional<Geralqub::ConnectionSettings> sharedBase(const QString &site)
{
    // Only the first line that is neither blank nor starting with # is read. If that line is not a
    // valid PostgreSQL setting, nothing is returned even when later lines would be. A missing or
    // unreadable file also gives nothing, which sends withBase to SQLite.
    QFile file(QDir(site).filePath(QStringLiteral("Dados/Conexao.txt")));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        if (line.trimmed().isEmpty() || line.trimmed().startsWith(QLatin1Char('#')))
            continue;
        const Geralqub::ConnectionSettings settings = Geralqub::parseConnectionString(line.trimmed());
        if (settings.isValid() && settings.kind == DatabaseKind::PostgreSql)
            return settings;
        return std::nullopt;
    }
    return std::nullopt;
}

bool withBase(const QString &site, const std::function<void(QSqlDatabase &)> &work)
{
    // A fresh, unique connection name per call means repeated or overlapping uses never share or
    // replace one another's QSqlDatabase.
    const QString connection = QStringLiteral("books-") + QUuid::createUuid().toString(QUuid::Id128);
    bool opened = false;
    {
        const std::optional<Geralqub::ConnectionSettings> shared = sharedBase(site);
        QSqlDatabase base = QSqlDatabase::addDatabase(shared ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE"), connection);
        if (shared) {
            base.setHostName(shared->host);
            base.setPort(shared->port);
            base.setDatabaseName(shared->database);
            base.setUserName(shared->user);
            base.setPassword(shared->password);
        } else {
            base.setDatabaseName(QDir(site).filePath(BaseFile));
            // The SQLite file is opened read-only with a ten-second busy wait, so the checks
            // cannot change the till's data and can wait out its writes.
            base.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=10000"));
        }
        // work runs only when the open succeeds; callers treat a false result as the site's base
        // being unreachable.
        opened = base.open();
        if (opened)
            work(base);
    }
    QSqlDatabase::removeDatabase(connection);
    return opened;
}

using Row = QMap<QString, QVariant>;

QList<Row> rowsOf(QSqlDatabase &base, const QString &statement, const QMap<QString, QVariant> &binds = {})
{
    // A failed prepare or exec returns an empty list, which cannot be told apart from a query with
    // no rows.
    QSqlQuery query(base);
    query.prepare(statement);
    for (auto it = binds.cbegin(); it != binds.cend(); ++it)
        query.bindValue(it.key(), it.value());
    QList<Row> rows;
    if (!query.exec())
        return rows;
    while (query.next()) {
        Row row;
        // Column names are upper-cased so that lookups such as "CDFILIAL" work whatever case the
        // driver reports; PostgreSQL folds unquoted names to lower case.
        for (int i = 0; i < query.record().count(); ++i)
            row.insert(query.record().fieldName(i).toUpper(), query.value(i));
        rows << row;
    }
    return rows;
}

QString text(const Row &row, const char *column)
{
    // Values are trimmed, and a missing or null column gives an empty string.
    return row.value(QString::fromLatin1(column)).toString().trimmed();
}

double amount(const Row &row, const char *column)
{
    // A missing or null column gives 0, so absent figures add nothing to sums.
    return row.value(QString::fromLatin1(column)).toDouble();
}

QString rowText(const Row &row)
{
    // QMap iterates in key order, so two reads of an unchanged row give identical text; salesOf
    // compares this against the opening snapshot to skip rows the script did not touch.
    QStringList cells;
    for (auto it = row.cbegin(); it != row.cend(); ++it)
        cells << it.key() + QLatin1Char('=') + it.value().toString();
    return cells.join(QLatin1Char('|'));
}

QString saleKey(const Row &row)
{
    // Branch, till and sequence identify a sale in VENDA and are the columns its ITEMVENDA and
    // MOVCAIXA rows are looked up by.
    return text(row, "CDFILIAL") + QLatin1Char('|') + text(row, "CDCAIXA") + QLatin1Char('|') + text(row, "NRSEQVENDA");
}

void readLines(QSqlDatabase &base, Sale &sale, const QMap<QString, QVariant> &key)
{
    // Every line of the sale adds to the Sale's counters; a sale with no lines keeps zero gross,
    // so checkSale then expects a zero total.
    for (const Row &line : rowsOf(base,
                                  QStringLiteral("SELECT * FROM ITEMVENDA WHERE CDFILIAL = :F AND CDCAIXA = :C AND "
                                                 "NRSEQVENDA = :V"),
                                  key)) {
        // Worked out from the rule, not as the host does it: the unit value (the price and the
        // client company's price, cut to the cent) times the quantity, cut to the cent, less the
        // line's discount, plus its addition once. The addition is VRACRCOMVEN (what the screen
        // counts: the typed or priced addition, a combined product's extra, a QR code's
        // surcharge); ACRESITEM is a copy of the typed part of it, no more money.
        ++sale.lines;
        // Example: quantity 0.5 at price 3.99 with no client price gives trunc2(3.99) = 3.99, then
        // 0.5 * 3.99 = 1.995, which is cut to 1.99 rather than rounded to 2.00.
        sale.gross += trunc2(amount(line, "QTPRODCOMVEN") * trunc2(amount(line, "VRPRECCOMVEN") + amount(line, "VRUNITVENDCL")));
        // The sale's own discount (points, cashback) is kept on the lines it was spread over.
        sale.discounts += amount(line, "VRDESCCOMVEN") + amount(line, "VRRATDESCVEN");
        sale.ownDiscount += amount(line, "VRRATDESCVEN");
        sale.additions += amount(line, "VRACRCOMVEN");
    }
}

void readPayments(QSqlDatabase &base, Sale &sale, const QMap<QString, QVariant> &key)
{
    // The whole payment-type table is read again for each sale; it maps a type code to its type id
    // for rows whose own IDTIPORECE is blank.
    const QList<Row> kinds = rowsOf(base, QStringLiteral("SELECT * FROM TIPORECE"));
    QMap<QString, QString> kindOf;
    for (const Row &kind : kinds)
        kindOf.insert(text(kind, "CDTIPORECE"), text(kind, "IDTIPORECE"));
    for (const Row &payment : rowsOf(base,
                                     QStringLiteral("SELECT * FROM MOVCAIXA WHERE CDFILIAL = :F AND CDCAIXA = :C AND "
                                                    "NRSEQVENDA = :V"),
                                     key)) {
        ++sale.payments;
        // Rows whose IDTIPOMOVIVE is not "C" count as standing; checkSale compares this count with
        // the sale's cancelled flag in both directions.
        if (text(payment, "IDTIPOMOVIVE") != QLatin1String("C"))
            ++sale.paymentsStanding;
        // The row keeps what the sale took; its change went back to the customer.
        sale.tendered += amount(payment, "VRMOVIVEND") + amount(payment, "VRTROCO");
        sale.change += amount(payment, "VRTROCO");
        const QString kind = text(payment, "IDTIPORECE").isEmpty() ? kindOf.value(text(payment, "CDTIPORECE"))
                                                                    : text(payment, "IDTIPORECE");
        // Amounts per type id exclude change; checkStatements compares the entry for type "9" with
        // what the statement debited.
        sale.paidByKind[kind] += amount(payment, "VRMOVIVEND");
        // The till's own card program's transaction; a sale paid elsewhere (a QR code) carries
        // only the host NSU of a charge that program never saw.
        const QString nsu = text(payment, "NRCONTROLTEF");
        if (!nsu.isEmpty())
            sale.cards[number(nsu)] += amount(payment, "VRMOVIVEND");
    }
}

// The sales the script saved or changed.
QList<Sale> salesOf(QSqlDatabase &base, const Opening &opening)
{
    QList<Sale> sales;
    // A VENDA row whose text equals its snapshot is skipped. Only new rows, or rows with any
    // changed column, become Sales, and a row the script deleted is not seen at all.
    for (const Row &row : rowsOf(base, QStringLiteral("SELECT * FROM VENDA ORDER BY NRSEQVENDA"))) {
        const QString key = saleKey(row);
        if (opening.sales.value(key) == rowText(row))
            continue;
        Sale sale;
        sale.key = key;
        sale.number = text(row, "NRSEQVENDA");
        sale.pager = text(row, "CDSENHAPED");
        sale.cancelled = text(row, "IDSITUVENDA") == QLatin1String("C");
        sale.coupon = text(row, "NRCUPOMFIS");
        sale.document = text(row, "NRNOTAFISCALCE");
        sale.access = keyDigits(text(row, "NRACESSONFCE"));
        sale.nfceStatus = text(row, "IDSTATUSNFCE");
        sale.total = amount(row, "VRTOTVENDA");
        sale.serviceCharge = amount(row, "VRTXSERVICO");
        // The binds reuse the row's own QVariants rather than trimmed text, so each parameter
        // keeps the column's type.
        const QMap<QString, QVariant> binds{{QStringLiteral(":F"), row.value(QStringLiteral("CDFILIAL"))},
                                            {QStringLiteral(":C"), row.value(QStringLiteral("CDCAIXA"))},
                                            {QStringLiteral(":V"), row.value(QStringLiteral("NRSEQVENDA"))}};
        readLines(base, sale, binds);
        readPayments(base, sale, binds);
        sales << sale;
    }
    return sales;
}

// The coupons of the tape's new text: opened, their items, totals and payments, and how each ended.
QList<Document> coupons(const QString &tape, QSet<QString> &cancelledLater)
{
    static const QRegularExpression cooLine(QStringLiteral("COO: (\\d+)\\s*$"));
    static const QRegularExpression itemLine(QStringLiteral("^\\d{3} "));
    static const QRegularExpression closedLine(QStringLiteral("^CUPOM FISCAL FECHADO\\s+COO: (\\d+)"));
    static const QRegularExpression voidedLine(QStringLiteral("^CUPOM FISCAL CANCELADO\\s+COO: (\\d+)"));
    static const QRegularExpression laterLine(QStringLiteral("^CANCELAMENTO DO CUPOM\\s+COO: (\\d+)"));
    // A coupon starts at a header line containing "CUPOM FISCAL " and "CCF:" and ends at its
    // closed or voided line. A coupon still open when the text runs out is never added to found.
    QList<Document> found;
    QString lastCoo;
    bool inCoupon = false;
    bool paying = false;
    bool itemValueNext = false;
    Document coupon;
    for (const QString &line : tape.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        // A later cancellation is recorded in every state, and that line feeds nothing else.
        if (const QRegularExpressionMatch later = laterLine.match(trimmed); later.hasMatch()) {
            cancelledLater.insert(number(later.captured(1)));
            continue;
        }
        if (trimmed.startsWith(QLatin1String("CUPOM FISCAL ")) && trimmed.contains(QLatin1String("CCF:"))) {
            // The coupon takes the COO of the last "COO: n" line seen outside a coupon. lastCoo is
            // never cleared, so a header with no such line before it reuses the previous COO.
            coupon = Document{QStringLiteral("cupom"), QStringLiteral("cupom COO %1").arg(lastCoo), lastCoo};
            inCoupon = true;
            paying = false;
            itemValueNext = false;
            continue;
        }
        // COO lines are only read outside a coupon, so lines inside a coupon cannot renumber the
        // next one.
        if (const QRegularExpressionMatch coo = cooLine.match(trimmed); coo.hasMatch() && !inCoupon)
            lastCoo = number(coo.captured(1));
        if (!inCoupon)
            continue;
        const QRegularExpressionMatch closed = closedLine.match(trimmed);
        const QRegularExpressionMatch voided = voidedLine.match(trimmed);
        // A voided coupon is stored with closed false, so checkDocument and checkAgainstSale skip
        // its sums, while documentCancelled still sees it.
        if (closed.hasMatch() || voided.hasMatch()) {
            coupon.closed = closed.hasMatch();
            coupon.cancelled = voided.hasMatch();
            found << coupon;
            inCoupon = false;
            continue;
        }
        // An item line starts with three digits and a space, and its value is the amount ending
        // the following line. While paying, such a line is not taken for an item.
        if (itemValueNext) {
            coupon.gross += lastAmount(trimmed);
            itemValueNext = false;
        } else if (itemLine.match(trimmed).hasMatch() && !paying) {
            itemValueNext = true;
        } else if (trimmed.startsWith(QLatin1String("desconto"))) {
            coupon.discounts += lastAmount(trimmed);
        } else if (trimmed.startsWith(QStringLiteral("acréscimo"))) {
            coupon.others += lastAmount(trimmed);
        } else if (trimmed.startsWith(QLatin1String("CANCELAMENTO ITEM"))) {
            coupon.withdrawn += lastAmount(trimmed);
        } else if (trimmed.startsWith(QLatin1String("DESCONTO R$"))) {
            coupon.saleDiscount += lastAmount(trimmed);
        } else if (trimmed.startsWith(QStringLiteral("ACRÉSCIMO R$"))) {
            coupon.saleAddition += lastAmount(trimmed);
        } else if (trimmed.startsWith(QLatin1String("TOTAL R$"))) {
            coupon.total = lastAmount(trimmed);
            // Between TOTAL and TROCO, every line ending in an amount is a payment. For example,
            // "TOTAL R$ 42,30", "Dinheiro 50,00" and "TROCO R$ 7,70" give a total of 42.30,
            // tendered 50.00 and change 7.70.
            paying = true;
        } else if (trimmed.startsWith(QLatin1String("TROCO R$"))) {
            coupon.change = lastAmount(trimmed);
            paying = false;
        } else if (paying) {
            double value = 0;
            if (lastAmount(trimmed, value))
                coupon.tendered += value;
        }
    }
    return found;
}

// An NFC-e, a CF-e or the cancellation of one, from its XML.
struct Xml
{
    // The name of the first element read, which documentsOf uses to tell issued documents from
    // cancellations and to ignore everything else.
    QString root;
    QString id;
    QString number;
    QString cancels; // the key a cancellation names
    bool contingency = false; // tpEmis 9
    double total = 0;
    double gross = 0, discounts = 0, others = 0;
    double totalOthers = 0; // the total group's vOutro
    double paid = 0, change = 0;
    bool totalSeen = false;
    std::optional<double> totalGross, totalDiscounts; // the total group's vProd and vDesc
};

// Walks the XML element by element. inTotal separates per-item vProd, vDesc and vOutro, which are
// summed, from the total group's figures, which are kept apart. Inside the group, vProd and vDesc
// keep the last value seen while vOutro adds up; vNF or vCFe also keep the last value. vPag or vMP
// and vTroco are summed across payments. Unreadable XML stops at the error and returns whatever
// was read so far.
Xml readXml(const QByteArray &bytes)
{
    Xml xml;
    QXmlStreamReader reader(bytes);
    bool inTotal = false;
    while (!reader.atEnd()) {
        reader.readNext();
        // Checked before the start-element filter, because every non-start token is skipped below.
        if (reader.isEndElement() && reader.name() == QLatin1String("total"))
            inTotal = false;
        if (!reader.isStartElement())
            continue;
        const QString name = reader.name().toString();
        if (xml.root.isEmpty())
            xml.root = name;
        if (name == QLatin1String("infNFe") || name == QLatin1String("infCFe")) {
            xml.id = reader.attributes().value(QStringLiteral("Id")).toString();
            // The chCanc attribute gives the cancelled key for a CF-e cancellation, and the chNFe
            // element below gives it for an NFC-e event. documentsOf only reads cancels for those
            // two roots.
            xml.cancels = reader.attributes().value(QStringLiteral("chCanc")).toString();
            continue;
        }
        if (name == QLatin1String("total")) {
            inTotal = true;
            continue;
        }
        if (name == QLatin1String("chNFe")) {
            xml.cancels = reader.readElementText();
            continue;
        }
        if (name == QLatin1String("tpEmis")) {
            xml.contingency = reader.readElementText().trimmed() == QLatin1String("9");
            continue;
        }
        // Only these element names carry figures; every other element is passed over without
        // reading its text.
        const QSet<QString> figures{"nNF", "nCFe", "vProd", "vDesc", "vOutro", "vNF", "vCFe", "vPag", "vMP", "vTroco"};
        if (!figures.contains(name))
            continue;
        const QString value = reader.readElementText().trimmed();
        const double v = value.toDouble();
        if (name == QLatin1String("nNF") || name == QLatin1String("nCFe"))
            xml.number = number(value);
        else if (name == QLatin1String("vProd") && !inTotal)
            xml.gross += v;
        else if (name == QLatin1String("vDesc") && !inTotal)
            xml.discounts += v;
        else if (name == QLatin1String("vProd"))
            xml.totalGross = v;
        else if (name == QLatin1String("vDesc"))
            xml.totalDiscounts = v;
        else if (name == QLatin1String("vOutro") && !inTotal)
            xml.others += v;
        else if (name == QLatin1String("vOutro"))
            xml.totalOthers += v;
        else if (name == QLatin1String("vNF") || name == QLatin1String("vCFe")) {
            xml.total = v;
            xml.totalSeen = true;
        } else if (name == QLatin1String("vPag") || name == QLatin1String("vMP"))
            xml.paid += v;
        else if (name == QLatin1String("vTroco"))
            xml.change += v;
    }
    return xml;
}

QString relative(const QString &site, const QString &path)
{
    // Paths are stored relative to the site, so the snapshot's keys and a later scan's keys are
    // the same strings.
    return QDir(site).relativeFilePath(path);
}

// The files of `folder` (relative to the site) with their sizes.
QMap<QString, qint64> filesUnder(const QString &site, const QString &folder)
{
    QMap<QString, qint64> files;
    // Recursive, and a missing folder simply yields an empty map.
    QDirIterator it(QDir(site).filePath(folder), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(relative(site, path), QFileInfo(path).size());
    }
    return files;
}

QByteArray readAll(const QString &path, qint64 from = 0)
{
    QFile file(path);
    // Returns empty bytes if the file cannot be opened or the seek fails. Starting at the size
    // recorded by openBooks yields only the text appended since then.
    if (!file.open(QIODevice::ReadOnly) || !file.seek(from))
        return {};
    return file.readAll();
}

struct Documents
{
    QList<Document> issued;
    // Filled by coupons from "CANCELAMENTO DO CUPOM" lines, normalized with number().
    QSet<QString> cancelledCoupons; // COO of coupons cancelled after they closed
    QSet<QString> cancelledKeys;    // keys of NFC-e and CF-e cancelled
    // Collected from every contingency file in the folder, including files older than the
    // snapshot.
    QSet<QString> contingencyKeys;  // keys of the NFC-e issued in contingency the folder holds, whenever kept
    Papers papers;                  // receipts and vouchers, on the non-fiscal printers and the tape
};

// What a printer's file gained since the books were opened.
QString addedText(const Opening &opening, const QString &site, const QString &file)
{
    // A file missing from the snapshot is read from offset 0, so a printer file created by the
    // script is read whole.
    return QString::fromUtf8(readAll(QDir(site).filePath(file), opening.documentSizes.value(file, 0)));
}

void addPapers(Papers &papers, const QString &text, const QString &file)
{
    // Only the file name is passed on, not its folder; the receipts and vouchers found are
    // appended to those already collected.
    const Papers found = papersOf(text, QFileInfo(file).fileName());
    papers.receipts += found.receipts;
    papers.vouchers += found.vouchers;
}

Documents documentsOf(const Opening &opening, const QString &site)
{
    // Tapes contribute only files named "fita-…" and only their appended text. Non-fiscal printers
    // contribute their appended .txt text. XML files are read only when new since the snapshot, so
    // an XML file that existed before is skipped even if rewritten.
    Documents documents;
    const QMap<QString, qint64> tapes = filesUnder(site, TapeFolder);
    for (auto it = tapes.cbegin(); it != tapes.cend(); ++it) {
        if (!QFileInfo(it.key()).fileName().startsWith(QLatin1String("fita-")))
            continue;
        const QString added = addedText(opening, site, it.key());
        documents.issued += coupons(added, documents.cancelledCoupons);
        addPapers(documents.papers, added, it.key());
    }
    // Every non-fiscal printer's file: the receipts and vouchers are told by their titles, and
    // the production tickets (which carry no money) have none of them.
    const QMap<QString, qint64> printers = filesUnder(site, NonFiscalFolder);
    for (auto it = printers.cbegin(); it != printers.cend(); ++it)
        if (it.key().endsWith(QLatin1String(".txt"), Qt::CaseInsensitive))
            addPapers(documents.papers, addedText(opening, site, it.key()), it.key());
    const QMap<QString, qint64> xmls = filesUnder(site, DocumentFolder);
    for (auto it = xmls.cbegin(); it != xmls.cend(); ++it) {
        if (it.key().endsWith(QLatin1String("-contingencia-nfce.xml")))
            documents.contingencyKeys.insert(keyDigits(QFileInfo(it.key()).fileName().left(44)));
        if (opening.documentSizes.contains(it.key()) || !it.key().endsWith(QLatin1String(".xml"), Qt::CaseInsensitive))
            continue;
        const Xml xml = readXml(readAll(QDir(site).filePath(it.key())));
        // Cancellation files add only to cancelledKeys and never become documents.
        if (xml.root == QLatin1String("procEventoNFe") || xml.root == QLatin1String("CFeCanc")) {
            documents.cancelledKeys.insert(keyDigits(xml.cancels));
            continue;
        }
        // Any other root, such as an unreadable file with an empty root, is ignored.
        if (xml.root != QLatin1String("nfeProc") && xml.root != QLatin1String("CFe"))
            continue;
        Document document;
        document.kind = xml.root == QLatin1String("CFe") ? QStringLiteral("CF-e") : QStringLiteral("NFC-e");
        document.name = QStringLiteral("%1 %2 (%3)").arg(document.kind, xml.number, QFileInfo(it.key()).fileName());
        document.number = xml.number;
        document.key = keyDigits(xml.id);
        // An XML document is always treated as closed, so all its sums are checked.
        document.closed = true;
        document.contingency = xml.contingency;
        document.total = xml.total;
        document.gross = xml.gross;
        document.discounts = xml.discounts;
        document.others = xml.others;
        // The total group's vOutro holds the items' additions and the sale's own charge.
        document.totalOthers = xml.totalOthers;
        // Example: a total-group vOutro of 5.50 and item vOutro of 0.50 give a sale addition of
        // 5.00; rounding to cents removes binary noise from the subtraction.
        document.saleAddition = std::round((xml.totalOthers - xml.others) * 100.0) / 100.0;
        document.tendered = xml.paid;
        document.change = xml.change;
        // True only when the total group carried both vProd and vDesc; checkTotalSums reports the
        // document otherwise.
        document.totalSums = xml.totalGross && xml.totalDiscounts;
        document.totalGross = xml.totalGross.value_or(0);
        document.totalDiscounts = xml.totalDiscounts.value_or(0);
        documents.issued << document;
    }
    return documents;
}

// The document of `sale`: its coupon by COO, its NFC-e or CF-e by key, else by number.
const Document *documentOf(const Sale &sale, const QList<Document> &issued)
{
    // The first pass matches coupons by COO and XML documents by access key, in the order of
    // issued. Only if that finds nothing does the second pass try note numbers among non-coupon
    // documents. The returned pointer points into issued and serves as identity in claimed, so
    // issued must not change while it is held.
    for (const Document &document : issued) {
        if (document.kind == QLatin1String("cupom") ? !sale.coupon.isEmpty() && number(sale.coupon) == document.number
                                                    : !sale.access.isEmpty() && sale.access == document.key)
            return &document;
    }
    for (const Document &document : issued)
        if (document.kind != QLatin1String("cupom") && !sale.document.isEmpty() && number(sale.document) == document.number)
            return &document;
    return nullptr;
}

void checkSale(const Sale &sale, QStringList &found)
{
    const QString name = nameOf(sale);
    // Example: gross 30.00, discounts 2.00, additions 0.50 and service charge 3.05 give 31.55,
    // which must equal VRTOTVENDA.
    const double lines = sale.gross - sale.discounts + sale.additions + sale.serviceCharge;
    if (!same(lines, sale.total))
        found << QStringLiteral("%1: linhas %2 - descontos %3 + acréscimos %4 + taxa de serviço %5 = %6, mas "
                                "VENDA.VRTOTVENDA = %7 (%8 linhas)")
                     .arg(name, money(sale.gross), money(sale.discounts), money(sale.additions),
                          money(sale.serviceCharge), money(lines), money(sale.total))
                     .arg(sale.lines);
    // With no payment rows and a cancelled sale there is nothing to reconcile, so the payment and
    // status checks are skipped.
    if (sale.payments == 0 && sale.cancelled)
        return; // cancelled while open: nothing was paid
    // Payments are compared net of change, as in the 42.30 example in readPayments.
    const double paid = sale.tendered - sale.change;
    if (!same(paid, sale.total))
        found << QStringLiteral("%1: pagamentos %2 - troco %3 = %4 (MOVCAIXA, %5 linhas), mas VENDA.VRTOTVENDA = %6")
                     .arg(name, money(sale.tendered), money(sale.change), money(paid))
                     .arg(sale.payments)
                     .arg(money(sale.total));
    // Both directions are checked: a cancelled sale with standing payments here, and an active
    // sale with cancelled payments below.
    if (sale.cancelled && sale.paymentsStanding > 0)
        found << QStringLiteral("%1: cancelada na VENDA, mas %2 de %3 linhas de MOVCAIXA não estão canceladas")
                     .arg(name)
                     .arg(sale.paymentsStanding)
                     .arg(sale.payments);
    if (!sale.cancelled && sale.paymentsStanding < sale.payments)
        found << QStringLiteral("%1: não cancelada na VENDA, mas %2 linhas de MOVCAIXA estão canceladas")
                     .arg(name)
                     .arg(sale.payments - sale.paymentsStanding);
}

bool documentCancelled(const Document &document, const Documents &documents)
{
    // A coupon counts as cancelled when it was voided before closing or when a later "CANCELAMENTO
    // DO CUPOM" names its COO; XML documents only by their key in a cancellation file.
    if (document.kind == QLatin1String("cupom"))
        return document.cancelled || documents.cancelledCoupons.contains(document.number);
    return documents.cancelledKeys.contains(document.key);
}

void checkSaleDocument(const Sale &sale, const Documents &documents, QSet<const Document *> &claimed, QStringList &found)
{
    // Each matched document is added to claimed so disagreements can report the documents no sale
    // matched. A document matched by two sales is checked against both.
    const Document *document = documentOf(sale, documents.issued);
    const QString name = nameOf(sale);
    if (!document) {
        // A coupon or key the base names, but no document of the script holds.
        if (!sale.coupon.isEmpty() && !sale.cancelled)
            found << QStringLiteral("%1: VENDA.NRCUPOMFIS %2, mas a fita não tem esse cupom fechado").arg(name, sale.coupon);
        // A contingency NFC-e on a sale recorded cancelled is sent from the folder by its key.
        if (sale.cancelled && sale.nfceStatus == QLatin1String("P") && !sale.access.isEmpty()
            && !documents.contingencyKeys.contains(sale.access))
            found << QStringLiteral("%1: cancelada com a NFC-e %2 em contingência, mas a pasta não tem o XML dela "
                                    "(%2-contingencia-nfce.xml)")
                         .arg(name, sale.access);
        return;
    }
    // Claimed before any check, so a document is treated as owned even when its figures disagree
    // with the sale.
    claimed.insert(document);
    checkAgainstSale(sale, *document, found);
    // An NFC-e found by key must also carry the number the sale recorded; number() evens out zero
    // padding.
    if (document->kind == QLatin1String("NFC-e") && number(sale.document) != document->number)
        found << QStringLiteral("%1: VENDA.NRNOTAFISCALCE \"%2\", mas a venda foi emitida na %3")
                     .arg(name, sale.document, document->name);
    const bool cancelled = documentCancelled(*document, documents);
    // An NFC-e issued in contingency never reached the authority: a sale recorded cancelled keeps
    // it (key, QR code, "P") for the routine that sends contingency documents, which cancels it
    // there. The sale is cancelled in the system only, and its number is used (checkNfceNumbers).
    if (document->contingency && sale.cancelled && !cancelled) {
        if (sale.nfceStatus != QLatin1String("P"))
            found << QStringLiteral("%1: cancelada com a %2 emitida em contingência, mas VENDA.IDSTATUSNFCE \"%3\" (e não \"P\")")
                         .arg(name, document->name, sale.nfceStatus);
        return;
    }
    if (sale.cancelled != cancelled)
        found << QStringLiteral("%1: %2 na VENDA, mas %3 %4")
                     .arg(name, sale.cancelled ? QStringLiteral("cancelada") : QStringLiteral("não cancelada"),
                          document->name,
                          cancelled ? QStringLiteral("está cancelado") : QStringLiteral("não foi cancelado"));
}

// One ledger entry: the amount as an integer number of cents, and the state text as written.
struct Transaction
{
    qint64 cents = 0;
    QString state;
};

// Only lines with exactly three semicolon fields count: NSU, cents and state. Later lines for the
// same NSU overwrite its state, but they overwrite the amount only when the field is not empty.
// For example, "000123;4230" followed by a state gives key "123" with 4230 cents.
QMap<QString, Transaction> ledgerOf(const QByteArray &bytes)
{
    QMap<QString, Transaction> ledger;
    for (const QByteArray &line : bytes.split('\n')) {
        const QList<QByteArray> fields = line.trimmed().split(';');
        if (fields.size() != 3)
            continue;
        Transaction &transaction = ledger[number(QString::fromUtf8(fields.at(0)))];
        if (!fields.at(1).isEmpty())
            transaction.cents = fields.at(1).toLongLong();
        transaction.state = QString::fromUtf8(fields.at(2));
    }
    return ledger;
}

// For each NSU on the sale, checks that the ledger has it, that its cents equal the MOVCAIXA
// amount in cents, and that it is undone (ESTORNADA or DESFEITA) exactly when the sale is
// cancelled.
void checkCards(const Sale &sale, const QMap<QString, Transaction> &ledger, QStringList &found)
{
    for (auto it = sale.cards.cbegin(); it != sale.cards.cend(); ++it) {
        const QString name = nameOf(sale);
        if (!ledger.contains(it.key())) {
            found << QStringLiteral("%1: pagamento com cartão NSU %2 (%3) que o programa do cartão não tem")
                         .arg(name, it.key(), money(it.value()));
            continue;
        }
        const Transaction &transaction = ledger.value(it.key());
        if (transaction.cents != cents(it.value()))
            found << QStringLiteral("%1: cartão NSU %2 de %3 no MOVCAIXA, mas %4 no programa do cartão")
                         .arg(name, it.key(), money(it.value()), money(double(transaction.cents) / 100.0));
        const bool undone = transaction.state == QLatin1String("ESTORNADA") || transaction.state == QLatin1String("DESFEITA");
        if (sale.cancelled != undone)
            found << QStringLiteral("%1: %2 na VENDA, mas o cartão NSU %3 está %4 no programa do cartão")
                         .arg(name, sale.cancelled ? QStringLiteral("cancelada") : QStringLiteral("não cancelada"),
                              it.key(), transaction.state);
    }
}

QString familyKey(const Row &row)
{
    // Client, consumer and family identify one balance in SALDOCONS and the statement lines that
    // move it.
    return text(row, "CDCLIENTE") + QLatin1Char('|') + text(row, "CDCONSUMIDOR") + QLatin1Char('|')
        + text(row, "CDFAMILISALD");
}

QString lineKey(const Row &row)
{
    // Adds the date, as the driver's QVariant turns it into text, and the sequence, so that one
    // statement line is identified across the snapshot and the later read.
    return familyKey(row) + QLatin1Char('|') + row.value(QStringLiteral("DTMOVEXTCONS")).toString() + QLatin1Char('|')
        + text(row, "NRSEQMOVEXT");
}

QMap<QString, double> balancesOf(QSqlDatabase &base)
{
    QMap<QString, double> balances;
    // One balance per family key; a duplicate key keeps the last row read.
    for (const Row &row : rowsOf(base, QStringLiteral("SELECT * FROM SALDOCONS")))
        balances.insert(familyKey(row), amount(row, "VRSALDCONFAM"));
    return balances;
}

// A statement line lowers the family's balance (a sale, a debit) or raises it (a load, a
// cancellation's credit).
int direction(const QString &kind)
{
    // Any kind not listed gives 0, and checkStatements then accepts the step in either direction.
    if (kind == QLatin1String("V") || kind == QLatin1String("D") || kind == QLatin1String("E"))
        return -1;
    if (kind == QLatin1String("C") || kind == QLatin1String("F"))
        return 1;
    return 0;
}

// Only statement lines missing from the snapshot are walked, per family, in date and sequence
// order. The walk starts at the opening balance, which is 0 for a family new to SALDOCONS. Each
// line must move the balance by its amount in its kind's direction to the balance it states. For
// example, balance 100.00 and a "V" line of 30.00 must state 70.00. The stated balance then
// becomes the running one, so one bad line is reported once, not again on every line after it.
void checkStatements(QSqlDatabase &base, const Opening &opening, const QList<Sale> &sales, QStringList &found)
{
    const QMap<QString, double> after = balancesOf(base);
    QMap<QString, QList<Row>> moved;
    for (const Row &row : rowsOf(base, QStringLiteral("SELECT * FROM EXTRATOCONS ORDER BY DTMOVEXTCONS, NRSEQMOVEXT")))
        if (!opening.statementLines.contains(lineKey(row)))
            moved[familyKey(row)] << row;
    for (auto it = moved.cbegin(); it != moved.cend(); ++it) {
        double balance = opening.balances.value(it.key());
        for (const Row &line : it.value()) {
            const double step = amount(line, "VRMOVEXTCONS");
            const double next = amount(line, "VRSALDCONEXT");
            const int sign = direction(text(line, "IDTPMOVEXT"));
            const bool follows = sign != 0 ? same(balance + sign * step, next)
                                           : same(balance + step, next) || same(balance - step, next);
            if (!follows)
                found << QStringLiteral("extrato %1: saldo %2 e linha \"%3\" %4 %5 (%6), mas a linha diz saldo %7")
                             .arg(it.key(), money(balance), text(line, "DSOPEEXTCONS"), text(line, "IDTPMOVEXT"),
                                  money(step), money(balance + (sign == 0 ? -1 : sign) * step), money(next));
            balance = next;
        }
        // After the last new line, the stated balance must equal what SALDOCONS now holds for the
        // family.
        if (!same(balance, after.value(it.key())))
            found << QStringLiteral("extrato %1: a última linha diz saldo %2, mas SALDOCONS tem %3")
                         .arg(it.key(), money(balance), money(after.value(it.key())));
    }
    for (const Sale &sale : sales) {
        double debited = 0;
        // Every family's new lines are scanned for each sale, matching "V" lines by the sale's
        // sequence number.
        for (const QList<Row> &lines : moved)
            for (const Row &line : lines)
                if (text(line, "IDTPMOVEXT") == QLatin1String("V") && text(line, "NRSEQVENDA") == sale.number)
                    debited += amount(line, "VRMOVEXTCONS");
        // Cancelled sales are skipped here, since their debits may have been credited back.
        if (!same(debited, sale.paidByKind.value(QStringLiteral("9"))) && !sale.cancelled)
            found << QStringLiteral("%1: crédito pessoal %2 no MOVCAIXA, mas o extrato debitou %3")
                         .arg(nameOf(sale), money(sale.paidByKind.value(QStringLiteral("9"))), money(debited));
    }
}

// The NFC-e numberings of the base: the next-number service's key of each, and its last number.
QMap<QString, qint64> nfceCountersOf(QSqlDatabase &base)
{
    QMap<QString, qint64> counters;
    // Only counters whose key starts with PRXNFCE are kept, each with the last number it handed
    // out.
    for (const Row &row : rowsOf(base, QStringLiteral("SELECT CDCONTADOR, NRSEQUENCIAL FROM NOVOCODIGO "
                                                      "WHERE CDCONTADOR LIKE 'PRXNFCE%'")))
        counters.insert(text(row, "CDCONTADOR"), text(row, "NRSEQUENCIAL").toLongLong());
    return counters;
}

// The numbering a sale's or a filing's number belongs to, as the next-number service keys it.
QString nfceCounterOf(const Row &row)
{
    // Builds the same key from a VENDA or INUTILIZANFCE row, from branch, series and environment,
    // so its number can be placed in its counter.
    return QStringLiteral("PRXNFCE") + text(row, "CDFILIAL") + text(row, "CDSERIENFCE") + QStringLiteral("_AMB")
        + text(row, "IDTPAMBNFCE");
}

// Every NFC-e number the script drew is on a stored sale that issued it (it has its access key)
// or waits for voiding, and not both: a number neither used nor filed is a hole the authority
// never hears of.
void checkNfceNumbers(QSqlDatabase &base, const Opening &opening, QStringList &found)
{
    // Only sales that have both a note number and an access key count as issuing one.
    QMap<QString, QStringList> issued;  // counter|number -> sales
    for (const Row &row : rowsOf(base, QStringLiteral("SELECT * FROM VENDA WHERE COALESCE(NRNOTAFISCALCE, '') <> '' "
                                                      "AND COALESCE(NRACESSONFCE, '') <> ''")))
        issued[nfceCounterOf(row) + QLatin1Char('|') + number(text(row, "NRNOTAFISCALCE"))] << text(row, "NRSEQVENDA");
    QMap<QString, int> filed; // counter|number -> rows awaiting voiding
    for (const Row &row : rowsOf(base, QStringLiteral("SELECT * FROM INUTILIZANFCE WHERE IDSTATUSNFCE = 'P'")))
        ++filed[nfceCounterOf(row) + QLatin1Char('|') + number(text(row, "NRNOTAFISCALCE"))];
    const QMap<QString, qint64> counters = nfceCountersOf(base);
    for (auto it = counters.cbegin(); it != counters.cend(); ++it) {
        // Example: a counter at 10 in the snapshot and 13 now checks 11, 12 and 13. A counter
        // absent from the snapshot starts at 1. QString::number has no leading zeros, so the keys
        // match the number()-normalized ones built above.
        for (qint64 drawn = opening.nfceCounters.value(it.key()) + 1; drawn <= it.value(); ++drawn) {
            const QString key = it.key() + QLatin1Char('|') + QString::number(drawn);
            const QStringList sales = issued.value(key);
            const int waiting = filed.value(key);
            // Exactly one of the two is expected for each drawn number: a sale that issued it, or
            // a single filing waiting for voiding.
            if (sales.isEmpty() && waiting == 0)
                found << QStringLiteral("NFC-e %1 (%2): sacada pelo caixa, mas nenhuma venda salva a emitiu e "
                                        "não está na INUTILIZANFCE aguardando inutilização")
                             .arg(drawn)
                             .arg(it.key());
            else if (!sales.isEmpty() && waiting > 0)
                found << QStringLiteral("NFC-e %1 (%2): emitida na venda %3, mas também está na INUTILIZANFCE "
                                        "aguardando inutilização")
                             .arg(drawn)
                             .arg(it.key(), sales.join(QStringLiteral(", ")));
            else if (waiting > 1)
                found << QStringLiteral("NFC-e %1 (%2): %3 vezes na INUTILIZANFCE aguardando inutilização")
                             .arg(drawn)
                             .arg(it.key())
                             .arg(waiting);
        }
    }
}

} // namespace

namespace detail {

void checkDocument(const Document &document, QStringList &found)
{
    // Open coupons are skipped, so only documents that reached a close are summed.
    if (!document.closed)
        return;
    const bool printed = document.kind == QLatin1String("cupom") || document.kind == QLatin1String("recibo");
    // Example for a coupon: items 40.00 - desconto 2.00 + acréscimo 0.50 - cancelled item 5.00 -
    // DESCONTO 1.00 + ACRÉSCIMO 3.00 = 35.50, which must equal TOTAL. For XML documents, withdrawn
    // and saleDiscount stay 0 from documentsOf.
    const double items = document.gross - document.discounts + document.others - document.withdrawn
        - document.saleDiscount + document.saleAddition;
    if (!same(items, document.total)) {
        // The wording only follows the kind. For XML documents it shows the item vOutro plus the
        // sale addition, which is the total group's vOutro.
        const QString parts = printed
            ? QStringLiteral("itens %1 - descontos %2 + acréscimos %3 - itens cancelados %4 - desconto %5 + "
                             "acréscimo %6")
                  .arg(money(document.gross), money(document.discounts), money(document.others),
                       money(document.withdrawn), money(document.saleDiscount), money(document.saleAddition))
            : QStringLiteral("vProd %1 - vDesc %2 + vOutro %3")
                  .arg(money(document.gross), money(document.discounts),
                       money(document.others + document.saleAddition));
        found << QStringLiteral("%1: %2 = %3, mas o total do documento é %4")
                     .arg(document.name, parts, money(items), money(document.total));
    }
    checkTotalSums(document, found);
    // Payments net of change must also equal the document's total, the same rule checkSale applies
    // to MOVCAIXA.
    const double paid = document.tendered - document.change;
    if (!same(paid, document.total))
        found << QStringLiteral("%1: %2 %3 - %4 %5 = %6, mas o total do documento é %7")
                     .arg(document.name,
                          printed ? QStringLiteral("pagamentos")
                          : document.kind == QLatin1String("CF-e") ? QStringLiteral("vMP")
                                                                   : QStringLiteral("vPag"),
                          money(document.tendered), printed ? QStringLiteral("TROCO") : QStringLiteral("vTroco"),
                          money(document.change), money(paid), money(document.total));
}

void checkAgainstSale(const Sale &sale, const Document &document, QStringList &found)
{
    // Open documents carry no final figures, so nothing is compared.
    if (!document.closed)
        return;
    const QString name = nameOf(sale);
    // The sale's stored total must equal the document's total.
    if (!same(document.total, sale.total))
        found << QStringLiteral("%1: VENDA.VRTOTVENDA %2, mas %3 tem total %4")
                     .arg(name, money(sale.total), document.name, money(document.total));
    // Each line's addition is on the document beside its item: an "acréscimo" under it on the
    // tape and the receipt, the item's vOutro in the XML.
    if (!same(document.others, sale.additions))
        found << QStringLiteral("%1: acréscimos das linhas (VRACRCOMVEN) %2, mas %3 tem acréscimos nos itens %4")
                     .arg(name, money(sale.additions), document.name, money(document.others));
    // The service charge is the sale's own addition on every document: on the subtotal of the
    // coupon, in the total's vOutro of the NFC-e and the CF-e, a line of its own before the
    // receipt's total.
    if (!same(document.saleAddition, sale.serviceCharge))
        found << QStringLiteral("%1: VENDA.VRTXSERVICO %2, mas %3 tem %4 %5")
                     .arg(name, money(sale.serviceCharge), document.name,
                          document.kind == QLatin1String("cupom")    ? QStringLiteral("acréscimo no subtotal")
                          : document.kind == QLatin1String("recibo") ? QStringLiteral("taxa de serviço")
                                                                     : QStringLiteral("vOutro no total"),
                          money(document.saleAddition));
    // Runs last; it returns on open documents too, so it can also be called alone.
    checkDiscounts(sale, document, found);
}

void checkDiscounts(const Sale &sale, const Document &document, QStringList &found)
{
    // Only closed documents are compared.
    if (!document.closed)
        return;
    const QString name = nameOf(sale);
    const bool tape = document.kind == QLatin1String("cupom");
    // The document's item discounts plus its subtotal discount must equal the sale's line
    // discounts, including the share spread from the sale's own discount.
    if (!same(document.discounts + document.saleDiscount, sale.discounts))
        found << QStringLiteral("%1: descontos das linhas (VRDESCCOMVEN + VRRATDESCVEN) %2, mas %3 tem descontos %4")
                     .arg(name, money(sale.discounts), document.name, money(document.discounts + document.saleDiscount));
    // Only the tape takes the sale's own discount on its subtotal; the XML and the printed
    // receipts give each item its share.
    if (!tape && !same(document.saleDiscount, 0))
        found << QStringLiteral("%1: %2 dá o desconto da venda %3 fora dos itens")
                     .arg(name, document.name, money(document.saleDiscount));
}

void checkTotalSums(const Document &document, QStringList &found)
{
    // Only XML documents have a total group; coupons and receipts return at once.
    if (document.kind != QLatin1String("NFC-e") && document.kind != QLatin1String("CF-e"))
        return;
    if (!document.totalSums) {
        // Without both figures the sums below would compare against zeros, so only the absence is
        // reported.
        found << QStringLiteral("%1: o grupo total não traz vProd e vDesc dos itens").arg(document.name);
        return;
    }
    if (!same(document.totalGross, document.gross) || !same(document.totalDiscounts, document.discounts))
        found << QStringLiteral("%1: itens vProd %2 e vDesc %3, mas o grupo total traz vProd %4 e vDesc %5")
                     .arg(document.name, money(document.gross), money(document.discounts), money(document.totalGross),
                          money(document.totalDiscounts));
    // The group states its own sums: by its own figures alone it makes the document's total.
    const double own = document.totalGross - document.totalDiscounts + document.totalOthers;
    if (!same(own, document.total))
        found << QStringLiteral("%1: o grupo total traz vProd %2 - vDesc %3 + vOutro %4 = %5, mas %6 %7")
                     .arg(document.name, money(document.totalGross), money(document.totalDiscounts),
                          money(document.totalOthers), money(own),
                          document.kind == QLatin1String("CF-e") ? QStringLiteral("vCFe") : QStringLiteral("vNF"),
                          money(document.total));
}

} // namespace detail

// Must run before the script acts on the site. If the base does not open, the database parts of
// the snapshot stay empty. The file sizes and ledger are still recorded, and disagreements will
// then return only its failure message.
Opening openBooks(const QString &site)
{
    Opening opening;
    withBase(site, [&opening](QSqlDatabase &base) {
        for (const Row &row : rowsOf(base, QStringLiteral("SELECT * FROM VENDA")))
            opening.sales.insert(saleKey(row), rowText(row));
        opening.balances = balancesOf(base);
        for (const Row &row : rowsOf(base, QStringLiteral("SELECT * FROM EXTRATOCONS")))
            opening.statementLines.insert(lineKey(row));
        opening.nfceCounters = nfceCountersOf(base);
        const Accounts accounts = accountsOf(base);
        opening.accounts = accounts.held;
        opening.accountRows = accounts.rows;
        opening.accountsBySale = accounts.bySale;
    });
    // One map holds all three folders; keys are site-relative paths, so files in different folders
    // never collide.
    opening.documentSizes = filesUnder(site, TapeFolder);
    opening.documentSizes.insert(filesUnder(site, DocumentFolder));
    opening.documentSizes.insert(filesUnder(site, NonFiscalFolder));
    // The ledger bytes are kept whole in the snapshot.
    opening.ledger = readAll(QDir(site).filePath(LedgerFile));
    return opening;
}

// All database checks run inside one connection. If it does not open, the single failure message
// is all that is returned. Then the tapes, XML files and ledger are read and each changed sale is
// checked. claimed must be filled by checkSaleDocument before the document loop, which reports
// closed, uncancelled documents no sale matched.
QStringList disagreements(const Opening &opening, const QString &site)
{
    QStringList found;
    QList<Sale> sales;
    DebitBookings debits;
    const bool opened = withBase(site, [&](QSqlDatabase &base) {
        sales = salesOf(base, opening);
        debits = debitBookingsOf(base, sales);
        checkStatements(base, opening, sales, found);
        checkNfceNumbers(base, opening, found);
        checkAccounts(Accounts{opening.accounts, opening.accountRows, opening.accountsBySale}, accountsOf(base), sales,
                      found);
        checkPartnerLedger(base, readAll(QDir(site).filePath(PartnerLedgerFile)), found);
    });
    if (!opened)
        return {QStringLiteral("a base do site não abriu")};
    const Documents documents = documentsOf(opening, site);
    // The whole ledger file is read again, not only what was appended, so transactions from before
    // the script are found by NSU too.
    const QMap<QString, Transaction> ledger = ledgerOf(readAll(QDir(site).filePath(LedgerFile)));
    QSet<const Document *> claimed;
    for (const Sale &sale : sales) {
        checkSale(sale, found);
        checkSaleDocument(sale, documents, claimed, found);
        checkCards(sale, ledger, found);
    }
    for (const Document &document : documents.issued) {
        checkDocument(document, found);
        // A document that closed with money but no sale the base kept.
        if (document.closed && !claimed.contains(&document) && !documentCancelled(document, documents))
            found << QStringLiteral("%1: total %2, mas nenhuma venda salva o nomeia").arg(document.name, money(document.total));
    }
    checkPapers(documents.papers, sales, found);
    checkDebitBookings(debits, sales, documents.papers, found);
    return found;
}

// Returns an empty map when the base does not open.
QMap<QString, double> accountsHeld(const QString &site)
{
    QMap<QString, double> held;
    withBase(site, [&held](QSqlDatabase &base) { held = accountsOf(base).held; });
    return held;
}

// Uses the same changed-sales filter as disagreements, and keeps only the figures
// screenDisagreements needs.
QList<StoredSale> storedSales(const Opening &opening, const QString &site)
{
    QList<StoredSale> stored;
    withBase(site, [&](QSqlDatabase &base) {
        for (const Sale &sale : salesOf(base, opening))
            stored << StoredSale{sale.number, sale.total, sale.serviceCharge, sale.ownDiscount};
    });
    return stored;
}

QStringList screenDisagreements(const QList<StoredSale> &sales, const QString &log)
{
    // Each sale the host saves takes the total the screen showed last before it: the one the
    // cashier settled (a payment screen left and opened again shows it again).
    static const QRegularExpression shown(QStringLiteral("roteiro: lblVrTotal mostra \"([^\"]*)\""));
    static const QRegularExpression saved(QStringLiteral("venda (\\d+) gravada"));
    // The points offered as the sale is settled, taken: they come off the total shown at Receber.
    static const QRegularExpression pointsTaken(
        QStringLiteral("pontos que podem ser utilizados como desconto nesta compra.* -> sim"));
    // pending holds the last total shown and is cleared when a sale is saved. A save with no total
    // shown since the previous save is therefore not recorded. The points flag is reset by each
    // newly shown total.
    QMap<QString, QString> atSettle;
    QSet<QString> pointsAtSettle;
    std::optional<QString> pending;
    bool points = false;
    for (const QString &line : log.split(QLatin1Char('\n'))) {
        if (const QRegularExpressionMatch match = shown.match(line); match.hasMatch()) {
            pending = match.captured(1);
            points = false;
        } else if (pending && pointsTaken.match(line).hasMatch()) {
            points = true;
        } else if (const QRegularExpressionMatch match = saved.match(line); match.hasMatch() && pending) {
            atSettle.insert(number(match.captured(1)), *pending);
            if (points)
                pointsAtSettle.insert(number(match.captured(1)));
            pending.reset();
        }
    }
    QStringList found;
    for (const StoredSale &sale : sales) {
        // Sales with no total recorded from the log are not checked.
        if (!atSettle.contains(number(sale.number)))
            continue;
        const QString caption = atSettle.value(number(sale.number));
        double screen = 0;
        // The caption must read as a printed amount such as "42,30"; anything else is reported as
        // such.
        if (!printedAmount(caption, screen)) {
            found << QStringLiteral("venda %1: a tela mostrou lblVrTotal \"%2\" ao receber, que não é um valor")
                         .arg(sale.number, caption);
            continue;
        }
        // The screen shows the lines; the sale's service charge is added as it is settled, and
        // points taken then come off.
        const double taken = pointsAtSettle.contains(number(sale.number)) ? sale.ownDiscount : 0.0;
        // Example: a screen total of 40.00 plus a service charge of 4.00, less 2.00 of points
        // taken, gives 42.00, which must equal VRTOTVENDA.
        if (same(screen + sale.serviceCharge - taken, sale.total))
            continue;
        const QString points = taken > 0 ? QStringLiteral(" - pontos %1").arg(money(taken)) : QString();
        found << QStringLiteral("venda %1: a tela mostrou lblVrTotal %2 ao receber + VENDA.VRTXSERVICO %3%4 = %5, mas "
                                "VENDA.VRTOTVENDA = %6")
                     .arg(sale.number, money(screen), money(sale.serviceCharge), points,
                          money(screen + sale.serviceCharge - taken), money(sale.total));
    }
    return found;
}

} // namespace Books
