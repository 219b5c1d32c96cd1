// Production tickets of an order, handed with the order's papers to the settlement.
#include "ordersending.h"
#include "tickets.h"

#include <sale/formnames.h>
#include <sale/salecontext.h>
#include <sale/salestate.h>
#include <settlement/settlement.h>

#include <QDialog>
#include <QTimer>

void OrderEntry::ImprimeProducao(const TicketContext &Context)
{
    Tickets::TicketBuilder(m_context, Context).build();
    // The failover worker must not re-route jobs while the order's tickets are being handed to
    // the spooler; the order operation switches it on again at its end.
    if (QTimer *timer = m_context.form().findChild<QTimer *>(FormName::timImpressoraBackup))
        timer->stop();
    m_context.state().results.vaRetorno = Variant::array(10);
    // The papers are the settlement's: the desk's receipt, the tickets alone, each kept and
    // marked for the stored sale whose end this is.
    m_context.settlement().printOrderPapers(Context.NrSeqVenda, Context.VendaRealizada, Context.NrNaoFiscal);
}

void OrderEntry::buildProductionTickets(const TicketContext &Context)
{
    Tickets::TicketBuilder(m_context, OrderSending(m_context, Context).ticketContext()).build();
}
