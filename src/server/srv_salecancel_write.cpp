/*
 * Cancels a till's sale and gives back what it took from its consumer, all inside one database
 * transaction. writeCancellation picks a lookup by the request's kind and loads the sale's item
 * rows. Cancellation then marks the sale and its cash movements cancelled, but only while the sale
 * is still open, and releases a delivery tab. It hands a GiveBackTarget to GiveBack, which
 * reverses the statement lines, the debit movements, the benefits and the points in that order and
 * stops at the first failure. devolveVendaCancelada runs GiveBack and fileSteps alone on an
 * existing sale row, over the caller's connection.
 */
#include "srv_salecancel_p.h"

#include "schema.h"
#include "servercall.h"
#include "srv_consumers_p.h"
#include "srv_loyalty.h"
#include "statement.h"

#include <outside/receiptkinds.h>
#include <runtime/money.h>

#include <QMap>
#include <QSet>

namespace {

using namespace ConsumerAccounts;
using SaleCancellation::CancelledSale;
using SaleCancellation::Outcome;
using Srv_Kal51000::SaleCancelRequest;

// Each row is one item, with the sale's header repeated on it; fromRow reads only row 0. The two
// empty literals give these lookups the columns adqItensCupom fills from PRODLOJA.
#define CANC_SALE_COLUMNS                                                                                         \
    "P.NMPRODUTO, I.QTPRODVEND AS QTPRODCOMVEN, I.VRUNITVEND AS VRPRECCOMVEN, V.NRSEQVENDA, V.DTABERTUR, "        \
    "V.CDFILIAL, V.CDCAIXA, V.CDCONSUMIDOR, V.CDCLIENTE, V.NRVENDAEXT AS NRCUPOMFIS, '' AS CDPORIMPPROD, "          \
    "'' AS IDIMPCANITEM, V.IDIMPVENDA, V.NRVENDAREST, V.NRCOMANDAVND, V.CDLOJA, V.NRNOTAFISCALCE, "                 \
    "V.NRACESSONFCE, V.NRLANCTONFCE, V.IDTPAMBNFCE, V.NRINSJURIEST, V.IDSTATUSNFCE, V.SGESTADO, "                  \
    "V.NRCPFFID4ALL, V.NRCPFFIDUDS, V.IDPEDINTEPROMO, V.NRINSCRCONS, V.IDREQVALPRE, V.IDREQCOREBANC, "             \
    "V.NRCPFCOREBANC, V.IDCUPOMVIMO, V.IDBENEFVIMO, V.NRTELVIMO, V.VRTOTVIMO, V.NRCPFFIXECRM, V.VRRESGFIXECRM, "    \
    "V.NRIDBONUSCRM, V.NRNFCECRMBONUS "
// The LEFT JOIN keeps an item whose product is not registered, with a null NMPRODUTO. The WHERE is
// left open so that each lookup appends its own "AND" conditions.
#define CANC_SALE_FROM                                                                                           \
    "FROM VENDA V JOIN ITEMVENDA I ON I.CDFILIAL = V.CDFILIAL AND I.CDCAIXA = V.CDCAIXA "                          \
    "AND I.NRSEQVENDA = V.NRSEQVENDA LEFT JOIN PRODUTO P ON P.CDPRODUTO = I.CDPRODUTO "                           \
    "WHERE V.CDFILIAL = :P_CDFILIAL AND V.CDCAIXA = :P_CDCAIXA "
// A cash movement of the sale and its receipt type's kind ("" when the type is not registered).
#define CANC_SALE_MOVEMENT                                                                                       \
    "EXISTS (SELECT 1 FROM MOVCAIXA M LEFT JOIN TIPORECE T ON T.CDTIPORECE = M.CDTIPORECE "                       \
    "WHERE M.CDFILIAL = V.CDFILIAL AND M.CDCAIXA = V.CDCAIXA AND M.NRSEQVENDA = V.NRSEQVENDA "

// A non-fiscal number is kept as it was drawn ("1") while the till pads the number typed with
// zeros ("0000000001"): either form finds the sale; a number of only zeros finds none.
#define CANC_SALE_EXTERNAL_NUMBER                                                                \
    "(V.NRVENDAEXT = :P_NUMERO OR (LTRIM(:P_NUMERO, '0') <> '' "                                 \
    "AND LTRIM(V.NRVENDAEXT, '0') = LTRIM(:P_NUMERO, '0'))) "

// Matches by the electronic receipt number and the opening date, and asks for no cash movement.
const Statement adqCancNFCe{"adqCancNFCe",
    "SELECT " CANC_SALE_COLUMNS CANC_SALE_FROM
    "AND V.IDSITUVENDA = 'O' AND V.NRNOTAFISCALCE = :P_NUMERO AND V.DTABERTUR = :P_DTABERTUR "
    "ORDER BY I.NRSEQUITVEND"};
// Same as adqCancNFCe but also needs a cash movement; the ")" before ORDER BY closes the EXISTS
// opened in CANC_SALE_MOVEMENT.
const Statement adqCancSat{"adqCancSat",
    "SELECT " CANC_SALE_COLUMNS CANC_SALE_FROM
    "AND V.IDSITUVENDA = 'O' AND V.NRNOTAFISCALCE = :P_NUMERO AND V.DTABERTUR = :P_DTABERTUR AND "
    CANC_SALE_MOVEMENT ") ORDER BY I.NRSEQUITVEND"};
// Personal-credit and consumer-debit sales both come as the consumer kind.
const Statement adqNFiscCons{"adqNFiscCons",
    "SELECT " CANC_SALE_COLUMNS CANC_SALE_FROM
    "AND V.IDSITUVENDA = 'O' AND " CANC_SALE_EXTERNAL_NUMBER "AND V.DTABERTUR = :P_DTABERTUR AND "
    CANC_SALE_MOVEMENT "AND T.IDTIPORECE IN " RECEIPT_KINDS_PAID_BY_BALANCE ") ORDER BY I.NRSEQUITVEND"};
// The complement of adqNFiscCons. COALESCE lets a movement with an unregistered receipt type
// match, since a null kind never satisfies NOT IN.
const Statement adqVendaNFisc{"adqVendaNFisc",
    "SELECT " CANC_SALE_COLUMNS CANC_SALE_FROM
    "AND V.IDSITUVENDA = 'O' AND " CANC_SALE_EXTERNAL_NUMBER "AND V.DTABERTUR = :P_DTABERTUR AND "
    CANC_SALE_MOVEMENT "AND COALESCE(T.IDTIPORECE, '') NOT IN " RECEIPT_KINDS_PAID_BY_BALANCE ") ORDER BY I.NRSEQUITVEND"};
// Items of sales already cancelled ('C'), with no date filter, so P_DTABERTUR is not bound for
// this kind. Several cancelled sales can share a number, hence the ordering by sale before item.
const Statement adqItensCupom{"adqItensCupom",
    "SELECT P.NMPRODUTO, I.QTPRODVEND AS QTPRODCOMVEN, COALESCE(L.CDPORIMPPROD, '') AS CDPORIMPPROD, "
    "COALESCE(L.IDIMPCANITEM, '') AS IDIMPCANITEM, V.NRSEQVENDA, V.CDFILIAL, V.CDCAIXA, V.NRVENDAEXT AS NRCUPOMFIS "
    "FROM VENDA V JOIN ITEMVENDA I ON I.CDFILIAL = V.CDFILIAL AND I.CDCAIXA = V.CDCAIXA "
    "AND I.NRSEQVENDA = V.NRSEQVENDA LEFT JOIN PRODUTO P ON P.CDPRODUTO = I.CDPRODUTO "
    "LEFT JOIN PRODLOJA L ON L.CDFILIAL = V.CDFILIAL AND L.CDLOJA = V.CDLOJA AND L.CDPRODUTO = I.CDPRODUTO "
    "WHERE V.CDFILIAL = :P_CDFILIAL AND V.CDCAIXA = :P_CDCAIXA AND V.IDSITUVENDA = 'C' AND " CANC_SALE_EXTERNAL_NUMBER "AND "
    CANC_SALE_MOVEMENT "AND COALESCE(T.IDTIPORECE, '') <> '" RECEIPT_KIND_PERSONAL_CREDIT "') ORDER BY V.NRSEQVENDA, I.NRSEQUITVEND"};

#undef CANC_SALE_COLUMNS
#undef CANC_SALE_FROM
#undef CANC_SALE_MOVEMENT
#undef CANC_SALE_EXTERNAL_NUMBER

// Only an open sale is cancelled: a second till that got there first leaves nothing to do.
const Statement acmUpVendaCanNFCe{"acmUpVendaCanNFCe",
    "UPDATE VENDA SET IDSITUVENDA = 'C', DSOBSCANCUP = :DSOBSCANCUP, CDGRPOCORCANCUP = '', IDIMPVENDA = :IDIMPVENDA, "
    "NRACESSOCANC = :NRACESSOCANC, CDSUPERVISOR = :CDSUPERVISOR, "
    "DSARQXMLCANCNFCE = CASE WHEN COALESCE(:DSARQXMLCANCNFCE, '') = '' THEN DSARQXMLCANCNFCE ELSE :DSARQXMLCANCNFCE END "
    "WHERE CDFILIAL = :CDFILIAL AND CDCAIXA = :CDCAIXA AND NRSEQVENDA = :NRSEQVENDA AND IDSITUVENDA = 'O'"};
// Unlike the NFC-e update it also sets IDSTATUSNFCE; the CASE keeps the stored XML when the one
// sent is empty or null.
const Statement acmUpVendaCanSat{"acmUpVendaCanSat",
    "UPDATE VENDA SET IDSITUVENDA = 'C', DSOBSCANCUP = :DSOBSCANCUP, CDGRPOCORCANCUP = '', IDIMPVENDA = :IDIMPVENDA, "
    "NRACESSOCANC = :NRACESSOCANC, CDSUPERVISOR = :CDSUPERVISOR, IDSTATUSNFCE = 'C', "
    "DSARQXMLCANCNFCE = CASE WHEN COALESCE(:DSARQXMLCANCNFCE, '') = '' THEN DSARQXMLCANCNFCE ELSE :DSARQXMLCANCNFCE END "
    "WHERE CDFILIAL = :CDFILIAL AND CDCAIXA = :CDCAIXA AND NRSEQVENDA = :NRSEQVENDA AND IDSITUVENDA = 'O'"};
// Clears the electronic fields, so it needs no NRACESSOCANC or DSARQXMLCANCNFCE; markSale binds
// those only for electronic kinds.
const Statement acmUpVendaCanNFisc{"acmUpVendaCanNFisc",
    "UPDATE VENDA SET IDSITUVENDA = 'C', DSOBSCANCUP = :DSOBSCANCUP, CDGRPOCORCANCUP = '', IDIMPVENDA = :IDIMPVENDA, "
    "NRACESSOCANC = NULL, CDSUPERVISOR = :CDSUPERVISOR, IDSTATUSNFCE = NULL, DSARQXMLCANCNFCE = NULL "
    "WHERE CDFILIAL = :CDFILIAL AND CDCAIXA = :CDCAIXA AND NRSEQVENDA = :NRSEQVENDA AND IDSITUVENDA = 'O'"};
// Marks every cash movement of the sale, whatever its receipt type.
const Statement acmUpMovCan{"acmUpMovCan",
    "UPDATE MOVCAIXA SET IDTIPOMOVIVE = 'C' WHERE CDFILIAL = :CDFILIAL AND CDCAIXA = :CDCAIXA AND NRSEQVENDA = :NRSEQVENDA"};
// Touches only delivery tabs (DSCOMANDA beginning "DLV_") whose status is not 'X'.
const Statement acmUpdStatusComanda{"acmUpdStatusComanda",
    "UPDATE COMANDAVEN SET IDSTCOMANDA = '4' WHERE CDFILIAL = :CDFILIAL AND NRVENDAREST = :NRVENDAREST "
    "AND NRCOMANDA = :NRCOMANDA AND COALESCE(IDSTCOMANDA, '') <> 'X' AND SUBSTR(DSCOMANDA, 1, 4) = 'DLV_'"};
// The PostgreSQL text adds FOR UPDATE, holding the consumer's row until the transaction ends. Two
// cancellations for the same consumer then take statement sequences and balances one after the
// other.
const Statement adqTravaConsCanc{"adqTravaConsCanc",
    "SELECT CDCONSUMIDOR FROM CONSUMIDOR WHERE CDCLIENTE = :P_CDCLIENTE AND CDCONSUMIDOR = :P_CDCONSUMIDOR",
    {.sqlite = {},
     .postgresql = "SELECT CDCONSUMIDOR FROM CONSUMIDOR WHERE CDCLIENTE = :P_CDCLIENTE "
                   "AND CDCONSUMIDOR = :P_CDCONSUMIDOR FOR UPDATE"}};
// Only the sale's "V" and "E" lines of this consumer, in posting order, so the reversals are
// written in the same order.
const Statement adqExtratoConsNFisc{"adqExtratoConsNFisc",
    "SELECT CDFAMILISALD, CDTIPORECE, VRMOVEXTCONS, IDTPMOVEXT FROM EXTRATOCONS WHERE CDFILIAL = :P_CDFILIAL "
    "AND CDCAIXA = :P_CDCAIXA AND NRSEQVENDA = :P_NRSEQVENDA AND CDCLIENTE = :P_CDCLIENTE "
    "AND CDCONSUMIDOR = :P_CDCONSUMIDOR AND IDTPMOVEXT IN ('V', 'E') ORDER BY DTMOVEXTCONS, NRSEQMOVEXT"};
// One row per client and consumer pair, however many lines each has in the sale.
const Statement adqConsExtratoVenda{"adqConsExtratoVenda",
    "SELECT DISTINCT CDCLIENTE, CDCONSUMIDOR FROM EXTRATOCONS WHERE CDFILIAL = :P_CDFILIAL AND CDCAIXA = :P_CDCAIXA "
    "AND NRSEQVENDA = :P_NRSEQVENDA AND IDTPMOVEXT IN ('V', 'E') ORDER BY CDCLIENTE, CDCONSUMIDOR"};
// The consumer's earliest line overall; it is the starting point for rollForwardFamily.
const Statement adqMinDtExtratoCanc{"adqMinDtExtratoCanc",
    "SELECT MIN(DTMOVEXTCONS) AS DTMOVEXTCONS FROM EXTRATOCONS WHERE CDCLIENTE = :P_CDCLIENTE "
    "AND CDCONSUMIDOR = :P_CDCONSUMIDOR"};
// The stored balance of one family; reverseStatementOf reads it once per family and then carries
// it in memory.
const Statement adqSaldoFamCanc{"adqSaldoFamCanc",
    "SELECT VRSALDCONFAM FROM SALDOCONS WHERE CDCLIENTE = :P_CDCLIENTE AND CDCONSUMIDOR = :P_CDCONSUMIDOR "
    "AND CDFAMILISALD = :P_CDFAMILISALD"};
// NRDEPOSICONS and NRSEQMOVCAIXA are always written null for a reversal line.
const Statement acmInsExtratoCanc{"acmInsExtratoCanc",
    "INSERT INTO EXTRATOCONS (CDCLIENTE, CDCONSUMIDOR, CDFAMILISALD, DTMOVEXTCONS, NRSEQMOVEXT, CDTIPORECE, IDTPMOVEXT, "
    "DSOPEEXTCONS, VRMOVEXTCONS, VRSALDCONEXT, CDFILIAL, CDCAIXA, NRSEQVENDA, DTABERCAIX, NRDEPOSICONS, NRSEQMOVCAIXA) "
    "VALUES (:CDCLIENTE, :CDCONSUMIDOR, :CDFAMILISALD, :DTMOVEXTCONS, :NRSEQMOVEXT, :CDTIPORECE, :IDTPMOVEXT, "
    ":DSOPEEXTCONS, :VRMOVEXTCONS, :VRSALDCONEXT, :CDFILIAL, :CDCAIXA, :NRSEQVENDA, :DTABERCAIX, NULL, NULL)"};
// Skips rows already marked 'X'. Because acmUpdUltMovCli marks them, a second give-back of the
// same sale finds none and reverseDebit returns early.
const Statement adqMoviClieCanc{"adqMoviClieCanc",
    "SELECT CDCLIENTE, CDCONSUMIDOR, VRMOVCLI, VRSALDOCONS, NRSEQMOVCLI FROM MOVICLIE "
    "WHERE CDFILIAL = :P_CDFILIAL AND CDCAIXA = :P_CDCAIXA AND NRSEQVENDA = :P_NRSEQVENDA "
    "AND COALESCE(IDTIPMOCVLI, '') <> 'X' ORDER BY NRSEQMOVCLI"};
// Marks every debit movement of the sale, the company's rows included.
const Statement acmUpdUltMovCli{"acmUpdUltMovCli",
    "UPDATE MOVICLIE SET IDTIPMOCVLI = 'X' WHERE CDFILIAL = :CDFILIAL AND CDCAIXA = :CDCAIXA AND NRSEQVENDA = :NRSEQVENDA"};
// The sale's own movement, found by the sale, and every one the consumer had posted after it
// (by the posting sequence, not by the till's clock) carried the balance with the sale's amount
// taken: it goes back onto all of them, once.
const Statement acmUpdSaldoMoviClieCanc{"acmUpdSaldoMoviClieCanc",
    "UPDATE MOVICLIE SET VRSALDOCONS = COALESCE(VRSALDOCONS, 0) + :VRMOVCLI WHERE CDCLIENTE = :CDCLIENTE "
    "AND CDCONSUMIDOR = :CDCONSUMIDOR AND ((CDFILIAL = :CDFILIAL AND CDCAIXA = :CDCAIXA AND NRSEQVENDA = :NRSEQVENDA "
    "AND NRSEQMOVCLI = :NRSEQMOVCLI) OR NRSEQMOVCLI > :NRSEQMOVCLI)"};
// One row per benefit use, so a benefit used twice in the sale gets two increments.
const Statement adqBeneficiosVenda{"adqBeneficiosVenda",
    "SELECT CDCLIENTE, CDCONSUMIDOR, CDCAMPANHA, NRSEQPRODCAMP, NRSEQBENEFICIO FROM MOVBENEFICIOCONS "
    "WHERE CDFILIAL = :P_CDFILIAL AND CDCAIXA = :P_CDCAIXA AND NRSEQVENDA = :P_NRSEQVENDA ORDER BY NRSEQBENECONS"};
// Adds one use back for each row and sets IDIMPTMOVCTR to 'I'.
const Statement acmUpdCancMovBeneficio{"acmUpdCancMovBeneficio",
    "UPDATE MOVBENEFICIOCTR SET QTDEBENEFICIO = QTDEBENEFICIO + 1, IDIMPTMOVCTR = 'I' "
    "WHERE CDCLIENTE = :CDCLIENTE AND CDCONSUMIDOR = :CDCONSUMIDOR AND CDCAMPANHA = :CDCAMPANHA "
    "AND NRSEQPRODCAMP = :NRSEQPRODCAMP AND NRSEQBENEFICIO = :NRSEQBENEFICIO"};
// What the sale's own point movements still take from each consumer's campaign: the points it
// spent, less any already given back.
const Statement adqPontosVendaCanc{"adqPontosVendaCanc",
    "SELECT CDCLIENTE, CDCONSUMIDOR, CDCAMPANHA, SUM(VRSALDOCONS) AS VRSALDOCONS FROM MOVPONTOCONS "
    "WHERE CDFILIAL = :P_CDFILIAL AND CDCAIXA = :P_CDCAIXA AND NRSEQVENDA = :P_NRSEQVENDA "
    "GROUP BY CDCLIENTE, CDCONSUMIDOR, CDCAMPANHA HAVING SUM(VRSALDOCONS) <> 0 "
    "ORDER BY CDCLIENTE, CDCONSUMIDOR, CDCAMPANHA"};
// DTVALIDAPONTO is null on the returned points.
const Statement acmInsPontosCanc{"acmInsPontosCanc",
    "INSERT INTO MOVPONTOCONS (CDCLIENTE, CDCONSUMIDOR, CDCAMPANHA, VRSALDOCONS, DTVALIDAPONTO, CDFILIAL, CDCAIXA, "
    "NRSEQVENDA) VALUES (:CDCLIENTE, :CDCONSUMIDOR, :CDCAMPANHA, :VRSALDOCONS, NULL, :CDFILIAL, :CDCAIXA, :NRSEQVENDA)"};
// The reversal still owed to the online statement server; the export after the commit clears it.
const Statement acmExpExtCancPendente{"acmExpExtCancPendente",
    "UPDATE VENDA SET IDEXPEXTCANC = 'P' WHERE CDFILIAL = :CDFILIAL AND CDCAIXA = :CDCAIXA AND NRSEQVENDA = :NRSEQVENDA"};

// The cancelled debit still owed to the central base; the mirror after the commit clears it.
const Statement acmExpDebCentPendente{"acmExpDebCentPendente",
    "UPDATE VENDA SET IDEXPDEBCENT = 'P' WHERE CDFILIAL = :CDFILIAL AND CDCAIXA = :CDCAIXA AND NRSEQVENDA = :NRSEQVENDA"};

// Checked in order: the two electronic kinds, the consumer kind, "I", and then every other kind,
// unknown ones included, takes the non-fiscal lookup.
const Statement &lookupOf(const QString &kind)
{
    if (kind == QLatin1String("NFCe"))
        return adqCancNFCe;
    if (kind == QLatin1String("NFCe-Sat"))
        return adqCancSat;
    if (SaleCancellation::isConsumerKind(kind))
        return adqNFiscCons;
    if (kind == QLatin1String("I"))
        return adqItensCupom;
    return adqVendaNFisc;
}

// Every non-electronic kind takes the non-fiscal update; "I" never gets here, because
// writeCancellation rolls back first.
const Statement &saleUpdateOf(const QString &kind)
{
    if (kind == QLatin1String("NFCe"))
        return acmUpVendaCanNFCe;
    if (kind == QLatin1String("NFCe-Sat"))
        return acmUpVendaCanSat;
    return acmUpVendaCanNFisc;
}

// Reads row 0 only. An empty packet, a missing column or a blank value gives a null string; any
// other value is trimmed.
QString columnText(const DataPacket &rows, const char *name)
{
    if (rows.isEmpty() || rows.fieldIndex(QString::fromLatin1(name)) < 0)
        return {};
    const Variant value = rows.value(0, QString::fromLatin1(name));
    return value.isBlank() ? QString() : value.toString().trimmed();
}

// Gives 0 for an empty packet or a missing column, so a lookup without the column still fills the
// figure.
double columnMoney(const DataPacket &rows, const char *name)
{
    if (rows.isEmpty() || rows.fieldIndex(QString::fromLatin1(name)) < 0)
        return 0;
    return money(rows.value(0, QString::fromLatin1(name)));
}

// The sale whose takings a cancellation gives back, and the till's switches that decide whether
// the central base and the online statement server are owed the reversal.
struct GiveBackTarget
{
    QString CDFILIAL;
    QString CDCAIXA;
    QString NRSEQVENDA;
    QDateTime DTABERTUR;
    // "S" makes reverseStatementOf flag the sale for export and skip the roll-forward of balances.
    QString IDEXTCONSONLINE;
    // "S" makes reverseDebit flag the cancelled debit as owed to the central base.
    QString IDDEBCONSCENTRAL;
};

// Everything a sale took from its consumer and the consumer's company, given back inside the
// transaction that records the sale cancelled: the statement lines and family balances, the
// payroll debit (the consumer's rows and the company's), the benefits and the points.
class GiveBack
{
public:
    // Keeps references only: the target and the outcome must outlive the object. Both callers
    // build it inside the expression that runs it.
    GiveBack(Session &db, const GiveBackTarget &sale, Outcome &out) : m_db(db), m_sale(sale), m_out(out) {}

    // Short-circuits, so a failed step leaves the later ones unrun and its failure is read from
    // the session by the caller.
    bool run() { return reverseStatement() && reverseDebit() && giveBackBenefits() && giveBackPoints(); }

private:
    const GiveBackTarget &sale() const { return m_sale; }
    // Unprefixed names for the write statements; saleLookup gives the P_-prefixed names the
    // queries bind.
    Params saleKeyValues() const
    {
        return {{"CDFILIAL", sale().CDFILIAL}, {"CDCAIXA", sale().CDCAIXA}, {"NRSEQVENDA", sale().NRSEQVENDA}};
    }
    Params saleLookup() const
    {
        return {{"P_CDFILIAL", sale().CDFILIAL}, {"P_CDCAIXA", sale().CDCAIXA}, {"P_NRSEQVENDA", sale().NRSEQVENDA}};
    }
    bool reverseStatement();
    bool reverseStatementOf(const QString &client, const QString &consumerCode);
    bool reverseDebit();
    bool giveBackBenefits();
    bool giveBackPoints();

    Session &m_db;
    const GiveBackTarget &m_sale;
    Outcome &m_out;
};

class Cancellation
{
public:
    // Holds the request and the outcome by reference; run() fills the outcome.
    Cancellation(Session &db, const SaleCancelRequest &in, Outcome &out) : m_db(db), m_in(in), m_out(out) {}

    bool run(const DataPacket &rows);

private:
    // Valid only after run() has filled m_out.sale from the row; saleKeyValues depends on it.
    const CancelledSale &sale() const { return m_out.sale; }
    Params saleKeyValues() const
    {
        return {{"CDFILIAL", sale().CDFILIAL}, {"CDCAIXA", sale().CDCAIXA}, {"NRSEQVENDA", sale().NRSEQVENDA}};
    }
    bool markSale(const DataPacket &rows, bool *marked);
    bool releaseTab();

    Session &m_db;
    const SaleCancelRequest &m_in;
    Outcome &m_out;
};

// An IDIMPVENDA of "I" is kept, and any other value, blank included, is written as "A". After the
// update, rowsAffected shows whether this call found the sale still open.
bool Cancellation::markSale(const DataPacket &rows, bool *marked)
{
    const QString printed = columnText(rows, "IDIMPVENDA") == QLatin1String("I") ? QStringLiteral("I") : QStringLiteral("A");
    Params values = saleKeyValues();
    values += {{"DSOBSCANCUP", Schema::fitted("VENDA", "DSOBSCANCUP", m_in.DSOBSCANCUP)}, {"IDIMPVENDA", printed},
               {"CDSUPERVISOR", Schema::fitted("VENDA", "CDSUPERVISOR", m_in.CDSUPERVISOR)}};
    if (SaleCancellation::isElectronic(m_in.kind))
        values += {{"NRACESSOCANC", Schema::fitted("VENDA", "NRACESSOCANC", m_in.NRACESSOCANC)},
                   {"DSARQXMLCANCNFCE", m_in.DSARQXMLCANCNFCE}};
    // Zero rows affected means another till cancelled the sale first. *marked stays false and the
    // cash movements are left alone.
    if (!m_db.run(saleUpdateOf(m_in.kind), values))
        return false;
    *marked = m_db.rowsAffected() > 0;
    return !*marked || m_db.run(acmUpMovCan, saleKeyValues());
}

// A sale with no restaurant sale number has no tab to release, which counts as success.
bool Cancellation::releaseTab()
{
    if (sale().NRVENDAREST.isEmpty())
        return true;
    return m_db.run(acmUpdStatusComanda, {{"CDFILIAL", sale().CDFILIAL}, {"NRVENDAREST", sale().NRVENDAREST},
                                          {"NRCOMANDA", sale().NRCOMANDAVND}});
}

// Every "V" line of the sale comes back as a "C" line and every "E" line as an "F" line, each
// with its own sequence of the instant and the family's balance after it.
// The statement of every consumer whose lines the sale holds (the sale's own consumer, or the
// one its payments named where the sale's row names none).
bool GiveBack::reverseStatement()
{
    // reverseStatementOf runs once per consumer pair found, and the first failure stops the loop.
    DataPacket owners;
    if (!m_db.packet(adqConsExtratoVenda, saleLookup(), owners))
        return false;
    for (int row = 0; row < owners.rows.size(); ++row) {
        if (!reverseStatementOf(owners.value(row, "CDCLIENTE").toString().trimmed(),
                                owners.value(row, "CDCONSUMIDOR").toString().trimmed()))
            return false;
    }
    return true;
}

// Locks the consumer before reading the lines. A consumer with no line in the sale returns at
// once, leaving statementLines untouched.
bool GiveBack::reverseStatementOf(const QString &client, const QString &consumerCode)
{
    const Params consumer{{"P_CDCLIENTE", client}, {"P_CDCONSUMIDOR", consumerCode}};
    DataPacket locked, lines, first;
    if (!m_db.packet(adqTravaConsCanc, consumer, locked)
        || !m_db.packet(adqExtratoConsNFisc, saleLookup() + consumer, lines))
        return false;
    if (lines.isEmpty())
        return true;
    m_out.statementLines = true;
    if (!m_db.packet(adqMinDtExtratoCanc, consumer, first))
        return false;
    // One stamp serves every line of this call; nextStatementSequence gives each line its own
    // sequence under it.
    const QDateTime stamp = lineStamp();
    QMap<QString, double> balances;
    for (int row = 0; row < lines.rows.size(); ++row) {
        const QString family = lines.value(row, "CDFAMILISALD").toString();
        const bool loyalty = lines.value(row, "IDTPMOVEXT").toString() == QLatin1String("E");
        // The stored balance is loaded on a family's first line only; later lines carry on from
        // the running value. For example, stored 50.00 with lines of 12.30 and 7.50 writes
        // balances of 62.30 and then 69.80.
        if (!balances.contains(family)) {
            DataPacket stored;
            if (!m_db.packet(adqSaldoFamCanc, consumer + Params{{"P_CDFAMILISALD", family}}, stored))
                return false;
            balances[family] = Money::RoundDec(money(stored.value(0, "VRSALDCONFAM")), 2);
        }
        const double amount = Money::RoundDec(money(lines.value(row, "VRMOVEXTCONS")), 2);
        balances[family] = Money::RoundDec(balances[family] + amount, 2);
        QString sequence;
        if (!nextStatementSequence(m_db, client, consumerCode, family, stamp, sequence))
            return false;
        const QString description = loyalty ? QStringLiteral("QUB - Canc. Débito Fidelidade Caixa ")
                                            : QStringLiteral("QUB - Canc. venda, caixa ");
        if (!m_db.run(acmInsExtratoCanc,
                      {{"CDCLIENTE", client}, {"CDCONSUMIDOR", consumerCode}, {"CDFAMILISALD", family},
                       {"DTMOVEXTCONS", stamp}, {"NRSEQMOVEXT", sequence},
                       {"CDTIPORECE", lines.value(row, "CDTIPORECE")},
                       {"IDTPMOVEXT", loyalty ? QStringLiteral("F") : QStringLiteral("C")},
                       {"DSOPEEXTCONS", Schema::fitted("EXTRATOCONS", "DSOPEEXTCONS", description + sale().CDCAIXA)},
                       {"VRMOVEXTCONS", amount}, {"VRSALDCONEXT", balances[family]}, {"CDFILIAL", sale().CDFILIAL},
                       {"CDCAIXA", sale().CDCAIXA}, {"NRSEQVENDA", sale().NRSEQVENDA},
                       {"DTABERCAIX", sale().DTABERTUR.isValid() ? Variant(sale().DTABERTUR) : Variant::null()}}))
            return false;
    }
    // The final balance of each family is stored once, after all its lines are in, in the QMap's
    // key order.
    for (auto it = balances.cbegin(); it != balances.cend(); ++it) {
        if (!storeFamilyBalance(m_db, client, consumerCode, it.key(), it.value()))
            return false;
    }
    // With the online switch on, the sale is only flagged for export and the function returns
    // before the roll-forward.
    if (sale().IDEXTCONSONLINE == QLatin1String("S"))
        return m_db.run(acmExpExtCancPendente, saleKeyValues());
    // The carried balances from the consumer's first line on agree with the reversal.
    const QDateTime from = first.value(0, "DTMOVEXTCONS").toDateTime();
    for (auto it = balances.cbegin(); it != balances.cend(); ++it) {
        if (!rollForwardFamily(m_db, client, consumerCode, it.key(), from))
            return false;
    }
    return true;
}

// The sale's debit movements are marked cancelled ("X"); what the consumer's own rows took
// goes back onto the balance. The company's subsidy rows (no consumer) keep their figures.
bool GiveBack::reverseDebit()
{
    // Steps: read the open debit rows, mark them all 'X', flag the central export if the switch is
    // on, then put each consumer row's amount back.
    DataPacket moves;
    if (!m_db.packet(adqMoviClieCanc, saleLookup(), moves))
        return false;
    if (moves.isEmpty())
        return true;
    if (!m_db.run(acmUpdUltMovCli, saleKeyValues()))
        return false;
    if (sale().IDDEBCONSCENTRAL == QLatin1String("S") && !m_db.run(acmExpDebCentPendente, saleKeyValues()))
        return false;
    m_out.debitMovements = true;
    for (int row = 0; row < moves.rows.size(); ++row) {
        // Rows with no consumer belong to the company and are skipped after being marked.
        const QString consumer = moves.value(row, "CDCONSUMIDOR").toString().trimmed();
        if (consumer.isEmpty())
            continue;
        const double amount = Money::RoundDec(money(moves.value(row, "VRMOVCLI")), 2);
        const QString client = moves.value(row, "CDCLIENTE").toString();
        const QString sequence = moves.value(row, "NRSEQMOVCLI").toString();
        // Adds the amount to the sale's own row and to every later row of that consumer, from any
        // till. For example, 20.00 at sequence 40 raises rows 40, 41 and 42 by 20.00 each.
        if (!m_db.run(acmUpdSaldoMoviClieCanc, saleKeyValues() + Params{{"VRMOVCLI", amount}, {"CDCLIENTE", client},
                                                                        {"CDCONSUMIDOR", consumer}, {"NRSEQMOVCLI", sequence}}))
            return false;
    }
    return true;
}

// Copies the five key columns of each use as text and gives one use back per row.
bool GiveBack::giveBackBenefits()
{
    DataPacket uses;
    if (!m_db.packet(adqBeneficiosVenda, saleLookup(), uses))
        return false;
    for (int row = 0; row < uses.rows.size(); ++row) {
        Params key;
        for (const char *name : {"CDCLIENTE", "CDCONSUMIDOR", "CDCAMPANHA", "NRSEQPRODCAMP", "NRSEQBENEFICIO"})
            key.append({QString::fromLatin1(name), uses.value(row, QString::fromLatin1(name)).toString()});
        if (!m_db.run(acmUpdCancMovBeneficio, key))
            return false;
    }
    return true;
}

// The points the sale spent as its discount come back as a movement of their own beside the
// one that took them, so the consumer's points show both; a sale whose points came back already
// owes none.
bool GiveBack::giveBackPoints()
{
    // Inserts the negated net per campaign. A net of -30 inserts +30; a later run then sums 0,
    // HAVING drops the group, and nothing is returned twice.
    DataPacket owed;
    if (!m_db.packet(adqPontosVendaCanc, saleLookup(), owed))
        return false;
    for (int row = 0; row < owed.rows.size(); ++row) {
        if (!m_db.run(acmInsPontosCanc,
                      saleKeyValues() + Params{{"CDCLIENTE", owed.value(row, "CDCLIENTE")},
                                               {"CDCONSUMIDOR", owed.value(row, "CDCONSUMIDOR")},
                                               {"CDCAMPANHA", owed.value(row, "CDCAMPANHA")},
                                               {"VRSALDOCONS", -money(owed.value(row, "VRSALDOCONS"))}}))
            return false;
    }
    return true;
}

// The outcome is filled from the row first, because markSale and saleKeyValues read the sale's key
// from it.
bool Cancellation::run(const DataPacket &rows)
{
    m_out.sale = CancelledSale::fromRow(rows);
    bool marked = false;
    if (!markSale(rows, &marked))
        return false;
    if (!marked)
        return true; // cancelled meanwhile by another till: nothing more to give back
    m_out.cancelled = true;
    // The sale's key and opening time come from the row; the two switches come from the request.
    const GiveBackTarget target{sale().CDFILIAL, sale().CDCAIXA, sale().NRSEQVENDA, sale().DTABERTUR,
                                m_in.IDEXTCONSONLINE, m_in.IDDEBCONSCENTRAL};
    // The tab is released, then the give-back runs, then fileSteps; each step runs only if the one
    // before it succeeded.
    return releaseTab() && GiveBack(m_db, target, m_out).run() && SaleCancellation::fileSteps(m_db, m_in, m_out);
}

} // namespace

namespace SaleCancellation {

// True only for "NFCe" and "NFCe-Sat"; only these bind the access key and the XML in markSale.
bool isElectronic(const QString &kind)
{
    return kind == QLatin1String("NFCe") || kind == QLatin1String("NFCe-Sat");
}

// Only "C" selects the lookup of sales paid from the consumer's balance.
bool isConsumerKind(const QString &kind)
{
    return kind == QLatin1String("C");
}

// Reads row 0. A column the packet lacks comes out empty, or 0 for money and counts; NRTELGCOM and
// QTPAGTOAME, for instance, are not in CANC_SALE_COLUMNS.
CancelledSale CancelledSale::fromRow(const DataPacket &rows)
{
    CancelledSale sale;
    sale.CDFILIAL = columnText(rows, "CDFILIAL");
    sale.CDCAIXA = columnText(rows, "CDCAIXA");
    sale.NRSEQVENDA = columnText(rows, "NRSEQVENDA");
    sale.CDCLIENTE = columnText(rows, "CDCLIENTE");
    sale.CDCONSUMIDOR = columnText(rows, "CDCONSUMIDOR");
    sale.CDLOJA = columnText(rows, "CDLOJA");
    // DTABERTUR stays invalid when absent, and the statement lines then get a null DTABERCAIX.
    if (!rows.isEmpty() && rows.fieldIndex(QStringLiteral("DTABERTUR")) >= 0)
        sale.DTABERTUR = rows.value(0, QStringLiteral("DTABERTUR")).toDateTime();
    sale.NRVENDAREST = columnText(rows, "NRVENDAREST");
    sale.NRCOMANDAVND = columnText(rows, "NRCOMANDAVND");
    sale.NRCPFFID4ALL = columnText(rows, "NRCPFFID4ALL");
    sale.NRCPFFIDUDS = columnText(rows, "NRCPFFIDUDS");
    sale.IDPEDINTEPROMO = columnText(rows, "IDPEDINTEPROMO");
    sale.NRINSCRCONS = columnText(rows, "NRINSCRCONS");
    sale.IDREQVALPRE = columnText(rows, "IDREQVALPRE");
    sale.IDREQCOREBANC = columnText(rows, "IDREQCOREBANC");
    sale.NRCPFCOREBANC = columnText(rows, "NRCPFCOREBANC");
    sale.IDCUPOMVIMO = columnText(rows, "IDCUPOMVIMO");
    sale.IDBENEFVIMO = columnText(rows, "IDBENEFVIMO");
    sale.NRTELVIMO = columnText(rows, "NRTELVIMO");
    sale.VRTOTVIMO = columnMoney(rows, "VRTOTVIMO");
    sale.NRCPFFIXECRM = columnText(rows, "NRCPFFIXECRM");
    sale.VRRESGFIXECRM = columnMoney(rows, "VRRESGFIXECRM");
    sale.NRIDBONUSCRM = columnText(rows, "NRIDBONUSCRM");
    sale.NRNFCECRMBONUS = columnText(rows, "NRNFCECRMBONUS");
    sale.NRTELGCOM = columnText(rows, "NRTELGCOM");
    // An empty or non-numeric text converts to 0 payments.
    sale.walletPayments = columnText(rows, "QTPAGTOAME").toInt();
    return sale;
}

// Answers an empty Variant when nothing was found, when the kind is "I" or when another till
// cancelled first; otherwise the commit's result or the first failure. `items` keeps the rows
// found, except in the race case.
Variant writeCancellation(const SaleCancelRequest &request, DataPacket &items, Outcome &outcome)
{
    ServerCall call;
    TransactionScope transaction(call);
    if (!call.module().InTransaction())
        return call.module().lastFailure();
    Session db(call.session());
    Params lookup{{"P_CDFILIAL", request.CDFILIAL}, {"P_CDCAIXA", request.CDCAIXA}, {"P_NUMERO", request.number}};
    // adqItensCupom has no date parameter, so the date is bound only for the other kinds.
    if (request.kind != QLatin1String("I"))
        lookup.append({QStringLiteral("P_DTABERTUR"), request.DTABERTUR});
    if (!db.packet(lookupOf(request.kind), lookup, items))
        return db.failure();
    // For "I" the items found stay in `items` for the caller, but nothing is written.
    if (items.isEmpty() || request.kind == QLatin1String("I")) {
        transaction.rollback(); // nothing found, or the items of a sale already cancelled: nothing written
        return Variant();
    }
    Cancellation cancellation(db, request, outcome);
    if (!cancellation.run(items))
        return db.failure();
    // The sale's points come back inside the same transaction.
    if (outcome.cancelled) {
        // Runs only when this call marked the sale, so a sale cancelled elsewhere is not rescored.
        const Variant points = Srv_Kal51000::AtualizaPontuacao(outcome.sale.CDFILIAL, outcome.sale.CDCAIXA,
                                                              outcome.sale.NRSEQVENDA);
        if (points.isFailure())
            return points;
    } else {
        items.rows.clear(); // another till cancelled it first: as for a sale not found
    }
    // Commits the marks and the give-back together, including the case where only the race was
    // detected.
    return transaction.commit();
}

} // namespace SaleCancellation

namespace Srv_Kal51000 {

// Gives back an existing sale's takings over the caller's connection, with no transaction scope of
// its own. It neither marks the sale nor releases a tab nor updates the points. A sale not found
// answers an empty Variant; cancelled is set because the row is treated as already cancelled.
Variant devolveVendaCancelada(Qub_movrela::DbConnection &connection, const SaleGiveBack &request)
{
    Session db(connection);
    DataPacket found;
    if (!SaleCancellation::saleRow(db, request.CDFILIAL, request.CDCAIXA, request.NRSEQVENDA, found))
        return db.failure();
    if (found.isEmpty())
        return Variant();
    Outcome outcome;
    outcome.sale = CancelledSale::fromRow(found);
    outcome.cancelled = true;
    const GiveBackTarget target{request.CDFILIAL, request.CDCAIXA, request.NRSEQVENDA, outcome.sale.DTABERTUR,
                                request.till.IDEXTCONSONLINE, request.till.IDDEBCONSCENTRAL};
    if (!GiveBack(db, target, outcome).run() || !SaleCancellation::fileSteps(db, request.till, outcome))
        return db.failure();
    return Variant();
}

} // namespace Srv_Kal51000
