// The QR-code sale text: the scanner's compact form expanded by a tokeniser, and the expanded
// form read field by field in its fixed order.
#include "qrcodepayload_p.h"

#include <server/schema.h>

#include <QHash>
#include <QLocale>

namespace QrCodePayload {

namespace {

// Short keys of the scanner and the keys they stand for. Keys the scanner writes in full
// (TXPRODCOMVEN, CDOCORR, CDGRPOCOR) and full keys map to themselves by not being here.
const QHash<QString, QString> &shortKeys()
{
    // Built once on the first call and shared by every later call; expand looks keys up only at a
    // field start and falls back to the key itself, so "FILIAL" and "CDOCORR" pass through
    // unchanged.
    static const QHash<QString, QString> keys{
        {QStringLiteral("FIL"), QStringLiteral("FILIAL")},
        {QStringLiteral("NVR"), QStringLiteral("NRVENDAREST")},
        {QStringLiteral("NCD"), QStringLiteral("NRCOMANDA")},
        {QStringLiteral("CLIE"), QStringLiteral("CDCLIENTE")},
        {QStringLiteral("CONS"), QStringLiteral("CDCONSUMIDOR")},
        {QStringLiteral("NSU"), QStringLiteral("CDNSUHOSTTEF")},
        {QStringLiteral("PRODS"), QStringLiteral("PRODUCTSDETAILS")},
        {QStringLiteral("CDP"), QStringLiteral("CDPRODUTO")},
        {QStringLiteral("QT"), QStringLiteral("QTPRODCOMVEN")},
        {QStringLiteral("VR"), QStringLiteral("VRPRECITEM")},
        {QStringLiteral("IMPPROD"), QStringLiteral("IDIMPPRODUTO")},
        {QStringLiteral("OBS"), QStringLiteral("OBSERVACOES")},
        {QStringLiteral("PROMO"), QStringLiteral("PROMOPRODS")},
        {QStringLiteral("REC"), QStringLiteral("RECEBIMENTOS")},
        {QStringLiteral("CDTREC"), QStringLiteral("CDTIPORECE")},
        {QStringLiteral("IDTREC"), QStringLiteral("IDTIPORECE")},
        {QStringLiteral("VRT"), QStringLiteral("VRPRECITEMT")},
    };
    return keys;
}

// Noise dropped, substitutes replaced, ASCII letters upper-cased (values too: "nul" is "NUL").
QString normalised(const QString &scanned)
{
    QString text;
    text.reserve(scanned.size());
    for (const QChar c : scanned) {
        switch (c.unicode()) {
        // Angle brackets and asterisks are dropped wherever they stand, inside values as well as
        // between fields.
        case '<': case '>': case '*': continue;
        // "FIL$10" becomes "FIL=10", which expand then reads as a key and its value.
        case '$': text += QLatin1Char('='); break;
        case '(': text += QLatin1Char('['); break;
        case ')': text += QLatin1Char(']'); break;
        default:
            // Only a to z move by 32 to A to Z; accented letters such as "ç" keep their case.
            text += (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ? QChar(c.unicode() - 32) : c;
        }
    }
    return text;
}

// These three characters end a value in expand, and Reader::field takes its enders from the same
// set.
bool isSeparator(QChar c)
{
    return c == QLatin1Char(',') || c == QLatin1Char('[') || c == QLatin1Char(']');
}

// Reads the expanded text from the front; the first failure is kept and every later step fails.
class Reader
{
public:
    explicit Reader(const QString &text) : m_text(text) {}

    bool ok() const { return m_error.isEmpty(); }
    const QString &error() const { return m_error; }
    // Always false after a failure, so the at() tests in the reading loops stop matching once an
    // error is kept.
    bool at(QLatin1StringView text) const { return ok() && QStringView(m_text).mid(m_pos).startsWith(text); }
    bool atEnd() const { return m_pos >= m_text.size(); }
    QString rest() const { return m_text.mid(m_pos); }

    // "KEY=" at the front, then the value up to (not taking) the first of `enders`.
    QString field(QLatin1StringView key, QLatin1StringView enders = QLatin1StringView(","))
    {
        if (!ok())
            return {};
        // The key must be followed directly by '=', so "FILIALX=1" fails the FILIAL check and is
        // not read as a prefix match.
        if (!at(key) || m_text.mid(m_pos + key.size(), 1) != QLatin1String("=")) {
            fail(QStringLiteral("campo %1 ausente ou fora de ordem").arg(key));
            return {};
        }
        const int start = m_pos + int(key.size()) + 1;
        int end = start;
        while (end < m_text.size() && !enders.contains(m_text.at(end)))
            ++end;
        // A value with no ender before the end of the text fails, so the last value, VRPRECITEMT,
        // must be closed by ']'.
        if (end >= m_text.size()) {
            fail(QStringLiteral("campo %1 sem fim").arg(key));
            return {};
        }
        // The position stops on the ender and leaves it to take(): for "FILIAL=10,NRVENDAREST=5"
        // the value is "10" and the position is 9, on the comma.
        m_pos = end;
        return m_text.mid(start, end - start);
    }
    void take(QLatin1StringView text, const QString &what)
    {
        if (!ok())
            return;
        if (!at(text)) {
            fail(what);
            return;
        }
        m_pos += int(text.size());
    }
    double decimal(const QString &value, const QString &what, bool emptyIsZero = false)
    {
        double number = 0;
        // An empty value is read as 0 only where the caller allows it; otherwise readDecimal
        // rejects it.
        if (!ok() || (emptyIsZero && value.isEmpty()))
            return 0;
        if (!readDecimal(value, number))
            fail(QStringLiteral("%1 não é um número: \"%2\"").arg(what, value));
        return number;
    }
    void fail(const QString &error)
    {
        // Only the first message is kept. An empty message leaves ok() true, so a take() with no
        // text reports nothing: the position stays put and the next field's key check fails
        // instead.
        if (m_error.isEmpty())
            m_error = error;
    }

private:
    QString m_text;
    int m_pos = 0;
    QString m_error;
};

void readHeader(Reader &r, Sale &sale)
{
    const QLatin1StringView comma(",");
    // The header fields must come in this exact order, each followed by a comma. A swapped or
    // missing field stops the read at that key.
    sale.branch = r.field(QLatin1StringView("FILIAL"));
    r.take(comma, QStringLiteral("FILIAL sem vírgula"));
    sale.saleNumber = r.field(QLatin1StringView("NRVENDAREST"));
    r.take(comma, QStringLiteral("NRVENDAREST sem vírgula"));
    sale.tab = r.field(QLatin1StringView("NRCOMANDA"));
    r.take(comma, QStringLiteral("NRCOMANDA sem vírgula"));
    sale.client = r.field(QLatin1StringView("CDCLIENTE"));
    r.take(comma, QStringLiteral("CDCLIENTE sem vírgula"));
    sale.consumer = r.field(QLatin1StringView("CDCONSUMIDOR"));
    r.take(comma, QStringLiteral("CDCONSUMIDOR sem vírgula"));
    sale.nsu = r.field(QLatin1StringView("CDNSUHOSTTEF"));
    r.take(comma, QStringLiteral("CDNSUHOSTTEF sem vírgula"));
    // The sale is stored under these: a value longer than its column names no sale the till can
    // keep, and cut it would name another one.
    const struct
    {
        const char *field;
        const char *table;
        const char *column;
        const QString &value;
    } stored[] = {{"NRVENDAREST", "VENDA", "NRVENDAREST", sale.saleNumber},
                  {"NRCOMANDA", "VENDA", "NRCOMANDAVND", sale.tab},
                  {"CDCLIENTE", "VENDA", "CDCLIENTE", sale.client},
                  {"CDCONSUMIDOR", "VENDA", "CDCONSUMIDOR", sale.consumer},
                  {"CDNSUHOSTTEF", "MOVCAIXA", "CDNSUHOSTTEF", sale.nsu}};
    for (const auto &one : stored) {
        const int width = Schema::width(QString::fromLatin1(one.table), QString::fromLatin1(one.column));
        // A width of zero or less skips the check. Only the first overlong field is reported,
        // because the check runs only while the reader is still ok.
        if (r.ok() && width > 0 && one.value.size() > width)
            r.fail(QStringLiteral("campo %1 com mais de %2 caracteres").arg(QString::fromLatin1(one.field)).arg(width));
    }
}

// The observation pairs are read past: the till does not use them.
void skipObservations(Reader &r)
{
    // Accepts "OBSERVACOES=[]," or pairs such as
    // "OBSERVACOES=[CDOCORR=1,CDGRPOCOR=2,CDOCORR=3,CDGRPOCOR=4],".
    r.take(QLatin1StringView("OBSERVACOES=["), QStringLiteral("campo OBSERVACOES ausente ou fora de ordem"));
    if (r.at(QLatin1StringView("]"))) {
        r.take(QLatin1StringView("]"), QString());
    } else {
        while (r.ok()) {
            r.field(QLatin1StringView("CDOCORR"));
            r.take(QLatin1StringView(","), QStringLiteral("observação incompleta"));
            // The second value of a pair may be the last one in the list, so ']' also ends it.
            r.field(QLatin1StringView("CDGRPOCOR"), QLatin1StringView(",]"));
            if (r.at(QLatin1StringView("]"))) {
                r.take(QLatin1StringView("]"), QString());
                break;
            }
            r.take(QLatin1StringView(","), QStringLiteral("observação incompleta"));
        }
    }
    r.take(QLatin1StringView(","), QStringLiteral("OBSERVACOES sem vírgula"));
}

Product readProduct(Reader &r)
{
    const QLatin1StringView comma(",");
    Product product;
    product.code = r.field(QLatin1StringView("CDPRODUTO"));
    r.take(comma, QString());
    // The check runs after the comma is taken, so a missing comma is reported before an empty
    // code.
    if (r.ok() && product.code.isEmpty())
        r.fail(QStringLiteral("produto sem código"));
    // readDecimal rejects signs, so "-2" fails as not a number. "0.000" parses to 0 and is refused
    // below.
    product.quantity = r.decimal(r.field(QLatin1StringView("QTPRODCOMVEN")), QStringLiteral("quantidade"));
    r.take(comma, QString());
    if (r.ok() && product.quantity <= 0)
        r.fail(QStringLiteral("quantidade zero do produto %1").arg(product.code));
    product.price = r.decimal(r.field(QLatin1StringView("VRPRECITEM")), QStringLiteral("preço"));
    r.take(comma, QString());
    if (r.ok() && product.price <= 0)
        r.fail(QStringLiteral("preço zero do produto %1").arg(product.code));
    product.printFlag = r.field(QLatin1StringView("IDIMPPRODUTO"));
    r.take(comma, QString());
    // An empty surcharge is read as 0, but a non-numeric one fails.
    product.surcharge = r.decimal(r.field(QLatin1StringView("TXPRODCOMVEN")), QStringLiteral("acréscimo"), true);
    r.take(comma, QString());
    skipObservations(r);
    r.take(QLatin1StringView("PROMOPRODS=["), QStringLiteral("campo PROMOPRODS ausente ou fora de ordem"));
    // A promotion list with products cannot be told apart from the sale's own records.
    r.take(QLatin1StringView("]"), QStringLiteral("promoções com conteúdo não são aceitas"));
    return product;
}

void readProducts(Reader &r, Sale &sale)
{
    r.take(QLatin1StringView("PRODUCTSDETAILS=["), QStringLiteral("campo PRODUCTSDETAILS ausente ou fora de ordem"));
    // At least one product is always read, so "PRODUCTSDETAILS=[]" fails on the missing CDPRODUTO
    // key.
    while (r.ok()) {
        sale.products.append(readProduct(r));
        if (r.at(QLatin1StringView("]")))
            break;
        r.take(QLatin1StringView(","), QStringLiteral("produto sem fim"));
    }
    // This takes the list's closing bracket together with the comma that must come before
    // RECEBIMENTOS.
    r.take(QLatin1StringView("],"), QStringLiteral("lista de produtos sem fim"));
}

void readPayment(Reader &r, Sale &sale)
{
    Payment &payment = sale.payment;
    r.take(QLatin1StringView("RECEBIMENTOS=["), QStringLiteral("campo RECEBIMENTOS ausente ou fora de ordem"));
    payment.type = r.field(QLatin1StringView("CDTIPORECE"));
    r.take(QLatin1StringView(","), QString());
    payment.kind = r.field(QLatin1StringView("IDTIPORECE"));
    r.take(QLatin1StringView(","), QString());
    const QString value = r.field(QLatin1StringView("VRPRECITEMT"), QLatin1StringView(",]"));
    // A second payment shows up either as a comma after the value or as another CDTIPORECE
    // anywhere later in the text.
    if (r.at(QLatin1StringView(",")) || r.rest().contains(QLatin1String("CDTIPORECE"))) {
        r.fail(QStringLiteral("mais de um recebimento"));
        return;
    }
    payment.value = r.decimal(value, QStringLiteral("valor pago"));
    // The type must be exactly 3 characters and the kind exactly 1; for example, "CAR" and "C"
    // pass, and "CA" does not.
    if (r.ok() && payment.type.size() != 3)
        r.fail(QStringLiteral("tipo de recebimento \"%1\" inválido").arg(payment.type));
    if (r.ok() && payment.kind.size() != 1)
        r.fail(QStringLiteral("forma de recebimento \"%1\" inválida").arg(payment.kind));
    // Only closing brackets may follow.
    const QString rest = r.rest();
    // The rest must be made only of ']' characters. For example, "]]" (the payment list and the
    // whole text closing) passes, and "],X" fails.
    if (r.ok() && rest.count(QLatin1Char(']')) != rest.size())
        r.fail(QStringLiteral("texto após o recebimento"));
}

} // namespace

// A field starts at the beginning of the text and after '[' or ','. For example, "fil$10,nvr$5"
// becomes "FILIAL=10,NRVENDAREST=5".
QString expand(const QString &scanned)
{
    const QString text = normalised(scanned);
    QString out;
    out.reserve(text.size() * 2);
    bool fieldStart = true;
    int i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (isSeparator(c)) {
            out += c;
            // After ']' no key is looked for until the next ',' or '['. This lets "],REC=[" expand
            // REC.
            fieldStart = c != QLatin1Char(']');
            ++i;
            continue;
        }
        if (fieldStart) {
            int eq = i;
            while (eq < text.size() && text.at(eq) != QLatin1Char('=') && !isSeparator(text.at(eq)))
                ++eq;
            // Text with no '=' before the next separator is copied as it is. An '=' inside a value
            // is copied too, because fieldStart is already false by then.
            if (eq < text.size() && text.at(eq) == QLatin1Char('=')) {
                const QString key = text.mid(i, eq - i);
                out += shortKeys().value(key, key) + QLatin1Char('=');
                i = eq + 1;
                fieldStart = false;
                continue;
            }
        }
        out += c;
        fieldStart = false;
        ++i;
    }
    return out;
}

bool readDecimal(const QString &text, double &value)
{
    // Values longer than 20 characters are refused before parsing.
    if (text.isEmpty() || text.size() > 20)
        return false;
    int dot = -1;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // One point is allowed, but not in the first or last place, so ".5" and "5." fail. A
        // second point falls through to the digit test and fails, as do "-" and ",".
        if (c == QLatin1Char('.') && dot < 0 && i > 0 && i + 1 < text.size())
            dot = i;
        else if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    // Digits and at most one inner point: the C locale reads it exactly as written.
    bool ok = false;
    value = QLocale::c().toDouble(text, &ok);
    return ok;
}

bool read(const QString &expanded, Sale &sale, QString &error)
{
    // The sale is reset first. On a failure it may still hold the fields and products read before
    // the error. The error text is empty when the method returns true.
    sale = Sale{};
    Reader r(expanded);
    readHeader(r, sale);
    // Each step still runs after a failure but does nothing, because every Reader call checks ok()
    // first.
    readProducts(r, sale);
    readPayment(r, sale);
    error = r.error();
    return r.ok();
}

} // namespace QrCodePayload
