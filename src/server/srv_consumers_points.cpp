// The loyalty points a sale spends, checked by the sale's save under the consumer's lock.
#include "srv_consumers_posting.h"
#include "srv_consumers_p.h"

#include "statement.h"

#include <algorithm>
#include <cmath>

namespace {

using namespace ConsumerAccounts;

// What is left of the campaign's points on the day: points without a validity date do not expire.
const Statement adqPontosRestantes{"adqPontosRestantes",
    "SELECT COALESCE(SUM(VRSALDOCONS), 0) AS VRSALDOCONS FROM MOVPONTOCONS WHERE CDCLIENTE = :P_CDCLIENTE "
    "AND CDCONSUMIDOR = :P_CDCONSUMIDOR AND CDCAMPANHA = :P_CDCAMPANHA "
    "AND (DTVALIDAPONTO >= :P_HOJE OR DTVALIDAPONTO IS NULL)"};

} // namespace

namespace Srv_Kal51000 {

Variant checkPointsLeft(Qub_movrela::DbConnection &connection, const PointsSpending &spending)
{
    if (!connection.inTransaction())
        return Variant::failure(QStringLiteral("checkPointsLeft: os pontos são conferidos na transação da venda"));
    Session session(connection);
    const Params consumer{{"P_CDCLIENTE", spending.CDCLIENTE}, {"P_CDCONSUMIDOR", spending.CDCONSUMIDOR}};
    Params campaign = consumer;
    campaign.append(Qub_movrela::Param{"P_CDCAMPANHA", spending.CDCAMPANHA});
    campaign.append(Qub_movrela::Param{"P_HOJE", dayStart(spending.day)});
    DataPacket locked;
    if (!session.packet(adqTravaConsumidor, consumer, locked))
        return session.failure();
    DataPacket left;
    if (!session.packet(adqPontosRestantes, campaign, left))
        return session.failure();
    // Points are whole; a balance stored as a decimal is read to the unit.
    const qlonglong held = std::llround(money(left.value(0, "VRSALDOCONS")));
    if (held >= spending.points)
        return Variant();
    const QString refusal = QStringLiteral("Os pontos da campanha %1 do consumidor %2 já foram usados em outra venda: "
                                           "restam %3 pontos, e esta venda usaria %4.")
                                .arg(spending.CDCAMPANHA, spending.CDCONSUMIDOR)
                                .arg(std::max<qlonglong>(held, 0))
                                .arg(spending.points);
    return Variant::failure(QString::fromLatin1(consumerLimitRefusal) + refusal);
}

} // namespace Srv_Kal51000
