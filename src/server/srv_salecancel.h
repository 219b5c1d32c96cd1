#pragma once

#include <vendacons_export.h>

#include <outside/pkg_hrk00002_consumer.h>
#include <runtime/datapacket.h>
#include <runtime/variant.h>

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// Cancelling a saved sale and the lookups the cancellation screens read.
namespace Qub_movrela {
class DbConnection;
}

namespace Srv_Kal51000 {

// What the till sends to cancel a saved sale: the sale, the cancellation data it records, and
// the till's settings of the statement server and the partner integrations to be told.
struct SaleCancelRequest
{
    QString CDFILIAL;
    QString CDCAIXA;
    // NRNOTAFISCALCE for kinds "NFCe" and "NFCe-Sat", NRVENDAEXT for the others.
    QString number;
    // "NFCe", "NFCe-Sat", "C" (a consumer sale: personal credit or consumer debit), "I" (items of
    // a sale already cancelled, nothing written) or empty (a sale paid otherwise).
    QString kind;
    QString NRACESSOCANC;
    QString CDSUPERVISOR;
    QString DSOBSCANCUP;
    QDateTime DTABERTUR;
    QString DSARQXMLCANCNFCE;
    QString IDEXTCONSONLINE;
    QString CDURLWSEXTCONS;
    QString IDUTILFID4ALL;
    QString CDURLWSFID4ALL;
    QString IDUTILFIDUDS;
    QString CDURLWSFIDUDS;
    QString IDUTILINTEPROMO;
    QString CDURLINTEPROMO;
    QString IDDEBCONSCENTRAL;
    QString IDEXTCONSCENTRAL;
    QString CDURLFIDONLINE;
    QString IDUTILINTVALPRE;
    QString CDURLINTVALPRE;
    QString NRSEGREQVALPRE;
    QString IDUTICOREBANC;
    QString CDURLCOREBANC;
    QString NRTEMPOCOREBANC;
    QString IDUTILINTVIMO;
    QString CDURLINTVIMO;
    QString IDUTILFIXECRM;
    QString CDURLFIXECRM;
    QString IDCRMBONUS;
    QString CDURLCRMBONUS;
    QString CDAUTHCRMBONUS;
    QString CDCODECRMBONUS;
};

// Records the cancellation of a saved sale in one transaction and answers its item rows (a
// packet), or the failure with nothing changed. An empty packet: no open sale of that number
// (none, or already cancelled), nothing changed. Once committed, the central mirrors, the
// online statement export and the partner notifications follow; their failures are logged in
// Dados/logCancVenda and never turn the committed cancellation into a failure.
VENDACONS_EXPORT Variant getVendaNFisc(const SaleCancelRequest &request);
// getVendaNFisc's answer (`items`) with what the cashier must be told of the steps that followed
// the committed cancellation (`told`: a refund the partner refused or left pending, each naming
// its sale), for the door that shows messages.
struct SaleCancelAnswer
{
    Variant items;
    QStringList told;
};
VENDACONS_EXPORT SaleCancelAnswer getVendaNFiscAnswer(const SaleCancelRequest &request);

// A stored sale whose takings go back because it is being recorded cancelled, and the till's
// settings (only those of a SaleCancelRequest are read: the central base's and the online
// statement server's switches, "S" marking the reversal owed to them, and the partners'
// switches and addresses).
struct SaleGiveBack
{
    QString CDFILIAL;
    QString CDCAIXA;
    QString NRSEQVENDA;
    SaleCancelRequest till;
};

// Gives back, on `connection`, which must hold the open transaction that records the sale
// cancelled, everything the sale took: its statement lines come back reversed with the family
// balances, its payroll debit (the consumer's rows and the company's, the day's subsidy with
// them) is marked cancelled with the consumer's balance restored, and its benefits and points
// return. Files with it every step the sale then owes outside the base (the central base's
// debit, the statement server, the central balance, each partner its row names, the AME wallet's
// refund, the GCOM cashback), for concluiCancelamento. The one give-back of every road that
// records a sale cancelled; the caller runs it once a sale, when the sale turns cancelled. Empty
// on success (also for a sale not found), or the failure.
VENDACONS_EXPORT Variant devolveVendaCancelada(Qub_movrela::DbConnection &connection, const SaleGiveBack &sale);

// Files, on `connection`, which must hold the open transaction that records a sale never stored as
// cancelled, the steps its record owes outside the base for what the sale took before its save:
// the AME wallet's refund of the payments the record keeps, the GCOM cashback of the customer's
// phone. Nothing else was taken, so nothing else is given back. Empty, or the failure.
VENDACONS_EXPORT Variant arquivaPassosVendaNaoGravada(Qub_movrela::DbConnection &connection, const QString &CDFILIAL,
                                                      const QString &CDCAIXA, const QString &NRSEQVENDA);

// Once the cancellation committed: every step the sale still owes outside the base, each marked
// done when done. A step left undone (a partner that did not answer) stays for the next call,
// for this sale or by concluiCancelamentosPendentes; none is done twice. A step the partner
// refused for good is marked refused ("R"), never done: it is not sent again by itself, and it
// stays in the base for a person to settle with the partner. Never fails: each outcome goes to
// Dados/logCancVenda. Answers what the cashier must be told (a refusal, a refund left pending),
// each text naming its sale; the door that cancelled tells it.
VENDACONS_EXPORT QStringList concluiCancelamento(const SaleCancelRequest &till, const QString &CDFILIAL,
                                                 const QString &CDCAIXA, const QString &NRSEQVENDA);
// A cancelled sale as the partners the till reaches by its own clients know it.
struct CancelledSaleKey
{
    QString CDFILIAL;
    QString CDCAIXA;
    QString NRSEQVENDA;
    QString CDLOJA;
    QDateTime DTABERTUR;
};
// What a sender made of its step: done; refused for good by the partner; or left pending (the
// partner did not answer, the base did not give what the step needs). `told`: what the cashier
// must read of it, naming the sale (empty when nothing is to be said).
struct CancelStepResult
{
    enum class Outcome { Done, Refused, Pending };
    Outcome outcome = Outcome::Pending;
    QString told;
};
// Sends one such step ("AME": the wallet payments refunded; "GCOM": the cashback cancelled).
using CancelStepSender = std::function<CancelStepResult(const CancelledSaleKey &sale)>;
// The till's clients register their senders as the package loads; a step whose sender is not
// registered stays pending.
VENDACONS_EXPORT void setCancelStepSender(const QString &step, CancelStepSender sender);
// Whether the till already did a step the server sends itself ("4ALL": the cashback given back
// while the sale's cancellation record waited on the till): such a step is counted done, never
// sent again. The till's clients register the check as the package loads.
using CancelStepDoneCheck = std::function<bool(const CancelledSaleKey &sale)>;
VENDACONS_EXPORT void setCancelStepDoneCheck(const QString &step, CancelStepDoneCheck check);

// The steps every cancelled sale of the till's desk (till.CDFILIAL, till.CDCAIXA) still owes,
// done now: a start after a stop between a cancellation and its partners. Answers what the
// cashier must be told, as concluiCancelamento.
VENDACONS_EXPORT QStringList concluiCancelamentosPendentes(const SaleCancelRequest &till);

// The till's settings a cancellation is told with, read in this one place for every door (the
// screen's and the host's): the switches and addresses of the statement server, the central
// base and the partners from the till's parameter row (PARAMETROSQUB.CDS, `parameters`), the
// store's CRM Bonus settings from its row of getDadosCRMBONUS (`crmBonus`). A packet without a
// row sets nothing of its own; the branch and the desk are set only where the request has none.
VENDACONS_EXPORT void fillTillCancelSettings(SaleCancelRequest &request, const DataPacket &parameters,
                                             const DataPacket &crmBonus);
// The same where the store's CRM Bonus row is not at hand (the host's doors): it is read from the
// base for the branch and store of `parameters` (getDadosCRMBONUS); a base that does not give
// it leaves the CRM Bonus settings empty, logged.
VENDACONS_EXPORT void fillTillCancelSettingsFromBase(SaleCancelRequest &request, const DataPacket &parameters);

// Tells CRM Bonus that the bonus of a cancelled sale is void: an XML document (company code,
// authorisation, the bonus id's first 9 characters, the NFC-e code) posted to the address plus
// "/cancelBonus". True when the service accepted it; never throws. The log leaves out the
// authorisation value.
VENDACONS_EXPORT bool criaOrdemCRMBONUS(const QString &CDURLCRMBONUS, const QString &CDAUTHCRMBONUS,
                                        const QString &CDCODECRMBONUS, const QString &NRIDBONUSCRM,
                                        const QString &NRNFCECRMBONUS);

// The items of the desk's sale with that number whose products print a cancellation ticket;
// a packet, or the failure.
VENDACONS_EXPORT Variant getItemsCancelados(const QString &CDFILIAL, const QString &CDCAIXA, const QString &number);
// The same for the composition items of the sale.
VENDACONS_EXPORT Variant getItemsCanceladosEst(const QString &CDFILIAL, const QString &CDCAIXA,
                                               const QString &number);
// The open NF-e sale with its NF-e data for cancelling it (one row per item); or the failure.
VENDACONS_EXPORT Variant getVendaCanNFCe(const QString &CDFILIAL, const QString &CDCAIXA, const QString &NRNOTAFISCALCE,
                                         const QDateTime &DTABERTUR);
// IDOBRIGAOBSCAN of the store ("S": the cancellation note is mandatory); empty without a row;
// or the failure.
VENDACONS_EXPORT Variant getObrigaObsCan(const QString &CDFILIAL, const QString &CDLOJA);
// IDDTEMISCANC of the branch's sale parameters; empty without a row.
VENDACONS_EXPORT Variant getIDDTEMISCANC(const QString &CDFILIAL);
// The card program's charges of the desk's sale: its movements with a card NSU (CDNSUHOSTTEF)
// and the program's control number (NRCONTROLTEF), and the value each took (VRMOVIVEND), in
// payment order; a packet, or the failure.
VENDACONS_EXPORT Variant getCartoesVenda(const QString &CDFILIAL, const QString &CDCAIXA, const QString &NRSEQVENDA);

} // namespace Srv_Kal51000
