/*
 * Handles loyalty campaigns of kind 'C': it reads which products have campaigns and benefits,
 * grants benefit balances in MOVBENEFICIOCTR and records each use in MOVBENEFICIOCONS.
 * setMovBeneficio takes a use by decrementing the balance and writing a use row whose NRSEQVENDA
 * is openSale, which marks it as a reservation. setDevolveBeneficioItem and setApagaBeneficio
 * delete reservations and add the same number of uses back. After the sale is saved,
 * setVendaBeneficioBalcao moves the desk's reservations onto the sale and binds each one to its
 * sold item through bindUses and bindUse; uses of cancelled items are deleted and returned. Every
 * write function runs its statements in one TransactionScope and commits at the end.
 */
#include "srv_loyalty.h"

#include "servercall.h"
#include "srv_orders.h"

#include <outside/consiste.h>

#include <runtime/clock.h>

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

// A use is a reservation while its sale is still open.
const QString openSale = QStringLiteral("9999999");

// Rows of the branch's kind-'C' campaigns that list the product, sorted by campaign and then by
// product sequence.
const Statement adqProdPromoFidelidade{"adqProdPromoFidelidade",
    "SELECT P.CDPRODUTO, P.NRSEQPRODCAMP FROM PRODCAMPANHA P "
    "JOIN CAMPANHA C ON C.CDCAMPANHA = P.CDCAMPANHA JOIN FILICAMPANHA F ON F.CDCAMPANHA = C.CDCAMPANHA "
    "WHERE F.CDFILIAL = :P_CDFILIAL AND P.CDPRODUTO = :P_CDPRODUTO AND C.IDCAMPANHA = 'C' "
    "ORDER BY P.CDCAMPANHA, P.NRSEQPRODCAMP"};
// The same rows for several products in one read: the products go as one JSON array.
const Statement adqProdsPromoFidelidade{"adqProdsPromoFidelidade",
    "SELECT P.CDPRODUTO, P.NRSEQPRODCAMP FROM PRODCAMPANHA P "
    "JOIN CAMPANHA C ON C.CDCAMPANHA = P.CDCAMPANHA JOIN FILICAMPANHA F ON F.CDCAMPANHA = C.CDCAMPANHA "
    "WHERE F.CDFILIAL = :P_CDFILIAL AND P.CDPRODUTO IN (SELECT value FROM json_each(:P_CDPRODUTOS)) "
    "AND C.IDCAMPANHA = 'C' ORDER BY P.CDCAMPANHA, P.NRSEQPRODCAMP",
    {.postgresql = "SELECT P.CDPRODUTO, P.NRSEQPRODCAMP FROM PRODCAMPANHA P "
                   "JOIN CAMPANHA C ON C.CDCAMPANHA = P.CDCAMPANHA JOIN FILICAMPANHA F ON F.CDCAMPANHA = C.CDCAMPANHA "
                   "WHERE F.CDFILIAL = :P_CDFILIAL "
                   "AND P.CDPRODUTO IN (SELECT json_array_elements_text(CAST(:P_CDPRODUTOS AS JSON))) "
                   "AND C.IDCAMPANHA = 'C' ORDER BY P.CDCAMPANHA, P.NRSEQPRODCAMP"}};
// Benefits of one campaign product line (NRSEQPRODCAMP) of the product in the branch's kind-'C'
// campaigns, with the campaign's validity dates and each benefit's quantity, value, days of
// validity and activation type.
const Statement adqMovFidelidade{"adqMovFidelidade",
    "SELECT B.CDCAMPANHA, B.NRSEQPRODCAMP, B.NRSEQBENEFICIO, B.IDTPBENEFICIO, C.DTINIVIGCAMP, C.DTFIMVIGCAMP, "
    "B.QTBENEFICIOCAMP, B.NRDIASVALBENECAMP, B.VRBENEFICIO, B.IDTPATIVABENEFICIO FROM BENEFICIOCAMP B "
    "JOIN PRODCAMPANHA P ON P.CDCAMPANHA = B.CDCAMPANHA AND P.NRSEQPRODCAMP = B.NRSEQPRODCAMP "
    "JOIN CAMPANHA C ON C.CDCAMPANHA = B.CDCAMPANHA JOIN FILICAMPANHA F ON F.CDCAMPANHA = C.CDCAMPANHA "
    "WHERE F.CDFILIAL = :P_CDFILIAL AND B.NRSEQPRODCAMP = :P_NRSEQPRODCAMP AND P.CDPRODUTO = :P_CDPRODUTO "
    "AND C.IDCAMPANHA = 'C' ORDER BY B.CDCAMPANHA, B.NRSEQBENEFICIO"};
// Grants a balance: QTDEBENEFICIO is the number of uses, and IDIMPTMOVCTR is written as 'I' by the
// statement itself.
const Statement acmInsMovBeneficioCtr{"acmInsMovBeneficioCtr",
    "INSERT INTO MOVBENEFICIOCTR (CDCLIENTE, CDCONSUMIDOR, CDCAMPANHA, NRSEQPRODCAMP, NRSEQBENEFICIO, "
    "IDTPDESBENECONS, QTDEBENEFICIO, VRDESBENECONS, DTINIVALBENECONS, DTFIMVALBENECONS, IDIMPTMOVCTR) "
    "VALUES (:CDCLIENTE, :CDCONSUMIDOR, :CDCAMPANHA, :NRSEQPRODCAMP, :NRSEQBENEFICIO, :IDTPDESBENECONS, "
    ":QTDEBENEFICIO, :VRDESBENECONS, :DTINIVALBENECONS, :DTFIMVALBENECONS, 'I')"};
// Finds any balance row of the consumer, whatever its campaign or quantity.
const Statement adqCadBeneficio{"adqCadBeneficio",
    "SELECT 1 AS EXISTE FROM MOVBENEFICIOCTR WHERE CDCLIENTE = :P_CDCLIENTE AND CDCONSUMIDOR = :P_CDCONSUMIDOR"};
// Sorted with the largest quantity first and NULLs last, so the first row carries the consumer's
// largest balance for the product.
const Statement adqMovBeneFidelidade{"adqMovBeneFidelidade",
    "SELECT M.QTDEBENEFICIO FROM MOVBENEFICIOCTR M JOIN PRODBENECAMP P ON P.CDCAMPANHA = M.CDCAMPANHA "
    "AND P.NRSEQPRODCAMP = M.NRSEQPRODCAMP AND P.NRSEQBENECAMP = M.NRSEQBENEFICIO "
    "WHERE M.CDCLIENTE = :P_CDCLIENTE AND M.CDCONSUMIDOR = :P_CDCONSUMIDOR AND P.CDPRODUTO = :P_CDPRODUTO "
    "ORDER BY M.QTDEBENEFICIO DESC NULLS LAST"};
const Statement adqValProdBeneficio{"adqValProdBeneficio",
    "SELECT 1 AS EXISTE FROM PRODBENECAMP WHERE CDCAMPANHA = :P_CDCAMPANHA AND NRSEQPRODCAMP = :P_NRSEQPRODCAMP "
    "AND NRSEQBENECAMP = :P_NRSEQBENECAMP AND CDPRODUTO = :P_CDPRODUTO"};
// Valid today: the validity's first day is not after today and its last day not before.
const Statement adqListaBeneficio{"adqListaBeneficio",
    "SELECT M.QTDEBENEFICIO, M.CDCAMPANHA, M.IDTPDESBENECONS, M.VRDESBENECONS, M.NRSEQPRODCAMP, "
    "M.NRSEQBENEFICIO, C.CDIDCONSUMID FROM MOVBENEFICIOCTR M "
    "JOIN CONSUMIDOR C ON C.CDCLIENTE = M.CDCLIENTE AND C.CDCONSUMIDOR = M.CDCONSUMIDOR "
    "WHERE M.CDCLIENTE = :P_CDCLIENTE AND M.CDCONSUMIDOR = :P_CDCONSUMIDOR AND M.QTDEBENEFICIO >= 1 "
    "AND M.DTINIVALBENECONS < :P_AMANHA AND M.DTFIMVALBENECONS >= :P_HOJE "
    "ORDER BY M.CDCAMPANHA, M.NRSEQPRODCAMP, M.NRSEQBENEFICIO"};

// Takes a use only while one is left: the check and the decrement are one statement, so two
// tills can never both take the last use.
const Statement acmTiraUsoBeneficio{"acmTiraUsoBeneficio",
    "UPDATE MOVBENEFICIOCTR SET QTDEBENEFICIO = QTDEBENEFICIO - 1, IDIMPTMOVCTR = 'I' "
    "WHERE CDCLIENTE = :CDCLIENTE AND CDCONSUMIDOR = :CDCONSUMIDOR AND CDCAMPANHA = :CDCAMPANHA "
    "AND NRSEQPRODCAMP = :NRSEQPRODCAMP AND NRSEQBENEFICIO = :NRSEQBENEFICIO AND QTDEBENEFICIO >= 1"};
// Records one use with IDIMPTMOV 'I'; NRSEQVENDA holds openSale while the use is only a
// reservation.
const Statement acmInsMovBeneficioCons{"acmInsMovBeneficioCons",
    "INSERT INTO MOVBENEFICIOCONS (NRSEQBENECONS, CDCAMPANHA, NRSEQPRODCAMP, NRSEQBENEFICIO, CDCLIENTE, "
    "CDCONSUMIDOR, DTUTBENECONS, IDIMPTMOV, CDFILIAL, CDCAIXA, NRSEQVENDA, NRSEQUITVEND) VALUES (:NRSEQBENECONS, "
    ":CDCAMPANHA, :NRSEQPRODCAMP, :NRSEQBENEFICIO, :CDCLIENTE, :CDCONSUMIDOR, :DTUTBENECONS, 'I', :CDFILIAL, "
    ":CDCAIXA, :NRSEQVENDA, :NRSEQUITVEND)"};

// Moves every reservation of the desk (NRSEQVENDA equal to NRSEQVENDAABERTA) to the saved sale's
// number in one statement.
const Statement acmVendaBeneficio{"acmVendaBeneficio",
    "UPDATE MOVBENEFICIOCONS SET NRSEQVENDA = :NRSEQVENDA "
    "WHERE CDFILIAL = :CDFILIAL AND CDCAIXA = :CDCAIXA AND NRSEQVENDA = :NRSEQVENDAABERTA"};
const Statement adqUsosVenda{"adqUsosVenda",
    "SELECT NRSEQBENECONS, NRSEQUITVEND, NRSEQBENEFICIO, CDCLIENTE, CDCONSUMIDOR FROM MOVBENEFICIOCONS "
    "WHERE CDFILIAL = :P_CDFILIAL AND CDCAIXA = :P_CDCAIXA AND NRSEQVENDA = :P_NRSEQVENDA ORDER BY NRSEQBENECONS"};
// The sold item at the given receipt order NRORDITCUPFIS.
const Statement adqItemCupom{"adqItemCupom",
    "SELECT NRSEQUITVEND FROM ITEMVENDA WHERE CDFILIAL = :P_CDFILIAL AND CDCAIXA = :P_CDCAIXA "
    "AND NRSEQVENDA = :P_NRSEQVENDA AND NRORDITCUPFIS = :P_NRORDITCUPFIS"};
const Statement acmUsoItemVenda{"acmUsoItemVenda",
    "UPDATE MOVBENEFICIOCONS SET NRSEQUITVEND = :NRSEQUITVEND WHERE CDFILIAL = :CDFILIAL AND CDCAIXA = :CDCAIXA "
    "AND NRSEQVENDA = :NRSEQVENDA AND NRSEQBENECONS = :NRSEQBENECONS"};
// The cancelled item at the given receipt order NRORDITCUPFISCA.
const Statement adqItemCupomCancelado{"adqItemCupomCancelado",
    "SELECT NRSEQITVENDC FROM ITVENDACAN WHERE CDFILIAL = :P_CDFILIAL AND CDCAIXA = :P_CDCAIXA "
    "AND NRSEQVENDA = :P_NRSEQVENDA AND NRORDITCUPFISCA = :P_NRORDITCUPFISCA"};
// The use of a cancelled line still holds the line's receipt order when no sold item took
// it; the cancelled item's own number is matched as well.
const Statement acmApagaUsoCancelado{"acmApagaUsoCancelado",
    "DELETE FROM MOVBENEFICIOCONS WHERE CDFILIAL = :CDFILIAL AND CDCAIXA = :CDCAIXA AND NRSEQVENDA = :NRSEQVENDA "
    "AND NRSEQBENECONS = :NRSEQBENECONS AND (NRSEQUITVEND = :NRSEQUITVEND OR NRSEQUITVEND = :NRSEQUITVENDORIG)"};
const Statement acmDevolveUsoBeneficio{"acmDevolveUsoBeneficio",
    "UPDATE MOVBENEFICIOCTR SET QTDEBENEFICIO = QTDEBENEFICIO + 1 "
    "WHERE CDCLIENTE = :CDCLIENTE AND CDCONSUMIDOR = :CDCONSUMIDOR AND NRSEQBENEFICIO = :NRSEQBENEFICIO"};

// The desk's reservations for one sale line, lowest NRSEQBENECONS first, so the last row is the
// one with the highest number.
const Statement adqReservaItem{"adqReservaItem",
    "SELECT NRSEQBENECONS, CDCLIENTE, CDCONSUMIDOR, CDCAMPANHA, NRSEQPRODCAMP, NRSEQBENEFICIO FROM MOVBENEFICIOCONS "
    "WHERE CDFILIAL = :P_CDFILIAL AND CDCAIXA = :P_CDCAIXA AND NRSEQVENDA = :P_NRSEQVENDA "
    "AND NRSEQUITVEND = :P_NRSEQUITVEND ORDER BY NRSEQBENECONS"};
const Statement acmApagaReservaItem{"acmApagaReservaItem",
    "DELETE FROM MOVBENEFICIOCONS WHERE CDFILIAL = :CDFILIAL AND CDCAIXA = :CDCAIXA AND NRSEQVENDA = :NRSEQVENDA "
    "AND NRSEQBENECONS = :NRSEQBENECONS"};
// Gives one use back to the exact balance row that the reservation came from.
const Statement acmDevolveReservaItem{"acmDevolveReservaItem",
    "UPDATE MOVBENEFICIOCTR SET QTDEBENEFICIO = QTDEBENEFICIO + 1, IDIMPTMOVCTR = 'I' "
    "WHERE CDCLIENTE = :CDCLIENTE AND CDCONSUMIDOR = :CDCONSUMIDOR AND CDCAMPANHA = :CDCAMPANHA "
    "AND NRSEQPRODCAMP = :NRSEQPRODCAMP AND NRSEQBENEFICIO = :NRSEQBENEFICIO"};

// Deletes every reservation of one benefit under the open sale, whatever its desk or line.
const Statement acmApagaReservas{"acmApagaReservas",
    "DELETE FROM MOVBENEFICIOCONS WHERE CDCLIENTE = :CDCLIENTE AND CDCONSUMIDOR = :CDCONSUMIDOR "
    "AND CDCAMPANHA = :CDCAMPANHA AND NRSEQPRODCAMP = :NRSEQPRODCAMP AND NRSEQBENEFICIO = :NRSEQBENEFICIO "
    "AND NRSEQVENDA = :NRSEQVENDA"};
// Adds back as many uses as the caller passes in QTDEBENEFICIO, in one update.
const Statement acmDevolveReservas{"acmDevolveReservas",
    "UPDATE MOVBENEFICIOCTR SET QTDEBENEFICIO = QTDEBENEFICIO + :QTDEBENEFICIO "
    "WHERE CDCLIENTE = :CDCLIENTE AND CDCONSUMIDOR = :CDCONSUMIDOR AND CDCAMPANHA = :CDCAMPANHA "
    "AND NRSEQPRODCAMP = :NRSEQPRODCAMP AND NRSEQBENEFICIO = :NRSEQBENEFICIO"};

// Write parameters that name one balance row; the names carry no P_ prefix, as the write
// statements expect.
Params benefitKey(const QString &CDCLIENTE, const QString &CDCONSUMIDOR, const QString &CDCAMPANHA,
                  const QString &NRSEQPRODCAMP, const QString &NRSEQBENEFICIO)
{
    return {{"CDCLIENTE", CDCLIENTE}, {"CDCONSUMIDOR", CDCONSUMIDOR}, {"CDCAMPANHA", CDCAMPANHA},
            {"NRSEQPRODCAMP", NRSEQPRODCAMP}, {"NRSEQBENEFICIO", NRSEQBENEFICIO}};
}

// One MOVBENEFICIOCONS row as bindUse needs it; NRSEQUITVEND holds the line's receipt order until
// the use is bound to a sold item.
struct Use
{
    QString NRSEQBENECONS;
    QString NRSEQUITVEND;
    QString NRSEQBENEFICIO;
    QString CDCLIENTE;
    QString CDCONSUMIDOR;
};

// Binds one use to the sale item of its receipt order; a use of an item cancelled before the
// sale was saved is deleted and given back (only when it was indeed deleted, so a use is
// never both kept and returned).
Variant bindUse(ServerCall &call, const Params &sale, const Use &use)
{
    // The receipt order looked up is the use's NRSEQUITVEND passed through Consiste::Ajusta with
    // 5.
    const QString order = Consiste::Ajusta(use.NRSEQUITVEND, 5);
    Params lookup;
    // Read statements name their parameters with P_ and write statements without, so the sale's
    // CDFILIAL becomes P_CDFILIAL in lookup, while sale itself goes to the writes.
    for (const Param &p : sale)
        lookup.append({QStringLiteral("P_") + p.name, p.value});
    // itemNumber starts as the stored receipt order and becomes the sold item's number once the
    // use is bound; the delete below matches either.
    QString itemNumber = use.NRSEQUITVEND;
    const Variant item = call.value(adqItemCupom, lookup + Params{{"P_NRORDITCUPFIS", order}}, "NRSEQUITVEND");
    if (item.isFailure())
        return item;
    // A blank answer means no sold item has that order, and the use keeps its receipt order.
    if (!item.isBlank()) {
        itemNumber = item.toString();
        const Variant bound = call.write(acmUsoItemVenda, sale + Params{{"NRSEQUITVEND", itemNumber},
                                                                         {"NRSEQBENECONS", use.NRSEQBENECONS}});
        if (bound.isFailure())
            return bound;
    }
    const Variant cancelled = call.value(adqItemCupomCancelado, lookup + Params{{"P_NRORDITCUPFISCA", order}},
                                         "NRSEQITVENDC");
    // With no cancelled item at that order the binding ends with an empty answer; a failed read
    // returns its failure.
    if (cancelled.isFailure() || cancelled.isBlank())
        return cancelled.isFailure() ? cancelled : Variant();
    const Variant deleted = call.write(acmApagaUsoCancelado, sale + Params{{"NRSEQBENECONS", use.NRSEQBENECONS},
                                                                            {"NRSEQUITVEND", cancelled.toString()},
                                                                            {"NRSEQUITVENDORIG", itemNumber}});
    // When the delete removed no row, the write's own answer is returned and no use is added back.
    if (deleted.isFailure() || call.rowsAffected() <= 0)
        return deleted;
    return call.write(acmDevolveUsoBeneficio, {{"CDCLIENTE", use.CDCLIENTE}, {"CDCONSUMIDOR", use.CDCONSUMIDOR},
                                               {"NRSEQBENEFICIO", use.NRSEQBENEFICIO}});
}

// Rows become uses in packet order, which is the NRSEQBENECONS order of adqUsosVenda.
QList<Use> usesOf(const DataPacket &packet)
{
    QList<Use> uses;
    for (int row = 0; row < packet.rows.size(); ++row) {
        uses.append({packet.value(row, "NRSEQBENECONS").toString(), packet.value(row, "NRSEQUITVEND").toString(),
                     packet.value(row, "NRSEQBENEFICIO").toString(), packet.value(row, "CDCLIENTE").toString(),
                     packet.value(row, "CDCONSUMIDOR").toString()});
    }
    return uses;
}

} // namespace

namespace Srv_Kal51000 {

Variant getProdPromoFidelidade(const QString &CDFILIAL, const QString &CDPRODUTO)
{
    return ServerCall().packet(adqProdPromoFidelidade, {{"P_CDFILIAL", CDFILIAL}, {"P_CDPRODUTO", CDPRODUTO}});
}

Variant getProdPromoFidelidadeLista(const QString &CDFILIAL, const QStringList &CDPRODUTOS)
{
    // Example: products 10 and 20 go as the text ["10","20"]; an empty list gives [] and no rows.
    // The default statement unpacks the array with json_each, and PostgreSQL with
    // json_array_elements_text.
    const QByteArray products = QJsonDocument(QJsonArray::fromStringList(CDPRODUTOS)).toJson(QJsonDocument::Compact);
    return ServerCall().packet(adqProdsPromoFidelidade,
                               {{"P_CDFILIAL", CDFILIAL}, {"P_CDPRODUTOS", QString::fromUtf8(products)}});
}

Variant getCamposPromoFidelidade(const QString &CDFILIAL, const QString &CDPRODUTO)
{
    // Answers exactly as getProdPromoFidelidade, with the same read.
    return getProdPromoFidelidade(CDFILIAL, CDPRODUTO);
}

Variant getMovFidelidade(const QString &CDFILIAL, const QString &NRSEQPRODCAMP, const QString &CDPRODUTO)
{
    return ServerCall().packet(adqMovFidelidade, {{"P_CDFILIAL", CDFILIAL}, {"P_NRSEQPRODCAMP", NRSEQPRODCAMP},
                                                  {"P_CDPRODUTO", CDPRODUTO}});
}

// The first argument is not used.
Variant setMovFidelidade(const QString &, const QString &CDCAMPANHA, const QString &NRSEQPRODCAMP,
                         const QString &NRSEQBENEFICIO, const QString &CDCLIENTE, const QString &CDCONSUMIDOR,
                         const QString &IDTPDESBENECONS, const QDateTime &DTINIVALBENECONS,
                         const QDateTime &DTFIMVALBENECONS, double VRDESBENECONS, int QTDEBENEFICIO)
{
    return ServerCall().write(acmInsMovBeneficioCtr,
                              benefitKey(CDCLIENTE, CDCONSUMIDOR, CDCAMPANHA, NRSEQPRODCAMP, NRSEQBENEFICIO) + Params{
                                  {"IDTPDESBENECONS", IDTPDESBENECONS}, {"QTDEBENEFICIO", QTDEBENEFICIO},
                                  {"VRDESBENECONS", VRDESBENECONS}, {"DTINIVALBENECONS", DTINIVALBENECONS},
                                  {"DTFIMVALBENECONS", DTFIMVALBENECONS}});
}

bool getCadBeneficio(const QString &CDCLIENTE, const QString &CDCONSUMIDOR)
{
    // The outcome map inverts the question: true when the consumer has no balance row yet, false
    // when one exists or the read fails.
    return ServerCall().exists(adqCadBeneficio, {{"P_CDCLIENTE", CDCLIENTE}, {"P_CDCONSUMIDOR", CDCONSUMIDOR}},
                               {.found = false, .missing = true, .failed = false});
}

bool getMovBeneFidelidade(const QString &CDCLIENTE, const QString &CDCONSUMIDOR, const QString &CDPRODUTO)
{
    const Variant uses = ServerCall().value(adqMovBeneFidelidade, {{"P_CDCLIENTE", CDCLIENTE},
        {"P_CDCONSUMIDOR", CDCONSUMIDOR}, {"P_CDPRODUTO", CDPRODUTO}}, "QTDEBENEFICIO");
    // True only when the read succeeds and the largest balance it returns is above zero.
    return !uses.isFailure() && uses.toDouble() > 0;
}

bool getValProdBeneficio(const QString &CDCAMPANHA, const QString &NRSEQPRODCAMP, const QString &NRSEQBENECAMP,
                         const QString &CDPRODUTO)
{
    return ServerCall().exists(adqValProdBeneficio, {{"P_CDCAMPANHA", CDCAMPANHA}, {"P_NRSEQPRODCAMP", NRSEQPRODCAMP},
                                                     {"P_NRSEQBENECAMP", NRSEQBENECAMP}, {"P_CDPRODUTO", CDPRODUTO}});
}

Variant getListaBeneficio(const QString &CDCLIENTE, const QString &CDCONSUMIDOR)
{
    // today is midnight of the clock's date and P_AMANHA the next midnight. A validity starting at
    // 15:00 today is before the next midnight and counts; one ending at 00:00 today equals today's
    // midnight and counts too.
    const QDateTime today(Clock::now().date(), QTime(0, 0));
    return ServerCall().packet(adqListaBeneficio, {{"P_CDCLIENTE", CDCLIENTE}, {"P_CDCONSUMIDOR", CDCONSUMIDOR},
                                                   {"P_HOJE", today}, {"P_AMANHA", today.addDays(1)}});
}

Variant PrxFidelidade(const QString &CDFILIAL, int count)
{
    // Draws count numbers from PrxPedidoQub, the same source setMovBeneficio draws use numbers
    // from.
    return PrxPedidoQub(CDFILIAL, count);
}

Variant setMovBeneficio(const QString &CDFILIAL, const QString &CDCAIXA, const QString &CDCAMPANHA,
                        const QString &NRSEQPRODCAMP, const QString &NRSEQBENEFICIO, const QString &CDCLIENTE,
                        const QString &CDCONSUMIDOR, const QString &, const QString &, const QString &,
                        const QString &, const QString &NRSEQUITVEND)
{
    // The number is drawn (and checked) before anything is written.
    const Variant number = PrxPedidoQub(CDFILIAL, 1);
    if (number.isFailure())
        return number;
    const Params key = benefitKey(CDCLIENTE, CDCONSUMIDOR, CDCAMPANHA, NRSEQPRODCAMP, NRSEQBENEFICIO);
    // The decrement and the use row share one transaction; any return before the commit leaves
    // both undone.
    ServerCall call;
    TransactionScope transaction(call);
    if (Variant r = call.write(acmTiraUsoBeneficio, key); r.isFailure())
        return r;
    // No row matches when the balance is spent (QTDEBENEFICIO below 1) or the key names no
    // balance; either way no use row is written. Example: with one use left, two tills decrement,
    // one gets a count of 1 and the other 0.
    if (call.rowsAffected() != 1)
        return Variant::failure(QStringLiteral("Benefício sem uso disponível: %1/%2/%3")
                                    .arg(CDCAMPANHA, NRSEQPRODCAMP, NRSEQBENEFICIO));
    // The use goes in as a reservation under openSale, keeping the NRSEQUITVEND the caller gave,
    // which bindUse later reads as the receipt order.
    if (Variant r = call.write(acmInsMovBeneficioCons, key + Params{{"NRSEQBENECONS", number},
            {"DTUTBENECONS", Clock::now()}, {"CDFILIAL", CDFILIAL}, {"CDCAIXA", CDCAIXA},
            {"NRSEQVENDA", openSale}, {"NRSEQUITVEND", NRSEQUITVEND}}); r.isFailure())
        return r;
    return transaction.commit();
}

namespace {

const Statement adqReservasCaixa{"adqReservasCaixa",
    "SELECT COUNT(*) AS TOTAL FROM MOVBENEFICIOCONS WHERE CDFILIAL = :P_CDFILIAL AND CDCAIXA = :P_CDCAIXA "
    "AND NRSEQVENDA = :P_NRSEQVENDA"};

// How many uses the desk holds reserved for its open sale.
Variant reservedUses(const QString &CDFILIAL, const QString &CDCAIXA)
{
    return ServerCall().value(adqReservasCaixa, {{"P_CDFILIAL", CDFILIAL}, {"P_CDCAIXA", CDCAIXA},
                                                 {"P_NRSEQVENDA", openSale}}, "TOTAL");
}

// What one binding attempt answered, and whether the session was lost with it.
struct Binding
{
    Variant answer;
    bool cut = false; // the server ended the session before the answer to the COMMIT came
};

Binding bindUses(const QString &NRSEQVENDA, const QString &CDFILIAL, const QString &CDCAIXA)
{
    // Write parameters of the saved sale; the reads get their own P_ names.
    const Params sale{{"CDFILIAL", CDFILIAL}, {"CDCAIXA", CDCAIXA}, {"NRSEQVENDA", NRSEQVENDA}};
    ServerCall call;
    // One transaction for both steps, so a failure never leaves uses half bound.
    TransactionScope transaction(call);
    // Every early return records whether the failing statement's session was lost, so cut can be
    // set before the commit too.
    const auto failed = [&call](const Variant &failure) { return Binding{failure, call.lastError().lost()}; };
    // Moves the desk's reservations onto the sale first; the read below then finds them under the
    // real sale number.
    if (Variant r = call.write(acmVendaBeneficio, sale + Params{{"NRSEQVENDAABERTA", openSale}}); r.isFailure())
        return failed(r);
    const Variant uses = call.packet(adqUsosVenda, {{"P_CDFILIAL", CDFILIAL}, {"P_CDCAIXA", CDCAIXA},
                                                    {"P_NRSEQVENDA", NRSEQVENDA}});
    if (uses.isFailure())
        return failed(uses);
    // Uses are bound in NRSEQBENECONS order; the first failure ends the attempt before the commit.
    for (const Use &use : usesOf(uses.packet())) {
        if (Variant r = bindUse(call, sale, use); r.isFailure())
            return failed(r);
    }
    const Variant committed = transaction.commit();
    // A failed commit takes its lost flag from the call's session rather than from the call.
    return {committed, committed.isFailure() && call.session().lastError().lost()};
}

} // namespace

// The sale is saved when this runs, so a session the server ended under it must not leave the
// cashier a message about a sale still to be made: uses still reserved for the desk say the
// binding was not committed, and it is made once more on a fresh session; none left, it was
// (or there was nothing to bind). Never inside a transaction a caller opened, which the lost
// session took with it.
Variant setVendaBeneficioBalcao(const QString &NRSEQVENDA, const QString &CDFILIAL, const QString &CDCAIXA)
{
    // joined is true when a caller's transaction is open; the count before binding and the retry
    // are both skipped then.
    const bool joined = ServerCall().module().InTransaction();
    // A desk with no use reserved has nothing to bind: one read, where the binding's two
    // transactions would find nothing (most sales use no benefit).
    if (!joined) {
        const Variant reserved = reservedUses(CDFILIAL, CDCAIXA);
        // A failed count does not stop the binding; only a successful count of zero skips it.
        if (!reserved.isFailure() && reserved.toInt() == 0)
            return Variant();
    }
    const Binding first = bindUses(NRSEQVENDA, CDFILIAL, CDCAIXA);
    // An answer from a session that was not lost, or any answer inside a caller's transaction, is
    // final.
    if (!first.cut || joined)
        return first.answer;
    const Variant reserved = reservedUses(CDFILIAL, CDCAIXA);
    // If the count also fails, the first failure stays the answer.
    if (reserved.isFailure())
        return first.answer;
    // Example: 2 uses reserved before the binding and 0 after the cut mean the commit landed, so
    // the answer is empty; 2 still reserved mean it did not, so the binding runs again.
    if (reserved.toInt() == 0)
        return Variant();
    qInfo().noquote() << "setVendaBeneficioBalcao: the server ended the session under the binding ("
                             + first.answer.failureText() + "); binding again on a fresh session";
    // Only one retry; its answer stands whether or not its session was lost too.
    return bindUses(NRSEQVENDA, CDFILIAL, CDCAIXA).answer;
}

Variant setDevolveBeneficioItem(const QString &CDFILIAL, const QString &CDCAIXA, const QString &NRSEQUITVEND)
{
    ServerCall call;
    TransactionScope transaction(call);
    const Variant uses = call.packet(adqReservaItem, {{"P_CDFILIAL", CDFILIAL}, {"P_CDCAIXA", CDCAIXA},
        {"P_NRSEQVENDA", openSale}, {"P_NRSEQUITVEND", NRSEQUITVEND}});
    if (uses.isFailure())
        return uses;
    const DataPacket &rows = uses.packet();
    auto field = [&rows](int row, const char *name) { return rows.value(row, QString::fromLatin1(name)).toString(); };
    // Only the latest reservation of the line goes back: the one taken for the item that
    // did not register.
    if (rows.rows.isEmpty())
        return transaction.commit();
    // last is the row with the highest NRSEQBENECONS, since the read sorts ascending.
    const int last = int(rows.rows.size()) - 1;
    const Params sale{{"CDFILIAL", CDFILIAL}, {"CDCAIXA", CDCAIXA}, {"NRSEQVENDA", openSale}};
    if (Variant r = call.write(acmApagaReservaItem, sale + Params{{"NRSEQBENECONS", field(last, "NRSEQBENECONS")}});
        r.isFailure())
        return r;
    // Only a delete that removed the row gives a use back; if another call deleted it first,
    // nothing is returned twice.
    if (call.rowsAffected() == 1) {
        const Params key = benefitKey(field(last, "CDCLIENTE"), field(last, "CDCONSUMIDOR"), field(last, "CDCAMPANHA"),
                                      field(last, "NRSEQPRODCAMP"), field(last, "NRSEQBENEFICIO"));
        if (Variant r = call.write(acmDevolveReservaItem, key); r.isFailure())
            return r;
    }
    return transaction.commit();
}

Variant setApagaBeneficio(const QString &CDCLIENTE, const QString &CDCONSUMIDOR, const QString &CDCAMPANHA,
                          const QString &NRSEQPRODCAMP, const QString &NRSEQBENEFICIO)
{
    const Params key = benefitKey(CDCLIENTE, CDCONSUMIDOR, CDCAMPANHA, NRSEQPRODCAMP, NRSEQBENEFICIO);
    ServerCall call;
    TransactionScope transaction(call);
    // Only the named benefit's reservations go, and exactly as many uses come back.
    if (Variant r = call.write(acmApagaReservas, key + Params{{"NRSEQVENDA", openSale}}); r.isFailure())
        return r;
    // A negative row count is read as none. Example: three reservations deleted add 3 to the
    // balance in one update.
    const int returned = qMax(0, call.rowsAffected());
    // When nothing was deleted the balance is left untouched and the empty transaction is
    // committed.
    if (returned > 0) {
        if (Variant r = call.write(acmDevolveReservas, key + Params{{"QTDEBENEFICIO", returned}}); r.isFailure())
            return r;
    }
    return transaction.commit();
}

} // namespace Srv_Kal51000
