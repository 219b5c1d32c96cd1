// The table, tab, delivery and exit buttons.
#include "exitbuttons_p.h"

#include "screenshell.h"
#include "tfrmvendacons.h"
#include "tfrmvisualiza.h"

#include <sale/codes.h>
#include <sale/formnames.h>
#include <sale/salecontext.h>
#include <sale/serverseams.h>
#include <sale/saledatasets.h>
#include <sale/salestate.h>
#include <order/orderentry.h>
#include <settlement/settlement.h>

#include <outside/ravuvozozod.h>
#include <runtime/clientdataset.h>

#include <QAbstractButton>
#include <QDebug>
#include <QLabel>

// Each of the four slots builds a fresh ExitButtons over the shared context for the click and
// ignores the sender, so no state lives in ExitButtons between clicks.
void ScreenShell::lblSairClick(QObject *)
{
    ExitButtons(m_context).lblSairClick();
}

void ScreenShell::spbMenuMesaClick(QObject *)
{
    ExitButtons(m_context).spbMenuMesaClick();
}

void ScreenShell::spbComandaClick(QObject *)
{
    ExitButtons(m_context).spbComandaClick();
}

void ScreenShell::spbDeliveryClick(QObject *)
{
    ExitButtons(m_context).spbDeliveryClick();
}

// The filter on cdsConfTipoRece is cleared on every call, even when nothing is printing. While
// boImprimindoCompCred is set, the credit button is released, OPE_COMP_CRED is shown and true is
// returned, which stops the leaving button.
bool ExitButtons::creditVoucherPrinting()
{
    m_context.data().cdsConfTipoRece.SetFiltered(false);
    if (!m_context.state().busy.boImprimindoCompCred)
        return false;
    if (QAbstractButton *credit = m_context.button(FormName::spbCompraCred))
        credit->setDown(false);
    m_context.message(m_context.Msg(QStringLiteral("OPE_COMP_CRED")), Ravuvozozod::Error);
    return true;
}

void ExitButtons::zeroCustomerDisplayTotal()
{
    // Without a customer display, or without its total label, nothing is zeroed and no error is
    // raised.
    if (TfrmVisualiza *display = m_context.display()) {
        if (auto *total = display->findChild<QLabel *>(DisplayName::lblVrTotal))
            total->setText(QStringLiteral("0,00"));
    }
}

// A delivery order opened and left without an item is not kept.
void ExitButtons::discardEmptyDeliveryOrder()
{
    const SaleState &state = m_context.state();
    // The server is asked only in delivery mode with a restaurant sale number set, so this is
    // harmless wherever it is called.
    if (state.host.stModoVenda != SaleMode::Delivery || state.host.stNRVENDAREST.isEmpty())
        return;
    const Variant answer = m_context.server().tabs.setValidaPedido(state.params.stCDFILIAL, state.host.stNRVENDAREST,
                                                           state.host.stNRCOMANDA, state.params.stCDLOJA);
    // A failed answer is only logged, and the leaving goes on regardless.
    if (answer.isFailure())
        qWarning().noquote() << "setValidaPedido:" << answer.toString();
}

// The return keyword is written to host state before Close, so it is already set while the form
// closes.
void ExitButtons::leave(const QString &keyword)
{
    m_context.state().host.stRetornoVenda = keyword;
    saleForm(m_context).Close();
}

void ExitButtons::spbMenuMesaClick()
{
    // The credit check comes first, so settleAwaitingOrder is not called while a voucher prints. A
    // false answer from either keeps the screen open.
    if (creditVoucherPrinting() || !m_context.order().settleAwaitingOrder())
        return;
    m_context.shell().Atualiza_Display(QString(), false);
    leave(QStringLiteral("VENDA_MESA"));
}

void ExitButtons::spbComandaClick()
{
    if (creditVoucherPrinting() || !m_context.order().settleAwaitingOrder())
        return;
    // Only the tab button resets the display's total to 0,00.
    zeroCustomerDisplayTotal();
    m_context.shell().Atualiza_Display(QString(), false);
    leave(QStringLiteral("VENDA_COMANDA"));
}

void ExitButtons::spbDeliveryClick()
{
    if (creditVoucherPrinting() || !m_context.order().settleAwaitingOrder())
        return;
    m_context.shell().Atualiza_Display(QString(), false);
    // The keyword is set by hand instead of through leave so that the empty-order check can run
    // between setting it and closing.
    m_context.state().host.stRetornoVenda = QStringLiteral("VENDA_DELIVERY");
    discardEmptyDeliveryOrder();
    saleForm(m_context).Close();
}

void ExitButtons::lblSairClick()
{
    // Exit asks the settlement instead of the credit check, then asks the operator to confirm; a
    // declined question leaves everything as it was.
    if (!m_context.settlement().mayLeaveTheScreen() || !m_context.order().settleAwaitingOrder())
        return;
    if (!Ravuvozozod::Mensagem(m_context.Msg(QStringLiteral("Sair")), QString(), QStringLiteral("N"), QStringLiteral("S"),
                               Ravuvozozod::Question, QString(), m_context.state().params.stIDESQUEMA, 0))
        return;
    discardEmptyDeliveryOrder();
    m_context.shell().Atualiza_Display(QString(), false);
    leave(QStringLiteral("FECHA_SISTEMA"));
}
