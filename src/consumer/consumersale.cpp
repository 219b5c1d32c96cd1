/*
 * Fronts the consumer sale for the rest of the till. Each entry point builds a short-lived helper
 * on the shared SaleContext, such as a limits check, benefit step, promotion consult or points
 * discount, runs it, and returns its answer. Only the KeptCallsPass lives for the whole life of
 * this object. The loyalty buttons work on the benefit list dataset and on flags in the sale
 * state.
 */
#include "consumersale.h"
#include "limits_p.h"
#include "partners_p.h"

#include "benefits_p.h"
#include "pointsdiscount_p.h"
#include "promotions_p.h"

#include <server/srv_startup_lookups.h>

#include <sale/formnames.h>
#include <sale/saledatasets.h>
#include <sale/salecontext.h>
#include <sale/salestate.h>

#include <outside/qub_movrela.h>
#include <runtime/clientdataset.h>
#include <runtime/money.h>
#include <runtime/ptbr.h>

#include <QDebug>
#include <QWidget>

#include <stdexcept>

ConsumerSale::ConsumerSale(SaleContext &context)
    : m_context(context), m_keptCalls(std::make_unique<KeptCallsPass>(context))
{
}

ConsumerSale::~ConsumerSale() = default;

void ConsumerSale::spbConsultaPromoClick(QObject *)
{
    PromotionConsultation(m_context).run();
}

void ConsumerSale::btnEnterFidClick(QObject *)
{
    closeBenefitList();
    // Closing the list and setting the flag both happen on every click. The flag is left for
    // whatever waits on it, since this handler returns at once.
    m_context.state().loyalty.boFidelidadeAux1 = true;
}

void ConsumerSale::btnSairFidClick(QObject *)
{
    closeBenefitList();
    m_context.state().loyalty.boFidelidadeAux2 = true;
}

void ConsumerSale::btnCimaFidClick(QObject *)
{
    ClientDataSet &list = m_context.data().cdsListaBeneficio;
    // The cursor moves only on an active list. afterScroll is called either way, so the screen is
    // refreshed even when nothing moved.
    if (list.Active())
        list.Prior();
    CounterBenefits::afterScroll(m_context);
}

void ConsumerSale::btnBaixoFidClick(QObject *)
{
    ClientDataSet &list = m_context.data().cdsListaBeneficio;
    if (list.Active())
        list.Next();
    CounterBenefits::afterScroll(m_context);
}

void ConsumerSale::closeBenefitList()
{
    // Either widget may be absent, and each is skipped on its own. The panel is moved to a fixed
    // position before it is hidden.
    if (QWidget *panel = m_context.widget<QWidget>(FormName::pnlListaBeneficio)) {
        panel->move(72, 613);
        panel->hide();
    }
    if (QWidget *buttons = m_context.widget<QWidget>(FormName::pnlBotoes))
        buttons->setEnabled(true);
}

void ConsumerSale::DescontoVendaFidelidade()
{
    PointsDiscount(m_context).run();
}

void ConsumerSale::settlePendingBenefit()
{
    CounterBenefits(m_context).settlePending();
}

// ---- what item registration asks ------------------------------------------------------------


bool ConsumerSale::Valida_Parametros_Debito_Consumidor(const QString &Qtde, const QString &Preco,
                                                       const QString &PrecoCliente, const QString &Desconto,
                                                       const QString &Acrescimo, const QString &Flag)
{
    // The arguments are passed on in the order of the braced list, so that order must match the
    // field order of the request the helper expects.
    return Limits::DebitLimits(m_context).run({Qtde, Preco, PrecoCliente, Desconto, Acrescimo, Flag});
}

bool ConsumerSale::Valida_Parametros_Credito_Pessoal(const QString &CDFAMILISALD, const QString &Qtde,
                                                     const QString &Preco, const QString &PrecoCliente,
                                                     const QString &Desconto, const QString &Acrescimo,
                                                     const QString &Flag, const QString &IDPROMOCAO)
{
    return Limits::CreditLimits(m_context).run(
        {CDFAMILISALD, Qtde, Preco, PrecoCliente, Desconto, Acrescimo, Flag, IDPROMOCAO});
}

bool ConsumerSale::Valida_Produtos_Servico(const QString &CDPRODUTO, const QString &NMPRODUTO, const QString &Qtde,
                                           const QString &Preco, const QString &PrecoCliente, ClientDataSet &cdsItems)
{
    // Quantity and prices travel as text, as the caller gives them; cdsItems is passed on so the
    // check can see what is already on the sale.
    return Limits::ServiceLimits(m_context).validate(CDPRODUTO, NMPRODUTO, Qtde, Preco, PrecoCliente, cdsItems);
}

bool ConsumerSale::Servico_Consu_Qtde(const QString &CDFILIAL, const QString &CDCLIENTE, const QString &CDCONSUMIDOR,
                                      const QString &CDTIPOCONS, const QString &CDPRODUTO, const QString &NMPRODUTO,
                                      double Quantidade, double ValorUnitario, const DataPacket &Itens,
                                      const DataPacket &ProdServTCon, const DataPacket &ProdServ)
{
    // Unlike Valida_Produtos_Servico, this call passes numbers, and passes the items and both
    // service tables as data packets.
    return Limits::ServiceLimits(m_context).check(
        {CDFILIAL, CDCLIENTE, CDCONSUMIDOR, CDTIPOCONS, CDPRODUTO, NMPRODUTO, Quantidade, ValorUnitario}, Itens,
        ProdServTCon, ProdServ);
}

bool ConsumerSale::Valida_QtdeDia_Credito_Pessoal(const QString &CDFAMILISALD, const QString &CDPRODUTO,
                                                  const QString &Qtde, ClientDataSet &cdsItems)
{
    return Limits::DailyQuantity(m_context).run(CDFAMILISALD, CDPRODUTO, Qtde, cdsItems);
}

void ConsumerSale::VerifVrSubsBasico(double &Total)
{
    // Total is passed by reference, so the helper may change the caller's value in place. The same
    // holds for VerifVrSubsBasicExtra below.
    Limits::Subsidy(m_context).consumerSubsidy(Total);
}

void ConsumerSale::VerifVrSubsBasicExtra(double &Total)
{
    Limits::Subsidy(m_context).balances(Total);
}

void ConsumerSale::FidelidadeBalcao(const QString &CDCLIENTE, const QString &CDCONSUMIDOR,
                                    const QString &CDPRODUTO, const QString &NMPRODUTO, const QString &Preco,
                                    const QString &Desconto)
{
    // A fresh helper is built for each call, so nothing from one call's run is kept for the next.
    CounterBenefits(m_context).run({CDCLIENTE, CDCONSUMIDOR, CDPRODUTO, NMPRODUTO, Preco, Desconto});
}

void ConsumerSale::VerifVrMinConsumoProd(const QString &CDPRODUTO)
{
    Limits::Subsidy(m_context).minimumConsumption(CDPRODUTO);
}

