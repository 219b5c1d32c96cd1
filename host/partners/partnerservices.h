#pragma once

#include <outside/pkg_hrk00002.h>
#include <runtime/datapacket.h>

#include <QList>
#include <QString>

// The host's 4ALL and UDS cashback routines, over HTTP to the partner's address (the protocol
// is in host/README.md). An unreachable partner, an HTTP error or an answer that is not the
// protocol's JSON is no answer (`answered` false): the screen then says it could not connect.
// A "CONSULTA" that names the till (`cdFilial`, `cdCaixa`) answers the balance less the uses of
// that customer the till's standing sales still wait to post (ETAPAVENDA), which the partner
// still counts; a "VENDA_CANC" of a sale whose use the partner never took closes that step and
// is answered done without telling the partner.
namespace PartnerServices {

Fid4AllAnswer IntegracaoFid4All(const Fid4AllRequest &request);
UdsAnswer IntegracaoFidUds(const UdsRequest &request);

// One cashback use of a saved sale: what the customer spent of it at a partner ("4ALL", "UDS"),
// and the address the sale consulted that partner at.
struct CashbackUse
{
    QString partner;
    QString address;
    QString cpf;
    double value = 0;
};

// The uses the sale's rows carry: none for a sale without a cashback value, or whose partner
// was never consulted at an address.
QList<CashbackUse> cashbackUses(const DataPacket &saleRows);
// Posts the use of the saved sale keyed by branch, desk and sale (the partner applies a key
// once). True once the partner took it; a failure goes to the host log.
bool postCashbackUse(const CashbackUse &use, const QString &cdFilial, const QString &cdCaixa, const QString &nrSeqVenda);

// The address each partner was last consulted at (the till's parameter): where the use goes.
QString &lastAddress(const QString &partner);

} // namespace PartnerServices
