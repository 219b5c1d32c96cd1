// The order operation: the order of a table, tab or delivery sale leaves the screen.
#include "ordersending.h"

#include <outside/consiste.h>
#include <outside/pkg_hrk00002.h>
#include <outside/ravuvozozod.h>
#include <runtime/abort.h>
#include <runtime/clientdataset.h>
#include <runtime/clock.h>
#include <runtime/ptbr.h>
#include <sale/formnames.h>
#include <sale/salecontext.h>
#include <sale/saledatasets.h>
#include <sale/salestate.h>
#include <settlement/settlement.h>

#include <QDebug>
#include <QDialog>
#include <QTimer>
#include <QUuid>

#include <stdexcept>
#include <utility>
#include <sale/codes.h>
#include <sale/serverseams.h>

namespace {

const QString table = QStringLiteral("M");
const QString tab = QStringLiteral("C");
const QString delivery = QStringLiteral("D");

// The order write's answers the operator can act on, in the order they are compared; any
// other non-empty answer is a connection or database failure.
struct OrderRefusal
{
    const char *result;
    const char *messageKey;
};

constexpr OrderRefusal orderRefusals[] = {
    {"PRECNCAD", "Preco_deve"}, {"TABENCAD", "TabePrec"},   {"DTCLI", "VigenciaCli"},
    {"DTPAR", "VigenciaPar"},   {"DTLOJ", "VigenciaLoj"},   {"PRECZERO", "Preco_Zero"},
    {"FORAHORA", "prod_fora_hora"},
};

TicketStep &ticketStep()
{
    static TicketStep step = [](OrderEntry &order, const OrderEntry::TicketContext &context) {
        order.ImprimeProducao(context);
    };
    return step;
}

// An order the base did not take because it could not be reached.
const QString orderNotWrittenBaseAway = QStringLiteral(
    "O pedido não foi gravado: a conexão com o servidor de banco de dados falhou.\nNenhum item do pedido ficou "
    "gravado; a venda continua na tela para ser enviada de novo.");

// An order whose COMMIT went out and whose answer was lost, which the base could not be asked
// about afterwards. The till keeps it under its key: Enter (or the table's or tab's menu) looks
// it up and sends it only when the base does not hold it.
const QString orderOutcomeUnknown = QStringLiteral(
    "O pedido pode ter sido gravado: a conexão com o servidor de banco de dados caiu logo depois do envio, antes da "
    "confirmação. Pressione Enter para confirmá-lo: o pedido é procurado no servidor e só é enviado se não estiver "
    "gravado; ele nunca é gravado duas vezes.");

QString joined(std::initializer_list<QString> values)
{
    return QStringList(values).join(QLatin1Char('-'));
}

} // namespace

const TicketStep &orderTicketStep()
{
    return ticketStep();
}

ScopedTicketStep::ScopedTicketStep(TicketStep step)
    : m_previous(std::exchange(ticketStep(), std::move(step)))
{
}

ScopedTicketStep::~ScopedTicketStep()
{
    ticketStep() = std::move(m_previous);
}

bool OrderEntry::VendeProduto(const QString &NrSeqVenda, const QString &VendaRealizada,
                              const QString &NrNaoFiscal)
{
    TicketContext texts;
    texts.NrSeqVenda = NrSeqVenda;
    texts.VendaRealizada = VendaRealizada;
    texts.NrNaoFiscal = NrNaoFiscal;
    return OrderSending(m_context, texts).run();
}

OrderSending::OrderSending(SaleContext &context, const OrderEntry::TicketContext &texts)
    : m_context(context), m_state(context.state()), m_items(context.data().cdsItems), m_texts(texts)
{
}

// A base that stops answering while the order goes fails each call after it the same way: the
// cashier reads one message, which says whether the order was written, not one per call.
bool OrderSending::run()
{
    Ravuvozozod::BaseFailureEpisode baseFailures;
    QDialog &form = m_context.form();
    form.raise();
    form.activateWindow();
    bool sent = false;
    try {
        ensureOrderPassword(); // outside the guard: its failure reaches the caller
        sent = sendWithinGuard();
    } catch (const EAbort &) {
        // A refusal after a held message: the cashier is told before the silent abort goes on.
        baseFailures.tellHeld(baseFailureOutcome(baseFailures.heldKind()), Ravuvozozod::Error,
                              m_state.params.stIDESQUEMA);
        throw;
    }
    baseFailures.tellHeld(baseFailureOutcome(baseFailures.heldKind()), Ravuvozozod::Error, m_state.params.stIDESQUEMA);
    // Written, the order's kept copy has served: a step that failed after the write is not
    // made again by a later send.
    if (m_written)
        KeptOrders::drop(m_state.params.stDSDIRCAD);
    if (m_written && m_takenUp)
        tellOrderConfirmed();
    return sent;
}

// The one message of an order during which the base did not answer (`kind`: it was away, it
// only ended a session, or it ended one after the order's COMMIT went out), by what became of
// the order and when the base failed.
QString OrderSending::baseFailureOutcome(FailureKind kind) const
{
    const bool away = kind == FailureKind::BaseUnreachable;
    if (!m_written && !counter() && (kind == FailureKind::OutcomeUnknown || m_awaited))
        return orderOutcomeUnknown;
    if (m_written && Ravuvozozod::BaseFailureEpisode::heldSoFar() > m_heldWhenWritten)
        return away ? QStringLiteral("O pedido foi gravado. O servidor de banco de dados não respondeu depois dele; "
                                     "confira as vias de produção.")
                    : QStringLiteral("O pedido foi gravado. A conexão com o servidor de banco de dados caiu depois "
                                     "dele; confira as vias de produção.");
    if (m_written)
        return away ? QStringLiteral("O pedido foi gravado. Antes dele, o servidor de banco de dados não respondeu a "
                                     "uma consulta, que não foi concluída.")
                    : QStringLiteral("O pedido foi gravado. Antes dele, a conexão com o servidor de banco de dados "
                                     "caiu durante uma consulta, que não foi concluída.");
    if (counter())
        return away ? QStringLiteral("O servidor de banco de dados não respondeu ao enviar as vias de produção; "
                                     "confira-as.")
                    : QStringLiteral("A conexão com o servidor de banco de dados caiu ao enviar as vias de produção; "
                                     "confira-as.");
    return orderNotWrittenBaseAway;
}

void OrderSending::ensureOrderPassword()
{
    QString &password = m_state.settlement.stSenhaPedido;
    if (password.isEmpty())
        password = m_context.settlement().GeraSenhaCupom(m_state.params.stIDSENHACUP, m_state.params.inNRMINSENHAAL);
}

bool OrderSending::sendWithinGuard()
{
    try {
        return sendSteps();
    } catch (const EAbort &) {
        // A refusal that has told the operator already.
    } catch (const Consiste::EResultServ &error) {
        m_context.tellFailure(QString(), error.failure());
    } catch (const std::exception &error) {
        m_context.message(QString::fromUtf8(error.what()), Ravuvozozod::Error);
    }
    return counter() || m_written;
}

bool OrderSending::sendSteps()
{
    if (m_items.Active())
        m_items.First();
    if (!counter()) {
        if (!orderInTheBase())
            return false;
        if (m_kept.stage == KeptOrder::Stage::Written)
            afterTheWrite();
    } else {
        recordGiveUps();
    }
    if (m_items.Active())
        m_items.First();
    orderTicketStep()(m_context.order(), ticketContext());
    printWeighingReceipt();
    restartFailover();
    return true;
}

// The order stands in the base: sent now, found under the key of a send whose outcome was not
// known, or written before a stop. False, after its message, when it does not.
bool OrderSending::orderInTheBase()
{
    takeKeptOrder();
    if (m_kept.stage != KeptOrder::Stage::Sent) {
        m_written = true;
        return true;
    }
    if (!tableTakesOrders())
        return false;
    // Kept before it goes: a stop during the send leaves the key to look it up by.
    KeptOrders::keep(m_state.params.stDSDIRCAD, m_kept);
    const Variant result = writeOrder();
    logAccess(m_context.Msg(actionCode()) + actionTarget());
    if (!orderAccepted(result)) {
        if (!outcomeStillUnknown(result))
            KeptOrders::drop(m_state.params.stDSDIRCAD);
        return false;
    }
    m_written = true;
    m_heldWhenWritten = Ravuvozozod::BaseFailureEpisode::heldSoFar();
    markStage(KeptOrder::Stage::Written);
    return true;
}

// The sale's order kept on the till, when there is one: the same order goes again under its key,
// and its tickets are of what was sent. Else a new key for the order on the screen.
void OrderSending::takeKeptOrder()
{
    const std::optional<KeptOrder> kept = KeptOrders::read(m_state.params.stDSDIRCAD);
    m_takenUp = kept && kept->ofSale(m_state.host);
    if (m_takenUp) {
        m_kept = *kept;
        restoreKeptPackets();
        m_awaited = m_kept.stage == KeptOrder::Stage::Sent;
        return;
    }
    if (kept)
        qWarning().noquote() << "kept order of another sale replaced:" << kept->NRVENDAREST << kept->key;
    m_kept = KeptOrder{};
    m_kept.key = QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_kept.takeSale(m_state.host, m_state.settlement.stSenhaPedido);
    m_kept.packets = sentPackets();
}

QList<DataPacket> OrderSending::sentPackets()
{
    QList<DataPacket> packets;
    for (const QString &name : KeptOrders::datasetNames())
        packets.append(m_context.data().byName(name)->Data());
    return packets;
}

void OrderSending::restoreKeptPackets()
{
    for (int i = 0; i < KeptOrders::datasetNames().size(); ++i)
        m_context.data().byName(KeptOrders::datasetNames().at(i))->SetData(m_kept.packets.value(i));
    if (m_items.Active())
        m_items.First();
}

// A send whose answer was lost may be in the base; so may one sent again whose outcome was
// already not known, when the base failed again before it could tell.
bool OrderSending::outcomeStillUnknown(const Variant &result) const
{
    return result.isFailure()
        && (result.failureKind() == FailureKind::OutcomeUnknown || (m_awaited && result.isBaseFailure()));
}

void OrderSending::afterTheWrite()
{
    // Stored only once the order is written: a retry after a failed write reads the tab's
    // surcharge unchanged and so cannot add the lines' surcharge twice.
    storeSurcharge();
    logProducts();
    recordGiveUps();
    markStage(KeptOrder::Stage::Production);
}

// A mark the disk refuses does not stop the road: the steps after it are made now all the same,
// and only a stop before the order's end would make one of them again.
void OrderSending::markStage(KeptOrder::Stage stage)
{
    m_kept.stage = stage;
    try {
        KeptOrders::mark(m_state.params.stDSDIRCAD, m_kept);
    } catch (const std::runtime_error &error) {
        qWarning().noquote() << "kept order not marked:" << error.what();
    }
}

void OrderSending::tellOrderConfirmed()
{
    m_context.message(QStringLiteral("O pedido está gravado, uma única vez, e suas vias de produção foram impressas "
                                     "(pedido%1).")
                          .arg(actionTarget()),
                      Ravuvozozod::Information);
}

// The table's answer counts only in table mode, but the server is asked in every mode. A base
// that could not answer is told as such: it says nothing of another till holding the table.
bool OrderSending::tableTakesOrders()
{
    const Variant open = m_context.server().tabs.getValidaMesa(m_state.params.stCDFILIAL, m_state.params.stCDLOJA,
                                                               m_state.host.stNRMESA);
    if (m_state.host.stModoVenda != table)
        return true;
    if (open.isFailure()) {
        Variant ignored;
        m_context.checkAnswer(open, QStringLiteral("getValidaMesa"),
                              joined({m_state.params.stCDFILIAL, m_state.params.stCDLOJA, m_state.host.stNRMESA}), ignored);
        return false;
    }
    if (open.toBool())
        return true;
    m_context.message(m_context.Msg(QStringLiteral("Mes_Err")), Ravuvozozod::Error);
    return false;
}

// The write's answer: empty when written, a refusal code, or the failure.
Variant OrderSending::writeOrder()
{
    const Parameters &p = m_state.params;
    const HostArguments &h = m_state.host;
    SaleDatasets &d = m_context.data();
    if (m_items.Active())
        m_items.First();
    const Variant answer = m_context.server().orders.getGeraPedido(
        p.stCDFILIAL, p.stCDLOJA, h.stCdClienteVenda, h.stNRCOMANDA, h.stNRVENDAREST, Variant(m_items.Data()),
        Variant(d.cdsItPromoComb.Data()), h.stCdConsumidorVenda, p.stCDCAIXA, h.stCDVENDEDOR,
        m_state.settlement.stSenhaPedido, Variant(d.cdsObsItens.Data()), Variant(d.cdsObsItensEst.Data()),
        h.stModoVenda, m_kept.key);
    const QString context = joined({p.stCDFILIAL, p.stCDLOJA, h.stCdClienteVenda, h.stNRCOMANDA, h.stNRVENDAREST,
                                    QStringLiteral("cdsItems.Data - cdsItPromoComb.data"), h.stCdConsumidorVenda,
                                    p.stCDCAIXA, h.stCDVENDEDOR});
    const Variant value = checked(answer, false, "getGeraPedido", context);
    return value.isFailure() ? value : Variant(value.toString());
}

// False, after its message, when the order was not written whole.
bool OrderSending::orderAccepted(const Variant &result)
{
    const QString text = result.isFailure() ? result.failureText() : result.toString();
    if (!result.isFailure() && text.isEmpty())
        return true;
    for (const OrderRefusal &refusal : orderRefusals) {
        if (text == QLatin1String(refusal.result)) {
            m_context.message(m_context.Msg(QString::fromLatin1(refusal.messageKey)), Ravuvozozod::Error);
            return false;
        }
    }
    // The database's text goes to the detail: a base that did not answer is then told once with
    // the other failures of the same order.
    const Variant failure = result.isFailure() ? result : Variant::failure(text);
    if (failure.isBaseFailure())
        qWarning().noquote() << "order not written:" << failure.failureText();
    m_context.tellFailure(failureMessage(failure), failure.isBaseFailure() ? failure : Variant());
    return false;
}

// A base that could not be reached or dropped the session is told in words and sent again
// from the same screen (the next try connects afresh, so nobody needs to restart the till); a
// row the base refused (a missing value, a constraint, a price function that failed) is told
// with the base's words. Nothing of the order is written either way, but for an order whose
// COMMIT's answer was lost unsettled: the cashier is sent to check the table first.
QString OrderSending::failureMessage(const Variant &failure) const
{
    if (failure.isBaseFailure())
        return baseFailureOutcome(failure.failureKind());
    return QStringLiteral("O pedido não foi gravado: %1\nNenhum item do pedido ficou gravado; a venda continua na "
                          "tela para ser enviada de novo.")
        .arg(failure.failureText());
}

// The tab's surcharge set to what the server holds plus the lines' surcharge, unrounded.
void OrderSending::storeSurcharge()
{
    const Parameters &p = m_state.params;
    const HostArguments &h = m_state.host;
    const QString context = joined({p.stCDFILIAL, p.stCDLOJA, h.stNRCOMANDA, h.stNRVENDAREST});
    ClientDataSet cdsAcresMesa(QStringLiteral("cdsAcresMesa"));
    const Variant packet = checked(m_context.server().tabs.getAcresMesa(p.stCDFILIAL, p.stCDLOJA, h.stNRCOMANDA, h.stNRVENDAREST),
                                   true, "getAcresMesa", context);
    if (packet.isPacket())
        cdsAcresMesa.SetData(packet.packet());
    const double tabSurcharge = cdsAcresMesa.Active() && !cdsAcresMesa.IsEmpty()
                       ? cdsAcresMesa.FieldByName(QStringLiteral("VRACRCOMANDA")).AsFloat()
                       : 0.0;
    const double lines = linesSurcharge();
    const QString writeContext = joined({context, PtBr::FloatToStr(lines), PtBr::FloatToStr(tabSurcharge)});
    checked(m_context.server().tabs.setGravaAcrescimo(p.stCDFILIAL, p.stCDLOJA, h.stNRCOMANDA, h.stNRVENDAREST,
                                            tabSurcharge + lines),
            true, "setGravaAcrescimo", writeContext);
}

// Ordinary lines only: refill lines, and lines with any other mark, carry no surcharge.
double OrderSending::linesSurcharge()
{
    double sum = 0;
    if (!m_items.Active())
        return sum;
    for (m_items.First(); !m_items.Eof(); m_items.Next()) {
        if (isNo(m_items.FieldByName(QStringLiteral("IDPRODREFIL")).AsString()))
            sum += m_items.FieldByName(QStringLiteral("VRACRCOMVEN")).AsFloat();
    }
    return sum;
}

void OrderSending::logAccess(const QString &text)
{
    const HostArguments &h = m_state.host;
    const QString action = actionCode();
    AccessLogRequest entry = m_context.accessLog(action, m_context.Msg(action), text, m_state.access.stRetAcesso);
    entry.nrVendaRest = h.stNRVENDAREST;
    entry.nrComanda = h.stNRCOMANDA;
    entry.nrComandaExib = h.stNrComandaExib;
    entry.nrMesa = h.stNRMESA;
    entry.cdVendedor = h.stCDVENDEDOR;
    entry.lastValue = 0;
    m_context.services().LogControleAcess(entry);
}

QString OrderSending::actionCode() const
{
    const QString &mode = m_state.host.stModoVenda;
    if (mode == table)
        return QStringLiteral("PED_MES");
    return mode == tab ? QStringLiteral("PED_CMD") : QStringLiteral("PED_DLV");
}

QString OrderSending::actionTarget() const
{
    const QString &mode = m_state.host.stModoVenda;
    if (mode == table)
        return QStringLiteral(" para a Mesa: ") + m_state.host.stNRMESA;
    if (mode == tab)
        return QStringLiteral(" para a Comanda: ") + m_state.host.stNrComandaExib;
    return QStringLiteral(" para o Pedido: ") + m_state.host.stNrComandaExib;
}

void OrderSending::logProducts()
{
    QString products;
    if (m_items.Active()) {
        for (m_items.First(); !m_items.Eof(); m_items.Next())
            products += m_items.FieldByName(QStringLiteral("CDPRODUTO")).AsString() + QLatin1Char(';');
    }
    const QString target = m_state.host.stModoVenda == table ? m_state.host.stNRMESA : m_state.host.stNrComandaExib;
    logAccess(m_context.Msg(actionCode()) + target + QStringLiteral(" produtos: ") + products);
}

// The counter has no restaurant sale: its give-ups are recorded under the stored sale's key (a
// sale not stored, under the moment they are recorded), a key both bases take where an empty
// one is refused, so the reason and the supervisor typed at F8 are kept on every desk.
QString OrderSending::giveUpSaleKey() const
{
    if (!counter())
        return m_state.host.stNRVENDAREST;
    if (!m_texts.NrSeqVenda.trimmed().isEmpty())
        return m_texts.NrSeqVenda.trimmed();
    return Clock::now().toString(QStringLiteral("yyyyMMddHHmmss"));
}

void OrderSending::recordGiveUps()
{
    ClientDataSet &giveUps = m_context.data().cdsItensCancelados;
    if (!giveUps.Active())
        return;
    if (!giveUps.IsEmpty()) {
        const Parameters &p = m_state.params;
        const QString sale = giveUpSaleKey();
        const QString context = QStringLiteral("stFilialLogin_") + p.stCDFILIAL + QStringLiteral("stcaixaAber")
                                + p.stCDCAIXA + QStringLiteral("stNrVendaRest_") + sale
                                + QStringLiteral("cdsItensCancelados");
        const Variant answer = checked(m_context.server().tabs.setGeraDesistencia(p.stCDFILIAL, p.stCDCAIXA, sale, giveUps),
                                       false, "setGeraDesistencia", context);
        // The checker shows nothing for these; the lines are emptied all the same, so the log
        // keeps what was lost.
        if (answer.isFailure())
            qWarning().noquote() << "setGeraDesistencia:" << answer.failureText();
    }
    giveUps.EmptyDataSet();
}

OrderEntry::TicketContext OrderSending::ticketContext()
{
    OrderEntry::TicketContext context = m_texts;
    context.WaiterName = waiterName();
    context.ConsumerName = consumerName();
    context.Room = room();
    if (m_items.Active())
        m_items.First();
    return context;
}

// A sale without a waiter has no name to look up (asking would show "waiter not registered").
QString OrderSending::waiterName()
{
    QString name;
    if (!m_state.host.stCDVENDEDOR.isEmpty())
        m_context.order().ValidaGarcom(name, Consiste::Ajusta(m_state.host.stCDVENDEDOR, 4), QString());
    return name;
}

QString OrderSending::consumerName()
{
    const Parameters &p = m_state.params;
    const HostArguments &h = m_state.host;
    auto firstLineName = [this] {
        if (!m_items.Active() || m_items.IsEmpty())
            return QString();
        m_items.First();
        return m_items.FieldByName(QStringLiteral("NMCONSVEND")).AsString();
    };
    QString name;
    if (!h.stCdConsumidorVenda.isEmpty()) {
        ClientDataSet cdsCadConsumidor(QStringLiteral("cdsCadConsumidor"));
        // The consumer lookup reports in the fixed colour scheme "002", not the site's.
        const QString context = joined({p.stCDFILIAL, h.stCdClienteVenda, h.stCdConsumidorVenda});
        m_state.consumer.stSaldGastAux1 = context;
        Variant packet;
        Ravuvozozod::MensagemMetodo(m_context.server().consumers.getCadConsumidor(p.stCDFILIAL, h.stCdClienteVenda,
                                                                   h.stCdConsumidorVenda, p.stIDEXCONSATFIL,
                                                                   p.stIDEXCONSATGER),
                                    true, 0, QStringLiteral("getCadConsumidor"), QStringLiteral("Cli_Kal51000"),
                                    context, QStringLiteral("002"), packet);
        if (packet.isPacket() && !packet.packet().isEmpty())
            name = packet.packet().value(0, QStringLiteral("NMCONSUMIDOR")).toString();
        else
            name = firstLineName();
    } else {
        name = firstLineName();
    }
    if (h.stNrComandaExib.contains(QLatin1String("DLV_")) || h.stNrComandaExib.contains(QLatin1String("RES_"))) {
        const QString described = m_context.server().consumers.getDsConsumidor(p.stCDFILIAL, p.stCDLOJA, h.stNRVENDAREST, h.stNRCOMANDA);
        if (!described.isEmpty())
            name = described;
    }
    return name;
}

QString OrderSending::room()
{
    ClientDataSet &rooms = m_context.data().cdsMesaSala;
    if (!rooms.Active() || !rooms.Locate(QStringLiteral("NRMESA"), m_state.host.stNRMESA))
        return QString();
    return rooms.FieldByName(QStringLiteral("CDSALA")).AsString();
}

void OrderSending::printWeighingReceipt()
{
    const QString &mode = m_state.host.stModoVenda;
    if (isYes(m_state.startup.stImpPesagem) && (mode == tab || mode == table))
        m_context.order().ComprovantePesagem();
}

// The ticket step switched the failover watchdog off while it printed.
void OrderSending::restartFailover()
{
    ClientDataSet &backups = m_context.data().cdsImpBackup;
    if (backups.Active() && !backups.IsEmpty()) {
        if (auto *timer = m_context.form().findChild<QTimer *>(FormName::timImpressoraBackup))
            timer->start();
    }
    m_state.settlement.stRecebAux15.clear();
}

Variant OrderSending::checked(const Variant &result, bool report, const char *method, const QString &context)
{
    m_state.consumer.stSaldGastAux1 = context;
    Variant value;
    m_context.checkAnswer(result, QString::fromLatin1(method), context, value,
                          report ? SaleContext::Failure::Shown : SaleContext::Failure::Quiet);
    return value;
}

bool OrderSending::counter() const
{
    return m_state.host.stModoVenda != table && m_state.host.stModoVenda != tab
           && m_state.host.stModoVenda != delivery;
}
