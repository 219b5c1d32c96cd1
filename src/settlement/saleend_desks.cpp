// Which papers each desk kind prints at an order's end. A new desk kind, or a paper a desk
// gains, is written here and nowhere else: the first Receber, Receber again and the start all
// print what this says.
#include "saleend_p.h"

#include <sale/codes.h>
#include <sale/salestate.h>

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

// The payment screen prints its own receipt when it confirmed, unless the till asks for ours.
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

EndPaper documentReceipt(const SaleState &state, bool hasTickets)
{
    return {EndPaper::Receipt, state.startup.stInicializaAux1, hasTickets, true, cardCharged(state), {}};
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
        if (!receiptWanted(state))
            return std::nullopt;
        return documentReceipt(state, hasTickets);
    case DeskKind::NoDocument:
        if (hasTickets)
            return receiptWanted(state) ? std::optional(documentReceipt(state, true)) : std::nullopt;
        return EndPaper{EndPaper::Receipt, QStringLiteral("CUPOM"), false, true, false, {}};
    }
    return std::nullopt;
}

EndPaper ticketsAlone()
{
    return {EndPaper::Tickets, QStringLiteral("PEDIDO"), true, false, false, {}};
}

} // namespace

namespace EndPapers {

QList<EndPaper> of(const SaleState &state, bool hasTickets, bool receiptInHand)
{
    QList<EndPaper> papers;
    // Table, tab and delivery orders print their tickets alone, and only where the till prints
    // them apart.
    if (state.host.stModoVenda != SaleMode::Counter) {
        if (hasTickets && ticketsPrintedApart(state))
            papers << ticketsAlone();
        return papers;
    }
    const std::optional<EndPaper> receipt = receiptOf(deskKindOf(state.params), state, hasTickets);
    if (receipt && receiptInHand)
        papers << *receipt;
    const bool ridingWithoutReceipt = receipt && receipt->withTickets && !receiptInHand;
    if (hasTickets && (ticketsPrintedApart(state) || ridingWithoutReceipt))
        papers << ticketsAlone();
    return papers;
}

} // namespace EndPapers
