// The stored sale of a SAT desk that has no CF-e on it: the till stopped after the sale's save
// (whose answer may never have come) and before its CF-e was recorded. The sale is stored with
// its payments, so it is the customer's: the start finishes it as Receber does.

#include "startuprecovery_p.h"

#include <host/devices/nonfiscal.h>
#include <host/partners/authorities.h>
#include <host/partners/documentledger.h>
#include <host/ground/hostdatabase.h>
#include <host/ground/hostlog.h>
#include <host/ground/salevalue.h>
#include "saleservices.h"

#include <runtime/clientdataset.h>
#include <runtime/money.h>

namespace StartupRecovery::detail {

namespace {

// The share of the sale's own discount (points, cashback) each stored line took, and that
// discount on every line as the screen's lines carry it: the recovery file's lines were written
// before the settlement took it, and the extract must say what the stored sale and its CF-e say.
void takeStoredDiscount(DataPacket &lines, const DataPacket &parameters, const QString &saleKey)
{
    const HostDatabase::Rows stored = HostDatabase::query(
        QStringLiteral("hostRateioDescontoVendaSat"),
        QStringLiteral("SELECT VRRATDESCVEN FROM ITEMVENDA WHERE CDFILIAL = :P_CDFILIAL AND CDCAIXA = :P_CDCAIXA "
                       "AND NRSEQVENDA = :P_NRSEQVENDA ORDER BY NRSEQUITVEND"),
        {{QStringLiteral("P_CDFILIAL"), parameter(parameters, "CDFILIAL")},
         {QStringLiteral("P_CDCAIXA"), parameter(parameters, "CDCAIXA")},
         {QStringLiteral("P_NRSEQVENDA"), saleKey}});
    if (!stored.ok() || stored.rows.size() != lines.rows.size())
        return;
    double discount = 0;
    for (const QList<QVariant> &row : stored.rows)
        discount = Money::Trunc2(discount + row.value(0).toDouble());
    const auto column = [&lines](const char *name) {
        int index = lines.fieldIndex(QString::fromLatin1(name));
        if (index < 0) {
            lines.fields.append({QString::fromLatin1(name), FieldType::Double, 0});
            for (QList<Variant> &row : lines.rows)
                row.append(Variant());
            index = int(lines.fields.size()) - 1;
        }
        return index;
    };
    const int share = column(SaleValue::ShareColumn);
    const int saleDiscount = column("VRDESCOMANDA");
    for (int row = 0; row < lines.rows.size(); ++row) {
        lines.rows[row][share] = stored.rows.at(row).value(0).toDouble();
        lines.rows[row][saleDiscount] = discount;
    }
}

// The CF-e's extract, as Receber prints it once the CF-e is on the sale, with the approximate
// taxes Receber estimates over the sale's lines.
void printExtract(const DataPacket &parameters, const QString &saleKey, const DocumentLedger::Document &cfe,
                  const DataPacket &lines)
{
    if (parameter(parameters, "IDIMPCUPMEI") == QLatin1String("S"))
        return;
    SatReceiptRequest request;
    request.savedSaleKey = saleKey;
    request.cfeNumber = cfe.number;
    request.satSerial = cfe.series;
    request.emissionDate = cfe.issuedAt.toString(Qt::ISODate);
    request.cdsVenda = lines;
    request.cdsMovCaixa = storedPayments(parameters, saleKey);
    request.cdFilial = parameter(parameters, "CDFILIAL");
    request.cdCaixa = parameter(parameters, "CDCAIXA");
    const TaxEstimateAnswer taxes = approximateTaxes(lines);
    request.tax0 = taxes.ok ? taxes.tax0 : QString();
    request.tax2 = taxes.ok ? taxes.tax2 : QString();
    const HostResult printed = NonFiscal::Imp_Extrato_SAT_Ger(request);
    if (!printed.ok)
        HostLog::write(QStringLiteral("recuperação: o extrato do CF-e %1 não foi impresso: %2").arg(cfe.number, printed.failure));
}

} // namespace

// The stored sale's lines as the screen hands them to its document: the recovery file's, with the
// sale's columns and its own discount as the stored lines took it.
DataPacket storedSaleLines(const DataPacket &parameters, const QString &saleKey, const DataPacket &lines)
{
    DataPacket sale = withNumbers(lines);
    fillSaleColumns(sale, parameters);
    takeStoredDiscount(sale, parameters, saleKey);
    return sale;
}

// The approximate taxes Receber estimates over the sale's rows; not `ok` when they cannot be read.
TaxEstimateAnswer approximateTaxes(const DataPacket &sale)
{
    ClientDataSet lines(QStringLiteral("cdsVenda"));
    if (!lines.SetData(sale))
        return {};
    return SaleServices::CalculoIcmsDFederal(TaxEstimateRequest{}, lines);
}

// The CF-e's XML in the till's folder of its day, as Receber keeps it: the SAT gives it back
// when the till stopped before its copy.
void keepCfeXml(const DataPacket &parameters, const DocumentLedger::Document &cfe)
{
    const QString folder = Authorities::dayFolder(parameter(parameters, "CDFILIAL"), parameter(parameters, "CDCAIXA"),
                                                  cfe.issuedAt.date());
    if (!Authorities::keepCfeInFolder(folder, cfe.key))
        HostLog::write(QStringLiteral("recuperação: o XML do CF-e %1 não foi guardado em %2").arg(cfe.number, folder));
}

// The SAT is asked for the CF-e when it has none for the sale (its session): it issues it as it
// does for Receber, with the approximate taxes Receber estimates over the sale's lines. A SAT
// that does not answer, or cannot tell, leaves the sale as it is.
SatFinish issueCfeOfStoredSale(const DataPacket &parameters, const QString &saleKey, const DataPacket &sale)
{
    const QString cdFilial = parameter(parameters, "CDFILIAL");
    const QString cdCaixa = parameter(parameters, "CDCAIXA");
    SatFinish finish;
    finish.cfe = DocumentLedger::findCfe(DocumentLedger::satSession(cdFilial, cdCaixa, saleKey));
    if (finish.cfe.found)
        return finish;
    SatTransmitRequest request;
    request.cdFilial = cdFilial;
    request.cdCaixa = cdCaixa;
    request.savedSaleKey = saleKey;
    request.idUtilSatComp = parameter(parameters, "IDUTILSATCOMP");
    const TaxEstimateAnswer taxes = approximateTaxes(sale);
    request.tax0 = taxes.ok ? taxes.tax0 : QString();
    request.tax2 = taxes.ok ? taxes.tax2 : QString();
    const SatAnswer sat = Authorities::SATOnline(request);
    const QString code = sat.answer.value(QStringLiteral("EEEEE"));
    finish.words = sat.answer.value(QStringLiteral("mensagem"));
    if (finish.words.isEmpty())
        finish.words = sat.failure;
    // A code of its own is the SAT's refusal of the document; none, or its failure to reach the
    // sale, is no answer about it.
    finish.refused = !sat.accepted && !code.isEmpty() && code != QLatin1String("06098");
    if (sat.accepted)
        finish.cfe = DocumentLedger::findCfe(DocumentLedger::satSession(cdFilial, cdCaixa, saleKey));
    return finish;
}

// The CF-e on its sale, as Receber records it: its number, key and state, the desk's SAT.
bool noteCfeOnSale(const DataPacket &parameters, const QString &saleKey, const DocumentLedger::Document &cfe,
                   QString *error)
{
    if (!recordDocument(parameters, saleKey, cfe, error))
        return false;
    return execute(QStringLiteral("hostCFeDaVendaQrCode"),
                   QStringLiteral("UPDATE VENDA SET IDTPEMISVEND = 'S', NRSERIEIMP = COALESCE(NRSERIEIMP, :P_SERIE) "
                                  "WHERE CDFILIAL = :P_CDFILIAL AND CDCAIXA = :P_CDCAIXA AND NRSEQVENDA = :P_NRSEQVENDA"),
                   {{QStringLiteral("P_SERIE"), cfe.series},
                    {QStringLiteral("P_CDFILIAL"), parameter(parameters, "CDFILIAL")},
                    {QStringLiteral("P_CDCAIXA"), parameter(parameters, "CDCAIXA")},
                    {QStringLiteral("P_NRSEQVENDA"), saleKey}},
                   error);
}

// The stored sale finished with its standing CF-e: recorded on it, its extract and tickets handed
// to the screen; its card charges are confirmed with the standing sales'. Failed (the operator told) when the base did
// not take the CF-e: the sale stays for the next start, which finds the CF-e in the SAT.
Outcome finishStoredSatSale(const DataPacket &parameters, const QString &saleKey, const DocumentLedger::Document &cfe,
                            const DataPacket &sale, const Say &say, const QString &folder)
{
    const QString &dsDirCad = folder;
    QString error;
    if (!noteCfeOnSale(parameters, saleKey, cfe, &error))
        return endRecovery({.saleKey = saleKey}, Outcome::Kind::Failed,
                           QStringLiteral("A venda %1 foi gravada antes de o sistema parar e o CF-e %2 dela foi emitido, "
                                          "mas não pôde ser anotado na venda: %3. Os arquivos de recuperação foram "
                                          "mantidos; a venda será concluída no próximo início do sistema.")
                               .arg(saleKey, cfe.number, error),
                           say, dsDirCad);
    keepCfeXml(parameters, cfe);
    // The extract is one of the sale's papers, printed by the screen's end of the sale with its
    // tickets and marked there once printed: a stop after it never prints it again. A sale kept
    // aside had its tickets handed over when it was kept; its extract is printed here.
    if (folder == parameter(parameters, "DSDIRCAD"))
        handOverTickets(parameters, saleKey, folder, true);
    else
        printExtract(parameters, saleKey, cfe, sale);
    return endRecovery({.saleKey = saleKey}, Outcome::Kind::Closed,
                       QStringLiteral("A venda %1 foi gravada antes de o sistema parar; o CF-e %2 dela foi emitido e a "
                                      "venda, concluída.")
                           .arg(saleKey, cfe.number),
                       say, dsDirCad);
}

} // namespace StartupRecovery::detail
