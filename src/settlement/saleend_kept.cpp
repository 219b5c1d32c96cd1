// A sale's papers as kept in its folder until they are printed: one file holding the list of
// papers with each one's print parameter record, the tickets, the sale's rows and its tax
// summary, and the consumer's voucher of a badge sale, written once before the first paper goes
// out, and not synced to the disk (see save). A paper done is marked by an empty file of its own
// beside it: a mark is there or not, and costs no write to the disk of its own. A mark a power cut loses prints its paper again,
// which a stop between a paper's print and its mark may do anyway; a paper never goes unprinted.
#include "saleend_p.h"

#include <runtime/cdsfile.h>
#include <runtime/packetstream.h>

#include <QDataStream>
#include <QDebug>
#include <QFile>
#include <QHash>

#include <algorithm>

namespace {

const QString PapersFile = QStringLiteral("Papeis.dat");
constexpr quint32 Magic = 0x56435050; // "VCPP"
constexpr quint16 Version = 4;
// Kept by earlier versions, still read: packets in their XML form (3), and before the extract
// was a paper (2).
constexpr quint16 VersionXml = 3;
constexpr quint16 VersionWithoutPayments = 2;

QString doneFile(const QString &step)
{
    return step + QStringLiteral(".feito");
}

// A packet as the file holds it, in the binary form (the till alone reads it back, and the XML
// form cost a Receber more than all the rest of its papers); an absent packet (its dataset was
// closed) is an empty text.
QByteArray packetBytes(const Variant &packet)
{
    return packet.isPacket() ? PacketStream::bytes(packet.packet()) : QByteArray();
}

bool readPacket(quint16 version, const QByteArray &bytes, DataPacket *packet)
{
    return version == Version ? PacketStream::read(bytes, packet) : CdsFile::read(bytes, packet);
}

bool packetOfBytes(quint16 version, const QByteArray &bytes, Variant *packet)
{
    if (bytes.isEmpty()) {
        *packet = Variant();
        return true;
    }
    DataPacket read;
    if (!readPacket(version, bytes, &read))
        return false;
    *packet = Variant(read);
    return true;
}

// The papers as the first version of this file kept them: the list last ("Papeis.cds"), each
// paper's record, the tickets, the sale's rows and its tax summary, each in a packet file of its
// own; the tickets were one paper of every printer's ("VIAS"), and there was no voucher nor
// extract. A till that stopped in a sale's end still finds them after it is updated.
namespace Earlier {

const QString ListFile = QStringLiteral("Papeis.cds");

QString textAt(const DataPacket &list, int row, const char *field)
{
    const Variant value = list.value(row, QString::fromLatin1(field));
    return value.isBlank() ? QString() : value.toString();
}

Variant packetIn(const QDir &folder, const char *name)
{
    DataPacket packet;
    return CdsFile::load(folder.filePath(QString::fromLatin1(name)), &packet) ? Variant(packet) : Variant();
}

std::optional<KeptPapers> load(const QDir &folder)
{
    DataPacket list;
    if (!CdsFile::load(folder.filePath(ListFile), &list))
        return std::nullopt;
    KeptPapers kept;
    const auto flag = [&list](int row, const char *field) { return textAt(list, row, field) == QLatin1String("S"); };
    for (int row = 0; row < list.rows.size(); ++row) {
        EndPaper paper;
        paper.step = textAt(list, row, "ETAPA");
        paper.kind = textAt(list, row, "TIPO");
        paper.withTickets = flag(row, "VIAS");
        paper.withSale = flag(row, "VENDA");
        paper.card = flag(row, "CARTAO");
        if (!CdsFile::load(folder.filePath(QStringLiteral("Papel-%1-Registro.cds").arg(paper.step)), &paper.parameters))
            return std::nullopt;
        kept.papers << paper;
        kept.stVendeProdAux1 = textAt(list, row, "VENDEPRODAUX1");
    }
    kept.tickets = packetIn(folder, "Papel-Vias.cds");
    kept.sale = packetIn(folder, "Papel-Venda.cds");
    kept.taxes = packetIn(folder, "Papel-Impostos.cds");
    return kept;
}

} // namespace Earlier

} // namespace

bool KeptPapers::save(const QDir &folder, QString *error) const
{
    if (!QDir().mkpath(folder.path())) {
        if (error)
            *error = QStringLiteral("pasta %1 não criada").arg(folder.path());
        return false;
    }
    QByteArray content;
    QDataStream out(&content, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << Magic << Version << stVendeProdAux1 << qint32(papers.size());
    // The papers of one end share their print record: it is written out once.
    QList<std::pair<const DataPacket *, QByteArray>> records;
    for (const EndPaper &paper : papers) {
        auto record = std::find_if(records.cbegin(), records.cend(),
                                   [&paper](const auto &written) { return *written.first == paper.parameters; });
        if (record == records.cend())
            record = records.insert(records.cend(), {&paper.parameters, PacketStream::bytes(paper.parameters)});
        out << paper.step << paper.kind << paper.withTickets << paper.withSale << paper.card << paper.printer
            << record->second;
    }
    for (const Variant *packet : {&tickets, &sale, &taxes, &voucher, &payments})
        out << packetBytes(*packet);
    // Whole or not at all (a name of its own, renamed when complete), and not synced: the papers
    // stand for a sale whose files the start finds anyway, so a power cut that takes this file
    // takes nothing but the marks, and the start prints the sale's papers from the sale.
    const QString path = folder.filePath(PapersFile);
    QFile file(path + QStringLiteral(".novo"));
    const bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
    file.close();
    if (!written || !(QFile::remove(path) || !QFile::exists(path)) || !QFile::rename(file.fileName(), path)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        file.remove();
        return false;
    }
    return true;
}

std::optional<KeptPapers> KeptPapers::load(const QDir &folder)
{
    QFile file(folder.filePath(PapersFile));
    if (!file.open(QIODevice::ReadOnly))
        return Earlier::load(folder);
    QDataStream in(&file);
    in.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0;
    quint16 version = 0;
    qint32 count = 0;
    KeptPapers kept;
    in >> magic >> version >> kept.stVendeProdAux1 >> count;
    if (in.status() != QDataStream::Ok || magic != Magic
        || (version != Version && version != VersionXml && version != VersionWithoutPayments) || count < 0)
        return std::nullopt;
    QHash<QByteArray, DataPacket> records;
    for (qint32 n = 0; n < count; ++n) {
        EndPaper paper;
        QByteArray record;
        in >> paper.step >> paper.kind >> paper.withTickets >> paper.withSale >> paper.card >> paper.printer >> record;
        if (in.status() != QDataStream::Ok)
            return std::nullopt;
        if (!records.contains(record)) {
            DataPacket parameters;
            if (!readPacket(version, record, &parameters))
                return std::nullopt;
            records.insert(record, parameters);
        }
        paper.parameters = records.value(record);
        kept.papers << paper;
    }
    QList<Variant *> packets{&kept.tickets, &kept.sale, &kept.taxes, &kept.voucher};
    if (version != VersionWithoutPayments)
        packets << &kept.payments;
    for (Variant *packet : packets) {
        QByteArray bytes;
        in >> bytes;
        if (in.status() != QDataStream::Ok || !packetOfBytes(version, bytes, packet))
            return std::nullopt;
    }
    return kept;
}

bool KeptPapers::done(const QDir &folder, const QString &step)
{
    return QFile::exists(folder.filePath(doneFile(step)));
}

void KeptPapers::markDone(const QDir &folder, const QString &step)
{
    QFile mark(folder.filePath(doneFile(step)));
    if (!mark.open(QIODevice::WriteOnly))
        qWarning().noquote() << "paper" << step << "not marked done:" << mark.errorString();
}

void KeptPapers::forget(const QDir &folder)
{
    QFile::remove(folder.filePath(PapersFile));
    QFile::remove(folder.filePath(Earlier::ListFile));
}
