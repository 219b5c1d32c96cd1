// A sale's papers as kept in its folder until they are printed: one file holding the list of
// papers with each one's print parameter record, the tickets, the sale's rows and its tax
// summary, and the consumer's voucher of a badge sale, written once before the first paper goes
// out, and not synced to the disk (see save). A paper done is marked by an empty file of its own
// beside it: a mark is there or not, and costs no write to the disk of its own. A mark a power cut loses prints its paper again,
// which a stop between a paper's print and its mark may do anyway; a paper never goes unprinted.
#include "saleend_p.h"

#include <runtime/cdsfile.h>

#include <QDataStream>
#include <QDebug>
#include <QFile>
#include <QHash>

namespace {

const QString PapersFile = QStringLiteral("Papeis.dat");
constexpr quint32 Magic = 0x56435050; // "VCPP"
constexpr quint16 Version = 3;
constexpr quint16 VersionWithoutPayments = 2; // kept before the extract was a paper: still read

QString doneFile(const QString &step)
{
    return step + QStringLiteral(".feito");
}

// A packet as the file holds it; an absent packet (its dataset was closed) is an empty text.
bool packetBytes(const Variant &packet, QByteArray *bytes, QString *error)
{
    bytes->clear();
    return !packet.isPacket() || CdsFile::write(packet.packet(), bytes, error);
}

bool packetOfBytes(const QByteArray &bytes, Variant *packet)
{
    if (bytes.isEmpty()) {
        *packet = Variant();
        return true;
    }
    DataPacket read;
    if (!CdsFile::read(bytes, &read))
        return false;
    *packet = Variant(read);
    return true;
}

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
    QHash<const void *, QByteArray> records;
    QByteArray bytes;
    for (const EndPaper &paper : papers) {
        const void *shared = paper.parameters.rows.constData();
        auto record = records.constFind(shared);
        if (record == records.constEnd()) {
            if (!CdsFile::write(paper.parameters, &bytes, error))
                return false;
            record = records.insert(shared, bytes);
        }
        out << paper.step << paper.kind << paper.withTickets << paper.withSale << paper.card << paper.printer << *record;
    }
    for (const Variant *packet : {&tickets, &sale, &taxes, &voucher, &payments}) {
        if (!packetBytes(*packet, &bytes, error))
            return false;
        out << bytes;
    }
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
        return std::nullopt;
    QDataStream in(&file);
    in.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0;
    quint16 version = 0;
    qint32 count = 0;
    KeptPapers kept;
    in >> magic >> version >> kept.stVendeProdAux1 >> count;
    if (in.status() != QDataStream::Ok || magic != Magic || (version != Version && version != VersionWithoutPayments)
        || count < 0)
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
            if (!CdsFile::read(record, &parameters))
                return std::nullopt;
            records.insert(record, parameters);
        }
        paper.parameters = records.value(record);
        kept.papers << paper;
    }
    QList<Variant *> packets{&kept.tickets, &kept.sale, &kept.taxes, &kept.voucher};
    if (version == Version)
        packets << &kept.payments;
    for (Variant *packet : packets) {
        QByteArray bytes;
        in >> bytes;
        if (in.status() != QDataStream::Ok || !packetOfBytes(bytes, packet))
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
}
