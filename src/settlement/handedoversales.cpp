// The end of a stored sale the till stopped before: the start-up finished what the host does
// for it (its document, its card charge, its partners) and handed it over, and the screen ends
// it as every door does (saleend_p.h): its papers kept in its folder, printed, each once.
#include "saleend_p.h"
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
#include <QFile>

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

// The sale's texts its papers print, and its payment screen's confirmation, by which its receipt
// is printed or not as at its Receber, set from the hand-over for the length of its end and given
// back after it: the screen's first sale starts from what it had.
class HandedOverTexts
{
public:
    HandedOverTexts(SettlementTexts &texts, const DataPacket &sale) : m_texts(texts), m_before(texts)
    {
        texts.stSenhaPedido = textAt(sale, "CDSENHAPED");
        texts.stRecebAux17 = textAt(sale, "CHAVEACESSONFCe");
        texts.stRecebAux18 = textAt(sale, "QRCODENFCe");
        texts.stRecebAux19 = textAt(sale, "DATAEMISSNFCE");
        texts.stRecebAux23 = textAt(sale, "PROTAUTNFCE");
        texts.stRecebAux3 = textAt(sale, "STNRNOTAFISCALCE");
        texts.stRecebAux16 = textAt(sale, "NRSERIESAT");
        texts.stRecebAux21 = textAt(sale, "STIBPT");
        texts.stRecebAux22 = textAt(sale, "STIBPTES");
        texts.stConfRecebimento = textAt(sale, "CONFRECEBIMENTO");
    }
    ~HandedOverTexts() { m_texts = m_before; }
    HandedOverTexts(const HandedOverTexts &) = delete;
    HandedOverTexts &operator=(const HandedOverTexts &) = delete;

private:
    SettlementTexts &m_texts;
    SettlementTexts m_before;
};

// The sale's client and consumer, whose name its tickets print, set from the hand-over for the
// length of its end and given back after it.
class HandedOverConsumer
{
public:
    HandedOverConsumer(HostArguments &host, const DataPacket &sale) : m_host(host), m_before(host)
    {
        host.stCdClienteVenda = textAt(sale, "CDCLIENTE");
        host.stCdConsumidorVenda = textAt(sale, "CDCONSUMIDOR");
    }
    ~HandedOverConsumer()
    {
        m_host.stCdClienteVenda = m_before.stCdClienteVenda;
        m_host.stCdConsumidorVenda = m_before.stCdConsumidorVenda;
    }
    HandedOverConsumer(const HandedOverConsumer &) = delete;
    HandedOverConsumer &operator=(const HandedOverConsumer &) = delete;

private:
    HostArguments &m_host;
    HostArguments m_before;
};

// One packet of the hand-over into its dataset; false when the host handed none (it writes the
// components, observations and payments only for a sale that has rows of them).
bool takeIfHanded(const QDir &folder, const char *file, ClientDataSet &dataset)
{
    DataPacket packet;
    return CdsFile::load(folder.filePath(QString::fromLatin1(file)), &packet) && dataset.SetData(packet);
}

// The papers of one sale the host handed over from its folder: its production tickets (with its
// promotions' components and its lines' observations as its save sent them), and its receipt
// when the host handed that over too (the sale's rows as the receipt prints them, its payments);
// false when the folder holds no whole hand-over.
bool endHandedOverSale(SaleContext &context, const QDir &folder)
{
    DataPacket sale, lines;
    if (!CdsFile::load(folder.filePath(QString::fromLatin1(TillFiles::HandedOverSale)), &sale)
        || !CdsFile::load(folder.filePath(QString::fromLatin1(TillFiles::HandedOverLines)), &lines))
        return false;
    SaleDatasets &data = context.data();
    if (!data.cdsItems.SetData(lines))
        return false;
    takeIfHanded(folder, TillFiles::HandedOverComponents, data.cdsItPromoComb);
    takeIfHanded(folder, TillFiles::HandedOverObservations, data.cdsObsItens);
    const bool receiptInHand = takeIfHanded(folder, TillFiles::HandedOverReceipt, data.cdsVenda);
    if (receiptInHand)
        takeIfHanded(folder, TillFiles::HandedOverPayments, data.cdsMovCaixa);
    const HandedOverTexts texts(context.state().settlement, sale);
    const HandedOverConsumer consumer(context.state().host, sale);
    OrderEntry::TicketContext tickets;
    tickets.NrSeqVenda = textAt(sale, "NRSEQVENDA");
    tickets.VendaRealizada = QStringLiteral("A");
    tickets.NrNaoFiscal = textAt(sale, "NRNAOFISCAL");
    StoredSaleEnd end(context);
    // A refusal while the papers go out (a message and the silent abort) must not stop the
    // start-up with the stored sale's lines still in the screen's datasets.
    end.endInFolder(folder, [&] {
        try {
            context.order().buildProductionTickets(tickets);
            end.printPapers(tickets.NrSeqVenda, tickets.VendaRealizada, tickets.NrNaoFiscal, receiptInHand);
        } catch (const std::exception &failure) {
            qWarning().noquote() << "papers of sale" << tickets.NrSeqVenda << "not printed:" << failure.what();
        } catch (const EAbort &) {
            qWarning().noquote() << "papers of sale" << tickets.NrSeqVenda << "not printed: refused";
        }
    }, {});
    for (ClientDataSet *dataset : {&data.cdsItems, &data.cdsItPromoComb, &data.cdsObsItens, &data.cdsImprimePedido,
                                   &data.cdsVenda, &data.cdsMovCaixa})
        emptyIfOpen(*dataset);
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
        const QDir folder(handedOver.filePath(name));
        if (StoredSaleEnd::isEnded(name)) {
            QDir(folder).removeRecursively();
            continue;
        }
        // Papers kept by an end the till stopped in the middle of are the ones printed: the
        // host's hand-over beside them, of the same sale, would print them anew.
        if (StoredSaleEnd(m_context).resumeKept(folder) || endHandedOverSale(m_context, folder))
            sent = true;
        // Neither papers kept whole nor a whole hand-over (its lines first, its sale's file last):
        // what a stop left of the folder of a sale that ended, its removal cut short; or papers
        // whose keeping a stop cut short, of a sale the host hands over anew while its recovery
        // files are there.
        else if (!QFile::exists(folder.filePath(QString::fromLatin1(TillFiles::HandedOverSale)))
                 || !QFile::exists(folder.filePath(QString::fromLatin1(TillFiles::HandedOverLines))))
            QDir(folder).removeRecursively();
    }
    // A voucher the start did not hand over with a stored sale is of a sale never stored.
    SaleVoucher::discard(m_context);
    return sent;
}
