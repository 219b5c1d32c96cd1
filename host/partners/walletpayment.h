#pragma once

#include <QList>
#include <QString>
#include <QStringList>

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

// Takes the payment; once taken it is pending (below) until the base holds it.
Result pay(const QString &cdFilial, double amount);

// A payment the provider took that no movement of the base holds yet: kept in
// Dados/AmePendentes.txt from the provider's answer until the save that holds it, so that a till
// stopped in between, or a payment screen left unpaid after taking it, gives the money back.
struct Taken
{
    QString cdFilial;
    QString paymentId;
    QString captureId;
    double amount = 0;
};

QList<Taken> pending();
// The wallet payments among `paymentIds` are held by the base now: no longer pending.
void held(const QStringList &paymentIds);

enum class Refund { Done, Refused, Unanswered };
// The payment refunded by its own id, which the provider refunds once however often it is asked;
// a refund done or refused for good (logged) is no longer pending, one unanswered stays.
// `told`, when given, receives what the operator must read of a refund not done (refused: a
// person settles it with AME; unanswered: it goes again at the next start); empty once done.
Refund refund(const Taken &payment, QString *told = nullptr);

} // namespace WalletPayment
