#pragma once

#include "servercall.h"

#include <outside/receiptkinds.h>
#include <runtime/clock.h>

#include <QDateTime>

// The reads a product's entry makes that need only the product (and the till's branch and
// store): its buy-and-win campaigns, the CHART card check, its tax rows for the NFC-e, whether
// it is printed at a variable place, and its order options. Each has its own statement and
// server function; on a base across a network Srv_Kal51000::preReadProduct reads all of them
// in one round trip and keeps each answer for the press, where the functions find it
// (ServerCall::keptForPress). The texts and values are defined here once, for both.

// IDDIAUTIL: the character of IDDIASEMANA at today's weekday, Sunday being the first.
#define PRODUCTREADS_CAMPCOMPGANHE_SQL                                                                              \
    "SELECT C.CDCAMPCOMPGANHE, C.DSCAMPCOMPGANHE, C.QTCOMPGANHE, V.DTINIVGCAMPCG, "                                 \
    "SUBSTR(V.IDDIASEMANA, :P_NRDIASEMANA, 1) AS IDDIAUTIL FROM CAMPCOMPGANHE C "                                   \
    "JOIN VGCAMPCOMPGANHE V ON V.CDCAMPCOMPGANHE = C.CDCAMPCOMPGANHE "                                              \
    "JOIN PRCAMPCOMPGANHE P ON P.CDCAMPCOMPGANHE = C.CDCAMPCOMPGANHE "                                              \
    "WHERE P.CDPRODUTO = :P_CDPRODUTO AND V.DTINIVGCAMPCG < :P_AMANHA AND V.DTFIMVGCAMPCG >= :P_HOJE "             \
    "ORDER BY C.CDCAMPCOMPGANHE, V.DTINIVGCAMPCG"
#define PRODUCTREADS_CARTAOCHART_SQL "SELECT CDTIPORECE FROM TIPORECE WHERE IDTIPORECE = '" RECEIPT_KIND_CHART_CARD "'"
#define PRODUCTREADS_VALIDPRODNFCE_SQL                                                                              \
    "SELECT P.NMPRODUTO, P.CDPRODUTO, F.CDEMPRESA, E.CDSITUCRT, A.CDFILIAL, P.CDCLASFISC, A.CDCSTICMS, "           \
    "A.CDCSTPISCOF, A.CDCFOPPFIS, A.VRALIQPIS, A.VRALIQCOFINS, A.IDTPIMPOSFIS "                                     \
    "FROM ALIQIMPFIS A JOIN PRODUTO P ON P.CDPRODUTO = A.CDPRODUTO "                                                \
    "JOIN FILIAL F ON F.CDFILIAL = A.CDFILIAL LEFT JOIN PARAMEMPRESA E ON E.CDEMPRESA = F.CDEMPRESA "             \
    "WHERE A.CDFILIAL = :P_CDFILIAL AND A.CDPRODUTO = :P_CDPRODUTO"
#define PRODUCTREADS_VERIFIMPVAR_SQL "SELECT IDSOLLOCIMP FROM PRODUTO WHERE CDPRODUTO = :P_CDPRODUTO"
#define PRODUCTREADS_OCORPED_SQL                                                                                    \
    "SELECT DISTINCT O.CDGRPOCOR, O.CDOCORR, O.CDTIPRISCO, O.DSOCORR, P.CDPRODUTO, O.IDCONTROLAOBS "               \
    "FROM LOJA L JOIN OCORRENCIA O ON O.CDGRPOCOR = L.CDGRPOCORPED "                                               \
    "JOIN PRODOCORRE P ON P.CDGRPOCOR = O.CDGRPOCOR AND P.CDOCORR = O.CDOCORR "                                    \
    "WHERE L.CDFILIAL = :P_CDFILIAL AND L.CDLOJA = :P_CDLOJA AND P.CDPRODUTO = :P_CDPRODUTO "                      \
    "ORDER BY O.CDOCORR"

namespace ProductReads {

// 1 = Sunday ... 7 = Saturday.
inline int weekdayPosition(const QDate &date)
{
    return date.dayOfWeek() % 7 + 1;
}

inline Params campCompGanhe(const QString &CDPRODUTO)
{
    const QDate day = Clock::now().date();
    const QDateTime start(day, QTime(0, 0));
    return {{"P_HOJE", start}, {"P_AMANHA", start.addDays(1)}, {"P_CDPRODUTO", CDPRODUTO},
            {"P_NRDIASEMANA", weekdayPosition(day)}};
}

inline Params validProdNFCe(const QString &CDFILIAL, const QString &CDPRODUTO)
{
    return {{"P_CDFILIAL", CDFILIAL}, {"P_CDPRODUTO", CDPRODUTO}};
}

inline Params verifImpVar(const QString &CDPRODUTO)
{
    return {{"P_CDPRODUTO", CDPRODUTO}};
}

inline Params ocorPed(const QString &CDFILIAL, const QString &CDLOJA, const QString &CDPRODUTO)
{
    return {{"P_CDFILIAL", CDFILIAL}, {"P_CDLOJA", CDLOJA}, {"P_CDPRODUTO", CDPRODUTO}};
}

} // namespace ProductReads
