/*
 * Sells one counter-sale item on a fiscal printer, opening the fiscal receipt first when SaleState
 * says none is open. sell resets the printer error and calls openReceipt when needed. For model 26
 * openReceipt loops through the buyer-data dialog; for other models it sends a single opening with
 * the restaurant sale number. sellItem then builds an item request from the item, the tax rate and
 * the summed money values. The integer the printer returns on opening or sale is carried into the
 * next request through m_printerError. A refusal resets or reports the screen, and withdrawItem
 * cancels a printed item whose line the sale could not add.
 */
#include "fiscalreceipt.h"

#include "orderentry.h"
#include "salemoney.h"

#include <sale/formnames.h>
#include <sale/salecontext.h>
#include <sale/saledatasets.h>
#include <sale/saleshell.h>
#include <sale/salestate.h>

#include <outside/pkg_hrk00001.h>
#include <outside/pkg_hrk00002.h>
#include <outside/ravuvozozod.h>
#include <runtime/money.h>

#include <QDebug>
#include <QWidget>
#include <sale/codes.h>
#include <sale/serverseams.h>

namespace {

// Absent amounts (a blank client price or addition) count as 0.
double number(const QString &text)
{
    return SaleMoney::number(text, true);
}

QString blankAsEmpty(const QString &text)
{
    // Whitespace-only text becomes an empty string; any other text is returned untrimmed, so "
    // 2106 " keeps its spaces.
    return text.trimmed().isEmpty() ? QString() : text;
}

} // namespace

FiscalItemSale OrderEntry::VendeItemImpFiscal(const PreenchePedidoArgs &Item, const QString &Preco,
                                               const QString &Desconto, const ItemTax &Taxa)
{
    // A new FiscalReceipt is built for each item, so m_printerError starts at 0 on every call;
    // only SaleState, such as boCupomAberto, carries over between items.
    return FiscalReceipt(m_context).sell(Item, Preco, Desconto, Taxa);
}

FiscalReceipt::FiscalReceipt(SaleContext &context) : m_context(context)
{
}

FiscalItemSale FiscalReceipt::sell(const PreenchePedidoArgs &Item, const QString &Preco, const QString &Desconto,
                                    const ItemTax &Taxa)
{
    SaleState &s = m_context.state();
    // The opening record is built after this reset and carries 0; the printer's own value replaces
    // it once an opening or a sale succeeds.
    m_printerError = 0;
    // The short-circuit runs openReceipt only while no receipt is open, so every later item goes
    // straight to sellItem.
    if (!s.flags.boCupomAberto && !openReceipt()) {
        refusedOpening();
        return FiscalItemSale::OpeningRefused;
    }
    const bool sold = sellItem(Item, Preco, Desconto, Taxa);
    // This is cleared whether or not the item sold, but not when the opening was refused, because
    // that path returns first.
    s.flags.boBalcaoAux1 = false;
    if (!sold) {
        refusedItem();
        return FiscalItemSale::ItemRefused;
    }
    return FiscalItemSale::Sold;
}

// ---- the receipt opening ---------------------------------------------------------------------

bool FiscalReceipt::openReceipt()
{
    const Parameters &p = m_context.state().params;
    if (p.boDISPLAYOK) {
        m_context.devices().LimpaDisplay();
        // The key's text starts with a marker character that the display does not show.
        m_context.devices().DisplayEnviaTexto(
            DisplayTextRequest{m_context.Msg(QStringLiteral("AbrCupFisc")).mid(1), 1, 1, 1, 0});
    }
    return p.inIDTIPOIMPFIS == PrinterModel::BuyerAtOpening26 ? openWithBuyerData() : openPlain();
}

// Printer model 26: the buyer's data first, asked again after each refusal of the printer.
bool FiscalReceipt::openWithBuyerData()
{
    SaleState &s = m_context.state();
    // Debit and cash sales prefill the dialog with the sale client's company before the first
    // question.
    if (s.flags.boVendaDebito || s.flags.boVendaVista)
        takeClientCompanyAsBuyer();
    // A refused opening asks for the buyer's data again, prefilled with what was just entered. The
    // loop ends only when the printer accepts or the dialog is cancelled, which returns false.
    for (;;) {
        if (!askBuyerData())
            return false;
        // This opening sends an empty sale number, unlike openPlain.
        const CouponOpenAnswer answer = m_context.devices().AbreCupom(openingRecord(QString()));
        if (!answer.ok)
            continue;
        // readBack must come before recordOpening, because recordOpening sends the receipt number
        // (stQrCodeAux1) that readBack has just taken from the printer.
        readBack(answer);
        s.busy.boProcessando = true;
        m_context.screen().Mensagem_Caixa(m_context.Msg(QStringLiteral("Cupom_Aberto")));
        recordOpening();
        // The flag is set only after the opening is recorded; from then on sell skips the opening.
        s.flags.boCupomAberto = true;
        closeSaleModeButtons();
        return true;
    }
}

bool FiscalReceipt::openPlain()
{
    SaleState &s = m_context.state();
    // The restaurant sale number goes with the opening. A refusal returns false at once, with no
    // retry.
    const CouponOpenAnswer answer = m_context.devices().AbreCupom(openingRecord(s.host.stNRVENDAREST));
    if (!answer.ok)
        return false;
    s.busy.boProcessando = false;
    readBack(answer);
    recordOpening();
    s.flags.boCupomAberto = true;
    m_context.screen().Mensagem_Caixa(m_context.Msg(QStringLiteral("Cupom_Aberto")));
    closeSaleModeButtons();
    return true;
}

void FiscalReceipt::takeClientCompanyAsBuyer()
{
    SaleState &s = m_context.state();
    SaleDatasets &data = m_context.data();
    ClientDataSet clients(QStringLiteral("cdsClienteArg"));
    // The lookup runs on a copy, so Locate does not move cdsCliente's cursor. A missing copy or
    // client leaves the buyer fields as they were.
    if (!data.cdsCliente.Active() || !clients.CopyFrom(data.cdsCliente))
        return;
    if (!clients.Locate(QStringLiteral("CDCLIENTE"), s.host.stCdClienteVenda))
        return;
    s.fiscal.stNomeNota = clients.FieldByName(QStringLiteral("NMFANTCLIE")).AsString();
    // right(11) keeps only the last eleven characters, so a 13-character number loses its first
    // two.
    s.fiscal.stNRINSJURCLIE = clients.FieldByName(QStringLiteral("NRINSJURCLIE")).AsString().right(11);
}

// The buyer-data dialog fills its seven fields; a cancelled dialog changes none of them.
bool FiscalReceipt::askBuyerData()
{
    FiscalTexts &f = m_context.state().fiscal;
    // The current values prefill the dialog; on confirmation all seven are copied back before
    // keepBuyerToColumns runs.
    const ArgentineBuyerData current{f.stRecebAux5,    f.stNomeNota,   f.stPedidoAux1, f.stNRINSJURCLIE,
                                     f.stEnderecoNota, f.stPedidoAux2, f.inPedidoAux1};
    const ArgentineBuyerAnswer answer = m_context.services().CriaDadosClienteArgentina(current);
    if (!answer.confirmed)
        return false;
    const ArgentineBuyerData &d = answer.data;
    f.stRecebAux5 = d.stRecebAux5;
    f.stNomeNota = d.stNomeNota;
    f.stPedidoAux1 = d.stPedidoAux1;
    f.stNRINSJURCLIE = d.stNRINSJURCLIE;
    f.stEnderecoNota = d.stEnderecoNota;
    f.stPedidoAux2 = d.stPedidoAux2;
    f.inPedidoAux1 = d.inPedidoAux1;
    f.keepBuyerToColumns();
    return true;
}

CouponOpenRequest FiscalReceipt::openingRecord(const QString &nrVendaRest) const
{
    const SaleState &s = m_context.state();
    const FiscalTexts &f = s.fiscal;
    CouponOpenRequest record;
    record.idEsquema = s.params.stIDESQUEMA;
    record.inQrCodeAux1 = m_printerError;
    record.stCpfCnpjNota = f.stCpfCnpjNota;
    record.stNomeNota = f.stNomeNota;
    record.stEnderecoNota = f.stEnderecoNota;
    record.stQrCodeAux1 = f.stQrCodeAux1;
    record.stNRCONTCUPOMFISC = f.stNRCONTCUPOMFISC;
    record.stRecebAux5 = f.stRecebAux5;
    record.stPedidoAux2 = f.stPedidoAux2;
    record.inPedidoAux1 = f.inPedidoAux1;
    record.stPedidoAux1 = f.stPedidoAux1;
    record.stNRINSJURCLIE = f.stNRINSJURCLIE;
    record.nrVendaRest = nrVendaRest;
    record.value13 = QString();
    record.value14 = false;
    return record;
}

void FiscalReceipt::readBack(const CouponOpenAnswer &answer)
{
    FiscalTexts &f = m_context.state().fiscal;
    // The error integer the printer reports becomes the value that sellItem sends with the next
    // item.
    m_printerError = int(answer.recebeParams(PrinterKeys::INTTEFERRO).toInt());
    f.stCpfCnpjNota = answer.recebeParams(PrinterKeys::INCLUICPF).toString();
    f.stNomeNota = answer.recebeParams(PrinterKeys::INCLUINOME).toString();
    f.stEnderecoNota = answer.recebeParams(PrinterKeys::INCLUIENDERECO).toString();
    f.stQrCodeAux1 = answer.recebeParams(PrinterKeys::CUPNR).toString();
    f.stNRCONTCUPOMFISC = answer.recebeParams(PrinterKeys::CONTCUPOM).toString();
    f.keepBuyerToColumns();
}

// The server records the opening; its answer is not used, but a failure is logged.
void FiscalReceipt::recordOpening()
{
    const SaleState &s = m_context.state();
    const Variant answer = m_context.server().counters.setGravaCupomInicial(s.params.stCDFILIAL, s.params.stCDCAIXA,
                                                               s.fiscal.stQrCodeAux1, s.startup.dtMovimentoFiscal);
    if (answer.isFailure())
        qWarning().noquote() << "setGravaCupomInicial failed:" << answer.failureText();
}

// While a receipt is open the operator cannot leave nor switch to another sale mode.
void FiscalReceipt::closeSaleModeButtons()
{
    SaleState &s = m_context.state();
    // Four controls are disabled; a name the form does not resolve to a widget is skipped.
    for (QLatin1StringView name : {FormName::spbIncluiCpf, FormName::lblSair, FormName::spbMenuMesa, FormName::spbComanda}) {
        if (QWidget *control = m_context.widget(name))
            control->setEnabled(false);
    }
    // The first loop has just disabled these two, so any found here ends up hidden.
    for (QLatin1StringView name : {FormName::spbMenuMesa, FormName::spbComanda}) {
        if (QWidget *control = m_context.widget(name))
            control->setVisible(control->isEnabled());
    }
    // "CP" marks a personal-credit sale; any other sale gets "VV".
    s.till.stCancCupomAux3 = s.flags.boCreditoPessoal ? QStringLiteral("CP") : QStringLiteral("VV");
}

// No line was added and nothing is said here; the registration's closing steps still run.
void FiscalReceipt::refusedOpening()
{
    // The quantity returns to 1 for the next entry.
    m_context.state().totals.doQuantidade = 1.0;
    m_context.screen().LimpaVariaveis();
    m_context.order().AtualizaExtrato();
    m_context.screen().ControleAcessoBotoes();
}

// ---- the item sale ---------------------------------------------------------------------------

QString FiscalReceipt::itemCode(const PreenchePedidoArgs &item)
{
    SaleState &s = m_context.state();
    ClientDataSet &buttons = m_context.data().cdsConfigProd;
    // The barcode is cleared first, so a product with no configured button does not reuse the
    // previous item's code.
    s.road.stCDBARPRODUTO.clear();
    if (buttons.Active() && buttons.Locate(QStringLiteral("CDARVPROD"), item.CDARVPROD))
        s.road.stCDBARPRODUTO = buttons.FieldByName(QStringLiteral("CDBARPRODUTO")).AsString();
    // A blank barcode falls back to the tree code: an item whose CDBARPRODUTO is "   " is sold
    // under CDARVPROD.
    return s.road.stCDBARPRODUTO.trimmed().isEmpty() ? item.CDARVPROD : s.road.stCDBARPRODUTO;
}

QString FiscalReceipt::itemDescription(const QString &classification, const QString &secondCode,
                                       const QString &name)
{
    QString second = blankAsEmpty(secondCode);
    // With classification "2106", second code "17.001.00" and name "PIZZA", the result is
    // "#1700100#2106#PIZZA"; a blank classification gives "#1700100##PIZZA".
    second.remove(QLatin1Char('.'));
    return QLatin1Char('#') + second + QLatin1Char('#') + blankAsEmpty(classification) + QLatin1Char('#') + name;
}

QString FiscalReceipt::description(const PreenchePedidoArgs &item)
{
    Variant &codes = m_context.state().results.vaRetornoItem;
    // The two codes are kept in SaleState (index 0 classification, index 1 second code), so they
    // outlast this call.
    codes = Variant::array(2);
    const FiscalCodeAnswer answer = m_context.services().getProdCodCestNcm(FiscalCodeRequest{item.CDPRODUTO});
    codes.setAt(0, answer.classification);
    codes.setAt(1, answer.secondCode);
    return itemDescription(codes.at(0).toString(), codes.at(1).toString(), item.NMPRODUTO);
}

bool FiscalReceipt::sellItem(const PreenchePedidoArgs &item, const QString &price, const QString &discount,
                             const ItemTax &rate)
{
    const SaleState &s = m_context.state();
    const ClientDataSet &printerRates = m_context.data().cdsAliqImpFis;
    ItemSaleRequest record;
    record.idEsquema = s.params.stIDESQUEMA;
    record.nrMesa = s.host.stNRMESA;
    record.itemCode = itemCode(item);
    record.description = description(item);
    record.aliquotCode = rate.CDORDALIQIMPR;
    // The value is read from whichever row cdsAliqImpFis is positioned on. It is empty when the
    // dataset is inactive or has no rows.
    record.idAliqImpFis = printerRates.Active() && !printerRates.IsEmpty()
                             ? printerRates.FieldByName(QStringLiteral("IDALIQIMPFIS")).AsString()
                             : QString();
    record.sgUnidade = item.SGUNIDADE;
    record.stRecebAux5 = s.fiscal.stRecebAux5;
    record.aliquotValue = rate.VRALIQIMPR;
    record.inQrCodeAux1 = m_printerError;
    record.quantity = number(item.QTPRODCOMVEN);
    // Each term goes through Money::Trunc2 on its own before the sum. A blank client price counts
    // as 0, so the price is then just the truncated effective price.
    record.price = Money::Trunc2(number(price)) + Money::Trunc2(number(item.VRPRECOCLIE));
    // The loyalty coupon's discount is added to the item's own discount.
    record.discount = Money::Trunc2(number(discount)) + Money::Trunc2(s.loyalty.doVrCupomDesc);
    // The line's whole addition, as the sale charges it: a combined product's extra rides beside
    // the item's own.
    record.addition = Money::Trunc2(number(item.VRACRESCIMO)) + Money::Trunc2(s.totals.doProdCombAux2);
    record.value16 = false;
    const ItemSaleAnswer answer = m_context.devices().VendaItem(record);
    // A refused sale leaves m_printerError unchanged.
    if (answer.ok)
        m_printerError = int(answer.recebeParams(PrinterKeys::INTTEFERRO).toInt());
    return answer.ok;
}

// The line is not added and keeps no number; the receipt stays open, and the cashier line
// says so (not "CAIXA LIVRE", which would tell of a free till while the receipt is open).
void FiscalReceipt::refusedItem()
{
    m_context.message(m_context.Msg(QStringLiteral("CancItem")), Ravuvozozod::Error);
    m_context.order().AtualizaExtrato();
    m_context.setCaption(FormName::lblProduto, QString());
    const bool open = m_context.state().flags.boCupomAberto;
    // The cashier line shows the open receipt when one is open; otherwise it shows the counter
    // sale.
    m_context.screen().Mensagem_Caixa(m_context.Msg(QString::fromLatin1(open ? "Cupom_Aberto" : "Venda_Balcao")));
}

// ---- an item the sale could not take ---------------------------------------------------------

void FiscalReceipt::withdrawItem(const PreenchePedidoArgs &Item, const QString &number)
{
    SaleState &s = m_context.state();
    // The request names only the scheme, not the item or its number.
    const ItemCancelAnswer answer = m_context.devices().Cancela_Item_Imp(ItemCancelRequest{s.params.stIDESQUEMA});
    // The line counter takes `number` whatever the printer answered, so the next line keeps
    // matching its item's place on the receipt.
    s.road.stNRSEQ = number;
    const QString item = Item.CDPRODUTO + QStringLiteral(" - ") + Item.NMPRODUTO;
    if (answer.ok) {
        m_context.message(QStringLiteral("O item %1 não foi registrado na venda e foi cancelado no cupom fiscal. "
                                         "Registre-o novamente.")
                              .arg(item),
                          Ravuvozozod::Error);
    } else {
        // When the printer gives no failure text, a fixed reason stands in for it in both the log
        // and the message.
        const QString reason = answer.failure.trimmed().isEmpty() ? QStringLiteral("a impressora não respondeu.")
                                                                   : answer.failure.trimmed();
        qWarning().noquote() << "Cancela_Item_Imp refused for item" << number << ":" << reason;
        m_context.message(QStringLiteral("O item %1 não foi registrado na venda, e a impressora fiscal não o cancelou: "
                                         "%2\nO cupom fiscal continua aberto e cobra este item, que a venda não tem: "
                                         "cancele o cupom fiscal e registre a venda novamente.")
                              .arg(item, reason),
                          Ravuvozozod::Error);
    }
    // The product label is cleared in both outcomes.
    m_context.setCaption(FormName::lblProduto, QString());
}
