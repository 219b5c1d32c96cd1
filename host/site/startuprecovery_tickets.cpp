// A stored sale whose recovery files the start still finds never reached the screen's end of the
// sale, where its production tickets go out: the till stopped between its save and that end. Its
// lines are handed to the screen, which sends the tickets at its start (TillFiles::HandedOverSales).

#include "startuprecovery_p.h"

#include <host/ground/hostdatabase.h>
#include <host/ground/hostlog.h>

#include <runtime/cdsfile.h>
#include <runtime/sitepaths.h>

#include <QDir>

namespace StartupRecovery::detail {

namespace {

// What the tickets print of the sale beyond its lines: its key and its order password.
DataPacket saleOfTheTickets(const DataPacket &parameters, const QString &saleKey)
{
    const HostDatabase::Rows rows = HostDatabase::query(
        QStringLiteral("hostSenhaDaVenda"),
        QStringLiteral("SELECT CDSENHAPED FROM VENDA WHERE CDFILIAL = :P_CDFILIAL AND CDCAIXA = :P_CDCAIXA "
                       "AND NRSEQVENDA = :P_NRSEQVENDA"),
        {{QStringLiteral("P_CDFILIAL"), parameter(parameters, "CDFILIAL")},
         {QStringLiteral("P_CDCAIXA"), parameter(parameters, "CDCAIXA")},
         {QStringLiteral("P_NRSEQVENDA"), saleKey}});
    DataPacket sale;
    sale.fields = {{QStringLiteral("NRSEQVENDA"), FieldType::String, 20}, {QStringLiteral("CDSENHAPED"), FieldType::String, 20}};
    sale.rows = {{saleKey, rows.rows.isEmpty() ? QString() : rows.rows.first().value(0).toString().trimmed()}};
    return sale;
}

} // namespace

void handOverTickets(const DataPacket &parameters, const QString &saleKey, const QString &folder)
{
    // A sale kept aside was handed over when it was kept.
    if (folder != parameter(parameters, "DSDIRCAD"))
        return;
    const DataPacket lines = loadLines(recoveryPath(folder, SaleFile));
    if (lines.rows.isEmpty())
        return;
    const QString target = SitePaths::resolve(parameter(parameters, "DSDIRCAD") + QString::fromLatin1(TillFiles::HandedOverSales)
                                              + QStringLiteral("\\") + saleKey);
    QString error;
    // The sale's file last: the screen takes a hand-over only once it is whole.
    const bool handed = QDir().mkpath(target)
        && CdsFile::save(QDir(target).filePath(QString::fromLatin1(TillFiles::HandedOverLines)), lines, &error)
        && CdsFile::save(QDir(target).filePath(QString::fromLatin1(TillFiles::HandedOverSale)),
                         saleOfTheTickets(parameters, saleKey), &error);
    if (!handed)
        HostLog::write(QStringLiteral("recuperação: as vias de produção da venda %1 não foram passadas à tela: %2")
                           .arg(saleKey, error));
}

} // namespace StartupRecovery::detail
