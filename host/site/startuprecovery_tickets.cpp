// A stored sale whose recovery files the start still finds never reached the screen's end of the
// sale, where its production tickets and its papers go out: the till stopped between its save
// and that end. It is handed to the screen, which ends it at its start as every door ends a sale
// (TillFiles::HandedOverSales): its lines, and where the start printed no receipt of its own,
// the receipt's rows and the document the receipt names.

#include "startuprecovery_p.h"

#include <host/ground/hostdatabase.h>
#include <host/ground/hostlog.h>

#include <runtime/cdsfile.h>
#include <runtime/sitepaths.h>

#include <QDateTime>
#include <QDir>

namespace StartupRecovery::detail {

namespace {

// What the papers print of the sale beyond its lines: its key, its order password and its
// document as Receber prints it (number, access key, QR code, authorisation, emission; a CF-e's
// number and its SAT).
DataPacket saleOfThePapers(const DataPacket &parameters, const QString &saleKey)
{
    const HostDatabase::Rows rows = HostDatabase::query(
        QStringLiteral("hostDocumentoDaVenda"),
        QStringLiteral("SELECT CDSENHAPED, NRNOTAFISCALCE, NRVENDAEXT, NRACESSONFCE, DSQRCODEVENDA, DTEMISSAONFCE, "
                       "IDTPEMISVEND, NRSERIEIMP FROM VENDA WHERE CDFILIAL = :P_CDFILIAL AND CDCAIXA = :P_CDCAIXA "
                       "AND NRSEQVENDA = :P_NRSEQVENDA"),
        {{QStringLiteral("P_CDFILIAL"), parameter(parameters, "CDFILIAL")},
         {QStringLiteral("P_CDCAIXA"), parameter(parameters, "CDCAIXA")},
         {QStringLiteral("P_NRSEQVENDA"), saleKey}});
    const QList<QVariant> row = rows.rows.isEmpty() ? QList<QVariant>() : rows.rows.first();
    const auto text = [&row](int column) { return row.value(column).toString().trimmed(); };
    const bool cfe = text(6) == QLatin1String("S");
    const bool nfce = text(6) == QLatin1String("N");
    const QString accessKey = text(3);
    const QDateTime issued = row.value(5).toDateTime();
    DataPacket sale;
    for (const char *name : {"NRSEQVENDA", "CDSENHAPED", "NRNAOFISCAL", "STNRNOTAFISCALCE", "NRSERIESAT", "CHAVEACESSONFCe",
                             "QRCODENFCe", "PROTAUTNFCE", "DATAEMISSNFCE"})
        sale.fields.append({QString::fromLatin1(name), FieldType::String, 2000});
    // A standing sale's NFC-e is one its authority authorised: the start undoes the others.
    sale.rows = {{saleKey, text(0), nfce ? text(1) : text(2), cfe ? text(1) : QString(), cfe ? text(7) : QString(),
                  accessKey, text(4), nfce && !accessKey.isEmpty() ? QStringLiteral("AUTORIZADA") : QString(),
                  nfce && issued.isValid() ? issued.toString(Qt::ISODate) : QString()}};
    return sale;
}

} // namespace

void handOverTickets(const DataPacket &parameters, const QString &saleKey, const QString &folder, bool withReceipt)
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
    const QDir handedOver(target);
    // The sale's file last: the screen takes a hand-over only once it is whole.
    const bool handed = QDir().mkpath(target)
        && CdsFile::save(handedOver.filePath(QString::fromLatin1(TillFiles::HandedOverLines)), lines, &error)
        && (!withReceipt
            || CdsFile::save(handedOver.filePath(QString::fromLatin1(TillFiles::HandedOverReceipt)),
                             storedSaleLines(parameters, saleKey, lines), &error))
        && CdsFile::save(handedOver.filePath(QString::fromLatin1(TillFiles::HandedOverSale)),
                         saleOfThePapers(parameters, saleKey), &error);
    if (!handed)
        HostLog::write(QStringLiteral("recuperação: as vias de produção da venda %1 não foram passadas à tela: %2")
                           .arg(saleKey, error));
}

} // namespace StartupRecovery::detail
