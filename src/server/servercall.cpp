/*
 * Carries out the server-call convention. Every result form goes through run, which is for
 * statements, or runOn, which is for any request on a connection. These clear the last error,
 * answer the refusal left by a TransactionScope that could not start, connect the main session,
 * and record the driver's error and its message on failure. run adds the press cache for Main
 * calls marked keptForPress. TransactionScope reaches the call's module and refusal through
 * friendship, so one failed StartTrans makes every later statement and the commit on that call
 * fail with the same text and kind.
 */
#include "servercall.h"

#include "resultvalues.h"

#include <outside/pressreads.h>

ServerCall::ServerCall(Session session)
    : ServerCall(rdmVendaCons(), session)
{
}

ServerCall::ServerCall(TrdmVendaCons &module, Session session)
    : m_module(module), m_session(session)
{
}

Qub_movrela::DbConnection &ServerCall::session()
{
    // Only the Main session is connected by runOn, so a Probe call relies on adcTesteConexao
    // connecting itself.
    return m_session == Session::Probe ? m_module.adcTesteConexao() : m_module.adcVendaCons();
}

bool ServerCall::run(const Statement &statement, const Params &params, Qub_movrela::QueryRows *rows)
{
    Qub_movrela::QueryRows local;
    // A local target lets write pass no rows and still read rowsAffected afterwards.
    Qub_movrela::QueryRows *target = rows ? rows : &local;
    // A cache hit skips the base and clears the error just as a successful run does.
    const bool kept = m_keptForPress && m_session == Session::Main;
    if (kept && PressReads::find(statement.name(), params, target)) {
        m_error = Qub_movrela::DbError{};
        m_errorText.clear();
        m_rowsAffected = target->rowsAffected;
        return true;
    }
    const bool ran = runOn([&](Qub_movrela::DbConnection &connection) {
        return connection.execute(statement.name(), statement.text(connection.kind()), params, target);
    });
    if (ran)
        m_rowsAffected = target->rowsAffected;
    // Only successful answers are kept, so a failure is retried on the next read.
    if (ran && kept)
        PressReads::keep(statement.name(), params, *target);
    return ran;
}

bool ServerCall::runOn(const std::function<bool(Qub_movrela::DbConnection &)> &request)
{
    m_error = Qub_movrela::DbError{};
    m_errorText.clear();
    // -1 unless run copies the count after success; writeRows and baseKind leave it at -1.
    m_rowsAffected = -1;
    if (!m_refusal.isEmpty()) {
        m_error = m_refusalError;
        m_errorText = m_refusal;
        return false;
    }
    Qub_movrela::DbConnection &connection = session();
    // connect fills m_errorText itself; only the cause is taken from the connection.
    if (m_session == Session::Main && !m_module.connect(&m_errorText)) {
        m_error = connection.lastError();
        return false;
    }
    if (!request(connection)) {
        m_error = connection.lastError();
        m_errorText = Qub_movrela::ADOExceptionMessage(m_error, connection, QString());
        return false;
    }
    return true;
}

Variant ServerCall::failure()
{
    return Variant::failure(m_errorText, m_error.kind());
}

Variant ServerCall::packet(const Statement &statement, const Params &params)
{
    Qub_movrela::QueryRows rows;
    if (!run(statement, params, &rows))
        return failure();
    return ResultValues::toPacket(rows);
}

Variant ServerCall::value(const Statement &statement, const Params &params, const QString &column)
{
    Qub_movrela::QueryRows rows;
    if (!run(statement, params, &rows))
        return failure();
    // The column is compared upper-cased, so "idtiporece" finds IDTIPORECE.
    const int index = rows.columns.indexOf(column.toUpper());
    if (index < 0) {
        // run succeeded and cleared m_error, so this failure carries the default error kind.
        m_errorText = QStringLiteral("o comando não devolve a coluna %1 [%2]").arg(column, statement.name());
        return failure();
    }
    if (rows.rows.isEmpty())
        return Variant();
    return ResultValues::toVariant(rows.rows.first().at(index), rows.columns.at(index));
}

QString ServerCall::fieldText(const Statement &statement, const Params &params, const QString &column,
                              const TextOnFailure &onFailure)
{
    const Variant found = value(statement, params, column);
    if (found.isFailure())
        return onFailure.usesErrorText() ? found.failureText() : onFailure.text();
    return found.toString();
}

bool ServerCall::exists(const Statement &statement, const Params &params, const CheckAnswers &answers)
{
    Qub_movrela::QueryRows rows;
    if (!run(statement, params, &rows))
        return answers.failed;
    return rows.rows.isEmpty() ? answers.missing : answers.found;
}

bool ServerCall::baseKind(DatabaseKind *kind)
{
    return runOn([kind](Qub_movrela::DbConnection &connection) {
        *kind = connection.kind();
        return true;
    });
}

Variant ServerCall::write(const Statement &statement, const Params &params)
{
    return run(statement, params, nullptr) ? Variant() : failure();
}

Variant ServerCall::writeRows(const Statement &statement, const QList<Params> &rows)
{
    return runOn([&](Qub_movrela::DbConnection &connection) {
        return connection.executeRows(statement.name(), statement.text(connection.kind()), rows);
    }) ? Variant() : failure();
}

TransactionScope::TransactionScope(ServerCall &call)
    : m_call(call)
{
    // The refusal is recorded, and m_done is set so the destructor does not roll back a
    // transaction that never started.
    if (!m_call.m_module.StartTrans()) {
        m_call.m_refusal = m_call.m_module.lastErrorText();
        m_call.m_refusalError = m_call.m_module.adcVendaCons().lastError();
        m_done = true;
    }
}

TransactionScope::~TransactionScope()
{
    if (!m_done)
        m_call.m_module.RollbackTrans();
}

Variant TransactionScope::commit()
{
    // A refused scope answers the start failure without calling CommitTrans.
    if (!m_call.m_refusal.isEmpty())
        return Variant::failure(m_call.m_refusal, m_call.m_refusalError.kind());
    // Set before committing, so even a failed commit is not rolled back again by the destructor.
    m_done = true;
    if (m_call.m_module.CommitTrans())
        return Variant();
    return m_call.m_module.lastFailure();
}

void TransactionScope::rollback()
{
    if (!m_done)
        m_call.m_module.RollbackTrans();
    m_done = true;
}
