#pragma once

#include <vendacons_export.h>

#include <runtime/variant.h>

#include <QDateTime>
#include <QString>

class TrdmVendaCons;

// Order passwords: the number called out when an order is ready. The sequential ones come
// from the branch's daily counter of the next-number service (NOVOCODIGO, key "VENDADIA" +
// branch + short date); the random ones are checked against the passwords already in use.
namespace Srv_Kal51000 {

// The next password of the branch's counter for `date`, as text; Variant::failure when the
// next-number service fails.
VENDACONS_EXPORT Variant getSenhaCupom(const QString &CDFILIAL, const QDateTime &date);
// Boolean: True when the password is taken today in the branch, by a sale of any of its cash
// desks or by an item of one of its open restaurant sales; Variant::failure on a failure.
// CDCAIXA is kept for the callers; uniqueness holds across the branch.
VENDACONS_EXPORT Variant getSenhaRandonExist(const QString &CDFILIAL, const QString &CDCAIXA, const QString &CDSENHAPED);
// Restarts the branch's counter for the day `date` ("dd/mm/yyyy"): the next getSenhaCupom of
// that day answers 1. Empty (also when the counter did not exist), or the failure. Works on
// the next-number service's session: it never commits or rolls back the caller's transaction.
VENDACONS_EXPORT Variant ReiniciaSenhaCupom(const QString &CDFILIAL, const QString &date);
// Takes for desk CDCAIXA today the first password free from `start` on, round the range from
// `lowest` to `highest` (written five wide), in one statement however full the range is: the
// password taken as text; "" when every one of the range is in use; the failure. Free: no sale of
// the branch today, no open table and no other desk has it (one this desk took for a sale it did
// not save serves it again); two tills taking at once never get one password.
VENDACONS_EXPORT Variant setSenhaPedLivre(const QString &CDFILIAL, const QString &CDCAIXA, int lowest, int highest,
                                          int start);

} // namespace Srv_Kal51000

namespace PagerReservation {

// setSenhaPedLivre on the sessions of `module` (each till has its own).
VENDACONS_EXPORT Variant takeFree(TrdmVendaCons &module, const QString &CDFILIAL, const QString &CDCAIXA, int lowest,
                                  int highest, int start);

} // namespace PagerReservation
