// Steps the item-kind roads share: the price function, the production printer, the next
// combination group.
#include "itemkinds_p.h"

#include "codeparsing.h"
#include "productentry.h"

#include <sale/codes.h>
#include <sale/salecontext.h>
#include <sale/saledatasets.h>
#include <sale/saleshell.h>
#include <sale/salestate.h>
#include <sale/serverseams.h>

#include <outside/consiste.h>
#include <outside/pkg_hrk00002.h>
#include <runtime/clock.h>
#include <runtime/ptbr.h>

#include <algorithm>

namespace ItemKinds {

ItemPrice askPrice(SaleContext &context, const QString &CDPRODUTO, const QString &combined)
{
    const SaleState &state = context.state();
    PriceRequest request;
    request.cdFilial = state.params.stCDFILIAL;
    request.cdClienteVenda = state.host.stCdClienteVenda;
    request.cdProduto = CDPRODUTO;
    request.cdLoja = state.params.stCDLOJA;
    request.cdConsumidor = state.consumer.stCDCONSUMIDOR;
    // Hours and minutes themselves: a time text cut by position breaks on one-digit hours.
    request.hora = CodeParsing::priceHour(Clock::now().time());
    request.combinado = combined;
    // When stIDUTTABPRECLVDC is yes, the sale's debit flag is sent; otherwise the request always
    // says debit.
    request.vendaDebito = isYes(state.params.stIDUTTABPRECLVDC) ? state.flags.boVendaDebito : true;
    request.modoVenda = state.host.stModoVenda;
    ClientDataSet &row = context.data().cdsRetornaPreco;
    ItemPrice price;
    const PriceAnswer answer = context.services().ChamaFuncaoGetRetornaPreco(request, row);
    if (!answer.ok) {
        price.refusal = answer.refusal;
        price.failure = answer.result;
        return price;
    }
    try {
        Consiste::CheckResultServ(answer.result, true, 0);
    } catch (const Consiste::EResultServ &error) {
        price.refusal = error.text();
        price.failure = error.failure();
        return price;
    }
    // Values are read by field name from cdsRetornaPreco, which the price function has filled.
    // Both prices become text through PtBr::FloatToStr, while the discount and the addition stay
    // as numbers.
    auto number = [&row](const char *name) { return row.FindField(QString::fromLatin1(name)).AsFloat(); };
    price.ok = true;
    price.VRPRECO = PtBr::FloatToStr(number("VRPRECO"));
    price.VRPRECOCLIE = PtBr::FloatToStr(number("VRPRECOCLIE"));
    price.VRDESCONTO = number("VRDESCONTO");
    price.VRACRESCIMO = number("VRACRESCIMO");
    return price;
}

void showPriceRefusal(SaleContext &context, const ItemPrice &price, const QString &productText)
{
    if (context.state().params.boUTILIZAIMPFIS) {
        context.screen().ControlaBotoes(true);
        context.screen().ControleAcessoBotoes();
    }
    const QString &code = price.refusal;
    const QString key = ProductEntry::priceRefusalKey(code);
    // A code with no message key is shown as its own text. Only "PRECNCAD" with a product text
    // appends it after a carriage return.
    QString text = key.isEmpty() ? code : context.Msg(key);
    if (code == QLatin1String("PRECNCAD") && !productText.isEmpty())
        text += QLatin1Char('\r') + productText;
    context.tellRefusal(text, price.failure, 3);
}

ProductionPrinter printerOf(SaleContext &context, const QString &CDPRODUTO)
{
    ClientDataSet &printers = context.data().cdsPortaProd;
    const Variant key(QList<Variant>{context.state().params.stCDLOJA, CDPRODUTO});
    // The search matches store and product without regard to case; an inactive dataset or no match
    // gives an empty port and mark.
    if (!printers.Active() || !printers.Locate(QStringLiteral("CDLOJA;CDPRODUTO"), key, loCaseInsensitive))
        return {};
    return {printers.FieldByName(QStringLiteral("CDPORIMPPROD")).AsString(),
            printers.FieldByName(QStringLiteral("IDIMPCANITEM")).AsString()};
}

QString nextComboGroup(SaleContext &context)
{
    const SaleState &state = context.state();
    Variant answer;
    // The tab and the sale by name: the lookup answers the tab's highest group.
    if (!context.checkAnswer(context.server().lookupsProducts.getAgrupProd(state.params.stCDFILIAL, state.host.stNRCOMANDA,
                                                        state.host.stNRVENDAREST),
                             QStringLiteral("getAgrupProd"),
                             state.params.stCDFILIAL + QLatin1Char('-') + state.host.stNRCOMANDA + QLatin1Char('-')
                                 + state.host.stNRVENDAREST,
                             answer))
        return QString();
    // The base's answer seeds the maximum; text that is not a number counts as 0.
    int highest = answer.toString().trimmed().toInt();
    ClientDataSet &items = context.data().cdsItems;
    if (items.Active()) {
        const auto mark = items.GetBookmark();
        // The open sale's lines can hold groups the base does not know yet. The bookmark restores
        // the cursor after the scan.
        for (items.First(); !items.Eof(); items.Next())
            highest = std::max(highest, items.FieldByName(QStringLiteral("NRSEQPRODCOM")).AsString().toInt());
        items.GotoBookmark(mark);
    }
    // At 999 no group remains; otherwise, for example, a highest of 41 passes "42" to
    // Consiste::Ajusta with width 3.
    if (highest >= 999) {
        context.message(QStringLiteral("Operação bloqueada. O pedido já tem 999 grupos de produtos combinados."), 3);
        return QString();
    }
    return Consiste::Ajusta(QString::number(highest + 1), 3);
}

QString moneyText(double value)
{
    return PtBr::FloatToStr(value);
}

} // namespace ItemKinds
