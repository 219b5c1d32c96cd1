// The product pipeline shared by the Enter key, the product buttons and the search: price,
// weighing, quantity, seat and all-you-can-eat rules. Promotion, consultation, prizes and
// registration follow in productentry_register.cpp.
#include "productentry.h"

#include "codeparsing.h"
#include "orderentry.h"

#include <consumer/consumersale.h>
#include <sale/formnames.h>
#include <sale/salecontext.h>
#include <sale/saledatasets.h>
#include <sale/saleshell.h>
#include <sale/salestate.h>
#include <sale/scopeguard.h>

#include <outside/consiste.h>
#include <outside/pkg_hrk00001.h>
#include <outside/pkg_hrk00002.h>
#include <outside/qub_movrela.h>
#include <outside/ravuvozozod.h>
#include <runtime/abort.h>
#include <runtime/messages.h>
#include <runtime/clock.h>
#include <runtime/money.h>
#include <runtime/ptbr.h>

#include <QAbstractButton>
#include <QDebug>
#include <QLabel>
#include <sale/codes.h>
#include <sale/serverseams.h>

// The Enter key preset. Prices and line values run even in a price consultation, the seat is
// checked once the weight is known, scale labels are decoded, and refusals that ask for it clear
// the buffer.
EntryOptions EntryOptions::enterKey()
{
    EntryOptions o;
    o.entry = Entry::EnterKey;
    o.busyFlag = &HandlerGuards::boDigitacaoAux1;
    o.pricesInConsultation = true;
    o.seatCheck = SeatCheck::AfterWeighing;
    o.decodesScaleErrors = true;
    o.decodesScaleLabel = true;
    o.printerLookup = PrinterLookup::BeforePrice;
    o.namesProductInPriceError = true;
    o.fillsOpenPromotionDates = true;
    o.clearsBufferOnRefusal = true;
    o.bufferAfterRegistration = BufferAfterRegistration::Always;
    return o;
}

// The product button preset. It adds the collector and fraction checks, checks the seat before the
// scale is read, limits a typed quantity, checks the value limits before registering, and
// re-enables the buttons on a price error when a fiscal printer is in use.
EntryOptions EntryOptions::productButton()
{
    EntryOptions o;
    o.entry = Entry::ProductButton;
    o.busyFlag = &HandlerGuards::boBalcaoAux3;
    o.checksCollectorAfterPrice = true;
    o.checksFraction = true;
    o.seatCheck = SeatCheck::BeforeWeighing;
    o.decodesScaleErrors = true;
    o.limitsTypedQuantity = true;
    o.printerLookup = PrinterLookup::BeforePrice;
    o.checksValueLimits = true;
    o.reenablesButtonsOnPriceError = true;
    o.undoesLineValuesWhenPromotionDeclined = true;
    o.bufferAfterRegistration = BufferAfterRegistration::OnlyPlain;
    return o;
}

// The search preset. It reads consultation from the spbConsultaPreco button, checks the seat only
// after the line values, and looks up the production printer only once a consultation has been
// ruled out.
EntryOptions EntryOptions::search()
{
    EntryOptions o;
    o.entry = Entry::Search;
    o.busyFlag = &HandlerGuards::boCancCupomAux1;
    o.consultationByButton = true;
    o.seatCheck = SeatCheck::AfterLineValues;
    o.limitsTypedQuantity = true;
    o.printerLookup = PrinterLookup::AfterConsultation;
    o.bufferAfterRegistration = BufferAfterRegistration::NotAfterAttached;
    return o;
}

ProductEntry::ProductEntry(SaleContext &context, const EntryOptions &options)
    : m_context(context), m_options(options)
{
}

// The steps run in a fixed order, and each refusal leaves through Abort, so no later step runs.
// The seat check has three alternative positions and the printer lookup has two. Each preset
// therefore reaches checkSeat once, but it reaches the AfterConsultation lookup only on the
// registering path.
ProductEntry::Outcome ProductEntry::sell(const ProductRow &product, const QString &typedCode)
{
    // Kept in members because every step reads the product and the typed code instead of taking
    // them as parameters.
    m_product = product;
    m_typedCode = typedCode;
    // The seat check marks a refill for this entry alone: refused after it, the entry must not
    // leave the mark for the next line, whichever road registers that one.
    const OnExit dropRefillMark([this] { m_context.state().road.stAddProdAux3.clear(); });
    // BeforePrice looks up the printer even for a consultation, which never registers.
    if (m_options.printerLookup == EntryOptions::PrinterLookup::BeforePrice)
        findProductionPrinter();
    askPrice();
    if (m_options.checksCollectorAfterPrice)
        checkCollectorDesk();
    if (m_options.checksFraction)
        checkFraction();
    if (m_options.seatCheck == EntryOptions::SeatCheck::BeforeWeighing)
        checkSeat();
    weighOrLimit();
    if (m_options.seatCheck == EntryOptions::SeatCheck::AfterWeighing)
        checkSeat();
    lineValues();
    if (m_options.seatCheck == EntryOptions::SeatCheck::AfterLineValues)
        checkSeat();
    // An empty function means go on; only a set function that answers false ends the item.
    if (m_options.goesOnAfterLineValues && !m_options.goesOnAfterLineValues())
        return Outcome::NotSold;
    checkAllYouCanEat();
    // A false answer ends the item unsold, with nothing registered.
    if (!expandPromotion())
        return Outcome::NotSold;
    // A consultation stops here, before variable price, value limits, prizes and registration, so
    // it adds nothing to the order.
    if (consulting()) {
        showConsultation();
        return Outcome::Consulted;
    }
    readProductAtOnce();
    variablePrice();
    if (m_options.printerLookup == EntryOptions::PrinterLookup::AfterConsultation)
        findProductionPrinter();
    if (m_options.checksValueLimits)
        checkValueLimits();
    offerPrizes();
    registerLines();
    return Outcome::Registered;
}

// ---- helpers -------------------------------------------------------------------------------

bool ProductEntry::consulting() const
{
    // With consultationByButton, a button found on the form decides by its checked state. If no
    // such button exists, boConsultaPreco decides, as it does on the other roads.
    if (m_options.consultationByButton) {
        if (QAbstractButton *button = m_context.button(FormName::spbConsultaPreco))
            return button->isChecked();
    }
    return m_context.state().screen.boConsultaPreco;
}

void ProductEntry::refuse(const QString &key, int kind, bool clear, const QStringList &args)
{
    // The buffer is cleared only when the caller asks and the preset allows it, so this never
    // clears on the button or search roads.
    if (clear && m_options.clearsBufferOnRefusal)
        clearBuffer();
    // Callers rely on refuse not returning: Abort ends the item right after the message.
    m_context.message(m_context.messages().Msg(key, args), kind);
    Abort();
}

void ProductEntry::clearBuffer()
{
    m_context.setCaption(FormName::lblBuffer, QString());
}

void ProductEntry::reenableButtons()
{
    m_context.screen().ControlaBotoes(true);
    m_context.screen().ControleAcessoBotoes();
}

// The reset after a refusal that concerns the quantity.
void ProductEntry::resetQuantity(bool reenable)
{
    // boBalcaoAux1 is the mark weighOrLimit reads to skip the scale. Clearing it, and putting the
    // quantity back to 1, keeps the refused quantity from carrying over to the next item.
    SaleState &state = m_context.state();
    m_context.setCaption(FormName::lblProduto, QString());
    state.totals.doQuantidade = 1.0;
    state.flags.boBalcaoAux1 = false;
    if (reenable)
        reenableButtons();
}

// The dataset the price function fills; the later steps read VRPRECO, VRACRESCIMO and VRDESCONTO
// from its current row.
static ClientDataSet &priceRow(SaleContext &context)
{
    return context.data().cdsRetornaPreco;
}

static double priceValue(SaleContext &context, const char *column)
{
    return priceRow(context).FindField(QString::fromLatin1(column)).AsFloat();
}

// ---- steps ---------------------------------------------------------------------------------

void ProductEntry::findProductionPrinter()
{
    ClientDataSet &printers = m_context.data().cdsPortaProd;
    // The lookup key pairs the store with the product; Locate matches both columns
    // case-insensitively.
    const Variant key(QList<Variant>{m_context.state().params.stCDLOJA, m_product.CDPRODUTO});
    // An inactive dataset counts as not found, so both the printer and the cancel-print setting
    // become empty.
    const bool found = printers.Active()
                       && printers.Locate(QStringLiteral("CDLOJA;CDPRODUTO"), key, loCaseInsensitive);
    m_printer = found ? printers.FieldByName(QStringLiteral("CDPORIMPPROD")).AsString() : QString();
    m_cancelPrint = found ? printers.FieldByName(QStringLiteral("IDIMPCANITEM")).AsString() : QString();
}

void ProductEntry::askPrice()
{
    // Skipped in a consultation unless the preset prices consultations, which only the Enter key
    // does.
    if (consulting() && !m_options.pricesInConsultation)
        return;
    const SaleState &state = m_context.state();
    PriceRequest request;
    request.cdFilial = state.params.stCDFILIAL;
    request.cdClienteVenda = state.host.stCdClienteVenda;
    request.cdProduto = m_product.priceCode();
    request.cdLoja = state.params.stCDLOJA;
    request.cdConsumidor = state.consumer.stCDCONSUMIDOR;
    request.hora = CodeParsing::priceHour(Clock::now().time());
    // The debit-sale flag is sent only when the store's stIDUTTABPRECLVDC says yes; otherwise the
    // request always asks as a debit sale.
    request.vendaDebito = isYes(state.params.stIDUTTABPRECLVDC)
                              ? state.flags.boVendaDebito : true;
    request.modoVenda = state.host.stModoVenda;
    const PriceAnswer answer = m_context.services().ChamaFuncaoGetRetornaPreco(request, priceRow(m_context));
    // failPrice ends with Abort, so CheckResultServ below only sees answers the function reported
    // as ok.
    if (!answer.ok)
        failPrice(answer.refusal, answer.result);
    // An error raised by the result check becomes the same refusal, carrying its own text and
    // failure.
    try {
        Consiste::CheckResultServ(answer.result, true, 0);
    } catch (const Consiste::EResultServ &error) {
        failPrice(error.text(), error.failure());
    }
}

QString ProductEntry::priceRefusalKey(const QString &code)
{
    // A code with no entry maps to an empty key, and failPrice then shows the code itself as the
    // message.
    static const QHash<QString, QString> keys = {
        {QStringLiteral("PRECNCAD"), QStringLiteral("Preco_deve")},
        {QStringLiteral("TABENCAD"), QStringLiteral("TabePrec")},
        {QStringLiteral("DTCLI"), QStringLiteral("VigenciaCli")},
        {QStringLiteral("DTPAR"), QStringLiteral("VigenciaPar")},
        {QStringLiteral("DTLOJ"), QStringLiteral("VigenciaLoj")},
        {QStringLiteral("PRECZERO"), QStringLiteral("Preco_Zero")},
        {QStringLiteral("BLOQUEADO"), QStringLiteral("Prod_bloqueado")},
        {QStringLiteral("FORAHORA"), QStringLiteral("prod_fora_hora")},
    };
    return keys.value(code);
}

// A price function that could not reach the base (`failure` says so by its kind) is told as
// the base's failure, not as a refusal of the product.
void ProductEntry::failPrice(const QString &code, const Variant &failure)
{
    const QString key = priceRefusalKey(code);
    // For example, "PRECZERO" is shown as Msg("Preco_Zero"), while an unmapped code is shown
    // exactly as received.
    QString text = key.isEmpty() ? code : m_context.Msg(key);
    // Only the Enter preset names the product. For a missing price the message gains a carriage
    // return followed by "code - name".
    if (code == QLatin1String("PRECNCAD") && m_options.namesProductInPriceError)
        text += QLatin1Char('\r') + m_product.CDPRODUTO + QStringLiteral(" - ") + m_product.NMPRODUTO;
    // On the button road the buttons come back only when boUTILIZAIMPFIS is set.
    if (m_options.reenablesButtonsOnPriceError && m_context.state().params.boUTILIZAIMPFIS)
        reenableButtons();
    if (m_options.clearsBufferOnRefusal)
        clearBuffer();
    // A base failure is told through tellFailure, and the text built above is then not shown.
    if (failure.isBaseFailure())
        m_context.tellFailure(QString(), failure);
    else
        m_context.message(text, 3);
    Abort();
}

void ProductEntry::checkCollectorDesk()
{
    const SaleState &state = m_context.state();
    // Refused only outside a consultation, in counter mode, and with the collector parameter "C".
    // The message kind defaults to 3.
    if (!consulting() && state.host.stModoVenda == SaleMode::Counter
        && state.params.stIDCOLETOR == QLatin1String("C"))
        refuse(QStringLiteral("Ope_Col"));
}

// A unit product sold in a fraction; the registration refuses it too, but this entry says so
// before asking anything else.
void ProductEntry::checkFraction()
{
    const SaleState &state = m_context.state();
    // Returns silently in a consultation, when a bar code carried the quantity, when IDPESAPROD is
    // anything but no, or when the quantity is whole. Only a fractional quantity of a unit product
    // goes on to the refusal.
    if (consulting() || !state.road.stQtdeCodBarra.isEmpty()
        || !isNo(m_product.IDPESAPROD)
        || !CodeParsing::isFractional(state.totals.doQuantidade))
        return;
    m_context.message(m_context.Msg(QStringLiteral("PROD_FRAC")), 3);
    // The quantity goes back to 1 and the buttons are re-enabled before the abort.
    resetQuantity(true);
    Abort();
}

void ProductEntry::checkSeat()
{
    const SaleState &state = m_context.state();
    const QString &mode = state.host.stModoVenda;
    // Only the modes "M" and "C" have seats to check; other modes return at once.
    if (mode != QLatin1String("M") && mode != QLatin1String("C"))
        return;
    // The grid position is passed through Consiste::Ajusta with width 2 before the server lookup.
    const QString seat = Consiste::Ajusta(QString::number(state.table.inPosicaoGrid), 2);
    // Refused with kind 0, without clearing the buffer, and with the seat as the message argument.
    if (!m_context.server().tabs.verificaIDSTLUGARMESA(state.params.stCDFILIAL, state.host.stNRVENDAREST, seat))
        refuse(QStringLiteral("BLOQ_LUGAR"), 0, false, {seat});
    // A price consultation sells nothing, so it counts no refill.
    if (!consulting())
        m_context.order().ControlaRefil(m_product.CDPRODUTO);
}

void ProductEntry::checkQuantityLimit(double quantity)
{
    // An empty parameter means no limit at all.
    const QString &limitText = m_context.state().params.stQTMAXPERVNDPROD;
    if (limitText.isEmpty())
        return;
    bool ok = false;
    const double limit = PtBr::StrToFloat(limitText, &ok);
    // A limit that does not parse, or is zero or less, refuses every quantity. With "10", a
    // quantity of 10 passes and 10.5 is refused.
    if (ok && limit > 0 && quantity <= limit)
        return;
    m_context.message(m_context.Msg(QStringLiteral("Qtde_Vnd_Inf")), 0);
    resetQuantity(true);
    Abort();
}

void ProductEntry::weighOrLimit()
{
    SaleState &state = m_context.state();
    const bool weighable = isYes(m_product.IDPESAPROD);
    // On the Enter road the quantity counts as unlabelled when the item is not from a scale label,
    // or when the typed code equals stProdutoAux1. On the other roads it counts as unlabelled when
    // no bar-code quantity was kept.
    const bool noLabelQuantity = m_options.decodesScaleLabel
                                     ? (!m_product.fromScaleLabel || m_typedCode == state.road.stProdutoAux1)
                                     : state.road.stQtdeCodBarra.isEmpty();
    // A unit product, a consultation, or a quantity already carried by a label is never weighed;
    // only the limit applies to the quantity as it stands.
    if (!weighable || consulting() || !noLabelQuantity) {
        checkQuantityLimit(state.totals.doQuantidade);
        return;
    }
    // A typed quantity replaces the scale. The mark is consumed here, and only the button and
    // search presets limit that quantity.
    if (state.flags.boBalcaoAux1) {
        state.flags.boBalcaoAux1 = false;
        if (m_options.limitsTypedQuantity)
            checkQuantityLimit(state.totals.doQuantidade);
        return;
    }
    const QString &scale = state.params.stIDTIPOBAL;
    // With no scale type, or type "0", the quantity stays as it is and no limit is checked.
    if (scale.isEmpty() || scale == QLatin1String("0"))
        return;
    weigh();
}

double ProductEntry::readScale()
{
    const Parameters &params = m_context.state().params;
    const ScaleAnswer answer = m_context.devices().BuscaPeso({params.stCDPORTABAL, params.stNRVELOCBAL});
    if (answer.ok)
        return answer.weight;
    // A scale that cannot be read sells nothing; the operator sees why.
    reenableButtons();
    m_context.message(answer.failure.isEmpty() ? m_context.Msg(QStringLiteral("bal_zero")) : answer.failure, 3);
    Abort();
}

void ProductEntry::weigh()
{
    SaleState &state = m_context.state();
    // The tare text is read once; the loop only repeats the scale reading.
    const double tare = PtBr::StrToFloat(m_product.QTTARAPROD);
    for (;;) {
        const double weight = readScale();
        // For scale model "12", RealizarTratamentoErroBalanca judges the reading. A false answer
        // re-enables the buttons and aborts with no message from this code.
        if (m_options.decodesScaleErrors && state.params.stIDTIPOBAL == QLatin1String("12")
            && !m_context.order().RealizarTratamentoErroBalanca(weight)) {
            reenableButtons();
            Abort();
        }
        // The limit is on the reading itself, before the tare comes off.
        checkQuantityLimit(weight);
        state.flags.boAddProdAux2 = true;
        // Rounded to three decimals. For example, a reading of 1.2504 with a tare of 0.250 gives
        // 1.000.
        const double net = Money::RoundDec(weight - tare, 3);
        if (net == 0) {
            // A zero net weight asks the operator. A true answer reads the scale again; otherwise
            // the buttons come back and the item ends.
            if (Ravuvozozod::Mensagem(m_context.Msg(QStringLiteral("bal_zero")), QString(),
                                      QStringLiteral("N"), QStringLiteral("S"), 1, QString(),
                                      state.params.stIDESQUEMA, 0))
                continue;
            reenableButtons();
            Abort();
        }
        // The buttons are re-enabled before refuse, because refuse itself never re-enables them.
        if (net < 0) {
            reenableButtons();
            refuse(QStringLiteral("bal_neg"));
        }
        state.totals.doQuantidade = net;
        // The customer display, and its weight label, are optional; without them only the quantity
        // is set.
        if (CustomerMonitor *display = m_context.screen().customerDisplay()) {
            if (QLabel *label = display->label(DisplayName::lblPeso))
                label->setText(PtBr::FloatToStr(net));
        }
        return;
    }
}

void ProductEntry::lineValues()
{
    SaleState &state = m_context.state();
    // The same skip as askPrice, so the line values are only computed after a price was asked.
    if (consulting() && !m_options.pricesInConsultation)
        return;
    // Only the Enter preset decodes labels; when decoding declines, the plain values from the
    // price row apply.
    if (!(m_options.decodesScaleLabel && decodeScaleLabel()))
        plainLineValues();
    if (state.flags.boVendaDebito)
        m_context.consumer().VerifVrMinConsumoProd(m_product.CDPRODUTO);
    // A surcharge counts like a discount here: either one above zero sets m_hasDiscount.
    m_hasDiscount = state.totals.doVrDescontoItem > 0 || state.totals.doVrAcrescimoItem > 0;
}

void ProductEntry::plainLineValues()
{
    SaleTotals &totals = m_context.state().totals;
    const double quantity = totals.doQuantidade;
    const double addition = Qub_movrela::Trunc2(priceValue(m_context, "VRACRESCIMO") * quantity);
    // The tab's surcharge total grows only outside a consultation, while the item's own surcharge
    // and discount are set in both cases.
    if (!consulting())
        totals.doVrAcrComanda += addition;
    totals.doVrAcrescimoItem = addition;
    totals.doVrDescontoItem = Qub_movrela::Trunc2(priceValue(m_context, "VRDESCONTO") * quantity);
    m_price = PtBr::FloatToStr(priceValue(m_context, "VRPRECO"));
}

// The second half of reading a scale label: the quantity or the value it carries. False when
// the label carries neither (or the item is no label), so the plain line values apply.
bool ProductEntry::decodeScaleLabel()
{
    SaleState &state = m_context.state();
    const Parameters &params = state.params;
    // A quantity other than 1 means one was typed, and it takes precedence over the label.
    if (!isYes(params.stIDLCDBARBALATOL) || !m_product.fromScaleLabel
        || state.totals.doQuantidade != 1.0)
        return false;
    std::optional<double> quantity;
    // When both are configured, the quantity positions take precedence over the value positions.
    if (!params.stNRPOSINIQTCDBAR.isEmpty()) {
        const QString digits = CodeParsing::cutPositions(m_typedCode, params.stNRPOSINIQTCDBAR,
                                                         params.stNRPOSFINQTCDBAR);
        // stQtdeCodBarra keeps the cut digits with three implied decimals for a quantity; the
        // value branch keeps them with two.
        state.road.stQtdeCodBarra = CodeParsing::withImpliedDecimals(digits, 3);
        quantity = CodeParsing::labelQuantity(digits, isYes(m_product.IDPESAPROD));
    } else if (!params.stNRPOSINIVRCDBAR.isEmpty()) {
        const QString digits = CodeParsing::cutPositions(m_typedCode, params.stNRPOSINIVRCDBAR,
                                                         params.stNRPOSFINVRCDBAR);
        state.road.stQtdeCodBarra = CodeParsing::withImpliedDecimals(digits, 2);
        const std::optional<double> value = CodeParsing::labelValue(digits);
        quantity = CodeParsing::quantityForValue(value.value_or(0), priceValue(m_context, "VRPRECO"));
    } else {
        return false;
    }
    // refuse is called without asking to clear, so the buffer is cleared here directly, along with
    // the busy flag, the quantity and the kept label digits.
    if (!quantity || *quantity == 0) {
        // A label that reads no quantity (zeros, no price, not digits) sells nothing.
        clearBuffer();
        state.busy.boDigitacaoAux1 = false;
        state.totals.doQuantidade = 1.0;
        state.road.stQtdeCodBarra.clear();
        refuse(QStringLiteral("QT_ZERO"));
    }
    state.totals.doQuantidade = *quantity;
    // A quantity label prices the decoded quantity through the price row's surcharge and discount;
    // a value label takes the else branch.
    if (!params.stNRPOSINIQTCDBAR.isEmpty()) {
        plainLineValues();
    } else {
        // The label carries the line's value: no discount, surcharge or tab surcharge.
        state.totals.doVrAcrescimoItem = 0;
        state.totals.doVrDescontoItem = 0;
        m_price = PtBr::FloatToStr(priceValue(m_context, "VRPRECO"));
    }
    return true;
}

void ProductEntry::checkAllYouCanEat()
{
    SaleState &state = m_context.state();
    const QString &mode = state.host.stModoVenda;
    // Only an all-you-can-eat product ("6") in mode "M" or "C" is checked.
    if (m_product.IDTIPOCOMPPROD != QLatin1String("6")
        || (mode != QLatin1String("M") && mode != QLatin1String("C")))
        return;
    const QString &duration = state.params.stHRTEMPOROD;
    if (!duration.isEmpty()) {
        // stHRTEMPOROD reads as HHMM. For example, "0130" gives 90 minutes, so a table opened at
        // 20:00 is refused after 21:30.
        const int minutes = duration.mid(0, 2).toInt() * 60 + duration.mid(2, 2).toInt();
        const QDateTime limit = state.startup.dtAberturaMesa.addSecs(qint64(minutes) * 60);
        if (Clock::now() > limit)
            refuse(QStringLiteral("TEMPO_RODIZIO"), 3, true);
    }
    // A quantity of exactly 1 passes. Any other quantity is refused: mode "M" picks the seat or
    // table message by stIDLUGARMESA, and mode "C" gets PROD_ROD_CMD.
    if (state.totals.doQuantidade == 1.0)
        return;
    QString key = QStringLiteral("PROD_ROD_CMD");
    if (mode == QLatin1String("M"))
        key = isYes(state.params.stIDLUGARMESA) ? QStringLiteral("PROD_ROD_POS")
                                                               : QStringLiteral("PROD_ROD_MES");
    m_context.message(m_context.Msg(key), 3);
    resetQuantity(true);
    Abort();
}
