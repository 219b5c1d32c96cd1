// The cancelled sale's steps the till's own clients send: the AME wallet's refund and the GCOM
// cashback's cancellation, filed with the cancellation in the base whatever door recorded the
// sale cancelled (F7, a refused or silent document, the start-up, a record kept and written
// later) and done from there, each once (a refund or a cancellation done by another door is
// remembered on the till and not sent again). They need no sale on the screen.
#include "partners_p.h"

#include <server/srv_lookups_partners.h>
#include <server/srv_salecancel.h>

#include <runtime/clientdataset.h>

using namespace PartnerClients;
using Srv_Kal51000::CancelledSaleKey;

namespace {

QString field(const ClientDataSet &dataset, const char *name)
{
    return dataset.FieldByName(QString::fromLatin1(name)).AsString();
}

// Every wallet payment of the sale refunded, or refused for good (logged: the operator resolves
// it with AME); one AME left unanswered keeps the step for the next pass.
bool refundWallet(const CancelledSaleKey &sale)
{
    AmeClient::Settings settings;
    if (!AmeRefund::settingsOf(Srv_Kal51000::getDadosAme(sale.CDFILIAL), sale.CDFILIAL, settings))
        return false;
    ClientDataSet payments(QStringLiteral("cdsTransAME"));
    QString error;
    AmeClient client(settings);
    if (!loadPacket(payments, Srv_Kal51000::getMovCaixaAME(sale.CDFILIAL, sale.CDCAIXA, sale.NRSEQVENDA, sale.DTABERTUR),
                    error)) {
        client.logReembolsoAME(QStringLiteral("Erro ao ler os pagamentos AME da venda %1: %2").arg(sale.NRSEQVENDA, error));
        return false;
    }
    bool settled = true;
    for (payments.First(); !payments.Eof(); payments.Next()) {
        const QString paymentId = field(payments, "IDTRANSAME");
        bool elsewhere = false;
        const PartnerCall::Outcome outcome =
            AmeRefund::refundOnce(client, field(payments, "IDTRANSAMECAPT"), paymentId,
                                  payments.FieldByName(QStringLiteral("VRMOVIVEND")).AsFloat(), elsewhere);
        if (outcome == PartnerCall::Outcome::Refused)
            client.logReembolsoAME(QStringLiteral("A AME recusou o estorno do pagamento %1 da venda cancelada %2: %3")
                                       .arg(paymentId, sale.NRSEQVENDA, client.answered()));
        settled = settled && outcome != PartnerCall::Outcome::Pending;
    }
    return settled;
}

// The sale's cashback cancelled at the platform, or nothing there to cancel, or refused for good
// (logged); a platform that did not answer keeps the step.
bool cancelCashback(const CancelledSaleKey &sale)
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
    return outcome != PartnerCall::Outcome::Pending;
}

const bool registered = [] {
    Srv_Kal51000::setCancelStepSender(QStringLiteral("AME"), refundWallet);
    Srv_Kal51000::setCancelStepSender(QStringLiteral("GCOM"), cancelCashback);
    return true;
}();

} // namespace
