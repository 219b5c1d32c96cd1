/*
 * Loads the four screen data packets of an order into client datasets and turns them into rows of
 * the tab. OrderPackets::load fills each dataset and sorts it by screen line.
 * OrderWriter::writeItems then walks the items, giving each the next drawn number, pricing it
 * through priceOf, working out its production status and reusing an all-you-can-eat item already
 * on the seat. It queues the item, option, part and part-option rows in memory, and flush sends
 * them table by table. Store control, all-you-can-eat rows and tab parts are each read at most
 * once, on first need, and kept in the writer, so one writer serves one order on one ServerCall.
 */
#include "srv_orders_write.h"

#include "servercall.h"

#include <outside/consiste.h>

#include <runtime/clock.h>

namespace OrderWriting {

namespace {

// Read once per writer by productionStatus; only the value "S" makes it look up each product's
// sector.
const Statement adqIdControProd{"adqIdControProd",
    "SELECT IDCONTROPROD FROM LOJA WHERE CDFILIAL = :P_CDFILIAL AND CDLOJA = :P_CDLOJA"};
// Asked once per item, and only when the store controls production; any non-blank CDSETOR gives
// the item status "1".
const Statement adqSetorProdLoja{"adqSetorProdLoja",
    "SELECT CDSETOR FROM PRODLOJA WHERE CDFILIAL = :P_CDFILIAL AND CDLOJA = :P_CDLOJA AND CDPRODUTO = :P_CDPRODUTO"};
// The all-you-can-eat products, each with the tab's rows of it that may be added to (none: nulls),
// read once an order: an item of one already ordered for the seat is not ordered again.
const Statement adqProdRodizioComanda{"adqProdRodizioComanda",
    "SELECT P.CDPRODUTO, I.NRLUGARMESA, I.NRPRODCOMVEN FROM PRODUTO P LEFT JOIN ITCOMANDAVEN I "
    "ON I.CDPRODUTO = P.CDPRODUTO AND I.CDFILIAL = :P_CDFILIAL AND I.NRVENDAREST = :P_NRVENDAREST "
    "AND I.NRCOMANDA = :P_NRCOMANDA AND COALESCE(I.IDSTPRCOMVEN, ' ') NOT IN ('6', '7') "
    "WHERE P.IDTIPOCOMPPROD = '6' AND P.IDIMPPRODUTO = '1' ORDER BY I.NRPRODCOMVEN"};
// flush sends this with writeRows, one queued Params list per row; the keys that insertItem
// appends must match these placeholders.
const Statement adqInsProd{"adqInsProd",
    "INSERT INTO ITCOMANDAVEN (CDFILIAL, NRVENDAREST, NRCOMANDA, NRPRODCOMVEN, CDPRODUTO, QTPRODCOMVEN, "
    "VRPRECCOMVEN, TXPRODCOMVEN, IDSTPRCOMVEN, VRDESCCOMVEN, NRLUGARMESA, DTHRINCOMVEN, CDLOJA, NRSEQPRODCOM, "
    "VRACRCOMVEN, NRSEQPRODCUP, CDCAIXACOLETOR, CDPRODPROMOCAO, VRPRECCLCOMVEN, CDVENDEDOR, CDSENHAPED, "
    "NRATRAPRODCOVE, DSOBSPEDDIGCMD, QTITEMREFIL, IDPRODREFIL, IDORIGEMVENDA, NMCONSVEND, NRINSCRCONS, "
    "CDCUPOMDESCQUB, CDCAMPCOMPGANHE, DTINIVGCAMPCG, IDIMPPRGRPROMO, IDOBSERVACAOAD, NRSEQPRODPAI, CDGRUPROMOC) "
    "VALUES (:CDFILIAL, :NRVENDAREST, :NRCOMANDA, :NRPRODCOMVEN, :CDPRODUTO, :QTPRODCOMVEN, :VRPRECCOMVEN, "
    ":TXPRODCOMVEN, :IDSTPRCOMVEN, :VRDESCCOMVEN, :NRLUGARMESA, :DTHRINCOMVEN, :CDLOJA, :NRSEQPRODCOM, "
    ":VRACRCOMVEN, :NRSEQPRODCUP, :CDCAIXACOLETOR, :CDPRODPROMOCAO, :VRPRECCLCOMVEN, :CDVENDEDOR, :CDSENHAPED, "
    ":NRATRAPRODCOVE, :DSOBSPEDDIGCMD, :QTITEMREFIL, :IDPRODREFIL, :IDORIGEMVENDA, :NMCONSVEND, :NRINSCRCONS, "
    ":CDCUPOMDESCQUB, :CDCAMPCOMPGANHE, :DTINIVGCAMPCG, :IDIMPPRGRPROMO, :IDOBSERVACAOAD, :NRSEQPRODPAI, "
    ":CDGRUPROMOC)"};
// Options and part options are written once per key: a repeat is left alone.
const Statement acmInsObsItComandaVen{"acmInsObsItComandaVen",
    "INSERT INTO OBSITCOMANDAVEN (CDFILIAL, NRVENDAREST, NRCOMANDA, NRPRODCOMVEN, CDGRPOCOR, CDOCORR) "
    "VALUES (:CDFILIAL, :NRVENDAREST, :NRCOMANDA, :NRPRODCOMVEN, :CDGRPOCOR, :CDOCORR) ON CONFLICT DO NOTHING"};
// Unlike the item options, this key includes CDPRODUTO, so the same option on two parts of one
// item makes two rows.
const Statement acmInsObsItComandaEst{"acmInsObsItComandaEst",
    "INSERT INTO OBSITCOMANDAEST (CDFILIAL, NRVENDAREST, NRCOMANDA, NRPRODCOMVEN, CDPRODUTO, CDGRPOCOR, CDOCORR) "
    "VALUES (:CDFILIAL, :NRVENDAREST, :NRCOMANDA, :NRPRODCOMVEN, :CDPRODUTO, :CDGRPOCOR, :CDOCORR) "
    "ON CONFLICT DO NOTHING"};
// The parts already on the tab, read once an order: a part sent again to an item adds to its row.
const Statement adqItComandaEstComanda{"adqItComandaEstComanda",
    "SELECT NRPRODCOMVEN, CDPRODUTO FROM ITCOMANDAEST WHERE CDFILIAL = :P_CDFILIAL "
    "AND NRVENDAREST = :P_NRVENDAREST AND NRCOMANDA = :P_NRCOMANDA"};
// writePart queues rows for this only when partOnTab does not find the item number and product
// pair; NRSEQCOMB takes the part's NRSEQITEMADD as an integer.
const Statement adqInsItComandaEst{"adqInsItComandaEst",
    "INSERT INTO ITCOMANDAEST (CDFILIAL, NRVENDAREST, NRCOMANDA, NRPRODCOMVEN, CDPRODUTO, QTPROCOMEST, "
    "VRPRECCOMEST, VRDESITCOMEST, TXPRODCOMVENEST, DSOBSPEDDIGEST, NRATRAPRODCOES, VRACRITCOMEST, IDIMPPRGRPROMO, "
    "NRSEQITVENDAEST, NRSEQCOMB, CDGRUPROMOC) VALUES (:CDFILIAL, :NRVENDAREST, :NRCOMANDA, :NRPRODCOMVEN, "
    ":CDPRODUTO, :QTPROCOMEST, :VRPRECCOMEST, :VRDESITCOMEST, :TXPRODCOMVENEST, :DSOBSPEDDIGEST, "
    ":NRATRAPRODCOES, :VRACRITCOMEST, :IDIMPPRGRPROMO, :NRSEQITVENDAEST, :NRSEQCOMB, :CDGRUPROMOC)"};
// A part sent again to the same item adds its quantity and discount (never its surcharge)
// and extends its texts, each kept to 2000 characters.
const Statement adqUpdItComandaEst{"adqUpdItComandaEst",
    "UPDATE ITCOMANDAEST SET QTPROCOMEST = COALESCE(QTPROCOMEST, 0) + :QTPROCOMEST, "
    "VRDESITCOMEST = COALESCE(VRDESITCOMEST, 0) + :VRDESITCOMEST, "
    "TXPRODCOMVENEST = SUBSTR(COALESCE(TXPRODCOMVENEST, '') || COALESCE(:TXPRODCOMVENEST, ''), 1, 2000), "
    "DSOBSPEDDIGEST = SUBSTR(COALESCE(DSOBSPEDDIGEST, '') || COALESCE(:DSOBSPEDDIGEST, ''), 1, 2000) "
    "WHERE CDFILIAL = :CDFILIAL AND NRVENDAREST = :NRVENDAREST AND NRCOMANDA = :NRCOMANDA "
    "AND NRPRODCOMVEN = :NRPRODCOMVEN AND CDPRODUTO = :CDPRODUTO"};

// Checked only when cdsItems has rows; an empty items packet passes with no field check and writes
// no item.
const QStringList requiredItemFields{QStringLiteral("NRSEQ"), QStringLiteral("CDPRODUTO"), QStringLiteral("QTPRODCOMVEN")};

// Every read of a dataset's current row goes through these three helpers, by Latin-1 field name,
// as text, raw variant or float.
QString textOf(const ClientDataSet &dataSet, const char *name)
{
    return dataSet.FindField(QString::fromLatin1(name)).AsString();
}

Variant valueOf(const ClientDataSet &dataSet, const char *name)
{
    return dataSet.FindField(QString::fromLatin1(name)).Value();
}

double numberOf(const ClientDataSet &dataSet, const char *name)
{
    return dataSet.FindField(QString::fromLatin1(name)).AsFloat();
}

// A blank text is no date (the column takes null, not an empty text).
Variant dateOrNull(const Variant &value)
{
    // Example: a text of "  " gives null, and a date value passes unchanged; a null or blank
    // variant also gives null.
    if (value.isBlank() || (value.isText() && value.toString().trimmed().isEmpty()))
        return Variant::null();
    return value;
}

// Two texts as one key.
QString rodizioKey(const QString &first, const QString &second)
{
    // Example: ("01", "1234") gives "01\t1234". The tab keeps ("1","21") apart from ("12","1").
    // Used for seat plus product and for item number plus product.
    return first + QLatin1Char('\t') + second;
}

Variant loadPacket(ClientDataSet &dataSet, const Variant &packet)
{
    // A missing packet loads as an empty dataset, so an order with no options or parts simply
    // skips those steps.
    if (packet.isBlank())
        return dataSet.SetData(DataPacket{}) ? Variant() : Variant::failure(QStringLiteral("pacote vazio recusado"));
    // A variant holding anything other than a packet is refused, and the dataset's name goes into
    // the text.
    if (!packet.isPacket())
        return Variant::failure(QStringLiteral("%1: o argumento não é um pacote de dados").arg(dataSet.Name()));
    QString error;
    // The loader's own error is prefixed with the dataset name, e.g. "cdsObsItens: <error>".
    if (!dataSet.SetData(packet.packet(), &error))
        return Variant::failure(QStringLiteral("%1: %2").arg(dataSet.Name(), error));
    return Variant();
}

// The packets of an item's options and parts are kept in screen-line order (rows of one line
// in the order they came), so each item goes straight to its own rows instead of past every
// row of the order: an order's cost grows with its items, no faster.
void orderByLine(ClientDataSet &dataSet)
{
    // An empty packet or one without NRSEQ stays unindexed; forEachOfLine then finds no rows in
    // it.
    if (!dataSet.IsEmpty() && dataSet.HasField(QStringLiteral("NRSEQ")))
        dataSet.SetIndexFieldNames(QStringLiteral("NRSEQ"));
}

// Runs `step` for every row of `dataSet` (ordered by orderByLine) whose NRSEQ is `line`.
template <typename Step>
Variant forEachOfLine(ClientDataSet &dataSet, const QString &line, Step step)
{
    const QString key = QStringLiteral("NRSEQ");
    // A blank line matches nothing; this keeps items without NRSEQ from picking up rows that have
    // a blank NRSEQ.
    if (dataSet.IsEmpty() || !dataSet.HasField(key) || line.isEmpty())
        return Variant();
    // The count is taken first because Locate only places the cursor on the first match; the index
    // keeps the other matches right after it.
    const int rows = dataSet.KeyCount(key, line);
    if (rows == 0 || !dataSet.Locate(key, line))
        return Variant();
    Variant result;
    // Example: three rows with NRSEQ "2" run `step` three times, starting from the located row.
    // The walk stops early at Eof or at the first failure, and the result is the last step's
    // answer. The walk moves the shared cursor of `dataSet`.
    for (int n = 0; n < rows && !dataSet.Eof() && !result.isFailure(); ++n, dataSet.Next())
        result = step(dataSet);
    return result;
}

} // namespace

Variant OrderPackets::load(const Variant &itens, const Variant &itPromoComb, const Variant &obsItens,
                           const Variant &obsItensEst)
{
    // Packets load in a fixed order, and the first one that fails ends the load with its own
    // answer.
    for (auto [dataSet, packet] : {std::pair{&cdsItems, &itens}, {&cdsItPromoComb, &itPromoComb},
                                   {&cdsObsItens, &obsItens}, {&cdsObsItensEst, &obsItensEst}}) {
        if (Variant r = loadPacket(*dataSet, *packet); r.isFailure())
            return r;
    }
    if (!cdsItems.IsEmpty()) {
        for (const QString &name : requiredItemFields) {
            if (!cdsItems.HasField(name))
                return Variant::failure(QStringLiteral("cdsItems: falta o campo %1").arg(name));
        }
        // writeItems walks cdsItems in this NRSEQ order. A child whose NRSEQPRODPAI line has not
        // been visited yet finds no number in m_cdsNrSeqItem and gets a blank parent.
        cdsItems.SetIndexFieldNames(QStringLiteral("NRSEQ"), ixCaseInsensitive);
    }
    for (ClientDataSet *dataSet : {&cdsItPromoComb, &cdsObsItens, &cdsObsItensEst})
        orderByLine(*dataSet);
    return Variant();
}

// Holds the current cdsItems row as readItem parsed it, so a row is read once per item.
struct OrderWriter::ItemRow
{
    QString NRSEQ;
    QString CDPRODUTO;
    double quantity = 0;
    QString seat; // NRLUGARMESA, two digits
    int NRATRAPROD = 0;
    QString NRSEQPRODPAI;
};

// Keeps references only: the call, keys and packets must outlive the writer.
OrderWriter::OrderWriter(ServerCall &call, const OrderKeys &keys, OrderPackets &packets)
    : m_call(call), m_keys(keys), m_packets(packets)
{
}

Variant OrderWriter::writeItems(qint64 firstNumber, const QString &NRSEQPRODCUP)
{
    // This dispatch number is stamped on every item row the order inserts, and is the number
    // settleCommit later counts.
    m_NRSEQPRODCUP = NRSEQPRODCUP;
    // The part field layout is captured here so that each item's mergeParts builds its merged
    // dataset with the same fields, in the same positions.
    m_partFields = m_packets.cdsItPromoComb.Data().fields;
    ClientDataSet &items = m_packets.cdsItems;
    qint64 number = firstNumber;
    for (items.First(); !items.Eof() && m_refusal.isEmpty(); items.Next()) {
        // Example: with firstNumber 41 and three items, the rows get 41, 42 and 43, each passed
        // through Consiste::Ajusta with 6. The loop ends at the first refusal.
        if (Variant r = writeRow(Consiste::Ajusta(QString::number(number), 6)); r.isFailure())
            return r;
        ++number; // reused rows consume their number too
    }
    // A refused order is rolled back whole: its rows need not be sent.
    return m_refusal.isEmpty() ? flush() : Variant();
}

// The rows kept so far, one statement a table, items before what hangs on them.
Variant OrderWriter::flush()
{
    // std::exchange empties each queue as it is sent, so a flush from writePart followed by the
    // final flush never sends a row twice.
    for (auto [statement, rows] : {std::pair{&adqInsProd, &m_itemRows}, {&acmInsObsItComandaVen, &m_optionRows},
                                   {&adqInsItComandaEst, &m_partRows}, {&acmInsObsItComandaEst, &m_partOptionRows}}) {
        if (Variant r = m_call.writeRows(*statement, std::exchange(*rows, {})); r.isFailure())
            return r;
    }
    return Variant();
}

// The rows `statement` reads of the order's tab.
Variant OrderWriter::tabRows(const Statement &statement)
{
    // The answer is the statement's rows as a packet, or its failure passed on unchanged.
    return m_call.packet(statement, {{"P_CDFILIAL", m_keys.CDFILIAL}, {"P_NRVENDAREST", m_keys.NRVENDAREST},
                                     {"P_NRCOMANDA", m_keys.NRCOMANDA}});
}

// The item of an all-you-can-eat product already ordered for the seat on the tab, or in this
// order (its lowest number); blank when there is none, or the product is not one.
Variant OrderWriter::reusedItem(const ItemRow &item)
{
    if (!m_rodizioRead) {
        // A failed read leaves m_rodizioRead false; the failure ends the order through writeRow.
        const Variant rows = tabRows(adqProdRodizioComanda);
        if (rows.isFailure())
            return rows;
        const DataPacket &packet = rows.packet();
        const int product = packet.fieldIndex(QStringLiteral("CDPRODUTO"));
        const int seat = packet.fieldIndex(QStringLiteral("NRLUGARMESA"));
        const int number = packet.fieldIndex(QStringLiteral("NRPRODCOMVEN"));
        // Rows come by item number: the first of a seat's product is its lowest, the one reused.
        for (const QList<Variant> &row : packet.rows) {
            // Each product appears here even when the left join found no tab row for it. The
            // product set is complete, while the item map gets only rows that have a number.
            m_rodizioProducts.insert(row.at(product).toString());
            const QString key = rodizioKey(row.at(seat).toString(), row.at(product).toString());
            if (!row.at(number).isNull() && !m_rodizioItems.contains(key))
                m_rodizioItems.insert(key, row.at(number).toString());
        }
        m_rodizioRead = true;
    }
    // A product that is not all-you-can-eat answers blank, and the item is inserted normally.
    if (!m_rodizioProducts.contains(item.CDPRODUTO))
        return Variant();
    const QString found = m_rodizioItems.value(rodizioKey(item.seat, item.CDPRODUTO));
    return found.isEmpty() ? Variant() : Variant(found);
}

Variant OrderWriter::readItem(ItemRow *item) const
{
    const ClientDataSet &items = m_packets.cdsItems;
    item->NRSEQ = textOf(items, "NRSEQ");
    item->CDPRODUTO = textOf(items, "CDPRODUTO");
    bool ok = false;
    item->quantity = valueOf(items, "QTPRODCOMVEN").toDouble(&ok);
    if (!ok || textOf(items, "QTPRODCOMVEN").trimmed().isEmpty())
        return Variant::failure(QStringLiteral("quantidade inválida na linha %1: \"%2\"")
                                    .arg(item->NRSEQ, textOf(items, "QTPRODCOMVEN")));
    const QString rounds = textOf(items, "NRATRAPROD").trimmed();
    // A blank NRATRAPROD counts as 0; text that is not an integer fails, naming the line.
    item->NRATRAPROD = rounds.isEmpty() ? 0 : rounds.toInt(&ok);
    if (!rounds.isEmpty() && !ok)
        return Variant::failure(QStringLiteral("NRATRAPROD inválido na linha %1: \"%2\"").arg(item->NRSEQ, rounds));
    item->seat = Consiste::Ajusta(textOf(items, "NRLUGARMESA"), 2);
    item->NRSEQPRODPAI = textOf(items, "NRSEQPRODPAI");
    return Variant();
}

Variant OrderWriter::writeRow(const QString &number)
{
    ItemRow item;
    if (Variant r = readItem(&item); r.isFailure())
        return r;
    // Pricing comes before the status and reuse reads, so a refused or failed price stops the item
    // before any of those queries.
    const Srv_Kal51000::OrderRowPrice price = priceOf({m_keys.CDFILIAL, m_keys.CDCLIENTE, item.CDPRODUTO,
                                                       m_keys.CDLOJA, m_keys.CDCONSUMIDOR, m_keys.modoVenda});
    if (price.isFailed())
        return price.failure();
    if (price.isRefused()) {
        // The order is written whole or not at all: the screen keeps the sale for another
        // try, and a resend must not find half of it written already.
        m_refusal = price.text();
        return Variant();
    }
    QString status;
    if (Variant r = productionStatus(item, &status); r.isFailure())
        return r;
    const Variant reused = reusedItem(item);
    if (reused.isFailure())
        return reused;
    // The parent's screen line maps to the item number given to it earlier in this order; an
    // unknown line gives a blank.
    const QString parent = item.NRSEQPRODPAI.isEmpty() ? QString() : m_cdsNrSeqItem.value(item.NRSEQPRODPAI);
    const QString itemNumber = reused.isBlank() ? number : reused.toString();
    // A reused item inserts nothing and leaves m_insertedItems unchanged. A new all-you-can-eat
    // item is recorded, so a later one for the same seat and product in this order reuses it.
    if (reused.isBlank()) {
        insertItem(item, itemNumber, status, parent);
        m_insertedItems = true;
        if (m_rodizioProducts.contains(item.CDPRODUTO))
            m_rodizioItems.insert(rodizioKey(item.seat, item.CDPRODUTO), itemNumber);
    }
    // Recorded for reused items too, so children, options and parts of that line attach to the
    // reused number.
    m_cdsNrSeqItem.insert(item.NRSEQ, itemNumber);
    if (Variant r = writeOptions(item, itemNumber); r.isFailure())
        return r;
    const ClientDataSet &items = m_packets.cdsItems;
    // The sum uses the host's price, not the screen's. Example: quantity 2, price 10.5, discount 1
    // and surcharge 0.5 give 21 − 1 + 0.5 = 20.5. Reused items count too, and writeInTransaction
    // adds the sum to REGISTROMESA.
    m_total += item.quantity * price.value() - numberOf(items, "VRDESCCOMVEN") + numberOf(items, "VRACRCOMVEN");
    if (m_packets.cdsItPromoComb.IsEmpty())
        return Variant();
    return writeParts(item, itemNumber);
}

// "1" (production controlled) when the store controls production and the product has a
// production sector in the store, else "3".
Variant OrderWriter::productionStatus(const ItemRow &item, QString *status)
{
    if (!m_storeRead) {
        const Variant control = m_call.value(adqIdControProd, {{"P_CDFILIAL", m_keys.CDFILIAL},
                                                               {"P_CDLOJA", m_keys.CDLOJA}}, "IDCONTROPROD");
        if (control.isFailure())
            return control;
        m_IDCONTROPROD = control.toString();
        m_storeRead = true;
    }
    *status = QStringLiteral("3");
    // Any value other than "S", including blank or null, leaves "3" and skips the sector query.
    if (m_IDCONTROPROD != QLatin1String("S"))
        return Variant();
    const Variant sector = m_call.value(adqSetorProdLoja, {{"P_CDFILIAL", m_keys.CDFILIAL},
        {"P_CDLOJA", m_keys.CDLOJA}, {"P_CDPRODUTO", item.CDPRODUTO}}, "CDSETOR");
    if (sector.isFailure())
        return sector;
    if (!sector.toString().trimmed().isEmpty())
        *status = QStringLiteral("1");
    return Variant();
}

void OrderWriter::insertItem(const ItemRow &item, const QString &number, const QString &status,
                             const QString &parent)
{
    const ClientDataSet &it = m_packets.cdsItems;
    // The stored quantity is the absolute value, while the total used the signed one. VRPRECCOMVEN
    // is the screen's price, and DTHRINCOMVEN is read from the clock for each row.
    m_itemRows.append({
        {"CDFILIAL", m_keys.CDFILIAL}, {"NRVENDAREST", m_keys.NRVENDAREST}, {"NRCOMANDA", m_keys.NRCOMANDA},
        {"NRPRODCOMVEN", number}, {"CDPRODUTO", item.CDPRODUTO}, {"QTPRODCOMVEN", qAbs(item.quantity)},
        {"VRPRECCOMVEN", numberOf(it, "VRPRECCOMVEN")}, {"TXPRODCOMVEN", textOf(it, "STOBSPEDIDO")},
        {"IDSTPRCOMVEN", status}, {"VRDESCCOMVEN", numberOf(it, "VRDESCCOMVEN")}, {"NRLUGARMESA", item.seat},
        {"DTHRINCOMVEN", Clock::now()}, {"CDLOJA", textOf(it, "CDLOJA")},
        {"NRSEQPRODCOM", textOf(it, "NRSEQPRODCOM")}, {"VRACRCOMVEN", numberOf(it, "VRACRCOMVEN")},
        {"NRSEQPRODCUP", m_NRSEQPRODCUP}, {"CDCAIXACOLETOR", m_keys.CDCAIXA},
        {"CDPRODPROMOCAO", textOf(it, "CDPRODPROMOCAO")}, {"VRPRECCLCOMVEN", numberOf(it, "VRUNITVENDCL")},
        {"CDVENDEDOR", m_keys.CDVENDEDOR}, {"CDSENHAPED", m_keys.CDSENHAPED}, {"NRATRAPRODCOVE", item.NRATRAPROD},
        {"DSOBSPEDDIGCMD", textOf(it, "STOBSDIGITADA")}, {"QTITEMREFIL", numberOf(it, "QTITEMREFIL")},
        {"IDPRODREFIL", textOf(it, "IDPRODREFIL")}, {"IDORIGEMVENDA", textOf(it, "IDORIGEMVENDA")},
        {"NMCONSVEND", textOf(it, "NMCONSVEND")}, {"NRINSCRCONS", textOf(it, "NRINSCRCONS")},
        {"CDCUPOMDESCQUB", textOf(it, "CDCUPOMDESCQUB")}, {"CDCAMPCOMPGANHE", textOf(it, "CDCAMPCOMPGANHE")},
        {"DTINIVGCAMPCG", dateOrNull(valueOf(it, "DTINIVGCAMPCG"))},
        {"IDIMPPRGRPROMO", textOf(it, "IDIMPPRGRPROMO")}, {"IDOBSERVACAOAD", textOf(it, "IDOBSERVACAO")},
        {"NRSEQPRODPAI", parent}, {"CDGRUPROMOC", textOf(it, "CDGRUPROMOC")}});
}

Variant OrderWriter::writeOptions(const ItemRow &item, const QString &number)
{
    ClientDataSet &options = m_packets.cdsObsItens;
    if (options.IsEmpty())
        return Variant();
    // Options go under the item's number, whether it is new or reused.
    return forEachOfLine(options, item.NRSEQ, [&](ClientDataSet &d) {
        m_optionRows.append({{"CDFILIAL", m_keys.CDFILIAL}, {"NRVENDAREST", m_keys.NRVENDAREST},
            {"NRCOMANDA", m_keys.NRCOMANDA}, {"NRPRODCOMVEN", number},
            {"CDGRPOCOR", textOf(d, "CDGRPOCOR")}, {"CDOCORR", textOf(d, "CDOCORR")}});
        return Variant();
    });
}

Variant OrderWriter::writeParts(const ItemRow &item, const QString &number)
{
    // A fresh merged dataset for each item, dropped when the item's parts are written.
    ClientDataSet cdsItPromoCombAux(QStringLiteral("cdsItPromoCombAux"));
    if (Variant r = mergeParts(item, cdsItPromoCombAux); r.isFailure())
        return r;
    // Each merged product is written, then the options of that product on the same line.
    for (cdsItPromoCombAux.First(); !cdsItPromoCombAux.Eof(); cdsItPromoCombAux.Next()) {
        if (Variant r = writePart(item, number, cdsItPromoCombAux); r.isFailure())
            return r;
        if (Variant r = writePartOptions(item, number, textOf(cdsItPromoCombAux, "CDPRODUTO")); r.isFailure())
            return r;
    }
    return Variant();
}

// The item's parts, one row per product: a repeated product adds its quantity, discount and
// surcharge to the first occurrence, which keeps its other values.
Variant OrderWriter::mergeParts(const ItemRow &item, ClientDataSet &merged)
{
    ClientDataSet &parts = m_packets.cdsItPromoComb;
    // The merged dataset starts with the parts' fields and no rows.
    if (!merged.SetData(DataPacket{m_partFields, {}}))
        return Variant::failure(QStringLiteral("cdsItPromoCombAux não pôde ser criado"));
    return forEachOfLine(parts, item.NRSEQ, [&](ClientDataSet &part) {
        const QString product = textOf(part, "CDPRODUTO");
        // The first occurrence is copied field by field, by index, which works because merged has
        // the parts' fields. Example: parts A qty 1, A qty 2 and B qty 1 give A qty 3 and B qty 1.
        if (!merged.Locate(QStringLiteral("CDPRODUTO"), product)) {
            merged.Append();
            for (int i = 0; i < part.FieldCount(); ++i)
                merged.Fields(i).SetValue(part.Fields(i).Value());
        } else {
            merged.Edit();
            for (const char *name : {"QTPRODVEND", "VRDESITVENDAEST", "VRACRITVENDAEST"}) {
                Field field = merged.FindField(QString::fromLatin1(name));
                // A summed field missing from the packet is skipped, with no failure.
                if (field.IsValid())
                    field.SetAsFloat(field.AsFloat() + numberOf(part, name));
            }
        }
        // A refused Post ends the item, and with it the order.
        return merged.Post() ? Variant() : Variant::failure(QStringLiteral("cdsItPromoCombAux: gravação recusada"));
    });
}

// Whether the tab has the part `key` (item number and product), on the base or in this order.
Variant OrderWriter::partOnTab(const QString &key)
{
    if (!m_partsRead) {
        const Variant rows = tabRows(adqItComandaEstComanda);
        if (rows.isFailure())
            return rows;
        for (const QList<Variant> &row : rows.packet().rows)
            m_partKeys.insert(rodizioKey(row.at(0).toString(), row.at(1).toString()));
        m_partsRead = true;
    }
    return Variant(m_partKeys.contains(key));
}

Variant OrderWriter::writePart(const ItemRow &, const QString &number, const ClientDataSet &part)
{
    // The same key is used for both the update and the insert.
    const Params key{{"CDFILIAL", m_keys.CDFILIAL}, {"NRVENDAREST", m_keys.NRVENDAREST},
                     {"NRCOMANDA", m_keys.NRCOMANDA}, {"NRPRODCOMVEN", number},
                     {"CDPRODUTO", textOf(part, "CDPRODUTO")}};
    const QString partKey = rodizioKey(number, textOf(part, "CDPRODUTO"));
    const Variant found = partOnTab(partKey);
    if (found.isFailure())
        return found;
    if (found.toBool()) {
        // The row may be one this order keeps yet: it is written before it is added to.
        if (Variant r = flush(); r.isFailure())
            return r;
        // The update leaves the unit price, NRATRAPRODCOES and the other columns of the first row
        // as they were.
        return m_call.write(adqUpdItComandaEst, key + Params{
            {"QTPROCOMEST", numberOf(part, "QTPRODVEND")}, {"VRDESITCOMEST", numberOf(part, "VRDESITVENDAEST")},
            {"TXPRODCOMVENEST", textOf(part, "TXPRODCOMVENEST")}, {"DSOBSPEDDIGEST", textOf(part, "DSOBSPEDDIGEST")}});
    }
    // Recorded at once, so the same part under the same number later in this order, as with two
    // reused items of one number, takes the flush-then-update path.
    m_partKeys.insert(partKey);
    m_partRows.append(key + Params{
        {"QTPROCOMEST", numberOf(part, "QTPRODVEND")}, {"VRPRECCOMEST", numberOf(part, "VRUNVENDAEST")},
        {"VRDESITCOMEST", numberOf(part, "VRDESITVENDAEST")}, {"TXPRODCOMVENEST", textOf(part, "TXPRODCOMVENEST")},
        {"DSOBSPEDDIGEST", textOf(part, "DSOBSPEDDIGEST")}, {"NRATRAPRODCOES", part.FindField("NRATRAPRODCOES").AsInteger()},
        {"VRACRITCOMEST", numberOf(part, "VRACRITVENDAEST")}, {"IDIMPPRGRPROMO", textOf(part, "IDIMPGRPROMO")},
        {"NRSEQITVENDAEST", textOf(part, "NRSEQORIG")}, {"NRSEQCOMB", part.FindField("NRSEQITEMADD").AsInteger()},
        {"CDGRUPROMOC", textOf(part, "CDGRUPROMOC")}});
    return Variant();
}

Variant OrderWriter::writePartOptions(const ItemRow &item, const QString &number, const QString &CDPRODUTO)
{
    ClientDataSet &options = m_packets.cdsObsItensEst;
    if (options.IsEmpty())
        return Variant();
    return forEachOfLine(options, item.NRSEQ, [&](ClientDataSet &d) {
        // Rows are found by screen line only, so this filter keeps just the options of this merged
        // part's product.
        if (textOf(d, "CDPRODUTO") != CDPRODUTO)
            return Variant();
        m_partOptionRows.append({{"CDFILIAL", m_keys.CDFILIAL}, {"NRVENDAREST", m_keys.NRVENDAREST},
            {"NRCOMANDA", m_keys.NRCOMANDA}, {"NRPRODCOMVEN", number}, {"CDPRODUTO", CDPRODUTO},
            {"CDGRPOCOR", textOf(d, "CDGRPOCOR")}, {"CDOCORR", textOf(d, "CDOCORR")}});
        return Variant();
    });
}

} // namespace OrderWriting
