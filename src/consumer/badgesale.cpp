/*
 * Runs the badge button of the consumer sale. press() checks that the till may start a badge sale,
 * holds the badge button, finds the consumer by badge, asks for the kind of sale and applies the
 * weekend block. It then sets up a debit ("1"), personal-credit ("2") or cash ("3") sale; any
 * other kind only clears the sale variables. The steps share the SaleContext and its SaleState,
 * whose flags (boModoCartao, boCupomAberto, boVendaDebito, boVendaVista, boCreditoPessoal) decide
 * what the next press does. Each set-up prints balance lines through the shell and loads the
 * service products, and commonEnd re-enables settling.
 */
#include "consumersale.h"

#include "badgesale_p.h"

#include <sale/codes.h>
#include <sale/formnames.h>
#include <sale/salecontext.h>
#include <sale/saledatasets.h>
#include <sale/saleshell.h>
#include <sale/salestate.h>
#include <sale/serverseams.h>

#include <settlement/settlement.h>

#include <outside/consiste.h>
#include <outside/pkg_hrk00001.h>
#include <outside/receiptkinds.h>
#include <outside/pkg_hrk00002.h>
#include <outside/ravuvozozod.h>
#include <runtime/abort.h>
#include <runtime/clientdataset.h>
#include <runtime/clock.h>
#include <runtime/ptbr.h>

#include <QAbstractButton>
#include <QCoreApplication>

#include <stdexcept>

// The badge consumer sale: the consumer's badge, the kind of sale, the balances on the
// receipt and the products the consumer's service puts on the sale by themselves.

namespace {

QString fieldText(const ClientDataSet &rows, const char *name)
{
    // A missing field yields an empty string rather than failing, so the filters and balance lines
    // below can treat an absent column as blank.
    const Field field = rows.FindField(QString::fromLatin1(name));
    return field.IsValid() ? field.AsString() : QString();
}

QString amount(double value)
{
    return PtBr::FormatFloat(QStringLiteral("0.00"), value);
}

const QString &rule()
{
    // The 35-dash separator printed under each balance block. It is built once, on the first call,
    // and kept in a function-local static.
    static const QString line = Consiste::Replicate(QStringLiteral("-"), 35);
    return line;
}

// The receipt kinds of the till in force for a kind, or none.
bool filterReceiptKinds(ClientDataSet &kinds, ClientDataSet::Predicate predicate)
{
    // The filter stays on when a kind matches, so the caller reads the first matching row
    // (debitReceiptKind reads IDHABVENDAMAN from it).
    kinds.SetFilter(std::move(predicate));
    kinds.SetFiltered(true);
    kinds.First();
    if (kinds.Active() && !kinds.IsEmpty())
        return true;
    // With no match the filter is dropped, so the dataset shows every kind again.
    kinds.SetFiltered(false);
    return false;
}

} // namespace

void ConsumerSale::spbCartaoClick(QObject *)
{
    // A fresh road is built for each press. Only the SaleState behind the context outlives it, so
    // m_stopped and m_autoPrint concern this press alone.
    BadgeSaleRoad(m_context).press();
}

BadgeSaleRoad::BadgeSaleRoad(SaleContext &context) : m_context(context), m_state(context.state())
{
}

void BadgeSaleRoad::press()
{
    // A refused press ends here without commonEnd, so the settle button keeps whatever state it
    // had.
    if (!guards())
        return;
    // The button is held before the badge search. A failed identification goes through commonEnd
    // without releasing it.
    holdBadge();
    m_context.screen().Mensagem_Caixa(m_context.Msg(QStringLiteral("Venda_Consumidor")));
    if (!identify()) {
        commonEnd();
        return;
    }
    ConsumerState &consumer = m_state.consumer;
    SaleShell &shell = m_context.screen();
    // The host state takes the found consumer, so the sale is kept under it.
    m_state.host.stCdConsumidorVenda = consumer.stCDCONSUMIDOR;
    shell.RestauraRodape(QStringLiteral("2"), consumer.stNrCracha + QStringLiteral(" - ") + consumer.stNmConsumidor);
    shell.Mensagem_Caixa(m_context.Msg(QStringLiteral("SELECIONE_VENDACONS")));
    shell.Atualiza_Display(m_context.Msg(QStringLiteral("SELECIONE_VENDACONS_DISPLAY")), false);
    // The chosen kind is read below from stTipoVendaCons. weekendBlock may change a "1" or "2"
    // there to "3".
    m_context.consumer().SelecionarTipoVenda(consumer.stCartaoAux2);
    if (!weekendBlock()) {
        commonEnd();
        return;
    }
    const QString &kind = consumer.stTipoVendaCons;
    // An EAbort from any set-up skips commonEnd, so no automatic settlement starts.
    // loadServiceProducts re-enables settling itself before it aborts.
    try {
        if (kind == QLatin1String("1"))
            setUpDebit();
        else if (kind == QLatin1String("2"))
            setUpCredit();
        else if (kind == QLatin1String("3"))
            setUpCash();
        else
            resetSale();
    } catch (const EAbort &) {
        return; // the exit road: the refusal was shown
    }
    commonEnd();
}

// ---- guards ----------------------------------------------------------------------------------

bool BadgeSaleRoad::guards()
{
    // The checks run in order and the first refusal wins. All but the price-query, open-receipt
    // and second-press checks release the badge first.
    SaleFlags &f = m_state.flags;
    auto refuse = [this](const char *key) {
        m_context.message(m_context.Msg(QString::fromLatin1(key)), Ravuvozozod::Error);
        return false;
    };
    if (m_state.screen.boConsultaPreco)
        return refuse("Prod_N_Vend");
    if (!f.boModoCartao && f.boCupomAberto)
        return refuse("OPE_N_VEND_CONS");
    // A press while badge mode is on and no receipt is open acts as a toggle off. It clears the
    // datasets and variables, shows the free till and stops without a message.
    if (f.boModoCartao && !f.boCupomAberto) {
        SaleShell &shell = m_context.screen();
        f.boCupomAberto = false;
        shell.LimpaCDS();
        shell.LimpaVariaveis();
        shell.ControleAcessoBotoes();
        shell.Atualiza_Display(m_context.Msg(QStringLiteral("CAIXA_LIVRE")), false);
        return false;
    }
    if (m_state.busy.boImprimindoCompCred) {
        releaseBadge();
        return refuse("OPE_COMP_CRED");
    }
    if (m_state.host.stModoVenda == SaleMode::Counter && m_state.params.stIDCOLETOR == QLatin1String("C")) {
        releaseBadge();
        return refuse("Ope_Col");
    }
    // With a badge sale already open, the message names its kind, checked as debit, then cash,
    // then credit. For example, boVendaDebito false and boVendaVista true gives "OPE_AVIST_INI".
    if (f.boCupomAberto && (f.boVendaDebito || f.boVendaVista || f.boCreditoPessoal)) {
        releaseBadge();
        return refuse(f.boVendaDebito ? "OPE_VEND_INI" : f.boVendaVista ? "OPE_AVIST_INI" : "OPE_CRED_INI");
    }
    return true;
}

// ---- the consumer ----------------------------------------------------------------------------

void refreshCreditBalances(SaleContext &context)
{
    // The online statement needs no refresh, and the central statement is refreshed by its
    // service. Otherwise the earliest statement movement of the client-consumer pair is read, and
    // the server evolves the balance from that moment.
    const SaleState &state = context.state();
    const Parameters &p = state.params;
    const QString &client = state.host.stCdClienteVenda;
    const QString &consumer = state.consumer.stCDCONSUMIDOR;
    if (isYes(p.stIDEXTCONSONLINE))
        return;
    if (isYes(p.stIDEXTCONSCENTRAL)) {
        context.services().AtuSaldoExtCons({p.stCDFILIAL, client, consumer});
        return;
    }
    // This label is passed with each server call to checkedValue: client "12" and consumer "345"
    // give "12-345".
    const QString which = client + QLatin1Char('-') + consumer;
    ClientDataSet &first = context.data().cdsMinDtMovExtCons;
    const Variant answer = context.checkedValue(context.server().consumers.getMinDtMovExtCons(client, consumer),
                                                QStringLiteral("getMinDtMovExtCons"), which);
    // No packet, a packet the dataset refuses, or no rows all mean there is nothing to evolve.
    if (!answer.isPacket() || !first.SetData(answer.packet()) || first.IsEmpty())
        return;
    first.First();
    const QDateTime start = first.FieldByName(QStringLiteral("DTMOVEXTCONS")).AsDateTime();
    if (start.isValid())
        context.checkedValue(context.server().consumers.EvoluiSaldo(client, consumer, p.stCDFILIAL, start),
                             QStringLiteral("EvoluiSaldo"), which);
}

void takeSearchedConsumer(SaleState &state, const ConsumerSearchAnswer &found)
{
    // Copies the search answer onto the consumer state field by field, and its client code onto
    // the host state. A field added to ConsumerSearchAnswer needs its own line here.
    ConsumerState &c = state.consumer;
    c.stRecebAux4 = found.stRecebAux4;
    c.stCpfAux1 = found.stCpfAux1;
    c.inCompraCredAux6 = found.inCompraCredAux6;
    c.stCDCONSUMIDOR = found.stCDCONSUMIDOR;
    c.stNmConsumidor = found.stNmConsumidor;
    c.stCartaoAux1 = found.stCartaoAux1;
    state.host.stCdClienteVenda = found.stCdClienteVenda;
    c.stInicializaAux2 = found.stInicializaAux2;
    c.stRecebAux10 = found.stRecebAux10;
    c.stRecebAux6 = found.stRecebAux6;
    c.stDebitoConsAux1 = found.stDebitoConsAux1;
    c.stVRMESUBCONS = found.stVRMESUBCONS;
    c.stNrCracha = found.stNrCracha;
    c.stCDTIPOCONS = found.stCDTIPOCONS;
    c.stVRMAXDEBCONS = found.stVRMAXDEBCONS;
    c.stCredPessoalAux1 = found.stCredPessoalAux1;
    c.stCredPessoalAux2 = found.stCredPessoalAux2;
    c.stRecebAux8 = found.stRecebAux8;
    c.stCartaoAux2 = found.stCartaoAux2;
    c.stNrInscrConsVenda = found.stNrInscrConsVenda;
    c.stCompraCredAux1 = found.stCompraCredAux1;
    c.inCompraCredAux1 = found.inCompraCredAux1;
    c.inCompraCredAux2 = found.inCompraCredAux2;
    c.inCompraCredAux3 = found.inCompraCredAux3;
    c.inCompraCredAux4 = found.inCompraCredAux4;
    c.inCompraCredAux5 = found.inCompraCredAux5;
    c.stIDCRACHADIGTECL = found.stIDCRACHADIGTECL;
}

bool BadgeSaleRoad::identify()
{
    // The search prompts for the badge. If nobody is found, the sale variables are cleared and the
    // road ends. If someone is found, ValidarCadastro decides whether the road goes on.
    ConsumerSearchRequest request;
    request.prompt = m_context.Msg(QStringLiteral("PASSE_CRACHA"));
    const ConsumerSearchAnswer found = m_context.services().PesqConsumidor(request, m_context.data().cdsCliente);
    if (!found.found) {
        resetSale();
        return false;
    }
    takeSearchedConsumer(m_state, found);
    return m_context.consumer().ValidarCadastro();
}

// Weekends may be closed to the daily balance: the consumer may pay in cash instead.
bool BadgeSaleRoad::weekendBlock()
{
    // Only debit and credit are blocked on weekends; a cash sale always passes.
    QString &kind = m_state.consumer.stTipoVendaCons;
    if (kind != QLatin1String("1") && kind != QLatin1String("2"))
        return true;
    const QString blocked = m_context.server().lookupsTills.getBloqFimSemana(m_state.host.stCdClienteVenda,
                                                                             m_state.consumer.stCDCONSUMIDOR);
    // Qt numbers days 1 to 7, so Saturday is 6 and Sunday is 7. On a Saturday with the block set
    // to "S", the question is shown, and a true answer turns the sale into cash.
    const int day = Clock::now().date().dayOfWeek();
    if (blocked != QLatin1String("S") || (day != Qt::Saturday && day != Qt::Sunday))
        return true;
    const bool other = Ravuvozozod::Mensagem(m_context.Msg(QStringLiteral("Dia_N_Permitido")), QString(), QStringLiteral("N"),
                                             QStringLiteral("S"), Ravuvozozod::Question, QString(),
                                             m_state.params.stIDESQUEMA, 0);
    if (other) {
        kind = QStringLiteral("3");
        return true;
    }
    resetSale();
    return false;
}

// ---- the three kinds -------------------------------------------------------------------------

void BadgeSaleRoad::setUpDebit()
{
    // The price-query refusal is repeated here because weekendBlock may have changed the kind
    // after the guards ran.
    SaleFlags &f = m_state.flags;
    ConsumerState &c = m_state.consumer;
    if (m_state.screen.boConsultaPreco) {
        releaseBadge();
        m_context.message(m_context.Msg(QStringLiteral("Prod_N_Vend")), Ravuvozozod::Error);
        return;
    }
    display(m_context.Msg(QStringLiteral("Venda_debito_Disp")));
    // A second debit press with items already on the receipt is refused and keeps the badge held.
    // With no items it clears the sale and drops the receipt-kind filter. Either way the free till
    // is shown.
    if (f.boVendaDebito) {
        if (!m_context.data().cdsItems.IsEmpty()) {
            holdBadge();
            m_context.message(m_context.Msg(QStringLiteral("OPE_VEND_DEB")), Ravuvozozod::Error);
        } else {
            resetSale();
            m_context.data().cdsConfTipoRece.SetFiltered(false);
        }
        m_context.screen().Atualiza_Display(m_context.Msg(QStringLiteral("CAIXA_LIVRE")), false);
        return;
    }
    if (!debitReceiptKind())
        return;
    holdBadge();
    f.boVendaDebito = true;
    m_context.consumer().CarregaFotoConsumidor(c.stNrCracha);
    // A consumer without its own cost centre takes the client's one from the parameters.
    if (c.stCartaoAux1.isEmpty())
        c.stCartaoAux1 = m_state.params.stCDCCUSCLIE;
    const Parameters &p = m_state.params;
    // The refresh window starts at midnight 120 days before today.
    const QDateTime start(Clock::now().date().addDays(-120), QTime(0, 0));
    // Neither refresh is read: a failed one leaves the balances as the last run left them.
    m_context.server().consumers.setAtualizaDebCons(p.stCDFILIAL, m_state.host.stCdClienteVenda, c.stCDCONSUMIDOR,
                                                    m_state.rights.stCDOPERADOR, start);
    if (isYes(p.stIDDEBCONSCENTRAL))
        m_context.services().AtuSaldoDebCons(
            {p.stCDFILIAL, m_state.host.stCdClienteVenda, c.stCDCONSUMIDOR, m_state.rights.stCDOPERADOR, start});
    try {
        // Balance "1" is loaded here. If it throws, the cashier screen is restored, the error is
        // shown and the road is abandoned.
        m_context.consumer().Sald_Gast_Cons(QStringLiteral("1"), m_state.host.stCdClienteVenda, c.stCDCONSUMIDOR,
                                            c.stNmConsumidor, QString(), QString());
    } catch (const std::exception &error) {
        m_context.screen().RestauraCaixa();
        m_context.message(QString::fromUtf8(error.what()), Ravuvozozod::Error);
        Abort();
    }
    // With the extended basic/extra balance, the subsidy line is left out in favour of the basic
    // and extra lines.
    if (m_state.figures.doSubsidioBasico > 0 && isNo(p.stIDSALDEXTDEBCON))
        subsidyLine();
    if (isYes(p.stIDSALDEXTDEBCON))
        basicExtraLines();
    consumerCaptions(QStringLiteral("DEBITO_CONSUMIDOR"));
    loadServiceProducts(QStringLiteral("1"));
}

void BadgeSaleRoad::setUpCredit()
{
    // Unlike debit and cash, the receipt kind is checked before the price query. creditReceiptKind
    // has already released the badge, cleared the sale and shown why.
    SaleFlags &f = m_state.flags;
    ConsumerState &c = m_state.consumer;
    if (!creditReceiptKind())
        Abort();
    if (m_state.screen.boConsultaPreco) {
        releaseBadge();
        m_context.message(m_context.Msg(QStringLiteral("Prod_N_Vend")), Ravuvozozod::Error);
        return;
    }
    display(m_context.Msg(QStringLiteral("Venda_Cred")));
    // A second credit press ends the credit sale and closes the temporary statement.
    if (f.boCreditoPessoal) {
        resetSale();
        m_context.data().cdsExtratoTemp.Close();
        return;
    }
    holdBadge();
    f.boCreditoPessoal = true;
    m_context.consumer().CarregaFotoConsumidor(c.stNrCracha);
    if (c.stCartaoAux1.isEmpty())
        c.stCartaoAux1 = m_state.params.stCDCCUSCLIE;
    consumerCaptions(QStringLiteral("CREDITO_PESSOAL"));
    if (m_state.params.boDISPLAYOK) {
        m_context.devices().LimpaDisplay();
        m_context.devices().DisplayEnviaTexto({m_context.Msg(QStringLiteral("CAIXA_LIVRE")), 1});
        m_context.devices().DisplayEnviaTexto({m_context.Msg(QStringLiteral("VendCredit")), 2});
    }
    try {
        m_context.consumer().Sald_Gast_Cons(QStringLiteral("2"), m_state.host.stCdClienteVenda, c.stCDCONSUMIDOR,
                                            c.stNmConsumidor, QString(), QString());
        // Both balance loads sit inside the try, so a connection failure from loadFamilyBalances
        // is shown and aborts like a balance failure.
        refreshCreditBalances();
        loadFamilyBalances();
    } catch (const std::exception &error) {
        m_context.screen().RestauraCaixa();
        m_context.message(QString::fromUtf8(error.what()), Ravuvozozod::Error);
        Abort();
    }
    // This prints only when loadFamilyBalances left cdsConsultaSaldo open with rows.
    familyLines();
    loadServiceProducts(QStringLiteral("2"));
}

void BadgeSaleRoad::setUpCash()
{
    SaleFlags &f = m_state.flags;
    ConsumerState &c = m_state.consumer;
    if (m_state.screen.boConsultaPreco) {
        releaseBadge();
        m_context.message(m_context.Msg(QStringLiteral("Prod_N_Vend")), Ravuvozozod::Error);
        return;
    }
    display(m_context.Msg(QStringLiteral("Venda_VistaCons_Disp")));
    // A second cash press only clears the sale.
    if (f.boVendaVista) {
        resetSale();
        return;
    }
    holdBadge();
    f.boVendaVista = true;
    consumerCaptions(QStringLiteral("AVISTA_CONSUMIDOR"));
    if (m_state.params.boDISPLAYOK) {
        m_context.devices().LimpaDisplay();
        m_context.devices().DisplayEnviaTexto({c.stNrCracha, 1});
        m_context.devices().DisplayEnviaTexto({c.stNmConsumidor, 2});
    }
    if (c.stCartaoAux1.isEmpty())
        c.stCartaoAux1 = m_state.params.stCDCCUSCLIE;
    try {
        m_context.consumer().Sald_Gast_Cons(QStringLiteral("1"), m_state.host.stCdClienteVenda, c.stCDCONSUMIDOR,
                                            c.stNmConsumidor, QString(), QString());
    } catch (const std::exception &error) {
        m_context.screen().RestauraCaixa();
        m_context.message(QString::fromUtf8(error.what()), Ravuvozozod::Error);
        Abort();
    }
    // The cash sale shows the subsidy only when IDCONSUBDESFOL is yes, whatever the balance
    // scheme.
    if (m_state.figures.doSubsidioBasico > 0 && isYes(m_state.params.stIDCONSUBDESFOL))
        subsidyLine();
    m_context.consumer().CarregaFotoConsumidor(c.stNrCracha);
    // Pending GUI events are handled before the service products start loading.
    QCoreApplication::processEvents();
    loadServiceProducts(QStringLiteral("3"));
}

bool BadgeSaleRoad::debitReceiptKind()
{
    ClientDataSet &kinds = m_context.data().cdsConfTipoRece;
    // A kind matches when it is shown ("S" or blank), has a fiscal-printer payment code and is the
    // consumer-debit kind.
    const bool found = filterReceiptKinds(kinds, [](const ClientDataSet &r) {
        const QString shown = fieldText(r, "IDMOSTRARECE");
        return (shown == QLatin1String("S") || shown.isEmpty()) && !fieldText(r, "CDFPIMPFIS").isEmpty()
               && fieldText(r, "IDTIPORECE") == ReceiptKind::ConsumerDebit;
    });
    if (!found) {
        releaseBadge();
        m_context.message(m_context.Msg(QStringLiteral("N_Deb_Cons")), Ravuvozozod::Error);
        return false;
    }
    // A kind enabled for hand sales marks the settlement as sold by hand, with its receipt already
    // confirmed.
    if (isYes(fieldText(kinds, "IDHABVENDAMAN"))) {
        m_state.settlement.receiptKindSoldByHand = true;
        m_state.settlement.stConfRecebimento = QStringLiteral("S");
    }
    return true;
}

bool BadgeSaleRoad::creditReceiptKind()
{
    ClientDataSet &kinds = m_context.data().cdsConfTipoRece;
    auto refuse = [this](const char *key) {
        releaseBadge();
        resetSale();
        m_context.message(m_context.Msg(QString::fromLatin1(key)), Ravuvozozod::Error);
        return false;
    };
    // There are two passes so the message tells apart no personal-credit kind ("CRED_N_CONF") from
    // one without a fiscal-printer code ("CRED_N_IMP").
    if (!filterReceiptKinds(kinds, [](const ClientDataSet &r) { return fieldText(r, "IDTIPORECE") == ReceiptKind::PersonalCredit; }))
        return refuse("CRED_N_CONF");
    if (!filterReceiptKinds(kinds, [](const ClientDataSet &r) {
            return !fieldText(r, "CDFPIMPFIS").isEmpty() && fieldText(r, "IDTIPORECE") == ReceiptKind::PersonalCredit;
        }))
        return refuse("CRED_N_IMP");
    return true;
}

// ---- personal-credit balances ------------------------------------------------------------------

void BadgeSaleRoad::refreshCreditBalances()
{
    ::refreshCreditBalances(m_context);
}

// The family balances come from the online statement, the central statement or the server, in that
// order of the parameters. Each failure throws a std::runtime_error, which setUpCredit shows
// before it aborts.
void BadgeSaleRoad::loadFamilyBalances()
{
    const Parameters &p = m_state.params;
    const QString &client = m_state.host.stCdClienteVenda;
    const QString &consumer = m_state.consumer.stCDCONSUMIDOR;
    Variant packet;
    if (isYes(p.stIDEXTCONSONLINE)) {
        OnlineStatementRequest request{p.stCDFILIAL, client, consumer, QString(), QString(), p.stCDURLWSEXTCONS,
                                       QStringLiteral("CONSULTA_SALDO")};
        const StatementAnswer answer = m_context.services().ExtratoConsOnline(request, m_context.data().cdsVazio);
        if (!answer.answered)
            throw std::runtime_error(m_context.Msg(QStringLiteral("FALHA_CONEXAO_SRV")).toStdString());
        packet = answer.value;
    } else if (isYes(p.stIDEXTCONSCENTRAL)) {
        const QString operation = QStringLiteral("CONSULTA_SALDO_FAM");
        CentralStatementRequest request;
        request.cdFilial = p.stCDFILIAL;
        request.cdCliente = client;
        request.cdConsumidor = consumer;
        request.operation = operation;
        const StatementAnswer answer = m_context.services().ExtratoConsCentral(request);
        if (!answer.answered) {
            // The failed operation is kept in the consumer state, and the message has its "%s"
            // replaced by the operation's name.
            m_state.consumer.stSaldGastAux2 = operation;
            throw std::runtime_error(
                m_context.Msg(QStringLiteral("EXTCONSCENTRAL_ERRO")).replace(QStringLiteral("%s"), operation).toStdString());
        }
        packet = answer.value;
    } else {
        packet = m_context.checkedValue(m_context.server().consumers.getConsSaldFam(p.stCDFILIAL, client, consumer),
                                        QStringLiteral("getConsSaldFam"),
                                        p.stCDFILIAL + QLatin1Char('-') + client + QLatin1Char('-') + consumer);
    }
    ClientDataSet &balances = m_context.data().cdsConsultaSaldo;
    // An unusable packet closes the dataset, so familyLines prints nothing.
    if (!packet.isPacket() || !balances.SetData(packet.packet()))
        balances.Close();
}

// ---- receipt lines -----------------------------------------------------------------------------

void BadgeSaleRoad::subsidyLine()
{
    // The basic subsidy less the company's part is padded by PadL to 25 minus the caption's
    // length. For example, subsidy 50 and company part 20 print 30 at two decimals.
    const ConsumerFigures &f = m_state.figures;
    const QString caption = m_context.Msg(QStringLiteral("Subsidio"));
    SaleShell &shell = m_context.screen();
    shell.Linha(caption + Consiste::PadL(amount(f.doSubsidioBasico - f.doSubsidioBasicoEmp), 25 - int(caption.size())));
    shell.Linha(rule());
}

void BadgeSaleRoad::basicExtraLines()
{
    // Each balance line is printed only when cdsTipoConsFili has that balance filled. Basic is net
    // of the company's subsidy over 25 columns; extra is net of the extra already consumed over
    // 28.
    const ConsumerFigures &f = m_state.figures;
    const ClientDataSet &types = m_context.data().cdsTipoConsFili;
    SaleShell &shell = m_context.screen();
    if (types.Active() && !types.IsEmpty() && !fieldText(types, "VRSALDOBASICO").isEmpty()) {
        const QString caption = m_context.Msg(QStringLiteral("SaldoBasico"));
        shell.Linha(caption + Consiste::PadL(amount(f.doVRSALDOBASICO - f.doSubsidioBasicoEmp), 25 - int(caption.size())));
    }
    if (types.Active() && !types.IsEmpty() && !fieldText(types, "VRSALDOEXTRA").isEmpty()) {
        const QString caption = m_context.Msg(QStringLiteral("SaldoExtra"));
        shell.Linha(caption + Consiste::PadL(amount(f.doVRSALDOEXTRA - f.doConsumoSaldoExtra), 28 - int(caption.size())));
    }
    shell.Linha(rule());
}

void BadgeSaleRoad::familyLines()
{
    // A closed or empty dataset prints no header, no lines and no rule.
    ClientDataSet &balances = m_context.data().cdsConsultaSaldo;
    if (!balances.Active() || balances.IsEmpty())
        return;
    SaleShell &shell = m_context.screen();
    shell.Linha(m_context.Msg(QStringLiteral("Saldo")));
    for (balances.First(); !balances.Eof(); balances.Next()) {
        const QString name = fieldText(balances, "NMFAMILISALD");
        const double value = balances.FieldByName(QStringLiteral("VRSALDCONFAM")).AsFloat();
        // The name is fixed to 15 characters, and the value is padded to 25 minus the name's full
        // length.
        shell.Linha(Consiste::TamFixo(name.left(15), 15) + Consiste::PadL(amount(value), 25 - int(name.size())));
    }
    // The dataset is moved back to its first row for later readers.
    balances.First();
    shell.Linha(rule());
}

// ---- the screen --------------------------------------------------------------------------------

void BadgeSaleRoad::consumerCaptions(const QString &cashierKey)
{
    // Screens "4", "6" and "8" show the badge and name in their labels. Other screens show the
    // cashier message for the kind, plus a footer with badge, name and the consumer type's name,
    // which is asked of the server.
    const ConsumerState &c = m_state.consumer;
    const QString &screen = m_state.params.stIdTpTelaVe;
    if (screen == QLatin1String("4") || screen == QLatin1String("6") || screen == QLatin1String("8")) {
        m_context.setCaption(FormName::lblCracha, m_context.Msg(QStringLiteral("Cracha")) + QLatin1Char(' ') + c.stNrCracha);
        m_context.setCaption(FormName::lblNmCons, c.stNmConsumidor);
        return;
    }
    m_context.screen().Mensagem_Caixa(m_context.Msg(cashierKey));
    const QString typeName = m_context.server().consumers.GetNmTipoCons(c.stCDTIPOCONS);
    m_context.screen().RestauraRodape(QStringLiteral("2"), c.stNrCracha + QStringLiteral("-") + c.stNmConsumidor
                                                             + QStringLiteral(" - ") + typeName);
}

void BadgeSaleRoad::display(const QString &line2)
{
    // The customer display gets the free-till line and the given line only when the display
    // parameter is on.
    if (!m_state.params.boDISPLAYOK)
        return;
    m_context.devices().LimpaDisplay();
    m_context.devices().DisplayEnviaTexto({m_context.Msg(QStringLiteral("CAIXA_LIVRE")), 1});
    m_context.devices().DisplayEnviaTexto({line2, 2});
}

void BadgeSaleRoad::releaseBadge()
{
    // The button is unchecked when checkable and always raised, and badge mode is cleared even
    // when the form has no such button.
    if (QAbstractButton *badge = m_context.button(FormName::spbCartao)) {
        if (badge->isCheckable())
            badge->setChecked(false);
        badge->setDown(false);
    }
    m_state.flags.boModoCartao = false;
}

void BadgeSaleRoad::holdBadge()
{
    // Only a checkable button shows as held; badge mode is set either way.
    if (QAbstractButton *badge = m_context.button(FormName::spbCartao)) {
        if (badge->isCheckable())
            badge->setChecked(true);
    }
    m_state.flags.boModoCartao = true;
}

void BadgeSaleRoad::resetSale()
{
    // Clears only the sale variables; the datasets are left as they are (guards clears them
    // separately with LimpaCDS).
    m_context.screen().LimpaVariaveis();
}

// The service's products; a refused one in a service that prints by itself has already
// cancelled the receipt and freed the till.
void BadgeSaleRoad::loadServiceProducts(const QString &kind)
{
    ServiceProductsRun run(m_context, kind);
    try {
        // A run that returns false marks the road stopped. An EAbort still takes the run's
        // auto-print choice, and any other exception is shown; neither changes m_stopped.
        m_stopped = !run.run();
        m_autoPrint = run.autoPrint();
    } catch (const EAbort &) {
        m_autoPrint = run.autoPrint();
    } catch (const std::exception &error) {
        m_context.message(QString::fromUtf8(error.what()), Ravuvozozod::Error);
    }
    if (!m_stopped)
        return;
    // On a stop, the buttons are refreshed and settling re-enabled before the abort, since press()
    // then skips commonEnd.
    m_context.screen().ControleAcessoBotoes();
    if (QAbstractButton *settle = m_context.button(FormName::spbReceb))
        settle->setEnabled(true);
    Abort();
}

void BadgeSaleRoad::commonEnd()
{
    if (QAbstractButton *settle = m_context.button(FormName::spbReceb))
        settle->setEnabled(true);
    // For a service that prints by itself, settling is pressed for the operator once the receipt
    // holds items.
    if (m_autoPrint && !m_context.data().cdsItems.IsEmpty())
        m_context.settlement().spbRecebClick(m_context.button(FormName::spbReceb));
}
