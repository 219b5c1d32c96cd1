#include "unsettledsave_p.h"

#include <sale/salecontext.h>
#include <sale/saleshell.h>
#include <sale/salestate.h>

QString UnsettledSale::message()
{
    return QStringLiteral("O servidor de banco de dados não respondeu à gravação da venda, que pode ter sido gravada. "
                          "Nada foi desfeito: o pagamento e o documento da venda ficam como estão, e a venda será "
                          "confirmada quando o servidor responder (pressione Receber de novo).");
}

QString UnsettledSale::cancelRefusal()
{
    return QStringLiteral("A venda pode ter sido gravada: ela aguarda a resposta do servidor de banco de dados e não "
                          "pode ser cancelada agora. Pressione Receber para confirmá-la.");
}

bool UnsettledSale::keptAfter(Settlement::ClosingRoad road, const Settlement::SaveResult &saved,
                              const QString &documentInHand, const QString &paymentText11)
{
    if (saved.saved || saved.answer.unsettledSaleKey.isEmpty())
        return false;
    SaleState &s = m_context.state();
    s.unsettled = UnsettledSave{saved.answer.unsettledSaleKey, int(road), s.settlement, documentInHand, paymentText11};
    s.unsettled.sent = saved.sent;
    m_context.tellFailure(message(), saved.failure);
    s.flags.boRecebendo = false;
    // The road may have disabled the buttons for its save: Receber must answer again.
    m_context.screen().ControleAcessoBotoes();
    m_end = RoadEnd{RoadEnd::Kind::Unsettled, std::nullopt, false, QString(), message()};
    return true;
}

bool UnsettledSale::pending() const
{
    return m_context.state().unsettled.pending();
}

Settlement::ClosingRoad UnsettledSale::restore(SettlementRun &run)
{
    SaleState &s = m_context.state();
    s.settlement = s.unsettled.texts;
    run.documentInHand = s.unsettled.documentInHand;
    run.paymentText11 = s.unsettled.paymentText11;
    return Settlement::ClosingRoad(s.unsettled.road);
}
