/*
 * Runs five product reads as one statement. A constant KIND column from 1 to 5 is left-joined to
 * each read's subquery only on its own kind, so each answer row belongs to one read and carries
 * that read's HIT flag. reads() gives each read its name, its parameters and the columns it takes
 * from the combined row, in the same order as the kinds. preReadProduct hands the statement and
 * these reads to CombinedRead::keepForPress.
 */
#include "srv_lookups_products.h"

#include "combinedread_p.h"
#include "productreads_p.h"

namespace {

// The reads of the product in one statement (combinedread_p.h).
const Statement adqLeituraProduto{"adqLeituraProduto",
    "SELECT K.KIND, "
    "A.HIT AS A_HIT, A.CDCAMPCOMPGANHE, A.DSCAMPCOMPGANHE, A.QTCOMPGANHE, A.DTINIVGCAMPCG, A.IDDIAUTIL, "
    "B.HIT AS B_HIT, B.CDTIPORECE, "
    "C.HIT AS C_HIT, C.NMPRODUTO, C.CDPRODUTO AS C_CDPRODUTO, C.CDEMPRESA, C.CDSITUCRT, C.CDFILIAL, C.CDCLASFISC, "
    "C.CDCSTICMS, C.CDCSTPISCOF, C.CDCFOPPFIS, C.VRALIQPIS, C.VRALIQCOFINS, C.IDTPIMPOSFIS, "
    "D.HIT AS D_HIT, D.IDSOLLOCIMP, "
    "E.HIT AS E_HIT, E.CDGRPOCOR, E.CDOCORR, E.CDTIPRISCO, E.DSOCORR, E.CDPRODUTO AS E_CDPRODUTO, E.IDCONTROLAOBS "
    "FROM (SELECT 1 AS KIND UNION ALL SELECT 2 UNION ALL SELECT 3 UNION ALL SELECT 4 UNION ALL SELECT 5) K "
    "LEFT JOIN (SELECT 1 AS HIT, X.* FROM (" PRODUCTREADS_CAMPCOMPGANHE_SQL ") X) A ON K.KIND = 1 "
    "LEFT JOIN (SELECT 1 AS HIT, X.* FROM (" PRODUCTREADS_CARTAOCHART_SQL ") X) B ON K.KIND = 2 "
    "LEFT JOIN (SELECT 1 AS HIT, X.* FROM (" PRODUCTREADS_VALIDPRODNFCE_SQL ") X) C ON K.KIND = 3 "
    "LEFT JOIN (SELECT 1 AS HIT, X.* FROM (" PRODUCTREADS_VERIFIMPVAR_SQL ") X) D ON K.KIND = 4 "
    "LEFT JOIN (SELECT 1 AS HIT, X.* FROM (" PRODUCTREADS_OCORPED_SQL ") X) E ON K.KIND = 5 "
    "ORDER BY K.KIND, A.CDCAMPCOMPGANHE, A.DTINIVGCAMPCG, E.CDOCORR"};

// The list order must match KIND 1 to 5 and the A to E column prefixes of the statement. The SQL
// aliases the two product codes as C_CDPRODUTO and E_CDPRODUTO, while both field lists name
// CDPRODUTO.
QList<CombinedRead::Read> reads(const QString &CDFILIAL, const QString &CDLOJA, const QString &CDPRODUTO)
{
    // adqCartaoCHART is the one read with no parameters of its own.
    return {
        {QStringLiteral("adqCampCompGanhe"), ProductReads::campCompGanhe(CDPRODUTO),
         {"CDCAMPCOMPGANHE", "DSCAMPCOMPGANHE", "QTCOMPGANHE", "DTINIVGCAMPCG", "IDDIAUTIL"}},
        {QStringLiteral("adqCartaoCHART"), {}, {"CDTIPORECE"}},
        {QStringLiteral("adqValidProdNFCe"), ProductReads::validProdNFCe(CDFILIAL, CDPRODUTO),
         {"NMPRODUTO", "CDPRODUTO", "CDEMPRESA", "CDSITUCRT", "CDFILIAL", "CDCLASFISC", "CDCSTICMS", "CDCSTPISCOF",
          "CDCFOPPFIS", "VRALIQPIS", "VRALIQCOFINS", "IDTPIMPOSFIS"}},
        {QStringLiteral("adqVerifImpVar"), ProductReads::verifImpVar(CDPRODUTO), {"IDSOLLOCIMP"}},
        {QStringLiteral("adqOcorPed"), ProductReads::ocorPed(CDFILIAL, CDLOJA, CDPRODUTO),
         {"CDGRPOCOR", "CDOCORR", "CDTIPRISCO", "DSOCORR", "CDPRODUTO", "IDCONTROLAOBS"}},
    };
}

} // namespace

namespace Srv_Kal51000 {

Variant preReadProduct(const QString &CDFILIAL, const QString &CDLOJA, const QString &CDPRODUTO)
{
    return CombinedRead::keepForPress(adqLeituraProduto, [&]() -> CombinedRead::Request {
        // The combined statement is bound with campCompGanhe's parameters plus branch and store,
        // while each read's own parameters travel in reads().
        return {ProductReads::campCompGanhe(CDPRODUTO) + Params{{"P_CDFILIAL", CDFILIAL}, {"P_CDLOJA", CDLOJA}},
                reads(CDFILIAL, CDLOJA, CDPRODUTO)};
    });
}

} // namespace Srv_Kal51000
