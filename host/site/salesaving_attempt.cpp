// The transaction of a save and its attempts: the writer of its rows, the attempt made once more
// on a fresh session, and the lookup of a sale whose COMMIT went unanswered.

#include "salesaving_p.h"
#include "hostschema.h"

#include <host/ground/hostlog.h>

#include <outside/consiste.h>
#include <runtime/characters.h>
#include <server/schema.h>

namespace SaleSaving::detail {

FailurePoint &failurePoint()
{
    static FailurePoint point;
    return point;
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

QString oversizedInWords(const QString &table, const Values &values)
{
    // The fields a cashier types or a partner answers, as the cashier knows them.
    static const QList<std::pair<QString, QString>> fields{
        {QStringLiteral("DSENDEVENDA"), QStringLiteral("o endereço do comprador")},
        {QStringLiteral("NRINSCRCONS"), QStringLiteral("o CPF/CNPJ do comprador")},
        {QStringLiteral("NMPRODUTO"), QStringLiteral("o nome do produto")},
        {QStringLiteral("NRORDEMVND"), QStringLiteral("o número da nota manual")},
        {QStringLiteral("CDSENHAPED"), QStringLiteral("a senha do pedido")},
        {QStringLiteral("CDNSUHOSTTEF"), QStringLiteral("o NSU do cartão")},
        {QStringLiteral("NRCONTROLTEF"), QStringLiteral("o número de controle do cartão")},
        {QStringLiteral("IDTRANSAME"), QStringLiteral("a identificação do pagamento AME")},
        {QStringLiteral("IDTRANSAMECAPT"), QStringLiteral("a identificação da captura AME")},
        {QStringLiteral("DSOBSCANCUP"), QStringLiteral("a observação do cancelamento")},
        {QStringLiteral("CDCUPOMDESCQUB"), QStringLiteral("o cupom de desconto")}};
    // The widths are the host's tables' as much as the package's: they are known once registered.
    HostSchema::registerTables();
    for (const auto &[column, value] : values) {
        if (value.kind() != Variant::Kind::Text)
            continue;
        const int width = Schema::width(table, column);
        // Counted in characters, as the base counts its width: an emoji is one, not two.
        const qsizetype length = Characters::count(value.toString());
        if (width <= 0 || length <= width)
            continue;
        QString field = QStringLiteral("o campo %1").arg(column);
        for (const auto &[name, words] : fields) {
            if (name == column)
                field = words + QStringLiteral(" (%1)").arg(column);
        }
        return QStringLiteral("%1 tem %2 caracteres, e o banco guarda até %3").arg(field).arg(length).arg(width);
    }
    return QString();
}

namespace {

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

Attempt attemptOnce(Qub_movrela::DbConnection &db, const std::function<bool(Writer &)> &body, QString *error,
                    Writer::Rows rows, bool *refusedTogether)
{
    Writer writer(db, rows);
    Transaction transaction(db);
    // BEGIN has already been made once more on a fresh session when the idle one was gone.
    if (!transaction.begun()) {
        *error = Qub_movrela::ADOExceptionMessage(db.lastError(), db, QString());
        return Attempt::Refused;
    }
    if (!body(writer) || !writer.flush()) {
        *refusedTogether = writer.refusedTogether();
        *error = writer.error().isEmpty() ? Qub_movrela::ADOExceptionMessage(db.lastError(), db, QString())
                                          : writer.error();
        // A session lost inside the transaction fails every statement after it as lost too.
        return db.lastError().lost() ? Attempt::Cut : Attempt::Refused;
    }
    if (!transaction.commit()) {
        *error = Qub_movrela::ADOExceptionMessage(db.lastError(), db, QString());
        return db.lastError().lost() ? Attempt::CommitUnanswered : Attempt::Refused;
    }
    if (!writer.reached(QStringLiteral("COMMIT"))) {
        *error = writer.error();
        return Attempt::CommitUnanswered;
    }
    return Attempt::Committed;
}

// Each table's rows go in one statement; when the base refuses one of them, the work is made
// again (nothing of it stood) a row at a time, so that the cashier is told which row it refused.
Attempt attemptOnce(Qub_movrela::DbConnection &db, const std::function<bool(Writer &)> &body, QString *error)
{
    bool refusedTogether = false;
    Attempt outcome = attemptOnce(db, body, error, Writer::Rows::Together, &refusedTogether);
    // A statement prepared before a table it reads changed on the server (a back office's upgrade
    // while the till sells) aborted the transaction: the session's statements are prepared afresh
    // now, and nothing of the work stood, so it is made once more.
    if (outcome == Attempt::Refused && db.lastError().planChanged)
        outcome = attemptOnce(db, body, error, Writer::Rows::Together, &refusedTogether);
    if (!refusedTogether)
        return outcome;
    return attemptOnce(db, body, error, Writer::Rows::OneByOne, &refusedTogether);
}

} // namespace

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

bool storeOnce(Qub_movrela::DbConnection &db, const QString &what, const std::function<bool(Writer &)> &body,
               const StoredLookup &stored, QString *error)
{
    return storeOrTell(db, what, body, stored, error) == Attempt::Committed;
}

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

} // namespace SaleSaving::detail

namespace SaleSaving {

void setFailurePoint(FailurePoint point)
{
    detail::failurePoint() = std::move(point);
}

} // namespace SaleSaving
