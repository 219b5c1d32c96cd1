#pragma once

#include <QString>

// The AME wallet payment the host's payment screen takes: the customer pays in the wallet's app
// and the provider answers the payment's id and its capture's, which the sale's cash movement
// keeps (MOVCAIXA IDTRANSAME, IDTRANSAMECAPT) so that a cancelled sale's refund names them.
// The provider and the branch's credentials are PARAVEND's (as the refund reads them): a token by
// Basic credentials, then "/payment" with the amount in cents by bearer token.
namespace WalletPayment {

struct Result
{
    bool ok = false;
    QString paymentId;
    QString captureId;
    QString failure; // why not, for the log and the operator
};

Result pay(const QString &cdFilial, double amount);

} // namespace WalletPayment
