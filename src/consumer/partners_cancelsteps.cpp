// The cancelled sale's steps the till's own clients send: the AME wallet's refund and the GCOM
// cashback's cancellation, filed with the cancellation in the base whatever door recorded the
// sale cancelled (F7, a refused or silent document, the start-up, a record kept and written
// later) and done from there, each once (a refund or a cancellation done by another door is
// remembered on the till and not sent again). They need no sale on the screen: what the cashier
// must read of them goes back to the door, which tells it with the sale.
#include "partners_p.h"

#include <server/srv_lookups_partners.h>
#include <server/srv_salecancel.h>

#include <runtime/clientdataset.h>
#include <runtime/messages.h>
#include <runtime/ptbr.h>

using namespace PartnerClients;
using Srv_Kal51000::CancelledSaleKey;

namespace {

QString field(const ClientDataSet &dataset, const char *name)
{
    return dataset.FieldByName(QString::fromLatin1(name)).AsString();
}

using Outcome = Srv_Kal51000::CancelStepResult::Outcome;

// Said to the cashier whatever the door that cancelled the sale: a refund is never told as done
// before AME confirmed it.
// While another refund of the sale is pending, its step stays and the refused one is asked again
// with it at the next start: the cashier is not told it never will be.
QString refusedText(const QStringList &payments, const QString &NRSEQVENDA, const QString &answered, bool stepStays)
{
    return Lvm_msg::formMessages().Msg(QStringLiteral("ERROESTAME"))
        + QStringLiteral(" A AME recusou o estorno do pagamento %1 da venda cancelada %2. A AME respondeu: %3. O estorno "
                         "não foi feito %4: resolva-o com a AME.")
              .arg(payments.join(QStringLiteral(", ")), NRSEQVENDA, answered,
                   stepStays ? QStringLiteral("(será pedido de novo com o estorno pendente da mesma venda)")
                             : QStringLiteral("e não será reenviado pelo caixa"));
}

QString pendingText(const QStringList &payments, const QString &NRSEQVENDA, const QString &why)
{
    return QStringLiteral("O estorno AME %1 da venda cancelada %2 não foi confirmado (%3). Ele fica pendente neste "
                          "caixa e será reenviado no próximo início do sistema com o mesmo identificador, que a AME "
                          "paga uma só vez: não faça o estorno por fora.")
        .arg(payments.isEmpty() ? QString() : QStringLiteral("do pagamento ") + payments.join(QStringLiteral(", ")),
             NRSEQVENDA, why);
}

// Every wallet payment of the sale refunded: done. One AME refused is told and marked refused for
// good, never done: AME answers the same refund id the same way, so the till does not send it
// again, and a person settles it with AME (the step stays in the base, "R"). A base that does not
// give the branch's settings or the sale's payments, or an AME that did not answer, leaves the
// step pending for the next start, and says so.
Srv_Kal51000::CancelStepResult refundWallet(const CancelledSaleKey &sale)
{
    AmeClient::Settings settings;
    if (!AmeRefund::settingsOf(Srv_Kal51000::getDadosAme(sale.CDFILIAL), sale.CDFILIAL, settings))
        return {Outcome::Pending,
                pendingText({}, sale.NRSEQVENDA, QStringLiteral("os parâmetros AME da filial não foram lidos"))};
    ClientDataSet payments(QStringLiteral("cdsTransAME"));
    QString error;
    AmeClient client(settings);
    if (!loadPacket(payments, Srv_Kal51000::getMovCaixaAME(sale.CDFILIAL, sale.CDCAIXA, sale.NRSEQVENDA, sale.DTABERTUR),
                    error)) {
        client.logReembolsoAME(QStringLiteral("Erro ao ler os pagamentos AME da venda %1: %2").arg(sale.NRSEQVENDA, error));
        return {Outcome::Pending,
                pendingText({}, sale.NRSEQVENDA, QStringLiteral("os pagamentos AME da venda não foram lidos"))};
    }
    QStringList refused, pending;
    QString refusal;
    for (payments.First(); !payments.Eof(); payments.Next()) {
        const QString paymentId = field(payments, "IDTRANSAME");
        const double value = payments.FieldByName(QStringLiteral("VRMOVIVEND")).AsFloat();
        const QString paid = QStringLiteral("%1 de %2").arg(paymentId, PtBr::FormatCurr(value));
        bool elsewhere = false;
        const PartnerCall::Outcome outcome =
            AmeRefund::refundOnce(client, field(payments, "IDTRANSAMECAPT"), paymentId, value, elsewhere);
        if (outcome == PartnerCall::Outcome::Refused) {
            refusal = client.answered();
            client.logReembolsoAME(QStringLiteral("A AME recusou o estorno do pagamento %1 da venda cancelada %2: %3")
                                       .arg(paymentId, sale.NRSEQVENDA, refusal));
            refused << paid;
        } else if (outcome == PartnerCall::Outcome::Pending) {
            pending << paid;
        }
    }
    QStringList told;
    if (!refused.isEmpty())
        told << refusedText(refused, sale.NRSEQVENDA, refusal, !pending.isEmpty());
    if (!pending.isEmpty())
        told << pendingText(pending, sale.NRSEQVENDA,
                            client.answered().isEmpty() ? QStringLiteral("a AME não respondeu") : client.answered());
    // A payment still pending keeps the step: the refunds done are remembered and not sent again.
    const Outcome outcome = !pending.isEmpty() ? Outcome::Pending : !refused.isEmpty() ? Outcome::Refused : Outcome::Done;
    return {outcome, told.join(QStringLiteral("\r\n"))};
}

// The sale's cashback cancelled at the platform, or nothing there to cancel; refused for good
// (logged and told, never marked done); a platform that did not answer keeps the step.
Srv_Kal51000::CancelStepResult cancelCashback(const CancelledSaleKey &sale)
{
    ClientDataSet settings(QStringLiteral("cdsDadosGCOM"));
    GcomRequest request;
    PartnerCall::Outcome outcome = PartnerCall::Outcome::Done;
    QString answered;
    if (GcomCancellation::buildFrom(settings, Srv_Kal51000::getDadosGCOM(sale.CDFILIAL, sale.CDLOJA),
                                    Srv_Kal51000::getVendaGCOM(sale.CDFILIAL, sale.CDCAIXA, sale.NRSEQVENDA),
                                    sale.NRSEQVENDA, request, outcome, answered)) {
        bool unanswered = false;
        bool elsewhere = false;
        outcome = GcomCancellation::sendOnce(request, sale.NRSEQVENDA, answered, unanswered, elsewhere);
    }
    if (outcome != PartnerCall::Outcome::Done)
        GcomCancellation::LogGCOM(QStringLiteral("Cancelamento de cashback da venda cancelada %1 %2: %3")
                                      .arg(sale.NRSEQVENDA,
                                           outcome == PartnerCall::Outcome::Refused ? QStringLiteral("recusado")
                                                                                    : QStringLiteral("pendente"),
                                           answered));
    if (outcome == PartnerCall::Outcome::Refused)
        return {Outcome::Refused, QStringLiteral("A plataforma GCOM recusou o cancelamento do cashback da venda cancelada "
                                                 "%1: %2. Resolva-o com a GCOM.")
                                      .arg(sale.NRSEQVENDA, answered)};
    return {outcome == PartnerCall::Outcome::Done ? Outcome::Done : Outcome::Pending, {}};
}

const bool registered = [] {
    Srv_Kal51000::setCancelStepSender(QStringLiteral("AME"), refundWallet);
    Srv_Kal51000::setCancelStepSender(QStringLiteral("GCOM"), cancelCashback);
    Srv_Kal51000::setCancelStepDoneCheck(QStringLiteral("4ALL"), [](const CancelledSaleKey &sale) {
        return doneBefore(QStringLiteral("4ALL"), fourAllGiveBackKey(sale.CDFILIAL, sale.CDCAIXA, sale.NRSEQVENDA));
    });
    return true;
}();

} // namespace
