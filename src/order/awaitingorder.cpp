// An order whose send's outcome is not known, taken up again by the screen's other doors and
// by the start after a stop: each goes through the one order road, under the order's key.
#include "keptorder.h"
#include "ordersending.h"

#include <runtime/clientdataset.h>
#include <sale/salecontext.h>
#include <sale/saledatasets.h>
#include <sale/salestate.h>
#include <sale/serverseams.h>

#include <QDebug>

bool OrderEntry::orderAwaitsItsOutcome() const
{
    const SaleState &state = m_context.state();
    const std::optional<KeptOrder> kept = KeptOrders::header(state.params.stDSDIRCAD);
    return kept && kept->stage == KeptOrder::Stage::Sent && kept->ofSale(state.host);
}

QString OrderEntry::awaitingOrderRefusal(const QString &notNow)
{
    return QStringLiteral("O pedido enviado pode ter sido gravado: ele aguarda a resposta do servidor de banco de "
                          "dados. Pressione Enter para confirmá-lo antes de %1.")
        .arg(notNow);
}

bool OrderEntry::settleAwaitingOrder()
{
    if (!orderAwaitsItsOutcome())
        return true;
    return VendeProduto(QString(), QString(), QString());
}

Variant OrderEntry::finishKeptOrder()
{
    SaleState &state = m_context.state();
    const std::optional<KeptOrder> kept = KeptOrders::read(state.params.stDSDIRCAD);
    if (!kept)
        return Variant();
    if (const Variant probe = m_context.server().access.serverProbe(); probe.isBaseFailure())
        return probe;
    const HostArguments host = state.host;
    const QString password = state.settlement.stSenhaPedido;
    kept->giveSale(state.host);
    state.settlement.stSenhaPedido = kept->CDSENHAPED;
    VendeProduto(QString(), QString(), QString());
    state.host = host;
    state.settlement.stSenhaPedido = password;
    for (const QString &name : KeptOrders::datasetNames()) {
        if (ClientDataSet *dataset = m_context.data().byName(name); dataset && dataset->Active())
            dataset->EmptyDataSet();
    }
    if (!KeptOrders::read(state.params.stDSDIRCAD))
        return Variant();
    // Still kept because the base failed again: the start waits for it. Refused for another
    // reason (the table settled meanwhile, a price refused), after its message: it goes no
    // further, and the start goes on.
    if (const Variant probe = m_context.server().access.serverProbe(); probe.isBaseFailure())
        return Variant::failure(QStringLiteral("O pedido enviado antes da parada do caixa aguarda a resposta do "
                                               "servidor de banco de dados."),
                                FailureKind::BaseUnreachable);
    qWarning().noquote() << "kept order refused at the start, not kept any longer:" << kept->key;
    KeptOrders::drop(state.params.stDSDIRCAD);
    return Variant();
}
