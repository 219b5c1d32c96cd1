// Production tickets: one job per production printer, each saved under the name the printer
// failover looks for before it goes to the spooler.
#include "nonfiscal.h"

#include <host/ground/hostlog.h>

#include <runtime/cdsfile.h>
#include <runtime/clock.h>
#include <runtime/ptbr.h>
#include <runtime/sitepaths.h>

#include <QDir>
#include <QSaveFile>

#include <algorithm>
#include <atomic>

namespace NonFiscal {

namespace {

// Paper width in columns: the heading's rules and each job's closing rule are this many
// characters.
constexpr int Width = 40;

// A blank field reads as an empty string and any other value is trimmed, so callers can test for a
// missing field with isEmpty.
QString textOf(const DataPacket &packet, int row, const char *field)
{
    const Variant value = packet.value(row, QString::fromLatin1(field));
    return value.isBlank() ? QString() : value.toString().trimmed();
}

// Ports are compared trimmed and upper-cased, so " cups:Bar" and "CUPS:BAR" count as one printer
// and share one job.
QString keyOf(const QString &port)
{
    return port.trimmed().toUpper();
}

// One printer a ticket goes to, with the address of its backup map row.
struct Destination
{
    QString port;
    QString address;
};

// The primary printer is always listed, even with an empty port. The secondary and pull printers
// are added only when their port is non-empty and differs from every port already listed. For
// example, primary "A", secondary "a" and pull "B" give A and B.
QList<Destination> destinationsOf(const DataPacket &tickets, int row)
{
    QList<Destination> found{{textOf(tickets, row, "CDPORIMPPROD"), textOf(tickets, row, "DSENDPORTA")}};
    if (textOf(tickets, row, "IDIMPRODUVEZ") == QLatin1String("S"))
        return found;
    const Destination others[] = {{textOf(tickets, row, "CDPORIMPPROD2"), textOf(tickets, row, "DSENDPORTA2")},
                                  {textOf(tickets, row, "PORTAPUXA"), textOf(tickets, row, "DSENDPORTAPUXA")}};
    for (const Destination &other : others) {
        const bool known = std::any_of(found.cbegin(), found.cend(), [&](const Destination &d) {
            return keyOf(d.port) == keyOf(other.port);
        });
        if (!other.port.isEmpty() && !known)
            found.append(other);
    }
    return found;
}

// The tickets in the order the order wrote them: numbered down from 999.
QList<int> writtenOrder(const DataPacket &tickets)
{
    QList<int> rows;
    for (int row = 0; row < tickets.rows.size(); ++row)
        rows.append(row);
    // Highest NRSEQITEM first, so 999 precedes 998; the stable sort keeps packet order among rows
    // with equal numbers.
    std::stable_sort(rows.begin(), rows.end(), [&tickets](int a, int b) {
        return tickets.value(a, QStringLiteral("NRSEQITEM")).toInt() > tickets.value(b, QStringLiteral("NRSEQITEM")).toInt();
    });
    return rows;
}

// Fields that are blank drop their whole line, label included; the heading comes from the first
// ticket row that reaches a given printer.
QString heading(const DataPacket &tickets, int row)
{
    QStringList lines{QString(Width, QLatin1Char('=')), QStringLiteral("PEDIDO")};
    auto add = [&](const char *label, const char *field) {
        const QString value = textOf(tickets, row, field);
        if (!value.isEmpty())
            lines << QString::fromLatin1(label) + value;
    };
    add("COMANDA: ", "DSCOMANDA");
    add("MESA: ", "NRMESA");
    add("SENHA: ", "SENHACUPOM");
    add("GARÇOM: ", "NMVENDEDOR");
    add("CONSUMIDOR: ", "NMCONSVEND");
    // The time stamp is taken when the heading is built, not read from the order.
    lines << PtBr::DateTimeToStr(Clock::now()) << QString(Width, QLatin1Char('-'));
    return lines.join(QLatin1Char('\n'));
}

QString ticketLines(const DataPacket &tickets, int row)
{
    QStringList lines{QStringLiteral("%1 x %2").arg(PtBr::FloatToStr(tickets.value(row, QStringLiteral("QTPRODCOMVEN")).toDouble()),
                                                     textOf(tickets, row, "NMPRODUTO"))};
    const QString parent = textOf(tickets, row, "NOMEPRODPAI");
    // The parent's name is added only when it differs from the item's own name, so an item that is
    // its own parent is not named twice.
    if (!parent.isEmpty() && parent != textOf(tickets, row, "NMPRODUTO"))
        lines << QStringLiteral("  (") + parent + QLatin1Char(')');
    const QString note = textOf(tickets, row, "DSOBSERVACAO");
    if (!note.isEmpty())
        lines << QStringLiteral("  OBS: ") + note;
    const QString parentNote = textOf(tickets, row, "DSOBSPRODPAI");
    if (!parentNote.isEmpty())
        lines << QStringLiteral("  OBS: ") + parentNote;
    return lines.join(QLatin1Char('\n'));
}

QString parameterOf(const DataPacket &parameters, const char *field)
{
    // Only the first row of the parameters packet counts; an empty packet yields empty text for
    // every field.
    return parameters.rows.isEmpty() ? QString() : textOf(parameters, 0, field);
}

bool saveBackup(const ProductionJob &job)
{
    const QString folder = backupFolder();
    // QSaveFile replaces the target only on commit, so a failed write leaves no partial copy under
    // the job's name.
    QSaveFile file(QDir(folder).filePath(job.documentName));
    const bool saved = QDir().mkpath(folder) && file.open(QIODevice::WriteOnly)
                       && file.write(job.text.toUtf8()) >= 0 && file.commit();
    if (!saved)
        HostLog::write(QStringLiteral("ERRO cópia do pedido \"%1\" não guardada em %2: %3")
                           .arg(job.documentName, folder, file.errorString()));
    return saved;
}

// One counter for the whole process. Each job name takes the next value, so two jobs created in
// the same second still get different names.
std::atomic<int> jobSerial{0};

} // namespace

TillSpool TillSpool::forSite()
{
    TillSpool till;
    DataPacket parameters;
    // If the parameters file does not load, the desk stays empty and ticketsWithReceipt keeps its
    // default of true.
    if (CdsFile::load(SitePaths::resolve(QStringLiteral("PARAMETROSQUB.CDS")), &parameters)) {
        till.cdCaixa = parameterOf(parameters, "CDCAIXA");
        till.ticketsWithReceipt = parameterOf(parameters, "IDIMPPEDPROD") != QLatin1String("S");
    }
    DataPacket map;
    if (CdsFile::load(SitePaths::resolve(QStringLiteral("Dados\\IMPBACKUP\\cdsImpBackup.cds")), &map)) {
        for (int row = 0; row < map.rows.size(); ++row)
            till.sequenceOfAddress.insert(keyOf(textOf(map, row, "DSENDPORTA")), textOf(map, row, "NRSEQIMPRLOJA"));
    }
    return till;
}

QString TillSpool::sequenceOf(const QString &address) const
{
    // A blank or unknown address gives an empty sequence, which documentName turns into "00000".
    return address.trimmed().isEmpty() ? QString() : sequenceOfAddress.value(keyOf(address));
}

QString documentName(const QDateTime &when, const QString &printerSequence, const QString &cdCaixa, int serial)
{
    const QString sequence = printerSequence.isEmpty() ? QStringLiteral("00000") : printerSequence;
    // An empty desk becomes "000". Sequence "12", desk "3" and serial 7 give
    // "<yyMMddHHmmss>PD_12_3_0007.txt". A serial above 9999 simply gets more digits.
    const QString desk = cdCaixa.isEmpty() ? QStringLiteral("000") : cdCaixa;
    return QStringLiteral("%1PD_%2_%3_%4.txt")
        .arg(when.toString(QStringLiteral("yyMMddHHmmss")), sequence, desk)
        .arg(serial, 4, 10, QLatin1Char('0'));
}

QList<ProductionJob> productionJobs(const DataPacket &tickets, const TillSpool &till)
{
    QList<ProductionJob> jobs;
    QHash<QString, QStringList> bodies;
    // Jobs are kept in the order their printer is first reached, and each printer's ticket lines
    // are gathered under its port key.
    for (int row : writtenOrder(tickets)) {
        for (const Destination &destination : destinationsOf(tickets, row)) {
            const QString key = keyOf(destination.port);
            if (!bodies.contains(key)) {
                jobs.append({destination.port, destination.address, QString(), heading(tickets, row)});
                bodies.insert(key, {});
            }
            // This always finds a job, because a job is appended the first time a key is seen.
            auto job = std::find_if(jobs.begin(), jobs.end(), [&](const ProductionJob &j) { return keyOf(j.port) == key; });
            // The job takes the first non-empty address any of its tickets gives, so its name can
            // carry the printer's backup sequence.
            if (job->address.isEmpty())
                job->address = destination.address;
            bodies[key] << ticketLines(tickets, row);
        }
    }
    // All jobs of one call share one moment; only their serials differ.
    const QDateTime now = Clock::now();
    for (ProductionJob &job : jobs) {
        job.text += QLatin1Char('\n') + bodies.value(keyOf(job.port)).join(QLatin1Char('\n')) + QLatin1Char('\n')
                    + QString(Width, QLatin1Char('=')) + QStringLiteral("\n\n");
        job.documentName = documentName(now, till.sequenceOf(job.address), till.cdCaixa, ++jobSerial);
    }
    return jobs;
}

QString backupFolder()
{
    return SitePaths::resolve(QStringLiteral("DADOS\\IMPBACKUP"));
}

HostResult printProductionJobs(const QList<ProductionJob> &jobs)
{
    QStringList failed;
    for (const ProductionJob &job : jobs) {
        // The wait before each job comes ahead of its backup copy and its print.
        holdAtPrint(job.port.isEmpty() ? QStringLiteral("padrao") : job.port);
        // Saved before it is sent: the failover re-prints a stuck job from this copy.
        saveBackup(job);
        const HostResult printed = printText(job.port, job.documentName, job.text);
        // A failed printer does not stop the rest; each failure is reported with its port and the
        // reason given.
        if (!printed.ok)
            failed << QStringLiteral("%1 (%2)").arg(job.port.isEmpty() ? QStringLiteral("padrao") : job.port, printed.failure);
    }
    if (failed.isEmpty())
        return HostResult::done();
    return {false, QStringLiteral("Pedido não impresso em: ") + failed.join(QStringLiteral("; "))};
}

} // namespace NonFiscal
