// A sale's papers as kept in its folder until they are printed: each paper's print parameter
// record, the tickets, the sale's rows and tax summary, and the list of papers, written last.
// A paper done is marked by a file of its own beside them, so a mark is written whole or not at
// all.
#include "saleend_p.h"

#include <runtime/cdsfile.h>

#include <QDebug>
#include <QFile>

namespace {

const QString ListFile = QStringLiteral("Papeis.cds");
const QString TicketsFile = QStringLiteral("Papel-Vias.cds");
const QString SaleFile = QStringLiteral("Papel-Venda.cds");
const QString TaxesFile = QStringLiteral("Papel-Impostos.cds");

QString recordFile(const QString &step)
{
    return QStringLiteral("Papel-%1-Registro.cds").arg(step);
}

QString doneFile(const QString &step)
{
    return step + QStringLiteral(".feito");
}

QString flag(bool value)
{
    return value ? QStringLiteral("S") : QStringLiteral("N");
}

bool flagAt(const DataPacket &list, int row, const char *field)
{
    return list.value(row, QString::fromLatin1(field)).toString() == QLatin1String("S");
}

QString textAt(const DataPacket &list, int row, const char *field)
{
    const Variant value = list.value(row, QString::fromLatin1(field));
    return value.isBlank() ? QString() : value.toString();
}

DataPacket listOf(const KeptPapers &kept)
{
    DataPacket list;
    list.fields = {{QStringLiteral("ETAPA"), FieldType::String, 10},  {QStringLiteral("TIPO"), FieldType::String, 20},
                   {QStringLiteral("VIAS"), FieldType::String, 1},    {QStringLiteral("VENDA"), FieldType::String, 1},
                   {QStringLiteral("CARTAO"), FieldType::String, 1},
                   {QStringLiteral("VENDEPRODAUX1"), FieldType::String, 2000}};
    for (const EndPaper &paper : kept.papers)
        list.rows.append({paper.step, paper.kind, flag(paper.withTickets), flag(paper.withSale), flag(paper.card),
                          kept.stVendeProdAux1});
    return list;
}

// An absent packet (its dataset was closed) is no file.
bool savePacket(const QDir &folder, const QString &name, const Variant &packet, QString *error)
{
    QFile::remove(folder.filePath(name));
    return !packet.isPacket() || CdsFile::save(folder.filePath(name), packet.packet(), error);
}

Variant loadPacket(const QDir &folder, const QString &name)
{
    DataPacket packet;
    return CdsFile::load(folder.filePath(name), &packet) ? Variant(packet) : Variant();
}

} // namespace

bool KeptPapers::save(const QDir &folder, QString *error) const
{
    if (!QDir().mkpath(folder.path())) {
        if (error)
            *error = QStringLiteral("pasta %1 não criada").arg(folder.path());
        return false;
    }
    for (const EndPaper &paper : papers) {
        if (!CdsFile::save(folder.filePath(recordFile(paper.step)), paper.parameters, error))
            return false;
    }
    return savePacket(folder, TicketsFile, tickets, error) && savePacket(folder, SaleFile, sale, error)
        && savePacket(folder, TaxesFile, taxes, error) && CdsFile::save(folder.filePath(ListFile), listOf(*this), error);
}

std::optional<KeptPapers> KeptPapers::load(const QDir &folder)
{
    DataPacket list;
    if (!CdsFile::load(folder.filePath(ListFile), &list))
        return std::nullopt;
    KeptPapers kept;
    for (int row = 0; row < list.rows.size(); ++row) {
        EndPaper paper{textAt(list, row, "ETAPA"), textAt(list, row, "TIPO"), flagAt(list, row, "VIAS"),
                       flagAt(list, row, "VENDA"), flagAt(list, row, "CARTAO"), {}};
        if (!CdsFile::load(folder.filePath(recordFile(paper.step)), &paper.parameters))
            return std::nullopt;
        kept.papers << paper;
        kept.stVendeProdAux1 = textAt(list, row, "VENDEPRODAUX1");
    }
    kept.tickets = loadPacket(folder, TicketsFile);
    kept.sale = loadPacket(folder, SaleFile);
    kept.taxes = loadPacket(folder, TaxesFile);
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
