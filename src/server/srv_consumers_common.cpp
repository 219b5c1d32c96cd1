/*
 * Shared pieces of the consumer-account server code: a Session that runs Statements and keeps the
 * last error and row count, FamilyRules that decide each balance family's daily limit and
 * negative-balance flag, and helpers for money, dates and error texts. The statement-line
 * roll-forward reads the opening balance before the start, replays each later line in date and
 * sequence order, rewrites only the carried balances that differ, and then brings the SALDOCONS
 * row in line, inserting it when missing. Statements with separate SQLite and PostgreSQL texts are
 * picked by the connection's kind in Session::run.
 */
#include "srv_consumers_p.h"

#include "resultvalues.h"

#include <runtime/clock.h>
#include <runtime/money.h>
#include <runtime/ptbr.h>

namespace {

using namespace ConsumerAccounts;

// The highest sequence among lines with exactly this stamp. Sequences count lines within one
// DTMOVEXTCONS value.
const Statement qrySeqMovExtr{"qrySeqMovExtr",
    "SELECT MAX(NRSEQMOVEXT) AS NRSEQMOVEXT FROM EXTRATOCONS WHERE CDCLIENTE = :P_CDCLIENTE "
    "AND CDCONSUMIDOR = :P_CDCONSUMIDOR AND CDFAMILISALD = :P_CDFAMILISALD AND DTMOVEXTCONS = :P_DTMOVEXTCONS"};
// The last line before the start in (date, sequence) order. Its carried balance opens the
// roll-forward.
const Statement adqExtratoAbertura{"adqExtratoAbertura",
    "SELECT VRSALDCONEXT FROM EXTRATOCONS WHERE CDCLIENTE = :P_CDCLIENTE AND CDCONSUMIDOR = :P_CDCONSUMIDOR "
    "AND CDFAMILISALD = :P_CDFAMILISALD AND DTMOVEXTCONS < :P_DATA ORDER BY DTMOVEXTCONS DESC, NRSEQMOVEXT DESC LIMIT 1"};
// From the start on, in the same (date, sequence) order as the opening read, so no line is skipped
// or counted twice.
const Statement adqExtratoEvolucao{"adqExtratoEvolucao",
    "SELECT DTMOVEXTCONS, NRSEQMOVEXT, IDTPMOVEXT, VRMOVEXTCONS, VRSALDCONEXT FROM EXTRATOCONS "
    "WHERE CDCLIENTE = :P_CDCLIENTE AND CDCONSUMIDOR = :P_CDCONSUMIDOR AND CDFAMILISALD = :P_CDFAMILISALD "
    "AND DTMOVEXTCONS >= :P_DATA ORDER BY DTMOVEXTCONS, NRSEQMOVEXT"};
// The full key (date and sequence) points at exactly one line.
const Statement acmUpdSaldoExtrato{"acmUpdSaldoExtrato",
    "UPDATE EXTRATOCONS SET VRSALDCONEXT = :VRSALDCONEXT WHERE CDCLIENTE = :CDCLIENTE AND CDCONSUMIDOR = :CDCONSUMIDOR "
    "AND CDFAMILISALD = :CDFAMILISALD AND DTMOVEXTCONS = :DTMOVEXTCONS AND NRSEQMOVEXT = :NRSEQMOVEXT"};
const Statement adqSaldoFamilia{"adqSaldoFamilia",
    "SELECT VRSALDCONFAM FROM SALDOCONS WHERE CDCLIENTE = :P_CDCLIENTE AND CDCONSUMIDOR = :P_CDCONSUMIDOR "
    "AND CDFAMILISALD = :P_CDFAMILISALD"};
const Statement acmUpdSaldoCons{"acmUpdSaldoCons",
    "UPDATE SALDOCONS SET VRSALDCONFAM = :VRSALDCONFAM WHERE CDCLIENTE = :CDCLIENTE AND CDCONSUMIDOR = :CDCONSUMIDOR "
    "AND CDFAMILISALD = :CDFAMILISALD"};
// Used only when the update touched no row (see storeFamilyBalance).
const Statement acmInsSaldoCons{"acmInsSaldoCons",
    "INSERT INTO SALDOCONS (CDCLIENTE, CDCONSUMIDOR, CDFAMILISALD, VRSALDCONFAM) "
    "VALUES (:CDCLIENTE, :CDCONSUMIDOR, :CDFAMILISALD, :VRSALDCONFAM)"};

// The consumer's own per-family rules at the branch. In FamilyRules they take precedence over the
// branch-wide family rules.
const Statement adqSaldNegRal{"adqSaldNegRal",
    "SELECT CDFAMILISALD, VRCONSDIARAL, IDSALDNEGRAL FROM RALIMENT WHERE CDFILIAL = :P_CDFILIAL "
    "AND CDCLIENTE = :P_CDCLIENTE AND CDCONSUMIDOR = :P_CDCONSUMIDOR"};
// The branch-wide rule and lending order of each family.
const Statement adqSaldNegFam{"adqSaldNegFam",
    "SELECT CDFAMILISALD, VRCONSDIAFAM, IDSALDNEGFAM, NRORDAPRSALD FROM FAMSALDOFILI WHERE CDFILIAL = :P_CDFILIAL"};
// Names of every family, not only the branch's, for error texts.
const Statement adqNmFamilia{"adqNmFamilia", "SELECT CDFAMILISALD, NMFAMILISALD FROM FAMILIASALDO"};

Params familyKey(const QString &CDCLIENTE, const QString &CDCONSUMIDOR, const QString &CDFAMILISALD)
{
    return {{"P_CDCLIENTE", CDCLIENTE}, {"P_CDCONSUMIDOR", CDCONSUMIDOR}, {"P_CDFAMILISALD", CDFAMILISALD}};
}

} // namespace

namespace ConsumerAccounts {

// The row lock keeps a second till waiting until this save ends; SQLite's save already holds
// the base's write lock.
const Statement adqTravaConsumidor{"adqTravaConsumidor",
    "SELECT IDVERSALDCON, VRSUBSBASICO, VRLIMDEBCONS FROM CONSUMIDOR WHERE CDCLIENTE = :P_CDCLIENTE "
    "AND CDCONSUMIDOR = :P_CDCONSUMIDOR",
    {.sqlite = {},
     .postgresql = "SELECT IDVERSALDCON, VRSUBSBASICO, VRLIMDEBCONS FROM CONSUMIDOR WHERE CDCLIENTE = :P_CDCLIENTE "
                   "AND CDCONSUMIDOR = :P_CDCONSUMIDOR FOR UPDATE"}};

// The consumer's spending the limits are measured by: read by the till before an item and again
// by the save under the consumer's lock.
const Statement adqGastConsDeb{"adqGastConsDeb",
    "SELECT COALESCE(SUM(VRMOVCLI), 0) AS VALCONSUM FROM MOVICLIE WHERE CDCLIENTE = :P_CDCLIENTE "
    "AND CDCONSUMIDOR = :P_CDCONSUMIDOR AND IDTIPMOCVLI = 'D' AND DTMOVIMCLIE >= :P_HOJE AND DTMOVIMCLIE < :P_AMANHA"};
// Counts only "V" lines. Credits and refunds are not subtracted here, unlike adqVrTotVend.
const Statement adqGastConsCred{"adqGastConsCred",
    "SELECT COALESCE(SUM(VRMOVEXTCONS), 0) AS VALCONSUM FROM EXTRATOCONS WHERE CDCLIENTE = :P_CDCLIENTE "
    "AND CDCONSUMIDOR = :P_CDCONSUMIDOR AND IDTPMOVEXT = 'V' AND DTMOVEXTCONS >= :P_HOJE AND DTMOVEXTCONS < :P_AMANHA"};
// Debit spending at one shop of the branch within [P_INICIO, P_FIM), joined to the sale to filter
// by shop and to IDSITUVENDA 'O'.
const Statement adqGtTotConsLoja{"adqGtTotConsLoja",
    "SELECT COALESCE(SUM(M.VRMOVCLI), 0) AS VRCONSUMO FROM MOVICLIE M JOIN VENDA V ON V.CDFILIAL = M.CDFILIAL "
    "AND V.CDCAIXA = M.CDCAIXA AND V.NRSEQVENDA = M.NRSEQVENDA WHERE M.CDCLIENTE = :P_CDCLIENTE "
    "AND M.CDCONSUMIDOR = :P_CDCONSUMIDOR AND V.IDSITUVENDA = 'O' AND V.CDFILIAL = :P_CDFILIAL AND V.CDLOJA = :P_CDLOJA "
    "AND M.DTMOVIMCLIE >= :P_INICIO AND M.DTMOVIMCLIE < :P_FIM"};
// The same measure as adqGtTotConsLoja, taken from statement lines instead of debit movements.
const Statement adqGtTotCredLoja{"adqGtTotCredLoja",
    "SELECT COALESCE(SUM(E.VRMOVEXTCONS), 0) AS VRCONSUMO FROM EXTRATOCONS E JOIN VENDA V ON V.CDFILIAL = E.CDFILIAL "
    "AND V.CDCAIXA = E.CDCAIXA AND V.NRSEQVENDA = E.NRSEQVENDA WHERE E.CDCLIENTE = :P_CDCLIENTE "
    "AND E.CDCONSUMIDOR = :P_CDCONSUMIDOR AND V.IDSITUVENDA = 'O' AND V.CDFILIAL = :P_CDFILIAL AND V.CDLOJA = :P_CDLOJA "
    "AND E.DTMOVEXTCONS >= :P_INICIO AND E.DTMOVEXTCONS < :P_FIM"};
// Monthly debit spending. The caller supplies the period as a half-open range.
const Statement adqGastoConsMes{"adqGastoConsMes",
    "SELECT COALESCE(SUM(VRMOVCLI), 0) AS VRGASTOCONSMES FROM MOVICLIE WHERE CDCLIENTE = :P_CDCLIENTE "
    "AND CDCONSUMIDOR = :P_CDCONSUMIDOR AND IDTIPMOCVLI = 'D' AND DTMOVIMCLIE >= :P_INICIO AND DTMOVIMCLIE < :P_FIM"};

// Debit movements strictly after P_DATA, sale-linked or not. The CONSUMIDOR join gives no row for
// an unknown consumer.
const Statement adqGtTotConsSaldExtra{"adqGtTotConsSaldExtra",
    "SELECT COALESCE((SELECT SUM(M.VRMOVCLI) FROM MOVICLIE M WHERE M.CDCLIENTE = C.CDCLIENTE "
    "AND M.CDCONSUMIDOR = C.CDCONSUMIDOR AND M.IDTIPMOCVLI = 'D' AND M.DTMOVIMCLIE > :P_DATA), 0) AS TOTAL "
    "FROM CONSUMIDOR C WHERE C.CDCLIENTE = :P_CDCLIENTE AND C.CDCONSUMIDOR = :P_CDCONSUMIDOR"};

// Per family: today's "V" lines minus the "C" lines tied to a sale. Credits with no sale are left
// out of both sides.
const Statement adqVrTotVend{"adqVrTotVend",
    "SELECT CDFAMILISALD, SUM(CASE WHEN IDTPMOVEXT = 'V' THEN VRMOVEXTCONS ELSE -VRMOVEXTCONS END) AS SOMA "
    "FROM EXTRATOCONS WHERE CDCLIENTE = :P_CDCLIENTE AND CDCONSUMIDOR = :P_CDCONSUMIDOR "
    "AND (IDTPMOVEXT = 'V' OR (IDTPMOVEXT = 'C' AND COALESCE(NRSEQVENDA, '') <> '')) "
    "AND DTMOVEXTCONS >= :P_HOJE AND DTMOVEXTCONS < :P_AMANHA GROUP BY CDFAMILISALD"};

// Keeps only families whose net use is above zero once rounded to cents. For example, 10.00 sold
// against 10.004 credited back nets -0.004, which rounds to zero, so the family is left out.
QMap<QString, double> spentByFamily(const DataPacket &rows)
{
    QMap<QString, double> spent;
    for (int row = 0; row < rows.rows.size(); ++row) {
        const double sum = money(rows.value(row, "SOMA"));
        if (Money::RoundDec(sum, 2) > 0)
            spent[rows.value(row, "CDFAMILISALD").toString()] = sum;
    }
    return spent;
}

// Fills the three maps from three reads. The first failed read returns false, and the maps may
// then be partly filled. A repeated family code replaces the earlier entry.
bool FamilyRules::load(Session &session, const QString &CDFILIAL, const QString &CDCLIENTE, const QString &CDCONSUMIDOR)
{
    const Params branch{{"P_CDFILIAL", CDFILIAL}};
    const Params consumer{{"P_CDCLIENTE", CDCLIENTE}, {"P_CDCONSUMIDOR", CDCONSUMIDOR}};
    DataPacket consumerRules, familyRules, names;
    if (!session.packet(adqSaldNegRal, consumer + branch, consumerRules) || !session.packet(adqSaldNegFam, branch, familyRules)
        || !session.packet(adqNmFamilia, {}, names))
        return false;
    for (int row = 0; row < consumerRules.rows.size(); ++row) {
        const Rule rule{true, consumerRules.value(row, "VRCONSDIARAL"), consumerRules.value(row, "IDSALDNEGRAL").toString()};
        m_consumerRule.insert(consumerRules.value(row, "CDFAMILISALD").toString(), rule);
    }
    for (int row = 0; row < familyRules.rows.size(); ++row) {
        const QString family = familyRules.value(row, "CDFAMILISALD").toString();
        const Rule rule{true, familyRules.value(row, "VRCONSDIAFAM"), familyRules.value(row, "IDSALDNEGFAM").toString()};
        m_familyRule.insert(family, rule);
        m_order[family] = familyRules.value(row, "NRORDAPRSALD").toString();
    }
    for (int row = 0; row < names.rows.size(); ++row)
        m_name[names.value(row, "CDFAMILISALD").toString()] = names.value(row, "NMFAMILISALD").toString();
    return true;
}

// A consumer's own rule wins over the branch's rule. When neither map has the family, a
// default-constructed Rule comes back.
FamilyRules::Rule FamilyRules::deciding(const QString &family) const
{
    return m_consumerRule.contains(family) ? m_consumerRule.value(family) : m_familyRule.value(family);
}

DailyRule FamilyRules::dailyRule(const QString &family) const
{
    const Rule rule = deciding(family);
    return {rule.present, rule.limit};
}

// A blank flag, or no rule at all, counts as "N".
QString FamilyRules::negativeFlag(const QString &family) const
{
    const Rule rule = deciding(family);
    return rule.present && !rule.negative.trimmed().isEmpty() ? rule.negative : QStringLiteral("N");
}

// Every statement runs through here. The text is chosen by the connection's kind, which picks the
// SQLite or PostgreSQL variant. On failure the error text and its kind are kept for failure().
// rowsAffected stays -1, because it is reset before each run.
bool Session::run(const Statement &statement, const Params &params, Qub_movrela::QueryRows *rows)
{
    Qub_movrela::QueryRows local;
    Qub_movrela::QueryRows *target = rows ? rows : &local;
    m_rowsAffected = -1;
    if (!m_connection.execute(statement.name(), statement.text(m_connection.kind()), params, target)) {
        m_error = Qub_movrela::ADOExceptionMessage(m_connection.lastError(), m_connection, QString());
        m_failureKind = m_connection.lastError().kind();
        return false;
    }
    m_rowsAffected = target->rowsAffected;
    return true;
}

// The rows are converted to a packet only after a successful run. On failure `out` is left
// untouched.
bool Session::packet(const Statement &statement, const Params &params, DataPacket &out)
{
    Qub_movrela::QueryRows rows;
    if (!run(statement, params, &rows))
        return false;
    out = ResultValues::toPacket(rows);
    return true;
}

// Returns false only for a family closed to the consumer: a limit that rounds to 0 or below, such
// as 0.004. No rule or a blank limit returns true with limit 0, which means no limit.
bool dailyLimit(const DailyRule &rule, double &limit)
{
    limit = 0;
    if (!rule.present || !isSet(rule.value))
        return true;
    if (Money::RoundDec(money(rule.value), 2) <= 0)
        return false;
    limit = money(rule.value);
    return true;
}

// Layout: "code family - name@@limit==spent@@amount", with the three numbers as PtBr::FloatToStr
// renders them. The till splits the text on "@@" and "==".
QString balanceErrorText(const QString &code, const QString &family, const QString &name, double limit, double spent,
                         double amount)
{
    return code + QLatin1Char(' ') + family + QStringLiteral(" - ") + name + QStringLiteral("@@") + PtBr::FloatToStr(limit)
        + QStringLiteral("==") + PtBr::FloatToStr(spent) + QStringLiteral("@@") + PtBr::FloatToStr(amount);
}

QString closedFamilyText(const QString &family, const QString &name)
{
    return QStringLiteral("ERRO_3 ") + family + QStringLiteral(" - ") + name;
}

// Midnight at the start of the given day. Callers build half-open day ranges from it.
QDateTime dayStart(const QDate &day)
{
    return QDateTime(day, QTime(0, 0));
}

// Milliseconds are dropped, so a line's stamp is whole seconds and matches exactly in
// qrySeqMovExtr's equality test.
QDateTime lineStamp()
{
    const QDateTime now = Clock::now();
    return QDateTime(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second()));
}

// "C" and "F" lines raise the family balance. Every other kind, such as "V", lowers it.
bool addsToBalance(const QString &IDTPMOVEXT)
{
    return IDTPMOVEXT == QLatin1String("C") || IDTPMOVEXT == QLatin1String("F");
}

double signedAmount(const QString &IDTPMOVEXT, double amount)
{
    return addsToBalance(IDTPMOVEXT) ? amount : -amount;
}

// Next sequence for a new line with this stamp, zero-padded to three digits. No line gives "001",
// and a last of "7" gives "008". Past 999 the number simply grows, for example to "1000".
bool nextStatementSequence(Session &session, const QString &CDCLIENTE, const QString &CDCONSUMIDOR,
                           const QString &CDFAMILISALD, const QDateTime &stamp, QString &sequence)
{
    DataPacket rows;
    if (!session.packet(qrySeqMovExtr, familyKey(CDCLIENTE, CDCONSUMIDOR, CDFAMILISALD) + Params{{"P_DTMOVEXTCONS", stamp}},
                        rows))
        return false;
    const qint64 last = rows.isEmpty() ? 0 : rows.value(0, "NRSEQMOVEXT").toString().trimmed().toLongLong();
    sequence = QString::number(last + 1).rightJustified(3, QLatin1Char('0'));
    return true;
}

// Replays the family's statement from `start` the same way the debit roll-forward does. For
// example, opening 20.00, then "V" 7.50 gives 12.50, and "C" 10.00 gives 22.50. The end balance
// then goes into SALDOCONS.
bool rollForwardFamily(Session &session, const QString &CDCLIENTE, const QString &CDCONSUMIDOR,
                       const QString &CDFAMILISALD, const QDateTime &start)
{
    const Params key = familyKey(CDCLIENTE, CDCONSUMIDOR, CDFAMILISALD);
    DataPacket opening, lines, stored;
    // Without a start (a consumer with no statement) every line counts from a zero opening.
    const QDateTime from = start.isValid() ? start : dayStart(QDate(1900, 1, 1));
    Params fromStart = key;
    fromStart.append({QStringLiteral("P_DATA"), from});
    if (!session.packet(adqExtratoAbertura, fromStart, opening) || !session.packet(adqExtratoEvolucao, fromStart, lines))
        return false;
    // A consumer with no lines for this family keeps any SALDOCONS value as it is. With only an
    // opening line, SALDOCONS is set to that opening balance.
    if (lines.isEmpty() && opening.isEmpty())
        return true; // nothing to carry: a balance kept without lines stays as it is
    double balance = opening.isEmpty() ? 0.0 : Money::RoundDec(money(opening.value(0, "VRSALDCONEXT")), 2);
    for (int row = 0; row < lines.rows.size(); ++row) {
        const QString kind = lines.value(row, "IDTPMOVEXT").toString();
        balance = Money::RoundDec(balance + signedAmount(kind, money(lines.value(row, "VRMOVEXTCONS"))), 2);
        const Variant carried = lines.value(row, "VRSALDCONEXT");
        if (isSet(carried) && Money::RoundDec(money(carried), 2) == balance)
            continue;
        if (!session.run(acmUpdSaldoExtrato,
                         {{"VRSALDCONEXT", balance}, {"CDCLIENTE", CDCLIENTE}, {"CDCONSUMIDOR", CDCONSUMIDOR},
                          {"CDFAMILISALD", CDFAMILISALD}, {"DTMOVEXTCONS", lines.value(row, "DTMOVEXTCONS")},
                          {"NRSEQMOVEXT", lines.value(row, "NRSEQMOVEXT")}}))
            return false;
    }
    if (!session.packet(adqSaldoFamilia, key, stored))
        return false;
    // SALDOCONS is written only when it differs or is missing, so a rerun writes nothing.
    if (!stored.isEmpty() && Money::RoundDec(money(stored.value(0, "VRSALDCONFAM")), 2) == balance)
        return true;
    return storeFamilyBalance(session, CDCLIENTE, CDCONSUMIDOR, CDFAMILISALD, balance);
}

// Updates first. When no row matched, it inserts, so the first balance of a family creates its
// row. The balance is stored rounded to cents.
bool storeFamilyBalance(Session &session, const QString &CDCLIENTE, const QString &CDCONSUMIDOR,
                        const QString &CDFAMILISALD, double balance)
{
    const Params values{{"CDCLIENTE", CDCLIENTE}, {"CDCONSUMIDOR", CDCONSUMIDOR}, {"CDFAMILISALD", CDFAMILISALD},
                        {"VRSALDCONFAM", Money::RoundDec(balance, 2)}};
    if (!session.run(acmUpdSaldoCons, values))
        return false;
    return session.rowsAffected() > 0 || session.run(acmInsSaldoCons, values);
}

// Returns the first listed column the packet lacks. An empty packet returns "" because there is
// nothing to check.
QString missingColumn(const DataPacket &packet, const QStringList &columns)
{
    if (packet.isEmpty())
        return {};
    for (const QString &column : columns) {
        if (packet.fieldIndex(column) < 0)
            return column;
    }
    return {};
}

// A blank value counts as 0.00. Use isSet() where blank and zero must be told apart.
double money(const Variant &value)
{
    return value.isBlank() ? 0.0 : value.toDouble();
}

// Blank values and text that is empty after trimming count as unset. A stored 0 counts as set.
bool isSet(const Variant &value)
{
    return !value.isBlank() && !value.toString().trimmed().isEmpty();
}

} // namespace ConsumerAccounts
