/*
 * Answers consumption-limit questions for one consumer account by running SQL statements through
 * ServerCall and returning a single value, a packet or a verdict string. Shared helpers build the
 * parameter sets: the consumer key, today's window from the start of today to the start of
 * tomorrow, and whole-day windows. getQtdeProdDia combines per-consumer rules, a family rule,
 * today's sales and the current sale's lines into one verdict. getValLimiteBene counts today's
 * uses of a benefit against its first-day and later-day maxima. A failed query is handed back to
 * the caller unchanged.
 */
#include "srv_consumers.h"
#include "srv_consumers_p.h"

#include "servercall.h"
#include "statement.h"

#include <runtime/clock.h>
#include <runtime/money.h>

namespace {

using namespace ConsumerAccounts;

// Value of one sale line: quantity times unit price, plus VRACRITVEND, minus VRDESITVEND, with
// each null counted as zero. For example, 2 × 3.50 + 0 − 1 gives 6.00.
#define ITEM_VALUE "COALESCE(I.QTPRODVEND, 0) * COALESCE(I.VRUNITVEND, 0) + COALESCE(I.VRACRITVEND, 0) - COALESCE(I.VRDESITVEND, 0)"
// Shared FROM/WHERE tail. It joins items to their sale by branch, till and sequence, and keeps
// only this consumer's sales with IDSITUVENDA 'O' entered in [P_HOJE, P_AMANHA). The trailing
// space lets callers append "AND …" directly. It needs today() plus the consumer and branch
// parameters.
#define SALES_OF_TODAY                                                                                           \
    "FROM VENDA V JOIN ITEMVENDA I ON I.CDFILIAL = V.CDFILIAL AND I.CDCAIXA = V.CDCAIXA AND I.NRSEQVENDA = V.NRSEQVENDA " \
    "WHERE V.CDFILIAL = :P_CDFILIAL AND V.CDCLIENTE = :P_CDCLIENTE AND V.CDCONSUMIDOR = :P_CDCONSUMIDOR "          \
    "AND V.IDSITUVENDA = 'O' AND V.DTENTRVENDA >= :P_HOJE AND V.DTENTRVENDA < :P_AMANHA "

// Quantity of one product sold today under one CDSERVFILI. The outer COALESCE makes a day without
// sales give 0 rather than null.
const Statement adqProdVenDiaServ{"adqProdVenDiaServ",
    "SELECT COALESCE(SUM(I.QTPRODVEND), 0) AS QTPRODVEND " SALES_OF_TODAY
    "AND I.CDPRODUTO = :P_CDPRODUTO AND V.CDSERVFILI = :P_CDSERVFILI"};
const Statement adqGtDiaServ{"adqGtDiaServ",
    "SELECT COALESCE(SUM(" ITEM_VALUE "), 0) AS VALCONSUM " SALES_OF_TODAY "AND V.CDSERVFILI = :P_CDSERVFILI"};
// The same daily product quantity without the service filter. getQtdeProdDia uses it as the
// already-sold part of its total.
const Statement adqProdBasVenDia{"adqProdBasVenDia",
    "SELECT COALESCE(SUM(I.QTPRODVEND), 0) AS QTPRODVEND " SALES_OF_TODAY "AND I.CDPRODUTO = :P_CDPRODUTO"};
// Can return several rows for one product. getQtdeProdDia uses the first row whose IDBLOQDIARAL
// mask covers today.
const Statement adqProdDiaRal{"adqProdDiaRal",
    "SELECT QTCONSDIARAL, IDBLOQDIARAL FROM PRODRALIMENT WHERE CDFILIAL = :P_CDFILIAL AND CDCLIENTE = :P_CDCLIENTE "
    "AND CDCONSUMIDOR = :P_CDCONSUMIDOR AND CDFAMILISALD = :P_CDFAMILISALD AND CDPRODUTO = :P_CDPRODUTO"};
// Binds only branch, family and product, not the consumer. This is why getQtdeProdDia can pass it
// the key without the consumer entries.
const Statement adqProdDiaFam{"adqProdDiaFam",
    "SELECT QTCONSDIAFAM FROM FAMSALDOPROD WHERE CDFILIAL = :P_CDFILIAL AND CDFAMILISALD = :P_CDFAMILISALD "
    "AND CDPRODUTO = :P_CDPRODUTO"};
const Statement adqTipoConsFili{"adqTipoConsFili",
    "SELECT IDRECEBEBONUS, VRCARGACREDITO, VRBONUSCREDITO, VRSALDCONSBONUS, IDPERIODOBONUS, CDTIPORECE, QTRECARGASMES, "
    "VRSALDOBASICO, VRSALDOEXTRA FROM TIPOCONSFILI WHERE CDFILIAL = :P_CDFILIAL AND CDTIPOCONS = :P_CDTIPOCONS"};
const Statement adqNmTipoCons{"adqNmTipoCons", "SELECT NMTIPOCONS FROM TIPOCONS WHERE CDTIPOCONS = :P_CDTIPOCONS"};
const Statement adqTipoConsFiliClubPetro{"adqTipoConsFiliClubPetro",
    "SELECT CDTIPOCONS, IDRECEBEBONUS, VRCARGACREDITO, VRBONUSCREDITO, VRSALDCONSBONUS, IDPERIODOBONUS, CDTIPORECE, "
    "NMGRUPOSEGPETRO, IDSALDOMINDESC, VRSALDOMINDESC FROM TIPOCONSFILI WHERE NMGRUPOSEGPETRO = :P_NMGRUPOSEGPETRO"};
const Statement adqTipoConsLoja{"adqTipoConsLoja",
    "SELECT T.VRMAXCONSDIAC, T.VRMAXCONSDIAD, T.VRMAXCONSMESC, T.VRMAXCONSMESD, T.VRMAXCONSMENSAL FROM TIPOCONSLOJA T "
    "JOIN CONSUMIDOR C ON C.CDTIPOCONS = T.CDTIPOCONS WHERE C.CDCLIENTE = :P_CDCLIENTE "
    "AND C.CDCONSUMIDOR = :P_CDCONSUMIDOR AND T.CDFILIAL = :P_CDFILIAL AND T.CDLOJA = :P_CDLOJA"};
// Only consumers with IDSITCONSUMI '1' match. Any other consumer yields an empty packet.
const Statement adqLimiteCons{"adqLimiteCons",
    "SELECT VRMAXDEBCONS, VRMESUBCONS FROM CONSUMIDOR WHERE CDCLIENTE = :P_CDCLIENTE AND CDCONSUMIDOR = :P_CDCONSUMIDOR "
    "AND IDSITCONSUMI = '1'"};
// One row per sale of today that has this product among its items and also has a 'D' MOVICLIE
// movement dated today.
const Statement adqVerifProdConsumi{"adqVerifProdConsumi",
    "SELECT 1 AS ACHOU FROM VENDA V WHERE V.CDCLIENTE = :P_CDCLIENTE AND V.CDCONSUMIDOR = :P_CDCONSUMIDOR "
    "AND V.IDSITUVENDA = 'O' AND V.DTENTRVENDA >= :P_HOJE AND V.DTENTRVENDA < :P_AMANHA "
    "AND EXISTS (SELECT 1 FROM ITEMVENDA I WHERE I.CDFILIAL = V.CDFILIAL AND I.CDCAIXA = V.CDCAIXA "
    "AND I.NRSEQVENDA = V.NRSEQVENDA AND I.CDPRODUTO = :P_CDPRODUTO) "
    "AND EXISTS (SELECT 1 FROM MOVICLIE M WHERE M.CDFILIAL = V.CDFILIAL AND M.CDCAIXA = V.CDCAIXA "
    "AND M.NRSEQVENDA = V.NRSEQVENDA AND M.IDTIPMOCVLI = 'D' AND M.DTMOVIMCLIE >= :P_HOJE AND M.DTMOVIMCLIE < :P_AMANHA)"};
// The ORDER BY puts the lowest family code first when a product belongs to several families.
const Statement adqCdFamiliSald{"adqCdFamiliSald",
    "SELECT CDFAMILISALD FROM FAMSALDOPROD WHERE CDFILIAL = :P_CDFILIAL AND CDPRODUTO = :P_CDPRODUTO ORDER BY CDFAMILISALD"};
// Counts distinct credit deposits ('C') in the window that are not tied to a sale, meaning
// NRSEQVENDA is null or empty. A deposit is skipped when a 'D' row with the same deposit number
// exists. MAX gives the date of the latest counted load.
const Statement adqCargaCredito{"adqCargaCredito",
    "SELECT COUNT(DISTINCT E.NRDEPOSICONS) AS QTCARGAS, MAX(E.DTMOVEXTCONS) AS DTMOVEXTCONS FROM EXTRATOCONS E "
    "WHERE E.CDCLIENTE = :P_CDCLIENTE AND E.CDCONSUMIDOR = :P_CDCONSUMIDOR AND E.CDFAMILISALD = :P_CDFAMILISALD "
    "AND E.IDTPMOVEXT = 'C' AND COALESCE(E.NRSEQVENDA, '') = '' AND E.DTMOVEXTCONS >= :P_INICIO "
    "AND E.DTMOVEXTCONS < :P_FIM AND NOT EXISTS (SELECT 1 FROM EXTRATOCONS D WHERE D.CDCLIENTE = E.CDCLIENTE "
    "AND D.CDCONSUMIDOR = E.CDCONSUMIDOR AND D.CDFAMILISALD = E.CDFAMILISALD AND D.IDTPMOVEXT = 'D' "
    "AND D.NRDEPOSICONS = E.NRDEPOSICONS)"};
const Statement adqBeneficioLimite{"adqBeneficioLimite",
    "SELECT QTDMAXDIACOMPRA, QTDMAXDIASUBSEQ FROM BENEFICIOQUB WHERE NRSEQBENEFICIO = :P_NRSEQBENEFICIO"};
// Uses of today on a grant whose validity starts today (first day) or earlier (later days).
const Statement adqUsosBeneficioDia{"adqUsosBeneficioDia",
    "SELECT COUNT(*) AS QTUSOS FROM MOVBENEFICIOCONS U JOIN MOVBENEFICIOCTR G ON G.CDCLIENTE = U.CDCLIENTE "
    "AND G.CDCONSUMIDOR = U.CDCONSUMIDOR AND G.CDCAMPANHA = U.CDCAMPANHA AND G.NRSEQBENEFICIO = U.NRSEQBENEFICIO "
    "WHERE U.CDCLIENTE = :P_CDCLIENTE AND U.CDCONSUMIDOR = :P_CDCONSUMIDOR AND U.CDCAMPANHA = :P_CDCAMPANHA "
    "AND U.NRSEQBENEFICIO = :P_NRSEQBENEFICIO AND U.DTUTBENECONS >= :P_HOJE AND U.DTUTBENECONS < :P_AMANHA "
    "AND G.DTINIVALBENECONS >= :P_HOJE AND G.DTINIVALBENECONS < :P_AMANHA"};
// Uses made today on grants whose validity began before today, which are checked against the
// later-day maximum.
const Statement adqUsosBeneficioSubseq{"adqUsosBeneficioSubseq",
    "SELECT COUNT(*) AS QTUSOS FROM MOVBENEFICIOCONS U JOIN MOVBENEFICIOCTR G ON G.CDCLIENTE = U.CDCLIENTE "
    "AND G.CDCONSUMIDOR = U.CDCONSUMIDOR AND G.CDCAMPANHA = U.CDCAMPANHA AND G.NRSEQBENEFICIO = U.NRSEQBENEFICIO "
    "WHERE U.CDCLIENTE = :P_CDCLIENTE AND U.CDCONSUMIDOR = :P_CDCONSUMIDOR AND U.CDCAMPANHA = :P_CDCAMPANHA "
    "AND U.NRSEQBENEFICIO = :P_NRSEQBENEFICIO AND U.DTUTBENECONS >= :P_HOJE AND U.DTUTBENECONS < :P_AMANHA "
    "AND G.DTINIVALBENECONS < :P_HOJE"};

Params consumer(const QString &CDCLIENTE, const QString &CDCONSUMIDOR)
{
    return {{"P_CDCLIENTE", CDCLIENTE}, {"P_CDCONSUMIDOR", CDCONSUMIDOR}};
}

// A half-open window keeps midnight of tomorrow out of today's totals.
Params today()
{
    const QDateTime start = dayStart(Clock::now().date());
    return {{"P_HOJE", start}, {"P_AMANHA", start.addDays(1)}};
}

// The window [first day, day after last) of whole days.
Params days(const QDate &first, const QDate &last)
{
    // With first equal to last, the window is [that day 00:00, next day 00:00), which is one whole
    // day.
    return {{"P_INICIO", dayStart(first)}, {"P_FIM", dayStart(last).addDays(1)}};
}

// Sunday 1 .. Saturday 7, the positions of a weekday mask.
int maskPosition(const QDate &day)
{
    // Qt numbers Monday as 1 through Sunday as 7. The modulo maps Sunday 7 to 0, giving 1, Monday
    // 1 to 2, and Saturday 6 to 7.
    return day.dayOfWeek() % 7 + 1;
}

bool appliesToday(const QString &mask)
{
    // A blank mask applies on every day of the week.
    const QString days = mask.trimmed().isEmpty() ? QStringLiteral("SSSSSSS") : mask;
    const int position = maskPosition(Clock::now().date());
    // A mask too short for today's position does not apply. For example, on a Saturday (position
    // 7), the six-character mask "SSSSSS" is not applied. Only an uppercase 'S' counts.
    return days.size() >= position && days.at(position - 1) == QLatin1Char('S');
}

// The verdict of one rule: an empty limit lets any quantity through, a zero one closes the product.
QString verdict(const Variant &limit, double total, const char *closed, const char *exceeded)
{
    if (!isSet(limit))
        return QStringLiteral("QTDE_OK");
    // Both sides are rounded to two decimals, so a total of 3.0000001 against a limit of 3 still
    // passes. A negative limit closes the product just as zero does.
    const double allowed = Money::RoundDec(money(limit), 2);
    if (allowed <= 0)
        return QString::fromLatin1(closed);
    // A total equal to the limit is allowed.
    return allowed >= Money::RoundDec(total, 2) ? QStringLiteral("QTDE_OK") : QString::fromLatin1(exceeded);
}

// Whether a benefit limit allows one more use: [allowed, refusing limit as text].
std::pair<bool, QString> benefitLimit(ServerCall &call, const Statement &uses, const Params &params, const Variant &max,
                                      Variant *failure)
{
    // An unset maximum means unlimited uses, and no query is run.
    if (!isSet(max))
        return {true, QString()};
    const Variant count = call.value(uses, params, "QTUSOS");
    // The failure is passed out through the pointer. The pair then carries no refusing limit.
    if (count.isFailure()) {
        *failure = count;
        return {false, QString()};
    }
    // For example, with a maximum of 2 and 2 uses already today, the next use is refused and the
    // limit comes back as "2".
    if (count.toInt() >= max.toInt())
        return {false, max.toString()};
    return {true, QString()};
}

} // namespace

namespace Srv_Kal51000 {

// Each of these three getters opens its own ServerCall.
Variant getProdVenDiaServ(const QString &CDFILIAL, const QString &CDCLIENTE, const QString &CDCONSUMIDOR,
                          const QString &CDPRODUTO, const QString &CDSERVFILI)
{
    return ServerCall().value(adqProdVenDiaServ, consumer(CDCLIENTE, CDCONSUMIDOR) + today()
        + Params{{"P_CDFILIAL", CDFILIAL}, {"P_CDPRODUTO", CDPRODUTO}, {"P_CDSERVFILI", CDSERVFILI}}, "QTPRODVEND");
}

Variant getGtDiaServ(const QString &CDFILIAL, const QString &CDCLIENTE, const QString &CDCONSUMIDOR,
                     const QString &CDSERVFILI)
{
    return ServerCall().value(adqGtDiaServ, consumer(CDCLIENTE, CDCONSUMIDOR) + today()
        + Params{{"P_CDFILIAL", CDFILIAL}, {"P_CDSERVFILI", CDSERVFILI}}, "VALCONSUM");
}

Variant getProdBasVenDia(const QString &CDFILIAL, const QString &CDCLIENTE, const QString &CDCONSUMIDOR,
                         const QString &CDPRODUTO)
{
    return ServerCall().value(adqProdBasVenDia, consumer(CDCLIENTE, CDCONSUMIDOR) + today()
        + Params{{"P_CDFILIAL", CDFILIAL}, {"P_CDPRODUTO", CDPRODUTO}}, "QTPRODVEND");
}

Variant getQtdeProdDia(const QString &CDFILIAL, const QString &CDCLIENTE, const QString &CDCONSUMIDOR,
                       const QString &CDFAMILISALD, const QString &CDPRODUTO, double quantity, const Variant &items)
{
    ServerCall call;
    // The consumer entries come first. This lets key.mid(2) drop them for the family query, which
    // does not bind them.
    const Params key = consumer(CDCLIENTE, CDCONSUMIDOR)
        + Params{{"P_CDFILIAL", CDFILIAL}, {"P_CDFAMILISALD", CDFAMILISALD}, {"P_CDPRODUTO", CDPRODUTO}};
    const Variant consumerRules = call.packet(adqProdDiaRal, key);
    if (consumerRules.isFailure())
        return consumerRules;
    const Variant familyRule = call.packet(adqProdDiaFam, key.mid(2));
    if (familyRule.isFailure())
        return familyRule;
    // Already sold today in closed sales, read through a separate ServerCall.
    const Variant sold = getProdBasVenDia(CDFILIAL, CDCLIENTE, CDCONSUMIDOR, CDPRODUTO);
    if (sold.isFailure())
        return sold;
    double inSale = 0;
    const DataPacket &lines = items.packet();
    // Adds the current sale's lines for the same product. For example, 2 already sold, quantity 1
    // and one more line of 1 give a total of 4.
    for (int row = 0; row < lines.rows.size(); ++row) {
        if (lines.value(row, "CDPRODUTO").toString() == CDPRODUTO)
            inSale += money(lines.value(row, "QTPRODCOMVEN"));
    }
    const double total = money(sold) + quantity + inSale;
    const DataPacket &rules = consumerRules.packet();
    // Consumer rules take precedence over the family rule. Rows whose mask excludes today are
    // skipped, and only when none applies is the family rule consulted.
    for (int row = 0; row < rules.rows.size(); ++row) {
        if (appliesToday(rules.value(row, "IDBLOQDIARAL").toString()))
            return Variant(verdict(rules.value(row, "QTCONSDIARAL"), total, "PROD_NOT_CONS", "QTDE_NOT_CONS"));
    }
    // Without a family row the quantity is accepted.
    if (familyRule.packet().isEmpty())
        return Variant(QStringLiteral("QTDE_OK"));
    return Variant(verdict(familyRule.packet().value(0, "QTCONSDIAFAM"), total, "PROD_NOT_FAM", "QTDE_NOT_FAM"));
}

Variant GetTipoConsFili(const QString &CDFILIAL, const QString &CDTIPOCONS)
{
    return ServerCall().packet(adqTipoConsFili, {{"P_CDFILIAL", CDFILIAL}, {"P_CDTIPOCONS", CDTIPOCONS}});
}

QString GetNmTipoCons(const QString &CDTIPOCONS)
{
    // With the Probe session and an empty-text answer on failure, a failed lookup returns an empty
    // name instead of a failure.
    return ServerCall(ServerCall::Session::Probe)
        .fieldText(adqNmTipoCons, {{"P_CDTIPOCONS", CDTIPOCONS}}, "NMTIPOCONS", TextOnFailure::answer(QString()));
}

Variant GetTipoConsFiliClubPetro(const QString &NMGRUPOSEGPETRO)
{
    return ServerCall().packet(adqTipoConsFiliClubPetro, {{"P_NMGRUPOSEGPETRO", NMGRUPOSEGPETRO}});
}

Variant getTipoConsLoja(const QString &CDFILIAL, const QString &CDLOJA, const QString &CDCLIENTE,
                        const QString &CDCONSUMIDOR)
{
    return ServerCall().packet(adqTipoConsLoja, consumer(CDCLIENTE, CDCONSUMIDOR)
                                                    + Params{{"P_CDFILIAL", CDFILIAL}, {"P_CDLOJA", CDLOJA}});
}

Variant getLimiteCons(const QString &CDCLIENTE, const QString &CDCONSUMIDOR)
{
    return ServerCall().packet(adqLimiteCons, consumer(CDCLIENTE, CDCONSUMIDOR));
}

Variant getGastConsLoja(const QString &CDFILIAL, const QString &CDLOJA, const QString &CDCLIENTE,
                        const QString &CDCONSUMIDOR, const QString &kind, const QString &period)
{
    const QDate day = Clock::now().date();
    // Period "D" covers today only. Any other value covers the month so far, from day 1 through
    // today.
    const QDate first = period == QLatin1String("D") ? day : QDate(day.year(), day.month(), 1);
    // Kind "1" selects adqGtTotConsLoja, and every other kind selects adqGtTotCredLoja.
    const Statement &statement = kind == QLatin1String("1") ? adqGtTotConsLoja : adqGtTotCredLoja;
    return ServerCall().value(statement, consumer(CDCLIENTE, CDCONSUMIDOR) + days(first, day)
                                             + Params{{"P_CDFILIAL", CDFILIAL}, {"P_CDLOJA", CDLOJA}},
                              "VRCONSUMO");
}

Variant getGastoConsMes(const QString &CDCLIENTE, const QString &CDCONSUMIDOR, const QDateTime &first,
                        const QDateTime &last)
{
    // Only the dates are used, so the times are dropped and whole days from first through last are
    // summed.
    return ServerCall().value(adqGastoConsMes, consumer(CDCLIENTE, CDCONSUMIDOR) + days(first.date(), last.date()),
                              "VRGASTOCONSMES");
}

Variant getVerifProdConsumi(const QString &CDCLIENTE, const QString &CDCONSUMIDOR, const QString &CDPRODUTO)
{
    return ServerCall().packet(adqVerifProdConsumi,
                               consumer(CDCLIENTE, CDCONSUMIDOR) + today() + Params{{"P_CDPRODUTO", CDPRODUTO}});
}

Variant getCdFamiliSald(const QString &CDFILIAL, const QString &CDPRODUTO)
{
    const Variant family = ServerCall().value(adqCdFamiliSald, {{"P_CDFILIAL", CDFILIAL}, {"P_CDPRODUTO", CDPRODUTO}},
                                              "CDFAMILISALD");
    if (family.isFailure())
        return family;
    // A blank family gives an empty string. Otherwise the code is returned trimmed.
    return Variant(family.isBlank() ? QString() : family.toString().trimmed());
}

Variant GetCargaCredito(const QString &CDCLIENTE, const QString &CDCONSUMIDOR, const QString &CDFAMILISALD,
                        const QDateTime &first, const QDateTime &last, int &count)
{
    // The count is reset before the query, so it reads 0 whenever a failure is returned.
    count = 0;
    const Variant loads = ServerCall().packet(adqCargaCredito, consumer(CDCLIENTE, CDCONSUMIDOR)
                                                                   + days(first.date(), last.date())
                                                                   + Params{{"P_CDFAMILISALD", CDFAMILISALD}});
    if (loads.isFailure())
        return loads;
    count = int(loads.packet().value(0, "QTCARGAS").toInt());
    const Variant lastLoad = loads.packet().value(0, "DTMOVEXTCONS");
    // No counted loads, or no date, gives an empty string. Otherwise the latest load date comes
    // back as text.
    if (count == 0 || lastLoad.isBlank())
        return Variant(QString());
    return Variant(lastLoad.toString());
}

Variant getValLimiteBene(const QString &CDCLIENTE, const QString &CDCONSUMIDOR, const QString &CDCAMPANHA,
                         const QString &NRSEQBENEFICIO)
{
    ServerCall call;
    const Variant benefit = call.packet(adqBeneficioLimite, {{"P_NRSEQBENEFICIO", NRSEQBENEFICIO}});
    if (benefit.isFailure())
        return benefit;
    const Params params = consumer(CDCLIENTE, CDCONSUMIDOR) + today()
        + Params{{"P_CDCAMPANHA", CDCAMPANHA}, {"P_NRSEQBENEFICIO", NRSEQBENEFICIO}};
    Variant failure;
    // Both checks write into the same failure. The second runs even after the first fails, and if
    // both fail the second's failure is the one returned.
    const auto first = benefitLimit(call, adqUsosBeneficioDia, params, benefit.packet().value(0, "QTDMAXDIACOMPRA"), &failure);
    const auto later = benefitLimit(call, adqUsosBeneficioSubseq, params, benefit.packet().value(0, "QTDMAXDIASUBSEQ"), &failure);
    if (failure.isFailure())
        return failure;
    // The list holds, in order: first-day allowed, later-day allowed, then the refusing limit text
    // for each (empty when allowed).
    return Variant(QList<Variant>{first.first, later.first, first.second, later.second});
}

} // namespace Srv_Kal51000
