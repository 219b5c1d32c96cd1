#include "unsettledsave_p.h"

#include <sale/salecontext.h>
#include <sale/saleshell.h>
#include <sale/salestate.h>

#include <outside/ravuvozozod.h>

QString UnsettledSale::message(bool documentIssued)
{
    return QStringLiteral("O servidor de banco de dados não respondeu à gravação da venda, que pode ter sido gravada. "
                          "Nada foi desfeito: %1, e a venda será confirmada quando o servidor responder (pressione "
                          "Receber de novo).")
        .arg(documentIssued ? QStringLiteral("o pagamento e o documento da venda ficam como estão")
                            : QStringLiteral("o pagamento da venda fica como está"));
}

bool UnsettledSale::documentBeforeSave(const Parameters &params)
{
    // The SAT issues the CF-e after the save, and a plain receipt is printed after it.
    return params.boSISTEMAQUBNFCE || params.boUTILIZAIMPFIS;
}

QString UnsettledSale::cancelRefusal()
{
    return QStringLiteral("A venda pode ter sido gravada: ela aguarda a resposta do servidor de banco de dados e não "
                          "pode ser cancelada agora. Pressione Receber para confirmá-la.");
}

QString UnsettledSale::leaveRefusal()
{
    return QStringLiteral("A venda pode ter sido gravada: ela aguarda a resposta do servidor de banco de dados, e o caixa "
                          "não pode ser fechado agora. Pressione Receber para confirmá-la.");
}

bool Settlement::mayLeaveTheScreen()
{
    if (!m_context.state().unsettled.pending())
        return true;
    m_context.message(UnsettledSale::leaveRefusal(), Ravuvozozod::Error);
    return false;
}

bool UnsettledSale::keptAfter(Settlement::ClosingRoad road, const Settlement::SaveResult &saved,
                              const QString &documentInHand, const QString &paymentText11)
{
    if (saved.saved || saved.answer.unsettledSaleKey.isEmpty())
        return false;
    SaleState &s = m_context.state();
    s.unsettled = UnsettledSave{saved.answer.unsettledSaleKey, int(road), s.settlement, documentInHand, paymentText11};
    s.unsettled.sent = saved.sent;
    m_context.tellFailure(message(documentBeforeSave(s.params)), saved.failure);
    s.flags.boRecebendo = false;
    // The road may have disabled the buttons for its save: Receber must answer again.
    m_context.screen().ControleAcessoBotoes();
    m_end = RoadEnd{RoadEnd::Kind::Unsettled, std::nullopt, false, QString(), message(documentBeforeSave(s.params))};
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
