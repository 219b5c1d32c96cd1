// Combined products: one item put together from parts chosen in the host's dialog, each part a
// line of its own, all lines of one combination group.
#include "itemkinds_p.h"

#include "orderentry.h"
#include "salemoney.h"

#include <sale/codes.h>
#include <sale/formnames.h>
#include <sale/salecontext.h>
#include <sale/saledatasets.h>
#include <sale/saleshell.h>
#include <sale/salestate.h>
#include <sale/scopeguard.h>

#include <outside/pkg_hrk00002.h>
#include <outside/qub_movrela.h>
#include <runtime/abort.h>
#include <runtime/ptbr.h>

#include <QAbstractButton>
#include <QWidget>

using Qub_movrela::Trunc2;

// A press while boCancCupomAux1 is set is ignored. press sets that flag itself, so a second press
// during the dialog does nothing.
void OrderEntry::spbProdCombinadoClick(QObject *)
{
    SaleState &state = m_context.state();
    if (state.busy.boCancCupomAux1)
        return;
    CombinedProductRoad(m_context).press();
}

// The order matters. Refusals, the drawer and the operator's right come first, then the dialog.
// Every chosen part is then checked before the group is taken and the parts are registered. log
// runs once the dialog has been answered, chosen or not. A refused right returns before the log.
void CombinedProductRoad::press()
{
    SaleState &state = m_context.state();
    state.busy.boCancCupomAux1 = true;
    SaleTotals &totals = state.totals;
    // The flag, the panel and the part's extra value never outlive the operation.
    OnExit done([&state, &totals, this] {
        state.busy.boCancCupomAux1 = false;
        totals.doProdCombAux1 = 0;
        totals.doProdCombAux2 = 0;
        enableProducts();
    });
    refuseBeforeDialog();
    if (!allowed())
        return;
    ClientDataSet &parts = m_context.data().cdsProdCombinado;
    if (choose(parts)) {
        // Free for the group observation, which tests and sets the same flag.
        state.busy.boCancCupomAux1 = false;
        checkParts(parts);
        // An empty group ends the operation before any part line is added, so nothing of the
        // combination reaches the sale.
        const QString group = ItemKinds::nextComboGroup(m_context);
        if (group.isEmpty())
            Abort();
        registerParts(parts, group);
        groupObservation();
        showTotals();
    }
    log();
}

// The credit-purchase button is raised before its refusal, so it is not left pressed when the
// operation stops.
void CombinedProductRoad::refuseBeforeDialog()
{
    if (m_context.state().busy.boImprimindoCompCred) {
        if (QAbstractButton *credit = m_context.button(FormName::spbCompraCred))
            credit->setDown(false);
        refuse(QStringLiteral("OPE_COMP_CRED"));
    }
    if (m_context.state().screen.boConsultaPreco)
        refuse(QStringLiteral("Prod_N_Vend"));
}

// The drawer, the operator's right and the desk kind.
bool CombinedProductRoad::allowed()
{
    // The counter panel stays disabled from here until enableProducts runs on exit.
    SaleState &state = m_context.state();
    if (QWidget *panel = m_context.widget(FormName::panBalcao))
        panel->setEnabled(false);
    if (!m_context.screen().VerificaEstadoGaveta(state.params.stIDTIPOGAVETA))
        Abort();
    const AccessAnswer access =
        m_context.services().VerificaAcesso({state.rights.inCTPRODCOMBINADO, state.rights.stCDOPERADOR});
    // The answer is kept for log, which records who authorised the operation.
    m_authoriser = access.stRetAcesso;
    if (!access.allowed)
        return false;
    // The combined extra is cleared before any part sets it, so a value left from an earlier line
    // cannot reach fillPrices.
    state.totals.doProdCombAux2 = 0;
    // A counter desk with collector "C" is refused only after the right is checked, so the access
    // answer is always taken.
    if (state.host.stModoVenda == SaleMode::Counter && state.params.stIDCOLETOR == QLatin1String("C"))
        refuse(QStringLiteral("Ope_Col"));
    return true;
}

// The host's dialog; false when nothing was chosen.
bool CombinedProductRoad::choose(ClientDataSet &parts)
{
    const SaleState &state = m_context.state();
    SaleDatasets &data = m_context.data();
    CombinedProductRequest request;
    request.boCupomAberto = state.flags.boCupomAberto;
    request.cdClienteVenda = state.host.stCdClienteVenda;
    request.cdConsumidor = state.consumer.stCDCONSUMIDOR;
    const CombinedProductAnswer answer =
        m_context.services().ProdCombinado(request, data.cdsProdutoCombinado, data.cdsMenuComb);
    // A failure text from the host stops the operation at level 3. An empty choice is not a
    // failure: it only returns false.
    if (!answer.failure.isEmpty()) {
        m_context.message(answer.failure, 3);
        Abort();
    }
    if (answer.chosen.rows.isEmpty())
        return false;
    QString error;
    // SetData's error text is shown as it comes.
    if (!parts.SetData(answer.chosen, &error)) {
        m_context.message(error, 3);
        Abort();
    }
    return !parts.IsEmpty();
}

// Every part is checked before the first is registered: a refusal leaves the sale as it was.
void CombinedProductRoad::checkParts(ClientDataSet &parts)
{
    // The family rule applies only under personal credit. A part without a balance family is then
    // refused before anything is registered.
    const bool byFamily = m_context.state().flags.boCreditoPessoal;
    for (parts.First(); !parts.Eof(); parts.Next()) {
        if (byFamily && parts.FieldByName(QStringLiteral("CDFAMILISALD")).AsString().isEmpty()) {
            m_context.setCaption(FormName::lblBuffer, QString());
            refuse(QStringLiteral("Ope_Fam"));
        }
        // The rule is strictly positive. A quantity of 0 or -1 refuses the whole combination.
        if (parts.FieldByName(QStringLiteral("VRQUANT")).AsFloat() <= 0) {
            m_context.message(QStringLiteral("Operação bloqueada. A quantidade de cada produto combinado deve ser "
                                             "maior que zero."),
                              3);
            Abort();
        }
    }
}

void CombinedProductRoad::registerParts(ClientDataSet &parts, const QString &group)
{
    // Each part is reached by its record number. The loop does not depend on where the calls
    // inside registerPart leave the cursor of parts.
    const int count = parts.RecordCount();
    for (int recNo = 1; recNo <= count; ++recNo) {
        parts.SetRecNo(recNo);
        registerPart(parts, group);
    }
}

void CombinedProductRoad::registerPart(ClientDataSet &parts, const QString &group)
{
    SaleState &state = m_context.state();
    SaleTotals &totals = state.totals;
    auto text = [&parts](const char *name) { return parts.FieldByName(QString::fromLatin1(name)).AsString(); };
    auto number = [&parts](const char *name) { return parts.FieldByName(QString::fromLatin1(name)).AsFloat(); };
    const QString product = text("CDPRODUTO");
    // Both extras take the part's VRCOMISVENDE. doProdCombAux2 is what fillPrices adds to the
    // line's VRACRCOMVEN, and the same amount is added here to the tab surcharge.
    totals.doProdCombAux1 = totals.doProdCombAux2 = number("VRCOMISVENDE");
    totals.doVrAcrComanda += number("VRCOMISVENDE");
    const ItemKinds::ItemPrice price = ItemKinds::askPrice(m_context, product, QStringLiteral("S"));
    if (!price.ok) {
        // Components registered before stay in the sale.
        state.busy.boCancCupomAux1 = false;
        ItemKinds::showPriceRefusal(m_context, price, QString());
        Abort();
    }
    const ItemKinds::ProductionPrinter printer = ItemKinds::printerOf(m_context, product);
    const double quantity = number("VRQUANT");
    // The addition and discount are quantity times the unit values from the host. For example, 2
    // units at 1.50 each give an addition of 3.00.
    const double addition = Trunc2(quantity * price.VRACRESCIMO);
    totals.doVrDescontoItem = Trunc2(quantity * price.VRDESCONTO);
    totals.doVrAcrComanda += addition;
    PreenchePedidoArgs args;
    // CDPRODPROMOCAO takes the part's own product code.
    args.CDPRODUTO = product;
    args.CDPRODPROMOCAO = product;
    args.CDARVPROD = text("CDARVPROD");
    args.NMPRODUTO = text("NMPRODUTO");
    args.CDFAMILISALD = text("CDFAMILISALD");
    // With charge type "M" the price chosen in the dialog is used. Otherwise the host's price
    // answer is used.
    args.VRPRECO = state.params.stIDTIPCOBRA == QLatin1String("M") ? PtBr::FloatToStr(number("VRPRECO"))
                                                                    : price.VRPRECO;
    args.VRDESCONTO = PtBr::FloatToStr(totals.doVrDescontoItem);
    args.VRACRESCIMO = PtBr::FloatToStr(addition);
    args.IDPESAPROD = text("IDPESAPROD");
    args.VRPRECOCLIE = price.VRPRECOCLIE;
    args.QTPRODCOMVEN = PtBr::FloatToStr(quantity);
    args.SGUNIDADE = text("SGUNIDADE");
    // The group number is what ties every part line of one combination together. CombinedPartMerge
    // matches lines on it.
    args.NRSEQPRODCOM = group;
    args.QTTARAPROD = 0;
    args.validaServico = true;
    args.CDPORIMPPROD = printer.port;
    args.IDIMPCANITEM = printer.cancelMark;
    args.IDIMPPRGRPROMO = QStringLiteral("N");
    m_context.order().PreenchePedido(args);
    // The merge runs only when PreenchePedido actually added a line.
    if (m_context.order().lastItemRegistered())
        CombinedPartMerge(m_context).run();
    m_context.order().AtualizaExtrato();
}

void CombinedProductRoad::groupObservation()
{
    SaleState &state = m_context.state();
    if (!isYes(state.params.stIDSOLOBSPED))
        return;
    // boAddProdAux1 is cleared when spbObsClick returns or stops. boObsAux1 is left for the
    // observation screen.
    state.flags.boAddProdAux1 = true;
    state.flags.boObsAux1 = true;
    {
        OnExit cleared([&state] { state.flags.boAddProdAux1 = false; });
        m_context.screen().spbObsClick(m_context.button(FormName::spbObs));
    }
    // The cursor is left on the last line after the observation screen.
    ClientDataSet &items = m_context.data().cdsItems;
    if (items.Active())
        items.Last();
}

void CombinedProductRoad::showTotals()
{
    m_context.order().AtualizaExtrato();
}

void CombinedProductRoad::log()
{
    const QString reason = m_context.Msg(QStringLiteral("Mot_Pro_Com"));
    m_context.services().LogControleAcess(m_context.accessLog(QStringLiteral("PRO_COM"), reason, reason, m_authoriser));
}

void CombinedProductRoad::refuse(const QString &key)
{
    // Each refusal shows the message at level 3 and ends the operation. The exit block in press
    // still restores the flags and the panel.
    m_context.message(m_context.Msg(key), 3);
    Abort();
}

void CombinedProductRoad::enableProducts()
{
    // After a printer error the counter panel stays disabled.
    if (m_context.state().params.boBOERROIMPRESSORA)
        return;
    if (QWidget *panel = m_context.widget(FormName::panBalcao))
        panel->setEnabled(true);
}

// ---- the merge of a part chosen again ------------------------------------------------------

// The line just registered (or, when it is a child line, its parent) is folded into an earlier
// part line of the same group, product and observation. Discount and additions are summed with
// the quantity, so that the kept line is worth what both were.
void CombinedPartMerge::run()
{
    ClientDataSet &items = m_context.data().cdsItems;
    auto text = [&items](const char *name) { return items.FieldByName(QString::fromLatin1(name)).AsString(); };
    // If the new line's parent cannot be located, nothing is merged. Otherwise every value read
    // from here on is the parent's.
    const QString parent = text("NRSEQPRODPAI");
    if (!parent.isEmpty() && !items.Locate(QStringLiteral("NRSEQ"), parent))
        return;
    const QString group = text("NRSEQPRODCOM");
    const QString line = text("NRSEQ");
    const QString product = text("CDPRODUTO");
    const QString observation = text("STOBSPEDIDO");
    // These values are copied before the search moves the cursor. They are the values added to the
    // kept line.
    static const char *const summed[] = {"SOMA", "VRTXSERVICO", "VRDESCCOMVEN", "VRACRCOMVEN", "ACRESITEM"};
    QHash<QString, double> values;
    for (const char *name : summed)
        values.insert(QString::fromLatin1(name), items.FieldByName(QString::fromLatin1(name)).AsFloat());
    const double quantity = SaleMoney::number(text("QTPRODCOMVEN"), true);
    QString kept;
    for (items.First(); !items.Eof(); items.Next()) {
        // The search skips the line itself and any child line, so only an earlier top-level part
        // of the same group, product and observation can keep the values.
        if (text("NRSEQ") != line && text("NRSEQPRODCOM") == group && text("CDPRODUTO") == product
            && text("STOBSPEDIDO") == observation && text("NRSEQPRODPAI").isEmpty()) {
            kept = text("NRSEQ");
            break;
        }
    }
    if (kept.isEmpty())
        return;
    items.Edit();
    // Example: a kept line of quantity 1 with SOMA 10, merged with a new line of quantity 1 with
    // SOMA 10, becomes quantity 2 with SOMA 20. The other summed fields grow the same way.
    items.FieldByName(QStringLiteral("QTPRODCOMVEN"))
        .SetAsString(SaleMoney::text(SaleMoney::number(text("QTPRODCOMVEN"), true) + quantity));
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        Field field = items.FieldByName(it.key());
        field.SetAsFloat(field.AsFloat() + it.value());
    }
    items.Post();
    // Children of the removed line are moved to the kept line before it is deleted, so none is
    // left pointing at a missing number.
    for (items.First(); !items.Eof(); items.Next()) {
        if (text("NRSEQPRODPAI") == line) {
            items.Edit();
            items.FieldByName(QStringLiteral("NRSEQPRODPAI")).SetAsString(kept);
            items.Post();
        }
    }
    if (items.Locate(QStringLiteral("NRSEQ"), line))
        items.Delete();
    rekeyObservations(line, kept);
    foldChildren(kept);
    // The cursor ends on the kept line.
    items.Locate(QStringLiteral("NRSEQ"), kept);
}

// Child lines of the kept line of one product become one line.
void CombinedPartMerge::foldChildren(const QString &keptNRSEQ)
{
    ClientDataSet &items = m_context.data().cdsItems;
    auto text = [&items](const char *name) { return items.FieldByName(QString::fromLatin1(name)).AsString(); };
    // For each product, the first child line found keeps the values. Every later child of that
    // product is folded into it.
    QHash<QString, QString> firstOfProduct;
    items.First();
    while (!items.Eof()) {
        if (text("NRSEQPRODPAI") != keptNRSEQ) {
            items.Next();
            continue;
        }
        const QString product = text("CDPRODUTO");
        if (!firstOfProduct.contains(product)) {
            firstOfProduct.insert(product, text("NRSEQ"));
            items.Next();
            continue;
        }
        // The deleted line's quantity, SOMA and service fee are read before Delete. Only these
        // three are added to the first line.
        const QString line = text("NRSEQ");
        const double quantity = SaleMoney::number(text("QTPRODCOMVEN"), true);
        const double soma = items.FieldByName(QStringLiteral("SOMA")).AsFloat();
        const double fee = items.FieldByName(QStringLiteral("VRTXSERVICO")).AsFloat();
        items.Delete();
        // The bookmark is taken right after Delete, on the record the cursor then stands on, so
        // the scan resumes there after the edit.
        const auto next = items.GetBookmark();
        if (items.Locate(QStringLiteral("NRSEQ"), firstOfProduct.value(product))) {
            items.Edit();
            items.FieldByName(QStringLiteral("QTPRODCOMVEN"))
                .SetAsString(SaleMoney::text(SaleMoney::number(text("QTPRODCOMVEN"), true) + quantity));
            Field somaField = items.FieldByName(QStringLiteral("SOMA"));
            somaField.SetAsFloat(somaField.AsFloat() + soma);
            Field feeField = items.FieldByName(QStringLiteral("VRTXSERVICO"));
            feeField.SetAsFloat(feeField.AsFloat() + fee);
            items.Post();
        }
        rekeyObservations(line, firstOfProduct.value(product));
        if (!items.GotoBookmark(next))
            items.First();
    }
}

// Observations follow their line into the line it was folded into.
void CombinedPartMerge::rekeyObservations(const QString &from, const QString &to)
{
    ClientDataSet &observations = m_context.data().cdsObsItens;
    if (!observations.Active())
        return;
    for (observations.First(); !observations.Eof(); observations.Next()) {
        // Every observation row of the folded line takes the kept line's number. With the dataset
        // inactive, none are moved.
        if (observations.FieldByName(QStringLiteral("NRSEQ")).AsString() == from) {
            observations.Edit();
            observations.FieldByName(QStringLiteral("NRSEQ")).SetAsString(to);
            observations.Post();
        }
    }
}
