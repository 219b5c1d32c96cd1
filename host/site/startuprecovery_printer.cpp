// The fiscal-printer desk's interrupted sale: the receipt the printer keeps open, closed with the
// stored sale's payments or cancelled with the sale recorded as the tape cancels it.

#include "startuprecovery_p.h"

#include <host/devices/fiscalprinter.h>
#include <host/ground/hostdatabase.h>
#include <host/ground/hostlog.h>
#include "salesaving.h"
#include <host/ground/salevalue.h>

#include <runtime/money.h>
#include <runtime/packetstream.h>

#include <QFile>

#include <algorithm>
#include <cmath>

namespace StartupRecovery::detail {

namespace {

// The printer knows an item by the code printed on the receipt (the product's tree or bar
// code) and by the name it prints; the record keeps the product's own code and name.
struct Product
{
    QString code;
    QString name;
};

Product productOfPrinterItem(const FiscalPrinter::Item &item)
{
    const HostDatabase::Rows rows = HostDatabase::query(
        QStringLiteral("hostProdutoDoCodigoImpresso"),
        QStringLiteral("SELECT CDPRODUTO, NMPRODUTO FROM PRODUTO WHERE CDARVPROD = :P_CODIGO OR CDBARPRODUTO = :P_CODIGO "
                       "OR CDPRODUTO = :P_CODIGO ORDER BY CDPRODUTO"),
        {{QStringLiteral("P_CODIGO"), item.code}});
    if (rows.rows.isEmpty())
        return {item.code, item.name};
    return {rows.rows.first().value(0).toString().trimmed(), rows.rows.first().value(1).toString().trimmed()};
}

QString textAt(const DataPacket &lines, int row, const char *name)
{
    const Variant value = lines.value(row, QString::fromLatin1(name));
    return value.isBlank() ? QString() : value.toString().trimmed();
}

// Whether a line of the sale is the printer's item: the code the printer was given (the
// product's bar code when it has one, else its tree code), the quantity, and the value the
// item counts for on the tape, to the cent.
bool sameItem(const DataPacket &lines, int row, const FiscalPrinter::Item &item)
{
    const QString barCode = textAt(lines, row, "CDPRODIMPFIS");
    const QString code = barCode.isEmpty() ? textAt(lines, row, "CDARVPROD") : barCode;
    const SaleValue::Line line = SaleValue::lineOf(lines, row);
    return code == item.code.trimmed() && std::abs(line.quantity - item.quantity) < 0.0005
        && std::abs(line.value() - item.total()) < 0.005;
}

// Columns every line of one sale shares, which a line made from the printer's item takes from
// the sale's other lines.
const char *const SaleColumns[] = {"CDFILIAL",     "CDLOJA",          "CDOPERADOR",  "CDVENDEDOR",  "DTABERCAIX",
                                   "NRCUPOMFIS",   "NRCONTCUPOMFISC", "NRINSCRCONS", "NMCONSVEND",  "DSENDEVENDA",
                                   "NRIDESTRANGEIRA", "DTHRABERMESA", "NRMESA",      "NRVENDAREST", "NRCOMANDA"};

// The line of item `number` (from 1) as the printer keeps it: the record keeps the product's
// own code, and the columns the sale's lines share from `sale` (the sale's first line, when the
// recovery file has one).
QList<Variant> lineOfItem(const DataPacket &lines, int number, const FiscalPrinter::Item &item, const QList<Variant> &sale)
{
    QList<Variant> row(lines.fields.size());
    auto set = [&](const char *name, const Variant &value) {
        const int column = lines.fieldIndex(QString::fromLatin1(name));
        if (column >= 0)
            row[column] = value;
    };
    for (const char *name : SaleColumns) {
        const int column = lines.fieldIndex(QString::fromLatin1(name));
        if (column >= 0 && column < sale.size())
            row[column] = sale.at(column);
    }
    const Product product = productOfPrinterItem(item);
    set("CDPRODUTO", product.code);
    set("NMPRODUTO", product.name);
    set("SGUNIDADE", item.unit);
    set("CDPRODIMPFIS", item.code);
    set("NRSEQ", QStringLiteral("%1").arg(number, 3, 10, QLatin1Char('0')));
    set("QTPRODCOMVEN", item.quantity);
    set("VRPRECCOMVEN", item.price);
    set("VRUNITVENDCL", 0.0);
    set("VRDESCCOMVEN", item.discount);
    set("VRACRCOMVEN", item.addition);
    set("ACRESITEM", 0.0);
    return row;
}

// The lines the printer cancels with the receipt, which the record must hold line for line:
// every item the printer holds and has not cancelled, in its order, each the sale's own line
// where the recovery file has it. An item the file lacks was sold on the printer just before
// the till stopped, before its line reached the file: it is made from what the printer keeps.
// A line of the file the printer does not hold is not on the tape, so not in the record; each
// difference is logged. With no file to read, every line is the printer's.
DataPacket linesOnTheTape(DataPacket lines, const FiscalPrinter &printer)
{
    if (lines.fields.isEmpty())
        lines.fields = {{"CDFILIAL", FieldType::String, 4},      {"CDPRODUTO", FieldType::String, 20},
                        {"NMPRODUTO", FieldType::String, 50},    {"SGUNIDADE", FieldType::String, 10},
                        {"QTPRODCOMVEN", FieldType::Double, 0},  {"VRPRECCOMVEN", FieldType::Double, 0},
                        {"VRDESCCOMVEN", FieldType::Double, 0},  {"VRACRCOMVEN", FieldType::Double, 0}};
    const QList<Variant> sale = lines.rows.isEmpty() ? QList<Variant>() : lines.rows.first();
    DataPacket onTape;
    onTape.fields = lines.fields;
    int next = 0; // the first line of the file not yet matched
    const QList<FiscalPrinter::Item> &items = printer.openItems();
    for (int number = 1; number <= items.size(); ++number) {
        const FiscalPrinter::Item &item = items.at(number - 1);
        if (item.cancelled)
            continue;
        int found = next;
        while (found < lines.rows.size() && !sameItem(lines, found, item))
            ++found;
        if (found == lines.rows.size()) {
            if (!lines.rows.isEmpty())
                HostLog::write(QStringLiteral("recuperação: o item %1 (%2) do cupom não está no arquivo de recuperação; "
                                              "registrado como a impressora o guarda")
                                   .arg(number, 3, 10, QLatin1Char('0'))
                                   .arg(item.name));
            onTape.rows.append(lineOfItem(lines, number, item, sale));
            continue;
        }
        for (int left = next; left < found; ++left)
            HostLog::write(QStringLiteral("recuperação: a linha %1 do arquivo de recuperação não está no cupom e não foi registrada")
                               .arg(textAt(lines, left, "NRSEQ")));
        onTape.rows.append(lines.rows.at(found));
        next = found + 1;
    }
    for (int left = next; left < lines.rows.size(); ++left)
        HostLog::write(QStringLiteral("recuperação: a linha %1 do arquivo de recuperação não está no cupom e não foi registrada")
                           .arg(textAt(lines, left, "NRSEQ")));
    return onTape;
}

// The stored sale of this receipt, when the till stopped after the save.
QString storedSale(const DataPacket &parameters, const FiscalPrinter &printer, QString *error)
{
    const HostDatabase::Rows rows = HostDatabase::query(
        QStringLiteral("hostVendaDoCupomAberto"),
        QStringLiteral("SELECT NRSEQVENDA FROM VENDA WHERE CDFILIAL = :P_CDFILIAL AND CDCAIXA = :P_CDCAIXA "
                       "AND NRCUPOMFIS = :P_CUPOM AND NRSERIEIMP = :P_SERIE AND IDSITUVENDA = 'O' "
                       "ORDER BY NRSEQVENDA DESC"),
        {{QStringLiteral("P_CDFILIAL"), parameter(parameters, "CDFILIAL")},
         {QStringLiteral("P_CDCAIXA"), parameter(parameters, "CDCAIXA")},
         {QStringLiteral("P_CUPOM"), QStringLiteral("%1").arg(printer.coo(), 6, 10, QLatin1Char('0'))},
         {QStringLiteral("P_SERIE"), printer.serial()}});
    *error = rows.error;
    return rows.rows.isEmpty() ? QString() : rows.rows.first().value(0).toString().trimmed();
}

// What the stored sale put on its receipt's subtotal beside its lines: its service charge, and
// the sale-wide discount (a cashback, loyalty points) it was stored less of. The base keeps
// the discount only as what its total lacks of its lines and charge.
struct SubtotalCharges
{
    double discount = 0;
    double serviceCharge = 0;
};

SubtotalCharges storedCharges(const DataPacket &parameters, const QString &saleKey)
{
    const HostDatabase::Rows rows = HostDatabase::query(
        QStringLiteral("hostAcrescimosDaVenda"),
        QStringLiteral("SELECT I.QTPRODCOMVEN, I.VRPRECCOMVEN, I.VRUNITVENDCL, I.VRDESCCOMVEN, I.VRACRCOMVEN, "
                       "V.VRTXSERVICO, V.VRTOTVENDA FROM VENDA V LEFT JOIN ITEMVENDA I ON I.CDFILIAL = V.CDFILIAL "
                       "AND I.CDCAIXA = V.CDCAIXA AND I.NRSEQVENDA = V.NRSEQVENDA WHERE V.CDFILIAL = :P_CDFILIAL "
                       "AND V.CDCAIXA = :P_CDCAIXA AND V.NRSEQVENDA = :P_NRSEQVENDA"),
        {{QStringLiteral("P_CDFILIAL"), parameter(parameters, "CDFILIAL")},
         {QStringLiteral("P_CDCAIXA"), parameter(parameters, "CDCAIXA")},
         {QStringLiteral("P_NRSEQVENDA"), saleKey}});
    if (rows.rows.isEmpty())
        return {};
    DataPacket sale;
    for (const char *name : {"QTPRODCOMVEN", "VRPRECCOMVEN", "VRUNITVENDCL", "VRDESCCOMVEN", "VRACRCOMVEN", "VRTXSERVICO"})
        sale.fields.append({QString::fromLatin1(name), FieldType::Double, 0});
    for (const QList<QVariant> &row : rows.rows) {
        QList<Variant> line;
        for (int column = 0; column < sale.fields.size(); ++column)
            line.append(row.value(column).toDouble());
        sale.rows.append(line);
    }
    SubtotalCharges charges;
    charges.serviceCharge = SaleValue::serviceCharge(sale);
    const double stored = rows.rows.first().value(6).toDouble();
    charges.discount = std::max(0.0, Money::Trunc2(SaleValue::saleTotal(sale) - stored));
    return charges;
}

// The sale was stored before the receipt closed: the receipt is closed with its stored payments.
Outcome closeStoredReceipt(const DataPacket &parameters, FiscalPrinter &printer, const QString &saleKey, Outcome outcome,
                           const Say &say, const QString &dsDirCad)
{
    QString refusal;
    if (!printer.paymentsRegistered()) {
        const SubtotalCharges charges = storedCharges(parameters, saleKey);
        refusal = printer.registerPayments(storedPayments(parameters, saleKey), charges.discount, charges.serviceCharge);
    }
    if (refusal.isEmpty())
        refusal = printer.endClosing();
    outcome.saleKey = saleKey;
    if (!refusal.isEmpty())
        return endRecovery(outcome, Outcome::Kind::Failed,
                           QStringLiteral("O cupom fiscal %1 não foi fechado: %2").arg(outcome.coupon, refusal), say,
                           dsDirCad);
    handOverTickets(parameters, saleKey, dsDirCad);
    return endRecovery(outcome, Outcome::Kind::Closed, QString(), say, dsDirCad);
}

// The sale was not stored: its receipt is cancelled on the printer and the sale recorded
// cancelled with the lines on the tape.
Outcome cancelOpenReceipt(const DataPacket &parameters, FiscalPrinter &printer, Outcome outcome, const Say &say,
                          const QString &dsDirCad)
{
    DataPacket lines = linesOnTheTape(loadLines(recoveryPath(dsDirCad, SaleFile)), printer);
    fillSaleColumns(lines, parameters);
    const DataPacket cancelledLines = loadLines(recoveryPath(dsDirCad, CancelledFile));

    const CouponCancelAnswer cancelled = printer.Cancela_Cupom_Imp(
        CouponCancelRequest{parameter(parameters, "IDESQUEMA"), false, false, true, parameter(parameters, "CDFILIAL"),
                            parameter(parameters, "CDCAIXA"), printer.serial()});
    if (!cancelled.ok)
        return endRecovery(outcome, Outcome::Kind::Failed,
                           QStringLiteral("O cupom fiscal %1 não foi cancelado: %2").arg(outcome.coupon, cancelled.failure),
                           say, dsDirCad);

    // The coupon is cancelled on the tape: the sale is noted with it (its number, the printer and
    // the lines the tape cancelled), so the start that records it has them whatever comes.
    const QString salePath = recoveryPath(dsDirCad, SaleFile);
    noteSave(parameters, salePath, firstLineAt(lines),
             noteDetails(salePath) + "cupom=" + outcome.coupon.toUtf8() + "\nserieimp=" + printer.serial().toUtf8()
                 + "\nenviada=" + PacketStream::bytes(lines).toBase64() + '\n');
    CancelledSaleRecord record = cancelledRecord(parameters, lines, cancelledLines);
    record.documentNumber = outcome.coupon;
    record.nrSerieImp = printer.serial();
    record.dsModeloEcfVe = parameter(parameters, "DSMODELOECFVE");
    record.dsMarcaEcfVe = parameter(parameters, "DSMARCAECFVE");
    record.ecfImp = parameter(parameters, "ECFIMP");
    record.stRecebAux20 = QStringLiteral("E");
    const CancellationAnswer recorded = SaleSaving::recordInterruptedSale(record, tillOpening(parameters));
    keyAnswered(recorded.result.isFailure() ? QString() : recorded.result.toString().trimmed());
    // Refused by the base (a rule, a constraint, a lock): the sale stays the start's, aside, out
    // of the way of the next sale, for the start that records it.
    if (refusedByTheBase(recorded.result) && QFile::exists(salePath)) {
        HostLog::write(QStringLiteral("recuperação: a base recusou o registro da venda do cupom %1: %2")
                           .arg(outcome.coupon, recorded.result.failureText()));
        noteRefusedRecord(salePath);
        keepAside(dsDirCad, refusedRecordFolder(parameters));
        return endRecovery(outcome, Outcome::Kind::Failed,
                           QStringLiteral("O cupom fiscal %1 foi cancelado, mas a base recusou o registro da venda "
                                          "cancelada. A venda fica guardada neste caixa e será registrada como "
                                          "cancelada, com o cupom %1, quando a base aceitar o registro, no próximo "
                                          "início do sistema.")
                               .arg(outcome.coupon),
                           say, dsDirCad);
    }
    if (recorded.result.isFailure())
        return endRecovery(outcome, Outcome::Kind::Failed,
                           QStringLiteral("O cupom fiscal %1 foi cancelado, mas a venda cancelada não foi registrada na "
                                          "base: %2. Os arquivos de recuperação foram mantidos.")
                               .arg(outcome.coupon, recorded.result.toString()),
                           say, dsDirCad);
    outcome.saleKey = recorded.result.toString();
    for (const QString &text : recorded.told)
        say(text);
    const Outcome cancelledSale = endRecovery(outcome, Outcome::Kind::Cancelled, QString(), say, dsDirCad);
    HostLog::write(QStringLiteral("recuperação: cupom %1 cancelado, venda cancelada %2 registrada com %3 itens")
                       .arg(outcome.coupon, outcome.saleKey)
                       .arg(lines.rows.size()));
    return cancelledSale;
}

// No coupon is open, but the recovery file still holds a sale: one whose coupon closed after its
// save, before the till reached the sale's end (its partner postings, its production tickets). Its
// save's note finds it in the base, and it is ended as a stored sale of any desk is. A sale the
// note does not find stored was never closed on this printer: its coupon was cancelled with it,
// and, unless the note names that coupon (the start cancelled it and has yet to record it), the
// file is left as it was, for the next sale to take.
Outcome endSaleOfClosedCoupon(const DataPacket &parameters, const Say &say)
{
    const QString dsDirCad = parameter(parameters, "DSDIRCAD");
    const QString salePath = recoveryPath(dsDirCad, SaleFile);
    if (!QFile::exists(salePath))
        return {};
    const DataPacket lines = loadLines(salePath);
    const SaveNote note = readNote(salePath);
    if (lines.rows.isEmpty() || !note.valid)
        return {};
    SaleInBase inBase = saleInBase(parameters, note);
    inBase.folder = dsDirCad;
    // A coupon an earlier start cancelled on the tape, whose record the base does not hold (the
    // start stopped before it, or before it set the refused sale aside): recorded now, as any
    // desk records its interrupted sale.
    if (inBase.kind == SaleInBase::Kind::Absent && !note.coupon.isEmpty()) {
        CardProgramAtStart cards;
        return recoverInterruptedSale(parameters, say, dsDirCad, cards);
    }
    return settledByTheBase(parameters, inBase, lines, say).value_or(Outcome{});
}

} // namespace

Outcome recoverPrinterReceipt(const DataPacket &parameters, const std::function<void(const QString &)> &tell)
{
    Outcome outcome;
    auto say = [&](const QString &text) {
        outcome.message = text;
        HostLog::write(QStringLiteral("recuperação: ") + text);
        if (tell)
            tell(text);
    };
    FiscalPrinter &printer = FiscalPrinter::forSite();
    if (!printer.receiptOpen())
        return endSaleOfClosedCoupon(parameters, say);
    outcome.coupon = QStringLiteral("%1").arg(printer.coo(), 6, 10, QLatin1Char('0'));
    const QString dsDirCad = parameter(parameters, "DSDIRCAD");

    QString error;
    const QString saleKey = storedSale(parameters, printer, &error);
    if (!error.isEmpty())
        return endRecovery(outcome, Outcome::Kind::Failed,
                           QStringLiteral("O cupom fiscal %1 ficou aberto na impressora, mas a base não respondeu para "
                                          "saber se a venda foi gravada: %2. O cupom continua aberto; reinicie o sistema "
                                          "quando a base voltar.")
                               .arg(outcome.coupon, error),
                           say, dsDirCad);
    // Each road is announced before the outcome goes to it, so that the outcome's message holds the words.
    if (!saleKey.isEmpty()) {
        say(QStringLiteral("A venda %1 foi gravada, mas o sistema parou antes de fechar o cupom fiscal %2. "
                           "O cupom será fechado agora com os pagamentos da venda.")
                .arg(saleKey, outcome.coupon));
        return closeStoredReceipt(parameters, printer, saleKey, outcome, say, dsDirCad);
    }
    say(QStringLiteral("Uma venda foi interrompida com o cupom fiscal %1 aberto na impressora. "
                       "O cupom será cancelado e a venda registrada como cancelada; refaça a venda.")
            .arg(outcome.coupon));
    return cancelOpenReceipt(parameters, printer, outcome, say, dsDirCad);
}

} // namespace StartupRecovery::detail
