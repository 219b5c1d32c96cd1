// The cashback partners' ledger (the stand-ins' file) against the base: every use a partner holds
// stands on a standing sale, and every cancelled sale's use is cancelled there.
#include "books_p.h"

#include <QFile>
#include <QMap>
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

} // namespace

void checkPartnerLedger(QSqlDatabase &base, const QByteArray &ledger, QStringList &found)
{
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
