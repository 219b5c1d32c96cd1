// The sale's documents: the NFC-e authorised inside the save's transaction, the fiscal receipt
// closed and the card charge confirmed once the sale is stored, and the NFC-e of a sale that was
// not stored cancelled.

#include "salesaving_p.h"

#include <host/devices/cardterminal.h>
#include <host/devices/fiscalprinter.h>
#include <host/ground/hostlog.h>
#include <host/ground/salevalue.h>
#include <host/partners/documentcancel.h>
#include <host/partners/documentledger.h>

#include <runtime/clock.h>

namespace SaleSaving::detail {

namespace {

// The means the customer paid with, each with its receipt kind, for the document's payments.
DataPacket documentPayments(const DataPacket &payments)
{
    DataPacket rows;
    rows.fields = {{QStringLiteral("IDTIPORECE")}, {QStringLiteral("VRMOVIVEND"), FieldType::Double},
                   {QStringLiteral("VRTROCO"), FieldType::Double}};
    for (int row = 0; row < payments.rows.size(); ++row)
        rows.rows.append({paymentKind(payments, row), numberOf(payments, row, "VRMOVIVEND"),
                          numberOf(payments, row, "VRTROCO")});
    return rows;
}

Authorities::NfceDocument nfceDocument(const SaleKey &key, const ClosingHeader &header, const DataPacket &items,
                                       const DataPacket &payments)
{
    Authorities::NfceDocument document;
    document.cdFilial = key.cdFilial;
    document.cdCaixa = key.cdCaixa;
    document.number = header.documentNumber.isEmpty() ? header.stRecebAux9 : header.documentNumber;
    document.series = header.stRecebAux24.isEmpty() ? QStringLiteral("1") : header.stRecebAux24;
    document.environment = header.idAmbTrabNfce;
    document.sgEstado = header.sgEstadoFili;
    document.buyerDocument = textOf(items, 0, "NRINSCRCONS");
    document.total = SaleValue::saleTotal(items);
    document.serviceCharge = SaleValue::serviceCharge(items);
    document.items = items;
    document.payments = documentPayments(payments);
    document.issuedAt = Clock::now();
    return document;
}

} // namespace

// Authorises the NFC-e inside the open transaction and records its answer on the sale. A
// save made again after a lost session records the authorisation it already holds: the
// authority refuses a second request for the same number, and the first one stands.
bool issueNfce(Writer &writer, const SaleKey &key, const ClosingHeader &header, const DataPacket &items,
               const DataPacket &payments, ClosingAnswer &answer, std::optional<Authorities::NfceResult> *authorised,
               bool *refused)
{
    if (!*authorised) {
        Authorities::NfceResult asked = Authorities::authoriseNfce(nfceDocument(key, header, items, payments));
        if (asked.status == Authorities::NfceResult::Status::Refused) {
            *refused = true;
            writer.fail(asked.message);
            return false;
        }
        *authorised = std::move(asked);
    }
    const Authorities::NfceResult &nfce = **authorised;
    const bool contingency = nfce.status == Authorities::NfceResult::Status::Contingency;
    answer.nfceText1 = nfce.accessKey;
    answer.nfceText2 = nfce.qrText;
    answer.nfceStatus = contingency ? QStringLiteral("CONTIGENCIA_SP") : QStringLiteral("AUTORIZADA");
    Qub_movrela::Params params{{QStringLiteral("P_CHAVE"), nfce.accessKey},
                               {QStringLiteral("P_STATUS"), contingency ? QStringLiteral("P") : QStringLiteral("A")},
                               {QStringLiteral("P_PROTOCOLO"), nfce.protocol},
                               {QStringLiteral("P_QRCODE"), nfce.qrText},
                               {QStringLiteral("P_EMISSAO"), Clock::now()}};
    for (const auto &[column, value] : key.values())
        params.append({QStringLiteral("P_") + column, value});
    return writer.runLater(QStringLiteral("NFCe"),
                      QStringLiteral("UPDATE VENDA SET NRACESSONFCE = :P_CHAVE, IDSTATUSNFCE = :P_STATUS, "
                                     "NRPROTOCOLONFCE = :P_PROTOCOLO, DSQRCODEVENDA = :P_QRCODE, DTEMISSAONFCE = :P_EMISSAO "
                                     "WHERE CDFILIAL = :P_CDFILIAL AND CDCAIXA = :P_CDCAIXA AND NRSEQVENDA = :P_NRSEQVENDA"),
                      params, QStringLiteral("NFCE"));
}

// The stored sale's NFC-e number is used (authorised or issued in contingency): it leaves the
// numbers filed for voiding in the same transaction, so no number is both on a stored sale and
// awaiting voiding, and a sale that is not stored leaves its number filed.
bool unfileUsedNfceNumber(Writer &writer, const ClosingHeader &header)
{
    const Qub_movrela::Params params{{QStringLiteral("P_CDFILIAL"), header.cdFilial},
                                     {QStringLiteral("P_CDCAIXA"), header.cdCaixa},
                                     {QStringLiteral("P_NRNOTAFISCALCE"), header.documentNumber},
                                     {QStringLiteral("P_CDSERIENFCE"), header.stRecebAux24},
                                     {QStringLiteral("P_IDTPAMBNFCE"), header.idAmbTrabNfce}};
    return writer.runLater(QStringLiteral("NFCeUsada"),
                      QStringLiteral("DELETE FROM INUTILIZANFCE WHERE CDFILIAL = :P_CDFILIAL AND CDCAIXA = :P_CDCAIXA "
                                     "AND NRNOTAFISCALCE = :P_NRNOTAFISCALCE "
                                     "AND COALESCE(CDSERIENFCE, '') = COALESCE(:P_CDSERIENFCE, '') "
                                     "AND COALESCE(IDTPAMBNFCE, '') = COALESCE(:P_IDTPAMBNFCE, '') "
                                     "AND IDSTATUSNFCE = 'P'"),
                      params, QStringLiteral("INUTILIZANFCE"));
}

// The counter sale's receipt on the fiscal printer ends once the sale is stored: a sale that
// could not be stored finds its receipt still open, and the settlement cancels it.
// False when the receipt stays open.
bool closeFiscalReceipt(const ClosingHeader &header, const DataPacket &items, const DataPacket &payments)
{
    if (header.stRecebAux20 == QLatin1String("N") || header.stRecebAux20 == QLatin1String("S")
        || header.nrSerieImp.trimmed().isEmpty())
        return true;
    FiscalPrinter &printer = FiscalPrinter::forSite();
    if (!printer.receiptOpen())
        return true;
    // A road whose payment screen did not reach the printer: the stored payments close it, with
    // the sale's own discount and service charge on its subtotal.
    QString refusal = printer.paymentsRegistered()
        ? QString()
        : printer.registerPayments(payments, SaleValue::saleDiscount(items), SaleValue::serviceCharge(items));
    if (refusal.isEmpty())
        refusal = printer.endClosing();
    if (!refusal.isEmpty())
        HostLog::write(QStringLiteral("cupom fiscal da venda não fechado: ") + refusal);
    return refusal.isEmpty();
}

// The card charge stands once the sale's document does: the fiscal receipt closed, the NFC-e
// authorised, or the sale stored on a desk of non-fiscal receipts. A SAT desk confirms after
// its CF-e is transmitted, and an NFC-e in contingency is undone by the settlement.
void confirmCardCharge(const ClosingHeader &header, const ClosingAnswer &answer)
{
    if (header.stRecebAux20 == QLatin1String("S"))
        return;
    if (header.stRecebAux20 == QLatin1String("N") && answer.nfceStatus != QLatin1String("AUTORIZADA"))
        return;
    const HostResult confirmed = CardTerminal::FinalizaTransTef(TefFinishRequest{true});
    if (!confirmed.ok)
        HostLog::write(QStringLiteral("cartão da venda não confirmado: ") + confirmed.failure);
}

// What became of the NFC-e of a save that did not store its sale, in words for the log.
QString cancelUnsavedNfce(const ClosingHeader &header, const QString &key)
{
    const QString number = header.documentNumber.isEmpty() ? header.stRecebAux9 : header.documentNumber;
    const QString series = header.stRecebAux24.isEmpty() ? QStringLiteral("1") : header.stRecebAux24;
    const DocumentLedger::Cancellation cancellation =
        DocumentLedger::cancelNfce(DocumentLedger::findNfce(key, number, series),
                                   {Authorities::dayFolder(header.cdFilial, header.cdCaixa, Clock::now().date()), {}});
    return cancellation.done()
        ? QStringLiteral("A NFC-e %1, já autorizada, foi cancelada na autoridade.").arg(number)
        : QStringLiteral("A NFC-e %1 foi autorizada e não pôde ser cancelada na autoridade (%2): cancele-a na SEFAZ.")
              .arg(number, cancellation.words);
}

} // namespace SaleSaving::detail
