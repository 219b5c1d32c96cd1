// The start-up recovery's recovery files and the till's parameters, as every part of it reads them.

#include "startuprecovery_p.h"

#include <host/ground/hostdatabase.h>
#include <host/ground/hostlog.h>

#include <runtime/cdsfile.h>
#include <runtime/ptbr.h>
#include <runtime/sitepaths.h>

#include <QFile>

namespace StartupRecovery::detail {

QString parameter(const DataPacket &parameters, const char *name)
{
    const Variant value = parameters.value(0, QString::fromLatin1(name));
    return value.isBlank() ? QString() : value.toString().trimmed();
}

QString recoveryPath(const QString &dsDirCad, const char *fileName)
{
    return SitePaths::resolve(dsDirCad + QString::fromLatin1(fileName));
}

// The lines of a recovery file keep quantities and, for cancelled lines, prices as texts
// with a decimal comma; the records of the base take numbers.
DataPacket withNumbers(DataPacket packet)
{
    for (const char *name : {"QTPRODCOMVEN", "VRPRECCOMVEN", "VRDESCCOMVEN", "VRACRCOMVEN", "ACRESITEM"}) {
        const int column = packet.fieldIndex(QString::fromLatin1(name));
        if (column < 0)
            continue;
        packet.fields[column].type = FieldType::Double;
        packet.fields[column].size = 0;
        for (QList<Variant> &row : packet.rows) {
            const Variant value = row.value(column);
            if (value.isBlank())
                row[column] = 0.0;
            else if (value.kind() == Variant::Kind::Text)
                row[column] = PtBr::StrToFloat(value.toString().trimmed());
        }
    }
    return packet;
}

// A recovery file with the lines its journal took after it; a torn last record (the till
// stopped while writing it) is left out and logged.
bool loadRecoveryFile(const QString &path, DataPacket *packet, QString *error)
{
    QString note;
    if (!CdsFile::loadJournaled(path, packet, error, &note))
        return false;
    if (!note.isEmpty())
        HostLog::write(QStringLiteral("recuperação: ") + note);
    return true;
}

DataPacket loadLines(const QString &path)
{
    DataPacket packet;
    if (!QFile::exists(path))
        return packet;
    QString error;
    if (!loadRecoveryFile(path, &packet, &error)) {
        HostLog::write(QStringLiteral("arquivo de recuperação %1 ilegível: %2").arg(path, error));
        return {};
    }
    return withNumbers(packet);
}

namespace {

// A column every line carries, filled where blank: the branch the record is kept under, and
// the sale's client, which the lines of the open sale do not hold.
void fillBlank(DataPacket &lines, const QString &name, int size, const QString &value)
{
    int column = lines.fieldIndex(name);
    if (column < 0) {
        lines.fields.append({name, FieldType::String, size});
        for (QList<Variant> &row : lines.rows)
            row.append(Variant());
        column = int(lines.fields.size()) - 1;
    }
    for (QList<Variant> &row : lines.rows) {
        if (row.value(column).isBlank() || row.value(column).toString().trimmed().isEmpty())
            row[column] = value;
    }
}

} // namespace

// The branch, and the client a counter sale of the till is made to (parameter CDCLIENTE).
void fillSaleColumns(DataPacket &lines, const DataPacket &parameters)
{
    fillBlank(lines, QStringLiteral("CDFILIAL"), 4, parameter(parameters, "CDFILIAL"));
    fillBlank(lines, QStringLiteral("CDCLIENTE"), 21, parameter(parameters, "CDCLIENTE"));
}

// When the till was opened: the moment the sale was made in, which the record keeps.
QDateTime tillOpening(const DataPacket &parameters)
{
    const Variant opening = parameters.value(0, QStringLiteral("DTABERCAIX"));
    return opening.kind() == Variant::Kind::DateTime ? opening.toDateTime() : QDateTime();
}

// The day the till's sales are booked on (Dados/Cadastros/DataMovimento.cds), as every sale
// of the till records it; the opening's day when the file is missing.
QDateTime movementDay(const DataPacket &parameters)
{
    DataPacket day;
    if (CdsFile::load(SitePaths::resolve(QStringLiteral("Dados\\Cadastros\\DataMovimento.cds")), &day)) {
        const Variant value = day.value(0, QStringLiteral("DATAMOVIMENTO"));
        if (value.kind() == Variant::Kind::DateTime && value.toDateTime().isValid())
            return value.toDateTime();
    }
    const Variant opening = parameters.value(0, QStringLiteral("DTABERCAIX"));
    return opening.kind() == Variant::Kind::DateTime ? opening.toDateTime().date().startOfDay() : QDateTime();
}

// The note a sale's save leaves beside its recovery file: which file it was (the digest of its
// bytes: each sale writes its file anew at its first line) and the desk's last sale key before
// the save. Any sale the desk holds after that key is this one, stored or recorded cancelled:
// the desk's sales are this till's alone and one at a time. Without the note the sale never
// reached its save. The note goes with the file when the sale ends.
QString saveNotePath(const QString &salePath)
{
    return CdsFile::noteName(salePath);
}

CleanUpStop &cleanUpStop()
{
    static CleanUpStop stop;
    return stop;
}

// The cancelled lines first, the sale's file next: while the sale's file is there the sale is,
// whole, for a start after a stop to end again (its cancelled lines went into its record before
// the clean-up, and its note finds that record); once the file is gone nothing of it is read.
void removeRecoveryFiles(const QString &dsDirCad)
{
    for (const char *name : {CancelledFile, SaleFile}) {
        QString error;
        if (!CdsFile::removeJournaled(recoveryPath(dsDirCad, name), &error, cleanUpStop()))
            HostLog::write(QStringLiteral("arquivo de recuperação não foi apagado: %1").arg(error));
    }
}

void removeLeftovers(const QString &dsDirCad)
{
    const QString salePath = recoveryPath(dsDirCad, SaleFile);
    if (QFile::exists(salePath))
        return;
    QString error;
    if (!CdsFile::removeCompanions(salePath, &error)
        || !CdsFile::removeJournaled(recoveryPath(dsDirCad, CancelledFile), &error))
        HostLog::write(QStringLiteral("arquivo de recuperação não foi apagado: %1").arg(error));
}

Outcome endRecovery(Outcome outcome, Outcome::Kind kind, const QString &told, const Say &say, const QString &folder)
{
    outcome.kind = kind;
    if (!told.isEmpty()) {
        say(told);
        outcome.message = told;
    }
    if (kind != Outcome::Kind::Failed)
        removeRecoveryFiles(folder);
    return outcome;
}

CancelledSaleRecord cancelledRecord(const DataPacket &parameters, const DataPacket &lines, const DataPacket &cancelledLines)
{
    CancelledSaleRecord record;
    record.cdsVenda = lines;
    record.cdsVendaCancelada = cancelledLines;
    record.cdCaixa = parameter(parameters, "CDCAIXA");
    record.cdEmpresa = parameter(parameters, "CDEMPRESA");
    record.dtDataMovimento = movementDay(parameters);
    record.stRecebAux7 = QStringLiteral("BAL_QUB");
    return record;
}

// Runs one statement of the recovery on the host's session; false with the base's words.
bool execute(const QString &name, const QString &sql, const Qub_movrela::Params &params, QString *error)
{
    Qub_movrela::DbConnection &db = HostDatabase::session();
    Qub_movrela::QueryRows rows;
    if (db.execute(name, sql, params, &rows))
        return true;
    *error = Qub_movrela::ADOExceptionMessage(db.lastError(), db, QString());
    HostLog::write(QStringLiteral("recuperação: %1 falhou: %2").arg(name, *error));
    return false;
}

// The payments the stored sale `saleKey` holds, as a receipt or a document takes them.
DataPacket storedPayments(const DataPacket &parameters, const QString &saleKey)
{
    DataPacket payments;
    payments.fields = {{"NMTIPORECE", FieldType::String, 40}, {"VRMOVIVEND", FieldType::Double, 0},
                       {"VRTROCO", FieldType::Double, 0}};
    const HostDatabase::Rows rows = HostDatabase::query(
        QStringLiteral("hostPagamentosDaVenda"),
        QStringLiteral("SELECT NMTIPORECE, VRMOVIVEND, VRTROCO FROM MOVCAIXA WHERE CDFILIAL = :P_CDFILIAL "
                       "AND CDCAIXA = :P_CDCAIXA AND NRSEQVENDA = :P_NRSEQVENDA ORDER BY NRSEQUMOVI"),
        {{QStringLiteral("P_CDFILIAL"), parameter(parameters, "CDFILIAL")},
         {QStringLiteral("P_CDCAIXA"), parameter(parameters, "CDCAIXA")},
         {QStringLiteral("P_NRSEQVENDA"), saleKey}});
    for (const QList<QVariant> &row : rows.rows)
        payments.rows.append({row.value(0).toString(), row.value(1).toDouble(), row.value(2).toDouble()});
    return payments;
}

} // namespace StartupRecovery::detail
