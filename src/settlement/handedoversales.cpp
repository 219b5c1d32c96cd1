// The end of a stored sale the till stopped before: the start-up finished what the host does
// for it (its document, its card charge, its partners) and handed its lines over, and the
// screen sends their production tickets as a sale's end sends them.
#include "settlement.h"

#include <order/orderentry.h>
#include <runtime/abort.h>
#include <runtime/cdsfile.h>
#include <runtime/clientdataset.h>
#include <runtime/sitepaths.h>
#include <sale/codes.h>
#include <sale/salecontext.h>
#include <sale/saledatasets.h>
#include <sale/salestate.h>
#include <sale/tillfiles.h>

#include <QDebug>
#include <QDir>

#include <exception>

namespace {

QString textAt(const DataPacket &packet, const char *field)
{
    const Variant value = packet.rows.isEmpty() ? Variant() : packet.value(0, QString::fromLatin1(field));
    return value.isBlank() ? QString() : value.toString().trimmed();
}

void emptyIfOpen(ClientDataSet &dataset)
{
    if (dataset.Active())
        dataset.EmptyDataSet();
}

// Sends the tickets of one handed-over sale from its folder; false when the folder holds no
// whole hand-over.
bool sendTicketsOf(SaleContext &context, const QDir &folder)
{
    DataPacket sale, lines;
    if (!CdsFile::load(folder.filePath(QString::fromLatin1(TillFiles::HandedOverSale)), &sale)
        || !CdsFile::load(folder.filePath(QString::fromLatin1(TillFiles::HandedOverLines)), &lines))
        return false;
    SaleState &state = context.state();
    ClientDataSet &items = context.data().cdsItems;
    if (!items.SetData(lines))
        return false;
    state.settlement.stSenhaPedido = textAt(sale, "CDSENHAPED");
    OrderEntry::TicketContext tickets;
    tickets.NrSeqVenda = textAt(sale, "NRSEQVENDA");
    tickets.VendaRealizada = QStringLiteral("A");
    // A refusal while the tickets go out (a message and the silent abort) must not stop the
    // start-up with the stored sale's lines still in the screen's datasets.
    try {
        context.order().sendProductionTickets(tickets);
    } catch (const std::exception &failure) {
        qWarning().noquote() << "production tickets of sale" << tickets.NrSeqVenda << "not sent:" << failure.what();
    } catch (const EAbort &) {
        qWarning().noquote() << "production tickets of sale" << tickets.NrSeqVenda << "not sent: refused";
    }
    emptyIfOpen(items);
    emptyIfOpen(context.data().cdsImprimePedido);
    state.settlement.stSenhaPedido.clear();
    return true;
}

} // namespace

bool Settlement::finishHandedOverSales()
{
    const SaleState &state = m_context.state();
    if (state.host.stModoVenda != SaleMode::Counter)
        return false;
    bool sent = false;
    const QDir handedOver(SitePaths::resolve(state.params.stDSDIRCAD + QString::fromLatin1(TillFiles::HandedOverSales)));
    for (const QString &name : handedOver.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        QDir folder(handedOver.filePath(name));
        // Removed once its tickets went out: a stop before that sends them at the next start.
        if (sendTicketsOf(m_context, folder)) {
            folder.removeRecursively();
            sent = true;
        }
    }
    return sent;
}
