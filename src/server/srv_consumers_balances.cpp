/*
 * Answers the consumer accounts' balance and spending lookups and runs the two balance
 * roll-forwards. Each lookup builds its parameters with consumer() and, for same-day sums,
 * today(), then hands one Statement to a fresh ServerCall, which answers either a packet or a
 * single column's value. getOrdemFamilia combines up to three reads into a three-slot array, or
 * asks the central statement service when IDEXTCONSCENTRAL is "S". setAtualizaDebCons and
 * EvoluiSaldo run through inTransaction, which commits only when every read and update of the
 * roll-forward succeeds.
 */
#include "srv_consumers.h"
#include "srv_consumers_p.h"

#include "resultvalues.h"
#include "servercall.h"
#include "statement.h"
#include "trdmvendacons.h"

#include <outside/consiste.h>
#include <outside/pkg_hrk00002.h>
#include <runtime/clock.h>
#include <runtime/money.h>

namespace {

using namespace ConsumerAccounts;

// The balance the consumer's last movement carries, last in posting order: the sequence follows
// the order in which tills posted, the movement's time only the clock of the till that posted it.
const Statement adqSaldoConsDeb{"adqSaldoConsDeb",
    "SELECT VRSALDOCONS, VRSALDPECONS FROM MOVICLIE WHERE CDCLIENTE = :P_CDCLIENTE AND CDCONSUMIDOR = :P_CDCONSUMIDOR "
    "ORDER BY NRSEQMOVCLI DESC LIMIT 1"};
// The inner join with FAMILIASALDO drops a SALDOCONS row whose family has no FAMILIASALDO record,
// so such a balance reads as no row.
const Statement adqSaldoCred{"adqSaldoCred",
    "SELECT S.CDCLIENTE, S.CDCONSUMIDOR, S.CDFAMILISALD, S.VRSALDCONFAM FROM SALDOCONS S "
    "JOIN FAMILIASALDO F ON F.CDFAMILISALD = S.CDFAMILISALD "
    "WHERE S.CDCLIENTE = :P_CDCLIENTE AND S.CDCONSUMIDOR = :P_CDCONSUMIDOR AND S.CDFAMILISALD = :P_CDFAMILISALD"};
// Driven by the branch's families, not by the consumer's rows: the left join keeps a family the
// consumer never used, and COALESCE reports its balance as 0.
const Statement adqConsSaldFam{"adqConsSaldFam",
    "SELECT FF.CDFAMILISALD, F.NMFAMILISALD, COALESCE(S.VRSALDCONFAM, 0) AS VRSALDCONFAM FROM FAMSALDOFILI FF "
    "JOIN FAMILIASALDO F ON F.CDFAMILISALD = FF.CDFAMILISALD "
    "LEFT JOIN SALDOCONS S ON S.CDFAMILISALD = FF.CDFAMILISALD AND S.CDCLIENTE = :P_CDCLIENTE "
    "AND S.CDCONSUMIDOR = :P_CDCONSUMIDOR WHERE FF.CDFILIAL = :P_CDFILIAL ORDER BY FF.CDFAMILISALD"};
// MIN over no lines still yields one row, with a null DTMOVEXTCONS.
const Statement adqMinDtMovExtCons{"adqMinDtMovExtCons",
    "SELECT MIN(DTMOVEXTCONS) AS DTMOVEXTCONS FROM EXTRATOCONS "
    "WHERE CDCLIENTE = :P_CDCLIENTE AND CDCONSUMIDOR = :P_CDCONSUMIDOR"};
// One row at most per consumer and family; GetSaldoConsBonus turns "no row" into the text "0".
const Statement adqSaldoConsBonus{"adqSaldoConsBonus",
    "SELECT VRSALDCONFAM FROM SALDOCONS WHERE CDCLIENTE = :P_CDCLIENTE AND CDCONSUMIDOR = :P_CDCONSUMIDOR "
    "AND CDFAMILISALD = :P_CDFAMILISALD"};
// An item's value with nulls taken as 0: quantity times unit price plus surcharge minus discount.
// For example, 2 × 3.50 + 0.50 − 1.00 = 7.00.
#define ITEM_VALUE "COALESCE(I.QTPRODVEND, 0) * COALESCE(I.VRUNITVEND, 0) + COALESCE(I.VRACRITVEND, 0) - COALESCE(I.VRDESITVEND, 0)"
// The day total covers [P_DIA, P_DIASEGUINTE) and the month total covers [P_INICIOMES,
// P_DIASEGUINTE), so the month includes the sale's day. Only sales with IDSITUVENDA 'O' at this
// branch count. No row comes back unless the badge CDIDCONSUMID matches and IDSITCONSUMI is '1'.
const Statement adqVrSaldConsumi{"adqVrSaldConsumi",
    "SELECT C.VRLIMDEBCONS, C.VRMAXDEBCONS, "
    "(SELECT COALESCE(SUM(" ITEM_VALUE "), 0) FROM VENDA V JOIN ITEMVENDA I ON I.CDFILIAL = V.CDFILIAL "
    "AND I.CDCAIXA = V.CDCAIXA AND I.NRSEQVENDA = V.NRSEQVENDA WHERE V.CDFILIAL = :P_CDFILIAL "
    "AND V.CDCLIENTE = C.CDCLIENTE AND V.CDCONSUMIDOR = C.CDCONSUMIDOR AND V.IDSITUVENDA = 'O' "
    "AND V.DTENTRVENDA >= :P_DIA AND V.DTENTRVENDA < :P_DIASEGUINTE) AS VALCONSUMDIA, "
    "(SELECT COALESCE(SUM(" ITEM_VALUE "), 0) FROM VENDA V JOIN ITEMVENDA I ON I.CDFILIAL = V.CDFILIAL "
    "AND I.CDCAIXA = V.CDCAIXA AND I.NRSEQVENDA = V.NRSEQVENDA WHERE V.CDFILIAL = :P_CDFILIAL "
    "AND V.CDCLIENTE = C.CDCLIENTE AND V.CDCONSUMIDOR = C.CDCONSUMIDOR AND V.IDSITUVENDA = 'O' "
    "AND V.DTENTRVENDA >= :P_INICIOMES AND V.DTENTRVENDA < :P_DIASEGUINTE) AS VALCONSUMMES "
    "FROM CONSUMIDOR C WHERE C.CDCLIENTE = :P_CDCLIENTE AND C.CDCONSUMIDOR = :P_CDCONSUMIDOR "
    "AND C.CDIDCONSUMID = :P_CDIDCONSUMID AND C.IDSITCONSUMI = '1'"};
// Adds up the sale-linked debit movements strictly after P_DATA, then subtracts the monthly
// subsidy. For example, 120.00 spent with VRMESUBCONS 100.00 gives TOTAL 20.00. Spending below the
// subsidy gives a negative TOTAL.
const Statement adqSaldoExcedente{"adqSaldoExcedente",
    "SELECT C.NMCONSUMIDOR, COALESCE((SELECT SUM(M.VRMOVCLI) FROM MOVICLIE M WHERE M.CDCLIENTE = C.CDCLIENTE "
    "AND M.CDCONSUMIDOR = C.CDCONSUMIDOR AND M.IDTIPMOCVLI = 'D' AND M.NRSEQVENDA IS NOT NULL "
    "AND M.DTMOVIMCLIE > :P_DATA), 0) - COALESCE(C.VRMESUBCONS, 0) AS TOTAL FROM CONSUMIDOR C "
    "WHERE C.CDCLIENTE = :P_CDCLIENTE AND C.CDCONSUMIDOR = :P_CDCONSUMIDOR"};
// Sums today's debit movements that carry no consumer but belong to a sale (same branch, till and
// NRSEQVENDA) on which this consumer also has a debit movement today.
const Statement adqVrSubsBasicoCons{"adqVrSubsBasicoCons",
    "SELECT COALESCE(SUM(S.VRMOVCLI), 0) AS VRSUBSBASICODIA FROM MOVICLIE S WHERE S.IDTIPMOCVLI = 'D' "
    "AND COALESCE(S.CDCONSUMIDOR, '') = '' AND S.DTMOVIMCLIE >= :P_HOJE AND S.DTMOVIMCLIE < :P_AMANHA "
    "AND EXISTS (SELECT 1 FROM MOVICLIE M WHERE M.CDFILIAL = S.CDFILIAL AND M.CDCAIXA = S.CDCAIXA "
    "AND M.NRSEQVENDA = S.NRSEQVENDA AND M.CDCLIENTE = :P_CDCLIENTE AND M.CDCONSUMIDOR = :P_CDCONSUMIDOR "
    "AND M.IDTIPMOCVLI = 'D' AND M.DTMOVIMCLIE >= :P_HOJE AND M.DTMOVIMCLIE < :P_AMANHA)"};
const Statement adqVrSubsBasico{"adqVrSubsBasico",
    "SELECT VRSUBSBASICO FROM CONSUMIDOR WHERE CDCLIENTE = :P_CDCLIENTE AND CDCONSUMIDOR = :P_CDCONSUMIDOR"};
// The requested family's own row at the branch, answered as slot [0] of getOrdemFamilia.
const Statement adqOrdFam{"adqOrdFam",
    "SELECT CDFILIAL, CDFAMILISALD, NRORDAPRSALD, IDSALDNEGFAM, VRCONSDIAFAM FROM FAMSALDOFILI "
    "WHERE CDFILIAL = :P_CDFILIAL AND CDFAMILISALD = :P_CDFAMILISALD"};
// Picks the families whose NRORDAPRSALD is at most the requested family's. When the requested
// family is missing at the branch or has a null order, the comparison matches nothing and the
// packet is empty. VRSALDCONFAM stays null where the consumer has no balance row. The PostgreSQL
// text casts the two echoed parameters to VARCHAR(20) so those columns get a declared text type.
const Statement adqSupOrdemFamilia{"adqSupOrdemFamilia",
    "SELECT :P_CDCLIENTE AS CDCLIENTE, :P_CDCONSUMIDOR AS CDCONSUMIDOR, FF.CDFAMILISALD, FF.NRORDAPRSALD, "
    "F.NMFAMILISALD, S.VRSALDCONFAM, FF.IDSALDNEGFAM FROM FAMSALDOFILI FF "
    "JOIN FAMILIASALDO F ON F.CDFAMILISALD = FF.CDFAMILISALD "
    "LEFT JOIN SALDOCONS S ON S.CDFAMILISALD = FF.CDFAMILISALD AND S.CDCLIENTE = :P_CDCLIENTE "
    "AND S.CDCONSUMIDOR = :P_CDCONSUMIDOR WHERE FF.CDFILIAL = :P_CDFILIAL AND FF.NRORDAPRSALD <= "
    "(SELECT O.NRORDAPRSALD FROM FAMSALDOFILI O WHERE O.CDFILIAL = :P_CDFILIAL AND O.CDFAMILISALD = :P_CDFAMILISALD) "
    "ORDER BY FF.NRORDAPRSALD NULLS FIRST, FF.CDFAMILISALD",
    {.sqlite = {},
     .postgresql = "SELECT CAST(:P_CDCLIENTE AS VARCHAR(20)) AS CDCLIENTE, CAST(:P_CDCONSUMIDOR AS VARCHAR(20)) "
                   "AS CDCONSUMIDOR, FF.CDFAMILISALD, FF.NRORDAPRSALD, "
                   "F.NMFAMILISALD, S.VRSALDCONFAM, FF.IDSALDNEGFAM FROM FAMSALDOFILI FF "
                   "JOIN FAMILIASALDO F ON F.CDFAMILISALD = FF.CDFAMILISALD "
                   "LEFT JOIN SALDOCONS S ON S.CDFAMILISALD = FF.CDFAMILISALD AND S.CDCLIENTE = :P_CDCLIENTE "
                   "AND S.CDCONSUMIDOR = :P_CDCONSUMIDOR WHERE FF.CDFILIAL = :P_CDFILIAL AND FF.NRORDAPRSALD <= "
                   "(SELECT O.NRORDAPRSALD FROM FAMSALDOFILI O WHERE O.CDFILIAL = :P_CDFILIAL "
                   "AND O.CDFAMILISALD = :P_CDFAMILISALD) ORDER BY FF.NRORDAPRSALD NULLS FIRST, FF.CDFAMILISALD"}};
// Today's net use of the family at this branch: "V" lines minus the "C" lines tied to a sale. For
// example, 15.00 sold and 5.00 credited back from a sale gives VRDIARIOFAM 10.00.
const Statement adqConsumoFamilia{"adqConsumoFamilia",
    "SELECT COALESCE((SELECT SUM(VRMOVEXTCONS) FROM EXTRATOCONS WHERE CDCLIENTE = :P_CDCLIENTE "
    "AND CDCONSUMIDOR = :P_CDCONSUMIDOR AND CDFAMILISALD = :P_CDFAMILISALD AND CDFILIAL = :P_CDFILIAL "
    "AND IDTPMOVEXT = 'V' AND DTMOVEXTCONS >= :P_HOJE AND DTMOVEXTCONS < :P_AMANHA), 0) - "
    "COALESCE((SELECT SUM(VRMOVEXTCONS) FROM EXTRATOCONS WHERE CDCLIENTE = :P_CDCLIENTE "
    "AND CDCONSUMIDOR = :P_CDCONSUMIDOR AND CDFAMILISALD = :P_CDFAMILISALD AND CDFILIAL = :P_CDFILIAL "
    "AND IDTPMOVEXT = 'C' AND COALESCE(NRSEQVENDA, '') <> '' AND DTMOVEXTCONS >= :P_HOJE "
    "AND DTMOVEXTCONS < :P_AMANHA), 0) AS VRDIARIOFAM"};
// Ordered by code, so EvoluiSaldo walks the families in a fixed order.
const Statement adqFamiliasFilial{"adqFamiliasFilial",
    "SELECT CDFAMILISALD FROM FAMSALDOFILI WHERE CDFILIAL = :P_CDFILIAL ORDER BY CDFAMILISALD"};
// The debit is carried forward in posting order, from the first movement posted at or after the
// start on: a movement posted later by a till whose clock was behind is still carried after it.
#define FIRST_POSTED_FROM_START \
    "(SELECT MIN(F.NRSEQMOVCLI) FROM MOVICLIE F WHERE F.CDCLIENTE = :P_CDCLIENTE " \
    "AND F.CDCONSUMIDOR = :P_CDCONSUMIDOR AND F.DTMOVCLI >= :P_DATA)"
// Sequence order is also the order in which rollForwardDebit replays the balance.
const Statement adqMoviClieEvolucao{"adqMoviClieEvolucao",
    "SELECT NRSEQMOVCLI, VRMOVCLI, IDTIPMOCVLI, VRSALDOCONS FROM MOVICLIE WHERE CDCLIENTE = :P_CDCLIENTE "
    "AND CDCONSUMIDOR = :P_CDCONSUMIDOR AND NRSEQMOVCLI >= " FIRST_POSTED_FROM_START " ORDER BY NRSEQMOVCLI"};
// The balance carried just before the first movement that is replayed. No row means the
// roll-forward opens at 0.
const Statement adqMoviClieAbertura{"adqMoviClieAbertura",
    "SELECT VRSALDOCONS FROM MOVICLIE WHERE CDCLIENTE = :P_CDCLIENTE AND CDCONSUMIDOR = :P_CDCONSUMIDOR "
    "AND NRSEQMOVCLI < " FIRST_POSTED_FROM_START " ORDER BY NRSEQMOVCLI DESC LIMIT 1"};
#undef FIRST_POSTED_FROM_START
// The update also records the operator who ran the roll-forward on each rewritten row.
const Statement acmUpdSaldoMoviClie{"acmUpdSaldoMoviClie",
    "UPDATE MOVICLIE SET VRSALDOCONS = :VRSALDOCONS, CDOPERADOR = :CDOPERADOR WHERE CDCLIENTE = :CDCLIENTE "
    "AND CDCONSUMIDOR = :CDCONSUMIDOR AND NRSEQMOVCLI = :NRSEQMOVCLI"};

// Parameter pair shared by almost every lookup here; other keys are appended with +.
Params consumer(const QString &CDCLIENTE, const QString &CDCONSUMIDOR)
{
    return {{"P_CDCLIENTE", CDCLIENTE}, {"P_CDCONSUMIDOR", CDCONSUMIDOR}};
}

// A half-open range from today's midnight to the next midnight by Clock::now(), so a movement
// stamped exactly at the next midnight belongs to tomorrow.
Params today()
{
    const QDateTime start = dayStart(Clock::now().date());
    return {{"P_HOJE", start}, {"P_AMANHA", start.addDays(1)}};
}

// Each debit movement carries the consumer's balance after it: a sale's debit ("D") lowers it,
// any other movement gives its amount back.
bool rollForwardDebit(Session &session, const QString &CDCLIENTE, const QString &CDCONSUMIDOR,
                      const QString &CDOPERADOR, const QDateTime &start)
{
    // The same key serves both reads, so the opening and the replayed rows split at the same
    // movement.
    const Params key = consumer(CDCLIENTE, CDCONSUMIDOR) + Params{{"P_DATA", start}};
    DataPacket opening, moves;
    // Both reads finish before any update, so the rows replayed are the ones present at the start.
    // A failed read returns false, and the caller's transaction rolls back.
    if (!session.packet(adqMoviClieAbertura, key, opening) || !session.packet(adqMoviClieEvolucao, key, moves))
        return false;
    // Opening balance: the last balance carried before the replay starts, or 0 when nothing
    // precedes it.
    double balance = opening.isEmpty() ? 0.0 : money(opening.value(0, "VRSALDOCONS"));
    for (int row = 0; row < moves.rows.size(); ++row) {
        const double amount = money(moves.value(row, "VRMOVCLI"));
        const QString kind = moves.value(row, "IDTIPMOCVLI").toString();
        // A movement of a cancelled sale ("X") no longer counts.
        const double change = kind == QLatin1String("D") ? -amount : kind == QLatin1String("X") ? 0.0 : amount;
        // Rounding after each step keeps the running balance in cents. For example, opening 50.00,
        // then "D" 12.30 gives 37.70, "C" 5.00 gives 42.70, and "X" 3.00 leaves 42.70.
        balance = Money::RoundDec(balance + change, 2);
        // A row whose stored balance already matches is left alone, so a second run writes
        // nothing. The isSet test matters when the balance is 0: a blank stored value also reads
        // as 0 through money(), and it must still be written.
        if (Money::RoundDec(money(moves.value(row, "VRSALDOCONS")), 2) == balance
            && isSet(moves.value(row, "VRSALDOCONS")))
            continue;
        if (!session.run(acmUpdSaldoMoviClie, {{"VRSALDOCONS", balance}, {"CDOPERADOR", CDOPERADOR},
                                               {"CDCLIENTE", CDCLIENTE}, {"CDCONSUMIDOR", CDCONSUMIDOR},
                                               {"NRSEQMOVCLI", moves.value(row, "NRSEQMOVCLI")}}))
            return false;
    }
    return true;
}

// Runs `work` on the data module's session inside the open transaction, or in one of its own.
template<typename Work>
Variant inTransaction(Work work)
{
    // Each ServerCall gets the data module's connection for this call only.
    ServerCall call;
    // The scope rolls back on every return that skips commit().
    TransactionScope transaction(call);
    // When the module reports no transaction, the call ends with the module's last failure before
    // any statement runs.
    if (!call.module().InTransaction())
        return call.module().lastFailure();
    // The lambda's reads and writes all go through this one session, so they share the
    // transaction.
    Session session(call.session());
    if (!work(session))
        return session.failure(); // the scope rolls back
    // The answer is whatever commit reports, so a commit failure reaches the caller as the result.
    return transaction.commit();
}

} // namespace

namespace Srv_Kal51000 {

Variant getSaldoCons(const QString &CDCLIENTE, const QString &CDCONSUMIDOR)
{
    return ServerCall().packet(adqSaldoConsDeb, consumer(CDCLIENTE, CDCONSUMIDOR));
}

Variant getSaldoCred(const QString &CDCLIENTE, const QString &CDCONSUMIDOR, const QString &CDFAMILISALD)
{
    return ServerCall().packet(adqSaldoCred, consumer(CDCLIENTE, CDCONSUMIDOR) + Params{{"P_CDFAMILISALD", CDFAMILISALD}});
}

Variant getConsSaldFam(const QString &CDFILIAL, const QString &CDCLIENTE, const QString &CDCONSUMIDOR)
{
    return ServerCall().packet(adqConsSaldFam, consumer(CDCLIENTE, CDCONSUMIDOR) + Params{{"P_CDFILIAL", CDFILIAL}});
}

Variant getMinDtMovExtCons(const QString &CDCLIENTE, const QString &CDCONSUMIDOR)
{
    return ServerCall().packet(adqMinDtMovExtCons, consumer(CDCLIENTE, CDCONSUMIDOR));
}

Variant getGastCons(const QString &CDCLIENTE, const QString &CDCONSUMIDOR, const QString &kind)
{
    // Kind "1" reads debit movements (MOVICLIE "D"). Any other value reads statement lines
    // (EXTRATOCONS "V").
    const Statement &statement = kind == QLatin1String("1") ? adqGastConsDeb : adqGastConsCred;
    return ServerCall().value(statement, consumer(CDCLIENTE, CDCONSUMIDOR) + today(), "VALCONSUM");
}

Variant GetSaldoConsBonus(const QString &CDCLIENTE, const QString &CDCONSUMIDOR, const QString &CDFAMILISALD)
{
    // value() answers one column of the first row, or a failure when the base fails.
    const Variant balance = ServerCall().value(adqSaldoConsBonus, consumer(CDCLIENTE, CDCONSUMIDOR)
                                                   + Params{{"P_CDFAMILISALD", CDFAMILISALD}}, "VRSALDCONFAM");
    // A failure is passed through as it is, so the caller can tell it apart from a zero balance.
    if (balance.isFailure())
        return balance;
    // No row, or a blank value, becomes "0". Otherwise the stored value is answered as text.
    return Variant(isSet(balance) ? balance.toString() : QStringLiteral("0"));
}

Variant getVrSaldConsumi(const QString &CDFILIAL, const QString &CDCLIENTE, const QString &CDIDCONSUMID,
                         const QString &CDCONSUMIDOR, const QDateTime &monthStart, const QDateTime &saleDate)
{
    // Both dates are cut to midnight, so their times of day never narrow the day or month totals.
    const QDateTime day = dayStart(saleDate.date());
    return ServerCall().packet(adqVrSaldConsumi, consumer(CDCLIENTE, CDCONSUMIDOR)
        + Params{{"P_CDFILIAL", CDFILIAL}, {"P_CDIDCONSUMID", CDIDCONSUMID}, {"P_DIA", day},
                 {"P_DIASEGUINTE", day.addDays(1)}, {"P_INICIOMES", dayStart(monthStart.date())}});
}

Variant getSaldoExcedente(const QString &, const QString &CDCLIENTE, const QString &CDCONSUMIDOR, const QDateTime &date)
{
    // The first argument takes no part in the query.
    return ServerCall().value(adqSaldoExcedente, consumer(CDCLIENTE, CDCONSUMIDOR) + Params{{"P_DATA", date}}, "TOTAL");
}

Variant getVrSubsBasicoCons(const QString &CDCLIENTE, const QString &CDCONSUMIDOR)
{
    return ServerCall().value(adqVrSubsBasicoCons, consumer(CDCLIENTE, CDCONSUMIDOR) + today(), "VRSUBSBASICODIA");
}

Variant getVrSubsBasico(const QString &CDCLIENTE, const QString &CDCONSUMIDOR)
{
    return ServerCall().value(adqVrSubsBasico, consumer(CDCLIENTE, CDCONSUMIDOR), "VRSUBSBASICO");
}

Variant getGtTotConsSaldExtra(const QString &CDCLIENTE, const QString &CDCONSUMIDOR, const QDateTime &date)
{
    const Variant total =
        ServerCall().value(adqGtTotConsSaldExtra, consumer(CDCLIENTE, CDCONSUMIDOR) + Params{{"P_DATA", date}}, "TOTAL");
    // An empty answer becomes 0.0, so callers get a number.
    return total.isEmpty() ? Variant(0.0) : total;
}

Variant getOrdemFamilia(const QString &CDFILIAL, const QString &CDFAMILISALD, const QString &CDCLIENTE,
                        const QString &CDCONSUMIDOR, const QString &IDEXTCONSCENTRAL)
{
    ServerCall call;
    const Params family = consumer(CDCLIENTE, CDCONSUMIDOR) + Params{{"P_CDFILIAL", CDFILIAL}, {"P_CDFAMILISALD", CDFAMILISALD}};
    // The rule is read first in both modes, so slot [0] always comes from the local base.
    const Variant rule = call.packet(adqOrdFam, {{"P_CDFILIAL", CDFILIAL}, {"P_CDFAMILISALD", CDFAMILISALD}});
    if (rule.isFailure())
        return rule;
    // Three slots: [0] the rule, [1] the candidate families with balances, [2] the day's use.
    Variant answer = Variant::array(3);
    answer.setAt(0, rule);
    // With the central statement service on, slots [1] and [2] come from two ExtratoConsCentral
    // calls instead of the local base. An unanswered call ends everything with
    // "EXTCONSCENTRAL_ERRO", and nothing partial is returned.
    if (IDEXTCONSCENTRAL == QLatin1String("S")) {
        for (const auto &[index, operation] : {std::pair{1, "CONSULTA_ORDEM_FAMILIA"}, std::pair{2, "CONSUMO_FAM"}}) {
            const StatementAnswer central = hostServices().ExtratoConsCentral(
                {CDFILIAL, {}, {}, CDCLIENTE, CDCONSUMIDOR, CDFAMILISALD, {}, QString::fromLatin1(operation)});
            if (!central.answered)
                return Variant::failure(QStringLiteral("EXTCONSCENTRAL_ERRO"));
            answer.setAt(index, central.value);
        }
        return answer;
    }
    // Local mode: the candidates are read before today's use. Either read failing is returned as
    // the whole answer.
    const Variant candidates = call.packet(adqSupOrdemFamilia, family);
    if (candidates.isFailure())
        return candidates;
    const Variant daily = call.packet(adqConsumoFamilia, family + today());
    if (daily.isFailure())
        return daily;
    answer.setAt(1, candidates);
    answer.setAt(2, daily);
    return answer;
}

Variant setAtualizaDebCons(const QString &, const QString &CDCLIENTE, const QString &CDCONSUMIDOR,
                           const QString &CDOPERADOR, const QDateTime &start)
{
    // The branch argument is not used: the debit roll-forward covers every movement of the
    // consumer from the start on.
    return inTransaction([&](Session &session) {
        return rollForwardDebit(session, CDCLIENTE, CDCONSUMIDOR, CDOPERADOR, start);
    });
}

Variant EvoluiSaldo(const QString &CDCLIENTE, const QString &CDCONSUMIDOR, const QString &CDFILIAL, const QDateTime &start)
{
    // All of the branch's families are rolled forward in one transaction. The first family that
    // fails stops the loop, and the rollback also undoes the families already rewritten.
    return inTransaction([&](Session &session) {
        DataPacket families;
        if (!session.packet(adqFamiliasFilial, {{"P_CDFILIAL", CDFILIAL}}, families))
            return false;
        for (int row = 0; row < families.rows.size(); ++row) {
            if (!rollForwardFamily(session, CDCLIENTE, CDCONSUMIDOR, families.value(row, "CDFAMILISALD").toString(), start))
                return false;
        }
        return true;
    });
}

} // namespace Srv_Kal51000
