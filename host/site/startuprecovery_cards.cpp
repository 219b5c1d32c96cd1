// The card charges a start settles: confirmed when a standing sale holds them, undone otherwise.

#include "startuprecovery_p.h"

#include <host/devices/cardterminal.h>
#include <host/ground/hostdatabase.h>
#include <host/ground/hostlog.h>
#include <host/partners/walletpayment.h>

#include <runtime/ptbr.h>
#include <runtime/sitepaths.h>

#include <QDir>

namespace StartupRecovery::detail {

// The charges of a sale the till keeps standing with its document are confirmed at once.
void confirmCharges(CardProgramAtStart &cards, const QStringList &nsus)
{
    for (const QString &nsu : nsus) {
        const CardTerminal::Result confirmed = cards.finish(true, nsu);
        if (!confirmed.ok)
            HostLog::write(QStringLiteral("recuperação: o cartão NSU %1 não foi confirmado: %2").arg(nsu, confirmed.failure));
    }
}

// Every card charge the till took for a sale and did not settle before it stopped is settled
// now, by the base: confirmed when a standing sale holds it, undone otherwise (its sale was
// recorded cancelled, or never stored). A charge a movement without a sale holds (a credit
// load) is its own road's, which settles it at the start of the screen. A base that does not
// answer leaves it for the next start, and so does a card program that does not answer.
void settleCardCharges(CardProgramAtStart &cards)
{
    for (const QString &nsu : CardTerminal::unsettledCharges()) {
        const HostDatabase::Rows rows = HostDatabase::query(
            QStringLiteral("hostCartaoDaVenda"),
            QStringLiteral("SELECT (SELECT COUNT(*) FROM MOVCAIXA M JOIN VENDA V ON V.CDFILIAL = M.CDFILIAL "
                           "AND V.CDCAIXA = M.CDCAIXA AND V.NRSEQVENDA = M.NRSEQVENDA WHERE M.CDNSUHOSTTEF = :P_NSU "
                           "AND V.IDSITUVENDA = 'O' AND COALESCE(M.IDTIPOMOVIVE, '') <> 'C'), "
                           "(SELECT COUNT(*) FROM MOVCAIXA WHERE CDNSUHOSTTEF = :P_NSU AND COALESCE(NRSEQVENDA, '') = ''), "
                           "(SELECT COUNT(*) FROM MOVCAIXA M JOIN VENDA V ON V.CDFILIAL = M.CDFILIAL "
                           "AND V.CDCAIXA = M.CDCAIXA AND V.NRSEQVENDA = M.NRSEQVENDA WHERE M.CDNSUHOSTTEF = :P_NSU "
                           "AND V.IDSITUVENDA = 'O' AND V.IDTPEMISVEND = 'S' AND COALESCE(V.NRACESSONFCE, '') = '')"),
            {{QStringLiteral("P_NSU"), nsu}});
        if (!rows.ok()) {
            HostLog::write(QStringLiteral("recuperação: o cartão NSU %1 fica pendente: a base não respondeu (%2)").arg(nsu, rows.error));
            continue;
        }
        if (!rows.rows.isEmpty() && rows.rows.first().value(1).toInt() > 0)
            continue;
        // A SAT sale stored without its CF-e is neither sold nor undone yet: its charge waits for it.
        if (!rows.rows.isEmpty() && rows.rows.first().value(2).toInt() > 0) {
            HostLog::write(QStringLiteral("recuperação: o cartão NSU %1 fica pendente: a venda dele está gravada sem o CF-e").arg(nsu));
            continue;
        }
        const bool stands = !rows.rows.isEmpty() && rows.rows.first().value(0).toInt() > 0;
        const CardTerminal::Result settled = cards.finish(stands, nsu);
        HostLog::write(settled.ok ? QStringLiteral("recuperação: cartão NSU %1 %2").arg(nsu, stands ? QStringLiteral("confirmado")
                                                                                                      : QStringLiteral("desfeito"))
                                  : QStringLiteral("recuperação: cartão NSU %1 não acertado: %2").arg(nsu, settled.failure));
    }
}

QStringList walletPaymentsOf(const DataPacket &movements)
{
    QStringList ids;
    for (int row = 0; row < movements.rows.size(); ++row) {
        const Variant id = movements.value(row, QStringLiteral("IDTRANSAME"));
        if (!id.isBlank() && !id.toString().trimmed().isEmpty())
            ids << id.toString().trimmed();
    }
    return ids;
}

namespace {

// The wallet payments the sales still in the till's files took (the interrupted sale, the sales
// kept aside with their NFC-e): theirs to give back or keep, as their sale ends.
QStringList walletPaymentsOfKeptSales(const DataPacket &parameters)
{
    const QString dsDirCad = parameter(parameters, "DSDIRCAD");
    QStringList folders{dsDirCad};
    const QString kept = dsDirCad + QString::fromLatin1(KeptSales);
    for (const QString &name : QDir(SitePaths::resolve(kept)).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        folders << kept + QStringLiteral("\\") + name + QStringLiteral("\\");
    QStringList ids;
    for (const QString &folder : folders) {
        const SaveNote note = readNote(recoveryPath(folder, SaleFile));
        if (note.sameSale)
            ids << walletPaymentsOf(note.payments);
    }
    return ids;
}

} // namespace

void settleWalletPayments(const DataPacket &parameters, const Say &say)
{
    const QList<WalletPayment::Taken> pending = WalletPayment::pending();
    if (pending.isEmpty())
        return;
    const QStringList keptSales = walletPaymentsOfKeptSales(parameters);
    QStringList held;
    QStringList unanswered;
    for (const WalletPayment::Taken &payment : pending) {
        const HostDatabase::Rows rows = HostDatabase::query(
            QStringLiteral("hostPagamentoAme"), QStringLiteral("SELECT COUNT(*) FROM MOVCAIXA WHERE IDTRANSAME = :P_ID"),
            {{QStringLiteral("P_ID"), payment.paymentId}});
        if (!rows.ok()) {
            HostLog::write(QStringLiteral("recuperação: o pagamento AME %1 fica pendente: a base não respondeu (%2)")
                               .arg(payment.paymentId, rows.error));
            continue;
        }
        if (!rows.rows.isEmpty() && rows.rows.first().value(0).toInt() > 0) {
            held << payment.paymentId;
            continue;
        }
        if (keptSales.contains(payment.paymentId))
            continue;
        const WalletPayment::Refund refunded = WalletPayment::refund(payment);
        if (refunded == WalletPayment::Refund::Unanswered)
            unanswered << payment.paymentId;
        else if (refunded == WalletPayment::Refund::Done)
            say(QStringLiteral("O pagamento AME %1 de %2, de uma venda que não foi gravada, foi estornado ao cliente.")
                    .arg(payment.paymentId, PtBr::FormatCurr(payment.amount)));
        else
            say(QStringLiteral("O pagamento AME %1 de %2, de uma venda que não foi gravada, não pôde ser estornado: a AME "
                               "recusou. Resolva o estorno com a AME.")
                    .arg(payment.paymentId, PtBr::FormatCurr(payment.amount)));
    }
    WalletPayment::held(held);
    if (!unanswered.isEmpty())
        say(QStringLiteral("O estorno AME dos pagamentos %1, de uma venda que não foi gravada, não foi respondido. Fica "
                           "pendente e será reenviado no próximo início do sistema.")
                .arg(unanswered.join(QStringLiteral(", "))));
}

} // namespace StartupRecovery::detail
