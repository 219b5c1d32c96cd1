/*
 * Simulates the fiscal partners of a till: an authority that authorises NFC-e documents and a SAT
 * device that issues CF-e documents. A control file, Dados\Autoridade.txt, is read on every call
 * and decides whether each partner accepts, refuses or times out; it also holds settings such as
 * the series. Documents are built as XML from the sale's rows valued by SaleValue and given
 * 44-digit access keys ending in a modulus-11 check digit. They are written to per-desk day
 * folders and recorded in DocumentLedger before the answer returns. The SAT also keeps a whole
 * copy of each CF-e under SatCopies so that it can be given back later, and HeldBranchCnpj lets
 * one save reuse its branch CNPJ lookups.
 */
#include "authorities.h"

#include "documentledger.h"

#include <host/ground/hostdatabase.h>
#include <host/ground/salevalue.h>
#include <host/ground/hostlog.h>

#include <outside/consiste.h>
#include <outside/qub_proximocodigo.h>
#include <outside/receiptkinds.h>
#include <runtime/clock.h>
#include <runtime/money.h>
#include <runtime/sitepaths.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextStream>
#include <QXmlStreamReader>

#include <iterator>

namespace Authorities {

namespace {

// The single serial used for every CF-e: in its key, in the name of the number series drawn, and
// in the ledger record.
const QString satSerial = QStringLiteral("900000001");

// The file is re-read on each call, so edits apply without a restart. A missing file gives an
// empty list, and callers then fall back to accepting and to empty settings; lines are trimmed,
// and blank lines and lines starting with '#' are skipped.
QStringList controlLines()
{
    QFile file(SitePaths::resolve(QStringLiteral("Dados\\Autoridade.txt")));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList lines;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (!line.isEmpty() && !line.startsWith(QLatin1Char('#')))
            lines << line;
    }
    return lines;
}

QString stateCode(const QString &sgEstado)
{
    static const QHash<QString, QString> codes{
        {"SP", "35"}, {"RJ", "33"}, {"MG", "31"}, {"ES", "32"}, {"PR", "41"}, {"SC", "42"}, {"RS", "43"},
        {"BA", "29"}, {"PB", "25"}, {"PE", "26"}, {"CE", "23"}, {"GO", "52"}, {"DF", "53"}, {"AM", "13"}};
    // An unknown or empty state falls back to "35", the same code the table gives "SP"; the input
    // is trimmed and upper-cased first, so " sp" also matches.
    return codes.value(sgEstado.trimmed().toUpper(), QStringLiteral("35"));
}

QString digitsOnly(const QString &text)
{
    QString digits;
    for (const QChar c : text) {
        if (c.isDigit())
            digits += c;
    }
    return digits;
}

// The branches' CNPJ a save holds (HeldBranchCnpj), or null outside one.
QHash<QString, QString> *&heldCnpj()
{
    static QHash<QString, QString> *held = nullptr;
    return held;
}

QString branchCnpj(const QString &cdFilial)
{
    // While a HeldBranchCnpj lives, each branch is read from FILIAL once. Outside one, every call
    // queries again.
    if (heldCnpj() && heldCnpj()->contains(cdFilial))
        return heldCnpj()->value(cdFilial);
    const HostDatabase::Rows rows = HostDatabase::query(
        QStringLiteral("hostCnpjFilial"), QStringLiteral("SELECT NRINSJURFILI FROM FILIAL WHERE CDFILIAL = :P_CDFILIAL"),
        {{QStringLiteral("P_CDFILIAL"), cdFilial}});
    const QString cnpj = rows.ok() && !rows.rows.isEmpty() ? digitsOnly(rows.rows.first().value(0).toString()) : QString();
    // Keeps the last 14 digits, fitted to 14 by Consiste::Ajusta. A failed read or a missing
    // branch gives Ajusta's result for an empty string.
    const QString answer = Consiste::Ajusta(cnpj.right(14), 14);
    // Only successful reads are cached, so a branch that is absent but was read without error is
    // remembered, while a failed read is tried again next time.
    if (heldCnpj() && rows.ok())
        heldCnpj()->insert(cdFilial, answer);
    return answer;
}

QString money(double value)
{
    // Cut by Money::Trunc2 and printed with exactly two decimals and a dot, as the documents'
    // value elements take them.
    return QString::number(Money::Trunc2(value), 'f', 2);
}

QString randomCode(const QString &seed)
{
    // Deterministic: the same seed always gives the same code, so an NFC-e key can be rebuilt from
    // the same branch, desk and number. Only the decimal digits of the SHA-1 hex are kept, and the
    // first eight are fitted to eight.
    const QByteArray hash = QCryptographicHash::hash(seed.toUtf8(), QCryptographicHash::Sha1).toHex();
    QString digits;
    for (const char c : hash) {
        if (c >= '0' && c <= '9')
            digits += QLatin1Char(c);
    }
    return Consiste::Ajusta(digits.left(8), 8);
}

// Writes `text` beside the other documents of the day; false when the folder or file could not
// be written (the caller treats it as a failure of the authority).
bool keep(const QString &folder, const QString &name, const QString &text, QString *path)
{
    if (!QDir().mkpath(folder))
        return false;
    // QSaveFile writes to a temporary file and commit replaces the target in one step, so a failed
    // write leaves no partial document. `path` is set only on success.
    QSaveFile file(QDir(folder).filePath(name));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(text.toUtf8());
    if (!file.commit())
        return false;
    *path = file.fileName();
    return true;
}

// Other charges, when there are any: an item's addition, the total's service charge.
QString otherCharges(double value)
{
    // The half-cent threshold leaves out values that print as 0.00: 0.004 gives no element at all,
    // while 0.005 gives one.
    return value >= 0.005 ? QStringLiteral("<vOutro>%1</vOutro>").arg(money(value)) : QString();
}

// Each item at its unit value (the consumer's and the client company's parts), its discount
// (its own and its share of the sale's own discount: points, cashback) and, as the item's other
// charges, its addition. The total group states the items' sums, so that its own vProd, less
// its vDesc and plus its vOutro, makes the document's total.
struct ItemsXml
{
    QString xml;
    double gross = 0;
    double discount = 0;
    double others = 0;
};

ItemsXml itemsXml(const DataPacket &items)
{
    ItemsXml out;
    const QList<double> shares = SaleValue::discountShares(items);
    for (int row = 0; row < items.rows.size(); ++row) {
        const SaleValue::Line line = SaleValue::lineOf(items, row);
        // Each item's discount is its own discount plus its share of the sale-wide discount,
        // rounded to the cent. The sums are rounded at each step, so the total group's figures are
        // the sums of exactly what each item states.
        const double discount = Money::RoundDec(line.discount + shares.value(row), 2);
        out.gross = Money::RoundDec(out.gross + line.gross, 2);
        out.discount = Money::RoundDec(out.discount + discount, 2);
        out.others = Money::RoundDec(out.others + Money::Trunc2(line.addition), 2);
        // nItem counts from 1. Codes and names are HTML-escaped so that no product text can break
        // the XML, and the quantity is printed with three decimals.
        out.xml += QStringLiteral("<det nItem=\"%1\"><prod><cProd>%2</cProd><xProd>%3</xProd><qCom>%4</qCom>"
                                  "<vUnCom>%5</vUnCom><vProd>%6</vProd><vDesc>%7</vDesc>%8</prod></det>")
                       .arg(row + 1)
                       .arg(items.value(row, QStringLiteral("CDPRODUTO")).toString().toHtmlEscaped(),
                            items.value(row, QStringLiteral("NMPRODUTO")).toString().toHtmlEscaped(),
                            QString::number(line.quantity, 'f', 3), money(line.unitPrice), money(line.gross),
                            money(discount), otherCharges(line.addition));
    }
    return out;
}

// The total group's sums of the items; its other charges are the items' additions and the
// sale's own charge (the service charge).
QString totalSums(const ItemsXml &items, double serviceCharge)
{
    // The items' additions and the service charge share a single vOutro, which is left out
    // entirely when their sum is below half a cent.
    return QStringLiteral("<vProd>%1</vProd><vDesc>%2</vDesc>%3")
        .arg(money(items.gross), money(items.discount),
             otherCharges(Money::RoundDec(items.others + Money::Trunc2(serviceCharge), 2)));
}

// The payment group of a document: one entry per means (`entry` holding `code` and `value`),
// then the change. A sale that took no payment says so with "90".
QString paymentsXml(const DataPacket &payments, const QString &group, const QString &entry, const QString &code,
                    const QString &value)
{
    QString xml = QStringLiteral("<%1>").arg(group);
    // In whole cents, so that the change is what was handed over less the document's total.
    const auto cents = [&](int row, const char *column) {
        return Money::cents(payments.value(row, QString::fromLatin1(column)).toDouble(), Money::CentsRounding::Rounded);
    };
    qint64 change = 0;
    const auto add = [&](const QString &kind, qint64 handed) {
        // Each entry's value is the movement plus the change given on it, that is, what was handed
        // over. Example: a 42.30 movement with 7.70 change states 50.00, and vTroco states 7.70.
        xml += QStringLiteral("<%1><%2>%3</%2><%4>%5</%4></%1>").arg(entry, code, kind, value, money(Money::fromCents(handed)));
    };
    for (int row = 0; row < payments.rows.size(); ++row) {
        const qint64 given = cents(row, "VRTROCO");
        change += given;
        add(paymentCode(payments.value(row, QStringLiteral("IDTIPORECE")).toString()), cents(row, "VRMOVIVEND") + given);
    }
    if (payments.rows.isEmpty())
        add(QStringLiteral("90"), 0);
    return xml + QStringLiteral("<vTroco>%1</vTroco></%2>").arg(money(Money::fromCents(change)), group);
}

} // namespace

Behaviour behaviourOfWord(const QString &word)
{
    // Matched by prefix after trimming and upper-casing, so "recusar" refuses and "Tempo esgotado"
    // times out. Any other word, including an empty one, accepts.
    const QString w = word.trimmed().toUpper();
    if (w.startsWith(QLatin1String("RECUS")) || w.startsWith(QLatin1String("REJEIT")))
        return Behaviour::Refuse;
    if (w.startsWith(QLatin1String("TEMPO")) || w == QLatin1String("TIMEOUT"))
        return Behaviour::TimeOut;
    return Behaviour::Accept;
}

QString setting(const QString &name)
{
    for (const QString &line : controlLines()) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // eq > 0 skips lines with an empty name. The first line whose name matches, ignoring case,
        // wins, and an absent setting gives an empty string.
        if (eq > 0 && line.left(eq).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1).trimmed();
    }
    return {};
}

QString paymentCode(const QString &idTipoRece)
{
    using namespace ReceiptKind;
    static const QHash<QString, QString> codes{{Cash, "01"}, {CreditCard, "03"},     {DebitCard, "04"},
                                               {MealVoucher, "11"}, {Pix, "17"}, {PersonalCredit, "05"},
                                               {ConsumerDebit, "05"}, {Wallet, "18"}};
    // A kind missing from the table gives "99". Two kinds share "05".
    return codes.value(idTipoRece.trimmed().toUpper(), QStringLiteral("99"));
}

Behaviour behaviourOf(const QString &authority)
{
    for (const QString &line : controlLines()) {
        const int eq = line.indexOf(QLatin1Char('='));
        // A line with no '=' answers for every partner as soon as it is reached, so a bare
        // "RECUSA" above "NFCE=ACEITA" makes the NFC-e refused. Named lines for other partners,
        // and settings such as SERIE, are skipped.
        if (eq < 0)
            return behaviourOfWord(line);
        if (line.left(eq).trimmed().compare(authority, Qt::CaseInsensitive) == 0)
            return behaviourOfWord(line.mid(eq + 1));
    }
    return Behaviour::Accept;
}

QString dayFolder(const QString &cdFilial, const QString &cdCaixa, const QDate &day)
{
    // One folder per branch, desk and day, named like "branch-desk-yyyy-MM-dd/", which
    // keptNfceKey's "branch-desk-*" pattern then finds.
    return QDir(SitePaths::resolve(QStringLiteral("Dados\\XML_NFCe_Sat"))).filePath(
               cdFilial + QLatin1Char('-') + cdCaixa + QLatin1Char('-') + day.toString(QStringLiteral("yyyy-MM-dd")))
        + QLatin1Char('/');
}

int checkDigit(const QString &digits)
{
    int sum = 0;
    int weight = 2;
    // Weights run 2 to 9 from the rightmost digit and then restart at 2. Example: "12" gives 2*2 +
    // 1*3 = 7, and 7 % 11 = 7, so the digit is 11 - 7 = 4; a rest of 0 or 1 gives 0.
    for (int i = int(digits.size()) - 1; i >= 0; --i) {
        sum += digits.at(i).digitValue() * weight;
        weight = weight == 9 ? 2 : weight + 1;
    }
    const int rest = sum % 11;
    return rest < 2 ? 0 : 11 - rest;
}

QString accessKey(const QString &sgEstado, const QDate &date, const QString &cnpj, const QString &model,
                  const QString &series, const QString &number, const QString &code)
{
    // Layout by position: state 0-1, yyMM 2-5, CNPJ 6-19, model 20-21, series 22-24, number 25-33,
    // the fixed "1" at 34 and the code at 35-42, with the check digit at 43. keptNfceKey reads the
    // series and the number back from these positions.
    const QString body = stateCode(sgEstado) + date.toString(QStringLiteral("yyMM"))
        + Consiste::Ajusta(digitsOnly(cnpj).right(14), 14) + Consiste::Ajusta(model, 2)
        + Consiste::Ajusta(digitsOnly(series).right(3), 3) + Consiste::Ajusta(digitsOnly(number).right(9), 9)
        + QStringLiteral("1") + Consiste::Ajusta(code, 8);
    return body + QString::number(checkDigit(body));
}

// A CF-e's key, as the SAT builds it: state, year and month, CNPJ, model "59", the SAT's serial
// (9), the CF-e number (6), a random code (6) and the check digit; the till reads the number
// and serial back from it when the answer's document does not carry them.
QString cfeAccessKey(const QString &sgEstado, const QDate &date, const QString &cnpj, const QString &serial,
                     const QString &number, const QString &code)
{
    // 2 + 4 + 14 + 2 + 9 + 6 + 6 digits, or 43, plus the check digit makes 44. code.right(6) takes
    // the last six of randomCode's eight digits.
    const QString body = stateCode(sgEstado) + date.toString(QStringLiteral("yyMM"))
        + Consiste::Ajusta(digitsOnly(cnpj).right(14), 14) + QStringLiteral("59")
        + Consiste::Ajusta(digitsOnly(serial).right(9), 9) + Consiste::Ajusta(digitsOnly(number).right(6), 6)
        + Consiste::Ajusta(code.right(6), 6);
    return body + QString::number(checkDigit(body));
}

QString nfceXml(const NfceDocument &document, const QString &key, const QString &protocol, bool contingency)
{
    const ItemsXml items = itemsXml(document.items);
    // Qt numbers the placeholders by argument order, so %12, the total group's sums, is the last
    // argument even though it appears before %9 in the text. tpEmis takes "9" in contingency and
    // "1" otherwise.
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><nfeProc><NFe><infNFe Id=\"NFe%1\">"
                          "<ide><mod>65</mod><serie>%2</serie><nNF>%3</nNF><dhEmi>%4</dhEmi><tpEmis>%5</tpEmis>"
                          "<tpAmb>%6</tpAmb></ide><dest><CPF>%7</CPF></dest>%8<total>%12<vNF>%9</vNF></total>%10"
                          "</infNFe></NFe><protNFe><nProt>%11</nProt></protNFe></nfeProc>")
        .arg(key, document.series, document.number, document.issuedAt.toString(QStringLiteral("yyyy-MM-ddThh:mm:ss")),
             contingency ? QStringLiteral("9") : QStringLiteral("1"), document.environment,
             document.buyerDocument.toHtmlEscaped(), items.xml, money(document.total),
             paymentsXml(document.payments, QStringLiteral("pag"), QStringLiteral("detPag"), QStringLiteral("tPag"),
                         QStringLiteral("vPag")),
             protocol, totalSums(items, document.serviceCharge));
}

QString cfeXml(const QString &key, const QString &serial, const QString &number, const QDateTime &issuedAt,
               const QString &buyer, const DataPacket &items, const DataPacket &payments, double total,
               const QString &tax, double serviceCharge)
{
    const ItemsXml sums = itemsXml(items);
    // As in nfceXml, %11, the total sums, is the last argument. The tax text may use a decimal
    // comma, which is turned into a dot before parsing; text that does not parse gives 0.00.
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><CFe><infCFe Id=\"CFe%1\"><ide>"
                          "<nserieSAT>%2</nserieSAT><nCFe>%3</nCFe><dEmi>%4</dEmi><hEmi>%5</hEmi></ide>"
                          "<dest><CPF>%6</CPF></dest>%7<total>%11<vCFe>%8</vCFe><vCFeLei12741>%9</vCFeLei12741>"
                          "</total>%10</infCFe></CFe>")
        .arg(key, serial, number, issuedAt.toString(QStringLiteral("yyyyMMdd")), issuedAt.toString(QStringLiteral("hhmmss")),
             buyer.toHtmlEscaped(), sums.xml, money(total),
             money(QString(tax).replace(QLatin1Char(','), QLatin1Char('.')).toDouble()),
             paymentsXml(payments, QStringLiteral("pgto"), QStringLiteral("MP"), QStringLiteral("cMP"),
                         QStringLiteral("vMP")),
             totalSums(sums, serviceCharge));
}

namespace {

const QString authorisedSuffix = QStringLiteral("-nfce.xml");
// This name also ends with authorisedSuffix, so a search by the authorised suffix lists these
// files too; keptNfceKey tells them apart by their length.
const QString contingencySuffix = QStringLiteral("-contingencia-nfce.xml");

QString qrTextOf(const QString &key, const QString &environment)
{
    // Built only from the key and the environment, so keptContingencyNfce can rebuild the same
    // text long after issue.
    return QStringLiteral("https://nfce.simulada/qrcode?p=%1|2|%2|1|").arg(key, environment);
}

} // namespace

NfceResult authoriseNfce(const NfceDocument &document)
{
    NfceResult result;
    // A refusal returns only a message, with no key, no file and no ledger record. A timeout
    // issues in contingency: no protocol and no ledger record, but the XML is kept under the
    // contingency suffix.
    const Behaviour behaviour = behaviourOf(QStringLiteral("NFCE"));
    if (behaviour == Behaviour::Refuse) {
        result.message = QStringLiteral("Rejeição 999: NFC-e %1 recusada pela autoridade simulada (Dados/Autoridade.txt).")
                             .arg(document.number);
        HostLog::write(result.message);
        return result;
    }
    const QString key = nfceAccessKey(document.cdFilial, document.cdCaixa, document.sgEstado, document.issuedAt.date(),
                                      document.series, document.number);
    const bool contingency = behaviour == Behaviour::TimeOut;
    result.accessKey = key;
    result.qrText = qrTextOf(key, document.environment);
    // The protocol is "1" followed by the 14 key digits from position 25: the nine-digit number,
    // the fixed "1" and the first four digits of the code.
    result.protocol = contingency ? QString() : QStringLiteral("1%1").arg(key.mid(25, 14));
    const QString xml = nfceXml(document, key, result.protocol, contingency);
    const QString name = key + (contingency ? contingencySuffix : authorisedSuffix);
    // The authority records what it authorised before its answer leaves it; a document issued in
    // contingency never reached it, so it holds only what it authorised.
    if (!contingency
        && !DocumentLedger::issued({true, QStringLiteral("NFCE"), key, document.number, document.series, QString(),
                                    QStringLiteral("AUTORIZADA"), Clock::now()})) {
        // Cleared whole, so the caller sees neither a key nor a protocol for a document the ledger
        // does not hold.
        result = {};
        result.message = QStringLiteral("Rejeição 999: a autoridade simulada não registrou a NFC-e %1.").arg(document.number);
        HostLog::write(result.message);
        return result;
    }
    if (!keep(dayFolder(document.cdFilial, document.cdCaixa, document.issuedAt.date()), name, xml, &result.xmlFile)) {
        // An authorised document stands at the authority whatever became of the till's copy.
        HostLog::write(QStringLiteral("ERRO: o XML da NFC-e %1 não foi guardado").arg(document.number));
        // A contingency document reached no authority, so the till's XML is its only record, and
        // losing it fails the issue. An authorised one goes on with the failure only logged.
        if (contingency) {
            result = {};
            result.message = QStringLiteral("Não foi possível guardar o XML da NFC-e %1.").arg(document.number);
            return result;
        }
    }
    result.status = contingency ? NfceResult::Status::Contingency : NfceResult::Status::Authorised;
    result.message = contingency ? QStringLiteral("Autoridade sem resposta: NFC-e emitida em contingência.")
                                 : QStringLiteral("Autorizado o uso da NFC-e");
    DocumentLedger::holdBeforeTelling(QStringLiteral("NFCE"), QStringLiteral("NFC-e ") + document.number);
    HostLog::write(QStringLiteral("NFC-e %1: %2").arg(document.number, result.message));
    // Held after issue only for authorised documents, after the log line has been written.
    if (!contingency)
        DocumentLedger::holdAfterIssue(QStringLiteral("NFCE"), QStringLiteral("NFC-e ") + document.number);
    return result;
}

// Only the outermost instance creates the cache; nested instances share it and leave it in place.
// Instances must therefore end in reverse order of creation, with the outermost ending last, which
// frees the cache and clears the pointer.
HeldBranchCnpj::HeldBranchCnpj() : m_outermost(!heldCnpj())
{
    if (m_outermost)
        heldCnpj() = new QHash<QString, QString>;
}

HeldBranchCnpj::~HeldBranchCnpj()
{
    if (!m_outermost)
        return;
    delete heldCnpj();
    heldCnpj() = nullptr;
}

QString nfceAccessKey(const QString &cdFilial, const QString &cdCaixa, const QString &sgEstado, const QDate &day,
                      const QString &series, const QString &number)
{
    // The code is seeded from branch, desk and number, so a repeated call on the same day with the
    // same branch CNPJ gives the same key.
    return accessKey(sgEstado, day, branchCnpj(cdFilial), QStringLiteral("65"), series, number,
                     randomCode(cdFilial + cdCaixa + number));
}

namespace {

// The key of the till's XML of the NFC-e `number` of `series` named with `suffix` (authorised or
// issued in contingency), in any day folder of the desk; empty when none is kept.
QString keptNfceKey(const QString &cdFilial, const QString &cdCaixa, const QString &series, const QString &number,
                    const QString &suffix)
{
    // Normalised as accessKey does, so a number like "123" matches the key's "000000123".
    const QString wantedSeries = Consiste::Ajusta(digitsOnly(series).right(3), 3);
    const QString wantedNumber = Consiste::Ajusta(digitsOnly(number).right(9), 9);
    const QDir root(SitePaths::resolve(QStringLiteral("Dados\\XML_NFCe_Sat")));
    const QString desk = cdFilial + QLatin1Char('-') + cdCaixa + QStringLiteral("-*");
    // Every day folder of the desk is searched, and the first matching file in directory listing
    // order wins.
    for (const QString &day : root.entryList({desk}, QDir::Dirs | QDir::NoDotAndDotDot)) {
        for (const QString &name : QDir(root.filePath(day)).entryList({QLatin1Char('*') + suffix}, QDir::Files)) {
            const QString key = name.left(44);
            // The name must be exactly the 44-digit key plus the suffix; this rejects contingency
            // files found under the authorised suffix and any other names.
            if (name.size() == 44 + suffix.size() && digitsOnly(key) == key && key.mid(22, 3) == wantedSeries
                && key.mid(25, 9) == wantedNumber)
                return key;
        }
    }
    return {};
}

} // namespace

DocumentLedger::Document authorisedNfce(const QString &cdFilial, const QString &cdCaixa, const QString &key,
                                        const QString &number, const QString &series)
{
    // The ledger answers first. The till's kept XML is consulted only when the ledger does not
    // know the document.
    const DocumentLedger::Document held = DocumentLedger::findNfce(key, number, series);
    if (held.found)
        return held;
    // A document issued in contingency is no proof of an authorisation.
    const QString kept = keptNfceKey(cdFilial, cdCaixa, series, number, authorisedSuffix);
    // With a key given, a kept file for the same series and number but a different key does not
    // count, and the ledger's not-found answer is returned.
    if (kept.isEmpty() || (!key.isEmpty() && kept != key))
        return held;
    HostLog::write(QStringLiteral("NFC-e %1: a autoridade não a encontrou, mas o caixa guarda o XML autorizado").arg(number));
    // Found from the file alone, so the record has no issue time.
    return {true, QStringLiteral("NFCE"), kept, number, series, QString(), QStringLiteral("AUTORIZADA"), QDateTime()};
}

ContingencyNfce keptContingencyNfce(const QString &cdFilial, const QString &cdCaixa, const QString &number,
                                    const QString &series, const QString &environment)
{
    const QString key = keptNfceKey(cdFilial, cdCaixa, series, number, contingencySuffix);
    // A default ContingencyNfce, which carries no key, when no contingency file is kept.
    return key.isEmpty() ? ContingencyNfce{} : ContingencyNfce{key, qrTextOf(key, environment)};
}

TextAnswer getNumeroSerieNFCe(const NfceSeriesRequest &)
{
    const QString series = setting(QStringLiteral("SERIE"));
    // The request is not read: the SERIE setting, or "1" when it is absent or empty.
    return {true, series.isEmpty() ? QStringLiteral("1") : series, {}};
}

TextAnswer getDataEmissNFCe()
{
    // The clock's local time with a fixed "-03:00" offset appended, whatever zone the clock is in.
    return {true, Clock::now().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss")) + QStringLiteral("-03:00"), {}};
}

namespace {

struct StoredSale
{
    // found false with an empty failure means the sale does not exist; a non-empty failure means a
    // read failed.
    bool found = false;
    QString failure;
    double total = 0;
    double serviceCharge = 0;
    QString buyer;
    QString sgEstado;
    DataPacket items;
    DataPacket payments; // IDTIPORECE, VRMOVIVEND, VRTROCO
};

StoredSale storedSale(const QString &cdFilial, const QString &cdCaixa, const QString &key)
{
    StoredSale sale;
    const Qub_movrela::Params params{{QStringLiteral("P_CDFILIAL"), cdFilial},
                                     {QStringLiteral("P_CDCAIXA"), cdCaixa},
                                     {QStringLiteral("P_NRSEQVENDA"), key}};
    // The sale's header on each of its lines: one read for both.
    const HostDatabase::Rows lines = HostDatabase::query(
        QStringLiteral("hostSatVenda"),
        QStringLiteral("SELECT V.VRTOTVENDA, V.NRINSCRCONS, V.SGESTADO, V.VRTXSERVICO, I.NRSEQUITVEND, I.CDPRODUTO, "
                       "I.NMPRODUTO, I.QTPRODCOMVEN, I.VRPRECCOMVEN, I.VRUNITVENDCL, I.VRDESCCOMVEN, I.VRACRCOMVEN, "
                       "I.VRRATDESCVEN FROM VENDA V LEFT JOIN ITEMVENDA I ON I.CDFILIAL = V.CDFILIAL "
                       "AND I.CDCAIXA = V.CDCAIXA AND I.NRSEQVENDA = V.NRSEQVENDA WHERE V.CDFILIAL = :P_CDFILIAL "
                       "AND V.CDCAIXA = :P_CDCAIXA AND V.NRSEQVENDA = :P_NRSEQVENDA ORDER BY I.NRSEQUITVEND"),
        params);
    // A movement that does not carry its receipt kind takes the kind of its payment type.
    const HostDatabase::Rows payments = HostDatabase::query(
        QStringLiteral("hostSatPagamentos"),
        QStringLiteral("SELECT M.IDTIPORECE, T.IDTIPORECE, M.VRMOVIVEND, M.VRTROCO FROM MOVCAIXA M "
                       "LEFT JOIN TIPORECE T ON T.CDTIPORECE = M.CDTIPORECE WHERE M.CDFILIAL = :P_CDFILIAL "
                       "AND M.CDCAIXA = :P_CDCAIXA AND M.NRSEQVENDA = :P_NRSEQVENDA "
                       "ORDER BY LENGTH(M.NRSEQUMOVI), M.NRSEQUMOVI"),
        params);
    // Either read failing abandons the sale with that read's error; the item read is checked
    // first.
    for (const HostDatabase::Rows *rows : {&lines, &payments}) {
        if (!rows->ok()) {
            sale.failure = rows->error;
            return sale;
        }
    }
    // No header row at all means no such sale, and found stays false.
    if (lines.rows.isEmpty())
        return sale;
    const QList<QVariant> &head = lines.rows.first();
    sale.found = true;
    sale.total = head.value(0).toDouble();
    sale.buyer = head.value(1).toString();
    sale.sgEstado = head.value(2).toString();
    sale.serviceCharge = head.value(3).toDouble();
    // Order must match the item columns of the SELECT after NRSEQUITVEND, at indexes 5 to 12. The
    // first two are read as text and the rest as numbers.
    const char *const columns[] = {"CDPRODUTO", "NMPRODUTO", "QTPRODCOMVEN", "VRPRECCOMVEN", "VRUNITVENDCL",
                                   "VRDESCCOMVEN", "VRACRCOMVEN", SaleValue::ShareColumn};
    for (const char *name : columns)
        sale.items.fields.append({QString::fromLatin1(name)});
    // The item's columns follow the header's four and its line number.
    constexpr int first = 5;
    for (const QList<QVariant> &row : lines.rows) {
        // Index 4 is NRSEQUITVEND. The LEFT JOIN returns one row with null item columns for a sale
        // without lines, and that row adds no item.
        if (row.value(first - 1).isNull())
            continue; // a sale without lines
        QList<Variant> values{row.value(first).toString(), row.value(first + 1).toString()};
        for (int column = 2; column < int(std::size(columns)); ++column)
            values.append(row.value(first + column).toDouble());
        sale.items.rows.append(values);
    }
    // The two IDTIPORECE columns of the payment query have the same name, so they are read by
    // position: the movement's own kind first, then its payment type's kind.
    sale.payments.fields = {{QStringLiteral("IDTIPORECE")}, {QStringLiteral("VRMOVIVEND"), FieldType::Double},
                            {QStringLiteral("VRTROCO"), FieldType::Double}};
    for (const QList<QVariant> &row : payments.rows) {
        const QString own = row.value(0).toString().trimmed();
        sale.payments.rows.append({own.isEmpty() ? row.value(1).toString().trimmed() : own, row.value(2).toDouble(),
                                   row.value(3).toDouble()});
    }
    return sale;
}

SatAnswer satFailure(const QString &code, const QString &message)
{
    SatAnswer answer;
    // The code goes in EEEEE and the message goes in both ERRO and mensagem. A timeout passes an
    // empty code.
    answer.answer.setValue(QStringLiteral("EEEEE"), code);
    answer.answer.setValue(QStringLiteral("ERRO"), message);
    answer.answer.setValue(QStringLiteral("mensagem"), message);
    HostLog::write(QStringLiteral("SAT: ") + message);
    return answer;
}

} // namespace

namespace {

// One CF-e of a stored sale, as the SAT device issues it.
SatAnswer emitCfe(const SatTransmitRequest &request)
{
    // Held at the request, before the control file is read and before any refusal.
    DocumentLedger::holdAtRequest(QStringLiteral("SAT"), QStringLiteral("do CF-e da venda ") + request.savedSaleKey);
    const Behaviour behaviour = behaviourOf(QStringLiteral("SAT"));
    if (behaviour == Behaviour::TimeOut)
        return satFailure(QString(), QStringLiteral("Tempo esgotado na comunicação com o SAT."));
    if (behaviour == Behaviour::Refuse)
        return satFailure(QStringLiteral("06010"), QStringLiteral("Rejeição: CF-e recusado pelo SAT simulado (Dados/Autoridade.txt)."));
    const StoredSale sale = storedSale(request.cdFilial, request.cdCaixa, request.savedSaleKey);
    if (!sale.found)
        return satFailure(QStringLiteral("06098"), sale.failure.isEmpty()
                              ? QStringLiteral("Venda %1 não encontrada para o CF-e.").arg(request.savedSaleKey)
                              : sale.failure);
    const Qub_proximocodigo::NextNumber number =
        Qub_proximocodigo::TdtmQubProxCodigo().draw(QStringLiteral("SATCFE") + satSerial);
    if (!number.ok())
        return satFailure(QStringLiteral("06098"), number.error());
    // Kept to six digits: a drawn 1234567 becomes "234567".
    const QString cfe = Consiste::Ajusta(QString::number(number.value() % 1000000), 6);
    const QDateTime now = Clock::now();
    const QString key = cfeAccessKey(sale.sgEstado, now.date(), branchCnpj(request.cdFilial), satSerial, cfe,
                                     randomCode(request.savedSaleKey + cfe));
    const QString xml = cfeXml(key, satSerial, cfe, now, sale.buyer, sale.items, sale.payments, sale.total, request.tax0,
                               sale.serviceCharge);
    // The SAT keeps each CF-e whole, before its ledger line says it was issued: asked for a
    // session later, it gives back the document (satCopyOf).
    QString kept;
    // The SAT's own copy must be written before the ledger records the issue, so that every
    // recorded CF-e can be given back by satCopyOf.
    if (!keep(SitePaths::resolve(QString::fromLatin1(SatCopies)), QStringLiteral("CFe%1.xml").arg(key), xml, &kept))
        return satFailure(QStringLiteral("06098"), QStringLiteral("O SAT simulado não guardou o CF-e %1.").arg(cfe));
    // The SAT records what it issued before its answer leaves it.
    if (!DocumentLedger::issued({true, QStringLiteral("CFE"), key, cfe, satSerial,
                                 DocumentLedger::satSession(request.cdFilial, request.cdCaixa, request.savedSaleKey),
                                 QStringLiteral("EMITIDO"), now}))
        return satFailure(QStringLiteral("06098"), QStringLiteral("O SAT simulado não registrou o CF-e %1.").arg(cfe));
    // stRecebAux2, when set, names the till's folder for the XML; otherwise the desk's day folder
    // is used.
    const QString folder = request.stRecebAux2.isEmpty() ? dayFolder(request.cdFilial, request.cdCaixa, now.date())
                                                         : request.stRecebAux2;
    QString path;
    // The CF-e stands in the SAT whatever became of the till's copy; the answer carries it whole.
    if (!keep(folder, QStringLiteral("CFe%1.xml").arg(key), xml, &path))
        HostLog::write(QStringLiteral("ERRO: o XML do CF-e %1 não foi guardado").arg(cfe));
    SatAnswer answer;
    answer.accepted = true;
    NameValueList &list = answer.answer;
    list.setValue(QStringLiteral("EEEEE"), QStringLiteral("06000"));
    list.setValue(QStringLiteral("mensagem"), QStringLiteral("Emitido com sucesso + conteúdo notas."));
    list.setValue(QStringLiteral("chaveConsulta"), QStringLiteral("CFe") + key);
    list.setValue(QStringLiteral("timeStamp"), now.toString(QStringLiteral("yyyyMMddhhmmss")));
    list.setValue(QStringLiteral("valorTotalCFe"), money(sale.total));
    list.setValue(QStringLiteral("CPFCNPJValue"), sale.buyer);
    // A SHA-256 digest of the full XML, in base64, computed before any elements are removed for
    // the answer.
    list.setValue(QStringLiteral("assinaturaQRCODE"),
                  QString::fromLatin1(QCryptographicHash::hash(xml.toUtf8(), QCryptographicHash::Sha256).toBase64()));
    // "SAT_RETORNO=SEM_NUMERO": the answer's document lacks the CF-e number and the serial, as a
    // SAT whose answer the till cannot read; the CF-e is issued and kept whole all the same.
    QString answered = xml;
    if (setting(QStringLiteral("SAT_RETORNO")).compare(QLatin1String("SEM_NUMERO"), Qt::CaseInsensitive) == 0) {
        // Only the answered text loses these elements; the SAT's and the till's copies keep them.
        answered.remove(QRegularExpression(QStringLiteral("<nserieSAT>[^<]*</nserieSAT>|<nCFe>[^<]*</nCFe>")));
        HostLog::write(QStringLiteral("SAT: CF-e %1 respondido sem o número e a série no documento").arg(cfe));
    }
    list.setValue(QStringLiteral("arqxmlnfce"), answered);
    // The same answered text again, as UTF-8 in base64.
    list.setValue(QStringLiteral("arquivoCFeBase64"), QString::fromLatin1(answered.toUtf8().toBase64()));
    DocumentLedger::holdBeforeTelling(QStringLiteral("SAT"), QStringLiteral("CF-e ") + cfe);
    HostLog::write(QStringLiteral("SAT: CF-e %1 da venda %2 emitido").arg(cfe, request.savedSaleKey));
    DocumentLedger::holdAfterIssue(QStringLiteral("SAT"), QStringLiteral("CF-e ") + cfe);
    return answer;
}

} // namespace

SatAnswer SATOnline(const SatTransmitRequest &request)
{
    return emitCfe(request);
}

QString satCopyOf(const QString &key)
{
    // An empty string when no copy is kept or the file cannot be opened.
    QFile copy(QDir(SitePaths::resolve(QString::fromLatin1(SatCopies))).filePath(QStringLiteral("CFe%1.xml").arg(key)));
    return copy.open(QIODevice::ReadOnly) ? QString::fromUtf8(copy.readAll()) : QString();
}

bool keepCfeInFolder(const QString &folder, const QString &key)
{
    const QString name = QStringLiteral("CFe%1.xml").arg(key);
    // A copy already in the folder counts as kept and is not checked against the SAT's copy.
    if (QFile::exists(QDir(folder).filePath(name)))
        return true;
    const QString xml = satCopyOf(key);
    QString path;
    // False when the SAT holds no copy or the folder cannot be written.
    return !xml.isEmpty() && keep(folder, name, xml, &path);
}

// The sale's data for the SAT, as the QR-code sale hands it to EmitirVenda: the till's branch,
// desk and sale number travel in the document, so the device knows which sale it signs.
TextAnswer GeraArqXmlSat(const SatXmlRequest &request)
{
    TextAnswer answer;
    // Only VENDA is answered; any other operation fails with its name in the message.
    if (request.operation != QLatin1String("VENDA")) {
        answer.failure = QStringLiteral("GeraArqXmlSat: operação %1 não simulada.").arg(request.operation);
        return answer;
    }
    const HostDatabase::Rows head = HostDatabase::query(
        QStringLiteral("hostSatVendaXml"),
        QStringLiteral("SELECT CDFILIAL, CDCAIXA FROM VENDA WHERE NRSEQVENDA = :P_NRSEQVENDA ORDER BY DTVENDA DESC"),
        Qub_movrela::Params{{QStringLiteral("P_NRSEQVENDA"), request.saleNumber}});
    // When the number exists under several branches or desks, the newest sale by DTVENDA is taken.
    if (!head.ok() || head.rows.isEmpty()) {
        answer.failure = head.ok() ? QStringLiteral("Venda %1 não encontrada para o XML do CF-e.").arg(request.saleNumber)
                                   : head.error;
        return answer;
    }
    const QString cdFilial = head.rows.first().value(0).toString();
    const QString cdCaixa = head.rows.first().value(1).toString();
    answer.ok = true;
    answer.text = QStringLiteral("<CFe><infCFe versaoDadosEnt=\"0.08\"><ide><CDFILIAL>%1</CDFILIAL>"
                                 "<numeroCaixa>%2</numeroCaixa><NRSEQVENDA>%3</NRSEQVENDA></ide></infCFe></CFe>")
                      .arg(cdFilial.toHtmlEscaped(), cdCaixa.toHtmlEscaped(), request.saleNumber.toHtmlEscaped());
    return answer;
}

SatAnswer EmitirVenda(const SatEmitRequest &request)
{
    QXmlStreamReader xml(request.xml);
    SatTransmitRequest sale;
    sale.stRecebAux2 = request.stRecebAux2;
    sale.cdAtivacaoSat = request.cdAtivacaoSat;
    // Any element with these names, at any depth, is read, and a later one overwrites an earlier
    // one.
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        const QString name = xml.name().toString();
        if (name == QLatin1String("CDFILIAL"))
            sale.cdFilial = xml.readElementText();
        else if (name == QLatin1String("numeroCaixa"))
            sale.cdCaixa = xml.readElementText();
        else if (name == QLatin1String("NRSEQVENDA"))
            sale.savedSaleKey = xml.readElementText();
    }
    // Missing any of the three fails before emitCfe, so no ledger hold is made for the request.
    if (sale.cdFilial.isEmpty() || sale.cdCaixa.isEmpty() || sale.savedSaleKey.isEmpty())
        return satFailure(QStringLiteral("06098"), QStringLiteral("XML de venda do CF-e inválido."));
    return emitCfe(sale);
}

Variant AtualizaVendaSat(const SatUpdateRequest &request)
{
    QString key = request.answer.value(QStringLiteral("chaveConsulta"));
    // Strips the "CFe" prefix that emitCfe puts on chaveConsulta, leaving the bare 44-digit key
    // for NRACESSONFCE.
    if (key.startsWith(QLatin1String("CFe")))
        key = key.mid(3);
    Qub_movrela::QueryRows rows;
    // Executed on the session directly, not through HostDatabase::query, because the number of
    // rows affected is needed.
    Qub_movrela::DbConnection &db = HostDatabase::session();
    const bool ok = db.execute(
        QStringLiteral("hostAtualizaVendaSat"),
        QStringLiteral("UPDATE VENDA SET NRNOTAFISCALCE = :P_NRCFE, NRACESSONFCE = :P_CHAVE, IDTPEMISVEND = 'S', "
                       "IDSTATUSNFCE = 'A', DSQRCODEVENDA = :P_QRCODE WHERE CDFILIAL = :P_CDFILIAL AND CDCAIXA = :P_CDCAIXA "
                       "AND NRSEQVENDA = :P_NRSEQVENDA"),
        {{QStringLiteral("P_NRCFE"), request.cfeNumber},
         {QStringLiteral("P_CHAVE"), key},
         {QStringLiteral("P_QRCODE"), request.qrCodeText},
         {QStringLiteral("P_CDFILIAL"), request.cdFilial},
         {QStringLiteral("P_CDCAIXA"), request.cdCaixa},
         {QStringLiteral("P_NRSEQVENDA"), request.savedSaleKey}},
        &rows);
    if (!ok)
        return Variant::failure(Qub_movrela::ADOExceptionMessage(db.lastError(), db, QString()));
    // An update that matches no sale fails rather than reporting success.
    if (rows.rowsAffected == 0)
        return Variant::failure(QStringLiteral("Venda %1 não encontrada para gravar o CF-e.").arg(request.savedSaleKey));
    return QStringLiteral("OK");
}

} // namespace Authorities
