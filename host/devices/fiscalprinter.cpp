/*
 * Simulates a fiscal printer whose memory is the key=value file estado.txt and whose paper is a
 * daily tape file in the printer's folder. Each state-changing operation (opening, items,
 * cancellations, payments, closing, vouchers, X reading) first checks the flags m_open and m_paid.
 * It then updates the counters, calls save(), and only then appends its lines to the tape with
 * print(). A fiscal receipt goes through AbreCupom, then VendaItem per line, then registerPayments
 * and endClosing, or FechaCupom for both. Cancela_Cupom_Imp undoes either the open receipt or the
 * last closed one, and refusals reach the log and the reporter through refuse().
 */
#include "fiscalprinter.h"

#include "cardterminal.h"
#include "nonfiscal.h"

#include <host/documents/creditpurchase.h>
#include <host/ground/hostlog.h>
#include <host/ground/salevalue.h>

#include <runtime/clock.h>
#include <runtime/datapacket.h>
#include <runtime/money.h>
#include <runtime/ptbr.h>
#include <runtime/sitepaths.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTextStream>
#include <QThread>

#include <memory>

namespace {

// Characters per tape line; rule() and columns() lay every line out to this width.
constexpr int TapeWidth = 48;

// Amounts on the tape, in the PtBr pattern "#,##0.00".
QString money(double value)
{
    return PtBr::FormatFloat(QStringLiteral("#,##0.00"), value);
}

// Receipt counters as six zero-padded digits: 42 gives "000042".
QString counter(int value)
{
    return QStringLiteral("%1").arg(value, 6, 10, QLatin1Char('0'));
}

// Left text and right text on one tape line.
QString columns(const QString &left, const QString &right)
{
    // NonFiscal::twoColumns keeps at least one space between the texts, so a pair longer than 47
    // characters runs past the tape width instead of being cut.
    return NonFiscal::twoColumns(left, right, TapeWidth);
}

// A full-width line of one character: '-' separates sections, '=' opens and closes documents.
QString rule(QChar c = QLatin1Char('-'))
{
    return QString(TapeWidth, c);
}

// The product name of the printer description "#<code>#<class>#<name>" (or the text itself).
QString itemName(const QString &description)
{
    // Takes what follows the last '#': "#123#A#Coffee" gives "Coffee"; with no '#' the whole
    // description is kept, trimmed.
    const int hash = int(description.lastIndexOf(QLatin1Char('#')));
    return (hash >= 0 ? description.mid(hash + 1) : description).trimmed();
}

QString numberText(double value)
{
    return QString::number(value, 'f', 3);
}

} // namespace

QString FiscalPrinter::defaultSerial()
{
    return QStringLiteral("SIM0000000001");
}

FiscalPrinter::FiscalPrinter(const QString &folder)
    : m_folder(folder), m_serial(defaultSerial())
{
    // The folder is created before load() so that the first save() has somewhere to write; a
    // missing estado.txt leaves the member defaults, including the default serial.
    QDir().mkpath(m_folder);
    load();
}

FiscalPrinter &FiscalPrinter::forSite()
{
    // One printer per process, kept in a function-local static.
    static std::unique_ptr<FiscalPrinter> printer;
    const QString folder = SitePaths::resolve(QStringLiteral("Dados\\ImpressoraFiscal"));
    // Made again whenever SitePaths resolves to another folder, so a change of site loads that
    // site's estado.txt; the reporter set on the previous printer is carried over to the new one.
    if (!printer || printer->folder() != folder) {
        auto reporter = printer ? printer->m_reporter : std::function<void(const QString &)>();
        printer = std::make_unique<FiscalPrinter>(folder);
        printer->setReporter(reporter);
    }
    return *printer;
}

double FiscalPrinter::Item::total() const
{
    // Quantity, price, discount and addition are combined by SaleValue::lineValue, the same rule
    // the sale uses for its lines.
    return SaleValue::lineValue(quantity, price, discount, addition);
}

double FiscalPrinter::openTotal() const
{
    double total = 0;
    // Cancelled items stay in m_items, keeping their numbers for cancelItem, but add nothing; the
    // sum goes through Money::Trunc2 after each addition.
    for (const Item &item : m_items) {
        if (!item.cancelled)
            total = Money::Trunc2(total + item.total());
    }
    return total;
}

QString FiscalPrinter::tapePath(const QDate &day) const
{
    // One tape per day: "fita-" plus the day as yyyy-MM-dd, under the printer's folder.
    return QDir(m_folder).filePath(QStringLiteral("fita-%1.txt").arg(day.toString(QStringLiteral("yyyy-MM-dd"))));
}

bool FiscalPrinter::refuse(const QString &text)
{
    // Every refusal is logged and, when a reporter is set, shown to the operator; the callers here
    // ignore the false result and return their own answers.
    HostLog::write(QStringLiteral("impressora fiscal: ") + text);
    if (m_reporter)
        m_reporter(text);
    return false;
}

void FiscalPrinter::print(const QStringList &lines)
{
    // The day is taken at print time, so lines printed after midnight go to the next day's tape
    // even for a receipt opened before it.
    QFile tape(tapePath(Clock::now().date()));
    // A tape that cannot be opened only loses the lines: the caller has saved the state already,
    // and the lines are dropped after a log entry.
    if (!tape.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        HostLog::write(QStringLiteral("impressora fiscal: não foi possível escrever a fita ") + tape.fileName());
        return;
    }
    QTextStream out(&tape);
    for (const QString &line : lines)
        out << line << '\n';
}

void FiscalPrinter::load()
{
    // Reads key=value lines; unknown keys are skipped and a missing file leaves every member as it
    // was.
    QFile file(QDir(m_folder).filePath(QStringLiteral("estado.txt")));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        const int eq = int(line.indexOf(QLatin1Char('=')));
        // Skips lines without '=' (index -1) and lines with an empty key (index 0).
        if (eq <= 0)
            continue;
        const QString key = line.left(eq);
        const QString value = line.mid(eq + 1);
        // An empty SERIE keeps the default serial.
        if (key == QLatin1String("SERIE") && !value.isEmpty())
            m_serial = value;
        else if (key == QLatin1String("COO"))
            m_coo = value.toInt();
        else if (key == QLatin1String("CCF"))
            m_ccf = value.toInt();
        else if (key == QLatin1String("GT"))
            m_grandTotal = value.toDouble();
        else if (key == QLatin1String("ABERTO"))
            m_open = value == QLatin1String("S");
        else if (key == QLatin1String("PAGO"))
            m_paid = value == QLatin1String("S");
        else if (key == QLatin1String("TOTALPAGO"))
            m_paidTotal = value.toDouble();
        else if (key == QLatin1String("ULTIMOCOO"))
            m_lastCoo = value.toInt();
        else if (key == QLatin1String("ULTIMOTOTAL"))
            m_lastTotal = value.toDouble();
        else if (key == QLatin1String("ULTIMOCANCELADO"))
            m_lastCancelled = value == QLatin1String("S");
        else if (key == QLatin1String("ITEM")) {
            // An item holds eight tab-separated fields, or nine with the cancellation mark "C";
            // other counts are dropped, and f.value(8) is empty for eight fields, so such an item
            // loads as not cancelled.
            const QStringList f = value.split(QLatin1Char('\t'));
            if (f.size() == 8 || f.size() == 9)
                m_items.append({f[0], f[1], f[2], f[3], f[4].toDouble(), f[5].toDouble(), f[6].toDouble(), f[7].toDouble(),
                                f.value(8) == QLatin1String("C")});
        }
    }
}

void FiscalPrinter::save() const
{
    // QSaveFile writes to a temporary file and replaces estado.txt only on commit, so a crash
    // mid-write leaves the previous state whole.
    QSaveFile file(QDir(m_folder).filePath(QStringLiteral("estado.txt")));
    // If the file cannot be opened the change stays in memory only, with nothing logged.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return;
    QTextStream out(&file);
    out << "SERIE=" << m_serial << '\n' << "COO=" << m_coo << '\n' << "CCF=" << m_ccf << '\n'
        << "GT=" << QString::number(m_grandTotal, 'f', 2) << '\n' << "ABERTO=" << (m_open ? "S" : "N") << '\n'
        << "PAGO=" << (m_paid ? "S" : "N") << '\n' << "TOTALPAGO=" << QString::number(m_paidTotal, 'f', 2) << '\n'
        << "ULTIMOCOO=" << m_lastCoo << '\n' << "ULTIMOTOTAL=" << QString::number(m_lastTotal, 'f', 2) << '\n'
        << "ULTIMOCANCELADO=" << (m_lastCancelled ? "S" : "N") << '\n';
    // Each item is written with all nine fields, the last empty or "C", in the order load() reads
    // them.
    for (const Item &item : m_items) {
        out << "ITEM="
            << QStringList{item.code, item.name, item.unit, item.rate, numberText(item.quantity),
                           numberText(item.price), numberText(item.discount), numberText(item.addition),
                           QLatin1String(item.cancelled ? "C" : "")}
                   .join(QLatin1Char('\t'))
            << '\n';
    }
    out.flush();
    // A failed commit leaves the previous estado.txt in place and is only logged; the state in
    // memory moves on regardless.
    if (!file.commit())
        HostLog::write(QStringLiteral("impressora fiscal: não foi possível guardar o estado em ") + m_folder);
}

DateAnswer FiscalPrinter::DataMoviFiscal(const SchemeRequest &)
{
    // The fiscal movement date is the start of the till's current day.
    return {true, Clock::now().date().startOfDay(), {}};
}

CouponOpenAnswer FiscalPrinter::AbreCupom(const CouponOpenRequest &request)
{
    CouponOpenAnswer answer;
    // Only one fiscal receipt at a time; the refusal names the open one's COO.
    if (m_open) {
        answer.failure = QStringLiteral("Já existe um cupom fiscal aberto na impressora (COO %1).").arg(counter(m_coo));
        refuse(answer.failure);
        return answer;
    }
    m_open = true;
    m_paid = false;
    m_paidTotal = 0;
    // Each receipt takes the next COO and the next CCF; vouchers and X readings move only the COO,
    // so the two counters drift apart.
    ++m_coo;
    ++m_ccf;
    m_items.clear();
    // Saved before the tape is written: a crash between the two leaves the receipt open with its
    // counters advanced and no heading on the tape.
    save();
    const QDateTime now = Clock::now();
    QStringList lines{rule(QLatin1Char('=')), QStringLiteral("IMPRESSORA FISCAL SIMULADA  Série ") + m_serial,
                      columns(PtBr::DateTimeToStr(now), QStringLiteral("COO: ") + counter(m_coo)),
                      QStringLiteral("CUPOM FISCAL          CCF: ") + counter(m_ccf)};
    // Buyer lines appear only for the fields given, each trimmed.
    if (!request.stCpfCnpjNota.trimmed().isEmpty())
        lines << QStringLiteral("CPF/CNPJ do consumidor: ") + request.stCpfCnpjNota.trimmed();
    if (!request.stNomeNota.trimmed().isEmpty())
        lines << QStringLiteral("Nome: ") + request.stNomeNota.trimmed();
    if (!request.stEnderecoNota.trimmed().isEmpty())
        lines << QStringLiteral("Endereço: ") + request.stEnderecoNota.trimmed();
    lines << rule() << QStringLiteral("ITEM CÓDIGO      DESCRIÇÃO")
          << QStringLiteral("     QTD x VL UNIT        ST          VL ITEM") << rule();
    print(lines);
    answer.ok = true;
    answer.cupNr = counter(m_coo);
    answer.contCupom = counter(m_ccf);
    // The buyer's data as printed on the receipt: the sale keeps these for its document, so a
    // receipt without a buyer answers them empty (never a flag that would read as a name).
    answer.incluiCpf = request.stCpfCnpjNota.trimmed();
    answer.incluiNome = request.stNomeNota.trimmed();
    answer.incluiEndereco = request.stEnderecoNota.trimmed();
    return answer;
}

QStringList FiscalPrinter::itemLines(int number, const Item &item) const
{
    // Item number in three digits, code left-justified in twelve characters, then the name: item
    // 1, code "789", name "Coffee" gives "001 789          Coffee".
    QStringList lines{QStringLiteral("%1 %2 %3").arg(number, 3, 10, QLatin1Char('0')).arg(item.code, -12).arg(item.name)};
    const QString quantity = PtBr::FormatFloat(QStringLiteral("0.000"), item.quantity) + QLatin1Char(' ') + item.unit;
    // Quantity with three decimals and unit, price and rate on the left; on the right the gross
    // value, quantity times price through Money::Trunc2, before discount and addition.
    lines << columns(QStringLiteral("     %1 x %2  %3").arg(quantity, money(item.price), item.rate),
                     money(Money::Trunc2(item.quantity * item.price)));
    // Discount and addition get lines only when positive.
    if (item.discount > 0)
        lines << columns(QStringLiteral("     desconto"), QStringLiteral("-") + money(item.discount));
    if (item.addition > 0)
        lines << columns(QStringLiteral("     acréscimo"), QStringLiteral("+") + money(item.addition));
    return lines;
}

ItemSaleAnswer FiscalPrinter::VendaItem(const ItemSaleRequest &request)
{
    ItemSaleAnswer answer;
    // An item needs an open receipt whose payments are not yet registered.
    if (!m_open) {
        answer.failure = QStringLiteral("Não há cupom fiscal aberto na impressora.");
        refuse(answer.failure);
        return answer;
    }
    if (m_paid) {
        answer.failure = QStringLiteral("O cupom fiscal (COO %1) já foi totalizado: não aceita mais itens.").arg(counter(m_coo));
        refuse(answer.failure);
        return answer;
    }
    // The quantity must be positive, and the !(q > 0) form refuses a NaN too; price, discount and
    // addition may be zero but not negative.
    if (!(request.quantity > 0) || request.price < 0 || request.discount < 0 || request.addition < 0) {
        answer.failure = QStringLiteral("Item recusado pela impressora: quantidade %1, preço %2.")
                             .arg(PtBr::FloatToStr(request.quantity), PtBr::FloatToStr(request.price));
        refuse(answer.failure);
        return answer;
    }
    // The rate is the tax id followed by the aliquot value with '%', or by the aliquot code when
    // no value is given: id "T" with value "18" gives "T18%".
    const QString rate = request.idAliqImpFis.trimmed()
        + (request.aliquotValue.trimmed().isEmpty() ? request.aliquotCode.trimmed() : request.aliquotValue.trimmed() + QLatin1Char('%'));
    // Price, discount and addition are stored through Money::Trunc2; the quantity is kept as
    // given.
    Item item{request.itemCode.trimmed(), itemName(request.description), request.sgUnidade.trimmed(), rate,
              request.quantity, Money::Trunc2(request.price), Money::Trunc2(request.discount), Money::Trunc2(request.addition)};
    m_items.append(item);
    // The item is saved and printed before holdAfterItem may stop, so a till killed there has the
    // item in the printer's memory and on its tape.
    save();
    print(itemLines(int(m_items.size()), item));
    // The number passed is the item's 1-based position, the same number cancelItem takes.
    holdAfterItem(int(m_items.size()));
    answer.ok = true;
    return answer;
}

// A printer that stops answering right after it took an item: it holds, the item on its tape
// and in its memory, until "segura-item.txt" of its folder is taken away (at most two minutes).
// The file names the item (its number on the receipt) after which it holds. A crash test kills
// the till there, between the printer and the sale's own record of the line.
void FiscalPrinter::holdAfterItem(int number) const
{
    QFile control(QDir(m_folder).filePath(QStringLiteral("segura-item.txt")));
    // Holds only when the control file exists and its trimmed text is this item's number; any
    // other content lets the sale go on.
    if (!control.open(QIODevice::ReadOnly) || QString::fromUtf8(control.readAll()).trimmed().toInt() != number)
        return;
    control.close();
    HostLog::write(QStringLiteral("impressora fiscal: item %1 registrado; parada até que segura-item.txt seja apagado")
                       .arg(number, 3, 10, QLatin1Char('0')));
    // Polls every 10 ms for the file's removal, for at most 120000 ms.
    QDeadlineTimer limit(120000);
    while (control.exists() && !limit.hasExpired())
        QThread::msleep(10);
}

QString FiscalPrinter::cancelItem(int number)
{
    QString refusal;
    // The first failing check sets the refusal: no open receipt, payments already registered, then
    // a number outside 1..size or an item already cancelled.
    if (!m_open)
        refusal = QStringLiteral("Não há cupom fiscal aberto para cancelar o item %1.").arg(number, 3, 10, QLatin1Char('0'));
    else if (m_paid)
        refusal = QStringLiteral("O cupom fiscal (COO %1) já foi totalizado: o item %2 não pode ser cancelado.")
                      .arg(counter(m_coo))
                      .arg(number, 3, 10, QLatin1Char('0'));
    else if (number < 1 || number > m_items.size() || m_items.at(number - 1).cancelled)
        refusal = QStringLiteral("O item %1 não está no cupom fiscal (COO %2) ou já foi cancelado.")
                      .arg(number, 3, 10, QLatin1Char('0'))
                      .arg(counter(m_coo));
    if (!refusal.isEmpty()) {
        refuse(refusal);
        return refusal;
    }
    // Numbers are 1-based, so item n is m_items[n - 1]; the item stays in the list with its mark.
    Item &item = m_items[number - 1];
    item.cancelled = true;
    save();
    // The tape shows the cancelled line's full value as a negative amount.
    print({columns(QStringLiteral("CANCELAMENTO ITEM %1 %2").arg(number, 3, 10, QLatin1Char('0')).arg(item.code),
                   QStringLiteral("-") + money(item.total()))});
    return QString();
}

QString FiscalPrinter::registerPayments(const DataPacket &payments, double discount, double addition)
{
    if (!m_open) {
        const QString text = QStringLiteral("Não há cupom fiscal aberto para receber.");
        refuse(text);
        return text;
    }
    if (m_paid) {
        const QString text = QStringLiteral("Os pagamentos do cupom fiscal (COO %1) já foram registrados.").arg(counter(m_coo));
        refuse(text);
        return text;
    }
    if (payments.rows.isEmpty()) {
        const QString text = QStringLiteral("O cupom fiscal (COO %1) não pode ser totalizado sem pagamento.").arg(counter(m_coo));
        refuse(text);
        return text;
    }
    // Discount and addition count in the total whatever their sign; they are printed only when
    // positive.
    const double total = Money::Trunc2(openTotal() - discount + addition);
    QStringList lines{rule()};
    if (discount > 0)
        lines << columns(QStringLiteral("DESCONTO R$"), QStringLiteral("-") + money(discount));
    if (addition > 0)
        lines << columns(QStringLiteral("ACRÉSCIMO R$"), QStringLiteral("+") + money(addition));
    lines << columns(QStringLiteral("TOTAL R$"), money(total));
    // In whole cents: the change is a difference of amounts, exact only in cents.
    const auto cents = [](double value) { return Money::cents(value, Money::CentsRounding::Truncated); };
    qint64 tendered = 0;
    for (int row = 0; row < payments.rows.size(); ++row) {
        // The payment's name falls back from NMTIPORECE to CDTIPORECE and, on the tape, to
        // "Pagamento".
        QString name = payments.value(row, QStringLiteral("NMTIPORECE")).toString().trimmed();
        if (name.isEmpty())
            name = payments.value(row, QStringLiteral("CDTIPORECE")).toString().trimmed();
        // The change of a cash payment was handed over too: the tape shows what was given.
        const qint64 value = cents(payments.value(row, QStringLiteral("VRMOVIVEND")).toDouble())
                             + cents(payments.value(row, QStringLiteral("VRTROCO")).toDouble());
        // Tendered money is summed in cents: a cash row with VRMOVIVEND 37.50 and VRTROCO 12.50
        // adds 5000.
        tendered += value;
        lines << columns(name.isEmpty() ? QStringLiteral("Pagamento") : name, money(Money::fromCents(value)));
    }
    // Change is tendered minus total in cents: 5000 against a total of 37.50 prints 12.50; no
    // change line when tendered does not exceed the total.
    if (tendered > cents(total))
        lines << columns(QStringLiteral("TROCO R$"), money(Money::fromCents(tendered - cents(total))));
    // m_paid now blocks further items and item cancellations; m_paidTotal waits for endClosing to
    // reach the grand total.
    m_paid = true;
    m_paidTotal = total;
    save();
    print(lines);
    return {};
}

QString FiscalPrinter::endClosing(const QString &note)
{
    // Closing needs both steps in order: an open receipt, then its payments.
    if (!m_open || !m_paid) {
        const QString text = m_open ? QStringLiteral("O cupom fiscal (COO %1) não tem pagamentos registrados.").arg(counter(m_coo))
                                    : QStringLiteral("Não há cupom fiscal aberto para fechar.");
        refuse(text);
        return text;
    }
    QStringList lines;
    if (!note.trimmed().isEmpty())
        lines << note.trimmed();
    lines << QStringLiteral("CUPOM FISCAL FECHADO  COO: ") + counter(m_coo) << rule(QLatin1Char('=')) << QString();
    // Only here does a receipt's total reach the grand total.
    m_grandTotal = Money::Trunc2(m_grandTotal + m_paidTotal);
    m_open = false;
    m_paid = false;
    m_items.clear();
    // The closed receipt becomes the one Cancela_Cupom_Imp may still cancel, and clearing
    // m_lastCancelled allows that.
    m_lastCoo = m_coo;
    m_lastTotal = m_paidTotal;
    m_lastCancelled = false;
    m_paidTotal = 0;
    save();
    print(lines);
    return {};
}

FiscalCloseAnswer FiscalPrinter::FechaCupom(const FiscalCloseRequest &request)
{
    FiscalCloseAnswer answer;
    if (!m_open) {
        answer.failure = QStringLiteral("Não há cupom fiscal aberto para fechar.");
        refuse(answer.failure);
        return answer;
    }
    // A receipt whose payments are registered already skips straight to the closing, and the
    // request's payments, discount and service charge are then not used.
    if (!m_paid)
        answer.failure = registerPayments(request.payments, request.discount.toDouble(), request.serviceCharge);
    if (answer.failure.isEmpty())
        answer.failure = endClosing(request.dsObsCupFis);
    // A refusal leaves the receipt open.
    if (!answer.failure.isEmpty())
        return answer;
    answer.ok = true;
    // The answer is the COO of the receipt just closed, which endClosing copied into m_lastCoo.
    answer.closeAnswer = counter(m_lastCoo);
    answer.element1 = QStringLiteral("0");
    return answer;
}

CouponCancelAnswer FiscalPrinter::Cancela_Cupom_Imp(const CouponCancelRequest &)
{
    CouponCancelAnswer answer;
    // An open receipt is cancelled in place: no new COO, no change to the grand total it never
    // reached, and it becomes the last receipt, marked cancelled so it cannot be cancelled twice.
    if (m_open) {
        const double total = openTotal();
        print({rule(), columns(QStringLiteral("CUPOM FISCAL CANCELADO  COO: ") + counter(m_coo), money(total)),
               rule(QLatin1Char('=')), QString()});
        answer.couponNumber = counter(m_coo);
        m_open = false;
        m_paid = false;
        m_paidTotal = 0;
        m_items.clear();
        m_lastCoo = m_coo;
        m_lastTotal = total;
        m_lastCancelled = true;
        save();
        answer.ok = true;
        return answer;
    }
    // m_lastCoo 0 means no receipt was ever closed; m_lastCancelled starts true and either
    // cancellation path sets it.
    if (m_lastCancelled || m_lastCoo == 0) {
        answer.failure = QStringLiteral("Não há cupom fiscal para cancelar.");
        refuse(answer.failure);
        return answer;
    }
    // A closed receipt is cancelled by a document of its own that names it.
    ++m_coo;
    // The closed receipt's total is taken back out of the grand total.
    m_grandTotal = Money::Trunc2(m_grandTotal - m_lastTotal);
    print({rule(QLatin1Char('=')), columns(PtBr::DateTimeToStr(Clock::now()), QStringLiteral("COO: ") + counter(m_coo)),
           columns(QStringLiteral("CANCELAMENTO DO CUPOM  COO: ") + counter(m_lastCoo), money(m_lastTotal)),
           rule(QLatin1Char('=')), QString()});
    // Answers the cancelled receipt's COO, not the COO of the cancelling document.
    answer.couponNumber = counter(m_lastCoo);
    m_lastCancelled = true;
    save();
    answer.ok = true;
    return answer;
}

TextAnswer FiscalPrinter::ImpressaoVenda(const SalePrintRequest &request, const DataPacket &sale,
                                         const DataPacket &payments)
{
    // The text starts as "Erro" and only a complete print replaces it with the COO; every refusal
    // goes into failure.
    TextAnswer answer{true, QStringLiteral("Erro"), {}};
    if (m_open)
        answer.failure = QStringLiteral("Há um cupom fiscal aberto na impressora (COO %1): a venda não foi impressa.")
                             .arg(counter(m_coo));
    else if (sale.rows.isEmpty())
        answer.failure = QStringLiteral("A venda não tem itens para imprimir.");
    else if (payments.rows.isEmpty())
        answer.failure = QStringLiteral("A venda não tem pagamentos para imprimir.");
    if (!answer.failure.isEmpty()) {
        refuse(answer.failure);
        return answer;
    }
    CouponOpenRequest opening;
    // Only the consumer's name reaches the receipt heading; CPF and address stay empty.
    opening.stNomeNota = request.nmConsumidor;
    const CouponOpenAnswer opened = AbreCupom(opening);
    if (!opened.ok) {
        answer.failure = opened.failure;
        return answer;
    }
    const auto text = [&sale](int row, const char *field) {
        const Variant value = sale.value(row, QString::fromLatin1(field));
        return value.isBlank() ? QString() : value.toString().trimmed();
    };
    // Stops at the first item the printer refuses.
    for (int row = 0; row < sale.rows.size() && answer.failure.isEmpty(); ++row) {
        ItemSaleRequest item;
        item.itemCode = text(row, "CDPRODUTO");
        item.description = text(row, "NMPRODUTO");
        item.idAliqImpFis = text(row, "IDTPIMPOSFIS");
        item.aliquotCode = text(row, "CDORDALIQIMPR");
        // An empty unit is sent as "UN".
        item.sgUnidade = text(row, "SGUNIDADE").isEmpty() ? QStringLiteral("UN") : text(row, "SGUNIDADE");
        // Quantity, unit price, discount and addition come from SaleValue::lineOf, the sale's own
        // reading of the row.
        const SaleValue::Line line = SaleValue::lineOf(sale, row);
        item.quantity = line.quantity;
        item.price = line.unitPrice;
        item.discount = line.discount;
        item.addition = line.addition;
        answer.failure = VendaItem(item).failure;
    }
    // The sale's own discount and service charge: on the subtotal.
    if (answer.failure.isEmpty())
        answer.failure = registerPayments(payments, SaleValue::saleDiscount(sale), SaleValue::serviceCharge(sale));
    QStringList note;
    // The closing note joins the pager, as "Senha: ...", and the observation with a newline.
    if (!request.pager.trimmed().isEmpty())
        note << QStringLiteral("Senha: ") + request.pager.trimmed();
    if (!request.dsObsCupFis.trimmed().isEmpty())
        note << request.dsObsCupFis.trimmed();
    if (answer.failure.isEmpty())
        answer.failure = endClosing(note.join(QLatin1Char('\n')));
    // Any refusal after the opening cancels the receipt left open, freeing the printer for the
    // next sale; a refused opening returned before this point.
    if (!answer.failure.isEmpty()) {
        Cancela_Cupom_Imp(CouponCancelRequest{});
        return answer;
    }
    // The answer is the COO endClosing stored as the last receipt.
    answer.text = counter(m_lastCoo);
    return answer;
}

HostResult FiscalPrinter::VerificaSerialImp(const SerialCheckRequest &request)
{
    // Passes when the till does not use a fiscal printer, or when the trimmed registered serial
    // equals this printer's.
    if (!request.boUtilizaImpFis || request.nrSerieImp.trimmed() == m_serial)
        return HostResult::done();
    HostResult result;
    result.failure = QStringLiteral("O número de série da impressora (%1) difere do cadastrado no caixa (%2).")
                         .arg(m_serial, request.nrSerieImp.trimmed());
    refuse(result.failure);
    return result;
}

DateCheckAnswer FiscalPrinter::VerificaData(const DateCheckRequest &)
{
    // The simulated printer's clock is the till's clock.
    DateCheckAnswer answer;
    answer.ok = true;
    answer.text = PtBr::DateToStr(Clock::now().date());
    return answer;
}

TextAnswer FiscalPrinter::Nr_Cupom(const ReceiptNumberRequest &)
{
    TextAnswer answer;
    answer.ok = true;
    // The current COO, which vouchers and X readings advance too.
    answer.text = counter(m_coo);
    return answer;
}

HostResult FiscalPrinter::Atu_TotGeral(const GrandTotalRequest &)
{
    // Accepts and changes nothing; the grand total is kept by endClosing and Cancela_Cupom_Imp.
    return HostResult::done();
}

HostResult FiscalPrinter::Abre_Gaveta_Imp(const FiscalDrawerRequest &)
{
    // The drawer springs open and the operator pushes it back: it stays closed afterwards
    // unless the site's drawer file says otherwise.
    print({columns(QStringLiteral("GAVETA ABERTA"), PtBr::DateTimeToStr(Clock::now()))});
    return HostResult::done();
}

CreditPurchaseFiscalAnswer FiscalPrinter::Compr_CredPessoal(const CreditPurchaseFiscalRequest &request,
                                                             const DataPacket &payments)
{
    CreditPurchaseFiscalAnswer answer;
    // The voucher body comes from CreditPurchaseHost::loadLines with the consumer, family, deposit
    // and voucher numbers and the payments.
    answer.failure = printVoucher(QStringLiteral("COMPRA DE CRÉDITO PESSOAL"),
                                  CreditPurchaseHost::loadLines(request.nmConsumidor, request.familyName,
                                                                request.depositNumber, request.voucherNumber, payments));
    if (!answer.failure.isEmpty())
        return answer;
    answer.ok = true;
    // Both numbers are the voucher's COO; no CCF is taken for it.
    answer.receiptNumber = counter(m_coo);
    answer.receiptCounter = counter(m_coo);
    // On a fiscal-printer desk the till asks for no confirmation: the card charge of the load
    // stands once its voucher is out, as a sale's does once its receipt closes.
    const HostResult confirmed = CardTerminal::FinalizaTransTef(TefFinishRequest{true});
    // A failed confirmation is only logged; the answer stays ok because the voucher is printed.
    if (!confirmed.ok)
        HostLog::write(QStringLiteral("cartão da carga de crédito não confirmado: ") + confirmed.failure);
    return answer;
}

QString FiscalPrinter::printVoucher(const QString &title, const QStringList &body)
{
    // No voucher can be printed inside an open fiscal receipt.
    if (m_open) {
        const QString text = QStringLiteral("Já existe um cupom fiscal aberto na impressora (COO %1).").arg(counter(m_coo));
        refuse(text);
        return text;
    }
    // A voucher is a document of its own: it takes the next COO, saved before its tape lines.
    ++m_coo;
    save();
    QStringList lines{rule(QLatin1Char('=')), QStringLiteral("IMPRESSORA FISCAL SIMULADA  Série ") + m_serial,
                      columns(PtBr::DateTimeToStr(Clock::now()), QStringLiteral("COO: ") + counter(m_coo)),
                      QStringLiteral("COMPROVANTE NÃO FISCAL"), title, rule()};
    lines << body << rule(QLatin1Char('=')) << QString();
    print(lines);
    return {};
}

QString FiscalPrinter::readingX()
{
    if (m_open) {
        const QString text = QStringLiteral("Há um cupom fiscal aberto (COO %1): feche-o antes da leitura X.").arg(counter(m_coo));
        refuse(text);
        return text;
    }
    // The X reading also takes a COO of its own; it shows the grand total and the last closed
    // receipt's COO.
    ++m_coo;
    save();
    print({rule(QLatin1Char('=')), QStringLiteral("IMPRESSORA FISCAL SIMULADA  Série ") + m_serial,
           columns(PtBr::DateTimeToStr(Clock::now()), QStringLiteral("COO: ") + counter(m_coo)), QStringLiteral("LEITURA X"),
           rule(), columns(QStringLiteral("GRANDE TOTAL"), money(m_grandTotal)),
           columns(QStringLiteral("ÚLTIMO CUPOM (COO)"), counter(m_lastCoo)), rule(QLatin1Char('=')), QString()});
    return {};
}
