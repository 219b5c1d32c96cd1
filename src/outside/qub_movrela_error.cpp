// How a failed call of the data layer is told: its kind for the callers that decide by it, and
// its words for the cashier's message's detail and the log.
#include "qub_movrela_db.h"

namespace Qub_movrela {

FailureKind DbError::kind() const
{
    switch (cause) {
    case Cause::Unreachable:
        if (silent())
            return writeUnanswered() ? FailureKind::OutcomeUnknown : FailureKind::BaseUnreachable;
        return lost() ? FailureKind::SessionEnded : FailureKind::BaseUnreachable;
    case Cause::ConnectFailed:
        return FailureKind::Refused;
    default:
        return FailureKind::StatementError;
    }
}

QString ADOExceptionMessage(const DbError &error, const DbConnection &connection, const QString &extra)
{
    // A SQLite base has no server to fall silent: a call on it is given up only while another
    // program holds its lock. The cashier reads that as it is, the base named as the site names
    // it; the statement's name goes to the log (DbConnection::waitForLock), not to these words.
    // A session found over is told below, as a lost one.
    if (error.unreachable() && error.silent() && connection.settings().kind == DatabaseKind::SQLite)
        return QStringLiteral("Base de dados %1: %2").arg(connection.settings().describe(), error.databaseText)
            + (extra.isEmpty() ? QString() : QLatin1Char(' ') + extra);
    QString text;
    if (error.unreachable() && error.lost() && !error.silent()) {
        text = QStringLiteral("[DBNETLIB] A conexão com o servidor de banco de dados caiu (%1): %2. "
                              "A próxima operação conecta de novo.")
                   .arg(connection.settings().describe(), error.databaseText);
    } else if (error.unreachable()) {
        text = QStringLiteral("[DBNETLIB] O servidor de banco de dados não responde (%1): %2")
                   .arg(connection.settings().describe(), error.databaseText);
    } else if (error.cause == DbError::Cause::Busy) {
        text = QStringLiteral("A base de dados está ocupada por outro processo; tente novamente (%1)")
                   .arg(error.databaseText);
    } else if (error.cause == DbError::Cause::ConnectFailed) {
        text = QStringLiteral("Não foi possível abrir a base de dados (%1): %2")
                   .arg(connection.settings().describe(), error.databaseText);
    } else {
        text = error.databaseText;
    }
    if (!error.statement.isEmpty())
        text += QStringLiteral(" [%1]").arg(error.statement);
    if (!extra.isEmpty())
        text += QLatin1Char(' ') + extra;
    return text;
}

Variant failureOf(const DbConnection &connection, const QString &extra)
{
    return Variant::failure(ADOExceptionMessage(connection.lastError(), connection, extra), connection.lastError().kind());
}

} // namespace Qub_movrela
