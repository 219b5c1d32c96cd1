// The consumer's voucher of a badge sale (the payroll debit's, the personal credit's), one of the
// papers of the sale's end. The road makes it before its save, with what the consumer signs for
// (the sale's rows, the balances and figures as the sale leaves them, the operator's word and
// observation where asked), and keeps it beside the open sale's files: a stop after the save
// leaves it for the start, which hands it to the sale's end with the sale (TillFiles). The end
// keeps it with the sale's other papers and prints it first, once; the debit's subsidy and
// balance are read then from what the base booked for the sale, so they are the sale's own
// whichever door prints it.
#include "saleend_p.h"

#include <consumer/consumersale.h>
#include <outside/pkg_hrk00001.h>
#include <outside/pkg_hrk00002.h>
#include <outside/ravuvozozod.h>
#include <runtime/cdsfile.h>
#include <runtime/clientdataset.h>
#include <runtime/money.h>
#include <runtime/sitepaths.h>
#include <sale/salecontext.h>
#include <sale/saledatasets.h>
#include <sale/salestate.h>
#include <sale/serverseams.h>
#include <sale/tillfiles.h>

#include <QDebug>
#include <QFile>

#include <optional>
#include <utility>

namespace {

const QStringList TextFields{"TIPO",         "DSIMPFISCAL",  "CDCONSUMIDOR", "NMCONSUMIDOR", "CDCLIENTE",
                             "NMFANTCLIE",   "SENHA",        "VRMAXDEBCONS", "VRMESUBCONS",  "DOCUMENTO",
                             "OBSERVACAO",   "VENDA",        "SALDOS",       "FAMILIAS",     "SALDCONSUMI"};
const QStringList NumberFields{"VRMOVIVEND", "SALDOCONS", "TOTAL"};

QString pendingPath(SaleContext &context)
{
    return SitePaths::resolve(context.state().params.stDSDIRCAD + QString::fromLatin1(TillFiles::SaleVoucher));
}

QString packetText(const DataPacket &packet)
{
    QByteArray xml;
    return CdsFile::write(packet, &xml) ? QString::fromUtf8(xml) : QString();
}

DataPacket textPacket(const QString &text)
{
    DataPacket packet;
    if (!text.isEmpty())
        CdsFile::read(text.toUtf8(), &packet);
    return packet;
}

QString text(const DataPacket &voucher, const char *field)
{
    const Variant value = voucher.value(0, QString::fromLatin1(field));
    return value.isBlank() ? QString() : value.toString();
}

double number(const DataPacket &voucher, const char *field)
{
    return voucher.value(0, QString::fromLatin1(field)).toDouble();
}

QString datasetText(const ClientDataSet &dataset, const char *name)
{
    const Field field = dataset.FindField(QString::fromLatin1(name));
    return field.IsValid() ? field.AsString() : QString();
}

// The debit the road last read for its sale; the screen ends one sale at a time.
std::pair<QString, DataPacket> &lastBooked()
{
    static std::pair<QString, DataPacket> booked;
    return booked;
}

double datasetNumber(const ClientDataSet &dataset, const char *name)
{
    const Field field = dataset.FindField(QString::fromLatin1(name));
    return field.IsValid() ? field.AsFloat() : 0.0;
}

// The voucher the road last made, as it made it: the file beside the sale's files is what
// survives a stop, this copy what the sale's own end prints when that file did not survive the
// save (not written, cut, removed). The screen makes one sale's voucher at a time.
std::optional<DataPacket> &madeVoucher()
{
    static std::optional<DataPacket> made;
    return made;
}

// Whether `voucher` is the sale on the screen's: its payment on the consumer's balances, of the
// voucher's value.
bool ofTheSaleOnScreen(SaleContext &context, const DataPacket &voucher)
{
    const ClientDataSet &payments = context.data().cdsMovCaixa;
    const QString kind = text(voucher, "TIPO") == QLatin1String("D") ? QStringLiteral("A") : QStringLiteral("9");
    return payments.Active()
        && datasetText(payments, "CDCONSUMIDOR").trimmed() == text(voucher, "CDCONSUMIDOR").trimmed()
        && datasetText(payments, "IDTIPORECE") == kind
        && Money::RoundDec(datasetNumber(payments, "VRMOVIVEND"), 2) == Money::RoundDec(number(voucher, "VRMOVIVEND"), 2);
}

} // namespace

namespace SaleVoucher {

DataPacket make(const Contents &contents)
{
    DataPacket voucher;
    for (const QString &name : TextFields)
        voucher.fields.append({name, FieldType::Memo, 0});
    for (const QString &name : NumberFields)
        voucher.fields.append({name, FieldType::Double, 0});
    voucher.rows = {{contents.kind, contents.dsImpFiscal, contents.cdConsumidor, contents.nmConsumidor,
                     contents.cdCliente, contents.nmFantClie, contents.pager, contents.vrMaxDebCons,
                     contents.vrMeSubCons, contents.document, contents.observation, packetText(contents.sale),
                     packetText(contents.balances), packetText(contents.families), packetText(contents.monthFigures),
                     contents.vrMoviVend, contents.doSaldoCons, contents.saleTotal}};
    return voucher;
}

void keep(SaleContext &context, const DataPacket &voucher)
{
    madeVoucher() = voucher;
    QString error;
    if (!CdsFile::save(pendingPath(context), voucher, &error))
        qWarning().noquote() << "consumer voucher not kept:" << error;
}

void discard(SaleContext &context)
{
    madeVoucher().reset();
    QFile::remove(pendingPath(context));
}

std::optional<DataPacket> pending(SaleContext &context)
{
    DataPacket voucher;
    if (CdsFile::load(pendingPath(context), &voucher) && !voucher.rows.isEmpty() && ofTheSaleOnScreen(context, voucher))
        return voucher;
    // The file did not survive the save, but this run made the sale's voucher: it is printed all
    // the same, and the cashier told that a stop would have lost it.
    if (const std::optional<DataPacket> made = madeVoucher(); made && ofTheSaleOnScreen(context, *made)) {
        qWarning().noquote() << "consumer voucher file lost at the save; printed from the sale's own copy";
        context.message(QStringLiteral("O arquivo do comprovante do consumidor se perdeu na gravação da venda; o "
                                       "comprovante é impresso com os dados da venda na tela."),
                        Ravuvozozod::Warning);
        return made;
    }
    return std::nullopt;
}

std::optional<DataPacket> handedOver(const QDir &folder)
{
    DataPacket voucher;
    if (!CdsFile::load(folder.filePath(QString::fromLatin1(TillFiles::SaleVoucher)), &voucher) || voucher.rows.isEmpty())
        return std::nullopt;
    return voucher;
}

void noteBooked(const QString &saleKey, const DataPacket &booked)
{
    lastBooked() = {saleKey, booked};
}

BookedFigures bookedFigures(const DataPacket &booked, double unbooked)
{
    const Variant after = booked.value(0, QStringLiteral("VRSALDOCONS"));
    return {after.isBlank() ? unbooked
                            : Money::RoundDec(after.toDouble() + booked.value(0, QStringLiteral("VRCONSUMIDOR")).toDouble(), 2),
            booked.value(0, QStringLiteral("VRSUBSIDIO")).toDouble()};
}

QString kindOf(const DataPacket &voucher)
{
    return text(voucher, "TIPO") == QLatin1String("D") ? QStringLiteral("DEBITO") : QStringLiteral("CREDITO");
}

} // namespace SaleVoucher

// The voucher paper: the debit's with the figures the base booked for the sale, or the credit's.
// A voucher that does not print is told and the sale stands.
QString StoredSaleEnd::printVoucher(const DataPacket &voucher, const QString &saleKey)
{
    SaleState &s = m_context.state();
    const Parameters &p = s.params;
    const DataPacket sale = textPacket(text(voucher, "VENDA"));
    HostResult printed;
    if (text(voucher, "TIPO") == QLatin1String("D")) {
        Variant booked;
        if (lastBooked().first == saleKey && !saleKey.isEmpty())
            booked = Variant(lastBooked().second);
        else if (!m_context.checkAnswer(m_context.server().consumers.getDebitoVenda(p.stCDFILIAL, p.stCDCAIXA, saleKey),
                                        QStringLiteral("getDebitoVenda"), saleKey, booked, SaleContext::Failure::Quiet))
            booked = booked.isFailure() ? booked : Variant();
        lastBooked() = {};
        if (!booked.isPacket() || booked.packet().rows.isEmpty()) {
            m_context.tellFailure(m_context.Msg(QStringLiteral("ERRO_COMPROVANTE_DEBITOCONS")), booked);
            return booked.isFailure() ? booked.failureText() : QStringLiteral("débito da venda não encontrado");
        }
        const auto [balanceBefore, subsidy] = SaleVoucher::bookedFigures(booked.packet(), number(voucher, "SALDOCONS"));
        const DataPacket month = textPacket(text(voucher, "SALDCONSUMI"));
        if (p.boUTILIZAIMPFIS) {
            const DebitVoucherRequest request{
                p.stIDESQUEMA, sale, text(voucher, "DSIMPFISCAL"), number(voucher, "VRMOVIVEND"),
                text(voucher, "CDCONSUMIDOR"), text(voucher, "NMCONSUMIDOR"), text(voucher, "CDCLIENTE"),
                text(voucher, "NMFANTCLIE"), text(voucher, "SENHA"), balanceBefore, subsidy, 0, 0, p.stIDIMPSALDOCUPOM,
                text(voucher, "OBSERVACAO"), p.stIDPARIMPRLIMVDC, text(voucher, "VRMAXDEBCONS"), text(voucher, "VRMESUBCONS"),
                month};
            printed = m_context.devices().Comp_DebitoCons(request);
        } else {
            const DebitVoucherNonFiscalRequest request{
                sale, number(voucher, "VRMOVIVEND"), text(voucher, "DSIMPFISCAL"), text(voucher, "CDCONSUMIDOR"),
                text(voucher, "NMCONSUMIDOR"), text(voucher, "CDCLIENTE"), text(voucher, "NMFANTCLIE"),
                text(voucher, "SENHA"), balanceBefore, subsidy, p.stIDIMPSALDOCUPOM, p.stCDPORTIMPNF1, p.stIDTIPOIMPNF1,
                p.stCDFILIAL, p.stNMRAZSOCFILI, p.stDSENDEFILI, p.stCDINSCMUNIFILI, p.stCDCAIXA, p.stNMCAIXA,
                text(voucher, "DOCUMENTO"), p.stNMBAIRFILI, p.stNMMUNICIPIOFILI, p.stSGESTADOFILI, p.stIDPAISINTEGRA, month};
            printed = m_context.services().Comp_DebitoCons_Bematech_NaoFiscal(request);
        }
        if (!printed.ok)
            m_context.message(m_context.Msg(QStringLiteral("ERRO_COMPROVANTE_DEBITOCONS")), Ravuvozozod::Error);
        return printed.ok ? QString() : printed.failure;
    }
    CreditVoucherRequest request;
    request.idEsquema = p.stIDESQUEMA;
    request.cdsVenda = sale;
    request.cdsConsultaSaldo = textPacket(text(voucher, "SALDOS"));
    request.vrMoviVend = number(voucher, "VRMOVIVEND");
    request.dsImpFiscal = text(voucher, "DSIMPFISCAL");
    request.cdConsumidor = text(voucher, "CDCONSUMIDOR");
    request.nmConsumidor = text(voucher, "NMCONSUMIDOR");
    request.cdCliente = text(voucher, "CDCLIENTE");
    request.nmFantClie = text(voucher, "NMFANTCLIE");
    request.stSenhaPedido = text(voucher, "SENHA");
    request.doSaldoCons = number(voucher, "SALDOCONS");
    request.saleTotal = number(voucher, "TOTAL");
    request.idImpSaldoCupom = p.stIDIMPSALDOCUPOM;
    if (p.boUTILIZAIMPFIS) {
        printed = m_context.devices().Imp_CompVenCred(request);
    } else {
        request.cdsFamiliaSaldo = textPacket(text(voucher, "FAMILIAS"));
        request.idTipoImpNf3 = p.stIDTIPOIMPNF3;
        request.cdPortImpNf3 = p.stCDPORTIMPNF3;
        printed = m_context.services().ImpCompVenCredNFCeSAT(request);
    }
    if (!printed.ok)
        m_context.message(QStringLiteral("O comprovante de crédito pessoal não foi impresso: ") + printed.failure,
                          Ravuvozozod::Warning);
    return printed.ok ? QString() : printed.failure;
}
