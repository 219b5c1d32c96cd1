// Taking lines back out of the open sale or order (F8).
#include "itemcancel_p.h"

#include "lineaction_p.h"
#include "screenshell.h"

#include <sale/codes.h>
#include <sale/formnames.h>
#include <sale/salecontext.h>
#include <sale/saledatasets.h>
#include <sale/salestate.h>
#include <sale/scopeguard.h>
#include <sale/serverseams.h>

#include <order/orderentry.h>
#include <outside/pkg_hrk00002.h>
#include <outside/ravuvozozod.h>
#include <runtime/abort.h>
#include <runtime/clientdataset.h>
#include <runtime/ptbr.h>

#include <QAbstractButton>
#include <QStringList>
#include <QWidget>

namespace {

// Reads a column as text on the dataset's current record, so each caller must first put the cursor
// on the row it means, by Locate or inside forEachAdded.
QString textOf(const ClientDataSet &dataset, const char *column)
{
    return dataset.FieldByName(QString::fromLatin1(column)).AsString();
}

// Builds the two values that a compound "A;B" Locate matches, in the same order as the columns
// named in that call.
QList<Variant> keys(const QString &first, const QString &second)
{
    return QList<Variant>{first, second};
}

} // namespace

// Each press builds a new ItemCancel that holds only a reference to the context, so nothing
// carries over from one press to the next.
void ScreenShell::spbCancProdClick(QObject *)
{
    ItemCancel(m_context).spbCancProdClick();
}

QString ItemCancelText::withoutEntry(const QString &entries, const QString &entry)
{
    QStringList pieces;
    for (const QString &piece : entries.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        // Entries are kept trimmed: written back as " entry;", a piece that kept its blank would
        // gain one more on every cancellation.
        if (!piece.trimmed().isEmpty())
            pieces.append(piece.trimmed());
    }
    // Only the first equal piece goes. With " A; A;" and entry "A" the result is " A;", so each
    // cancelled line takes out one copy of its text.
    const qsizetype found = pieces.indexOf(entry.trimmed());
    if (found >= 0)
        pieces.removeAt(found);
    // With no pieces left, the loop adds nothing and the result is an empty text, not a lone
    // blank.
    QString text;
    for (const QString &piece : pieces)
        text += QLatin1Char(' ') + piece + QLatin1Char(';');
    return text;
}

ItemCancel::ItemCancel(SaleContext &context) : m_context(context) {}

void ItemCancel::spbCancProdClick()
{
    SaleState &state = m_context.state();
    // A press that arrives while boCancCupomAux1 is set is ignored. BusyFlag is only taken after
    // the cheap refusals, so a printer refusal or an empty sale returns without touching the flag
    // or the counter panel.
    if (state.busy.boCancCupomAux1)
        return;
    if (m_context.shell().VerificaImpressoraOk(true))
        return;
    if (!saleHasLines()) {
        m_context.message(m_context.Msg(QStringLiteral("Prod_N_Vend")), Ravuvozozod::Error);
        return;
    }
    BusyFlag busy(state.busy.boCancCupomAux1);
    CounterPanelHeld panel(m_context);
    refuseWhileCreditVoucherPrints(m_context);
    panel.take();
    // A false answer from the drawer check ends the press before the dialog runs, so nothing has
    // been cancelled yet.
    if (!m_context.shell().VerificaEstadoGaveta(state.params.stIDTIPOGAVETA))
        return;
    refuseOnCollectorCounter();

    // callDialog sets firstAdded; every later pass uses it to visit only the rows this press
    // added.
    int firstAdded = 0;
    const double surcharge = callDialog(firstAdded);
    // Reasons are cleaned before any other pass reads the new rows, so every later step sees the
    // stored form of each row.
    keepReasonsStorable(firstAdded);
    cleanUpTraces(firstAdded);
    // Refills are only given back at a table or tab; counter and delivery sales skip that pass.
    if (state.host.stModoVenda == SaleMode::Table || state.host.stModoVenda == SaleMode::Tab)
        undoRefills(firstAdded);
    // Totals and the statement come last, after every trace is cleared, so the check for an empty
    // sale sees the order without the cancelled lines.
    totalsAndDisplay(surcharge);
    m_context.shell().ControleCdsVenda_Diretorio(state.host.stModoVenda);
}

bool ItemCancel::saleHasLines() const
{
    // An inactive dataset counts as having no lines, just like an open one that is empty.
    const ClientDataSet &items = m_context.data().cdsItems;
    return items.Active() && !items.IsEmpty();
}

void ItemCancel::refuseOnCollectorCounter()
{
    const SaleState &state = m_context.state();
    // Only a counter sale whose collector parameter is "C" is refused; every other mode or
    // collector goes on.
    if (state.host.stModoVenda != SaleMode::Counter || state.params.stIDCOLETOR != QLatin1String("C"))
        return;
    m_context.message(m_context.Msg(QStringLiteral("Ope_Col")), Ravuvozozod::Error);
    // Abort leaves the whole press at this point. The dialog has not run, so no line has been
    // cancelled.
    Abort();
}

double ItemCancel::callDialog(int &firstAdded)
{
    SaleState &state = m_context.state();
    SaleDatasets &data = m_context.data();
    // The cancelled-rows dataset is created on first use, so RecordCount below starts from zero
    // rather than failing on a closed set.
    if (!data.cdsItensCancelados.Active())
        data.cdsItensCancelados.CreateDataSet();
    // The rows this cancellation added are those past the ones already there: a dialog that
    // cancels nothing must not make the earlier rows count (and their refills undo) again.
    firstAdded = data.cdsItensCancelados.RecordCount() + 1;
    OrderCancelRequest request;
    request.vendaDebito = state.flags.boVendaDebito;
    request.creditoPessoal = state.flags.boCreditoPessoal;
    request.nrMesa = state.host.stNRMESA;
    request.stRecebAux5 = state.fiscal.stRecebAux5;
    request.modoVenda = state.host.stModoVenda;
    // The dialog works on the live datasets themselves. Only the surcharge is taken from its
    // answer; the lines it removed are known from the rows it appended.
    OrderCancelDatasets datasets{data.cdsItems, data.cdsItensCancelados, data.cdsFamiliaSaldo};
    return m_context.services().CancelaPedido(request, datasets).surcharge;
}

template <class Step>
void ItemCancel::forEachAdded(int firstAdded, Step step)
{
    ClientDataSet &cancelled = m_context.data().cdsItensCancelados;
    // With 3 rows already kept, firstAdded is 4. A dialog that adds two rows leaves them at
    // records 4 and 5. One that adds none leaves RecordCount at 3, which is below 4, so no step
    // runs.
    if (cancelled.RecordCount() < firstAdded)
        return;
    // Steps may Edit and Post the current row; the cursor stays on it, so Next still moves on to
    // the following added row.
    for (cancelled.SetRecNo(firstAdded); !cancelled.Eof(); cancelled.Next())
        step(cancelled);
}

// A reason no base keeps (one holding a NUL, which PostgreSQL refuses and a C string ends at)
// would take its give-up down with it when the give-ups are written: the NUL goes, the give-up
// and the rest of its reason stay.
void ItemCancel::keepReasonsStorable(int firstAdded)
{
    forEachAdded(firstAdded, [](ClientDataSet &cancelled) {
        const Field field = cancelled.FindField(QStringLiteral("DSOBSCANITE"));
        // A dataset without the DSOBSCANITE column counts as a reason with no NUL and is left
        // alone.
        QString reason = field.IsValid() ? field.AsString() : QString();
        if (!reason.contains(QChar(0)))
            return;
        cancelled.Edit();
        // Every NUL is removed, not only the first: "ab\0c\0d" is stored as "abcd".
        cancelled.FieldByName(QStringLiteral("DSOBSCANITE")).SetAsString(reason.remove(QChar(0)));
        cancelled.Post();
    });
}

// A cancelled line that hung under another (an observation item, a combo part) leaves its
// text in that line's observations, or the part in the combo; a line with no parent leaves
// nothing to clear.
void ItemCancel::cleanUpTraces(int firstAdded)
{
    // Each of the three removals looks up its own target and returns when it finds none, so a line
    // that was only an observation item clears only what exists.
    forEachAdded(firstAdded, [this](ClientDataSet &cancelled) {
        const QString parent = textOf(cancelled, "NRSEQPRODPAI");
        if (parent.isEmpty())
            return;
        const QString product = textOf(cancelled, "CDPRODUTO");
        removeFromLineObservations(parent, product);
        removeComboPart(parent, textOf(cancelled, "NRSEQITCANC"));
        removeFromComboPartObservations(parent, product);
    });
}

void ItemCancel::removeFromLineObservations(const QString &parent, const QString &product)
{
    SaleDatasets &data = m_context.data();
    ClientDataSet &items = data.cdsItems;
    ClientDataSet &observations = data.cdsObsItens;
    // Both Locate calls move the cursors that the edit below reads: the parent line in cdsItems
    // and its observation row for this product in cdsObsItens.
    if (!items.Active() || !observations.Active() || !items.Locate(QStringLiteral("NRSEQ"), parent)
        || !observations.Locate(QStringLiteral("NRSEQ;CDPRODOBS"), keys(parent, product)))
        return;
    items.Edit();
    // For example, a parent's STOBSPEDIDO of " Sem gelo; Com limão;" with DSOCORR "Com limão"
    // becomes " Sem gelo;".
    items.FieldByName(QStringLiteral("STOBSPEDIDO"))
        .SetAsString(ItemCancelText::withoutEntry(textOf(items, "STOBSPEDIDO"), textOf(observations, "DSOCORR")));
    items.Post();
}

void ItemCancel::removeComboPart(const QString &parent, const QString &cancelledPart)
{
    ClientDataSet &combo = m_context.data().cdsItPromoComb;
    // The combo row is matched by the parent and the cancelled row's NRSEQITCANC; an inactive set
    // or no match deletes nothing.
    if (combo.Active() && combo.Locate(QStringLiteral("NRSEQ;NRSEQITCANC"), keys(parent, cancelledPart)))
        combo.Delete();
}

void ItemCancel::removeFromComboPartObservations(const QString &parent, const QString &product)
{
    SaleDatasets &data = m_context.data();
    ClientDataSet &observations = data.cdsObsItensEst;
    ClientDataSet &combo = data.cdsItPromoComb;
    // The observation row is found by parent and product. Its own NRSEQ and NRSEQORIG then find
    // the combo row whose TXPRODCOMVENEST holds its text. If either lookup misses, the combo is
    // left untouched.
    if (!observations.Active() || !combo.Active()
        || !observations.Locate(QStringLiteral("NRSEQ;CDPRODOBS"), keys(parent, product))
        || !combo.Locate(QStringLiteral("NRSEQ;NRSEQORIG"),
                         keys(textOf(observations, "NRSEQ"), textOf(observations, "NRSEQORIG"))))
        return;
    combo.Edit();
    combo.FieldByName(QStringLiteral("TXPRODCOMVENEST"))
        .SetAsString(ItemCancelText::withoutEntry(textOf(combo, "TXPRODCOMVENEST"), textOf(observations, "DSOCORR")));
    combo.Post();
}

// A refill served at a table or tab counted against the seat's ordinary line of the product;
// cancelling it gives that count back.
void ItemCancel::undoRefills(int firstAdded)
{
    forEachAdded(firstAdded, [this](ClientDataSet &cancelled) {
        // Only rows marked "S" in IDPRODREFIL are refills; the quantity given back is the
        // cancelled row's QTPRODCOMVEN.
        if (textOf(cancelled, "IDPRODREFIL") != QLatin1String("S"))
            return;
        undoRefill(textOf(cancelled, "CDPRODUTO"), textOf(cancelled, "NRLUGARMESA"),
                   cancelled.FieldByName(QStringLiteral("QTPRODCOMVEN")).AsFloat());
    });
}

void ItemCancel::undoRefill(const QString &product, const QString &seat, double quantity)
{
    ClientDataSet &items = m_context.data().cdsItems;
    // The ordinary line is the open order's row with the same product and seat whose IDPRODREFIL
    // is "N". With no such row, or no open dataset, the count is lowered on the server instead.
    if (!items.Active()
        || !items.Locate(QStringLiteral("CDPRODUTO;IDPRODREFIL;NRLUGARMESA"),
                         Variant(QList<Variant>{product, QStringLiteral("N"), seat}))) {
        undoRefillOnServer(product, seat, quantity);
        return;
    }
    items.Edit();
    Field count = items.FieldByName(QStringLiteral("QTITEMREFIL"));
    // The count drops by the cancelled quantity: a count of 3 with 1 cancelled leaves 2.
    count.SetAsFloat(count.AsFloat() - quantity);
    items.Post();
}

// The ordinary line went with an earlier order: its count is lowered on the server. A failed
// call has been shown; the cancellation goes on.
bool ItemCancel::undoRefillOnServer(const QString &product, const QString &seat, double quantity)
{
    const SaleState &state = m_context.state();
    const QString &branch = state.params.stCDFILIAL;
    const QString &sale = state.host.stNRVENDAREST;
    const QString &tab = state.host.stNRCOMANDA;
    // checkedValue receives the answer together with the call name and the arguments joined by
    // "-", as branch-sale-tab-product-seat.
    const Variant lines = m_context.checkedValue(m_context.server().tabs.getProdRefil(branch, sale, tab, product, seat),
                                                 QStringLiteral("getProdRefil"),
                                                 QStringList{branch, sale, tab, product, seat}.join(QLatin1Char('-')));
    ClientDataSet cdsProdRefil{QStringLiteral("cdsProdRefil")};
    // An answer that is no packet, a packet the dataset cannot load, or an empty result ends here
    // with false and nothing written.
    if (!lines.isPacket() || !cdsProdRefil.SetData(lines.packet()) || cdsProdRefil.IsEmpty())
        return false;
    // Only the first line of the server's answer has its count lowered.
    cdsProdRefil.First();
    const QString line = textOf(cdsProdRefil, "NRPRODCOMVEN");
    // The server is sent the negated quantity: cancelling a refill of 2 sends -2.
    const Variant written = m_context.checkedValue(
        m_context.server().tabs.setProdRefil(branch, sale, tab, line, -quantity), QStringLiteral("setProdRefil"),
        QStringList{branch, sale, tab, line, PtBr::FloatToStr(-quantity)}.join(QLatin1Char('-')));
    return !written.isFailure();
}

void ItemCancel::totalsAndDisplay(double surcharge)
{
    SaleState &state = m_context.state();
    const Parameters &params = state.params;
    // The surcharge the cancelled lines carried leaves the tab's: 5,00 less 1,50 leaves 3,50.
    state.totals.doVrAcrComanda -= surcharge;
    m_context.setCaption(FormName::lblProduto, QStringLiteral(" "));
    m_context.order().AtualizaExtrato();
    // The sale can close here only when no fiscal printer is used, or the model prints its receipt
    // at close. Otherwise a BuyerAtOpening26 model only shows the open-receipt message.
    const bool closesWithoutPrinter = !params.boUTILIZAIMPFIS || PrinterModel::receiptAtClose(params.inIDTIPOIMPFIS);
    if (closesWithoutPrinter && !saleHasLines())
        closeEmptySale();
    else if (params.boUTILIZAIMPFIS && params.inIDTIPOIMPFIS == PrinterModel::BuyerAtOpening26)
        m_context.shell().Mensagem_Caixa(m_context.Msg(QStringLiteral("Cupom_Aberto")));
}

// Every line was cancelled and no printer keeps a receipt open: the sale is over.
void ItemCancel::closeEmptySale()
{
    SaleState &state = m_context.state();
    const Parameters &params = state.params;
    ScreenShell &shell = m_context.shell();
    // Only a counter sale that is not on collector "C" clears its variables, datasets and footer;
    // other modes keep them.
    if (state.host.stModoVenda == SaleMode::Counter && params.stIDCOLETOR != QLatin1String("C")) {
        shell.LimpaVariaveis();
        shell.LimpaCDS();
        shell.RestauraRodape(QStringLiteral("1"), QString());
    }
    state.flags.boCupomAberto = false;
    // The card badge is reset only for model ReceiptAtClose16, or for ReceiptAtClose30 while card
    // mode is on.
    if (params.inIDTIPOIMPFIS == PrinterModel::ReceiptAtClose16
        || (params.inIDTIPOIMPFIS == PrinterModel::ReceiptAtClose30 && state.flags.boModoCartao)) {
        state.flags.boModoCartao = false;
        if (QAbstractButton *badge = m_context.button(FormName::spbCartao))
            badge->setDown(false);
    }
    // Button access is worked out again after the flags above have changed.
    shell.ControleAcessoBotoes();
}
