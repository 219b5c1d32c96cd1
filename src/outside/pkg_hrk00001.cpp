/*
 * Builds the default table of device routines and answers the table's questions. The constructor
 * fills every slot with a stub through the two setter functions. fillMissing restores defaults
 * only in slots left empty, and routineNames lists the slots through the same
 * PKG_HRK00001_ROUTINES macro, so both follow one list. current() gives the one table of the
 * process. The answer types look up their fields by key, and FiscalCloseRequest flattens itself
 * into a positional list.
 */
#include "pkg_hrk00001.h"

// Every device default fails with a text naming the routine and logs the call; none pretends
// that a coupon opened, an item was sold or a drawer moved.

namespace {

using HostPackages::notInstalledText;
using HostPackages::reportNotInstalled;

// Used for routines whose answer is a plain HostResult; the routine's name goes into the
// not-installed result.
HostResult failed(const char *routine)
{
    return HostResult::notInstalled(QString::fromLatin1(routine));
}

// Answer{} value-initializes every field, so numbers start at zero and texts empty; only the
// failure text is set, after the call has been reported.
template <class Answer>
Answer withFailure(const char *routine)
{
    reportNotInstalled(QString::fromLatin1(routine));
    Answer answer{};
    answer.failure = notInstalledText(QString::fromLatin1(routine));
    return answer;
}

void setPrinterDefaults(Pkg_Hrk00001 &t)
{
    t.DataMoviFiscal = [](const SchemeRequest &) { return withFailure<DateAnswer>("DataMoviFiscal"); };
    t.AbreCupom = [](const CouponOpenRequest &request) {
        auto answer = withFailure<CouponOpenAnswer>("AbreCupom");
        // The request's inQrCodeAux1 is copied into the answer's inTefErro, so a caller reading
        // that key through recebeParams gets back what it sent rather than a default.
        answer.inTefErro = request.inQrCodeAux1;
        return answer;
    };
    t.VendaItem = [](const ItemSaleRequest &request) {
        auto answer = withFailure<ItemSaleAnswer>("VendaItem");
        answer.inTefErro = request.inQrCodeAux1;
        return answer;
    };
    t.Cancela_Item_Imp = [](const ItemCancelRequest &) { return withFailure<ItemCancelAnswer>("Cancela_Item_Imp"); };
    t.VerificaSerialImp = [](const SerialCheckRequest &) { return failed("VerificaSerialImp"); };
    t.VerificaData = [](const DateCheckRequest &) { return withFailure<DateCheckAnswer>("VerificaData"); };
    t.FechaCupom = [](const FiscalCloseRequest &) { return withFailure<FiscalCloseAnswer>("FechaCupom"); };
    // "Erro" is the printer's own refusal text, so the callers' test refuses the sale.
    t.ImpressaoVenda = [](const SalePrintRequest &, SalePrintDatasets &) {
        // notInstalled builds the answer, and the next line replaces its text with "Erro".
        auto answer = TextAnswer::notInstalled(QStringLiteral("ImpressaoVenda"));
        answer.text = QStringLiteral("Erro");
        return answer;
    };
    t.Atu_TotGeral = [](const GrandTotalRequest &) { return failed("Atu_TotGeral"); };
    t.Cancela_Cupom_Imp = [](const CouponCancelRequest &) {
        return withFailure<CouponCancelAnswer>("Cancela_Cupom_Imp");
    };
    t.Comp_DebitoCons = [](const DebitVoucherRequest &) { return failed("Comp_DebitoCons"); };
    t.Imp_CompVenCred = [](const CreditVoucherRequest &) { return failed("Imp_CompVenCred"); };
    t.Compr_CredPessoal = [](const CreditPurchaseFiscalRequest &request, ClientDataSet &) {
        auto answer = withFailure<CreditPurchaseFiscalAnswer>("Compr_CredPessoal");
        // The receipt number and counter are copied back from the request, so the failed answer
        // still carries the caller's numbering.
        answer.receiptNumber = request.receiptNumber;
        answer.receiptCounter = request.receiptCounter;
        return answer;
    };
    t.Nr_Cupom = [](const ReceiptNumberRequest &) {
        return TextAnswer::notInstalled(QStringLiteral("Nr_Cupom"));
    };
}

void setPeripheralDefaults(Pkg_Hrk00001 &t)
{
    t.Abre_Gaveta_Imp = [](const FiscalDrawerRequest &) { return failed("Abre_Gaveta_Imp"); };
    t.Estado_Gaveta_Imp = [](const SchemeRequest &) {
        return withFailure<DrawerStateAnswer>("Estado_Gaveta_Imp");
    };
    // A negative weight is the scale's "wrong tare or port": the product road ends with its
    // message instead of asking to weigh an empty scale again and again.
    t.BuscaPeso = [](const ScaleRequest &) {
        auto answer = withFailure<ScaleAnswer>("BuscaPeso");
        // The weight is set after withFailure, which would otherwise leave it at zero.
        answer.weight = -1;
        return answer;
    };
    t.LimpaDisplay = [] { return failed("LimpaDisplay"); };
    t.DisplayEnviaTexto = [](const DisplayTextRequest &) { return failed("DisplayEnviaTexto"); };
    t.CancelarVenda = [](const SatCancelRequest &) { return withFailure<SatAnswer>("CancelarVenda"); };
    t.EmitirVenda = [](const SatEmitRequest &) { return withFailure<SatAnswer>("EmitirVenda"); };
    t.FinalizaTransTef = [](const TefFinishRequest &) { return failed("FinalizaTransTef"); };
    t.ImprimeCupomTef = [](const TefReceiptRequest &, ClientDataSet &) { return failed("ImprimeCupomTef"); };
    t.ImprCupons = [](const CardReceiptLinesRequest &) { return failed("ImprCupons"); };
    t.CriaDedicado = [](const DedicatedTefRequest &request) {
        auto answer = withFailure<DedicatedTefAnswer>("CriaDedicado");
        // The request's control number is copied back unchanged.
        answer.controlNumber = request.controlNumber;
        return answer;
    };
    t.DigitaCpfPinpad = [](const PinpadCpfRequest &) {
        return withFailure<PinpadCpfAnswer>("DigitaCpfPinpad");
    };
}

} // namespace

Pkg_Hrk00001::Pkg_Hrk00001()
{
    setPrinterDefaults(*this);
    setPeripheralDefaults(*this);
}

void Pkg_Hrk00001::fillMissing()
{
    // A fresh table is built on each call; its constructor has already placed every stub.
    const Pkg_Hrk00001 defaults;
// For each routine in the macro's list, a slot that tests empty takes the default's callable;
// slots already set are kept as they are.
#define PKG_FILL(name) \
    if (!name) \
        name = defaults.name;
    PKG_HRK00001_ROUTINES(PKG_FILL)
#undef PKG_FILL
}

QStringList Pkg_Hrk00001::routineNames()
{
// Each name is stringized; the trailing comma is allowed in a braced list.
#define PKG_NAME(name) QStringLiteral(#name),
    return {PKG_HRK00001_ROUTINES(PKG_NAME)};
#undef PKG_NAME
}

Pkg_Hrk00001 &Pkg_Hrk00001::current()
{
    // A function-local static: one table per process, built on the first call, and C++ makes that
    // first initialization thread-safe.
    static Pkg_Hrk00001 table;
    return table;
}

Variant CouponOpenAnswer::recebeParams(const QString &key) const
{
    // Keys match without regard to case; an unknown key gives a default Variant.
    if (key.compare(PrinterKeys::INTTEFERRO, Qt::CaseInsensitive) == 0)
        return inTefErro;
    if (key.compare(PrinterKeys::INCLUICPF, Qt::CaseInsensitive) == 0)
        return incluiCpf;
    if (key.compare(PrinterKeys::INCLUINOME, Qt::CaseInsensitive) == 0)
        return incluiNome;
    if (key.compare(PrinterKeys::INCLUIENDERECO, Qt::CaseInsensitive) == 0)
        return incluiEndereco;
    if (key.compare(PrinterKeys::CUPNR, Qt::CaseInsensitive) == 0)
        return cupNr;
    if (key.compare(PrinterKeys::CONTCUPOM, Qt::CaseInsensitive) == 0)
        return contCupom;
    return {};
}

Variant ItemSaleAnswer::recebeParams(const QString &key) const
{
    if (key.compare(PrinterKeys::INTTEFERRO, Qt::CaseInsensitive) == 0)
        return inTefErro;
    return {};
}

QList<Variant> FiscalCloseRequest::toArray() const
{
    // Each member holds a fixed index in the list, so adding, removing or moving one shifts every
    // later position.
    return {stTotCv, md5ArquivoTxt, idEsquema, idTipoImpFis, value4, value5, discount, value7,
            value8, idUtilTef, dsObsCupFis, value11, value12, Variant(payments),
            Variant(cdsConfTipoRece), cdCliente, consumerText, nrCracha, nmConsumidor,
            nrInscrCons, value20, value21, cdOperador, nmOperador, nrSeq, idImpBarrCup,
            nmPadBarrCup, idImpSaldoCupom, value28, value29, stRecebAux5, pager,
            Variant(cdsConsultaSaldo), Variant(cdsFamiliaSaldo), cdsEmprestimoFam, stIdTpTelaVe,
            road, doSaldoCons, total, dsMensCpfCup, idImprCupTefRed, ecfImp, couponText,
            sgEstadoFili, value44, value45, idParImprLimVdc, stVrMaxDebCons, stVrMeSubCons,
            cdsVrSaldConsumi, tax1, tax0, value52, periodSpending, value54, value55, value56,
            value57, tax2, limitText, value60, cashback};
}
