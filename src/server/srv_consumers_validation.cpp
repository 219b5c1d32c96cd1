/*
 * Checks whether a consumer's balance families can pay what a sale puts on each, and works out
 * loans between families to cover a shortfall. A Validation first loads the consumer's flags,
 * family rules, balances and today's spending. These come from the base or, when the branch keeps
 * statements online or centrally, from the host services. validate then walks the sale's families
 * in packet order, each check seeing the loan lines earlier ones added to m_loans.
 * setValidaSaldoCons answers those lines; getLimitConsDiario and getGastoDia reuse the loading to
 * answer a figure for the packet's last family.
 */
#include "srv_consumers.h"
#include "srv_consumers_p.h"

#include "servercall.h"
#include "statement.h"

#include <outside/consiste.h>
#include <outside/pkg_hrk00002.h>
#include <outside/receiptkinds.h>
#include <runtime/clientdataset.h>
#include <runtime/clock.h>
#include <runtime/limitrule.h>
#include <runtime/money.h>
#include <runtime/ptbr.h>

#include <QMap>

namespace {

using namespace ConsumerAccounts;

// Only an active consumer yields a row. Its IDVERSALDCON decides two things: whether borrow checks
// a lender against the consumer's credit maximum and floor, and whether checkFamily may let a
// family go short.
const Statement adqConsumidorSaldo{"adqConsumidorSaldo",
    "SELECT IDVERSALDCON, VRMAXCREDCONS, VRLIMCREDCONS FROM CONSUMIDOR WHERE CDCLIENTE = :P_CDCLIENTE "
    "AND CDCONSUMIDOR = :P_CDCONSUMIDOR AND IDSITCONSUMI = '1'"};
// Families with no SALDOCONS row are absent from m_balance and count as a zero balance.
const Statement adqSaldoCons{"adqSaldoCons",
    "SELECT S.CDCLIENTE, S.CDCONSUMIDOR, S.CDFAMILISALD, F.NMFAMILISALD, S.VRSALDCONFAM FROM SALDOCONS S "
    "JOIN FAMILIASALDO F ON F.CDFAMILISALD = S.CDFAMILISALD "
    "WHERE S.CDCLIENTE = :P_CDCLIENTE AND S.CDCONSUMIDOR = :P_CDCONSUMIDOR"};
// borrow takes the first code in CDTIPORECE order for both lines of a loan.
const Statement adqTipoReceEmprestimo{"adqTipoReceEmprestimo",
    "SELECT CDTIPORECE FROM TIPORECE WHERE IDTIPORECE = :P_IDTIPORECE ORDER BY CDTIPORECE"};
// Lists the branch's families up to the borrowing family's order, lowest order first and unordered
// ones at the head. The LEFT JOIN keeps families in which the consumer holds no balance.
const Statement adqOrdemCandidatos{"adqOrdemCandidatos",
    "SELECT FF.CDFAMILISALD, F.NMFAMILISALD, FF.NRORDAPRSALD, S.VRSALDCONFAM, FF.IDSALDNEGFAM FROM FAMSALDOFILI FF "
    "JOIN FAMILIASALDO F ON F.CDFAMILISALD = FF.CDFAMILISALD "
    "LEFT JOIN SALDOCONS S ON S.CDFAMILISALD = FF.CDFAMILISALD AND S.CDCLIENTE = :P_CDCLIENTE "
    "AND S.CDCONSUMIDOR = :P_CDCONSUMIDOR WHERE FF.CDFILIAL = :P_CDFILIAL AND FF.NRORDAPRSALD <= :P_NRORDAPRSALD "
    "ORDER BY FF.NRORDAPRSALD NULLS FIRST, FF.CDFAMILISALD"};

// One family that may lend, as candidates reads it. order stays text and is compared as text in
// borrow.
struct Candidate
{
    QString family;
    QString name;
    QString order;
    double balance = 0;
    // "S" lets the family lend even when it has less available than the shortfall.
    QString negative;
};

// One validation: the consumer's balances, rules and spending of today read once, then every
// family of the sale checked in the packet's order; loans collect across the families.
class Validation
{
public:
    // The till's context. IDEXTCONSONLINE or IDEXTCONSCENTRAL set to "S" sends the reads to the
    // host services, with online taking precedence when both are set.
    struct Input
    {
        QString CDFILIAL, CDCAIXA, CDCLIENTE, CDCONSUMIDOR, IDPERCOMVENCPDC, IDEXTCONSONLINE, CDURLWSEXTCONS,
            IDEXTCONSCENTRAL;
        QDateTime DTABERCAIX;
    };

    Validation(const Input &input, Session &session) : m_in(input), m_db(session) {}

    bool load();
    bool validate(const DataPacket &amounts);
    DataPacket loans() const { return m_loans; }
    const QString &failure() const { return m_failure; }

    // The daily limit and today's spending of a family (0 when none); false after a refusal.
    bool dayFigures(const QString &family, double &limit, double &spent);
    // 0 for a family with no spending loaded today.
    double spentToday(const QString &family) const { return m_spent.value(family, 0.0); }

private:
    bool fail(const QString &text) { m_failure = text; return false; }
    // The failure text is the session's error.
    bool failDb() { return fail(m_db.error()); }
    bool hostPacket(const QString &operation, const QString &family, DataPacket &out);
    bool loadBalances();
    bool loadSpending();
    bool checkFamily(const QString &family, double amount, const DataPacket &amounts);
    bool borrow(const QString &family, double missing, const DataPacket &amounts, bool &lent);
    bool candidates(const QString &family, const QString &order, QList<Candidate> &out);
    bool sequence(const QString &family, const QDateTime &stamp, QString &out);
    double effectiveBalance(const QString &family) const;
    // What the family lent in this validation so far.
    double lentBy(const QString &family) const;
    void appendLine(const QString &family, const QString &kind, double amount, double after, const QDateTime &stamp,
                    const QString &sequence, const QString &receiptType);

    bool online() const { return m_in.IDEXTCONSONLINE == QLatin1String("S"); }
    bool central() const { return m_in.IDEXTCONSCENTRAL == QLatin1String("S"); }

    Input m_in;
    Session &m_db;
    QString m_failure;
    DataPacket m_consumer;
    // Family code to balance as loaded, before this validation's loans.
    QMap<QString, double> m_balance;
    FamilyRules m_rules;
    // Family code to today's spending.
    QMap<QString, double> m_spent;
    // The loan lines so far, in the layout of emptyLoans. Each successful borrow appends a lender
    // "D" line and a borrower "C" line.
    DataPacket m_loans;
};

Params consumerKey(const Validation::Input &in)
{
    return {{"P_CDCLIENTE", in.CDCLIENTE}, {"P_CDCONSUMIDOR", in.CDCONSUMIDOR}};
}

// The loans packet's columns. appendLine fills each row in exactly this order, so a column added
// here also needs its value there.
DataPacket emptyLoans()
{
    DataPacket packet;
    const auto text = [](const char *name, int size) { return FieldDef{QString::fromLatin1(name), FieldType::String, size}; };
    const auto stamp = [](const char *name) { return FieldDef{QString::fromLatin1(name), FieldType::DateTime, 0}; };
    const auto number = [](const char *name) { return FieldDef{QString::fromLatin1(name), FieldType::Double, 0}; };
    packet.fields = {text("CDCLIENTE", 21),  text("CDCONSUMIDOR", 21), text("CDFAMILISALD", 3),
                     stamp("DTMOVEXTCONS"),  text("NRSEQMOVEXT", 3),   text("CDTIPORECE", 3),
                     text("IDTPMOVEXT", 1),  text("DSOPEEXTCONS", 30), number("VRMOVEXTCONS"),
                     number("VRSALDCONEXT"), text("CDFILIAL", 4),      text("CDCAIXA", 3),
                     text("NRSEQVENDA", 10), stamp("DTABERCAIX")};
    return packet;
}

bool Validation::hostPacket(const QString &operation, const QString &family, DataPacket &out)
{
    StatementAnswer answer;
    // Host reads always use today's date, whatever the cash desk's opening day.
    const QString day = PtBr::DateToStr(Clock::now().date());
    // Each service has its own failure text for when it does not answer; the answered packet
    // replaces out.
    if (online()) {
        ClientDataSet none;
        answer = hostServices().ExtratoConsOnline(
            {m_in.CDFILIAL, m_in.CDCLIENTE, m_in.CDCONSUMIDOR, family, day, m_in.CDURLWSEXTCONS, operation}, none);
        if (!answer.answered)
            return fail(QStringLiteral("FALHA_CONEXAO_SRV"));
    } else {
        answer = hostServices().ExtratoConsCentral(
            {m_in.CDFILIAL, {}, {}, m_in.CDCLIENTE, m_in.CDCONSUMIDOR, family, day, operation});
        if (!answer.answered)
            return fail(QStringLiteral("EXTCONSCENTRAL_ERRO"));
    }
    out = answer.value.packet();
    return true;
}

bool Validation::loadBalances()
{
    DataPacket rows;
    if (online() || central()) {
        // Online asks for balances with CONSULTA_SALDO and central with CONSULTA_SALDO_TODOS. No
        // family is named, so every family comes at once.
        if (!hostPacket(online() ? QStringLiteral("CONSULTA_SALDO") : QStringLiteral("CONSULTA_SALDO_TODOS"), {}, rows))
            return false;
    } else if (!m_db.packet(adqSaldoCons, consumerKey(m_in), rows)) {
        return failDb();
    }
    for (int row = 0; row < rows.rows.size(); ++row)
        m_balance[rows.value(row, "CDFAMILISALD").toString()] = money(rows.value(row, "VRSALDCONFAM"));
    return true;
}

bool Validation::loadSpending()
{
    DataPacket rows;
    if (online() || central()) {
        if (!hostPacket(QStringLiteral("CONSULTA_CONSUMO_FAMILIA"), {}, rows))
            return false;
    } else {
        // In the base, spending counts from the start of today up to the start of tomorrow.
        const QDateTime start = dayStart(Clock::now().date());
        if (!m_db.packet(adqVrTotVend, consumerKey(m_in) + Params{{"P_HOJE", start}, {"P_AMANHA", start.addDays(1)}}, rows))
            return failDb();
    }
    m_spent = spentByFamily(rows);
    return true;
}

bool Validation::load()
{
    // Resets the loans to an empty packet that has its columns, so a validation with no shortfall
    // still answers the full layout.
    m_loans = emptyLoans();
    // The consumer row and the rules are read before balances and spending, and the chain stops at
    // the first step that fails. Balances are read before spending, so a host failure on balances
    // leaves spending unread.
    if (!m_db.packet(adqConsumidorSaldo, consumerKey(m_in), m_consumer)
        || !m_rules.load(m_db, m_in.CDFILIAL, m_in.CDCLIENTE, m_in.CDCONSUMIDOR))
        return failDb();
    return loadBalances() && loadSpending();
}

bool Validation::dayFigures(const QString &family, double &limit, double &spent)
{
    // spent is set even when the family turns out to be closed.
    spent = m_spent.value(family, 0.0);
    // A family whose daily rule dailyLimit rejects refuses the sale with the closed-family text.
    if (!dailyLimit(m_rules.dailyRule(family), limit))
        return fail(closedFamilyText(family, m_rules.name(family)));
    return true;
}

// The family's balance with the loans of this validation already counted.
double Validation::effectiveBalance(const QString &family) const
{
    double balance = m_balance.value(family, 0.0);
    // Each loan line of the family is added with the sign that signedAmount gives its kind, and
    // the total is rounded to cents.
    for (int row = 0; row < m_loans.rows.size(); ++row) {
        if (m_loans.value(row, "CDFAMILISALD").toString() == family)
            balance += signedAmount(m_loans.value(row, "IDTPMOVEXT").toString(), money(m_loans.value(row, "VRMOVEXTCONS")));
    }
    return Money::RoundDec(balance, 2);
}

double Validation::lentBy(const QString &family) const
{
    double lent = 0;
    for (int row = 0; row < m_loans.rows.size(); ++row) {
        // Only "D" lines are the family's own lending; its "C" lines are what it borrowed.
        if (m_loans.value(row, "CDFAMILISALD").toString() == family
            && m_loans.value(row, "IDTPMOVEXT").toString() == QLatin1String("D"))
            lent += money(m_loans.value(row, "VRMOVEXTCONS"));
    }
    return lent;
}

bool Validation::checkFamily(const QString &family, double amount, const DataPacket &amounts)
{
    double limit = 0, spent = 0;
    if (!dayFigures(family, limit, spent))
        return false;
    // A limit of zero or less means no daily limit. Otherwise today's spending plus this amount
    // must stay within it, as LimitRule::exceeds judges, or the sale fails with ERRO_1.
    if (Money::RoundDec(limit, 2) > 0 && LimitRule::exceeds(limit, amount + spent))
        return fail(balanceErrorText(QStringLiteral("ERRO_1"), family, m_rules.name(family), limit, spent, amount));
    // Any negative flag other than "N" lets the family go below zero, with no balance check and no
    // loan.
    if (m_rules.negativeFlag(family) != QLatin1String("N"))
        return true;
    const double balance = effectiveBalance(family);
    // The balance counts loans already made in this validation, so a family that lent to an
    // earlier family of the sale has less here.
    if (Money::RoundDec(amount, 2) <= balance)
        return true;
    // Only a positive balance reduces what must be borrowed. For an amount of 30, a balance of 12
    // leaves 18 to borrow, while a balance of -5 leaves the whole 30.
    const double missing = Money::RoundDec(balance > 0 ? amount - balance : amount, 2);
    bool lent = false;
    if (!borrow(family, missing, amounts, lent))
        return false;
    // One loan covers the whole shortfall, so nothing more is checked.
    if (lent)
        return true;
    // With no lender found, the family may still go short when IDPERCOMVENCPDC and the consumer's
    // IDVERSALDCON are both "S". Otherwise ERRO_2 names the family.
    const bool mayGoShort = m_in.IDPERCOMVENCPDC == QLatin1String("S")
        && m_consumer.value(0, "IDVERSALDCON").toString() == QLatin1String("S");
    if (mayGoShort)
        return true;
    return fail(QStringLiteral("ERRO_2") + family + QStringLiteral(" - ") + m_rules.name(family));
}

bool Validation::candidates(const QString &family, const QString &order, QList<Candidate> &out)
{
    DataPacket rows;
    // Host reads name the borrowing family, while the base read passes its order instead, which
    // limits the list to families at or below it.
    if (online() || central()) {
        if (!hostPacket(QStringLiteral("CONSULTA_ORDEM_FAMILIA"), family, rows))
            return false;
    } else if (!m_db.packet(adqOrdemCandidatos, consumerKey(m_in) + Params{{"P_CDFILIAL", m_in.CDFILIAL},
                                                                          {"P_NRORDAPRSALD", order}}, rows)) {
        return failDb();
    }
    for (int row = 0; row < rows.rows.size(); ++row)
        out.append({rows.value(row, "CDFAMILISALD").toString(), rows.value(row, "NMFAMILISALD").toString(),
                    rows.value(row, "NRORDAPRSALD").toString(), money(rows.value(row, "VRSALDCONFAM")),
                    rows.value(row, "IDSALDNEGFAM").toString()});
    return true;
}

bool Validation::sequence(const QString &family, const QDateTime &stamp, QString &out)
{
    // For a central statement, the host gives the next sequence for the line's date, and this
    // validation's pending lines are not added. Otherwise the base's next number is used.
    if (central()) {
        const StatementAnswer answer = hostServices().ExtratoConsCentral(
            {m_in.CDFILIAL, {}, {}, m_in.CDCLIENTE, m_in.CDCONSUMIDOR, family, PtBr::DateToStr(stamp.date()),
             QStringLiteral("SEQUENCIAL_EXTRATO")});
        if (!answer.answered)
            return fail(QStringLiteral("EXTCONSCENTRAL_ERRO"));
        out = answer.value.toString();
        return true;
    }
    if (!nextStatementSequence(m_db, m_in.CDCLIENTE, m_in.CDCONSUMIDOR, family, stamp, out))
        return failDb();
    // Lines of this validation at the same instant are not in the base yet.
    int taken = 0;
    for (int row = 0; row < m_loans.rows.size(); ++row)
        taken += m_loans.value(row, "CDFAMILISALD").toString() == family ? 1 : 0;
    // The base cannot see this validation's unsaved lines, so the family's lines already in
    // m_loans are added. For example, base "004" plus one earlier line of the family gives "005",
    // padded to three digits.
    out = QString::number(out.toInt() + taken).rightJustified(3, QLatin1Char('0'));
    return true;
}

void Validation::appendLine(const QString &family, const QString &kind, double amount, double after,
                            const QDateTime &stamp, const QString &sequence, const QString &receiptType)
{
    // The description only tells a lending ("D") line from a borrowing one.
    const QString description =
        kind == QLatin1String("D") ? QStringLiteral("QUB - Debito Oper.Interna") : QStringLiteral("QUB - Credito Oper.Interna");
    // Values follow emptyLoans' column order. NRSEQVENDA is left blank, the balance after is
    // rounded to cents, and an invalid opening time is stored as null.
    m_loans.rows.append({m_in.CDCLIENTE, m_in.CDCONSUMIDOR, family, stamp, sequence, receiptType, kind, description,
                         amount, Money::RoundDec(after, 2), m_in.CDFILIAL, m_in.CDCAIXA, QString(),
                         m_in.DTABERCAIX.isValid() ? Variant(m_in.DTABERCAIX) : Variant::null()});
}

bool Validation::borrow(const QString &family, double missing, const DataPacket &amounts, bool &lent)
{
    Consiste::Delay(1);
    // Both lines of this loan share one stamp, which sequence also uses to number them.
    const QDateTime stamp = lineStamp();
    const QString order = m_rules.order(family);
    QList<Candidate> list;
    if (!candidates(family, order, list))
        return false;
    DataPacket types;
    if (!m_db.packet(adqTipoReceEmprestimo, {{"P_IDTIPORECE", QString(ReceiptKind::ConsumerDebit)}}, types))
        return failDb();
    const QString receiptType = types.value(0, "CDTIPORECE").toString();
    // position ends at the last index holding the borrowing family. When that family is not
    // listed, the search starts from the end of the list.
    int position = -1;
    for (int i = 0; i < list.size(); ++i)
        position = list.at(i).family == family ? i : position;
    // Candidates are tried backwards from just before the borrowing family, so the nearest lower
    // order lends first. A single lender must cover the whole shortfall. When none fits, lent
    // stays false and the call still succeeds.
    for (int i = (position < 0 ? list.size() : position) - 1; i >= 0; --i) {
        const Candidate &c = list.at(i);
        // Text comparison: a family of the same order never lends, and orders compare character by
        // character.
        if (!(c.order < order))
            continue;
        // What a lender can give is its balance after earlier loans, less whatever this sale
        // itself spends from it. For example, a balance of 50 with the sale taking 20 leaves 30
        // available.
        double available = effectiveBalance(c.family);
        for (int row = 0; row < amounts.rows.size(); ++row) {
            if (amounts.value(row, "CDFAMILISALD").toString() == c.family)
                available -= money(amounts.value(row, "VRSALDCONFAM"));
        }
        available = Money::RoundDec(available, 2);
        // A candidate with too little available is skipped, unless it may go negative ("S").
        if (available < Money::RoundDec(missing, 2) && c.negative != QLatin1String("S"))
            continue;
        double limit = 0, spent = 0;
        // A closed lender fails the whole validation rather than being skipped.
        if (!dayFigures(c.family, limit, spent))
            return false;
        // For a consumer with IDVERSALDCON "S", two checks apply, and unset values are not
        // checked. The credit maximum is checked against the loan plus the lender's spending
        // (ERRO_4), and the credit floor against what the lender keeps (ERRO_5). Either refuses
        // the sale instead of trying another lender.
        if (m_consumer.value(0, "IDVERSALDCON").toString() == QLatin1String("S")) {
            const Variant maxCredit = m_consumer.value(0, "VRMAXCREDCONS");
            const Variant floor = m_consumer.value(0, "VRLIMCREDCONS");
            if (isSet(maxCredit) && LimitRule::exceeds(money(maxCredit), missing + spent))
                return fail(balanceErrorText(QStringLiteral("ERRO_4"), c.family, c.name, money(maxCredit), spent, available));
            if (isSet(floor) && LimitRule::below(money(floor), available - missing))
                return fail(balanceErrorText(QStringLiteral("ERRO_5"), c.family, c.name, money(floor), spent, available));
        }
        // The lender's daily value is the family's for the day: what it already lent to this
        // sale's other families counts with this loan, as the save counts the sale's loans.
        const double given = spent + lentBy(c.family);
        if (Money::RoundDec(limit, 2) > 0 && LimitRule::exceeds(limit, given + missing))
            return fail(balanceErrorText(QStringLiteral("ERRO_1"), c.family, c.name, limit, given, available));
        QString lenderSequence, borrowerSequence;
        // Taken before the lender line is appended. The borrower's balance after is unaffected by
        // that line, since it belongs to another family.
        const double lenderAfter = effectiveBalance(c.family) - missing;
        if (!sequence(c.family, stamp, lenderSequence))
            return false;
        appendLine(c.family, QStringLiteral("D"), missing, lenderAfter, stamp, lenderSequence, receiptType);
        const double borrowerAfter = effectiveBalance(family) + missing;
        if (!sequence(family, stamp, borrowerSequence))
            return false;
        appendLine(family, QStringLiteral("C"), missing, borrowerAfter, stamp, borrowerSequence, receiptType);
        lent = true;
        return true;
    }
    return true;
}

bool Validation::validate(const DataPacket &amounts)
{
    // Every family is checked against the whole packet, so borrow can subtract what the sale takes
    // from a lender. The first refusal stops the walk.
    for (int row = 0; row < amounts.rows.size(); ++row) {
        if (!checkFamily(amounts.value(row, "CDFAMILISALD").toString(), money(amounts.value(row, "VRSALDCONFAM")), amounts))
            return false;
    }
    return true;
}

// Reads the rules and figures for the day-figure lookups; the last family of the packet answers.
template<typename Answer>
Variant lastFamily(const Validation::Input &in, const Variant &families, Answer answer)
{
    ServerCall call;
    // Without a connection, the module's last failure is answered.
    if (!call.module().connect())
        return call.module().lastFailure();
    Session session(call.session());
    Validation validation(in, session);
    // The figures are loaded even for an empty packet, so a load failure still answers as a
    // failure before the empty case answers 0.
    if (!validation.load())
        return Variant::failure(validation.failure());
    const DataPacket &amounts = families.packet();
    if (amounts.isEmpty())
        return Variant(0.0);
    // Only the packet's last family is asked.
    return answer(validation, amounts.value(amounts.rows.size() - 1, "CDFAMILISALD").toString());
}

} // namespace

namespace Srv_Kal51000 {

Variant setValidaSaldoCons(const QString &CDFILIAL, const QString &CDCAIXA, const QString &CDCLIENTE,
                           const QString &CDCONSUMIDOR, const QString &IDPERCOMVENCPDC, const QString &IDEXTCONSONLINE,
                           const QString &CDURLWSEXTCONS, const QString &IDEXTCONSCENTRAL, const Variant &families,
                           const QDateTime &DTABERCAIX)
{
    // The packet's shape is checked before any connection is opened.
    if (!families.isPacket())
        return Variant::failure(QStringLiteral("setValidaSaldoCons: os valores por família não vieram como pacote"));
    if (const QString lacking = missingColumn(families.packet(), {"CDFAMILISALD", "VRSALDCONFAM"}); !lacking.isEmpty())
        return Variant::failure(QStringLiteral("setValidaSaldoCons: falta a coluna %1 nos valores por família").arg(lacking));
    ServerCall call;
    if (!call.module().connect())
        return call.module().lastFailure();
    Session session(call.session());
    Validation validation({CDFILIAL, CDCAIXA, CDCLIENTE, CDCONSUMIDOR, IDPERCOMVENCPDC, IDEXTCONSONLINE, CDURLWSEXTCONS,
                           IDEXTCONSCENTRAL, DTABERCAIX},
                          session);
    // A load failure and a refusal both come back as a failure carrying the text. Success answers
    // the loan lines, which have no rows when nothing was borrowed.
    if (!validation.load() || !validation.validate(families.packet()))
        return Variant::failure(validation.failure());
    return Variant(validation.loans());
}

Variant getLimitConsDiario(const QString &CDFILIAL, const QString &CDCAIXA, const QString &CDCLIENTE,
                           const QString &CDCONSUMIDOR, const Variant &families, const QDateTime &DTABERCAIX)
{
    // The host flags are left empty, so limits, rules and spending are read from the base.
    return lastFamily({CDFILIAL, CDCAIXA, CDCLIENTE, CDCONSUMIDOR, {}, {}, {}, {}, DTABERCAIX}, families,
                      [](Validation &validation, const QString &family) {
                          double limit = 0, spent = 0;
                          // A closed family answers a failure instead of a limit.
                          if (!validation.dayFigures(family, limit, spent))
                              return Variant::failure(validation.failure());
                          return Variant(Money::RoundDec(limit, 2));
                      });
}

Variant getGastoDia(const QString &CDFILIAL, const QString &CDCAIXA, const QString &CDCLIENTE,
                    const QString &CDCONSUMIDOR, const Variant &families, const QDateTime &DTABERCAIX)
{
    return lastFamily({CDFILIAL, CDCAIXA, CDCLIENTE, CDCONSUMIDOR, {}, {}, {}, {}, DTABERCAIX}, families,
                      [](Validation &validation, const QString &family) {
                          // 0 for a family with no spending today.
                          return Variant(Money::RoundDec(validation.spentToday(family), 2));
                      });
}

} // namespace Srv_Kal51000
