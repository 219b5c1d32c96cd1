#pragma once

// The parts of the host's sale save, in the order a save runs:
// - salesaving.cpp: SetConcluiFechamento. It draws the sale's key (or takes back the key of a
//   save whose outcome went unknown, and looks that sale up first: saveAgainUnder), writes the
//   sale under it in one transaction (saveUnder) and, once it is stored, ends it (finishStored).
// - salesaving_attempt.cpp: the transaction of a save and its attempts. The Writer makes the
//   inserts and keeps the first failure (the rows after the sale's header wait and go to the
//   base in one statement; a refusal of them makes the attempt again row by row, to name the
//   row refused); storeOrTell runs the work once more on a fresh session
//   when the server ended the old one, and asks whether a COMMIT whose answer was lost stored it.
// - salesaving_rows.cpp: the rows the transaction writes, in this order: VENDA (headerValues),
//   ITEMVENDA, USOCUPOMDESCQUB, MOVCAIXA, ITVENDACAN, PROMOCOMANDA, the steps the sale still
//   takes outside the base (ETAPAVENDA, salecompletion.h), the consumer's posting and the
//   fidelity points used (MOVPONTOCONS).
// - salesaving_documents.cpp: the sale's documents. On an NFC-e desk the NFC-e is authorised
//   last inside the transaction and its number leaves the numbers filed for voiding; once the
//   sale is stored the fiscal receipt is closed and the card charge confirmed; an authorised
//   NFC-e of a sale not stored is cancelled.
// - salesaving_cancelled.cpp: the cancelled-sale records (IncluiVendaCan, recordInterruptedSale)
//   and AlteraVendaCan with its give-back, over the same transaction.
// Private to the save.

#include "salesaving.h"

#include <host/ground/hostlog.h>
#include <host/partners/authorities.h>

#include <outside/qub_movrela_db.h>
#include <outside/qub_proximocodigo.h>
#include <runtime/clientdataset.h>
#include <runtime/datapacket.h>

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

namespace SaleSaving::detail {

using Values = QList<std::pair<QString, Variant>>;

// ---- the transaction and its attempts (salesaving_attempt.cpp) ----

// The test seam's failure point (see setFailurePoint).
FailurePoint &failurePoint();
QString stepInWords(const QString &step);
// The first text of `values` longer than its column of `table` holds, told as the cashier knows
// the field, with its length and the column's width; empty when every text fits.
QString oversizedInWords(const QString &table, const QList<std::pair<QString, Variant>> &values);

// Inserts and the error of the first failure, on the host's session, inside the caller's
// transaction. Column names come from the save's own code only; every value is bound.
class Writer
{
public:
    // How insertRows writes: Together, each table's rows in one statement; OneByOne, a
    // statement a row, which names the row a base refuses.
    enum class Rows { Together, OneByOne };

    explicit Writer(Qub_movrela::DbConnection &db, Rows rows = Rows::Together) : m_db(db), m_rows(rows) {}

    // A row written now, on its own (the sale's header goes first, as the base's own rules and
    // its watchers expect it).
    bool insert(const QString &table, const Values &values, const QString &step)
    {
        if (!run(QStringLiteral("hostGrava") + table, insertText(table, values), paramsOf(values), nullptr, step)) {
            nameOversized(table, values, step);
            return false;
        }
        return reached(step);
    }

    // Rows of one table that need no answer of each other, all with the columns of the first;
    // row n's step is "`table` n". Together, they wait with the others for flush().
    bool insertRows(const QString &table, const QList<Values> &rows)
    {
        QStringList steps;
        for (int row = 0; row < rows.size(); ++row)
            steps << QStringLiteral("%1 %2").arg(table).arg(row + 1);
        if (m_rows == Rows::Together) {
            queue(table, rows, steps);
            return true;
        }
        for (int row = 0; row < rows.size(); ++row) {
            if (!insert(table, rows.at(row), steps.at(row)))
                return false;
        }
        return true;
    }

    // A statement of one row's values (an UPDATE, a DELETE) whose answer nothing read before the
    // COMMIT: Together, it waits with the rows for flush(), as `table`'s.
    bool runLater(const QString &table, const QString &sql, const Qub_movrela::Params &params, const QString &step)
    {
        if (m_rows == Rows::OneByOne)
            return run(QStringLiteral("hostGrava") + table, sql, params, nullptr, step) && reached(step);
        m_pending.append({sql, {params}});
        m_pendingTables << table;
        m_pendingSteps << step;
        return true;
    }

    // The rows waiting, every table's in one statement: one round trip on a base across a
    // network. A base that refuses one of them does not say which: the writer is then
    // refusedTogether(), and the work is to be made again OneByOne. Made before any other
    // statement of the writer; a caller that reaches the session itself flushes first.
    bool flush()
    {
        if (m_pending.isEmpty())
            return true;
        const QList<Qub_movrela::DbConnection::TableRows> tables = std::exchange(m_pending, {});
        const QStringList steps = std::exchange(m_pendingSteps, {});
        const QStringList names = std::exchange(m_pendingTables, {});
        if (!m_db.executeTables(QStringLiteral("hostGrava") + names.join(QLatin1Char('+')), tables)) {
            failed(names.first());
            m_refusedTogether = refusal();
            return false;
        }
        for (const QString &step : steps) {
            if (!reached(step))
                return false;
        }
        return true;
    }
    bool refusedTogether() const { return m_refusedTogether; }

    // `step` names what the statement writes, for the cashier's words when the base refuses it.
    bool run(const QString &name, const QString &sql, const Qub_movrela::Params &params, int *affected = nullptr,
             const QString &step = {})
    {
        if (!flush())
            return false;
        Qub_movrela::QueryRows rows;
        if (!m_db.execute(name, sql, params, &rows)) {
            failed(step);
            return false;
        }
        if (affected)
            *affected = rows.rowsAffected;
        return true;
    }

    // A read inside the transaction; `found` receives its rows.
    bool read(const QString &name, const QString &sql, const Qub_movrela::Params &params, Qub_movrela::QueryRows *found)
    {
        if (!flush())
            return false;
        if (m_db.execute(name, sql, params, found))
            return true;
        m_error = Qub_movrela::ADOExceptionMessage(m_db.lastError(), m_db, QString());
        return false;
    }

    // The injected failure of a test, as if the database had refused at this step.
    bool reached(const QString &step)
    {
        if (!failurePoint())
            return true;
        m_error = failurePoint()(step);
        return m_error.isEmpty();
    }

    void fail(const QString &text) { m_error = text; }
    const QString &error() const { return m_error; }

private:
    static QString insertText(const QString &table, const Values &values)
    {
        QStringList columns, binds;
        for (const auto &[column, value] : values) {
            columns << column;
            binds << QStringLiteral(":P_") + column;
        }
        return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
            .arg(table, columns.join(QStringLiteral(", ")), binds.join(QStringLiteral(", ")));
    }

    static Qub_movrela::Params paramsOf(const Values &values)
    {
        Qub_movrela::Params params;
        for (const auto &[column, value] : values)
            params.append({QStringLiteral("P_") + column, value});
        return params;
    }

    // A table's rows waiting for flush(), after those of the tables before (after the last
    // table's own when they are its).
    void queue(const QString &table, const QList<Values> &rows, const QStringList &steps)
    {
        if (rows.isEmpty())
            return;
        QList<Qub_movrela::Params> params;
        for (const Values &values : rows)
            params.append(paramsOf(values));
        const QString sql = insertText(table, rows.first());
        if (!m_pending.isEmpty() && m_pending.last().sql == sql)
            m_pending.last().rows += params;
        else {
            m_pending.append({sql, params});
            m_pendingTables << table;
        }
        m_pendingSteps += steps;
    }

    void failed(const QString &step)
    {
        m_error = Qub_movrela::ADOExceptionMessage(m_db.lastError(), m_db, QString());
        refusedInWords(step);
    }

    // A base that is up and refuses a row (a constraint, a trigger, a full disk) is told in
    // words, with the base's own reason; the statement's name and the base's address go to the
    // log only. A base that cannot be reached keeps its text, which the screen words itself.
    void refusedInWords(const QString &step)
    {
        if (!refusal())
            return;
        HostLog::write(QStringLiteral("banco recusou a gravação: ") + m_error);
        m_error = QStringLiteral("O banco de dados recusou gravar %1 (motivo informado pelo banco: %2).")
                      .arg(stepInWords(step), m_db.lastError().databaseText);
    }

    // A row refused while one of its texts is longer than its column holds: the cashier is told
    // which field, whatever words the base used for it.
    void nameOversized(const QString &table, const Values &values, const QString &step)
    {
        if (!refusal())
            return;
        const QString oversized = oversizedInWords(table, values);
        if (oversized.isEmpty())
            return;
        m_error = QStringLiteral("O banco de dados recusou gravar %1: %2 (motivo informado pelo banco: %3).")
                      .arg(stepInWords(step), oversized, m_db.lastError().databaseText);
    }

    bool refusal() const
    {
        const Qub_movrela::DbError &error = m_db.lastError();
        return error.cause == Qub_movrela::DbError::Cause::Statement || error.cause == Qub_movrela::DbError::Cause::Parameters;
    }

    Qub_movrela::DbConnection &m_db;
    const Rows m_rows;
    bool m_refusedTogether = false;
    QList<Qub_movrela::DbConnection::TableRows> m_pending;
    QStringList m_pendingSteps;
    QStringList m_pendingTables;
    QString m_error;
};

// How one attempt at a save's transaction ended.
enum class Attempt {
    Committed,
    Refused,          // the database, the authority or a check said no: nothing stored
    Cut,              // the server ended the session before the COMMIT went out: nothing stored
    CommitUnanswered, // the session ended while the COMMIT was out: it may have been stored
    Unknown,          // the COMMIT went unanswered and the base could not be asked: it may be
                      // stored, and only looking once the base answers can tell
};

// Whether the work of a transaction whose COMMIT went unanswered was stored; empty when the
// base could not tell.
using StoredLookup = std::function<std::optional<bool>()>;

// Runs `body` in one transaction on the host's session. A server restart that ends the
// session must not cost the cashier the sale: when nothing of the transaction can have been
// stored it is made once more, whole, on a fresh session; when the answer to its COMMIT was
// lost, `stored` asks the fresh session whether it was written, so it is stored once, never
// twice. Without `stored` the work is one that does the same when made twice. A base that
// stays down fails with the database's text. Committed when stored; Unknown when the COMMIT
// went unanswered and the base could not be asked; else Refused. `error` says why.
Attempt storeOrTell(Qub_movrela::DbConnection &db, const QString &what, const std::function<bool(Writer &)> &body,
                    const StoredLookup &stored, QString *error);
// As storeOrTell, for work that is either stored or not: true when stored.
bool storeOnce(Qub_movrela::DbConnection &db, const QString &what, const std::function<bool(Writer &)> &body,
               const StoredLookup &stored, QString *error);
// Whether the sale `key` is in VENDA, asked outside any transaction (a read the session makes
// once more on a fresh connection when the old one is gone).
StoredLookup saleInVenda(Qub_movrela::DbConnection &db, const QString &cdFilial, const QString &cdCaixa,
                         const QString &nrSeqVenda);
Qub_proximocodigo::NextNumber newSaleKey(const QString &cdFilial, const QString &cdCaixa);
QString saleKeyText(const Qub_proximocodigo::NextNumber &number);

struct SaleKey
{
    QString cdFilial, cdCaixa, nrSeqVenda;
    Values values() const
    {
        return {{QStringLiteral("CDFILIAL"), cdFilial}, {QStringLiteral("CDCAIXA"), cdCaixa},
                {QStringLiteral("NRSEQVENDA"), nrSeqVenda}};
    }
};

// ---- the rows a save writes (salesaving_rows.cpp) ----

Variant dateOrNull(const QDateTime &moment);
QString textOf(const Variant &value);
QString textOf(const DataPacket &packet, int row, const char *field);
double numberOf(const DataPacket &packet, int row, const char *field);

Values headerValues(const SaleKey &key, const ClosingHeader &header, const DataPacket &items, const QString &situation);
bool writeItems(Writer &writer, const SaleKey &key, const DataPacket &rows);
bool writeCouponUses(Writer &writer, const SaleKey &key, const DataPacket &rows, const QDateTime &when);
bool writePayments(Writer &writer, const SaleKey &key, const DataPacket &rows, const QDateTime &dtAberCaix);
bool writeCancelledLines(Writer &writer, const SaleKey &key, const DataPacket &rows, const QString &cdOperador);
bool writePromotions(Writer &writer, const SaleKey &key, const DataPacket &rows);
bool writeCompletionSteps(Writer &writer, const SaleKey &key, const DataPacket &rows);
bool postConsumer(Writer &writer, Qub_movrela::DbConnection &db, const SaleKey &key, const ClosingHeader &header,
                  ClosingDatasets &datasets, const DataPacket &items);
bool writePointsUsed(Writer &writer, Qub_movrela::DbConnection &db, const SaleKey &key, const ClosingHeader &header,
                     const DataPacket &items, const DataPacket &payments);
QString paymentKind(const DataPacket &payments, int row);

// ---- the sale's documents (salesaving_documents.cpp) ----

bool issueNfce(Writer &writer, const SaleKey &key, const ClosingHeader &header, const DataPacket &items,
               const DataPacket &payments, ClosingAnswer &answer, std::optional<Authorities::NfceResult> *authorised,
               bool *refused);
bool unfileUsedNfceNumber(Writer &writer, const ClosingHeader &header);
bool closeFiscalReceipt(const ClosingHeader &header, const DataPacket &items, const DataPacket &payments);
void confirmCardCharge(const ClosingHeader &header, const ClosingAnswer &answer);
QString cancelUnsavedNfce(const ClosingHeader &header, const QString &key);

} // namespace SaleSaving::detail
