/*
 * Keeps one order per recovery folder as CDS files: a header file holding one row of string
 * fields, and one file per dataset named by datasetNames(). keep writes the dataset files before
 * the header, and mark rewrites only the header. drop removes the header before the folder, and
 * read treats the header's presence as the whole order's presence. header() caches the last header
 * read under a mutex, keyed by site home, folder and the file's stat stamp. keep, mark and drop
 * all clear that cache before touching disk.
 */
#include "keptorder.h"

#include "recoveryfiles.h"

#include <runtime/cdsfile.h>
#include <sale/salestate_sale.h>

#include <runtime/sitepaths.h>

#include <QDebug>
#include <QDir>

#include <sys/stat.h>

#include <mutex>
#include <stdexcept>

namespace {

constexpr const char *folderName = "PedidoEnviado";
const QString headerFile = QStringLiteral("Pedido.cds");

// The column order here is the order headerValues produces and the order readHeader reads by index
// 0 to 10, so a field added or moved must change all three together.
const QStringList headerFields{
    QStringLiteral("CHAVE"),     QStringLiteral("ETAPA"),        QStringLiteral("MODO"),
    QStringLiteral("NRVENDAREST"), QStringLiteral("NRCOMANDA"),  QStringLiteral("NRMESA"),
    QStringLiteral("NRCOMANDAEXIB"), QStringLiteral("CDCLIENTE"), QStringLiteral("CDCONSUMIDOR"),
    QStringLiteral("CDVENDEDOR"), QStringLiteral("CDSENHAPED")};

// A stage is stored by name, and its index in this list is the Stage enum value. For example,
// Written is saved as "GRAVADO" and read back as index 1, so this list must follow the enum's
// order.
const QStringList stageNames{QStringLiteral("ENVIADO"), QStringLiteral("GRAVADO"), QStringLiteral("PRODUCAO")};

QString folder(const QString &DSDIRCAD)
{
    return RecoveryFiles::path(DSDIRCAD, folderName);
}

QString fileOf(const QString &DSDIRCAD, const QString &name)
{
    return QDir(folder(DSDIRCAD)).filePath(name);
}

QStringList headerValues(const KeptOrder &order)
{
    return {order.key, stageNames.at(int(order.stage)), order.mode, order.NRVENDAREST, order.NRCOMANDA,
            order.NRMESA, order.NrComandaExib, order.CDCLIENTE, order.CDCONSUMIDOR, order.CDVENDEDOR,
            order.CDSENHAPED};
}

DataPacket headerPacket(const KeptOrder &order)
{
    DataPacket packet;
    for (const QString &field : headerFields)
        packet.fields.append({field, FieldType::String, 100, false});
    QList<Variant> row;
    for (const QString &value : headerValues(order))
        row.append(Variant(value));
    packet.rows.append(row);
    return packet;
}

bool readHeader(const DataPacket &packet, KeptOrder *order)
{
    // Zero rows or more than one row count as an unreadable header, the same as a load failure.
    if (packet.rows.size() != 1)
        return false;
    auto text = [&](int column) { return packet.value(0, headerFields.at(column)).toString(); };
    // An unknown stage name gives -1 from indexOf and, like an empty key, makes the whole header
    // unreadable.
    const int stage = stageNames.indexOf(text(1));
    if (text(0).isEmpty() || stage < 0)
        return false;
    *order = KeptOrder{text(0), KeptOrder::Stage(stage), text(2), text(3), text(4), text(5), text(6), text(7),
                       text(8), text(9), text(10), {}};
    return true;
}

void save(const QString &file, const DataPacket &packet)
{
    QString error;
    // A failed save becomes an exception carrying CdsFile's error text, which keep and mark let
    // through to their callers.
    if (!CdsFile::save(file, packet, &error))
        throw std::runtime_error(error.toStdString());
}

} // namespace

namespace {

// The host's arguments a kept order holds, each beside its own field.
struct SaleField
{
    QString KeptOrder::*kept;
    QString HostArguments::*host;
};

// CDSENHAPED is left out of this table because takeSale sets it from the password and giveSale
// does not hand it back to the host.
const SaleField saleFields[] = {
    {&KeptOrder::mode, &HostArguments::stModoVenda},
    {&KeptOrder::NRVENDAREST, &HostArguments::stNRVENDAREST},
    {&KeptOrder::NRCOMANDA, &HostArguments::stNRCOMANDA},
    {&KeptOrder::NRMESA, &HostArguments::stNRMESA},
    {&KeptOrder::NrComandaExib, &HostArguments::stNrComandaExib},
    {&KeptOrder::CDCLIENTE, &HostArguments::stCdClienteVenda},
    {&KeptOrder::CDCONSUMIDOR, &HostArguments::stCdConsumidorVenda},
    {&KeptOrder::CDVENDEDOR, &HostArguments::stCDVENDEDOR},
};

} // namespace

bool KeptOrder::ofSale(const HostArguments &host) const
{
    // Only mode, sale number and tab number decide the match; table, client, consumer and waiter
    // may differ.
    return mode == host.stModoVenda && NRVENDAREST == host.stNRVENDAREST && NRCOMANDA == host.stNRCOMANDA;
}

void KeptOrder::takeSale(const HostArguments &host, const QString &password)
{
    for (const SaleField &field : saleFields)
        this->*field.kept = host.*field.host;
    CDSENHAPED = password;
}

void KeptOrder::giveSale(HostArguments &host) const
{
    for (const SaleField &field : saleFields)
        host.*field.host = this->*field.kept;
}

namespace {

// A file as it is on disk now: absent, or its inode, size and times. A kept order's file is
// replaced whole when written, so its stamp changes with every write.
struct Stamp
{
    bool present = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    bool operator==(const Stamp &other) const
    {
        auto same = [](const timespec &a, const timespec &b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; };
        return present == other.present && device == other.device && inode == other.inode && size == other.size
               && same(modified, other.modified) && same(changed, other.changed);
    }
};

Stamp stampOf(const QByteArray &file)
{
    struct stat info;
    // A failed stat, for instance an absent file, yields a stamp with present false, so two looks
    // at a missing file compare equal.
    if (::stat(file.constData(), &info) != 0)
        return {};
    return {true, info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
}

// The kept order's header as last read, with where its file is: mapping the folder onto the
// site reads the folders on the way, which a look at the file's stamp does not. Known only for
// one site and one folder at a time; forgotten whenever this till writes or drops its order.
struct Known
{
    QString home;
    QString DSDIRCAD;
    QByteArray header;
    Stamp stamp;
    std::optional<KeptOrder> order;
};

// Guards known. header() holds it across a whole read, and forget() waits for that read to finish.
std::mutex knownLock;
std::optional<Known> known;

void forget()
{
    const std::lock_guard lock(knownLock);
    known.reset();
}

} // namespace

namespace KeptOrders {

const QStringList &datasetNames()
{
    static const QStringList names{QStringLiteral("cdsItems"), QStringLiteral("cdsItPromoComb"),
                                   QStringLiteral("cdsObsItens"), QStringLiteral("cdsObsItensEst"),
                                   QStringLiteral("cdsItensCancelados")};
    return names;
}

std::optional<KeptOrder> read(const QString &DSDIRCAD)
{
    const QString header = fileOf(DSDIRCAD, headerFile);
    if (!QFile::exists(header))
        return std::nullopt;
    DataPacket packet;
    QString error;
    KeptOrder order;
    if (!CdsFile::load(header, &packet, &error) || !readHeader(packet, &order)) {
        qWarning().noquote() << "kept order unreadable:" << header << error;
        return std::nullopt;
    }
    for (const QString &name : datasetNames()) {
        DataPacket kept;
        if (!CdsFile::load(fileOf(DSDIRCAD, name + QStringLiteral(".cds")), &kept, &error)) {
            qWarning().noquote() << "kept order unreadable:" << error;
            return std::nullopt;
        }
        order.packets.append(kept);
    }
    return order;
}

std::optional<KeptOrder> header(const QString &DSDIRCAD)
{
    const std::lock_guard lock(knownLock);
    const QString home = SitePaths::home();
    // A cache hit needs the same site home, the same folder and an unchanged stamp. A header
    // cached as absent keeps answering none without a load while the file stays absent.
    if (known && known->home == home && known->DSDIRCAD == DSDIRCAD && stampOf(known->header) == known->stamp)
        return known->order;
    known.reset();
    const QByteArray file = QFile::encodeName(fileOf(DSDIRCAD, headerFile));
    // The stamp taken before reading is compared again afterwards, so a write that lands during
    // the read is not cached under the older stamp.
    const Stamp before = stampOf(file);
    std::optional<KeptOrder> order = read(DSDIRCAD);
    if (order)
        order->packets.clear();
    // Written meanwhile by someone else: read again next time.
    if (stampOf(file) == before)
        known = Known{home, DSDIRCAD, file, before, order};
    return order;
}

// The packets first, the header last: a kept order is whole once its header is there.
void keep(const QString &DSDIRCAD, const KeptOrder &order)
{
    // Clearing the cache first keeps header() from answering with the previous order while these
    // files change.
    forget();
    QDir().mkpath(folder(DSDIRCAD));
    // With the old header gone before the packets are rewritten, a stop mid-write leaves no
    // header, which read counts as no order rather than an old header over new packets.
    QFile::remove(fileOf(DSDIRCAD, headerFile));
    for (int i = 0; i < datasetNames().size(); ++i)
        save(fileOf(DSDIRCAD, datasetNames().at(i) + QStringLiteral(".cds")), order.packets.value(i));
    mark(DSDIRCAD, order);
}

void mark(const QString &DSDIRCAD, const KeptOrder &order)
{
    forget();
    save(fileOf(DSDIRCAD, headerFile), headerPacket(order));
}

// The header first: an order without it is none.
void drop(const QString &DSDIRCAD)
{
    forget();
    QFile::remove(fileOf(DSDIRCAD, headerFile));
    // The header is already gone, so if this recursive removal fails, the leftover dataset files
    // no longer make a kept order.
    if (!QDir(folder(DSDIRCAD)).removeRecursively())
        qWarning().noquote() << "kept order not deleted:" << folder(DSDIRCAD);
}

} // namespace KeptOrders
