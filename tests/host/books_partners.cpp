// The partners' ledger (the stand-ins' file) against the base: every cashback use a partner holds
// stands on a standing sale, and every cancelled sale's use is cancelled there; every AME wallet
// payment is a payment of a standing sale or refunded; every cancelled sale with a GCOM phone
// has its GCOM cashback cancelled, and no standing one; so its CRM Bonus bonus.
#include "books_p.h"

#include <QFile>
#include <QMap>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

namespace Books::detail {

namespace {

// A sale's use at one cashback partner, as its ledger lines tell it.
struct PartnerUse
{
    QString partner;
    QString sale; // branch/desk/sale, as the partner keys it
    double amount = 0;
    bool cancelled = false;
};

QList<PartnerUse> usesOf(const QByteArray &ledger)
{
    QMap<QString, PartnerUse> uses;
    for (const QByteArray &line : ledger.split('\n')) {
        const QStringList fields = QString::fromUtf8(line).trimmed().split(QLatin1Char(';'));
        if (fields.size() < 4 || (fields.at(0) != QLatin1String("4all") && fields.at(0) != QLatin1String("uds")))
            continue;
        const QString &id = fields.at(1);
        if (!id.startsWith(QLatin1String("sale:")) && !id.startsWith(QLatin1String("cancel:")))
            continue; // a balance set anew belongs to no sale
        const QString sale = id.section(QLatin1Char(':'), 1);
        PartnerUse &use = uses[fields.at(0) + QLatin1Char('|') + sale];
        use.partner = fields.at(0).toUpper();
        use.sale = sale;
        if (id.startsWith(QLatin1String("sale:")))
            use.amount = fields.at(2).toDouble();
        else if (id.startsWith(QLatin1String("cancel:")))
            use.cancelled = true;
    }
    return uses.values();
}

// Each sale of the base by the partners' key: whether it stands.
QMap<QString, bool> standingByPartnerKey(QSqlDatabase &base)
{
    QMap<QString, bool> standing;
    QSqlQuery query(base);
    if (!query.exec(QStringLiteral("SELECT CDFILIAL, CDCAIXA, NRSEQVENDA, IDSITUVENDA FROM VENDA")))
        return standing;
    while (query.next())
        standing.insert(QStringList{query.value(0).toString().trimmed(), query.value(1).toString().trimmed(),
                                    query.value(2).toString().trimmed()}
                            .join(QLatin1Char('/')),
                        query.value(3).toString().trimmed() != QLatin1String("C"));
    return standing;
}

// The ids a partner's ledger lines of one kind name ("ame", "refund:"), each with its amount.
QMap<QString, double> idsOf(const QByteArray &ledger, const QString &partner, const QString &kind)
{
    QMap<QString, double> ids;
    for (const QByteArray &line : ledger.split('\n')) {
        const QStringList fields = QString::fromUtf8(line).trimmed().split(QLatin1Char(';'));
        if (fields.size() >= 4 && fields.at(0) == partner && fields.at(1).startsWith(kind))
            ids.insert(fields.at(1).mid(kind.size()), fields.at(2).toDouble());
    }
    return ids;
}

// One text column a row of `sql`, keyed by the first.
QMap<QString, QString> columnByKey(QSqlDatabase &base, const QString &sql)
{
    QMap<QString, QString> found;
    QSqlQuery query(base);
    if (query.exec(sql))
        while (query.next())
            found.insert(query.value(0).toString().trimmed(), query.value(1).toString().trimmed());
    return found;
}

// Every wallet payment the provider took: its sale standing and not refunded, or its sale
// cancelled (or never stored) and refunded.
void checkWalletPayments(QSqlDatabase &base, const QByteArray &ledger, QStringList &found)
{
    const QMap<QString, double> payments = idsOf(ledger, QStringLiteral("ame"), QStringLiteral("payment:"));
    if (payments.isEmpty())
        return;
    const QMap<QString, double> refunds = idsOf(ledger, QStringLiteral("ame"), QStringLiteral("refund:"));
    const QMap<QString, QString> situation = columnByKey(
        base, QStringLiteral("SELECT M.IDTRANSAME, V.IDSITUVENDA FROM MOVCAIXA M JOIN VENDA V ON V.CDFILIAL = M.CDFILIAL "
                             "AND V.CDCAIXA = M.CDCAIXA AND V.NRSEQVENDA = M.NRSEQVENDA WHERE COALESCE(M.IDTRANSAME, '') <> ''"));
    for (auto payment = payments.cbegin(); payment != payments.cend(); ++payment) {
        const QString paid = QStringLiteral("pagamento %1 de %2").arg(payment.key(), money(payment.value()));
        const bool refunded = refunds.contains(payment.key());
        if (!situation.contains(payment.key()) && !refunded)
            found << QStringLiteral("AME: %1 sem venda na base e não estornado").arg(paid);
        else if (situation.value(payment.key()) == QLatin1String("C") && !refunded)
            found << QStringLiteral("AME: %1 segue pago, mas a venda está cancelada").arg(paid);
        else if (situation.contains(payment.key()) && situation.value(payment.key()) != QLatin1String("C") && refunded)
            found << QStringLiteral("AME: %1 estornado, mas a venda está de pé").arg(paid);
        if (refunded && !same(refunds.value(payment.key()), payment.value()))
            found << QStringLiteral("AME: %1 estornado em %2").arg(paid, money(refunds.value(payment.key())));
    }
    for (auto refund = refunds.cbegin(); refund != refunds.cend(); ++refund)
        if (!payments.contains(refund.key()))
            found << QStringLiteral("AME: estorno %1 de um pagamento que a AME não recebeu").arg(refund.key());
}

// Every sale with a GCOM phone at a store that uses GCOM: cancelled at the platform (by its
// document number) exactly when it is cancelled in the base.
void checkGcomCancellations(QSqlDatabase &base, const QByteArray &ledger, QStringList &found)
{
    QSet<QString> cancelled;
    for (const QString &id : idsOf(ledger, QStringLiteral("gcom"), QStringLiteral("cancel:")).keys())
        cancelled.insert(id.section(QLatin1Char('/'), 1));
    const QMap<QString, QString> situation = columnByKey(
        base, QStringLiteral("SELECT V.NRNOTAFISCALCE, V.IDSITUVENDA FROM VENDA V JOIN LOJA L ON L.CDFILIAL = V.CDFILIAL "
                             "AND L.CDLOJA = V.CDLOJA WHERE COALESCE(V.NRTELGCOM, '') <> '' AND L.IDUTLINTEGCOM = 'S' "
                             "AND COALESCE(V.NRNOTAFISCALCE, '') <> ''"));
    for (auto sale = situation.cbegin(); sale != situation.cend(); ++sale) {
        const bool standing = sale.value() != QLatin1String("C");
        if (standing && cancelled.contains(sale.key()))
            found << QStringLiteral("GCOM: cashback da venda de documento %1 cancelado, mas a venda está de pé").arg(sale.key());
        else if (!standing && !cancelled.contains(sale.key()))
            found << QStringLiteral("GCOM: cashback da venda de documento %1 segue de pé, mas a venda está cancelada")
                         .arg(sale.key());
    }
}

// Every sale with a CRM Bonus bonus at a store that uses CRM Bonus: its bonus cancelled there (by
// the bonus id's first 9 characters, as the service is told) exactly when the sale is cancelled.
void checkCrmBonusCancellations(QSqlDatabase &base, const QByteArray &ledger, QStringList &found)
{
    const QMap<QString, double> cancelled = idsOf(ledger, QStringLiteral("crmbonus"), QStringLiteral("bonus:"));
    const QMap<QString, QString> situation = columnByKey(
        base, QStringLiteral("SELECT SUBSTR(V.NRIDBONUSCRM, 1, 9), V.IDSITUVENDA FROM VENDA V JOIN LOJA L "
                             "ON L.CDFILIAL = V.CDFILIAL AND L.CDLOJA = V.CDLOJA "
                             "WHERE COALESCE(V.NRIDBONUSCRM, '') <> '' AND L.IDCRMBONUS = 'S'"));
    for (auto sale = situation.cbegin(); sale != situation.cend(); ++sale) {
        const bool standing = sale.value() != QLatin1String("C");
        if (standing && cancelled.contains(sale.key()))
            found << QStringLiteral("CRM Bonus: bônus %1 cancelado, mas a venda está de pé").arg(sale.key());
        else if (!standing && !cancelled.contains(sale.key()))
            found << QStringLiteral("CRM Bonus: bônus %1 segue de pé, mas a venda está cancelada").arg(sale.key());
    }
}

} // namespace

void checkPartnerLedger(QSqlDatabase &base, const QByteArray &ledger, QStringList &found)
{
    checkWalletPayments(base, ledger, found);
    checkGcomCancellations(base, ledger, found);
    checkCrmBonusCancellations(base, ledger, found);
    const QList<PartnerUse> uses = usesOf(ledger);
    if (uses.isEmpty())
        return;
    const QMap<QString, bool> standing = standingByPartnerKey(base);
    for (const PartnerUse &use : uses) {
        const QString posted = use.amount > 0 ? QStringLiteral("uso de %1").arg(money(use.amount)) : QStringLiteral("uso");
        if (!standing.contains(use.sale)) {
            if (!use.cancelled)
                found << QStringLiteral("%1: %2 lançado para a venda %3, que a base não tem").arg(use.partner, posted, use.sale);
        } else if (standing.value(use.sale) && use.cancelled) {
            found << QStringLiteral("%1: %2 da venda %3 cancelado no parceiro, mas a venda está de pé")
                         .arg(use.partner, posted, use.sale);
        } else if (!standing.value(use.sale) && !use.cancelled && use.amount > 0) {
            found << QStringLiteral("%1: %2 da venda %3 segue lançado no parceiro, mas a venda está cancelada")
                         .arg(use.partner, posted, use.sale);
        }
    }
}

} // namespace Books::detail
