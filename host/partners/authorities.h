#pragma once

#include "documentledger.h"

#include <outside/pkg_hrk00001.h>
#include <outside/pkg_hrk00002.h>

#include <QDate>
#include <QDateTime>
#include <QString>

// The simulated fiscal authorities of the stand-in host: the NFC-e authority that the sale
// save asks for an authorisation, and the SAT device that transmits a CF-e. Each issues a
// document number and an access key and keeps the document as XML in the day's folder of the
// site ("Dados/XML_NFCe_Sat/<branch>-<desk>-<yyyy-MM-dd>/", the start-up's stRecebAux2).
//
// The site file "Dados/Autoridade.txt" makes them misbehave on purpose: a line "NFCE=RECUSA"
// or "SAT=TEMPO" (one authority), or a single word for both. Words: "ACEITA" (default),
// "RECUSA" (the document is rejected), "TEMPO" (no answer: a time-out, answered at once, the
// host never waits). A line "SERIE=n" gives the NFC-e series (default "1").
namespace Authorities {

enum class Behaviour { Accept, Refuse, TimeOut };

// How the authority named "NFCE" or "SAT" behaves now (the file is read at every call).
Behaviour behaviourOf(const QString &authority);

// The one reader of the site's "Dados/Autoridade.txt": what its line "NAME=..." says, as written
// (empty when it says nothing), and what a word of it means: "RECUSA" or "REJEITA" a refusal,
// "TEMPO" or "TIMEOUT" no answer, anything else acceptance. The ledger's cancellations
// ("NFCE_CANCELAMENTO=", "SAT_CANCELAMENTO=") read the same words as the issuing does.
QString setting(const QString &name);
Behaviour behaviourOfWord(const QString &word);

// The day's folder of electronic documents on this site, with a trailing slash.
QString dayFolder(const QString &cdFilial, const QString &cdCaixa, const QDate &day);

// Where the SAT keeps each CF-e it issued, whole, as the device holds it.
inline constexpr const char *SatCopies = "Dados\\Autoridade\\SAT";
// The CF-e of access key `key` as the SAT holds it; empty when it holds none.
QString satCopyOf(const QString &key);
// The CF-e of `key` in the till's `folder`, from the SAT when the till has no copy (it stopped
// between the SAT's answer and its copy); false when neither holds it.
bool keepCfeInFolder(const QString &folder, const QString &key);

// The 44-digit access key: state, year and month, CNPJ, model, series, number, emission kind,
// a code and the modulo-11 check digit.
QString accessKey(const QString &sgEstado, const QDate &date, const QString &cnpj, const QString &model,
                  const QString &series, const QString &number, const QString &code);
int checkDigit(const QString &digits);

// One NFC-e to authorise: the sale as stored and the rows of its items.
struct NfceDocument
{
    QString cdFilial;
    QString cdCaixa;
    QString number;
    QString series;
    QString environment;  // IDAMBTRABNFCE
    QString sgEstado;
    QString buyerDocument;
    double total = 0;
    double serviceCharge = 0; // part of the total no item holds: the document's other charges
    DataPacket items;     // cdsVenda: CDPRODUTO, NMPRODUTO, QTPRODCOMVEN, VRPRECCOMVEN, VRUNITVENDCL,
                          // VRDESCCOMVEN, VRACRCOMVEN
    DataPacket payments;  // cdsMovCaixa: IDTIPORECE, VRMOVIVEND (what stays paid), VRTROCO (its change)
    QDateTime issuedAt;
};

struct NfceResult
{
    enum class Status { Authorised, Contingency, Refused };
    Status status = Status::Refused;
    QString accessKey;
    QString qrText;
    QString protocol;
    QString message;      // the authority's words (the rejection, or the time-out)
    QString xmlFile;      // where the document was kept
};

// The fiscal code of a means of payment (tPag of the NFC-e, cMP of the CF-e) for a receipt
// kind (IDTIPORECE): "01" cash, "03" credit card, "04" debit card, "05" the store's own
// credit (the badge's personal credit and consumer debit), "11" meal voucher, "17" PIX,
// "18" digital wallet, "99" any other.
QString paymentCode(const QString &idTipoRece);

// The documents as the authorities keep them: the authorised (or contingency) NFC-e, and the
// CF-e the SAT signs (its items and payments as NfceDocument's, `tax` the approximate tax
// text). Each payment is written with what the customer handed over (the amount that stays
// paid plus its change), and the change of the sale after them. An item's addition is its own
// other charges (vOutro); a sale's service charge is the total's, beside the items' values.
QString nfceXml(const NfceDocument &document, const QString &key, const QString &protocol, bool contingency);
QString cfeXml(const QString &key, const QString &serial, const QString &number, const QDateTime &issuedAt,
               const QString &buyer, const DataPacket &items, const DataPacket &payments, double total,
               const QString &tax, double serviceCharge = 0);

// While one lives, the branch's CNPJ the documents are keyed by is read from the base once: a
// sale's save names its NFC-e in the sale's note, then asks for it, within one save. Scopes
// nest; the outermost holds.
class HeldBranchCnpj
{
public:
    HeldBranchCnpj();
    ~HeldBranchCnpj();
    HeldBranchCnpj(const HeldBranchCnpj &) = delete;
    HeldBranchCnpj &operator=(const HeldBranchCnpj &) = delete;

private:
    bool m_outermost = false;
};

// The access key the till gives its NFC-e `number` of `series` issued on `day`: the same key the
// authority authorises it under, so a sale's note can name its document before it is asked for.
QString nfceAccessKey(const QString &cdFilial, const QString &cdCaixa, const QString &sgEstado, const QDate &day,
                      const QString &series, const QString &number);

// The NFC-e `number` of `series` of the desk as the authority holds it (by `key` when given,
// else by number and series); one its ledger does not hold is still authorised when the till
// keeps the authority's answer, the authorised XML, in one of the desk's day folders: the
// answer left the authority only after it authorised the document. Not found otherwise.
DocumentLedger::Document authorisedNfce(const QString &cdFilial, const QString &cdCaixa, const QString &key,
                                        const QString &number, const QString &series);

// An NFC-e issued in contingency: the till keeps its XML in one of the desk's day folders and
// the authority has never seen it. It is the routine that sends contingency documents that takes
// it there (and cancels it there once its sale is cancelled), so its number is used: never voided.
struct ContingencyNfce
{
    QString key;    // empty: the till keeps no contingency XML of that number
    QString qrText; // as the sale stores it (DSQRCODEVENDA)
};
ContingencyNfce keptContingencyNfce(const QString &cdFilial, const QString &cdCaixa, const QString &number,
                                    const QString &series, const QString &environment);

// Asks the authority; an authorised document and one issued in contingency (time-out) are
// kept in the day's folder; a refused one is not kept.
NfceResult authoriseNfce(const NfceDocument &document);

// The host routines.
SatAnswer SATOnline(const SatTransmitRequest &request);
// The QR-code sale's SAT road: the sale's XML ("VENDA" only), then its transmission.
TextAnswer GeraArqXmlSat(const SatXmlRequest &request);
SatAnswer EmitirVenda(const SatEmitRequest &request);
Variant AtualizaVendaSat(const SatUpdateRequest &request);
TextAnswer getNumeroSerieNFCe(const NfceSeriesRequest &request);
TextAnswer getDataEmissNFCe();

} // namespace Authorities
