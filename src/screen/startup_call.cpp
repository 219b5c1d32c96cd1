/*
 * Prepares the sale screen for each host call. CallStartup::run walks a fixed sequence: it starts
 * a fresh sale, loads the logged operator, copies the call's arguments into the shared SaleState
 * host fields, and sets up counter or order mode. It then builds the variables, datasets, rights
 * and layout the screen needs. Later steps read what earlier ones wrote: the waiter code found
 * from the operator feeds the order-mode footer, and the map prepareFailover reads decides whether
 * startFailover runs. Server answers go through StartupIo or checkedValue, so a failed lookup
 * raises EStartup and ends the sequence at that step, while the backup-printer map step logs and
 * carries on.
 */
#include "startup.h"
#include "startup_p.h"

#include "hostcall.h"
#include "rights.h"
#include "screenshell.h"
#include "tfrmvendacons.h"
#include <sale/formnames.h>
#include <sale/salecontext.h>
#include <sale/saledatasets.h>
#include <sale/salestate.h>

#include <consumer/consumersale.h>
#include <order/orderentry.h>
#include <settlement/settlement.h>

#include <outside/consiste.h>
#include <outside/pkg_hrk00002.h>
#include <outside/ravuvozozod.h>
#include <runtime/clock.h>
#include <runtime/messages.h>
#include <runtime/ptbr.h>
#include <runtime/sitepaths.h>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <sale/codes.h>
#include <sale/serverseams.h>

// Each step writes into the context's state, datasets or screen before a later step reads them, so
// the order matters; an EStartup thrown by any step leaves every later step unrun for this call.
void CallStartup::run(const HostCall &call)
{
    m_context.state().beginSale();
    resetGuards();
    loadOperator();
    // Must follow loadOperator and precede findOperatorWaiter: the waiter is found by the
    // operator's code and skipped by the call's sale mode, which is copied here.
    takeArguments(call);
    findOperatorWaiter();
    setUpSaleMode(call);
    SaleVariables(m_context).InicializaVariaveis();
    prepareSaleDatasets();
    warnClosedDesk();
    askRights();
    finishKeptOrder();
    // Called again below when the settlement finishes handed-over sales, which leaves an empty
    // items dataset again before the first sale.
    recreateItems();
    StartupLayout(m_context).layOut();
    loadCouponSetting();
    loadCampaignSwitch();
    fillReceipt();
    setElectronicDocumentFolder();
    prepareFailover();
    // The production tickets of a sale the till stopped before it sent them go out before the
    // first sale, ahead of the failover watchdog, as every sale's tickets do.
    if (m_context.settlement().finishHandedOverSales())
        recreateItems();
    // Reads the map prepareFailover has just filled, so the two must keep this order.
    startFailover();
    resetPartners();
    loadBalanceAndWeighing();
    // A credit load the till stopped in after writing it is finished before anything else.
    m_context.consumer().finishInterruptedLoads();
    // Partner calls earlier cancellations kept are sent again before the first sale.
    m_context.consumer().retryPartnerCalls();
}

// The handlers' guards and the QR-code mode came fresh with the call's sale (beginSale); what
// is left is what the screen shows of them.
void CallStartup::resetGuards()
{
    m_context.setCaption(FormName::stPosicao, QStringLiteral("1"));
    m_context.setCaption(FormName::lblBufferQRCODE, QString());
}

// The host writes the logged operator's file before each call. Without it the previous
// operator stays, and the operator is told; with no operator at all the till does not sell.
void CallStartup::loadOperator()
{
    const QString path = SitePaths::resolve(QStringLiteral("Dados\\Cadastros\\ControleAcess.cds"));
    ClientDataSet &file = m_context.data().cdsControleAcess;
    const bool present = QFileInfo(path).isFile();
    if (present)
        StartupIo::loadFile(file, path);
    OperatorRights &rights = m_context.state().rights;
    // A file with no row is treated like a missing one: both keep the previous operator when there
    // is one.
    if (present && !file.IsEmpty()) {
        rights.stCDOPERADOR = file.FieldByName(QStringLiteral("CDOPERADOR")).AsString();
        rights.stNMOPERADOR = file.FieldByName(QStringLiteral("NMOPERADOR")).AsString();
        return;
    }
    const QString problem = present ? QStringLiteral("Arquivo do operador sem registro: %1").arg(path)
                                    : QStringLiteral("Arquivo do operador não encontrado: %1").arg(path);
    if (rights.stCDOPERADOR.isEmpty())
        throw EStartup(problem + QStringLiteral(". Nenhum operador está identificado neste caixa."));
    m_context.message(problem + QStringLiteral(". Continua o operador %1 - %2.")
                                    .arg(rights.stCDOPERADOR, rights.stNMOPERADOR), 0);
}

// Only the sale id and the mode are copied here; the table, tab, client and waiter fields are
// filled by setUpCounter or setUpOrderMode, which need the mode first.
void CallStartup::takeArguments(const HostCall &call)
{
    HostArguments &host = m_context.state().host;
    host.stIDRETBALLOJA = call.idRetBalLoja;
    host.stModoVenda = call.modoVenda;
}

// Delivery calls never get the operator's waiter code. Otherwise it is the CDVENDEDOR of the
// cdsGarcom row whose CDOPERADOR matches. It is empty when the dataset is closed, the operator is
// unknown or no row matches. setUpOrderMode falls back on this code when the call brings no
// waiter.
void CallStartup::findOperatorWaiter()
{
    SaleState &state = m_context.state();
    ClientDataSet &waiters = m_context.data().cdsGarcom;
    QString &waiter = state.rights.stCdVendedorOperador;
    if (state.host.stModoVenda != SaleMode::Delivery && waiters.Active() && !state.rights.stCDOPERADOR.isEmpty()
        && waiters.Locate(QStringLiteral("CDOPERADOR"), state.rights.stCDOPERADOR))
        waiter = waiters.FieldByName(QStringLiteral("CDVENDEDOR")).AsString();
    else
        waiter.clear();
}

// Any mode other than Counter, an unrecognised one included, takes the order-mode path.
void CallStartup::setUpSaleMode(const HostCall &call)
{
    if (m_context.state().host.stModoVenda == SaleMode::Counter)
        setUpCounter(call);
    else
        setUpOrderMode(call);
}

// Clears the table, tab and waiter fields an earlier order call may have left. The sale goes to
// the parameter's default client, while the call's consumer is kept.
void CallStartup::setUpCounter(const HostCall &call)
{
    SaleState &state = m_context.state();
    HostArguments &host = state.host;
    host.stNRVENDAREST.clear();
    host.stNrComandaExib.clear();
    host.stNRMESA.clear();
    host.stNRCOMANDA.clear();
    host.stCDVENDEDOR.clear();
    host.stCdClienteVenda = state.params.stCDCLIENTE;
    host.stCdConsumidorVenda = call.cdConsumidor;
    m_context.shell().Mensagem_Caixa(m_context.Msg(QStringLiteral("Venda_Balcao")));
    m_context.shell().RestauraRodape(QStringLiteral("1"), QString());
}

void CallStartup::setUpOrderMode(const HostCall &call)
{
    SaleState &state = m_context.state();
    HostArguments &host = state.host;
    host.stNRVENDAREST = call.nrVendaRest;
    host.stNrComandaExib = call.nrComandaExib;
    host.stNRMESA = Consiste::Ajusta(call.nrMesa, 4);
    host.stNRCOMANDA = call.nrComanda;
    host.stCdClienteVenda = call.cdCliente;
    host.stCdConsumidorVenda = call.cdConsumidor;
    // The call's waiter wins and is padded by Consiste::Ajusta; when the call brings none, the
    // operator's own waiter code is stored unpadded.
    host.stCDVENDEDOR = call.cdVendedor.isEmpty() ? state.rights.stCdVendedorOperador
                                                  : Consiste::Ajusta(call.cdVendedor, 4);
    const QString mode = host.stModoVenda;
    // The footer is built for every non-counter mode, so its lookups run and can raise EStartup
    // even for a mode that is not shown below.
    const QString footer = orderFooter(mode, call);
    if (mode == SaleMode::Table || mode == SaleMode::Tab || mode == SaleMode::Delivery) {
        const char *line = mode == SaleMode::Table ? "VENDA_MESA" : mode == SaleMode::Tab ? "VENDA_COMANDA" : "VENDA_DELIVERY";
        m_context.shell().Mensagem_Caixa(m_context.Msg(QString::fromLatin1(line)));
        m_context.shell().RestauraRodape(QStringLiteral("2"), footer);
    }
    // Runs for every non-counter mode, delivery included.
    readTableOpening();
}

// The footer of a table, tab or delivery call. A call without a waiter shows no waiter code
// and looks no name up (an empty code would be padded to "0000" and refused).
QString CallStartup::orderFooter(const QString &mode, const HostCall &call)
{
    SaleState &state = m_context.state();
    const HostArguments &host = state.host;
    // Delivery loads the consumer into cdsConsumidorDLV and shows "<PEDIDO> <tab> - <CONSUMIDOR>
    // <code>-<name>", where the name comes from the packet's first row.
    if (mode == SaleMode::Delivery) {
        const DataPacket consumer = StartupIo::packetOf(
            m_context.server().startupLookups.getConsumidorDLV(host.stCdClienteVenda, call.cdConsumidor),
            QStringLiteral("getConsumidorDLV"));
        m_context.data().cdsConsumidorDLV.SetData(consumer);
        QString &password = state.settlement.stSenhaPedido;
        // The order password is asked for only while the settlement state holds none, so a
        // password already set for this sale is kept.
        if (password.isEmpty())
            password = StartupIo::textOf(m_context.server().tabs.getSenhaPed(state.params.stCDFILIAL,
                                                                        host.stNRCOMANDA, host.stNRVENDAREST),
                                         QStringLiteral("getSenhaPed"));
        return m_context.Msg(QStringLiteral("PEDIDO")) + QLatin1Char(' ') + host.stNrComandaExib
               + QStringLiteral(" - ") + m_context.Msg(QStringLiteral("CONSUMIDOR")) + QLatin1Char(' ')
               + call.cdConsumidor + QLatin1Char('-') + consumer.value(0, QStringLiteral("NMCONSUMIDOR")).toString();
    }
    QString clientName;
    ClientDataSet &clients = m_context.data().cdsCliente;
    // The client name stays empty when cdsCliente is closed or empty, or has no such client; the
    // footer then ends in "<code>-".
    if (clients.Active() && !clients.IsEmpty()
        && clients.Locate(QStringLiteral("CDCLIENTE"), host.stCdClienteVenda))
        clientName = clients.FieldByName(QStringLiteral("NMFANTCLIE")).AsString();
    const QString waiterCode = host.stCDVENDEDOR.isEmpty() ? QString() : Consiste::Ajusta(host.stCDVENDEDOR, 4);
    QString waiterName;
    if (!waiterCode.isEmpty())
        m_context.order().ValidaGarcom(waiterName, waiterCode, QString());
    // Anything but Tab shows the table, e.g. "<Mesa> <table> - <Garcom> <code>-<name> - <Cliente>
    // 3-<fantasy name>" for client 3.
    const QString place = mode == SaleMode::Tab
                              ? m_context.Msg(QStringLiteral("Comanda")) + QLatin1Char(' ') + host.stNrComandaExib
                              : m_context.Msg(QStringLiteral("Mesa")) + QLatin1Char(' ') + host.stNRMESA;
    return place + QStringLiteral(" - ") + m_context.Msg(QStringLiteral("Garcom")) + QLatin1Char(' ') + waiterCode
           + QLatin1Char('-') + waiterName + QStringLiteral(" - ") + m_context.Msg(QStringLiteral("Cliente"))
           + QLatin1Char(' ') + host.stCdClienteVenda + QLatin1Char('-') + clientName;
}

void CallStartup::readTableOpening()
{
    SaleState &state = m_context.state();
    const QString branch = state.params.stCDFILIAL;
    const QString sale = state.host.stNRVENDAREST;
    // The branch-sale pair goes to checkedValue together with the function name, for its report on
    // a bad answer.
    const Variant value = m_context.checkedValue(m_context.server().tabs.GetDtHrAberMesa(branch, sale),
                                                 QStringLiteral("GetDtHrAberMesa"),
                                                 branch + QLatin1Char('-') + sale);
    state.startup.dtAberturaMesa = value.toDateTime();
}

// Treats the datasets in four ways. cdsFamiliaSaldo is emptied, or created on the first call. The
// kept group is created once. The emptied group is emptied or created. The promotion sets are
// closed and recreated on every call.
void CallStartup::prepareSaleDatasets()
{
    SaleDatasets &data = m_context.data();
    if (data.cdsFamiliaSaldo.Active()) {
        // Every call after the first: the form is closed once, which clears the receipt.
        saleForm(m_context).Close();
        data.cdsFamiliaSaldo.EmptyDataSet();
    } else {
        data.cdsFamiliaSaldo.CreateDataSet();
    }
    // Created on the first call only; their rows carry over from call to call, apart from what the
    // copies below write into them.
    for (ClientDataSet *kept : {&data.cdsValidaProd, &data.cdsProdCombinado, &data.cdsItensCancelados}) {
        if (!kept->Active())
            kept->CreateDataSet();
    }
    for (ClientDataSet *emptied : {&data.cdsObsItens, &data.cdsObsItensEst}) {
        if (emptied->Active())
            emptied->EmptyDataSet();
        else
            emptied->CreateDataSet();
    }
    // Close followed by CreateDataSet recreates it empty on every call, whether or not it was
    // open.
    data.cdsPromoComanda.Close();
    data.cdsPromoComanda.CreateDataSet();
    // Working copies of the product cadastres, when the host wrote them.
    if (data.cdsProdutos.Active())
        data.cdsValidaProd.CopyFrom(data.cdsProdutos);
    if (data.cdsProdutoCombinado.Active())
        data.cdsProdCombinado.CopyFrom(data.cdsProdutoCombinado);
    data.cdsItPromoComb.Close();
    data.cdsItPromoComb.CreateDataSet();
    const Parameters &params = m_context.state().params;
    // Only the failure check matters here; the answer's value is discarded.
    m_context.checkedValue(m_context.server().lookupsProducts.setPromoCombAux(params.stCDFILIAL, params.stCDCAIXA),
                           QStringLiteral("setPromoCombAux"), params.stCDFILIAL + QLatin1Char('-') + params.stCDCAIXA);
}

void CallStartup::warnClosedDesk()
{
    const Parameters &params = m_context.state().params;
    // No warning for collector "C", when cdsValidaAbertura holds an opening record, or when a
    // printer error is flagged; otherwise the closed-desk message names the cash desk, and the
    // start-up goes on.
    if (params.stIDCOLETOR == QLatin1String("C") || !m_context.data().cdsValidaAbertura.IsEmpty()
        || params.boBOERROIMPRESSORA)
        return;
    m_context.message(Lvm_msg::Format(m_context.Msg(QStringLiteral("Caixa_Fechado")), {params.stCDCAIXA}), 0);
}

// Asked for the operator of this call, now that it is known.
void CallStartup::askRights()
{
    askOperatorRights(m_context);
}

// An order a stop left on the till is finished before the screen takes another; a base that
// does not answer is waited for, as for the rest of the start.
void CallStartup::finishKeptOrder()
{
    const Variant failure = m_context.order().finishKeptOrder();
    // The failure's kind is passed on, so a base that did not answer stays distinguishable from
    // other errors.
    if (failure.isFailure())
        throw EStartup(failure.failureText(), failure.failureKind());
}

void CallStartup::recreateItems()
{
    ClientDataSet &items = m_context.data().cdsItems;
    // Close then CreateDataSet drops every row. The IDPARAVIAGEM text hook belongs to the new
    // field and so is set again each time. The lambda keeps the shell pointer, which must outlive
    // the dataset's field.
    items.Close();
    items.CreateDataSet();
    ScreenShell *shell = &m_context.shell();
    if (Field takeAway = items.FindField(QStringLiteral("IDPARAVIAGEM")); takeAway.IsValid())
        takeAway.SetOnGetText([shell](const Field &field) { return shell->cdsItemsIDPARAVIAGEMGetText(field.AsString()); });
}

void CallStartup::loadCouponSetting()
{
    // A blank answer reads as an empty text, so a missing setting leaves stCupomAux1 empty rather
    // than stopping.
    m_context.state().startup.stCupomAux1 =
        StartupIo::textOf(m_context.server().lookupsTills.getIDUTCUPOMDESC(), QStringLiteral("getIDUTCUPOMDESC"));
    ClientDataSet &coupons = m_context.data().cdsCupomDescVenda;
    if (coupons.Active())
        coupons.EmptyDataSet();
    else
        coupons.CreateDataSet();
}

void CallStartup::loadCampaignSwitch()
{
    const bool campaign = StartupIo::booleanOf(
        m_context.server().loyalty.getCampanha(m_context.state().params.stCDFILIAL), QStringLiteral("getCampanha"));
    // A blank answer reads as False, giving "N".
    m_context.state().startup.stTipoVendaAux1 = campaign ? QStringLiteral("S") : QStringLiteral("N");
}

void CallStartup::fillReceipt()
{
    m_context.order().PreencheExtrato();
    // Cleared after PreencheExtrato has run.
    m_context.state().flags.boAddProdAux1 = false;
}

// The day's folder of NFC-e and SAT documents; created by the settlement when it writes there.
void CallStartup::setElectronicDocumentFolder()
{
    const Parameters &params = m_context.state().params;
    // For branch 01 and desk 002 this gives "<home>/Dados/XML_NFCe_Sat/01-002-<formatted date>/",
    // with the trailing slash.
    m_context.state().startup.stRecebAux2 =
        QDir(SitePaths::home()).filePath(QStringLiteral("Dados/XML_NFCe_Sat/")) + params.stCDFILIAL
        + QLatin1Char('-') + params.stCDCAIXA + QLatin1Char('-')
        + PtBr::FormatDateTime(QStringLiteral("yyyy-mm-dd"), Clock::now()) + QLatin1Char('/');
}

// The backup-printer map for the failover worker. Nothing here may stop the sale: a failure
// is logged and the map keeps what it held.
void CallStartup::prepareFailover()
{
    const Parameters &params = m_context.state().params;
    ClientDataSet &map = m_context.data().cdsImpBackup;
    const Variant answer = m_context.server().lookupsTills.getImpBackup(params.stCDFILIAL, params.stCDCAIXA);
    QString error;
    // A failure or an unreadable packet is logged and leaves the map as it was. An answer that is
    // neither a failure nor a packet leaves the map unchanged too, but it is still saved below.
    if (answer.isFailure() || (answer.isPacket() && !map.SetData(answer.packet(), &error))) {
        qWarning() << "backup printers not read:" << (answer.isFailure() ? answer.failureText() : error);
        return;
    }
    const QString folder = SitePaths::resolve(params.stDSDIRCAD + QStringLiteral("Dados\\IMPBACKUP\\"));
    const QString file = QDir(folder).filePath(QStringLiteral("cdsImpBackup.cds"));
    // Short-circuits in order: create the folder, remove any old file, then save; the first step
    // that fails is logged and the rest are skipped.
    if (!QDir().mkpath(folder) || (QFileInfo::exists(file) && !QFile::remove(file))
        || !map.SaveToFile(file, &error))
        qWarning() << "backup-printer map not saved:" << file << error;
}

void CallStartup::startFailover()
{
    // An empty map means no failover: no purge, no timer and no lock.
    if (m_context.data().cdsImpBackup.IsEmpty())
        return;
    StartupIo::purgeOldTexts(SitePaths::resolve(QStringLiteral("DADOS\\IMPBACKUP")), Clock::now().date());
    // QTimer's interval is in milliseconds, so the worker fires every 30 seconds; when no timer of
    // that name exists, none starts, but the lock is still made.
    if (QTimer *timer = m_context.form().findChild<QTimer *>(FormName::timImpressoraBackup))
        timer->start(30000);
    // The worker's lock is made once per process (Settlement::cs), never replaced here.
    Settlement::cs();
}

void CallStartup::resetPartners()
{
    SaleState &state = m_context.state();
    // The flag is set before inicializaVarClubPetro runs, so that call sees "S".
    state.clubPetro.stClubPetroOnline = QStringLiteral("S");
    m_context.consumer().inicializaVarClubPetro();
    state.startup.stInicializaAux3 = QStringLiteral("N");
}

void CallStartup::loadBalanceAndWeighing()
{
    const Parameters &params = m_context.state().params;
    // A blank answer gives an empty packet, so cdsDadosResgSaldo is emptied rather than the
    // start-up stopped.
    m_context.data().cdsDadosResgSaldo.SetData(StartupIo::packetOf(
        m_context.server().startupLookups.getDadosResgSaldo(params.stCDFILIAL), QStringLiteral("getDadosResgSaldo")));
    m_context.state().startup.stImpPesagem = StartupIo::textOf(
        m_context.server().lookupsTills.getImpPesagem(params.stCDFILIAL, params.stCDCAIXA), QStringLiteral("getImpPesagem"));
}
