// The papers the customer takes home besides the fiscal document: the sale receipt of the
// NFC-e, SAT and non-fiscal desks and the consumer's vouchers of a badge sale, read as printed.
#include "books_p.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <optional>

namespace Books::detail {

namespace {

const QStringList ReceiptTitles{QStringLiteral("CUPOM NÃO FISCAL"), QStringLiteral("DANFE NFC-e"),
                                QStringLiteral("EXTRATO CF-e SAT")};
const QString CreditVoucherTitle = QStringLiteral("COMPROVANTE DE VENDA CRÉDITO PESSOAL");
const QString DebitVoucherTitle = QStringLiteral("COMPROVANTE DE VENDA DÉBITO CONSUMIDOR");

bool isRule(const QString &line, QChar c)
{
    return line.size() >= 20 && line.count(c) == line.size();
}

bool startsWith(const QString &line, const char *text)
{
    return line.startsWith(QString::fromUtf8(text), Qt::CaseInsensitive);
}

// The sale's own charge, printed between the items and the total: an addition on the subtotal
// or the service charge by its name.
bool isSaleCharge(const QString &line)
{
    return startsWith(line, "acréscimo") || startsWith(line, "taxa de serviço") || startsWith(line, "serviço");
}

// An amount printed as currency, maybe owed ("-R$ 18,11").
double signedAmount(const QString &line)
{
    const double value = lastAmount(line);
    return line.section(QStringLiteral("R$"), 0, 0).trimmed().endsWith(QLatin1Char('-')) ? -value : value;
}

// A sale receipt, from the line after its title to the rule that closes it.
class ReceiptReader
{
public:
    ReceiptReader(const QString &title, const QString &file)
        : m_file(file)
    {
        m_receipt.kind = QStringLiteral("recibo");
        m_receipt.closed = true;
        static const QRegularExpression numbered(QStringLiteral("^(.*?) No (\\d+)$"));
        const QRegularExpressionMatch match = numbered.match(title);
        m_title = match.hasMatch() ? match.captured(1) : title;
        if (match.hasMatch())
            m_receipt.number = number(match.captured(2));
    }

    void read(const QString &line)
    {
        switch (m_part) {
        case Part::Head:
            return head(line);
        case Part::Items:
            return item(line);
        case Part::Sums:
            return sum(line);
        case Part::Payments:
            return payment(line);
        case Part::Tail:
            return tail(line);
        }
    }

    Document done()
    {
        m_receipt.name = QStringLiteral("recibo %1%2 (%3)")
                             .arg(m_title,
                                  !m_receipt.number.isEmpty() ? QStringLiteral(" No ") + m_receipt.number
                                  : !m_receipt.sale.isEmpty() ? QStringLiteral(" da venda ") + m_receipt.sale
                                                              : QString(),
                                  m_file);
        return m_receipt;
    }

private:
    enum class Part { Head, Items, Sums, Payments, Tail };

    void head(const QString &line)
    {
        static const QRegularExpression numbered(QStringLiteral("^(?:NFC-e )?No (\\d+)$"));
        if (isRule(line, QLatin1Char('-')))
            m_part = Part::Items;
        else if (const QRegularExpressionMatch match = numbered.match(line); match.hasMatch())
            m_receipt.number = number(match.captured(1));
    }

    // "001 NAME", then "   q x price    value", then its "desconto" and "acréscimo" lines.
    void item(const QString &line)
    {
        double value = 0;
        if (isRule(line, QLatin1Char('-')))
            m_part = Part::Sums;
        else if (isSaleCharge(line) && (line.contains(QLatin1String("R$")) || !startsWith(line, "acréscimo")))
            m_receipt.saleAddition += lastAmount(line); // the sale's own charge, wherever it is printed
        else if (startsWith(line, "desconto"))
            m_receipt.discounts += lastAmount(line);
        else if (startsWith(line, "acréscimo"))
            m_receipt.others += lastAmount(line);
        else if (line.contains(QLatin1String(" x ")) && lastAmount(line, value))
            m_receipt.gross += value;
    }

    void sum(const QString &line)
    {
        if (startsWith(line, "TOTAL R$")) {
            m_receipt.total = lastAmount(line);
            m_part = Part::Payments;
        } else if (isSaleCharge(line)) {
            m_receipt.saleAddition += lastAmount(line);
        } else if (startsWith(line, "desconto")) {
            m_receipt.saleDiscount += lastAmount(line);
        }
    }

    // Each means of payment with what was handed over, then the change; the lines after them
    // (the taxes, the balances, the document's own) carry no money of the sale.
    void payment(const QString &line)
    {
        double value = 0;
        if (startsWith(line, "Saldo Final:")) {
            m_part = Part::Tail;
            tail(line);
        } else if (startsWith(line, "TROCO R$")) {
            m_receipt.change += lastAmount(line);
            m_part = Part::Tail;
        } else if (isSaleCharge(line)) {
            m_receipt.saleAddition += lastAmount(line);
        } else if (lastAmount(line, value)) {
            m_receipt.tendered += value;
        } else {
            m_part = Part::Tail;
            tail(line);
        }
    }

    void tail(const QString &line)
    {
        if (line.startsWith(QLatin1String("Venda: ")))
            m_receipt.sale = number(line.mid(7));
        else if (line.startsWith(QLatin1String("SENHA: ")))
            m_receipt.pager = line.mid(7).trimmed();
        else if (startsWith(line, "Saldo Final:") && line.contains(QStringLiteral("R$"))) {
            m_receipt.finalBalanceShown = true;
            m_receipt.finalBalance = signedAmount(line);
        }
    }

    QString m_file;
    QString m_title;
    Part m_part = Part::Head;
    Document m_receipt;
};

// A consumer's voucher, from its title to the signature line.
class VoucherReader
{
public:
    VoucherReader(const QString &title, const QString &file)
    {
        const bool credit = title == CreditVoucherTitle;
        m_voucher.kind = credit ? QStringLiteral("9") : QStringLiteral("A");
        m_voucher.name = (credit ? QStringLiteral("comprovante de crédito pessoal")
                                 : QStringLiteral("comprovante de débito do consumidor"))
                         + QStringLiteral(" (%1)").arg(file);
        // The personal-credit voucher lists the items between two rules before its money; the
        // debit one comes to its money at once.
        m_rulesBeforeMoney = credit ? 2 : 1;
    }

    // False once the voucher has ended.
    bool read(const QString &line)
    {
        if (line.startsWith(QLatin1String("Assinatura:")) || isRule(line, QLatin1Char('=')))
            return false;
        if (line.startsWith(QLatin1String("Consumidor:"))) {
            m_consumerSeen = true;
        } else if (line.startsWith(QLatin1String("Senha: "))) {
            m_voucher.pager = line.mid(7).trimmed();
        } else if (m_consumerSeen && isRule(line, QLatin1Char('-'))) {
            ++m_rules;
        } else if (m_rules == 1 && m_rulesBeforeMoney == 2) {
            double value = 0;
            if (lastAmount(line, value)) {
                ++m_voucher.items;
                m_voucher.itemsValue += value;
            }
        } else if (m_rules == m_rulesBeforeMoney) {
            money(line);
        }
        return true;
    }

    Voucher done()
    {
        if (!m_voucher.pager.isEmpty())
            m_voucher.name += QStringLiteral(" Senha ") + m_voucher.pager;
        return m_voucher;
    }

private:
    // The sale's own discount and charge, its payment, then the sale's total and the company's
    // part; the balances after them are the consumer's, not the sale's.
    void money(const QString &line)
    {
        double value = 0;
        if (m_balances || !lastAmount(line, value)) {
            m_balances = m_balances || startsWith(line, "Saldos");
            return;
        }
        if (startsWith(line, "desconto")) {
            m_voucher.saleDiscount += value;
        } else if (isSaleCharge(line)) {
            m_voucher.saleAddition += value;
        } else if (startsWith(line, "TOTAL DA VENDA")) {
            m_voucher.total = value;
            m_voucher.totalled = true;
        } else if (startsWith(line, "Parte da empresa")) {
            m_voucher.companyPart = value;
        } else if (startsWith(line, "Subsídio")) {
            m_voucher.subsidyShown = true;
            m_voucher.subsidy = signedAmount(line);
        } else if (startsWith(line, "Saldo")) {
            m_voucher.balanceShown = true;
            m_voucher.balance = signedAmount(line);
        } else if (!m_paidSeen) {
            m_voucher.paid = value;
            m_paidSeen = true;
        }
    }

    Voucher m_voucher;
    int m_rulesBeforeMoney = 1;
    int m_rules = 0;
    bool m_consumerSeen = false;
    bool m_paidSeen = false;
    bool m_balances = false;
};

// The sale a paper names: by the sale's number, else by its pager, else (a receipt cut before
// either) by the NFC-e or CF-e number in its head.
const Sale *saleOf(const QList<Sale> &sales, const QString &saleNumber, const QString &pager,
                   const QString &documentNumber = {})
{
    for (const Sale &sale : sales)
        if (!saleNumber.isEmpty() && number(sale.number) == saleNumber)
            return &sale;
    for (const Sale &sale : sales)
        if (saleNumber.isEmpty() && !pager.isEmpty() && sale.pager == pager)
            return &sale;
    for (const Sale &sale : sales)
        if (saleNumber.isEmpty() && pager.isEmpty() && !documentNumber.isEmpty() && number(sale.document) == documentNumber)
            return &sale;
    return nullptr;
}

// A voucher prints no pager when its sale got none (the day's range full, the base not answering
// at the draw, the cashier leaving the keypad): it is the voucher of the first sale the base
// keeps without a pager, paid the voucher's way, that no other voucher took.
const Sale *pagerlessSaleOf(const QList<Sale> &sales, const QString &kind, const QSet<const Sale *> &claimed)
{
    for (const Sale &sale : sales)
        if (sale.pager.trimmed().isEmpty() && sale.paidByKind.contains(kind) && !claimed.contains(&sale))
            return &sale;
    return nullptr;
}

void checkVoucher(const Voucher &voucher, const Sale &sale, QStringList &found)
{
    const QString name = nameOf(sale);
    const double paid = sale.paidByKind.value(voucher.kind);
    if (!same(voucher.paid, paid))
        found << QStringLiteral("%1: %2 no MOVCAIXA, mas o %3 mostra %4")
                     .arg(name,
                          voucher.kind == QLatin1String("9") ? QStringLiteral("crédito pessoal %1").arg(money(paid))
                                                             : QStringLiteral("débito do consumidor %1").arg(money(paid)),
                          voucher.name, money(voucher.paid));
    if (voucher.totalled && !same(voucher.total, sale.total))
        found << QStringLiteral("%1: VENDA.VRTOTVENDA %2, mas o %3 tem TOTAL DA VENDA %4")
                     .arg(name, money(sale.total), voucher.name, money(voucher.total));
    // The items it lists, less the sale's discount and with its charge, make the sale's total.
    // Each item is listed at its whole value, the client company's part (VRUNITVENDCL) inside
    // it: the "Parte da empresa" line only tells that part apart and adds nothing.
    const double items = voucher.itemsValue - voucher.saleDiscount + voucher.saleAddition;
    if (voucher.totalled && voucher.items > 0 && !same(items, voucher.total))
        found << QStringLiteral("%1: itens %2 - desconto %3 + acréscimo %4 = %5, mas o total do documento é %6")
                     .arg(voucher.name, money(voucher.itemsValue), money(voucher.saleDiscount),
                          money(voucher.saleAddition), money(items), money(voucher.total));
}

} // namespace

Papers papersOf(const QString &text, const QString &file)
{
    Papers papers;
    std::optional<ReceiptReader> receipt;
    std::optional<VoucherReader> voucher;
    QString before;
    for (const QString &raw : text.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (voucher && !voucher->read(line)) {
            papers.vouchers << voucher->done();
            voucher.reset();
        } else if (receipt && isRule(line, QLatin1Char('='))) {
            papers.receipts << receipt->done();
            receipt.reset();
        } else if (receipt) {
            receipt->read(line);
        } else if (line == CreditVoucherTitle || line == DebitVoucherTitle) {
            voucher.emplace(line, file);
        } else if (isRule(before, QLatin1Char('='))
                   && std::any_of(ReceiptTitles.cbegin(), ReceiptTitles.cend(),
                                  [&line](const QString &title) { return line.startsWith(title); })) {
            receipt.emplace(line, file);
        }
        before = line;
    }
    // A paper the text ends in the middle of (the printer stopped, the text was cut) is read as far
    // as it goes: a receipt cut before its total shows a total of nothing against its sale.
    if (voucher)
        papers.vouchers << voucher->done();
    if (receipt)
        papers.receipts << receipt->done();
    return papers;
}

void checkPapers(const Papers &papers, const QList<Sale> &sales, QStringList &found)
{
    for (const Document &receipt : papers.receipts) {
        checkDocument(receipt, found);
        if (const Sale *sale = saleOf(sales, receipt.sale, receipt.pager, receipt.number))
            checkAgainstSale(*sale, receipt, found);
        else
            found << QStringLiteral("%1: total %2, mas nenhuma venda salva o nomeia").arg(receipt.name, money(receipt.total));
    }
    QSet<const Sale *> claimed;
    for (const Voucher &voucher : papers.vouchers) {
        const Sale *sale = voucher.pager.isEmpty() ? pagerlessSaleOf(sales, voucher.kind, claimed)
                                                   : saleOf(sales, QString(), voucher.pager);
        if (sale) {
            claimed << sale;
            checkVoucher(voucher, *sale, found);
        } else {
            found << QStringLiteral("%1: %2 de %3, mas nenhuma venda salva %4")
                         .arg(voucher.name,
                              voucher.kind == QLatin1String("9") ? QStringLiteral("crédito pessoal")
                                                                 : QStringLiteral("débito"),
                              money(voucher.paid),
                              voucher.pager.isEmpty() ? QStringLiteral("sem senha foi paga assim")
                                                      : QStringLiteral("tem essa senha"));
        }
    }
}

} // namespace Books::detail
