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
// still counts; a "VENDA_CANC" of a sale whose use the partner never took (never sent, or refused
// at its last sending) closes that step and is answered done without telling the partner. A use
// whose last sending got no answer may have been taken: its step is closed and the partner told.
// A 4ALL "VENDA_CANC" answers in `balance` what the sale's use spent (0 when no step keeps it).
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
// What came back of a use's posting: the partner took it, the partner answered with a refusal
// (it holds nothing of it), or no answer came (none, or one that is no answer: the partner may
// have taken it).
enum class Posting { Taken, Refused, NoAnswer };
// Posts the use of the saved sale keyed by branch, desk and sale (the partner applies a key
// once). A use not taken goes to the host log.
Posting postCashbackUse(const CashbackUse &use, const QString &cdFilial, const QString &cdCaixa,
                        const QString &nrSeqVenda);

// The address each partner was last consulted at (the till's parameter): where the use goes.
QString &lastAddress(const QString &partner);

} // namespace PartnerServices
