/*
 * Binds each server routine the sale screen calls to a replaceable member, grouped by family
 * (access, counters, product and till lookups, loyalty, tabs, consumers and others) inside one
 * process-wide ServerSeams instance. Each family's constructor points its members at the
 * Srv_Kal51000 routines. Some go through a lambda or helper that reorders arguments, spreads a
 * list into positional texts, or wraps a plain answer into a Variant. Callers reach a family
 * through its current(), which returns that family's member of ServerSeams::current(), so a member
 * replaced there changes what every later caller gets. ServerSeams::fillMissing then puts the
 * default back into any member a replacement left empty, family by family.
 */
#include "serverseams.h"

#include <server/srv_access.h>
#include <server/srv_consumers.h>
#include <server/srv_consumers_credit.h>
#include <server/srv_consumers_posting.h>
#include <server/srv_counters.h>
#include <server/srv_kds.h>
#include <server/srv_lookups_fiscal.h>
#include <server/srv_lookups_partners.h>
#include <server/srv_lookups_products.h>
#include <server/srv_lookups_tills.h>
#include <server/srv_loyalty.h>
#include <server/srv_orders.h>
#include <server/srv_passwords.h>
#include <server/srv_salecancel.h>
#include <server/srv_startup_lookups.h>
#include <server/srv_tabs.h>
#include <server/trdmvendacons.h>

#include <outside/qub_movrela_db.h>

#include <QDebug>
#include <QRandomGenerator>

namespace {

// Puts the default back into a member a replacement left empty.
template <class F>
void fill(F &member, const F &fallback)
{
    // The member is overwritten only when it tests false, as an empty callable does. A member a
    // replacement set keeps its own target, and only an empty one takes the fallback by
    // assignment.
    if (!member)
        member = fallback;
}

// Checks the server by opening the test connection of rdmVendaCons. An empty Variant means it
// opened; anything else is the failure the connection reported.
Variant probeServer()
{
    Qub_movrela::DbConnection &probe = rdmVendaCons().adcTesteConexao();
    // On failure the probe returns at once with the failure Qub_movrela::failureOf builds from the
    // connection.
    if (!probe.open())
        return Qub_movrela::failureOf(probe);
    // After a successful open the test connection is closed again, so each probe opens it afresh.
    probe.close();
    return Variant();
}

// The screen passes the tab before the store; the server takes the store third.
Variant validOrder(const QString &CDFILIAL, const QString &NRVENDAREST, const QString &NRCOMANDA, const QString &CDLOJA)
{
    // Only the order of the last two arguments changes: validOrder(filial, sale, tab, store)
    // reaches the server as (filial, sale, store, tab). Tabs binds setValidaPedido to this helper,
    // so its callers keep the screen's order.
    return Srv_Kal51000::setValidaPedido(CDFILIAL, NRVENDAREST, CDLOJA, NRCOMANDA);
}

QString listedText(const QStringList &values, int index)
{
    // Reads the value at index, or an empty text when the list is shorter. With a list of ten
    // values, indices 10 and 11 give empty texts, so a short list still fills every argument of
    // the twelve-argument server calls below.
    return index < values.size() ? values.at(index) : QString();
}

} // namespace

namespace Seam {

// Builds a failure Variant whose message carries the given function name in place of %1.
Variant notInstalled(const QString &name)
{
    return Variant::failure(QStringLiteral("função do servidor não instalada: %1").arg(name));
}

// ---- access -----------------------------------------------------------------------------------

Access::Access()
    : setLogAcesso(Srv_Kal51000::setLogAcesso), serverProbe(probeServer),
      sessionOpen([] { return rdmVendaCons().adcVendaCons().isOpen(); })
{
}

// Every family's current() returns its member inside the single ServerSeams instance. A member
// replaced there, for instance by a test, is therefore what all later callers of that family use.
Access &Access::current()
{
    return ServerSeams::current().access;
}

void Access::fillMissing()
{
    // A default-constructed family supplies the fallbacks: its constructor binds each member to
    // its server routine, and fill copies only those whose member here is empty.
    const Access d;
    fill(setLogAcesso, d.setLogAcesso);
    fill(serverProbe, d.serverProbe);
    // sessionOpen's default only asks whether the sale connection of rdmVendaCons is already open;
    // it never opens it.
    fill(sessionOpen, d.sessionOpen);
}

// ---- counters ---------------------------------------------------------------------------------

Counters::Counters()
    : getPrxVendaColombia(Srv_Kal51000::getPrxVendaColombia),
      setGravaCupomInicial(Srv_Kal51000::setGravaCupomInicial),
      setNumeroNFCe(Srv_Kal51000::setNumeroNFCe),
      setNrVendaNFisc(Srv_Kal51000::setNrVendaNFisc)
{
}

Counters &Counters::current()
{
    return ServerSeams::current().counters;
}

void Counters::fillMissing()
{
    const Counters d;
    fill(getPrxVendaColombia, d.getPrxVendaColombia);
    fill(setGravaCupomInicial, d.setGravaCupomInicial);
    fill(setNumeroNFCe, d.setNumeroNFCe);
    fill(setNrVendaNFisc, d.setNrVendaNFisc);
}

// ---- kds --------------------------------------------------------------------------------------

Kds::Kds() : CancelaPedidoKDS(Srv_Kal51000::CancelaPedidoKDS) {}

Kds &Kds::current()
{
    return ServerSeams::current().kds;
}

void Kds::fillMissing()
{
    // With one member, a temporary Kds gives the fallback directly; it lives until the end of this
    // statement.
    fill(CancelaPedidoKDS, Kds().CancelaPedidoKDS);
}

// ---- product lookups --------------------------------------------------------------------------

LookupsProducts::LookupsProducts()
    : getVerificaImpVariavel(&Srv_Kal51000::getVerificaImpVariavel),
      getCdGruPromoc([](const QString &CDFILIAL, const QString &CDPRODUTO, const QString &CDPRODPROMOCAO) {
          // getCdGruPromoc's server routine answers a plain value. The lambda wraps it into a
          // Variant, so the member answers a Variant like the routines bound directly.
          return Variant(Srv_Kal51000::getCdGruPromoc(CDFILIAL, CDPRODUTO, CDPRODPROMOCAO));
      }),
      getTipoSaldoProd(&Srv_Kal51000::getTipoSaldoProd),
      getCodigoAtalho(Srv_Kal51000::getCodigoAtalho),
      preReadCode(Srv_Kal51000::preReadCode),
      getCodigoBarra(Srv_Kal51000::getCodigoBarra),
      getProdPesq(Srv_Kal51000::getProdPesq),
      getProdTxServ(Srv_Kal51000::getProdTxServ),
      getAgrupProd(Srv_Kal51000::getAgrupProd),
      getIDUTILDESCDIA(Srv_Kal51000::getIDUTILDESCDIA),
      preReadProduct(&Srv_Kal51000::preReadProduct),
      getValidProdNFCe(&Srv_Kal51000::getValidProdNFCe),
      getRegraFisPdv(&Srv_Kal51000::getRegraFisPdv),
      setPromoCombAux(&Srv_Kal51000::setPromoCombAux),
      getCuponsValidos(&Srv_Kal51000::getCuponsValidos),
      getPromoCombAux(&Srv_Kal51000::getPromoCombAux),
      getProdCodNCM(&Srv_Kal51000::getProdCodNCM),
      getProdSubsidiado(&Srv_Kal51000::getProdSubsidiado),
      getProdutoPai(&Srv_Kal51000::getProdutoPai)
{
}

LookupsProducts &LookupsProducts::current()
{
    return ServerSeams::current().lookupsProducts;
}

void LookupsProducts::fillMissing()
{
    const LookupsProducts d;
    fill(getVerificaImpVariavel, d.getVerificaImpVariavel);
    fill(getCdGruPromoc, d.getCdGruPromoc);
    fill(getTipoSaldoProd, d.getTipoSaldoProd);
    fill(getCodigoAtalho, d.getCodigoAtalho);
    fill(preReadCode, d.preReadCode);
    fill(getCodigoBarra, d.getCodigoBarra);
    fill(getProdPesq, d.getProdPesq);
    fill(getProdTxServ, d.getProdTxServ);
    fill(getAgrupProd, d.getAgrupProd);
    fill(getIDUTILDESCDIA, d.getIDUTILDESCDIA);
    fill(preReadProduct, d.preReadProduct);
    fill(getValidProdNFCe, d.getValidProdNFCe);
    fill(getProdCodNCM, d.getProdCodNCM);
    fill(getProdSubsidiado, d.getProdSubsidiado);
    fill(getRegraFisPdv, d.getRegraFisPdv);
    fill(setPromoCombAux, d.setPromoCombAux);
    fill(getCuponsValidos, d.getCuponsValidos);
    fill(getPromoCombAux, d.getPromoCombAux);
    fill(getProdutoPai, d.getProdutoPai);
}

// ---- till lookups -----------------------------------------------------------------------------

// The field-text and check forms answer plain texts or Booleans; they travel here as values.
LookupsTills::LookupsTills()
    : getDsOcorr(&Srv_Kal51000::getDsOcorr),
      getIDIMPQRTOPDATA(Srv_Kal51000::getIDIMPQRTOPDATA),
      getCartaoCHART([] { return Variant(Srv_Kal51000::getCartaoCHART()); }),
      getVisualizaTelPed(&Srv_Kal51000::getVisualizaTelPed),
      getConfigCaixa([](const QString &CDFILIAL, const QString &CDCAIXA) {
          // getConfigCaixa, getImpPesagem and getRecebGenerico pass filial and till codes through
          // unchanged and only wrap the server's plain answer into a Variant.
          return Variant(Srv_Kal51000::getConfigCaixa(CDFILIAL, CDCAIXA));
      }),
      getIDUTCUPOMDESC([] { return Variant(Srv_Kal51000::getIDUTCUPOMDESC()); }),
      getImpBackup(&Srv_Kal51000::getImpBackup),
      getImpPesagem([](const QString &CDFILIAL, const QString &CDCAIXA) {
          return Variant(Srv_Kal51000::getImpPesagem(CDFILIAL, CDCAIXA));
      }),
      getSenhaUtil(Srv_Kal51000::getSenhaUtil),
      getBloqFimSemana(&Srv_Kal51000::getBloqFimSemana),
      getRecebGenerico([](const QString &CDFILIAL, const QString &CDCAIXA) {
          return Variant(Srv_Kal51000::getRecebGenerico(CDFILIAL, CDCAIXA));
      }),
      getVendaQRCode([](const QString &CDFILIAL, const QString &NRVENDAREST, const QString &NRCOMANDA) {
          // Turns the server's three-state answer into one Variant. Failed becomes a failure
          // carrying the server's error text and kind. Otherwise the answer is a Boolean that is
          // true only for Taken, so any other state that did not fail reads as false.
          const Srv_Kal51000::QrCodeSaleCheck check = Srv_Kal51000::getVendaQRCode(CDFILIAL, NRVENDAREST, NRCOMANDA);
          if (check.state == Srv_Kal51000::QrCodeSaleCheck::State::Failed)
              return Variant::failure(check.errorText, check.errorKind);
          return Variant(check.state == Srv_Kal51000::QrCodeSaleCheck::State::Taken);
      }),
      setReservaQRCode([](const QString &CDFILIAL, const QString &NRVENDAREST, const QString &NRCOMANDA,
                          const QString &CDCAIXA) {
          return Srv_Kal51000::setReservaQRCode(CDFILIAL, NRVENDAREST, NRCOMANDA, CDCAIXA);
      }),
      setLiberaQRCode(&Srv_Kal51000::setLiberaQRCode),
      getImprLoja(&Srv_Kal51000::getImprLoja),
      getImprLoja2(&Srv_Kal51000::getImprLoja2)
{
}

LookupsTills &LookupsTills::current()
{
    return ServerSeams::current().lookupsTills;
}

void LookupsTills::fillMissing()
{
    const LookupsTills d;
    fill(getDsOcorr, d.getDsOcorr);
    fill(getIDIMPQRTOPDATA, d.getIDIMPQRTOPDATA);
    fill(getCartaoCHART, d.getCartaoCHART);
    fill(getVisualizaTelPed, d.getVisualizaTelPed);
    fill(getConfigCaixa, d.getConfigCaixa);
    fill(getIDUTCUPOMDESC, d.getIDUTCUPOMDESC);
    fill(getImpBackup, d.getImpBackup);
    fill(getImpPesagem, d.getImpPesagem);
    fill(getSenhaUtil, d.getSenhaUtil);
    fill(getBloqFimSemana, d.getBloqFimSemana);
    fill(getRecebGenerico, d.getRecebGenerico);
    fill(getVendaQRCode, d.getVendaQRCode);
    fill(setReservaQRCode, d.setReservaQRCode);
    fill(setLiberaQRCode, d.setLiberaQRCode);
    fill(getImprLoja, d.getImprLoja);
    fill(getImprLoja2, d.getImprLoja2);
}

// ---- loyalty ----------------------------------------------------------------------------------

Loyalty::Loyalty()
    : getCampCompGanhe(Srv_Kal51000::getCampCompGanhe),
      getBrCampCompGanhe(Srv_Kal51000::getBrCampCompGanhe),
      getProdPromoFidelidade(Srv_Kal51000::getProdPromoFidelidade),
      getProdPromoFidelidadeLista(Srv_Kal51000::getProdPromoFidelidadeLista),
      getCampanha(&Srv_Kal51000::getCampanhaFilial),
      getCadBeneficio([](const QString &client, const QString &consumer) {
          return Srv_Kal51000::getCadBeneficio(client, consumer);
      }),
      getMovFidelidade(Srv_Kal51000::getMovFidelidade),
      setMovFidelidade(Srv_Kal51000::setMovFidelidade),
      setVendaBeneficioBalcao(Srv_Kal51000::setVendaBeneficioBalcao),
      getMovBeneFidelidade(Srv_Kal51000::getMovBeneFidelidade),
      getValProdBeneficio(Srv_Kal51000::getValProdBeneficio),
      getListaBeneficio(Srv_Kal51000::getListaBeneficio),
      setMovBeneficio([](const QStringList &v) {
          // setMovBeneficio takes its twelve arguments as one list: entry i becomes argument i +
          // 1, a missing entry becomes an empty text, and entries past index 11 are not passed. A
          // list of nine texts sends those nine followed by three empty texts.
          return Srv_Kal51000::setMovBeneficio(listedText(v, 0), listedText(v, 1), listedText(v, 2), listedText(v, 3),
                                               listedText(v, 4), listedText(v, 5), listedText(v, 6), listedText(v, 7),
                                               listedText(v, 8), listedText(v, 9), listedText(v, 10), listedText(v, 11));
      }),
      setDevolveBeneficioItem(Srv_Kal51000::setDevolveBeneficioItem),
      setApagaBeneficio(Srv_Kal51000::setApagaBeneficio)
{
}

Loyalty &Loyalty::current()
{
    return ServerSeams::current().loyalty;
}

void Loyalty::fillMissing()
{
    const Loyalty d;
    fill(getCampCompGanhe, d.getCampCompGanhe);
    fill(getBrCampCompGanhe, d.getBrCampCompGanhe);
    fill(getProdPromoFidelidade, d.getProdPromoFidelidade);
    fill(getProdPromoFidelidadeLista, d.getProdPromoFidelidadeLista);
    // getCampanha's default is the server's getCampanhaFilial routine, as the constructor binds
    // it, not a routine named after the member.
    fill(getCampanha, d.getCampanha);
    fill(getCadBeneficio, d.getCadBeneficio);
    fill(getMovFidelidade, d.getMovFidelidade);
    fill(setMovFidelidade, d.setMovFidelidade);
    fill(setVendaBeneficioBalcao, d.setVendaBeneficioBalcao);
    fill(getMovBeneFidelidade, d.getMovBeneFidelidade);
    fill(getValProdBeneficio, d.getValProdBeneficio);
    fill(getListaBeneficio, d.getListaBeneficio);
    fill(setMovBeneficio, d.setMovBeneficio);
    fill(setDevolveBeneficioItem, d.setDevolveBeneficioItem);
    fill(setApagaBeneficio, d.setApagaBeneficio);
}

// ---- orders -----------------------------------------------------------------------------------

Orders::Orders() : getGeraPedido(&Srv_Kal51000::getGeraPedido) {}

Orders &Orders::current()
{
    return ServerSeams::current().orders;
}

void Orders::fillMissing()
{
    // As with Kds, the single member takes its fallback from a temporary Orders built in this
    // statement.
    fill(getGeraPedido, Orders().getGeraPedido);
}

// ---- passwords --------------------------------------------------------------------------------

Passwords::Passwords()
    : getSenhaCupom(Srv_Kal51000::getSenhaCupom),
      getSenhaRandonExist(Srv_Kal51000::getSenhaRandonExist),
      ReiniciaSenhaCupom(Srv_Kal51000::ReiniciaSenhaCupom),
      setSenhaPedLivre(Srv_Kal51000::setSenhaPedLivre),
      random([](int bound) { return bound <= 0 ? 0 : int(QRandomGenerator::global()->bounded(bound)); })
{
}

Passwords &Passwords::current()
{
    return ServerSeams::current().passwords;
}

void Passwords::fillMissing()
{
    const Passwords d;
    fill(getSenhaCupom, d.getSenhaCupom);
    fill(getSenhaRandonExist, d.getSenhaRandonExist);
    fill(ReiniciaSenhaCupom, d.ReiniciaSenhaCupom);
    fill(setSenhaPedLivre, d.setSenhaPedLivre);
    // random's default draws a number from 0 to bound - 1 from Qt's global generator, and answers
    // 0 for a bound of zero or below. Bound 1000 gives 0 to 999; bound 0 gives 0 without asking
    // the generator.
    fill(random, d.random);
}

// ---- start-up lookups -------------------------------------------------------------------------

StartupLookups::StartupLookups()
    : getDadosCRMBONUS(&Srv_Kal51000::getDadosCRMBONUS),
      getDadosResgSaldo(&Srv_Kal51000::getDadosResgSaldo),
      getConsumidorDLV(&Srv_Kal51000::getConsumidorDLV)
{
}

StartupLookups &StartupLookups::current()
{
    return ServerSeams::current().startupLookups;
}

void StartupLookups::fillMissing()
{
    const StartupLookups d;
    fill(getDadosCRMBONUS, d.getDadosCRMBONUS);
    fill(getDadosResgSaldo, d.getDadosResgSaldo);
    fill(getConsumidorDLV, d.getConsumidorDLV);
}

// ---- tabs -------------------------------------------------------------------------------------

Tabs::Tabs()
    : getOcorPed(&Srv_Kal51000::getOcorPed),
      getValidaMesa(&Srv_Kal51000::getValidaMesa),
      getAcresMesa(&Srv_Kal51000::getAcresMesa),
      setGravaAcrescimo(&Srv_Kal51000::setGravaAcrescimo),
      setGeraDesistencia(&Srv_Kal51000::setGeraDesistencia),
      verificaIDSTLUGARMESA(Srv_Kal51000::verificaIDSTLUGARMESA),
      getSenhaPed([](const QString &CDFILIAL, const QString &NRCOMANDA, const QString &NRVENDAREST) {
          // getSenhaPed passes filial, tab and sale in the order it receives them and wraps the
          // server's plain answer into a Variant.
          return Variant(Srv_Kal51000::getSenhaPed(CDFILIAL, NRCOMANDA, NRVENDAREST));
      }),
      GetDtHrAberMesa(&Srv_Kal51000::GetDtHrAberMesa),
      getProdRefil(&Srv_Kal51000::getProdRefil),
      setProdRefil(&Srv_Kal51000::setProdRefil),
      setValidaPedido(&validOrder),
      getNrPesMesa(&Srv_Kal51000::getNrPesMesa),
      getBuscaComandas(&Srv_Kal51000::getBuscaComandas),
      getDadosComanda(&Srv_Kal51000::getDadosComanda),
      getBuscaItComanda(&Srv_Kal51000::getBuscaItComanda),
      getAcrescimo(&Srv_Kal51000::getAcrescimo)
{
}

Tabs &Tabs::current()
{
    return ServerSeams::current().tabs;
}

void Tabs::fillMissing()
{
    const Tabs d;
    fill(getOcorPed, d.getOcorPed);
    fill(getValidaMesa, d.getValidaMesa);
    fill(getAcresMesa, d.getAcresMesa);
    fill(setGravaAcrescimo, d.setGravaAcrescimo);
    fill(setGeraDesistencia, d.setGeraDesistencia);
    fill(verificaIDSTLUGARMESA, d.verificaIDSTLUGARMESA);
    fill(getSenhaPed, d.getSenhaPed);
    fill(GetDtHrAberMesa, d.GetDtHrAberMesa);
    fill(getProdRefil, d.getProdRefil);
    fill(setProdRefil, d.setProdRefil);
    // setValidaPedido's default is the validOrder helper, not the server routine itself, so a
    // restored default keeps the screen's argument order with the tab before the store.
    fill(setValidaPedido, d.setValidaPedido);
    fill(getNrPesMesa, d.getNrPesMesa);
    fill(getBuscaComandas, d.getBuscaComandas);
    fill(getDadosComanda, d.getDadosComanda);
    fill(getBuscaItComanda, d.getBuscaItComanda);
    fill(getAcrescimo, d.getAcrescimo);
}

// ---- consumers --------------------------------------------------------------------------------

Consumers::Consumers()
    : getCadConsumidor(&Srv_Kal51000::getCadConsumidor),
      getNomeCons(&Srv_Kal51000::getNomeCons),
      getProdBasVenDia(&Srv_Kal51000::getProdBasVenDia),
      getConsSaldFam(&Srv_Kal51000::getConsSaldFam),
      getGastoDia([](const DayRequest &r) {
          // getGastoDia unpacks the DayRequest into the server's positional arguments and wraps
          // the balance-family dataset into a Variant on the way. getLimitConsDiario below does
          // the same with the same fields in the same order.
          return Srv_Kal51000::getGastoDia(r.CDFILIAL, r.CDCAIXA, r.CDCLIENTE, r.CDCONSUMIDOR, Variant(r.cdsFamiliaSaldo),
                                           r.DTABERCAIX);
      }),
      getLimitConsDiario([](const DayRequest &r) {
          return Srv_Kal51000::getLimitConsDiario(r.CDFILIAL, r.CDCAIXA, r.CDCLIENTE, r.CDCONSUMIDOR,
                                                  Variant(r.cdsFamiliaSaldo), r.DTABERCAIX);
      }),
      setGravaConsumidor([](const QStringList &v) {
          // setGravaConsumidor spreads its list exactly as setMovBeneficio does: twelve positions,
          // empty texts where the list runs short, later entries dropped.
          return Srv_Kal51000::setGravaConsumidor(listedText(v, 0), listedText(v, 1), listedText(v, 2), listedText(v, 3),
                                                  listedText(v, 4), listedText(v, 5), listedText(v, 6), listedText(v, 7),
                                                  listedText(v, 8), listedText(v, 9), listedText(v, 10), listedText(v, 11));
      }),
      getCdFamiliSald(&Srv_Kal51000::getCdFamiliSald),
      getDsConsumidor(&Srv_Kal51000::getDsConsumidor),
      getEmailCons([](const QString &CDCLIENTE, const QString &CDCONSUMIDOR) {
          return Variant(Srv_Kal51000::getEmailCons(CDCLIENTE, CDCONSUMIDOR));
      }),
      getOrdemFamilia(&Srv_Kal51000::getOrdemFamilia),
      getTipoConsLoja(&Srv_Kal51000::getTipoConsLoja),
      getQtdeProdDia(&Srv_Kal51000::getQtdeProdDia),
      getProdVenDiaServ(&Srv_Kal51000::getProdVenDiaServ),
      getGtDiaServ(&Srv_Kal51000::getGtDiaServ),
      getVerifProdConsumi(&Srv_Kal51000::getVerifProdConsumi),
      GetTipoConsFili(&Srv_Kal51000::GetTipoConsFili),
      GetSaldoConsBonus(&Srv_Kal51000::GetSaldoConsBonus),
      GetCargaCredito(&Srv_Kal51000::GetCargaCredito),
      getMinDtMovExtCons(&Srv_Kal51000::getMinDtMovExtCons),
      EvoluiSaldo(&Srv_Kal51000::EvoluiSaldo),
      setGravaCompCred(&Srv_Kal51000::setGravaCompCred),
      getPrxDepositoCons(&Srv_Kal51000::getPrxDepositoCons),
      getCargasPendentes(&Srv_Kal51000::getCargasPendentes),
      getMovCaixaCarga(&Srv_Kal51000::getMovCaixaCarga),
      setCargaConcluida(&Srv_Kal51000::setCargaConcluida),
      getCNPJFil(&Srv_Kal51000::getCNPJFil),
      GetTipoConsFiliClubPetro(&Srv_Kal51000::GetTipoConsFiliClubPetro),
      getGastCons(&Srv_Kal51000::getGastCons),
      getGastConsLoja(&Srv_Kal51000::getGastConsLoja),
      getGastoConsMes(&Srv_Kal51000::getGastoConsMes),
      getSaldoCons(&Srv_Kal51000::getSaldoCons),
      getSaldoCred(&Srv_Kal51000::getSaldoCred),
      getVrSubsBasicoCons(&Srv_Kal51000::getVrSubsBasicoCons),
      getVrSubsBasico(&Srv_Kal51000::getVrSubsBasico),
      getDebitoVenda(&Srv_Kal51000::getDebitoVenda),
      GetNmTipoCons(&Srv_Kal51000::GetNmTipoCons),
      getGtTotConsSaldExtra(&Srv_Kal51000::getGtTotConsSaldExtra),
      getDadosPreVDSaldo(&Srv_Kal51000::getDadosPreVDSaldo),
      getConsumidor(&Srv_Kal51000::getConsumidor),
      getCreditoPessoal(&Srv_Kal51000::getCreditoPessoal),
      setAtualizaDebCons(&Srv_Kal51000::setAtualizaDebCons),
      getValLimiteBene(&Srv_Kal51000::getValLimiteBene),
      getDescVendaFid(&Srv_Kal51000::getDescVendaFid),
      getDadosConsumidor(&Srv_Kal51000::getDadosConsumidor),
      getVrSaldConsumi(&Srv_Kal51000::getVrSaldConsumi),
      getSaldoExcedente(&Srv_Kal51000::getSaldoExcedente),
      getLimiteCons(&Srv_Kal51000::getLimiteCons),
      setValidaSaldoCons(&Srv_Kal51000::setValidaSaldoCons)
{
}

Consumers &Consumers::current()
{
    return ServerSeams::current().consumers;
}

void Consumers::fillMissing()
{
    // The fills follow a different order from the constructor's list. Each fill touches only its
    // own member, so the order does not change the result.
    const Consumers d;
    fill(getCadConsumidor, d.getCadConsumidor);
    fill(getNomeCons, d.getNomeCons);
    fill(getProdBasVenDia, d.getProdBasVenDia);
    fill(getConsSaldFam, d.getConsSaldFam);
    fill(getGastoDia, d.getGastoDia);
    fill(getLimitConsDiario, d.getLimitConsDiario);
    fill(setGravaConsumidor, d.setGravaConsumidor);
    fill(getCdFamiliSald, d.getCdFamiliSald);
    fill(getDsConsumidor, d.getDsConsumidor);
    fill(getEmailCons, d.getEmailCons);
    fill(getDadosConsumidor, d.getDadosConsumidor);
    fill(getVrSaldConsumi, d.getVrSaldConsumi);
    fill(getSaldoExcedente, d.getSaldoExcedente);
    fill(getLimiteCons, d.getLimiteCons);
    fill(setValidaSaldoCons, d.setValidaSaldoCons);
    fill(getOrdemFamilia, d.getOrdemFamilia);
    fill(getTipoConsLoja, d.getTipoConsLoja);
    fill(getQtdeProdDia, d.getQtdeProdDia);
    fill(getProdVenDiaServ, d.getProdVenDiaServ);
    fill(getGtDiaServ, d.getGtDiaServ);
    fill(getVerifProdConsumi, d.getVerifProdConsumi);
    fill(GetTipoConsFili, d.GetTipoConsFili);
    fill(GetSaldoConsBonus, d.GetSaldoConsBonus);
    fill(GetCargaCredito, d.GetCargaCredito);
    fill(getMinDtMovExtCons, d.getMinDtMovExtCons);
    fill(EvoluiSaldo, d.EvoluiSaldo);
    fill(setGravaCompCred, d.setGravaCompCred);
    fill(getPrxDepositoCons, d.getPrxDepositoCons);
    fill(getCargasPendentes, d.getCargasPendentes);
    fill(getMovCaixaCarga, d.getMovCaixaCarga);
    fill(setCargaConcluida, d.setCargaConcluida);
    fill(getCNPJFil, d.getCNPJFil);
    fill(GetTipoConsFiliClubPetro, d.GetTipoConsFiliClubPetro);
    fill(getGastCons, d.getGastCons);
    fill(getGastConsLoja, d.getGastConsLoja);
    fill(getGastoConsMes, d.getGastoConsMes);
    fill(getSaldoCons, d.getSaldoCons);
    fill(getSaldoCred, d.getSaldoCred);
    fill(getVrSubsBasicoCons, d.getVrSubsBasicoCons);
    fill(getVrSubsBasico, d.getVrSubsBasico);
    fill(getDebitoVenda, d.getDebitoVenda);
    fill(GetNmTipoCons, d.GetNmTipoCons);
    fill(getGtTotConsSaldExtra, d.getGtTotConsSaldExtra);
    fill(getDadosPreVDSaldo, d.getDadosPreVDSaldo);
    fill(getConsumidor, d.getConsumidor);
    fill(getCreditoPessoal, d.getCreditoPessoal);
    fill(setAtualizaDebCons, d.setAtualizaDebCons);
    fill(getValLimiteBene, d.getValLimiteBene);
    fill(getDescVendaFid, d.getDescVendaFid);
}

// ---- partners ---------------------------------------------------------------------------------

Partners::Partners()
    : getDadosAme(&Srv_Kal51000::getDadosAme),
      getMovCaixaAME(&Srv_Kal51000::getMovCaixaAME),
      getDadosGCOM(&Srv_Kal51000::getDadosGCOM),
      getVendaGCOM(&Srv_Kal51000::getVendaGCOM),
      getVendaFid4All(&Srv_Kal51000::getVendaFid4All)
{
}

Partners &Partners::current()
{
    return ServerSeams::current().partners;
}

void Partners::fillMissing()
{
    const Partners d;
    fill(getDadosAme, d.getDadosAme);
    fill(getMovCaixaAME, d.getMovCaixaAME);
    fill(getDadosGCOM, d.getDadosGCOM);
    fill(getVendaGCOM, d.getVendaGCOM);
    fill(getVendaFid4All, d.getVendaFid4All);
}

// ---- cancellation -----------------------------------------------------------------------------

Cancellation::Cancellation()
    : getVendaNFisc(&Srv_Kal51000::getVendaNFiscAnswer),
      getItemsCancelados(&Srv_Kal51000::getItemsCancelados),
      getItemsCanceladosEst(&Srv_Kal51000::getItemsCanceladosEst),
      getVendaCanNFCe(&Srv_Kal51000::getVendaCanNFCe),
      getObrigaObsCan(&Srv_Kal51000::getObrigaObsCan),
      getIDDTEMISCANC(&Srv_Kal51000::getIDDTEMISCANC),
      getCartoesVenda(&Srv_Kal51000::getCartoesVenda)
{
}

Cancellation &Cancellation::current()
{
    return ServerSeams::current().cancellation;
}

void Cancellation::fillMissing()
{
    const Cancellation d;
    // getVendaNFisc's default is the server's getVendaNFiscAnswer routine, as the constructor
    // binds it.
    fill(getVendaNFisc, d.getVendaNFisc);
    fill(getItemsCancelados, d.getItemsCancelados);
    fill(getItemsCanceladosEst, d.getItemsCanceladosEst);
    fill(getVendaCanNFCe, d.getVendaCanNFCe);
    fill(getObrigaObsCan, d.getObrigaObsCan);
    fill(getIDDTEMISCANC, d.getIDDTEMISCANC);
    fill(getCartoesVenda, d.getCartoesVenda);
}

// ---- fiscal documents -------------------------------------------------------------------------

LookupsFiscal::LookupsFiscal()
    : getUltVendaSat(&Srv_Kal51000::getUltVendaSat),
      getSituVendaSat(&Srv_Kal51000::getSituVendaSat),
      getRetornaTefCappta(&Srv_Kal51000::getRetornaTefCappta)
{
}

LookupsFiscal &LookupsFiscal::current()
{
    return ServerSeams::current().lookupsFiscal;
}

void LookupsFiscal::fillMissing()
{
    const LookupsFiscal d;
    fill(getUltVendaSat, d.getUltVendaSat);
    fill(getSituVendaSat, d.getSituVendaSat);
    fill(getRetornaTefCappta, d.getRetornaTefCappta);
}

} // namespace Seam

ServerSeams &ServerSeams::current()
{
    // The function-local static is built on the first call, with every family bound to its server
    // routines, and it lasts for the whole process. The language runs its initialisation once even
    // if threads reach the first call together, and every family's current() returns a reference
    // into it.
    static ServerSeams seams;
    return seams;
}

void ServerSeams::fillMissing()
{
    // Restores the defaults family by family. Each family's fillMissing fills only empty members,
    // so calling this after replacing some members keeps those replacements and gives every other
    // member back its server routine.
    access.fillMissing();
    counters.fillMissing();
    kds.fillMissing();
    lookupsProducts.fillMissing();
    lookupsTills.fillMissing();
    loyalty.fillMissing();
    orders.fillMissing();
    passwords.fillMissing();
    startupLookups.fillMissing();
    tabs.fillMissing();
    consumers.fillMissing();
    partners.fillMissing();
    cancellation.fillMissing();
    lookupsFiscal.fillMissing();
}
