#include "srv_passwords.h"

#include "servercall.h"
#include "trdmvendacons.h"

#include <outside/qub_proximocodigo.h>

#include <runtime/clock.h>

#include <QDebug>

using Qub_proximocodigo::TdtmQubProxCodigo;

namespace {

// Today is a range of sale dates bound from the till's clock, the same on both kinds.
const Statement adqSenhaRandom{"adqSenhaRandom",
    "SELECT 1 AS IDEXISTE FROM VENDA WHERE CDFILIAL = :P_CDFILIAL AND CDSENHAPED = :P_CDSENHAPED "
    "AND DTENTRVENDA >= :P_DTINICIO AND DTENTRVENDA < :P_DTFIM "
    "UNION ALL "
    "SELECT 1 AS IDEXISTE FROM ITCOMANDAVEN I JOIN VENDAREST V ON V.CDFILIAL = I.CDFILIAL "
    "AND V.NRVENDAREST = I.NRVENDAREST WHERE I.CDFILIAL = :P_CDFILIAL AND I.CDSENHAPED = :P_CDSENHAPED "
    "AND V.DTHRFECHMESA IS NULL"};

// The numbers of the branch in use today by another sale or desk: a sale's, an open table's,
// or one another desk has taken. This desk's own (taken for a sale it did not save) may serve
// again.
#define VC_USED_TODAY \
    "USADAS(CDSENHAPED) AS (" \
    "SELECT CDSENHAPED FROM VENDA WHERE CDFILIAL = :P_CDFILIAL AND CDSENHAPED IS NOT NULL " \
    "AND DTENTRVENDA >= :P_DTINICIO AND DTENTRVENDA < :P_DTFIM " \
    "UNION ALL " \
    "SELECT I.CDSENHAPED FROM ITCOMANDAVEN I JOIN VENDAREST V ON V.CDFILIAL = I.CDFILIAL " \
    "AND V.NRVENDAREST = I.NRVENDAREST WHERE I.CDFILIAL = :P_CDFILIAL AND I.CDSENHAPED IS NOT NULL " \
    "AND V.DTHRFECHMESA IS NULL " \
    "UNION ALL " \
    "SELECT CDSENHAPED FROM SENHAPEDRESERVA WHERE CDFILIAL = :P_CDFILIAL AND DTSENHAPED = :P_DTSENHAPED " \
    "AND CDCAIXA <> :P_CDCAIXA)"
// A number written five wide, the same on both kinds.
#define VC_FIVE_WIDE "SUBSTR(CAST(100000 + NR AS VARCHAR(6)), 2, 5)"

// Finding a free number and taking it is one statement, whether the range is nearly full or
// full: a walk from :P_INICIO round the range that stops at the first number no one uses, and
// the reservation of that number under the key of SENHAPEDRESERVA (branch, day, number). The
// key decides between tills taking one number at once: on PostgreSQL the second waits for the
// first's row, then finds it there, and the row answered names the desk that holds it. No row
// answered: every number of the range is in use.
const Statement acmSenhaPedLivre{"acmSenhaPedLivre",
    "WITH RECURSIVE " VC_USED_TODAY ", "
    "PASSO(I, NR) AS (SELECT 0, CAST(:P_INICIO AS INTEGER) "
    "UNION ALL "
    "SELECT I + 1, CASE WHEN NR >= CAST(:P_MAIOR AS INTEGER) THEN CAST(:P_MENOR AS INTEGER) ELSE NR + 1 END "
    "FROM PASSO WHERE I + 1 < CAST(:P_QUANTOS AS INTEGER) AND " VC_FIVE_WIDE " IN (SELECT CDSENHAPED FROM USADAS)) "
    "INSERT INTO SENHAPEDRESERVA (CDFILIAL, DTSENHAPED, CDSENHAPED, CDCAIXA) "
    "SELECT :P_CDFILIAL, :P_DTSENHAPED, " VC_FIVE_WIDE ", :P_CDCAIXA FROM PASSO "
    "WHERE " VC_FIVE_WIDE " NOT IN (SELECT CDSENHAPED FROM USADAS) "
    "ON CONFLICT (CDFILIAL, DTSENHAPED, CDSENHAPED) DO UPDATE SET CDCAIXA = SENHAPEDRESERVA.CDCAIXA "
    "RETURNING CDSENHAPED, CDCAIXA"};

#undef VC_USED_TODAY
#undef VC_FIVE_WIDE

// Tills taking the same number at the same moment lose it to one another at most this many
// times in a row before the caller is told.
constexpr int maxLostRaces = 10;

QString dayKey(const QDate &day)
{
    return day.toString(QStringLiteral("yyyy-MM-dd"));
}

Variant usedToday(ServerCall &call, const QString &CDFILIAL, const QString &CDSENHAPED)
{
    const QDateTime dayStart(Clock::now().date(), QTime(0, 0));
    const Variant found = call.value(adqSenhaRandom, {{"P_CDFILIAL", CDFILIAL}, {"P_CDSENHAPED", CDSENHAPED},
                                                      {"P_DTINICIO", dayStart}, {"P_DTFIM", dayStart.addDays(1)}},
                                     "IDEXISTE");
    return found.isFailure() ? found : Variant(!found.isBlank());
}

QDate readDate(const QString &text)
{
    const QString trimmed = text.trimmed();
    for (const char *format : {"dd/MM/yyyy", "d/M/yyyy", "yyyy-MM-dd"}) {
        const QDate date = QDate::fromString(trimmed, QString::fromLatin1(format));
        if (date.isValid())
            return date;
    }
    return QDate();
}

// What one walk took: the number and the desk holding it, or no number (the range is full).
struct Walk
{
    Variant failure;
    QString number;
    QString holder;
};

// One walk. `cut` tells a walk whose session the server ended under it: its reservation may
// or may not have been made.
Walk walkOnce(ServerCall &call, const QString &CDFILIAL, const QString &CDCAIXA, int lowest, int highest, int start,
              bool *cut)
{
    const QDate today = Clock::now().date();
    const QDateTime dayStart(today, QTime(0, 0));
    const Variant rows = call.packet(acmSenhaPedLivre,
        {{"P_CDFILIAL", CDFILIAL}, {"P_CDCAIXA", CDCAIXA}, {"P_DTSENHAPED", dayKey(today)}, {"P_DTINICIO", dayStart},
         {"P_DTFIM", dayStart.addDays(1)}, {"P_INICIO", start}, {"P_MENOR", lowest}, {"P_MAIOR", highest},
         {"P_QUANTOS", highest - lowest + 1}});
    *cut = rows.isFailure() && call.lastError().lost();
    if (rows.isFailure())
        return {rows, {}, {}};
    const DataPacket &taken = rows.packet();
    if (taken.rows.isEmpty())
        return {};
    return {{}, taken.value(0, QStringLiteral("CDSENHAPED")).toString().trimmed(),
            taken.value(0, QStringLiteral("CDCAIXA")).toString().trimmed()};
}

} // namespace

namespace PagerReservation {

// A walk the server cut (a restart, an administrator ending the sessions) is made once more on
// a fresh session: the cut reservation, if it was made, is this desk's and may serve it again,
// so doing it again never gives one number to two desks.
Variant takeFree(TrdmVendaCons &module, const QString &CDFILIAL, const QString &CDCAIXA, int lowest, int highest,
                 int start)
{
    if (lowest < 0 || highest > 99999 || lowest > highest)
        return Variant::failure(QStringLiteral("setSenhaPedLivre: faixa inválida de %1 a %2").arg(lowest).arg(highest));
    start = qBound(lowest, start, highest);
    ServerCall call(module);
    for (int race = 0; race < maxLostRaces; ++race) {
        bool cut = false;
        Walk walk = walkOnce(call, CDFILIAL, CDCAIXA, lowest, highest, start, &cut);
        if (cut) {
            qInfo().noquote() << "setSenhaPedLivre: the server ended the session during the reservation; making it "
                                 "again on a fresh one";
            walk = walkOnce(call, CDFILIAL, CDCAIXA, lowest, highest, start, &cut);
        }
        if (walk.failure.isFailure())
            return walk.failure;
        if (walk.number.isEmpty() || walk.holder == CDCAIXA)
            return Variant(walk.number);
        // Another till took that number at the same moment: the next walk sees it and goes past.
    }
    return Variant::failure(QStringLiteral("setSenhaPedLivre: outros caixas tomaram a senha livre %1 vezes seguidas")
                                .arg(maxLostRaces));
}

} // namespace PagerReservation

namespace Srv_Kal51000 {

Variant getSenhaCupom(const QString &CDFILIAL, const QDateTime &date)
{
    return TdtmQubProxCodigo().PrxVendaDia(CDFILIAL, date).answer();
}

Variant getSenhaRandonExist(const QString &CDFILIAL, const QString &, const QString &CDSENHAPED)
{
    ServerCall call;
    return usedToday(call, CDFILIAL, CDSENHAPED);
}

Variant setSenhaPedLivre(const QString &CDFILIAL, const QString &CDCAIXA, int lowest, int highest, int start)
{
    return PagerReservation::takeFree(rdmVendaCons(), CDFILIAL, CDCAIXA, lowest, highest, start);
}

Variant ReiniciaSenhaCupom(const QString &CDFILIAL, const QString &date)
{
    const QDate day = readDate(date);
    if (!day.isValid())
        return Variant::failure(QStringLiteral("ReiniciaSenhaCupom: data inválida \"%1\"").arg(date));
    const QString key = QStringLiteral("VENDADIA") + CDFILIAL + Qub_proximocodigo::keyDate(day);
    // The counter belongs to the next-number service: it deletes it where it draws.
    return TdtmQubProxCodigo().forget(key);
}

} // namespace Srv_Kal51000
