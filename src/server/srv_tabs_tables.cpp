/*
 * Reads the sale screen's table and seat data from the server, one named SQL statement per
 * function, each run through its own ServerCall with the parameters bound by name. Results come
 * back as a single column value, an existence flag or a whole packet. A failed query reaches the
 * caller as a failure Variant, except in GetDtHrAberMesa, which logs it and answers with the
 * current time.
 */
#include "srv_tabs.h"

#include "productreads_p.h"
#include "servercall.h"

#include <runtime/clock.h>

#include <QDebug>

namespace {

const Statement adqValidaMesa{"adqValidaMesa",
    "SELECT IDSTMESAAUX FROM MESA WHERE CDFILIAL = :P_CDFILIAL AND CDLOJA = :P_CDLOJA AND NRMESA = :P_NRMESA"};

const Statement adqLugarMesa{"adqLugarMesa",
    "SELECT DISTINCT IDSTLUGARMESA FROM ITCOMANDAVEN WHERE CDFILIAL = :P_CDFILIAL "
    "AND NRVENDAREST = :P_NRVENDAREST AND NRLUGARMESA = :P_NRLUGARMESA AND IDSTLUGARMESA <> 'O'"};

const Statement adqNrPesMesa{"adqNrPesMesa", "SELECT NRMAXPESMES FROM PARAVEND WHERE CDFILIAL = :P_CDFILIAL"};

const Statement adqDtHrAberMesa{"adqDtHrAberMesa",
    "SELECT DTHRABERMESA FROM VENDAREST WHERE NRVENDAREST = :P_NRVENDAREST AND CDFILIAL = :P_CDFILIAL"};

const Statement adqOcorPed{"adqOcorPed", PRODUCTREADS_OCORPED_SQL};

} // namespace

namespace Srv_Kal51000 {

Variant getValidaMesa(const QString &CDFILIAL, const QString &CDLOJA, const QString &NRMESA)
{
    ServerCall call;
    const Variant state = call.value(adqValidaMesa, {{"P_CDFILIAL", CDFILIAL}, {"P_CDLOJA", CDLOJA}, {"P_NRMESA", NRMESA}},
                                     "IDSTMESAAUX");
    // A failed query is handed back as is, so the caller sees the failure rather than a false
    // "table not valid".
    if (state.isFailure())
        return state;
    const QString text = state.toString().trimmed();
    // The state is trimmed before comparison, so " R " counts as "R" and gives false; an empty or
    // any other state gives true.
    return Variant(text != QLatin1String("S") && text != QLatin1String("D") && text != QLatin1String("R"));
}

// True only when the query finds no row, meaning the seat has no item whose IDSTLUGARMESA differs
// from 'O'. A matching row or a failed query gives false.
bool verificaIDSTLUGARMESA(const QString &CDFILIAL, const QString &NRVENDAREST, const QString &NRLUGARMESA)
{
    return ServerCall().exists(adqLugarMesa,
                               {{"P_CDFILIAL", CDFILIAL}, {"P_NRVENDAREST", NRVENDAREST}, {"P_NRLUGARMESA", NRLUGARMESA}},
                               {.found = false, .missing = true, .failed = false});
}

Variant getNrPesMesa(const QString &CDFILIAL)
{
    return ServerCall().packet(adqNrPesMesa, {{"P_CDFILIAL", CDFILIAL}});
}

// The caller adds the all-you-can-eat time limit to this and refuses items past it: the zero
// date of an unknown sale would refuse every item, so an unknown opening time is "now".
Variant GetDtHrAberMesa(const QString &CDFILIAL, const QString &NRVENDAREST)
{
    const Variant opened = ServerCall().value(adqDtHrAberMesa, {{"P_NRVENDAREST", NRVENDAREST}, {"P_CDFILIAL", CDFILIAL}},
                                              "DTHRABERMESA");
    if (opened.isFailure())
        qWarning().noquote() << "GetDtHrAberMesa:" << opened.failureText();
    // ok stays false when the query failed or the value does not convert, and either case falls
    // back to Clock::now().
    bool ok = false;
    const QDateTime time = opened.isFailure() ? QDateTime() : opened.toDateTime(&ok);
    return ok && time.isValid() ? Variant(time) : Variant(Clock::now());
}

// The statement text and its bound parameters both come from ProductReads, so this function only
// chooses how the call is made.
Variant getOcorPed(const QString &CDFILIAL, const QString &CDLOJA, const QString &CDPRODUTO)
{
    return ServerCall().keptForPress().packet(adqOcorPed, ProductReads::ocorPed(CDFILIAL, CDLOJA, CDPRODUTO));
}

} // namespace Srv_Kal51000
