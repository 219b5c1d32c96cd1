// Persons, manual invoice, production message, loyalty dialog, take-away, and the texts the
// settlement asks before it saves the sale.
#include "smallactions_p.h"

#include "screenshell.h"

#include <sale/codes.h>
#include <sale/formnames.h>
#include <sale/salecontext.h>
#include <sale/serverseams.h>
#include <sale/saledatasets.h>
#include <sale/salestate.h>

#include <order/orderentry.h>
#include <outside/pkg_hrk00002.h>
#include <outside/ravuvozozod.h>
#include <runtime/abort.h>
#include <runtime/characters.h>
#include <runtime/clientdataset.h>
#include <runtime/datapacket.h>

#include <QAbstractButton>
#include <QWidget>

namespace {

// The keypad is asked again after a refused zero; a person who keeps confirming zero is
// still let go after this many tries.
constexpr int maxZeroAnswers = 20;
// The sale-end observation is cut to this many characters before it is kept in stDSOBSFINVEN.
constexpr int observationLength = 100;

// Blanks around the number are allowed: " 12 " gives 12. Text such as "1,5" or "" gives false, and
// value is then 0.
bool isWholeNumber(const QString &text, qint64 &value)
{
    bool ok = false;
    value = text.trimmed().toLongLong(&ok);
    return ok;
}

} // namespace

// ---- persons ------------------------------------------------------------------------------

void ScreenShell::spbNrPessoasClick(QObject *)
{
    PersonsKeypad(m_context).spbNrPessoasClick();
}

void PersonsKeypad::spbNrPessoasClick()
{
    SaleState &state = m_context.state();
    // A collector counter is refused before the keypad opens, so the number of persons is never
    // asked.
    if (state.host.stModoVenda == SaleMode::Counter && state.params.stIDCOLETOR == QLatin1String("C")) {
        m_context.message(m_context.Msg(QStringLiteral("Ope_Col")), Ravuvozozod::Error);
        Abort();
    }
    // An empty answer means nothing was confirmed or the zero answers ran out; the count then
    // stays as it was.
    const QString typed = askUntilNotZero();
    if (!typed.isEmpty()) {
        // The branch maximum is asked of the server on every press.
        const QString refusal = refusalOf(typed, branchMaximum());
        // A number above the maximum is shown as information and any other refusal as an error.
        // Only a text with no refusal changes the count.
        if (refusal == QLatin1String("NrPessoas_Maior")) {
            m_context.message(m_context.Msg(refusal), Ravuvozozod::Information);
        } else if (!refusal.isEmpty()) {
            m_context.message(m_context.Msg(refusal), Ravuvozozod::Error);
        } else {
            // refusalOf has already passed a whole number of at most 3 characters, so the cast
            // fits: " 12 " sets 12 and the caption shows "12".
            state.table.inNrPessoas = int(typed.trimmed().toLongLong());
            m_context.setCaption(FormName::lblNrPes, QString::number(state.table.inNrPessoas));
        }
    }
    // PreencheVenda runs on every path that reaches here, including a cancelled keypad or a
    // refusal; the total it fills is not read.
    double total = 0;
    m_context.order().PreencheVenda(total);
}

// Only a confirmed value counts: a left keypad answers nothing, whatever it still holds.
QString PersonsKeypad::askUntilNotZero()
{
    SaleState &state = m_context.state();
    // Each zero answer shows a message and asks again. The twentieth zero ends the loop with an
    // empty answer.
    for (int asked = 0; asked < maxZeroAnswers; ++asked) {
        KeypadRequest request;
        request.title = m_context.Msg(QStringLiteral("venda"));
        request.prompt = m_context.Msg(QStringLiteral("Inf_Numero"));
        request.emptyMessage = m_context.Msg(QStringLiteral("Numero_Deve"));
        request.maxLength = 10;
        request.option2 = 1;
        request.lastFlag = state.flags.boCupomAberto;
        const KeypadAnswer answer = m_context.services().TecladoNumerico(request);
        if (!answer.confirmed)
            return QString();
        qint64 value = 0;
        // Only a text that parses to 0 is asked again. A non-number such as "abc" is returned as
        // typed and refused later by refusalOf.
        if (isWholeNumber(answer.value, value) && value == 0) {
            m_context.message(m_context.Msg(QStringLiteral("NrPessoas_Zero")), Ravuvozozod::Error);
            continue;
        }
        return answer.value.trimmed();
    }
    return QString();
}

QString PersonsKeypad::refusalOf(const QString &typed, int maximum)
{
    qint64 value = 0;
    // A keypad text that is no whole number changes nothing.
    if (!isWholeNumber(typed, value) || value < 0)
        return QStringLiteral("Valor_Nao_Numerico");
    // A maximum of 0 sets no limit. With a maximum of 8, typing 9 gives NrPessoas_Maior, and so
    // does "1000", because the maximum is checked before the length.
    if (maximum > 0 && maximum < value)
        return QStringLiteral("NrPessoas_Maior");
    // The length is counted on the trimmed text, so "0012" is refused even though it parses to 12.
    if (typed.trimmed().size() > 3)
        return QStringLiteral("NrPessoas>999");
    return QString();
}

int PersonsKeypad::branchMaximum()
{
    const QString branch = m_context.state().params.stCDFILIAL;
    const Variant packet = m_context.checkedValue(m_context.server().tabs.getNrPesMesa(branch), QStringLiteral("getNrPesMesa"), branch);
    // Any failed or empty answer gives 0, which refusalOf treats as no maximum; a stored text that
    // is no number does the same.
    if (!packet.isPacket())
        return 0;
    ClientDataSet maximum(QStringLiteral("cdsNrPesMesa"));
    if (!maximum.SetData(packet.packet()) || maximum.IsEmpty())
        return 0;
    return int(maximum.FieldByName(QStringLiteral("NRMAXPESMES")).AsString().trimmed().toLongLong());
}

// ---- manual invoice -----------------------------------------------------------------------

void ScreenShell::spbVendaManuClick(QObject *)
{
    ManualInvoice(m_context).spbVendaManuClick();
}

void ManualInvoice::spbVendaManuClick()
{
    SettlementTexts &texts = m_context.state().settlement;
    // stNrOrdemVnd is cleared before asking, so a cancel leaves it empty. stNotaManualAux1 keeps
    // the last confirmed value and is offered as the keypad's starting text.
    texts.stNrOrdemVnd.clear();
    KeypadRequest request;
    request.value = texts.stNotaManualAux1;
    request.title = m_context.Msg(QStringLiteral("VENDA_MANU"));
    request.prompt = m_context.Msg(QStringLiteral("VENDA_MANU2"));
    request.emptyMessage = m_context.Msg(QStringLiteral("VENDA_MANU3"));
    request.maxLength = 20;
    const KeypadAnswer answer = m_context.services().TecladoNumerico(request);
    if (!answer.confirmed) {
        m_context.setCaption(FormName::lblSerieD, QString());
        return;
    }
    // A confirmed answer sets both texts to the same value, and the caption shows it after
    // "Nr.ordem : ".
    texts.stNotaManualAux1 = answer.value;
    texts.stNrOrdemVnd = answer.value;
    m_context.setCaption(FormName::lblSerieD, QStringLiteral("Nr.ordem : ") + answer.value);
}

// ---- production message, loyalty, take-away ---------------------------------------------------

void ScreenShell::spbImprimeMensagemClick(QObject *)
{
    const HostArguments &host = m_context.state().host;
    const HostResult printed = m_context.services().CriaMensagemProducao(
        {host.stNRMESA, host.stNRVENDAREST, host.stNRCOMANDA, host.stNrComandaExib});
    // The message shows only when the call failed with a text; a failure with an empty text stays
    // silent.
    if (!printed.ok && !printed.failure.isEmpty())
        m_context.message(printed.failure, Ravuvozozod::Error);
}

void ScreenShell::sbtFidelidadeClick(QObject *)
{
    LoyaltyDialog(m_context).sbtFidelidadeClick();
}

void LoyaltyDialog::sbtFidelidadeClick()
{
    SaleState &state = m_context.state();
    const ConsumerState &consumer = state.consumer;
    m_context.services().CriaFidelidade({consumer.stCDCONSUMIDOR, consumer.stNmConsumidor, consumer.stNrInscrConsVenda,
                                         consumer.stCompraCredAux1, state.host.stCdClienteVenda});
    state.consumer.stTipoVendaCons = QStringLiteral("0");
    if (QWidget *chooser = m_context.widget(FormName::panEscolheVenda)) {
        // The chooser is placed 7 left of and 3 above the bdsBotoes frame before it is hidden; it
        // stays in place when that frame is not found.
        if (QWidget *frame = m_context.widget(QStringLiteral("bdsBotoes")))
            chooser->move(frame->x() - 7, frame->y() - 3);
        chooser->hide();
    }
    if (QWidget *buttons = m_context.widget(FormName::pnlBotoes)) {
        // The button panel always goes to the same fixed position, whatever moved it before.
        buttons->move(664, 67);
        buttons->show();
    }
    // Only with stIDTIPINFCONS "A" is the card badge unchecked and card mode cleared.
    if (state.params.stIDTIPINFCONS == QLatin1String("A")) {
        if (QAbstractButton *badge = m_context.button(FormName::spbCartao))
            badge->setChecked(false);
        state.flags.boModoCartao = false;
    }
}

void ScreenShell::spbParaViagemClick(QObject *)
{
    m_context.order().ProdParaViagem(m_context.state().host.stModoVenda);
}

QString ScreenShell::cdsItemsIDPARAVIAGEMGetText(const QString &stored) const
{
    // "S" shows the Sim message; anything else, including an empty value, shows Não.
    return m_context.Msg(stored == QLatin1String("S") ? QStringLiteral("Sim") : QStringLiteral("Não"));
}

// ---- texts asked before the sale is saved ---------------------------------------------------

void ScreenShell::GetObsFinVen()
{
    SaleClosingTexts(m_context).GetObsFinVen();
}

void ScreenShell::relacionaEmailVenda()
{
    SaleClosingTexts(m_context).relacionaEmailVenda();
}

void SaleClosingTexts::GetObsFinVen()
{
    SaleState &state = m_context.state();
    // Nothing is asked unless the parameter is set, and a sale without it keeps the observation it
    // had.
    if (!isYes(state.params.stIDSOLOBSFINVEN))
        return;
    // The observation is cleared first, so a dialog that answers "erro" leaves it empty.
    state.settlement.stDSOBSFINVEN.clear();
    state.results.vaRetorno = Variant::array(10);
    ObservationRequest request;
    request.value0 = QStringLiteral("N");
    request.value1 = QStringLiteral("P");
    request.code = QStringLiteral("IDSOLOBSFINVEN");
    request.caption = QStringLiteral("Informe a observação da Venda");
    request.boCupomAberto = true;
    request.valueCount = 9;
    const ObservationAnswer answer = m_context.services().Observacao(request);
    const QString text = answer.text == QLatin1String("erro") ? QString() : answer.text;
    // The text is cut to its length: a 150-character text keeps its first 100.
    state.settlement.stDSOBSFINVEN = Characters::cut(text, observationLength);
}

void SaleClosingTexts::relacionaEmailVenda()
{
    SaleState &state = m_context.state();
    // When e-mail receipts are off, every sale row is marked "U" with whatever stDSEMAILENVCUPOM
    // holds.
    if (!isYes(state.params.stIDENVCUPOMEMAIL)) {
        markSaleRows(state.settlement.stDSEMAILENVCUPOM, QStringLiteral("U"));
        return;
    }
    const Variant stored = m_context.server().consumers.getEmailCons(state.host.stCdClienteVenda, state.consumer.stCDCONSUMIDOR);
    // A failed lookup offers an empty address rather than the failure.
    state.settlement.stDSEMAILENVCUPOM = askEmail(stored.isFailure() ? QString() : stored.toString());
    const QString email = state.settlement.stDSEMAILENVCUPOM.trimmed();
    // A blank address marks the rows "N" and any other marks them "A". The rows get the trimmed
    // text, while the state keeps the text as typed.
    markSaleRows(email, email.isEmpty() ? QStringLiteral("N") : QStringLiteral("A"));
}

QString SaleClosingTexts::askEmail(const QString &stored)
{
    SaleState &state = m_context.state();
    state.results.vaRetorno = Variant::array(10);
    AdditionalDataRequest request;
    request.idEsquema = state.params.stIDESQUEMA;
    request.askEmail = QStringLiteral("S");
    request.email = stored;
    request.value13 = QStringLiteral("S");
    request.valueCount = 14;
    return m_context.services().CriaInfAdicional(request).email;
}

void SaleClosingTexts::markSaleRows(const QString &email, const QString &situation)
{
    ClientDataSet &rows = m_context.data().cdsVenda;
    if (!rows.Active())
        return;
    // Every row of cdsVenda gets the same address and situation; an inactive dataset is left as it
    // is.
    for (rows.First(); !rows.Eof(); rows.Next()) {
        rows.Edit();
        rows.FieldByName(QStringLiteral("DSEMAILENVCUPOM")).SetAsString(email);
        rows.FieldByName(QStringLiteral("IDSITENVCUPOM")).SetAsString(situation);
        rows.Post();
    }
    // The cursor is put back on the first row once every row has been written.
    rows.First();
}
