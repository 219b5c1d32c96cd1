// Which papers each desk kind prints at an order's end. A new desk kind, or a paper a desk
// gains, is written here and nowhere else: the first Receber, Receber again and the start all
// print what this says.
#include "saleend_p.h"

#include <sale/codes.h>
#include <sale/salestate.h>

#include <algorithm>

namespace {

enum class DeskKind { FiscalPrinter, Nfce, Sat, NoDocument };

DeskKind deskKindOf(const Parameters &params)
{
    if (params.boUTILIZAIMPFIS)
        return DeskKind::FiscalPrinter;
    if (params.boSISTEMAQUBNFCE)
        return DeskKind::Nfce;
    return params.boSISTEMAQUBSAT ? DeskKind::Sat : DeskKind::NoDocument;
}

// A document the payment screen issued has the host's electronic receipt instead of ours
// (EndPaper::Extract), unless the till asks for ours.
bool receiptWanted(const SaleState &state)
{
    return !isYes(state.settlement.stConfRecebimento) || isYes(state.params.stIDIMPCUPMEI);
}

bool cardCharged(const SaleState &state)
{
    return !state.settlement.stCompraCredAux2.isEmpty() && state.params.stIDUTILTEF == QLatin1String("T");
}

bool ticketsPrintedApart(const SaleState &state)
{
    return isYes(state.params.stIDIMPPEDPROD) && !state.host.stNrComandaExib.startsWith(QLatin1String("ENC"));
}

// `withTickets` here says the tickets ride on the receipt's print; they are then papers of their
// own of the receipt's kind (EndPapers::of).
EndPaper documentReceipt(const SaleState &state, bool hasTickets)
{
    return {EndPaper::Receipt, state.startup.stInicializaAux1, hasTickets, true, cardCharged(state), {}, {}};
}

// The desk's receipt of a counter sale, or none.
std::optional<EndPaper> receiptOf(DeskKind desk, const SaleState &state, bool hasTickets)
{
    switch (desk) {
    case DeskKind::FiscalPrinter:
        // The printer's coupon, closed during the sale, is the customer's paper.
        return std::nullopt;
    case DeskKind::Nfce: // the DANFE
    case DeskKind::Sat:  // the CF-e's extract
        // The tickets never ride on the host's receipt; the sale's rows are kept for it.
        if (!receiptWanted(state))
            return EndPaper{EndPaper::Extract, state.startup.stInicializaAux1, false, true, false, {}, {}};
        return documentReceipt(state, hasTickets);
    case DeskKind::NoDocument:
        if (hasTickets)
            return receiptWanted(state) ? std::optional(documentReceipt(state, true)) : std::nullopt;
        return EndPaper{EndPaper::Receipt, QStringLiteral("CUPOM"), false, true, false, {}, {}};
    }
    return std::nullopt;
}

// One paper a printer: a stop between two printers' tickets leaves only the second to print.
QList<EndPaper> ticketPapers(const QString &kind, const QStringList &printers)
{
    QList<EndPaper> papers;
    for (int place = 0; place < printers.size(); ++place)
        papers << EndPaper{EndPaper::ticketsStep(place + 1), kind, true, false, false, {}, printers.at(place)};
    return papers;
}

// A ticket without a port goes to the print service's default printer.
QString printerKey(const QString &port)
{
    const QString key = port.trimmed().toUpper();
    return key.isEmpty() ? QStringLiteral("PADRAO") : key;
}

QString textAt(const DataPacket &packet, int row, int column)
{
    const Variant value = column < 0 ? Variant() : packet.rows.at(row).value(column);
    return value.isBlank() ? QString() : value.toString();
}

// The tickets in the order the order wrote them: numbered down from 999.
QList<int> writtenOrder(const DataPacket &tickets)
{
    const int number = tickets.fieldIndex(QStringLiteral("NRSEQITEM"));
    QList<int> rows;
    for (int row = 0; row < tickets.rows.size(); ++row)
        rows.append(row);
    if (number >= 0)
        std::stable_sort(rows.begin(), rows.end(), [&tickets, number](int a, int b) {
            return tickets.rows.at(a).value(number).toInt() > tickets.rows.at(b).value(number).toInt();
        });
    return rows;
}

} // namespace

namespace EndPapers {

QList<EndPaper> of(const SaleState &state, const QStringList &ticketPrinters, bool receiptInHand,
                   const QString &voucherKind)
{
    const bool hasTickets = !ticketPrinters.isEmpty();
    QList<EndPaper> papers;
    // The consumer signs the voucher at the counter: it comes out first, as the road made it.
    if (!voucherKind.isEmpty())
        papers << EndPaper{EndPaper::Voucher, voucherKind, false, false, false, {}, {}};
    const QString alone = QStringLiteral("PEDIDO");
    // Table, tab and delivery orders print their tickets alone, and only where the till prints
    // them apart.
    if (state.host.stModoVenda != SaleMode::Counter) {
        if (hasTickets && ticketsPrintedApart(state))
            papers << ticketPapers(alone, ticketPrinters);
        return papers;
    }
    std::optional<EndPaper> receipt = receiptOf(deskKindOf(state.params), state, hasTickets);
    const bool riding = receipt && receipt->withTickets;
    // The receipt is a paper of its own, apart from the tickets that ride on its print: a printer
    // that refuses one is told by its own name, and each is marked as it is done.
    if (receipt && receiptInHand) {
        receipt->withTickets = false;
        papers << *receipt;
    }
    if (!hasTickets)
        return papers;
    if (ticketsPrintedApart(state) || (riding && !receiptInHand))
        papers << ticketPapers(alone, ticketPrinters);
    else if (riding)
        papers << ticketPapers(receipt->kind, ticketPrinters);
    return papers;
}

QStringList ticketPrintersOf(const Variant &tickets)
{
    QStringList printers;
    if (!tickets.isPacket())
        return printers;
    const DataPacket &rows = tickets.packet();
    const int port = rows.fieldIndex(QStringLiteral("CDPORIMPPROD"));
    for (int row : writtenOrder(rows)) {
        const QString printer = printerKey(textAt(rows, row, port));
        if (!printers.contains(printer))
            printers << printer;
    }
    return printers;
}

Variant ticketsOf(const Variant &tickets, const QString &printer)
{
    if (!tickets.isPacket() || printer.isEmpty())
        return tickets;
    const DataPacket &all = tickets.packet();
    const int port = all.fieldIndex(QStringLiteral("CDPORIMPPROD"));
    DataPacket mine;
    mine.fields = all.fields;
    for (int row = 0; row < all.rows.size(); ++row)
        if (printerKey(textAt(all, row, port)) == printer)
            mine.rows.append(all.rows.at(row));
    return Variant(mine);
}

} // namespace EndPapers
