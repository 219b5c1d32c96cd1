#include "pricefunction.h"

#include "saleservices.h"

#include <host/ground/hostdatabase.h>

#include <outside/pressreads.h>
#include <runtime/clientdataset.h>
#include <runtime/clock.h>
#include <runtime/money.h>
#include <runtime/ptbr.h>

#include <optional>

namespace PriceFunction {

namespace {

using HostDatabase::dateTimeOf;
using HostDatabase::withinDays;
using Row = QList<QVariant>;

// The reads of the quote, each the rows one level of the chain weighs: the client's, store's
// and branch's tables, the consumer type's rule of the product, the state of those tables, the
// product's prices in them and its weekday prices.
#define PRICE_CLIENT_SQL "SELECT CDTABEPREC FROM CLIENTE WHERE CDCLIENTE = :P_CDCLIENTE"
#define PRICE_STORE_SQL "SELECT CDTABEPREC FROM LOJA WHERE CDFILIAL = :P_CDFILIAL AND CDLOJA = :P_CDLOJA"
#define PRICE_BRANCH_SQL "SELECT CDTABEPREC FROM PARAVEND WHERE CDFILIAL = :P_CDFILIAL"
#define PRICE_TYPERULE_SQL                                                                                          \
    "SELECT IDBLOQPROD, HRINICIAL, HRFINAL FROM TIPOSALDOPROD WHERE CDFILIAL = :P_CDFILIAL "                        \
    "AND CDTIPOCONS = :P_CDTIPOCONS AND CDPRODUTO = :P_CDPRODUTO"
#define PRICE_TABLES_SQL                                                                                            \
    "SELECT TRIM(CDTABEPREC) FROM CLIENTE WHERE CDCLIENTE = :P_CDCLIENTE UNION "                                    \
    "SELECT TRIM(CDTABEPREC) FROM LOJA WHERE CDFILIAL = :P_CDFILIAL AND CDLOJA = :P_CDLOJA UNION "                 \
    "SELECT TRIM(CDTABEPREC) FROM PARAVEND WHERE CDFILIAL = :P_CDFILIAL"
// The state of the tables and the product's prices in them are read for every candidate table at
// once beside the other reads, or for one table, named by :P_CDTABEPREC, when the chain reaches it.
#define PRICE_TABLESTATE_OF "DTINIVIGTABE, DTFINVIGTABE FROM TABEVEND WHERE CDTABEPREC"
#define PRICE_TABLESTATE_SQL "SELECT CDTABEPREC, " PRICE_TABLESTATE_OF " IN (" PRICE_TABLES_SQL ")"
#define PRICE_ONETABLESTATE_SQL "SELECT " PRICE_TABLESTATE_OF " = :P_CDTABEPREC"
#define PRICE_ITEMPRICE_OF                                                                                          \
    "DTINIVALPREC, DTFINVALPREC, VRPRECITEM, IDPRECVARIA FROM ITEMPRECO WHERE CDPRODUTO = :P_CDPRODUTO AND CDTABEPREC"
#define PRICE_ITEMPRICE_SQL "SELECT CDTABEPREC, " PRICE_ITEMPRICE_OF " IN (" PRICE_TABLES_SQL ")"
#define PRICE_ONEITEMPRICE_SQL "SELECT " PRICE_ITEMPRICE_OF " = :P_CDTABEPREC"
#define PRICE_DAYPRICE_SQL                                                                                          \
    "SELECT CDTIPOCONSPD, DTINIVALPREC, DTFINVALPREC, IDPERCVALOR, IDACREDESC, VRDESCACREDIA "                     \
    "FROM ITEMPRECODIA WHERE CDFILIAL = :P_CDFILIAL AND CDPRODUTO = :P_CDPRODUTO "                                 \
    "AND NRDIASEMANPR = :P_NRDIASEMANPR AND (CDTIPOCONSPD = :P_CDTIPOCONSPD OR CDTIPOCONSPD = 'T')"

// On a base across the network every read above is made in one round trip, and the rules below
// then choose as the chain of reads does, level by level. The product's fiscal codes come
// along: the press that prices an item asks them next (SaleServices::getProdCodCestNcm), and
// finds them kept for the press. Each read is a block of columns beside a kind number: the
// rows of kind k carry block k's columns (the others null), HIT telling a row of the read from
// the null row of a read that found nothing.
const QString ReadEverything = QStringLiteral(
    "SELECT K.KIND, "
    "A.HIT AS A_HIT, A.CDTABEPREC AS A_CDTABEPREC, "
    "B.HIT AS B_HIT, B.CDTABEPREC AS B_CDTABEPREC, "
    "C.HIT AS C_HIT, C.CDTABEPREC AS C_CDTABEPREC, "
    "D.HIT AS D_HIT, D.IDBLOQPROD, D.HRINICIAL, D.HRFINAL, "
    "E.HIT AS E_HIT, E.CDTABEPREC AS E_CDTABEPREC, E.DTINIVIGTABE, E.DTFINVIGTABE, "
    "F.HIT AS F_HIT, F.CDTABEPREC AS F_CDTABEPREC, F.DTINIVALPREC AS F_DTINIVALPREC, "
    "F.DTFINVALPREC AS F_DTFINVALPREC, F.VRPRECITEM, F.IDPRECVARIA, "
    "G.HIT AS G_HIT, G.CDTIPOCONSPD, G.DTINIVALPREC AS G_DTINIVALPREC, G.DTFINVALPREC AS G_DTFINVALPREC, "
    "G.IDPERCVALOR, G.IDACREDESC, G.VRDESCACREDIA, "
    "H.HIT AS H_HIT, H.CDCLASFISC, H.CDCEST "
    "FROM (SELECT 1 AS KIND UNION ALL SELECT 2 UNION ALL SELECT 3 UNION ALL SELECT 4 UNION ALL SELECT 5 "
    "UNION ALL SELECT 6 UNION ALL SELECT 7 UNION ALL SELECT 8) K "
    "LEFT JOIN (SELECT 1 AS HIT, X.* FROM (" PRICE_CLIENT_SQL ") X) A ON K.KIND = 1 "
    "LEFT JOIN (SELECT 1 AS HIT, X.* FROM (" PRICE_STORE_SQL ") X) B ON K.KIND = 2 "
    "LEFT JOIN (SELECT 1 AS HIT, X.* FROM (" PRICE_BRANCH_SQL ") X) C ON K.KIND = 3 "
    "LEFT JOIN (SELECT 1 AS HIT, X.* FROM (" PRICE_TYPERULE_SQL ") X) D ON K.KIND = 4 "
    "LEFT JOIN (SELECT 1 AS HIT, X.* FROM (" PRICE_TABLESTATE_SQL ") X) E ON K.KIND = 5 "
    "LEFT JOIN (SELECT 1 AS HIT, X.* FROM (" PRICE_ITEMPRICE_SQL ") X) F ON K.KIND = 6 "
    "LEFT JOIN (SELECT 1 AS HIT, X.* FROM (" PRICE_DAYPRICE_SQL ") X) G ON K.KIND = 7 "
    "LEFT JOIN (SELECT 1 AS HIT, X.* FROM (" SALESERVICES_CODFISCAL_SQL ") X) H ON K.KIND = 8 "
    "ORDER BY K.KIND");

enum Kind { ClientTable = 1, StoreTable, BranchTable, TypeRule, TableState, ItemPrice, DayPrice, FiscalCodes };
// Where each kind's HIT column is, and how many columns follow it.
constexpr int BlockStart[] = {0, 1, 3, 5, 7, 11, 15, 21, 28};
constexpr int BlockWidth[] = {0, 1, 1, 1, 3, 3, 5, 6, 2};

// Each read on its own, for the till's own SQLite base: a round trip to its file costs nothing,
// and there the statement that joins them costs more than the reads the chain makes. The table
// and price levels are read one table at a time: the candidate tables' list they would share
// costs more on SQLite than asking again for the next table.
struct OwnRead
{
    const char *name;
    const char *sql;
    QStringList params;
};
const OwnRead OwnReads[] = {
    {nullptr, nullptr, {}},
    {"hostPrecoCliente", PRICE_CLIENT_SQL, {"P_CDCLIENTE"}},
    {"hostPrecoLoja", PRICE_STORE_SQL, {"P_CDFILIAL", "P_CDLOJA"}},
    {"hostPrecoFilial", PRICE_BRANCH_SQL, {"P_CDFILIAL"}},
    {"hostPrecoTipoCons", PRICE_TYPERULE_SQL, {"P_CDFILIAL", "P_CDTIPOCONS", "P_CDPRODUTO"}},
    {"hostPrecoTabela", PRICE_ONETABLESTATE_SQL, {"P_CDTABEPREC"}},
    {"hostPrecoItem", PRICE_ONEITEMPRICE_SQL, {"P_CDPRODUTO", "P_CDTABEPREC"}},
    {"hostPrecoDia", PRICE_DAYPRICE_SQL, {"P_CDFILIAL", "P_CDPRODUTO", "P_NRDIASEMANPR", "P_CDTIPOCONSPD"}},
};

// The price tables number the weekdays 1 = Sunday .. 7 = Saturday.
QString weekdayNumber(const QDate &day)
{
    return QString::number(day.dayOfWeek() % 7 + 1);
}

// The rows of each read, as its own statement answers them: on a base across the network all
// read at once when the quote begins; on a SQLite base each read when the rules first ask for
// it, the table and price levels for each table the chain reaches, so a quote reads only the
// levels it reaches. The first read that fails is kept, and the rules stop at it as the chain
// does.
class Reads
{
public:
    Reads(const Query &q, const QDate &today)
        : m_params{{QStringLiteral("P_CDCLIENTE"), q.cdCliente},
                   {QStringLiteral("P_CDFILIAL"), q.cdFilial},
                   {QStringLiteral("P_CDLOJA"), q.cdLoja},
                   {QStringLiteral("P_CDTIPOCONS"), q.cdTipoCons},
                   {QStringLiteral("P_CDPRODUTO"), q.cdProduto},
                   {QStringLiteral("P_NRDIASEMANPR"), weekdayNumber(today)},
                   {QStringLiteral("P_CDTIPOCONSPD"), q.cdTipoCons.isEmpty() ? QStringLiteral("T") : q.cdTipoCons}},
          m_product(q.cdProduto)
    {
        if (HostDatabase::session().kind() != DatabaseKind::SQLite)
            readEverything();
    }

    const QList<Row> &rows(Kind kind)
    {
        if (!m_read[kind] && !failed())
            readOwn(kind, {});
        return m_rows[kind];
    }
    // The rows of a read by table that belong to `table`, without the table's column.
    QList<Row> ofTable(Kind kind, const QString &table)
    {
        if (m_readAtOnce) {
            QList<Row> mine;
            for (const Row &row : m_rows[kind]) {
                if (row.value(0).toString().trimmed() == table)
                    mine.append(row.mid(1));
            }
            return mine;
        }
        if (failed())
            return {};
        readOwn(kind, table);
        return m_rows[kind];
    }
    // The first column of the first row, or empty.
    QString firstText(Kind kind)
    {
        const QList<Row> &found = rows(kind);
        return found.isEmpty() ? QString() : found.first().value(0).toString().trimmed();
    }
    bool failed() const { return !m_failure.ok(); }
    const HostDatabase::Rows &failure() const { return m_failure; }

private:
    void readEverything()
    {
        const HostDatabase::Rows answer = HostDatabase::query(QStringLiteral("hostPreco"), ReadEverything, m_params);
        if (!answer.ok()) {
            m_failure = answer;
            return;
        }
        for (const Row &row : answer.rows) {
            const int kind = row.value(0).toInt();
            if (kind < ClientTable || kind > FiscalCodes || row.value(BlockStart[kind]).isNull())
                continue;
            m_rows[kind].append(row.mid(BlockStart[kind] + 1, BlockWidth[kind]));
        }
        for (bool &read : m_read)
            read = true;
        m_readAtOnce = true;
        PressReads::keep(SaleServices::fiscalCodesName(), SaleServices::fiscalCodesParams(m_product),
                         {{QStringLiteral("CDCLASFISC"), QStringLiteral("CDCEST")}, {}, m_rows[FiscalCodes], -1});
    }

    void readOwn(Kind kind, const QString &table)
    {
        const OwnRead &own = OwnReads[kind];
        Qub_movrela::Params params;
        for (const Qub_movrela::Param &param : m_params) {
            if (own.params.contains(param.name))
                params.append(param);
        }
        if (!table.isNull())
            params.append({QStringLiteral("P_CDTABEPREC"), table});
        const HostDatabase::Rows answer =
            HostDatabase::query(QLatin1String(own.name), QLatin1String(own.sql), params);
        m_read[kind] = true;
        if (!answer.ok())
            m_failure = answer;
        else
            m_rows[kind] = answer.rows;
    }

    Qub_movrela::Params m_params;
    QString m_product;
    bool m_read[9] = {};
    bool m_readAtOnce = false;
    QList<Row> m_rows[9];
    HostDatabase::Rows m_failure;
};

// One candidate table and the code that refuses the item when it is not in effect.
struct Candidate
{
    QString table;
    QString outOfDateCode;
};

QList<Candidate> candidates(Reads &reads)
{
    QList<Candidate> list;
    const QString client = reads.firstText(ClientTable);
    const QString store = reads.firstText(StoreTable);
    const QString branch = reads.firstText(BranchTable);
    if (!client.isEmpty())
        list.append({client, QStringLiteral("DTCLI")});
    if (!store.isEmpty())
        list.append({store, QStringLiteral("DTLOJ")});
    if (!branch.isEmpty())
        list.append({branch, QStringLiteral("DTPAR")});
    return list;
}

// "BLOQUEADO", "FORAHORA" or empty for the consumer type's rule of the product.
QString consumerTypeRule(const Query &q, const QString &hora, Reads &reads)
{
    if (q.cdTipoCons.isEmpty() || reads.rows(TypeRule).isEmpty())
        return QString();
    const Row &row = reads.rows(TypeRule).first();
    if (row.value(0).toString().trimmed() == QLatin1String("S"))
        return QStringLiteral("BLOQUEADO");
    const QString from = row.value(1).toString().trimmed();
    const QString to = row.value(2).toString().trimmed();
    // Four-digit hours compare as text.
    if ((!from.isEmpty() && hora < from) || (!to.isEmpty() && hora > to))
        return QStringLiteral("FORAHORA");
    return QString();
}

// Whether the table exists (false: "TABENCAD") and is in effect today (`inEffect`).
bool tableState(const QString &table, const QDate &today, Reads &reads, bool *inEffect)
{
    const QList<Row> rows = reads.ofTable(TableState, table);
    if (rows.isEmpty())
        return false;
    *inEffect = withinDays(dateTimeOf(rows.first().value(0)), dateTimeOf(rows.first().value(1)), today);
    return true;
}

struct Price
{
    double value = 0;
    bool variable = false;
};

// The price of the product in the table valid today; the latest start wins when several are.
std::optional<Price> itemPrice(const QString &table, const QDate &today, Reads &reads)
{
    std::optional<Price> best;
    QDateTime bestStart;
    for (const Row &row : reads.ofTable(ItemPrice, table)) {
        const QDateTime start = dateTimeOf(row.value(0));
        if (!withinDays(start, dateTimeOf(row.value(1)), today))
            continue;
        if (best && start.isValid() && bestStart.isValid() && start < bestStart)
            continue;
        best = Price{row.value(2).toDouble(), row.value(3).toString().trimmed() == QLatin1String("S")};
        bestStart = start;
    }
    return best;
}

void applyDayPrice(const QDate &today, Reads &reads, Quote &quote)
{
    const Row *chosen = nullptr;
    for (const Row &row : reads.rows(DayPrice)) {
        if (!withinDays(dateTimeOf(row.value(1)), dateTimeOf(row.value(2)), today))
            continue;
        // The consumer type's own row wins over the row for every type.
        if (!chosen || row.value(0).toString().trimmed() != QLatin1String("T"))
            chosen = &row;
    }
    if (!chosen)
        return;
    quote.idPercValor = chosen->value(3).toString().trimmed();
    quote.idAcreDesc = chosen->value(4).toString().trimmed();
    const double amount = chosen->value(5).toDouble();
    const double perUnit = Money::Trunc2(quote.idPercValor == QLatin1String("P") ? quote.vrPreco * amount / 100 : amount);
    if (quote.idAcreDesc == QLatin1String("A"))
        quote.vrAcrescimo = perUnit;
    else
        quote.vrDesconto = perUnit;
    quote.vrPrecoDia = Money::Trunc2(quote.vrPreco - quote.vrDesconto + quote.vrAcrescimo);
}

Quote refused(const QString &code)
{
    Quote quote;
    quote.refusal = code;
    return quote;
}

// A quote the database failed: its text as the refusal, and the failure with its kind.
Quote refused(const HostDatabase::Rows &failed)
{
    Quote quote = refused(failed.error);
    quote.failure = Variant::failure(failed.error, failed.kind);
    return quote;
}

// The first table in effect that prices the product, in the candidates' order.
Quote priced(const QList<Candidate> &tables, const QDate &today, Reads &reads)
{
    for (const Candidate &candidate : tables) {
        bool inEffect = false;
        if (!tableState(candidate.table, today, reads, &inEffect))
            return !reads.failed() ? refused(QStringLiteral("TABENCAD")) : refused(reads.failure());
        if (!inEffect)
            return refused(candidate.outOfDateCode);
        const std::optional<Price> price = itemPrice(candidate.table, today, reads);
        if (reads.failed())
            return refused(reads.failure());
        if (!price)
            continue;
        if (price->value <= 0 && !price->variable)
            return refused(QStringLiteral("PRECZERO"));
        Quote quote;
        quote.vrPreco = Money::Trunc2(price->value);
        quote.vrPrecoDia = quote.vrPreco;
        quote.idPrecVaria = price->variable ? QStringLiteral("S") : QStringLiteral("N");
        applyDayPrice(today, reads, quote);
        return !reads.failed() ? quote : refused(reads.failure());
    }
    return refused(QStringLiteral("PRECNCAD"));
}

} // namespace

Quote quote(const Query &q, const QDateTime &now)
{
    const QDate today = now.date();
    const QString hora = q.hora.isEmpty() ? now.toString(QStringLiteral("hhmm")) : q.hora;
    Reads reads(q, today);
    const QList<Candidate> tables = candidates(reads);
    if (reads.failed())
        return refused(reads.failure());
    if (tables.isEmpty())
        return refused(QStringLiteral("TABENCAD"));
    const QString rule = consumerTypeRule(q, hora, reads);
    if (reads.failed())
        return refused(reads.failure());
    if (!rule.isEmpty())
        return refused(rule);
    return priced(tables, today, reads);
}

namespace {

void ensurePriceFields(ClientDataSet &dataset)
{
    if (dataset.Active())
        return;
    FieldDefList &defs = dataset.FieldDefs();
    for (const char *name : {"VRPRECO", "VRDESCONTO", "VRACRESCIMO", "VRPRECOCLIE", "VRPRECODIA"}) {
        if (defs.IndexOf(QLatin1String(name)) < 0)
            defs.Add(QLatin1String(name), FieldType::Double);
    }
    for (const char *name : {"IDPERCVALOR", "IDACREDESC", "IDPRECVARIA"}) {
        if (defs.IndexOf(QLatin1String(name)) < 0)
            defs.Add(QLatin1String(name), FieldType::String, 1);
    }
    dataset.CreateDataSet();
}

void setField(ClientDataSet &dataset, const char *name, const Variant &value)
{
    Field field = dataset.FindField(QLatin1String(name));
    if (field.IsValid())
        field.SetValue(value);
}

void writeQuote(ClientDataSet &dataset, const Quote &quote)
{
    ensurePriceFields(dataset);
    dataset.EmptyDataSet();
    dataset.Append();
    setField(dataset, "VRPRECO", quote.vrPreco);
    setField(dataset, "VRDESCONTO", quote.vrDesconto);
    setField(dataset, "VRACRESCIMO", quote.vrAcrescimo);
    setField(dataset, "VRPRECOCLIE", quote.vrPrecoClie);
    setField(dataset, "VRPRECODIA", quote.vrPrecoDia);
    setField(dataset, "IDPERCVALOR", quote.idPercValor);
    setField(dataset, "IDACREDESC", quote.idAcreDesc);
    setField(dataset, "IDPRECVARIA", quote.idPrecVaria);
    dataset.Post();
}

} // namespace

PriceAnswer ChamaFuncaoGetRetornaPreco(const PriceRequest &request, ClientDataSet &cdsRetornaPreco)
{
    const Quote result = quote({request.cdFilial, request.cdClienteVenda, request.cdProduto, request.cdLoja,
                                request.valueCount >= 10 ? request.cdTipoCons : QString(), request.hora},
                               Clock::now());
    PriceAnswer answer;
    if (!result.ok()) {
        // A refusal leaves nothing in the price row: the caller must not price with it.
        if (cdsRetornaPreco.Active())
            cdsRetornaPreco.EmptyDataSet();
        answer.refusal = result.refusal;
        answer.result = result.failure.isFailure() ? result.failure : Variant::failure(result.refusal);
        return answer;
    }
    writeQuote(cdsRetornaPreco, result);
    answer.ok = true;
    answer.result = true;
    return answer;
}

PriceTextAnswer ChamaFuncaoRetornaPreco(const PriceTextRequest &request)
{
    const Quote result = quote({request.cdFilial, request.cdCliente, request.cdProduto, request.cdLoja, QString(),
                                QString()},
                               Clock::now());
    PriceTextAnswer answer;
    if (result.ok())
        answer.text = PtBr::FloatToStrFixed(result.vrPreco, 2);
    else if (!result.failure.isFailure())
        answer.text = result.refusal;
    else {
        answer.failure = result.refusal; // the database failed: a failure, not a code
        answer.failureKind = result.failure.failureKind();
    }
    return answer;
}

} // namespace PriceFunction
