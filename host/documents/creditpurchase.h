#pragma once

#include <outside/pkg_hrk00002.h>

#include <QStringList>

class ClientDataSet;

// The stand-in host's part of the credit purchase: the voucher of a till that issues
// electronic documents (the badge search is the consumer dialog's).
namespace CreditPurchaseHost {

// The personal-credit voucher on the non-fiscal printer 3 (Dados/ImpressoraNaoFiscal/<port>.txt).
HostResult Imp_Compr_Cred(const CreditPurchaseVoucherRequest &request);

// The voucher's text.
QString voucherText(const CreditPurchaseVoucherRequest &request);

// What a credit-load voucher says on every printer (the fiscal printer's voucher and the
// non-fiscal one): the consumer, the family credited, the deposit, the voucher's number when
// it has one, each tender and the load's total, on 48 columns.
QStringList loadLines(const QString &consumer, const QString &family, const QString &deposit,
                      const QString &voucherNumber, const DataPacket &payments);

// A cancelled load's voucher: the money given back to the consumer, printed where the desk
// prints its load vouchers.
struct LoadReturnVoucher
{
    QString consumer;
    QString family;
    QString deposit;
    DataPacket payments;   // the load's cash movements: NMTIPORECE, VRMOVIVEND
    bool electronicDesk = false; // NFC-e or SAT: non-fiscal printer 3, else the fiscal printer's tape
    QString cdPortImpNf3;
    QString nmFilial;
    QString dsEndeFili;
    QString nmMunicipioFili;
    QString nmCaixa;
    QString dsObsCupFis;
};

// What the cancelled load's voucher says on every printer: the consumer, the family, the
// deposit, each tender the load was paid with and the total given back, on 48 columns.
QStringList returnLines(const QString &consumer, const QString &family, const QString &deposit,
                        const DataPacket &payments);

// The voucher's text on the non-fiscal printer, headed as the load's voucher is.
QString returnVoucherText(const LoadReturnVoucher &voucher);

// Prints the voucher; answers the printer's refusal, empty when printed.
QString printLoadReturn(const LoadReturnVoucher &voucher);

} // namespace CreditPurchaseHost
