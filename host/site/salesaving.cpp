#include "salesaving.h"

#include <host/partners/authorities.h>
#include <host/partners/documentcancel.h>
#include <host/partners/documentledger.h>
#include <host/devices/cardterminal.h>
#include <host/devices/fiscalprinter.h>
#include <host/ground/hostdatabase.h>
#include <host/ground/salevalue.h>
#include <host/ground/hostlog.h>
#include <host/partners/partnerservices.h>

#include <outside/consiste.h>
#include <outside/qub_proximocodigo.h>
#include <runtime/cdsfile.h>
#include <runtime/clientdataset.h>
#include <runtime/clock.h>
#include <runtime/money.h>
#include <runtime/sitepaths.h>
#include <server/schema.h>
#include <server/srv_consumers_posting.h>
#include <server/srv_salecancel.h>

#include <QFile>
#include <QHash>

#include <algorithm>
#include <optional>

namespace SaleSaving {

namespace {

// The answer's NFC-e status when the authority refused the document.
const QString nfceRefusedStatus = QStringLiteral("REJEITADA");

FailurePoint &failurePoint()
{
    static FailurePoint point;
    return point;
}

using Values = QList<std::pair<QString, Variant>>;

Variant dateOrNull(const QDateTime &moment)
{
    return moment.isValid() ? Variant(moment) : Variant::null();
}

QString textOf(const Variant &value)
{
    return value.isBlank() ? QString() : value.toString().trimmed();
}

QString textOf(const DataPacket &packet, int row, const char *field)
{
    return textOf(packet.value(row, QString::fromLatin1(field)));
}

double numberOf(const DataPacket &packet, int row, const char *field)
{
    return packet.value(row, QString::fromLatin1(field)).toDouble();
}

// What a step of the save writes, in the cashier's words ("ITEMVENDA 2": "o item 2 da venda").
QString stepInWords(const QString &step)
{
    static const QList<std::pair<QString, QString>> words{
        {QStringLiteral("VENDA"), QStringLiteral("o registro da venda")},
        {QStringLiteral("ITEMVENDA"), QStringLiteral("o item %1 da venda")},
        {QStringLiteral("MOVCAIXA"), QStringLiteral("o pagamento %1 da venda")},
        {QStringLiteral("ITVENDACAN"), QStringLiteral("o item cancelado %1 da venda")},
        {QStringLiteral("PROMOCOMANDA"), QStringLiteral("a promoção %1 da venda")},
        {QStringLiteral("USOCUPOMDESCQUB"), QStringLiteral("o uso do cupom de desconto %1")},
        {QStringLiteral("NFCE"), QStringLiteral("os dados da NFC-e da venda")},
        {QStringLiteral("INUTILIZANFCE"), QStringLiteral("a numeração da NFC-e da venda")},
        {QStringLiteral("MOVPONTOCONS"), QStringLiteral("os pontos de fidelidade usados na venda")},
        {QStringLiteral("CANCELAMENTO"), QStringLiteral("o cancelamento da venda")}};
    const QString table = step.section(QLatin1Char(' '), 0, 0);
    const QString which = step.section(QLatin1Char(' '), 1);
    for (const auto &[name, text] : words) {
        if (name == table)
            return text.contains(QLatin1String("%1")) ? text.arg(which) : text;
    }
    return QStringLiteral("os dados da venda");
}

// Inserts and the error of the first failure, on the host's session, inside the caller's
// transaction. Column names come from this file only; every value is bound.
class Writer
{
public:
    explicit Writer(Qub_movrela::DbConnection &db) : m_db(db) {}

    bool insert(const QString &table, const Values &values, const QString &step)
    {
        QStringList columns, binds;
        Qub_movrela::Params params;
        for (const auto &[column, value] : values) {
            columns << column;
            binds << QStringLiteral(":P_") + column;
            params.append({QStringLiteral("P_") + column, value});
        }
        const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, columns.join(QStringLiteral(", ")),
                                                                             binds.join(QStringLiteral(", ")));
        return run(QStringLiteral("hostGrava") + table, sql, params, nullptr, step) && reached(step);
    }

    // `step` names what the statement writes, for the cashier's words when the base refuses it.
    bool run(const QString &name, const QString &sql, const Qub_movrela::Params &params, int *affected = nullptr,
             const QString &step = {})
    {
        Qub_movrela::QueryRows rows;
        if (!m_db.execute(name, sql, params, &rows)) {
            m_error = Qub_movrela::ADOExceptionMessage(m_db.lastError(), m_db, QString());
            refusedInWords(step);
            return false;
        }
        if (affected)
            *affected = rows.rowsAffected;
        return true;
    }

    // A read inside the transaction; `found` receives its rows.
    bool read(const QString &name, const QString &sql, const Qub_movrela::Params &params, Qub_movrela::QueryRows *found)
    {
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
    // A base that is up and refuses a row (a constraint, a trigger, a full disk) is told in
    // words, with the base's own reason; the statement's name and the base's address go to the
    // log only. A base that cannot be reached keeps its text, which the screen words itself.
    void refusedInWords(const QString &step)
    {
        const Qub_movrela::DbError &error = m_db.lastError();
        if (error.cause != Qub_movrela::DbError::Cause::Statement && error.cause != Qub_movrela::DbError::Cause::Parameters)
            return;
        HostLog::write(QStringLiteral("banco recusou a gravação: ") + m_error);
        m_error = QStringLiteral("O banco de dados recusou gravar %1 (motivo informado pelo banco: %2).")
                      .arg(stepInWords(step), error.databaseText);
    }

    Qub_movrela::DbConnection &m_db;
    QString m_error;
};

// The transaction of one save: rolled back on the way out unless committed.
class Transaction
{
public:
    explicit Transaction(Qub_movrela::DbConnection &db) : m_db(db) { m_begun = db.begin(); }
    ~Transaction()
    {
        if (m_begun && !m_committed)
            m_db.rollback();
    }
    bool begun() const { return m_begun; }
    bool commit() { return m_committed = m_db.commit(); }

private:
    Qub_movrela::DbConnection &m_db;
    bool m_begun = false;
    bool m_committed = false;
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

Attempt attemptOnce(Qub_movrela::DbConnection &db, const std::function<bool(Writer &)> &body, QString *error)
{
    Writer writer(db);
    Transaction transaction(db);
    // BEGIN has already been made once more on a fresh session when the idle one was gone.
    if (!transaction.begun()) {
        *error = Qub_movrela::ADOExceptionMessage(db.lastError(), db, QString());
        return Attempt::Refused;
    }
    if (!body(writer)) {
        *error = writer.error().isEmpty() ? Qub_movrela::ADOExceptionMessage(db.lastError(), db, QString())
                                          : writer.error();
        // A session lost inside the transaction fails every statement after it as lost too.
        return db.lastError().lost ? Attempt::Cut : Attempt::Refused;
    }
    if (!transaction.commit()) {
        *error = Qub_movrela::ADOExceptionMessage(db.lastError(), db, QString());
        return db.lastError().lost ? Attempt::CommitUnanswered : Attempt::Refused;
    }
    if (!writer.reached(QStringLiteral("COMMIT"))) {
        *error = writer.error();
        return Attempt::CommitUnanswered;
    }
    return Attempt::Committed;
}

// Runs `body` in one transaction on the host's session. A server restart that ends the
// session must not cost the cashier the sale: when nothing of the transaction can have been
// stored it is made once more, whole, on a fresh session; when the answer to its COMMIT was
// lost, `stored` asks the fresh session whether it was written, so it is stored once, never
// twice. Without `stored` the work is one that does the same when made twice. A base that
// stays down fails with the database's text. Committed when stored; Unknown when the COMMIT
// went unanswered and the base could not be asked; else Refused. `error` says why.
Attempt storeOrTell(Qub_movrela::DbConnection &db, const QString &what, const std::function<bool(Writer &)> &body,
                    const StoredLookup &stored, QString *error)
{
    const auto resolve = [&](Attempt outcome) {
        if (outcome != Attempt::CommitUnanswered)
            return outcome;
        if (!stored)
            return Attempt::Cut;
        const std::optional<bool> found = stored();
        if (!found) {
            HostLog::write(QStringLiteral("%1: sem resposta do banco à gravação, e não foi possível saber se foi gravada")
                               .arg(what));
            return Attempt::Unknown;
        }
        HostLog::write(QStringLiteral("%1: sem resposta do banco à gravação; %2").arg(
            what, *found ? QStringLiteral("está gravada") : QStringLiteral("não foi gravada")));
        return *found ? Attempt::Committed : Attempt::Cut;
    };
    Attempt outcome = resolve(attemptOnce(db, body, error));
    if (outcome == Attempt::Cut) {
        HostLog::write(QStringLiteral("%1: conexão com o banco perdida (%2); gravando de novo em nova conexão")
                           .arg(what, *error));
        outcome = resolve(attemptOnce(db, body, error));
    }
    if (outcome == Attempt::Committed)
        error->clear();
    return outcome == Attempt::Committed || outcome == Attempt::Unknown ? outcome : Attempt::Refused;
}

// As storeOrTell, for work that is either stored or not: true when stored.
bool storeOnce(Qub_movrela::DbConnection &db, const QString &what, const std::function<bool(Writer &)> &body,
               const StoredLookup &stored, QString *error)
{
    return storeOrTell(db, what, body, stored, error) == Attempt::Committed;
}

// Whether the sale `key` is in VENDA, asked outside any transaction (a read the session makes
// once more on a fresh connection when the old one is gone).
StoredLookup saleInVenda(Qub_movrela::DbConnection &db, const QString &cdFilial, const QString &cdCaixa,
                         const QString &nrSeqVenda)
{
    return [&db, cdFilial, cdCaixa, nrSeqVenda]() -> std::optional<bool> {
        Qub_movrela::QueryRows found;
        if (!db.execute(QStringLiteral("hostVendaGravada"),
                        QStringLiteral("SELECT COUNT(*) FROM VENDA WHERE CDFILIAL = :P_CDFILIAL AND CDCAIXA = :P_CDCAIXA "
                                       "AND NRSEQVENDA = :P_NRSEQVENDA"),
                        {{QStringLiteral("P_CDFILIAL"), cdFilial},
                         {QStringLiteral("P_CDCAIXA"), cdCaixa},
                         {QStringLiteral("P_NRSEQVENDA"), nrSeqVenda}},
                        &found)
            || found.rows.isEmpty())
            return std::nullopt;
        return found.rows.first().first().toLongLong() > 0;
    };
}

Qub_proximocodigo::NextNumber newSaleKey(const QString &cdFilial, const QString &cdCaixa)
{
    return Qub_proximocodigo::TdtmQubProxCodigo().draw(QStringLiteral("VENDAHOST") + cdFilial + cdCaixa);
}

QString saleKeyText(const Qub_proximocodigo::NextNumber &number)
{
    return Consiste::Ajusta(number.text(), 10);
}

struct SaleKey
{
    QString cdFilial, cdCaixa, nrSeqVenda;
    Values values() const
    {
        return {{QStringLiteral("CDFILIAL"), cdFilial}, {QStringLiteral("CDCAIXA"), cdCaixa},
                {QStringLiteral("NRSEQVENDA"), nrSeqVenda}};
    }
};

// The line's number in the receipt (its NRSEQ), in the five-digit form the benefit uses of
// the sale are bound by; empty for a row without one.
QString receiptOrder(const DataPacket &rows, int row)
{
    const QString line = textOf(rows, row, "NRSEQ").trimmed();
    return line.isEmpty() ? QString() : Consiste::Ajusta(line, 5);
}

// The cart's order identifier at the promotions service, from the first line that has one.
QString promotionOrder(const DataPacket &rows)
{
    for (int row = 0; row < rows.rows.size(); ++row) {
        const QString order = textOf(rows, row, "IDPEDINTEPROMO").trimmed();
        if (!order.isEmpty())
            return order;
    }
    return QString();
}

bool writePromotions(Writer &writer, const SaleKey &key, const DataPacket &rows)
{
    for (int row = 0; row < rows.rows.size(); ++row) {
        Values values = key.values();
        for (const char *field : {"IDPROMOCOM", "NMPROMOCOM", "DSPROMOCOM", "IDTPPROMOCOM", "IDTPDESCPROMO",
                                  "IDUTPROMOCOM"})
            values.append({QString::fromLatin1(field), textOf(rows, row, field)});
        values += {{QStringLiteral("VRDESCPROMO"), numberOf(rows, row, "VRDESCPROMO")},
                   {QStringLiteral("VRVENDAPROMO"), numberOf(rows, row, "VRVENDAPROMO")}};
        if (!writer.insert(QStringLiteral("PROMOCOMANDA"), values, QStringLiteral("PROMOCOMANDA %1").arg(row + 1)))
            return false;
    }
    return true;
}

// A packet's lines read as textOf and numberOf read them, each column found by name once for
// all the lines rather than once a line.
class LineReader
{
public:
    explicit LineReader(const DataPacket &rows) : m_rows(rows) {}
    QString text(int row, const char *field) { return textOf(m_rows.cell(row, column(field))); }
    double number(int row, const char *field) { return m_rows.cell(row, column(field)).toDouble(); }

private:
    int column(const char *field)
    {
        const QLatin1StringView name(field);
        auto found = m_columns.constFind(name);
        if (found == m_columns.constEnd())
            found = m_columns.insert(name, m_rows.fieldIndex(QString(name)));
        return *found;
    }

    const DataPacket &m_rows;
    QHash<QLatin1StringView, int> m_columns;
};

bool writeItems(Writer &writer, const SaleKey &key, const DataPacket &rows)
{
    LineReader line(rows);
    // The sale's own discount (points, cashback) is kept on the lines it was spread over, as
    // every document gives it: the stored lines make the stored total.
    const QList<double> shares = SaleValue::discountShares(rows);
    for (int row = 0; row < rows.rows.size(); ++row) {
        Values values = key.values();
        values += {{QStringLiteral("NRSEQUITVEND"), Consiste::Ajusta(QString::number(row + 1), 3)},
                   {QStringLiteral("CDPRODUTO"), line.text(row, "CDPRODUTO")},
                   {QStringLiteral("NMPRODUTO"), line.text(row, "NMPRODUTO")},
                   {QStringLiteral("CDARVPROD"), line.text(row, "CDARVPROD")},
                   {QStringLiteral("QTPRODCOMVEN"), line.number(row, "QTPRODCOMVEN")},
                   {QStringLiteral("VRPRECCOMVEN"), line.number(row, "VRPRECCOMVEN")},
                   {QStringLiteral("VRUNITVENDCL"), line.number(row, "VRUNITVENDCL")},
                   {QStringLiteral("VRDESCCOMVEN"), line.number(row, "VRDESCCOMVEN")},
                   {QStringLiteral("VRACRCOMVEN"), line.number(row, "VRACRCOMVEN")},
                   {QStringLiteral("ACRESITEM"), line.number(row, "ACRESITEM")},
                   {QString::fromLatin1(SaleValue::ShareColumn), shares.value(row)},
                   // The consumption figures of the server (today's quantities and values) read these.
                   {QStringLiteral("QTPRODVEND"), line.number(row, "QTPRODCOMVEN")},
                   {QStringLiteral("VRUNITVEND"), line.number(row, "VRPRECCOMVEN")},
                   {QStringLiteral("VRDESITVEND"), line.number(row, "VRDESCCOMVEN")},
                   // The line's addition, once: ACRESITEM repeats the item's part of it.
                   {QStringLiteral("VRACRITVEND"), SaleValue::lineOf(rows, row).addition},
                   {QStringLiteral("CDIMPOSTO"), line.text(row, "CDIMPOSTO")},
                   {QStringLiteral("VRPEALIMPFIS"), line.number(row, "VRPEALIMPFIS")},
                   {QStringLiteral("IDTPIMPOSFIS"), line.text(row, "IDTPIMPOSFIS")},
                   {QStringLiteral("CDLOJA"), line.text(row, "CDLOJAIT").isEmpty() ? line.text(row, "CDLOJA")
                                                                                     : line.text(row, "CDLOJAIT")},
                   {QStringLiteral("NRLUGARMESA"), line.text(row, "NRLUGARMESA")},
                   {QStringLiteral("CDVENDEDOR"), line.text(row, "CDVENDEDOR")},
                   {QStringLiteral("SGUNIDADE"), line.text(row, "SGUNIDADE")},
                   {QStringLiteral("CDCLASFISC"), line.text(row, "CDCLASFISC")},
                   {QStringLiteral("CDCUPOMDESCQUB"), line.text(row, "CDCUPOMDESCQUB")},
                   {QStringLiteral("CDPRODPROMOCAO"), line.text(row, "CDPRODPROMOCAO")},
                   {QStringLiteral("NRSEQPRODCOMIT"), line.text(row, "NRSEQPRODCOMIT")},
                   // The take-away mark goes with the sale, as it goes with a table's order.
                   {QStringLiteral("IDPARAVIAGEM"), line.text(row, "IDPARAVIAGEM")},
                   {QStringLiteral("IDORIGEMVENDA"), line.text(row, "IDORIGEMVENDA")},
                   {QStringLiteral("NRORDITCUPFIS"), receiptOrder(rows, row)}};
        if (!writer.insert(QStringLiteral("ITEMVENDA"), values, QStringLiteral("ITEMVENDA %1").arg(row + 1)))
            return false;
    }
    return true;
}

// Each coupon applied in the sale is recorded as used: a single-use one is then no longer
// offered.
bool writeCouponUses(Writer &writer, const SaleKey &key, const DataPacket &rows, const QDateTime &when)
{
    QStringList recorded;
    for (int row = 0; row < rows.rows.size(); ++row) {
        const QString coupon = textOf(rows, row, "CDCUPOMDESCQUB");
        if (coupon.isEmpty() || recorded.contains(coupon))
            continue;
        recorded << coupon;
        Values values = key.values();
        values += {{QStringLiteral("CDCUPOMDESCQUB"), coupon}, {QStringLiteral("DTUSOCUPOM"), when}};
        if (!writer.insert(QStringLiteral("USOCUPOMDESCQUB"), values, QStringLiteral("USOCUPOMDESCQUB ") + coupon))
            return false;
    }
    return true;
}

bool writePayments(Writer &writer, const SaleKey &key, const DataPacket &rows, const QDateTime &dtAberCaix)
{
    for (int row = 0; row < rows.rows.size(); ++row) {
        Values values = key.values();
        const Variant when = rows.value(row, QStringLiteral("DTHRINCMOV"));
        const Variant day = rows.value(row, QStringLiteral("DTMOVIMCAIXA"));
        values += {{QStringLiteral("NRSEQUMOVI"), QString::number(row + 1)},
                   {QStringLiteral("DTABERCAIX"), dateOrNull(dtAberCaix)},
                   {QStringLiteral("CDTIPORECE"), textOf(rows, row, "CDTIPORECE")},
                   {QStringLiteral("NMTIPORECE"), textOf(rows, row, "NMTIPORECE")},
                   {QStringLiteral("IDTIPORECE"), textOf(rows, row, "IDTIPORECE")},
                   {QStringLiteral("IDTIPOMOVIVE"), textOf(rows, row, "IDTIPOMOVIVE")},
                   {QStringLiteral("VRMOVIVEND"), numberOf(rows, row, "VRMOVIVEND")},
                   {QStringLiteral("VRTROCO"), numberOf(rows, row, "VRTROCO")},
                   {QStringLiteral("DTHRINCMOV"), when.isBlank() ? Variant::null() : when},
                   {QStringLiteral("DTMOVIMCAIXA"), day.isBlank() ? Variant::null() : day},
                   {QStringLiteral("CDCLIENTE"), textOf(rows, row, "CDCLIENTE")},
                   {QStringLiteral("CDCONSUMIDOR"), textOf(rows, row, "CDCONSUMIDOR")},
                   {QStringLiteral("CDCCUSCLIE"), textOf(rows, row, "CDCCUSCLIE")},
                   {QStringLiteral("CDBANCARTCR"), textOf(rows, row, "CDBANCARTCR")},
                   {QStringLiteral("QTPARCRECEB"), textOf(rows, row, "QTPARCRECEB")},
                   {QStringLiteral("NRCONTROLTEF"), textOf(rows, row, "NRCONTROLTEF")},
                   {QStringLiteral("CDNSUHOSTTEF"), textOf(rows, row, "CDNSUHOSTTEF")}};
        if (!writer.insert(QStringLiteral("MOVCAIXA"), values, QStringLiteral("MOVCAIXA %1").arg(row + 1)))
            return false;
    }
    return true;
}

bool writeCancelledLines(Writer &writer, const SaleKey &key, const DataPacket &rows, const QString &cdOperador)
{
    for (int row = 0; row < rows.rows.size(); ++row) {
        Values values = key.values();
        const QString operatorCode = textOf(rows, row, "CDOPERCANC");
        values += {{QStringLiteral("NRSEQITVENDC"), Consiste::Ajusta(QString::number(row + 1), 3)},
                   {QStringLiteral("CDPRODUTO"), textOf(rows, row, "CDPRODUTO")},
                   {QStringLiteral("NMPRODUTO"), textOf(rows, row, "NMPRODUTO")},
                   {QStringLiteral("QTPRODCOMVEN"), numberOf(rows, row, "QTPRODCOMVEN")},
                   {QStringLiteral("VRPRECCOMVEN"), numberOf(rows, row, "VRPRECCOMVEN")},
                   {QStringLiteral("VRDESCCOMVEN"), numberOf(rows, row, "VRDESCCOMVEN")},
                   {QStringLiteral("CDIMPOSTO"), textOf(rows, row, "CDIMPOSTO")},
                   {QStringLiteral("VRPEALIMPFIS"), numberOf(rows, row, "VRPEALIMPFIS")},
                   {QStringLiteral("CDOPERCANC"), operatorCode.isEmpty() ? cdOperador : operatorCode},
                   {QStringLiteral("NRORDITCUPFISCA"), receiptOrder(rows, row)}};
        if (!writer.insert(QStringLiteral("ITVENDACAN"), values, QStringLiteral("ITVENDACAN %1").arg(row + 1)))
            return false;
    }
    return true;
}

// The header row of a sale; `situation` "O" for a stored sale, "C" for a cancelled record.
// The receipt kind of a payment row ("9" personal credit, "A" consumer debit), from the row or
// else from the payment-type table.
QString paymentKind(const DataPacket &payments, int row)
{
    const QString kind = textOf(payments, row, "IDTIPORECE");
    if (!kind.isEmpty())
        return kind;
    const HostDatabase::Rows found = HostDatabase::query(QStringLiteral("hostTipoRece"),
        QStringLiteral("SELECT IDTIPORECE FROM TIPORECE WHERE CDTIPORECE = :P_CDTIPORECE"),
        {{QStringLiteral("P_CDTIPORECE"), textOf(payments, row, "CDTIPORECE")}});
    return found.ok() && !found.rows.isEmpty() ? found.rows.first().first().toString().trimmed() : QString();
}

// The till's scheme of basic and extra balances for the payroll debit, from the desk's parameter
// file: the save holds the debit to them as the till does. A file that cannot be read fails the
// save in words: the balances are never left unchecked for want of it.
bool debitScheme(Writer &writer, ConsumerPosting &posting)
{
    DataPacket parameters;
    QString error;
    if (!CdsFile::load(SitePaths::resolve(QStringLiteral("PARAMETROSQUB.CDS")), &parameters, &error)) {
        writer.fail(QStringLiteral("Os parâmetros do caixa (PARAMETROSQUB.CDS) não puderam ser lidos: %1. A venda não "
                                   "foi gravada: sem eles o débito do consumidor não pode ser conferido com os seus "
                                   "saldos.")
                        .arg(error));
        return false;
    }
    posting.IDSALDEXTDEBCON = textOf(parameters, 0, "IDSALDEXTDEBCON");
    posting.NRDIAFECHAFOLHA = textOf(parameters, 0, "NRDIAFECHAFOLHA");
    return true;
}

// What a debit row says it holds to one balance of the consumer's type, added to what the other
// debit rows hold; unset while no row says.
void addHeld(std::optional<double> &held, const DataPacket &payments, int row, const char *field)
{
    const Variant value = payments.value(row, QString::fromLatin1(field));
    if (!value.isBlank())
        held = held.value_or(0.0) + value.toDouble();
}

// Posts the consumer's part of the sale (personal credit per family, loans between families,
// consumer debit) inside the save's transaction, through the server layer's posting.
bool postConsumer(Writer &writer, Qub_movrela::DbConnection &db, const SaleKey &key, const ClosingHeader &header,
                  ClosingDatasets &datasets, const DataPacket &items)
{
    const DataPacket payments = datasets.cdsMovCaixa.Data();
    ConsumerPosting posting;
    posting.CDFILIAL = key.cdFilial;
    posting.CDLOJA = header.cdLoja;
    posting.CDCAIXA = key.cdCaixa;
    posting.NRSEQVENDA = key.nrSeqVenda;
    posting.CDOPERADOR = textOf(items, 0, "CDOPERADOR");
    posting.DTABERCAIX = header.dtAberCaix;
    bool credit = false;
    for (int row = 0; row < payments.rows.size(); ++row) {
        const QString kind = paymentKind(payments, row);
        if (kind != QLatin1String("9") && kind != QLatin1String("A"))
            continue;
        posting.CDCLIENTE = textOf(payments, row, "CDCLIENTE");
        posting.CDCONSUMIDOR = textOf(payments, row, "CDCONSUMIDOR");
        if (kind == QLatin1String("A")) {
            posting.debit = Money::RoundDec(posting.debit + numberOf(payments, row, "VRMOVIVEND"), 2);
            addHeld(posting.basicHeld, payments, row, "VRDEBSALDBAS");
            addHeld(posting.extraHeld, payments, row, "VRDEBSALDEXT");
        } else if (!credit) {
            credit = true;
            posting.CDTIPORECE = textOf(payments, row, "CDTIPORECE");
        }
    }
    if (posting.CDCONSUMIDOR.isEmpty())
        return true;
    if (posting.CDCLIENTE.isEmpty())
        posting.CDCLIENTE = textOf(items, 0, "CDCLIENTE");
    if (credit) {
        posting.families = datasets.familySlot.Data();
        posting.loans = datasets.cdsEmprestimoFam.Data();
    }
    if (posting.debit > 0 && !debitScheme(writer, posting))
        return false;
    if (posting.debit > 0)
        posting.companyShare = SaleValue::companyShare(items);
    const Variant posted = Srv_Kal51000::setLancaConsumo(db, posting);
    if (posted.isFailure()) {
        writer.fail(posted.failureText());
        return false;
    }
    return writer.reached(QStringLiteral("CONSUMO"));
}

// The points a sale turned into its discount ("E", the campaign, the whole points) are taken
// off the consumer's campaign balance with the sale, so the same points cannot buy a second
// discount. The movement keeps the sale's key, by which a cancellation gives them back; it has
// no validity date, as the points it takes have none left to lose. The points are checked under
// the consumer's lock first: a sale another till saved meanwhile may have spent them.
bool writePointsUsed(Writer &writer, Qub_movrela::DbConnection &db, const SaleKey &key, const ClosingHeader &header,
                     const DataPacket &items, const DataPacket &payments)
{
    if (header.stRecebAux12 != QLatin1String("E") || header.stRecebAux13.trimmed().isEmpty())
        return true;
    bool whole = false;
    const qlonglong points = header.stRecebAux14.trimmed().toLongLong(&whole);
    if (!whole || points <= 0)
        return true;
    QString cdCliente = textOf(items, 0, "CDCLIENTE").trimmed();
    QString cdConsumidor = textOf(items, 0, "CDCONSUMIDOR").trimmed();
    for (int row = 0; row < payments.rows.size() && cdConsumidor.isEmpty(); ++row) {
        cdConsumidor = textOf(payments, row, "CDCONSUMIDOR").trimmed();
        if (!cdConsumidor.isEmpty())
            cdCliente = textOf(payments, row, "CDCLIENTE").trimmed();
    }
    if (cdConsumidor.isEmpty()) {
        writer.fail(QStringLiteral("A venda usou %1 pontos da campanha %2, mas não informa o consumidor de quem "
                                   "descontá-los; a venda não foi gravada.")
                        .arg(points)
                        .arg(header.stRecebAux13.trimmed()));
        return false;
    }
    const Variant left = Srv_Kal51000::checkPointsLeft(
        db, PointsSpending{cdCliente, cdConsumidor, header.stRecebAux13.trimmed(), points, Clock::now().date()});
    if (left.isFailure()) {
        writer.fail(left.failureText());
        return false;
    }
    Values values = key.values();
    values += {{QStringLiteral("CDCLIENTE"), cdCliente},
               {QStringLiteral("CDCONSUMIDOR"), cdConsumidor},
               {QStringLiteral("CDCAMPANHA"), header.stRecebAux13.trimmed()},
               {QStringLiteral("VRSALDOCONS"), -static_cast<double>(points)},
               {QStringLiteral("DTVALIDAPONTO"), Variant::null()}};
    return writer.insert(QStringLiteral("MOVPONTOCONS"), values, QStringLiteral("MOVPONTOCONS"));
}

Values headerValues(const SaleKey &key, const ClosingHeader &header, const DataPacket &items, const QString &situation)
{
    const bool nfce = header.stRecebAux20 == QLatin1String("N");
    const bool fiscalPrinter = header.stRecebAux20 != QLatin1String("N") && header.stRecebAux20 != QLatin1String("S")
        && !header.nrSerieImp.trimmed().isEmpty();
    const QDateTime now = Clock::now();
    Values values = key.values();
    values += {{QStringLiteral("IDSITUVENDA"), situation},
               {QStringLiteral("NRCUPOMFIS"), fiscalPrinter ? header.documentNumber : QString()},
               {QStringLiteral("NRNOTAFISCALCE"), nfce ? header.documentNumber : QString()},
               {QStringLiteral("NRVENDAEXT"), header.stRecebAux9.right(10)},
               {QStringLiteral("DTABERTUR"), dateOrNull(header.dtAberCaix)},
               {QStringLiteral("DTVENDA"), now},
               {QStringLiteral("DTENTRVENDA"), now},
               {QStringLiteral("DTMOVIMENTO"), dateOrNull(header.dtDataMovimento)},
               {QStringLiteral("CDCLIENTE"), textOf(items, 0, "CDCLIENTE")},
               {QStringLiteral("CDCONSUMIDOR"), textOf(items, 0, "CDCONSUMIDOR")},
               {QStringLiteral("CDLOJA"), header.cdLoja},
               {QStringLiteral("NRVENDAREST"), header.nrVendaRest},
               {QStringLiteral("NRMESA"), header.nrMesa},
               {QStringLiteral("CDSENHAPED"), header.stSenhaPedido},
               {QStringLiteral("IDTPEMISVEND"), header.stRecebAux20},
               {QStringLiteral("NRINSCRCONS"), textOf(items, 0, "NRINSCRCONS")},
               {QStringLiteral("NRCPFFID4ALL"), textOf(items, 0, "NRCPFFID4ALL")},
               {QStringLiteral("NRCPFFIDUDS"), textOf(items, 0, "NRCPFFIDUDS")},
               {QStringLiteral("SGESTADO"), header.sgEstadoFili},
               {QStringLiteral("CDSERIENFCE"), nfce ? header.stRecebAux24 : QString()},
               {QStringLiteral("IDTPAMBNFCE"), header.idAmbTrabNfce},
               {QStringLiteral("VRTOTVENDA"), SaleValue::saleTotal(items)},
               {QStringLiteral("VRTXSERVICO"), SaleValue::serviceCharge(items)},
               {QStringLiteral("VRIMPOSTOAPROX"), header.doVrImpostoAprox},
               {QStringLiteral("CDOPERADOR"), textOf(items, 0, "CDOPERADOR")},
               {QStringLiteral("CDEMPRESA"), header.cdEmpresa},
               {QStringLiteral("NRSERIEIMP"), header.nrSerieImp},
               {QStringLiteral("DSENDEVENDA"), header.stEnderecoNota},
               {QStringLiteral("NRORDEMVND"), textOf(items, 0, "NRORDEMVND")},
               {QStringLiteral("IDPEDINTEPROMO"), promotionOrder(items)}};
    // The QR-code sale (header value 33 the integer 3) names the tab it was taken under in
    // value 6: with the restaurant sale number it tells whether the code was sold already.
    if (header.value33.kind() == Variant::Kind::Integer && header.value33.toInt() == 3)
        values += {{QStringLiteral("NRCOMANDAVND"), header.value6}};
    return values;
}

// The means the customer paid with, each with its receipt kind, for the document's payments.
DataPacket documentPayments(const DataPacket &payments)
{
    DataPacket rows;
    rows.fields = {{QStringLiteral("IDTIPORECE")}, {QStringLiteral("VRMOVIVEND"), FieldType::Double},
                   {QStringLiteral("VRTROCO"), FieldType::Double}};
    for (int row = 0; row < payments.rows.size(); ++row)
        rows.rows.append({paymentKind(payments, row), numberOf(payments, row, "VRMOVIVEND"),
                          numberOf(payments, row, "VRTROCO")});
    return rows;
}

Authorities::NfceDocument nfceDocument(const SaleKey &key, const ClosingHeader &header, const DataPacket &items,
                                       const DataPacket &payments)
{
    Authorities::NfceDocument document;
    document.cdFilial = key.cdFilial;
    document.cdCaixa = key.cdCaixa;
    document.number = header.documentNumber.isEmpty() ? header.stRecebAux9 : header.documentNumber;
    document.series = header.stRecebAux24.isEmpty() ? QStringLiteral("1") : header.stRecebAux24;
    document.environment = header.idAmbTrabNfce;
    document.sgEstado = header.sgEstadoFili;
    document.buyerDocument = textOf(items, 0, "NRINSCRCONS");
    document.total = SaleValue::saleTotal(items);
    document.serviceCharge = SaleValue::serviceCharge(items);
    document.items = items;
    document.payments = documentPayments(payments);
    document.issuedAt = Clock::now();
    return document;
}

// Authorises the NFC-e inside the open transaction and records its answer on the sale. A
// save made again after a lost session records the authorisation it already holds: the
// authority refuses a second request for the same number, and the first one stands.
bool issueNfce(Writer &writer, const SaleKey &key, const ClosingHeader &header, const DataPacket &items,
               const DataPacket &payments, ClosingAnswer &answer, std::optional<Authorities::NfceResult> *authorised,
               bool *refused)
{
    if (!*authorised) {
        Authorities::NfceResult asked = Authorities::authoriseNfce(nfceDocument(key, header, items, payments));
        if (asked.status == Authorities::NfceResult::Status::Refused) {
            *refused = true;
            writer.fail(asked.message);
            return false;
        }
        *authorised = std::move(asked);
    }
    const Authorities::NfceResult &nfce = **authorised;
    const bool contingency = nfce.status == Authorities::NfceResult::Status::Contingency;
    answer.nfceText1 = nfce.accessKey;
    answer.nfceText2 = nfce.qrText;
    answer.nfceStatus = contingency ? QStringLiteral("CONTIGENCIA_SP") : QStringLiteral("AUTORIZADA");
    Qub_movrela::Params params{{QStringLiteral("P_CHAVE"), nfce.accessKey},
                               {QStringLiteral("P_STATUS"), contingency ? QStringLiteral("P") : QStringLiteral("A")},
                               {QStringLiteral("P_PROTOCOLO"), nfce.protocol},
                               {QStringLiteral("P_QRCODE"), nfce.qrText},
                               {QStringLiteral("P_EMISSAO"), Clock::now()}};
    for (const auto &[column, value] : key.values())
        params.append({QStringLiteral("P_") + column, value});
    return writer.run(QStringLiteral("hostGravaNFCe"),
                      QStringLiteral("UPDATE VENDA SET NRACESSONFCE = :P_CHAVE, IDSTATUSNFCE = :P_STATUS, "
                                     "NRPROTOCOLONFCE = :P_PROTOCOLO, DSQRCODEVENDA = :P_QRCODE, DTEMISSAONFCE = :P_EMISSAO "
                                     "WHERE CDFILIAL = :P_CDFILIAL AND CDCAIXA = :P_CDCAIXA AND NRSEQVENDA = :P_NRSEQVENDA"),
                      params, nullptr, QStringLiteral("NFCE"))
        && writer.reached(QStringLiteral("NFCE"));
}

// The stored sale's NFC-e number is used (authorised or issued in contingency): it leaves the
// numbers filed for voiding in the same transaction, so no number is both on a stored sale and
// awaiting voiding, and a sale that is not stored leaves its number filed.
bool unfileUsedNfceNumber(Writer &writer, const ClosingHeader &header)
{
    const Qub_movrela::Params params{{QStringLiteral("P_CDFILIAL"), header.cdFilial},
                                     {QStringLiteral("P_CDCAIXA"), header.cdCaixa},
                                     {QStringLiteral("P_NRNOTAFISCALCE"), header.documentNumber},
                                     {QStringLiteral("P_CDSERIENFCE"), header.stRecebAux24},
                                     {QStringLiteral("P_IDTPAMBNFCE"), header.idAmbTrabNfce}};
    return writer.run(QStringLiteral("hostNFCeUsada"),
                      QStringLiteral("DELETE FROM INUTILIZANFCE WHERE CDFILIAL = :P_CDFILIAL AND CDCAIXA = :P_CDCAIXA "
                                     "AND NRNOTAFISCALCE = :P_NRNOTAFISCALCE "
                                     "AND COALESCE(CDSERIENFCE, '') = COALESCE(:P_CDSERIENFCE, '') "
                                     "AND COALESCE(IDTPAMBNFCE, '') = COALESCE(:P_IDTPAMBNFCE, '') "
                                     "AND IDSTATUSNFCE = 'P'"),
                      params, nullptr, QStringLiteral("INUTILIZANFCE"))
        && writer.reached(QStringLiteral("INUTILIZANFCE"));
}

// The counter sale's receipt on the fiscal printer ends once the sale is stored: a sale that
// could not be stored finds its receipt still open, and the settlement cancels it.
// False when the receipt stays open.
bool closeFiscalReceipt(const ClosingHeader &header, const DataPacket &items, const DataPacket &payments)
{
    if (header.stRecebAux20 == QLatin1String("N") || header.stRecebAux20 == QLatin1String("S")
        || header.nrSerieImp.trimmed().isEmpty())
        return true;
    FiscalPrinter &printer = FiscalPrinter::forSite();
    if (!printer.receiptOpen())
        return true;
    // A road whose payment screen did not reach the printer: the stored payments close it, with
    // the sale's own discount and service charge on its subtotal.
    QString refusal = printer.paymentsRegistered()
        ? QString()
        : printer.registerPayments(payments, SaleValue::saleDiscount(items), SaleValue::serviceCharge(items));
    if (refusal.isEmpty())
        refusal = printer.endClosing();
    if (!refusal.isEmpty())
        HostLog::write(QStringLiteral("cupom fiscal da venda não fechado: ") + refusal);
    return refusal.isEmpty();
}

// The card charge stands once the sale's document does: the fiscal receipt closed, the NFC-e
// authorised, or the sale stored on a desk of non-fiscal receipts. A SAT desk confirms after
// its CF-e is transmitted, and an NFC-e in contingency is undone by the settlement.
void confirmCardCharge(const ClosingHeader &header, const ClosingAnswer &answer)
{
    if (header.stRecebAux20 == QLatin1String("S"))
        return;
    if (header.stRecebAux20 == QLatin1String("N") && answer.nfceStatus != QLatin1String("AUTORIZADA"))
        return;
    const HostResult confirmed = CardTerminal::FinalizaTransTef(TefFinishRequest{true});
    if (!confirmed.ok)
        HostLog::write(QStringLiteral("cartão da venda não confirmado: ") + confirmed.failure);
}

// What became of the NFC-e of a save that did not store its sale, in words for the log.
QString cancelUnsavedNfce(const ClosingHeader &header, const QString &key)
{
    const QString number = header.documentNumber.isEmpty() ? header.stRecebAux9 : header.documentNumber;
    const QString series = header.stRecebAux24.isEmpty() ? QStringLiteral("1") : header.stRecebAux24;
    const DocumentLedger::Cancellation cancellation =
        DocumentLedger::cancelNfce(DocumentLedger::findNfce(key, number, series),
                                   {Authorities::dayFolder(header.cdFilial, header.cdCaixa, Clock::now().date()), {}});
    return cancellation.done()
        ? QStringLiteral("A NFC-e %1, já autorizada, foi cancelada na autoridade.").arg(number)
        : QStringLiteral("A NFC-e %1 foi autorizada e não pôde ser cancelada na autoridade (%2): cancele-a na SEFAZ.")
              .arg(number, cancellation.words);
}

ClosingAnswer failed(const QString &text, FailureKind kind = FailureKind::StatementError)
{
    ClosingAnswer answer;
    answer.failure = text;
    answer.savedSaleKey = Variant::failure(text, kind);
    HostLog::write(QStringLiteral("venda não gravada: ") + text);
    return answer;
}

} // namespace

void setFailurePoint(FailurePoint point)
{
    failurePoint() = std::move(point);
}

namespace {

// What a save whose outcome went unknown had in hand, by its key: the answer it was making and
// the NFC-e authorised for it. The next save of the same sale finds it here, so the sale is
// stored under the same key with the same document, and an authorised NFC-e is not asked for
// again. Gone once the base tells what became of the sale.
struct UnsettledSale
{
    ClosingAnswer answer;
    std::optional<Authorities::NfceResult> nfce;
};

QHash<QString, UnsettledSale> &unsettledSales()
{
    static QHash<QString, UnsettledSale> sales;
    return sales;
}

QString unsettledId(const SaleKey &key)
{
    return QStringList{key.cdFilial, key.cdCaixa, key.nrSeqVenda}.join(QLatin1Char('|'));
}

// The sale may be stored: nothing of it is undone here (its NFC-e and its card charge stand),
// and the settlement is told the key, by which the next save looks it up.
ClosingAnswer outcomeUnknown(const SaleKey &key, const QString &error)
{
    const QString text = QStringLiteral("O servidor de banco de dados não respondeu à gravação da venda %1: "
                                        "ela pode ter sido gravada (%2).")
                             .arg(key.nrSeqVenda, error);
    ClosingAnswer answer;
    answer.failure = text;
    answer.savedSaleKey = Variant::failure(text, FailureKind::OutcomeUnknown);
    answer.unsettledSaleKey = key.nrSeqVenda;
    HostLog::write(QStringLiteral("venda sem confirmação: ") + text);
    return answer;
}

// A stored sale's end: its receipt closed on the fiscal printer, its card charge confirmed, its
// partners' uses posted.
ClosingAnswer finishStored(const SaleKey &key, const ClosingHeader &header, ClosingDatasets &datasets,
                           ClosingAnswer answer)
{
    const DataPacket items = datasets.cdsVenda.Data();
    answer.savedSaleKey = key.nrSeqVenda;
    answer.unsettledSaleKey.clear();
    if (closeFiscalReceipt(header, items, datasets.cdsMovCaixa.Data()))
        confirmCardCharge(header, answer);
    PartnerServices::postCashbackUses(key.cdFilial, key.cdCaixa, key.nrSeqVenda, items);
    return answer;
}

// The sale stored under `key` in one transaction, with the NFC-e `nfce` when one was already
// authorised for it.
ClosingAnswer saveUnder(const SaleKey &key, const ClosingHeader &header, ClosingDatasets &datasets,
                        std::optional<Authorities::NfceResult> nfce)
{
    const DataPacket items = datasets.cdsVenda.Data();
    const DataPacket cancelled = datasets.cdsVendaCancelada.Data().rows.isEmpty() ? datasets.cdsItensCancelados.Data()
                                                                                  : datasets.cdsVendaCancelada.Data();
    Qub_movrela::DbConnection &db = HostDatabase::session();
    ClosingAnswer answer;
    bool nfceRefused = false;
    const auto body = [&](Writer &writer) {
        answer = ClosingAnswer{};
        return writer.insert(QStringLiteral("VENDA"), headerValues(key, header, items, QStringLiteral("O")),
                             QStringLiteral("VENDA"))
            && writeItems(writer, key, items)
            && writeCouponUses(writer, key, items, Clock::now())
            && writePayments(writer, key, datasets.cdsMovCaixa.Data(), header.dtAberCaix)
            && writeCancelledLines(writer, key, cancelled, textOf(items, 0, "CDOPERADOR"))
            && writePromotions(writer, key, datasets.promotionSlot.Data())
            && postConsumer(writer, db, key, header, datasets, items)
            && writePointsUsed(writer, db, key, header, items, datasets.cdsMovCaixa.Data())
            && (header.stRecebAux20 != QLatin1String("N")
                || (issueNfce(writer, key, header, items, datasets.cdsMovCaixa.Data(), answer, &nfce, &nfceRefused)
                    && unfileUsedNfceNumber(writer, header)));
    };
    QString error;
    const Attempt outcome = storeOrTell(db, QStringLiteral("venda ") + key.nrSeqVenda, body,
                                        saleInVenda(db, key.cdFilial, key.cdCaixa, key.nrSeqVenda), &error);
    if (outcome == Attempt::Unknown) {
        unsettledSales().insert(unsettledId(key), UnsettledSale{answer, nfce});
        return outcomeUnknown(key, error);
    }
    unsettledSales().remove(unsettledId(key));
    if (outcome != Attempt::Committed) {
        // A document issued in contingency stays in the till's folder whatever became of the
        // save, as it does when the till stops before the save ends: the sale's record names it
        // (fileUnusedNfceNumber) and the routine that sends contingency documents finds it there.
        // An NFC-e the authority authorised stands there whatever became of the save: it is
        // cancelled there, its cancellation kept beside it, so no NFC-e stands for a sale the
        // base does not hold.
        if (nfce && nfce->status == Authorities::NfceResult::Status::Authorised)
            HostLog::write(cancelUnsavedNfce(header, nfce->accessKey));
        // Nothing of this transaction stands (it was refused or rolled back), whatever its
        // last statement met.
        const FailureKind kind = db.lastError().kind();
        ClosingAnswer refusal = failed(error, kind == FailureKind::OutcomeUnknown ? FailureKind::BaseUnreachable : kind);
        // The settlement tells the cashier the authority refused, not the base.
        if (nfceRefused)
            refusal.nfceStatus = nfceRefusedStatus;
        return refusal;
    }
    HostLog::write(QStringLiteral("venda %1 gravada: %2 itens").arg(key.nrSeqVenda).arg(items.rows.size()));
    return finishStored(key, header, datasets, answer);
}

// The next save of a sale whose outcome went unknown: looked up by its key first. Stored, it
// is finished as stored and nothing is written again; not stored, it is saved under the same
// key with the NFC-e it already had; a base that still cannot tell leaves it unknown.
ClosingAnswer saveAgainUnder(const SaleKey &key, const ClosingHeader &header, ClosingDatasets &datasets)
{
    const UnsettledSale kept = unsettledSales().value(unsettledId(key));
    Qub_movrela::DbConnection &db = HostDatabase::session();
    const std::optional<bool> stored = saleInVenda(db, key.cdFilial, key.cdCaixa, key.nrSeqVenda)();
    if (!stored)
        return outcomeUnknown(key, Qub_movrela::ADOExceptionMessage(db.lastError(), db, QString()));
    if (!*stored) {
        HostLog::write(QStringLiteral("venda %1 sem confirmação: não está gravada; gravando-a agora").arg(key.nrSeqVenda));
        return saveUnder(key, header, datasets, kept.nfce);
    }
    HostLog::write(QStringLiteral("venda %1 sem confirmação: já gravada, nada gravado de novo").arg(key.nrSeqVenda));
    unsettledSales().remove(unsettledId(key));
    return finishStored(key, header, datasets, kept.answer);
}

} // namespace

ClosingAnswer SetConcluiFechamento(const ClosingHeader &header, ClosingDatasets &datasets)
{
    if (datasets.cdsVenda.Data().rows.isEmpty())
        return failed(QStringLiteral("A venda não tem itens para gravar."));
    if (!header.unsettledSaleKey.isEmpty())
        return saveAgainUnder(SaleKey{header.cdFilial, header.cdCaixa, header.unsettledSaleKey}, header, datasets);
    const Qub_proximocodigo::NextNumber number = newSaleKey(header.cdFilial, header.cdCaixa);
    // Nothing of the sale is written before its key: a draw whose answer was lost leaves the
    // sale not stored.
    if (!number.ok())
        return failed(number.error(), number.failureKind() == FailureKind::OutcomeUnknown ? FailureKind::BaseUnreachable
                                                                                          : number.failureKind());
    return saveUnder(SaleKey{header.cdFilial, header.cdCaixa, saleKeyText(number)}, header, datasets, std::nullopt);
}

namespace {

// `text` cut to the size its column is declared with, as every base kind takes it.
QString fitted(const char *column, const QString &text)
{
    const std::optional<Schema::Column> declared = Schema::column(QString::fromLatin1(column));
    return declared && declared->size > 0 ? text.left(declared->size) : text;
}

// Rows of `sql` (one COUNT(*)) found, or -1 with the writer's error set.
qint64 countOf(Writer &writer, const QString &name, const QString &sql, const Qub_movrela::Params &params)
{
    Qub_movrela::QueryRows found;
    if (!writer.read(name, sql, params, &found))
        return -1;
    return found.rows.isEmpty() ? 0 : found.rows.first().first().toLongLong();
}

// An NFC-e issued in contingency for a sale never stored: its number is used (the till holds the
// document, which the routine that sends contingency documents takes to the authority), so it
// leaves the numbers filed for voiding, and the record keeps the document as the save keeps one
// (key, QR code, "P"), whether the save failed or the till stopped before it ended.
bool keepContingencyNfce(Writer &writer, const SaleKey &key, const Qub_movrela::Params &same, const QString &sameNumber,
                         const QString &cdCaixa, const Authorities::ContingencyNfce &contingency)
{
    Qub_movrela::Params recorded{{QStringLiteral("P_CHAVE"), contingency.key},
                                 {QStringLiteral("P_QRCODE"), contingency.qrText}};
    for (const auto &[column, value] : key.values())
        recorded.append({QStringLiteral("P_") + column, value});
    return writer.run(QStringLiteral("hostNFCeContingenciaNaoInutiliza"),
                      QStringLiteral("DELETE FROM INUTILIZANFCE WHERE ") + sameNumber
                          + QStringLiteral(" AND CDCAIXA = :P_CDCAIXA AND IDSTATUSNFCE = 'P'"),
                      same + Qub_movrela::Params{{QStringLiteral("P_CDCAIXA"), cdCaixa}}, nullptr,
                      QStringLiteral("INUTILIZANFCE"))
        && writer.run(QStringLiteral("hostNFCeContingenciaDoRegistroCancelado"),
                      QStringLiteral("UPDATE VENDA SET NRACESSONFCE = :P_CHAVE, DSQRCODEVENDA = :P_QRCODE, "
                                     "IDSTATUSNFCE = 'P' WHERE CDFILIAL = :P_CDFILIAL AND CDCAIXA = :P_CDCAIXA "
                                     "AND NRSEQVENDA = :P_NRSEQVENDA"),
                      recorded, nullptr, QStringLiteral("NFCE"));
}

// The NFC-e number drawn for a sale never stored was never used: it waits for voiding. It was
// filed as it was drawn; when that filing failed, it is made here, with the record. Never for a
// number a stored sale issued (a number left in hand from an earlier sale), never twice.
bool fileUnusedNfceNumber(Writer &writer, const SaleKey &key, const CancelledSaleRecord &record)
{
    const QString &cdFilial = key.cdFilial;
    const QString number = record.documentNumber.trimmed();
    if (!record.nfceNumberDrawn || number.isEmpty())
        return true;
    const Qub_movrela::Params same{{QStringLiteral("P_CDFILIAL"), cdFilial},
                                   {QStringLiteral("P_NRNOTAFISCALCE"), number},
                                   {QStringLiteral("P_CDSERIENFCE"), record.cdSerieNfce},
                                   {QStringLiteral("P_IDTPAMBNFCE"), record.idTpAmbNfce}};
    const QString sameNumber = QStringLiteral(
        "CDFILIAL = :P_CDFILIAL AND NRNOTAFISCALCE = :P_NRNOTAFISCALCE "
        "AND COALESCE(CDSERIENFCE, '') = COALESCE(:P_CDSERIENFCE, '') "
        "AND COALESCE(IDTPAMBNFCE, '') = COALESCE(:P_IDTPAMBNFCE, '')");
    // A number the authority authorised is used, even when its sale was never stored: it is
    // cancelled, never voided, and leaves the numbers filed for voiding. The record keeps the
    // document it names (its key, and "C" once the authority cancelled it), so the number is
    // found on the sale it was issued for.
    const QString series = record.cdSerieNfce.trimmed().isEmpty() ? QStringLiteral("1") : record.cdSerieNfce.trimmed();
    if (const DocumentLedger::Document document = Authorities::authorisedNfce(cdFilial, record.cdCaixa, QString(), number, series);
        document.found) {
        Qub_movrela::Params recorded{{QStringLiteral("P_CHAVE"), document.key},
                                     {QStringLiteral("P_ESTADO"), document.standing() ? QStringLiteral("A")
                                                                                      : QStringLiteral("C")}};
        for (const auto &[column, value] : key.values())
            recorded.append({QStringLiteral("P_") + column, value});
        return writer.run(QStringLiteral("hostNFCeAutorizadaNaoInutiliza"),
                          QStringLiteral("DELETE FROM INUTILIZANFCE WHERE ") + sameNumber
                              + QStringLiteral(" AND CDCAIXA = :P_CDCAIXA AND IDSTATUSNFCE = 'P'"),
                          same + Qub_movrela::Params{{QStringLiteral("P_CDCAIXA"), record.cdCaixa}}, nullptr,
                          QStringLiteral("INUTILIZANFCE"))
            && writer.run(QStringLiteral("hostNFCeDoRegistroCancelado"),
                          QStringLiteral("UPDATE VENDA SET NRACESSONFCE = :P_CHAVE, IDSTATUSNFCE = :P_ESTADO "
                                         "WHERE CDFILIAL = :P_CDFILIAL AND CDCAIXA = :P_CDCAIXA "
                                         "AND NRSEQVENDA = :P_NRSEQVENDA"),
                          recorded, nullptr, QStringLiteral("NFCE"));
    }
    if (const Authorities::ContingencyNfce contingency =
            Authorities::keptContingencyNfce(cdFilial, record.cdCaixa, number, series, record.idTpAmbNfce);
        !contingency.key.isEmpty())
        return keepContingencyNfce(writer, key, same, sameNumber, record.cdCaixa, contingency);
    const qint64 issued = countOf(writer, QStringLiteral("hostNFCeEmitida"),
                                  QStringLiteral("SELECT COUNT(*) FROM VENDA WHERE ") + sameNumber
                                      + QStringLiteral(" AND COALESCE(NRACESSONFCE, '') <> ''"),
                                  same);
    if (issued != 0)
        return issued > 0;
    const qint64 filed = countOf(writer, QStringLiteral("hostNFCeInutilizar"),
                                 QStringLiteral("SELECT COUNT(*) FROM INUTILIZANFCE WHERE ") + sameNumber
                                     + QStringLiteral(" AND IDSTATUSNFCE = 'P'"),
                                 same);
    if (filed != 0)
        return filed > 0;
    Qub_movrela::QueryRows branch;
    if (!writer.read(QStringLiteral("hostCnpjFilial"), QStringLiteral("SELECT NRINSJURFILI FROM FILIAL WHERE CDFILIAL = :P_CDFILIAL"),
                     {{QStringLiteral("P_CDFILIAL"), cdFilial}}, &branch))
        return false;
    const Values values{{QStringLiteral("CDFILIAL"), cdFilial},
                        {QStringLiteral("CDCAIXA"), record.cdCaixa},
                        {QStringLiteral("NRNOTAFISCALCE"), number},
                        {QStringLiteral("DTENTRVENDA"), QDateTime(Clock::now().date(), QTime(0, 0))},
                        {QStringLiteral("CDSERIENFCE"), record.cdSerieNfce},
                        {QStringLiteral("IDTPAMBNFCE"), record.idTpAmbNfce},
                        {QStringLiteral("IDSTATUSNFCE"), QStringLiteral("P")},
                        {QStringLiteral("NRINSJURFILI"),
                         branch.rows.isEmpty() ? QString() : branch.rows.first().first().toString()}};
    return writer.insert(QStringLiteral("INUTILIZANFCE"), values, QStringLiteral("INUTILIZANFCE"));
}

// The record of a sale never stored, made out as cancelled; dtAberCaix is the opening it keeps.
CancellationAnswer insertCancelledSale(const CancelledSaleRecord &record, const QDateTime &dtAberCaix)
{
    CancellationAnswer answer;
    const QString cdFilial = textOf(record.cdsVenda, 0, "CDFILIAL");
    const Qub_proximocodigo::NextNumber number = newSaleKey(cdFilial, record.cdCaixa);
    if (!number.ok()) {
        answer.result = number.answer();
        return answer;
    }
    const SaleKey key{cdFilial, record.cdCaixa, saleKeyText(number)};
    ClosingHeader header;
    header.cdFilial = cdFilial;
    header.cdCaixa = record.cdCaixa;
    header.cdEmpresa = record.cdEmpresa;
    header.documentNumber = record.documentNumber;
    header.stRecebAux9 = record.documentNumber;
    header.nrSerieImp = record.nrSerieImp;
    header.dtDataMovimento = record.dtDataMovimento;
    header.dtAberCaix = dtAberCaix;
    header.cdLoja = textOf(record.cdsVenda, 0, "CDLOJA");
    header.stRecebAux20 = record.stRecebAux20;
    header.stRecebAux24 = record.cdSerieNfce;
    header.idAmbTrabNfce = record.idTpAmbNfce;
    Qub_movrela::DbConnection &db = HostDatabase::session();
    // Who allowed the cancellation and why stay with the sale, as on a sale cancelled after it
    // was stored.
    Values values = headerValues(key, header, record.cdsVenda, QStringLiteral("C"));
    values += {{QStringLiteral("CDSUPERVISOR"), fitted("CDSUPERVISOR", record.stRetAcesso)},
               {QStringLiteral("DSOBSCANCUP"), fitted("DSOBSCANCUP", record.note)}};
    const auto body = [&](Writer &writer) {
        return writer.insert(QStringLiteral("VENDA"), values, QStringLiteral("VENDA"))
            && writeItems(writer, key, record.cdsVenda)
            && writeCancelledLines(writer, key, record.cdsVendaCancelada, textOf(record.cdsVenda, 0, "CDOPERADOR"))
            && fileUnusedNfceNumber(writer, key, record);
    };
    QString error;
    if (!storeOnce(db, QStringLiteral("venda cancelada ") + key.nrSeqVenda, body,
                   saleInVenda(db, key.cdFilial, key.cdCaixa, key.nrSeqVenda), &error)) {
        answer.result = Variant::failure(error, db.lastError().kind());
        return answer;
    }
    answer.result = key.nrSeqVenda;
    answer.saleSequence = key.nrSeqVenda;
    return answer;
}

// Everything the sale took from its consumer and company goes back with the record that it
// is cancelled.
bool giveBack(Writer &writer, Qub_movrela::DbConnection &db, const SaleKey &key)
{
    Srv_Kal51000::SaleGiveBack sale;
    sale.CDFILIAL = key.cdFilial;
    sale.CDCAIXA = key.cdCaixa;
    sale.NRSEQVENDA = key.nrSeqVenda;
    const Variant given = Srv_Kal51000::devolveVendaCancelada(db, sale);
    if (given.isFailure()) {
        writer.fail(given.failureText());
        return false;
    }
    return true;
}

} // namespace

CancellationAnswer IncluiVendaCan(const CancelledSaleRecord &record)
{
    return insertCancelledSale(record, record.dtDataMovimento);
}

CancellationAnswer recordInterruptedSale(const CancelledSaleRecord &record, const QDateTime &dtAberCaix)
{
    return insertCancelledSale(record, dtAberCaix.isValid() ? dtAberCaix : record.dtDataMovimento);
}

CancellationAnswer AlteraVendaCan(const CancelledStatusChange &change)
{
    CancellationAnswer answer;
    if (change.saleKey.trimmed().isEmpty()) {
        answer.definitive = true;
        answer.result = Variant::failure(QStringLiteral("Nenhuma venda gravada para cancelar."));
        return answer;
    }
    const Qub_movrela::Params find{{QStringLiteral("P_CDFILIAL"), change.cdFilial},
                                   {QStringLiteral("P_CDCAIXA"), change.cdCaixa},
                                   {QStringLiteral("P_CHAVE"), change.saleKey.trimmed()}};
    const HostDatabase::Rows found = HostDatabase::query(
        QStringLiteral("hostVendaCancelar"),
        QStringLiteral("SELECT NRSEQVENDA FROM VENDA WHERE CDFILIAL = :P_CDFILIAL AND CDCAIXA = :P_CDCAIXA "
                       "AND (NRSEQVENDA = :P_CHAVE OR NRCUPOMFIS = :P_CHAVE) ORDER BY NRSEQVENDA DESC"),
        find);
    if (!found.ok() || found.rows.isEmpty()) {
        answer.definitive = found.ok();
        answer.result = found.ok() ? Variant::failure(QStringLiteral("Venda %1 não encontrada.").arg(change.saleKey))
                                   : Variant::failure(found.error, HostDatabase::session().lastError().kind());
        return answer;
    }
    const SaleKey key{change.cdFilial, change.cdCaixa, found.rows.first().value(0).toString()};
    Qub_movrela::Params keyParams;
    for (const auto &[column, value] : key.values())
        keyParams.append({QStringLiteral("P_") + column, value});
    const Qub_movrela::Params params = Qub_movrela::Params{{QStringLiteral("P_OBS"), change.note},
                                                           {QStringLiteral("P_SUPERVISOR"), change.stRetAcesso}}
        + keyParams;
    const QString where = QStringLiteral(" WHERE CDFILIAL = :P_CDFILIAL AND CDCAIXA = :P_CDCAIXA AND NRSEQVENDA = :P_NRSEQVENDA");
    Qub_movrela::DbConnection &db = HostDatabase::session();
    // Marking the sale cancelled twice marks it the same: a lost COMMIT answer is made again.
    // An NFC-e issued in contingency stays on the sale, key, QR code and XML, for the routine
    // that sends contingency documents: its number is used, cancelled at the authority once it
    // gets there, never voided.
    // What the sale took goes back in the same transaction, only when this one turns it
    // cancelled, so a repeated body gives nothing back twice.
    const auto body = [&](Writer &writer) {
        int turned = 0;
        return writer.run(QStringLiteral("hostVendaPassaCancelada"),
                          QStringLiteral("UPDATE VENDA SET IDSITUVENDA = 'C'") + where
                              + QStringLiteral(" AND COALESCE(IDSITUVENDA, '') <> 'C'"),
                          keyParams, &turned, QStringLiteral("CANCELAMENTO"))
            && writer.run(QStringLiteral("hostVendaCancelada"),
                          QStringLiteral("UPDATE VENDA SET IDSITUVENDA = 'C', DSOBSCANCUP = :P_OBS, CDSUPERVISOR = :P_SUPERVISOR")
                              + where,
                          params, nullptr, QStringLiteral("CANCELAMENTO"))
            && writer.run(QStringLiteral("hostMovCaixaCancelada"),
                          QStringLiteral("UPDATE MOVCAIXA SET IDTIPOMOVIVE = 'C'") + where, keyParams, nullptr,
                          QStringLiteral("CANCELAMENTO"))
            && (turned <= 0 || giveBack(writer, db, key));
    };
    QString error;
    if (!storeOnce(db, QStringLiteral("cancelamento da venda ") + key.nrSeqVenda, body, {}, &error)) {
        answer.result = Variant::failure(error, db.lastError().kind());
        return answer;
    }
    answer.result = key.nrSeqVenda;
    answer.saleSequence = key.nrSeqVenda;
    return answer;
}

} // namespace SaleSaving
