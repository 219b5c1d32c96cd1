/*
 * Reads product data for the sale screen through ServerCall and fixed statements: codes typed at
 * the till, the search list, fiscal and tax data, promotion groups, coupons, daily discounts and
 * stock control. Most functions answer a packet, a value or the failure unchanged. getProdTxServ,
 * getIDUTILDESCDIA and getCdGruPromoc instead answer plain text and hand emptyText to fieldText
 * for a failed read. Some reads go through keptForPress(), and preReadCode hands CombinedRead one
 * statement that runs the shortcut and barcode lookups together. setPromoCombAux is the only
 * write.
 */
#include "srv_lookups_products.h"

#include "combinedread_p.h"
#include "productreads_p.h"
#include "srv_lookups_common.h"

using namespace LookupsDetail;

// The two lookup texts live in macros, so the standalone statements and adqCodigoAtalhoBarra
// splice in the same SELECT, and a change to either text reaches both reads.
#define CODIGOBARRA_SQL "SELECT CDPRODUTO FROM CDBARRAPROD WHERE CDBARRAPROD = :P_CDBARRAPROD"
#define CODIGOATALHO_SQL                                                                                            \
    "SELECT CDIDENTBUTON FROM ITMENUCONFTE WHERE CDFILIAL = :P_CDFILIAL AND NRCONFTELA = :P_NRCONFTELA "         \
    "AND CDATAPRODITM = :P_CDATAPRODITM AND IDTPBUTTON = '1'"

namespace {

const Statement adqCodigoBarra{"adqCodigoBarra", CODIGOBARRA_SQL};
const Statement adqCodigoAtalho{"adqCodigoAtalho", CODIGOATALHO_SQL};
// Both lookups of a typed code in one round trip (combinedread_p.h).
const Statement adqCodigoAtalhoBarra{"adqCodigoAtalhoBarra",
    "SELECT K.KIND, A.HIT AS A_HIT, A.CDIDENTBUTON, B.HIT AS B_HIT, B.CDPRODUTO "
    "FROM (SELECT 1 AS KIND UNION ALL SELECT 2) K "
    "LEFT JOIN (SELECT 1 AS HIT, X.* FROM (" CODIGOATALHO_SQL ") X) A ON K.KIND = 1 "
    "LEFT JOIN (SELECT 1 AS HIT, X.* FROM (" CODIGOBARRA_SQL ") X) B ON K.KIND = 2 "
    "ORDER BY K.KIND"};

// One query for what were four united selects (branch table or general tables, branch with or
// without a market segment): a product priced in both lists is offered once.
const Statement adqPesqProd{"adqPesqProd",
    "SELECT P.CDPRODUTO, P.CDARVPROD, "
    "CASE WHEN COALESCE(P.NMPRODIMPFIS, '') <> '' THEN P.NMPRODIMPFIS ELSE P.NMPRODUTO END AS NMPRODUTO, "
    "P.CDBARPRODUTO, P.IDPESAPROD, P.QTTARAPROD, '' AS CDFAMILISALD, P.SGUNIDADE, P.IDTIPOCOMPPROD, "
    "P.IDIMPPRODUTO, P.DTINIVGPROMOC, P.DTFINVGPROMOC "
    "FROM PRODUTO P LEFT JOIN FILIAL F ON F.CDFILIAL = :P_CDFILIAL "
    "WHERE P.CDNVPRODUTO = (SELECT MAX(N.CDNVPRODUTO) FROM PRODUTO N) "
    "AND (EXISTS (SELECT 1 FROM PARAVEND V "
    "  JOIN TABEVEND T ON T.CDTABEPREC = V.CDTABEPREC "
    "  JOIN ITEMPRECO I ON I.CDTABEPREC = T.CDTABEPREC "
    "  WHERE V.CDFILIAL = :P_CDFILIAL AND I.CDPRODUTO = P.CDPRODUTO "
    "  AND I.DTINIVALPREC < :P_DIASEGUINTE AND (I.DTFINVALPREC IS NULL OR I.DTFINVALPREC >= :P_DIA)) "
    " OR EXISTS (SELECT 1 FROM FILITABGER G "
    "  JOIN TABEVENDGER T ON T.CDTABEPREGER = G.CDTABEPREGER "
    "  JOIN ITEMPRECOGER I ON I.CDTABEPREGER = T.CDTABEPREGER "
    "  WHERE G.CDFILIAL = :P_CDFILIAL AND I.CDPRODUTO = P.CDPRODUTO "
    "  AND I.DTINIVALPREC < :P_DIASEGUINTE AND (I.DTFINVALPREC IS NULL OR I.DTFINVALPREC >= :P_DIA))) "
    "AND (COALESCE(F.CDSEGMERC, '') = '' OR EXISTS (SELECT 1 FROM PRODUTOSEG S "
    "  WHERE S.CDSEGMERC = F.CDSEGMERC AND S.CDPRODUTO = P.CDPRODUTO)) "
    "ORDER BY P.CDPRODUTO"};

// The coupons of the product usable at the branch: reusable ones of the branch or of no branch,
// and single-use ones of the branch or of no branch that were never used. The validity dates
// travel with the rows; the sale screen judges them against its own clock.
const Statement adqCuponsValidos{"adqCuponsValidos",
    "SELECT C.CDCUPOMDESCQUB, C.IDTIPODESC, C.VRDESCCUPOM, C.DTINIVIGENCIA, C.DTFIMVIGENCIA, C.IDUSOUNICO "
    "FROM CUPOMDESCQUB C JOIN PRODCUPOMDESC P ON P.CDCUPOMDESCQUB = C.CDCUPOMDESCQUB "
    "WHERE P.CDPRODUTO = :P_CDPRODUTO "
    "AND (EXISTS (SELECT 1 FROM FILIALCUPOMDESC F WHERE F.CDCUPOMDESCQUB = C.CDCUPOMDESCQUB "
    "  AND F.CDFILIAL = :P_CDFILIAL) "
    " OR NOT EXISTS (SELECT 1 FROM FILIALCUPOMDESC F WHERE F.CDCUPOMDESCQUB = C.CDCUPOMDESCQUB)) "
    "AND (COALESCE(C.IDUSOUNICO, 'N') <> 'S' "
    " OR NOT EXISTS (SELECT 1 FROM USOCUPOMDESCQUB U WHERE U.CDCUPOMDESCQUB = C.CDCUPOMDESCQUB)) "
    "ORDER BY C.CDCUPOMDESCQUB"};

// The SQL comes from productreads_p.h and the params from ProductReads::verifImpVar, so text and
// bound names are kept together there.
const Statement adqVerifImpVar{"adqVerifImpVar", PRODUCTREADS_VERIFIMPVAR_SQL};
const Statement adqProdCodNCM{"adqProdCodNCM",
    "SELECT CDCLASFISC FROM PRODUTO WHERE CDPRODUTO = :P_CDPRODUTO"};
const Statement adqProdutoPai{"adqProdutoPai",
    "SELECT I.CDPRODUTO, P.NMPRODUTO FROM ITEMVENDA I JOIN PRODUTO P ON P.CDPRODUTO = I.CDPRODUTO "
    "WHERE I.CDFILIAL = :P_CDFILIAL AND I.CDCAIXA = :P_CDCAIXA AND I.NRSEQVENDA = :P_NRSEQVENDA "
    "AND I.NRSEQUITVEND = :P_NRSEQUITVEND"};
// NULLIF turns empty codes into NULL so MAX skips them. With no rows, or only empty codes, the
// answer is the text '0'.
const Statement adqAgrupProd{"adqAgrupProd",
    "SELECT COALESCE(MAX(NULLIF(NRSEQPRODCOM, '')), '0') AS NRSEQPRODCOM FROM ITCOMANDAVEN "
    "WHERE CDFILIAL = :P_CDFILIAL AND NRCOMANDA = :P_NRCOMANDA AND NRVENDAREST = :P_NRVENDAREST"};
const Statement adqProdSubsidiado{"adqProdSubsidiado",
    "SELECT CDFILIAL, CDPRODUTO FROM PRODSUBSIFILI WHERE CDFILIAL = :P_CDFILIAL ORDER BY CDPRODUTO"};
const Statement adqTipoSaldoProd{"adqTipoSaldoProd",
    "SELECT IDTIPOSALDO, HRINICIAL, HRFINAL, IDBLOQPROD FROM TIPOSALDOPROD "
    "WHERE CDFILIAL = :P_CDFILIAL AND CDTIPOCONS = :P_CDTIPOCONS AND CDPRODUTO = :P_CDPRODUTO"};
const Statement adqProdTxServ{"adqProdTxServ",
    "SELECT CDPRODTAXASERV FROM LOJA WHERE CDFILIAL = :P_CDFILIAL AND CDLOJA = :P_CDLOJA"};
// The consumer type's own row wins over the row for all types.
const Statement adqIDUTILDESCDIA{"adqIDUTILDESCDIA",
    "SELECT IDUTILDESCDIA FROM ITEMPRECODIA WHERE CDFILIAL = :P_CDFILIAL AND CDPRODUTO = :P_CDPRODUTO "
    "AND NRDIASEMANPR = :P_NRDIASEMANPR AND (CDTIPOCONSPD = :P_CDTIPOCONSPD OR CDTIPOCONSPD = 'T') "
    "AND DTINIVALPREC < :P_DIASEGUINTE AND (DTFINVALPREC IS NULL OR DTFINVALPREC >= :P_DIA) "
    "ORDER BY CASE WHEN CDTIPOCONSPD = 'T' THEN 1 ELSE 0 END"};
// Only branch rows that have a matching GRUPROMOCPRFIL row count. getCdGruPromoc reads this before
// the general GRUPROMOCPROD table.
const Statement adqCdGruPromocFilial{"adqCdGruPromocFilial",
    "SELECT G.CDGRUPROMOC FROM PRODGRUPROMOC G JOIN GRUPROMOCPRFIL F ON F.CDFILIAL = G.CDFILIAL "
    "AND F.CDPRODPROMOCAO = G.CDPRODPROMOCAO AND F.CDGRUPROMOC = G.CDGRUPROMOC "
    "WHERE G.CDFILIAL = :P_CDFILIAL AND G.CDPRODUTO = :P_CDPRODUTO AND G.CDPRODPROMOCAO = :P_CDPRODPROMOCAO "
    "ORDER BY G.CDGRUPROMOC"};
const Statement adqCdGruPromocGeral{"adqCdGruPromocGeral",
    "SELECT CDGRUPROMOC FROM GRUPROMOCPROD WHERE CDPRODUTO = :P_CDPRODUTO AND CDPRODPROMOCAO = :P_CDPRODPROMOCAO "
    "ORDER BY CDGRUPROMOC"};
// Because of the inner join, a product without a rule, or an unknown product, gives an empty
// packet rather than a failure.
const Statement adqRegraFisPdv{"adqRegraFisPdv",
    "SELECT R.CDREGRAFISPDV, R.CDCSTIBSCBS, R.CDCLATRIBIBSCBS, R.VRALIQIBSUF, R.VRALIQIBSMUN, R.VRALIQCBS "
    "FROM PRODUTO P JOIN REGRAFISPDV R ON R.CDREGRAFISPDV = P.CDREGRAFISPDV WHERE P.CDPRODUTO = :P_CDPRODUTO"};
// Like adqVerifImpVar, both text and params come from productreads_p.h.
const Statement adqValidProdNFCe{"adqValidProdNFCe", PRODUCTREADS_VALIDPRODNFCE_SQL};
const Statement adqPromoCombAux{"adqPromoCombAux",
    "SELECT CDPRODPROMOCAO, CDPRODUTO, VRUNITVEND, QTPRODVEND, VRDESITVEND, NRSEQPRODCOM FROM PROMOCAOCOMBAUX "
    "WHERE CDFILIAL = :P_CDFILIAL AND CDCAIXA = :P_CDCAIXA"};
const Statement acmDelPromoCombAux{"acmDelPromoCombAux",
    "DELETE FROM PROMOCAOCOMBAUX WHERE CDFILIAL = :CDFILIAL AND CDCAIXA = :CDCAIXA"};
// COALESCE makes a null IDCNTRESTOQ pass the filter just as an empty one or 'S' does.
const Statement adqVerificaProdFili{"adqVerificaProdFili",
    "SELECT CDPRODUTO FROM PRODFILI WHERE CDFILIAL = :P_CDFILIAL AND CDPRODUTO = :P_CDPRODUTO "
    "AND COALESCE(IDCNTRESTOQ, '') IN ('S', '')"};

// The empty text handed to fieldText for a failed read.
const TextOnFailure emptyText = TextOnFailure::answer(QString());

} // namespace

namespace Srv_Kal51000 {

// Reads through keptForPress(). The combined read in preReadCode lists this same statement name,
// with the same P_CDBARRAPROD param and CDPRODUTO field.
Variant getCodigoBarra(const QString &CDBARRAPROD)
{
    return ServerCall().keptForPress().value(adqCodigoBarra, {{"P_CDBARRAPROD", CDBARRAPROD}}, "CDPRODUTO");
}

Variant getCodigoAtalho(const QString &CDFILIAL, const QString &NRCONFTELA, const QString &CDATAPRODITM)
{
    return ServerCall().keptForPress().value(adqCodigoAtalho,
        {{"P_CDFILIAL", CDFILIAL}, {"P_NRCONFTELA", NRCONFTELA}, {"P_CDATAPRODITM", CDATAPRODITM}}, "CDIDENTBUTON");
}

// Looks up one typed code as a shortcut button and as a barcode in a single round trip. The
// combined SELECT LEFT JOINs each lookup to its own KIND row (1 or 2), so both kinds come back
// even with no match. HIT is 1 only where a lookup found something: a code that is only a barcode
// gives kind 1 with A_HIT null and kind 2 with B_HIT 1.
Variant preReadCode(const QString &CDFILIAL, const QString &NRCONFTELA, const QString &code)
{
    return CombinedRead::keepForPress(adqCodigoAtalhoBarra, [&]() -> CombinedRead::Request {
        const Params shortcut{{"P_CDFILIAL", CDFILIAL}, {"P_NRCONFTELA", NRCONFTELA}, {"P_CDATAPRODITM", code}};
        const Params barcode{{"P_CDBARRAPROD", code}};
        // The same code binds both P_CDATAPRODITM and P_CDBARRAPROD. The merged params feed the
        // combined statement, and each entry pairs a standalone statement name with the params and
        // field its own getter uses.
        return {shortcut + barcode,
                {{QStringLiteral("adqCodigoAtalho"), shortcut, {"CDIDENTBUTON"}},
                 {QStringLiteral("adqCodigoBarra"), barcode, {"CDPRODUTO"}}}};
    });
}

// Lists products of the newest CDNVPRODUTO that have a price valid today, either in the branch's
// own table (via PARAVEND) or in a general table linked to it (via FILITABGER). A branch with a
// market segment also needs a PRODUTOSEG row. A branch without one, or one FILIAL does not know
// (through the LEFT JOIN), gets every product. A non-empty NMPRODIMPFIS replaces NMPRODUTO.
Variant getProdPesq(const QString &CDFILIAL)
{
    // todayRange() supplies P_DIA and P_DIASEGUINTE. A price counts when it starts before the next
    // day and ends today, later or never: one starting at 14:00 today is listed, one that ended
    // yesterday is not.
    const Variant answer = ServerCall().packet(adqPesqProd, Params{{"P_CDFILIAL", CDFILIAL}} + todayRange());
    // The search dialog's caller fills the family afterwards.
    return widenTextFields(answer, {QStringLiteral("CDFAMILISALD")}, 20);
}

// Reads IDSOLLOCIMP through keptForPress(), with SQL and params taken from ProductReads; a success
// is answered unchanged.
Variant getVerificaImpVariavel(const QString &CDPRODUTO)
{
    const Variant answer = ServerCall().keptForPress().value(adqVerifImpVar, ProductReads::verifImpVar(CDPRODUTO),
                                                             "IDSOLLOCIMP");
    // Callers tell a failure by its leading "E"; its kind goes with it.
    return answer.isFailure() ? Variant::failure(QLatin1Char('E') + answer.failureText(), answer.failureKind()) : answer;
}

// A failed read answers the failure, never its error text in place of a fiscal class.
Variant getProdCodNCM(const QString &CDPRODUTO)
{
    return ServerCall().value(adqProdCodNCM, {{"P_CDPRODUTO", CDPRODUTO}}, "CDCLASFISC");
}

Variant getProdutoPai(const QString &CDFILIAL, const QString &CDCAIXA, const QString &NRSEQVENDA,
                      const QString &NRSEQUITVEND)
{
    return ServerCall().packet(adqProdutoPai, {{"P_CDFILIAL", CDFILIAL}, {"P_CDCAIXA", CDCAIXA},
                                               {"P_NRSEQVENDA", NRSEQVENDA}, {"P_NRSEQUITVEND", NRSEQUITVEND}});
}

Variant getAgrupProd(const QString &CDFILIAL, const QString &NRCOMANDA, const QString &NRVENDAREST)
{
    return ServerCall().value(adqAgrupProd,
        {{"P_CDFILIAL", CDFILIAL}, {"P_NRCOMANDA", NRCOMANDA}, {"P_NRVENDAREST", NRVENDAREST}}, "NRSEQPRODCOM");
}

// A read never ends the caller's transaction, even when it fails.
Variant getProdSubsidiado(const QString &CDFILIAL)
{
    return ServerCall().packet(adqProdSubsidiado, {{"P_CDFILIAL", CDFILIAL}});
}

Variant getTipoSaldoProd(const QString &CDFILIAL, const QString &CDTIPOCONS, const QString &CDPRODUTO)
{
    return ServerCall().packet(adqTipoSaldoProd,
        {{"P_CDFILIAL", CDFILIAL}, {"P_CDTIPOCONS", CDTIPOCONS}, {"P_CDPRODUTO", CDPRODUTO}});
}

QString getProdTxServ(const QString &CDFILIAL, const QString &CDLOJA)
{
    // Gives the store's CDPRODTAXASERV as plain text, with emptyText standing in when the read
    // fails.
    return ServerCall().fieldText(adqProdTxServ, {{"P_CDFILIAL", CDFILIAL}, {"P_CDLOJA", CDLOJA}}, "CDPRODTAXASERV",
                                  emptyText);
}

QString getIDUTILDESCDIA(const QString &CDFILIAL, const QString &CDPRODUTO, const QString &TIPOCONS,
                         const QString &DIASEMAN)
{
    // DIASEMAN binds NRDIASEMANPR and TIPOCONS binds CDTIPOCONSPD. The ORDER BY sorts rows of that
    // type ahead of 'T' rows, and todayRange() bounds the price validity as in getProdPesq.
    const Params params{{"P_CDFILIAL", CDFILIAL}, {"P_CDPRODUTO", CDPRODUTO}, {"P_NRDIASEMANPR", DIASEMAN},
                        {"P_CDTIPOCONSPD", TIPOCONS}};
    return ServerCall().fieldText(adqIDUTILDESCDIA, params + todayRange(), "IDUTILDESCDIA", emptyText);
}

// Both reads share one ServerCall. If the branch read fails, empty text is answered at once and
// the general table is not read. A non-blank branch group wins. Only a blank branch answer leads
// to the general read, which falls back to emptyText.
QString getCdGruPromoc(const QString &CDFILIAL, const QString &CDPRODUTO, const QString &CDPRODPROMOCAO)
{
    ServerCall call;
    const Variant branch = call.value(adqCdGruPromocFilial,
        {{"P_CDFILIAL", CDFILIAL}, {"P_CDPRODUTO", CDPRODUTO}, {"P_CDPRODPROMOCAO", CDPRODPROMOCAO}}, "CDGRUPROMOC");
    if (branch.isFailure())
        return QString();
    if (!branch.isBlank())
        return branch.toString();
    return call.fieldText(adqCdGruPromocGeral, {{"P_CDPRODUTO", CDPRODUTO}, {"P_CDPRODPROMOCAO", CDPRODPROMOCAO}},
                          "CDGRUPROMOC", emptyText);
}

Variant getRegraFisPdv(const QString &CDPRODUTO)
{
    return ServerCall().packet(adqRegraFisPdv, {{"P_CDPRODUTO", CDPRODUTO}});
}

Variant getValidProdNFCe(const QString &CDFILIAL, const QString &CDPRODUTO)
{
    return ServerCall().keptForPress().packet(adqValidProdNFCe, ProductReads::validProdNFCe(CDFILIAL, CDPRODUTO));
}

// A single-use coupon drops out at every branch once it has any usage row, because USOCUPOMDESCQUB
// is matched by coupon code only, not by branch.
Variant getCuponsValidos(const QString &CDFILIAL, const QString &CDPRODUTO)
{
    return ServerCall().packet(adqCuponsValidos, {{"P_CDFILIAL", CDFILIAL}, {"P_CDPRODUTO", CDPRODUTO}});
}

Variant getPromoCombAux(const QString &CDFILIAL, const QString &CDCAIXA)
{
    return ServerCall().packet(adqPromoCombAux, {{"P_CDFILIAL", CDFILIAL}, {"P_CDCAIXA", CDCAIXA}});
}

// Deletes every PROMOCAOCOMBAUX row of the branch and till, whatever the promotion, and answers
// what write() gives.
Variant setPromoCombAux(const QString &CDFILIAL, const QString &CDCAIXA)
{
    return ServerCall().write(acmDelPromoCombAux, {{"CDFILIAL", CDFILIAL}, {"CDCAIXA", CDCAIXA}});
}

// The old answer on a failure was True after a dialog, so a failed read passed for "controlled".
Variant VerificaControleEstoque(const QString &CDFILIAL, const QString &CDPRODUTO)
{
    const Variant row = ServerCall().value(adqVerificaProdFili, {{"P_CDFILIAL", CDFILIAL}, {"P_CDPRODUTO", CDPRODUTO}},
                                           "CDPRODUTO");
    // True when the branch has a PRODFILI row for the product that passes the IDCNTRESTOQ filter.
    // False when it has none, or only rows with another value. A failure is answered as is and is
    // never taken as either.
    return row.isFailure() ? row : Variant(!row.isEmpty());
}

} // namespace Srv_Kal51000
