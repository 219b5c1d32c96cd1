// A stored sale whose recovery files the start still finds never reached the screen's end of the
// sale, where its production tickets and its papers go out: the till stopped between its save
// and that end. It is handed to the screen, which ends it at its start as every door ends a sale
// (TillFiles::HandedOverSales): its lines with the components and observations its save sent,
// and where the start printed no receipt of its own, the receipt's rows, its payments and the
// document and taxes the receipt names.

#include "startuprecovery_p.h"

#include <host/ground/hostdatabase.h>
#include <host/ground/hostlog.h>

#include <runtime/cdsfile.h>
#include <runtime/sitepaths.h>

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <cmath>

namespace StartupRecovery::detail {

namespace {

// What the papers print of the sale beyond its lines: its key, its order password, its document
// as Receber prints it (number, access key, QR code, authorisation, emission; a CF-e's number and
// its SAT), the approximate taxes Receber estimated over the rows it sent, and its client and
// consumer, whose name its tickets print; and whether its payment screen confirmed it, which
// decides, as at Receber, whether the screen prints the receipt.
DataPacket saleOfThePapers(const DataPacket &parameters, const QString &saleKey, const DataPacket &sentRows,
                           bool confirmed)
{
    const HostDatabase::Rows rows = HostDatabase::query(
        QStringLiteral("hostDocumentoDaVenda"),
        QStringLiteral("SELECT CDSENHAPED, NRNOTAFISCALCE, NRVENDAEXT, NRACESSONFCE, DSQRCODEVENDA, DTEMISSAONFCE, "
                       "IDTPEMISVEND, NRSERIEIMP, CDCLIENTE, CDCONSUMIDOR FROM VENDA WHERE CDFILIAL = :P_CDFILIAL "
                       "AND CDCAIXA = :P_CDCAIXA AND NRSEQVENDA = :P_NRSEQVENDA"),
        {{QStringLiteral("P_CDFILIAL"), parameter(parameters, "CDFILIAL")},
         {QStringLiteral("P_CDCAIXA"), parameter(parameters, "CDCAIXA")},
         {QStringLiteral("P_NRSEQVENDA"), saleKey}});
    const QList<QVariant> row = rows.rows.isEmpty() ? QList<QVariant>() : rows.rows.first();
    const auto text = [&row](int column) { return row.value(column).toString().trimmed(); };
    const bool cfe = text(6) == QLatin1String("S");
    const bool nfce = text(6) == QLatin1String("N");
    const QString accessKey = text(3);
    const QDateTime issued = row.value(5).toDateTime();
    const TaxEstimateAnswer taxes = approximateTaxes(sentRows);
    DataPacket sale;
    for (const char *name : {"NRSEQVENDA", "CDSENHAPED", "NRNAOFISCAL", "STNRNOTAFISCALCE", "NRSERIESAT", "CHAVEACESSONFCe",
                             "QRCODENFCe", "PROTAUTNFCE", "DATAEMISSNFCE", "STIBPT", "STIBPTES", "CDCLIENTE", "CDCONSUMIDOR", "CONFRECEBIMENTO"})
        sale.fields.append({QString::fromLatin1(name), FieldType::String, 2000});
    // A standing sale's NFC-e is one its authority authorised: the start undoes the others.
    sale.rows = {{saleKey, text(0), nfce ? text(1) : text(2), cfe ? text(1) : QString(), cfe ? text(7) : QString(),
                  accessKey, text(4), nfce && !accessKey.isEmpty() ? QStringLiteral("AUTORIZADA") : QString(),
                  nfce && issued.isValid() ? issued.toString(Qt::ISODate) : QString(),
                  taxes.ok ? taxes.tax0 : QString(), taxes.ok ? taxes.tax2 : QString(), text(8), text(9),
                  confirmed ? QStringLiteral("S") : QString()}};
    return sale;
}

// The consumer's voucher the sale's road made before its save (beside the recovery files), moved
// into the hand-over when it is this sale's: its payment's consumer and value. Another sale's, or
// none, is no voucher of this sale; it goes.
bool handOverVoucher(const QString &dsDirCad, const QDir &handedOver, const SaveNote &note, QString *error)
{
    const QString pending = recoveryPath(dsDirCad, TillFiles::SaleVoucher);
    DataPacket voucher;
    if (!CdsFile::load(pending, &voucher) || voucher.rows.isEmpty())
        return true;
    const auto text = [](const DataPacket &packet, int row, const char *field) {
        const Variant value = packet.value(row, QString::fromLatin1(field));
        return value.isBlank() ? QString() : value.toString().trimmed();
    };
    const DataPacket &paid = note.payments;
    bool ours = false;
    for (int row = 0; row < paid.rows.size() && !ours; ++row)
        ours = text(paid, row, "CDCONSUMIDOR") == text(voucher, 0, "CDCONSUMIDOR")
            && qAbs(paid.value(row, QStringLiteral("VRMOVIVEND")).toDouble()
                    - voucher.value(0, QStringLiteral("VRMOVIVEND")).toDouble())
                < 0.005;
    if (!ours) {
        QFile::remove(pending);
        return true;
    }
    const QString target = handedOver.filePath(QString::fromLatin1(TillFiles::SaleVoucher));
    QFile::remove(target);
    if (QFile::rename(pending, target))
        return true;
    if (error)
        *error = QStringLiteral("comprovante do consumidor não passado: %1").arg(pending);
    return false;
}

// One packet of the hand-over; one that holds no row is not written (the screen reads none).
bool saveIfAny(const QDir &handedOver, const char *file, const DataPacket &packet, QString *error)
{
    return packet.rows.isEmpty() || CdsFile::save(handedOver.filePath(QString::fromLatin1(file)), packet, error);
}

// A value of a given-up line as the base takes it: null where the line has none.
Variant valueOf(const DataPacket &lines, int row, const char *field)
{
    return lines.fieldIndex(QString::fromLatin1(field)) < 0 ? Variant::null() : lines.value(row, QString::fromLatin1(field));
}

double numberOf(const DataPacket &lines, int row, const char *field)
{
    const Variant value = valueOf(lines, row, field);
    return value.isBlank() ? 0.0 : value.toDouble();
}

// The lines given up in the stored sale `saleKey` (F8: each with its reason and supervisor, in the
// recovery files under `folder`) are recorded under its key, as its Receber records them at the
// sale's end, numbered on from 1. A line the base holds under its number already (Receber recorded
// it before the stop, or an earlier start did) is not recorded again.
void recordGiveUps(const DataPacket &parameters, const QString &saleKey, const QString &folder)
{
    const DataPacket givenUp = loadLines(recoveryPath(folder, CancelledFile));
    if (givenUp.rows.isEmpty())
        return;
    const Qub_movrela::Params sale{{QStringLiteral("P_CDFILIAL"), parameter(parameters, "CDFILIAL")},
                                   {QStringLiteral("P_CDCAIXA"), parameter(parameters, "CDCAIXA")},
                                   {QStringLiteral("P_NRVENDAREST"), saleKey}};
    const HostDatabase::Rows recorded = HostDatabase::query(
        QStringLiteral("hostDesistenciasDaVenda"),
        QStringLiteral("SELECT NRSEQITCOMVENDES FROM ITCOMANDAVENDES WHERE CDFILIAL = :P_CDFILIAL "
                       "AND CDCAIXA = :P_CDCAIXA AND NRVENDAREST = :P_NRVENDAREST"),
        sale);
    if (!recorded.ok()) {
        HostLog::write(QStringLiteral("recuperação: as desistências da venda %1 não foram consultadas: %2")
                           .arg(saleKey, recorded.error));
        return;
    }
    QStringList held;
    for (const QList<QVariant> &row : recorded.rows)
        held << row.value(0).toString().trimmed();
    for (int row = 0; row < givenUp.rows.size(); ++row) {
        const QString sequence = QStringLiteral("%1").arg(row + 1, 3, 10, QLatin1Char('0'));
        if (held.contains(sequence))
            continue;
        Qub_movrela::Params line = sale;
        line += {{QStringLiteral("P_QUANTIDADE"), std::fabs(numberOf(givenUp, row, "QTPRODCOMVEN"))},
                 {QStringLiteral("P_CDPRODUTO"), valueOf(givenUp, row, "CDPRODUTO")},
                 {QStringLiteral("P_MOTIVO"), valueOf(givenUp, row, "DSOBSCANITE")},
                 {QStringLiteral("P_SUPERVISOR"), valueOf(givenUp, row, "CDSUPERVISOR")},
                 {QStringLiteral("P_PRECO"), numberOf(givenUp, row, "VRPRECCOMVEN")},
                 {QStringLiteral("P_DESCONTO"), numberOf(givenUp, row, "VRDESCCOMVEN")},
                 {QStringLiteral("P_ACRESCIMO"), numberOf(givenUp, row, "VRACRCOMVEN")},
                 {QStringLiteral("P_SEQUENCIA"), sequence}};
        QString error;
        if (!execute(QStringLiteral("hostDesistenciaDaVenda"),
                     QStringLiteral("INSERT INTO ITCOMANDAVENDES (CDFILIAL, CDCAIXA, NRVENDAREST, QTPRODITCOMVENDES, "
                                    "CDPRODUTO, DSOBSCANITE, CDSUPERVISOR, VRPRECCOMVEN, VRDESCCOMVEN, VRACRCOMVEN, "
                                    "NRSEQITCOMVENDES) VALUES (:P_CDFILIAL, :P_CDCAIXA, :P_NRVENDAREST, :P_QUANTIDADE, "
                                    ":P_CDPRODUTO, :P_MOTIVO, :P_SUPERVISOR, :P_PRECO, :P_DESCONTO, :P_ACRESCIMO, "
                                    ":P_SEQUENCIA)"),
                     line, &error))
            return;
    }
}

} // namespace

void handOverTickets(const DataPacket &parameters, const QString &saleKey, const QString &folder, bool withReceipt)
{
    // A sale kept aside was handed over when it was kept.
    if (folder != parameter(parameters, "DSDIRCAD"))
        return;
    // The end of the sale records what was given up in it, as its Receber does.
    recordGiveUps(parameters, saleKey, folder);
    const QString salePath = recoveryPath(folder, SaleFile);
    const DataPacket lines = loadLines(salePath);
    if (lines.rows.isEmpty())
        return;
    const SaveNote note = readNote(salePath);
    const DataPacket receipt = storedSaleLines(parameters, saleKey, lines);
    const DataPacket &sent = note.sentLines && !note.sentLines->rows.isEmpty() ? *note.sentLines : receipt;
    const QString target = SitePaths::resolve(parameter(parameters, "DSDIRCAD") + QString::fromLatin1(TillFiles::HandedOverSales)
                                              + QStringLiteral("\\") + saleKey);
    QString error;
    const QDir handedOver(target);
    // A hand-over already whole (its sale's file is written last) is an earlier start's, made
    // before the stop that brings this one: the screen ends it, or the papers it keeps beside it
    // (which the screen trusts over any hand-over). It is never written again over them.
    DataPacket handedSale;
    if (CdsFile::load(handedOver.filePath(QString::fromLatin1(TillFiles::HandedOverSale)), &handedSale))
        return;
    // The sale's file last: the screen takes a hand-over only once it is whole.
    const bool handed = QDir().mkpath(target)
        && CdsFile::save(handedOver.filePath(QString::fromLatin1(TillFiles::HandedOverLines)), lines, &error)
        && saveIfAny(handedOver, TillFiles::HandedOverComponents, note.components, &error)
        && saveIfAny(handedOver, TillFiles::HandedOverObservations, note.observations, &error)
        && handOverVoucher(parameter(parameters, "DSDIRCAD"), handedOver, note, &error)
        && (!withReceipt
            || (CdsFile::save(handedOver.filePath(QString::fromLatin1(TillFiles::HandedOverReceipt)), receipt, &error)
                && saveIfAny(handedOver, TillFiles::HandedOverPayments, note.payments, &error)))
        && CdsFile::save(handedOver.filePath(QString::fromLatin1(TillFiles::HandedOverSale)),
                         saleOfThePapers(parameters, saleKey, sent, note.paymentScreenConfirmed), &error);
    if (!handed)
        HostLog::write(QStringLiteral("recuperação: as vias de produção da venda %1 não foram passadas à tela: %2")
                           .arg(saleKey, error));
}

} // namespace StartupRecovery::detail
