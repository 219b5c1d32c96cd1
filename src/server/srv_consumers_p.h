#pragma once

#include "servercall.h"
#include "statement.h"

#include <outside/qub_movrela_db.h>

#include <runtime/datapacket.h>
#include <runtime/variant.h>

#include <QDateTime>
#include <QMap>
#include <QString>

// Shared by the consumer-account files of the server layer; not part of its interface.
namespace ConsumerAccounts {

// Runs catalogue statements on one session (the data module's, or the host's inside its save)
// and keeps the first failure's text.
class Session
{
public:
    explicit Session(Qub_movrela::DbConnection &connection) : m_connection(connection) {}

    bool run(const Statement &statement, const Params &params, Qub_movrela::QueryRows *rows = nullptr);
    // The rows as a packet; false (with error()) on failure.
    bool packet(const Statement &statement, const Params &params, DataPacket &out);
    int rowsAffected() const { return m_rowsAffected; }
    const QString &error() const { return m_error; }
    Variant failure() const { return Variant::failure(m_error, m_failureKind); }
    DatabaseKind kind() const { return m_connection.kind(); }

private:
    Qub_movrela::DbConnection &m_connection;
    QString m_error;
    FailureKind m_failureKind = FailureKind::StatementError;
    int m_rowsAffected = -1;
};

// The consumer's row, locked for the rest of the save's transaction (P_CDCLIENTE,
// P_CDCONSUMIDOR): a second till saving for the same consumer waits until this save ends.
extern const Statement adqTravaConsumidor;

// The consumer's spending as the limits measure it (parameters P_CDCLIENTE, P_CDCONSUMIDOR and
// the period): today's debit and personal credit (P_HOJE, P_AMANHA), at one store (P_CDFILIAL,
// P_CDLOJA, P_INICIO, P_FIM), and the month's debit (P_INICIO, P_FIM).
extern const Statement adqGastConsDeb;
extern const Statement adqGastConsCred;
extern const Statement adqGtTotConsLoja;
extern const Statement adqGtTotCredLoja;
extern const Statement adqGastoConsMes;
// The consumer's debit since a day (P_DATA, the day itself not counted): what the extra balance
// of the consumer's type has carried in the payroll period.
extern const Statement adqGtTotConsSaldExtra;

// A family's daily value for one consumer: the consumer's own rule for the family where it has
// one (RALIMENT), else the family's at the branch (FAMSALDOFILI). `present` tells a rule row
// from none; an empty value in a present rule sets no limit.
struct DailyRule
{
    bool present = false;
    Variant value;
};

// Today's spending per family (P_CDCLIENTE, P_CDCONSUMIDOR, P_HOJE, P_AMANHA): each family's
// sales less their reversals, as `SOMA`. Read by the balance validation before the save and
// again by the save under the consumer's lock.
extern const Statement adqVrTotVend;
// The spending of those rows (or of the statement service's), per family, where it comes above
// zero.
QMap<QString, double> spentByFamily(const DataPacket &rows);

// The rules of a consumer's balance families at a branch, read once: the consumer's own where it
// has a row for the family, else the branch's. The balance validation and the save decide by
// these, so the till and the save hold a sale to the same rules.
class FamilyRules
{
public:
    // Reads the consumer's rules, the branch's and the families' names; false on a failure of
    // the base (the session keeps it).
    bool load(Session &session, const QString &CDFILIAL, const QString &CDCLIENTE, const QString &CDCONSUMIDOR);
    DailyRule dailyRule(const QString &family) const;
    // "N" unless the deciding rule lets the family's balance go below zero.
    QString negativeFlag(const QString &family) const;
    // The family's application order at the branch (NRORDAPRSALD).
    QString order(const QString &family) const { return m_order.value(family); }
    QString name(const QString &family) const { return m_name.value(family); }

private:
    struct Rule
    {
        bool present = false;
        Variant limit;
        QString negative;
    };
    Rule deciding(const QString &family) const;

    QMap<QString, Rule> m_consumerRule;
    QMap<QString, Rule> m_familyRule;
    QMap<QString, QString> m_order;
    QMap<QString, QString> m_name;
};
// The limit `rule` sets into `limit` (0 for none); false when it closes the family to the
// consumer (a value of zero or below).
bool dailyLimit(const DailyRule &rule, double &limit);
// A refusal of a family's balance or limits as the till reads it: "ERRO_1 <family> - <name>@@
// <limit>==<spent>@@<amount>" (ERRO_1, ERRO_4, ERRO_5), numbers as plain decimals.
QString balanceErrorText(const QString &code, const QString &family, const QString &name, double limit, double spent,
                         double amount);
// The family closed to the consumer: "ERRO_3 <family> - <name>".
QString closedFamilyText(const QString &family, const QString &name);

// Midnight of `day`, and the stamp of a statement line (whole seconds: the stamp is part of
// the line's key and goes through the database as text).
QDateTime dayStart(const QDate &day);
QDateTime lineStamp();

// "C" and "F" add to a family's balance; "V", "D" and "E" take off.
bool addsToBalance(const QString &IDTPMOVEXT);
double signedAmount(const QString &IDTPMOVEXT, double amount);

// The next statement sequence of the family at `stamp`: 1 + the largest, three digits.
bool nextStatementSequence(Session &session, const QString &CDCLIENTE, const QString &CDCONSUMIDOR,
                           const QString &CDFAMILISALD, const QDateTime &stamp, QString &sequence);

// Recomputes the carried balance of every statement line of the family from `start` on and the
// family's SALDOCONS; lines that already agree are left alone.
bool rollForwardFamily(Session &session, const QString &CDCLIENTE, const QString &CDCONSUMIDOR,
                       const QString &CDFAMILISALD, const QDateTime &start);
// Writes the family's balance (updates the row, or inserts it).
bool storeFamilyBalance(Session &session, const QString &CDCLIENTE, const QString &CDCONSUMIDOR,
                        const QString &CDFAMILISALD, double balance);

// The first of `columns` a packet with rows lacks ("" when it has them all): a packet that
// lost a column must be refused, not read as zeros.
QString missingColumn(const DataPacket &packet, const QStringList &columns);

// The money of a column: numbers, texts with a decimal comma or point, blank as 0.
double money(const Variant &value);
// Whether the column holds a value (not null, not an empty text).
bool isSet(const Variant &value);

} // namespace ConsumerAccounts
