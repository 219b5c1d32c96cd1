#include "srv_consumers_posting.h"
#include "srv_consumers_p.h"

#include "servercall.h"
#include "statement.h"

#include <outside/consiste.h>
#include <outside/receiptkinds.h>
#include <runtime/characters.h>
#include <runtime/limitrule.h>
#include <runtime/messages.h>
#include <runtime/money.h>
#include <runtime/payrollperiod.h>
#include <runtime/ptbr.h>

#include <QMap>

#include <algorithm>
#include <optional>

namespace {

using namespace ConsumerAccounts;

const Statement adqSaldosLancamento{"adqSaldosLancamento",
    "SELECT S.CDFAMILISALD, S.VRSALDCONFAM FROM SALDOCONS S WHERE S.CDCLIENTE = :P_CDCLIENTE "
    "AND S.CDCONSUMIDOR = :P_CDCONSUMIDOR"};
const Statement adqTipoReceInterno{"adqTipoReceInterno",
    "SELECT CDTIPORECE FROM TIPORECE WHERE IDTIPORECE = '" RECEIPT_KIND_CONSUMER_DEBIT "' ORDER BY CDTIPORECE"};
const Statement acmInsEXTRATOCONS{"acmInsEXTRATOCONS",
    "INSERT INTO EXTRATOCONS (CDCLIENTE, CDCONSUMIDOR, CDFAMILISALD, DTMOVEXTCONS, NRSEQMOVEXT, CDTIPORECE, IDTPMOVEXT, "
    "DSOPEEXTCONS, VRMOVEXTCONS, VRSALDCONEXT, CDFILIAL, CDCAIXA, NRSEQVENDA, DTABERCAIX, NRDEPOSICONS, NRSEQMOVCAIXA) "
    "VALUES (:CDCLIENTE, :CDCONSUMIDOR, :CDFAMILISALD, :DTMOVEXTCONS, :NRSEQMOVEXT, :CDTIPORECE, :IDTPMOVEXT, "
    ":DSOPEEXTCONS, :VRMOVEXTCONS, :VRSALDCONEXT, :CDFILIAL, :CDCAIXA, :NRSEQVENDA, :DTABERCAIX, :NRDEPOSICONS, "
    ":NRSEQMOVCAIXA)"};
// The consumer's last movement in posting order: the sequence is taken under the consumer's
// lock, while the movement's time is the till's clock, which another till may have ahead.
const Statement adqUltMoviClie{"adqUltMoviClie",
    "SELECT NRSEQMOVCLI, VRSALDOCONS, VRSALDPECONS FROM MOVICLIE WHERE CDCLIENTE = :P_CDCLIENTE "
    "AND CDCONSUMIDOR = :P_CDCONSUMIDOR ORDER BY NRSEQMOVCLI DESC LIMIT 1"};
const Statement adqSeqMoviClie{"adqSeqMoviClie",
    "SELECT MAX(NRSEQMOVCLI) AS NRSEQMOVCLI FROM MOVICLIE WHERE CDCLIENTE = :P_CDCLIENTE AND CDCONSUMIDOR = :P_CDCONSUMIDOR"};
const Statement adqSubsidioDia{"adqSubsidioDia",
    "SELECT COALESCE(SUM(S.VRMOVCLI), 0) AS VRSUBSBASICODIA FROM MOVICLIE S WHERE S.IDTIPMOCVLI = 'D' "
    "AND S.CDCLIENTE = :P_CDCLIENTE AND COALESCE(S.CDCONSUMIDOR, '') = '' AND S.DTMOVIMCLIE >= :P_HOJE AND S.DTMOVIMCLIE < :P_AMANHA "
    "AND EXISTS (SELECT 1 FROM MOVICLIE M WHERE M.CDFILIAL = S.CDFILIAL AND M.CDCAIXA = S.CDCAIXA "
    "AND M.NRSEQVENDA = S.NRSEQVENDA AND M.CDCLIENTE = :P_CDCLIENTE AND M.CDCONSUMIDOR = :P_CDCONSUMIDOR "
    "AND M.IDTIPMOCVLI = 'D')"};
const Statement acmInsMOVICLIE{"acmInsMOVICLIE",
    "INSERT INTO MOVICLIE (CDCLIENTE, CDCONSUMIDOR, NRSEQMOVCLI, CDFILIAL, CDCAIXA, NRSEQVENDA, DTMOVIMCLIE, DTMOVCLI, "
    "IDTIPMOCVLI, VRMOVCLI, VRSALDOCONS, VRSALDPECONS, CDOPERADOR) VALUES (:CDCLIENTE, :CDCONSUMIDOR, :NRSEQMOVCLI, "
    ":CDFILIAL, :CDCAIXA, :NRSEQVENDA, :DTMOVIMCLIE, :DTMOVCLI, 'D', :VRMOVCLI, :VRSALDOCONS, :VRSALDPECONS, :CDOPERADOR)"};

// The maxima the till checks a checked consumer's sale against: the consumer's own and those of
// its type at the store; and the basic and extra balances of its type at the branch.
const Statement adqLimitesLancamento{"adqLimitesLancamento",
    "SELECT C.NMCONSUMIDOR, C.VRMAXCREDCONS, C.VRLIMCREDCONS, C.VRMAXDEBCONS, T.VRMAXCONSDIAC, T.VRMAXCONSMESC, "
    "T.VRMAXCONSDIAD, T.VRMAXCONSMESD, T.VRMAXCONSMENSAL, B.VRSALDOBASICO, B.VRSALDOEXTRA FROM CONSUMIDOR C "
    "LEFT JOIN TIPOCONSLOJA T ON T.CDTIPOCONS = C.CDTIPOCONS AND T.CDFILIAL = :P_CDFILIAL AND T.CDLOJA = :P_CDLOJA "
    "LEFT JOIN TIPOCONSFILI B ON B.CDTIPOCONS = C.CDTIPOCONS AND B.CDFILIAL = :P_CDFILIAL "
    "WHERE C.CDCLIENTE = :P_CDCLIENTE AND C.CDCONSUMIDOR = :P_CDCONSUMIDOR"};

// What the company may pay of the consumer's day: its own basic subsidy, or the basic balance of
// its type at the branch where the till holds the debit to the balances.
const Statement adqTetoSubsidio{"adqTetoSubsidio",
    "SELECT C.VRSUBSBASICO, B.VRSALDOBASICO FROM CONSUMIDOR C LEFT JOIN TIPOCONSFILI B ON B.CDTIPOCONS = C.CDTIPOCONS "
    "AND B.CDFILIAL = :P_CDFILIAL WHERE C.CDCLIENTE = :P_CDCLIENTE AND C.CDCONSUMIDOR = :P_CDCONSUMIDOR"};
// A sale's debit as booked: the company's rows carry no consumer; the consumer's own row carries
// the balance after it.
const Statement adqDebitoVenda{"adqDebitoVenda",
    "SELECT COALESCE(SUM(CASE WHEN COALESCE(CDCONSUMIDOR, '') = '' THEN VRMOVCLI ELSE 0 END), 0) AS VRSUBSIDIO, "
    "COALESCE(SUM(CASE WHEN COALESCE(CDCONSUMIDOR, '') <> '' THEN VRMOVCLI ELSE 0 END), 0) AS VRCONSUMIDOR, "
    "MIN(CASE WHEN COALESCE(CDCONSUMIDOR, '') <> '' THEN VRSALDOCONS END) AS VRSALDOCONS FROM MOVICLIE "
    "WHERE CDFILIAL = :P_CDFILIAL AND CDCAIXA = :P_CDCAIXA AND NRSEQVENDA = :P_NRSEQVENDA AND IDTIPMOCVLI = 'D'"};

Params dayOf(const QDateTime &stamp)
{
    const QDateTime start = dayStart(stamp.date());
    return {{"P_HOJE", start}, {"P_AMANHA", start.addDays(1)}};
}

// The days [first, last] whole, as the spending statements take them.
Params period(const QDate &first, const QDate &last)
{
    const QDateTime start = dayStart(first);
    return {{"P_INICIO", start}, {"P_FIM", dayStart(last).addDays(1)}};
}

struct Line
{
    QString family;
    QString kind;
    double amount = 0;
};

class Posting
{
public:
    Posting(Session &db, const ConsumerPosting &in) : m_db(db), m_in(in) {}

    Variant run();

private:
    Variant failDb() const { return m_db.failure(); }
    Params consumer() const
    {
        return {{"P_CDCLIENTE", m_in.CDCLIENTE}, {"P_CDCONSUMIDOR", m_in.CDCONSUMIDOR}};
    }
    QList<Line> creditLines() const;
    bool readState();
    bool readDayRules(const QList<Line> &lines);
    bool dailyValuesHold(const QList<Line> &lines);
    bool dailyValueHolds(const QString &family, double amount);
    bool balancesMayFall(const QList<Line> &lines);
    bool writeLines(const QList<Line> &lines);
    void debitShares();
    bool subsidyFits();
    bool limitsHold(const QList<Line> &lines);
    bool creditLimitsHold(const QList<Line> &lines, const DataPacket &limits);
    bool debitLimitsHold(const DataPacket &limits);
    bool balancesHold(const DataPacket &limits);
    bool subsidyPaidToday(double &paid);
    bool maximumHolds(const Variant &limit, const Statement &spending, const Params &window, const char *column,
                      double amount, const char *key);
    // False with `text` as the refusal: the save answers it as it stands.
    bool refuse(const QString &text);
    bool refuseLimit(const QString &text);
    QString debitRefusal(double balanceAfter) const;
    bool writeDebit();
    bool insertMovement(const QString &consumer, double amount, double balance, double pending);

    Session &m_db;
    const ConsumerPosting &m_in;
    DataPacket m_consumer;
    QMap<QString, double> m_balance;
    QDateTime m_stamp;
    QString m_refusal;
    // The families' rules and the day's spending per family (readDayRules), which the daily
    // values and the balances that may fall are checked by.
    FamilyRules m_rules;
    QMap<QString, double> m_spent;
    // The debit split: the consumer's own row and the company's share, as the items carry it.
    double m_own = 0;
    double m_subsidy = 0;
    std::optional<double> m_paidToday; // the company's basic subsidy of the day, once read
    QString m_name; // the consumer's name, for a refusal
};

QList<Line> Posting::creditLines() const
{
    QList<Line> lines;
    for (int row = 0; row < m_in.loans.rows.size(); ++row)
        lines.append({m_in.loans.value(row, "CDFAMILISALD").toString(), m_in.loans.value(row, "IDTPMOVEXT").toString(),
                      Money::RoundDec(money(m_in.loans.value(row, "VRMOVEXTCONS")), 2)});
    for (int row = 0; row < m_in.families.rows.size(); ++row) {
        const double amount = Money::RoundDec(money(m_in.families.value(row, "VRSALDCONFAM")), 2);
        if (amount > 0)
            lines.append({m_in.families.value(row, "CDFAMILISALD").toString(), QStringLiteral("V"), amount});
    }
    return lines;
}

bool Posting::readState()
{
    DataPacket balances;
    if (!m_db.packet(adqTravaConsumidor, consumer(), m_consumer) || !m_db.packet(adqSaldosLancamento, consumer(), balances))
        return false;
    for (int row = 0; row < balances.rows.size(); ++row)
        m_balance[balances.value(row, "CDFAMILISALD").toString()] = Money::RoundDec(money(balances.value(row, "VRSALDCONFAM")), 2);
    // Taken after the lock: stamps and sequences follow the order in which tills post.
    m_stamp = lineStamp();
    return true;
}

// The families' rules and the day's spending per family, as the base holds them now that the
// consumer's other sales have waited on the lock; read only when the sale charges a family.
bool Posting::readDayRules(const QList<Line> &lines)
{
    if (lines.isEmpty())
        return true;
    DataPacket spending;
    if (!m_rules.load(m_db, m_in.CDFILIAL, m_in.CDCLIENTE, m_in.CDCONSUMIDOR)
        || !m_db.packet(adqVrTotVend, consumer() + dayOf(m_stamp), spending))
        return false;
    m_spent = spentByFamily(spending);
    return true;
}

// Each family the sale charges, then each family that lends to another, held to its daily
// value as the balance validation holds it before the save. False with the refusal set.
bool Posting::dailyValuesHold(const QList<Line> &lines)
{
    for (const char *kind : {"V", "D"}) {
        QStringList families;
        QMap<QString, double> amounts;
        for (const Line &line : lines) {
            if (line.kind != QLatin1String(kind))
                continue;
            if (!amounts.contains(line.family))
                families << line.family;
            amounts[line.family] += line.amount;
        }
        for (const QString &family : families) {
            if (!dailyValueHolds(family, Money::RoundDec(amounts.value(family), 2)))
                return false;
        }
    }
    return true;
}

// What the consumer spent in the family today, as the base holds it now that the consumer's
// other sales have waited on the lock, plus `amount`, against the family's daily value.
bool Posting::dailyValueHolds(const QString &family, double amount)
{
    const QString name = m_rules.name(family);
    double limit = 0;
    if (!dailyLimit(m_rules.dailyRule(family), limit))
        return refuse(closedFamilyText(family, name));
    const double spent = m_spent.value(family, 0.0);
    if (Money::RoundDec(limit, 2) > 0 && LimitRule::exceeds(limit, spent + amount))
        return refuse(balanceErrorText(QStringLiteral("ERRO_1"), family, name, limit, spent, amount));
    return true;
}

// No family goes below zero without leave of the rule the balance validation decides by; false
// with the first such family as the refusal.
bool Posting::balancesMayFall(const QList<Line> &lines)
{
    QMap<QString, double> after = m_balance;
    QMap<QString, bool> lowered;
    for (const Line &line : lines) {
        after[line.family] = Money::RoundDec(after.value(line.family, 0.0) + signedAmount(line.kind, line.amount), 2);
        lowered[line.family] = lowered.value(line.family) || !addsToBalance(line.kind);
    }
    const bool mayGoShort = m_in.IDPERCOMVENCPDC == QLatin1String("S")
        && m_consumer.value(0, "IDVERSALDCON").toString() == QLatin1String("S");
    if (mayGoShort)
        return true;
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        if (lowered.value(it.key()) && it.value() < 0 && m_rules.negativeFlag(it.key()) == QLatin1String("N"))
            return refuse(QStringLiteral("ERRO_2") + it.key() + QStringLiteral(" - ") + m_rules.name(it.key()));
    }
    return true;
}

bool Posting::writeLines(const QList<Line> &lines)
{
    DataPacket internal;
    if (!m_in.loans.isEmpty() && !m_db.packet(adqTipoReceInterno, {}, internal))
        return false;
    for (const Line &line : lines) {
        QString sequence;
        if (!nextStatementSequence(m_db, m_in.CDCLIENTE, m_in.CDCONSUMIDOR, line.family, m_stamp, sequence))
            return false;
        const double after = Money::RoundDec(m_balance.value(line.family, 0.0) + signedAmount(line.kind, line.amount), 2);
        m_balance[line.family] = after;
        const bool sale = line.kind == QLatin1String("V");
        const QString description = sale ? QStringLiteral("VENDA ") + m_in.NRSEQVENDA
            : line.kind == QLatin1String("D") ? QStringLiteral("QUB - Debito Oper.Interna")
                                              : QStringLiteral("QUB - Credito Oper.Interna");
        if (!m_db.run(acmInsEXTRATOCONS,
                      {{"CDCLIENTE", m_in.CDCLIENTE}, {"CDCONSUMIDOR", m_in.CDCONSUMIDOR}, {"CDFAMILISALD", line.family},
                       {"DTMOVEXTCONS", m_stamp}, {"NRSEQMOVEXT", sequence},
                       {"CDTIPORECE", sale ? m_in.CDTIPORECE : internal.value(0, "CDTIPORECE").toString()},
                       {"IDTPMOVEXT", line.kind}, {"DSOPEEXTCONS", Characters::cut(description, 30)}, {"VRMOVEXTCONS", line.amount},
                       {"VRSALDCONEXT", after}, {"CDFILIAL", m_in.CDFILIAL}, {"CDCAIXA", m_in.CDCAIXA},
                       {"NRSEQVENDA", sale ? Variant(m_in.NRSEQVENDA) : Variant::null()},
                       {"DTABERCAIX", m_in.DTABERCAIX.isValid() ? Variant(m_in.DTABERCAIX) : Variant::null()},
                       {"NRDEPOSICONS", Variant::null()}, {"NRSEQMOVCAIXA", Variant::null()}}))
            return false;
    }
    for (auto it = m_balance.cbegin(); it != m_balance.cend(); ++it) {
        bool touched = false;
        for (const Line &line : lines)
            touched = touched || line.family == it.key();
        if (touched && !storeFamilyBalance(m_db, m_in.CDCLIENTE, m_in.CDCONSUMIDOR, it.key(), it.value()))
            return false;
    }
    return true;
}

bool Posting::insertMovement(const QString &consumer, double amount, double balance, double pending)
{
    DataPacket last;
    if (!m_db.packet(adqSeqMoviClie, {{"P_CDCLIENTE", m_in.CDCLIENTE}, {"P_CDCONSUMIDOR", consumer}}, last))
        return false;
    const qint64 next = last.value(0, "NRSEQMOVCLI").toString().trimmed().toLongLong() + 1;
    return m_db.run(acmInsMOVICLIE,
                    {{"CDCLIENTE", m_in.CDCLIENTE}, {"CDCONSUMIDOR", consumer},
                     {"NRSEQMOVCLI", QString::number(next).rightJustified(10, QLatin1Char('0'))},
                     {"CDFILIAL", m_in.CDFILIAL}, {"CDCAIXA", m_in.CDCAIXA}, {"NRSEQVENDA", m_in.NRSEQVENDA},
                     {"DTMOVIMCLIE", dayStart(m_stamp.date())}, {"DTMOVCLI", m_stamp}, {"VRMOVCLI", amount},
                     {"VRSALDOCONS", balance}, {"VRSALDPECONS", pending}, {"CDOPERADOR", m_in.CDOPERADOR}});
}

// The company pays what the sale's items say it pays (the settlement's split, stored on them);
// the consumer's own row carries the rest, so both rows together are the amount paid on the
// account.
void Posting::debitShares()
{
    const double debit = Money::RoundDec(m_in.debit, 2);
    m_subsidy = debit > 0 ? std::clamp(Money::RoundDec(m_in.companyShare, 2), 0.0, debit) : 0.0;
    m_own = Money::RoundDec(debit - m_subsidy, 2);
}

// The till split the sale with the day's subsidy it read, but another till may have saved a sale
// the subsidy paid meanwhile: under the consumer's lock the company's share must still fit in
// what is left of the day, or the day's subsidy would be granted twice. The till splits again
// when the sale is settled anew.
bool Posting::subsidyFits()
{
    DataPacket cap;
    if (!m_db.packet(adqTetoSubsidio, consumer() + Params{{"P_CDFILIAL", m_in.CDFILIAL}}, cap))
        return false;
    const Variant daily = cap.value(0, m_in.IDSALDEXTDEBCON == QLatin1String("S") ? "VRSALDOBASICO" : "VRSUBSBASICO");
    if (!isSet(daily))
        return true;
    double paid = 0;
    if (!subsidyPaidToday(paid))
        return false;
    const double left = std::max(0.0, Money::RoundDec(Money::RoundDec(money(daily), 2) - paid, 2));
    if (Money::RoundDec(m_subsidy - left, 2) <= 0)
        return true;
    return refuseLimit(QStringLiteral("O subsídio do dia do consumidor %1 já foi concedido em outra venda: restam %2, e "
                                      "esta venda daria %3.")
                           .arg(m_in.CDCONSUMIDOR, PtBr::FormatCurr(left), PtBr::FormatCurr(m_subsidy)));
}

bool Posting::subsidyPaidToday(double &paid)
{
    if (!m_paidToday) {
        DataPacket rows;
        if (!m_db.packet(adqSubsidioDia, consumer() + dayOf(m_stamp), rows))
            return false;
        m_paidToday = money(rows.value(0, "VRSUBSBASICODIA"));
    }
    paid = *m_paidToday;
    return true;
}

bool Posting::refuse(const QString &text)
{
    m_refusal = text;
    return false;
}

bool Posting::refuseLimit(const QString &text)
{
    return refuse(QString::fromLatin1(consumerLimitRefusal) + text);
}

// One maximum: what the consumer spent in the period, as the base holds it now that this
// consumer's other sales have waited on the lock, plus this sale's part. Equal passes.
bool Posting::maximumHolds(const Variant &limit, const Statement &spending, const Params &window, const char *column,
                           double amount, const char *key)
{
    if (!isSet(limit))
        return true;
    DataPacket spent;
    if (!m_db.packet(spending, consumer() + window, spent))
        return false;
    if (!LimitRule::exceeds(money(limit), money(spent.value(0, QString::fromLatin1(column))) + amount))
        return true;
    const QString who = m_in.CDCONSUMIDOR + QStringLiteral(" - ") + m_name;
    return refuseLimit(Lvm_msg::Format(Lvm_msg::msgPadrao().Msg(QString::fromLatin1(key)),
                                       {who, PtBr::FormatCurr(Money::RoundDec(money(limit), 2))}));
}

// The personal-credit part: the store's daily and monthly maxima, the consumer's own maximum and
// the balance floor. As at Receber, a sale that borrows between families is held to the
// families' rules only.
bool Posting::creditLimitsHold(const QList<Line> &lines, const DataPacket &limits)
{
    double sale = 0;
    for (const Line &line : lines)
        sale += line.kind == QLatin1String("V") ? line.amount : 0.0;
    sale = Money::RoundDec(sale, 2);
    if (sale <= 0 || !m_in.loans.isEmpty())
        return true;
    const QDate day = m_stamp.date();
    const Params store{{"P_CDFILIAL", m_in.CDFILIAL}, {"P_CDLOJA", m_in.CDLOJA}};
    if (!maximumHolds(limits.value(0, "VRMAXCONSDIAC"), adqGtTotCredLoja, store + period(day, day), "VRCONSUMO", sale,
                      "VRMAXCONS_LOJA")
        || !maximumHolds(limits.value(0, "VRMAXCONSMESC"), adqGtTotCredLoja,
                         store + period(QDate(day.year(), day.month(), 1), day), "VRCONSUMO", sale, "VRMAXCONSMES_LOJA")
        || !maximumHolds(limits.value(0, "VRMAXCREDCONS"), adqGastConsCred, dayOf(m_stamp), "VALCONSUM", sale,
                         "OPE_SALMAX_DEB"))
        return false;
    const Variant floor = limits.value(0, "VRLIMCREDCONS");
    if (!isSet(floor))
        return true;
    QMap<QString, double> after = m_balance;
    for (const Line &line : lines)
        after[line.family] = Money::RoundDec(after.value(line.family, 0.0) + signedAmount(line.kind, line.amount), 2);
    for (const Line &line : lines) {
        if (LimitRule::below(money(floor), after.value(line.family)))
            return refuseLimit(Lvm_msg::Format(Lvm_msg::msgPadrao().Msg(QStringLiteral("SaldInsufCre")),
                                               {PtBr::FormatCurr(money(floor))}));
    }
    return true;
}

// The consumer's own share of the debit: the monthly maximum, the store's daily and monthly
// maxima and the consumer's maximum. The floor is held where the movement is written.
bool Posting::debitLimitsHold(const DataPacket &limits)
{
    if (m_own <= 0)
        return true;
    const QDate day = m_stamp.date();
    const QDate first(day.year(), day.month(), 1);
    const Params store{{"P_CDFILIAL", m_in.CDFILIAL}, {"P_CDLOJA", m_in.CDLOJA}};
    return maximumHolds(limits.value(0, "VRMAXCONSMENSAL"), adqGastoConsMes, period(first, day), "VRGASTOCONSMES", m_own,
                        "VRMAXCONSMES")
        && maximumHolds(limits.value(0, "VRMAXCONSDIAD"), adqGtTotConsLoja, store + period(day, day), "VRCONSUMO", m_own,
                        "VRMAXCONS_LOJA")
        && maximumHolds(limits.value(0, "VRMAXCONSMESD"), adqGtTotConsLoja, store + period(first, day), "VRCONSUMO",
                        m_own, "VRMAXCONSMES_LOJA")
        && maximumHolds(limits.value(0, "VRMAXDEBCONS"), adqGastConsDeb, dayOf(m_stamp), "VALCONSUM", m_own,
                        "OPE_SALMAX_DEB");
}

// The basic and extra balances of the consumer's type, where the till held the debit to them:
// the company's basic subsidy of the day and the consumer's own debit of the payroll period, as
// the base holds them now, each with the part of the sale the till held to it. The save books
// the whole debit, but the till counts only what its subsidy split gave each balance, so that is
// what counts here too. Equal passes.
bool Posting::balancesHold(const DataPacket &limits)
{
    if (m_in.IDSALDEXTDEBCON != QLatin1String("S"))
        return true;
    const Variant basic = limits.value(0, "VRSALDOBASICO");
    const Variant extra = limits.value(0, "VRSALDOEXTRA");
    const bool basicCounts = m_in.basicHeld && isSet(basic);
    const bool extraCounts = m_in.extraHeld && isSet(extra);
    if (!basicCounts && !extraCounts)
        return true;
    double paid = 0;
    DataPacket period;
    const QDate start = PayrollPeriod::start(m_stamp.date(), m_in.NRDIAFECHAFOLHA);
    if (!subsidyPaidToday(paid)
        || !m_db.packet(adqGtTotConsSaldExtra, consumer() + Params{{"P_DATA", dayStart(start)}}, period))
        return false;
    const double carried = money(period.value(0, "TOTAL"));
    if (!(basicCounts && LimitRule::exceeds(money(basic), paid + *m_in.basicHeld))
        && !(extraCounts && LimitRule::exceeds(money(extra), carried + *m_in.extraHeld)))
        return true;
    return refuseLimit(Lvm_msg::Format(Lvm_msg::msgPadrao2().Msg(QStringLiteral("VRSALDOBASEXT")),
                                       {PtBr::FormatCurr(money(basic) - paid), PtBr::FormatCurr(money(extra) - carried)}));
}

// The till checks a checked consumer's maxima before each item and at Receber, but two tills
// selling to one consumer at once each pass them alone: under the consumer's lock they are
// checked again with what the other till saved meanwhile.
bool Posting::limitsHold(const QList<Line> &lines)
{
    if (m_consumer.value(0, "IDVERSALDCON").toString() != QLatin1String("S"))
        return true;
    DataPacket limits;
    if (!m_db.packet(adqLimitesLancamento, consumer() + Params{{"P_CDFILIAL", m_in.CDFILIAL}, {"P_CDLOJA", m_in.CDLOJA}},
                     limits))
        return false;
    m_name = limits.value(0, "NMCONSUMIDOR").toString();
    return creditLimitsHold(lines, limits) && balancesHold(limits) && debitLimitsHold(limits);
}

// The till checks the floor before the save, but two tills may both pass it for one consumer:
// under the consumer's lock the floor holds whatever the other till saved meanwhile. The refusal
// is the entry's, in words for the cashier.
QString Posting::debitRefusal(double balanceAfter) const
{
    const Variant floor = m_consumer.value(0, "VRLIMDEBCONS");
    if (m_consumer.value(0, "IDVERSALDCON").toString() != QLatin1String("S") || !isSet(floor))
        return {};
    if (balanceAfter >= Money::RoundDec(money(floor), 2))
        return {};
    return Lvm_msg::Format(Lvm_msg::msgPadrao().Msg(QStringLiteral("SaldInsufCons")),
                           {PtBr::FormatCurr(Money::RoundDec(money(floor), 2)),
                            PtBr::FormatCurr(Money::RoundDec(m_in.debit, 2))});
}

// A debit movement carries the consumer's balance after it: the balance before, less what the
// consumer's own row takes (money owed shows below zero). The consumer's row is written even when
// the subsidy pays the whole sale: the company's row counts as the consumer's day by the sale the
// consumer has a movement in, so without it the day's subsidy would be paid again.
bool Posting::writeDebit()
{
    if (Money::RoundDec(m_in.debit, 2) <= 0)
        return true;
    const double own = m_own, subsidy = m_subsidy;
    DataPacket last;
    if (!m_db.packet(adqUltMoviClie, consumer(), last))
        return false;
    const double balance = Money::RoundDec(money(last.value(0, "VRSALDOCONS")) - own, 2);
    if (own > 0) {
        if (const QString refused = debitRefusal(balance); !refused.isEmpty())
            return refuseLimit(refused);
    }
    if (!insertMovement(m_in.CDCONSUMIDOR, own, balance, money(last.value(0, "VRSALDPECONS"))))
        return false;
    return subsidy <= 0 || insertMovement(QStringLiteral(""), subsidy, 0.0, 0.0);
}

Variant Posting::run()
{
    const QList<Line> lines = creditLines();
    if (lines.isEmpty() && Money::RoundDec(m_in.debit, 2) <= 0)
        return Variant();
    if (!readState())
        return failDb();
    if (m_consumer.isEmpty())
        return Variant::failure(QStringLiteral("Consumidor %1 do cliente %2 não cadastrado.").arg(m_in.CDCONSUMIDOR, m_in.CDCLIENTE));
    if (!readDayRules(lines) || !dailyValuesHold(lines) || !balancesMayFall(lines))
        return m_refusal.isEmpty() ? failDb() : Variant::failure(m_refusal);
    debitShares();
    // The limits the cashier knows by name first; the day's subsidy after them.
    if (!limitsHold(lines) || (m_subsidy > 0 && !subsidyFits()))
        return m_refusal.isEmpty() ? failDb() : Variant::failure(m_refusal);
    if (!writeLines(lines) || !writeDebit())
        return m_refusal.isEmpty() ? failDb() : Variant::failure(m_refusal);
    return Variant();
}

} // namespace

namespace Srv_Kal51000 {

Variant setLancaConsumo(Qub_movrela::DbConnection &connection, const ConsumerPosting &posting)
{
    if (!connection.inTransaction())
        return Variant::failure(QStringLiteral("setLancaConsumo: a gravação do consumo precisa da transação da venda"));
    if (const QString lacking = missingColumn(posting.families, {"CDFAMILISALD", "VRSALDCONFAM"}); !lacking.isEmpty())
        return Variant::failure(QStringLiteral("setLancaConsumo: falta a coluna %1 nos valores por família").arg(lacking));
    if (const QString lacking = missingColumn(posting.loans, {"CDFAMILISALD", "IDTPMOVEXT", "VRMOVEXTCONS"});
        !lacking.isEmpty())
        return Variant::failure(QStringLiteral("setLancaConsumo: falta a coluna %1 nos empréstimos").arg(lacking));
    for (int row = 0; row < posting.loans.rows.size(); ++row) {
        const QString kind = posting.loans.value(row, "IDTPMOVEXT").toString();
        if (kind != QLatin1String("C") && kind != QLatin1String("D"))
            return Variant::failure(QStringLiteral("setLancaConsumo: empréstimo de tipo \"%1\"").arg(kind));
    }
    Session session(connection);
    return Posting(session, posting).run();
}

Variant getDebitoVenda(const QString &CDFILIAL, const QString &CDCAIXA, const QString &NRSEQVENDA)
{
    return ServerCall().packet(adqDebitoVenda,
                               {{"P_CDFILIAL", CDFILIAL}, {"P_CDCAIXA", CDCAIXA}, {"P_NRSEQVENDA", NRSEQVENDA}});
}

} // namespace Srv_Kal51000
