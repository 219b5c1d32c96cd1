/*
 * Keeps a sale whose save went out but got no answer, so the next settlement can save it again as
 * it was. keptAfter writes the save's key, road, settlement texts, document and payment output
 * into the sale's settlement part, tells the cashier, and ends the road as Unsettled. restore
 * later copies those values back into the settlement and its run. saleAwaitsItsSave reads the same
 * kept key, and mayLeaveTheScreen and awaitingSaveRefusal use it to refuse actions while the key
 * is non-empty.
 */
#include "unsettledsave_p.h"

#include <sale/salecontext.h>
#include <sale/saleshell.h>
#include <sale/salestate.h>

#include <outside/ravuvozozod.h>

// documentIssued only picks the clause: true says the payment and the document stay as they are,
// false names the payment alone.
QString UnsettledSaveKeeper::message(bool documentIssued)
{
    return QStringLiteral("O servidor de banco de dados não respondeu à gravação da venda, que pode ter sido gravada. "
                          "Nada foi desfeito: %1, e a venda será confirmada quando o servidor responder (pressione "
                          "Receber de novo).")
        .arg(documentIssued ? QStringLiteral("o pagamento e o documento da venda ficam como estão")
                            : QStringLiteral("o pagamento da venda fica como está"));
}

bool UnsettledSaveKeeper::documentBeforeSave(const Parameters &params)
{
    // The SAT issues the CF-e after the save, and a plain receipt is printed after it.
    return params.boSISTEMAQUBNFCE || params.boUTILIZAIMPFIS;
}

SettlementSale &settlementSaleOf(SaleRecord &sale)
{
    return sale.settlementPart.get();
}

bool Settlement::mayLeaveTheScreen()
{
    // When no save is awaited, leaving is allowed with no message shown.
    if (!saleAwaitsItsSave())
        return true;
    m_context.message(awaitingSaveRefusal(AwaitingSave::Leaving), Ravuvozozod::Error);
    return false;
}

bool Settlement::saleAwaitsItsSave() const
{
    // Pending means the kept sale key is non-empty, so clearing that key is what ends the wait.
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
    case AwaitingSave::Leaving:
        return awaits + QStringLiteral(", e o caixa não pode ser fechado agora. Pressione Receber para confirmá-la.");
    }
    // Reached only for a value outside the four enumerators; the refusal is then the bare sentence
    // closed with a period.
    return awaits + QLatin1Char('.');
}

bool UnsettledSaveKeeper::keptAfter(Settlement::ClosingRoad road, const Settlement::SaveResult &saved,
                              const QString &documentInHand, const QString &paymentText11)
{
    // A stored sale, or a failure the host gave no key for, is a known outcome: false hands it
    // back to the road to handle.
    if (saved.saved || saved.answer.unsettledSaleKey.isEmpty())
        return false;
    SaleState &s = m_context.state();
    // The whole kept save is replaced: qrCode is left empty here, and sent is filled on the next
    // line.
    settlementSaleOf(s).unsettled = UnsettledSave{saved.answer.unsettledSaleKey, road, s.settlement, documentInHand, paymentText11};
    settlementSaleOf(s).unsettled.sent = saved.sent;
    // The text matches the one put into m_end below, so the cashier and the road's end carry the
    // same words.
    m_context.tellFailure(message(documentBeforeSave(s.params)), saved.failure);
    s.flags.boRecebendo = false;
    // The road may have disabled the buttons for its save: Receber must answer again.
    m_context.screen().ControleAcessoBotoes();
    m_end = RoadEnd{RoadEnd::Kind::Unsettled, std::nullopt, false, QString(), message(documentBeforeSave(s.params))};
    return true;
}

Settlement::ClosingRoad UnsettledSaveKeeper::restore(SettlementRun &run)
{
    SaleState &s = m_context.state();
    const UnsettledSave &kept = settlementSaleOf(s).unsettled;
    // The settlement's numbers and texts are overwritten with the saved ones, so anything the
    // screen rebuilt since is dropped for the save made again.
    s.settlement = kept.texts;
    run.documentInHand = kept.documentInHand;
    run.paymentText11 = kept.paymentText11;
    // The kept save is not cleared here, so saleAwaitsItsSave stays true after restore until
    // something else empties the key.
    return kept.road;
}
