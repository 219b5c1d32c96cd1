// A PostgreSQL session's statements, run through libpq on the driver's own connection: each
// statement is prepared on the server once a session (its parse, its parameters' types and its
// answer's columns in one round trip), then run with its values as text, and the session waits
// on its socket once for each answer, bounded as every call is (SilenceWatch). The driver would
// send every run as the text `EXECUTE name (values)`, which the server parses each time, and
// build a record of the answer's columns each time.
//
// What is stored does not change: each value goes as the text the server reads the way it read
// the constant the driver wrote into its EXECUTE, and each answer is read into the values the
// driver gave (the same types, the same conversions).
#include "qub_movrela_db.h"
#include "qub_movrela_prepared.h"

#include "silencewatch.h"

#include <QDate>
#include <QDebug>
#include <QDateTime>
#include <QSqlError>
#include <QTime>
#include <QVarLengthArray>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <memory>

#include <libpq-fe.h>
#include <poll.h>

namespace Qub_movrela {

namespace {

// The server's numbers of the types the driver tells apart (its pg_type.h is not a client header).
enum TypeOid : Oid {
    BoolOid = 16,
    ByteaOid = 17,
    Int8Oid = 20,
    Int2Oid = 21,
    Int4Oid = 23,
    RegprocOid = 24,
    XidOid = 28,
    CidOid = 29,
    Float4Oid = 700,
    Float8Oid = 701,
    AbstimeOid = 702,
    ReltimeOid = 703,
    DateOid = 1082,
    TimeOid = 1083,
    TimestampOid = 1114,
    TimestamptzOid = 1184,
    TimetzOid = 1266,
    NumericOid = 1700,
    DriverOidOid = 2278, // the driver reads this one as a whole number
};

std::atomic<bool> driverStatements{false};

struct ResultFree
{
    void operator()(PGresult *result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultFree>;

bool failed(const PGresult *result)
{
    if (!result)
        return true;
    const ExecStatusType status = PQresultStatus(result);
    return status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && status != PGRES_PIPELINE_SYNC;
}

// Waits on the socket until libpq holds the answer it is reading, or the session failed (the
// PQgetResult after it says how): one wait for each packet the answer takes. A server that stays
// silent is ended by the call's SilenceWatch, which shuts the socket down under this wait.
void awaitAnswer(PGconn *pg)
{
    while (PQisBusy(pg)) {
        pollfd waiting{PQsocket(pg), POLLIN, 0};
        if (waiting.fd < 0)
            return;
        if (::poll(&waiting, 1, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (!PQconsumeInput(pg))
            return;
    }
}

// Every result of the request in flight, up to its end: the first that failed, else the first.
Result takeAnswer(PGconn *pg)
{
    Result kept;
    for (;;) {
        awaitAnswer(pg);
        Result result(PQgetResult(pg));
        if (!result)
            return kept;
        if (!kept || (failed(result.get()) && !failed(kept.get())))
            kept = std::move(result);
    }
}

// The failure as the driver words it: the server's message with its SQLSTATE after it.
QSqlError errorOf(PGconn *pg, const PGresult *result, const char *what)
{
    const char *message = result ? PQresultErrorMessage(result) : "";
    QString text = QString::fromUtf8(*message ? message : PQerrorMessage(pg));
    QString code;
    if (result) {
        code = QString::fromLatin1(PQresultErrorField(result, PG_DIAG_SQLSTATE));
        text += QStringLiteral("(%1)").arg(code);
    }
    return QSqlError(QStringLiteral("QPSQL: ") + QLatin1String(what), text, QSqlError::StatementError, code);
}

// The server's routine that raised the failure `result` tells (its source function: a name in
// the server's code, the same in every language it answers in); empty when there is none.
QString routineOf(const PGresult *result)
{
    const char *routine = result ? PQresultErrorField(result, PG_DIAG_SOURCE_FUNCTION) : nullptr;
    return routine ? QString::fromLatin1(routine) : QString();
}

// ---- values sent ------------------------------------------------------------------------------

bool isWhole(Oid type)
{
    return type == Int2Oid || type == Int4Oid || type == Int8Oid;
}

// A number as the text of the decimal constant the driver wrote for it (its shortest digits),
// written out in full as the server writes that constant; given to a whole-number parameter, it
// is rounded half away from zero, as the server rounds the constant into it.
QByteArray numberText(double value, Oid type)
{
    if (std::isnan(value))
        return QByteArrayLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QByteArrayLiteral("Infinity") : QByteArrayLiteral("-Infinity");
    if (isWhole(type))
        return QByteArray::number(std::round(value), 'f', 0);
    return QByteArray::number(value, 'f', QLocale::FloatingPointShortest);
}

// The values of one run, as libpq takes them: text, null for NULL.
class Values
{
public:
    Values(const QList<QVariant> &values, const QList<unsigned> &types)
    {
        QVarLengthArray<qsizetype, 32> starts;
        for (qsizetype i = 0; i < values.size(); ++i) {
            const QVariant &value = values.at(i);
            if (isNull(value)) {
                starts.append(-1);
                continue;
            }
            starts.append(m_text.size());
            appendText(value, i < types.size() ? types.at(i) : 0);
            m_text.append('\0');
        }
        for (const qsizetype start : starts)
            m_values.append(start < 0 ? nullptr : m_text.constData() + start);
    }
    int count() const { return int(m_values.size()); }
    const char *const *values() const { return m_values.constData(); }

private:
    // As the driver tells a NULL: a text it was given null is one.
    static bool isNull(const QVariant &value)
    {
        return value.isNull()
            || (value.typeId() == QMetaType::QString && static_cast<const QString *>(value.constData())->isNull());
    }
    void appendText(const QVariant &value, Oid type)
    {
        switch (value.typeId()) {
        case QMetaType::Bool:
            append(value.toBool() ? QByteArrayLiteral("true") : QByteArrayLiteral("false"));
            return;
        case QMetaType::LongLong: {
            char digits[24];
            const char *end = std::to_chars(digits, digits + sizeof digits, value.toLongLong()).ptr;
            m_text.append(digits, end - digits);
            return;
        }
        case QMetaType::Double:
            append(numberText(value.toDouble(), type));
            return;
        default:
            append(value.toString().toUtf8());
        }
    }
    void append(const QByteArray &text) { m_text.append(text.constData(), text.size()); }

    QVarLengthArray<char, 512> m_text;
    QVarLengthArray<const char *, 32> m_values;
};

// ---- answers read ------------------------------------------------------------------------------

// The type the driver gives a column of the server's type `type`.
QMetaType metaTypeOf(Oid type)
{
    switch (type) {
    case BoolOid:
        return QMetaType::fromType<bool>();
    case Int8Oid:
        return QMetaType::fromType<qlonglong>();
    case Int2Oid:
    case Int4Oid:
    case DriverOidOid:
    case RegprocOid:
    case XidOid:
    case CidOid:
        return QMetaType::fromType<int>();
    case NumericOid:
    case Float4Oid:
    case Float8Oid:
        return QMetaType::fromType<double>();
    case AbstimeOid:
    case ReltimeOid:
    case DateOid:
        return QMetaType::fromType<QDate>();
    case TimeOid:
    case TimetzOid:
        return QMetaType::fromType<QTime>();
    case TimestampOid:
    case TimestamptzOid:
        return QMetaType::fromType<QDateTime>();
    case ByteaOid:
        return QMetaType::fromType<QByteArray>();
    default:
        return QMetaType::fromType<QString>();
    }
}

QVariant numberOf(const char *text)
{
    bool ok = false;
    const double number = QByteArray::fromRawData(text, qstrlen(text)).toDouble(&ok);
    if (ok)
        return number;
    if (qstricmp(text, "NaN") == 0)
        return qQNaN();
    if (qstricmp(text, "Infinity") == 0)
        return qInf();
    if (qstricmp(text, "-Infinity") == 0)
        return -qInf();
    return QVariant();
}

// A date and time as the driver reads it: an offset the server gives in hours only is
// completed, and the time is told in this machine's zone.
QVariant dateTimeOf(const char *text)
{
    QString value = QString::fromLatin1(text);
    if (value.size() < 10)
        return QDateTime();
    const QChar sign = value.at(value.size() - 3);
    if (sign == QLatin1Char('-') || sign == QLatin1Char('+'))
        value += QLatin1String(":00");
    return QDateTime::fromString(value, Qt::ISODate).toLocalTime();
}

QVariant bytesOf(const char *text)
{
    size_t size = 0;
    unsigned char *bytes = PQunescapeBytea(reinterpret_cast<const unsigned char *>(text), &size);
    QByteArray value(reinterpret_cast<const char *>(bytes), qsizetype(size));
    PQfreemem(bytes);
    return value;
}

// One value of an answer, as the driver reads it.
QVariant valueOf(const PGresult *result, int row, int column, QMetaType metaType)
{
    if (PQgetisnull(result, row, column))
        return QVariant(metaType, nullptr);
    const char *text = PQgetvalue(result, row, column);
    switch (metaType.id()) {
    case QMetaType::Bool:
        return text[0] == 't';
    case QMetaType::QString:
        return QString::fromUtf8(text);
    case QMetaType::LongLong: {
        const QByteArray digits = QByteArray::fromRawData(text, qstrlen(text));
        return text[0] == '-' ? QVariant(digits.toLongLong()) : QVariant(digits.toULongLong());
    }
    case QMetaType::Int:
        return atoi(text);
    case QMetaType::Double:
        return numberOf(text);
    case QMetaType::QDate:
        return text[0] == '\0' ? QDate() : QDate::fromString(QString::fromLatin1(text), Qt::ISODate);
    case QMetaType::QTime:
        return text[0] == '\0' ? QTime() : QTime::fromString(QString::fromLatin1(text), Qt::ISODate);
    case QMetaType::QDateTime:
        return dateTimeOf(text);
    case QMetaType::QByteArray:
        return bytesOf(text);
    default:
        return QVariant();
    }
}

// The columns of `result` as the callers read them: upper-case names, the driver's types.
void readColumns(const PGresult *result, QStringList *names, QList<QMetaType> *types)
{
    const int count = PQnfields(result);
    for (int c = 0; c < count; ++c) {
        names->append(QString::fromUtf8(PQfname(result, c)).toUpper());
        types->append(metaTypeOf(PQftype(result, c)));
    }
}

void readRows(const PGresult *result, const DbConnection::Prepared *prepared, QueryRows *rows)
{
    *rows = QueryRows{};
    if (prepared && !prepared->serverName.isEmpty()) {
        rows->columns = prepared->columns;
        rows->types = prepared->columnTypes;
    } else {
        readColumns(result, &rows->columns, &rows->types);
    }
    const int answered = PQntuples(result);
    const int columns = int(rows->types.size());
    rows->rows.reserve(answered);
    for (int r = 0; r < answered; ++r) {
        QList<QVariant> row;
        row.reserve(columns);
        for (int c = 0; c < columns; ++c)
            row.append(valueOf(result, r, c, rows->types.at(c)));
        rows->rows.append(std::move(row));
    }
    // As the driver reads it: 0 for a statement that tells no count.
    const char *affected = PQcmdTuples(const_cast<PGresult *>(result));
    int count = 0;
    if (std::from_chars(affected, affected + qstrlen(affected), count).ec != std::errc())
        count = 0;
    rows->rowsAffected = count;
}

} // namespace

void setDriverStatements(bool on)
{
    driverStatements.store(on);
}

bool DbConnection::usesDriverStatements()
{
    return driverStatements.load();
}

// The statement is parsed once on the server, and described in the same round trip: the types
// its parameters took there decide how a number is written for each, and its answer's columns
// are read once.
bool DbConnection::preparePostgres(Prepared &prepared, QSqlError *error, QString *routine)
{
    const QByteArray serverName = "vc" + QByteArray::number(++m_statements);
    const QByteArray text = prepared.text.toUtf8();
    const bool sent = PQenterPipelineMode(m_pg) && PQsendPrepare(m_pg, serverName.constData(), text.constData(), 0, nullptr)
        && PQsendDescribePrepared(m_pg, serverName.constData()) && PQpipelineSync(m_pg);
    const Result made = sent ? takeAnswer(m_pg) : Result();
    const Result described = sent ? takeAnswer(m_pg) : Result();
    const Result synced = sent ? takeAnswer(m_pg) : Result();
    PQexitPipelineMode(m_pg);
    const PGresult *refusal = failed(made.get()) ? made.get() : described.get();
    if (failed(refusal)) {
        *error = errorOf(m_pg, refusal, "Unable to prepare statement");
        *routine = routineOf(refusal);
        return false;
    }
    for (int p = 0; p < PQnparams(described.get()); ++p)
        prepared.parameterTypes.append(PQparamtype(described.get(), p));
    readColumns(described.get(), &prepared.columns, &prepared.columnTypes);
    prepared.serverName = serverName;
    return true;
}

bool DbConnection::executePostgres(const QString &name, const Prepared &prepared, const QList<QVariant> &values,
                                   QueryRows *rows, bool leavesWork)
{
    const Values sent(values, prepared.parameterTypes);
    SilenceWatch watch(watchedSocket(), BaseWait::remainingMs(*m_base));
    const bool asked = prepared.serverName.isEmpty()
        ? PQsendQuery(m_pg, prepared.text.toUtf8().constData())
        : PQsendQueryPrepared(m_pg, prepared.serverName.constData(), sent.count(), sent.values(), nullptr, nullptr, 0);
    const Result answer = asked ? takeAnswer(m_pg) : Result();
    return answeredPostgres(name, watch, answer.get(), asked, rows, &prepared, leavesWork);
}

bool DbConnection::runPostgres(const QString &name, const QString &sql, bool leavesWork)
{
    SilenceWatch watch(watchedSocket(), BaseWait::remainingMs(*m_base));
    const bool asked = PQsendQuery(m_pg, sql.toUtf8().constData());
    const Result answer = asked ? takeAnswer(m_pg) : Result();
    return answeredPostgres(name, watch, answer.get(), asked, nullptr, nullptr, leavesWork);
}

// The end of a call as every call ends: a failure told by its kind, a call the server held past
// its bound given up (its answer, come at the last moment, stands), the rows read.
bool DbConnection::answeredPostgres(const QString &name, SilenceWatch &watch, const PGresult *answer, bool asked,
                                    QueryRows *rows, const Prepared *prepared, bool leavesWork)
{
    const bool silent = watch.finish();
    if (failed(answer)) {
        const QSqlError error = errorOf(m_pg, answer, asked ? "Unable to create query" : "Unable to send query");
        if (silent)
            return heldPast(name, watch.elapsedMs(), false, error, leavesWork);
        return failWith(name, error, routineOf(answer)); // may drop the session
    }
    if (rows)
        readRows(answer, prepared, rows);
    if (silent)
        return heldPast(name, watch.elapsedMs(), true, QSqlError());
    BaseWait::answered(*m_base);
    return true;
}

// The server's answer to a statement prepared before a table it reads changed so that its
// answer's columns would differ: SQLSTATE 0A000 raised where the server checks a kept plan
// against its tables. It will neither run the old plan nor make a new one under the same name.
// The driver's own statements fail without the routine: there any 0A000 is taken for it, and the
// statement prepared afresh once tells (afterPlanRefused).
bool DbConnection::planRefused() const
{
    return m_error.cause == DbError::Cause::Statement && m_error.code == QLatin1String("0A000")
        && (m_error.routine.isEmpty() || m_error.routine == QLatin1String("RevalidateCachedQuery"));
}

// As PostgreSQL's own drivers do, the statement is prepared again and run once more. Every
// statement of the session is prepared afresh, not only the refused one: the change may touch
// any of them, and one refused inside a later transaction would cost that transaction. Outside a
// transaction the refusal changed nothing, so the statement runs once more at once. Inside one
// the refusal has aborted the server's transaction (a savepoint before every statement would
// cost each of them, for a change made once in a long while): the statement fails as any failed
// statement does there, its owner rolls back, and its next attempt finds fresh statements.
bool DbConnection::afterPlanRefused(const QString &name, const QString &sql, const Params &params, QueryRows *rows,
                                    bool inTransaction)
{
    const QString serverWords = m_error.databaseText;
    qInfo().noquote() << "DbConnection:" << m_role << name << "was prepared before a table it reads changed on the"
                      << "server; the session's statements are prepared again";
    forgetQueries();
    // Outside a transaction the server lets go of the old statements at once; inside one they
    // stay there until the session ends (an aborted transaction runs nothing more).
    if (m_ownStatements && !inTransaction) {
        const DbError refusal = m_error;
        runPlain(QStringLiteral("DEALLOCATE"), QStringLiteral("DEALLOCATE ALL"));
        m_error = refusal;
    }
    if (!inTransaction) {
        bool ran = false;
        if (executeOnce(name, sql, params, rows, &ran))
            return true;
        // Refused again where the routine is not known: the statement prepared afresh fails for
        // a reason of its own, which stands as the server gave it.
        if (!planRefused() || m_error.routine.isEmpty())
            return false;
        forgetQueries();
    }
    m_transactionReplanned = inTransaction;
    m_error.planChanged = inTransaction;
    m_error.databaseText = inTransaction
        ? QStringLiteral("uma tabela que o comando lê mudou no servidor durante a operação; nada da operação foi "
                         "gravado, e ela pode ser feita de novo (%1)")
              .arg(serverWords)
        : QStringLiteral("uma tabela que o comando lê mudou no servidor de novo enquanto ele era preparado outra vez; "
                         "tente novamente (%1)")
              .arg(serverWords);
    return false;
}

} // namespace Qub_movrela
