// The second half of the product pipeline: promotion products, price consultation, variable
// price, the buy-and-win prizes and the registration of the line or lines.
#include "productentry.h"

#include "orderentry.h"

#include <consumer/consumersale.h>
#include <sale/salecontext.h>
#include <sale/saledatasets.h>
#include <sale/saleshell.h>
#include <sale/salestate.h>
#include <sale/scopeguard.h>

#include <outside/consiste.h>
#include <outside/pkg_hrk00002.h>
#include <outside/qub_movrela.h>
#include <outside/ravuvozozod.h>
#include <runtime/abort.h>
#include <runtime/messages.h>
#include <runtime/clock.h>
#include <runtime/ptbr.h>

#include <QDebug>
#include <QLabel>
#include <sale/codes.h>
#include <sale/serverseams.h>

namespace {


// Reads a column of the price answer as a number, at whatever row its cursor stands; every read of
// cdsRetornaPreco in this file goes through this or priceText.
double priceValue(SaleContext &context, const char *column)
{
    return context.data().cdsRetornaPreco.FindField(QString::fromLatin1(column)).AsFloat();
}

QString priceText(SaleContext &context, const char *column)
{
    return context.data().cdsRetornaPreco.FindField(QString::fromLatin1(column)).AsString();
}

QString text(const ClientDataSet &dataset, const char *column)
{
    return dataset.FindField(QString::fromLatin1(column)).AsString();
}

// A validity date of the product copy: "dd/mm/yyyy" (with or without a time) or ISO.
QDate readDate(const QString &value)
{
    bool ok = false;
    const QDateTime stamp = PtBr::StrToDateTime(value, &ok);
    if (ok)
        return stamp.date();
    const QDate date = PtBr::StrToDate(value, &ok);
    if (ok)
        return date;
    // When neither Brazilian form parses, only the first ten characters are read as ISO, so a
    // trailing time part is dropped; anything else gives an invalid date, which
    // checkPromotionDates treats as an open bound.
    return QDate::fromString(value.left(10), Qt::ISODate);
}

// A value that is not a packet empties an open dataset rather than leaving an earlier item's rows
// in it; a closed dataset stays closed.
void loadPacket(ClientDataSet &dataset, const Variant &value)
{
    if (value.isPacket())
        dataset.SetData(value.packet());
    else if (dataset.Active())
        dataset.EmptyDataSet();
}

// A closed dataset counts as holding nothing, so callers need not check Active themselves.
bool holdsRows(const ClientDataSet &dataset)
{
    return dataset.Active() && !dataset.IsEmpty();
}

} // namespace

// A single static callable that defaults to the order's PreenchePedido; because a reference is
// returned, a caller can assign another callable and every later registerItem uses it.
std::function<bool(SaleContext &, const PreenchePedidoArgs &)> &preenchePedidoHook()
{
    static std::function<bool(SaleContext &, const PreenchePedidoArgs &)> hook =
        [](SaleContext &context, const PreenchePedidoArgs &args) {
            return context.order().PreenchePedido(args);
        };
    return hook;
}

// The guard runs on every way out of the hook, a normal return or an abort thrown from inside
// PreenchePedido, so each registered line settles its pending benefit once.
bool ProductEntry::registerItem(const PreenchePedidoArgs &args)
{
    // A benefit use reserved for this item goes back when the item does not register.
    OnExit settleBenefit([this] { m_context.consumer().settlePendingBenefit(); });
    return preenchePedidoHook()(m_context, args);
}

// ---- promotion -----------------------------------------------------------------------------

// False when the promotion function declined the item on an entry that goes on quietly (the
// product button); the other entries end there with the silent abort.
bool ProductEntry::expandPromotion()
{
    SaleState &state = m_context.state();
    SaleDatasets &data = m_context.data();
    // Closing the component set and clearing the group first means a product that is not a
    // promotion reaches registerLines with no components of an earlier item, and so takes the
    // plain or attached form.
    data.cdsItPromoCombAux.Close();
    m_group.clear();
    const QString &kind = m_product.IDTIPOCOMPPROD;
    // Only composition kinds "3" and "6" go through the promotion function, and a price
    // consultation never does.
    if ((kind != QLatin1String("3") && kind != QLatin1String("6")) || consulting())
        return true;
    // The validity dates are checked before the server is asked, so an expired promotion is
    // refused without a promotion request.
    checkPromotionDates();
    SmartPromotionRequest request;
    request.cdProduto = m_product.priceCode();
    request.nmProduto = m_product.NMPRODUTO;
    request.cdClienteVenda = state.host.stCdClienteVenda;
    request.cdConsumidor = state.consumer.stCDCONSUMIDOR;
    request.idImpProduto = m_product.IDIMPPRODUTO;
    request.idPercValor = priceText(m_context, "IDPERCVALOR");
    request.idAcreDesc = priceText(m_context, "IDACREDESC");
    request.vrPreco = priceValue(m_context, "VRPRECO");
    request.vrPrecoDia = priceValue(m_context, "VRPRECODIA");
    request.doQuantidade = state.totals.doQuantidade;
    request.hasDiscount = m_hasDiscount;
    request.vendaDebito = state.flags.boVendaDebito;
    request.nrVendaRest = state.host.stNRVENDAREST;
    request.modoVenda = state.host.stModoVenda;
    SmartPromotionDatasets datasets{data.cdsItPromoCombAux, data.cdsItPromoObs,
                                    data.cdsControlPromoObs, data.cdsItems};
    if (!m_context.services().CriaPromocaoInteligente(request, datasets)) {
        // On a declined promotion the surcharge this item added to the order total is taken back,
        // its line discount and surcharge are zeroed, and the group is still computed before
        // answering false so the entry can go on.
        if (m_options.undoesLineValuesWhenPromotionDeclined) {
            SaleTotals &totals = state.totals;
            totals.doVrAcrComanda -= Qub_movrela::Trunc2(priceValue(m_context, "VRACRESCIMO")
                                                         * totals.doQuantidade);
            totals.doVrAcrescimoItem = 0;
            totals.doVrDescontoItem = 0;
            state.road.stBalcaoAux2.clear();
            itemGroup();
            return false;
        }
        // Other entries end the item here with the silent abort, clearing the buffer only when
        // their options ask for it.
        if (m_options.clearsBufferOnRefusal)
            clearBuffer();
        Abort();
    }
    // The group is computed before the acceptance callback, so the callback already sees m_group
    // set.
    itemGroup();
    if (m_options.promotionAccepted)
        m_options.promotionAccepted();
    return true;
}

// One above the highest group of the order, on the server and in this sale.
void ProductEntry::itemGroup()
{
    SaleState &state = m_context.state();
    const Variant answer = m_context.checkedValue(
        m_context.server().lookupsProducts.getAgrupProd(state.params.stCDFILIAL, state.host.stNRCOMANDA, state.host.stNRVENDAREST),
        QStringLiteral("getAgrupProd"), state.params.stCDFILIAL);
    // The highest group is compared as text, starting from the server's answer passed through
    // Ajusta at width 3.
    QString group = Consiste::Ajusta(answer.toString(), 3);
    ClientDataSet &items = m_context.data().cdsItems;
    if (items.Active()) {
        const Bookmark kept = items.GetBookmark();
        // The scan moves the items cursor; the kept bookmark puts it back, and when none was held
        // the cursor is left at the end.
        for (items.First(); !items.Eof(); items.Next())
            group = qMax(group, text(items, "NRSEQPRODCOM"));
        if (!kept.isNull())
            items.GotoBookmark(kept);
    }
    // For example a highest text of "012" gives toInt 12, plus one is 13, passed through Ajusta at
    // width 3; a text that is not a number gives toInt 0 and so group 1.
    m_group = Consiste::Ajusta(QString::number(group.toInt() + 1), 3);
}

void ProductEntry::checkPromotionDates()
{
    QString start = m_product.DTINIVGPROMOC;
    QString end = m_product.DTFINVGPROMOC;
    const QDate today = Clock::now().date();
    // With this option an empty bound becomes yesterday or tomorrow, so today always falls inside
    // it; without it an empty bound is read by readDate and, if unreadable, checks nothing.
    if (m_options.fillsOpenPromotionDates) {
        if (start.isEmpty())
            start = PtBr::DateToStr(today.addDays(-1));
        if (end.isEmpty())
            end = PtBr::DateToStr(today.addDays(1));
    }
    const QDate from = readDate(start);
    const QDate to = readDate(end);
    // Only the date part of now is compared, and both ends count as valid: a promotion ending
    // today still passes. The refusal shows the bounds as texts, filled ones included.
    if ((to.isValid() && today > to) || (from.isValid() && today < from))
        refuse(QStringLiteral("DT_PROMO_INV"), 3, false, {start, end});
}

// ---- consultation, variable price, limits --------------------------------------------------

void ProductEntry::showConsultation()
{
    const SaleState &state = m_context.state();
    m_context.services().CriaConsultaProd({m_product.CDARVPROD, state.host.stCdClienteVenda,
                                           state.consumer.stCDCONSUMIDOR, state.flags.boCupomAberto});
    // The search entry keeps its buffer; every other entry clears it after the consultation
    // dialog.
    if (m_options.entry != EntryOptions::Entry::Search)
        clearBuffer();
    // The Enter key's busy flag is dropped here at once, before the typed-code guard would drop it
    // on exit.
    m_context.state().busy.boDigitacaoAux1 = false;
}

// What the registration asks of the base by the product alone, read in one round trip and kept
// for the press. A failure is nobody's business here: each read is then made on its own and
// tells its failure as it always did.
void ProductEntry::readProductAtOnce()
{
    const Parameters &params = m_context.state().params;
    // The read is keyed by branch, store and product code.
    m_context.server().lookupsProducts.preReadProduct(params.stCDFILIAL, params.stCDLOJA, m_product.CDPRODUTO);
}

void ProductEntry::variablePrice()
{
    // Only products whose price answer marks IDPRECVARIA as yes ask for a price.
    if (!isYes(priceText(m_context, "IDPRECVARIA")))
        return;
    const QString tablePrice = PtBr::FloatToStr(priceValue(m_context, "VRPRECO"));
    KeypadRequest request;
    request.value = m_price;
    request.title = m_context.Msg(QStringLiteral("venda"));
    request.prompt = m_context.messages().find(QStringLiteral("Inf_Prec")).value_or(QStringLiteral("Informe o preço do produto"));
    request.emptyMessage = m_context.Msg(QStringLiteral("Valor_Deve"));
    request.maxLength = 10;
    request.option1 = 1;
    request.option2 = 1;
    request.option3 = 0;
    request.defaultText = tablePrice;
    request.lastFlag = 0;
    const KeypadAnswer answer = m_context.services().TecladoNumerico(request);
    bool ok = false;
    PtBr::StrToFloat(answer.value, &ok);
    // A cancelled keypad or a text that is not a number falls back to the table price, not to the
    // price held before the keypad.
    m_price = answer.confirmed && ok ? answer.value : tablePrice;
}

// The button road's value checks. The sale total is the sale's own number, never the total
// label's caption read back.
void ProductEntry::checkValueLimits()
{
    SaleState &state = m_context.state();
    const double price = PtBr::StrToFloat(m_price);
    // The zero check adds the client price VRPRECOCLIE to the item price, so an item is refused
    // only when both together come to zero.
    if (Qub_movrela::Trunc2(price + priceValue(m_context, "VRPRECOCLIE")) == 0)
        refuse(QStringLiteral("Valor_zerado"));
    // For example a price of 1000 with quantity 2 on a sale total of 998000 reaches 1000000, above
    // 999999.99, and is refused; the buttons are re-enabled only before this refusal, not before
    // the zero one.
    if (price * state.totals.doQuantidade + state.totals.doTotalVenda > 999999.99) {
        reenableButtons();
        refuse(QStringLiteral("Lim_Pag"));
    }
}

// ---- buy-and-win ---------------------------------------------------------------------------

void ProductEntry::offerPrizes()
{
    SaleState &state = m_context.state();
    SaleDatasets &data = m_context.data();
    // Prizes belong to the item that chose them, never to a later one.
    for (ClientDataSet *prizes : {&data.cdsPremio, &data.cdsPremioComb, &data.cdsPremioObs})
        prizes->Close();
    const Variant campaign = m_context.checkedValue(m_context.server().loyalty.getCampCompGanhe(m_product.CDPRODUTO),
                                                    QStringLiteral("getCampCompGanhe"), m_product.CDPRODUTO);
    loadPacket(data.cdsCampanha, campaign);
    // No campaign, or a campaign whose IDDIAUTIL is not yes, ends the prize step with no prize
    // datasets loaded.
    if (!holdsRows(data.cdsCampanha) || !isYes(text(data.cdsCampanha, "IDDIAUTIL")))
        return;
    const QString code = text(data.cdsCampanha, "CDCAMPCOMPGANHE");
    const QDateTime start = data.cdsCampanha.FieldByName(QStringLiteral("DTINIVGCAMPCG")).AsDateTime();
    const Variant prizes = m_context.checkedValue(m_context.server().loyalty.getBrCampCompGanhe(code, start),
                                                  QStringLiteral("getBrCampCompGanhe"),
                                                  code + QLatin1Char('-') + PtBr::DateTimeToStr(start));
    loadPacket(data.cdsBrindeCamp, prizes);
    const double quantity = state.totals.doQuantidade;
    // The values go to CriaCampCompGanhe in this order: the prize list packet, product tree code
    // and name, campaign code and text, prizes allowed (QTCOMPGANHE times the quantity), start,
    // branch, store, client, consumer and the unit value of price plus client price minus discount
    // plus surcharge.
    const QList<Variant> values = {
        Variant(data.cdsBrindeCamp.Data()), m_product.CDARVPROD, m_product.NMPRODUTO, code,
        text(data.cdsCampanha, "DSCAMPCOMPGANHE"),
        Qub_movrela::Trunc2(data.cdsCampanha.FieldByName(QStringLiteral("QTCOMPGANHE")).AsFloat() * quantity),
        start, state.params.stCDFILIAL, state.params.stCDLOJA, state.host.stCdClienteVenda,
        state.consumer.stCDCONSUMIDOR,
        priceValue(m_context, "VRPRECO") + priceValue(m_context, "VRPRECOCLIE")
            - priceValue(m_context, "VRDESCONTO") + priceValue(m_context, "VRACRESCIMO")};
    // A fresh ten-slot array receives the dialog's answers; only the first four slots are read
    // here.
    state.results.vaRetorno = Variant::array(10);
    const Variant confirmed = m_context.order().CriaCampCompGanhe(values, state.results.vaRetorno);
    // Anything but a boolean true, a non-boolean answer included, ends the item with the silent
    // abort.
    if (!(confirmed.kind() == Variant::Kind::Boolean && confirmed.toBool()))
        Abort();
    const Variant &answer = state.results.vaRetorno;
    loadPacket(data.cdsPremio, answer.at(0));
    loadPacket(data.cdsPremioComb, answer.at(1));
    loadPacket(data.cdsPremioObs, answer.at(2));
    state.totals.doComboAux1 = answer.at(3).toDouble();
    // A zero quantity returns before the division that follows.
    if (!holdsRows(data.cdsPremio) || quantity == 0)
        return;
    const double unitPrize = Qub_movrela::Trunc2(state.totals.doComboAux1 / quantity);
    const double price = Qub_movrela::Trunc2(PtBr::StrToFloat(m_price));
    // For example a prize value of 3.00 over quantity 2 gives 1.50 a unit, taking a price of 5.00
    // to 3.50; a unit prize equal to or above the price leaves the price unchanged.
    if (unitPrize < price)
        m_price = PtBr::FloatToStr(Qub_movrela::Trunc2(price - unitPrize));
}

// ---- registration --------------------------------------------------------------------------

PreenchePedidoArgs ProductEntry::productArgs() const
{
    const SaleTotals &totals = m_context.state().totals;
    PreenchePedidoArgs args;
    // The price code stands for both the product and its promotion product on a single line.
    args.CDPRODUTO = m_product.priceCode();
    args.CDPRODPROMOCAO = m_product.priceCode();
    args.CDARVPROD = m_product.CDARVPROD;
    args.NMPRODUTO = m_product.NMPRODUTO;
    args.CDFAMILISALD = m_product.CDFAMILISALD;
    args.VRPRECO = m_price;
    // Discount and surcharge come from the running item totals, which expandPromotion may have
    // zeroed.
    args.VRDESCONTO = PtBr::FloatToStr(totals.doVrDescontoItem);
    args.VRACRESCIMO = PtBr::FloatToStr(totals.doVrAcrescimoItem);
    args.IDPESAPROD = m_product.IDPESAPROD;
    args.VRPRECOCLIE = PtBr::FloatToStr(priceValue(m_context, "VRPRECOCLIE"));
    args.QTPRODCOMVEN = PtBr::FloatToStr(totals.doQuantidade);
    args.SGUNIDADE = m_product.SGUNIDADE;
    // Rows read by loadProductRow always carry a tare text, "0" when the copy has none.
    args.QTTARAPROD = PtBr::StrToFloat(m_product.QTTARAPROD);
    args.validaServico = true;
    args.CDPORIMPPROD = m_printer;
    args.IDIMPCANITEM = m_cancelPrint;
    args.IDIMPPRGRPROMO = QStringLiteral("N");
    return args;
}

void ProductEntry::registerLines()
{
    SaleDatasets &data = m_context.data();
    // Print kind "1" takes the attached form ahead of any promotion components; otherwise loaded
    // components give one line each, and only an item with neither takes the plain form.
    if (m_product.IDIMPPRODUTO == QLatin1String("1")) {
        registerAttached();
        afterRegistration(true, false);
    } else if (holdsRows(data.cdsItPromoCombAux)) {
        registerComponents();
        afterRegistration(false, false);
    } else {
        registerPlain();
        afterRegistration(false, true);
    }
}

void ProductEntry::afterRegistration(bool attachedForm, bool plainForm)
{
    using Clear = EntryOptions::BufferAfterRegistration;
    const Clear rule = m_options.bufferAfterRegistration;
    // NotAfterAttached clears after component and plain forms; OnlyPlain clears after the plain
    // form alone.
    if (rule == Clear::Always || (rule == Clear::NotAfterAttached && !attachedForm)
        || (rule == Clear::OnlyPlain && plainForm))
        clearBuffer();
    SaleDatasets &data = m_context.data();
    if (!holdsRows(data.cdsPremio))
        return;
    // Prizes are added only when the prize step loaded rows, and the promotion observation control
    // is emptied before they are.
    if (data.cdsControlPromoObs.Active())
        data.cdsControlPromoObs.EmptyDataSet();
    m_context.order().AdicionaPremio();
}

void ProductEntry::registerPlain()
{
    const SaleState &state = m_context.state();
    m_context.consumer().FidelidadeBalcao(state.host.stCdClienteVenda, state.host.stCdConsumidorVenda,
                                          m_product.priceCode(), m_product.NMPRODUTO, m_price,
                                          PtBr::FloatToStr(state.totals.doVrDescontoItem));
    registerItem(productArgs());
}

// Each component of the promotion becomes a line of its own, in the promotion's group.
void ProductEntry::registerComponents()
{
    SaleState &state = m_context.state();
    SaleDatasets &data = m_context.data();
    ClientDataSet &components = data.cdsItPromoCombAux;
    OrderEntry &order = m_context.order();
    // With prizes chosen the combo price is adjusted before RetornaPrecoCombo reads it.
    if (holdsRows(data.cdsPremio))
        order.AjustaPrecoCombo(m_product.CDPRODUTO);
    SaleTotals &totals = state.totals;
    // The item's own surcharge leaves the order total here and each component's surcharge is added
    // back in the loop, so the total carries the components' surcharges instead.
    totals.doVrAcrComanda -= Qub_movrela::Trunc2(priceValue(m_context, "VRACRESCIMO") * totals.doQuantidade);
    totals.doVrAcrescimoItem = 0;
    totals.doDigitacaoAux1 = order.RetornaPrecoCombo();
    for (components.First(); !components.Eof(); components.Next()) {
        // The item discount is zeroed before each loyalty call, so the line takes the component's
        // own VRDESCONTO unless that call leaves a positive item discount.
        totals.doVrDescontoItem = 0;
        m_context.consumer().FidelidadeBalcao(state.host.stCdClienteVenda, state.host.stCdConsumidorVenda,
                                              text(components, "CDPRODUTO"), text(components, "NMPRODUTO"),
                                              text(components, "VRUNVENDAEST"), text(components, "VRDESCONTO"));
        totals.doVrAcrComanda += components.FindField(QStringLiteral("VRACRESCIMO")).AsFloat();
        PreenchePedidoArgs args;
        args.CDPRODUTO = text(components, "CDPRODUTO");
        args.CDPRODPROMOCAO = text(components, "CDPRODVENDA");
        args.CDARVPROD = text(components, "CDARVPROD");
        args.NMPRODUTO = text(components, "NMPRODUTO");
        args.CDFAMILISALD = text(components, "CDFAMILISALD");
        args.VRPRECO = text(components, "VRUNVENDAEST");
        args.VRDESCONTO = totals.doVrDescontoItem > 0 ? PtBr::FloatToStr(totals.doVrDescontoItem)
                                                    : text(components, "VRDESCONTO");
        args.VRACRESCIMO = text(components, "VRACRESCIMO");
        args.IDPESAPROD = text(components, "IDPESAPROD");
        args.VRPRECOCLIE = text(components, "VRPRECOCLIE");
        args.QTPRODCOMVEN = text(components, "QTPRODVEND");
        args.SGUNIDADE = text(components, "SGUNIDADE");
        args.IDPROMOCAO = QStringLiteral("N");
        // Every component line carries the same group, computed once by itemGroup.
        args.NRSEQPRODCOM = m_group;
        args.QTTARAPROD = components.FindField(QStringLiteral("QTTARAPROD")).AsFloat();
        args.CDPORIMPPROD = m_printer;
        args.IDIMPCANITEM = m_cancelPrint;
        args.CDCAMPPROMO = text(components, "CDCAMPPROMO");
        args.STOBSPEDIDO = text(components, "STOBSPEDIDO");
        args.STOBSDIGITADA = text(components, "STOBSDIGITADA");
        args.NRSEQPROMOOBS = text(components, "NRSEQ");
        args.IDIMPPRGRPROMO = QStringLiteral("N");
        registerItem(args);
    }
    // Emptying the components after the last line leaves no rows for a later holdsRows check of
    // this set.
    components.EmptyDataSet();
}
