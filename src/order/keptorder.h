#pragma once

#include <runtime/datapacket.h>

#include <QList>
#include <QString>

#include <optional>

struct HostArguments;

// An order of a table, tab or delivery sale, kept on the till from the moment it is sent until
// its last step is done, in the folder "PedidoEnviado" beside the open sale's recovery files
// (parameter DSDIRCAD), so that a stop of the program loses nothing of it: the key it is sent
// under (the base keeps the key with the order's rows), the sale it belongs to, what was sent,
// and the last step done. A send whose answer was lost is looked up under its key before
// anything is sent again; each later step is marked done as it is done, so a stop resumes at the
// first step not done and never does one twice. Private to order entry.
struct KeptOrder
{
    enum class Stage {
        Sent,       // sent, its outcome not known: looked up under its key, and sent once if absent
        Written,    // in the base: the tab's surcharge, the log, the give-ups and the tickets to do
        Production, // only the production tickets are left to print
    };

    QString key;
    Stage stage = Stage::Sent;
    // The sale: the host's arguments it was sent with, and its order password.
    QString mode;
    QString NRVENDAREST;
    QString NRCOMANDA;
    QString NRMESA;
    QString NrComandaExib;
    QString CDCLIENTE;
    QString CDCONSUMIDOR;
    QString CDVENDEDOR;
    QString CDSENHAPED;
    // What was sent: cdsItems, cdsItPromoComb, cdsObsItens, cdsObsItensEst and cdsItensCancelados.
    QList<DataPacket> packets;

    bool ofSale(const HostArguments &host) const;
    void takeSale(const HostArguments &host, const QString &password);
    void giveSale(HostArguments &host) const;
};

namespace KeptOrders {

// The names of the kept datasets, in the order of KeptOrder::packets.
const QStringList &datasetNames();

// The kept order; none when there is none. A kept order that cannot be read is logged and
// counts as none.
std::optional<KeptOrder> read(const QString &DSDIRCAD);
// The kept order without its packets, as read() would give it: read again only when its file
// is not the one read last (asked often, on every line of a sale, it costs one look at the
// file's stamp).
std::optional<KeptOrder> header(const QString &DSDIRCAD);
// Keeps the order whole. Throws std::runtime_error naming the file when it cannot be written:
// an order the till could not keep is not sent.
void keep(const QString &DSDIRCAD, const KeptOrder &order);
// Marks the order's stage (its packets stay as kept). Throws as keep does.
void mark(const QString &DSDIRCAD, const KeptOrder &order);
// Forgets the kept order. A failed deletion is logged.
void drop(const QString &DSDIRCAD);

} // namespace KeptOrders
