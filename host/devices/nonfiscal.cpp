/*
 * Builds and sends the till's non-fiscal prints: sale receipts (non-fiscal receipt, NFC-e DANFE,
 * SAT extract) on a 40-column layout, plain texts and production tickets. A SaleReceipt is filled
 * from the till's parameter packet in receiptText, or from an electronic-receipt request in
 * electronicReceiptText, and saleReceiptText lays it out. printText routes by port: "cups:<queue>"
 * goes to that CUPS queue, falling back to a text file under Dados\ImpressoraNaoFiscal on failure.
 * Any other port goes to the site's FileSpooler, which siteSpooler shares between threads.
 * DisparaImpressaoNaoFiscal and Imp_Extrato_SAT_Ger may first stop in holdAtPrint.
 */
#include "nonfiscal.h"

#include <host/ground/hostdatabase.h>
#include <host/ground/salevalue.h>
#include <host/ground/hostlog.h>

#include <outside/consiste.h>
#include <runtime/cdsfile.h>
#include <runtime/clock.h>
#include <runtime/money.h>
#include <runtime/ptbr.h>
#include <runtime/sitepaths.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>

#include <cups/cups.h>

namespace NonFiscal {

namespace {

// Characters per line of the non-fiscal receipts.
constexpr int Width = 40;

QString rule(QChar c = QLatin1Char('-'))
{
    return QString(Width, c);
}

QString columns(const QString &left, const QString &right)
{
    // The right text is kept whole and the left is cut or padded to the rest: beside a
    // five-character amount the left takes 34 characters, then one space, then the amount, 40 in
    // all.
    const int room = Width - int(right.size()) - 1;
    return left.left(qMax(0, room)).leftJustified(qMax(0, room)) + QLatin1Char(' ') + right;
}

QString textOf(const DataPacket &packet, int row, const char *field)
{
    // Blank values read as empty text; others are trimmed.
    const Variant value = packet.value(row, QString::fromLatin1(field));
    return value.isBlank() ? QString() : value.toString().trimmed();
}

double numberOf(const DataPacket &packet, int row, const char *field)
{
    return packet.value(row, QString::fromLatin1(field)).toDouble();
}

HostResult printToQueue(const QString &queue, const QString &documentName, const QString &text)
{
    const QByteArray name = queue.toUtf8();
    // Job, document and data go to the default CUPS server in that order; a job number of 0 or
    // less means the queue refused the job.
    const int job = cupsCreateJob(CUPS_HTTP_DEFAULT, name.constData(), documentName.toUtf8().constData(), 0, nullptr);
    HostResult result;
    if (job <= 0) {
        result.failure = QStringLiteral("Fila %1: %2").arg(queue, QString::fromUtf8(cupsLastErrorString()));
        return result;
    }
    const QByteArray data = text.toUtf8();
    // CUPS_FORMAT_RAW sends the UTF-8 bytes to the printer without filtering; the data is written
    // only when the document started.
    const bool written = cupsStartDocument(CUPS_HTTP_DEFAULT, name.constData(), job, documentName.toUtf8().constData(),
                                           CUPS_FORMAT_RAW, 1) == HTTP_STATUS_CONTINUE
        && cupsWriteRequestData(CUPS_HTTP_DEFAULT, data.constData(), size_t(data.size())) == HTTP_STATUS_CONTINUE;
    // The document is finished whether or not the write went through.
    const bool finished = cupsFinishDocument(CUPS_HTTP_DEFAULT, name.constData()) == IPP_STATUS_OK;
    if (!written || !finished) {
        // A job left half-written would print garbage or hang the queue.
        cupsCancelJob2(CUPS_HTTP_DEFAULT, name.constData(), job, 0);
        result.failure = QStringLiteral("Fila %1: %2").arg(queue, QString::fromUtf8(cupsLastErrorString()));
        return result;
    }
    result.ok = true;
    return result;
}

HostResult printToFile(const QString &path, const QString &text)
{
    HostResult result;
    // Creates the file's folder first; the text is appended, so one file gathers every job sent to
    // it.
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        result.failure = QStringLiteral("Pasta da impressora não criada: ") + path;
        return result;
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append) || file.write(text.toUtf8()) < 0) {
        result.failure = QStringLiteral("Impressora %1: %2").arg(path, file.errorString());
        return result;
    }
    result.ok = true;
    return result;
}

// A file printer of the site, through its spooler: a printer that is down queues the job.
// `queued` tells a job kept in the queue of a printer marked down from one printed.
HostResult printToSite(const QString &port, const QString &documentName, const QString &text, bool *queued)
{
    // An empty port is the spooler's "padrao" printer.
    const QString printer = port.trimmed().isEmpty() ? QStringLiteral("padrao") : port.trimmed();
    QString notReady;
    *queued = !siteSpooler()->ready(printer, &notReady);
    const SpoolAnswer answer = siteSpooler()->printRaw(printer, documentName, text.toUtf8());
    return answer.ok ? HostResult::done() : HostResult{false, answer.failure};
}

QString amount(double value)
{
    // Two fixed decimals through PtBr::FloatToStrFixed.
    return PtBr::FloatToStrFixed(value, 2);
}

// Each line laid out as the fiscal tape prints an item: quantity times unit value, then its
// discount and addition. The discount is the line's own with its share of the sale's own discount
// (points, cashback), as the electronic document gives each item: the receipt says what the
// document says.
QStringList itemLines(const DataPacket &sale)
{
    QStringList lines;
    // One share of the sale's own discount per row; shares.value(row) gives 0 for a row without
    // one.
    const QList<double> shares = SaleValue::discountShares(sale);
    for (int row = 0; row < sale.rows.size(); ++row) {
        const SaleValue::Line line = SaleValue::lineOf(sale, row);
        // A line discount of 1.00 with a share of 0.35 prints as 1.35, rounded to cents by
        // RoundDec.
        const double discount = Money::RoundDec(line.discount + shares.value(row), 2);
        lines << QStringLiteral("%1 %2").arg(textOf(sale, row, "NRSEQ"), textOf(sale, row, "NMPRODUTO"));
        lines << columns(QStringLiteral("   %1 x %2").arg(PtBr::FloatToStr(line.quantity), amount(line.unitPrice)),
                         amount(line.gross));
        if (discount > 0)
            lines << columns(QStringLiteral("   desconto"), QStringLiteral("-") + amount(discount));
        if (line.addition > 0)
            lines << columns(QStringLiteral("   acréscimo"), QStringLiteral("+") + amount(line.addition));
    }
    return lines;
}

// An amount in whole cents: the change is a difference of amounts, exact only in cents.
qint64 cents(double value)
{
    return Money::cents(value, Money::CentsRounding::Truncated);
}

// Each means of payment with what was handed over: a payment row holds what the sale took and,
// beside it, the change given back, so the customer's money is their sum.
QStringList paymentLines(const DataPacket &payments, double paid, double total)
{
    QStringList lines;
    // Without payment rows the change comes from the amount paid: 50.00 paid against a total of
    // 37.50 is 5000 - 3750 = 1250 cents, printed 12.50.
    if (payments.rows.isEmpty()) {
        if (paid > 0)
            lines << columns(QStringLiteral("PAGO R$"), amount(paid));
        const qint64 change = cents(paid) - cents(total);
        if (change > 0)
            lines << columns(QStringLiteral("TROCO R$"), amount(Money::fromCents(change)));
        return lines;
    }
    qint64 change = 0;
    for (int row = 0; row < payments.rows.size(); ++row) {
        const qint64 back = cents(numberOf(payments, row, "VRTROCO"));
        // Each row shows what was handed over, VRMOVIVEND plus VRTROCO: 37.50 with 12.50 change
        // shows 50.00.
        const qint64 given = cents(numberOf(payments, row, "VRMOVIVEND")) + back;
        lines << columns(textOf(payments, row, "NMTIPORECE"), amount(Money::fromCents(given)));
        // The change line is the sum of the rows' VRTROCO, not a difference from the total.
        change += back;
    }
    if (change > 0)
        lines << columns(QStringLiteral("TROCO R$"), amount(Money::fromCents(change)));
    return lines;
}

// The electronic document's own lines: the device, where to look it up, its key, the
// authorisation and the QR code's text.
QStringList documentLines(const SaleReceipt &receipt)
{
    QStringList lines;
    // The SAT serial appears only on a SAT extract.
    if (receipt.kind == SaleReceipt::Kind::Sat && !receipt.satSerial.isEmpty())
        lines << QStringLiteral("SAT No ") + receipt.satSerial;
    if (!receipt.accessKey.isEmpty()) {
        // The SAT extract labels the key; the NFC-e tells the reader to look the document up by
        // it.
        lines << (receipt.kind == SaleReceipt::Kind::Sat ? QStringLiteral("Chave de acesso:")
                                                         : QStringLiteral("Consulte pela chave de acesso:"));
        lines += accessKeyLines(receipt.accessKey);
    }
    if (!receipt.protocol.isEmpty())
        lines << QStringLiteral("Autorização: ") + receipt.protocol;
    if (!receipt.qrText.isEmpty())
        lines << QStringLiteral("QR Code:") << wrapped(receipt.qrText);
    return lines;
}

// The emission date as the receipt shows it: the authority's ISO text in the till's form.
QString emissionText(const QString &text)
{
    // Only the first 19 characters are parsed, so a zone suffix after the seconds is dropped. An
    // unreadable text is shown as given, and an empty one stays empty, which saleReceiptText
    // replaces with the current time.
    const QDateTime when = QDateTime::fromString(text.trimmed().left(19), Qt::ISODate);
    return when.isValid() ? PtBr::DateTimeToStr(when) : text.trimmed();
}

// The sale's own charge before the receipt's total; its own discount is on the items already.
QStringList serviceChargeLines(const DataPacket &sale)
{
    const double serviceCharge = SaleValue::serviceCharge(sale);
    // Printed only when the charge is positive.
    return serviceCharge > 0 ? QStringList{columns(QStringLiteral("ACRÉSCIMO R$"), QStringLiteral("+") + amount(serviceCharge))}
                             : QStringList{};
}

QString portOfParameters(const DataPacket &parameters)
{
    // The port is the first row's stCdPortImpNF1 of the request's parameters.
    return textOf(parameters, 0, "stCdPortImpNF1");
}

} // namespace

QString twoColumns(const QString &left, const QString &right, int width)
{
    // Pads with at least one space: "TOTAL R$" and a six-character amount at width 48 get 34
    // spaces; texts that together reach the width are not cut and the line runs longer.
    return left + QString(qMax(1, width - int(left.size()) - int(right.size())), QLatin1Char(' ')) + right;
}

QStringList subtotalLines(const DataPacket &sale, int width)
{
    QStringList lines;
    // Discount and service charge each get a line only when positive, laid out by twoColumns at
    // the caller's width.
    const double discount = SaleValue::saleDiscount(sale);
    if (discount > 0)
        lines << twoColumns(QStringLiteral("DESCONTO R$"), QStringLiteral("-") + amount(discount), width);
    const double serviceCharge = SaleValue::serviceCharge(sale);
    if (serviceCharge > 0)
        lines << twoColumns(QStringLiteral("ACRÉSCIMO R$"), QStringLiteral("+") + amount(serviceCharge), width);
    return lines;
}

// A word longer than a line (a URL, a signature) is cut where the line ends.
QStringList wrapped(const QString &text)
{
    QStringList lines;
    QString line;
    // Fills lines greedily up to Width characters; words split on spaces, with runs of spaces
    // collapsed.
    for (QString word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // A word that does not fit after the current line starts a new one.
        if (!line.isEmpty() && line.size() + 1 + word.size() > Width) {
            lines << line;
            line.clear();
        }
        // A 90-character word gives two full lines of 40 and leaves 10 characters to start the
        // next line.
        while (word.size() > Width) {
            lines << word.left(Width);
            word = word.mid(Width);
        }
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
    if (!line.isEmpty())
        lines << line;
    return lines;
}

QStringList accessKeyLines(const QString &key)
{
    // A "CFe" prefix is dropped and the rest is shown in groups of four: 44 digits make 11 groups,
    // wrapped as 8 groups (39 characters) and then 3.
    const QString digits = key.startsWith(QLatin1String("CFe")) ? key.mid(3) : key;
    QStringList groups;
    for (int at = 0; at < digits.size(); at += 4)
        groups << digits.mid(at, 4);
    return wrapped(groups.join(QLatin1Char(' ')));
}

std::shared_ptr<FileSpooler> siteSpooler()
{
    // One per site folder, so that every thread printing into it shares its lock.
    static QMutex lock;
    static std::shared_ptr<FileSpooler> spooler;
    static QString folder;
    QMutexLocker locker(&lock);
    // The folder is resolved on each call; a change of site makes a new spooler, while callers
    // already holding the old one keep it alive through their shared_ptr.
    const QString wanted = SitePaths::resolve(QStringLiteral("Dados\\ImpressoraNaoFiscal"));
    if (!spooler || folder != wanted) {
        spooler = std::make_shared<FileSpooler>(wanted);
        folder = wanted;
    }
    return spooler;
}

QString queueOf(const QString &port)
{
    const QString trimmed = port.trimmed();
    // Only a port beginning "cups:", in any case, names a CUPS queue: "CUPS: Cozinha " gives
    // "Cozinha". Anything else gives empty text, which printText reads as the site spooler.
    return trimmed.startsWith(QLatin1String("cups:"), Qt::CaseInsensitive) ? trimmed.mid(5).trimmed() : QString();
}

QString fileOf(const QString &port)
{
    // Characters other than letters, digits, '-' and '_' become '_': "cups:Cozinha" gives
    // cups_Cozinha.txt, and an empty port gives padrao.txt.
    QString name = port.trimmed().isEmpty() ? QStringLiteral("padrao") : port.trimmed();
    for (QChar &c : name) {
        if (!c.isLetterOrNumber() && c != QLatin1Char('-') && c != QLatin1Char('_'))
            c = QLatin1Char('_');
    }
    return QDir(SitePaths::resolve(QStringLiteral("Dados\\ImpressoraNaoFiscal"))).filePath(name + QStringLiteral(".txt"));
}

HostResult printText(const QString &port, const QString &documentName, const QString &text)
{
    const QString queue = queueOf(port);
    bool queued = false;
    // A CUPS port goes to its queue, any other port to the site spooler.
    const HostResult result = queue.isEmpty() ? printToSite(port, documentName, text, &queued)
                                              : printToQueue(queue, documentName, text);
    // The log names an empty port "padrao".
    const QString printer = port.isEmpty() ? QStringLiteral("padrao") : port;
    if (result.ok) {
        HostLog::write(QStringLiteral("impressão não fiscal \"%1\" em %2: %3")
                           .arg(documentName, printer,
                                queued ? QStringLiteral("na fila (impressora parada)") : QStringLiteral("impresso")));
        return result;
    }
    HostLog::write(QStringLiteral("ERRO impressão não fiscal \"%1\" em %2: %3").arg(documentName, printer, result.failure));
    // A queue that cannot be reached still leaves the text where a person finds it.
    if (!queue.isEmpty()) {
        // Only CUPS failures fall back to a file, and the answer is still the queue's failure even
        // when the text was kept.
        const HostResult kept = printToFile(fileOf(port), text);
        HostLog::write(kept.ok ? QStringLiteral("texto de \"%1\" guardado em %2").arg(documentName, fileOf(port))
                               : QStringLiteral("ERRO texto de \"%1\" não guardado: %2").arg(documentName, kept.failure));
    }
    return result;
}

DataPacket salePayments(const NonFiscalPrintRequest &request)
{
    DataPacket payments;
    payments.fields = {{"NMTIPORECE", FieldType::String, 40}, {"VRMOVIVEND", FieldType::Double, 0},
                       {"VRTROCO", FieldType::Double, 0}};
    // Without the sale's sequence number or the till's PARAMETROSQUB.CDS, the packet comes back
    // with its fields and no rows, and paymentLines then falls back to the amount paid.
    const QString sequence = textOf(request.parameters, 0, "NRSEQVENDA");
    DataPacket till;
    if (sequence.isEmpty() || !CdsFile::load(SitePaths::resolve(QStringLiteral("PARAMETROSQUB.CDS")), &till))
        return payments;
    // Payment rows of this sale for the till's branch and till, in the order of NRSEQUMOVI.
    const HostDatabase::Rows rows = HostDatabase::query(
        QStringLiteral("hostPagamentosDoCupom"),
        QStringLiteral("SELECT NMTIPORECE, VRMOVIVEND, VRTROCO FROM MOVCAIXA WHERE CDFILIAL = :P_CDFILIAL "
                       "AND CDCAIXA = :P_CDCAIXA AND NRSEQVENDA = :P_NRSEQVENDA ORDER BY NRSEQUMOVI"),
        {{QStringLiteral("P_CDFILIAL"), textOf(till, 0, "CDFILIAL")},
         {QStringLiteral("P_CDCAIXA"), textOf(till, 0, "CDCAIXA")},
         {QStringLiteral("P_NRSEQVENDA"), sequence}});
    for (const QList<QVariant> &row : rows.rows)
        payments.rows.append({row.value(0).toString(), row.value(1).toDouble(), row.value(2).toDouble()});
    return payments;
}

QString saleReceiptText(const SaleReceipt &receipt)
{
    const bool nfce = receipt.kind == SaleReceipt::Kind::Nfce;
    const bool sat = receipt.kind == SaleReceipt::Kind::Sat;
    // The kind picks the title; a SAT extract carries its number in the title, the others on a
    // line of their own.
    QString title = nfce ? QStringLiteral("DANFE NFC-e") : sat ? QStringLiteral("EXTRATO CF-e SAT") : QStringLiteral("CUPOM NÃO FISCAL");
    if (sat && !receipt.documentNumber.isEmpty())
        title += QStringLiteral(" No ") + receipt.documentNumber;
    QStringList lines{rule(QLatin1Char('=')), title};
    if (!sat && !receipt.documentNumber.isEmpty())
        lines << (nfce ? QStringLiteral("NFC-e No ") : QStringLiteral("No ")) + receipt.documentNumber;
    // The issue time is the document's own when given, else the current clock.
    lines << (receipt.issuedAt.isEmpty() ? PtBr::DateTimeToStr(Clock::now()) : receipt.issuedAt) << rule();
    lines += itemLines(receipt.sale);
    // The sale's own discount is inside the item lines already, so only its service charge appears
    // before the total.
    lines << rule() << serviceChargeLines(receipt.sale)
          << columns(QStringLiteral("TOTAL R$"), amount(SaleValue::saleTotal(receipt.sale)));
    lines += paymentLines(receipt.payments, receipt.paid, SaleValue::saleTotal(receipt.sale));
    if (!receipt.taxFederal.isEmpty() || !receipt.taxState.isEmpty())
        lines << QStringLiteral("Tributos aproximados R$") << columns(QStringLiteral("  federais"), receipt.taxFederal)
              << columns(QStringLiteral("  estaduais"), receipt.taxState);
    if (!receipt.finalBalance.trimmed().isEmpty())
        lines += receipt.finalBalance.trimmed().split(QLatin1Char('\n'));
    // Key, authorisation and QR code appear only on electronic documents.
    if (nfce || sat)
        lines += documentLines(receipt);
    if (!receipt.saleKey.isEmpty())
        lines << QStringLiteral("Venda: ") + receipt.saleKey;
    if (!receipt.pager.isEmpty())
        lines << QStringLiteral("SENHA: ") + receipt.pager;
    if (!receipt.buyer.isEmpty())
        lines << QStringLiteral("Consumidor: ") + receipt.buyer;
    // Two blank lines follow the closing rule.
    lines << rule(QLatin1Char('=')) << QString() << QString();
    return lines.join(QLatin1Char('\n'));
}

QString receiptText(const NonFiscalPrintRequest &request, const DataPacket &payments)
{
    const DataPacket &parameters = request.parameters;
    const auto field = [&parameters](const char *name) { return textOf(parameters, 0, name); };
    SaleReceipt receipt;
    // The till's document kind names the receipt: the electronic documents' own, else a
    // non-fiscal receipt.
    receipt.kind = request.kind == QLatin1String("EXTRATO_SAT")  ? SaleReceipt::Kind::Sat
                   : request.kind == QLatin1String("VENDA_NFCe") ? SaleReceipt::Kind::Nfce
                                                                 : SaleReceipt::Kind::NonFiscal;
    // A sale that is not a packet prints with no items.
    receipt.sale = request.sale.isPacket() ? request.sale.packet() : DataPacket();
    receipt.payments = payments;
    receipt.paid = numberOf(parameters, 0, "TOTALPAGO");
    receipt.issuedAt = emissionText(field("DATAEMISSNFCE"));
    // The electronic document's number when given, else the non-fiscal number.
    receipt.documentNumber = field("STNRNOTAFISCALCE").isEmpty() ? field("NRNAOFISCAL") : field("STNRNOTAFISCALCE");
    receipt.satSerial = field("NRSERIESAT");
    receipt.accessKey = field("CHAVEACESSONFCe");
    receipt.qrText = field("QRCODENFCe");
    receipt.protocol = field("PROTAUTNFCE");
    receipt.taxFederal = field("STIBPT");
    receipt.taxState = field("STIBPTES");
    receipt.saleKey = field("NRSEQVENDA");
    receipt.pager = field("SENHACUPOM");
    receipt.buyer = field("NMCONSUMIDOR");
    receipt.finalBalance = field("VRSALDOFINALCREDCONS");
    return saleReceiptText(receipt);
}

// A test's stop of the till as a print of one kind arrives, or a production printer's job, before
// anything of it is printed ("segura-impressao.txt" of the printers' folder naming the kind, the
// printer, or Imp_Extrato_SAT_Ger for the electronic receipt): the printer holds there until the file is removed, at most two minutes, and the
// test kills the till.
void holdAtPrint(const QString &kind)
{
    QFile control(QDir(SitePaths::resolve(QStringLiteral("Dados\\ImpressoraNaoFiscal")))
                      .filePath(QStringLiteral("segura-impressao.txt")));
    // The control file lists kinds separated by spaces; the print holds only when one of them
    // equals this kind, trimmed.
    if (!control.open(QIODevice::ReadOnly)
        || !QString::fromUtf8(control.readAll()).split(QLatin1Char(' '), Qt::SkipEmptyParts).contains(kind.trimmed()))
        return;
    control.close();
    HostLog::write(QStringLiteral("impressora não fiscal: %1 recebido, nada impresso; parada até que "
                                  "segura-impressao.txt seja apagado")
                       .arg(kind));
    // Polls every 10 ms for the file's removal, for at most 120000 ms.
    QDeadlineTimer limit(120000);
    while (control.exists() && !limit.hasExpired())
        QThread::msleep(10);
}

HostResult DisparaImpressaoNaoFiscal(const NonFiscalPrintRequest &request)
{
    // The hold comes first, so a till stopped here has printed nothing of this request.
    holdAtPrint(request.kind);
    HostResult result = HostResult::done();
    auto keep = [&result](const HostResult &one) {
        if (!one.ok && result.ok)
            result = one; // the first failure is the one reported; the other jobs still print
    };
    // The receipt is printed only when the request carries a sale packet; its payments are read
    // from the database by salePayments.
    if (request.sale.isPacket())
        keep(printText(portOfParameters(request.parameters), QStringLiteral("VendaCons ") + request.kind,
                       receiptText(request, salePayments(request))));
    if (request.tickets.isPacket()) {
        // The ticket printers and whether tickets print with the receipt come from the site's till
        // settings.
        const TillSpool till = TillSpool::forSite();
        // With the receipt only when no order print of the same tickets follows: the kitchen
        // gets each ticket once.
        if (request.kind == QLatin1String("PEDIDO") || till.ticketsWithReceipt)
            keep(printProductionJobs(productionJobs(request.tickets.packet(), till)));
    }
    return result;
}

HostResult ImprimePadrao(const PlainPrintRequest &request)
{
    // Plain text to the given port under the document name "VendaCons".
    return printText(request.cdPortImpNf, QStringLiteral("VendaCons"), request.text);
}

QString electronicReceiptText(const SatReceiptRequest &request)
{
    SaleReceipt receipt;
    // A CF-e number makes a SAT extract; without one the receipt is an NFC-e.
    receipt.kind = request.cfeNumber.isEmpty() ? SaleReceipt::Kind::Nfce : SaleReceipt::Kind::Sat;
    receipt.issuedAt = emissionText(request.emissionDate);
    receipt.sale = request.cdsVenda;
    receipt.payments = request.cdsMovCaixa;
    // Access key, QR text and protocol are not set here, so the document block shows at most the
    // SAT serial.
    receipt.documentNumber = request.cfeNumber;
    receipt.satSerial = request.satSerial;
    receipt.taxFederal = request.tax0;
    receipt.taxState = request.tax2;
    receipt.saleKey = request.savedSaleKey;
    receipt.pager = request.stSenhaPedido;
    receipt.finalBalance = request.stRecebAux15;
    return saleReceiptText(receipt);
}

HostResult Imp_Extrato_SAT_Ger(const SatReceiptRequest &request)
{
    holdAtPrint(QStringLiteral("Imp_Extrato_SAT_Ger"));
    DataPacket parameters;
    QString port;
    // The port is the first row's CDPORTIMPNF1 of PARAMETROSQUB.CDS; if the file cannot be loaded
    // or has no rows the port stays empty and printText sends to the spooler's "padrao".
    if (CdsFile::load(SitePaths::resolve(QStringLiteral("PARAMETROSQUB.CDS")), &parameters) && !parameters.rows.isEmpty())
        port = textOf(parameters, 0, "CDPORTIMPNF1");
    return printText(port, QStringLiteral("VendaCons ") + (request.cfeNumber.isEmpty() ? QStringLiteral("NFC-e")
                                                                                         : QStringLiteral("CF-e SAT")),
                     electronicReceiptText(request));
}

} // namespace NonFiscal
