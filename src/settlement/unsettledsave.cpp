#include "unsettledsave_p.h"

#include <sale/salecontext.h>
#include <sale/saleshell.h>
#include <sale/salestate.h>

QString UnsettledSaveKeeper::message()
{
    return QStringLiteral("O servidor de banco de dados não respondeu à gravação da venda, que pode ter sido gravada. "
                          "Nada foi desfeito: o pagamento e o documento da venda ficam como estão, e a venda será "
                          "confirmada quando o servidor responder (pressione Receber de novo).");
}

SettlementSale &settlementSaleOf(SaleRecord &sale)
{
    return sale.settlementPart.get<SettlementSale>();
}

bool Settlement::saleAwaitsItsSave() const
{
    return settlementSaleOf(m_context.state()).unsettled.pending();
}

QString Settlement::awaitingSaveRefusal(AwaitingSave refused)
{
    const QString awaits =
        QStringLiteral("A venda pode ter sido gravada: ela aguarda a resposta do servidor de banco de dados");
    switch (refused) {
    case AwaitingSave::Cancellation:
        return awaits + QStringLiteral(" e não pode ser cancelada agora. Pressione Receber para confirmá-la.");
    case AwaitingSave::QrCode:
        return awaits + QStringLiteral(". Pressione Receber para confirmá-la antes de ler um Qr Code.");
    case AwaitingSave::NewItem:
        return awaits + QStringLiteral(". Pressione Receber para confirmá-la antes de lançar outro item.");
    }
    return awaits + QLatin1Char('.');
}

bool UnsettledSaveKeeper::keptAfter(Settlement::ClosingRoad road, const Settlement::SaveResult &saved,
                              const QString &documentInHand, const QString &paymentText11)
{
    if (saved.saved || saved.answer.unsettledSaleKey.isEmpty())
        return false;
    SaleState &s = m_context.state();
    settlementSaleOf(s).unsettled = UnsettledSave{saved.answer.unsettledSaleKey, road, s.settlement, documentInHand, paymentText11};
    m_context.tellFailure(message(), saved.failure);
    s.flags.boRecebendo = false;
    // The road may have disabled the buttons for its save: Receber must answer again.
    m_context.screen().ControleAcessoBotoes();
    m_end = RoadEnd{RoadEnd::Kind::Unsettled, std::nullopt, false, QString(), message()};
    return true;
}

bool UnsettledSaveKeeper::pending() const
{
    return settlementSaleOf(m_context.state()).unsettled.pending();
}

Settlement::ClosingRoad UnsettledSaveKeeper::restore(SettlementRun &run)
{
    SaleState &s = m_context.state();
    const UnsettledSave &kept = settlementSaleOf(s).unsettled;
    s.settlement = kept.texts;
    run.documentInHand = kept.documentInHand;
    run.paymentText11 = kept.paymentText11;
    return kept.road;
}
