/*
 * Reverses a sale's loyalty points and answers the campaign and partner-flag questions, each by
 * running one or two SQL statements through ServerCall. AtualizaPontuacao reads the sale's point
 * rows and then their highest item number, and writes one reversal row per point row numbered
 * after that highest. It stops at the first failed write. The campaign reads take one column of
 * the first row through value. The overloads that take a data module build their ServerCall on it.
 * The statements are shared constants of this file; saleLookup and saleKey give the sale's key
 * under the parameter names that the reads and the writes each bind.
 */
#include "srv_loyalty.h"

#include "productreads_p.h"
#include "servercall.h"

#include <outside/consiste.h>

#include <runtime/clock.h>

namespace {

// Ordered by NRSEQUITVEND so that the reversal rows are written in the original items' order, with
// consecutive new numbers following that order.
const Statement adqItFidelidade{"adqItFidelidade",
    "SELECT NRSEQUITVEND, DTVENDA, CDPRODUTO, QTPRODVEND, CDCLIENTE, CDCONSUMIDOR, CDCAMPANHA, VRPONTOBRINDE "
    "FROM ITFIDELIDADE WHERE CDFILIAL = :P_CDFILIAL AND CDCAIXA = :P_CDCAIXA AND NRSEQVENDA = :P_NRSEQVENDA "
    "ORDER BY NRSEQUITVEND"};
// The CAST makes the maximum numeric, not textual: compared as text, "99" would rank above "100".
const Statement adqMaxItFidelidade{"adqMaxItFidelidade",
    "SELECT MAX(CAST(NRSEQUITVEND AS INTEGER)) AS NRSEQUITVEND FROM ITFIDELIDADE "
    "WHERE CDFILIAL = :P_CDFILIAL AND CDCAIXA = :P_CDCAIXA AND NRSEQVENDA = :P_NRSEQVENDA"};
// Every reversal row gets operation 'C' and IDATUSERVIDOR 'N'. NRSEQUITORIG keeps the number of
// the point row it reverses.
const Statement acmInsItFidelidade{"acmInsItFidelidade",
    "INSERT INTO ITFIDELIDADE (CDFILIAL, CDCAIXA, NRSEQVENDA, NRSEQUITVEND, DTVENDA, CDPRODUTO, QTPRODVEND, "
    "CDCLIENTE, CDCONSUMIDOR, IDTPOPERITFIDEL, IDATUSERVIDOR, CDCAMPANHA, VRPONTOBRINDE, NRSEQUITORIG) "
    "VALUES (:CDFILIAL, :CDCAIXA, :NRSEQVENDA, :NRSEQUITVEND, :DTVENDA, :CDPRODUTO, :QTPRODVEND, :CDCLIENTE, "
    ":CDCONSUMIDOR, 'C', 'N', :CDCAMPANHA, :VRPONTOBRINDE, :NRSEQUITORIG)"};

const Statement adqCampCompGanhe{"adqCampCompGanhe", PRODUCTREADS_CAMPCOMPGANHE_SQL};
const Statement adqBrCampCompGanhe{"adqBrCampCompGanhe",
    "SELECT P.CDPRODUTO, P.CDARVPROD, P.NMPRODUTO, P.IDTIPOCOMPPROD, P.IDIMPPRODUTO FROM BRCAMPCOMPGANHE B "
    "JOIN PRODUTO P ON P.CDPRODUTO = B.CDPRODUTO "
    "WHERE B.CDCAMPCOMPGANHE = :P_CDCAMPCOMPGANHE AND B.DTINIVGCAMPCG = :P_DTINIVGCAMPCG ORDER BY P.CDPRODUTO"};
const Statement adqCampanhaFilial{"adqCampanhaFilial",
    "SELECT C.IDCAMPANHA FROM CAMPANHA C JOIN FILICAMPANHA F ON F.CDCAMPANHA = C.CDCAMPANHA "
    "WHERE F.CDFILIAL = :P_CDFILIAL AND C.IDCAMPANHA NOT IN ('E', 'C') ORDER BY C.CDCAMPANHA"};
const Statement adqCampanhaAtiva{"adqCampanhaAtiva",
    "SELECT C.CDCAMPANHA FROM CAMPANHA C JOIN FILICAMPANHA F ON F.CDCAMPANHA = C.CDCAMPANHA "
    "WHERE F.CDFILIAL = :P_CDFILIAL AND C.IDCAMPANHA = 'S' AND C.DTINIVIGCAMP < :P_AMANHA "
    "AND C.DTFIMVIGCAMP >= :P_HOJE ORDER BY C.CDCAMPANHA"};
// IDIMPVENDA is read and set in the same statement: "I" stays, anything else becomes "A".
const Statement acmEnvioFid4ALL{"acmEnvioFid4ALL",
    "UPDATE VENDA SET IDENVIOFID4ALL = :IDENVIOFID4ALL, "
    "IDIMPVENDA = CASE WHEN IDIMPVENDA = 'I' THEN 'I' ELSE 'A' END "
    "WHERE CDFILIAL = :CDFILIAL AND CDCAIXA = :CDCAIXA AND NRSEQVENDA = :NRSEQVENDA"};
const Statement acmEnvioFidUDS{"acmEnvioFidUDS",
    "UPDATE VENDA SET IDENVIOFIDUDS = 'C', IDIMPVENDA = CASE WHEN IDIMPVENDA = 'I' THEN 'I' ELSE 'A' END "
    "WHERE CDFILIAL = :CDFILIAL AND CDCAIXA = :CDCAIXA AND NRSEQVENDA = :NRSEQVENDA"};

// The reads bind "P_"-prefixed names, while the writes below bind the plain column names that
// saleKey gives.
Params saleLookup(const QString &CDFILIAL, const QString &CDCAIXA, const QString &NRSEQVENDA)
{
    return {{"P_CDFILIAL", CDFILIAL}, {"P_CDCAIXA", CDCAIXA}, {"P_NRSEQVENDA", NRSEQVENDA}};
}

Params saleKey(const QString &CDFILIAL, const QString &CDCAIXA, const QString &NRSEQVENDA)
{
    return {{"CDFILIAL", CDFILIAL}, {"CDCAIXA", CDCAIXA}, {"NRSEQVENDA", NRSEQVENDA}};
}

// Midnight at the start of today and of tomorrow, both from Clock::now(). A campaign counts as
// running today when it starts before tomorrow's midnight and ends at or after today's.
Params today()
{
    const QDateTime start(Clock::now().date(), QTime(0, 0));
    return {{"P_HOJE", start}, {"P_AMANHA", start.addDays(1)}};
}

} // namespace

namespace Srv_Kal51000 {

Variant AtualizaPontuacao(const QString &CDFILIAL, const QString &CDCAIXA, const QString &NRSEQVENDA)
{
    ServerCall call;
    const Variant points = call.packet(adqItFidelidade, saleLookup(CDFILIAL, CDCAIXA, NRSEQVENDA));
    // With no point rows, it answers an empty Variant without reading the maximum or writing
    // anything.
    if (points.isFailure() || points.packet().isEmpty())
        return points.isFailure() ? points : Variant();
    const Variant highest = call.value(adqMaxItFidelidade, saleLookup(CDFILIAL, CDCAIXA, NRSEQVENDA), "NRSEQUITVEND");
    if (highest.isFailure())
        return highest;
    // Starts at the highest existing number and increments before each write. For example, a
    // highest of 3 with two point rows writes numbers 4 and 5, each passed through
    // Consiste::Ajusta with 3.
    qint64 next = highest.toInt();
    const DataPacket &rows = points.packet();
    for (int row = 0; row < rows.rows.size(); ++row) {
        ++next;
        const Variant written = call.write(acmInsItFidelidade, saleKey(CDFILIAL, CDCAIXA, NRSEQVENDA) + Params{
            {"NRSEQUITVEND", Consiste::Ajusta(QString::number(next), 3)}, {"DTVENDA", rows.value(row, "DTVENDA")},
            {"CDPRODUTO", rows.value(row, "CDPRODUTO")}, {"QTPRODVEND", rows.value(row, "QTPRODVEND")},
            {"CDCLIENTE", rows.value(row, "CDCLIENTE")}, {"CDCONSUMIDOR", rows.value(row, "CDCONSUMIDOR")},
            {"CDCAMPANHA", rows.value(row, "CDCAMPANHA")}, {"VRPONTOBRINDE", rows.value(row, "VRPONTOBRINDE")},
            {"NRSEQUITORIG", rows.value(row, "NRSEQUITVEND")}});
        // Rows already written before a failure stay in the base, because this function opens no
        // transaction; the caller's transaction decides their fate.
        if (written.isFailure())
            return written;
    }
    return Variant();
}

Variant getCampCompGanhe(const QString &CDPRODUTO)
{
    return ServerCall().keptForPress().packet(adqCampCompGanhe, ProductReads::campCompGanhe(CDPRODUTO));
}

Variant getBrCampCompGanhe(const QString &CDCAMPANHA, const QDateTime &DTINIVGCAMP)
{
    return ServerCall().packet(adqBrCampCompGanhe, {{"P_CDCAMPCOMPGANHE", CDCAMPANHA},
                                                    {"P_DTINIVGCAMPCG", DTINIVGCAMP}});
}

bool getCampanha(const QString &CDFILIAL)
{
    const Variant first = ServerCall().value(adqCampanhaFilial, {{"P_CDFILIAL", CDFILIAL}}, "IDCAMPANHA");
    if (first.isFailure())
        return false;
    // Only the first row, in CDCAMPANHA order, is looked at. A branch with no qualifying campaign
    // counts as True.
    return first.isEmpty() || first.toString() == QLatin1String("P");
}

Variant getCampanhaFilial(const QString &CDFILIAL)
{
    const Variant first = ServerCall().value(adqCampanhaFilial, {{"P_CDFILIAL", CDFILIAL}}, "IDCAMPANHA");
    if (first.isFailure())
        return first;
    // Answers True when the first qualifying campaign's IDCAMPANHA is not blank.
    return Variant(!first.isBlank());
}

Variant getCampanha(TrdmVendaCons &module, const QString &CDFILIAL)
{
    const Variant code = ServerCall(module).value(adqCampanhaAtiva, today() + Params{{"P_CDFILIAL", CDFILIAL}},
                                                  "CDCAMPANHA");
    // Converting to text makes "no active campaign" answer "" instead of an empty Variant.
    return code.isFailure() ? code : Variant(code.toString());
}

Variant setEnvioFid4ALL(TrdmVendaCons &module, const QString &CDFILIAL, const QString &CDCAIXA,
                        const QString &NRSEQVENDA, bool posted)
{
    // posted True writes "N", meaning nothing is left to send; False writes "S".
    return ServerCall(module).write(acmEnvioFid4ALL, saleKey(CDFILIAL, CDCAIXA, NRSEQVENDA) + Params{
        {"IDENVIOFID4ALL", posted ? "N" : "S"}});
}

Variant setEnvioFidUDS(TrdmVendaCons &module, const QString &CDFILIAL, const QString &CDCAIXA,
                       const QString &NRSEQVENDA)
{
    return ServerCall(module).write(acmEnvioFidUDS, saleKey(CDFILIAL, CDCAIXA, NRSEQVENDA));
}

} // namespace Srv_Kal51000
